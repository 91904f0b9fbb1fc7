"""The light-cycle duel's files: "tron.spr" (the arena, the quit button) and
its two sounds.

Every byte here is made up.
"""
import g3e2004_pz_common as common


def add_files(out, e2004):
    common.add_banks(out, {'tron.spr': common.solid_bank([(32, 32), (40, 20)])})
    common.add_sounds(out, ['tron_sfx.wav', 'tron_perdu.wav'], 60)

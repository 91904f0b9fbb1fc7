"""The box puzzle's files: its five banks (backgrounds of the four levels,
boxes and target, the two buttons, the player's four frames, the four
arrows) and its two sounds.

Every byte here is made up.
"""
import g3e2004_pz_common as common


def add_files(out, e2004):
    common.add_banks(out, {
        'caisses_back.spr': common.solid_bank([(64, 48)] * 4),
        'caisses_bloc.spr': common.solid_bank([(50, 50), (50, 50), (8, 8)]),
        'caisses_bout.spr': common.solid_bank([(40, 20), (40, 20)]),
        'caisses_perso.spr': common.solid_bank([(10, 10)] * 4),
        'caisses_fleches.spr': common.solid_bank([(10, 10)] * 4),
    })
    common.add_sounds(out, ['caisse_ok.wav', 'caisse_sfx.wav'], 70)

"""The towers puzzle's files: "hanoi.spr" (background, peg base, five disks)
and "hanoi_bout.spr" (the quit button), its two sounds.

Every byte here is made up.
"""
import g3e2004_pz_common as common


def add_files(out, e2004):
    common.add_banks(out, {
        'hanoi.spr': common.solid_bank([(64, 48), (160, 8)] + [(150 - 20 * d, 18) for d in range(5)]),
        'hanoi_bout.spr': common.solid_bank([(40, 20)]),
    })
    common.add_sounds(out, ['placard.wav', 'sound500.wav'], 50)

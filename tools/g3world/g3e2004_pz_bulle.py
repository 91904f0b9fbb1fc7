"""The driving puzzle's files: "voiture.spr" (the car), "radar.spr" (the
radar of each level) and "bout.spr" (the five buttons and their lit forms,
each at its stored position). The puzzle plays no sounds; its films are
Bink files that tests write under "cd1/datas/binktraj/".

Every byte here is made up.
"""
import g3e2004_pz_common as common

# Stored positions of the buttons: north, east, star, west, south (each
# with its lit form).
BUTTONS = [(660, 440), (700, 480), (660, 480), (620, 480), (660, 520)]


def add_files(out, e2004):
    positions = [p for p in BUTTONS for _ in range(2)]
    common.add_banks(out, {
        'voiture.spr': common.solid_bank([(6, 6)]),
        'radar.spr': common.solid_bank([(120, 120), (170, 170), (220, 220)]),
        'bout.spr': common.solid_bank([(30, 30)] * 10, positions),
    })

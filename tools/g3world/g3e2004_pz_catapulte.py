"""The 2004 edition's artillery puzzle (PUZ_CATAPULTE) as tools/g3world
writes it: `add_files(out, e2004)` adds, under the first disc's "datas"
folder, the eight sprite banks in "spr/" ("Cata_Ecran1.spr" with stored
positions: the title at (0, 0), a panel, the marker, the exit button at
(500, 450) and the start button at (240, 450); the field, a wall stone
20 x 40, four block states 100 x 40, the two catapults and the ball, the
back button, eleven fire frames and four clouds) and the sounds
"sfx/cata_tir.wav", "sfx/cata_boulet.wav", "sfx/cata_exp.wav" and
"sfx/cata_exp2.wav". Every byte is made up.
"""
import g3spr
from g3e2004_pz_defender import DATAS, rects, sound

TITLE = [((800, 600), (0, 0)), ((200, 100), (300, 100)), ((20, 20), (0, 0)), ((80, 30), (500, 450)), ((80, 30), (240, 450))]

BANKS = {
    'Cata_Back.spr': [(800, 600)],
    'Cata_mur.spr': [(20, 40)],
    'Cata_bloc.spr': [(100, 40)] * 4,
    'Cata_cata.spr': [(50, 50), (50, 50), (10, 10)],
    'Boutpuz2.spr': [(40, 20)],
    'Cata_feu.spr': [(20, 20)] * 11,
    'Cata_ciel.spr': [(120, 40)] * 4,
}


def add_files(out, e2004=None):
    out[DATAS + 'spr/Cata_Ecran1.spr'] = g3spr.bank(
        120, [(g3spr.rectangle(w, h, 200 + k), (0, 0)) for k, ((w, h), _) in enumerate(TITLE)],
        positions=[position for _, position in TITLE])
    for k, (name, sizes) in enumerate(BANKS.items()):
        out[DATAS + 'spr/' + name] = rects(sizes, 180 + 6 * k)
    for k, name in enumerate(['cata_tir.wav', 'cata_boulet.wav', 'cata_exp.wav', 'cata_exp2.wav']):
        out[DATAS + 'sfx/' + name] = sound(70 + k)

"""The 2004 edition's bat-and-ball puzzle (PUZ_PONG) as tools/g3world
writes it: `add_files(out, e2004)` adds, under the first disc's "datas"
folder, the five sprite banks in "spr/" ("pong_fond.spr": the field, the
god's face, the two bats and the ball; the sarcophagus in five states; the
ball, the gauge and the gods, loaded but not drawn) and the sounds
"sfx/placard.wav" and "sfx/sound500.wav". Every byte is made up.
"""
from g3e2004_pz_defender import DATAS, rects, sound

BANKS = {
    'pong_fond.spr': [(800, 600), (100, 100), (10, 100), (10, 100), (12, 12)],
    'pong_sarco.spr': [(110, 290)] * 5,
    'bille.spr': [(12, 12)],
    'F_JA.spr': [(100, 16)] * 15,
    'dieuxpong.spr': [(100, 100)] * 4,
}


def add_files(out, e2004=None):
    for k, (name, sizes) in enumerate(BANKS.items()):
        out[DATAS + 'spr/' + name] = rects(sizes, 140 + 8 * k)
    for k, name in enumerate(['placard.wav', 'sound500.wav']):
        out[DATAS + 'sfx/' + name] = sound(60 + k)

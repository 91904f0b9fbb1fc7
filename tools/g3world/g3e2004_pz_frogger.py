"""The 2004 edition's crossing puzzle (PUZ_FROGGER) as tools/g3world writes
it: `add_files(out, e2004)` adds, under the first disc's "datas" folder, the
seventeen sprite banks in "spr/" (the frog 30 x 30 in three frames, boats,
walls and cars, the life symbol, the four stage symbols in two frames, a
gauge of 15 sprites, the quit button, four arrow buttons and the four
stage emblems), the stage backgrounds "map/IF1.tga" to "map/IF4.tga"
(800 x 600, ImageMagick) and the sounds "sfx/frog_mort.wav" and
"sfx/frog_saute.wav". Every byte is made up.
"""
from g3e2004_pz_defender import DATAS, picture, rects, sound

BANKS = {
    'F_Vr1.spr': [(30, 30)] * 3,
    'F_BAR_D.spr': [(120, 30)] * 3,
    'F_BAR_G.spr': [(120, 30)] * 3,
    'F_MUR_G.spr': [(60, 30)] * 2,
    'F_LIM_D.spr': [(60, 30)] * 2,
    'F_vi.spr': [(20, 20)],
    'F_S1.spr': [(50, 30)] * 2,
    'F_S2.spr': [(50, 30)] * 2,
    'F_S3.spr': [(50, 30)] * 2,
    'F_S4.spr': [(50, 30)] * 2,
    'F_JA.spr': [(100, 16)] * 15,
    'F_qu.spr': [(40, 20)],
    'F_FL.spr': [(10, 20)] * 4,
    'F_E1.spr': [(90, 200)] * 2,
    'F_E2.spr': [(90, 200)] * 2,
    'F_E3.spr': [(90, 200)] * 2,
    'F_E4.spr': [(90, 200)] * 2,
}


def add_files(out, e2004=None):
    for k, (name, sizes) in enumerate(BANKS.items()):
        out[DATAS + 'spr/' + name] = rects(sizes, 60 + 8 * k)
    for n in range(1, 5):
        out[DATAS + 'map/IF%d.tga' % n] = picture(800, 600, '#30%02x30' % (40 * n))
    for k, name in enumerate(['frog_mort.wav', 'frog_saute.wav']):
        out[DATAS + 'sfx/' + name] = sound(50 + k)

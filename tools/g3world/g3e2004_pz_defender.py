"""The 2004 edition's shooter puzzle (PUZ_DEFENDER) as tools/g3world writes
it: `add_files(out, e2004)` adds, under the first disc's "datas" folder,

- the fourteen sprite banks in "spr/" (kind 120, made-up rectangles): the
  helicopter 60 x 30, a gauge of 15 sprites, four ground tiles 800 x 40, the
  shots, nine explosion frames, the deviant (alive, dying), four pick-ups,
  the bomb, three gods 80 x 80, the gods' shots and the life symbol;
- "map/Chop_01.tga" to "map/Chop_04.tga": 800 x 600 pictures of one shade
  each, written by ImageMagick;
- "puzzles/level_01.ini": three deviants, an energy item, a bomb and a mega
  bomb, and the three gods (KAMA at its encounter's place, ENNA and ZANAT
  at the second);
- the sounds "sfx/cata_exp2.wav", "sfx/cata_boulet.wav", "sfx/cata_tir.wav".

The helpers `picture`, `rects` and `sound` serve the other puzzles' modules.
Every byte is made up.
"""
import subprocess

import g3e2004_media
import g3spr

DATAS = 'cd0/datas/'

LEVEL = '\r\n'.join([
    "' made-up level of the synthetic game",
    '[Dieu] KAMA',
    'Pos 3220 167',
    'IntervalleTir 1500',
    'Probabilite 30',
    '[End]',
    '[Dieu] ENNA',
    'Pos 6170 190',
    'IntervalleTir 1200',
    'Probabilite 30',
    '[End]',
    '[Dieu] ZANAT',
    'Pos 6170 190',
    'IntervalleTir 1000',
    'Probabilite 30',
    '[End]',
    '[Deviant]', 'Pos 900 250', 'Frames 2', 'IntervalleTir 3', 'Probabilite 50', '[End]',
    '[Deviant]', 'Pos 1500 320', 'Frames 2', '[End]',
    '[Deviant]', 'Pos 4200 200', 'Frames 2', 'Probabilite 0', '[End]',
    '[Energie]', 'Pos 1200 300', 'Frames 2', '[End]',
    '[PowerUp]', 'Pos 1800 260', 'Type Bombe', '[End]',
    '[PowerUp]', 'Pos 4000 260', 'Type MegaBombe', '[End]',
    '',
])


def picture(width, height, colour):
    """A TGA picture of one colour ("#rrggbb"), 24 bits run-length coded, by ImageMagick."""
    return subprocess.run(['convert', '-size', '%dx%d' % (width, height), 'xc:' + colour, '-type', 'TrueColor',
                           '-compress', 'RLE', 'tga:-'], check=True, capture_output=True).stdout


def rects(sizes, colour):
    """A kind-120 bank of filled rectangles, sprite k in colour + k."""
    return g3spr.bank(120, [(g3spr.rectangle(w, h, (colour + k) % 256), (0, 0)) for k, (w, h) in enumerate(sizes)])


def sound(seed):
    return g3e2004_media.wav(1, 11025, g3e2004_media.pcm(1, 11025, 0.1, seed))


BANKS = {
    'VaisseauChop.spr': [(60, 30)],
    'jauge_chop.spr': [(80, 10)] * 15,
    'fond_chop.spr': [(800, 40)] * 4,
    'tirdev_chop.spr': [(6, 6)] * 8,
    'ExpChop.spr': [(40, 40)] * 9,
    'DeviantChop.spr': [(40, 40), (40, 40)],
    'ItemChop.spr': [(20, 20)] * 4,
    'Tir_Chop01.spr': [(10, 4)] * 7,
    'BombeChop.spr': [(8, 8)],
    'dieux_chop.spr': [(80, 80)] * 3,
    'tirkama_chop.spr': [(8, 8)] * 7,
    'tirenna_chop.spr': [(8, 8)] * 10,
    'tirzanat_chop.spr': [(8, 8)] * 7,
    'life_chop.spr': [(16, 16)],
}


def add_files(out, e2004=None):
    for k, (name, sizes) in enumerate(BANKS.items()):
        out[DATAS + 'spr/' + name] = rects(sizes, 20 + 10 * k)
    for n in range(1, 5):
        out[DATAS + 'map/Chop_0%d.tga' % n] = picture(800, 600, '#%02x4060' % (40 * n))
    out[DATAS + 'puzzles/level_01.ini'] = LEVEL.encode('latin-1')
    for k, name in enumerate(['cata_exp2.wav', 'cata_boulet.wav', 'cata_tir.wav']):
        out[DATAS + 'sfx/' + name] = sound(40 + k)

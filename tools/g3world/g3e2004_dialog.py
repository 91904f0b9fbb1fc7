"""The dialogues of the synthetic 2004 edition of game 4 (called from
g3e2004.py), added to the tables of g3e2004_boot:

- "scenar/info.txt" gains "Guide", who speaks through the guide's place
  animation of view 1 ([Spw], [IdText] GUIDE, [Neutre] 1);
- the English "dial.txt" gains dialogue 7: Cosmo (a talking head), the
  guide (the place animation), then the hero; the first two lines have
  voices "loc/voix/english/QV000701.ogg" and "QV000702.ogg" (0.3 s each),
  the hero's line none, so it waits for a click;
- Cosmo's dialogue backgrounds for the view's cube "view.jp6" (its place
  name is empty, so only the fallbacks "binkdial/FondCosmo0000{00,01}.jpg"
  serve, for head numbers 3 and 4), small cjpeg pictures on the second
  disc, beside the head films;
- both chapters click the door (PORTE) into "(DIAL=7 %50)".

The head films "binkdial/CosmoA0003.bik" and "CosmoA0004.bik" are Bink
films, which the engine tests write with their own Bink writer.

Every byte here is made up.
"""
import g3e2004
import g3e2004_boot
import g3e2004_media

INFO = ['[Perso] Guide', '[IdText] GUIDE', '[Neutre] 1', '[Spw]', '[FinPerso]']
DIAL = ['7 1 Cosmo The tide turns at dusk.', '7 2 Guide Follow the lanterns.', '7 3 HERO I will.']
VOICES = {'QV000701.ogg': 7, 'QV000702.ogg': 8}
BACKGROUND = 160, 120


def background_ppm(shade):
    """A flat picture with a lighter square in the middle."""
    width, height = BACKGROUND
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            inside = width // 4 <= x < 3 * width // 4 and height // 4 <= y < 3 * height // 4
            pixels += bytes((shade, 200 if inside else 60, 90))
    return b'P6\n%d %d\n255\n' % (width, height) + bytes(pixels)


def chapter(game3, number):
    return game3.chapter(number) + g3e2004_boot.crlf(['/set (DIAL=7 %50)'])


def files(game3, language):
    out = {
        'cd0/datas/scenar/info.txt': g3e2004_boot.crlf(g3e2004_boot.INFO + INFO),
        'cd0/datas/loc/text/%s/dial.txt' % language: g3e2004_boot.crlf(g3e2004_boot.DIAL + DIAL),
    }
    for number in (game3.FIRST_CHAPTER, game3.NEW_GAME_CHAPTER):
        out['cd0/datas/scenar/chapi%03d.con' % number] = chapter(game3, number)
    for name, seed in VOICES.items():
        out['cd0/datas/loc/voix/%s/%s' % (language, name)] = g3e2004_media.ogg(1, 22050, 0.3, seed)
    for x, shade in (('00', 120), ('01', 220)):
        out['cd1/datas/binkdial/FondCosmo0000%s.jpg' % x] = g3e2004.cjpeg(background_ppm(shade), ['-quality', '80'])
    return out

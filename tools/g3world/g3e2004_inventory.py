"""The inventory, followers and map device of the synthetic 2004 edition of
game 4 (called from g3e2004.py through `extend`):

- in "cd0/datas/scenar/defnames.con": the objects GAMEBOY (hand sprite 5),
  CORDE (sprite 1, close-up bank "zoomcorde.spr"), CROCHET (2), GRAPPIN (3),
  PIERRE (4), OMBRE (6, close-up "..\\..\\escape.spr") appended to #OBJETS#,
  the followers NOAH (icons 0 and 1) and LIA (2 and 3) appended to
  #PERSONNAGES#, and a #COMPOSITIONS# section before the end: CORDE with
  CROCHET gives GRAPPIN; PIERRE with CORDE gives nothing; CROCHET with
  PIERRE gives FANTOME (no object) and CLE; comments, a line of one "/",
  and a rule of empty pieces;
- "spr/suiveurs.spr": four 24x24 icons (kind 120), each with an 8x8 hole
  at (8, 8);
- "spr/gameboy.spr": the device (sprite 0, 400x300 at (200, 150)) and its
  controls at stored positions, 30x20 each: the buttons (1, 2) at
  (220, 400), (3, 4) at (260, 400), (5, 6) at (300, 400), (9, 10) at
  (340, 400), (11, 12) at (380, 400), the close control (7, 8) at
  (560, 160); a lit form is the colour of its first sprite plus one;
- "spr/invent01.spr" (the first disc's objects, in hand as well) with seven
  32x32 sprites, "spr/fleche.SPR" with two 16x16 arrows, and
  "spr/zoomcorde.spr", one 64x64 close-up;
- "map/inventbig.jpg" on the disc in the drive ("cd1"): a 200x150
  gradient (cjpeg).

The five map clips ("bink/clipcosmo.bik" and the others) are Bink films the
tests write with their Bink writer.

Every byte here is made up.
"""
import g3spr

OBJECTS = ['GAMEBOY,5', 'CORDE,1,zoomcorde.spr', 'CROCHET,2', 'GRAPPIN,3', 'PIERRE,4', 'OMBRE,6,..\\..\\escape.spr']
FOLLOWERS = ['NOAH,0,1', 'LIA,2,3']
COMPOSITIONS = [
    '#COMPOSITIONS#',
    '// what combines with what',
    'CORDE, CROCHET, GRAPPIN',
    '\tPIERRE,CORDE',
    'crochet , pierre, FANTOME ,, CLE // the ghost is no object',
    '/',
    'SEUL',
]
MAP_DEVICE = (200, 150, 400, 300)
BUTTONS = {1: (220, 400), 3: (260, 400), 5: (300, 400), 9: (340, 400), 11: (380, 400), 7: (560, 160)}
CONTROL = (30, 20)


def followers_bank():
    return g3spr.bank(120, [(g3spr.rectangle(24, 24, 30 + k, (8, 8, 8, 8)), (0, 0)) for k in range(4)])


def gameboy_bank():
    sprites = [None] * 13
    positions = [(0, 0)] * 13
    x, y, w, h = MAP_DEVICE
    sprites[0] = (g3spr.rectangle(w, h, 50), (0, 0))
    positions[0] = (x, y)
    for first, at in BUTTONS.items():
        for lit in (0, 1):
            sprites[first + lit] = (g3spr.rectangle(CONTROL[0], CONTROL[1], 60 + 2 * first + lit), (0, 0))
            positions[first + lit] = at
    return g3spr.bank(120, sprites, positions=positions)


def items_bank():
    return g3spr.bank(120, [(g3spr.rectangle(32, 32, 70 + k, (12, 12, 8, 8)), (0, 0)) for k in range(7)])


def arrows_bank():
    return g3spr.bank(120, [(g3spr.rectangle(16, 16, 90 + k), (0, 0)) for k in range(2)])


def closeup_bank():
    return g3spr.bank(120, [(g3spr.rectangle(64, 64, 95), (0, 0))])


def background_ppm(width=200, height=150):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(((x * 255) // (width - 1), (y * 255) // (height - 1), 128))
    return b'P6\n%d %d\n255\n' % (width, height) + bytes(pixels)


def _add_to_section(lines, header, entries):
    """`entries` appended at the end of the section `header`."""
    start = lines.index(header)
    end = start + 1
    while end < len(lines) and not lines[end].startswith('#'):
        end += 1
    return lines[:end] + entries + lines[end:]


def defnames(text):
    lines = text.decode('latin-1').split('\r\n')
    if lines and lines[-1] == '':
        lines.pop()
    lines = _add_to_section(lines, '#OBJETS#', OBJECTS)
    lines = _add_to_section(lines, '#PERSONNAGES#', FOLLOWERS)
    end = lines.index('#END_OF_FILE#')
    lines = lines[:end] + COMPOSITIONS + lines[end:]
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def extend(files, cjpeg):
    """The edition's files with the inventory's added; `cjpeg` (ppm, args)
    encodes a picture."""
    out = dict(files)
    out['cd0/datas/scenar/defnames.con'] = defnames(files['cd0/datas/scenar/defnames.con'])
    out['cd0/datas/spr/suiveurs.spr'] = followers_bank()
    out['cd0/datas/spr/gameboy.spr'] = gameboy_bank()
    out['cd0/datas/spr/invent01.spr'] = items_bank()
    out['cd0/datas/spr/fleche.SPR'] = arrows_bank()
    out['cd0/datas/spr/zoomcorde.spr'] = closeup_bank()
    out['cd1/datas/map/inventbig.jpg'] = cjpeg(background_ppm(), ['-quality', '90'])
    return out

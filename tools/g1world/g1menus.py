#!/usr/bin/env python3
"""The menus of the synthetic game-1 world: menu text files under SPRLIST\\
(player screen, main menu, options, sound, load list, confirmation box,
credits), the interface sprite banks under SPRITE\\2D\\ (big and small fonts
with their highlighted versions, menu pictures, cursors, subject icons,
credit letters) and the pictures under IMAGES\\ (player screen, end of the
game, credit pages, game over). The menu fonts' letters are drawn from a
free face (g1glyphs.py) within the font's letter widths, so that menus and
the player screen can be read in a screenshot; the credit letters stay
plain blocks.

Nothing here is taken from a real game: every byte is made up.
"""
import struct

import g1glyphs

# The big font's and the small font's default letter widths (characters
# 32..255 and 32..132), as the engine lays out menus without a build table.
SMALL_WIDTHS = [
    15, 8, 13, 6, 13, 20, 17, 6, 13, 20, 11, 6, 4, 20, 15, 12,
    17, 8, 16, 16, 14, 13, 15, 13, 16, 15, 7, 6, 6, 6, 6, 20,
    6, 17, 19, 18, 19, 16, 16, 19, 18, 12, 12, 17, 16, 24, 20, 23,
    17, 22, 17, 15, 19, 20, 17, 23, 22, 18, 17, 7, 16, 6, 10, 6,
    7, 16, 16, 15, 15, 16, 12, 16, 17, 8, 9, 16, 7, 19, 16, 17,
    16, 15, 13, 12, 10, 17, 15, 19, 17, 15, 14, 16, 6, 17, 11, 16,
    17, 17, 15, 16, 15,
]
BIG_OWN = [
    22, 10, 15, 15, 16, 24, 20, 8, 16, 24, 13, 8, 8, 24, 7, 14,
    20, 9, 19, 19, 17, 16, 18, 17, 20, 18, 7, 8, 8, 8, 8, 18,
    8, 21, 23, 21, 23, 19, 20, 22, 22, 14, 15, 20, 19, 28, 24, 28,
    20, 27, 21, 19, 24, 23, 21, 28, 26, 22, 21, 8, 19, 8, 11, 8,
    8, 18, 19, 17, 19, 18, 14, 19, 19, 10, 11, 18, 10, 23, 20, 20,
    19, 19, 15, 15, 12, 20, 18, 23, 20, 19, 17, 18, 7, 20, 13, 18,
    21, 20, 18, 18, 18, 18, 18, 19, 18, 18, 18, 13, 11, 13, 21, 21,
    19, 26, 32, 20, 20, 20, 20, 20, 19, 28, 23, 17, 24, 0, 25, 20,
    18, 13, 20, 20, 20, 24, 2, 12, 16,
]
BIG_WIDTHS = BIG_OWN + SMALL_WIDTHS[:224 - len(BIG_OWN)]

# RGB555 colours of the palettes.
WHITE = 0x7FFF
YELLOW = 0x7FE0
BLUE = 0x001F
GREY = 0x4210
BLACK = 0x0000
RED = 0x7C00
GREEN = 0x03E0


def spr_bank(slots, palette):
    """An SPR bank: `slots` lists per sprite a key into the records, and
    `records` (the second item of each slot) is (width, height, hot x,
    hot y, rows), rows being lists of palette indexes (0 transparent).
    Slots with the same key share one record, as the game's banks do."""
    pal = list(palette) + [0] * (256 - len(palette))
    out = struct.pack('<H', 4) + b''.join(struct.pack('<H', c) for c in pal)
    out += struct.pack('<H', len(slots))
    order = []
    records = {}
    for key, record in slots:
        if key not in records:
            records[key] = record
            order.append(key)
    blobs = {}
    for key in order:
        width, height, hot_x, hot_y, rows = records[key]
        data = b''
        offsets = []
        for row in rows:
            offsets.append(len(data))
            data += encode_row(row)
        blobs[key] = struct.pack('<HHhh', width, height, hot_x, hot_y) + b''.join(struct.pack('<I', o) for o in offsets) + data
    table = 4 * len(slots)
    at = {}
    offset = table
    body = b''
    for key in order:
        at[key] = offset
        offset += len(blobs[key])
        body += blobs[key]
    out += b''.join(struct.pack('<I', at[key]) for key, _ in slots)
    return out + body


def encode_row(row):
    """Runs of transparent pixels (code n) and of opaque ones (0x40 | n
    followed by n palette indexes), at most 63 a run."""
    out = bytearray()
    x = 0
    while x < len(row):
        opaque = row[x] != 0
        n = 1
        while x + n < len(row) and (row[x + n] != 0) == opaque and n < 63:
            n += 1
        if opaque:
            out.append(0x40 | n)
            out += bytes(row[x:x + n])
        else:
            out.append(n)
        x += n
    return bytes(out)


def block(width, height, colour_index, hot_x=0, hot_y=0, border=None):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            edge = border is not None and (x == 0 or y == 0 or x == width - 1 or y == height - 1)
            row.append(border if edge else colour_index)
        rows.append(row)
    return (width, height, hot_x, hot_y, rows)


def font(letters, widths, height, colour_index, first=32):
    """One glyph a character from `first` (Latin-1): the letter drawn from
    the free face at the font's height, as wide as the letter's width less
    a gap, standing on the baseline; a space is an empty glyph."""
    slots = []
    for k, w in enumerate(widths):
        char = first + k
        if char == 32 or w <= 3 or 0x7F <= char < 0xA0:
            slots.append(('blank', (1, 1, 0, height, [[0]])))
            continue
        rows = letters.glyph(bytes([char]).decode('latin-1'), w - 1, height)
        rows = [[colour_index if v else 0 for v in row] for row in rows]
        slots.append((char, (w - 1, height, 0, height, rows)))
    return slots


def fonts():
    letters = g1glyphs.Letters()
    big = font(letters, BIG_WIDTHS, 26, 1)
    small = font(letters, SMALL_WIDTHS + [8] * (224 - len(SMALL_WIDTHS)), 16, 1)
    return [
        (b'SPRITE\\2D\\FONTMAX.SPR', spr_bank(big, [0, WHITE])),
        (b'SPRITE\\2D\\FONTMAX2.SPR', spr_bank(big, [0, YELLOW])),
        (b'SPRITE\\2D\\FONTMIN.SPR', spr_bank(small, [0, WHITE])),
        (b'SPRITE\\2D\\FONTMIN2.SPR', spr_bank(small, [0, YELLOW])),
    ]


def arrow():
    rows = []
    for y in range(18):
        row = []
        for x in range(12):
            inside = x <= y * 2 // 3
            edge = inside and (x == 0 or x == y * 2 // 3 or y == 17)
            row.append(2 if edge else (1 if inside else 0))
        rows.append(row)
    return (12, 18, 0, 0, rows)


def banks():
    cursors = [('cross%d' % (k % 4), block(9, 9, 1 + k % 4, 4, 4)) for k in range(48)]
    cursors[6] = ('arrow', arrow())
    subjects = [('frame', block(50, 50, 1, 0, 0, border=2))]
    subjects += [('icon%d' % k, block(24, 24, 3 + k % 4, 12, 12)) for k in range(1, 9)]
    credit_letters = [(('c', w), block(max(w - 2, 1), 12, 1, 0, 0)) for w in [8] * 223]
    menu_pictures = [('bar', block(240, 24, 1, 0, 0, border=2)), ('knob', block(12, 24, 3, 0, 0))]
    return [
        (b'SPRITE\\2D\\CURSEURS.SPR', spr_bank(cursors, [0, WHITE, BLACK, RED, GREEN])),
        (b'SPRITE\\2D\\SUJETS.SPR', spr_bank(subjects, [0, GREY, WHITE, RED, GREEN, BLUE, YELLOW])),
        (b'SPRITE\\2D\\CREDBLAN.SPR', spr_bank(credit_letters, [0, WHITE])),
        (b'SPRITE\\2D\\CREDBLEU.SPR', spr_bank(credit_letters, [0, BLUE])),
        (b'SPRITE\\2D\\SPRMENU.SPR', spr_bank(menu_pictures, [0, GREY, WHITE, RED])),
    ]


def tga(width, height, colour):
    """A 15-bit TGA whose colour(x, y) is an RGB555 value, stored bottom row first."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 15, 0)
    rows = []
    for y in range(height):
        rows.append(b''.join(struct.pack('<H', colour(x, y)) for x in range(width)))
    return header + b''.join(reversed(rows))


def banded(width, height, colours, band):
    """A picture of horizontal bands `band` rows high, quick to build."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 15, 0)
    rows = [struct.pack('<H', colours[(y // band) % len(colours)]) * width for y in range(height)]
    return header + b''.join(reversed(rows))


def pictures():
    return [
        # The player screen: dark blue bands with a lighter strip behind the rows.
        (b'IMAGES\\PREINTRO.TGA', banded(640, 480, [0x0008, 0x000C, 0x0010, 0x0014], 40)),
        (b'IMAGES\\END.TGA', banded(320, 240, [0x2000, 0x3000], 30)),
        (b'IMAGES\\CREDIT1.TGA', banded(320, 240, [0x0100, 0x0180], 30)),
        (b'IMAGES\\CREDIT2.TGA', banded(320, 240, [0x0120, 0x01A0], 30)),
        (b'IMAGES\\GOVER01.TGA', banded(320, 240, [0x4000, 0x5000], 20)),
    ]


def lines(*rows):
    return b''.join(r + b'\r\n' for r in rows) + b'/fin\r\n'


# The player screen: record 5 is OK, record 6 deletes the chosen player.
SELEMENU = lines(b'<>,70>CHOOSE A PLAYER', b'<40,150>NAME', b'<40,236>PLAYERS', b'<600,20>.', b'<600,40>.',
                 b'<160,440>OK', b'<400,440>DELETE')
# The confirmation box: record 3 answers yes, record 4 no.
SUREMENU = lines(b'<>,200>ARE YOU SURE', b'<600,20>.', b'<600,40>.', b'<200,300>YES', b'<380,300>NO')
# The in-game menu: load, options, quit; any other press resumes.
MAINMENU = lines(b'<>,150>LOAD A GAME', b'<>,200>OPTIONS', b'<>,250>QUIT', b'<>,300>BACK TO THE GAME')
# Options: sound (1), subtitles heading (2) and switch (3), panorama heading
# (4) and switch (5), back (6). A switch shows its first variant when on.
OPTMENU = lines(b'<>,80>OPTIONS', b'<>,140>SOUND', b'<>,180>SUBTITLES', b'<>,220>//ON&&OFF', b'<>,260>PANORAMA',
                b'<>,300>//INVERTED&&NORMAL', b'<>,360>BACK')
# Sound: four slider bars (records 1-4) with their knobs (5-8), labels
# (9-13), the two channel tests (14, 15), apply (16) and leave (17). A
# blank line follows each picture line.
SONMENU = lines(*([b'<>,60>SOUND']
                  + sum([[b'/spr=0,300,%d,240,24' % (100 + 50 * k), b''] for k in range(4)], [])
                  + sum([[b'/spr=1,%d,%d,12,24' % (400 + 20 * k, 100 + 50 * k), b''] for k in range(4)], [])
                  + [b'<40,124>MASTER', b'<40,174>MUSIC', b'<40,224>EFFECTS', b'<40,274>VOICES', b'<600,20>.',
                     b'<100,400>LEFT', b'<400,400>RIGHT', b'<100,450>OK', b'<400,450>CANCEL']))
# The load list: the knob's track (1), two fillers, the knob (4), back to
# the current chapter (5), load the pick (6), cancel (7).
LOADMENU = lines(b'<>,40>LOAD A GAME', b'/spr=0,560,110,24,240', b'', b'<600,20>.', b'<600,40>.',
                 b'/spr=1,566,123,12,24', b'', b'<60,420>CURRENT', b'<260,420>LOAD', b'<440,420>CANCEL')
# Credits: the first three bytes are passed over; two pages, each ended by
# "$" and the number of the next page's picture.
CREDITS = (b'CR\r\n<>THE SYNTHETIC GAME\r\n\r\n<>\\MADE UP FOR THE TESTS\r\n$2\r\n'
           b'<>NOTHING HERE IS REAL\r\n$1\r\n')


def menu_texts():
    return [
        (b'SPRLIST\\SELEMENU.TXT', SELEMENU),
        (b'SPRLIST\\SUREMENU.TXT', SUREMENU),
        (b'SPRLIST\\MAINMENU.TXT', MAINMENU),
        (b'SPRLIST\\OPTMENU.TXT', OPTMENU),
        (b'SPRLIST\\SONMENU.TXT', SONMENU),
        (b'SPRLIST\\LOADMENU.TXT', LOADMENU),
        (b'SPRLIST\\CREDITS.TXT', CREDITS),
        (b'SPRLIST\\EPI.TXT', b'EPISODES\r\nTHE FIRST CHAPTER\r\nTHE SECOND CHAPTER\r\n'),
    ]


def menu_members():
    return menu_texts() + fonts() + banks() + pictures()

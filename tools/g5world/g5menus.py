#!/usr/bin/env python3
"""The menus of the made-up game 5 (g5world.py adds them to its tree): the
pages' background pictures, the button and cursor banks, the detailed
object pictures of the examine page, and a second language, "de", whose
menu strings and fonts the menus use.

Backgrounds ("datas/sprites2d/menu/<page>/background.tga"): 1024 x 576
run-length TGAs (type 10, 24 bits, top line first), each a flat colour of
its own (BACKGROUNDS) with a band of 8-pixel stripes across rows 40 to 79
and a black 4-pixel border.

Banks (plain 32-bit banks, hot spot at the top left; BUTTONS): frame n of a
button is a filled square of BUTTON_COLOURS[n]; the credits and death
buttons are 80 x 80 with 5 pressed ("button_click.spr") and 3 focused
("button_focus.spr") frames; the examine page's arrows are 40 x 40 with 2
and 1 frames. The menu cursor ("cursor.spr") is a 12 x 18 white arrow
with a black edge. Detailed objects: "proxy.spr" a 200 x 200 grey square
with a transparent 50 x 50 hole, "lantern.spr" a 160 x 240 orange one.

Texts of "de": MENU_STRINGS in "datas/texts/menu/de/string_resources.xml"
(a few credits entries; the lantern's description long enough to scroll)
and MENU_FONTS in "datas/fonts/de/font.txt" (QvlFont_Default is Arial 30,
one line 30 pixels high).

Nothing here is taken from a real game: every byte is made up.
"""
import struct
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'g3world'))
import g3spr  # noqa: E402

WIDTH = 1024
HEIGHT = 576
MENU = 'datas/sprites2d/menu/'
# The direct 32-bit kind with state-coded runs.
KIND32 = 304

BACKGROUNDS = {
    'enter': (40, 60, 110),
    'credits': (20, 20, 20),
    'main': (90, 70, 40),
    'load': (40, 90, 60),
    'save': (60, 40, 90),
    'option_graphic': (100, 100, 100),
    'option_sound': (110, 80, 80),
    'option_control': (80, 110, 80),
    'death': (120, 10, 10),
    'examine': (200, 190, 150),
}
BUTTON_COLOURS = [0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0]
# (folder, file): (size, frames)
BUTTONS = {
    ('credits', 'button_click.spr'): (80, 5),
    ('credits', 'button_focus.spr'): (80, 3),
    ('death', 'button_click.spr'): (80, 5),
    ('death', 'button_focus.spr'): (80, 3),
    ('examine', 'up_button.spr'): (40, 2),
    ('examine', 'up_button_over.spr'): (40, 1),
    ('examine', 'down_button.spr'): (40, 2),
    ('examine', 'down_button_over.spr'): (40, 1),
}

DESCRIPTION = ' '.join(['Eine alte Laterne aus Messing, deren Glas einen Sprung hat.'] * 12)

MENU_STRINGS = {
    'new_game': 'Neues Spiel', 'load_game': 'Spiel laden', 'rescue_game': 'Weiterspielen', 'credits': 'Mitwirkende',
    'quit_quelvara': 'Beenden', 'save_game': 'Spiel speichern', 'graphic_options': 'Grafik', 'sound_options': 'Ton',
    'control_options': 'Steuerung', 'quit_game': 'Spiel verlassen', 'back_to_game': 'Weiter', 'confirm_quit_game':
    'Wirklich verlassen?', 'yes': 'Ja', 'no': 'Nein', 'save': 'Spielstand', 'empty': 'leer', 'back': 'Zurück',
    'graphic_quality': 'Qualität', 'high': 'hoch', 'low': 'niedrig', 'screen_size': 'Bildformat',
    'master_volume': 'Gesamt', 'music_volume': 'Musik', 'voice_volume': 'Stimmen', 'fx_volume': 'Geräusche',
    'crosshair': 'Fadenkreuz', 'invert_mouse': 'Maus umkehren', 'subtitle': 'Untertitel',
    '_credits_start': 'Hollowmere', '_credits_start_name': 'Embervow',
    '_credits_production': 'Produktion', '_credits_production_name': 'Erste Person\nZweite Person',
    '_desc_lantern': DESCRIPTION, 'death_fall': 'Du bist gestürzt.',
}

MENU_FONTS = b"""' the menus' fonts of the made-up game
[Font]
NameID "QvlFont_Default"
Type "Arial"
Height 30
[EndFont]
[Font]
NameID "QvlFont_CreditTitle"
Type "Arial"
Height 32
Weight "FW_BOLD"
[EndFont]
[Font]
NameID "QvlFont_Credit"
Type "Arial"
Height 24
[EndFont]
[Font]
NameID "QvlFont_DeathDescription"
Type "Arial"
Height 28
[EndFont]
[Font]
NameID "QvlFont_ExamineDescription"
Type "Arial"
Height 20
[EndFont]
"""


def rle_tga(width, height, row):
    """A type-10 TGA whose line y is row(y), a tuple of (r, g, b) pixels."""
    out = bytearray([0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack('<HH', width, height) + bytes([24, 0x20])
    coded = {}
    for y in range(height):
        pixels = row(y)
        if pixels not in coded:
            line = bytearray()
            x = 0
            while x < width:
                n = 1
                while x + n < width and n < 128 and pixels[x + n] == pixels[x]:
                    n += 1
                r, g, b = pixels[x]
                line += bytes([0x80 | (n - 1), b, g, r])
                x += n
            coded[pixels] = bytes(line)
        out += coded[pixels]
    return bytes(out)


def background(colour):
    r, g, b = colour
    light = (min(r + 60, 255), min(g + 60, 255), min(b + 60, 255))
    black = (0, 0, 0)
    border = tuple([black] * WIDTH)

    def inner(c):
        return tuple([black] * 4 + [c] * (WIDTH - 8) + [black] * 4)
    plain, stripe = inner(colour), inner(light)

    def row(y):
        if y < 4 or y >= HEIGHT - 4:
            return border
        return stripe if 40 <= y < 80 and (y // 8) % 2 == 0 else plain
    return rle_tga(WIDTH, HEIGHT, row)


def square_bank(size, frames):
    return g3spr.bank(KIND32, [(g3spr.rectangle(size, size, BUTTON_COLOURS[n % len(BUTTON_COLOURS)]), (0, 0))
                               for n in range(frames)])


def cursor_bank():
    rows = []
    for y in range(18):
        row = []
        for x in range(12):
            if x > y or (y >= 12 and x > 17 - y):
                row.append(None)
            elif x == 0 or x == y or y == 17 or (y >= 12 and x == 17 - y):
                row.append(0x000000)
            else:
                row.append(0xFFFFFF)
        rows.append(row)
    return g3spr.bank(KIND32, [(rows, (0, 0))])


def strings_xml(strings, language):
    def escaped(text):
        return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    lines = ['<?xml version="1.0" encoding="utf-8"?>', '<STRING_RESOURCE_SET language="%s">' % language]
    lines += ['  <STRING_RESOURCE id="%s">%s</STRING_RESOURCE>' % (k, escaped(v)) for k, v in strings.items()]
    lines.append('</STRING_RESOURCE_SET>')
    return ('\n'.join(lines) + '\n').encode('utf-8')


def files():
    out = {}
    for page, colour in BACKGROUNDS.items():
        out[MENU + page + '/background.tga'] = background(colour)
    for (folder, name), (size, frames) in BUTTONS.items():
        out[MENU + folder + '/' + name] = square_bank(size, frames)
    out[MENU + 'cursor.spr'] = cursor_bank()
    detailed = 'datas/sprites2d/objects_detailed/'
    out[detailed + 'proxy.spr'] = g3spr.bank(KIND32, [(g3spr.rectangle(200, 200, 0x808080, hole=(75, 75, 50, 50)), (0, 0))])
    out[detailed + 'lantern.spr'] = g3spr.bank(KIND32, [(g3spr.rectangle(160, 240, 0xFF9020), (0, 0))])
    out['datas/texts/menu/de/string_resources.xml'] = strings_xml(MENU_STRINGS, 'de')
    out['datas/fonts/de/font.txt'] = MENU_FONTS
    return out

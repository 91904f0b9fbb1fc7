#!/usr/bin/env python3
"""The in-game screens of the 3D edition for a made-up game folder, laid out
for an 800 x 600 window: the HUD "GUI/InGame.lua" (inventory button with the
held object's sprite, help and arrow buttons, the screen sprites' area), the
bag "Inventory/Inventory.lua" (two pages of four slots, an exit, a selection
frame and a description text) with "Inventory/InventoryObject.lua" (drag
threshold and click sound) and the pictures of the bag's objects, the
in-game menu "InventoryMenu/InventoryMenu.lua", the documents browser
"DocumentsBrowser/DocumentsBrowser.lua" (one page of two places), the diary
"Diary/DiaryGUI.lua" with a page picture, the notification banner
"GUI/Notify.lua" with its three fades and its font
"Common/Fonts/Arial_r_16.tef", and two screen sprites: "GUI/Sprites/Gull.lua"
and "GUI/Sprites/NoSprite.lua" (without its "inGameSprite" node).
The controls a player must find carry their words in their pictures
(LABELS, drawn by g4labels.py): the HUD's bag and help buttons, the menu
band's five buttons, the bag's exit and title, and the diary's title, close
and page buttons; the HUD's four arrows (ARROWS) show their points too.

  g4screens.py --out DIR     (writes DIR/GUI/..., DIR/Inventory/..., ...)

g4world.py calls write_screens for its folder with itself as the source of
its font and PNG writers. Every value is made up.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import g4labels  # noqa: E402

WINDOW = (800, 600)

# Colours of the made-up pictures (R, G, B).
COLOURS = {
    'GUI/Screens/banner.png': (240, 208, 112),
    'GUI/Screens/gull.png': (250, 250, 250),
    'Inventory/background.png': (96, 72, 48),
    'Inventory/Objects/key.png': (32, 160, 64),
    'Inventory/Objects/map_torn.png': (208, 32, 32),
    'InventoryMenu/menu.png': (40, 40, 60),
    'DocumentsBrowser/frame.png': (20, 20, 20),
    'Documents/harbour_map.png': (128, 192, 224),
    'Diary/background.png': (180, 160, 120),
    'Diary/Pages/EmptyLeft.png': (230, 220, 200),
}


# Pictures with words: path, size, words, box colour, ink (R, G, B).
BAND = (72, 72, 112)
PAPER = (120, 96, 64)
INK = (248, 244, 232)
LABELS = [
    ('InventoryMenu/inventory.png', 96, 64, 'Inventory', BAND, INK),
    ('InventoryMenu/documents.png', 96, 64, 'Documents', BAND, INK),
    ('InventoryMenu/diary.png', 96, 64, 'Diary', BAND, INK),
    ('InventoryMenu/mainMenu.png', 96, 64, 'Main menu', BAND, INK),
    ('InventoryMenu/quit.png', 64, 64, 'Quit', (150, 40, 40), INK),
    ('GUI/Screens/bag.png', 64, 64, 'Bag', (48, 80, 160), INK),
    ('GUI/Screens/help.png', 48, 48, 'Help', (48, 80, 160), INK),
    ('Inventory/title.png', 160, 32, 'Inventory', PAPER, INK),
    ('Inventory/exit.png', 48, 48, 'Close', (150, 40, 40), INK),
    ('Diary/title.png', 160, 36, 'Diary', PAPER, INK),
    ('Diary/quit.png', 48, 48, 'Close', (150, 40, 40), INK),
    ('Diary/next.png', 48, 48, 'Next', PAPER, INK),
    ('Diary/previous.png', 48, 48, 'Back', PAPER, INK),
]


# The HUD's arrows, each with its point and its word: path, size, words,
# direction. The up arrow is no wider than the gap between the menu band's
# documents and diary buttons, so that none of the band's buttons lies over
# it.
ARROW = (112, 112, 40)
ARROWS = [
    ('GUI/Screens/up.png', 64, 48, 'Up', 'up'),
    ('GUI/Screens/down.png', 64, 48, 'Down', 'down'),
    ('GUI/Screens/left.png', 64, 64, 'Left', 'left'),
    ('GUI/Screens/right.png', 64, 64, 'Right', 'right'),
]


def face(name, w, h, picture):
    """A button's picture covering it."""
    return node('TeSpriteLayout', name, 0, 0, w, h, image=quoted(picture))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data.encode('cp1252') if isinstance(data, str) else data)


def solid_png(width, height, rgb):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b''.join(b'\0' + bytes(rgb) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def frame_png(size, rgb):
    """A square frame: opaque one-texel edge, clear inside."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    def texel(x, y):
        edge = x in (0, size - 1) or y in (0, size - 1)
        return bytes(rgb) + bytes([255 if edge else 0])
    raw = b''.join(b'\0' + b''.join(texel(x, y) for x in range(size)) for y in range(size))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def node(cls, name, x, y, w, h, *children, **extra):
    """A constructor at a pixel position from its parent's centre."""
    parts = ['name = "%s"' % name, 'size = {%g, %g}' % (w, h), 'position = {%g, %g}' % (x, y),
             'positionType = Pixel']
    parts += ['%s = %s' % (k, v) for k, v in extra.items()]
    parts += list(children)
    return '%s({ %s })' % (cls, ', '.join(parts))


def full(name, *children, cls='TeLayout', **extra):
    """A constructor that covers its parent."""
    parts = ['name = "%s"' % name, 'size = {1, 1}', 'sizeType = Percent']
    parts += ['%s = %s' % (k, v) for k, v in extra.items()]
    parts += list(children)
    return '%s({ %s })' % (cls, ',\n  '.join(parts))


def quoted(text):
    return '"%s"' % text


# The HUD's bag button at (BAG_X, BAG_Y) from the window's centre.
BAG_X, BAG_Y = -360, -260


def arrow(name, x, y, w, h, picture):
    """An arrow button laid out at (x, y) from the window's centre, inside
    the bag button: the engine draws only the bag button's subtree of the
    HUD (its other nodes are hit but never drawn), so the arrows sit in it
    to be seen; each is hit by its own rectangle."""
    return node('TeButtonLayout', name, x - BAG_X, y - BAG_Y, w, h, face(name[:-len('Button')] + 'Face', w, h, picture))


HUD = full(
    'inGame',
    node('TeButtonLayout', 'inventoryButton', BAG_X, BAG_Y, 64, 64,
         node('TeSpriteLayout', 'inventoryFace', 0, 0, 64, 64, image=quoted('GUI/Screens/bag.png')),
         node('TeSpriteLayout', 'currentObjectSprite', 0, 0, 48, 48),
         arrow('upButton', 0, -268, 64, 48, 'GUI/Screens/up.png'),
         arrow('downButton', 0, 268, 64, 48, 'GUI/Screens/down.png'),
         arrow('leftButton', -364, 0, 64, 64, 'GUI/Screens/left.png'),
         arrow('rightButton', 364, 0, 64, 64, 'GUI/Screens/right.png')),
    node('TeButtonLayout', 'helpButton', -280, -260, 48, 48, face('helpFace', 48, 48, 'GUI/Screens/help.png')),
    node('TeLayout', 'inGameSprites', 0, 0, 800, 600),
    node('TeButtonLayout', 'videoBackgroundButton', 0, 0, 800, 600),
    node('TeSpriteLayout', 'video', 0, 0, 320, 240),
    node('TeButtonLayout', 'skipVideoButton', 360, 260, 64, 32),
) + '\n'


def page(number, slots, y):
    return node('TeLayout', 'page%d' % number, 0, y, 640, 96,
                *[node('TeLayout', 'page%dSlot%d' % (number, k), -240 + 160 * k, 0, 96, 96) for k in range(slots)])


INVENTORY = ('textFormat = \'<section style="center"><font file="Fonts/Small.tef" />%s: %s\'\n'
             + full('inventory',
                    node('TeSpriteLayout', 'inventoryBackground', 0, 180, 800, 240,
                         image=quoted('Inventory/background.png')),
                    node('TeSpriteLayout', 'inventoryTitle', -300, 84, 160, 32, image=quoted('Inventory/title.png')),
                    node('TeButtonLayout', 'exit', 360, 100, 48, 48, face('exitFace', 48, 48, 'Inventory/exit.png')),
                    page(0, 4, 180),
                    page(1, 4, 180),
                    node('TeSpriteLayout', 'selectionSprite', 0, 0, 96, 96, image=quoted('Inventory/selection.png')),
                    node('TeExtendedTextLayout', 'text', 0, 270, 600, 40, autoScrollDelay=2000))
             + '\n')

OBJECT = ('dragThreshold = 18\n'
          'TeButtonLayout({ name = "object", size = {96, 96}, validationSound = "Sounds/Click.wav" })\n')

MENU = full(
    'inventoryMenu',
    node('TeSpriteLayout', 'menuBackground', 0, -240, 800, 120, image=quoted('InventoryMenu/menu.png')),
    node('TeButtonLayout', 'inventoryButton', -240, -240, 96, 64, face('inventoryFace', 96, 64, 'InventoryMenu/inventory.png')),
    node('TeButtonLayout', 'documentsButton', -80, -240, 96, 64, face('documentsFace', 96, 64, 'InventoryMenu/documents.png')),
    node('TeButtonLayout', 'diaryButton', 80, -240, 96, 64, face('diaryFace', 96, 64, 'InventoryMenu/diary.png')),
    node('TeButtonLayout', 'mainMenuButton', 240, -240, 96, 64, face('mainMenuFace', 96, 64, 'InventoryMenu/mainMenu.png'),
         validationSound=quoted('Sounds/Click.wav')),
    node('TeButtonLayout', 'quitButton', 360, -240, 64, 64, face('quitFace', 64, 64, 'InventoryMenu/quit.png'),
         validationSound=quoted('Sounds/Click.wav')),
) + '\n'

DOCUMENTS = full(
    'documentsBrowser',
    page(0, 2, 0),
    full('zoomed', node('TeSpriteLayout', 'zoomedFrame', 0, 0, 640, 480, image=quoted('DocumentsBrowser/frame.png')),
         node('TeSpriteLayout', 'zoomedSprite', 0, 0, 600, 440, ratioMode='LetterBox'),
         cls='TeButtonLayout', validationSound=quoted('Sounds/Click.wav')),
) + '\n'

DIARY = full(
    'diary',
    node('TeSpriteLayout', 'diaryBackground', 0, 0, 760, 560, image=quoted('Diary/background.png')),
    node('TeSpriteLayout', 'leftPage', -180, 0, 340, 480),
    node('TeSpriteLayout', 'diaryTitle', 0, -250, 160, 36, image=quoted('Diary/title.png')),
    node('TeButtonLayout', 'quit', 350, -250, 48, 48, face('quitFace', 48, 48, 'Diary/quit.png'),
         validationSound=quoted('Sounds/Click.wav')),
    node('TeButtonLayout', 'nextPage', 330, 250, 48, 48, face('nextFace', 48, 48, 'Diary/next.png'),
         validationSound=quoted('Sounds/Click.wav'), hitZone='TeLayout({ name = "nextPageZone", size = {96, 96} })'),
    node('TeButtonLayout', 'previousPage', -330, 250, 48, 48, face('previousFace', 48, 48, 'Diary/previous.png'),
         validationSound=quoted('Sounds/Click.wav')),
) + '\n'

FADE = ('TeColorLinearAnimation({ name = "%s", layout = "notify", curve = {0, 1}, duration = %d, '
        'startValue = {255, 255, 255, %d}, endValue = {255, 255, 255, %d} })\n')

NOTIFY = (node('TeLayout', 'notify', 0, 220, 480, 64,
               node('TeSpriteLayout', 'sprite', 0, 0, 480, 64, image=quoted('GUI/Screens/banner.png')),
               node('TeTextLayout', 'text', 0, 0, 440, 48))
          + '\n' + FADE % ('fadeIn', 250, 0, 255) + FADE % ('visible', 2000, 255, 255) + FADE % ('fadeOut', 250, 255, 0))

GULL = node('TeSpriteLayout', 'inGameSprite', 200, -150, 64, 32, image=quoted('GUI/Screens/gull.png')) + '\n'
NO_SPRITE = 'TeLayout({ name = "somethingElse", size = {10, 10} })\n'


def write_screens(out, font):
    """`font` gives the bytes of a .tef font (g4world.tef_font)."""
    scripts = {
        'GUI/InGame.lua': HUD,
        'Inventory/Inventory.lua': INVENTORY,
        'Inventory/InventoryObject.lua': OBJECT,
        'InventoryMenu/InventoryMenu.lua': MENU,
        'DocumentsBrowser/DocumentsBrowser.lua': DOCUMENTS,
        'Diary/DiaryGUI.lua': DIARY,
        'GUI/Notify.lua': NOTIFY,
        'GUI/Sprites/Gull.lua': GULL,
        'GUI/Sprites/NoSprite.lua': NO_SPRITE,
    }
    for path, text in scripts.items():
        write(os.path.join(out, path), text)
    for path, rgb in COLOURS.items():
        write(os.path.join(out, path), solid_png(8, 8, rgb))
    write(os.path.join(out, 'Inventory', 'selection.png'), frame_png(16, (224, 224, 224)))
    for path, w, h, words, back, ink in LABELS:
        write(os.path.join(out, path), g4labels.label_png(w, h, words, back, ink))
    for path, w, h, words, direction in ARROWS:
        write(os.path.join(out, path), g4labels.label_png(w, h, words, ARROW, INK, arrow=direction))
    write(os.path.join(out, 'Common', 'Fonts', 'Arial_r_16.tef'), font)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import g4world  # noqa: E402
    write_screens(parser.parse_args().out, g4world.tef_font())


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The front end's GUI scripts of the 3D edition for a made-up game folder:
two splash screens ("GUI/Splash0.lua", "GUI/Splash1.lua"), the main menu
with its version line and the new-game confirm dialog, the options with
four volume rows of four steps each, three checkboxes and the test sounds'
paths, the credits with their scrolling text, the loading menu with three
save buttons ("0", "1", "2") in the places "slot0" to "slot2", its slot
strip and slider and the load confirm dialog, and "GUI/RotationAnim.lua",
the planks with their landscape and portrait animations and sounds.

  g4front.py --out DIR     (writes DIR/GUI/...)

g4world.py calls write_front for its folder. Every value is made up.
"""
import argparse
import os
import struct
import zlib


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data.encode('cp1252') if isinstance(data, str) else data)


def png(width, height, rgba):
    """A PNG of one colour."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    rows = b''.join(b'\0' + bytes(rgba) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def button(name, x, y, extra=''):
    """A 60 x 20 button at a share of its parent's size."""
    return ('TeButtonLayout({ name = "%s", size = {60, 20}, position = {%s, %s}, '
            'upLayout = TeSpriteLayout({ image = "GUI/Front/button.png", size = {60, 20} }), '
            'disabledLayout = TeLayout({ size = {60, 20} })%s })' % (name, x, y, extra))


def splash(n):
    return ('-- Splash screen %d.\n'
            'TeLayout({ name = "splash", size = {1, 1}, sizeType = Percent,\n'
            '  TeSpriteLayout({ name = "logo", image = "GUI/Front/splash%d.png", size = {32, 16} }) })\n' % (n, n))


MAIN_MENU = '''-- The main menu.
musicPath = "Music/Theme.ogg"
TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  %s,
  %s,
  %s,
  %s,
  %s,
  %s,
  TeTextLayout({ name = "versionNumber", size = {200, 20}, position = {0.5, 0.95} }),
})
''' % (button('newGameButton', 0.5, 0.1, ', validationSound = "Sounds/Click.wav"'), button('continueGameButton', 0.5, 0.2),
       button('loadGameButton', 0.5, 0.3), button('optionsButton', 0.5, 0.4), button('quitButton', 0.5, 0.5),
       button('facebookButton', 0.9, 0.9))

CONFIRM = '''-- A confirm dialog.
TeLayout({ name = "confirm", size = {1, 1}, sizeType = Percent,
  %s,
  %s,
})
''' % (button('yes', 0.3, 0.6), button('no', 0.7, 0.6))


def volume_row(row, y):
    """Four lit and four unlit steps and the two buttons of a row."""
    parts = []
    for k in range(4):
        x = 0.4 + 0.05 * k
        parts.append('TeSpriteLayout({ name = "%sVolumeSprite%d", image = "GUI/Front/step.png", size = {8, 8}, '
                     'position = {%s, %s} })' % (row, k, x, y))
        parts.append('TeSpriteLayout({ name = "%sVolumeSprite%dOff", size = {8, 8}, position = {%s, %s} })' % (row, k, x, y))
    parts.append(button(row + 'VolumeMinusButton', 0.25, y, ', validationSound = "Sounds/Click.wav"'))
    parts.append(button(row + 'VolumePlusButton', 0.75, y, ', validationSound = "Sounds/Click.wav"'))
    return ',\n  '.join(parts)


def checkbox(name, y):
    return ('TeCheckboxLayout({ name = "%s", size = {20, 20}, position = {0.9, %s}, '
            'activeLayout = TeLayout({ size = {20, 20} }), unactiveLayout = TeLayout({ size = {20, 20} }), '
            'activationSound = "Sounds/On.wav", unactivationSound = "Sounds/Off.wav" })' % (name, y))


OPTIONS = '''-- The options: volume rows, checkboxes, credits and back.
musicPath = "Music/Theme.ogg"
dialogTestPath = "Sounds/DialogTest.ogg"
videoTestPath = "Sounds/VideoTest.ogg"
TeLayout({ name = "menu2", size = {1, 1}, sizeType = Percent,
  %s,
  %s,
  %s,
  %s,
  %s,
  %s,
  %s,
  %s,
  %s,
})
''' % (volume_row('sfx', 0.1), volume_row('music', 0.2), volume_row('dialog', 0.3), volume_row('video', 0.4),
       checkbox('inverseLook', 0.6), checkbox('compassLook', 0.7), checkbox('permanentHelp', 0.8),
       button('creditsButton', 0.3, 0.9), button('quitButton', 0.7, 0.9))

CREDITS = '''-- The credits: a text that scrolls up, then the options again.
TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  TeTextLayout({ name = "text", text = "Made up by nobody", size = {200, 40} }),
  %s,
})
TeLayoutPositionLinearAnimation({ name = "scrollTextPositionAnim", curve = {0, 1}, duration = 2000,
  startValue = {0.5, 1.5}, endValue = {0.5, -0.5} })
TeLayoutAnchorLinearAnimation({ name = "scrollTextAnchorAnim", curve = {0, 1}, duration = 2000,
  startValue = {0.5, 0}, endValue = {0.5, 1} })
''' % button('quitButton2', 0.9, 0.9)

LOADING = '''-- The loading menu: three save buttons placed by chapter order in the
-- slot strip, which slides by one place per step.
slideTranslation = 0.25
local save0 = %s
local save1 = %s
local save2 = %s
TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  TeButtonLayout({ name = "slideButton", size = {1, 1}, sizeType = Percent }),
  TeLayout({ name = "slots", size = {1, 0.3}, sizeType = Percent, position = {0.5, 0.5},
    TeLayout({ name = "slot0", size = {80, 30}, position = {0.2, 0.5} }),
    TeLayout({ name = "slot1", size = {80, 30}, position = {0.5, 0.5} }),
    TeLayout({ name = "slot2", size = {80, 30}, position = {0.8, 0.5} }),
  }),
  save0, save1, save2,
  %s,
  %s,
  %s,
  TeTextLayout({ name = "text", size = {200, 20}, position = {0.5, 0.1} }),
})
TeLayoutPositionLinearAnimation({ name = "slideAnimation", curve = {0, 1}, duration = 250 })
''' % (button('0', 0.5, 0.5), button('1', 0.5, 0.5), button('2', 0.5, 0.5), button('leftButton', 0.1, 0.8),
       button('rightButton', 0.9, 0.8), button('quitButton', 0.5, 0.9))


def plank_anims(prefix, phase, duration):
    lines = []
    targets = [('PlancheHaut', '0.5, 0.25'), ('PlancheBas', '0.5, 0.75')]
    if phase == 'Rotate':
        targets.insert(1, ('Center', '0.5, 0.5'))
    for plank, end in targets:
        lines.append('TeLayoutPositionLinearAnimation({ name = "%s%s%s", curve = {0, 1}, duration = %d, '
                     'startValue = {0.5, 0.5}, endValue = {%s} })' % (prefix, phase, plank, duration, end))
    return '\n'.join(lines)


ROTATION = '''-- The planks that close over the picture, turn and open again.
landscapeCloseSound = "Sounds/PlanksClose.wav"
landscapeRotateSound = "Sounds/PlanksTurn.wav"
landscapeOpenSound = "Sounds/PlanksOpen.wav"
portraitCloseSound = "Sounds/PortraitClose.wav"
TeLayout({ name = "rotationAnim", size = {1, 1}, sizeType = Percent,
  TeLayout({ name = "center", size = {1, 1}, sizeType = Percent,
    TeSpriteLayout({ name = "plancheHaut", image = "GUI/Front/plank.png", size = {1, 0.5}, sizeType = Percent,
      position = {0.5, -0.25} }),
    TeSpriteLayout({ name = "plancheBas", image = "GUI/Front/plank.png", size = {1, 0.5}, sizeType = Percent,
      position = {0.5, 1.25} }),
  }),
})
''' + '\n'.join(plank_anims(o, p, d) for o in ('landscape', 'portrait')
                for p, d in (('Close', 400), ('Rotate', 300), ('Open', 400))) + '\n'


def write_front(out):
    gui = os.path.join(out, 'GUI')
    for n in range(2):
        write(os.path.join(gui, 'Splash%d.lua' % n), splash(n))
        write(os.path.join(gui, 'Front', 'splash%d.png' % n), png(32, 16, (40 * n + 60, 30, 90, 255)))
    write(os.path.join(gui, 'MainMenu.lua'), MAIN_MENU)
    write(os.path.join(gui, 'ConfirmNewGame.lua'), CONFIRM)
    write(os.path.join(gui, 'ConfirmLoadGame.lua'), CONFIRM)
    write(os.path.join(gui, 'OptionsMenu.lua'), OPTIONS)
    write(os.path.join(gui, 'Credits.lua'), CREDITS)
    write(os.path.join(gui, 'LoadingMenu.lua'), LOADING)
    write(os.path.join(gui, 'RotationAnim.lua'), ROTATION)
    write(os.path.join(gui, 'Front', 'button.png'), png(60, 20, (200, 180, 40, 255)))
    write(os.path.join(gui, 'Front', 'step.png'), png(8, 8, (255, 255, 255, 255)))
    write(os.path.join(gui, 'Front', 'plank.png'), png(16, 8, (120, 70, 30, 255)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    write_front(parser.parse_args().out)


if __name__ == '__main__':
    main()

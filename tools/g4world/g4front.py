#!/usr/bin/env python3
"""The front end's GUI scripts of the 3D edition for a made-up game folder:
two splash screens ("GUI/Splash0.lua", "GUI/Splash1.lua"), the main menu
with its version line and the new-game confirm dialog, the options with
four volume rows of four steps each, three checkboxes and the test sounds'
paths, the credits with their scrolling text, the loading menu with three
save buttons ("0", "1", "2") in the places "slot0" to "slot2", its slot
strip and slider and the load confirm dialog, and "GUI/RotationAnim.lua",
the planks with their landscape and portrait animations and sounds.
Each button's picture carries its word (drawn by g4labels.py), so that a
player sees what the front page offers; a disabled button shows nothing.
The options' checkboxes show their words and whether they are on.

  g4front.py --out DIR     (writes DIR/GUI/...)

g4world.py calls write_front for its folder. Every value is made up.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import g4labels  # noqa: E402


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


# The buttons' pictures: a yellow box with dark words.
BUTTON = (200, 180, 40)
BUTTON_INK = (32, 24, 8)

# Every button's and checkbox's size, words, box and ink colours, by the
# picture it is drawn from; button() and checkbox() add each picture they
# name, write_front() writes them.
PICTURES = {}


def button(name, x, y, words, extra='', size=(160, 32)):
    """A button of `size` pixels at a share of its parent's size, its
    picture showing `words`."""
    slug = words.replace('+', 'Plus').replace('-', 'Minus')
    picture = 'GUI/Front/Buttons/%s_%dx%d.png' % (''.join(c if c.isalnum() else '_' for c in slug), size[0], size[1])
    PICTURES[picture] = (size, words, BUTTON, BUTTON_INK)
    return ('TeButtonLayout({ name = "%s", size = {%d, %d}, position = {%s, %s}, '
            'upLayout = TeSpriteLayout({ image = "%s", size = {%d, %d} }), '
            'disabledLayout = TeLayout({ size = {%d, %d} })%s })'
            % (name, size[0], size[1], x, y, picture, size[0], size[1], size[0], size[1], extra))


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
''' % (button('newGameButton', 0.5, 0.1, 'New game', ', validationSound = "Sounds/Click.wav"'),
       button('continueGameButton', 0.5, 0.2, 'Continue'), button('loadGameButton', 0.5, 0.3, 'Load game'),
       button('optionsButton', 0.5, 0.4, 'Options'), button('quitButton', 0.5, 0.5, 'Quit'),
       button('facebookButton', 0.9, 0.9, 'Facebook', size=(96, 24)))

CONFIRM = '''-- A confirm dialog.
TeLayout({ name = "confirm", size = {1, 1}, sizeType = Percent,
  %s,
  %s,
})
''' % (button('yes', 0.3, 0.6, 'Yes', size=(96, 32)), button('no', 0.7, 0.6, 'No', size=(96, 32)))


# The volume rows' words.
ROWS = {'sfx': 'Sounds', 'music': 'Music', 'dialog': 'Voices', 'video': 'Films'}


def volume_row(row, y):
    """Four lit and four unlit steps and the two buttons of a row."""
    parts = []
    for k in range(4):
        x = 0.4 + 0.05 * k
        parts.append('TeSpriteLayout({ name = "%sVolumeSprite%d", image = "GUI/Front/step.png", size = {8, 8}, '
                     'position = {%s, %s} })' % (row, k, x, y))
        parts.append('TeSpriteLayout({ name = "%sVolumeSprite%dOff", size = {8, 8}, position = {%s, %s} })' % (row, k, x, y))
    parts.append(button(row + 'VolumeMinusButton', 0.25, y, ROWS[row] + ' -', ', validationSound = "Sounds/Click.wav"',
                        size=(96, 32)))
    parts.append(button(row + 'VolumePlusButton', 0.75, y, ROWS[row] + ' +', ', validationSound = "Sounds/Click.wav"',
                        size=(96, 32)))
    return ',\n  '.join(parts)


# A checkbox's pictures: yellow when on, grey when off, dim while disabled.
CHECK_OFF = (136, 136, 128)
CHECK_DISABLED = ((72, 72, 68), (128, 128, 120))


def checkbox(name, y, words):
    """A 160 x 32 checkbox at a share of its parent's height, its pictures
    showing `words` and whether it is on."""
    def picture(state, back, ink):
        path = 'GUI/Front/Checkboxes/%s_%s.png' % (name, state)
        PICTURES[path] = ((160, 32), '%s: %s' % (words, 'on' if state.startswith('on') else 'off'), back, ink)
        return 'TeSpriteLayout({ image = "%s", size = {160, 32} })' % path
    return ('TeCheckboxLayout({ name = "%s", size = {160, 32}, position = {0.9, %s}, '
            'activeLayout = %s, unactiveLayout = %s, activeDisabledLayout = %s, unactiveDisabledLayout = %s, '
            'activationSound = "Sounds/On.wav", unactivationSound = "Sounds/Off.wav" })'
            % (name, y, picture('on', BUTTON, BUTTON_INK), picture('off', CHECK_OFF, BUTTON_INK),
               picture('on_disabled', *CHECK_DISABLED), picture('off_disabled', *CHECK_DISABLED)))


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
       checkbox('inverseLook', 0.6, 'Invert turn'), checkbox('compassLook', 0.7, 'Compass'),
       checkbox('permanentHelp', 0.8, 'Hints'),
       button('creditsButton', 0.3, 0.9, 'Credits'), button('quitButton', 0.7, 0.9, 'Back'))

CREDITS = '''-- The credits: a text that scrolls up, then the options again.
TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  TeTextLayout({ name = "text", text = "Made up by nobody", size = {200, 40} }),
  %s,
})
TeLayoutPositionLinearAnimation({ name = "scrollTextPositionAnim", curve = {0, 1}, duration = 2000,
  startValue = {0.5, 1.5}, endValue = {0.5, -0.5} })
TeLayoutAnchorLinearAnimation({ name = "scrollTextAnchorAnim", curve = {0, 1}, duration = 2000,
  startValue = {0.5, 0}, endValue = {0.5, 1} })
''' % button('quitButton2', 0.9, 0.9, 'Back', size=(96, 32))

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
''' % (button('0', 0.5, 0.5, 'Save 1', size=(80, 30)), button('1', 0.5, 0.5, 'Save 2', size=(80, 30)),
       button('2', 0.5, 0.5, 'Save 3', size=(80, 30)), button('leftButton', 0.1, 0.8, 'Previous', size=(120, 32)),
       button('rightButton', 0.9, 0.8, 'Next', size=(120, 32)), button('quitButton', 0.5, 0.9, 'Back'))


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
    for picture, ((w, h), words, back, ink) in PICTURES.items():
        write(os.path.join(out, picture), g4labels.label_png(w, h, words, back, ink))
    write(os.path.join(gui, 'Front', 'step.png'), png(8, 8, (255, 255, 255, 255)))
    write(os.path.join(gui, 'Front', 'plank.png'), png(16, 8, (120, 70, 30, 255)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    write_front(parser.parse_args().out)


if __name__ == '__main__':
    main()

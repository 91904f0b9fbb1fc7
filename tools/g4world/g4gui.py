#!/usr/bin/env python3
"""GUI scripts of the 3D edition for a made-up game folder: "GUI/Panel.lua"
calls every layout constructor with every attribute kind (names, vectors,
the layout constants, colours with components beyond a byte, texts and
numbers given as text, flags, curves, the button and checkbox state
layouts, children listed by position) and leaves the globals a panel
reads; "GUI/PC-MacOSX/panel.png" is its picture, found through the path
variants. Hostile scripts go under "GUI/Hostile/": an unknown class, a
non-table argument, duplicate names, tables nested past eight levels and a
chain of 100,000 nodes.

  g4gui.py --out DIR     (writes DIR/GUI/...)

g4world.py calls write_gui for its folder. Every value is made up.
"""
import argparse
import os
import struct
import zlib


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data.encode('cp1252') if isinstance(data, str) else data)


def png(width, height):
    """An RGBA PNG of a made-up gradient."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    rows = b''.join(b'\0' + b''.join(bytes(((x * 7) & 255, (y * 11) & 255, 90, 255)) for x in range(width))
                    for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


PANEL = r'''-- A made-up panel: every constructor, every attribute kind.
dragThreshold = 12
slideTranslation = 0.25
musicPath = "Music/Theme.ogg"
landscapeOpenSound = "Sounds/Click.wav"
textFormat = '<section style="center"><font file="Fonts/Small.tef">%s</font></section>'

local upState = TeLayout({ name = "okUp", size = {200, 50, 1}, color = {300, 128, -4, 255} })
local downState = TeLayout({ name = "okDown", size = {200, 50}, visible = false })
local offState = TeLayout({ name = "okOff", enable = false })
local overState = TeLayout({ name = "okOver", clickPassThrough = true })
local zone = TeLayout({ name = "okZone", size = {0.5, 0.5}, sizeType = Percent })

local ok = TeButtonLayout({
    name = "ok",
    upLayout = upState, downLayout = downState, disabledLayout = offState, rollOverLayout = overState,
    hitZone = zone,
    validationSound = "Sounds/Click.wav", unactivationSound = 7, volumeSound = "0.5",
    position = {0.5, 0.9}, anchor = {0.5, 1}, positionType = Percent,
})

local box = TeCheckboxLayout({
    name = "music",
    activeLayout = TeLayout({ size = {32, 32} }), unactiveLayout = TeLayout({ size = {32, 32} }),
    activeDisabledLayout = TeLayout({}), unactiveDisabledLayout = TeLayout({}),
    activationSound = "Sounds/Click.wav",
})

local title = TeTextLayout({
    name = "title", text = '<font file="Fonts/Small.tef">Quelvara', wrapMode = SingleLine,
    interLine = 2, size = {1, 1}, sizeType = "1",
})

local story = TeExtendedTextLayout({
    name = "story", text = '<font file="Fonts/Small.tef">The tide turns at dusk. Nobody waits for the boat.',
    wrapMode = MultiLine, interline = 1, autoScrollDelay = 2500, autoScrollSpeed = 0.2,
    size = {120, 24},
})

local picture = TeSpriteLayout({ name = "picture", image = "GUI/panel.png" })
local sized = TeSpriteLayout({ name = "sized", image = "GUI/panel.png", size = {64, 32} })

local list = TeListLayout({
    name = "list", ok, box, title,
    size = {0.8, 0.5}, sizeType = Percent,
    direction = {0, 1, 0}, minimumMargin = {0, 0.01}, maximumMargin = {1, 0.05},
})

local clip = TeClipLayout({ name = "clip", story, size = {120, 24} })
local scrolling = TeScrollingLayout({ name = "scrolling", clip, size = {120, 24}, position = {10, -20}, positionType = Pixel })

TeLayout({
    name = "panel", list, picture, sized, scrolling,
    size = {1, 1}, sizeType = Percent, ratio = 1.7777778, ratioMode = LetterBox, safeAreaRatio = 1.3333334,
    color = {255, 255, 255, 200},
})

TeLayoutPositionLinearAnimation({ name = "slide", layout = "panel", curve = {0, 0.5, 1}, duration = 400,
    startValue = {0.5, 1.5}, endValue = {0.5, 0.5} })
TeLayoutAnchorLinearAnimation({ name = "lift", layout = "ok", curve = {0, 1}, duration = 200,
    startValue = {0.5, 0.5}, endValue = {0.5, 1} })
TeColorLinearAnimation({ name = "fade", layout = "panel", curve = {0, 1}, duration = 300,
    startValue = {255, 255, 255, 255}, endValue = {255, 255, 255, 0} })
TeRotationLinearAnimation({ name = "spin", layout = "picture", curve = {0, 1}, duration = 1000,
    startValue = {0, 0, 1, 0}, endValue = {0, 0, 1, 360} })
'''

HOSTILE = {
    'UnknownClass.lua': 'TeLayout({ name = "before" })\nTeWindowLayout({ name = "window" })\nTeLayout({ name = "after" })\n',
    'NotATable.lua': 'bare = TeLayout("panel")\nTeButtonLayout(5)\nTeLayout({ name = "fine" })\n',
    'Duplicates.lua': ('first = TeButtonLayout({ name = "same" })\nlocal kid = TeLayout({ name = "kid" })\n'
                       'second = TeButtonLayout({ name = "same", kid })\nTeLayout({ name = "same" })\n'),
    'DeepTables.lua': 'TeLayout({ name = "deep", size = {{{{{{{{{{{5}}}}}}}}}}}, color = {{{{{{{{{{1}}}}}}}}}} })\n',
    'ManyNodes.lua': ('local last = TeLayout({ name = "leaf", size = {1, 1} })\n'
                      'for i = 1, 100000 do last = TeLayout({ last }) end\n'
                      'TeLayout({ name = "top", last })\n'),
}


def write_gui(out):
    write(os.path.join(out, 'GUI', 'Panel.lua'), PANEL)
    write(os.path.join(out, 'GUI', 'PC-MacOSX', 'panel.png'), png(48, 24))
    for name, script in HOSTILE.items():
        write(os.path.join(out, 'GUI', 'Hostile', name), script)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    write_gui(parser.parse_args().out)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The metrics game 5's fonts synthesise for a face at a height, measured
with fontTools as a second opinion to the program's own face reader.

  g5font_metrics.py FONT HEIGHT [--bold]

Prints one line "a b c" per byte value 0 to 255 (windows-1252), then
"ascent average". The arithmetic is single precision as the game's:
s = H / (ascender - descender); advance = round(s * units), halves away
from zero; A = floor(s * xMin); B = ceil(s * xMax) - A; C = advance - A - B.
"""
import math
import struct
import sys

from fontTools.ttLib import TTFont


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def mul(a, b):
    return f32(f32(a) * f32(b))


def round_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def char_of(byte):
    if byte < 0x80 or byte >= 0xA0:
        return chr(byte)
    try:
        return bytes([byte]).decode('cp1252')
    except UnicodeDecodeError:
        return chr(byte)


def main(argv):
    path, height = argv[0], int(argv[1])
    bold = '--bold' in argv
    font = TTFont(path)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    glyf = font['glyf']
    hmtx = font['hmtx']
    asc, desc = font['hhea'].ascent, font['hhea'].descent
    s = f32(f32(height) / f32(asc - desc))
    letters = []
    for v in range(256):
        name = cmap.get(ord(char_of(v)), order[0])
        units = hmtx[name][0]
        if units < 0 or units > 65535:
            units = 0
        advance = round_away(mul(s, units))
        g = glyf[name]
        a = b = 0
        if g.numberOfContours != 0:
            g.recalcBounds(glyf)
            a = math.floor(mul(s, g.xMin))
            b = math.ceil(mul(s, g.xMax)) - a
        c = advance - a - b
        print(a, b + 1 if bold else b, c)
        if chr(v).isascii() and chr(v).isalpha():
            letters.append(advance)
    average = sum(letters) // len(letters) + (1 if bold else 0)
    ascent = round_away(f32(f32(mul(height, asc)) / f32(asc - desc)))
    print(ascent, average)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

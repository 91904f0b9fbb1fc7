#!/usr/bin/env python3
"""Pictures with words for the made-up 3D edition's controls: a button's
face is a filled box with a one-pixel edge and its word (or words) centred
in it, the letters drawn from DejaVu Sans Bold by tools/g1world's outline
rasteriser (g1glyphs.py), each at its own width. The game's own fonts of
tools/g4world are made-up grey blocks, not letters, so a control a player
must find carries its word in its picture, as the real game's buttons do.

  g4labels.py TEXT     prints the text as a 24-pixel-high label

Every picture is made up.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'g1world'))
import g1glyphs  # noqa: E402

_LETTERS = []


def letters():
    """The face, read once per run (the reading is most of a label's time)."""
    if not _LETTERS:
        _LETTERS.append(g1glyphs.Letters())
    return _LETTERS[0]


def text_mask(text, height):
    """Rows of 0/1 of the text with letters `height` pixels high (capitals
    about two thirds of it), each letter at its own width and one pixel
    apart; a space is a third of the height."""
    face = letters().face
    scale = height * 0.68 / (0.73 * face.units)
    rows = [[] for _ in range(height)]
    for ch in text:
        contours = face.contours(face.cmap.get(ord(ch), 0)) if ch != ' ' else []
        if not contours:
            gap = max(2, height // 3)
            for row in rows:
                row += [0] * gap
            continue
        xs = [x for c in contours for x, _, _ in c]
        width = int((max(xs) - min(xs)) * scale) + 2
        glyph = letters().glyph(ch, width, height)
        for row, line in zip(rows, glyph):
            row += line + [0]
    return rows


def png_rgba(width, height, texel):
    """An RGBA PNG whose texel (x, y) is texel(x, y), four values."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b''.join(b'\0' + b''.join(bytes(texel(x, y)) for x in range(width)) for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def arrow_mask(width, height, direction):
    """Rows of 0/1 of a filled triangle pointing `direction` ('up',
    'down', 'left' or 'right') that fills `width` x `height` but a pixel."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # u runs along the arrow's point (0 at its base, 1 at its tip),
            # v across it (-1 to 1).
            if direction in ('up', 'down'):
                u = (height - 1 - y) / max(1, height - 1) if direction == 'up' else y / max(1, height - 1)
                v = (2 * x - (width - 1)) / max(1, width - 1)
            else:
                u = (width - 1 - x) / max(1, width - 1) if direction == 'left' else x / max(1, width - 1)
                v = (2 * y - (height - 1)) / max(1, height - 1)
            row.append(1 if abs(v) <= 1 - u else 0)
        rows.append(row)
    return rows


def label_png(width, height, text, back, ink, edge=None, arrow=None):
    """A `width` x `height` box of colour `back` (RGB or RGBA) with a
    one-pixel edge of `edge` (`ink` when none) and `text` in `ink`, as
    large as fits with two pixels of margin, centred. With `arrow` (a
    direction, see arrow_mask) the box's upper half shows an arrow in `ink`
    and the text sits below it."""
    back = tuple(back) + ((255,) if len(back) == 3 else ())
    ink = tuple(ink) + ((255,) if len(ink) == 3 else ())
    edge = ink if edge is None else tuple(edge) + ((255,) if len(edge) == 3 else ())
    arrow_h = height * 9 // 20 if arrow else 0
    text_h = height - arrow_h
    size = max(6, text_h - 6)
    mask = text_mask(text, size)
    while size > 6 and len(mask[0]) > width - 6:
        size -= 1
        mask = text_mask(text, size)
    mask_w = len(mask[0])
    left = (width - mask_w) // 2
    top = arrow_h + (text_h - size) // 2
    point = arrow_mask(min(width - 8, 2 * (arrow_h - 4)), arrow_h - 4, arrow) if arrow else [[]]
    point_left = (width - len(point[0])) // 2

    def texel(x, y):
        if x in (0, width - 1) or y in (0, height - 1):
            return edge
        mx, my = x - left, y - top
        if 0 <= my < size and 0 <= mx < mask_w and mask[my][mx]:
            return ink
        px, py = x - point_left, y - 4
        if 0 <= py < len(point) and 0 <= px < len(point[0]) and point[py][px]:
            return ink
        return back
    return png_rgba(width, height, texel)


def main(argv):
    text = ' '.join(argv) or 'Quit'
    for row in text_mask(text, 24):
        print(''.join('#' if v else '.' for v in row))
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except g1glyphs.MissingFont as e:
        print(e, file=sys.stderr)
        sys.exit(1)

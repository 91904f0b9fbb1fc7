#!/usr/bin/env python3
"""Sprites of the synthetic game-2 world: sprite banks (".spr": the
interface, the objects in hand, the transition sprites and the disc
markers) and animated sprites (".spw", drawn onto the cube faces of a
view). Both are written the way libs/quelvara2_data (spr, spw) reads them.

Nothing here is taken from a real game: every byte is made up.
"""
import struct

# A made-up palette of RGB555 colours: entry i is a colour of its own.
PALETTE = [((i * 37) & 0x1F) | (((i * 11) & 0x1F) << 5) | (((i * 5 + 3) & 0x1F) << 10) for i in range(256)]

# ---------------------------------------------------------------------------
# Sprite banks: "SPRZELK " then u32 flags, the RGB555 palette (flag 0x4),
# u32 count, u32 offsets from the table's start, and per sprite u16 width,
# u16 rows, i16 x and y origin, u32 row offsets from the end of that table
# and the rows' run codes.

BANK_FLAGS = 0x74  # RGB555 palette, drawable


def bank_row(indexes):
    """One opaque row: literal runs of at most 32 palette indexes (the first
    run's code ends in 100b, the following ones, after a literal run, in
    110b), then the end code 0."""
    out = bytearray()
    first = True
    for at in range(0, len(indexes), 32):
        run = indexes[at:at + 32]
        out.append(((len(run) - 1) << 3) | (0x4 if first else 0x6))
        out += bytes(run)
        first = False
    out.append(0)
    return bytes(out)


def spr_bank(sprites):
    """`sprites`: (width, height, colour index, x origin, y origin) filled
    rectangles."""
    out = bytearray(b'SPRZELK ')
    out += struct.pack('<I', BANK_FLAGS)
    out += b''.join(struct.pack('<H', c) for c in PALETTE)
    out += struct.pack('<I', len(sprites))
    bodies = bytearray()
    offsets = []
    for width, height, colour, x, y in sprites:
        offsets.append(4 * len(sprites) + len(bodies))
        rows = [bank_row([colour] * width) for _ in range(height)]
        table = bytearray()
        at = 0
        for row in rows:
            table += struct.pack('<I', at)
            at += len(row)
        bodies += struct.pack('<HHhh', width, height, x, y) + table + b''.join(rows)
    out += b''.join(struct.pack('<I', o) for o in offsets)
    return bytes(out + bodies)


def interface_bank():
    """"spr\\interfac.spr": cursors and interface pieces, 24 small squares
    of their own colours centred on their origin."""
    return spr_bank([(16, 16, 10 + k, 8, 8) for k in range(24)])


def objects_bank():
    """An objects bank: eight object pictures of 40x40 pixels."""
    return spr_bank([(40, 40, 100 + 7 * k, 0, 0) for k in range(8)])


def transition_bank(shade):
    """A transition sprite shown during a move: one 64x48 picture."""
    return spr_bank([(64, 48, shade, 0, 0)])


# ---------------------------------------------------------------------------
# Animated sprites: u16 flags (0x44: a palette, indexed pixels), the RGB555
# palette, i16 frame count, u32 frame offsets from the end of the count,
# and per frame six u32 face offsets from the frame's start (0: not on that
# face); a face picture is u16 width, u16 rows, u16 x, u16 y, u32 row
# offsets from the end of that table, and rows of run codes (n < 64: skip
# n; 0x40 | n: n palette indexes; 0: end of row).

SPW_FLAGS = 0x44


def spw_row(indexes):
    out = bytearray()
    for at in range(0, len(indexes), 63):
        run = indexes[at:at + 63]
        out.append(0x40 | len(run))
        out += bytes(run)
    out.append(0)
    return bytes(out)


def face_picture(width, rows, x, y, index):
    """A face picture of `index(col, row)` palette indexes at (x, y)."""
    lines = [spw_row([index(c, r) for c in range(width)]) for r in range(rows)]
    table = bytearray()
    at = 0
    for line in lines:
        table += struct.pack('<I', at)
        at += len(line)
    return struct.pack('<HHHH', width, rows, x, y) + bytes(table) + b''.join(lines)


def spw(frames):
    """`frames`: per frame a dict face -> (width, rows, x, y, index)."""
    out = bytearray(struct.pack('<H', SPW_FLAGS))
    out += b''.join(struct.pack('<H', c) for c in PALETTE)
    out += struct.pack('<h', len(frames))
    table = bytearray()
    body = bytearray()
    for faces in frames:
        table_size = 4 * len(frames)
        table += struct.pack('<I', table_size + len(body))
        frame = bytearray(24)
        for face, (width, rows, x, y, index) in sorted(faces.items()):
            struct.pack_into('<I', frame, 4 * face, len(frame))
            frame += face_picture(width, rows, x, y, index)
        body += frame
    return bytes(out + table + body)


def square(face, x, y, size, colour_of):
    return {face: (size, size, x, y, colour_of)}


def blinking(face, x, y, frames, base):
    """A square whose colour steps through `frames` palette entries, one a
    frame, with a one-pixel frame of another colour."""
    def frame(k):
        def index(c, r):
            edge = c in (0, 23) or r in (0, 23)
            return 200 if edge else base + k
        return square(face, x, y, 24, index)
    return spw([frame(k) for k in range(frames)])

#!/usr/bin/env python3
"""Sprite banks of games 3 to 5 (".spr", ".spw"), written the way
libs/quelvara3_data's bank reader reads them.

Layout (little-endian): the magic "SPRZELK " (or "SPRZELK1", "SPWZELK "),
u32 flags (the pixel kind is flags & 0x3FE), a 256-entry RGB555 palette
(flag 0x004) and/or a 256-entry 4-byte palette (blue, green, red, 0; flag
0x008), u32 count, count u32 entries counted from the entry table's start
(0: no sprite), then the sprite records. A plain bank's entry points at the
sprite header (after a stored i16 x, i16 y position with flag 0x800); a
face bank's (flag 0x001) at six u32 face offsets counted from that face
table's own start. A sprite header is u16 width, u16 height, i16 hot x,
i16 hot y, then height u32 row offsets counted from the end of that table.

Rows are runs whose code byte is read with the kind of the previous run
(0 at the row start; 1 transparent, 2 colour): state-coded runs (flag
0x010) or control-byte runs; this writer uses transparent runs and colour
(copy) runs only. Palette kinds (116, 120, 628, 632 state-coded; 40 and
104 control-byte) follow a colour code with its palette indices; direct
kinds (160 control-byte and 176 state-coded with 16-bit RGB555 colours,
304 state-coded with 32-bit colours) keep a row as a block: a u32 offset of
the codes from the block's start, the row's colours, then the codes.

A sprite is given as rows of pixels, None for a transparent pixel, else a
palette index (palette kinds) or a colour (direct kinds).

Nothing here is taken from a real game: every byte is made up.
"""
import struct

MAGICS = (b'SPRZELK1', b'SPRZELK ', b'SPWZELK ')

FACE_BANK = 0x001
PALETTE_555 = 0x004  # part of the kind
PALETTE_32 = 0x008   # part of the kind
STORED_POSITION = 0x800

PALETTE_KINDS = (116, 120, 628, 632)          # state-coded runs, palette indices
CONTROL_PALETTE_KINDS = (40, 104)              # control-byte runs, palette indices
DIRECT_KINDS = {160: 2, 176: 2, 304: 4}        # row blocks; bytes a colour
CONTROL_DIRECT_KINDS = (160,)                  # control-byte runs in row blocks

TRANSPARENT, COLOUR = 1, 2


def _runs(row, longest=32):
    """(kind, pixels) runs of one row, each of at most `longest` pixels."""
    runs = []
    for value in row:
        kind = TRANSPARENT if value is None else COLOUR
        if runs and runs[-1][0] == kind and len(runs[-1][1]) < longest:
            runs[-1][1].append(value)
        else:
            runs.append((kind, [value]))
    return runs


def _control_code(previous, kind, n):
    """A control-byte run's code (runs of at most 64 pixels): after the row
    start or a copy run, a run of the other kind than the previous one's
    "odd" kind takes the low bits 10."""
    if previous == TRANSPARENT:
        return ((n - 1) << 1) | 1 if kind == COLOUR else (n - 1) << 1
    odd = TRANSPARENT if previous == 0 else COLOUR
    return ((n - 1) << 1) | 1 if kind == odd else ((n - 1) << 2) | 2


def _code(previous, kind, n):
    """The code byte of a run of `n` pixels after a run of kind `previous`."""
    if previous in (0, 5):
        return ((n - 1) << 1) | 1 if kind == TRANSPARENT else ((n - 1) << 3) | 4
    if previous == TRANSPARENT:
        return ((n - 1) << 3) | 4 if kind == TRANSPARENT else (n - 1) << 3
    return ((n - 1) << 3) | 4 if kind == TRANSPARENT else ((n - 1) << 3) | 6


def row_codes(row):
    """The codes of a direct kind's row and the colours of its colour runs,
    in order; an end code closes a row whose last run is not transparent
    (after a transparent run the row ends at the sprite's width)."""
    codes = bytearray()
    colours = []
    previous = 0
    for kind, pixels in _runs(row):
        codes.append(_code(previous, kind, len(pixels)))
        if kind == COLOUR:
            colours += pixels
        previous = kind
    if previous != TRANSPARENT:
        codes.append(0)
    return bytes(codes), colours


def control_row(row, indices):
    """A row of the control-byte kinds: with `indices` (kinds 40 and 104)
    each copy code is followed by its palette indices; else (kind 160) the
    codes alone, the colours going to the row's stream. Returns the codes
    and the colours of the copy runs."""
    out = bytearray()
    colours = []
    previous = 0
    for kind, pixels in _runs(row, 64):
        out.append(_control_code(previous, kind, len(pixels)))
        if kind == COLOUR:
            if indices:
                out += bytes(pixels)
            colours += pixels
        previous = kind
    if previous != TRANSPARENT:
        out.append(0)
    return bytes(out), colours


def palette_row(row):
    """A row of a palette kind: each colour code followed by its indices."""
    out = bytearray()
    previous = 0
    for kind, pixels in _runs(row):
        out.append(_code(previous, kind, len(pixels)))
        if kind == COLOUR:
            out += bytes(pixels)
        previous = kind
    if previous != TRANSPARENT:
        out.append(0)
    return bytes(out)


def direct_row(row, colour_bytes, control=False):
    """A row block of a direct kind: code offset, colours, codes."""
    codes, colours = control_row(row, False) if control else row_codes(row)
    fmt = '<H' if colour_bytes == 2 else '<I'
    stream = b''.join(struct.pack(fmt, c) for c in colours)
    return struct.pack('<I', 4 + len(stream)) + stream + codes


def sprite_record(rows, kind, hot=(0, 0)):
    height = len(rows)
    width = len(rows[0]) if rows else 0
    if kind in PALETTE_KINDS:
        bodies = [palette_row(r) for r in rows]
    elif kind in CONTROL_PALETTE_KINDS:
        bodies = [control_row(r, True)[0] for r in rows]
    else:
        bodies = [direct_row(r, DIRECT_KINDS[kind], kind in CONTROL_DIRECT_KINDS) for r in rows]
    table = bytearray()
    at = 0
    for body in bodies:
        table += struct.pack('<I', at)
        at += len(body)
    return struct.pack('<HHhh', width, height, hot[0], hot[1]) + bytes(table) + b''.join(bodies)


def default_palettes():
    """A made-up palette in both forms: entry i is a colour of its own."""
    rgb = [((i * 37) & 0xFF, (i * 11 + 40) & 0xFF, (i * 5 + 3) & 0xFF) for i in range(256)]
    p555 = [((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) for r, g, b in rgb]
    return p555, rgb


def bank(kind, sprites, positions=None, magic=b'SPRZELK ', palettes=None):
    """A plain bank of sprites (each a (rows, hot) pair, or None for an
    empty entry); `positions` gives a stored (x, y) per sprite (flag
    0x800). The kind's bits 0x004 and 0x008 bring the palettes (the
    made-up ones unless `palettes` gives (RGB555 list, (r, g, b) list))."""
    assert magic in MAGICS
    flags = kind | (STORED_POSITION if positions is not None else 0)
    records = []
    for k, sprite in enumerate(sprites):
        if sprite is None:
            records.append(None)
            continue
        rows, hot = sprite
        record = sprite_record(rows, kind, hot)
        if positions is not None:
            record = struct.pack('<hh', *positions[k]) + record
        records.append(record)
    return _assemble(magic, flags, palettes, records)


def face_bank(kind, entries, magic=b'SPRZELK ', palettes=None):
    """A face bank: each entry six sprites (rows, hot) or None per face."""
    records = []
    for faces in entries:
        if faces is None:
            records.append(None)
            continue
        table = bytearray()
        body = bytearray()
        for face in faces:
            if face is None:
                table += struct.pack('<I', 0)
                continue
            table += struct.pack('<I', 24 + len(body))
            body += sprite_record(face[0], kind, face[1])
        records.append(bytes(table + body))
    return _assemble(magic, kind | FACE_BANK, palettes, records)


def _assemble(magic, flags, palettes, records):
    p555, rgb = palettes or default_palettes()
    out = bytearray(magic)
    out += struct.pack('<I', flags)
    if flags & PALETTE_555:
        out += b''.join(struct.pack('<H', c) for c in p555)
    if flags & PALETTE_32:
        out += b''.join(bytes((b, g, r, 0)) for r, g, b in rgb)
    out += struct.pack('<I', len(records))
    entries = bytearray()
    body = bytearray()
    table_size = 4 * len(records)
    for record in records:
        if record is None:
            entries += struct.pack('<I', 0)
            continue
        entries += struct.pack('<I', table_size + len(body))
        body += record
    return bytes(out + entries + body)


def rectangle(width, height, value, hole=None):
    """Rows of a filled rectangle; `hole` (x, y, w, h) is left transparent."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            inside = hole and hole[0] <= x < hole[0] + hole[2] and hole[1] <= y < hole[1] + hole[3]
            row.append(None if inside else value)
        rows.append(row)
    return rows

"""Made-up puzzle files for the generated game-1 folder: each puzzle's
pictures (15-bit TGA, 640x480), sprite banks (SPR with a palette, each sprite
a small solid square), class maps and sounds, small enough to keep the
archive light. The sprites only have to exist: the puzzles' rules, not their
looks, are what the headless runs check."""

import struct

import g1media


def tga(colour, width=640, height=480):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 15, 0)
    return header + struct.pack('<H', colour) * (width * height)


def spr(count, size=4):
    """A bank of `count` sprites, each a size x size square of palette entry
    1 + (i mod 31), with the hot spot in its middle."""
    palette = [0] + [(0x0421 * (i % 31 + 1)) & 0x7FFF for i in range(1, 256)]
    out = bytearray(struct.pack('<H', 4))
    out += struct.pack('<256H', *palette)
    out += struct.pack('<H', count)
    table = len(out)
    out += bytes(4 * count)
    for i in range(count):
        struct.pack_into('<I', out, table + 4 * i, len(out) - table)
        out += struct.pack('<HHhh', size, size, size // 2, size // 2)
        rows = len(out)
        out += bytes(4 * size)
        base = len(out)
        for r in range(size):
            struct.pack_into('<I', out, rows + 4 * r, len(out) - base)
            out += bytes([0x40 | size]) + bytes([1 + i % 31]) * size
    return bytes(out)


def sound(samples=2000):
    return g1media.apc_file([((i % 50) - 25) * 400 for i in range(samples)])


RAT_TRAJECTORIES = ('T0001', 'T0002', 'T0003', 'T0004', 'T0005', 'T0006', 'T0007', 'T0007A', 'T0007B', 'T0008',
                    'T0009', 'T0010', 'T0011', 'T0011A', 'T0011B', 'T0012', 'T0013', 'T0014', 'T0015', 'T0020',
                    'T0021', 'T0022', 'T0023', 'T0024', 'T0025', 'T0099', 'T00025', 'T1000', 'T0004BB', 'T0000')


def trajectory(points):
    """A trajectory file: count, poses, xs, ys (floats)."""
    out = struct.pack('<h', len(points)) + bytes(p[0] for p in points)
    out += b''.join(struct.pack('<f', p[1]) for p in points)
    out += b''.join(struct.pack('<f', p[2]) for p in points)
    return out


def rat_members():
    members = [
        (b'PUZZLES\\PZFBACK.TGA', tga(0x2108)),
        (b'PUZZLES\\PZFPIECE.SPR', spr(211)),
        (b'PUZZLES\\PZFRAT.SPR', spr(32)),
    ]
    for k, name in enumerate(RAT_TRAJECTORIES):
        points = [(2, 300.0 + i, 100.0 + k) for i in range(20)]
        members.append((b'PUZZLES\\' + name.encode() + b'.TRJ', trajectory(points)))
    for n in list(range(1, 15)) + list(range(16, 27)):
        members.append((b'WAV\\FLIP%d.APC' % n, sound()))
    return members


def crab_members():
    members = [(b'PUZZLES\\CRABE.SPR', spr(225))]
    for n, colour in (('CRBPANI', 0x0010), ('CRBFOND1', 0x0200), ('CRBFOND2', 0x0210), ('CRBFOND3', 0x4000)):
        members.append((b'PUZZLES\\' + n.encode() + b'.TGA', tga(colour)))
    members.append((b'WAV\\CRABE1.APC', sound()))
    return members


def class_map(value):
    """An 8-bit BMP class map: a 1,078-byte header, then one byte a pixel."""
    header = bytearray(1078)
    header[0:2] = b'BM'
    return bytes(header) + bytes(value(i % 640, i // 640) for i in range(640 * 480))


def square_bank(count):
    """`count` sprites, each a 10x10 square of palette entry 1 around its hot spot."""
    palette = [0, 0x7FFF] + [0] * 254
    out = bytearray(struct.pack('<H', 4)) + struct.pack('<256H', *palette) + struct.pack('<H', count)
    table = len(out)
    out += bytes(4 * count)
    for i in range(count):
        struct.pack_into('<I', out, table + 4 * i, len(out) - table)
        out += struct.pack('<HHhh', 10, 10, 5, 5)
        rows = len(out)
        out += bytes(40)
        base = len(out)
        for r in range(10):
            struct.pack_into('<I', out, rows + 4 * r, len(out) - base)
            out += bytes([0x40 | 10]) + bytes([1]) * 10
    return bytes(out)


def board_members():
    def meta_class(x, y):
        if x < 80 or x >= 560:
            return 31
        if y < 120:
            return 3
        if y < 300:
            return 0
        return 2 if x > 440 else 1

    def hexa_class(x, y):
        if x < 80 or x >= 560:
            return 31
        return 1 if 150 <= x <= 450 and 100 <= y <= 400 else 0

    members = [
        (b'PUZZLES\\PZMETAP1.SPR', square_bank(48)),
        (b'PUZZLES\\PZMETAM.BMP', class_map(meta_class)),
        (b'PUZZLES\\PUZHEXA.SPR', square_bank(18)),
        (b'PUZZLES\\PUZHEXA.TGA', tga(0x0C63)),
        (b'PUZZLES\\PUZHEXAM.BMP', class_map(hexa_class)),
    ]
    # The other three board pictures are optional; leaving them out keeps
    # the archive small.
    members.append((b'PUZZLES\\PZMETA1.TGA', tga(0x0400)))
    return members


# ---------------------------------------------------------------- snakes, throne, rotating pieces

def snakes_map():
    """The snakes' path map: one L-shaped way from each entry hole to its
    target (coil 0 on hole 1, coil 1 on hole 3, coil 2 on hole 5, coil 3 on
    hole 6); 1 a path pixel, 6 a junction, 2 a hole."""
    m = bytearray(640 * 480)

    def put(x, y, v):
        m[y * 640 + x] = v

    def row(y, x0, x1):
        for x in range(x0, x1 + 1):
            put(x, y, 1)

    def column(x, y0, y1):
        for y in range(y0, y1 + 1):
            put(x, y, 1)

    row(205, 176, 439), put(440, 205, 6), column(440, 206, 354), put(440, 355, 6), row(355, 441, 454)
    row(65, 226, 454), put(455, 65, 6), column(455, 66, 214)
    column(295, 166, 294), put(295, 295, 6), row(295, 296, 364)
    column(425, 76, 324), put(425, 325, 6), row(325, 176, 424)
    for x, y in ((175, 205), (455, 355), (225, 65), (455, 215), (295, 165), (365, 295), (175, 325), (425, 75)):
        put(x, y, 2)
    return bytes(m)


def pcx_runs(pixels):
    """A 128-byte header, then the pixels run-length coded (runs of up to 63)."""
    out = bytearray(128)
    i = 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 63 and pixels[i + n] == pixels[i]:
            n += 1
        if n == 1 and pixels[i] < 192:
            out.append(pixels[i])
        else:
            out += bytes([0xC0 | n, pixels[i]])
        i += n
    return bytes(out)


def pieces_map():
    """The rotating pieces' spot map, rows bottom-up: spots 1 to 12 are 30x30
    squares in a row at y 200-230, the reset spot 13 lies below them."""
    def spot(x, y):
        if 200 <= y <= 230 and 60 <= x < 540 and (x - 60) % 40 < 30:
            return 1 + (x - 60) // 40
        if 305 <= x <= 335 and 305 <= y <= 335:
            return 13
        return 0
    return class_map(lambda x, y: spot(x, 479 - y))


def snakes_throne_pieces_members():
    members = [
        (b'PUZZLES\\LABBASE4.TGA', tga(0x0842)),
        (b'PUZZLES\\SERPNEW.SPR', spr(60)),
        (b'PUZZLES\\CHEMIN00.PCX', pcx_runs(snakes_map())),
        (b'PUZZLES\\PUZTRONE.TGA', tga(0x1004)),
        (b'PUZZLES\\PUZTRONE.SPR', spr(44)),
        (b'PUZZLES\\PUZSRP2.TGA', tga(0x0110)),
        (b'PUZZLES\\PUZSRP2.SPR', spr(36)),
        (b'PUZZLES\\PUZSRP2C.SPR', spr(14)),
        (b'PUZZLES\\PUZSRP2.BMP', pieces_map()),
    ]
    for name in ('PZS1_1', 'PZS1_2', 'PZS1_3', 'PZS1_5', 'TRONE1', 'TRONE2', 'TRONE3', 'TRONE4',
                 'SERP_2_1', 'SERP_2_2', 'SERP_2_3'):
        members.append((b'WAV\\' + name.encode() + b'.APC', sound()))
    return members


# ---------------------------------------------------------------- ogre board, sliding tiles, Muria

def ogre_members():
    """The ogre board: its picture and 101 sprites (the pieces, then each
    cell's light and dark marker)."""
    return [
        (b'PUZZLES\\PUZCYCLO.TGA', tga(0x1CE7)),
        (b'PUZZLES\\PUZCYCLO.SPR', spr(101, 6)),
        (b'WAV\\CYCLO2.APC', sound()),
    ]


def taquin_members():
    """The three sliding-tile boards: 15 sprites each (the tiles, then the
    removed tile's frames), the plain and the opened picture."""
    members = []
    for board, colour in ((1, 0x0C63), (2, 0x1084), (3, 0x14A5)):
        members.append((b'PUZZLES\\PUZTAQ%d.SPR' % board, spr(15, 6)))
        members.append((b'PUZZLES\\PUZTAQ%d.TGA' % board, tga(colour)))
        members.append((b'PUZZLES\\PUZTAQ%dB.TGA' % board, tga(colour | 0x4000)))
    members.append((b'WAV\\TAK3.APC', sound()))
    return members


def muria_members():
    """The Muria puzzle: its picture and 72 sprites (each piece following the
    pointer, lying loose, and in the four slots of its row)."""
    return [
        (b'PUZZLES\\PUZMURIA.SPR', spr(72, 6)),
        (b'PUZZLES\\PUZMURIA.TGA', tga(0x2529)),
        (b'WAV\\MURIA1.APC', sound()),
    ]


def puzzle_members():
    members = [
        (b'PUZZLES\\PZLION.TGA', tga(0x1084)),
        (b'PUZZLES\\PZ1L.SPR', spr(215)),
        (b'PUZZLES\\PZ2L.SPR', spr(158)),
    ]
    for name in ('LION1', 'LION2', 'LION3'):
        members.append((b'WAV\\' + name.encode() + b'.APC', sound()))
    members += snakes_throne_pieces_members()
    return members + rat_members() + crab_members() + board_members() + ogre_members() + taquin_members() \
        + muria_members()

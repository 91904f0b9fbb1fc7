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
    return members + rat_members() + crab_members() + board_members() + ogre_members() + taquin_members() \
        + muria_members()

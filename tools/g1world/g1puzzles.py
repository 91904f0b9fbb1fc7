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


def puzzle_members():
    members = [
        (b'PUZZLES\\PZLION.TGA', tga(0x1084)),
        (b'PUZZLES\\PZ1L.SPR', spr(215)),
        (b'PUZZLES\\PZ2L.SPR', spr(158)),
    ]
    for name in ('LION1', 'LION2', 'LION3'):
        members.append((b'WAV\\' + name.encode() + b'.APC', sound()))
    return members

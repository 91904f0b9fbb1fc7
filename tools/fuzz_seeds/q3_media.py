"""Seeds of game 3's sprite banks and cube files: small banks of every pixel
kind (state-coded and control-byte runs, palettes and direct colours, face
banks, stored positions, shared sprites) and JP6 cube containers."""

import os
import shutil
import struct
import subprocess
import tempfile


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


# Code bytes of state-coded rows: T transparent, C colour, B blended, S
# shade, E end; each after the run kind named first.
def state_row(runs, direct, half):
    """runs: list of (kind, payload); returns (codes, colours)."""
    # (previous, kind) -> (value, shift)
    table = {
        (0, 1): (1, 1), (0, 3): (2, 3), (0, 4): (6, 3), (0, 2): (4, 3), (0, 5): (0, 3),
        (1, 3): (1, 1), (1, 4): (2, 2), (1, 1): (4, 3), (1, 2): (0, 3),
        (2, 3): (1, 1), (2, 4): (2, 3), (2, 2): (6, 3), (2, 1): (4, 3), (2, 5): (0, 3),
        (3, 2): (3, 2), (3, 1): (1, 2), (3, 5): (2, 2), (3, 3): (4, 3), (3, 4): (0, 3),
        (4, 1): (3, 2), (4, 3): (1, 2), (4, 5): (2, 2), (4, 4): (4, 3), (4, 2): (0, 3),
    }
    codes = bytearray()
    colours = bytearray()
    previous = 0
    for kind, payload in runs:
        value, shift = table[(previous, kind)]
        n = 1 if kind == 5 else (payload if kind in (1, 4) else len(payload))
        codes.append(((n - 1) << shift) | value)
        if kind == 2:
            if direct:
                colours += b''.join(direct(c) for c in payload)
            else:
                codes += bytes(payload)
        elif kind == 3:
            if direct:
                colours += b''.join(direct(c) for _, c in payload)
                codes += bytes(level for level, _ in payload)
            else:
                for level, c in payload:
                    codes += bytes([level, c])
        elif kind == 4 and not half:
            codes.append(9)
        previous = kind
    return codes, colours


def control_row(runs, direct):
    codes = bytearray()
    colours = bytearray()
    previous = 0  # 0 start, 1 copy, 2 transparent
    for kind, payload in runs:
        if kind == 5:
            codes.append(0)
            continue
        copy = kind == 2
        n = len(payload) if copy else payload
        if previous == 2:
            code = ((n - 1) << 1) | (1 if copy else 0)
        elif previous == 0:
            code = ((n - 1) << 2) | 2 if copy else ((n - 1) << 1) | 1
        else:
            code = ((n - 1) << 1) | 1 if copy else ((n - 1) << 2) | 2
        codes.append(code)
        if copy:
            if direct:
                colours += b''.join(direct(c) for c in payload)
            else:
                codes += bytes(payload)
        previous = 1 if copy else 2
    return codes, colours


def record(flags, width, rows, hot=(0, 0)):
    state = flags & 0x10
    direct = None
    if flags & 0x100:
        direct = u32
    elif flags & 0x80:
        direct = u16
    half = flags & 0x200
    out = bytearray(u16(width) + u16(len(rows)) + u16(hot[0]) + u16(hot[1]))
    table = len(out)
    out += bytes(4 * len(rows))
    base = len(out)
    encoded = [state_row(r, direct, half) if state else control_row(r, direct) for r in rows]
    if not direct:
        for i, (codes, _) in enumerate(encoded):
            out[table + 4 * i:table + 4 * i + 4] = u32(len(out) - base)
            out += codes
        return bytes(out)
    blocks = []
    for i, (_, colours) in enumerate(encoded):
        blocks.append(len(out))
        out[table + 4 * i:table + 4 * i + 4] = u32(len(out) - base)
        out += u32(0) + colours
    for i, (codes, _) in enumerate(encoded):
        out[blocks[i]:blocks[i] + 4] = u32(len(out) - blocks[i])
        out += codes
    return bytes(out)


def bank(flags, sprites, magic=b'SPRZELK1', shared=(), faces=None):
    head = bytearray(u32(flags))
    if flags & 0x4:
        head += b''.join(u16(i * 0x81) for i in range(256))
    if flags & 0x8:
        head += b''.join(u32(i * 0x010203) for i in range(256))
    entries = len(faces) if faces is not None else len(sprites) + len(shared)
    head += u32(entries)
    table = len(head)
    body = bytearray(head + bytes(4 * entries))
    starts = []
    if faces is not None:
        for e, six in enumerate(faces):
            face_table = len(body)
            body[table + 4 * e:table + 4 * e + 4] = u32(face_table - table)
            body += bytes(24)
            for f, rec in enumerate(six):
                if rec:
                    body[face_table + 4 * f:face_table + 4 * f + 4] = u32(len(body) - face_table)
                    body += rec
        return magic + bytes(body)
    for e, (rec, origin) in enumerate(sprites):
        at = len(body)
        starts.append(at)
        body[table + 4 * e:table + 4 * e + 4] = u32(at - table)
        if flags & 0x800:
            body += u16(origin[0]) + u16(origin[1])
        body += rec
    for k, which in enumerate(shared):
        e = len(sprites) + k
        body[table + 4 * e:table + 4 * e + 4] = u32(starts[which] - table)
    return magic + bytes(body)


def every_run(direct=False):
    c = (lambda v: 0x7C00 + v) if direct else (lambda v: v)
    return [[(1, 2), (2, [c(1), c(2)]), (3, [(8, c(3))]), (4, 2), (2, [c(4)]), (5, None)],
            [(3, [(1, c(5)), (31, c(6))]), (1, 1), (4, 1), (1, 3), (2, [c(7)])]]


def jp6(version, faces, width=8, height=8):
    """faces: six lists of (tag, payload) blocks, in table order."""
    out = bytearray(b'JP6\0' + u32(version) + u16(width) + u16(height) + u16(0))
    table = len(out)
    out += bytes(96)
    for i, blocks in enumerate(faces):
        start = len(out)
        for tag, payload in blocks:
            out += u32(tag) + u32(len(payload) + 4) + payload
        out[table + 16 * i:table + 16 * i + 16] = u32(i) + u32(start) + u32(len(out) - start) + u32(0)
    return bytes(out)


def small_jpeg(grey=False):
    """An 8 x 8 JPEG from cjpeg, or None without it."""
    if not shutil.which('cjpeg'):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, 'f.ppm')
        with open(ppm, 'wb') as f:
            f.write(b'P6\n8 8\n255\n' + bytes((x * 29 + y * 7 + c * 50) & 0xFF for y in range(8) for x in range(8) for c in range(3)))
        args = ['cjpeg'] + (['-grayscale'] if grey else []) + [ppm]
        return subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout


def fuzz_seeds(put):
    jpeg = small_jpeg()
    put('q3_spr', 'k120_origins', bank(0x878, [(record(0x878, 8, every_run(), (2, 1)), (5, -3)), (record(0x878, 3, [[(2, [1, 2, 3])]]), (0, 0))]))
    put('q3_spr', 'k632_half', bank(0x278, [(record(0x278, 8, every_run()), None)]))
    put('q3_spr', 'k116_555', bank(0x74, [(record(0x74, 8, every_run()), None)], magic=b'SPRZELK '))
    put('q3_spr', 'k628_555', bank(0x274, [(record(0x274, 8, every_run()), None)]))
    put('q3_spr', 'k176_shared', bank(0xB0, [(record(0xB0, 8, every_run(True)), None)], shared=(0, 0)))
    put('q3_spr', 'k304', bank(0x130, [(record(0x130, 8, every_run(True)), None)], magic=b'SPWZELK '))
    ctrl = [[(2, [1, 2]), (1, 3)], [(5, None)], [(1, 1), (2, [3]), (1, 2), (2, [4, 5]), (5, None)]]
    ctrl_direct = [[(2, [0x7FFF, 0x1234]), (1, 3)], [(5, None)], [(1, 1), (2, [0x03E0]), (5, None)]]
    put('q3_spr', 'k40', bank(0x28, [(record(0x28, 6, ctrl), None)]))
    put('q3_spr', 'k104', bank(0x68, [(record(0x68, 6, ctrl), None)]))
    put('q3_spr', 'k160', bank(0xA0, [(record(0xA0, 6, ctrl_direct), None)]))
    face = record(0x79, 8, every_run(), (4, 4))
    put('q3_spr', 'faces', bank(0x79, [], faces=[[face, None, face, face, None, face]]))
    whole = bank(0x78, [(record(0x78, 8, every_run()), None)])
    put('q3_spr', 'cut', whole[:-5])
    put('q3_jp6', 'v20000', jp6(0x20000, [[] for _ in range(6)]))
    picture = jpeg if jpeg else b'\xff\xd8\xff\xd9'
    put('q3_jp6', 'v20001', jp6(0x20001, [[(0x1234, b'xy'), (0x0047504A, picture)] for _ in range(6)]))
    if jpeg:
        grey = small_jpeg(grey=True)
        put('q3_jp6', 'grey_face', jp6(0x20001, [[(0x0047504A, grey if i == 3 else jpeg)] for i in range(6)]))
    put('q3_jp6', 'empty_block', jp6(0x20001, [[(0x0047504A, b'')] for _ in range(6)]))

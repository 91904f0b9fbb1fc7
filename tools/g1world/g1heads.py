"""Talking-head files of a small made-up head for the synthetic game-1
installation and the fuzz seeds: a model (.3DC) of one node holding a square
of two faces (one flat, one textured), its head-movement track and mouth
shapes (.3DA), a scene with a camera for each of a line's four cameras (.S3D), a lip-sync timing file (.SYC)
and a texture (.3DM).

Model layout: 28 unread bytes, the section count, the section table
(start - 28), the materials, the node record (192 bytes), then its vertices
(40 bytes), normals (16), groups (36), faces (64 + three uv pairs) and edge
identities. Stored pointers are (absolute offset - first section + 1).
Nothing here is taken from a real game: every byte is made up.
"""
import struct


def _name(text):
    raw = text.encode('latin-1')[:16]
    return raw + b'\0' * (16 - len(raw))


def model(size=200):
    vertices = [(-size, -size, 0), (size, -size, 0), (size, size, 0), (-size, size, 0)]
    normals = [(0, 0, -32768)]
    materials = [('SKIN', 'FACE', 0), ('EYE', '', 0x4000)]
    head = bytearray(28) + struct.pack('<I', 1) + struct.pack('<I', 0)
    head += struct.pack('<I', len(materials))
    for n, t, v in materials:
        head += _name(n) + _name(t) + struct.pack('<I', v) + b'\0' * 8
    base = len(head)
    struct.pack_into('<I', head, 32, base - 28)

    def ptr(abs_offset):
        return abs_offset - base + 1

    node = bytearray(192)
    vp = base + 192
    np = vp + 40 * len(vertices)
    groups = np + 16 * len(normals)
    g1 = groups
    g2 = groups + 36
    f1 = g2 + 36
    f2 = f1 + 88
    edges = f2 + 88
    struct.pack_into('<I', node, 124, len(vertices))
    struct.pack_into('<I', node, 128, ptr(vp))
    struct.pack_into('<I', node, 148, len(normals))
    struct.pack_into('<I', node, 152, ptr(np))
    struct.pack_into('<I', node, 164, ptr(g1))
    struct.pack_into('<9i', node, 40, 32768, 0, 0, 0, 32768, 0, 0, 0, 32768)
    struct.pack_into('<i', node, 176, size * 2)
    body = bytearray()
    for x, y, z in vertices:
        body += struct.pack('<Biii', 0, x, y, z).ljust(40, b'\0')
    for x, y, z in normals:
        body += struct.pack('<iiii', x, y, z, 0)
    # A group is 36 bytes: next, kind, 4 unread, name, 4 unread, first face.
    body += struct.pack('<II', ptr(g2), 1) + b'\0' * 4 + _name('EYE') + b'\0' * 4 + struct.pack('<I', ptr(f1))
    body += struct.pack('<II', 0, 2) + b'\0' * 4 + _name('SKIN') + b'\0' * 4 + struct.pack('<I', ptr(f2))

    def face(at, corners, edge_ids, uvs):
        rec = bytearray(88)
        struct.pack_into('<II', rec, 0, 0, 0)
        for k, c in enumerate(corners):
            struct.pack_into('<I', rec, 8 + 12 * k, ptr(vp) + 40 * c)
            struct.pack_into('<I', rec, 16 + 12 * k, ptr(edges + 4 * edge_ids[k]))
            struct.pack_into('<I', rec, 52 + 4 * k, ptr(at + 64 + 8 * k))
            struct.pack_into('<ii', rec, 64 + 8 * k, *uvs[k])
        struct.pack_into('<Ii', rec, 44, ptr(np), -32768)
        return rec

    # Both faces wind so that they face a camera on the negative z side.
    body += face(f1, (0, 2, 1), (0, 1, 2), [(0, 0)] * 3)
    body += face(f2, (0, 3, 2), (3, 4, 5), [(0, 0), (0, 255 << 16), (255 << 16, 255 << 16)])
    body += b'\0' * 24
    return bytes(head + node + body)


def tracks(length=100):
    out = bytearray(28) + struct.pack('<II', 1, 8)
    s = len(out)
    out += struct.pack('<IiiII', length, 2, 1, s + 20 - 28, s + 60 - 28)
    out += struct.pack('<5i', 0, 0, 0, 0, 32767) + struct.pack('<5i', length, 0, 1000, 0, 32752)
    out += struct.pack('<4i', 0, 0, 0, 0)
    return bytes(out)


def shapes(count=2, vertices=4, size=200):
    out = bytearray(28) + struct.pack('<I', count)
    table = len(out)
    out += b'\0' * (4 * count)
    for s in range(count):
        struct.pack_into('<I', out, table + 4 * s, len(out) - 28)
        out += struct.pack('<3i', 0, 0, 0)
        for x, y in [(-1, -1), (1, -1), (1, 1), (-1, 1)][:vertices]:
            out += struct.pack('<3i', x * size, y * (size + 20 * s), 0)
    return bytes(out)


def scene(distance=800.0, fov=60.0, cameras=4):
    """A scene of the one node with a camera for each of a line's cameras
    (2 to 5), each looking at the head from `distance` in front of it."""
    out = bytearray(1004)
    struct.pack_into('<i', out, 16, 1)
    struct.pack_into('<i', out, 20, 2)
    struct.pack_into('<i', out, 28, cameras)
    for v in range(27):
        struct.pack_into('<6I', out, 356 + 24 * v, v % 2, 0, 1, 128, 0xFFFFFFFF, 0)
    out += struct.pack('<i', 0) + struct.pack('<2i', 0, 1)
    struct.pack_into('<I', out, 36, 1004)
    struct.pack_into('<I', out, 40, 1004)
    struct.pack_into('<I', out, 48, len(out))
    for _ in range(cameras):
        out += struct.pack('<8d', 0.0, 0.0, 0.0, 0.0, 0.0, -distance, 1.0, fov) + b'\0' * 20
    return bytes(out)


def syc(records=((0, 3), (300, 5), (600, 1), (900, 26))):
    out = bytearray(160)
    struct.pack_into('<I', out, 32, len(records))
    struct.pack_into('<I', out, 140, 16)
    for t, v in records:
        out += struct.pack('<iiI', t, v, 0)
    return bytes(out)


def texture():
    out = bytearray(28)
    for s in range(32):
        for p in range(256):
            out += struct.pack('<I', (s << 11 | (p >> 2) << 5 | (31 - s)) << 16)
    out += bytes(((x >> 5) ^ (y >> 5)) * 40 & 0xFF for y in range(256) for x in range(256))
    return bytes(out)

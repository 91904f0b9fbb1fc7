"""The dialogues of the synthetic game-2 world "tibet" (files "dialTI.txt",
"comTI.txt", "infoTI.txt"), the talking head of the monk, his looping
dialogue film with alpha masks and the lines' voices.

Dialogue 1: the monk speaks (stand 1, camera 1, the head and film below),
the hero answers ("Heros", no head), "DS" speaks, and a third speaker ends
with a "voixoff0" line. Dialogue 2 is one "cinema" line (frames 10 to 20).
Dialogue 3 has a line 3_1, then 3_2 of mood 0 ("humeur0"): it fails.

The head's scene database follows the layout of the scene writer of the
tests (libs/quelvara_test_support/head_scene.h, game2_head): a 4x4 grid
mesh "tet0-d" of side 4 at depth 10 in front of one camera, its morph
targets "tet0-X" for the mouth letters, texture "face.tga" and the eye
pictures "faceyf.tga" and "faceymf.tga".

The film "dial/moines1c1.hnm" is 640x480, six frames; each frame's "AL"
payload is 16 bytes of header and then (count, value) runs: the figure is a
rectangle of columns 0 to 199 of rows 100 to 379, opaque (31) in frames 0,
2 and 4 and half see-through (16) in the others.

Each spoken line's voice is a made-up tone of 44,100 samples (2.0 s at
22,050 Hz), written with tools/g1world's APC writer.
"""
import struct

import g1media

WORLD = 'TI'
FILM_W, FILM_H = 640, 480
FIGURE_COLUMNS = 200
FIGURE_ROWS = (100, 380)
ALPHA_HEADER = 16
VOICE_SAMPLES = 44100

# key, speaker, commands, subtitle text
LINES = [
    ('1_1', 'Moine', 'humeur2,stand1,camera1', 'Welcome to the made-up monastery.'),
    ('1_2', 'Heros', 'humeur1,stand1', 'Thank you, brother.'),
    ('1_3', 'DS', 'humeur1,stand2', 'A voice from above, made up as well.'),
    ('1_4', 'Pelerin', 'humeur1,stand1,voixoff0', 'A pilgrim passes by.'),
    ('2_1', 'Moine', 'humeur1,stand1,from10,to20,cinema', 'The bells ring.'),
    ('3_1', 'Moine', 'humeur1,stand1,camera1', 'This dialogue is broken.'),
    ('3_2', 'Moine', 'humeur0,stand1', 'Its mood is 0.'),
]


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def dial_txt():
    return crlf(['%s\t%s\t%s' % (key, speaker, text) for key, speaker, _, text in LINES])


def com_txt():
    return crlf(['%s\t%s,%s' % (key, speaker, commands) for key, speaker, commands, _ in LINES])


def info_txt():
    lip = ' '.join('%d.5' % (k % 7) for k in range(70))
    lines = ['// the synthetic tibet world\'s speakers',
             '[Perso]Moine', '[Mesh]moine', '[Focale1] 60, 50', '[Matrice] ' + lip, '[Smooth]0.25', '[Offset]0.1',
             '[FinPerso]']
    for name in ('Heros', 'DS', 'Pelerin'):
        lines += ['[Perso]' + name, '[Mesh]' + name.lower(), '[FinPerso]']
    return crlf(lines)


# ---------------------------------------------------------------------------
# The head's scene database (the scene writer of the tests, in Python)


def u32(v):
    return struct.pack('<I', v)


def f32(v):
    return struct.pack('<f', v)


def s(text):
    data = text.encode('latin-1')
    return u32(len(data) + 1) + data + b'\0'


def none():
    return u32(0)


def grid(cells, size):
    vertices = [(size * (x / cells - 0.5), size * (y / cells - 0.5), 0.0) for y in range(cells + 1) for x in range(cells + 1)]
    faces, uvs = [], []
    for y in range(cells):
        for x in range(cells):
            for corners in (((x, y), (x, y + 1), (x + 1, y)), ((x + 1, y), (x, y + 1), (x + 1, y + 1))):
                for cx, cy in corners:
                    faces.append(cy * (cells + 1) + cx)
                    uvs.append((cx / cells, cy / cells))
    return vertices, faces, uvs


def mesh_record(name, vertices, faces, uvs):
    """One mesh record of a head scene: the grid's vertices, faces and uvs
    with the material "skin"."""
    out = s('mesh') + u32(6) + s(name) + s('')
    out += b''.join(u32(len(faces) // 3 if i == 16 else 0) for i in range(18))
    out += u32(1) + s('skin')
    out += u32(len(vertices)) + b''.join(f32(x) + f32(y) + f32(z) for x, y, z in vertices)
    out += none() + none() + none() + none()
    out += u32(len(faces)) + b''.join(struct.pack('<H', i) for i in faces)
    out += none() + none()
    out += u32(len(uvs)) + b''.join(f32(u) + f32(v) for u, v in uvs)
    return out + none() * 14


def head_scene(cells=4, size=4.0):
    vertices, faces, uvs = grid(cells, size)
    out = u32(0x12345678) + u32(9) + none()
    out += u32(1)
    out += mesh_record('tet0-d', vertices, faces, uvs)
    out += u32(1) + s('object') + u32(7) + s('tete') + s('') + s('tet0-d') + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(10) + f32(1) + u32(0)
    out += u32(1) + s('material') + u32(4) + s('skin') + s('') + s('face.tga') + s('') * 4 + u32(0) * 7 + f32(1)
    out += u32(1) + s('node') + u32(9) + s('morphing') + s('') + u32(0) + none() + none() + none()
    letters = 'diaobsv'
    out += u32(len(letters))
    for k, letter in enumerate(letters):
        out += s('tet0-' + letter) + u32(len(vertices))
        out += b''.join(f32(x) + f32(y - 0.1 * k) + f32(z) for x, y, z in vertices) + bytes(20)
    out += none()
    out += u32(1) + s('camera') + s('cam') + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(0) + f32(1.5707963705062866) + f32(1) + f32(100)
    out += none()
    return out


def tga24(width, height, colour):
    """A 24-bit TGA (blue, green, red bytes), stored bottom row first."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    rows = [b''.join(bytes(colour(x, y)) for x in range(width)) for y in range(height)]
    return header + b''.join(reversed(rows))


# ---------------------------------------------------------------------------
# The film and the voices


def alpha_mask(level, width=FILM_W, height=FILM_H, columns=FIGURE_COLUMNS, rows=FIGURE_ROWS):
    """The "AL" payload of a figure over `columns` x `rows` at `level`."""
    runs = bytearray()

    def run(count, value):
        while count > 0:
            n = min(count, 256)
            runs.extend((n - 1, value))
            count -= n

    top, bottom = rows
    run(top * width, 0)
    for _ in range(bottom - top):
        run(columns, level)
        run(width - columns, 0)
    run((height - bottom) * width, 0)
    return bytes(ALPHA_HEADER) + bytes(runs)


def dialogue_film(frames=6, width=FILM_W, height=FILM_H, columns=FIGURE_COLUMNS, rows=FIGURE_ROWS):
    return g1media.hnm6_file(width, height, [[('AL', alpha_mask(31 if k % 2 == 0 else 16, width, height, columns, rows)),
                                              ('IX', g1media.flat_key_frame(width, height, -40 + 10 * k, 20, -20))]
                                             for k in range(frames)])


def files():
    """The dialogue files of the world, by path."""
    out = {
        'loc/dial%s.txt' % WORLD: dial_txt(),
        'scenar/com%s.txt' % WORLD: com_txt(),
        'scenar/info%s.txt' % WORLD: info_txt(),
        'datas_q2/3d/dial/moines1.db': head_scene(),
        'datas_q2/3d/dial/face.tga': tga24(8, 8, lambda x, y: (96, 32 * x, 32 * y)),
        'datas_q2/3d/dial/faceyf.tga': tga24(8, 2, lambda x, y: (8, 8, 8)),
        'datas_q2/3d/dial/faceymf.tga': tga24(8, 2, lambda x, y: (16, 16, 16)),
        'datas_q2/hnm/dial/moines1c1.hnm': dialogue_film(),
    }
    for key, _, commands, _ in LINES:
        if 'cinema' not in commands:
            out['datas_q2/apc/dial/%s.apc' % key] = g1media.voice(VOICE_SAMPLES)
    return out


SPLIT = b'QVFZSPLT'


def fuzz_seeds(put):
    """Seeds of the dialogue fuzz targets, through put(target, name, data):
    a small film with masks, and the whole dialogue of the world's files."""
    small = dialogue_film(3, 32, 16, 10, (2, 12))
    put('q2_hnm_stream', 'masks', bytes([0]) + small)
    put('q2_hnm_stream', 'wider_target', bytes([0x27]) + small)
    put('q2_hnm_stream', 'no_masks', bytes([0]) + g1media.hnm6_file(16, 8, [[('IX', g1media.flat_key_frame(16, 8, k, 0, 0))]
                                                                        for k in range(3)]))
    world = files()
    parts = [world['loc/dialTI.txt'], world['scenar/comTI.txt'], world['scenar/infoTI.txt'],
             world['datas_q2/3d/dial/moines1.db'], world['datas_q2/3d/dial/face.tga'], small, g1media.voice(2000)]
    for number, fpu in ((1, 0), (1, 2), (2, 1), (3, 0)):
        put('q2_dialog', 'dialog%d_mode%d' % (number, fpu), bytes([number << 2 | fpu]) + SPLIT.join(parts))

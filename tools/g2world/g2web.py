"""The spider web of the synthetic game-2 installation (g2world.py
--variant web): the definitions the web looks up, a chapter that starts in
world 6 at the web's Yucatan entry view, and "toile.wam" with

- view 197, the Yucatan view in front of the web, a move to 198;
- view 198, the web's entrance: moves to 197 and onto ring 1 at 201;
- views 201 to 264 on rings 1 (outer) to 4 and spokes 0 to 15, numbered as
  the web numbers them, each with moves both ways along its ring and in and
  out along its spoke; ring 4 leads in to the centre 265, and 201 out to 198
  and 200;
- 199 and 200, where a catch throws the player, and 314, the way out from
  the centre.

Every view shows one panorama. "datas_q2/3d/pz_araig/toile.vue" places the
65 web views (rings 100 units apart, spokes every 22.5 degrees, the web
flat), with hostile copies beside it: 70 records, a first record numbered
200, the last record without its matrix (a record without one takes the
next record's). Beside it stand the creatures' eleven models, one file for
each of the web's model slots: scene databases of one textured cube each
(faces with stored planes, seen from outside) and a small 24-bit TGA
texture of the model's own colour.
Nothing here is taken from a real game.
"""
import math
import struct

import g2dialog

OBJECTS = ['EPEE,20', 'PLUME,21', 'CHENILLE,22', 'SAUTERELLE,23', 'CRANE_ARAIG2,24']
VARIABLES = ['finaraign1', 'finaraign2', 'finaraign3', 'FuiteToileAraig', 'flag92']
CHARACTERS = ['CHAUVE_SOURIS', 'PRETRESSE']
SUBJECTS = ['DEESSE_ARAIGNEE,2']
PANORAMA = 'yutoile.hnm'
ENTRY_VIEW = 197


def sections(lists):
    """The definitions' five sections with the web's names appended."""
    characters, objects, subjects, variables, zones = lists
    return [characters + CHARACTERS, objects + OBJECTS, subjects + SUBJECTS, variables + VARIABLES, zones]


def chapter_lines():
    return [
        '# chapter 0 of the synthetic spider web',
        '/INIT',
        '/set (MONDE=6)',
        '/set (CHANGEWAM=toile.wam)',
        '/set (VUE=%d)' % ENTRY_VIEW,
        '/FININIT',
    ]


def view_at(ring, spoke):
    """The view on ring 1 (outer) to 4 at spoke 0 to 15."""
    return (201, 217, 233, 249)[ring - 1] + (spoke + ring - 1) % 16


def points():
    out = [None] * 65
    for ring in range(1, 5):
        for spoke in range(16):
            radius = (5 - ring) * 100.0
            angle = spoke * math.pi / 8.0
            out[view_at(ring, spoke) - 201] = (round(radius * math.cos(angle)), round(radius * math.sin(angle)), 0)
    out[64] = (0, 0, 0)
    return out


def moves():
    out = {}
    for ring in range(1, 5):
        for spoke in range(16):
            d = [view_at(ring, (spoke + 15) % 16), view_at(ring, (spoke + 1) % 16), 265 if ring == 4 else view_at(ring + 1, spoke)]
            if ring > 1:
                d.append(view_at(ring - 1, spoke))
            out[view_at(ring, spoke)] = d
    out[201] += [198, 200]
    out[265] = [view_at(4, spoke) for spoke in range(16)] + [314]
    out[ENTRY_VIEW] = [198]
    out[198] = [ENTRY_VIEW, 201]
    out[199] = [ENTRY_VIEW]
    out[200] = [ENTRY_VIEW]
    out[314] = [ENTRY_VIEW]
    return out


def vue(pts, first=201, matrix_missing_at=None):
    """The layout as the original's exporter writes it: the rotation and
    the position in one row, one blank apart."""
    lines = ['// toile']
    for k, (x, y, z) in enumerate(pts):
        matrix = '1 0 0 1 0 0 0 0 1' if k == matrix_missing_at else '1 0 0 0 1 0 0 0 1'
        lines += ['frame %d' % (first + k), '{', '  [%s %g %g %g]' % (matrix, x, y, z), '}']
    return ('\n'.join(lines) + '\n').encode('latin-1')


def world(w):
    """"toile.wam"; `w` is g2world (its chunk writers)."""
    views = []
    for number, targets in sorted(moves().items()):
        # Moves spread round the view so that each zone stands apart.
        zones = [w.zone(w.MOVE, t, None, 360.0 * k / len(targets), 0.0, 9.0) for k, t in enumerate(targets)]
        views.append(w.view(PANORAMA, number, zones, [w.destination('', t) for t in targets]))
    return w.header() + w.chunk(2, w.name('TOILE', 16) + b'\x01\0\0\0') + b''.join(views) + w.chunk(1, b'')


# The model files of the web's slots, in slot order, each with its colour.
MODELS = ('PARmar.DB', 'PARstby.DB', 'chenille.DB', 'sauterelle.DB', 'ARmar.DB', 'ARstby.DB', 'ARmen.DB', 'ARtoil.DB',
          'crane.DB', 'bouclier.DB', 'macahuitl.db')
CUBE_HALF = 12.0


def cube(half):
    """A cube of half side `half` round the origin: vertices, corner
    indices, corner texture coordinates and each face's plane (the unit
    normal of (b - a) x (c - a) and its distance a . n), the faces seen from
    outside."""
    sides = (((0, 0, -1), (1, 0, 0), (0, 1, 0)), ((0, 0, 1), (-1, 0, 0), (0, 1, 0)),
             ((-1, 0, 0), (0, 0, -1), (0, 1, 0)), ((1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, -1, 0), (1, 0, 0), (0, 0, -1)), ((0, 1, 0), (1, 0, 0), (0, 0, 1)))
    vertices, faces, uvs, planes = [], [], [], []
    for n, u, v in sides:
        base = len(vertices)
        for a, b in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
            vertices.append(tuple(half * (n[i] + a * u[i] + b * v[i]) for i in range(3)))
        corners = (0, 2, 1, 1, 2, 3)
        for k in corners:
            faces.append(base + k)
            uvs.append(((0, 0), (1, 0), (0, 1), (1, 1))[k])
    for f in range(0, len(faces), 3):
        a, b, c = (vertices[i] for i in faces[f:f + 3])
        e1 = [b[i] - a[i] for i in range(3)]
        e2 = [c[i] - a[i] for i in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        length = math.sqrt(sum(x * x for x in n))
        n = [x / length for x in n]
        planes.append(n + [sum(n[i] * a[i] for i in range(3))])
    return vertices, faces, uvs, planes


def cube_scene(name, texture, half=CUBE_HALF):
    """One object `name` carrying a textured cube (material "peau", mapped
    with `texture`), its box the cube's, and its node of one frame."""
    u32, f32, s, none = g2dialog.u32, g2dialog.f32, g2dialog.s, g2dialog.none
    vertices, faces, uvs, planes = cube(half)
    mesh = name + '-m'
    count = len(faces) // 3
    out = u32(0x12345678) + u32(9) + none()
    out += u32(1) + s('mesh') + u32(6) + s(mesh) + s('')
    # Header: centre 0, box axes x, y, z each followed by its half-length.
    axes = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
    header = [f32(0)] * 3
    for axis in axes:
        header += [f32(x) for x in axis] + [f32(half)]
    header += [u32(0), u32(count), u32(0)]
    out += b''.join(header)
    out += u32(1) + s('peau')
    out += u32(len(vertices)) + b''.join(f32(x) + f32(y) + f32(z) for x, y, z in vertices)
    out += none() + none()
    out += u32(count) + bytes(count)
    out += none()
    out += u32(len(faces)) + b''.join(struct.pack('<H', i) for i in faces)
    out += none() + none()
    out += u32(len(uvs)) + b''.join(f32(u) + f32(v) for u, v in uvs)
    out += none() * 12
    out += u32(len(planes)) + b''.join(b''.join(f32(x) for x in p) for p in planes)
    out += none()
    out += u32(1) + s('object') + u32(7) + s(name) + s('') + s(mesh) + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(0) + f32(1) + u32(0)
    out += u32(1) + s('material') + u32(4) + s('peau') + s('') + s(texture) + s('') * 4 + u32(0) * 7 + f32(1)
    out += u32(1) + s('node') + u32(9) + s(name) + s('') + u32(1) + none() * 5
    out += none() + none()
    return out


def model_files(folder='datas_q2/3d/pz_araig/'):
    """The eleven models and their textures: each model's texels one bright
    colour of its own, none of them the keyed black."""
    out = {}
    for k, file in enumerate(MODELS):
        stem = file.rsplit('.', 1)[0]
        colour = (0x30 + 16 * k, 0xC0 - 8 * k, 0xF0)
        out[folder + file] = cube_scene(stem, stem + '.tga')
        out[folder + stem + '.tga'] = g2dialog.tga24(4, 4, lambda x, y, c=colour: c)
    return out


def files(w, panorama):
    pts = points()
    return {
        **model_files(),
        'wam/toile.wam': world(w),
        'datas_q2/warp/' + PANORAMA: panorama,
        'datas_q2/3d/pz_araig/toile.vue': vue(pts),
        'datas_q2/3d/pz_araig/toile70.vue': vue(pts + pts[:5]),
        'datas_q2/3d/pz_araig/toile200.vue': vue(pts, first=200),
        'datas_q2/3d/pz_araig/toilenomatrix.vue': vue(pts, matrix_missing_at=64),
    }

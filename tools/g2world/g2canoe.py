#!/usr/bin/env python3
"""The canoe puzzle's data set of the synthetic game-2 world (tools/g2world,
variant "canoe"): in "datas_q2/3d/pz_pirog" the six canoe scenes and the
seven stone models (scene databases of one textured square each, animated
over 12 frames for the canoe and one for a stone), their texture
"bois.tga", the 33 depth tiles "zbf/pzXN0001.zb" (40 x 20 values of 0.001)
and the trajectory "traj_pirog.txt"; the tile and bridge banks
"spr/SolPirog.spr" (33 sprites of 40 x 20) and "spr/ponPirog.spr" (7);
and the 640 x 480 background "fdpuzzle.tga", written by ImageMagick so that
our TGA reader meets a file it did not write itself.

The trajectory is written for the board's start layout: its sequences lie
end to end along x, 5 units apart, so that in that layout the river is one
path without gaps that passes the stones W8A019, W4A040, W7A062, W6A123,
W3A131, W2A157 and W1A175 in that order and ends after the check point
W9A279. The variant "canoe-river" is the same set but for the river's
segments: the waypoint W5B200 switches the canoe to scene 1 ("B") and the
check point W9A279 back to scene 0 ("A"). The tests' builder (libs/quelvara_test_support/canoe_set.h) writes
the same set.

The variant's game starts in the Yucatan world "yucatan.wam", in view 402
of the canoe: a click zone "PIROGUE" (kind 3) straight ahead launches the
puzzle while "enable_pz_pirog" is 1. The definitions add the variables the
canoe reads and writes ("enable_pz_pirog", "finpirogue",
"Pirogue_JustFinished", "flag103"); the chapter's arrival scan turns
"Pirogue_JustFinished" from 1 to 2, so that a test sees the scan the
finished run asks for; "spr/interfac.spr" gains sprite 40, the canoe's
pointer.

Nothing here is taken from a real game: every byte is made up.
"""
import struct
import subprocess

import g2dialog
import g2sprites

FOLDER = 'datas_q2/3d/pz_pirog/'
SCENES = ('C1', 'g1', 'h1', 'a1', 'b1', 'e1')
STONES = ('PRbc', 'PRbf', 'PRjn', 'PRog', 'PRrg', 'PRve', 'PRvi')
STONE_POINTS = {7: '019', 3: '040', 6: '062', 5: '123', 2: '131', 1: '157', 0: '175'}
TILE_W, TILE_H = 40, 20

u32, f32, s, none = g2dialog.u32, g2dialog.f32, g2dialog.s, g2dialog.none


def square_scene(name, size, frames):
    """One object `name` carrying a textured square of side `size` in the
    plane z = 0 (material "bois", texture "bois.tga"), and its node with
    `frames` frames."""
    vertices, faces, uvs = g2dialog.grid(1, size)
    mesh = name + '-m'
    header = [0] * 18
    out = u32(0x12345678) + u32(9) + none()
    out += u32(1) + s('mesh') + u32(6) + s(mesh) + s('')
    half = size / 2
    for i in range(18):
        out += f32(half) if i in (6, 10) else (u32(len(faces) // 3) if i == 16 else u32(header[i]))
    out += u32(1) + s('bois')
    out += u32(len(vertices)) + b''.join(f32(x) + f32(y) + f32(z) for x, y, z in vertices)
    out += none() + none()
    out += u32(len(faces) // 3) + bytes(len(faces) // 3)
    out += none()
    out += u32(len(faces)) + b''.join(struct.pack('<H', i) for i in faces)
    out += none() + none()
    out += u32(len(uvs)) + b''.join(f32(u) + f32(v) for u, v in uvs)
    out += none() * 14
    out += u32(1) + s('object') + u32(7) + s(name) + s('') + s(mesh) + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(0) + f32(1) + u32(0)
    out += u32(1) + s('material') + u32(4) + s('bois') + s('') + s('bois.tga') + s('') * 4 + u32(0) * 7 + f32(1)
    out += u32(1) + s('node') + u32(9) + s(name) + s('') + u32(frames) + none() * 5
    out += none() + none()
    return out


def river(order=(7, 3, 6, 5, 2, 1, 0), segments=False):
    """The sequences in travel order: (name, x) pairs. With `segments` the
    fifth piece's waypoint carries the letter B, so that the river switches
    to scene 1 there and back to scene 0 at the check point's A."""
    x = 0
    sequences = []

    def seq(names):
        nonlocal x
        out = []
        for name in names:
            out.append((name, x))
            x += 5
        sequences.append(out)

    seq(['X9E1', 'X9A002', 'X9S003'])
    for piece in list(order) + [4]:
        d = str(piece + 1)
        letter = 'B' if segments and piece == 4 else 'A'
        seq(['W' + d + 'S', 'W' + d + letter + STONE_POINTS.get(piece, '200'), 'W' + d + 'E'])
    seq(['W9S', 'W9A279', 'W9E'])
    return sequences


def trajectory(sequences):
    lines = ['trajet']
    for seq in sequences:
        for name, x in seq:
            lines.append('$Mesh:%s [%.3f, %.3f, %.3f] fin' % (name, x, 0.0, 0.0))
    return ('\n'.join(lines) + '\n').encode('latin-1')


def background():
    """640 x 480 of one colour, 24 bits, uncompressed, by ImageMagick."""
    return subprocess.run(['convert', '-size', '640x480', 'xc:#302010', '-depth', '8', '-compress', 'none', 'tga:-'],
                          check=True, capture_output=True).stdout


def files(segments=False):
    """The canoe puzzle's files, by path; `segments` as for `river`."""
    out = {}
    for name in SCENES:
        out[FOLDER + name + '.db'] = square_scene('canoe-' + name, 6.0, 12)
    for name in STONES:
        out[FOLDER + name + '.db'] = square_scene(name, 4.0, 1)
    out[FOLDER + 'bois.tga'] = g2dialog.tga24(4, 4, lambda x, y: (0x20, 0x60, 0xC0))
    tile = struct.pack('<f', 0.001) * (TILE_W * TILE_H)
    for n in range(33):
        out[FOLDER + 'zbf/pz%c%d0001.zb' % (chr(ord('A') + n % 4), n // 4 + 1)] = tile
    out[FOLDER + 'traj_pirog.txt'] = trajectory(river(segments=segments))
    out[FOLDER + 'fdpuzzle.tga'] = background()
    out['spr/SolPirog.spr'] = g2sprites.spr_bank([(TILE_W, TILE_H, 5, 0, 0)] * 33)
    out['spr/ponPirog.spr'] = g2sprites.spr_bank([(8, 8, 6, 0, 0)] * 7)
    return out


# ---------------------------------------------------------------------------
# The Yucatan view of the canoe

VARIABLES = ['enable_pz_pirog', 'finpirogue', 'Pirogue_JustFinished', 'flag103']
ZONES = ['PIROGUE']
CANOE_VIEW = 402
POINTER = 40


def sections(lists):
    """The definitions' five sections with the canoe's names appended."""
    characters, objects, subjects, variables, zones = lists
    return [characters, objects, subjects, variables + VARIABLES, zones + ZONES]


def chapter_lines(lines):
    """The chapter starting in the canoe's view, with the arrival scan's
    answer to a finished run."""
    out = [line.replace('tibet.wam', 'yucatan.wam').replace('(VUE=1)', '(VUE=%d)' % CANOE_VIEW) for line in lines]
    return out + ['/41', '/con (Pirogue_JustFinished=1)', '/set (Pirogue_JustFinished=2)']


def world_files(w, panorama):
    """"yucatan.wam" with view 402, its panorama, and the interface bank
    with the canoe's pointer; `w` is g2world (its chunk writers)."""
    view = w.view('yu%03d.hnm' % CANOE_VIEW, CANOE_VIEW, [w.zone(w.CLICK, 0, 'PIROGUE', 0.0)], [])
    wam = w.header() + w.chunk(2, w.name('TEMPLE', 16) + struct.pack('<i', 1)) + view + w.chunk(1, b'')
    interface = [(16, 16, 10 + k, 8, 8) for k in range(POINTER)] + [(12, 12, 90, 0, 0)]
    return {
        'wam/yucatan.wam': wam,
        'datas_q2/warp/yu%03d.hnm' % CANOE_VIEW: panorama,
        'spr/interfac.spr': g2sprites.spr_bank(interface),
    }

"""The scene of tools/g4world that holds a whole cube: "3D/Harbour/Pier.xml"
with its "background" package (anim.anim with the cube's 1,014 quads, six
832 x 832 JPEG tiles, one a face, each cell's 64 x 64 slot where the face
picture holds it) and its object packages: "lantern" (a still JPEG tile and
a pick mesh), "buoy" (a colour and alpha JPEG pair), "gull" (a video tile
with its alpha companion, its meshes and pick meshes changing at frame 6),
"flag" (a video tile, then a still one) and "mast" (a still tile, then a
video one).

Tile f's texel in cell (row r, column c) is about (40 f + 20, 18 c, 18 r),
the same over the whole slot, so that a reader can tell face and cell apart
after JPEG's losses. Every byte is made up.
"""
import os
import struct
import tempfile

GRID = 13
SLOT = 64
FACE = GRID * SLOT  # 832

# Origin corner, U edge, V edge of each face.
FACES = [
    ((-500, 500, -500), (1000, 0, 0), (0, 0, 1000)),
    ((-500, -500, 500), (1000, 0, 0), (0, 0, -1000)),
    ((-500, -500, -500), (1000, 0, 0), (0, 1000, 0)),
    ((500, -500, 500), (-1000, 0, 0), (0, 1000, 0)),
    ((-500, -500, 500), (0, 0, -1000), (0, 1000, 0)),
    ((500, -500, -500), (0, 0, 1000), (0, 1000, 0)),
]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def corner(face, a, b):
    o, u, v = FACES[face]
    fa = f32(a / GRID)
    fb = f32(b / GRID)
    return tuple(f32(f32(o[k] + f32(u[k] * fa)) + f32(v[k] * fb)) for k in range(3))


def cell_colour(face, r, c):
    return (40 * face + 20, 18 * c, 18 * r)


def face_tile_rgb(face):
    """The tile picture laid out as the face picture: cell row 0 at the bottom."""
    rows = []
    for y in range(FACE):
        r = GRID - 1 - y // SLOT
        row = bytearray()
        for c in range(GRID):
            row += bytes(cell_colour(face, r, c)) * SLOT
        rows.append(bytes(row))
    return b''.join(rows)


def cube_tiles():
    """One tile a face, each holding its face's 169 quads."""
    tiles = []
    for face in range(6):
        points, coords, indices = [], [], []
        for r in range(GRID):
            for c in range(GRID):
                base = len(points)
                s0 = (SLOT * c + 2) / FACE
                t0 = (SLOT * r + 2) / FACE
                for b in range(2):
                    for a in range(2):
                        points.append(corner(face, c + a, r + b))
                        coords.append((s0 + 60 * a / FACE, t0 + 60 * b / FACE))
                indices += [base + i for i in (0, 1, 2, 1, 3, 2)]
        tiles.append(('face%d.jpg' % face, [(0, points, coords, indices)]))
    return tiles


def square(cx, cy, z, half):
    """A square facing the viewer at depth z: points, texture coordinates, indices."""
    points = [(cx - half, cy - half, z), (cx + half, cy - half, z), (cx - half, cy + half, z), (cx + half, cy + half, z)]
    return points, [(0, 0), (1, 0), (0, 1), (1, 1)], [0, 1, 2, 1, 3, 2]


def jpeg_of_rgb(g4world, path, rgb, width, height):
    raw = path + '.rgb'
    with open(raw, 'wb') as f:
        f.write(rgb)
    g4world.run(['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgb24',
                 '-s', '%dx%d' % (width, height), '-i', raw, '-frames:v', '1', '-q:v', '2', path])
    os.remove(raw)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def write_pier(g4world, out):
    g4world.write(os.path.join(out, '3D', 'Harbour', 'Pier.xml'), (
        '<?xml version="1.0" encoding="windows-1252"?>\n'
        '<FileFormatVersion major="2" minor="0"/>\n'
        '<object name="lantern"><marker x="0" y="0" z="-300"/></object>\n'
        '<object name="buoy"/>\n'
        '<animation name="gull" fps="12"/>\n'
        '<exit linkedWarp="3D\\Harbour\\Quay.wp" nbWarpBlock="0">\n'
        '  <block face="2" offsetX="7" offsetY="7"/>\n'
        '  <block face="6" offsetX="0" offsetY="0"/>\n'
        '</exit>\n'
        '<exit linkedWarp="3D\\Harbour\\Lighthouse.wp" nbWarpBlock="4">\n'
        '  <block face="3" offsetX="1" offsetY="2"/>\n'
        '</exit>\n').encode('cp1252'))
    g4world.write(os.path.join(out, '3D', 'Harbour', 'Pier.lua'), 'function OnWarpEnter()\nend\n')
    folder = os.path.join(out, '3D', 'Harbour', 'Pier', 'PC-MacOSX')

    with tempfile.TemporaryDirectory() as tmp:
        entries = [('anim.anim', g4world.anim_file(cube_tiles(), []))]
        for face in range(6):
            path = os.path.join(tmp, 'face%d.jpg' % face)
            jpeg_of_rgb(g4world, path, face_tile_rgb(face), FACE, FACE)
            entries.append((os.path.basename(path), read(path)))
        g4world.write(os.path.join(folder, 'background.wpa'), g4world.package(entries))

        still = os.path.join(tmp, 'still.jpg')
        g4world.jpeg(still, 'testsrc')
        colour = os.path.join(tmp, 'colour.jpg')
        g4world.jpeg(colour, 'rgbtestsrc')
        grey = os.path.join(tmp, 'grey.jpg')
        g4world.jpeg(grey, 'testsrc', grey=True)
        clip = os.path.join(tmp, 'clip.ogv')
        g4world.theora(clip, 'testsrc')
        clip_alpha = os.path.join(tmp, 'clip.alpha.ogv')
        g4world.theora(clip_alpha, 'testsrc2')

        lantern = square(0, 0, -300, 20)
        g4world.write(os.path.join(folder, 'lantern.wpa'), g4world.package([
            ('anim.anim', g4world.anim_file([('lantern.jpg', [(0,) + lantern])], [(0, lantern[0], lantern[2])])),
            ('lantern.jpg', read(still))]))

        buoy = square(0, -100, -300, 30)
        g4world.write(os.path.join(folder, 'buoy.wpa'), g4world.package([
            ('anim.anim', g4world.anim_file([('buoy.jpg', [(0,) + buoy])], [])),
            ('buoy.rgb.jpg', read(colour)), ('buoy.alpha.jpg', read(grey))]))

        left = square(-100, 50, -250, 25)
        right = square(100, 50, -250, 25)
        g4world.write(os.path.join(folder, 'gull.wpa'), g4world.package([
            ('anim.anim', g4world.anim_file([('gull.ogv', [(0,) + left, (6,) + right])],
                                            [(0, left[0], left[2]), (6, right[0], right[2])])),
            ('gull.ogv', read(clip)), ('gull.alpha.ogv', read(clip_alpha))]))

        pole = square(200, 0, -300, 10)
        for name, order in (('flag', ('flag.ogv', 'pole.jpg')), ('mast', ('pole.jpg', 'flag.ogv'))):
            g4world.write(os.path.join(folder, name + '.wpa'), g4world.package([
                ('anim.anim', g4world.anim_file([(tile, [(0,) + pole]) for tile in order], [])),
                ('pole.jpg', read(still)), ('flag.ogv', read(clip)), ('flag.alpha.ogv', read(clip_alpha))]))


SPLIT = b'QVFZSPLT'


def one_slot_cube(cells=None):
    """A background whose cells all take the slot at (0, 0) of one 64 x 64
    tile "cell.jpg"; `cells` limits the quads to the first ones."""
    points, coords, indices = [], [], []
    count = 0
    for face in range(6):
        for r in range(GRID):
            for c in range(GRID):
                if cells is not None and count >= cells:
                    break
                count += 1
                base = len(points)
                for b in range(2):
                    for a in range(2):
                        points.append(corner(face, c + a, r + b))
                        coords.append(((2 + 60 * a) / SLOT, (2 + 60 * b) / SLOT))
                indices += [base + i for i in (0, 1, 2, 1, 3, 2)]
    return [('cell.jpg', [(0, points, coords, indices)])]


def write_node_seeds(g4world, folder):
    """Seeds of the q4_node fuzz target: scene XML, background package and
    object package "obj", cut apart by the fuzz inputs' separator."""
    os.makedirs(folder, exist_ok=True)
    xml = (b'<FileFormatVersion major="2" minor="0"/>\n<object name="obj"/>\n'
           b'<exit linkedWarp="3D\\Z\\T.wp" nbWarpBlock="0"><block face="2" offsetX="7" offsetY="7"/></exit>\n')
    with tempfile.TemporaryDirectory() as tmp:
        cell = os.path.join(tmp, 'cell.jpg')
        jpeg_of_rgb(g4world, cell, bytes((x * 4) & 0xFF for x in range(SLOT * SLOT * 3)), SLOT, SLOT)
        cell = read(cell)
        grey = os.path.join(tmp, 'grey.jpg')
        g4world.jpeg(grey, 'testsrc', grey=True)
        grey = read(grey)
    near = square(0, 0, -100, 200)
    still = g4world.package([
        ('anim.anim', g4world.anim_file([('o.jpg', [(0,) + near])], [(0, near[0], near[2])])), ('o.jpg', cell)])
    pair = g4world.package([
        ('anim.anim', g4world.anim_file([('p.jpg', [(0,) + near])], [(0, near[0], [0, 1, 9])])),
        ('p.rgb.jpg', cell), ('p.alpha.jpg', grey)])
    seeds = {
        'whole_cube': [xml, g4world.package([('anim.anim', g4world.anim_file(one_slot_cube(), [])), ('cell.jpg', cell)]), still],
        'few_cells': [xml, g4world.package([('anim.anim', g4world.anim_file(one_slot_cube(3), [])), ('cell.jpg', cell)]), pair],
        'index_past_points': [xml, g4world.package([
            ('anim.anim', g4world.anim_file([('cell.jpg', [(0, near[0], near[1], [0, 1, 2, 1, 3, 40])])], [])),
            ('cell.jpg', cell)]), pair],
    }
    for name, pieces in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(SPLIT.join(pieces))


if __name__ == '__main__':
    import argparse
    import sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import g4world as module  # noqa: E402
    parser = argparse.ArgumentParser()
    parser.add_argument('--node-seeds', required=True, help='folder of the q4_node fuzz seeds')
    write_node_seeds(module, parser.parse_args().node_seeds)

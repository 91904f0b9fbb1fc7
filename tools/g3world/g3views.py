"""A second world of the synthetic game 3 for its views and moves:
"Datas/wam/interdim.wam" (world 5, folder "inter"), with its coordinate
table, cubes, a transition film and the transition sprite banks shown over
it.

View 1 (cube "in0101.hnm"; sounds 1 "vent", 2 "cloche", 3 a second
"vent" and 7, which no ambient object has): a move to view 2 ahead-right
(yaw 90) whose destination names the film "in001002.hnm" and the texts
GUIDE, CLE and NOBODY (no such entity); the door (click) ahead (yaw 0); a
move to view 9, which does not exist (yaw 180); and last a move to view 3
whose zone has no points (it contains every direction, so it is picked
only where no other zone is). View 2 (cube "in0102.hnm"): a move back to
view 1 behind (yaw 270), a turning destination with its own angles. View 3
shares view 2's cube file name; its one zone, a move back to view 1 with
no destination, lies behind and 30 degrees down (yaw 270, pitch 30). The coordinate table places views 1 and 2
but not 3.

Place animations in view 3: the character GUIDE (click kind 4, clicked
only) and over it the object CLE (click kind 1, taken), each a face bank
whose one entry covers the middle of all six faces.

Transition banks, plain banks of two sprites with stored positions:
GUID001002.spr and CLEF001002.spr in "spf/SPF640/inter" (a 640 warp
resolution): sprite k of GUID is a 16x8 rectangle at (10 + 20k, 20), of
CLEF a 4x4 square at (100, 50 + 10k).

Nothing here is taken from a real game: every byte is made up.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'g2world'))
import g2music  # noqa: E402
import g2world  # noqa: E402
import g3spr  # noqa: E402

WAM = 'interdim.wam'
FOLDER = 'inter'
CUBES = {1: 'in0101.hnm', 2: 'in0102.hnm', 3: 'in0102.hnm'}
FILM = 'in001002.hnm'
MOVE, CLICK = 1, 3
SPRITE_VIEW = 3


def zone_without_points(kind, value):
    return g2world.chunk(5, struct.pack('<ii', kind, value))


def entity(entity_name, stem, kind, click):
    """An entity with one animation state in view 3: letter A, number 1,
    one frame shown from frame 0, visible, playing, click kind `click`."""
    name = g2world.name
    out = g2world.chunk(14, name(entity_name, 16) + name(stem, 4) + struct.pack('<i', 0) + name(entity_name, 16)
                        + struct.pack('<i', kind))
    values = (ord('A'), 1, SPRITE_VIEW, 0, 0, 0, click, 0, 0, 0, 1, 1)
    return out + g2world.chunk(15, struct.pack('<12i', *values))


def face_bank(colour):
    """One entry of six 64x64 squares, each over its face's centre
    (texels 224 to 287)."""
    square = (g3spr.rectangle(64, 64, colour), (-224, -224))
    return g3spr.face_bank(632, [[square] * 6], magic=b'SPWZELK ')


def ambient(number, label, position, sound):
    """An ambient object named `label` (tools/g2world's record)."""
    body = bytearray(g2music.ambient(number, position, 1000.0, (100, 0, 0, 0), [sound]))
    body[4:20] = g2world.name(label, 16)
    return bytes(body)


def world():
    chunk = g2world.chunk
    name = g2world.name
    out = g2world.header()
    out += entity('GUIDE', 'GUID', 1, click=4)
    out += entity('CLE', 'CLEF', 2, click=1)
    out += chunk(11, ambient(1, 'vent', (10.0, 0.0, 0.0), 'vent.apc'))
    out += chunk(11, ambient(2, 'cloche', (0.0, 0.0, 10.0), 'cloche.apc'))
    out += chunk(11, ambient(3, 'vent', (0.0, 5.0, 0.0), 'vent.apc'))
    out += chunk(2, name('INTERDIM', 16) + struct.pack('<i', 1))
    out += g2world.view(CUBES[1], 1,
                        [g2world.zone(MOVE, 2, None, 90.0), g2world.zone(CLICK, 0, 'PORTE', 0.0),
                         g2world.zone(MOVE, 9, None, 180.0), zone_without_points(MOVE, 3)],
                        [g2world.destination(FILM, 2, ['GUIDE', 'CLE', 'NOBODY'])],
                        sounds=[(1, 0, 0, 0), (2, 0, 0, 0), (3, 0, 0, 0), (7, 0, 0, 0)])
    out += g2world.view(CUBES[2], 2, [g2world.zone(MOVE, 1, None, 270.0)],
                        [g2world.destination('', 1, flag=1, turn=(math.radians(270.0), 0.0), arrive=(math.radians(45.0), 0.0))])
    out += g2world.view(CUBES[3], 3, [g2world.zone(MOVE, 1, None, 270.0, 30.0)], [])
    return out + chunk(1, b'')


def coord_txt():
    return g2world.crlf(['// positions of the inter-dimension place', '[PersoList]', '[EndPersoList]', '[WarpList]',
                         'Warp1 1 2 3', 'Warp2 -40.5 0 8', '[EndWarpList]'])


def transition_bank(size, positions):
    width, height = size
    return g3spr.bank(120, [(g3spr.rectangle(width, height, 9 + k), (0, 0)) for k in range(len(positions))],
                      positions=positions)


def files(cube):
    """The world's files by path; `cube` is the cube film written for every view."""
    out = {
        'Datas/wam/' + WAM: world(),
        'Datas/scenar/Coordinterdim.txt': coord_txt(),
        'Datas/hnmtraj/HNM640/%s/%s' % (FOLDER, FILM): cube,
        'Datas/spf/SPF640/%s/GUID001002.spr' % FOLDER: transition_bank((16, 8), [(10, 20), (30, 20)]),
        'Datas/spf/SPF640/%s/CLEF001002.spr' % FOLDER: transition_bank((4, 4), [(100, 50), (100, 60)]),
    }
    for stem, colour in (('GUID', 40), ('CLEF', 60)):
        out['Datas/spw/spw512/%s/%sA1%03d000.SPW' % (FOLDER, stem, SPRITE_VIEW)] = face_bank(colour)
    for name in set(CUBES.values()):
        out['Datas/warp/Warp512/%s/%s' % (FOLDER, name)] = cube
    return out

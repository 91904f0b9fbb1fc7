#!/usr/bin/env python3
"""The market in the places variant: "mmarchd.wam" is the screens variant's
world with views 1 to 5, 8, 9 and 11 to 13 (the first cube, no zones) and
the guard "MMA_GARDE" added, five character animations (A1 to
A5, each 4 frames, the first shown) in each of views 1, 2, 4, 5 and 11,
whose slots the guard's states wait for; the stone "MMA_PIERRE" as an
object, the stall's click zone "MMA_ZONE_PIERRE", and the stone thief's
banks "spr/PierreVoleur640.spr", "PierreVoleur800.spr" and
"PierreVoleur1024.spr" (40 sprites of 32x24 each, kind 120).

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import struct

import g2world
import g3anims
import g3spr

WAM = 'mmarchd.wam'
FOLDER = 'Datas/spw/spw512/hoggar/'
GUARD = 'MMA_GARDE'
STEM = 'GARD'
VIEWS = [1, 2, 4, 5, 11]
ANIMS = 5
# weight, pause, click kind 1, -, first frame 0, end 0, shown (the first
# only), one frame at a time.
def values(number):
    return (0, 0, 1, 0, 0, 0, 1 if number == 1 else 0, 1)


def entity_chunks():
    out = g2world.entity(GUARD, STEM, 1, GUARD, [])
    for view in VIEWS:
        for number in range(1, ANIMS + 1):
            out += g2world.chunk(15, struct.pack('<12i', ord('A'), number, view, 0, *values(number)))
    return out


def thief_bank():
    return g3spr.bank(120, [(g3spr.rectangle(32, 24, 10 + k), (0, 0)) for k in range(40)])


# The views the puzzle is played in (views 1 and 2 are the base world's).
PLACE_VIEWS = [1, 2, 3, 4, 5, 8, 9, 11, 12, 13]


def add_files(out, world):
    world.CHARACTERS = world.CHARACTERS + [GUARD]
    world.OBJECTS = world.OBJECTS + ['MMA_PIERRE,0']
    world.ZONES = world.ZONES + ['MMA_ZONE_PIERRE']
    out['Datas/scenar/defnames.con'] = world.defnames()
    base = out['Datas/wam/' + world.WAM]
    # The entities go right after the header; the place's views (the base
    # world's first cube, no zones) before the closing chunk.
    views = b''.join(g2world.view(world.CUBES[1], view, [], []) for view in PLACE_VIEWS if view not in world.CUBES)
    out['Datas/wam/' + WAM] = base[:32] + entity_chunks() + base[32:-8] + views + base[-8:]
    for view in VIEWS:
        for number in range(1, ANIMS + 1):
            out[FOLDER + g2world.spw_name(STEM, 'A', number, view, 0)] = g3anims.face_bank(4, 20 * number, (40 * number, 100))
    for width in (640, 800, 1024):
        out['Datas/spr/PierreVoleur%d.spr' % width] = thief_bank()

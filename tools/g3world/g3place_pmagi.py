#!/usr/bin/env python3
"""The magic palace in the places variant: "pmagi.wam" is the screens
variant's world with views 10, 11, 12, 111 and 112 (the first cube, no
zones) and the states of the palace's puzzle objects added, each
an object whose frame table the hooks fill (value 11 = 2), shown and
clickable, with a bank of made-up frames in "Datas/spw/spw512/hoggar":

  view 10:  PMA_ETOILESLIGHT (43 frames, the stars), PMA_LIENSLIGHT (105
            frames, the links between them);
  view 11:  PMA_TT11 to PMA_TT44 (the chest of drawers) and PMA_TT51 to
            PMA_TT54 (the fifth row), two frames each (closed, open);
  view 111: PMA_TR11 to PMA_TR44 (the pull-buttons, two frames each),
            PMA_PLACARD01 (13 frames), PMA_TIRETTE and PMA_LAMPE (10 each).

The definitions gain those objects, the drawers' clues PMA_INDICE1 to 4,
PMA_CHIFFON, and the click zones PMA_ZONE_ETOILE00 to 42 and PMA_ZONE_TT51
to 54.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import struct

import g2world
import g3anims

WAM = 'pmagi.wam'
FOLDER = 'Datas/spw/spw512/hoggar/'
# A frame-table object: weight, pause, click kind 1, -, first frame 0, end
# 0, shown, frame table.
TABLE_VALUES = (0, 0, 1, 0, 0, 0, 1, 2)


def grid(stem, rows=4):
    return ['%s%d%d' % (stem, r, c) for r in range(1, rows + 1) for c in range(1, 5)]


# (definitions name, view, frames)
PUZZLE_OBJECTS = (
    [('PMA_ETOILESLIGHT', 10, 43), ('PMA_LIENSLIGHT', 10, 105)]
    + [(name, 11, 2) for name in grid('PMA_TT', 4) + ['PMA_TT5%d' % n for n in range(1, 5)]]
    + [(name, 111, 2) for name in grid('PMA_TR', 4)]
    + [('PMA_PLACARD01', 111, 13), ('PMA_TIRETTE', 111, 10), ('PMA_LAMPE', 111, 10)]
)
OTHER_OBJECTS = ['PMA_INDICE%d' % n for n in range(1, 5)] + ['PMA_CHIFFON']
ZONES = ['PMA_ZONE_ETOILE%02d' % k for k in range(43)] + ['PMA_ZONE_TT5%d' % n for n in range(1, 5)]


def stem_of(index):
    return 'P%03d' % index


def entity_chunks():
    out = b''
    for index, (name, view, _frames) in enumerate(PUZZLE_OBJECTS):
        out += g2world.entity(name[:16], stem_of(index), 2, name, [])
        out += g2world.chunk(15, struct.pack('<12i', ord('A'), 1, view, 0, *TABLE_VALUES))
    return out


# The views the puzzle is played in (views 1 and 2 are the base world's).
PLACE_VIEWS = [10, 11, 12, 111, 112]


def add_files(out, world):
    known = {entry.split(',')[0] for entry in world.OBJECTS}
    names = [name for name, _view, _frames in PUZZLE_OBJECTS] + OTHER_OBJECTS
    world.OBJECTS = world.OBJECTS + ['%s,0' % name for name in names if name not in known]
    world.ZONES = world.ZONES + ZONES
    out['Datas/scenar/defnames.con'] = world.defnames()
    base = out['Datas/wam/' + world.WAM]
    # The entities go right after the header; the place's views (the base
    # world's first cube, no zones) before the closing chunk.
    views = b''.join(g2world.view(world.CUBES[1], view, [], []) for view in PLACE_VIEWS if view not in world.CUBES)
    out['Datas/wam/' + WAM] = base[:32] + entity_chunks() + base[32:-8] + views + base[-8:]
    for index, (_name, view, frames) in enumerate(PUZZLE_OBJECTS):
        out[FOLDER + g2world.spw_name(stem_of(index), 'A', 1, view, 0)] = g3anims.face_bank(frames, 1 + index % 100, (0, 0))

#!/usr/bin/env python3
"""The corridor of doors in the places variant: "couloir.wam", whose views
15, 17, 18 and 20 each hold a left and a right door, the door objects
"COU_PORTE" + view + side (G left, D right) in the definitions, and one
animation state per door in its view: a two-frame bank shown through its
frame table until the door opens.

`place_world` and `add_names` are shared by the other place modules of
this branch (rhea, jardin, interdim, tourmagi): a world file of views that
all show the first cube of world 1, with entities whose states are twelve
32-bit values as g3anims describes them.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import struct

import g2world
import g3anims

CUBE = 'hg0101.hnm'  # world 1's first cube, written by g3world
SPW = 'Datas/spw/spw512/hoggar/'
VIEWS = [15, 17, 18, 20]
DOOR_VIEWS = {15: 'GD', 17: 'GD', 18: 'GD', 20: 'GD'}
# Values 4..11 of a state: weight, pause range, click kind, unused, first
# frame, end, shown without a record, play mode (1 one frame, else the
# frame table).
SHOWN_TABLE = (0, 0, 0, 0, 0, 0, 1, 2)
SHOWN_PLAYING = (0, 0, 1, 0, 0, 0, 1, 1)
HIDDEN_PLAYING = (0, 0, 1, 0, 0, 0, 0, 1)


def state_chunk(letter, number, view, values):
    return g2world.chunk(15, struct.pack('<12i', ord(letter), number, view, 0, *values))


def place_world(place_name, views, entities):
    """`views`: view numbers (each may be (number, zones)); `entities`:
    (name, stem, kind, definitions name, [(letter, number, view, values)])."""
    out = g2world.header()
    for name, stem, kind, def_name, states in entities:
        # The long form of the entity record: a 32-byte definitions name
        # ("BAG_SOLDAT_PIERRE" does not fit in 16).
        out += g2world.chunk(14, g2world.name(name, 16) + g2world.name(stem, 4) + struct.pack('<i', 0)
                             + g2world.name(def_name, 32) + struct.pack('<i', kind))
        for letter, number, view, values in states:
            out += state_chunk(letter, number, view, values)
    out += g2world.chunk(2, g2world.name(place_name.upper(), 16) + struct.pack('<i', 1))
    for view in views:
        number, zones = view if isinstance(view, tuple) else (view, [])
        out += g2world.view(CUBE, number, zones, [])
    return out + g2world.chunk(1, b'')


def banks(entities, frames=2, colour=40):
    """A bank for every state of the entities, by path."""
    out = {}
    for k, (_name, stem, _kind, _def, states) in enumerate(entities):
        for letter, number, view, _values in states:
            out[SPW + g2world.spw_name(stem, letter, number, view, 0)] = g3anims.face_bank(frames, colour + 4 * k, (20, 20))
    return out


def add_names(out, world, objects=(), characters=(), variables=(), subjects=()):
    """Adds names to the definitions (objects numbered after the last one)
    and writes them again."""
    known = {entry.split(',')[0] for entry in world.OBJECTS}
    first = len(world.OBJECTS)
    world.OBJECTS = world.OBJECTS + ['%s,%d' % (name, first + k) for k, name in enumerate(n for n in objects if n not in known)]
    world.CHARACTERS = world.CHARACTERS + [c for c in characters if c not in world.CHARACTERS]
    world.WORLD_VARIABLES = world.WORLD_VARIABLES + [v for v in variables if v not in world.WORLD_VARIABLES]
    numbered = len(world.SUBJECTS) + 1
    world.SUBJECTS = world.SUBJECTS + ['%s,%d' % (s, numbered + k) for k, s in enumerate(subjects)]
    out['Datas/scenar/defnames.con'] = world.defnames()


def doors():
    out = []
    for view, sides in DOOR_VIEWS.items():
        for side in sides:
            name = 'COU_PORTE%d%s' % (view, side)
            out.append((name, 'C%d%s' % (view, side), 2, name, [('A', 1, view, SHOWN_TABLE)]))
    return out


def add_files(out, world):
    entities = doors()
    add_names(out, world, objects=[e[3] for e in entities])
    out['Datas/wam/couloir.wam'] = place_world('couloir', VIEWS, entities)
    out.update(banks(entities))

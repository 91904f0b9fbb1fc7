#!/usr/bin/env python3
"""Pieces shared by the place worlds of the land of the dead, the desert's
spinning top and the star wheel (`--variant places --place ldmorts|hoggar|
cfuner`): the names added to the definitions, and a world file whose views
hold only object animations of one shared bank.

Every animation of a place world is an object entity (kind 2) with one
state in one view; its twelve values are those of g3anims.py (0 letter 'A',
1 number 1, 2 view, 3 zero, 4 weight, 5 pause range 0, 6 click kind, 7 0,
8 first frame, 9 end, 10 shown, 11 mode: 1 one frame at a time, 2 the frame
table). All entities share the sprite stem "PLCE", so each view has one bank
"PLCEA1{view}000.SPW" in "Datas/spw/spw512/hoggar" (the new game's world):
FRAMES frames, frame k an 8x8 square of palette index 1 + k % 200 at the
top left of face 0. The definitions name is written on 32 bytes.

Nothing here is taken from a real game.
"""
import struct

import g2world
import g3spr

STEM = 'PLCE'
FRAMES = 160
FOLDER = 'Datas/spw/spw512/hoggar/'
ONE_FRAME, FRAME_TABLE = 1, 2


def add_names(out, world, objects=(), characters=(), subjects=(), variables=()):
    """Adds definitions names and writes the definitions again."""
    world.OBJECTS = world.OBJECTS + ['%s,0' % name for name in objects]
    world.CHARACTERS = world.CHARACTERS + list(characters)
    world.SUBJECTS = world.SUBJECTS + list(subjects)
    world.WORLD_VARIABLES = world.WORLD_VARIABLES + list(variables)
    out['Datas/scenar/defnames.con'] = world.defnames()


def slot(def_name, mode=FRAME_TABLE, shown=1, click=0, end=0):
    """One object animation: (definitions name, values 4 to 11)."""
    return (def_name, (0, 0, click, 0, 0, end, shown, mode))


def entity(entity_name, def_name, view, values):
    body = g2world.name(entity_name, 16) + g2world.name(STEM, 4) + struct.pack('<i', 0) + g2world.name(def_name, 32)
    out = g2world.chunk(14, body + struct.pack('<i', 2))
    return out + g2world.chunk(15, struct.pack('<12i', ord('A'), 1, view, 0, *values))


def bank():
    entries = [[(g3spr.rectangle(8, 8, 1 + k % 200), (0, 0)), None, None, None, None, None] for k in range(FRAMES)]
    return g3spr.face_bank(120, entries, magic=b'SPWZELK ')


def add_place(out, world, place, views):
    """Writes "Datas/wam/{place}": `views` maps each view number to its
    slots, in load order; every view shows the first cube."""
    wam = g2world.header()
    for view, slots in sorted(views.items()):
        for k, (def_name, values) in enumerate(slots):
            wam += entity('P%03d_%02d' % (view, k), def_name, view, values)
    wam += g2world.chunk(2, g2world.name('HOGGAR', 16) + struct.pack('<i', 1))
    for view in sorted(views):
        wam += g2world.view(world.CUBES[1], view, [], [])
    out['Datas/wam/' + place] = wam + g2world.chunk(1, b'')
    data = bank()
    for view in views:
        out[FOLDER + g2world.spw_name(STEM, 'A', 1, view, 0)] = data

#!/usr/bin/env python3
"""The prehistoric place in the places variant: "Datas/wam/paleo.wam" is a
world file of its own whose views hold the animations its four puzzles and
its river look for (their banks in "Datas/spw/spw512/hoggar", the world
the new game stays in):

  view 1, 2: the five wolves (playing, 2 frames) and their fight and
    submission animations (stopped, frame table);
  view 3: nothing (a view no paleo hook runs in);
  view 4: the deer, the aurochs, the horse and the ibex, the first four
    slots, stopped at frame 0;
  view 5: the four hearts (frame table, no frame listed);
  view 22: the bear (two states of one frame, playing, so that its second
    slot stays at frame 0) and its splash (2 frames, stopped);
  view 25: the same with a salmon (2 frames, stopped);
  view 26: the tiger, stopped at frame 86 (the first frame of its spot).

It adds to the definitions the place's objects, characters and zones, and
to "spr/" the spear, spear-thrower and stone banks for widths 640, 800 and
1024 (sprite n: a 4x4 square of index 10 + n).

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import struct

import g2world
import g3anims
import g3spr

CHARACTERS = ['PAL_OURS', 'PAL_TIGRE']
ANIMALS = ['PAL_CERF', 'PAL_AVROCH', 'PAL_CHEVAL', 'PAL_BOUQUETIN']
HEARTS = ['PAL_COEUR_CERF', 'PAL_COEUR_AVROCH', 'PAL_COEUR_CHEVAL', 'PAL_COEUR_BOUQUETIN']
WOLVES = ['BLANC', 'GRIS', 'NOIR', 'MARRON', 'JAUNE']
WOLF_ANIMS = ['PAL_%s_%s' % (w, a) for w in WOLVES for a in ('COMBAT_G', 'COMBAT_D', 'SOUMIS_G', 'SOUMIS_D')]
RIVER = ['PAL_GERBEOURS', 'PAL_GERBEOURS2', 'PAL_FLYINGSALMON', 'PAL_FLYINGSALMON2']
OBJECTS = (['PAL_LANCE', 'PAL_CAILLOU'] + ANIMALS + HEARTS + ['PAL_LOUP_' + w for w in WOLVES] + WOLF_ANIMS + RIVER)
ZONES = (['PAL_ZONE_LANCE%d' % k for k in range(1, 6)] + ['PAL_ZONE_LANCER', 'PAL_ZLCOMBAT', 'PAL_ZFEU', 'PAL_ZAIR', 'PAL_ZEAU',
         'PAL_ZTERRE'] + ['PAL_ZL' + w for w in WOLVES])
VIEWS = [1, 2, 3, 4, 5, 22, 25, 26]
FOLDER = 'Datas/spw/spw512/hoggar/'
TIGER_FRAME = 86

# State values 4..11: weight, pause, click kind, unused, first frame, end,
# shown, mode (1 plays its frames, 0 stays on its first frame and shows
# its frame table).
PLAYING = (0, 0, 1, 0, 0, 0, 1, 1)
STOPPED = (0, 0, 1, 0, 0, 0, 1, 0)


def entities():
    """(entity, stem, kind, definitions name, [(number, view, values,
    frames)]) in the world file's order: the animals first, so that they are
    the first four slots of view 4."""
    out = []
    for k, animal in enumerate(ANIMALS):
        out.append((animal, 'AN%02d' % k, 2, animal, [(1, 4, STOPPED, 2)]))
    for k, wolf in enumerate(WOLVES):
        out.append(('PAL_LOUP_' + wolf, 'WL%02d' % k, 2, 'PAL_LOUP_' + wolf, [(1, 1, PLAYING, 2), (1, 2, PLAYING, 2)]))
    for k, anim in enumerate(WOLF_ANIMS):
        out.append((anim, 'WA%02d' % k, 2, anim, [(1, 2, STOPPED, 2)]))
    for k, heart in enumerate(HEARTS):
        out.append((heart, 'HT%02d' % k, 2, heart, [(1, 5, STOPPED, 4)]))
    out.append(('PAL_OURS', 'OURS', 1, 'PAL_OURS', [(1, 22, PLAYING, 1), (2, 22, PLAYING, 1), (1, 25, PLAYING, 1),
                                                    (2, 25, PLAYING, 1)]))
    out.append(('PAL_GERBEOURS', 'GERB', 2, 'PAL_GERBEOURS', [(1, 22, STOPPED, 2), (1, 25, STOPPED, 2)]))
    out.append(('PAL_FLYINGSALMON', 'SAUM', 2, 'PAL_FLYINGSALMON', [(1, 25, STOPPED, 2)]))
    tiger = (0, 0, 1, 0, TIGER_FRAME, 0, 1, 0)
    out.append(('PAL_TIGRE', 'TIGR', 1, 'PAL_TIGRE', [(1, 26, tiger, 200)]))
    return out


def entity_chunk(entity_name, stem, kind, def_name, ids):
    """The entity with its definitions id written in: the name field holds
    15 bytes, so that a longer name is left empty (a cut one could name
    another entry) and the id stands."""
    field = def_name if len(def_name) <= 15 else ''
    return g2world.chunk(14, g2world.name(entity_name[:15], 16) + g2world.name(stem, 4) + struct.pack('<i', ids[def_name])
                         + g2world.name(field, 16) + struct.pack('<i', kind))


def paleo_world(cube, ids):
    """`ids`: the definitions id of each entity's name."""
    out = g2world.header()
    for name, stem, kind, def_name, states in entities():
        out += entity_chunk(name, stem, kind, def_name, ids)
        for number, view, values, _frames in states:
            out += g2world.chunk(15, struct.pack('<12i', ord('A'), number, view, 0, *values))
    out += g2world.chunk(2, g2world.name('PALEO', 16) + struct.pack('<i', 1))
    for view in VIEWS:
        out += g2world.view(cube, view, [], [])
    return out + g2world.chunk(1, b'')


def banks():
    out = {}
    for name, stem, _kind, _def, states in entities():
        for k, (number, view, _values, frames) in enumerate(states):
            out[FOLDER + g2world.spw_name(stem, 'A', number, view, 0)] = g3anims.face_bank(frames, 10 + k, (8 * k, 8 * k))
    return out


def sprite_bank(count):
    return g3spr.bank(120, [(g3spr.rectangle(4, 4, 10 + n), (0, 0)) for n in range(count)])


def add_files(out, world):
    """Changes the installation's files by path; `world` is g3world."""
    world.CHARACTERS = world.CHARACTERS + CHARACTERS
    world.OBJECTS = world.OBJECTS + ['%s,0' % name for name in OBJECTS]
    world.ZONES = world.ZONES + ZONES
    out['Datas/scenar/defnames.con'] = world.defnames()
    ids = {entry.split(',')[0]: k for k, entry in enumerate(world.OBJECTS)}
    ids.update({entry: k for k, entry in enumerate(world.CHARACTERS)})
    out['Datas/wam/paleo.wam'] = paleo_world(world.CUBES[1], ids)
    out.update(banks())
    for stem, ext, count in (('Lance', 'spr', 26), ('propulseur', 'SPR', 26), ('CaillouTigre', 'SPR', 21)):
        for width in (640, 800):
            out['Datas/spr/%s%d.spr' % (stem, width)] = sprite_bank(count)
        out['Datas/spr/%s1024.%s' % (stem, ext)] = sprite_bank(count)

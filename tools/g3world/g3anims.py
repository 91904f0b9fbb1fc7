#!/usr/bin/env python3
"""Place animations of the synthetic game 3: entities whose states belong
to view 7 (a view with no cube and no zones, reached only by the tests),
each state a record of twelve 32-bit values as game 3 reads them:

  0 letter, 1 animation number, 2 view, 3 third number of the sprite name,
  4 weight (0: 100), 5 range of the random pause (0: none), 6 click kind,
  7 not used by game 3, 8 first frame, 9 end (0: the bank's count, -1: once),
  10 shown without a script record, 11 1 = one frame, else the frame table.

Their banks are cube-face banks ("SPWZELK ", kind 120, both depths) in
"Datas/spw/spw512/hoggar": frame k of a bank shows, on face 0 only, a 16x8
rectangle of palette index `colour + k` whose top left corner is at texel
(x0 + 8k, y0) (the hot spot is minus that corner).

  GUIDE (character 1): "GDANA1007000" weight 30, pause range 0, shown,
    clickable 1, 4 frames; "GDANA2007000" weight 70, hidden, 3 frames.
  LAMPE (object 2): "LAMPA1007000", frame table (value 11 = 2), shown,
    clickable 1, 5 frames.
  PORTE (click zone 1): "PORTA1007000", one frame at a time, shown,
    clickable 3, value 9 = -1 (plays once), 2 frames.
  CLE (object 1): "CLEFA1007000", whose bank is missing.

The hostile variant adds a state of view 7 whose bank lies about its count
(100,000 entries in a file of a few bytes) and one whose bank is cut inside
its first face sprite.

Nothing here is taken from a real game: every byte is made up.
"""
import struct

import g2world
import g3spr

VIEW = 7
WORLD = 'hoggar'
FOLDER = 'Datas/spw/spw512/%s/' % WORLD

# (entity, stem, kind, definitions name, [(letter, number, values 4..11,
# frames, colour, corner)]); a frame count of None writes no bank.
ENTITIES = [
    ('GUIDE7', 'GDAN', 1, 'GUIDE', [
        ('A', 1, (30, 0, 1, 0, 0, 0, 1, 1), 4, 40, (100, 50)),
        ('A', 2, (70, 0, 1, 0, 0, 0, 0, 1), 3, 60, (100, 50)),
    ]),
    ('LAMPE7', 'LAMP', 2, 'LAMPE', [
        ('A', 1, (0, 0, 1, 0, 0, 0, 1, 2), 5, 80, (200, 300)),
    ]),
    ('PORTE7', 'PORT', 3, 'PORTE', [
        ('A', 1, (0, 0, 3, 0, 0, -1, 1, 1), 2, 100, (10, 10)),
    ]),
    ('CLE7', 'CLEF', 2, 'CLE', [
        ('A', 1, (0, 0, 1, 0, 0, 0, 1, 1), None, 0, (0, 0)),
    ]),
]
HOSTILE = [
    ('MENTEUR7', 'MENT', 1, 'SCARABEE', [
        ('A', 1, (0, 0, 1, 0, 0, 0, 1, 1), 1, 120, (0, 0)),
    ]),
    ('COUPE7', 'COUP', 1, 'PERSONNE', [
        ('A', 1, (0, 0, 1, 0, 0, 0, 1, 1), 2, 140, (0, 0)),
    ]),
]


def state_chunk(letter, number, values):
    return g2world.chunk(15, struct.pack('<12i', ord(letter), number, VIEW, 0, *values))


def entity_chunks(variant):
    """The world file's entity chunks of view 7."""
    out = b''
    for name, stem, kind, def_name, states in ENTITIES + (HOSTILE if variant == 'hostile' else []):
        out += g2world.entity(name, stem, kind, def_name, [])
        for letter, number, values, _frames, _colour, _corner in states:
            out += state_chunk(letter, number, values)
    return out


def face_bank(frames, colour, corner):
    """Frame k: on face 0 a 16x8 rectangle at (x0 + 8k, y0); faces 1 to 5
    empty."""
    entries = []
    for k in range(frames):
        hot = (-(corner[0] + 8 * k), -corner[1])
        entries.append([(g3spr.rectangle(16, 8, colour + k), hot), None, None, None, None, None])
    return g3spr.face_bank(120, entries, magic=b'SPWZELK ')


def lying(data):
    """The bank with its count (after the flags and the 4-byte palette)
    raised to 100,000 entries."""
    data = bytearray(data)
    struct.pack_into('<I', data, 8 + 4 + 1024, 100000)
    return bytes(data)


def files(variant):
    """The banks of view 7, by path."""
    out = {}
    for _name, stem, _kind, _def, states in ENTITIES:
        for letter, number, _values, frames, colour, corner in states:
            if frames is not None:
                out[FOLDER + g2world.spw_name(stem, letter, number, VIEW, 0)] = face_bank(frames, colour, corner)
    if variant == 'hostile':
        (_n, liar, _k, _d, [(letter, number, _v, frames, colour, corner)]), \
            (_n2, cut, _k2, _d2, [(letter2, number2, _v2, frames2, colour2, corner2)]) = HOSTILE
        out[FOLDER + g2world.spw_name(liar, letter, number, VIEW, 0)] = lying(face_bank(frames, colour, corner))
        whole = face_bank(frames2, colour2, corner2)
        out[FOLDER + g2world.spw_name(cut, letter2, number2, VIEW, 0)] = whole[:8 + 4 + 1024 + 4 + 8 + 24 + 20]
    return out

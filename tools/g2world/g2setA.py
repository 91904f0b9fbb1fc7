"""More set pieces of the synthetic game-2 installation (g2world.py
--variant puzzles, through g2puzzles.py): the turtles and the engraved ring,
the statue room, the labyrinth of souls, the skull niche and the mandalas.

- "salletortue.wam": views 40 to 64 ("ch040.hnm" ...) with the turtles'
  zones "TORTUE_GAUCHE" (behind) and "TORTUE_DROITE" (ahead) and the ring
  "ANNEAU_GRAVE", 30 frames, still; in view 63 the ring's state ends at 1,
  so that it plays no frame; view 65 lies outside the turtles' views;
- the statue room, views 1 to 7 of "miniature.wam": "FIGURINE1" to
  "FIGURINE5" and "OB_FIG6HERBE", one state each a view (nine frames, one a
  floor spot) and in view 7 their on-target state (number 2); view 6 holds
  the floor zones "SOL_FIGUR1" to "SOL_FIGUR6" and "SOL_FIGUR" without a
  spot;
- "labysol.wam" (views 1 to 30) and "labyplaf.wam" (views 31 to 61) of the
  labyrinth ("la001.hnm" ...): the souls "1a" to "1d" (owners "AME1" to
  "AME4"), each with a state of every kind the patterns know (letter 'A',
  numbers 3/510, 2/510, 1/509, 2/509 and 1/510), one of letter 'a' and one
  of letter 'B'; a sprite of 12 frames each;
- "puit.wam": the skull niche, views 40 to 42 ("ir040.hnm" ...), the
  niche's sprite "CRANE_SPRITE" (seven frames, drawn from its frame
  table) and, in view 42, the zone "CRANE_ZONE" ahead and another behind;
- "planetes.wam": view 10 ("ti010.hnm") with the six mandala zones and
  "zone_cha", which differs from "ZONE_CHA" in case only.

Nothing here is taken from a real game.
"""

import g2sprites

FIGURINES = ['FIGURINE%d' % n for n in range(1, 6)]
SOULS = ['AME%d' % n for n in range(1, 5)]
STATUE_OBJECTS = ['OB_FIG%dHERBE' % n for n in range(1, 7)]
SKULLS = ['CRANE_CROIX', 'CRANE_RUCHE', 'CRANE_PUIT', 'CRANE_CHAPELLE', 'CRANE_W18']
MANDALAS = ['MANDALA_BATEAU_IR', 'MANDALA_BATEAU_CH', 'MANDALA_BATEAU_YU', 'MANDALA_IRLANDE', 'MANDALA_CHINE',
            'MANDALA_YUCATAN']
MANDALA_ZONES = ['ZONE_IRB', 'ZONE_CHB', 'ZONE_YUB', 'ZONE_IRA', 'ZONE_CHA', 'ZONE_YUA']
SPOTS = ['SOL_FIGUR%d' % n for n in range(1, 7)]

CHARACTERS = FIGURINES + SOULS
# Statue i's hand sprite is 60 + i, skull k's 70 + k, mandala k's 80 + k.
OBJECTS = (['ANNEAU_GRAVE,0', 'CRANE_SPRITE,0'] + ['%s,%d' % (o, 61 + k) for k, o in enumerate(STATUE_OBJECTS)]
           + ['%s,%d' % (o, 70 + k) for k, o in enumerate(SKULLS)] + ['%s,%d' % (o, 80 + k) for k, o in enumerate(MANDALAS)])
VARIABLES = (['pos_statue%d' % n for n in range(1, 7)] + ['etat5statues', 'NbMandalaPosed']
             + ['OrdreMandala%d' % n for n in range(1, 7)])
ZONES = ['TORTUE_GAUCHE', 'TORTUE_DROITE', 'CRANE_ZONE', 'SOL_FIGUR'] + SPOTS + MANDALA_ZONES

TURTLE_VIEWS = list(range(40, 65))
RING_FRAMES = 30
NO_FRAME_VIEW = 63
STATUE_FRAMES = 9
# The kinds of soul states the patterns know: (first, second) numbers.
SOUL_KINDS = [(3, 510), (2, 510), (1, 509), (2, 509), (1, 510)]
SOUL_FRAMES = 12
SKULL_VIEWS = [40, 41, 42]
# The sounds they start: the skull laid (7), a statue put down (202), the
# ring turning (218), a soul appearing (220) and vanishing (221), a mandala
# laid (400).
SOUNDS = [7, 202, 218, 220, 221, 400]


def sections(lists):
    characters, objects, subjects, variables, zones = lists
    return [characters + CHARACTERS, objects + OBJECTS, subjects, variables + VARIABLES, zones + ZONES]


def floor_zones(w, view):
    """The statue room's floor spots, in view 6 only, spaced from the left."""
    if view != 6:
        return []
    return [w.zone(w.CLICK, 0, name, 120.0 + 20.0 * k, 30.0, 9.0) for k, name in enumerate(SPOTS + ['SOL_FIGUR'])]


def statue_entities(w):
    """Statue i stands in every view of the room; in view 7 it has its
    on-target state too."""
    out = b''
    for k, name in enumerate(FIGURINES + ['OB_FIG6HERBE']):
        kind = 2 if name.startswith('OB_') else 1
        states = [('A', 1, v, 0, '', 0, 0, 1, 1) for v in range(1, 8)] + [('A', 2, 7, 0, '', 0, 0, 1, 1)]
        out += w.entity(name[:16], 'FG%02d' % k, kind, name, states)
    return out


def statue_sprites(w):
    out = {}
    for k in range(6):
        for v in range(1, 8):
            out[w.spw_name('FG%02d' % k, 'A', 1, v, 0)] = g2sprites.blinking(2, 20 + 40 * k, 100, STATUE_FRAMES, 100 + 10 * k)
        out[w.spw_name('FG%02d' % k, 'A', 2, 7, 0)] = g2sprites.blinking(2, 20 + 40 * k, 200, 4, 160)
    return out


def _wam(w, place, views, entities=b''):
    return w.header() + entities + w.chunk(2, w.name(place, 16) + b'\x01\0\0\0') + b''.join(views) + w.chunk(1, b'')


def _view(w, prefix, number, zones=()):
    return w.view('%s%03d.hnm' % (prefix, number), number, list(zones), [])


def worlds(w):
    turtle_zones = [w.zone(w.CLICK, 0, 'TORTUE_GAUCHE', 180.0), w.zone(w.CLICK, 0, 'TORTUE_DROITE', 0.0)]
    turtles = [_view(w, 'ch', v, turtle_zones + [w.zone(w.MOVE, v + 1, None, 90.0)]) for v in TURTLE_VIEWS + [65]]
    ring = [('A', 1, v, 0, '', 0, 1 if v == NO_FRAME_VIEW else 0, 1, 1) for v in TURTLE_VIEWS]
    soul_states = [('A', first, second, 0, '', 0, 0, 0, 1) for first, second in SOUL_KINDS]
    soul_states += [('a', 3, 510, 0, '', 0, 0, 0, 1), ('B', 3, 510, 0, '', 0, 0, 0, 1)]
    souls = b''.join(w.entity('1' + letter, 'AME' + letter.upper(), 1, owner, soul_states)
                     for letter, owner in zip('abcd', SOULS))
    skull_zones = [w.zone(w.CLICK, 0, 'CRANE_ZONE', 0.0), w.zone(w.CLICK, 0, 'TORTUE_GAUCHE', 180.0)]
    skull = [_view(w, 'ir', v, skull_zones if v == 42 else []) for v in SKULL_VIEWS]
    mandala_zones = [w.zone(w.CLICK, 0, name, 30.0 * k) for k, name in enumerate(MANDALA_ZONES + ['zone_cha'])]
    return {
        'salletortue.wam': _wam(w, 'TORTUES', turtles, w.entity('ANNEAU', 'ANNO', 2, 'ANNEAU_GRAVE', ring)),
        'labysol.wam': _wam(w, 'LABYSOL', [_view(w, 'la', v) for v in range(1, 31)], souls),
        'labyplaf.wam': _wam(w, 'LABYPLAF', [_view(w, 'la', v) for v in range(31, 62)], souls),
        'puit.wam': _wam(w, 'PUIT', skull, w.entity('CRANE', 'CRAN', 2, 'CRANE_SPRITE',
                                                    [('A', 1, v, 0, '', 0, 0, 1, 0) for v in SKULL_VIEWS])),
        'planetes.wam': _wam(w, 'PLANETES', [_view(w, 'ti', 10, mandala_zones)]),
    }


def view_names():
    names = ['ch%03d.hnm' % v for v in TURTLE_VIEWS + [65]] + ['la%03d.hnm' % v for v in range(1, 62)]
    return names + ['ir%03d.hnm' % v for v in SKULL_VIEWS] + ['ti010.hnm']


def animations(w):
    out = statue_sprites(w)
    for v in TURTLE_VIEWS:
        out[w.spw_name('ANNO', 'A', 1, v, 0)] = g2sprites.blinking(2, 200, 200, RING_FRAMES, 100)
    for letter in 'ABCD':
        for first, second in SOUL_KINDS:
            out[w.spw_name('AME' + letter, 'A', first, second, 0)] = g2sprites.blinking(2, 100, 300, SOUL_FRAMES, 120)
        # The state of letter 'a' never counts: it has no file (its name
        # would differ from the 'A' one in case only).
        out[w.spw_name('AME' + letter, 'B', 3, 510, 0)] = g2sprites.blinking(2, 100, 300, SOUL_FRAMES, 120)
    for v in SKULL_VIEWS:
        out[w.spw_name('CRAN', 'A', 1, v, 0)] = g2sprites.blinking(2, 300, 300, 7, 140)
    return out

#!/usr/bin/env python3
"""The garden in the places variant: "jardin.wam" with the soldiers' views
3 and 6, the bananas' view 19, the monkey's views 20 and 100 and the
houris' views 31 to 33. Animation states:

  BAG_SINGE (character): animations 1 and 2 in view 20, 3 and 4 in view
    100 (the first of each view shown);
  BAG_SOLDAT_TERRE: four animations in view 3, the fourth shown and
    playing (the pot appears when it has ended);
  BAG_SOLDAT_PIERRE: three animations in view 6, the third shown;
  BAG_REGIMEBANANE (object): animations 1 (the fall, hidden) and 2 (shown)
    in view 19.

Also the pole "BAG_PERCHE", the banana, the pot and the guard's stones
(objects), the other soldiers and the houris (characters), and the
variable "BAG_PUZZLESINGEOK" ("CLICOBJET" is one of the well-known ones).

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_couloir as place

VIEWS = [3, 6, 19, 20, 31, 32, 33, 100]
SHOWN, HIDDEN = place.SHOWN_PLAYING, place.HIDDEN_PLAYING
ENTITIES = [
    ('SINGE', 'SING', 1, 'BAG_SINGE', [('A', 1, 20, SHOWN), ('A', 2, 20, HIDDEN), ('A', 3, 100, SHOWN), ('A', 4, 100, HIDDEN)]),
    ('TERRE', 'TERR', 1, 'BAG_SOLDAT_TERRE', [('A', 1, 3, HIDDEN), ('A', 2, 3, HIDDEN), ('A', 3, 3, HIDDEN), ('A', 4, 3, SHOWN)]),
    ('PIERRE', 'PIER', 1, 'BAG_SOLDAT_PIERRE', [('A', 1, 6, HIDDEN), ('A', 2, 6, HIDDEN), ('A', 3, 6, SHOWN)]),
    ('REGIME', 'REGI', 2, 'BAG_REGIMEBANANE', [('A', 1, 19, HIDDEN), ('A', 2, 19, SHOWN)]),
]
CHARACTERS = ['BAG_SINGE', 'BAG_SOLDAT_TERRE', 'BAG_SOLDAT_PIERRE', 'BAG_SOLDAT_BOIS', 'BAG_HOURISBLEUE_DEDANS',
              'BAG_HOURISBLEUE_DEHORS', 'BAG_HOURISVERTE_DEDANS', 'BAG_HOURISVERTE_DEHORS', 'BAG_HOURISROUGE_DEDANS',
              'BAG_HOURISROUGE_DEHORS']
OBJECTS = ['BAG_REGIMEBANANE', 'BAG_PERCHE', 'BAG_BANANE', 'BAG_POT_TERRE', 'BAG_PIERRES_GARDE']


def add_files(out, world):
    place.add_names(out, world, objects=OBJECTS, characters=CHARACTERS, variables=['BAG_PUZZLESINGEOK'])
    out['Datas/wam/jardin.wam'] = place.place_world('jardin', VIEWS, ENTITIES)
    out.update(place.banks(ENTITIES, frames=3))

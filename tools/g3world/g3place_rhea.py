#!/usr/bin/env python3
"""The rhea place in the places variant: "rhea.wam" with the views 10 to
13 of the dialogue order, the old man and the old woman ("INT_VIEUX",
"INT_VIEILLE") and the six subjects they offer ("DIAL_INT_OMEGA" and the
others) in the definitions.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_couloir

SUBJECTS = ['DIAL_INT_' + n for n in ('HOGGAR', 'BAGDAD', 'PALEO', 'COULOIR', 'DAUPHIN', 'CRANE', 'VIEUX', 'TARGUI', 'OMEGA',
                                      'HUMANITE', 'HEROINE', 'EXPAND', 'BOSS')]


def add_files(out, world):
    g3place_couloir.add_names(out, world, characters=['INT_VIEUX', 'INT_VIEILLE'], subjects=SUBJECTS)
    out['Datas/wam/rhea.wam'] = g3place_couloir.place_world('rhea', [10, 11, 12, 13], [])

#!/usr/bin/env python3
"""The interdimension in the places variant: "interdim.wam" with the
landing views 2 to 7 and the dolphin's view 8, the dolphin "INT_DAUPHIN"
and its thirteen subjects in the definitions, the hub's bubble objects,
and the hub's chapter 52 (an empty start section).

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_couloir
import g3place_rhea

BUBBLES = ['INT_BULLESNETTES', 'INT_BULLESMOYENNES', 'INT_BULLESFLOUES', 'INT_BULLENETFIN', 'INT_BULLEF2FIN', 'INT_BULLEF3FIN',
           'INT_BULLENETCOMPLEXE', 'INT_BULLEFLOUCOMPLEXE', 'INT_BULLENETMARAIS', 'INT_BULLENETMAGICIEN', 'INT_BULLEF2MARAIS',
           'INT_BULLEF2MAGICIEN', 'INT_BULLEF3MARAIS', 'INT_BULLEF3MAGICIEN', 'INT_BULLENETCOULOIR', 'INT_BULLEFLOUCOULOIR']
HUB_CHAPTER = 52


def add_files(out, world):
    g3place_couloir.add_names(out, world, objects=BUBBLES, characters=['INT_DAUPHIN'], subjects=g3place_rhea.SUBJECTS)
    out['Datas/wam/interdim.wam'] = g3place_couloir.place_world('interdim', list(range(2, 9)), [])
    out['Datas/scenar/chapi%03d.con' % HUB_CHAPTER] = world.crlf(['# the hub of the synthetic game 3', '/INIT', '/FININIT'])

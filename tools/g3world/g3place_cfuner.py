#!/usr/bin/env python3
"""The star wheel in the places variant: "cfuner.wam" whose views 1 to 4
show the wheel CHF_ETOILE01 by its frame table (g3place_kit.py's world
file), and the wheel's name.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_kit as kit

PLACE = 'cfuner.wam'


def add_files(out, world):
    kit.add_names(out, world, objects=['CHF_ETOILE01'])
    kit.add_place(out, world, PLACE, {view: [kit.slot('CHF_ETOILE01')] for view in (1, 2, 3, 4)})

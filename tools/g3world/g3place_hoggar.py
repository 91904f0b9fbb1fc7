#!/usr/bin/env python3
"""The desert's spinning top in the places variant: "hoggar.wam" with the
top's five throws and the five stars (g3place_kit.py's world file), and the
top's name.

Slots of views 1, 2 and 3, in load order: HOG_ANIM_TOUPIE01 to 05, hidden,
one frame at a time, each running through the 160 frames of the bank (the
paths' last threshold is frame 149); then HOG_ETOILE01 to 05, hidden, one
frame at a time.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_kit as kit

PLACE = 'hoggar.wam'
THROWS = ['HOG_ANIM_TOUPIE0%d' % n for n in range(1, 6)]
STARS = ['HOG_ETOILE0%d' % s for s in range(1, 6)]


def add_files(out, world):
    kit.add_names(out, world, objects=['HOG_OBJ_TOUPIE'] + THROWS + STARS)
    slots = [kit.slot(name, mode=kit.ONE_FRAME, shown=0) for name in THROWS + STARS]
    kit.add_place(out, world, PLACE, {view: slots for view in (1, 2, 3)})

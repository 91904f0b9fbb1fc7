#!/usr/bin/env python3
"""The rhea place in the places variant: its world file is the screens
variant's copy; the dialogue order's zones and lines come with its puzzle.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""


def add_files(out, world):
    del out, world

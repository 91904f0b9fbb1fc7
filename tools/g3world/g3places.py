#!/usr/bin/env python3
"""Game 3's place puzzles in the synthetic installation (`--variant places
--place NAME`): one world per place file, to walk that place's puzzle
through from its start to its solved flag.

The installation is the screens variant's (the objects and variables the
hooks name, the place worlds, the screens' banks) without the unicorn
board's flag; the place's own module `g3place_<name>.py` then adds the
zones, objects, variables, animation slots, sounds and the new-game chapter
lines its puzzle looks for, through `add_files(out, world)`.

Nothing here is taken from a real game. g3world.py calls `add_files`.
"""
import importlib

import g3screens

PLACES = ['ldmorts', 'hoggar', 'cfuner', 'couloir', 'rhea', 'jardin', 'interdim', 'tourmagi', 'pmagi', 'paleo', 'mmarchd']


def add_arguments(parser):
    parser.add_argument('--place', choices=PLACES, help='the place file of the places variant')


def add_files(out, args, world):
    """Changes the installation's files by path for `--variant places`;
    `world` is g3world."""
    if not args.place:
        raise SystemExit('--variant places needs --place')
    g3screens.add_files(out, world, board=False)
    module = importlib.import_module('g3place_' + args.place)
    module.add_files(out, world)

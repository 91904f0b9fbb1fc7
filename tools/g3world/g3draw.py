#!/usr/bin/env python3
"""The sprite banks that game 3's view drawing reads beside the place
animations, for tools/g3world:

- the world banks of "Hoggar" (world 1): objects "spr/HoggarObjets.SPR",
  objects in hand "spr/HoggarObjetsEnMain.SPR" (three 24x20 sprites, hot
  spot at the top left, palette index 60 + n), and the subjects banks for
  the three view widths ("spr/HoggarSujets52.spr", "...64.spr",
  "...80.spr"); the arrows "spr/fleche.SPR";
- with `--cursors full`, an interface bank "spr/Interface.spr" of 41 cursor
  sprites instead of the walk's eight: sprite k is a 16x16 square of palette
  index 100 + k with its hot spot at (8, 8), so that a picture tells which
  cursor frame was drawn.

All banks are of kind 120 (state-coded runs, 4-byte palette: both depths),
with g3spr's made-up palette. Nothing here is taken from a real game.
"""
import g3spr

HAND_SPRITES = 3
CURSORS = 41


def hand_bank():
    return g3spr.bank(120, [(g3spr.rectangle(24, 20, 60 + n), (0, 0)) for n in range(HAND_SPRITES)])


def objects_bank():
    return g3spr.bank(120, [(g3spr.rectangle(32, 32, 70 + n, (12, 12, 8, 8)), (0, 0)) for n in range(HAND_SPRITES)])


def subjects_bank(size):
    return g3spr.bank(120, [(g3spr.rectangle(size, size, 80 + n), (0, 0)) for n in range(2)])


def arrows_bank():
    return g3spr.bank(120, [(g3spr.rectangle(16, 8, 90 + n), (0, 0)) for n in range(4)])


def cursors_bank():
    return g3spr.bank(120, [(g3spr.rectangle(16, 16, 100 + k), (8, 8)) for k in range(CURSORS)])


def add_arguments(parser):
    parser.add_argument('--cursors', choices=['walk', 'full'], default='walk',
                        help='"full": an interface bank of 41 cursors')


def files(args):
    """The banks by path (relative to the installation's folder)."""
    out = {
        'Datas/spr/HoggarObjets.SPR': objects_bank(),
        'Datas/spr/HoggarObjetsEnMain.SPR': hand_bank(),
        'Datas/spr/HoggarSujets52.spr': subjects_bank(52),
        'Datas/spr/HoggarSujets64.spr': subjects_bank(64),
        'Datas/spr/HoggarSujets80.spr': subjects_bank(80),
        'Datas/spr/fleche.SPR': arrows_bank(),
    }
    if args.cursors == 'full':
        out['Datas/spr/Interface.spr'] = cursors_bank()
    return out

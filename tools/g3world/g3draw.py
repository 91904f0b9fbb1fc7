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
  cursor frame was drawn;
- with `--anims centre`, a clickable object animation in view 1 (the lamp,
  click kind 1, playing, visible, two frames) whose face bank
  "spw/spw512/hoggar/LAMPA1001000.SPW" covers texels 224 to 287 of every
  face with palette index 150 + frame, so that it lies under the view
  centre whichever way the view looks;
- with `--anims crowd10` or `--anims crowd40`, that many visible object
  animations in view 1 ("spw/spw512/hoggar/C000A1001000.SPW" and on), each
  two frames of a 128x96 sprite with a hole, on face k mod 6 at a place of
  its own (the frame step's benchmark).

All banks are of kind 120 (state-coded runs, 4-byte palette: both depths),
with g3spr's made-up palette. Nothing here is taken from a real game.
"""
import g3spr
import g2world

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


def centre_bank():
    return g3spr.face_bank(120, [[(g3spr.rectangle(64, 64, 150 + frame), (-224, -224))] * 6 for frame in range(2)],
                           magic=b'SPWZELK ')


def centre_entity():
    """The lamp (object kind 2) in view 1: state values 4 to 7 are the 16
    bytes of the successor text, value 6 (the click kind) 1."""
    clickable = '\0' * 8 + '\x01'
    return g2world.entity('LAMPE', 'LAMP', 2, 'LAMPE', [('A', 1, 1, 0, clickable, 0, 0, 1, 1)])


def crowd_bank(k):
    def face(frame):
        rows = g3spr.rectangle(128, 96, 20 + (k * 7 + frame) % 200, (40 + 8 * frame, 30, 24, 24))
        return rows, (-(40 + (k * 53) % 340), -(30 + (k * 37) % 400))
    return g3spr.face_bank(120, [[face(frame) if f == k % 6 else None for f in range(6)] for frame in range(2)],
                           magic=b'SPWZELK ')


def crowd(count):
    """(entity chunks, banks by file name) of `count` animations in view 1."""
    chunks = b''
    banks = {}
    for k in range(count):
        stem = 'C%03d' % k
        chunks += g2world.entity('CROWD%03d' % k, stem, 2, 'LAMPE', [('A', 1, 1, 0, '', 0, 0, 1, 1)])
        banks[g2world.spw_name(stem, 'A', 1, 1, 0)] = crowd_bank(k)
    return chunks, banks


def add_arguments(parser):
    parser.add_argument('--cursors', choices=['walk', 'full'], default='walk',
                        help='"full": an interface bank of 41 cursors')
    parser.add_argument('--anims', choices=['walk', 'centre', 'crowd10', 'crowd40'], default='walk',
                        help='"centre": a clickable animation under the view centre; "crowdN": N animations')


def add_files(out, args):
    """Adds the banks to the installation's files by path; `--anims centre`
    also adds the lamp's entity to the world file, before its end chunk."""
    out.update(files(args))
    if args.anims == 'walk':
        return
    if args.anims == 'centre':
        chunks, banks = centre_entity(), {g2world.spw_name('LAMP', 'A', 1, 1, 0): centre_bank()}
    else:
        chunks, banks = crowd(int(args.anims[len('crowd'):]))
    wam = 'Datas/wam/hoggar.wam'
    end = g2world.chunk(1, b'')
    assert out[wam].endswith(end)
    out[wam] = out[wam][:-len(end)] + chunks + end
    for name, data in banks.items():
        out['Datas/spw/spw512/hoggar/' + name] = data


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

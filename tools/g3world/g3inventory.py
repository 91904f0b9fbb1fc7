#!/usr/bin/env python3
"""What game 3's bag bar and subject grid read, for tools/g3world
(`--inventory full`):

- an interface bank "spr/Interface.spr" of 44 sprites: sprite 0 the bar
  picture (200x30 of palette index 110 with a transparent 20x10 hole at
  (90, 10), hot spot at the top left), sprites 1 to 39 16x16 cursors of
  index 100 + k with the hot spot at (8, 8), sprite 40 the pointer (8x8 of
  index 140, hot spot at the top left), sprites 41 to 43 the subject frames
  of the widths 640, 800 and 1024 (squares of 64, 80 and 100 pixels of
  index 141 to 143 with a transparent inside 4 pixels from the edge);
- twelve more objects "OBJ03" to "OBJ14" in the definitions (parameters 0
  to 2, the sprites of the objects bank) and a second subject "ADIEU" with
  parameter 0, so that a bag can hold fifteen objects and the guide two
  subjects;
- "Objects.txt" with a name for every object but "OBJ14";
- the guide under the view centre (click kind 2, a character that can be
  talked to), drawn from g3draw's centre bank, so that a click opens its
  subjects whichever way the view looks.

Nothing here is taken from a real game.
"""
import g2world
import g3draw
import g3spr

EXTRA_OBJECTS = ['OBJ%02d' % n for n in range(3, 15)]
EXTRA_SUBJECTS = ['ADIEU,0']
BAR = (200, 30)
FRAMES = (64, 80, 100)


def interface_bank():
    sprites = [(g3spr.rectangle(BAR[0], BAR[1], 110, (90, 10, 20, 10)), (0, 0))]
    sprites += [(g3spr.rectangle(16, 16, 100 + k), (8, 8)) for k in range(1, 40)]
    sprites.append((g3spr.rectangle(8, 8, 140), (0, 0)))
    sprites += [(g3spr.rectangle(s, s, 141 + i, (4, 4, s - 8, s - 8)), (0, 0)) for i, s in enumerate(FRAMES)]
    return g3spr.bank(120, sprites)


def objects_txt():
    lines = ['// object names', '#NEW CLE A small golden key', '#NEW LAMPE An oil lamp', '#NEW RIEN']
    lines += ['#NEW %s Object number %d' % (name, int(name[3:])) for name in EXTRA_OBJECTS[:-1]]
    return g2world.crlf(lines)


def guide_entity():
    """The guide (character kind 1) in view 1, click kind 2."""
    clickable = '\0' * 8 + '\x02'
    return g2world.entity('GUIDE', 'GUIC', 1, 'GUIDE', [('A', 1, 1, 0, clickable, 0, 0, 1, 1)])


def add_arguments(parser):
    parser.add_argument('--inventory', choices=['walk', 'full'], default='walk',
                        help='"full": the bar, pointer and subject frames, fifteen objects, the guide under the centre')


def add_files(out, args, world):
    """With `--inventory full`, changes the installation's files by path;
    `world` is g3world, whose definitions are written again."""
    if args.inventory != 'full':
        return
    world.OBJECTS = world.OBJECTS + ['%s,%d' % (name, n % 3) for n, name in enumerate(EXTRA_OBJECTS)]
    world.SUBJECTS = world.SUBJECTS + EXTRA_SUBJECTS
    out['Datas/scenar/defnames.con'] = world.defnames()
    out['Datas/spr/Interface.spr'] = interface_bank()
    out['Datas/loc/text/%s/Objects.txt' % world.LANGUAGE] = objects_txt()
    wam = 'Datas/wam/' + world.WAM
    end = g2world.chunk(1, b'')
    assert out[wam].endswith(end)
    out[wam] = out[wam][:-len(end)] + guide_entity() + end
    out['Datas/spw/spw512/%s/' % world.WORLD + g2world.spw_name('GUIC', 'A', 1, 1, 0)] = g3draw.centre_bank()

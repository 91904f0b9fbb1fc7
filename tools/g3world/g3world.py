#!/usr/bin/env python3
"""A synthetic game-3 installation: a made-up program "Quelvara3.exe" whose
identification row goes to the builds file (the file that
QUELVARA_BRISEL_EXTRA_BUILDS names, as tools/g2world's rows do), the
definitions "Datas/scenar/defnames.con", a first chapter and a new-game
chapter that load the world "hoggar.wam" and enter its view 1, the world's
two views, their cube (a 512x512 HNM6 film of six faces) in
"Datas/warp/Warp512/hoggar", "Datas/spr/Interface.spr", the place
animations' banks (".spw") of both pixel depths, sounds and a music track,
the coordinate table "Datas/scenar/Coordhoggar.txt", and the English texts:
object names, dialogue lines, fonts, with the character and dialogue
command tables.

  g3world.py --out DIR --builds FILE [--variant walk|hostile|dialog|talk|menus|screens|places [--place NAME]] [--cfg absent|640x480|32bits] [--discs 0-3]
  g3world.py --out DIR --builds FILE --edition 2004 [--variant menus]   (the 2004 edition of game 4: g3e2004, its program's row to the builds file; menus: game 3's menu pages)

"Datas/Quelvara3.cfg" is absent by default; "640x480" writes a
configuration with that resolution, "32bits" one with 32-bit pixels.
The program is a CD build: its three discs lie inside the folder ("CD1" to
"CD3", g3open); "--discs" writes fewer.

The dialog and talk variants add the dialogues that play (g3dlgplay): the
dialog variant's new game starts one that ends by itself, the talk
variant's door (ahead in view 1) starts one whose second line waits for a
click.

The hostile variant gives names that would leave their folders (a cube
"..\\..\\escape.hnm" beside a real "Datas/warp/escape.hnm", a sound and a
character with ".." in their names), an animation bank whose count lies
(far more entries than the file holds), one cut inside its sprite, an
Objects.txt with a line that is not an object, a coordinate file whose warp
section never ends, and a configuration of lying values (a resolution of
4096 x 4096, a refused pixel format, volumes out of range).

Cube faces: each 64x64 cell (u, v) of face f carries the DC values
Y = 10f - 25, U = 4u - 14, V = 5v - 17, as tools/g2world's panoramas do.

Films, sounds and the program are written with the shared writers of
tools/g1world (g1media) and tools/g2world (g2program, g2world's world file
chunks); sprite banks with g3spr. Nothing here is taken from a real game:
every byte is made up.
"""
import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gen_cache  # noqa: E402
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'g2world'))
sys.path.insert(0, os.path.join(HERE, '..', 'g1world'))
import g1media  # noqa: E402
import g2program  # noqa: E402
import g2world  # noqa: E402
import g3open  # noqa: E402
import g3spr  # noqa: E402
import g3views  # noqa: E402
import g3draw  # noqa: E402
import g3anims  # noqa: E402
import g3sounds  # noqa: E402
import g3texts  # noqa: E402
import g3e2004  # noqa: E402
import g3saves  # noqa: E402
import g3menusaves  # noqa: E402
import g3dialogs  # noqa: E402
import g3inventory  # noqa: E402
import g3films  # noqa: E402
import g3menus  # noqa: E402
import g3screens  # noqa: E402
import g3places  # noqa: E402

PROGRAM_NAME = 'Quelvara3.exe'
PROGRAM_SIZE = 20480
PROGRAM_TIMESTAMP = 0x3C0FFEE3
EDITION_VARIANT = 2  # a CD build's variant byte
LANGUAGE = 'eng'
WORLD = 'hoggar'
WAM = 'hoggar.wam'
CUBES = {1: 'hg0101.hnm', 2: 'hg0102.hnm'}
HOSTILE_CUBE = '..\\..\\escape.hnm'

# The interpreter's well-known variables, and game 3's commands.
Q3_VARIABLES = [
    'INITPUZZLE', 'STARTPUZZLE', 'FINPUZZLE', 'ANGLEMONS', 'ANGLEDAME', 'LIMITEANGLEWARPXMIN', 'LIMITEANGLEWARPXMAX',
    'PERSOJOUEUR', 'LOADVUEMONDE', 'CREATESUJ', 'PLAYERNAME', 'ADDSUIVEUR', 'KILLSUIVEUR', 'ENABLESUIVEUR',
    'DISABLESUIVEUR', 'CLEARSUIVEURS', 'ENABLEZONE', 'DISABLEZONE', 'SPRPLEINECRAN', 'VUEANGLES', 'CHANGETYPEOBJET',
    'DISABLEWARP', 'PLAYSOUND', 'PLAYVOICE', 'FADEMUSIK', 'TANGAGEWARP', 'INITRECALAGE', 'DISPLAY', 'WAITFORRECALAGE',
    'PLAYCUTANIMP', 'PLAYCUTANIMO', 'SUPFRAMEPERSO', 'SUPFRAMEOBJET', 'UNANIMATE', 'ANIMATE', 'WAITFORFLAG',
    'WAITFORFINANIMP', 'WAITFORFINANIMO', 'SAVE', 'LOAD', 'FLAGRECALAGE', 'NUMFRAMEVIDEO',
]
WORLD_VARIABLES = ['VISITE']
CHARACTERS = ['PERSONNE', 'GUIDE', 'SCARABEE']
OBJECTS = ['RIEN,0', 'CLE,1', 'LAMPE,2']
SUBJECTS = ['BONJOUR,1']
ZONES = ['AUCUNE', 'PORTE']

# The first chapter (number 0) and the one a new game starts (the command
# "(chapter=600)" reads the chapter of its low byte, 88).
FIRST_CHAPTER = 0
NEW_GAME_CHAPTER = 600 & 0xFF


def crlf(lines):
    return g2world.crlf(lines)


def defnames():
    lines = ['; made-up definitions of the synthetic game 3']
    lists = [CHARACTERS, OBJECTS, SUBJECTS, g2world.KEY_VARIABLES + Q3_VARIABLES + WORLD_VARIABLES, ZONES]
    for header, entries in zip(('#PERSONNAGES#', '#OBJETS#', '#SUJETS#', '#VARIABLES#', '#ZONES_CLIC#'), lists):
        lines.append(header)
        lines += entries
    lines.append('#END_OF_FILE#')
    return crlf(lines)


def chapter(number):
    """The start section sets world 1, loads the world file and enters view
    1; section 1 counts the clicks on the door."""
    return crlf([
        '# chapter %d of the synthetic game 3' % number,
        '/INIT',
        '/set (MONDE=1)',
        '/set (CHANGEWAM=%s)' % WAM,
        '/set (VUE=1)',
        '/set (VISITE=0)',
        '/FININIT',
        '/1',
        '/con (CLICZONE=PORTE)',
        '/set (VISITE++)',
    ])


# ---------------------------------------------------------------------------
# The world file (tools/g2world's chunks)

MOVE, CLICK = 1, 3


def spw_name(stem, letter, number, view, n):
    return g2world.spw_name(stem, letter, number, view, n)


def world(variant):
    """View 1: a move ahead to view 2 and the door to the right; view 2: a
    move back behind. The guide loops in view 1, the scarab in view 2."""
    name = g2world.name
    chunk = g2world.chunk
    out = g2world.header()
    out += g2world.entity('GUIDE', 'GUID', 1, 'GUIDE', [('A', 1, 1, 0, '', 0, 0, 1, 1)])
    out += g2world.entity('SCARABEE', 'SCAR', 1, 'SCARABEE', [('A', 1, 2, 0, '', 0, 0, 1, 1)])
    if variant == 'hostile':
        out += g2world.entity('FUITE', '..\\', 1, 'PERSONNE', [('A', 1, 1, 0, '', 0, 0, 1, 1)])
    out += g3anims.entity_chunks(variant)
    out += chunk(2, name('HOGGAR', 16) + struct.pack('<i', 1))
    cube1 = HOSTILE_CUBE if variant == 'hostile' else CUBES[1]
    out += g2world.view(cube1, 1, [g2world.zone(MOVE, 2, None, 90.0), g2world.zone(CLICK, 0, 'PORTE', 0.0)],
                        [g2world.destination('', 2)])
    out += g2world.view(CUBES[2], 2, [g2world.zone(MOVE, 1, None, 270.0)], [g2world.destination('', 1)])
    return out + chunk(1, b'')


def cube():
    return g1media.hnm6_pictures(512, 512, [g2world.face_shade(face) for face in g2world.FRAME_FACE])


# ---------------------------------------------------------------------------
# Sprite banks


def interface_bank(menus=False):
    """"spr/Interface.spr": eight 16x16 cursors with a transparent centre,
    hot spot in the middle (kind 120: 4-byte palette, both depths). With
    `menus` (the menus variant) the bank goes on to sprite 40, the menu
    pages' pointer (g3menus.pointer), the sprites between them copies of
    the eighth cursor."""
    cursors = [(g3spr.rectangle(16, 16, 10 + k, (6, 6, 4, 4)), (8, 8)) for k in range(8)]
    if menus:
        cursors += [cursors[-1]] * (g3menus.POINTER - len(cursors)) + [g3menus.pointer()]
    return g3spr.bank(120, cursors)


def animation_bank(kind, frames, colour):
    """A place animation: `frames` sprites of 48x32 pixels whose hole moves."""
    return g3spr.bank(kind, [(g3spr.rectangle(48, 32, colour, (4 * k, 8, 8, 8)), (0, 0)) for k in range(frames)],
                      positions=[(100 + 3 * k, 200) for k in range(frames)], magic=b'SPWZELK ')


def lying_bank():
    """A bank whose count says 100,000 entries in a file of a few bytes."""
    data = bytearray(animation_bank(120, 1, 3))
    at = 8 + 4 + 1024  # magic, flags, 4-byte palette
    struct.pack_into('<I', data, at, 100000)
    return bytes(data)


def cut_bank():
    data = animation_bank(120, 2, 4)
    return data[:len(data) - 40]


# ---------------------------------------------------------------------------
# Texts and tables


def cfg(kind):
    if kind == '640x480':
        return crlf(['Resolution\t\t= 640 480', 'WarpRes\t\t= 512', 'Time\t\t0 0 0 0 0'])
    if kind == '32bits':
        return crlf(['PixelFormat\t\t= 32bits', 'WarpRes\t\t= 512', 'Time\t\t0 0 0 0 0'])
    if kind == 'hostile':
        return crlf(['Resolution\t\t= 4096 4096', 'PixelFormat\t\t= 24bits', 'SFXVolume\t\t= 150', 'MusicVolume\t\t= -4',
                     'FullScreen\t\t= False', 'Time\t\t1 2'])
    return None


def objects_txt(variant):
    lines = ['// object names', '#NEW CLE A small golden key', '#NEW LAMPE An oil lamp',
             '#NEW RIEN']
    if variant == 'hostile':
        lines.append('..\\..\\NEW not an object')
    return crlf(lines)


def coord_txt(variant):
    lines = ['// positions of the synthetic world', '[PersoList]', 'Perso1 guide 1.5 -2.25 300', 'Perso2 scarabee 0 0 0',
             '[EndPersoList]', '[WarpList]', 'Warp1 0 0 0', 'Warp2 120.5 0 -64']
    if variant != 'hostile':
        lines.append('[EndWarpList]')
    return crlf(lines)


def dial_txt():
    return crlf(['// dialogue lines', '#NEW Guide guide001 1 1 Welcome to the desert.',
                 '#NEW Guide guide002 1 2 The door is to your right.'])


def info_txt(variant):
    name = '..\\guide' if variant == 'hostile' else 'Guide'
    return crlf(['[Perso] %s' % name, '[Mesh] Guide.db', '[IdText] guide', '[Focale1] 76 60', '[Smooth] 0.5',
                 '[TabWeight3] 0.25', '[FinPerso]'])


def com_txt():
    return crlf(['1 1 Bonjour Guide s1 s2 Stand1'])


# ---------------------------------------------------------------------------
# The installation


def files(variant, cfg_kind):
    """Every file of the installation, by path."""
    hostile = variant == 'hostile'
    out = {
        'Datas/scenar/defnames.con': defnames(),
        'Datas/scenar/chapi%03d.con' % FIRST_CHAPTER: chapter(FIRST_CHAPTER),
        'Datas/scenar/chapi%03d.con' % NEW_GAME_CHAPTER: chapter(NEW_GAME_CHAPTER),
        'Datas/scenar/Coord%s.txt' % WORLD: coord_txt(variant),
        'Datas/scenar/info.txt': info_txt(variant),
        'Datas/scenar/com.txt': com_txt(),
        'Datas/wam/' + WAM: world(variant),
        'Datas/spr/Interface.spr': interface_bank(variant == 'menus'),
        'Datas/loc/text/%s/Objects.txt' % LANGUAGE: objects_txt(variant),
        'Datas/loc/text/%s/dial.txt' % LANGUAGE: dial_txt(),
        'Datas/music/%s/Muzik01.apc' % WORLD: g1media.music_track(1.0),
        'Datas/sound/vent.apc': g1media.crackle(8000),
        'Datas/voix/%s/guide001.apc' % LANGUAGE: g1media.voice(5000),
    }
    out.update(g3sounds.files(variant))
    film = cube()
    for number, name in CUBES.items():
        out['Datas/warp/Warp512/%s/%s' % (WORLD, name)] = film
    spw = 'Datas/spw/spw512/%s/' % WORLD
    out[spw + spw_name('GUID', 'A', 1, 1, 0)] = animation_bank(120, 4, 20)
    out[spw + spw_name('SCAR', 'A', 1, 2, 0)] = animation_bank(632, 3, 30)
    out.update(g3views.files(film))
    out.update(g3anims.files(variant))
    out.update(g3texts.files(variant))
    out.update(g3saves.files(variant))
    out.update(g3menusaves.files(variant))
    g3dialogs.add(out, variant)
    out.update(g3films.files())
    if variant == 'menus':
        out.update(g3menus.files())
    text = cfg('hostile' if hostile else cfg_kind)
    if text is not None:
        out['Datas/Quelvara3.cfg'] = text
    if hostile:
        # What the names that leave their folders would reach.
        out['Datas/warp/escape.hnm'] = film
        out['Datas/spw/spw512/' + spw_name('', 'A', 1, 1, 0)] = animation_bank(120, 1, 5)
        out[spw + spw_name('GUID', 'A', 1, 1, 0)] = lying_bank()
        out[spw + spw_name('SCAR', 'A', 1, 2, 0)] = cut_bank()
        out['Datas/sound/..vent.apc'] = g1media.crackle(100)
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--out', required=True)
    parser.add_argument('--builds', required=True)
    parser.add_argument('--variant', choices=['walk', 'hostile', 'dialog', 'talk', 'menus', 'screens', 'places'], default='walk')
    parser.add_argument('--cfg', choices=['absent', '640x480', '32bits'], default='absent')
    g3draw.add_arguments(parser)
    g3inventory.add_arguments(parser)
    parser.add_argument('--discs', type=int, choices=[0, 1, 2, 3], default=3)
    g3e2004.add_arguments(parser)
    g3films.add_arguments(parser)
    g3places.add_arguments(parser)
    args = parser.parse_args(argv)
    if args.edition == '2004':
        return g3e2004.write(args.out, g2program.pe_program(PROGRAM_SIZE, PROGRAM_TIMESTAMP, 'g3world made-up 2004 program '), g2world.write,
                              sys.modules[__name__], args.variant == 'menus', args.builds)
    program = g2program.pe_program(PROGRAM_SIZE, PROGRAM_TIMESTAMP, 'g3world made-up program ')
    out = files(args.variant, args.cfg)
    if args.variant == 'screens':
        g3screens.add_files(out, sys.modules[__name__])
    if args.variant == 'places':
        g3places.add_files(out, args, sys.modules[__name__])
    g3draw.add_files(out, args)
    g3inventory.add_files(out, args, sys.modules[__name__])
    g3films.add_files(out, args)
    out.update(g3open.discs(args.discs))
    out[PROGRAM_NAME] = program
    for path, data in out.items():
        g2world.write(os.path.join(args.out, *path.split('/')), data)
    g2program.add_rows(args.builds, [g2program.row_line('quelvara3-build', [
        ('id', 'g3world-%d' % PROGRAM_SIZE),
        ('label', 'Quelvara III, made-up test build (g3world)'),
        ('exe_name', PROGRAM_NAME),
        ('config_name', 'Quelvara3.cfg'),
        ('size', len(program)),
        ('timestamp', '0x%08x' % PROGRAM_TIMESTAMP),
        ('md5', g2program.md5(program)),
        ('kind', EDITION_VARIANT),
        ('flag', 1),
    ])])
    return 0


if __name__ == '__main__':
    gen_cache.main(lambda: sys.exit(main(sys.argv[1:])), ('--out', '--builds'))

"""The 2004 edition of game 4 as tools/g3world writes it (--edition 2004): a
made-up program "Quelvara Tidefall.exe", whose identification row, an
English edition labelled BUILD_LABEL, goes to the builds file (without it
the program plays as an unknown build), the second disc's folders an
identified edition must have installed ("cd2/datas/<name>/readme.txt" for
each of DISC2_FOLDERS), the installed tree with its
definitions in "cd0/datas/scenar", the voice and text language folders
"cd0/datas/loc/voix/english" and "cd0/datas/loc/text/english", its
configuration "datas/Quelvara4.cfg", and two JP6 cube panoramas in the
second disc's "cd1/datas/warp" (the first disc's folder serves while disc 1
is current): "cube1.jp6", whose six faces are cjpeg files of 96x96 pictures
(face k a gradient of its own), each behind a block of another tag, and
"cut.jp6", the same with its last face table entry pointing past the file.

The configuration holds every kind of line: 800 x 600 with R5G5B5, a
refused Smooth value, volumes (one out of range), time counters and a
puzzle line.

The dialogues that play (voices, Cosmo's backgrounds, a place-animation
speaker and the door's DIAL=) come from g3e2004_dialog.py. Their subtitles
are drawn with the text language folder's face "Quelvara.ttf" (game 3's
made-up face of g3texts.py) at the sizes of its "font.txt" (FONT_TXT, the
edition's block layout, one block per font kind).

Every byte here is made up. The faces need cjpeg (libjpeg-turbo-progs), the
voices oggenc (vorbis-tools).
"""
import os
import struct
import sys
import subprocess
import tempfile

import g3e2004_boot
import g3e2004_zones
import g3e2004_dialog
import g3e2004_start
import g3e2004_inventory
import g3e2004_puzzles

PROGRAM_NAME = 'Quelvara Tidefall.exe'
BUILD_LABEL = 'Quelvara Tidefall (2004), made-up test build (g3world)'
# The second disc's folders an identified edition must have installed.
DISC2_FOLDERS = ['spw', 'warp', 'binkdial', 'bink', 'music', 'binktraj', 'spf', 'map']
LANGUAGE = 'english'
FACE = 96
JPG_TAG = 0x0047504A
# The five font kinds: name, height, weight.
FONT_KINDS = [('QvlFont_Default', 20, 'FW_NORMAL'), ('QvlFont_Bulle', 18, 'FW_BOLD'), ('QvlFont_Special', 20, 'FW_BOLD'),
              ('QvlFont_Titre', 24, 'FW_BOLD'), ('QvlFont_Credit', 18, 'FW_NORMAL')]
FONT_TXT = [line for name, height, weight in FONT_KINDS
            for line in ['[Font]', 'NameID ' + name, 'Type Arial', 'Height %d' % height, 'Weight ' + weight,
                         'Charset DEFAULT_CHARSET', '[EndFont]', '']]
# List position k of the engine's faces holds face table entry ENTRY[k].
ENTRY = [2, 0, 5, 1, 3, 4]

CFG_LINES = [
    'Resolution\t\t= 800 600',
    'PixelFormat\t\t= r5g5b5',
    'FullScreen\t= false',
    'Smooth\t\t= maybe',
    'WarpRes\t\t= 1024',
    'GlobalVolume\t= 77.9',
    'SFXVolume\t\t= 150',
    'MusicVolume1\t\t= 40',
    'Time\t\t11 22 33 44 55',
    'Puzzles\t\t1 0 1 0 0 1 0 1',
]


def add_arguments(parser):
    parser.add_argument('--edition', choices=['3', '2004'], default='3')
    g3e2004_puzzles.add_arguments(parser)


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def face_ppm(k):
    """Face k: red across, green down, blue by the face number."""
    pixels = bytearray()
    for y in range(FACE):
        for x in range(FACE):
            pixels += bytes(((x * 255) // (FACE - 1), (y * 255) // (FACE - 1), (40 * k + (x ^ y)) & 0xFF))
    return b'P6\n%d %d\n255\n' % (FACE, FACE) + bytes(pixels)


def view_face_ppm(k):
    """Face k of the views' cube, at the edition's face size: a gradient
    across, the other channels by the face number (its rows alike, so that
    it is quick to make)."""
    row = bytes(v for x in range(g3e2004_boot.VIEW_FACE)
                for v in ((x * 255) // (g3e2004_boot.VIEW_FACE - 1), (40 * k) & 0xFF, (60 * k + 30) & 0xFF))
    return b'P6\n%d %d\n255\n' % (g3e2004_boot.VIEW_FACE, g3e2004_boot.VIEW_FACE) + row * g3e2004_boot.VIEW_FACE


def cjpeg(ppm, args):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'face.ppm')
        target = os.path.join(tmp, 'face.jpg')
        with open(source, 'wb') as f:
            f.write(ppm)
        subprocess.run(['cjpeg'] + args + ['-outfile', target, source], check=True)
        with open(target, 'rb') as f:
            return f.read()


def jp6(faces_in_list_order, width, height):
    """A version-0x20001 JP6: header, face table, then each table entry's
    blocks (a 3-byte block of tag "ABCD", then the JPEG block)."""
    table = [None] * 6
    for k, jpeg in enumerate(faces_in_list_order):
        table[ENTRY[k]] = jpeg
    out = bytearray(b'JP6\0' + struct.pack('<IHHH', 0x20001, width, height, 7))
    out += bytes(110 - len(out))
    for entry, jpeg in enumerate(table):
        start = len(out)
        out += struct.pack('<II', 0x41424344, 7) + b'\1\2\3'
        out += struct.pack('<II', JPG_TAG, len(jpeg) + 4) + jpeg
        struct.pack_into('<IIII', out, 14 + 16 * entry, entry, start, len(out) - start, 100 + entry)
    return bytes(out)


def latin_face():
    """Game 3's made-up face (g3texts.py, which needs fontTools: imported
    only when the edition is written)."""
    import g3texts
    return g3texts.latin_face()


def files(program, game3):
    faces = [cjpeg(face_ppm(k), ['-quality', str(70 + 5 * k), '-sample', '2x2' if k % 2 else '1x1']) for k in range(6)]
    cube = jp6(faces, FACE, FACE)
    cut = bytearray(cube)
    struct.pack_into('<I', cut, 14 + 16 * 4 + 4, len(cut) - 3)
    return g3e2004_inventory.extend({
        PROGRAM_NAME: program,
        'datas/Quelvara4.cfg': crlf(CFG_LINES),
        'cd0/datas/loc/voix/%s/readme.txt' % LANGUAGE: crlf(['voices']),
        'cd0/datas/loc/text/%s/readme.txt' % LANGUAGE: crlf(['texts']),
        'cd0/datas/loc/text/%s/Quelvara.ttf' % LANGUAGE: latin_face(),
        'cd0/datas/loc/text/%s/font.txt' % LANGUAGE: crlf(FONT_TXT),
        **{'cd2/datas/%s/readme.txt' % name: crlf(['disc 2']) for name in DISC2_FOLDERS},
        'cd1/datas/warp/cube1.jp6': cube,
        'cd1/datas/warp/cut.jp6': bytes(cut),
        'cd1/datas/warp/' + g3e2004_boot.CUBE: jp6([cjpeg(view_face_ppm(k), ['-quality', '50']) for k in range(6)],
                                                   g3e2004_boot.VIEW_FACE, g3e2004_boot.VIEW_FACE),
    } | g3e2004_boot.files(game3, LANGUAGE) | g3e2004_zones.files(game3) | g3e2004_dialog.files(game3, LANGUAGE)
        | g3e2004_start.files(LANGUAGE), cjpeg)


def menu_files(game3):
    """With `--variant menus`: game 3's made-up menu pages (g3menus) in the
    edition's tree, so that its save, load and options pages can be tried:
    the layouts and banks under "cd0/datas/menu", the tips in the edition's
    language, the language page as the edition names it ("i_langue_full")
    and the interface bank with the pages' pointer. Game 3's saves are left
    out: the edition writes its own."""
    import g3menus
    out = {}
    for path, data in g3menus.files().items():
        if not path.startswith('Datas/'):
            continue
        rest = path[len('Datas/'):].replace('loc/text/%s/' % g3menus.LANGUAGE, 'loc/text/%s/' % LANGUAGE)
        out['cd0/datas/' + rest] = data
    out['cd0/datas/menu/desc/i_langue_full.qvl'] = out['cd0/datas/menu/desc/i_langue_eng.qvl']
    out['cd0/datas/spr/Interface.spr'] = game3.interface_bank(True)
    return out


def build_row(program, game3):
    """The identification row of the made-up program, an English edition."""
    return game3.g2program.row_line('tidefall2004-build', [
        ('id', 'g3world-2004-%d' % len(program)),
        ('label', BUILD_LABEL),
        ('language', 'English'),
        ('size', len(program)),
        ('timestamp', '0x%08x' % game3.PROGRAM_TIMESTAMP),
        ('md5', game3.g2program.md5(program)),
        ('tch_east_european', 0),
    ])


def write(out_folder, program, write_file, game3, menus=False, builds=None):
    out = g3e2004_puzzles.extend(files(program, game3), game3, sys.modules[__name__])
    if menus:
        out.update(menu_files(game3))
    for path, data in out.items():
        write_file(os.path.join(out_folder, *path.split('/')), data)
    if builds:
        game3.g2program.add_rows(builds, [build_row(program, game3)])
    return 0

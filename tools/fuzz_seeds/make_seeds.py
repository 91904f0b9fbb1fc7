#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid or nearly valid
inputs for each reader, so that the fuzzer starts inside the formats.

usage: make_seeds.py [OUT_DIR]     (default: fuzz/corpus of this tree)

Each target gets a folder of its name. Binary formats come from the fixture
writers under tools/ and from the builders here; text formats from short
samples and from the string literals of the readers' tests (which name the
keywords and markers a reader looks for). Inputs of the targets that take
several files join them with the separator "QVFZSPLT"; targets that start
with a selector byte get one seed per choice. Tools the tests already use
(genisoimage, luac5.1, cjpeg, oggenc's fixtures, ImageMagick) make the
pictures, images and chunks. Nothing here is taken from a real game.
"""

import ast
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(TOP, 'tools', 'g1fixture'))
sys.path.insert(0, os.path.join(TOP, 'tools', 'g1world'))
sys.path.insert(0, os.path.join(TOP, 'tools', 'g2world'))
import g1fixture  # noqa: E402
import g1menus  # noqa: E402
import g1world  # noqa: E402
import g1heads  # noqa: E402
import g2dialog  # noqa: E402
import q3_media  # noqa: E402
sys.path.insert(0, os.path.join(TOP, 'tools', 'g3world'))
import g3dialogs  # noqa: E402

SPLIT = b'QVFZSPLT'
MAX_LITERALS = 4096


def put(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def literals(*test_files):
    """The C++ string literals of test sources, one a line, as bytes."""
    out = bytearray()
    pattern = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
    for name in test_files:
        text = read(os.path.join(TOP, name)).decode('utf-8', 'replace')
        text = re.sub(r'R"\((.*?)\)"', lambda m: json.dumps(m.group(1)), text, flags=re.S)
        for m in pattern.finditer(text):
            try:
                value = ast.literal_eval('b"' + m.group(1).replace('\\x', '\\x') + '"')
            except (ValueError, SyntaxError):
                continue
            if len(value) >= 3:
                out += value + b'\n'
    return bytes(out[:MAX_LITERALS])


# ---------------------------------------------------------------------------
# Containers

def disc_image(out, tmp):
    tree = os.path.join(tmp, 'disc')
    os.makedirs(os.path.join(tree, 'DATA', 'SUB'))
    with open(os.path.join(tree, 'README.TXT'), 'wb') as f:
        f.write(b'hello disc\n')
    with open(os.path.join(tree, 'DATA', 'SUB', 'FILE.BIN'), 'wb') as f:
        f.write(bytes(range(200)))
    for name, extra in (('joliet.iso', ['-J']),):
        path = os.path.join(tmp, name)
        run(['genisoimage', '-quiet', '-no-pad', '-V', 'SEED', *extra, '-o', path, tree])
        put(out, 'disc_image', name, read(path))


def cabinets(out, tmp):
    one = os.path.join(tmp, 'one.txt')
    two = os.path.join(tmp, 'two.bin')
    with open(one, 'wb') as f:
        f.write(b'The first file of the cabinet.\n' * 4)
    with open(two, 'wb') as f:
        f.write(bytes((i * 7) & 0xFF for i in range(600)))
    make_cab = os.path.join(TOP, 'tools', 'cab_fixtures', 'make_cab.py')
    for compression in ('stored', 'mszip-history'):
        path = os.path.join(tmp, compression + '.cab')
        run([sys.executable, make_cab, path, '--compression', compression, '--block-size', '256',
             'ONE.TXT=' + one, '--folder', 'DIR\\TWO.BIN=' + two])
        put(out, 'cab', compression + '.cab', read(path))

    # The index needs an MSZIP folder of more than 64 blocks.
    many = os.path.join(tmp, 'many.bin')
    with open(many, 'wb') as f:
        f.write(bytes((i * 13 + i // 50) & 0xFF for i in range(80 * 48)))
    path = os.path.join(tmp, 'index.cab')
    run([sys.executable, make_cab, path, '--compression', 'mszip-history', '--block-size', '48', 'MANY.BIN=' + many])
    cab = read(path)
    data_offset, block_count = struct.unpack_from('<IH', cab, 36)
    blocks = []
    pos = data_offset
    for _ in range(block_count):
        _check, stored, expanded = struct.unpack_from('<IHH', cab, pos)
        blocks.append((stored, expanded))
        pos += 8 + stored

    def record(kind, payload):
        return bytes([kind]) + struct.pack('<H', len(payload)) + payload

    all_blocks = record(ord('B'), struct.pack('<I', 0) + b''.join(struct.pack('<HH', *b) for b in blocks))
    few_blocks = record(ord('B'), struct.pack('<I', 0) + b''.join(struct.pack('<HH', *b) for b in blocks[:10]))
    checkpoint = record(ord('C'), struct.pack('<I', 64) + bytes(40))
    put(out, 'cab_index', 'all_blocks', cab + SPLIT + all_blocks)
    put(out, 'cab_index', 'few_blocks', cab + SPLIT + few_blocks + checkpoint)
    put(out, 'cab_index', 'empty', cab + SPLIT)


def installshield(out, tmp):
    plain = os.path.join(tmp, 'plain.txt')
    packed = os.path.join(tmp, 'packed.bin')
    with open(plain, 'wb') as f:
        f.write(b'stored file\n' * 3)
    with open(packed, 'wb') as f:
        f.write(bytes((i * 3) & 0xFF for i in range(700)))
    specs = {
        'one_volume': {
            'directories': ['', 'SUB'],
            'files': [{'name': 'PLAIN.TXT', 'dir': 0, 'source': plain},
                      {'name': 'PACKED.BIN', 'dir': 1, 'source': packed, 'compressed': True},
                      {'name': 'LINKED.BIN', 'dir': 1, 'source': packed, 'compressed': True, 'link': 1}],
            'groups': [{'name': 'Main', 'first': 0, 'last': 2}],
        },
        'two_volumes': {
            'volume_capacity': 400,
            'chunk_size': 256,
            'directories': [''],
            'files': [{'name': 'PACKED.BIN', 'dir': 0, 'source': packed, 'compressed': True},
                      {'name': 'PLAIN.TXT', 'dir': 0, 'source': plain}],
            'groups': [{'name': 'Main', 'first': 0, 'last': 1}],
        },
    }
    make_set = os.path.join(TOP, 'tools', 'installshield_fixtures', 'make_set.py')
    for name, spec in specs.items():
        spec_path = os.path.join(tmp, name + '.json')
        with open(spec_path, 'w') as f:
            json.dump(spec, f)
        folder = os.path.join(tmp, name)
        run([sys.executable, make_set, spec_path, folder])
        pieces = [read(os.path.join(folder, 'data1.hdr'))]
        n = 1
        while os.path.exists(os.path.join(folder, 'data%d.cab' % n)):
            pieces.append(read(os.path.join(folder, 'data%d.cab' % n)))
            n += 1
        put(out, 'installshield', name, SPLIT.join(pieces))


def big(out):
    one = g1fixture.build_big([(b'WAM\\QUELV1.WAM', b'world'), (b'SCENAR\\CHAPI001.CON', b'/INIT\r\n')])
    two = g1fixture.build_big([(b'WAM\\QUELV1.WAM', b'second copy'), (b'HNM\\INTRO.HNM', bytes(40))])
    put(out, 'big', 'one_disc', one)
    put(out, 'big', 'two_discs', one + SPLIT + two)


def exe(out):
    # A 1 x 1 32-bit icon: its bitmap header, one pixel and the AND mask row.
    image = struct.pack('<IiiHHIIiiII', 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b'\x10\x20\x30\xff' + bytes(4)
    rsrc_rva, rsrc_raw = 0x1000, 0x200
    resources = g1fixture.build_resources(rsrc_rva, ((1, 1, 0, 1, 32), image))
    raw_size = (len(resources) + 0x1FF) & ~0x1FF
    dos = b'MZ' + bytes(58) + struct.pack('<I', 0x40)
    coff = b'PE\0\0' + struct.pack('<HHIIIHH', 0x14C, 1, 0x3B8275D6, 0, 0, 224, 0x10F)
    optional = struct.pack('<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII', 0x10B, 6, 0, 0, raw_size, 0, 0, 0x1000, 0x1000,
                           0x400000, 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, 0x2000, 0x200, 0, 2, 0,
                           0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    directories = bytearray(16 * 8)
    struct.pack_into('<II', directories, 2 * 8, rsrc_rva, len(resources))
    section = b'.rsrc\0\0\0' + struct.pack('<IIIIIIHHI', len(resources), rsrc_rva, raw_size, rsrc_raw, 0, 0, 0, 0, 0x40000040)
    headers = dos + coff + optional + bytes(directories) + section
    image_bytes = headers + bytes(rsrc_raw - len(headers)) + resources + bytes(raw_size - len(resources))
    put(out, 'exe', 'icon.exe', image_bytes)


def q4_files(out):
    put(out, 'q4_files', 'lang_ini', b' LANG = DE \r\n[lang]\nother=fr\n')
    put(out, 'q4_files', 'lang_invalid_utf8', b'lang=\xff\xfe\r')
    put(out, 'q4_files', 'warp_path', b'\\3D\\Zone\\Scene.wp')
    put(out, 'q4_files', 'game_path', b'Datas\\loc\\bink\\ita\\z.bik')
    dos = b'MZ' + bytes(58) + struct.pack('<I', 0x40)
    put(out, 'q4_files', 'program', dos + b'PE\0\0' + struct.pack('<HHI', 0x14C, 1, 0x41654813) + bytes(64))


# ---------------------------------------------------------------------------
# Game 1

def game1(out):
    put(out, 'g1_world', 'wam', b'\0' + g1world.world())
    put(out, 'g1_world', 'centre', b'\1' + g1world.CENTRE)
    put(out, 'g1_world', 'decimal', b'\2' + b'  -12.5e3xyz')

    put(out, 'g1_script', 'chapter', g1world.CHAPTER)
    put(out, 'g1_script', 'hostile', g1world.HOSTILE_CHAPTER)
    put(out, 'g1_script', 'literals', literals('libs/quelvara_engine/tests/con_script_test.cpp'))

    put(out, 'g1_lists', 'sprite_list', b'\0' + b'PLACE1 AGAT 0 0\r\n' + literals('libs/quelvara_data/tests/sprite_list_test.cpp'))
    put(out, 'g1_lists', 'spf_list', b'\1' + b'SPRITE1 -3 1 2\r\nSPRITE2 4 2 1\r\n')
    put(out, 'g1_lists', 'place_lines', b'\2' + b'12 0 0 5 -3 1 1 ROBE.SPW\r\n')
    put(out, 'g1_lists', 'code_pages', b'\3' + 'caf\u00e9 '.encode('cp1252') + '\u4e2d\u6587'.encode('big5') + b'\x81\x40\xff')

    # An SPR bank of one 2 x 2 sprite, a 15-bit TGA, an SPW frame file.
    spr = struct.pack('<HH', 0, 1) + struct.pack('<I', 4) + struct.pack('<HHhh', 2, 2, 0, 0) + bytes(range(1, 33))
    put(out, 'g1_sprite', 'spr', b'\0' + spr)
    tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 3, 2, 16, 0x20) + bytes(range(12))
    put(out, 'g1_sprite', 'tga15', b'\1' + tga)
    spw = struct.pack('<I', 2) + struct.pack('<II', 12, 28) + bytes(range(40))
    put(out, 'g1_sprite', 'spw', b'\2' + spw)
    put(out, 'g1_sprite', 'spf', b'\3' + spw)

    # Players files of the three sizes and a checkpoint.
    names = b''.join((n.encode().ljust(17, b'\0')) for n in ('NEW PLAYER', 'ANNA', '', '', ''))
    put(out, 'saves', 'players95', (names + bytes([1, 2, 0, 0, 0]) + b'abcde')[:95].ljust(95, b'\0'))
    put(out, 'saves', 'players97', (names + bytes([1, 2, 0, 0, 0, 0]) + b'abcde\0').ljust(97, b'\0'))
    put(out, 'saves', 'players114', (names + bytes(6) + b'abcdef' + b'SIXTH'.ljust(17, b'\0')).ljust(114, b'\0'))
    checkpoint = bytearray(2639)
    checkpoint[0:16] = b'WAM\\QUELV1.WAM\0\0'
    checkpoint[260] = 3
    put(out, 'saves', 'checkpoint', bytes(checkpoint))
    put(out, 'saves', 'episodes', b'EPISODES\rxFIRST\rxSECOND\rx')

    # Menu texts: the first byte picks the menu number and the toggles.
    for name, text in g1menus.menu_texts():
        stem = name.decode().split('\\')[-1].split('.')[0].lower()
        number = {'mainmenu': 0, 'loadmenu': 1, 'optmenu': 2, 'selemenu': 4, 'sonmenu': 5, 'suremenu': 6}.get(stem, 15)
        put(out, 'g1_menu', stem, bytes([number | 0x10]) + text)
    put(out, 'g1_menu', 'options_variants', bytes([0x62]) + b'A\r\nB\r\nC\r\n//ON&&OFF&&MAYBE\r\nP\r\n//YES&&NO\r\n/sprj=9,1,2,3,4\r\n\r\n')
    put(out, 'g1_menu', 'literals', bytes([0x0F]) + literals('libs/quelvara_engine/tests/menus_test.cpp'))

    put(out, 'settings', 'settings.ini', b'; settings\r\n[settings]\r\ngraphics = hd\r\nfullscreen = yes\r\n'
        b'volume_master = 100\r\nbug_fixes = 1f\r\nsubtitles=on\r\n')
    put(out, 'settings', 'literals', literals('libs/quelvara_engine/tests/settings_tests.cpp'))


# ---------------------------------------------------------------------------
# Games 2 and 3

def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f32(v):
    return struct.pack('<f', v)


def name(text, width):
    return text.encode('latin-1')[:width].ljust(width, b'\0')


def chunk(kind, body):
    return u32(0xDEC0DE << 8 | kind) + u32(len(body)) + body


def game2(out):
    world = b'wam' + b'1.00'.ljust(29, b'\0')
    world += chunk(2, name('Village', 16) + u32(4))
    world += chunk(3, name('v01.pan', 16) + u32(101) + u32(0x11111111) + u32(0x22222222))
    world += chunk(4, name('go', 16) + u32(12) + u32(20) + u32(1) + f32(1.5) + f32(-2.5) + f32(999.0) + f32(0.25))
    world += chunk(16, b'T' * 32)
    world += chunk(5, u32(3) + u32(9) + name('PORTE', 32))
    world += chunk(13, f32(1) + f32(0) + f32(0)) + chunk(13, f32(0) + f32(1) + f32(0)) + chunk(13, f32(0) + f32(0) + f32(1))
    world += chunk(6, b''.join(u32(100 + i) for i in range(4)))
    world += chunk(7, b''.join(u32(100 + i) for i in range(3)) + name('lien', 16))
    world += chunk(11, (u32(100) + name('oiseaux', 16)).ljust(124, b'\xab'))
    world += chunk(12, name('AAAAAA', 6) + name('bb', 6))
    world += chunk(14, name('chef', 16) + name('TAB', 4) + u32(5) + name('CHEF', 16) + u32(1))
    world += chunk(15, b''.join(u32(100 + i) for i in range(8)))
    world += chunk(20, bytes(260))
    world += chunk(1, b'')
    put(out, 'q2_world', 'world', world)

    # A bank with a 555 palette and two records, and one without a palette.
    record = struct.pack('<HHhh', 4, 2, 0, 0) + bytes(range(40))
    put(out, 'q2_sprite', 'palette', b'SPRZELK1' + u32(0x4) + bytes(range(256)) * 2 + u32(2) + u32(12) + u32(12) + record)
    put(out, 'q2_sprite', 'plain', b'SPRZELK ' + u32(0x800) + u32(1) + u32(8) + record + bytes(8))

    face = struct.pack('<HHHH', 4, 2, 10, 20) + bytes(range(1, 41))
    put(out, 'q2_spw', 'direct', struct.pack('<H', 0x10) + struct.pack('<h', 1) + bytes(24) + face)
    put(out, 'q2_spw', 'indexed', struct.pack('<H', 0x44) + bytes(range(256)) * 2 + struct.pack('<h', 1) + bytes(24) + face)

    def tga(kind, bits, w, h, pixels, descriptor=0x20):
        return struct.pack('<BBBHHBHHHHBB', 0, 0, kind, 0, 0, 0, 0, 0, w, h, bits, descriptor) + pixels
    put(out, 'q2_tga', 'raw24', tga(2, 24, 2, 2, bytes(range(12))))
    put(out, 'q2_tga', 'raw16', tga(2, 16, 2, 1, bytes(4), 0))
    put(out, 'q2_tga', 'rle32', tga(10, 32, 4, 1, b'\x83' + bytes([1, 2, 3, 4])))
    put(out, 'image_tga', 'raw24', tga(2, 24, 2, 2, bytes(range(12))))
    put(out, 'image_tga', 'rle32', tga(10, 32, 4, 1, b'\x83' + bytes([1, 2, 3, 4])))

    put(out, 'q2_defnames', 'defnames', b'#PERSONNAGES#\r\nCHEF,1\r\nPAUL,2,3\r\n#OBJETS#\r\nCLE,4\r\n#SUJETS#\r\n'
        b'#VARIABLES#\r\nZOOM\r\n#ZONES_CLIC#\r\nPORTE,7\r\n#END_OF_FILE#\r\n')
    put(out, 'q2_defnames', 'literals', literals('libs/quelvara2_data/tests/defnames_test.cpp'))
    put(out, 'extra_builds', 'rows', b'# made up\nquelvara2-build\tid=g\tlabel=Quelvara II, made up (t)\tversion=v\tsize=16384\t'
        b'timestamp=0x5e0a1b2c\tmd5=315fd7bbecf5004d1741613ef4156fd6\tname_records_at=0\trecords_from=0\trecords_to=0\t'
        b'flag_a=1\tflag_b=0\tflag_c=0\nquelvara2-menu\tsize=138\tmd5=7f04d24197897d48f141d756574ee742\tlanguage=0\n'
        b'quelvara3-build\tid=x\tlabel=Quelvara III, made up\texe_name=Game.exe\tconfig_name=q3.cfg\tsize=4096\t'
        b'timestamp=0x10\tmd5=0123456789abcdef0123456789abcdef\tkind=0\tflag=1\n')
    put(out, 'extra_builds', 'broken', b'quelvara2-menu\tsize=99999999999999999999\tmd5=0\n\t\t\nk\tnovalue\n')

    texts = [
        (b'12_3\tChef\tBonjour\tami \r\n 4 _ 7 \t\xa0Cl\xe9ment\t\xe9t\xe9\r\n', None),
        (b'12_3\tChef, humeur2, stand3,camera1 , voixoff\r\n12_5\tPaul,voixoff0,to7,from9,cinema\n', None),
        (b'[Perso]Chef\n[Mesh]chef.x\n[IdText]A B\n[Focale1]1.5 2\n[Smooth]0.5\n[FinPerso]\n', None),
        (b'[Font]\nNameID=QvlFT_Default\nName=Arial\nType=TrueType\nHeight=12\nWidth=0\n[EndFont]\n'
         b'[Charset]\nSBCS\n[PartitionCode]\n1252\n', None),
        (b'[MainMenu]\nNew game\nLoad\n[PlayerMenu]\nName\n[Messages]\nInsert the CD\n', None),
        (b'[ObjectNameList]\nCLE=The key\nPORTE=A door\n', None),
        (b'default Arial 12 0 FW_NORMAL false ANSI_CHARSET\ntitle Times 20 0 FW_BOLD true ANSI_CHARSET\n'
         b'{"name": "Seed", "version": "1"}\n', None),
        (b'3\nA 1.0 2.0 3.0\nB -4.5 0 7.25\nC 1e3 2 3\n', None),
        (b''.join(f32(x) for x in (0.5, 1.0, -2.0, 8.0)) * 8, None),
        (b'  -12.75e2 ', None),
    ]
    for selector, (text, _) in enumerate(texts):
        put(out, 'q2_texts', 'choice%d' % selector, bytes([selector]) + text)
    put(out, 'q2_texts', 'dialog_literals', b'\2' + literals('libs/quelvara2_data/tests/dialog_test.cpp'))
    put(out, 'q2_texts', 'text_literals', b'\3' + literals('libs/quelvara2_data/tests/texts_test.cpp'))
    put(out, 'q2_texts', 'canoe_literals', b'\7' + literals('libs/quelvara2_data/tests/canoe_test.cpp'))


# ---------------------------------------------------------------------------
# Codecs and game 4's formats

def fixtures(out, target, folder, prefix, limit=8192):
    path = os.path.join(TOP, folder)
    for entry in sorted(os.listdir(path)):
        if entry.startswith(prefix) and os.path.getsize(os.path.join(path, entry)) <= limit:
            put(out, target, entry, read(os.path.join(path, entry)))


def game2_scenes_and_saves(out):
    """Scene databases, game-2 saves and options, and chapter scripts."""
    def s(text):
        data = text.encode('latin-1')
        return u32(len(data) + 1) + data + b'\0'

    def none():
        return u32(0)

    def mesh(version, mesh_name):
        m = s('mesh element') + u32(version) + s(mesh_name) + s('second')
        m += b''.join(f32(1.0 if i == 16 else float(i)) for i in range(18))
        m += u32(1) + s('MAT')
        m += u32(3) + b''.join(f32(v) for v in (0, 0, 0, 1, 0, 0, 0, 1, 0))
        m += none() + (none() if version < 8 else b'')
        m += u32(1) + b'\0'
        m += (u32(1) + f32(0) + f32(0) + f32(1)) if version < 6 else b''
        m += none() + u32(3) + struct.pack('<HHH', 0, 1, 2) + none() + none()
        m += u32(3) + b''.join(f32(v) for v in (0, 0, 1, 0, 0, 1)) + none() + none() + none()
        m += none() if version < 6 else b''
        if version <= 3:
            return m
        m += none() + u32(1) + struct.pack('<H', 7) + (none() if version < 6 else b'')
        m += u32(1) + s('BONE') + u32(3) + b'\0\0\0' + none() + none() * 3 + none()
        if version == 5:
            m += none()
        if version >= 6:
            m += u32(1) + b''.join(f32(v) for v in (0, 0, 1, 0)) + none()
        return m

    def node(version):
        old = version < 9
        n = s('node element') + u32(version) + s('morphing') + s('dropped') + u32(77)
        n += u32(1) + u32(10) + f32(1) + f32(0) + f32(0) + f32(0) + bytes((16 if old else 0) + 56)
        n += u32(1) + u32(20) + f32(2.5) + bytes(8 + (12 if old else 0) + 20)
        n += u32(1) + u32(30) + f32(1) + f32(2) + f32(3) + bytes((12 if old else 0) + 44)
        n += u32(1) + s('smile') + u32(1) + f32(4) + f32(5) + f32(6) + bytes(20)
        if version >= 4:
            n += u32(1) + u32(5) + s('text')
        if version >= 11:
            n += u32(1) + u32(1) + bytes(16) + u32(1) + u32(2) + bytes(12) + u32(1) + u32(3) + bytes(12)
        return n

    def scene(version, mesh_version, game3=False):
        d = u32(0x12345678) + u32(version) + u32(1) + s('key') + s('value')
        d += u32(1) + mesh(mesh_version, 'TRI')
        obj = lambda nm, parent: (s('object element') + u32(10) + s(nm) + s('d') + s('TRI') + s(parent)
                                  + bytes(32) + u32(0xABCD) + none() + none() * 3)
        d += u32(2) + obj('ROOT', '') + obj('CHILD', 'ROOT')
        d += u32(1) + s('material element') + u32(4) + s('MAT') + s('') + s('web.tga') + s('') * 4 + bytes(28) + f32(0.5)
        d += u32(1) + node(11 if version >= 9 else 8)
        if version >= 2:
            d += u32(1) + s('camera element') + s('CAM') + s('d') + b''.join(f32(v) for v in (0, 0, 0, 0, 0, 1, 0, 0.8, 1, 100))
            d += u32(1) + s('SUN') + s('b') + s('c') + bytes(28) + bytes(4 * (9 if game3 else 10))
        if 3 <= version <= 8:
            d += u32(1) + s('extra') + u32(2) + u32(1) + u32(2)
        return d

    put(out, 'q2_db', 'v0_mesh3', b'\0' + scene(0, 3))
    put(out, 'q2_db', 'v5_mesh5', b'\0' + scene(5, 5))
    put(out, 'q2_db', 'v9_mesh6', b'\0' + scene(9, 6))
    put(out, 'q2_db', 'v11_mesh8_game3', b'\1' + scene(11, 8, True))

    def zap(data):
        packed = b'ZAPFILE 1.0\0' + u32(0) + u32(len(data))
        end = 0
        n = len(data)

        def run(at, cap):
            k = at
            while k < n and data[k] == data[at] and k - at < cap:
                k += 1
            return k - at
        while end < n:
            lit = end + 10
            while lit < n and run(lit, 10) < 10:
                lit += 1
            j = min(lit, n)
            packed += u32(j - end) + data[end:j]
            if j < n:
                r = run(j, n)
                packed += u32(r) + data[j:j + 1]
                end = j + r
            else:
                packed += u32(0) + b'\0'
                end = j
        return packed

    record = bytearray(69288)
    record[0:10] = b'jardin.wam'
    record[20:28] = u32(3) + u32(44)
    record[5344:5344 + 1080] = b'c' * 1080
    for i in range(40):
        record[48 + 4 * i] = i
    put(out, 'q2_save', 'packed', b'\0' + zap(bytes(record)))
    put(out, 'q2_save', 'short_pairs', b'\0' + zap(bytes(record))[:200])
    put(out, 'q2_save', 'options', b'\1' + bytes([0, 0, 0, 0, 208, 7, 0, 0, 1, 1, 1, 0, 1, 0, 0, 127, 0, 0, 0, 100, 0,
                                                   0, 0, 127, 0, 0, 0, 32, 3, 0, 0, 88, 2, 0, 0]))

    put(out, 'q2_script', 'chapter', b'\0# chapter\r\n/INIT\r\n/set (MYVAR=1)\r\n/con (VUE=0)\r\n/set (NEWSOUND=2)\r\n'
        b'/FININIT\r\n/1\r\n/con (CLICPERSO=HERO) | (FLAG7=-1)\r\n/set (CINEMA=12,40)\r\n/set (MYVAR++)\r\n/go 2\r\n'
        b'/2\r\n/con (SACADOS=not_KEY) & (VUE!3)\r\n/set (ENABLESUJ=HERO,SUBJ_A)\r\n/tim1 (TIME1>2)\r\n/set (TIME1=0)\r\n')
    put(out, 'q2_script', 'game3', b'\1/INIT\r\n/set (WAITFORFLAG=9)\r\n/set (FLAG9=1)\r\n/FININIT\r\n/1\r\n/con (VUE=0)\r\n'
        b'/set (CHAPTER=1)\r\n/puz (MYVAR=0)\r\n/set (PLAYVOICE=1,2,3,4,5)\r\n')


def codecs(out, tmp):
    folder = os.path.join(TOP, 'libs', 'quelvara_codecs', 'tests', 'fixtures')
    films = [entry for entry in sorted(os.listdir(folder)) if entry.startswith('hnm_')]
    for index, entry in enumerate(films):
        data = read(os.path.join(folder, entry))
        # Every film through the container; every fourth also through the
        # other ways in, and the frame payloads alone to the frame decoder.
        put(out, 'hnm', '0_' + entry, b'\0' + data)
        if index % 4 == 0:
            for selector in (1, 2, 3):
                put(out, 'hnm', '%d_%s' % (selector, entry), bytes([selector]) + data)
            if len(data) > 64 + 24:
                put(out, 'hnm6', entry, bytes([3, 3, 0]) + data[64 + 16:])
    put(out, 'hnm6', 'zero_frame', bytes([0, 0, 1]) + struct.pack('<I', 50) + bytes(20) + bytes(range(64)))
    fixtures(out, 'ubb', 'libs/quelvara_codecs/tests/fixtures', 'ubb_')
    fixtures(out, 'apc', 'libs/quelvara_codecs/tests/fixtures', 'apc_')
    apc = b'CRYO_APC' + b'1.20' + struct.pack('<IIiiI', 64, 22050, 0, 0, 1) + bytes(range(32))
    put(out, 'apc', 'stereo', apc)
    put(out, 'apc', 'chunks', b'\1' + bytes([len(apc)]) + apc + b'\x11' + bytes(range(17)))
    put(out, 'alpha', 'runs', bytes([7, 3]) + bytes([0x83, 0x10, 0x05, 0x1f, 0x00, 0xc2, 0x40, 0x07]) * 6)
    put(out, 'alpha', 'plain', bytes([1, 1]) + bytes(range(64)))

    ppm = os.path.join(tmp, 'seed.ppm')
    with open(ppm, 'wb') as f:
        f.write(b'P6\n8 8\n255\n' + bytes((i * 5) & 0xFF for i in range(8 * 8 * 3)))
    for name, args in (('baseline.jpg', []), ('progressive.jpg', ['-progressive']), ('grey.jpg', ['-grayscale'])):
        path = os.path.join(tmp, name)
        run(['cjpeg', *args, '-outfile', path, ppm])
        put(out, 'jpeg', name, read(path))
    fixtures(out, 'jpeg', 'libs/quelvara4_data/tests/fixtures/hostile', 'jpeg_')
    for name, args in (('rgb.png', ['-size', '4x3', 'gradient:red-blue']),
                       ('palette.png', ['-size', '4x4', 'xc:green', '-type', 'Palette']),
                       ('alpha.png', ['-size', '3x3', 'xc:#ff000080'])):
        path = os.path.join(tmp, name)
        run(['convert', *args, 'PNG:' + path])
        put(out, 'png', name, read(path))
    fixtures(out, 'png', 'libs/quelvara4_data/tests/fixtures/hostile', 'png_')
    fixtures(out, 'image_tga', 'libs/quelvara4_data/tests/fixtures/hostile', 'tga_')
    fixtures(out, 'vorbis', 'libs/quelvara4_data/tests/fixtures/vorbis', '', limit=4096)
    fixtures(out, 'ogg', 'libs/quelvara4_data/tests/fixtures/vorbis', 'valid_minimal')
    fixtures(out, 'ogg', 'libs/quelvara4_data/tests/fixtures/vorbis', 'cut_inside')
    # A short real sound: 300 samples of a mono 8 kHz ramp at the lowest quality.
    raw = os.path.join(tmp, 'ramp.raw')
    with open(raw, 'wb') as f:
        f.write(b''.join(struct.pack('<h', (i * 97) % 20000 - 10000) for i in range(300)))
    sound = os.path.join(tmp, 'ramp.ogg')
    run(['oggenc', '-Q', '-r', '-B', '16', '-C', '1', '-R', '8000', '-q', '-1', '-o', sound, raw])
    put(out, 'vorbis', 'ramp.ogg', read(sound))
    put(out, 'ogg', 'ramp.ogg', read(sound))
    put(out, 'xml', 'document.xml', b'<?xml version="1.0" encoding="utf-8"?>\n<!-- seed -->\n<scene name="a &amp; b">'
        b'<object id="1" x=\'2\'/><text><![CDATA[raw <text>]]>caf\xc3\xa9 &#233;&#x41;</text></scene>\n')
    put(out, 'xml', 'cp1252.xml', b'\xef\xbb\xbf<root><item a="\xe9">\x80 &lt;</item><!DOCTYPE x></root>')
    fixtures(out, 'xml', 'libs/quelvara4_data/tests/fixtures/hostile', 'xml_', limit=2048)

    corpus = os.path.join(TOP, 'libs', 'brinevm', 'tests', 'corpus')
    for entry in sorted(os.listdir(corpus)):
        if entry.endswith('.lua'):
            path = os.path.join(tmp, entry + '.out')
            run(['luac5.1', '-s', '-o', path, os.path.join(corpus, entry)])
            data = read(path)
            if len(data) <= 1700:
                put(out, 'lua_chunk', entry[:-4] + '.luac', data)
    # The same scripts as source text are the lua_source target's seeds: the
    # configure step writes them into the build tree (fuzz/CMakeLists.txt).


def lua_table_model(out):
    """The table model target: a pace byte, then operations of one byte and
    their operands (fuzz/targets/lua_table_model.cpp): store 0/1, remove
    2/3, lookup 4/5, bulk growth 6, bulk removal 7, garbage 8, collector 9,
    constructor 10, coroutine 11, check of every key 12, each operation's
    variant in the byte's multiples of 13 above it."""
    def op(code, variant=0):
        return bytes([code + 13 * variant])
    # Bulk growth: size selector (0 = 521, 1 = 1000, 2 = 5000 keys) plus 8
    # times the first key's hundreds, then 0 for keys made as the loop runs.
    grow = b''.join(op(6) + bytes([size + 8 * first, 0]) for size, first in ((0, 0), (1, 10), (2, 30)))
    put(out, 'lua_table_model', 'grow_past_rehashes', b'\x00' + grow + op(12))
    put(out, 'lua_table_model', 'grow_remove_readd', b'\x31' + grow + op(7) + bytes([0, 0x40, 0x1f, 2]) + op(9)
        + b'\x00' + op(6) + bytes([2, 1]) + op(12))
    stores = b''.join(op(i % 2, i % 4) + bytes([i * 5 % 256, i * 7 % 256, i * 11 % 256]) for i in range(60))
    lookups = b''.join(op(4 + i % 2) + bytes([i * 5 % 256, i * 7 % 256]) for i in range(60))
    removals = b''.join(op(2 + i % 2) + bytes([i * 5 % 256, i * 7 % 256]) for i in range(0, 60, 3))
    put(out, 'lua_table_model', 'keys_of_every_kind', b'\x95' + stores + lookups + removals + lookups + op(12))
    put(out, 'lua_table_model', 'constructors', b'\x10' + b''.join(op(10) + bytes([11]) + bytes(range(i, i + 40)) for i in (3, 50, 99))
        + op(12))
    put(out, 'lua_table_model', 'coroutine_stores', b'\x22' + op(11) + bytes([7]) + stores[:40] + op(11) + bytes([3])
        + op(6) + bytes([1, 0]) + op(8) + bytes([200]) + op(12))
    put(out, 'lua_table_model', 'garbage_between', b'\xf0' + b''.join(op(8) + bytes([255]) + op(9) + bytes([i]) + stores[i * 4:i * 4 + 4]
        for i in range(30)) + op(12))
    state = 0x105B
    for n in range(6):
        data = bytearray()
        for _ in range(64 + 96 * n):
            state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            data.append(state >> 56)
        put(out, 'lua_table_model', 'mixed_%d' % n, bytes(data))


def heads(out):
    """The head readers: selector byte (reader, and the mouth-shape length
    for selector 2) then one file of the made-up head."""
    put(out, 'g1_head', 'model', bytes([0]) + g1heads.model())
    put(out, 'g1_head', 'tracks', bytes([1]) + g1heads.tracks())
    put(out, 'g1_head', 'shapes', bytes([2 + 6 * 4]) + g1heads.shapes())
    put(out, 'g1_head', 'scene', bytes([3]) + g1heads.scene())
    put(out, 'g1_head', 'syc', bytes([4]) + g1heads.syc())
    put(out, 'g1_head', 'texture', bytes([5]) + g1heads.texture())
    # The whole head for the loader, posed and drawn: model, tracks, mouth
    # shapes, scene, lip sync, texture; and one seen from very near.
    files = [g1heads.model(), g1heads.tracks(), g1heads.shapes(), g1heads.scene(), g1heads.syc(), g1heads.texture()]
    put(out, 'g1_head_load', 'head', SPLIT.join(files))
    near = list(files)
    near[3] = g1heads.scene(distance=150.0, fov=20.0)
    put(out, 'g1_head_load', 'near', SPLIT.join(near))


def subtitles(out):
    # Font files: collection headers (none, two faces at bad offsets) and a
    # TrueType header with tables that point nowhere.
    put(out, 'subtitle_font', 'ttc_empty', b'ttcf' + u32be(0x10000) + u32be(0))
    put(out, 'subtitle_font', 'ttc_two', b'ttcf' + u32be(0x10000) + u32be(2) + u32be(20) + u32be(0xFFFF))
    sfnt = u32be(0x10000) + bytes([0, 2, 0, 32, 0, 1, 0, 0])
    sfnt += b'head' + u32be(0) + u32be(44) + u32be(54) + b'name' + u32be(0) + u32be(98) + u32be(6)
    put(out, 'subtitle_font', 'sfnt_short', sfnt + bytes(60))
    # Dialogue lines: the first byte picks mode, language and code page.
    line = b'Une phrase assez longue pour tenir sur deux lignes de sous-titres, ' * 2
    put(out, 'subtitle_rows', 'words', bytes([2]) + line)
    put(out, 'subtitle_rows', 'bitmap_cr', bytes([0x82]) + line[:70] + b'\r' + line[70:])
    put(out, 'subtitle_rows', 'gbk', bytes([0x44 | 1]) + b'\xd6\xd0' * 30 + b'\xa1\xa1' + b'\xd6\xd0' * 30)
    put(out, 'subtitle_rows', 'gbk_misaligned', bytes([0x44]) + b'\xb0\xa3\xa1\xb0' * 40)
    put(out, 'subtitle_rows', 'big5', bytes([0x34 | 1]) + b'\xa4\xa4' * 30 + b'\xa1\x41' + b'\xa4\xa4' * 30)
    put(out, 'subtitle_rows', 'japanese', bytes([0x5C]) + b'\x82\xb1\x82\xf1 \x90\xa2\x8a\x45\r\x82\xa0')
    # The bitmap font: position bytes, a font of diagonal strokes, and a line.
    font = bytes((1 if r == j else 0) for c in range(256) for r in range(8) for j in range(8))
    put(out, 'bitmap_font', 'line', bytes([2, 100, 0]) + font + line)
    put(out, 'bitmap_font', 'edges', bytes([0x80, 0x7F, 1]) + font + bytes(range(256)))
    put(out, 'bitmap_font', 'short', bytes([0, 0, 0]) + font[:1000])


def u32be(v):
    return struct.pack('>I', v)


def bink(out):
    # Small films made by the tests' Bink writer (every block kind, alpha,
    # odd sizes, RDFT and DCT audio tracks), kept beside this script.
    folder = os.path.join(TOP, 'tools', 'fuzz_seeds', 'bink')
    for entry in sorted(os.listdir(folder)):
        if entry.endswith('.bik'):
            put(out, 'bink', entry, read(os.path.join(folder, entry)))


def game2_menu(out):
    """The menu target: a control byte (the file in its low 3 bits, the
    starting run state above them), then that file's bytes."""
    sys.path.insert(0, os.path.join(TOP, 'tools', 'g2world'))
    import g2menu
    import g2sprites
    seeds = {
        'bank_a_exit': (0, g2menu.bank(5)),
        'background_small': (1, g2menu.tga(16, 8, (1, 2, 3))),
        'menu_txt': (2 | 8 * 7, g2menu.menu_txt()),
        'credits_txt': (3 | 8 * 11, g2menu.credits_txt()),
        'save_pictures': (5 | 0x40, g2sprites.spr_bank([(30, 30, 5 + k, 15, 15) for k in range(4)])),
        'cursor_cut': (7 | 8 * 9, g2menu.bank(39)[:300]),
    }
    for seed, (control, data) in seeds.items():
        put(out, 'q2_menu', seed, bytes([control]) + data)


def main(argv):
    out = argv[0] if argv else os.path.join(TOP, 'fuzz', 'corpus')
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as tmp:
        disc_image(out, tmp)
        cabinets(out, tmp)
        installshield(out, tmp)
        big(out)
        exe(out)
        q4_files(out)
        game1(out)
        game2(out)
        game2_scenes_and_saves(out)
        codecs(out, tmp)
        heads(out)
        g2dialog.fuzz_seeds(lambda target, name, data: put(out, target, name, data))
        bink(out)
        q3_media.fuzz_seeds(lambda target, name, data: put(out, target, name, data))
        g3dialogs.fuzz_seeds(lambda target, name, data: put(out, target, name, data))
    subtitles(out)
    game2_menu(out)
    lua_table_model(out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

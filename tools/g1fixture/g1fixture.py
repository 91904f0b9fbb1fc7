#!/usr/bin/env python3
"""Synthetic game-1 installations for tests: a PE32 "quelvara.exe" shaped
like a real build (size, PE time stamp, marker, data at the table addresses,
an optional icon in its resources) and BIGCD1-4.BIG archives with a few
members.

  g1fixture.py exe --build ID --out FILE [--icon FILE.ico] [--menu-word W]
                   [--second-word W] [--names A,B,...] [--timestamp N]
  g1fixture.py batch FILE   (one command of the above per line, shell-quoted)
  g1fixture.py big --out FILE NAME=TEXT...   (TEXT takes Python escapes: \\xe1)
  g1fixture.py install --build ID --out DIR [--icon FILE.ico] [--discs 1,2,3,4]
                   [--scenar] [--czech] [--credits-revision] [--menu-word W]

Nothing here is taken from a real game: every byte is made up.
"""
import argparse
import os
import shlex
import struct
import sys

IMAGE_BASE = 0x400000
FILE_ALIGN = 0x200
SECTION_ALIGN = 0x1000


class Row:
    def __init__(self, build_id, size, timestamp, marker, marker_address, layout, copy_word=0):
        self.id = build_id
        self.size = size
        self.timestamp = timestamp
        self.marker = marker
        self.marker_address = marker_address
        (self.section_rva, self.section_offset, self.music, self.name_list, self.menu, self.numbers1,
         self.numbers2, self.block, self.pointers_from, self.pointers_to) = layout
        self.copy_word = copy_word

    def offset(self, address):
        return address - IMAGE_BASE - self.section_rva + self.section_offset


# Identification and table addresses of the known builds.
ROWS = [
    Row('quelvara-cd-en-714240', 714240, 0x3b8275d6, b'', 0, (0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b0, 0x496884, 0x4966fc, 0x4b0000, 0x4d0000), copy_word=0),
    Row('quelvara-shelfmark-714752', 714752, 0x385a4dc6, b'', 0, (0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000), copy_word=0),
    Row('quelvara-patch-fr-714240', 714240, 0x385a4dc6, b'', 0, (0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000), copy_word=0),
    Row('quelvara-cd-en-688128', 688128, 0x33886fd1, b'', 0, (0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-fr-687104', 687104, 0x33ef1516, b'', 0, (0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-de-687104', 687104, 0x33f83e81, b'', 0, (0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d4, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-en-687104', 687104, 0x33f1cca6, b'', 0, (0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486784, 0x486858, 0x4866d1, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-es-687104', 687104, 0x340551c4, b'', 0, (0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d4, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-it-687104', 687104, 0x33e08f0f, b'', 0, (0x80000, 0x6ba00, 0x485eec, 0x4861cc, 0x486546, 0x486788, 0x48685c, 0x4866d6, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-fr-688640', 688640, 0x33818054, b'', 0, (0x80000, 0x6c600, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d9, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-nl-688128', 688128, 0x3396af27, b'', 0, (0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d8, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-sv-688128', 688128, 0x339e656f, b'', 0, (0x80000, 0x6c400, 0x485eec, 0x4861d0, 0x48654a, 0x486788, 0x48685c, 0x4866d5, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-de-693248', 693248, 0x338589b0, b'', 0, (0x80000, 0x6d200, 0x485eec, 0x4861d0, 0x48654a, 0x48678c, 0x486860, 0x4866d8, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-zh-tw-696832', 696832, 0x35af1f09, b'', 0, (0x80000, 0x6dc00, 0x485eec, 0x4861dc, 0x4865a8, 0x48688c, 0x486960, 0x4867d8, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-zh-cn-692736', 692736, 0x36f11f20, b'', 0, (0x80000, 0x6ce00, 0x485eec, 0x4861dc, 0x4865a8, 0x48688c, 0x486960, 0x4867d8, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-dvd-en-695296', 695296, 0x354484bc, b'\\face_a\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-fr-695296', 695296, 0x35448427, b'\\face_a\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867ac, 0x486880, 0x4866f8, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-de-695296', 695296, 0x35448546, b'\\face_a\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-nl-695808', 695808, 0x354486f7, b'\\face_a\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d800, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-es-695296', 695296, 0x354488d7, b'\\face_b\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f7, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-it-695296', 695296, 0x3544882d, b'\\face_b\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867ac, 0x486880, 0x4866f9, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-sv-695808', 695808, 0x3544878c, b'\\face_b\\ubb_vue\\', 0x4abc78, (0x80000, 0x6d800, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-dvd-ja-696832', 696832, 0x35448976, b'\\face_b\\ubb_vue\\', 0x4abd28, (0x80000, 0x6dc00, 0x485eec, 0x4861d8, 0x486590, 0x486864, 0x486938, 0x4867b0, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-pe-2018-695296', 695296, 0x354484bc, b'ubb_vue\\', 0x4abc78, (0x80000, 0x6d600, 0x485eec, 0x4861d8, 0x486568, 0x4867a8, 0x48687c, 0x4866f4, 0x4a0000, 0x4b0000), copy_word=0),
    Row('quelvara-cd-pt-692736', 692736, 0x348bc1a4, b'', 0, (0x80000, 0x6ce00, 0x485eec, 0x4861dc, 0x48656c, 0x4868c4, 0x486998, 0x48677e, 0x4a0000, 0x4b0000), copy_word=1),
    Row('quelvara-cd-cs-714240', 714240, 0x385a4dc6, b'', 0, (0x90000, 0x71200, 0x495eec, 0x4961e0, 0x496570, 0x4967b4, 0x496888, 0x496700, 0x4b0000, 0x4d0000), copy_word=0),
]

EXTRA_BLOCKS = {
    'quelvara-cd-zh-tw-696832': (74, 0x486619, 0x486663),
    'quelvara-cd-zh-cn-692736': (74, 0x486619, 0x486663),
    'quelvara-dvd-ja-696832': (74, 0x4865f1, 0x48663b),
}


def find_row(build_id):
    for row in ROWS:
        if row.id == build_id:
            return row
    raise SystemExit('unknown build: ' + build_id)


def align(n, a):
    return (n + a - 1) // a * a


# ---------------------------------------------------------------------------
# Icons and resources

def read_ico(path):
    """The first image of an .ico file and its directory entry fields."""
    data = open(path, 'rb').read()
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    if kind != 1 or count < 1:
        raise SystemExit(path + ': not an icon file')
    w, h, colours, res, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6)
    return (w, h, colours, planes, bits), data[offset:offset + size]


def build_resources(base_rva, ico):
    """A resource section with one RT_ICON (3) and one RT_GROUP_ICON (14),
    each of id 1 and language 0x409."""
    (w, h, colours, planes, bits), image = ico
    group = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHIH', w, h, colours, 0, planes, bits, len(image), 1)

    def directory(entries):
        out = struct.pack('<IIHHHH', 0, 0, 0, 0, 0, len(entries))
        for name, off in entries:
            out += struct.pack('<II', name, off)
        return out

    sub = 0x80000000
    # Fixed layout: the root (types), one name directory and one language
    # directory per type, two data entries, then the data.
    t3_at, t14_at, l3_at, l14_at, d3_at, d14_at = 32, 56, 80, 104, 128, 144
    icon_at = 160
    group_at = align(icon_at + len(image), 8)
    out = bytearray()
    out += directory([(3, sub | t3_at), (14, sub | t14_at)])
    out += directory([(1, sub | l3_at)])
    out += directory([(1, sub | l14_at)])
    out += directory([(0x409, d3_at)])
    out += directory([(0x409, d14_at)])
    out += struct.pack('<IIII', base_rva + icon_at, len(image), 0, 0)
    out += struct.pack('<IIII', base_rva + group_at, len(group), 0, 0)
    assert len(out) == icon_at
    out += image
    out += b'\0' * (group_at - len(out))
    out += group
    return bytes(out)



# ---------------------------------------------------------------------------
# The executable

def build_exe(row, icon=None, menu_word=b'NEW', second_word=b'PLAYER', names=None, timestamp=None, size=None):
    size = row.size if size is None else size
    timestamp = row.timestamp if timestamp is None else timestamp
    names = [b'PROLOGUE', b'PALACE', b'GARDENS', b'fin'] if names is None else names
    image = bytearray(size)

    # Resources at the file's end.
    rsrc = b''
    rsrc_offset = size
    data_raw = size - row.section_offset
    rsrc_rva = 0
    if icon:
        probe = build_resources(0, icon)
        rsrc_raw = align(len(probe), FILE_ALIGN)
        rsrc_offset = size - rsrc_raw
        data_raw = rsrc_offset - row.section_offset
        rsrc_rva = align(row.section_rva + data_raw, SECTION_ALIGN)
        rsrc = build_resources(rsrc_rva, icon)
    sections = [
        (b'.text', 0x1000, row.section_offset - 0x400, 0x400, row.section_offset - 0x400, 0x60000020),
        (b'.data', row.section_rva, data_raw, row.section_offset, data_raw, 0xC0000040),
    ]
    if icon:
        sections.append((b'.rsrc', rsrc_rva, len(rsrc), rsrc_offset, size - rsrc_offset, 0x40000040))
    last_rva, last_vsize = sections[-1][1], sections[-1][2]
    size_of_image = align(last_rva + max(last_vsize, 1), SECTION_ALIGN)

    pe = 0x80
    image[0:2] = b'MZ'
    struct.pack_into('<I', image, 60, pe)
    image[pe:pe + 4] = b'PE\0\0'
    struct.pack_into('<HHIIIHH', image, pe + 4, 0x14C, len(sections), timestamp, 0, 0, 224, 0x010F)
    opt = pe + 24
    struct.pack_into('<HBBIIIIII', image, opt, 0x10B, 6, 0, row.section_offset - 0x400, data_raw, 0, 0x1000, 0x1000,
                     row.section_rva)
    struct.pack_into('<IIIHHHHHHIIIIHHIIIIII', image, opt + 28, IMAGE_BASE, SECTION_ALIGN, FILE_ALIGN, 4, 0, 0, 0, 4,
                     0, 0, size_of_image, 0x400, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    if icon:
        struct.pack_into('<II', image, opt + 96 + 2 * 8, rsrc_rva, len(rsrc))
    table = opt + 224
    for i, (name, rva, vsize, raw_offset, raw_size, flags) in enumerate(sections):
        struct.pack_into('<8sIIIIIIHHI', image, table + 40 * i, name, vsize, rva, raw_size, raw_offset, 0, 0, 0, 0,
                         flags)
    image[rsrc_offset:rsrc_offset + len(rsrc)] = rsrc

    def put(address, data):
        at = row.offset(address)
        if at < row.section_offset or at + len(data) > rsrc_offset:
            raise SystemExit('table at %#x does not fit the data section' % address)
        image[at:at + len(data)] = data

    # The 256-byte block first: the number lists of some builds lie inside it.
    put(row.block, bytes((i * 7 + 3) & 0xFF for i in range(256)))
    if row.id in EXTRA_BLOCKS:
        length, a, b = EXTRA_BLOCKS[row.id]
        put(a, bytes((0xA0 + i) & 0xFF for i in range(length)))
        put(b, bytes((0x40 + i) & 0xFF for i in range(length)))
    put(row.menu, menu_word + b'\0' + second_word + b'\0')
    put(row.numbers1, struct.pack('<5i', 1, 2, 3, 500, -1))
    put(row.numbers2, struct.pack('<3i', 7, -8, -1))
    music = b''.join(('MUSIC%02d.APC' % i).encode().ljust(13, b'\0')[:13] for i in range(31))
    put(row.music, music)
    text_at = row.pointers_from + 0x40
    for i, name in enumerate(names):
        put(row.name_list + 68 + 4 * i, struct.pack('<I', text_at))
        put(text_at, name + b'\0')
        text_at += 32
    put(row.name_list + 68 + 4 * len(names), struct.pack('<I', 0))
    if row.marker:
        put(row.marker_address, row.marker + b'\0')
    return bytes(image)


# ---------------------------------------------------------------------------
# BIG archives

def build_big(members):
    """members: list of (name bytes, data bytes)."""
    out = bytearray(b'BigFile 1.00'.ljust(32, b'\0'))
    offset = 0
    for i, (name, data) in enumerate(members):
        field = name + b'\0'
        more = 1 if i + 1 < len(members) else 0
        out += struct.pack('<IIIQIII', len(field), 0, len(data), 0, 0, offset, more) + field
        offset += len(data)
    for _, data in members:
        out += data
    return bytes(out)


CZECH_MENU = bytes([0x3C, 0x3E, 0x2C, 0x31, 0x34, 0x30, 0x3E]) + 'ZVOLTE JMÉNO HRÁČE'.encode('cp1250')


def installation_members(disc, czech=False, credits_revision=False):
    credits = b'CREDITS OF THE SYNTHETIC GAME\r\n'
    if credits_revision and disc == 2:
        credits = b'CREDITS OF THE SYNTHETIC GAME (REVISED)\r\n'
    members = [(b'SPRLIST\\CREDITS.TXT', credits)]
    if disc == 1:
        menu = CZECH_MENU if czech else b'<>,140>NEW PLAYER'
        members += [
            (b'SPRLIST\\SELEMENU.TXT', menu + b'\r\n'),
            (b'SPRLIST\\WAIT.TXT', b'<>,140>PLEASE WAIT\r\n'),
            (b'SPRITE\\2D\\FONTMIN.SPR', bytes(range(64))),
            (b'WAM\\PROLOGUE.WAM', b'synthetic place'),
        ]
    members.append((('HNM\\DISC%d.HNM' % disc).encode(), ('film of disc %d' % disc).encode()))
    return members


# The first word of the player screen's menu in each language, from which
# the opener tells a build's language when its row does not say it.
MENU_WORDS = {'fr': 'NOUVEAU', 'de': 'NEUE', 'nl': 'NIEUWE', 'sv': 'NY SPELARE', 'es': 'NUEVO', 'it': 'NUOVO',
              'pt': 'NOVO JOGADOR'}


def menu_word_of(build_id):
    """The menu word of the build's language (the third piece of its id,
    as in quelvara-cd-fr-687104); English for every other build."""
    pieces = build_id.split('-')
    return MENU_WORDS.get(pieces[2] if len(pieces) > 3 else '', 'NEW')


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main(argv):
    if argv and argv[0] == 'batch':
        # Many fixtures in one process: interpreter start-up dominates a run.
        with open(argv[1], encoding='utf-8') as f:
            for line in f:
                if line.strip():
                    main(shlex.split(line))
        return 0
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    exe = sub.add_parser('exe')
    exe.add_argument('--build', required=True)
    exe.add_argument('--out', required=True)
    exe.add_argument('--icon')
    exe.add_argument('--menu-word')
    exe.add_argument('--second-word', default='PLAYER')
    exe.add_argument('--names')
    exe.add_argument('--timestamp', type=lambda s: int(s, 0))
    big = sub.add_parser('big')
    big.add_argument('--out', required=True)
    big.add_argument('members', nargs='*')
    inst = sub.add_parser('install')
    inst.add_argument('--build', required=True)
    inst.add_argument('--out', required=True)
    inst.add_argument('--icon')
    inst.add_argument('--menu-word')
    inst.add_argument('--discs', default='1,2,3,4')
    inst.add_argument('--scenar', action='store_true')
    inst.add_argument('--czech', action='store_true')
    inst.add_argument('--credits-revision', action='store_true')
    args = parser.parse_args(argv)

    if args.command in ('exe', 'install') and args.menu_word is None:
        args.menu_word = menu_word_of(args.build)
    if args.command == 'exe':
        names = [n.encode('latin-1') for n in args.names.split(',')] if args.names else None
        icon = read_ico(args.icon) if args.icon else None
        write(args.out, build_exe(find_row(args.build), icon, args.menu_word.encode('latin-1'),
                                  args.second_word.encode('latin-1'), names, args.timestamp))
    elif args.command == 'big':
        members = []
        for m in args.members:
            name, _, text = m.partition('=')
            members.append((name.encode(), text.encode('latin-1').decode('unicode_escape').encode('latin-1')))
        write(args.out, build_big(members))
    else:
        row = find_row(args.build)
        icon = read_ico(args.icon) if args.icon else None
        write(os.path.join(args.out, 'QUELVARA.EXE'), build_exe(row, icon, args.menu_word.encode('latin-1')))
        for disc in [int(d) for d in args.discs.split(',') if d]:
            write(os.path.join(args.out, 'BIGCD%d.BIG' % disc),
                  build_big(installation_members(disc, args.czech, args.credits_revision)))
        if row.marker.startswith(b'\\face_') or row.marker.startswith(b'ubb_vue'):
            write(os.path.join(args.out, 'UBB_VUE', 'README.TXT'), b'talking faces')
        if args.scenar:
            write(os.path.join(args.out, 'SCENAR', 'PROLOGUE.SCN'), b'loose scenario')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

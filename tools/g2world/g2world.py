#!/usr/bin/env python3
"""A synthetic game-2 installation that boots: a made-up program
"quelvara2.exe" whose identification rows go to the builds file (the file
that QUELVARA_BRISEL_EXTRA_BUILDS names, see g2program.py), the four disc
markers (the folder is a copy of every disc), "scenar\\defnames.con", the
first chapter "scenar\\chapi000.con" that loads the world "wam\\tibet.wam"
and enters its view 1, the world's three views with move, link and click
zones, the views' panoramas (six 512x512 HNM6 faces each), looping and
chained animations (".spw"), transition films and sprites, a film of the
intro with its sound track, "spr\\interfac.spr", an objects bank, and
"loc\\Messages.txt", "loc\\Font.txt" and "loc\\Menu.txt", and the in-game
menu's sprite banks, pictures and credits (g2menu.py).

  g2world.py --out DIR --builds FILE [--variant normal|hostile|nodefnames|canoe|canoe-river|puzzles|web]

Each pixel of a panorama tells where it lies: the 64x64-pixel cell (u, v)
(0 to 7 each) of cube face f carries the DC values Y = 10f - 25,
U = 4u - 14 and V = 5v - 17 in all its blocks, so the colour under the
view's centre names the face and the cell the camera looks at; no two cells
of a cube share a colour, and none is clipped (faces in the renderer's
order: 0 ahead, 1 behind, 2 above, 3 below, 4 left, 5 right).

The hostile variant cuts the world file inside view 3's zones, gives
names that would leave their folders (a panorama "..\\escape.hnm" beside a
real file "datas_q2\\escape.hnm", an entity stem ".."), puts 35 animations
into view 1 (one more than an engine holds), lets the move from view 1 to
view 2 list 11 transition sprites that all exist (one more than a move
holds), and gives the chapter a click section whose /go lines call each
other for ever. The nodefnames variant leaves "scenar\\defnames.con" out;
the puzzles variant adds the set pieces' worlds and starts in them
(g2puzzles.py); the web variant adds the spider web's world and
layout and starts before it (g2web.py).

The films and sounds are written with tools/g1world's writers (g1media).
Nothing here is taken from a real game: every byte is made up.
"""
import argparse
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gen_cache  # noqa: E402
sys.path.insert(0, os.path.join(HERE, '..', 'g1world'))
import g1media  # noqa: E402
import g2music  # noqa: E402
import g2films  # noqa: E402
import g2canoe  # noqa: E402
import g2dialog  # noqa: E402
import g2program  # noqa: E402
import g2sprites  # noqa: E402
import g2ui  # noqa: E402
import g2menu  # noqa: E402
import g2hidden  # noqa: E402
import g2puzzles  # noqa: E402
import g2web  # noqa: E402

FACE_SIDE = 512
# Which cube face each of the first six frames of a panorama film holds.
FRAME_FACE = [1, 3, 0, 4, 5, 2]

PROGRAM_SIZE = 16384
PROGRAM_TIMESTAMP = 0x5E0A1B2C
LANGUAGE_ENGLISH = 0

# The script's own variables (the interpreter looks each of these up),
# then the world's.
KEY_VARIABLES = [
    'CHAPTER', 'FLAG', 'ARRIVEEVUE', 'LASTVUE', 'VUE', 'NEXTVUE', 'NextWarpInvalide', 'CLICPERSO', 'CLICOBJET',
    'CLICZONE', 'SUJET', 'OBJETENMAIN', 'Objetenmain_NextWarp', 'SACADOS', 'DEPOSEOBJ', 'NUMFRAMEOBJET',
    'NUMFRAMEPERSO', 'ABORTDEPART', 'DEPARTVUE', 'LIMITEANGLEWARPX', 'LIMITEANGLEWARPY', 'ANGLEWARPX',
    'ANGLEWARPY', 'AngleWarpXNow', 'AngleWarpYNow', 'ZoomStart', 'ZoomPsychoStart', 'CHANGEWAM', 'CINEMA',
    'TrajSound', 'DISABLE', 'HIDEGUEST', 'SHOWGUEST', 'ENABLESUJ', 'DISABLESUJ', 'KILLSUJ', 'CLEARSUJ', 'DIAL',
    'CHANGECD', 'NEWSOUND', 'STOPSOUND', 'LOADMUSIK', 'DELMUSIK', 'STARTMUSIK', 'STOPMUSIK', 'HIDEPERSO',
    'SHOWPERSO', 'HIDEOBJET', 'SHOWOBJET', 'LOADANIM', 'ChangeAnimGotoPerso', 'PLAYANIMP', 'PLAYANIMO',
    'CONTINUEANIM', 'STOPANIM', 'GOTOFRAMEPERSO', 'GOTOFRAMEOBJET', 'ANIM_THE_FRAME', 'ADDFRAMEPERSO',
    'ADDFRAMEOBJET', 'INCPERSO', 'ADDGUEST', 'SUBGUEST', 'MONDE', 'EXIT', 'ChangeObjectWorld',
    'DisableZoneClicNWNZ', 'EnableZoneClicNWNZ', 'DisableZoneClicNWNameZ', 'EnableZoneClicNWNameZ',
    'MESSAGE_CLIC', 'ViewBigSpr', 'CREDITS', 'TESTTIME1', 'TESTTIME2', 'TIME1', 'TIME2', 'RANDOM',
    'TestSpecialEvent', 'NEARW77', 'GAMEOVER',
]
WORLD_VARIABLES = ['FRAMECHEVAL', 'VISITE', 'BOUCLE']

CHARACTERS = ['PERSONNE', 'MOINE']
OBJECTS = ['RIEN,0', 'CHEVAL,1', 'CLOCHE,2']
SUBJECTS = ['BONJOUR,1']
ZONES = ['AUCUNE', 'PORTE', 'FENETRE', 'AUTEL']
# The hostile move lists one more transition sprite than a move holds.
HOSTILE_SPRITES = ['GARDE%02d' % k for k in range(11)]
OBJECTS += g2ui.OBJECTS
WORLD_VARIABLES += g2ui.VARIABLES

# ---------------------------------------------------------------------------
# Texts


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def defnames(variant):
    characters = CHARACTERS + (HOSTILE_SPRITES if variant == 'hostile' else [])
    lines = ['; made-up definitions of the synthetic game']
    lists = [characters, OBJECTS, SUBJECTS, KEY_VARIABLES + WORLD_VARIABLES, ZONES]
    if variant == 'puzzles':
        lists = g2puzzles.sections(lists)
    if variant == 'canoe':
        lists = g2canoe.sections(lists)
    if variant == 'web':
        lists = g2web.sections(lists)
    for header, entries in zip(('#PERSONNAGES#', '#OBJETS#', '#SUJETS#', '#VARIABLES#', '#ZONES_CLIC#'), lists):
        lines.append(header)
        lines += entries
    lines.append('#END_OF_FILE#')
    return crlf(lines)


def chapter(variant):
    """The start section loads the world and enters view 1; section 1
    answers a click on the door, 2 counts the arrivals in view 2."""
    if variant == 'puzzles':
        return crlf(g2puzzles.chapter_lines())
    if variant == 'web':
        return crlf(g2web.chapter_lines())
    lines = [
        '# chapter 0 of the synthetic game',
        '/INIT',
        '/set (MONDE=5)',
        '/set (CHANGEWAM=tibet.wam)',
        '/set (VUE=1)',
        '/set (VISITE=0)',
        '/FININIT',
        '/1',
        '/con (CLICZONE=PORTE)',
        '/set (VISITE++)',
        '/2',
        '/con (ARRIVEEVUE=2)',
        '/set (VISITE++)',
    ]
    if variant == 'hostile':
        lines += ['/3', '/con (CLICZONE=FENETRE)', '/go 4', '/4', '/set (BOUCLE++)', '/go 3']
    lines[lines.index('/FININIT'):lines.index('/FININIT')] = g2music.start_lines()
    lines += g2ui.chapter_lines()
    lines += g2films.chapter_lines()
    if variant == 'canoe':
        lines = g2canoe.chapter_lines(lines)
    return crlf(lines)


def object_names():
    return crlf(['; object names', '[ObjectNameList]', 'RIEN Nothing', 'CHEVAL A wooden horse',
                 'CLOCHE A bronze bell', '[EndObjectNameList]'])


def font_txt():
    lines = ['; fonts of the synthetic game', '[CharacterSet] SBCS']
    for name_id, height in (('QvlFT_Default', 14), ('QvlFT_Dialog', 16), ('QvlFT_POPUP', 14), ('QvlFT_Big_Default', 24)):
        lines += ['[Font]', 'NameID ' + name_id, 'Name Made Up Sans', 'Type TrueType', 'Height %d' % height,
                  'Width 0', '[EndFont]']
    return crlf(lines)


def menu_txt():
    return g2menu.menu_txt()


# ---------------------------------------------------------------------------
# The world file: a 32-byte header, then chunks of u32 id (0xDEC0DE << 8 |
# kind) and u32 length.

WAM_TAG = 0xDEC0DE


def name(text, width):
    data = text.encode('latin-1')[:width]
    return data + b'\0' * (width - len(data))


def chunk(kind, body):
    return struct.pack('<II', (WAM_TAG << 8) | kind, len(body)) + body


def direction(yaw_deg, pitch_deg):
    """A unit direction: yaw from +x toward +z, pitch positive looking down
    (toward +y)."""
    yaw = math.radians(yaw_deg)
    pitch = math.radians(pitch_deg)
    return (math.cos(pitch) * math.cos(yaw), math.sin(pitch), math.cos(pitch) * math.sin(yaw))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def contains(points, d):
    """The reader's zone test: d lies on the inner side of every edge."""
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        t = cross(a, b)
        if not d[0] * t[0] + d[1] * t[1] + d[2] * t[2] >= 0.0:
            return False
    return True


def zone_points(yaw_deg, pitch_deg, half_deg):
    """Four directions around (yaw, pitch), wound so that the zone holds its
    centre."""
    points = [direction(yaw_deg + dy, pitch_deg + dp) for dy, dp in
              ((-half_deg, -half_deg), (half_deg, -half_deg), (half_deg, half_deg), (-half_deg, half_deg))]
    centre = direction(yaw_deg, pitch_deg)
    if not contains(points, centre):
        points.reverse()
    assert contains(points, centre)
    return points


def zone(kind, value, zone_name, yaw_deg, pitch_deg=0.0, half_deg=20.0):
    body = struct.pack('<ii', kind, value)
    if zone_name is not None:
        body += name(zone_name, 32)
    out = chunk(5, body)
    for p in zone_points(yaw_deg, pitch_deg, half_deg):
        out += chunk(13, struct.pack('<fff', *p))
    return out


MOVE, LINK, CLICK = 1, 2, 3
NOT_GIVEN = 999.0


def destination(film, target, texts=(), flag=0, turn=(NOT_GIVEN, NOT_GIVEN), arrive=(NOT_GIVEN, NOT_GIVEN)):
    out = chunk(4, name(film, 16) + struct.pack('<iiiffff', target, 0, flag, turn[0], turn[1], arrive[0], arrive[1]))
    for text in texts:
        out += chunk(16, name(text, 32))
    return out


def view(panorama, number, zones, destinations, sounds=()):
    out = chunk(3, name(panorama, 16) + struct.pack('<iII', number, 0, 0))
    for d in destinations:
        out += d
    for z in zones:
        out += z
    for s in sounds:
        out += chunk(6, struct.pack('<4I', *s))
    return out


def entity(entity_name, stem, kind, def_name, states):
    """`states`: (letter, number, view, n, successor, start, end, visible,
    mode) with the successor as a text of at most 16 bytes."""
    out = chunk(14, name(entity_name, 16) + name(stem, 4) + struct.pack('<i', 0) + name(def_name, 16)
                + struct.pack('<i', kind))
    for letter, number, in_view, n, successor, start, end, visible, mode in states:
        out += chunk(15, struct.pack('<Iiii', ord(letter), number, in_view, n) + name(successor, 16)
                     + struct.pack('<iiii', start, end, visible, mode))
    return out


def spw_name(stem, letter, number, in_view, n):
    return '%s%s%d%03d%03d.SPW' % (stem, letter, number, in_view, n)


def header():
    out = bytearray(32)
    text = b'WaM  1.30'
    out[:len(text)] = text
    return bytes(out)


# The panorama film of each view.
PANORAMAS = {1: 'tib001.hnm', 2: 'tib002.hnm', 3: 'tib003.hnm'}
# The transition film of each move (from, to).
FILMS = {(1, 2): 't001002.hnm', (2, 1): 't002001.hnm', (1, 3): 't001003.hnm', (3, 1): 't003001.hnm'}


def entities(variant):
    """The monk loops in views 1 and 2; the horse's first state hands over
    to its second (successor "B1"), which then loops."""
    monk_states = [('A', 1, 1, 0, '', 0, 0, 1, 1), ('A', 2, 2, 0, '', 0, 0, 1, 1)]
    horse_states = [('A', 1, 1, 1, 'B1', 0, 0, 1, 1), ('B', 1, 1, 2, '', 0, 0, 0, 1)]
    if variant == 'hostile':
        monk_states += [('C', k, 1, k, '', 0, 0, 1, 1) for k in range(32)]
    out = entity('MOINE', 'MOIN', 1, 'MOINE', monk_states)
    out += entity('CHEVAL', 'CHEV', 2, 'CHEVAL', horse_states)
    out += entity('AUTEL', 'AUTL', 3, 'AUTEL', [('A', 1, 3, 0, '', 0, 0, 1, 1)])
    if variant == 'hostile':
        for k, sprite in enumerate(HOSTILE_SPRITES):
            out += entity(sprite, 'G%03d' % k, 1, sprite, [])
        out += entity('FUITE', '..\\', 1, 'PERSONNE', [('A', 1, 2, 0, '', 0, 0, 1, 1)])
    return out


def animation_files(variant):
    files = {
        spw_name('MOIN', 'A', 1, 1, 0): g2sprites.blinking(2, 232, 232, 4, 20),
        spw_name('MOIN', 'A', 2, 2, 0): g2sprites.blinking(0, 300, 200, 3, 30),
        spw_name('CHEV', 'A', 1, 1, 1): g2sprites.blinking(5, 100, 240, 5, 40),
        spw_name('CHEV', 'B', 1, 1, 2): g2sprites.blinking(5, 100, 240, 2, 50),
        spw_name('AUTL', 'A', 1, 3, 0): g2sprites.blinking(0, 244, 244, 3, 60),
    }
    if variant == 'hostile':
        for k in range(32):
            files[spw_name('MOIN', 'C', k, 1, k)] = g2sprites.blinking(1, 8 * k, 8, 2, 70)
    return files


def tibet(variant):
    """Place 1 holds the three views. View 1: a move ahead (+z) to view 2, the
    door (click) to the right (+x), a move behind (-z) to view 3 and the
    window (click) to the left. View 2: the window ahead, a move back behind.
    View 3: a link ahead into "chine.wam", the altar to the right and a
    move back behind."""
    first_move_texts = HOSTILE_SPRITES if variant == 'hostile' else ['MOINE']
    v1 = view(PANORAMAS[1], 1,
              [zone(MOVE, 2, None, 90.0), zone(CLICK, 0, 'PORTE', 0.0), zone(MOVE, 3, None, 270.0),
               zone(CLICK, 0, 'FENETRE', 180.0)],
              [destination(FILMS[(1, 2)], 2, first_move_texts, arrive=(math.radians(90.0), 0.0)),
               destination(FILMS[(1, 3)], 3)],
              sounds=g2music.VIEW_SOUNDS[1])
    v2_panorama = '..\\escape.hnm' if variant == 'hostile' else PANORAMAS[2]
    v2 = view(v2_panorama, 2, [zone(CLICK, 0, 'FENETRE', 90.0), zone(MOVE, 1, None, 270.0)],
              [destination(FILMS[(2, 1)], 1, turn=(math.radians(270.0), 0.0))], sounds=g2music.VIEW_SOUNDS[2])
    v3 = view(PANORAMAS[3], 3,
              [zone(LINK, 10, None, 90.0), zone(CLICK, 0, 'AUTEL', 0.0), zone(MOVE, 1, None, 270.0)],
              [destination(FILMS[(3, 1)], 1)])
    out = header() + entities(variant) + g2music.ambient_chunks(chunk)
    out += chunk(2, name('MONASTERE', 16) + struct.pack('<i', 1))
    out += v1 + v2
    out += chunk(7, struct.pack('<IIi', 3, 10, 0) + name('chine.wam', 16))
    cut_at = len(out) + len(v3) - 20  # inside view 3's last zone point
    out += v3
    out += chunk(1, b'')
    if variant == 'hostile':
        return out[:cut_at]
    return out


def chine():
    """The world a link leads to: one view."""
    out = header() + chunk(2, name('JARDIN', 16) + struct.pack('<i', 1))
    out += view('chi010.hnm', 10, [zone(MOVE, 10, None, 90.0)], [])
    return out + chunk(1, b'')


# ---------------------------------------------------------------------------
# Pictures, films and sounds


CELL_BLOCKS = 8  # a cell of 64x64 pixels: 8x8 cells a face


def face_shade(face):
    return lambda bx, by: (10 * face - 25, 4 * (bx // CELL_BLOCKS) - 14, 5 * (by // CELL_BLOCKS) - 17)


def panorama():
    return g1media.hnm6_pictures(FACE_SIDE, FACE_SIDE, [face_shade(face) for face in FRAME_FACE])


def files(variant):
    """Every file of the installation, by path."""
    # The canoe variant with a river of "B" and "A" segments.
    segments = variant == 'canoe-river'
    variant = 'canoe' if segments else variant
    out = {}
    if variant != 'nodefnames':
        out['scenar/defnames.con'] = defnames(variant)
    out['scenar/chapi000.con'] = chapter(variant)
    out['wam/tibet.wam'] = tibet(variant)
    out['wam/chine.wam'] = chine()
    out['spr/interfac.spr'] = g2sprites.interface_bank()
    for bank in ('objeire.spr', 'objtibet.spr'):
        out['spr/' + bank] = g2sprites.objects_bank()
    out['loc/Messages.txt'] = object_names()
    out['loc/Messages.txt'] += g2ui.messages()
    out.update(g2ui.files())
    out['loc/Font.txt'] = font_txt()
    out['loc/Menu.txt'] = menu_txt()
    out.update(g2menu.files())
    for marker in ('sphex', 'cerceris', 'bousier', 'mante'):
        out['datas_q2/spf/%s.spr' % marker] = g2sprites.transition_bank(5)
    film = panorama()
    if variant == 'puzzles':
        out.update(g2puzzles.files(sys.modules[__name__], film))
    if variant == 'web':
        out.update(g2web.files(sys.modules[__name__], film))
    for number, film_name in PANORAMAS.items():
        out['datas_q2/warp/' + film_name] = film
    out['datas_q2/warp/chi010.hnm'] = film
    for k, ((a, b), film_name) in enumerate(sorted(FILMS.items())):
        out['datas_q2/hnm/' + film_name] = g1media.transition_film(6 + k, shift=3 * k)
    out['datas_q2/hnm/intro00.hnm'] = g1media.transition_film(4)
    out['datas_q2/apc/intro00.apc'] = g1media.voice(5000)
    out['datas_q2/apc/vent.apc'] = g1media.crackle(8000)
    out.update(g2music.music_files())
    out.update(g2music.sound_files(g1media.voice))
    out.update(g2films.files())
    for spw_file, data in animation_files(variant).items():
        out['datas_q2/spw/' + spw_file] = data
    out['datas_q2/spf/MOIN001002.spr'] = g2sprites.transition_bank(77)
    out.update(g2dialog.files())
    if variant == 'canoe':
        out.update(g2canoe.files(segments))
        out.update(g2canoe.world_files(sys.modules[__name__], film))
    out['scenar/infoTI.txt'] = g2hidden.with_id_texts(out['scenar/infoTI.txt'])
    if variant == 'hostile':
        for k in range(len(HOSTILE_SPRITES)):
            out['datas_q2/spf/G%03d001002.spr' % k] = g2sprites.transition_bank(80 + k)
        # What the names that leave their folders would reach.
        out['datas_q2/escape.hnm'] = film
        out['datas_q2/' + spw_name('', 'A', 1, 2, 0)] = g2sprites.blinking(0, 0, 0, 2, 90)
    return out


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--out', required=True)
    parser.add_argument('--builds', required=True)
    parser.add_argument('--variant', choices=['normal', 'hostile', 'nodefnames', 'canoe', 'canoe-river', 'puzzles', 'web'], default='normal')
    args = parser.parse_args(argv)
    for path, data in files(args.variant).items():
        write(os.path.join(args.out, *path.split('/')), data)
    program = g2music.with_listeners(g2program.pe_program(PROGRAM_SIZE, PROGRAM_TIMESTAMP, 'g2world made-up program '))
    write(os.path.join(args.out, 'quelvara2.exe'), program)
    g2program.add_rows(args.builds, [
        g2program.build_row('g2world-%d' % PROGRAM_SIZE, 'Quelvara II, made-up test build (g2world)',
                            'Quelvara 2 - made-up version', program, PROGRAM_TIMESTAMP, g2music.LISTENER_ADDRESSES),
        g2program.menu_row(menu_txt(), LANGUAGE_ENGLISH),
    ])
    return 0


if __name__ == '__main__':
    gen_cache.main(lambda: sys.exit(main(sys.argv[1:])), ('--out', '--builds'))

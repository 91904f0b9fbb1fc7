#!/usr/bin/env python3
"""A synthetic game-1 installation with a world to start a new game in: the
generated program and BIGCD1-4.BIG archives of tools/g1fixture, with disc 1
also holding a WAM world (WAM\\QUELV1.WAM), its companion lists, the
variable-name file SCENAR\\VARIAS.CON and the chapter script
SCENAR\\CHAPI001.CON, and the films and sounds of tools/g1world/g1media.py
(transition films under UBB_VUE\\, music track 1 and the ambient sound
under WAV\\). The normal variant also holds a dialogue: the rules file
DIALOG\\INITDIAL.TXT, the voice, lip-sync timing and body video of the line
of section 4, and the speaker's talking head (tools/g1world/g1heads.py); and
the menus, interface banks and pictures of tools/g1world/g1menus.py.

  g1world.py --build ID --out DIR [--variant normal|talk|story|twoplaces|hostile|noworld]
             [--dump-wam FILE]

The normal variant is a small walkable game: three places joined by exits,
a panorama per place (CYCLO\\PLACEn.HNM, HNM6 pictures of 2048x768), animated
place sprites and a character (SPW files under SPRITE\\CYCLO\\), and a chapter
script with arrival, departure, click, timer and zone-999 sections and Set
commands. It also holds what a player's game must survive: an exit to a
place the world lacks, a sprite row naming a missing file and Set commands
with out-of-range arguments. The twoplaces variant is the earlier world of
two places without pictures. The hostile variant keeps that world's records
but cuts the WAM file inside a place record, names companion lists that
would leave the game folder, and gives the chapter script a /Go cycle,
unknown commands and broken conditions. The story variant (g1story.py)
adds an object, the inventory bar's banks, a guest and a second chapter.
The talk variant is the normal game whose line of section 4 is voiced for
eight seconds (TALK_VOICE_SECONDS), long enough to be watched and skipped
in a window.
Nothing here is taken from a real game: every byte is made up.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gen_cache  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'g1fixture'))
import g1fixture  # noqa: E402
import g1glyphs  # noqa: E402
import g1heads  # noqa: E402
import g1media  # noqa: E402
import g1puzzles  # noqa: E402
import g1story  # noqa: E402
import g1menus  # noqa: E402


def name13(text):
    data = text.encode('latin-1')[:13]
    return data + b'\0' * (13 - len(data))


def place(number, exits, zones):
    """exits: (film, target, yaw, pitch, arrival yaw, arrival pitch);
    zones: (x, y, width, height, id)."""
    out = name13('PLACE%d' % number) + struct.pack('<HB', number, 0)
    out += struct.pack('<B', len(exits))
    for film, target, yaw, pitch, ayaw, apitch in exits:
        out += name13(film) + struct.pack('<HBffff', target, 0, yaw, pitch, ayaw, apitch)
    out += struct.pack('<B', len(zones))
    for zone in zones:
        out += struct.pack('<HHhhH', *zone)
    out += struct.pack('<B', 1) + struct.pack('<B4xfff', 1, 10.0, 0.0, -5.0)
    return out


def world(sprite_list='SPRQ1.TXT', film_list='SPFQ1.TXT', centre='CENTREQ1.TXT'):
    out = b'\0' * 14 + struct.pack('<H', 2)
    out += place(1, [('Q1Q2.HNM', 2, 90.0, 0.0, 270.0, 0.0)], [(100, 50, 40, 40, 2), (300, 60, 20, 20, 1003)])
    out += place(2, [('Q2Q1.HNM', 1, 270.0, 0.0, 90.0, 0.0)], [(500, 50, 40, 40, 1)])
    for slot in range(8):
        out += struct.pack('<BHH', 0, 2 if slot == 0 else 0, 7 if slot == 0 else 0) + name13('QUELV2.WAM' if slot == 0 else '')
    out += struct.pack('<B', 3)
    out += struct.pack('<B', 1) + name13(sprite_list)
    out += struct.pack('<B', 2) + name13(film_list)
    out += struct.pack('<B', 0) + name13(centre)
    # One character standing in place 2.
    out += struct.pack('<B', 1) + struct.pack('<HI', 0, 512) + name13('AGAT') + b'\0' * 11
    out += struct.pack('<17I', 1 << 2, *([0] * 16)) + struct.pack('<hhhh', 10, 20, 30, 40)
    # One ambient object with one sound.
    out += struct.pack('<B', 1) + struct.pack('<B', 1) + name13('FIRE') + struct.pack('<ffff', 1, 2, 3, 4)
    out += b'\0' * 14 + bytes([1, 2, 3, 4]) + name13('FIRE.APC') + name13('') * 3
    return out


CENTRE = b'frame 1\r\ncamera 1.5 2 4\r\nframe 2\r\ncamera -3 0.5 8\r\n'
VARIAS = b'zoom\r\nchapter\r\nnewsound\r\nobjetenmain\r\nclicperso\r\ndepartvue\r\nfaitvisite\r\n'
# The blank line matters: a comment line directly before /INIT hides its '/'.
CHAPTER = (b'# chapter one of the synthetic game\r\n\r\n'
           b'/INIT\r\n/Set(faitvisite=0)\r\n/Set(objetenmain=0)\r\n'
           b'/1\r\n/Sel (departvue=2)\r\n/Set(faitvisite=1)\r\n'
           b'/2\r\n/Con 2 (faitvisite=1)\r\n[AGAT,1,2] Bonjour.\r\n/Go 3\r\n'
           b'/3\r\n/Set(newsound=0)\r\n')
HOSTILE_CHAPTER = (b'/INIT\r\n/Set(a=1)\r\n/Go 7\r\n/7 /Set(b=1)\r\n/Go 7\r\n'
                   b'/8\r\n/Con (faitvisitetoolongname=1)\r\n/Bogus(x)\r\n[\r\n/Suj 999999,\r\n'
                   b'/9\r\n/Sel (((((\r\n/Go 9\r\n')


# ---------------------------------------------------------------- the walkable game

PANORAMA_WIDTH = 2048
PANORAMA_HEIGHT = 768


def panorama(place_number):
    """Vertical bands whose colour turns with the column, a sky and a floor,
    tinted differently in each place."""
    def shade(bx, by):
        y = ((bx * 7) % 96) - 48
        if by < 20:
            y = 60
        elif by >= 76:
            y = -60
        return (y, (place_number * 37) % 120 - 60, (bx // 16) * 8 - 64)
    return g1media.hnm6_picture(PANORAMA_WIDTH, PANORAMA_HEIGHT, shade)


def spw(frames, palette, click_rect=None):
    """An SPW frame file drawn over the whole panorama: each frame is
    (left, top, width, height, index(x, y)) in panorama pixels. Each frame
    record states its rectangle (left, top, right, bottom); `click_rect`
    (x, y, width, height) states another, as a character's click rectangle
    counted from the panorama's foot."""
    header = bytearray(20 + 4 * len(frames))
    struct.pack_into('<I', header, 4, len(frames))
    body = bytearray()
    for k, (left, top, width, height, index) in enumerate(frames):
        start = len(header) + len(body)
        start += -start % 4
        body += b'\0' * (start - len(header) - len(body))
        struct.pack_into('<I', header, 20 + 4 * k, start)
        head_size = 24 + 2 * len(palette)
        rx, ry, rw, rh = click_rect or (left, top, width, height)
        record = bytearray(struct.pack('<hhiihhiI', rx, 0, ry + rh, rx + rw, ry, 0, 0, head_size))
        record += b''.join(struct.pack('<H', c) for c in palette)
        at = 0
        for y in range(top, top + height):
            skip = y * PANORAMA_WIDTH + left - at
            record += struct.pack('<HH', 0xC000 | (skip >> 16), skip & 0xFFFF)
            record += struct.pack('<H', width) + bytes(index(x, y) for x in range(width))
            at = y * PANORAMA_WIDTH + left + width
        record += struct.pack('<H', 0x8000)
        body += record
    return bytes(header) + bytes(body)


def blinking(frames, colour_a, colour_b):
    """A square at the centre of the view at yaw 0 whose two colours swap."""
    return spw([(12, 360, 24, 24, (lambda k: lambda x, y: (x + y + k) % 2)(k)) for k in range(frames)],
               [colour_a, colour_b])


def walk_place(number, exits, zones, ambient=True):
    """exits: (film, target, yaw, pitch, arrival yaw, arrival pitch);
    zones: (x, y, width, height, id), rows counted from the panorama's foot."""
    out = name13('PLACE%d' % number) + struct.pack('<HB', number, 0)
    out += struct.pack('<B', len(exits))
    for film, target, yaw, pitch, ayaw, apitch in exits:
        out += name13(film) + struct.pack('<HBffff', target, 0, yaw, pitch, ayaw, apitch)
    out += struct.pack('<B', len(zones))
    for zone in zones:
        out += struct.pack('<HHhhH', *zone)
    if ambient:
        out += struct.pack('<B', 1) + struct.pack('<B4xfff', 1, 10.0, 0.0, -5.0)
    else:
        out += struct.pack('<B', 0)
    return out


# Zones: at yaw 0 the view's centre is column 0 and the pointer after a
# place change (320, 320) looks at row 458 from the foot; at yaw 1 the
# centre is column 1722, at yaw 3 column 1070.
def centre_zone(x, zone_id):
    return (x, 300, 60, 200, zone_id)


def walkable_world():
    out = b'\0' * 14 + struct.pack('<H', 3)
    out += walk_place(1, [('Q1Q2.HNM', 2, 0.2, 0.0, 0.0, 0.0), ('Q1Q3.HNM', 3, 1.0, 0.0, 0.0, 0.0)],
                      [centre_zone(0, 2), centre_zone(1700, 3), centre_zone(1040, 50), centre_zone(1400, 999),
                       centre_zone(600, 1003)])
    out += walk_place(2, [('Q2Q1.HNM', 1, 0.0, 0.0, 0.0, 0.0), ('Q2Q3.HNM', 3, 1.0, 0.0, 0.0, 0.0)],
                      [centre_zone(0, 1), centre_zone(1700, 3)])
    out += walk_place(3, [('Q3Q1.HNM', 1, 0.0, 0.0, 0.0, 0.0), ('Q3Q9.HNM', 9, 1.0, 0.0, 0.0, 0.0)],
                      [centre_zone(0, 1), centre_zone(1700, 9)], ambient=False)
    for slot in range(8):
        out += struct.pack('<BHH', 0, 0, 0) + name13('')
    out += struct.pack('<B', 3)
    out += struct.pack('<B', 1) + name13('SPRQ1.TXT')
    out += struct.pack('<B', 2) + name13('SPFQ1.TXT')
    out += struct.pack('<B', 0) + name13('CENTREQ1.TXT')
    # AGAT (character 512) stands in place 2 at yaw 3.
    # Its sprite row names it by the rest of the row, here its file name.
    out += struct.pack('<B', 1) + struct.pack('<HI', 0, 512) + name13('AGAT.SPW') + b'\0' * 11
    out += struct.pack('<17I', 1 << 2, *([0] * 16)) + struct.pack('<hhhh', 1040, 300, 60, 200)
    out += struct.pack('<B', 1) + struct.pack('<B', 1) + name13('FIRE') + struct.pack('<ffff', 1, 2, 3, 4)
    out += b'\0' * 14 + bytes([1, 2, 3, 4]) + name13('FIRE.APC') + name13('') * 3
    return out


WALK_SPRITES = (b'# place, kind, number, file (characters: id, link, then their file, which is their name)\r\n'
                b'1 1 0 FLAME.SPW\r\n'
                b'1- 1 0 LATER.SPW\r\n'
                b'2 0 0 -512 -1 AGAT.SPW\r\n'
                b'2 1 0 MISSING.SPW\r\n'
                b'3 2 0 ONCE.SPW\r\n'
                b'FIN\r\n')

WALK_VARIAS = b'\r\n'.join(name.encode() for name in [
    'zoom', 'chapter', 'newsound', 'objetenmain', 'clicperso', 'departvue', 'faitvisite', 'arriveevue',
    'abortdepart', 'testtime1', 'time1', 'time2', 'cliczone', 'zonespeciale', 'minuteur', 'accueil', 'clics',
    'newwspranim', 'stopwspranim', 'wsprframe', 'startmusik', 'anglewarpx', 'anglewarpy', 'gameover', 'exit',
    'startpuzzle', 'finpuzzle', 'disable', 'changecd', 'incperso', 'showperso', 'hideperso', 'tirfleche',
    'flagvue1', 'vue']) + b'\r\n'

# Sections in the order a scan tries them. Departing from place 1 toward
# place 3 is refused until place 2 was visited; the arrival in place 2
# marks the visit; zone 999 and the click on zone 50 run their sections;
# timer 1 fires two seconds into the game.
WALK_CHAPTER = (b'# chapter one of the walkable synthetic game\r\n\r\n'
                b'/INIT\r\n/Set(faitvisite=0)\r\n/Set(objetenmain=0)\r\n/Set(testtime1=1)\r\n'
                b'/1\r\n/Sel (departvue=3)&(faitvisite=0)\r\n/Set(abortdepart=1)\r\n'
                b'/2\r\n/Sel (arriveevue=1)&(vue=2)\r\n/Set(faitvisite=1)\r\n/Set(newwspranim=77)\r\n'
                b'/3\r\n/Sel (departvue=999)\r\n/Set(zonespeciale=1)\r\n/Set(changecd=258)\r\n'
                b'/4\r\n/Con* (cliczone=50)\r\n[AGAT,1,2] Bonjour.\r\n/Set(clics=1)\r\n/Set(disable=5000)\r\n'
                b'/5\r\n/tim1 (time1>1)\r\n/Set(testtime1=0)\r\n/Set(minuteur=1)\r\n/Set(newwspranim=2)\r\n'
                b'/6\r\n/Sel (arriveevue=1)&(vue=1)\r\n/Set(accueil=1)\r\n/Set(startmusik=1)\r\n')


# The dialogue rules: AGAT's row (512, the speaker row of a line said while
# no character was clicked) names its body video for all four cameras and
# its head files.
INITDIAL = (b'# row, name, model, tracks, mouth shapes, scene, videos (cameras 2-5), overlays\r\n'
            b'512\tAGAT\tagat\tagatmove\tagatlips\tagat\tagatcam\tagatcam\tagatcam\tagatcam\tnone none none none\r\n'
            b'3 short row\r\n'
            b'fin\r\n'
            b'513 AFTER agat agat agat agat a b c d\r\n')


def dialogue_members():
    """The rules file, the voice, lip-sync timing and body video of the line
    of section 4, and AGAT's talking head."""
    return [
        (b'DIALOG\\INITDIAL.TXT', INITDIAL),
        (b'WAV\\QVA0004A.APC', g1media.voice()),
        (b'WAV\\QVA0004A.SYC', g1heads.syc()),
        (b'DIALOG\\PERSO\\AGATCAM.UBB', g1media.ubb_film()),
        (b'DIALOG\\PERSO\\AGAT.3DC', g1heads.model()),
        (b'DIALOG\\PERSO\\AGATMOVE.3DA', g1heads.tracks()),
        (b'DIALOG\\PERSO\\AGATLIPS.3DA', g1heads.shapes()),
        (b'DIALOG\\PERSO\\AGAT.S3D', g1heads.scene()),
        (b'DIALOG\\MAPS\\FACE.3DM', g1heads.texture()),
    ]


def walkable_members():
    sprites = [
        (b'SPRITE\\CYCLO\\FLAME.SPW', blinking(4, 0xF800, 0xFFE0)),
        (b'SPRITE\\CYCLO\\LATER.SPW', blinking(2, 0x001F, 0x07E0)),
        (b'SPRITE\\CYCLO\\AGAT.SPW', spw([(1040, 300, 40, 120, lambda x, y: (y // 10) % 2)], [0x7BEF, 0x4208], (1030, 300, 60, 200))),
        (b'SPRITE\\CYCLO\\ONCE.SPW', blinking(3, 0xF81F, 0x07FF)),
    ]
    return [
        (b'WAM\\QUELV1.WAM', walkable_world()),
        (b'SPRLIST\\CENTREQ1.TXT', CENTRE),
        (b'SPRLIST\\SPRQ1.TXT', WALK_SPRITES),
        (b'SCENAR\\VARIAS.CON', WALK_VARIAS),
        (b'SCENAR\\CHAPI001.CON', WALK_CHAPTER),
    ] + [(b'CYCLO\\PLACE%d.HNM' % n, panorama(n)) for n in (1, 2, 3)] + sprites + dialogue_members()


TALK_VOICE_SECONDS = 8


def talk_members():
    """The talk variant's own voice of the line of section 4."""
    return [(b'WAV\\QVA0004A.APC', g1media.voice(TALK_VOICE_SECONDS * 22050))]


def world_members(variant):
    if variant == 'normal':
        return walkable_members()
    if variant == 'story':
        return g1story.story_members(walkable_world, walkable_members, spw)
    if variant == 'noworld':
        return [(b'SCENAR\\VARIAS.CON', VARIAS), (b'SCENAR\\CHAPI001.CON', CHAPTER)]
    if variant == 'hostile':
        wam = world(sprite_list='..\\..\\ETC.TXT', film_list='\\ABS.TXT', centre='..\\C.TXT')
        wam = wam[:16 + 40]  # inside the first place's exit record
        return [(b'WAM\\QUELV1.WAM', wam), (b'SCENAR\\VARIAS.CON', VARIAS), (b'SCENAR\\CHAPI001.CON', HOSTILE_CHAPTER)]
    return [
        (b'WAM\\QUELV1.WAM', world()),
        (b'SPRLIST\\CENTREQ1.TXT', CENTRE),
        (b'SPRLIST\\SPRQ1.TXT', b'PLACE1 AGAT 0 0\r\n'),
        (b'SCENAR\\VARIAS.CON', VARIAS),
        (b'SCENAR\\CHAPI001.CON', CHAPTER),
    ]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--variant', choices=['normal', 'talk', 'story', 'twoplaces', 'hostile', 'noworld'], default='normal')
    parser.add_argument('--dump-wam')
    args = parser.parse_args(argv)
    if args.dump_wam:
        g1fixture.write(args.dump_wam, world())
        return 0
    code = g1fixture.main(['install', '--build', args.build, '--out', args.out])
    if code:
        return code
    # The talk variant is the normal game with a longer voice.
    variant = 'normal' if args.variant == 'talk' else args.variant
    media = g1media.media_members('normal' if variant == 'story' else variant)
    members = g1fixture.installation_members(1) + world_members(variant) + media
    if variant == 'normal':
        members += g1puzzles.puzzle_members()
        members += g1menus.menu_members()
    if args.variant == 'talk':
        members += talk_members()
    # A later member of the same name replaces an earlier one.
    named = {}
    for name, data in members:
        named[name.upper()] = (name, data)
    members = list(named.values())
    g1fixture.write(os.path.join(args.out, 'BIGCD1.BIG'), g1fixture.build_big(members))
    return 0


def run():
    try:
        sys.exit(main(sys.argv[1:]))
    except g1glyphs.MissingFont as e:
        print(e, file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    gen_cache.main(run, ('--out', '--dump-wam'))

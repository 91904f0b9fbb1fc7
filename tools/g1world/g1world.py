#!/usr/bin/env python3
"""A synthetic game-1 installation with a world to start a new game in: the
generated program and BIGCD1-4.BIG archives of tools/g1fixture, with disc 1
also holding a WAM world of two places (WAM\\QUELV1.WAM), its companion
lists, the variable-name file SCENAR\\VARIAS.CON and a short chapter script
SCENAR\\CHAPI001.CON, and the films and sounds of tools/g1world/g1media.py
(transition films under UBB_VUE\\, music track 1 and the ambient sound
under WAV\\).

  g1world.py --build ID --out DIR [--variant normal|hostile|noworld] [--dump-wam FILE]

The hostile variant keeps the world's records but cuts the WAM file inside a
place record, names companion lists that would leave the game folder, and
gives the chapter script a /Go cycle, unknown commands and broken conditions.
Nothing here is taken from a real game: every byte is made up.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'g1fixture'))
import g1fixture  # noqa: E402
import g1media  # noqa: E402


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


def world_members(variant):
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
    parser.add_argument('--variant', choices=['normal', 'hostile', 'noworld'], default='normal')
    parser.add_argument('--dump-wam')
    args = parser.parse_args(argv)
    if args.dump_wam:
        g1fixture.write(args.dump_wam, world())
        return 0
    code = g1fixture.main(['install', '--build', args.build, '--out', args.out])
    if code:
        return code
    members = g1fixture.installation_members(1) + world_members(args.variant) + g1media.media_members(args.variant)
    g1fixture.write(os.path.join(args.out, 'BIGCD1.BIG'), g1fixture.build_big(members))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

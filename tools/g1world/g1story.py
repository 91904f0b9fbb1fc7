"""The story variant of the generated game-1 installation: the walkable
game of g1world.py with what its story needs beyond walking: an object to
pick up in place 1 (KEY, object 300, icon 5), the interface banks of the
inventory bar (OBJETS0.SPR, OBJETS1.SPR), a guest bank (SUIVEUR.SPR) and
the magic arc (ARCANIM.SPR), a film for the scripts (CINEM001.HNM), a
second world file (QUELV2.WAM, the same places) and a second chapter.

Chapter 1 gives the player object 3 and guest 7 at its start, answers a
click on AGAT (character 512) and on the key, plays the magic arc on its
first timer and changes to chapter 2 on its second. Chapter 2 copies music
track 1, plays its film, sends the guest away, loads the second world and
moves the player to view 2 there.
Nothing here is taken from a real game: every byte is made up.
"""
import struct

import g1media  # noqa: E402


def spr_bank(sprites):
    """An SPR bank with a palette: `sprites` is a list of (width, height,
    colour index) filled squares; palette entry i is a made-up colour."""
    palette = [((i * 37) & 0x1F) | (((i * 11) & 0x1F) << 5) | (((i * 5) & 0x1F) << 10) for i in range(256)]
    out = struct.pack('<H', 4) + b''.join(struct.pack('<H', c) for c in palette)
    out += struct.pack('<H', len(sprites))
    table_at = len(out)
    out += b'\0' * (4 * len(sprites))
    bodies = bytearray()
    offsets = []
    for width, height, colour in sprites:
        offsets.append(len(bodies))
        header = struct.pack('<HHhh', width, height, 0, 0)
        rows = []
        for _ in range(height):
            row = bytearray()
            left = width
            while left > 0:
                n = min(left, 63)
                row += bytes([0x40 | n]) + bytes([colour]) * n
                left -= n
            rows.append(bytes(row))
        table = bytearray()
        at = 0
        for row in rows:
            table += struct.pack('<I', at)
            at += len(row)
        bodies += header + table + b''.join(rows)
    out = bytearray(out)
    for i, off in enumerate(offsets):
        struct.pack_into('<I', out, table_at + 4 * i, 4 * len(sprites) + off)
    return bytes(out) + bytes(bodies)


NAMES = [
    'zoom', 'chapter', 'newsound', 'objetenmain', 'clicperso', 'departvue', 'faitvisite', 'arriveevue',
    'abortdepart', 'testtime1', 'time1', 'time2', 'cliczone', 'zonespeciale', 'minuteur', 'accueil', 'clics',
    'newwspranim', 'stopwspranim', 'wsprframe', 'startmusik', 'anglewarpx', 'anglewarpy', 'gameover', 'exit',
    'startpuzzle', 'finpuzzle', 'disable', 'changecd', 'incperso', 'showperso', 'hideperso', 'tirfleche',
    'flagvue1', 'vue', 'enablesuj', 'disablesuj', 'trouve', 'adieu', 'arcmagique', 'cinema', 'addguest',
    'subguest', 'loadmusik', 'delmusik', 'changewam', 'stopmusik']
VARIAS = b'\r\n'.join(n.encode() for n in NAMES) + b'\r\n'

CHAPTER1 = (b'# chapter one of the story of the synthetic game\r\n\r\n'
            b'/INIT\r\n/Set(faitvisite=0)\r\n/Set(objetenmain=0)\r\n/Set(testtime1=1)\r\n'
            b'/Set(enablesuj=512,1,2)\r\n/Set(INVENT3=1)\r\n/Set(addguest=7)\r\n'
            b'/1\r\n/Sel (departvue=3)&(faitvisite=0)\r\n/Set(abortdepart=1)\r\n'
            b'/2\r\n/Sel (arriveevue=1)&(vue=2)\r\n/Set(faitvisite=1)\r\n'
            b'/7\r\n/Con* (clicperso=512)\r\n[AGAT,1,2] Au revoir.\r\n/Set(adieu=1)\r\n'
            b'/8\r\n/Con* (clicperso=300)\r\n/Set(trouve=1)\r\n'
            b'/5\r\n/tim1 (time1>1)&(minuteur=0)\r\n/Set(minuteur=1)\r\n/Set(arcmagique=1)\r\n'
            b'/9\r\n/tim1 (time1>6)&(minuteur=1)\r\n/Set(testtime1=0)\r\n/Set(chapter=2)\r\n'
            b'/6\r\n/Sel (arriveevue=1)&(vue=1)\r\n/Set(accueil=1)\r\n/Set(startmusik=1)\r\n')

CHAPTER2 = (b'# chapter two of the story of the synthetic game\r\n\r\n'
            b'/INIT\r\n/Set(time1=0)\r\n/Set(testtime1=1)\r\n/Set(loadmusik=1)\r\n'
            b'/1\r\n/tim1 (time1>1)\r\n/Set(testtime1=0)\r\n/Set(cinema=1)\r\n/Set(subguest=7)\r\n'
            b'/Set(changewam=QUELV2.WAM)\r\n/Set(vue=2)\r\n')


def story_members(walkable_world, walkable_members, spw, centre_zone_unused=None):
    """The walkable game's members with the story's additions."""
    world = bytearray(walkable_world())
    # The world's character table: AGAT, then the key lying in place 1.
    agat = struct.pack('<HI', 0, 512) + b'AGAT.SPW' + b'\0' * 5 + b'\0' * 11
    at = world.index(agat)
    count_at = at - 1
    assert world[count_at] == 1
    world[count_at] = 2
    key = struct.pack('<HI', 0, 300) + b'KEY.SPW' + b'\0' * 6 + b'\0' * 11
    key += struct.pack('<17I', 1 << 1, *([0] * 16)) + struct.pack('<hhhh', 300, 300, 60, 200)
    record_end = at + len(agat) + 17 * 4 + 8
    world[record_end:record_end] = key
    world = bytes(world)

    members = []
    for name, data in walkable_members():
        if name == b'WAM\\QUELV1.WAM':
            data = world
        elif name == b'SCENAR\\VARIAS.CON':
            data = VARIAS
        elif name == b'SCENAR\\CHAPI001.CON':
            data = CHAPTER1
        elif name == b'SPRLIST\\SPRQ1.TXT':
            data = data.replace(b'FIN\r\n', b'1 0 0 300 5 KEY.SPW\r\nFIN\r\n')
        members.append((name, data))
    members += [
        (b'WAM\\QUELV2.WAM', world),
        (b'SCENAR\\CHAPI002.CON', CHAPTER2),
        (b'SPRITE\\CYCLO\\KEY.SPW', spw([(320, 360, 24, 24, lambda x, y: (x // 4 + y // 4) % 2)], [0xFFE0, 0x8400],
                                        (300, 300, 60, 200))),
        (b'SPRITE\\2D\\OBJETS0.SPR', spr_bank([(640, 82, 9)])),
        (b'SPRITE\\2D\\OBJETS1.SPR', spr_bank([(40, 40, 20 + k) for k in range(8)])),
        (b'SPRITE\\2D\\SUIVEUR.SPR', spr_bank([(80, 90, 60), (80, 90, 61)])),
        (b'SPRITE\\2D\\ARCANIM.SPR', spr_bank([(30, 30, 100 + k) for k in range(5)])),
        (b'UBB_VUE\\CINEM001.HNM', g1media.transition_film(5, shift=3)),
    ]
    return members

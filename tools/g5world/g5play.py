"""What the made-up game 5 needs to be played through its play loop: the
game's scripts from a new game to the village's first view, the play
cursor's banks and the follower icons, and a held object's icon.

Scripts ("datas/scripts"):
- "quelvara.lua": InitChapter goes to view 0 of "village" without effect
  and names the zone "PUITS" (type 1, active); Qvl_Address_GetCurrent
  answers from the database; Qvl_Hero_HasFollower answers from
  `qvl.followers` (a follower named "sing_like_rain" raises an error).
- "on_new_game.lua": starts chapter 1.
- "on_click_village.lua": counts the clicks in `qvl.clicks`.

Banks ("datas/sprites2d/gui", plain 32-bit banks, hot spot at the top left):
the five cursors (CURSORS: 16 x 16, two frames each, the second frame's
colour halved) and the three follower icons (FOLLOWERS: 20 x 20).
The held object's icon "datas/sprites2d/objects_icon/lantern.spr" is
24 x 24 of HAND_COLOUR.

The scene "lofty" (view 0 on the village's panorama) holds, straight ahead
(along +z, where game 5's camera looks at yaw 0), the zone
"PUITS" numbered 1000 (never picked) and after it a nameless
zone numbered 5 in the same place.
"""
import g2world
import g3spr

KIND32 = 304
CURSOR = 16
CURSORS = {'cursor_move': 0x10E010, 'cursor_info': 0x1010E0, 'cursor_object': 0xE0E010,
           'cursor_character': 0xE010E0, 'cursor_aim': 0xE01010}
FOLLOWER = 20
FOLLOWERS = {'ishtar': 0x20A0A0, 'ishtar_mesopotamy': 0xA020A0, 'sing_like_rain': 0xA0A020}
HAND = 24
HAND_COLOUR = 0x3060C0

MAIN_LUA = b"""-- the made-up game's main script
function InitChapter(path, n)
  qvl.zones = qvl.zones or {}
  qvl.zones.PUITS = { 1, true }
  Qvl_Address_Go('village', 0, 'no_fx')
end
function Qvl_Address_GetCurrent() return qvl.address.scene, qvl.address.view end
function Qvl_Hero_HasFollower(name)
  if name == 'sing_like_rain' and qvl.followers and qvl.followers.raise then error('no such follower', 0) end
  return qvl.followers ~= nil and qvl.followers[name] == true
end
"""

SCRIPTS = {
    'quelvara.lua': MAIN_LUA,
    'on_new_game.lua': b'Qvl_InitChapter(1)\n',
    'on_click_village.lua': b'qvl.clicks = (qvl.clicks or 0) + 1\n',
}


def halved(colour):
    return (colour >> 1) & 0x7F7F7F


def lofty():
    zones = [g2world.zone(g2world.CLICK, 1000, 'PUITS', 90.0), g2world.zone(g2world.CLICK, 5, None, 90.0)]
    out = g2world.header() + g2world.chunk(2, g2world.name('PLACE', 16) + b'\x01\x00\x00\x00')
    return out + g2world.view('village_0.jp6', 0, zones, []) + g2world.chunk(1, b'')


def files():
    out = {'datas/scenes/lofty.wam': lofty()}
    for name, text in SCRIPTS.items():
        out['datas/scripts/' + name] = text
    gui = 'datas/sprites2d/gui/'
    for name, colour in CURSORS.items():
        out[gui + name + '.spr'] = g3spr.bank(KIND32, [(g3spr.rectangle(CURSOR, CURSOR, colour), (0, 0)),
                                                       (g3spr.rectangle(CURSOR, CURSOR, halved(colour)), (0, 0))])
    for name, colour in FOLLOWERS.items():
        out[gui + name + '.spr'] = g3spr.bank(KIND32, [(g3spr.rectangle(FOLLOWER, FOLLOWER, colour), (0, 0))])
    out['datas/sprites2d/objects_icon/lantern.spr'] = g3spr.bank(KIND32, [(g3spr.rectangle(HAND, HAND, HAND_COLOUR), (0, 0))])
    return out

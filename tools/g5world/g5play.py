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

For g5world's "play" variant (play_files, AT_ENTRY, CLICK_TO_POKER): the
bag's bar "datas/sprites2d/menu/inventory/background.spr" (BAR_SIZE of
BAR_COLOUR), its arrows "button_left.spr" and "button_right.spr" (ARROW_SIZE
of ARROW_COLOUR, three frames) with their "_focus" banks (FOCUS_COLOUR),
and the stand-in icon "datas/sprites2d/objects_icon/proxy_object.spr"
(64 x 64 of PROXY_COLOUR); the guard's one dialogue subject "poker", its
icon "datas/sprites2d/dialog/subjects/poker.spr" (SUBJECT_SIZE of
SUBJECT_COLOUR) and the bubble of one subject
"datas/sprites2d/dialog/subject_bubble_1.spr" (BUBBLE_SIZE of BUBBLE_COLOUR);
the lines that put the lantern in the bag at the village's first entry and
give the guard his subject; and a click script that opens the poker table
(the rules of g5poker's "poker_win.lua") when the guard's subject is chosen:
a click on the guard, then on "poker".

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


BAR_SIZE = (600, 80)
BAR_COLOUR = 0x6A4A2A
ARROW_SIZE = (30, 40)
ARROW_COLOUR = 0xC0A060
FOCUS_COLOUR = 0xF0D090
PROXY_COLOUR = 0x808080

SUBJECT_SIZE = (64, 64)
SUBJECT_COLOUR = 0x20C0C0
BUBBLE_SIZE = (160, 120)
BUBBLE_COLOUR = 0xF0F0E0

AT_ENTRY = b"""-- the hero carries the lantern
if not qvl.lantern_given then
  qvl.lantern_given = true
  qvl.hero.inventory.items[1] = 'lantern'
  qvl.hero.inventory.nb_items = 1
end
-- the guard has one thing to talk about: a game of poker
function Qvl_Character_GetSubjects(name)
  if name == 'guard' then return { { 'poker', true, 1 } } end
  return {}
end
"""

CLICK_TO_POKER = b"""-- the village's clicks: counted; the guard's subject deals a game of poker
qvl.clicks = (qvl.clicks or 0) + 1
local event = qvl.event
if event and event.type == 'click_subject' and event.click.subject.name == 'poker' then
  -- the talk is over (the subject menu closes), the table opens
  Qvl_TerminateDialog()
  dofile('./datas/scripts/poker_win.lua')
  Qvl_PuzzlePoker_Start()
end
"""


def play_files():
    gui = 'datas/sprites2d/menu/inventory/'
    dialog = 'datas/sprites2d/dialog/'

    def plain(size, colour, frames=1):
        return g3spr.bank(KIND32, [(g3spr.rectangle(size[0], size[1], colour), (0, 0))] * frames)
    return {
        dialog + 'subjects/poker.spr': plain(SUBJECT_SIZE, SUBJECT_COLOUR),
        dialog + 'subject_bubble_1.spr': plain(BUBBLE_SIZE, BUBBLE_COLOUR),
        gui + 'background.spr': plain(BAR_SIZE, BAR_COLOUR),
        gui + 'button_left.spr': plain(ARROW_SIZE, ARROW_COLOUR, 3),
        gui + 'button_left_focus.spr': plain(ARROW_SIZE, FOCUS_COLOUR, 3),
        gui + 'button_right.spr': plain(ARROW_SIZE, ARROW_COLOUR, 3),
        gui + 'button_right_focus.spr': plain(ARROW_SIZE, FOCUS_COLOUR, 3),
        'datas/sprites2d/objects_icon/proxy_object.spr': plain((64, 64), PROXY_COLOUR),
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

#!/usr/bin/env python3
"""A made-up installed tree of game 5's stage media, laid out as the game's
"datas" folder: world files in "datas/scenes", JP6 cube panoramas in
"datas/warps" and cube-face sprite banks in "datas/sprites3d".

  g5world.py --out DIR [--variant guard|play]
  g5world.py --fuzz-seeds DIR   (the seeds of fuzz/corpus/q5_stage)

Scenes:
- "village": view 0 shows "village_0.jp6" and holds one click zone ahead;
  view 1 shows "village_1.jp6".
- "harbour": view 0 shows "village_0.jp6" as well (another scene on the
  same panorama).
- "small": view 0 shows "small.jp6", whose faces are 512 x 512.
- "broken": a world file that is no world file.
- "lost": view 0 shows "lost.jp6", which is not there.
- "cut": the world file of "village" cut short inside the record of view 1:
  view 0 is whole, view 1 is lost.
- "datas/escape.wam" lies outside "datas/scenes", where a scene named
  "../escape" would reach it.

Panoramas: six 768 x 768 faces made with cjpeg; face k is a flat colour of
its own (FACE_COLOURS) crossed by a white grid every 96 pixels.

Sprites of view 0 of "village" ("(village)_(000)_(object)_(animation).spw"),
32-bit direct-colour face banks whose frames all draw on face 0 (ahead):
- guard: "Stand" 4 frames, "Tick1" 3 frames, "z1" 10 frames; no "Tick2".
- door: "open" 2 frames.
Frame n of an animation is a 64 x 64 square centred on the face, of colour
FRAME_COLOURS[n % len], with a transparent 16 x 16 hole at its top left.

Music ("datas/sounds/music"), tones made with sox and encoded with oggenc:
- "tone_a.ogg": 0.5 s of 440 Hz, mono, 22,050 Hz; "tone_b.ogg": 0.3 s of
  660 Hz, stereo, 22,050 Hz; "tone_c.wav": 0.2 s of 550 Hz, 16-bit mono;
  "tone_8.wav": the same in 8 bits; "empty.wav": a WAVE of no frames;
  "bad.ogg": neither Ogg Vorbis nor WAVE.
- playlists (MUSIC_LISTS): "plain", "loop", "rnd", "forever" (999x),
  "thrice" (3x), "faded" (a 2 s fade-in), "empty999", "bad", "none"
  (no tracks), "missing" (a track that is not there).

Texts (language folder "en"): "datas/fonts/en/font.txt" (FONT_TXT), the
menu strings, the dialogues and the film subtitles (STRINGS_XML,
DIALOGS_XML, SUBTITLES_XML). The dialogues, film subtitles and voices are
written in "de" too (the menus' other language), the same files, and
"datas/fonts/de/font.txt" holds the menus' fonts and then FONT_TXT's.

Films' media (the Bink films themselves come from the tests' Bink writer):
the old paper "datas/sprites2d/fx/oldpaper.tga" (PAPER_SIZE, texel (x, y)
of colour (4x, 7y, 200)) and the sound track of the film "intro"
("datas/sounds/video/en/intro.ogg", 1 s of 330 Hz).

Sound effects ("datas/sounds/fx"): see g5sounds.py.

Dialogues' media (dialog_files): the voices "QV001201.ogg" (the guard's
line of dialogue 12: 0.6 s of 440 Hz then 0.4 s of silence, mono) and
"QV000701.ogg" (the ferryman's, three channels) in
"datas/sounds/dialog/en", and the guard's "facing", "unfacing" (3 frames),
"listen" and "talk" (2 frames) in view 0 of "village". The player's line
of dialogue 12 has no voice here; the variant "guard" adds it
("QV001202.ogg").

Menus (g5menus.py): the pages' backgrounds, button and cursor banks,
detailed object pictures, and the menu strings and fonts of "de".

World files are written with tools/g2world's chunk writers, the faces with
tools/g3world's JP6 writer, the banks with tools/g3world/g3spr. The poker
table's banks and scripts are g5poker.py's; the scripts that reach play,
the play cursor's banks and the follower icons are g5play.py's. Nothing
here is taken from a real game: every byte is made up.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gen_cache  # noqa: E402
sys.path.insert(0, os.path.join(HERE, '..', 'g3world'))
sys.path.insert(0, os.path.join(HERE, '..', 'g2world'))
import g2world  # noqa: E402
import g3e2004  # noqa: E402
import g3spr  # noqa: E402
import g5play  # noqa: E402
import g5poker  # noqa: E402
import g5sounds  # noqa: E402
import g5menus  # noqa: E402

FACE = 768
SMALL_FACE = 512
FACE_COLOURS = [(200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40), (200, 40, 200), (40, 200, 200)]
FRAME_COLOURS = [0xFF8000, 0x0080FF, 0x80FF00, 0xFF0080, 0x00FFFF, 0xFFFF00, 0x8000FF, 0x808080, 0x404040, 0xC0C0C0]
SPRITE = 64
# The sprite's top-left corner on the face (its hot spot is minus this).
SPRITE_AT = (FACE - SPRITE) // 2
SPRITES = {('guard', 'Stand'): 4, ('guard', 'Tick1'): 3, ('guard', 'z1'): 10, ('door', 'open'): 2}
# The direct 32-bit kind with state-coded runs.
KIND32 = 304


def face_ppm(k, size):
    """Face k: its flat colour, with white lines every 96 pixels."""
    colour = bytes(FACE_COLOURS[k])
    plain = bytearray()
    for x in range(size):
        plain += b'\xff\xff\xff' if x % 96 == 0 else colour
    line = b'\xff\xff\xff' * size
    rows = b''.join(line if y % 96 == 0 else bytes(plain) for y in range(size))
    return b'P6\n%d %d\n255\n' % (size, size) + rows


def cube(size):
    faces = [g3e2004.cjpeg(face_ppm(k, size), ['-quality', '90']) for k in range(6)]
    return g3e2004.jp6(faces, size, size)


def world(views):
    """`views`: (panorama, number, zones) for each view of the scene."""
    out = g2world.header()
    out += g2world.chunk(2, g2world.name('PLACE', 16) + b'\x01\x00\x00\x00')
    for panorama, number, zones in views:
        out += g2world.view(panorama, number, zones, [])
    return out + g2world.chunk(1, b'')


def sprite_bank(frames):
    entries = []
    for n in range(frames):
        rows = g3spr.rectangle(SPRITE, SPRITE, FRAME_COLOURS[n % len(FRAME_COLOURS)], hole=(0, 0, 16, 16))
        face0 = (rows, (-SPRITE_AT, -SPRITE_AT))
        entries.append([face0, None, None, None, None, None])
    return g3spr.face_bank(KIND32, entries)


MUSIC_LISTS = {
    'plain': b'// two tracks in order\r\ntone_a.ogg vol=80 tpsfi=0\r\ntone_b.ogg tpsfi=0\r\n',
    'loop': b'loop\ntone_c.wav tpsfi=0\ntone_8.wav tpsfi=0\n',
    'rnd': b'RND\ntone_c.wav tpsfi=0\ntone_8.wav tpsfi=0\ntone_a.ogg tpsfi=0\n',
    'forever': b'999xtone_c.wav tpsfi=0\n',
    'thrice': b'3xtone_c.wav tpsfi=0\n',
    'faded': b'tone_a.ogg vol=50 tpsfi=2000\n',
    'empty999': b'999xempty.wav tpsfi=0\n',
    'bad': b'bad.ogg tpsfi=0\n',
    'none': b'// nothing but a comment\nloop\n',
    'missing': b'gone.ogg tpsfi=0\n',
}

FONT_TXT = b"""' game 5's fonts of the made-up game
[Font]
NameID "QvlFont_Dialog"
Type "Arial"
Height 20
Weight "FW_NORMAL"
[EndFont]
[Font]
NameID "QvlFont_Title"
Type "Arial"
Height 32
Weight "FW_BOLD"
[EndFont]
[Font]
NameID "QvlFont_Mono"
Type "Courier New"
Height 16
Weight "FW_NORMAL"
Antialias "false"
[EndFont]
[Font]
NameID "QvlFont_Console"
Type "Lucida Console"
Height 18
Weight "FW_BOLD"
[EndFont]
[Font]
NameID "QvlFont_Subtitle"
Type "Arial"
Height 24
Weight "FW_BOLD"
[EndFont]
[Font]
NameID "QvlFont_Odd"
Type "Tahoma"
Height 18
[EndFont]
"""

STRINGS_XML = """<?xml version="1.0" encoding="utf-8"?>
<STRING_RESOURCE_SET language="en">
  <STRING_RESOURCE id="MENU_NEW">New game</STRING_RESOURCE>
  <STRING_RESOURCE id="MENU_QUIT">Quit – now</STRING_RESOURCE>
  <OTHER id="x">skipped</OTHER>
  <STRING_RESOURCE id="MENU_NEW">a later duplicate</STRING_RESOURCE>
</STRING_RESOURCE_SET>
""".encode('utf-8')

DIALOGS_XML = b"""<?xml version="1.0" encoding="utf-8"?>
<x:dialog_set xmlns:x="urn:made-up" language="en">
  <talker_set>
    <talker name="guard" picturing="pict_3d"/>
    <talker name="ferryman" picturing="pict_2d"/>
    <talker name="crow" picturing="PICT_3D"/>
  </talker_set>
  <dialog id=" 12 ">
    <talker name="guard" picturing="pict_3d"/>
    <tirade talker="guard">Who goes there?</tirade>
    <tirade talker="player">A friend.</tirade>
  </dialog>
  <dialog id="+7">
    <tirade talker="ferryman">Two coins.</tirade>
  </dialog>
</x:dialog_set>
"""

SUBTITLES_XML = b"""<?xml version="1.0" encoding="utf-8"?>
<KINEMATIC_SUBTITLES_SET language="en">
  <KINEMATIC_SUBTITLES name="Intro.bik">
    <SUBTITLE_TEXT start="+25" end=" 80 ">The tide turns.</SUBTITLE_TEXT>
    <SUBTITLE_TEXT start="81" end="120">Again.</SUBTITLE_TEXT>
  </KINEMATIC_SUBTITLES>
</KINEMATIC_SUBTITLES_SET>
"""


def sox(options, effects, suffix):
    """The file sox writes with the format options and effects."""
    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, 'out' + suffix)
        subprocess.run(['sox', '-R', '-n'] + options + [target] + effects, check=True)
        with open(target, 'rb') as f:
            return f.read()


def ogg(options, effects):
    """A tone made by sox, encoded by oggenc."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'tone.wav')
        out = os.path.join(tmp, 'tone.ogg')
        subprocess.run(['sox', '-R', '-n'] + options + [wav] + effects, check=True)
        subprocess.run(['oggenc', '-Q', '-q', '2', '--serial', '4321', '-o', out, wav], check=True)
        with open(out, 'rb') as f:
            return f.read()


def music_files():
    out = {}
    music = 'datas/sounds/music/'
    out[music + 'tone_a.ogg'] = ogg(['-r', '22050', '-c', '1', '-b', '16'], ['synth', '0.5', 'sine', '440', 'vol', '0.5'])
    out[music + 'tone_b.ogg'] = ogg(['-r', '22050', '-c', '2', '-b', '16'], ['synth', '0.3', 'sine', '660', 'vol', '0.5'])
    out[music + 'tone_c.wav'] = sox(['-r', '22050', '-c', '1', '-b', '16', '-e', 'signed-integer'],
                                    ['synth', '0.2', 'sine', '550', 'vol', '0.5'], '.wav')
    out[music + 'tone_8.wav'] = sox(['-r', '22050', '-c', '1', '-b', '8', '-e', 'unsigned-integer'],
                                    ['synth', '0.2', 'sine', '550', 'vol', '0.5'], '.wav')
    fmt = b'fmt ' + (16).to_bytes(4, 'little') + bytes([1, 0, 1, 0]) + (22050).to_bytes(4, 'little') + \
        (44100).to_bytes(4, 'little') + bytes([2, 0, 16, 0])
    body = b'WAVE' + fmt + b'data' + (0).to_bytes(4, 'little')
    out[music + 'empty.wav'] = b'RIFF' + len(body).to_bytes(4, 'little') + body
    out[music + 'bad.ogg'] = b'neither Ogg Vorbis nor WAVE, only text'
    out['datas/sounds/video/en/intro.ogg'] = ogg(['-r', '22050', '-c', '1', '-b', '16'],
                                                 ['synth', '1.0', 'sine', '330', 'vol', '0.5'])
    for name, text in MUSIC_LISTS.items():
        out[music + name + '.mls'] = text
    return out


PAPER_SIZE = (64, 36)


def paper_tga():
    """The old paper: a true-colour TGA (type 2, 24 bits, top line first)
    whose texel (x, y) is (4x, 7y, 200) as red, green and blue."""
    w, h = PAPER_SIZE
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + w.to_bytes(2, 'little') + h.to_bytes(2, 'little') + bytes([24, 0x20])
    rows = b''.join(bytes([200, 7 * y, 4 * x]) for y in range(h) for x in range(w))  # stored blue, green, red
    return header + rows


def text_files():
    return {
        'datas/sprites2d/fx/oldpaper.tga': paper_tga(),
        'datas/fonts/en/font.txt': FONT_TXT,
        'datas/texts/menu/en/string_resources.xml': STRINGS_XML,
        'datas/texts/dialog/en/dialogs.xml': DIALOGS_XML,
        'datas/texts/video/en/kinematic_subtitles.xml': SUBTITLES_XML,
    }


def files():
    village = world([('village_0.jp6', 0, [g2world.zone(g2world.CLICK, 0, 'PUITS', 0.0)]),
                     ('village_1.jp6', 1, [])])
    out = {
        'datas/scenes/village.wam': village,
        'datas/scenes/harbour.wam': world([('village_0.jp6', 0, [])]),
        'datas/scenes/small.wam': world([('small.jp6', 0, [])]),
        'datas/scenes/broken.wam': b'this is no world file, only text' * 2,
        'datas/scenes/lost.wam': world([('lost.jp6', 0, [])]),
        # The end chunk (8 bytes) and the last 4 bytes of view 1's record.
        'datas/scenes/cut.wam': village[:-12],
        'datas/escape.wam': village,
        'datas/warps/village_0.jp6': cube(FACE),
        'datas/warps/small.jp6': cube(SMALL_FACE),
    }
    out['datas/warps/village_1.jp6'] = out['datas/warps/village_0.jp6']
    for (obj, animation), frames in SPRITES.items():
        out['datas/sprites3d/(village)_(000)_(%s)_(%s).spw' % (obj, animation)] = sprite_bank(frames)
    out.update(music_files())
    out.update(text_files())
    out.update(dialog_files())
    out.update(g5poker.files())
    out.update(g5sounds.sound_files(ogg))
    out.update(g5menus.files())
    # The German font list holds the game's own fonts too (dialogue,
    # subtitles), as every language's list of a shipped game does.
    out['datas/fonts/de/font.txt'] += FONT_TXT
    out.update(g5play.files())
    return out


# The guard's animations while he talks (object, animation): frames.
DIALOG_SPRITES = {('guard', 'facing'): 3, ('guard', 'unfacing'): 3, ('guard', 'listen'): 2, ('guard', 'talk'): 2}


def dialog_files():
    """Voices of the dialogues of DIALOGS_XML, made by sox and oggenc
    ("datas/sounds/dialog/en/QV<id><line>.ogg"): the guard's line of
    dialogue 12 is 0.6 s of 440 Hz then 0.4 s of silence, mono, 22,050 Hz
    (its lip sync opens, opens, closes); the player's line has no voice;
    the ferryman's line of dialogue 7 has three channels. Also the guard's
    dialogue animations in the village's view 0."""
    voices = 'datas/sounds/dialog/en/'
    out = {
        voices + 'QV001201.ogg': ogg(['-r', '22050', '-c', '1', '-b', '16'],
                                    ['synth', '0.6', 'sine', '440', 'vol', '0.5', 'pad', '0', '0.4']),
        voices + 'QV000701.ogg': ogg(['-r', '22050', '-c', '3', '-b', '16'],
                                    ['synth', '0.2', 'sine', '330', 'vol', '0.5']),
    }
    for (obj, animation), frames in DIALOG_SPRITES.items():
        out['datas/sprites3d/(village)_(000)_(%s)_(%s).spw' % (obj, animation)] = sprite_bank(frames)
    return out


SPLIT = b'QVFZSPLT'


def fuzz_seeds():
    """Inputs of the stage's fuzz target: a world file, a JP6 cube and a
    sprite bank joined by the separator; flat faces keep them small."""
    flat = [g3e2004.cjpeg(b'P6\n%d %d\n255\n' % (FACE, FACE) + bytes(FACE_COLOURS[k]) * (FACE * FACE), ['-quality', '30'])
            for k in range(6)]
    cube_bytes = g3e2004.jp6(flat, FACE, FACE)
    scene = world([('s.jp6', 0, [g2world.zone(g2world.CLICK, 0, 'PUITS', 0.0)])])
    small_bank = g3spr.face_bank(KIND32, [[(g3spr.rectangle(8, 8, FRAME_COLOURS[n], hole=(0, 0, 2, 2)), (-380, -380)),
                                            None, None, None, None, None] for n in range(3)])
    return {
        'view_with_sprite': scene + SPLIT + cube_bytes + SPLIT + small_bank,
        'no_bank': scene + SPLIT + cube_bytes,
        'small_faces': scene + SPLIT + g3e2004.jp6(flat[:6], SMALL_FACE, SMALL_FACE) + SPLIT + small_bank,
    }


def guard_variant():
    """The "guard" variant's files: the script of the village's first
    entry (which also makes the guard a character that is reachable from
    view 0, with no subjects, as the game's database does for its people,
    so that pointing at him asks the right cursor), and the voice of the player's line of dialogue 12
    ("QV001202.ogg": 0.4 s of 550 Hz then 0.2 s of silence, mono,
    22,050 Hz). A shipped game voices every line of its dialogues; a line
    without its voice waits for a click or Space, which the base tree keeps
    for the dialogue tests of that case."""
    return {
        'datas/scripts/on_enter_view_village.lua': b"""-- the guard: a character of view 0 with nothing to talk about yet
qvl.objects = qvl.objects or {}
qvl.objects.guard = qvl.objects.guard or { semantic = 'character', warp_reachable = { 0 } }
function Qvl_Character_GetSubjects(name) return {} end
-- the guard greets the first visit
if not qvl.guard_met then
  qvl.guard_met = true
  Qvl_Sprite_Play('guard', 'Stand', 'loop')
  Qvl_Sprite_Randomize('guard', 0, 0)
  Qvl_Dialog_Play(12)
end
""",
        'datas/sounds/dialog/en/QV001202.ogg': ogg(['-r', '22050', '-c', '1', '-b', '16'],
                                                  ['synth', '0.4', 'sine', '550', 'vol', '0.5', 'pad', '0', '0.2']),
    }


def play_variant():
    """The "play" variant's files: the guard variant's, with the lantern in
    the hero's bag at the first entry and the guard's subject "poker", the
    bag's and the subject's pictures (g5play.play_files) and a click script
    for the village that counts the clicks, as the base tree's does, and
    opens the poker table (the rules of g5poker's "poker_win.lua") when the
    guard's subject is chosen. The menus' strings and fonts of "de" and
    "en" carry the poker table's too (g5poker.STRINGS, STRINGS_EN, FONTS),
    as a shipped game's do."""
    out = guard_variant()
    out['datas/texts/menu/de/string_resources.xml'] = g5menus.strings_xml(dict(g5menus.MENU_STRINGS, **g5poker.STRINGS), 'de')
    out['datas/fonts/de/font.txt'] = g5menus.MENU_FONTS + g5poker.FONTS + FONT_TXT
    english = ''.join('  <STRING_RESOURCE id="%s">%s</STRING_RESOURCE>\n' % kv for kv in g5poker.STRINGS_EN.items())
    out['datas/texts/menu/en/string_resources.xml'] = STRINGS_XML.replace(b'</STRING_RESOURCE_SET>', english.encode('utf-8') + b'</STRING_RESOURCE_SET>')
    out['datas/fonts/en/font.txt'] = FONT_TXT + g5poker.FONTS
    out['datas/scripts/on_enter_view_village.lua'] += g5play.AT_ENTRY
    out['datas/scripts/on_click_village.lua'] = g5play.CLICK_TO_POKER
    out.update(g5play.play_files())
    return out


# Variants (--variant): files added to the tree.
# - "guard": the first entry into view 0 of the village puts the guard up
#   (standing idle, as the games' characters do between their animations)
#   and plays his dialogue 12, as a game's first dialogue starts; both its
#   lines have their voices, as in a shipped game.
# - "play": the guard variant that a player goes on with: after the
#   dialogue a click on the guard shows his subject, whose click opens the
#   poker table, and the bag (a right click) shows the lantern on its bar.
VARIANTS = {
    'guard': guard_variant,
    'play': play_variant,
}


# The folders of what a game says and shows in one language.
SPOKEN = ('datas/texts/dialog/', 'datas/texts/video/', 'datas/sounds/dialog/', 'datas/sounds/video/')


def in_every_language(out):
    """A shipped game carries its dialogues, film subtitles and voices in
    every language of its menus ("de" and "en" here), so whichever language
    the player's system picks, its first dialogue speaks: "de" gets the
    files of "en", its texts marked as German."""
    for path, data in list(out.items()):
        if path.startswith(SPOKEN) and '/en/' in path:
            if path.endswith('.xml'):
                data = data.replace(b'language="en"', b'language="de"')
            out.setdefault(path.replace('/en/', '/de/', 1), data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out')
    parser.add_argument('--fuzz-seeds')
    parser.add_argument('--variant', choices=sorted(VARIANTS))
    args = parser.parse_args(argv)
    if args.fuzz_seeds:
        os.makedirs(args.fuzz_seeds, exist_ok=True)
        for name, data in fuzz_seeds().items():
            with open(os.path.join(args.fuzz_seeds, name), 'wb') as f:
                f.write(data)
        return 0
    if not args.out:
        parser.error('--out or --fuzz-seeds is needed')
    out = files()
    if args.variant:
        out.update(VARIANTS[args.variant]())
    in_every_language(out)
    for path, data in out.items():
        target = os.path.join(args.out, *path.split('/'))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    gen_cache.main(lambda: sys.exit(main(sys.argv[1:])), ('--out', '--fuzz-seeds'))

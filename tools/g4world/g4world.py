#!/usr/bin/env python3
"""A synthetic folder of game 4's 3D edition: a made-up program
"Quelvara Tidefall.exe" whose identification row goes to "DIR.builds" (the
file that QUELVARA_BRISEL_EXTRA_BUILDS names, with the rows of
tools/g2world's format) together with its video colour table "DIR.colours",
"lang.ini", the English dialogue texts "Texts/en.xml", the entry script
"3D/OnGameEnter.lua", one scene ("3D/Harbour/Quay.xml" with its script and
its "background" package holding "anim.anim", two JPEG tiles (one single,
one colour and alpha pair) and a video tile with its alpha companion), a
font "Fonts/Small.tef" with a PNG atlas, a film "Videos/Intro.ogv" with
"Videos/Intro.alpha.ogv" (full range, by its comment) and
"Videos/Plain.alpha.ogv" (limited range), a sound "Sounds/Click.wav" and a
music "Music/Theme.ogg"; with g4saves.py the bag's object names and, in
"DIR.home", the player's options.xml and saves; a second scene
"3D/Harbour/Pier.xml" with a whole cube background and object packages
(g4scene.py); and the playable game (g4play.py): the boot files
"Texts/ApplicationTitle.lua", "Texts/BackupPathTemplate.lua",
"Texts/Version.lua" and "Texts/FirstWarpPath.lua" (a new game starts in
"3D\\Test\\Hall.wp"), "Diary/Diary.lua", "Inventory/InventoryScripts.lua",
and the warps "3D/Test/Hall" (whole cube, a door that is the exit to the
yard, the object "chest" and the animation "torch" put and started by its
script, a dialogue line and a film on their hits) and "3D/Test/Yard" (whole
cube, a gate back to the hall). The GUI scripts of the game and of the
front end come from g4gui.py, g4screens.py, g4dialog.py and g4front.py,
the program's own pictures from g4game.py.

Layout of DIR:
  Quelvara Tidefall.exe, lang.ini
  3D/OnGameEnter.lua, 3D/Harbour/{Quay,Pier}.{xml,lua} and their packages,
  3D/Test/{Hall,Yard}.{xml,lua}, 3D/Test/{Hall,Yard}/PC-MacOSX/*.wpa
  Texts/en.xml and the boot files, Fonts/, Videos/, Sounds/, Music/
  GUI/ (panel, dialogue, front end, in-game screens), Inventory/,
  InventoryMenu/, DocumentsBrowser/, Diary/, Common/, 2D/
Beside it: DIR.builds, DIR.colours, DIR.home.

  g4world.py --out DIR

Videos come from ffmpeg's test source through libtheora, pictures from
ffmpeg's JPEG encoder, the music from oggenc; the WAVE file from Python's
wave module and the packages' animation streams from zlib. The colour
table is made up so that R = Y/2 + Cr/4, G = Y/2, B = Y/2 + Cb/4 (no
channel ever saturates). Nothing here is taken from a real game: every byte
is made up.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gen_cache  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'g2world'))
import g2program  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import g4saves  # noqa: E402
import g4scene  # noqa: E402
import g4gui  # noqa: E402
import g4dialog  # noqa: E402
import g4front  # noqa: E402
import g4screens  # noqa: E402
import g4game  # noqa: E402
import g4play  # noqa: E402

PROGRAM = 'Quelvara Tidefall.exe'
PROGRAM_SIZE = 0x6000
PROGRAM_STAMP = 0x5A4D0F04
BUILD_ID = 'quelvara4-g4world'
LABEL = 'Quelvara Tidefall (g4world)'
VIDEO_SIZE = (64, 48)
VIDEO_FRAMES = 12


def write(path, data):
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    mode = 'wb' if isinstance(data, (bytes, bytearray)) else 'w'
    with open(path, mode) as f:
        f.write(data)


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def colour_table():
    """768 packed entries: Y, Cb, Cr; fields R at bits 0-10, B at 11-21, G at
    22-31. Each field's sum carries a bias of 512 (its bit 9), which the
    conversion's saturation step expects of a value in range; the Y entries
    hold it."""
    def pack(r, g, b):
        return r | (b << 11) | (g << 22)
    entries = [pack(512 + (y >> 1), 512 + (y >> 1), 512 + (y >> 1)) for y in range(256)]
    entries += [pack(0, 0, cb >> 2) for cb in range(256)]
    entries += [pack(cr >> 2, 0, 0) for cr in range(256)]
    return struct.pack('<768I', *entries)


def theora(path, source, extra=()):
    """Sources whose picture changes every frame, so that the encoder
    drops no frame and every packet is one frame."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    w, h = VIDEO_SIZE
    run(['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i',
         '%s=size=%dx%d:rate=12' % (source, w, h), '-frames:v', str(VIDEO_FRAMES), '-pix_fmt', 'yuv420p', '-c:v', 'libtheora',
         '-q:v', '7', '-g', '4'] + list(extra) + [path])


def jpeg(path, source, grey=False):
    args = ['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i', '%s=size=32x32' % source,
            '-frames:v', '1']
    if grey:
        args += ['-pix_fmt', 'gray']
    run(args + [path])


def png(width, height, grey_rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b''.join(b'\0' + bytes([grey_rows(y)] * width) for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def tef_font():
    """Ascent 12, descent 3, line height 16, one kerning pair, 128 glyphs."""
    out = bytearray(b'TESF')
    out += struct.pack('<III', 128, 0x10, 0x20)
    out += struct.pack('<fff', 12.0, 3.0, 16.0)
    out += bytes([1]) + struct.pack('<I', 1) + struct.pack('<IIff', ord('A'), ord('V'), -1.5, 0.0)
    for code in range(128):
        width = float(code % 8 + 1)
        out += struct.pack('<fffff', width, 10.0, 0.5, 9.0, width + 1.0)
        out += struct.pack('<III', 0, 0, 0)
        out += struct.pack('<ff', float((code % 16) * 8), float((code // 16) * 12))
        out += struct.pack('<I', 0)
    out += png(128, 96, lambda y: (y * 2) & 0xFF)
    return bytes(out)


def anim_file(tiles, picks):
    raw = bytearray([1]) + struct.pack('<II', 7, len(tiles))
    for name, ranges in tiles:
        encoded = name.encode('latin-1')
        raw += struct.pack('<I', len(encoded)) + encoded + struct.pack('<I', len(ranges))
        for value, points, coords, indices in ranges:
            raw += struct.pack('<I', value)
            raw += struct.pack('<I', len(points)) + b''.join(struct.pack('<fff', *p) for p in points)
            raw += struct.pack('<I', len(coords)) + b''.join(struct.pack('<ff', *c) for c in coords)
            raw += struct.pack('<I', len(indices)) + b''.join(struct.pack('<I', i) for i in indices)
    raw += struct.pack('<I', len(picks))
    for value, points, indices in picks:
        raw += struct.pack('<I', value)
        raw += struct.pack('<I', len(points)) + b''.join(struct.pack('<fff', *p) for p in points)
        raw += struct.pack('<I', len(indices)) + b''.join(struct.pack('<I', i) for i in indices)
    packed = zlib.compress(bytes(raw))
    return bytes([1]) + struct.pack('<II', len(packed), len(raw)) + packed


def package(entries):
    """Version 1, the directory, then the entries' bytes in order."""
    directory = bytearray([1]) + struct.pack('<I', len(entries))
    size = len(directory) + sum(4 + len(n.encode('latin-1')) + 8 for n, _ in entries)
    offset = size
    body = bytearray()
    for name, data in entries:
        encoded = name.encode('latin-1')
        directory += struct.pack('<I', len(encoded)) + encoded + struct.pack('<II', offset, len(data))
        offset += len(data)
        body += data
    return bytes(directory + body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    # Any form of the folder's name: a bare name, a relative path, a
    # trailing separator.
    out = os.path.normpath(args.out)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)

    program = g2program.pe_program(PROGRAM_SIZE, PROGRAM_STAMP, 'g4world made-up program ')
    write(os.path.join(out, PROGRAM), program)
    colours = out + '.colours'
    write(colours, colour_table())
    builds = out + '.builds'
    if os.path.exists(builds):
        os.remove(builds)
    g2program.add_rows(builds, [g2program.row_line('quelvara4-build', [
        ('id', BUILD_ID), ('label', LABEL), ('size', len(program)), ('timestamp', '0x%08x' % PROGRAM_STAMP),
        ('md5', g2program.md5(program)), ('colour_table', os.path.abspath(colours))])])

    write(os.path.join(out, 'lang.ini'), '[options]\r\nlang = en\r\n')
    write(os.path.join(out, 'Texts', 'en.xml'), (
        '<?xml version="1.0" encoding="windows-1252"?>\n'
        '<dialog name="Quay01" avatar="Kael" text="The tide turns at dusk."/>\n'
        '<dialog name="Quay02" avatar="Mira" text="Don\u2019t wait for the boat."/>\n').encode('cp1252'))
    write(os.path.join(out, '3D', 'OnGameEnter.lua'), 'gameEntered = true\nvisits = 0\n')
    write(os.path.join(out, '3D', 'Harbour', 'Quay.lua'),
          'function OnWarpEnter()\n  visits = visits + 1\nend\n')
    write(os.path.join(out, '3D', 'Harbour', 'Quay.xml'), (
        '<?xml version="1.0" encoding="windows-1252"?>\n'
        '<FileFormatVersion major="2" minor="0"/>\n'
        '<object name="crate"><marker x="1.5" y="-2" z="3"/></object>\n'
        '<animation name="gull" fps="12.5"><marker x="0" y="1" z="0"/></animation>\n'
        '<exit linkedWarp="3D\\Harbour\\Pier.wp" nbWarpBlock=" +2 ">\n'
        '  <camera angleX="10" angleY="-5"/>\n'
        '  <block face="1" offsetX="2" offsetY="3"/>\n'
        '  <block face="4" offsetX="0" offsetY="1"/>\n'
        '</exit>\n'
        '<light name="sun"/>\n').encode('cp1252'))

    with tempfile.TemporaryDirectory() as tmp:
        tile = os.path.join(tmp, 'tile.jpg')
        jpeg(tile, 'testsrc')
        rgb = os.path.join(tmp, 'pair.rgb.jpg')
        jpeg(rgb, 'rgbtestsrc')
        alpha = os.path.join(tmp, 'pair.alpha.jpg')
        jpeg(alpha, 'testsrc', grey=True)
        clip = os.path.join(tmp, 'clip.ogv')
        theora(clip, 'testsrc')
        clip_alpha = os.path.join(tmp, 'clip.alpha.ogv')
        theora(clip_alpha, 'smptebars')
        anim = anim_file(
            [('tile.jpg', [(0, [(0, 0, 0), (1, 0, 0), (1, 1, 0)], [(0, 0), (1, 0), (1, 1)], [0, 1, 2])]),
             ('pair.jpg', [(1, [(0, 0, 1)], [(0.5, 0.5)], [0])]),
             ('clip.ogv', [])],
            [(3, [(0, 0, 0), (0, 1, 0), (1, 1, 0)], [0, 1, 2])])
        entries = [('anim.anim', anim)]
        for path in (tile, rgb, alpha, clip, clip_alpha):
            with open(path, 'rb') as f:
                entries.append((os.path.basename(path), f.read()))
        write(os.path.join(out, '3D', 'Harbour', 'Quay', 'PC-MacOSX', 'background.wpa'), package(entries))

    g4scene.write_pier(sys.modules[__name__], out)

    write(os.path.join(out, 'Fonts', 'Small.tef'), tef_font())
    theora(os.path.join(out, 'Videos', 'Intro.ogv'), 'testsrc')
    theora(os.path.join(out, 'Videos', 'Intro.alpha.ogv'), 'life', ['-metadata', 'ColorRange=FullRange'])
    theora(os.path.join(out, 'Videos', 'Plain.alpha.ogv'), 'cellauto')

    sounds = os.path.join(out, 'Sounds')
    os.makedirs(sounds, exist_ok=True)
    with wave.open(os.path.join(sounds, 'Click.wav'), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b''.join(struct.pack('<h', (i * 523) % 4000 - 2000) for i in range(2205)))
    music = os.path.join(out, 'Music')
    os.makedirs(music, exist_ok=True)
    raw = os.path.join(music, 'theme.raw')
    with open(raw, 'wb') as f:
        f.write(b''.join(struct.pack('<hh', (i * 37) % 3000 - 1500, (i * 91) % 3000 - 1500) for i in range(44100)))
    run(['oggenc', '-Q', '-r', '-B', '16', '-C', '2', '-R', '44100', '-q', '2', '-o', os.path.join(music, 'Theme.ogg'), raw])
    os.remove(raw)

    # The bag's object names; the player's options and saves in "DIR.home".
    g4saves.write_game(out)
    home = out + '.home'
    if os.path.exists(home):
        shutil.rmtree(home)
    g4saves.write_home(home)
    # GUI scripts of every class and attribute kind, with hostile ones.
    g4gui.write_gui(out)
    # The dialogue panel's scripts, pictures, lines and voices.
    g4dialog.write_dialog(sys.modules[__name__], out)
    # The front end's screens and the planks.
    g4front.write_front(out)
    # The in-game screens' GUI scripts and pictures.
    g4screens.write_screens(out, tef_font())
    # The game object's pointer, film screen and marker pictures.
    g4game.write_game_pictures(out)
    # The boot files, the game scripts and the two warps of a new game.
    g4play.write_play(sys.modules[__name__], out)


if __name__ == '__main__':
    gen_cache.main(main, ('--out',))

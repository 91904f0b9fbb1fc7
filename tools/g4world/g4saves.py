#!/usr/bin/env python3
"""The 3D edition's own files around a game: the inventory's object names
"Inventory/Objects/<set>/Objects.xml" in the game folder, and in a player's
home the options "Documents/Quelvara Tidefall/options.xml" with the saves
in its "Backup" folder ("save.xml" and the slots "0.xml" ... written the
way the game writes them: CR LF line ends, every slot element), and the
host's "settings.ini". Hostile variants (junk numbers, missing attributes,
slots the bag does not have, bytes that are not XML) go beside them under
"hostile/".

  g4saves.py --out DIR     (DIR/game, DIR/home, DIR/host, DIR/hostile)

g4world.py calls write_game and write_home for its folder. Every value is
made up.
"""
import argparse
import os

APP = 'Quelvara Tidefall'
OBJECT_SET = 'Standard'
DECLARATION = '<?xml version="1.0" ?>\n'


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def attr_value(value):
    """An attribute as the game's writer quotes and escapes it (bytes)."""
    quote = "'" if '"' in value else '"'
    out = ''
    for c in value:
        if c == '"':
            out += '&quot;'
        elif c == "'":
            out += '&apos;'
        elif c == '<':
            out += '&lt;'
        elif c == '>':
            out += '&gt;'
        elif c == '&':
            out += '&amp;'
        elif ord(c) < 0x20:
            out += '&#x%02X;' % ord(c)
        else:
            out += c
    return quote + out + quote


def element(name, attrs=(), children=(), depth=0):
    pad = '    ' * depth
    text = pad + '<' + name + ''.join(' %s=%s' % (k, attr_value(v)) for k, v in attrs)
    if not children:
        return text + ' />'
    return text + '>\n' + '\n'.join(children) + '\n' + pad + '</' + name + '>'


def file_text(elements):
    return DECLARATION + ''.join(e + '\n' for e in elements)


def to_disk(text):
    return text.replace('\n', '\r\n').encode('cp1252')


def options_xml():
    """The game's options with every element it knows, volumes in the order
    the game writes them."""
    return file_text([
        element('GameVersion', [('major', '1'), ('minor', '0')]),
        element('DebugResolution', [('x', '1024'), ('y', '768')]),
        element('PermanentHelp', [('value', '0')]),
        element('InverseLook', [('value', '1')]),
        element('compassLook', [('value', '0')]),
        element('SFXVolume', [('value', '0.500000')]),
        element('MusicVolume', [('value', '0.700000')]),
        element('DialogVolume', [('value', '1.000000')]),
        element('VideoVolume', [('value', '0.250000')]),
        element('DebugLanguage', [('value', 'fr')]),
    ]).encode('cp1252')


def inventory(pages):
    """pages: a list of pages, each a list of slots, each a list of
    (id, contentID or None)."""
    page_nodes = []
    for page in pages:
        slots = []
        for slot in page:
            objects = [element('Object', [('id', i)] + ([('contentID', c)] if c else []), depth=3) for i, c in slot]
            slots.append(element('Slot', children=objects, depth=2))
        page_nodes.append(element('Page', children=slots, depth=1))
    return element('Inventory', children=page_nodes)


def save_xml(warp, played, bag, globals_):
    """A save as the game writes it; globals_: (kind, name, value text)."""
    elements = [
        element('GameVersion', [('major', '1'), ('minor', '0')]),
        inventory(bag),
        element('DocumentsBrowser'),
        element('Dialog'),
        element('Diary'),
        element('PuzzleTimer'),
        element('WarpName', [('name', warp)]),
        element('Orientation', [('x', '12.500000'), ('y', '-3.000000')]),
        element('Music', [('path', 'Music/Theme.ogg')]),
        element('PlayedTime', [('value', '%.6f' % played)]),
    ]
    elements += [element(kind, [('name', name), ('value', value)]) for kind, name, value in globals_]
    return to_disk(file_text(elements))


BAG = [[[('key', None)], [], [('map', 'map_torn')]], [[]]]
GLOBALS = [('Boolean', 'gameEntered', '1'), ('Number', 'visits', '3'), ('Number', 'tide', '0.5'),
           ('String', 'lastWord', 'caf\u00e9 "au lait"')]

SETTINGS = ('# Quelvara Brisel settings (Quelvara Tidefall)\n'
            'language = FR\n'
            'renderer = cpu\n'
            'fullscreen = off\n'
            '; the player turned the fix off\n'
            'fix_skip_films = 0\n')


def write_game(game):
    """The object names of the generated game's bag."""
    write(os.path.join(game, 'Inventory', 'Objects', OBJECT_SET, 'Objects.xml'), (
        '<?xml version="1.0" encoding="windows-1252"?>\n'
        '<Object id="key" name="Key" description="A small key"/>\n'
        '<Object id="map_torn" name="Torn map" description="Half of the harbour\u2019s map"/>\n').encode('cp1252'))


def write_home(home):
    """A player's home: options.xml and the backup folder."""
    folder = os.path.join(home, 'Documents', APP)
    write(os.path.join(folder, 'options.xml'), options_xml())
    backup = os.path.join(folder, 'Backup')
    write(os.path.join(backup, 'save.xml'), save_xml('3D\\Harbour\\Quay.wp', 61.5, BAG, GLOBALS))
    write(os.path.join(backup, '0.xml'), save_xml('3D\\Harbour\\Quay.wp', 300.0, BAG, GLOBALS))
    write(os.path.join(backup, '1.xml'), save_xml('3D\\Harbour\\Pier.wp', 120.25, [[[], [], []], [[]]], GLOBALS[:1]))
    write(os.path.join(backup, '3.xml'), b'<PlayedTime value="5" ')  # cut short: not XML


def write_host(host):
    write(os.path.join(host, 'settings.ini'), SETTINGS.replace('\n', '\r\n').encode('utf-8'))


def write_hostile(folder):
    """Files a player's disk may hold after a crash or a hand edit."""
    write(os.path.join(folder, 'options_junk.xml'), file_text([
        element('PermanentHelp', [('value', 'yes')]),
        element('InverseLook'),
        element('SFXVolume', [('value', 'loud')]),
        element('MusicVolume', [('value', '1e39')]),
        element('DebugResolution', [('x', '-99999999999'), ('y', 'wide')]),
        element('DebugFullScreen', [('value', '12345678901234')]),
        element('ActivityTracking', [('path', '../../log')]),
    ]).encode('cp1252'))
    write(os.path.join(folder, 'options_not_xml.xml'), b'<PermanentHelp value="0"')
    bag = [[[('a', None), ('b', None)], []], [[], [], [], [], [('beyond', None)]]]
    text = file_text([
        element('GameVersion', [('major', 'x')]),
        inventory(bag),
        element('PlayedTime', [('value', 'soon')]),
        element('Boolean', [('name', 'flag'), ('value', '1')]),
        element('Boolean', [('name', 'junkFlag'), ('value', 'maybe')]),
        element('Number', [('name', 'count'), ('value', '7')]),
        element('Number', [('name', 'junkCount')]),
        element('String', [('name', 'cleared')]),
        element('Number', [('value', '1')]),
    ])
    write(os.path.join(folder, 'save_junk.xml'), to_disk(text))
    write(os.path.join(folder, 'settings_junk.ini'), (
        'language = pt\nrenderer = auto\nfullscreen = 2\nfullscreen\nfix_skip_films = maybe\n'
        '\u00e9\u00e9 = \u00e9\n').encode('utf-8') + b'\xff\xfe = \x00\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    out = parser.parse_args().out
    write_game(os.path.join(out, 'game'))
    write_home(os.path.join(out, 'home'))
    write_host(os.path.join(out, 'host'))
    write_hostile(os.path.join(out, 'hostile'))


if __name__ == '__main__':
    main()

"""The second dialogue of the synthetic game-3 world (g3world.py's walk
world), with what the dialogue tables read beside the texts: talking-head
scenes, body films, voices, and a depth buffer.

Dialogue 2 ("scenar/com.txt" rows appended to g3world's):

  2 1 scar01 Scarabee c0 m1         stand drawn from the two head scenes, camera drawn at each start
  2 2 scar02 Scarabee c2 m3 Stand2  stand 2, head camera 2 fixed
  2 3 noma01 Nomade c0 m0           stand drawn from two body-film sets, then the clip
  2 4 hero01 Hero c0 m0 Stand1      the player is not in info.txt: dropped

dial.txt gets the texts of 2 1 and 2 2 (2 3 keeps "Pas de texte") and a
line 2 9 that no com.txt row names. info.txt gets the scarab (mesh "scar")
and the nomad (mesh "nomade", no head).

Head scenes: "mesh/scars1.db" with three cameras, "mesh/scars2.db" with
two, written with tools/g2world's head-scene writer (g2dialog) and the
cameras replaced; camera k of stand s turns by the quaternion
(0, sin a, 0, cos a) with a = (10 s + k) / 100. Body films:
"hnmdial/HNM640/hoggar/nomades1c1.hnm", "…s1c2.hnm" and "…s2c1.hnm",
small HNM6 films with alpha masks (g2dialog). Voices (1,000 samples each,
g1media) in "loc/voix/eng/hoggar/". The depth buffer "zbf/plateau.zbf" is
8 x 6 values: 28 header bytes 0..27, the width and height, then the 4-byte
little-endian value 1000 + 10 y + x for each pixel.
"""
import math
import struct

import g1media
import g2dialog
import g3dlgplay

WORLD = 'hoggar'
LANGUAGE = 'eng'
VIDEO_FOLDER = 'HNM640'
HEAD_CAMERAS = {1: 3, 2: 2}  # stand: cameras of "mesh/scars{stand}.db"
BODY_FILMS = [(1, 1), (1, 2), (2, 1)]  # (stand, clip) of the nomad
VOICE_SAMPLES = 1000
ZBF_SIZE = (8, 6)

INFO = ['[Perso] Scarabee', '[Mesh] Scar', '[Focale1] 50 40', '[FinPerso]',
        '[Perso] Nomade', '[Mesh] Nomade', '[FinPerso]']
COM = ['2 1 scar01 Scarabee c0 m1', '2 2 scar02 Scarabee c2 m3 Stand2', '2 3 noma01 Nomade c0 m0',
       '2 4 hero01 Hero c0 m0 Stand1']
DIAL = ['#NEW Scarabee scar01 2 1 The sand remembers.', '#NEW Scarabee scar02 2 2 Two cameras watch us.',
        '#NEW Guide guide009 2 9 Nobody says this.']

# g2dialog.head_scene ends with one camera record and an empty light list.
_G2_CAMERA_TAIL = 4 + 11 + 8 + 5 + 40 + 4


def camera_rotation(stand, k):
    a = (10 * stand + k) / 100.0
    return (0.0, math.sin(a), 0.0, math.cos(a))


def head_scene(stand, cameras):
    base = g2dialog.head_scene()
    tail = base[-_G2_CAMERA_TAIL:]
    assert tail.startswith(g2dialog.u32(1) + g2dialog.s('camera')), 'the game-2 head scene changed its layout'
    out = base[:-_G2_CAMERA_TAIL] + g2dialog.u32(cameras)
    for k in range(1, cameras + 1):
        out += g2dialog.s('camera') + g2dialog.s('scar-c%d' % k) + g2dialog.s('')
        out += b''.join(g2dialog.f32(v) for v in camera_rotation(stand, k))
        out += b''.join(g2dialog.f32(v) for v in (0.0, 0.0, 0.0, 1.0, 1.0, 100.0))
    return out + g2dialog.none()


def zbf():
    width, height = ZBF_SIZE
    out = bytes(range(28)) + struct.pack('<II', width, height)
    return out + b''.join(struct.pack('<I', 1000 + 10 * y + x) for y in range(height) for x in range(width))


def append_rows(out):
    """Appends the dialogue's rows to g3world's info, com and dial texts."""
    for path, rows in (('Datas/scenar/info.txt', INFO), ('Datas/scenar/com.txt', COM),
                       ('Datas/loc/text/%s/dial.txt' % LANGUAGE, DIAL)):
        out[path] = out.get(path, b'') + ''.join(row + '\r\n' for row in rows).encode('latin-1')


def files():
    """The dialogue's own files, by path."""
    out = {'Datas/zbf/plateau.zbf': zbf()}
    for stand, cameras in HEAD_CAMERAS.items():
        out['Datas/mesh/scars%d.db' % stand] = head_scene(stand, cameras)
    film = g2dialog.dialogue_film(2, 32, 16, 10, (2, 12))
    for stand, clip in BODY_FILMS:
        out['Datas/hnmdial/%s/%s/nomades%dc%d.hnm' % (VIDEO_FOLDER, WORLD, stand, clip)] = film
    for voice in ('scar01', 'scar02', 'noma01'):
        out['Datas/loc/voix/%s/%s/%s.apc' % (LANGUAGE, WORLD, voice)] = g1media.voice(VOICE_SAMPLES)
    return out


# The hostile world's character "..\\guide" speaks a line whose voice name
# climbs five folders up from "Datas/loc/voix/eng/hoggar", to a voice that
# lies at the top of the game folder.
HOSTILE_COM = ['1 2 ..\\..\\..\\..\\..\\escape ..\\Guide c0 m0 Stand1']


def add(out, variant):
    """g3world's hook: the walk world gets the dialogue, the hostile world a
    voice name that would leave the data folder."""
    if variant in ('walk', 'dialog', 'talk'):
        append_rows(out)
        out.update(files())
    if variant in ('dialog', 'talk'):
        g3dlgplay.add(out, at_door=variant == 'talk')
    elif variant == 'hostile':
        out['Datas/scenar/com.txt'] = out.get('Datas/scenar/com.txt', b'') + ''.join(row + '\r\n' for row in HOSTILE_COM).encode('latin-1')
        out['escape.apc'] = g1media.voice(VOICE_SAMPLES)


SPLIT = b'QVFZSPLT'


def fuzz_seeds(put):
    """Seeds of the dialogue-table and depth-buffer fuzz targets, through
    put(target, name, data)."""
    def crlf(rows):
        return ''.join(row + '\r\n' for row in rows).encode('latin-1')
    info, com, dial = crlf(INFO), crlf(COM), crlf(DIAL)
    fixed = crlf(['1 1 a Scarabee c0 m0 Stand1', '1 2 b Scarabee c2 m0 Stand2', '1 5 c Nomade c0 m0'])
    put('q3_dialog_tables', 'two_stands', SPLIT.join([info, com, dial, head_scene(1, 3), head_scene(2, 0)]))
    put('q3_dialog_tables', 'fixed_stands', SPLIT.join([info, fixed, dial, head_scene(1, 2), head_scene(2, 2)[:-30]]))
    put('q3_dialog_tables', 'no_scenes', SPLIT.join([info, com, dial]))
    put('q3_dialog_tables', 'unclosed', SPLIT.join([crlf(['[Perso] A', '[Mesh] a']), com]))
    whole = zbf()
    put('q3_zbf', 'plateau', whole)
    put('q3_zbf', 'cut', whole[:-1])
    put('q3_zbf', 'empty_width', whole[:28] + struct.pack('<II', 0, 5))
    put('q3_zbf', 'huge', whole[:28] + struct.pack('<II', 0xFFFFFFFF, 0xFFFFFFFF) + whole[36:60])
    put('q3_zbf', 'tail', whole + b'\xEE' * 9)
    g3dlgplay.fuzz_seeds(put)

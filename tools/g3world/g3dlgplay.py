"""The dialogues that play in the synthetic game-3 world's "dialog" and
"talk" variants (the walk world plus these): a talking head, a player with a
body film, voices of known lengths, a voice-over, and damaged heads and
films.

Characters (info.txt rows appended):
  Sage   mesh "sage", [IdText] guide (hides the guide's animation),
         focal angles 50 40; a game-3 head scene "mesh/sages1.db" (a grid
         at z = 10 facing its camera "sage-c1", mouth targets
         "sage-base", "sage-h2" and "sage-{s,i,a,e,o,w,n,p}"), its texture
         "map/Stand1/sage.tga" and eye maps "sageyf", "sageymf", "sageyd",
         "sageyg".
  Vol    the player (mesh "vol"): no head; a body film
         "hnmdial/HNM640/hoggar/vols1c0.hnm" (and in HNM800) of 32 x 16
         pixels with alpha masks.
  Brise  mesh "brise": a head scene cut short, a texture, a body film cut
         short "hnmdial/HNM640/hoggar/brises1c1.hnm".
  Dame   no files: her camera is staged by the place hooks.

Dialogues (com.txt rows appended; voices in "loc/voix/eng/hoggar/"):
  3  1 sage01 Sage  (1 s)  2 vol01 Vol (0.5 s)  3 sage02 Sage (0.2 s)
     the new game of the dialog variant starts it: it ends by itself
  4  1 sage01 Sage  voice-over
  5  1 sage01 Sage  2 sage09 Sage (no voice: waits for a click)  3 vol01 Vol
     a click on the door of view 1 (PORTE, ahead) starts it in the talk
     variant, whose new game starts no dialogue
  6  1 brise01 Brise (300 samples)  2 brise02 Brise (0 samples)
  7  1 sage01 Dame: a staged camera (view angle and focal angle of the game)
"""
import g1media
import g2dialog

WORLD = 'hoggar'
LANGUAGE = 'eng'
MOUTHS = 'siaeownp'
VOICES = {'sage01': 22050, 'vol01': 11025, 'sage02': 4410, 'brise01': 300, 'brise02': 0}
START_DIALOG = 3
DOOR_DIALOG = 5
NEW_GAME_CHAPTER = 600 & 0xFF  # the chapter a new game reads

INFO = ['[Perso] Sage', '[Mesh] Sage', '[IdText] guide', '[Focale1] 50 40', '[FinPerso]',
        '[Perso] Vol', '[Mesh] Vol', '[FinPerso]',
        '[Perso] Brise', '[Mesh] Brise', '[FinPerso]',
        '[Perso] Dame', '[Mesh] Dame', '[FinPerso]']
COM = ['3 1 sage01 Sage c1 m2 Stand1', '3 2 vol01 Vol c0 m0 Stand1', '3 3 sage02 Sage c1 m0 Stand1',
       '4 1 sage01 Sage c1 m0 Stand1',
       '5 1 sage01 Sage c1 m2 Stand1', '5 2 sage09 Sage c1 m0 Stand1', '5 3 vol01 Vol c0 m0 Stand1',
       '6 1 brise01 Brise c1 m0 Stand1', '6 2 brise02 Brise c1 m0 Stand1',
       '7 1 sage01 Dame c0 m0 Stand1']
DIAL = ['#NEW Sage sage01 3 1 Listen to the wind.', '#NEW Vol vol01 3 2 I hear nothing.',
        '#NEW Sage sage02 3 3 Then listen longer.', '#NEW Sage sage01 4 1 The wind speaks alone.',
        '#NEW Sage sage01 5 1 Listen to the wind.', '#NEW Sage sage09 5 2 Click when you have heard.']

u32, f32, s, none = g2dialog.u32, g2dialog.f32, g2dialog.s, g2dialog.none


def head_scene(name, cells=4, size=4.0):
    """A game-3 head: the mesh and object "{name}-base" at z = 10, one
    camera "{name}-c1" at the origin, and the mouth targets."""
    vertices, faces, uvs = g2dialog.grid(cells, size)
    base = name + '-base'
    out = u32(0x12345678) + u32(9) + none()
    out += u32(1)
    out += g2dialog.mesh_record(base, vertices, faces, uvs)
    out += u32(1) + s('object') + u32(7) + s(base) + s('') + s(base) + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(10) + f32(1) + u32(0)
    out += u32(1) + s('material') + u32(4) + s('skin') + s('') + s(name + '.tga') + s('') * 4 + u32(0) * 7 + f32(1)
    targets = [(base, 0.0), (name + '-h2', 0.05)] + [(name + '-' + m, 0.1 * (k + 1)) for k, m in enumerate(MOUTHS)]
    out += u32(1) + s('node') + u32(9) + s('morphing') + s('') + u32(0) + none() + none() + none()
    out += u32(len(targets))
    for target, dy in targets:
        out += s(target) + u32(len(vertices))
        out += b''.join(f32(x) + f32(y - dy) + f32(z) for x, y, z in vertices) + bytes(20)
    out += none()
    out += u32(1) + s('camera') + s(name + '-c1') + s('')
    out += f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(0) + f32(1.5707963705062866) + f32(1) + f32(100)
    out += none()
    return out


def append_rows(out):
    for path, rows in (('Datas/scenar/info.txt', INFO), ('Datas/scenar/com.txt', COM),
                       ('Datas/loc/text/%s/dial.txt' % LANGUAGE, DIAL)):
        out[path] = out.get(path, b'') + ''.join(row + '\r\n' for row in rows).encode('latin-1')


def files():
    """The dialogues' own files, by path."""
    out = {
        'Datas/mesh/sages1.db': head_scene('sage'),
        'Datas/map/Stand1/sage.tga': g2dialog.tga24(8, 8, lambda x, y: (96, 32 * x, 32 * y)),
        'Datas/mesh/brises1.db': head_scene('brise')[:150],
        'Datas/map/Stand1/brise.tga': g2dialog.tga24(8, 8, lambda x, y: (10, 20, 30)),
    }
    for k, suffix in enumerate(('yf', 'ymf', 'yd', 'yg')):
        out['Datas/map/Stand1/sage%s.tga' % suffix] = g2dialog.tga24(8, 2, lambda x, y, k=k: (8 * k, 8, 8))
    film = g2dialog.dialogue_film(4, 32, 16, 10, (2, 12))
    for folder in ('HNM640', 'HNM800'):
        out['Datas/hnmdial/%s/%s/vols1c0.hnm' % (folder, WORLD)] = film
        out['Datas/hnmdial/%s/%s/brises1c1.hnm' % (folder, WORLD)] = film[:len(film) // 2]
    for voice, samples in VOICES.items():
        out['Datas/loc/voix/%s/%s/%s.apc' % (LANGUAGE, WORLD, voice)] = g1media.voice(samples)
    return out


def add(out, at_door=False):
    """The dialog variant: the rows and files, and a new game that starts
    dialogue 3 once it has entered its first view; with `at_door` (the talk
    variant) the new game's click section of the door ends by starting
    dialogue 5 instead."""
    append_rows(out)
    out.update(files())
    path = 'Datas/scenar/chapi%03d.con' % NEW_GAME_CHAPTER
    if at_door:
        out[path] += b'/set (DIAL=%d)\r\n' % DOOR_DIALOG
    else:
        out[path] = out[path].replace(b'/FININIT', b'/set (DIAL=%d)\r\n/FININIT' % START_DIALOG)


def fuzz_seeds(put):
    """Seeds of the body-film fuzz target, through put(target, name, data):
    a depth byte, the picture's width and height, then the film."""
    film = g2dialog.dialogue_film(3, 32, 16, 10, (2, 12))
    plain = g1media.hnm6_file(16, 8, [[('IX', g1media.flat_key_frame(16, 8, k, 0, 0))] for k in range(3)])
    put('q3_body_video', 'masks_16', bytes([0, 40, 24]) + film)
    put('q3_body_video', 'masks_32', bytes([3, 40, 24]) + film)
    put('q3_body_video', 'other_depth', bytes([1, 32, 16]) + film)
    put('q3_body_video', 'narrow_short', bytes([0, 20, 10]) + film)
    put('q3_body_video', 'no_masks_tall', bytes([2 | 1, 16, 200]) + plain)
    put('q3_body_video', 'cut', bytes([0, 32, 16]) + film[:len(film) // 2])
    put('q3_body_video', 'empty_picture', bytes([0, 0, 0]) + film)

"""The films of the synthetic game-3 installation: the intro film, two
cinematics of the world "hoggar" and a real travel film for the move of
the inter-dimension place (g3views). g3world.py calls `files`.

- "Datas/hnm/intro.hnm": 16 frames of 320x160 (a film wider than 4:3, so
  the screen shows black bands above and below it), no sound, 66 ms a frame.
- "Datas/loc/hnm/HNM640/eng/hoggar/cine001.hnm": the cinematic 1, which has
  a cue file (g3texts writes "Datas/hnm/cine001.txt" and its caption);
  100 frames of 160x80 with a mono APC sound track in its first superchunk.
- "Datas/hnm/HNM640/hoggar/cine002.hnm": the cinematic 2, without cue file,
  6 frames of 160x80 without sound.
- "Datas/hnm/HNM640/hoggar/cine003.hnm": the cinematic 3, cut in the
  middle of its second frame (the decoder stops there).
- "Datas/hnmtraj/HNM640/inter/in001002.hnm": the travel film of the move
  from view 1 to view 2, 8 frames of 640x480 that brighten.

Frames are flat key frames of tools/g1world's writer; frame k of a film
has the luma -60 + 6k, so every frame differs from the one before.
Nothing here is taken from a real game: every byte is made up.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'g1world'))
import g1media  # noqa: E402

LANGUAGE = 'eng'
INTRO = 'Datas/hnm/intro.hnm'
CINE_WITH_CUES = 'Datas/loc/hnm/HNM640/%s/hoggar/cine001.hnm' % LANGUAGE
CINE_PLAIN = 'Datas/hnm/HNM640/hoggar/cine002.hnm'
CINE_CUT = 'Datas/hnm/HNM640/hoggar/cine003.hnm'
TRAVEL = 'Datas/hnmtraj/HNM640/inter/in001002.hnm'


def frames(width, height, count):
    return [[('IX', g1media.flat_key_frame(width, height, -60 + 6 * (k % 20), 10, -10))] for k in range(count)]


def film(width, height, count):
    return g1media.hnm6_file(width, height, frames(width, height, count))


def film_with_sound(width, height, count, seconds):
    """The sound (a mono APC file) rides in the first superchunk."""
    superchunks = frames(width, height, count)
    sound = g1media.crackle(int(22050 * seconds))
    superchunks[0] = [('AA', sound)] + superchunks[0]
    return g1media.hnm6_file(width, height, superchunks, sound_flags=0x21)


def cut_film():
    data = film(160, 80, 4)
    header_and_first = 64 + (len(data) - 64) // 4
    return data[:header_and_first + 40]


def add_arguments(parser):
    parser.add_argument('--intro-frames', type=int, default=16,
                        help='frames of the intro film (66 ms each): a long intro stays on screen for the window tests')


def add_files(out, args):
    if args.intro_frames != 16:
        out[INTRO] = film(320, 160, max(1, args.intro_frames))


def files():
    return {
        INTRO: film(320, 160, 16),
        CINE_WITH_CUES: film_with_sound(160, 80, 100, 7.0),
        CINE_PLAIN: film(160, 80, 6),
        CINE_CUT: cut_film(),
        TRAVEL: g1media.transition_film(8, 640, 480),
    }

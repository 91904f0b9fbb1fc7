"""Shared pieces of the synthetic 2004 puzzles' files (the modules
g3e2004_pz_<name>.py): solid sprite banks and short sounds.

Every byte here is made up.
"""
import g3e2004_media
import g3spr

DATA = 'cd0/datas/'
# Kind 120: a 4-byte palette, drawn at both depths.
KIND = 120


def solid_bank(sizes, positions=None):
    """A bank of filled rectangles, sprite k of size sizes[k] in palette
    colour 20 + k; `positions` gives each a stored position."""
    return g3spr.bank(KIND, [(g3spr.rectangle(w, h, 20 + k), (0, 0)) for k, (w, h) in enumerate(sizes)], positions=positions)


def sound(seed):
    """A fifth of a second of made-up stereo sound."""
    return g3e2004_media.wav(2, 11025, g3e2004_media.pcm(2, 11025, 0.2, seed))


def add_banks(out, banks):
    for name, data in banks.items():
        out[DATA + 'spr/' + name] = data


def add_sounds(out, names, seed):
    for k, name in enumerate(names):
        out[DATA + 'sfx/' + name] = sound(seed + k)

"""Music and sound effects of the synthetic 2004 edition of game 4 (called
from the 2004 edition's module of g3world.py).

`files()` gives the media by path under the game's data root:

- "music/port.mls": a playlist of two tracks, "mer.ogg" (volume 80, no
  fade-in, no fade-out) then "vent.ogg" (defaults: volume 50, fades of
  2,000 ms); "music/orage.mls": "rnd" and three tracks, the second repeated
  three times ("3xvent.ogg"), the third for ever ("999xmer.ogg");
  "music/vide.mls": comments only.
- "music/mer.ogg", "music/vent.ogg": 0.6 s of 22,050 Hz stereo.
- "sfx/porte.wav": a RIFF PCM file (16-bit stereo, 11,025 Hz) with no Ogg
  beside it; "sfx/cloche.ogg" a stereo effect; "sfx/casse.ogg" bytes that
  are no sound; "sfx/mouette_vo.ogg" and "sfx/chat.ogg" animation sounds
  (the ten- and four-byte names of "mouette_vol" and "chat...").

`SECTIONS` is the text of the #CINEMATIQUES# and #SONS# sections for
"scenar\\defnames.con".

Every sample is made up; the Ogg files are oggenc's encoding of generated
sound.
"""
import math
import os
import struct
import subprocess
import tempfile

SECTIONS = '\r\n'.join([
    '#CINEMATIQUES#',
    'intro, intro.bik // the opening film',
    'fin, fin.bik',
    '#SONS#',
    'porte, porte.wav',
    'cloche, cloche.ogg',
    'casse, casse.ogg',
    '',
])

PLAYLISTS = {
    'music/port.mls': 'mer.ogg vol=80 tpsfi=0 tpsfo=0\r\nvent.ogg\r\n',
    'music/orage.mls': 'rnd\r\nmer.ogg tpsfi=0\r\n3xvent.ogg vol=(40) tpsfi=500\r\n999xmer.ogg mi=1,2;3\r\n',
    'music/vide.mls': '// nothing to play\r\n',
}


def pcm(channels, rate, seconds, seed):
    """Interleaved 16-bit little-endian samples: two partials and a little noise."""
    out = bytearray()
    noise = seed * 2654435761 + 1
    for f in range(int(seconds * rate)):
        t = f / rate
        for c in range(channels):
            noise = (noise * 1664525 + 1013904223) & 0xFFFFFFFF
            v = 0.3 * math.sin(2 * math.pi * (220 + 110 * c + 20 * seed) * t)
            v += 0.1 * math.sin(2 * math.pi * 1250 * t) + 0.02 * ((noise >> 8) / (1 << 24) - 0.5)
            out += struct.pack('<h', int(round(max(-1.0, min(1.0, v)) * 30000)))
    return bytes(out)


def ogg(channels, rate, seconds, seed):
    """oggenc's encoding of generated sound."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'in.raw')
        out = os.path.join(tmp, 'out.ogg')
        with open(raw, 'wb') as f:
            f.write(pcm(channels, rate, seconds, seed))
        subprocess.run(['oggenc', '-Q', '-r', '-B', '16', '-C', str(channels), '-R', str(rate), '-q', '1',
                        '--serial', str(100 + seed), '-o', out, raw], check=True)
        with open(out, 'rb') as f:
            return f.read()


def wav(channels, rate, samples):
    """A RIFF WAVE file of 16-bit PCM."""
    data = samples
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * 2, channels * 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def files():
    """The media files of the 2004 edition, by path under its data root."""
    out = {path: text.encode('latin-1') for path, text in PLAYLISTS.items()}
    out['music/mer.ogg'] = ogg(2, 22050, 0.6, 1)
    out['music/vent.ogg'] = ogg(2, 22050, 0.6, 2)
    out['sfx/porte.wav'] = wav(2, 11025, pcm(2, 11025, 0.2, 3))
    out['sfx/cloche.ogg'] = ogg(2, 22050, 0.3, 4)
    out['sfx/casse.ogg'] = b'this is not a sound at all'
    out['sfx/mouette_vo.ogg'] = ogg(2, 22050, 0.2, 5)
    out['sfx/chat.ogg'] = ogg(2, 22050, 0.2, 6)
    return out


def write(root):
    """Writes `files()` under the folder `root`."""
    for path, data in files().items():
        full = os.path.join(root, *path.split('/'))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(data)

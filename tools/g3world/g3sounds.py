"""The sounds of the synthetic game-3 installation (called from g3world.py).

Effects ("Datas/sfx/"): the script's "sound001.apc" (11,025 mono samples at
22,050 Hz: half a second), seven one-second effects "fx1.apc" to
"fx7.apc", the animation sounds "pdb1.apc", "pda1.apc" (places near the
view) and "guab.apc", "scxy.apc" (characters; "guabcdeide" finds the
character "guide" of the coordinate table, "scxy..." none), and "bad1.apc",
which is not APC. A second music track "Muzik02.apc" of a quarter second.

Place sounds: a second world "Datas/wam/sonore.wam" with its coordinate
file "Datas/scenar/Coordsonore.txt". Its view 1 lists thirteen ambient
sources "amb01" to "amb13", each naming its own short sound
"place01.apc" ... "place13.apc" (0.1 s), then source 1 again and an id
that no record has; its view 2 lists "near" at (0, 50) and "far" at
(200, 0), around the listener at (0, 0); view 3 lists none. Warp 1 sits
at (10, 20, 5), warp 2 at (0, 0, 0).

Every byte is made up; the APC files come from tools/g1world's writer.
"""
import struct

import g1media
import g2music
import g2world

EFFECTS = {'sound001.apc': 11025}
EFFECTS.update({'fx%d.apc' % n: 22050 for n in range(1, 8)})
EFFECTS.update({name: 4410 for name in ('pdb1.apc', 'pda1.apc', 'guab.apc', 'scxy.apc')})
PLACE_SAMPLES = 2205
PLACES = 13
SONORE = 'sonore'


def named_ambient(number, name, position, files):
    body = bytearray(g2music.ambient(number, position, 1000.0, (100, 0, 0, 0), files))
    body[4:20] = g2world.name(name, 16)
    return bytes(body)


def sonore_world():
    chunk = g2world.chunk
    out = g2world.header()
    for n in range(1, PLACES + 1):
        out += chunk(11, named_ambient(n, 'amb%02d' % n, (float(n), 0.0, 0.0), ['place%02d.apc' % n]))
    out += chunk(11, named_ambient(20, 'near', (0.0, 50.0, 0.0), ['near.apc']))
    out += chunk(11, named_ambient(21, 'far', (200.0, 0.0, 0.0), ['far.apc']))
    out += chunk(2, g2world.name('SONORE', 16) + struct.pack('<i', 1))
    crowd = [(n, 0, 0, 0) for n in range(1, PLACES + 1)] + [(1, 0, 0, 0), (99, 0, 0, 0)]
    out += g2world.view('hg0101.hnm', 1, [], [], sounds=crowd)
    out += g2world.view('hg0102.hnm', 2, [], [], sounds=[(20, 0, 0, 0), (21, 0, 0, 0)])
    out += g2world.view('hg0102.hnm', 3, [], [])
    return out + chunk(1, b'')


def sonore_coord():
    return g2world.crlf(['[PersoList]', '[EndPersoList]', '[WarpList]', 'Warp1 10 20 5', 'Warp2 0 0 0', '[EndWarpList]'])


def files(variant):
    """The sound files and the second world, by path."""
    out = {'Datas/sfx/' + name: g1media.crackle(samples) for name, samples in EFFECTS.items()}
    out['Datas/sfx/bad1.apc'] = b'not an APC sound at all'
    out['Datas/music/hoggar/Muzik02.apc'] = g1media.voice(5512)
    for n in range(1, PLACES + 1):
        out['Datas/sfx/place%02d.apc' % n] = g1media.crackle(PLACE_SAMPLES, seed=n)
    out['Datas/sfx/near.apc'] = g1media.crackle(22050)
    out['Datas/sfx/far.apc'] = g1media.crackle(22050)
    out['Datas/wam/%s.wam' % SONORE] = sonore_world()
    out['Datas/scenar/Coord%s.txt' % SONORE] = sonore_coord()
    return out

#!/usr/bin/env python3
"""The credits roll of the synthetic game-3 installation: the layout
"Datas/menu/desc/i_credit.qvl" (CR LF lines, as the game's) with three
backgrounds IMGFOND1 to IMGFOND3 and three pages PAGE0 -> PAGE1 -> PAGE2 ->
PAGE0, their English texts "Datas/loc/text/eng/i_credit.txt" and the banks
they name under "Datas/menu/spr_800/32bits/credits/". Each background is one
80x60 sprite at the top left, of a value of its own; each page a small opaque square, so
that a click on it counts. g3world.py calls `files`.

The credits layout of the hostile variant names a bank that is missing and
a page whose link leads nowhere.
"""
import g3spr

LANGUAGE = 'eng'
PAGE = 'i_credit'
WIDTH = 800
BACKGROUNDS = 3
# Page k is a square of side 40 at (100 + 50 k, 100), value 20 + k.
PAGES = 3


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def layout(variant):
    lines = []
    for n in range(1, BACKGROUNDS + 1):
        lines += ['#ELEMENT', '{', '  nomref IMGFOND%d' % n, '  nomspr credits\\fond%d' % n, '  type IMG',
                  '  displayed off', '  pos 0 0 0 0', '}']
    for k in range(PAGES):
        link = 'PAGE%d' % ((k + 1) % PAGES)
        if variant == 'hostile' and k == PAGES - 1:
            link = 'NOWHERE'
        bank = 'credits\\missing' if variant == 'hostile' and k == 1 else 'credits\\page%d' % k
        lines += ['#ELEMENT', '{', '  nomref PAGE%d' % k, '  nomspr ' + bank, '  type IMG_ANIME', '  clickable on',
                  '  link ' + link, '  pos %d 100 0 0' % (100 + 50 * k), '  text on', '  {', '    color 255 200 %d' % k,
                  '    align left bottom', '  }', '}']
    return crlf(lines)


def tooltips():
    lines = []
    for k in range(PAGES):
        lines += ['#ELEMENT PAGE%d' % k, '{', 'texte', '{', 'Credits page %d' % k, '}', '}']
    lines += ['#ELEMENT NOBODY', '{', 'texte', '{', 'lost', '}', '}']
    return crlf(lines)


def files(variant):
    """The credits' files, by path."""
    out = {
        'Datas/menu/desc/%s.qvl' % PAGE: layout(variant),
        'Datas/loc/text/%s/%s.txt' % (LANGUAGE, PAGE): tooltips(),
    }
    spr = 'Datas/menu/spr_%d/32bits/credits/' % WIDTH
    for n in range(1, BACKGROUNDS + 1):
        out[spr + 'fond%d.spr' % n] = g3spr.bank(104, [(g3spr.rectangle(80, 60, 10 * n), (0, 0))], magic=b'SPRZELK1')
    for k in range(PAGES):
        out[spr + 'page%d.spr' % k] = g3spr.bank(120, [(g3spr.rectangle(40, 40, 20 + k), (0, 0))], magic=b'SPRZELK1')
    return out

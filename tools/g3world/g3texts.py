#!/usr/bin/env python3
"""The texts of the synthetic game-3 installation: the game's TrueType face
"Datas/font/Quelvara.ttf" (a tiny made-up face of box glyphs whose advances
follow the metric tables' proportions), "Datas/font/font.txt" with the five
font kinds, and a cinematic's cue file "Datas/hnm/cine001.txt" with its
caption "Datas/loc/text/eng/cine001.txt". g3world.py calls `files`.

It also writes the faces alone for the text tests:

  g3texts.py --faces DIR    writes DIR/latin.ttf and DIR/mingliu.ttc

"mingliu.ttc" is a single made-up face of the family "PMingLiU" that maps a
few Big5 characters (full-width marks and brackets, three ideographs) and
ASCII. Every glyph is a filled box; nothing is taken from a real font.
"""
import argparse
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

LANGUAGE = 'eng'


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def box(width, bottom, top, inset=0):
    pen = TTGlyphPen(None)
    if width <= 2 * inset:
        return pen.glyph()
    pen.moveTo((inset, bottom))
    pen.lineTo((inset, top))
    pen.lineTo((width - inset, top))
    pen.lineTo((width - inset, bottom))
    pen.closePath()
    return pen.glyph()


def face(family, upem, ascent, descent, chars, revision=1.0):
    """A face of box glyphs: `chars` maps a character to its advance."""
    order = ['.notdef', 'space']
    cmap = {32: 'space'}
    glyphs = {'.notdef': box(upem // 2, 0, ascent * 3 // 4, upem // 20), 'space': TTGlyphPen(None).glyph()}
    metrics = {'.notdef': (upem // 2, upem // 20), 'space': (upem // 4, 0)}
    for c, advance in sorted(chars.items()):
        name = 'uni%04X' % ord(c)
        order.append(name)
        cmap[ord(c)] = name
        glyphs[name] = box(advance, 0, ascent * 7 // 10, advance // 10)
        metrics[name] = (advance, advance // 10)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    average = sum(chars.values()) // max(len(chars), 1)
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0, usWinAscent=ascent, usWinDescent=descent,
                xAvgCharWidth=average)
    fb.setupPost()
    fb.updateHead(fontRevision=revision)
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def latin_face():
    """The game's face: ASCII and the Latin-1 letters, box glyphs whose
    advances grow with the character's code (in 2048 units per em)."""
    chars = {chr(c): 900 + (c % 7) * 100 for c in range(33, 127)}
    chars.update({chr(c): 1000 for c in range(0xC0, 0x100)})
    return face('Quelvara Test Sans', 2048, 1854, 434, chars)


def big5_face():
    """The player's Big5 face: full-width ideographs, marks and brackets."""
    chars = {chr(c): 500 for c in range(33, 127)}
    for c in '中文字。，、「」（）':
        chars[c] = 1000
    return face('PMingLiU', 1000, 1100, 300, chars, revision=7.0)


def font_txt():
    return crlf(['QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET',
                 'QvlFont_Bulle Arial 18 0 FW_BOLD false DEFAULT_CHARSET',
                 'QvlFont_Special Arial 20 0 FW_BOLD false DEFAULT_CHARSET',
                 'QvlFont_Titre Arial 24 0 FW_BOLD false DEFAULT_CHARSET',
                 'QvlFont_Credit Arial 18 0 FW_NORMAL true DEFAULT_CHARSET'])


def files(variant):
    """The text files of the installation, by path."""
    out = {
        'Datas/font/Quelvara.ttf': latin_face(),
        'Datas/font/font.txt': font_txt(),
        'Datas/hnm/cine001.txt': crlf(['#NEW 1 1 0 30 255 230 200', '#NEW 1 2 31 60 200 200 255']),
        'Datas/loc/text/%s/cine001.txt' % LANGUAGE: crlf(['#NEW 5 40 The desert, long ago']),
    }
    if variant == 'hostile':
        # A face that does not parse: texts are not drawn, the game goes on.
        out['Datas/font/Quelvara.ttf'] = b'\x00\x01\x00\x00' + b'\xff' * 60
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--faces', required=True)
    args = parser.parse_args(argv)
    os.makedirs(args.faces, exist_ok=True)
    for name, data in (('latin.ttf', latin_face()), ('mingliu.ttc', big5_face())):
        with open(os.path.join(args.faces, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes a small made-up TrueType font with fontTools for game 2's text font
tests: a box, a thin stem, a thin bar, a round letter, a space and two CJK
characters, with the VDMX, hdmx and OS/2 variants the tests ask for.

    make_font.py OUT.ttf '{"upem": 2048, "win": [1854, 434], ...}'

Keys (all optional): upem; win [ascent, descent]; hhea [ascender,
descender]; typo [ascender, descender]; os2_version; typo_flag (fsSelection
bit 7); vdmx: list of ratio ranges [charset, x, y0, y1, group index] and
"vdmx_groups": list of groups, each a list of [yPelHeight, yMax, yMin];
hdmx: list of pixel sizes (widths from the advances); raw_hdmx: the hdmx
table as hex bytes (hostile variants); no_os2.
"""
import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def round_letter(upem):
    # An O of quadratic curves with a counter, wound as TrueType wants it.
    s = upem / 2048
    pen = TTGlyphPen(None)
    pen.moveTo((600 * s, 0))
    pen.qCurveTo((100 * s, 0), (100 * s, 700 * s))
    pen.qCurveTo((100 * s, 1400 * s), (600 * s, 1400 * s))
    pen.qCurveTo((1100 * s, 1400 * s), (1100 * s, 700 * s))
    pen.qCurveTo((1100 * s, 0), (600 * s, 0))
    pen.closePath()
    pen.moveTo((600 * s, 300 * s))
    pen.qCurveTo((850 * s, 300 * s), (850 * s, 700 * s))
    pen.qCurveTo((850 * s, 1100 * s), (600 * s, 1100 * s))
    pen.qCurveTo((350 * s, 1100 * s), (350 * s, 700 * s))
    pen.qCurveTo((350 * s, 300 * s), (600 * s, 300 * s))
    pen.closePath()
    return pen.glyph()


def main():
    out = sys.argv[1]
    opts = json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}
    upem = opts.get("upem", 2048)
    s = (upem or 2048) / 2048
    order = [".notdef", "space", "A", "I", "hyphen", "O", "uni4E00", "uni4E8C"]
    fb = FontBuilder(upem if upem else 2048, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x49: "I", 0x2D: "hyphen", 0x4F: "O", 0x4E00: "uni4E00", 0x4E8C: "uni4E8C"})
    empty = TTGlyphPen(None).glyph()
    # The stem and the bar lie between two pixel centres at 14 pixels.
    glyphs = {
        ".notdef": empty,
        "space": empty,
        "A": box(100 * s, 0, 1100 * s, 1400 * s),
        "I": box(520 * s, 0, 575 * s, 1400 * s),
        "hyphen": box(100 * s, 520 * s, 1000 * s, 575 * s),
        "O": round_letter(upem or 2048),
        "uni4E00": box(100 * s, 600 * s, 1900 * s, 800 * s),
        "uni4E8C": box(300 * s, 1000 * s, 1700 * s, 1200 * s),
    }
    fb.setupGlyf(glyphs)
    advances = {".notdef": 1000, "space": 569, "A": 1366, "I": 1100, "hyphen": 1100, "O": 1300, "uni4E00": 2048, "uni4E8C": 2048}
    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        metrics[name] = (int(advances[name] * s), getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    hhea = opts.get("hhea", [1854, -434])
    fb.setupHorizontalHeader(ascent=int(hhea[0] * s), descent=int(hhea[1] * s))
    fb.setupNameTable({"familyName": "Quelvara Test", "styleName": "Regular"})
    if not opts.get("no_os2"):
        win = opts.get("win", [1854, 434])
        typo = opts.get("typo", [1491, -431])
        selection = 0x40 | (0x80 if opts.get("typo_flag") else 0)
        fb.setupOS2(version=opts.get("os2_version", 3), usWinAscent=win[0], usWinDescent=win[1], sTypoAscender=typo[0],
                    sTypoDescender=typo[1], sTypoLineGap=67, fsSelection=selection)
    fb.setupPost()
    if "upem" in opts:
        fb.font["head"].unitsPerEm = upem
    if "vdmx" in opts:
        t = newTable("VDMX")
        t.version = 1
        t.ratRanges = [{"bCharSet": r[0], "xRatio": r[1], "yStartRatio": r[2], "yEndRatio": r[3], "groupIndex": r[4]} for r in opts["vdmx"]]
        t.numRatios = len(t.ratRanges)
        t.groups = [{e[0]: (e[1], e[2]) for e in group} for group in opts["vdmx_groups"]]
        t.numRecs = len(t.groups)
        fb.font["VDMX"] = t
    if "hdmx" in opts:
        t = newTable("hdmx")
        t.hdmx = {}
        for size in opts["hdmx"]:
            t.hdmx[size] = {name: int(round(advances[name] * s * size / (upem or 2048))) for name in order}
        fb.font["hdmx"] = t
    if "raw_hdmx" in opts:
        t = DefaultTable("hdmx")
        t.data = bytes.fromhex(opts["raw_hdmx"])
        fb.font["hdmx"] = t
    fb.font.save(out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Letters for the synthetic game's menu fonts, drawn from a free TrueType
face (DejaVu Sans Bold of the Debian package fonts-dejavu-core) by a small
outline rasteriser of our own: the face's glyph outlines (simple and
composite glyphs, quadratic curves) are filled with the non-zero rule on a
4x4 grid of samples per pixel, and a pixel is ink when half its samples are.
Only the Python standard library is needed besides the font file.

  g1glyphs.py TEXT      prints the text drawn at the big menu font's size

Nothing of a real game is used.
"""
import os
import struct
import sys

# Where Debian's package (fonts-dejavu-core) and Homebrew's (font-dejavu)
# put the face; the environment variable G1WORLD_FONT names another copy.
FONT_PATHS = [
    '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf',
    os.path.expanduser('~/Library/Fonts/DejaVuSans-Bold.ttf'),
    '/Library/Fonts/DejaVuSans-Bold.ttf',
]
FONT_PACKAGE = 'fonts-dejavu-core'


class MissingFont(Exception):
    pass


def find_font():
    override = os.environ.get('G1WORLD_FONT')
    for path in ([override] if override else []) + FONT_PATHS:
        if path and os.path.isfile(path):
            return path
    raise MissingFont('g1world: the menu fonts are drawn from DejaVu Sans Bold, which was not found '
                      '(looked in %s); install the package %s' % (', '.join(FONT_PATHS), FONT_PACKAGE))


class Face:
    """The tables of a TrueType face that glyph outlines need."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()
        count = struct.unpack_from('>H', self.data, 4)[0]
        self.tables = {}
        for k in range(count):
            tag, _, offset, length = struct.unpack_from('>4sIII', self.data, 12 + 16 * k)
            self.tables[tag.decode('latin-1')] = (offset, length)
        head = self.tables['head'][0]
        self.units = struct.unpack_from('>H', self.data, head + 18)[0]
        self.long_loca = struct.unpack_from('>h', self.data, head + 50)[0] == 1
        self.glyph_count = struct.unpack_from('>H', self.data, self.tables['maxp'][0] + 4)[0]
        self.cmap = self._read_cmap()

    def _read_cmap(self):
        base = self.tables['cmap'][0]
        n = struct.unpack_from('>H', self.data, base + 2)[0]
        for k in range(n):
            platform, encoding, offset = struct.unpack_from('>HHI', self.data, base + 4 + 8 * k)
            at = base + offset
            if platform == 3 and encoding == 1 and struct.unpack_from('>H', self.data, at)[0] == 4:
                return self._format4(at)
        raise MissingFont('g1world: the font has no Unicode character map')

    def _format4(self, at):
        segs = struct.unpack_from('>H', self.data, at + 6)[0] // 2
        ends = struct.unpack_from('>%dH' % segs, self.data, at + 14)
        starts = struct.unpack_from('>%dH' % segs, self.data, at + 16 + 2 * segs)
        deltas = struct.unpack_from('>%dh' % segs, self.data, at + 16 + 4 * segs)
        range_at = at + 16 + 6 * segs
        ranges = struct.unpack_from('>%dH' % segs, self.data, range_at)
        out = {}
        for s in range(segs):
            for c in range(starts[s], min(ends[s], 0x2FF) + 1):
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    where = range_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack_from('>H', self.data, where)[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                out[c] = g
        return out

    def _glyph_range(self, glyph):
        loca = self.tables['loca'][0]
        if self.long_loca:
            a, b = struct.unpack_from('>II', self.data, loca + 4 * glyph)
        else:
            a, b = (2 * v for v in struct.unpack_from('>HH', self.data, loca + 2 * glyph))
        return self.tables['glyf'][0] + a, b - a

    def contours(self, glyph, depth=0):
        """The glyph's closed outlines as lists of (x, y, on-curve) points."""
        at, length = self._glyph_range(glyph)
        if length == 0 or depth > 4:
            return []
        n = struct.unpack_from('>h', self.data, at)[0]
        if n >= 0:
            return self._simple(at, n)
        return self._composite(at, depth)

    def _simple(self, at, n):
        ends = struct.unpack_from('>%dH' % n, self.data, at + 10)
        points = ends[-1] + 1 if n else 0
        p = at + 10 + 2 * n
        p += 2 + struct.unpack_from('>H', self.data, p)[0]
        flags = []
        while len(flags) < points:
            f = self.data[p]
            p += 1
            flags.append(f)
            if f & 8:
                flags += [f] * self.data[p]
                p += 1
        coords = []
        for short_bit, same_bit in ((2, 16), (4, 32)):
            v = 0
            values = []
            for f in flags[:points]:
                if f & short_bit:
                    d = self.data[p]
                    p += 1
                    v += d if f & same_bit else -d
                elif not f & same_bit:
                    v += struct.unpack_from('>h', self.data, p)[0]
                    p += 2
                values.append(v)
            coords.append(values)
        out = []
        start = 0
        for end in ends:
            out.append([(coords[0][k], coords[1][k], bool(flags[k] & 1)) for k in range(start, end + 1)])
            start = end + 1
        return out

    def _composite(self, at, depth):
        p = at + 10
        out = []
        while True:
            flags, glyph = struct.unpack_from('>HH', self.data, p)
            p += 4
            if flags & 1:
                dx, dy = struct.unpack_from('>hh', self.data, p)
                p += 4
            else:
                dx, dy = struct.unpack_from('>bb', self.data, p)
                p += 2
            a, b, c, d = 1.0, 0.0, 0.0, 1.0
            if flags & 8:
                a = d = struct.unpack_from('>h', self.data, p)[0] / 16384.0
                p += 2
            elif flags & 0x40:
                a, d = (v / 16384.0 for v in struct.unpack_from('>hh', self.data, p))
                p += 4
            elif flags & 0x80:
                a, b, c, d = (v / 16384.0 for v in struct.unpack_from('>hhhh', self.data, p))
                p += 8
            if not flags & 2:
                dx = dy = 0  # point matching: not used by the letters drawn here
            for contour in self.contours(glyph, depth + 1):
                out.append([(a * x + c * y + dx, b * x + d * y + dy, on) for x, y, on in contour])
            if not flags & 0x20:
                return out


def flatten(contour, steps=6):
    """The contour as a closed polygon: quadratic arcs cut into lines, with
    the implied on-curve points between two off-curve ones."""
    pts = list(contour)
    if not pts:
        return []
    if not pts[0][2]:
        if pts[-1][2]:
            pts = [pts[-1]] + pts[:-1]
        else:
            mid = ((pts[0][0] + pts[-1][0]) / 2, (pts[0][1] + pts[-1][1]) / 2, True)
            pts = [mid] + pts
    out = [(pts[0][0], pts[0][1])]
    n = len(pts)
    k = 1
    while k <= n:
        p = pts[k % n]
        if p[2]:
            out.append((p[0], p[1]))
            k += 1
            continue
        q = pts[(k + 1) % n]
        end = (q[0], q[1]) if q[2] else ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
        x0, y0 = out[-1]
        for s in range(1, steps + 1):
            t = s / steps
            u = 1 - t
            out.append((u * u * x0 + 2 * u * t * p[0] + t * t * end[0], u * u * y0 + 2 * u * t * p[1] + t * t * end[1]))
        k += 2 if q[2] else 1
    return out


def fill(polygons, width, height, samples=4):
    """Coverage of each pixel by the polygons (non-zero rule), 0 to 1."""
    cover = [[0] * width for _ in range(height)]
    edges = []
    for poly in polygons:
        for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
            if y0 != y1:
                edges.append((x0, y0, x1, y1))
    for py in range(height):
        for sy in range(samples):
            y = py + (sy + 0.5) / samples
            hits = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                    hits.append((x, 1 if y1 > y0 else -1))
            hits.sort()
            winding = 0
            for k, (x, w) in enumerate(hits):
                before = winding
                winding += w
                if before == 0 and winding != 0:
                    start = x
                elif before != 0 and winding == 0:
                    for sx in range(width * samples):
                        cx = (sx + 0.5) / samples
                        if start <= cx < x:
                            cover[py][sx // samples] += 1
    total = samples * samples
    return [[c / total for c in row] for row in cover]


class Letters:
    """Glyph pictures at a pixel height: `glyph(char, width, height)` gives
    rows of 0/1, the letter standing on a baseline near the foot and
    squeezed across when the menu's letter width is narrower than it."""

    def __init__(self, path=None):
        self.face = Face(path or find_font())

    def glyph(self, char, width, height):
        g = self.face.cmap.get(ord(char), 0)
        contours = self.face.contours(g)
        if not contours or width <= 0:
            return [[0] * max(width, 1) for _ in range(height)]
        xs = [x for c in contours for x, _, _ in c]
        x_min, x_max = min(xs), max(xs)
        # Capitals fill about two thirds of the height; the baseline lies a
        # fifth of the height above the foot, leaving room for descenders.
        scale = height * 0.68 / (0.73 * self.face.units)
        baseline = height - max(2, round(height * 0.2))
        x_scale = min(scale, (width - 1) / max(x_max - x_min, 1))
        polygons = []
        for c in contours:
            poly = flatten(c)
            polygons.append([((x - x_min) * x_scale + 0.5, baseline - y * scale) for x, y in poly])
        cover = fill(polygons, width, height)
        return [[1 if v >= 0.5 else 0 for v in row] for row in cover]


def main(argv):
    text = ' '.join(argv) or 'NEW PLAYER'
    letters = Letters()
    rows = [''] * 26
    for ch in text:
        g = letters.glyph(ch, 18, 26)
        rows = [r + ''.join('#' if v else '.' for v in line) for r, line in zip(rows, g)]
    print('\n'.join(rows))
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except MissingFont as e:
        print(e, file=sys.stderr)
        sys.exit(1)

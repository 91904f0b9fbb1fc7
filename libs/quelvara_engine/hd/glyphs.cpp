// Glyph rasterisation: coverage thresholding and the scan converter with
// horizontal and vertical dropout pixels.
#include "quelvara_engine/hd/glyphs.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quelvara_engine::hd {

namespace {

using quelvara_base::to_i32;

std::int32_t floor_i(float v) { return to_i32(std::floor(v)); }
std::int32_t ceil_i(float v) { return to_i32(std::ceil(v)); }

// A key that orders floats by their total order (-0 before +0).
std::int32_t total_order_key(float v)
{
    // Negative floats have the sign bit set and grow as integers when their magnitude grows.
    // Flipping the other 31 bits reverses that, so -2 sorts below -1, and -0 becomes -1, just
    // below the 0 of +0.
    auto const bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? (bits ^ std::numeric_limits<std::int32_t>::max()) : bits;
}

// Where a segment cuts the scan line, and +1 or -1 for the direction in which it passes over it.
struct Crossing {
    float at;
    int winding;
};

} // namespace

// Scales the curves to pixels and negates y, since outlines count upwards and bitmap rows
// downwards. A quadratic or cubic curve becomes 16 chords.
std::vector<Segment> flatten(std::span<const Curve> curves, float fx, float fy)
{
    std::vector<Segment> out;
    for (auto const& c : curves) {
        auto const& p = c.points;
        if (c.kind == Curve::Kind::Line) {
            out.push_back({ p[0] * fx, -p[1] * fy, p[2] * fx, -p[3] * fy });
            continue;
        }
        float px = p[0] * fx;
        float py = -p[1] * fy;
        // The start point is already in px and py, so k begins at 1. At k = 16, t is exactly 1 and
        // u is 0, so the last chord ends on the curve's own end point and leaves no gap before the
        // next segment.
        for (int k = 1; k <= 16; ++k) {
            float const t = static_cast<float>(k) / 16.0f;
            float const u = 1.0f - t;
            float x;
            float y;
            if (c.kind == Curve::Kind::Quad) {
                x = u * u * p[0] + 2.0f * u * t * p[2] + t * t * p[4];
                y = u * u * p[1] + 2.0f * u * t * p[3] + t * t * p[5];
            } else {
                x = u * u * u * p[0] + 3.0f * u * u * t * p[2] + 3.0f * u * t * t * p[4] + t * t * t * p[6];
                y = u * u * u * p[1] + 3.0f * u * u * t * p[3] + 3.0f * u * t * t * p[5] + t * t * t * p[7];
            }
            float const nx = x * fx;
            float const ny = -y * fy;
            out.push_back({ px, py, nx, ny });
            px = nx;
            py = ny;
        }
    }
    return out;
}

// Gives the inside stretches of one scan line by the non-zero winding rule, in ascending order.
std::vector<Span> scan_line_spans(std::span<const Segment> segments, float c, bool vertical)
{
    std::vector<Crossing> crossings;
    for (auto const& s : segments) {
        // Along a vertical line the roles of x and y are exchanged.
        float const a0 = vertical ? s.x0 : s.y0;
        float const a1 = vertical ? s.x1 : s.y1;
        float const b0 = vertical ? s.y0 : s.x0;
        float const b1 = vertical ? s.y1 : s.x1;
        // The range is half open, so a vertex shared by two segments counts once: at c = 2, a
        // segment from 0 to 2 is skipped and the one from 2 to 4 is taken. Skipping a0 == a1 also
        // keeps the division below from being by zero.
        if (a0 == a1 || c < std::min(a0, a1) || c >= std::max(a0, a1))
            continue;
        float const at = b0 + (c - a0) * (b1 - b0) / (a1 - a0);
        crossings.push_back({ at, a0 < a1 ? 1 : -1 });
    }
    std::stable_sort(crossings.begin(), crossings.end(),
        [](Crossing const& l, Crossing const& r) { return total_order_key(l.at) < total_order_key(r.at); });
    std::vector<Span> spans;
    int sum = 0;
    float start = 0;
    for (auto const& x : crossings) {
        // Nested contours of the same direction sum 1, 2, 1, 0 and give one span; an inner contour
        // of opposite direction sums 1, 0, 1, 0 and leaves a hole. A span that never returns to 0
        // is dropped.
        int const before = sum;
        sum += x.winding;
        if (before == 0 && sum != 0)
            start = x.at;
        else if (before != 0 && sum == 0)
            spans.push_back({ start, x.at });
    }
    return spans;
}

// Fills the pixels whose centres lie inside the outline, then adds a pixel for spans so thin that
// they pass between two centres. An empty or oversized outline keeps only its advance.
GlyphBits GlyphBits::scan_converted(std::span<const Segment> segments, std::int32_t advance)
{
    GlyphBits g;
    g.advance = advance;
    if (segments.empty())
        return g;
    float min_x = segments[0].x0, max_x = min_x, min_y = segments[0].y0, max_y = min_y;
    for (auto const& s : segments) {
        min_x = std::min({ min_x, s.x0, s.x1 });
        max_x = std::max({ max_x, s.x0, s.x1 });
        min_y = std::min({ min_y, s.y0, s.y1 });
        max_y = std::max({ max_y, s.y0, s.y1 });
    }
    // For x from 1.2 to 3.5, left is 1 and the width 4 - 1 + 1 = 4. The subtraction is done in 64
    // bits so that far apart edges can't overflow before the size check.
    std::int32_t const left = floor_i(min_x);
    std::int32_t const top = floor_i(min_y);
    std::int64_t const width = std::int64_t(ceil_i(max_x)) - left + 1;
    std::int64_t const height = std::int64_t(ceil_i(max_y)) - top + 1;
    // An outline this large is no glyph of a subtitle.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return g;
    g.left = left;
    g.top = top;
    g.width = static_cast<std::int32_t>(width);
    g.height = static_cast<std::int32_t>(height);
    g.bits.assign(static_cast<std::size_t>(width * height), 0);
    // Doesn't check bounds: callers must clip or clamp the column and row first.
    auto set = [&](std::int32_t col, std::int32_t row) {
        g.bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)] = 1;
    };
    float const fleft = static_cast<float>(left);
    float const ftop = static_cast<float>(top);

    std::vector<std::vector<Span>> row_spans(static_cast<std::size_t>(height));
    for (std::int32_t r = 0; r < g.height; ++r) {
        float const y = ftop + static_cast<float>(r) + 0.5f;
        row_spans[static_cast<std::size_t>(r)] = scan_line_spans(segments, y, false);
        for (auto const& s : row_spans[static_cast<std::size_t>(r)]) {
            // Column c has its centre at left + c + 0.5. With left 0, a span from 1.2 to 3.6 gives
            // from = 1 and to = 3; one from 1.6 to 2.4 gives from = 2 and to = 1, so nothing is
            // filled.
            std::int32_t const from = std::max(ceil_i(s.start - 0.5f - fleft), 0);
            std::int32_t const to = std::min(floor_i(s.end - 0.5f - fleft), g.width - 1);
            for (std::int32_t c = from; c <= to; ++c)
                set(c, r);
        }
    }
    std::vector<std::vector<Span>> column_spans(static_cast<std::size_t>(width));
    // Column spans fill nothing themselves; they serve the second dropout pass.
    for (std::int32_t q = 0; q < g.width; ++q)
        column_spans[static_cast<std::size_t>(q)] = scan_line_spans(segments, fleft + static_cast<float>(q) + 0.5f, true);

    // The dropout passes test this copy, so a pixel one of them adds doesn't keep another from
    // being added.
    std::vector<std::uint8_t> const filled = g.bits;
    auto ink = [&](std::int32_t col, std::int32_t row) {
        if (col < 0 || row < 0 || col >= g.width || row >= g.height)
            return false;
        return filled[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)] != 0;
    };
    for (std::int32_t r = 0; r < g.height; ++r) {
        for (auto const& s : row_spans[static_cast<std::size_t>(r)]) {
            // Both ends having the same p means the span lies between the centres of p and p + 1.
            // From 1.6 to 2.4 with left 0, both give 1, and the midpoint 2.0 inks column 2. Near
            // the left edge p can be -1, which ink answers with false.
            std::int32_t const p = floor_i(s.start - 0.5f - fleft);
            if (p != floor_i(s.end - 0.5f - fleft))
                continue;
            // A filled pixel on either side already carries the stroke here, and another would
            // thicken it.
            if (ink(p, r) || ink(p + 1, r))
                continue;
            set(std::clamp(floor_i((s.start + s.end) / 2.0f) - left, 0, g.width - 1), r);
        }
    }
    // The same test along columns catches thin horizontal strokes that lie between two row
    // centres.
    for (std::int32_t q = 0; q < g.width; ++q) {
        for (auto const& s : column_spans[static_cast<std::size_t>(q)]) {
            std::int32_t const p = floor_i(s.start - 0.5f - ftop);
            if (p != floor_i(s.end - 0.5f - ftop))
                continue;
            if (ink(q, p) || ink(q, p + 1))
                continue;
            set(q, std::clamp(floor_i((s.start + s.end) / 2.0f) - top, 0, g.height - 1));
        }
    }
    return g;
}

GlyphBits GlyphBits::of(FontReader const& face, char32_t c, bool scan_converted_mode, float scale_x, float scale_y)
{
    GlyphBits g;
    if (c < 0x20)
        return g;
    std::uint32_t const glyph = face.glyph_id(c);
    if (glyph == 0)
        return g;
    // The scales span ascender to descender: with 800 and -200, a scale of 20 makes one font unit
    // 0.02 pixels and an advance of 500 units 10 pixels.
    float const em = static_cast<float>(face.ascender() - face.descender());
    // Set before any shape is fetched, so a glyph without ink, such as a space, still moves the
    // pen.
    g.advance = to_i32(std::round(scale_x / em * static_cast<float>(face.advance(glyph))));
    if (!scan_converted_mode) {
        auto coverage = face.coverage(glyph, scale_x, scale_y, 0.0f, 0.0f);
        if (!coverage)
            return g;
        g.left = coverage->left;
        g.top = coverage->top;
        g.width = coverage->width;
        g.height = coverage->height;
        g.bits.resize(coverage->values.size());
        // Coverage of one half or more is ink: 128 of 255 is the first value.
        for (std::size_t i = 0; i < g.bits.size(); ++i)
            g.bits[i] = coverage->values[i] >= 128 ? 1 : 0;
        return g;
    }
    auto const curves = face.outline(glyph);
    auto const segments = flatten(curves, scale_x / em, scale_y / em);
    return scan_converted(segments, g.advance);
}

} // namespace quelvara_engine::hd

// One character of a vector face turned into a glyph of one bit per pixel:
// either the platform's coverage thresholded at one half, or our own scan
// conversion of the flattened outline with dropout control.
#pragma once

#include "quelvara_engine/hd/font_reader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_engine::hd {

// A straight piece of a flattened outline in pixels, y down.
struct Segment {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

// A span (start, end) where a scan line lies inside the outline.
struct Span {
    float start = 0;
    float end = 0;
};

struct GlyphBits {
    std::vector<std::uint8_t> bits; // width x height, rows from the top; 1 ink
    std::int32_t advance = 0;       // pen advance in pixels
    std::int32_t left = 0;          // first column relative to the pen
    std::int32_t top = 0;           // first row relative to the baseline, down
    std::int32_t width = 0;
    std::int32_t height = 0;

    // The glyph of `c` at the scales (each the pixel height of the face's
    // ascender minus descender); `scan_converted` picks our own rasteriser.
    static GlyphBits of(FontReader const& face, char32_t c, bool scan_converted, float scale_x, float scale_y);

    // Our own rasteriser over flattened segments (pixels, y down): the
    // non-zero rule at pixel centres, then one pixel for every span too thin
    // to hold a pixel centre. Empty when there are no segments.
    static GlyphBits scan_converted(std::span<const Segment> segments, std::int32_t advance);

    std::uint8_t at(std::int32_t column, std::int32_t row) const
    {
        return bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
    }
};

// The outline's curves flattened into segments in pixels: x times fx, y
// times -fy (y down); curves as 16 pieces each, no segment between curves.
std::vector<Segment> flatten(std::span<const Curve> curves, float fx, float fy);

// The spans of a scan line at `c` across the segments: horizontal lines when
// `vertical` is false (crossings along x), vertical ones otherwise.
std::vector<Span> scan_line_spans(std::span<const Segment> segments, float c, bool vertical);

} // namespace quelvara_engine::hd

// Laying game 3's texts out into lines inside a box of the target picture,
// as the games did with GDI's metrics: single-byte text fitted by its ABC
// widths and broken at blanks (with the French rule that keeps "!", ":" and
// "?" off the start of a line), Big5 text fitted by its face's advances and
// broken by the Chinese rules, each line placed by the box's alignment.
#pragma once

#include "quelvara3_engine/text/gdi_font.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelvara3_engine::text {

// One laid-out line.
struct Line {
    std::vector<std::uint8_t> text;       // in the text's code page
    std::vector<std::int32_t> advances;   // per byte (single-byte font) or per character
    std::int32_t x = 0;                   // pen position of the first character
    std::int32_t y = 0;                   // top of the line; the baseline is y + ascent
    friend bool operator==(Line const&, Line const&) = default;
};

// Where a text goes in a W x H target.
struct TextBox {
    enum Horizontal : std::int32_t { Left = 0, Right = 1, Centre = 2, Leading = 4 }; // any other value is left
    enum Vertical : std::int32_t { Top = 0, Bottom = 1, Middle = 2 };               // any other value is top
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t horizontal = Left; // Leading: right for the Hebrew and Arabic charsets
    std::int32_t vertical = Top;
    friend bool operator==(TextBox const&, TextBox const&) = default;
};

// The lines of a text in the box, top first: cut at every LF, each piece
// broken by the font's rules, lines from the bottom limit on left out. A box
// narrower than its margins gives no line.
std::vector<Line> layout(GdiFont const& font, Bytes text, std::int32_t width, std::int32_t height, TextBox const& box);

// The byte offset of each character (a lead byte of the page with a byte
// after it starts a pair), then the text's length. An empty text gives {0}.
std::vector<std::size_t> chars(Bytes text, TextCodePage page);

// The line with its advances summed per character of the font's code page;
// used to draw a line measured by single-byte metrics in a double-byte face.
Line at_advances(GdiFont const& font, Line const& line);

// The double-byte lines of one segment as (start, end) byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> big5_lines_cut(Bytes segment, std::span<const std::int32_t> advances,
    std::int32_t average_width, std::int32_t available, std::int32_t limit, std::int32_t left, std::uint8_t break_byte);
// Where a double-byte line may break when character k - 1 is the first that
// does not fit: before the returned character, or nowhere.
std::optional<std::size_t> big5_break(Bytes segment, std::span<const std::size_t> offsets, std::size_t k);

} // namespace quelvara3_engine::text

// The GDI metrics game 3 and the 2004 edition laid their texts out with:
// one font at one pixel height, either a single-byte font of the embedded
// tables (ABC widths per byte, line height, ascent, average width, for the
// charsets 0 and 238) or a double-byte font whose metrics come from its CJK
// face. Game 5 builds its own `GdiFont` values and draws with them too.
#pragma once

#include "quelvara_data/text.h"
#include "quelvara_engine/hd/subtitle_fonts.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace quelvara_engine::hd {
class FontReader;
}

namespace quelvara3_engine::text {

using quelvara_data::TextCodePage;
using quelvara_engine::hd::FontFace;
using Bytes = std::span<const std::uint8_t>;

// The widths of one byte: space before the ink, the ink, space after it;
// the advance is a + b + c (a or c negative for an overhang).
struct Abc {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    friend bool operator==(Abc const&, Abc const&) = default;
};

// A character of a double-byte font: `char_of`'s character and the face's
// glyph of it (0 for U+0000 and in a face that does not parse).
struct DbcsGlyph {
    char32_t c = 0;
    std::uint32_t glyph = 0;
};

// What a double-byte font needs to measure and draw its characters.
struct Dbcs {
    FontFace face;
    float em = 0.0f;                                // em size in pixels
    TextCodePage code_page = TextCodePage::Big5;    // Big5 or GBK
    std::uint8_t break_byte = 32;                   // skipped at the start of a line

    // The character of a double-byte character's bytes (or a single byte);
    // U+0000 for Big5's user-defined and reserved areas and for nothing.
    char32_t char_of(Bytes character) const;
    // One advance per character (pixels, rounded), from the face's glyph
    // advances at the em size; all 0 when the face does not parse.
    std::vector<std::int32_t> advances(Bytes text) const;
    // The face, parsed once for the process and shared; null when it does
    // not parse.
    std::shared_ptr<const quelvara_engine::hd::FontReader> reader() const;
    // One per character of `text`, each character decoded and found in the
    // face once per face and code page for the process.
    std::vector<DbcsGlyph> glyphs(Bytes text) const;
};

// One font at one pixel height.
struct GdiFont {
    std::array<Abc, 256> abc {};        // per byte; unused in a double-byte font
    std::shared_ptr<const Dbcs> dbcs;   // present exactly in double-byte fonts
    std::int32_t height = 0;            // the pixel height asked for
    std::int32_t line_height = 0;       // tmHeight: from one line to the next
    std::int32_t ascent = 0;            // tmAscent: line top to baseline
    std::int32_t average_width = 0;     // tmAveCharWidth: first guess of a line's length
    std::uint8_t charset = 0;           // 0, 238; 136 Big5, 134 GB2312

    // The embedded table's font of that height: charset 238 reads the
    // Central-European table, every other charset the Western one. Null for
    // a height the tables do not hold. The font lives as long as the process.
    static GdiFont const* arial_charset(std::int32_t height, std::uint8_t charset);
    // The metrics of a double-byte font; the face moves into its `Dbcs`.
    static GdiFont double_byte(FontFace face, std::int32_t height, TextCodePage code_page, std::uint8_t charset);
    // `double_byte` made once per (face, height, code page, charset) and kept
    // for the life of the process.
    static GdiFont const& double_byte_cached(FontFace const& face, std::int32_t height, TextCodePage code_page, std::uint8_t charset);

    // The advance of each byte of a single-byte run: a + b + c, without the
    // first byte's positive leading space and the last byte's negative c.
    std::vector<std::int32_t> dx(Bytes run) const;
    // The code page the font's bytes are in.
    TextCodePage code_page() const;
};

// One embedded metric table ("FONT" lines each followed by "ABC" lines),
// keyed by height; later blocks of a height replace earlier ones.
std::map<std::int32_t, GdiFont> parse_table(Bytes text);

} // namespace quelvara3_engine::text

// Game 2's text font: the face named by "Font.txt", its pixel size and
// metrics chosen as the game's Windows text output chose them, and the
// one-bit glyph bitmaps made from hinted outlines by our own scan converter
// with dropout control. Laying out and drawing texts with it: layout.h.
#pragma once

#include "quelvara2_engine/hd/texts.h"
#include "quelvara_engine/hd/font_reader.h"
#include "quelvara_engine/hd/subtitle_fonts.h"

#include "quelvara2_data/font_txt.h"
#include "quelvara_data/text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_data {
class Q2Files;
}

namespace quelvara2_engine::subtitle {

using quelvara2_data::dialog::FontTxt;
using quelvara_data::TextCodePage;
using quelvara_engine::hd::FontFace;
using quelvara_engine::hd::FontReader;
// The game picture's place in the window, in window pixels.
using quelvara_engine::hd::PictureRect;

// One laid-out line: bytes, pen x, cell top y and 0x00BBGGRR colour.
using TextOut = hd::TextLine;

// Where a drawn pixel goes: (x, y, colour); the sink clips.
using PixelSink = std::function<void(std::int32_t x, std::int32_t y, std::uint32_t colour)>;

// One glyph as a bitmap: bit (c, r) is drawn at (pen x + left + c,
// baseline − top + r).
struct GlyphBits {
    std::vector<std::uint8_t> bits; // width × height, 0 or 1, rows from the top
    std::size_t width = 0;
    std::int32_t left = 0;
    std::int32_t top = 0; // rows from the first row up to the baseline

    std::size_t height() const { return width == 0 ? 0 : bits.size() / width; }
    friend bool operator==(GlyphBits const&, GlyphBits const&) = default;
};

// A character of a text: one byte, or a double-byte pair.
struct Char {
    bool double_byte = false;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    friend bool operator==(Char const&, Char const&) = default;
};

// The characters of text bytes: a lead byte of the code page with a byte
// after it is a pair; a lead byte at the end stands alone.
std::vector<Char> chars(std::span<const std::uint8_t> bytes, TextCodePage page);

// A point of a flattened outline, in pixels, y up.
struct Point {
    double x = 0;
    double y = 0;
};
using Contour = std::vector<Point>;

// The pen the hinted outline is drawn with: curves become 64 points each.
class Flatten {
public:
    void move_to(Point p);
    void line_to(Point p);
    void quad_to(Point control, Point p);
    void curve_to(Point c0, Point c1, Point p);
    void close();
    // The contours, the current one included when it has points.
    std::vector<Contour> finish() &&;

private:
    Point last() const;

    std::vector<Contour> m_done;
    Contour m_current;
};

// Where the line at v (y = v, or x = v when `vertical`) lies inside the
// outline by the non-zero rule: (enter, leave) pairs in order.
std::vector<std::pair<double, double>> runs(std::span<const Contour> contours, double v, bool vertical);

// The one-bit bitmap of flattened contours: pixel centres by the non-zero
// rule, then one pixel for each row or column span that misses every centre.
// None without points.
std::optional<GlyphBits> scan_glyph(std::span<const Contour> contours);

// The hinted outline of a glyph drawn with the pen; none when it cannot be
// loaded.
std::optional<std::vector<Contour>> hinted_contours(FontReader const& face, std::uint32_t glyph);
// The hinted outline of a glyph drawn with the pen and scan-converted.
std::optional<GlyphBits> gdi_glyph(FontReader const& face, std::uint32_t glyph);

// The 256 bitmaps of the code page's single bytes; none when the face cannot
// be hinted at the pixel size.
std::optional<std::array<std::optional<GlyphBits>, 256>> gdi_glyphs(FontReader& face, std::uint16_t pixel_size, TextCodePage page);

// The pixel size and the baseline's place in a cell.
struct CellMetrics {
    std::uint16_t pixel_size = 0;
    std::int32_t ascent = 0;
    std::int32_t y_min = 0; // negative: the rows below the baseline
};

// The VDMX search of the cell-height mode over the font file (its table
// directory read directly): the entry of exactly `height`, or the last one
// below; a group starting above the height gives `below_vdmx`.
std::optional<CellMetrics> vdmx_for_height(std::span<const std::uint8_t> font, std::int32_t height);
// The size below the group's first entry, from OS/2 and head.
std::optional<CellMetrics> below_vdmx(std::span<const std::uint8_t> font, std::int32_t height, std::uint16_t first_entry_size);

// The face's ascender and descender in font units as the layout uses them.
std::pair<std::int32_t, std::int32_t> face_extent(FontReader const& face);

// The face of the double-byte code pages: the installation's system font of
// the page when it holds the family, else the program's own face.
FontFace system_cjk_face(quelvara2_data::Q2Files const& files, TextCodePage page);

class SubtitleFont {
public:
    // The font of a "Font.txt" name for the game's build and code page.
    static std::optional<SubtitleFont> load(quelvara2_data::Q2Files const& files, FontTxt const& fonts, std::string_view name);
    // The bitmap font over a TrueType or OpenType file (face 0). A face whose
    // metrics cannot be used is refused with a warning for the built-in one.
    static std::optional<SubtitleFont> named_in(std::span<const std::uint8_t> bytes, FontTxt const& fonts, std::string_view name,
        bool cell_height, TextCodePage page);
    // The outline font of the double-byte code pages.
    static std::optional<SubtitleFont> named_cjk(FontFace const& face, FontTxt const& fonts, std::string_view name, bool cell_height,
        TextCodePage page);

    // The glyph id of a character, 0 when the face has none.
    std::uint16_t glyph_of(Char c) const;
    // The pen's advance after a character, in pixels.
    std::uint32_t advance(Char c) const;
    // The summed advances and the cell height.
    std::pair<std::int32_t, std::int32_t> extent(std::span<const std::uint8_t> bytes) const;

    // Breaks a subtitle into lines as the game's text routine did, stacked up
    // from the bottom of a w × h box, each a black shadow and the white text.
    std::vector<TextOut> layout(std::span<const std::uint8_t> bytes, std::int32_t w, std::int32_t h) const;
    // Hands every pixel the lines' glyphs set to the sink, in drawing order.
    void draw_with(std::span<const TextOut> lines, PixelSink const& sink) const;
    // Draws the lines into a w × h RGB565 frame (at least w × h pixels).
    void draw(std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, std::span<const TextOut> lines) const;
    // Draws one line at window resolution into 0xAARRGGBB pixels, smoothed
    // and blended with the opacity; drawn pixels take the alpha.
    void draw_hd_top(std::span<std::uint32_t> out, std::size_t stride, PictureRect rect, TextOut const& line, std::uint8_t opacity,
        std::uint8_t alpha) const;

    FontReader const& face() const { return *m_face; }
    std::span<const std::uint8_t> face_bytes() const { return *m_bytes; }
    std::span<const std::uint16_t> partition_codes() const { return m_partition_codes; }
    // The bitmap of a single byte; none for a vector font or a blank glyph.
    GlyphBits const* bitmap(std::uint8_t byte) const;
    bool has_bitmaps() const { return m_bitmaps != nullptr; }
    std::optional<std::span<const std::uint8_t>> advance_widths() const;
    std::int32_t ascent() const { return m_ascent; }
    std::int32_t cell_height() const { return m_cell_height; }
    std::int32_t line_height() const { return m_line_height; }
    std::uint16_t pixel_size() const { return m_pixel_size; }
    bool double_byte() const { return m_double_byte; }
    TextCodePage code_page() const { return m_code_page; }
    // The face's ascender, descender and units per em.
    std::int32_t ascender() const { return m_ascender; }
    std::int32_t descender() const { return m_descender; }
    std::int32_t units_per_em() const { return m_units_per_em; }

private:
    SubtitleFont() = default;
    static std::optional<SubtitleFont> bitmap_font(std::span<const std::uint8_t> bytes, FontTxt const& fonts, std::string_view name,
        bool cell_height, TextCodePage page, bool fallback);

    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
    std::unique_ptr<FontReader> m_face;
    std::vector<std::uint16_t> m_partition_codes;
    std::unique_ptr<std::array<std::optional<GlyphBits>, 256>> m_bitmaps;
    std::optional<std::vector<std::uint8_t>> m_advance_widths;
    std::int32_t m_ascent = 0;
    std::int32_t m_cell_height = 0;
    std::int32_t m_line_height = 0;
    std::uint16_t m_pixel_size = 0;
    bool m_double_byte = false;
    TextCodePage m_code_page = TextCodePage::Windows1252;
    std::int32_t m_ascender = 0;
    std::int32_t m_descender = 0;
    std::int32_t m_units_per_em = 0;
};

} // namespace quelvara2_engine::subtitle

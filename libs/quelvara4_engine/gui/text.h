// The 3D edition's interface fonts ready for use (glyphs, the dense kerning
// table and the alpha atlas), fonts cached by path, marked-up texts broken
// into lines, lines turned into glyph quads, and text drawn on the processor.
#pragma once

#include "quelvara4_engine/draw/frame.h"
#include "quelvara4_engine/gui/kernmap.h"
#include "quelvara4_engine/gui/markup.h"

#include "quelvara4_data/font.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_data::files {
class Q4Files;
}

namespace quelvara4_engine::gui::text {

class Font {
public:
    // A .tef file with its PNG atlas; none when either is refused.
    static std::optional<Font> parse(std::span<const std::uint8_t> bytes);
    // A font made of its parts (tests, generated fonts): the alpha atlas holds
    // atlas_width × atlas_height bytes, rows from the top.
    static Font from_parts(std::vector<quelvara4_data::font::Glyph> glyphs, kernmap::KernTable kerning,
        std::vector<std::uint8_t> alpha, std::uint32_t atlas_width, std::uint32_t atlas_height, float ascent, float descent,
        float line_height);

    // The glyph of a byte; all zero for bytes without a record.
    quelvara4_data::font::Glyph const& glyph(std::uint8_t byte) const { return m_glyphs[byte]; }
    kernmap::KernTable const& kerning() const { return m_kerning; }
    std::span<const std::uint8_t> alpha() const { return m_alpha; }
    std::uint32_t atlas_width() const { return m_atlas_width; }
    std::uint32_t atlas_height() const { return m_atlas_height; }
    float ascent() const { return m_ascent; }
    float descent() const { return m_descent; }
    float line_height() const { return m_line_height; }

private:
    std::vector<quelvara4_data::font::Glyph> m_glyphs; // 256 records, one a byte value
    kernmap::KernTable m_kerning;
    std::vector<std::uint8_t> m_alpha;
    std::uint32_t m_atlas_width = 0;
    std::uint32_t m_atlas_height = 0;
    float m_ascent = 0;
    float m_descent = 0;
    float m_line_height = 0;
};

// Fonts by path, each loaded once; a failed load is remembered.
class FontCache {
public:
    std::shared_ptr<const Font> get(quelvara4_data::files::Q4Files const& files, std::string const& path);

private:
    std::map<std::string, std::shared_ptr<const Font>> m_fonts;
};

struct TextLine {
    std::size_t first = 0;      // first byte
    std::size_t end = 0;        // the byte after the last
    std::size_t next_first = 0; // the next line's first byte
    float tallest = 0;          // tallest glyph height
    float line_height = 0;      // the font's line height plus the spacing
    float width = 0;
    std::uint32_t advance = 1;  // line heights down to the next baseline
    float baseline = 0;         // from the top of the text
    friend bool operator==(TextLine const&, TextLine const&) = default;
};

struct TextLayout {
    Markup markup;
    std::vector<TextLine> lines;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t wrap_width = 0;
};

struct LayoutParams {
    std::int32_t wrap_width = 0;
    bool single_line = false;
    float inter_line = 0;
};

struct Quad {
    float atlas_x = 0, atlas_y = 0;       // the glyph's left and bottom edge in the atlas
    float glyph_width = 0, glyph_height = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // from the text's origin
    std::uint32_t colour = 0;             // R in the lowest byte
    std::uint8_t byte = 0;
    friend bool operator==(Quad const&, Quad const&) = default;
};

// Breaks the markup's text into lines for the parameters.
TextLayout build(Font const& font, Markup markup, LayoutParams const& params);

// The glyph quads of one line of the layout.
std::vector<Quad> line_quads(Font const& font, TextLayout const& layout, TextLine const& line);

// Draws every line of the layout with its origin at (x, y) into the frame
// (width × height values 0x00RRGGBB), coloured by `colour` modulated with
// each quad's colour, within `clip`.
void draw(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, Font const& font,
    TextLayout const& layout, std::int64_t x, std::int64_t y, std::optional<PixelBox> const& clip, std::uint32_t colour);

} // namespace quelvara4_engine::gui::text

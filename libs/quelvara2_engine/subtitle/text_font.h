// Game 2's text font seen by the HD text layers: the layers draw and record
// laid-out lines through it exactly as the font's own drawing does.
#pragma once

#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/subtitle/font.h"

namespace quelvara2_engine::subtitle {

// A single byte b is the character b; a pair (first, second) is
// 0x10000 | first << 8 | second.
char32_t char_code(Char c);
Char char_of_code(char32_t code);

class TextFontView final : public hd::TextFont {
public:
    explicit TextFontView(SubtitleFont const& font) : m_font(font) { }

    std::vector<char32_t> chars(std::string_view bytes) const override;
    std::int32_t ascent() const override { return m_font.ascent(); }
    std::optional<hd::BitmapGlyph> bitmap(char32_t c) const override;
    std::uint32_t glyph_of(char32_t c) const override { return m_font.glyph_of(char_of_code(c)); }
    std::int32_t ascender() const override { return m_font.ascender(); }
    std::int32_t descender() const override { return m_font.descender(); }
    std::int32_t units_per_em() const override { return m_font.units_per_em(); }
    float size() const override { return static_cast<float>(m_font.pixel_size()); }
    std::optional<hd::GlyphCoverage> coverage(std::uint32_t glyph, float scale, float pen_x, float baseline) const override;
    std::int32_t advance(char32_t c) const override { return static_cast<std::int32_t>(m_font.advance(char_of_code(c))); }
    void draw(std::span<std::uint16_t> picture, std::size_t width, std::size_t height, hd::TextLine const& line) const override;

private:
    SubtitleFont const& m_font;
};

} // namespace quelvara2_engine::subtitle

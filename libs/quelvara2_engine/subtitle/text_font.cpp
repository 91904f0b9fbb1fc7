// Game 2's text font behind the HD text layers' font interface.
#include "quelvara2_engine/subtitle/text_font.h"

namespace quelvara2_engine::subtitle {

// Bit 16 marks a pair, so a pair whose first byte is 0 stays distinct from a single byte: (0,
// 0x41) gives 0x10041, the byte alone 0x41.
char32_t char_code(Char c)
{
    return c.double_byte ? 0x10000u | char32_t(c.first) << 8 | c.second : char32_t(c.first);
}

Char char_of_code(char32_t code)
{
    // The eight-bit cast drops the pair mark: for 0x182A0 the shift leaves 0x182, which narrows to
    // 0x82, and the second byte is 0xA0.
    if (code >= 0x10000)
        return { true, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code) };
    return { false, static_cast<std::uint8_t>(code), 0 };
}

std::vector<char32_t> TextFontView::chars(std::string_view bytes) const
{
    std::vector<char32_t> out;
    auto const span = std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    for (Char c : subtitle::chars(span, m_font.code_page()))
        out.push_back(char_code(c));
    return out;
}

std::optional<hd::BitmapGlyph> TextFontView::bitmap(char32_t c) const
{
    Char const ch = char_of_code(c);
    // Bitmaps are looked up by one byte, so a pair gets nullopt, as does a font without bitmaps.
    if (!m_font.has_bitmaps() || ch.double_byte)
        return std::nullopt;
    GlyphBits const* g = m_font.bitmap(ch.first);
    // A missing single-byte bitmap yields an empty glyph, which callers can tell from nullopt.
    if (!g)
        return hd::BitmapGlyph {};
    return hd::BitmapGlyph { g->bits, static_cast<std::int32_t>(g->width), g->left, g->top };
}

std::optional<hd::GlyphCoverage> TextFontView::coverage(std::uint32_t glyph, float scale, float pen_x, float baseline) const
{
    FontReader const& face = m_font.face();
    // The reader's scale covers the whole ascender-to-descender span: 1500 and -500 at 0.01 give
    // 20.
    float const reader_scale = scale * static_cast<float>(face.ascender() - face.descender());
    auto cover = face.coverage(glyph, reader_scale, reader_scale, pen_x, baseline);
    if (!cover)
        return std::nullopt;
    hd::GlyphCoverage out { cover->left, cover->top, cover->width, cover->height, {} };
    out.values.reserve(cover->values.size());
    // Coverage bytes 0 to 255 become 0.0 to 1.0.
    for (std::uint8_t v : cover->values)
        out.values.push_back(static_cast<float>(v) / 255.0f);
    return out;
}

void TextFontView::draw(std::span<std::uint16_t> picture, std::size_t width, std::size_t height, hd::TextLine const& line) const
{
    m_font.draw(picture, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), std::span(&line, 1));
}

} // namespace quelvara2_engine::subtitle

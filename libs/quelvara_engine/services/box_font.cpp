// The built-in face of the options box, drawn from its generated glyph table.
#include "quelvara_engine/services/box_font.h"

#include "quelvara_engine/services/box_font_glyphs.h"

namespace quelvara_engine::options_menu {

namespace {

box_font_data::Glyph const& glyph_of(char c)
{
    // A plain char can be negative from 0x80 up, so the cast comes before the range test. 'A'
    // (0x41) gives entry 33; 0xE9 fails the test and gives 31, the entry of '?'.
    auto const u = static_cast<unsigned char>(c);
    return box_font_data::kGlyphs[(u >= 0x20 && u < 0x7F ? u : '?') - 0x20];
}

} // namespace

std::int32_t BoxFont::width(std::string_view text) const
{
    std::int32_t w = 0;
    for (char c : text)
        w += glyph_of(c).advance;
    return w;
}

void BoxFont::draw(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, std::string_view text,
    std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const
{
    // The signs are tested first, as a negative size would turn huge in the unsigned product.
    if (frame_width <= 0 || frame_height <= 0 || frame.size() < std::size_t(frame_width) * std::size_t(frame_height))
        return;
    std::int64_t pen = x;
    // Summed in 64 bits so that large x and max_width cannot overflow. With x = 10 and max_width =
    // 100 the limit is 111: a right edge at 111 is drawn, one at 112 ends the text.
    std::int64_t const limit = std::int64_t(x) + max_width + 1;
    for (char c : text) {
        auto const& g = glyph_of(c);
        if (pen + g.left + g.width > limit)
            break;
        for (int row = 0; row < g.height; ++row) {
            std::int64_t const py = std::int64_t(y) + g.top + row;
            if (py < 0 || py >= frame_height)
                continue;
            std::uint16_t const bits = box_font_data::kRows[g.first_row + row];
            for (int col = 0; col < g.width; ++col) {
                // Bit 15 is the glyph's leftmost column.
                if (!(bits & (0x8000u >> col)))
                    continue;
                std::int64_t const px = pen + g.left + col;
                if (px >= 0 && px < frame_width)
                    frame[static_cast<std::size_t>(py * frame_width + px)] = colour;
            }
        }
        pen += g.advance;
    }
}

} // namespace quelvara_engine::options_menu

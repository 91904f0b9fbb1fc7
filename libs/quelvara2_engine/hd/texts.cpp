// HD text layers: the per-pixel recording of texts drawn at game resolution.
#include "quelvara2_engine/hd/texts.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::hd {

// Draws text lines into the 640×480 game picture and records, for each pixel a glyph inks, the
// colour beneath and the ink. A frame starts with begin, which drops the old runs and readies the
// layers; draw then sends every inked pixel through mark and ends by handing its lines to push.
// take_layers fills the same layers from two finished pictures and leaves the runs alone. The flag
// set by begin steers this: while it is off, draw just passes the lines to the font and
// take_layers does nothing, though push still adds runs.
std::string message(TextError error)
{
    switch (error) {
    case TextError::PictureTooSmall: return "HD texts: the picture holds fewer than width × height pixels";
    }
    return "HD texts: unknown error";
}

std::uint16_t rgb565_of(std::uint32_t colour)
{
    // Red comes from the low byte and ends in the top bits, each channel keeping its highest 5, 6
    // or 5 bits: 0x00FF8000 has blue 255 and green 128, giving 31 and 32 << 5, so 0x041F.
    return static_cast<std::uint16_t>((colour >> 3 & 31) << 11 | (colour >> 10 & 63) << 5 | (colour >> 19 & 31));
}

void HdTexts::begin(bool on)
{
    m_runs.clear();
    m_on = on;
    // The mask keeps its old marks here; m_blank going false is what makes the next begin(true)
    // zero all three layers.
    if (!on) {
        m_under.clear();
        m_ink.clear();
        m_blank = false;
        return;
    }
    if (m_blank && m_under.size() == kTextPixels && m_ink.size() == kTextPixels && m_mask.size() == kTextPixels)
        return;
    m_under.assign(kTextPixels, 0);
    m_ink.assign(kTextPixels, 0);
    m_mask.assign(kTextPixels, 0);
    m_blank = true;
}

void HdTexts::mark(std::span<std::uint16_t> picture, std::int64_t column, std::int64_t row, std::uint16_t colour)
{
    // Glyphs may hang over an edge. The test runs on signed values before the cast, and without it
    // column 640 would land on column 0 of the next row.
    if (column < 0 || row < 0 || column >= static_cast<std::int64_t>(kTextWidth) || row >= static_cast<std::int64_t>(kTextHeight))
        return;
    std::size_t const i = static_cast<std::size_t>(row) * kTextWidth + static_cast<std::size_t>(column);
    m_blank = false;
    // Only the first mark at a pixel saves what lay there. Where two glyphs overlap, a second save
    // would store the first one's ink as background.
    if (m_mask[i] == 0) {
        m_mask[i] = 1;
        m_under[i] = picture[i];
    }
    picture[i] = colour;
    m_ink[i] = colour;
}

std::expected<void, TextError> HdTexts::draw(std::uint8_t font, TextFont const& face, std::span<std::uint16_t> picture, std::size_t width,
    std::size_t height, std::span<const TextLine> lines)
{
    if (picture.size() < width * height)
        return std::unexpected(TextError::PictureTooSmall);
    if (!m_on || width != kTextWidth || height != kTextHeight) {
        for (auto const& line : lines)
            face.draw(picture, width, height, line);
        return {};
    }
    for (auto const& line : lines) {
        std::uint16_t const colour = rgb565_of(line.colour);
        std::int64_t pen = line.x;
        std::int64_t const baseline = static_cast<std::int64_t>(line.y) + face.ascent();
        for (char32_t c : face.chars(line.bytes)) {
            if (auto glyph = face.bitmap(c)) {
                if (glyph->width > 0) {
                    auto const w = static_cast<std::size_t>(glyph->width);
                    for (std::size_t i = 0; i < glyph->bytes.size(); ++i) {
                        if ((glyph->bytes[i] & 1) == 0)
                            continue;
                        // Byte i lies at column i % w, row i / w: with a width of 8, byte 19 is
                        // column 3, row 2.
                        mark(picture, pen + glyph->x_offset + static_cast<std::int64_t>(i % w),
                            baseline + static_cast<std::int64_t>(i / w) - glyph->y_offset, colour);
                    }
                }
            } else {
                float const span = static_cast<float>(face.ascender() - face.descender());
                // The span cancels out but for rounding, leaving size / units per em; a span of 0
                // yields NaN, which the test below turns away.
                float const scale = span * face.size() / static_cast<float>(face.units_per_em()) / span;
                // A face without a usable height or em draws no outline.
                if (std::isfinite(scale) && scale > 0.0f) {
                    if (auto cover = face.coverage(face.glyph_of(c), scale, static_cast<float>(pen), static_cast<float>(baseline))) {
                        auto const cw = static_cast<std::size_t>(std::max(cover->width, 0));
                        // Negative extents count as 0, and a zero width gives a count of 0, so i %
                        // cw never divides by zero.
                        std::size_t const count = std::min(cw * static_cast<std::size_t>(std::max(cover->height, 0)), cover->values.size());
                        for (std::size_t i = 0; i < count; ++i) {
                            // Coverage is signed, so -0.7 inks a pixel just as 0.7 does.
                            if (std::fabs(cover->values[i]) >= 0.5f)
                                mark(picture, cover->left + static_cast<std::int64_t>(i % cw), cover->top + static_cast<std::int64_t>(i / cw), colour);
                        }
                    }
                }
            }
            pen += face.advance(c);
        }
    }
    push(lines, font, kDrawnStyle);
    return {};
}

void HdTexts::take_layers(std::span<const std::uint16_t> under, std::span<const std::uint16_t> drawn)
{
    if (!m_on || under.size() != kTextPixels || drawn.size() != kTextPixels)
        return;
    m_blank = false;
    m_under.assign(under.begin(), under.end());
    m_ink.assign(drawn.begin(), drawn.end());
    // A text pixel of the same colour as its background is not marked here, whereas mark would
    // record it.
    for (std::size_t i = 0; i < kTextPixels; ++i)
        m_mask[i] = under[i] != drawn[i] ? 1 : 0;
}

void HdTexts::push(std::span<const TextLine> lines, std::uint8_t font, std::uint8_t style)
{
    for (auto const& line : lines)
        m_runs.push_back({ line.bytes, line.x, line.y, line.colour, font, style });
}

} // namespace quelvara2_engine::hd

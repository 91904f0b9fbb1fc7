// The program's text face: the subtitle font with the box face behind it.
#include "quelvara_engine/hd/text_face.h"

#include <algorithm>

namespace quelvara_engine::hd {

// Measures and draws text with the default subtitle font, or with the box face when that font is
// not usable. make_default settles this once by filling m_font or leaving it empty, and width and
// draw both test it, so a measured text is drawn with the same face.
ProgramFace ProgramFace::make_default()
{
    ProgramFace face;
    auto font = SubtitleFont::make_default();
    if (font.usable())
        face.m_font.emplace(std::move(font));
    return face;
}

std::int32_t ProgramFace::width(std::string_view text) const { return m_font ? m_font->width(text) : m_box.width(text); }

void ProgramFace::draw(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, std::string_view text,
    std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const
{
    if (frame_width <= 0 || frame_height <= 0)
        return;
    auto const stride = static_cast<std::size_t>(frame_width);
    // Keeps first() below within the span when the frame holds fewer rows than frame_height.
    auto const rows = std::min(static_cast<std::size_t>(frame_height), frame.size() / stride);
    auto const drawn = frame.first(rows * stride);
    if (m_font)
        m_font->draw(drawn, stride, rows, text, x, y, max_width, colour);
    else
        m_box.draw(drawn, frame_width, static_cast<std::int32_t>(rows), text, x, y, max_width, colour);
}

} // namespace quelvara_engine::hd

// The face the program writes its own texts with in game frames (the error
// box, the debug lines): the default subtitle font, or the built-in box face
// when this system has no text face to build it from.
#pragma once

#include "quelvara_engine/hd/subtitle_fonts.h"
#include "quelvara_engine/services/box_font.h"

#include <optional>

namespace quelvara_engine::hd {

class ProgramFace final : public options_menu::TextFace {
public:
    // The default subtitle font when it is usable, else the box face.
    static ProgramFace make_default();

    bool vector() const { return m_font.has_value(); }
    std::int32_t width(std::string_view text) const override;
    void draw(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, std::string_view text,
        std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const override;

private:
    std::optional<SubtitleFont> m_font;
    options_menu::BoxFont m_box;
};

} // namespace quelvara_engine::hd

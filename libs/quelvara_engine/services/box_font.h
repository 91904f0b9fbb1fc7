// The face the options box writes with: the text interface the box needs,
// and the program's built-in face (printable ASCII, one bit per pixel at 13
// pixels) used until a game's subtitle font is at hand.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quelvara_engine::options_menu {

// A text face for 16-bit RGB565 frames. Texts are 8-bit (Latin-1) strings.
class TextFace {
public:
    virtual ~TextFace() = default;
    // The sum of the glyph advances of the text, in pixels.
    virtual std::int32_t width(std::string_view text) const = 0;
    // Draws the text with the top of its line at y, from x, in one colour;
    // stops at the first glyph whose right edge would pass x + max_width + 1;
    // pixels outside the frame are skipped.
    virtual void draw(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, std::string_view text,
        std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const = 0;
};

// The built-in face. Characters outside printable ASCII are drawn as '?'.
class BoxFont final : public TextFace {
public:
    std::int32_t width(std::string_view text) const override;
    void draw(std::span<std::uint16_t> frame, std::int32_t frame_width, std::int32_t frame_height, std::string_view text,
        std::int32_t x, std::int32_t y, std::int32_t max_width, std::uint16_t colour) const override;
};

} // namespace quelvara_engine::options_menu

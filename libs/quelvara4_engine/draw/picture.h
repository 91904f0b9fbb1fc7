// Software picture drawing of the GUI: pictures stretched (and clipped) or
// stretched and turned onto the frame, modulated by a colour and blended;
// the software canvas's picture and rotated operations.
#pragma once

#include "quelvara4_engine/draw/frame.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quelvara4_engine::gui {

// Opaque white: the colour that leaves a picture as it is.
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Byte by byte (a_k × b_k + 127) / 255 of two modulation colours (R in the
// lowest byte, A in the highest).
std::uint32_t modulate(std::uint32_t a, std::uint32_t b);

// The picture with every texel byte modulated by the colour byte of the same
// place.
package::Picture modulated(package::Picture const& picture, std::uint32_t colour);

// Stretches the picture onto `rect`, modulated by `colour` and blended;
// texels right of or above the picture are transparent, those left of or
// below it repeat its edge. Only pixels inside `clip` (and the frame) change.
void draw_picture(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, std::optional<PixelBox> const& clip, std::uint32_t colour);

// Stretches the picture onto `rect` and turns it by `angle` degrees about the
// rectangle's centre, modulated by `colour` and blended.
void draw_rotated(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, std::uint32_t colour, float angle);

} // namespace quelvara4_engine::gui

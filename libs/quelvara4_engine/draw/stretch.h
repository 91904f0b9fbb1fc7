// Stretched picture drawing on the processor: a picture filtered bilinearly
// onto a floating rectangle of the frame, opaque or blended, with the texels
// beyond its edges from the caller's reader (films, their buttons, the GUI's
// pictures).
#pragma once

#include "quelvara4_engine/draw/frame.h"

#include "quelvara_base/function_ref.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quelvara4_engine::movie {

enum class StretchMode : std::uint8_t {
    Opaque = 0,  // the filtered colour replaces the pixel
    Blended = 1, // the filtered colour is blended by its alpha
};

// Gives the RGBA texel (R in the lowest byte) at a column and row outside
// the picture. Called from the band threads at once: it must only read.
using TexelReader = quelvara_base::FunctionRef<std::uint32_t(std::int64_t, std::int64_t)>;

// Stretches `picture` onto `rect` of the frame `pixels` (width × height
// values 0x00RRGGBB, rows top first), leaving the pixels of `skip` untouched.
// Draws nothing for an empty or incomplete picture, a rectangle that is not
// finite or not of positive size, or a pixel slice shorter than the frame.
void draw_stretched_around(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, StretchMode mode, TexelReader around,
    std::optional<PixelBox> const& skip);

// The same, but writing only the pixels inside `limit` (the frame when
// none): equal, pixel for pixel, to drawing everything and keeping `limit`'s
// pixels. The GUI's clipped pictures use it.
void draw_stretched_within(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, StretchMode mode, TexelReader around,
    std::optional<PixelBox> const& skip, std::optional<PixelBox> const& limit);

} // namespace quelvara4_engine::movie

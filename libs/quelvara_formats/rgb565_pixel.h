// One RGB565 pixel widened to 32-bit 0x00RRGGBB without a table, for the
// hosts that widen their frames pixel by pixel.
#pragma once

#include "quelvara_formats/rgb565.h"

#include <cstdint>

namespace quelvara_formats::rgb565 {

// The same values as scaled(), worked out per pixel: red and blue as
// (c x 2,156,535) >> 18, green as (g x 4,244,475) >> 20. The game-3 host
// widens its frames this way.
constexpr std::uint32_t scaled_pixel(std::uint16_t v)
{
    return ((red5(v) * 2'156'535u) >> 18) << 16 | ((green6(v) * 4'244'475u) >> 20) << 8 | ((blue5(v) * 2'156'535u) >> 18);
}

} // namespace quelvara_formats::rgb565

// Pictures the drawing tests build: one colour over the whole picture.
#pragma once

#include "quelvara4_engine/scene/package.h"

#include <cstdint>

namespace quelvara4_engine::test_pictures {

// A w × h picture whose every texel is `rgba` (R in the low byte).
inline package::Picture solid(std::uint32_t w, std::uint32_t h, std::uint32_t rgba)
{
    package::Picture p;
    p.width = w;
    p.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k)
            p.texels.push_back(static_cast<std::uint8_t>(rgba >> (8 * k)));
    return p;
}

} // namespace quelvara4_engine::test_pictures

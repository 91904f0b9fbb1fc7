// A picture and z-buffer for the rasteriser tests, cleared to zero.
#pragma once

#include "quelvara2_engine/raster3d/polygon.h"

#include <cstdint>
#include <vector>

namespace raster_tests {

template<class T>
struct Picture {
    std::uint64_t w, h;
    std::vector<T> pixels;
    std::vector<std::uint32_t> zbuf;
    Picture(std::uint64_t width, std::uint64_t height)
        : w(width)
        , h(height)
        , pixels(width * height, 0)
        , zbuf(width * height, 0)
    {
    }
    quelvara2_engine::raster3d::RasterTarget<T> target() { return { pixels, zbuf, w, h }; }
};

} // namespace raster_tests

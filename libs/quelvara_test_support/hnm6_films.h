// Small HNM6 films of flat key frames for the engine tests of games 1 and 2:
// every 8×8 block of a frame a DC-only block, the luma changing from frame
// to frame so that each frame shows.
#pragma once

#include "quelvara_test_support/hnm6_writer.h"

#include <cstdint>
#include <vector>

namespace hnm6_writer {

// One flat key frame of `width` × `height` (multiples of 8): every 8×8 block
// a DC-only block of luma `dc`.
inline std::vector<std::uint8_t> flat_key_frame(std::uint16_t width, std::uint16_t height, int dc)
{
    FrameWriter f;
    f.quality = -50;
    for (std::size_t b = 0; b < std::size_t(width / 8) * (height / 8); ++b) {
        f.bits.code("110");
        f.coeffs.dc_only(dc);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    return f.finish();
}

// A film of `frames` flat key frames whose brightness changes every frame;
// the header's frame count is `frames`, or 0 without `count_in_header`.
inline std::vector<std::uint8_t> flat_film(std::uint32_t frames, std::uint16_t width = 64, std::uint16_t height = 48, bool count_in_header = true)
{
    FileWriter w;
    w.width = width;
    w.height = height;
    w.frame_count = count_in_header ? frames : 0;
    for (std::uint32_t i = 0; i < frames; ++i)
        w.superchunks.push_back({ { "IX", flat_key_frame(width, height, int((i * 17) % 100) - 50) } });
    return w.finish();
}

} // namespace hnm6_writer

// A talking head of the 2004 edition as a Bink film for tests and
// benchmarks: random planes (with alpha) at a given frame rate, key frames
// where asked.
#pragma once

#include "quelvara_test_support/bink_writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bink_heads {

// `frames` frames of `width` × `height` with an alpha plane, at `rate`
// frames a second; frame f is a key frame when `keys` holds it.
inline std::vector<std::uint8_t> head_film(std::uint32_t width, std::uint32_t height, int frames, std::vector<int> const& keys,
    std::uint32_t rate = 25)
{
    namespace bw = bink_writer;
    bw::FilmWriter writer(width, height, 'i', true, {}, bw::Style { 11, true });
    bw::Random r { 5 };
    std::vector<int> const kinds = { bw::kFill, bw::kRaw, bw::kRun };
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, kinds, kinds);
        plan.key = std::ranges::find(keys, f) != keys.end();
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    // The frame rate: numerator `rate`, denominator 1.
    for (int i = 0; i < 4; ++i) {
        bytes[28 + std::size_t(i)] = std::uint8_t(rate >> (8 * i));
        bytes[32 + std::size_t(i)] = std::uint8_t(i == 0 ? 1 : 0);
    }
    return bytes;
}

} // namespace bink_heads

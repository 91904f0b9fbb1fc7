// The shared pieces of the HD presentation that game 1's engine uses: the
// RGB565 widening table and the side strips of a wide film's panorama.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_engine::hd {

// The process-wide table of every RGB565 value widened to 0x00RRGGBB (each
// channel's top bits repeated into its low bits), built once on first use.
std::array<std::uint32_t, 65536> const& rgb565_to_888();

struct VideoPanorama {
    // The two side strips of a picture of `rows` rows of `stride` pixels:
    // the first `width` pixels of every row, then the last `width` pixels of
    // every row. Empty when the strips do not fit the picture.
    static std::vector<std::uint32_t> sides_of(
        std::span<const std::uint32_t> pixels, std::size_t stride, std::size_t rows, std::size_t width);
};

} // namespace quelvara_engine::hd

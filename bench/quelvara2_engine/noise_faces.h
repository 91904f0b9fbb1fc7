// Six cube faces (512 pixels a side unless asked) of scrambled RGB565 values for the panorama
// benchmarks, and the spans the renderers read them through.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct NoiseFaces {
    std::array<std::vector<std::uint16_t>, 6> faces;
    std::array<std::span<const std::uint16_t>, 6> spans;

    explicit NoiseFaces(std::size_t side = 512)
    {
        for (std::size_t f = 0; f < 6; ++f) {
            faces[f].resize(side * side);
            for (std::size_t i = 0; i < faces[f].size(); ++i)
                faces[f][i] = static_cast<std::uint16_t>(i * 2654435761u >> 11);
            spans[f] = faces[f];
        }
    }
    NoiseFaces(NoiseFaces const&) = delete;
    NoiseFaces& operator=(NoiseFaces const&) = delete;
};

// Test builders of the HD panorama tests: six cube faces of seeded noise,
// their spans as the panorama takes them, and a hash of drawn pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara2_engine::hd::testing {

using Faces = std::array<std::vector<std::uint16_t>, 6>;

inline Faces noise_faces(std::size_t side, std::uint32_t seed)
{
    Faces faces;
    for (auto& face : faces) {
        face.resize(side * side);
        for (auto& p : face) {
            seed = seed * 1664525u + 1013904223u;
            p = static_cast<std::uint16_t>(seed >> 16);
        }
    }
    return faces;
}

inline std::array<std::span<const std::uint16_t>, 6> spans(Faces const& faces)
{
    std::array<std::span<const std::uint16_t>, 6> out;
    for (std::size_t f = 0; f < 6; ++f)
        out[f] = faces[f];
    return out;
}

// FNV-1a over the 32-bit pixels.
inline std::uint64_t fnv(std::span<const std::uint32_t> pixels)
{
    std::uint64_t h = 1469598103934665603ull;
    for (auto p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace quelvara2_engine::hd::testing

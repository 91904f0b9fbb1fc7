// Data files of game 2's canoe puzzle: the trajectory text with its
// waypoints and the depth tiles of the river.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quelvara2_data::canoe {

// Most waypoints a trajectory holds.
inline constexpr std::size_t kMaxWaypoints = 400;
// Depth tiles, numbered 0 to 32.
inline constexpr unsigned kDepthTiles = 33;
// Largest depth tile we build, in values (64 MiB); larger ones are empty.
inline constexpr std::uint64_t kMaxDepthTileValues = 16u * 1024u * 1024u;

struct Waypoint {
    std::array<std::uint8_t, 8> name {}; // up to its first NUL, ISO 8859-1
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t tag = 0; // 0 after parsing

    std::string name_str() const; // as UTF-8
};

// The waypoints of "pz_pirog\traj_pirog.txt". `toward_zero` rounds the
// coordinates toward zero, as in the camera precision mode that does.
std::vector<Waypoint> parse_trajectory(std::span<const std::uint8_t> text, bool toward_zero);

// "pz_pirog\zbf\pz" + 'A' + n mod 4 + (n / 4 + 1) + "0001.zb".
std::string depth_tile_name(unsigned n);

// width × height depth values, filled from as many whole little-endian f32
// values as the file holds; the rest stay 0.0.
std::vector<float> depth_tile(std::span<const std::uint8_t> file, std::uint16_t width, std::uint16_t height);

} // namespace quelvara2_data::canoe

// A scene's animation file "anim.anim" of game 4's 3D edition: a small
// header around a zlib stream that holds the cube tiles (package pictures
// and the pieces they texture) and the meshes that pick objects.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_data::anim {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

struct TileRange {
    std::uint32_t value = 0;
    std::vector<Vec3> points;
    std::vector<Vec2> coords;
    std::vector<std::uint32_t> indices;
    friend bool operator==(TileRange const&, TileRange const&) = default;
};

struct AnimTile {
    std::string name; // the package entry of the tile's picture (ISO 8859-1 read as text)
    std::vector<TileRange> ranges;
    friend bool operator==(AnimTile const&, AnimTile const&) = default;
};

struct PickMesh {
    std::vector<Vec3> points;
    std::vector<std::uint32_t> indices;
    std::uint32_t value = 0;
    friend bool operator==(PickMesh const&, PickMesh const&) = default;
};

struct AnimError {
    enum class Kind : std::uint8_t { OuterVersion, InnerVersion, Truncated, ZlibBroken, TrailingBytes };
    Kind kind = Kind::Truncated;
    std::uint64_t value = 0; // the version byte, or the count of bytes left over
    friend bool operator==(AnimError const&, AnimError const&) = default;
};

std::string message(AnimError const& error);

struct Anim {
    std::vector<AnimTile> tiles;
    std::vector<PickMesh> picks;
    std::uint32_t head_value = 0;

    // The outer file: version 1, packed length, raw length, zlib stream.
    static std::expected<Anim, AnimError> parse(std::span<const std::uint8_t> bytes);
    // The inflated animation.
    static std::expected<Anim, AnimError> parse_raw(std::span<const std::uint8_t> bytes);
};

// Inflates a zlib stream to exactly `length` bytes: the output never grows
// past the declared length, whatever the stream holds. None for a broken
// stream or one of another length.
std::optional<std::vector<std::uint8_t>> inflate_exact(std::span<const std::uint8_t> stream, std::uint32_t length);

} // namespace quelvara4_data::anim

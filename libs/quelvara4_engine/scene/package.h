// The package of one 3D-edition scene object or animation, loaded when a
// script first shows or starts it: its tiles as still pictures or Theora
// videos with their meshes by frame, and its pick meshes; and the RGBA
// picture type every drawing path of the edition uses.
#pragma once

#include "quelvara4_data/anim.h"
#include "quelvara4_data/files.h"
#include "quelvara4_data/video.h"
#include "quelvara4_engine/scene/node.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara4_engine::package {

// Four bytes a texel, R, G, B, A; rows top first.
struct Picture {
    std::vector<std::uint8_t> texels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The texel nearest to (x, y) inside the picture, as a little-endian
    // u32 (red in bits 0-7); 0 for an empty picture.
    std::uint32_t texel_clamped(std::int64_t x, std::int64_t y) const;
};

// A tile's picture for an animation frame.
class Codec {
public:
    static Codec still(Picture picture);
    static Codec moving(quelvara4_data::video::Video video);

    // The picture to draw for `frame` (negative counts as 0): a still
    // picture always; a video's frame decoded on demand with the colour
    // table, none without one, past the last frame or when decoding fails
    // (the previous picture stays).
    Picture const* picture(std::string_view tile, std::int32_t frame, quelvara4_data::video::rgb::RgbTable const* table);

    bool is_still() const { return std::holds_alternative<Still>(m_state); }
    // The video frame the picture holds, none before the first decode.
    std::optional<std::uint32_t> shown_frame() const;

private:
    struct Still {
        Picture picture;
    };
    struct Moving {
        std::optional<std::uint32_t> shown;
        Picture picture;
        quelvara4_data::video::Video video;
    };
    explicit Codec(std::variant<Still, Moving> state) : m_state(std::move(state)) { }
    std::variant<Still, Moving> m_state;
};

struct Tile {
    Codec codec;
    std::string name;
    std::vector<quelvara4_data::anim::TileRange> ranges;
};

struct Package {
    std::vector<Tile> tiles;
    std::vector<quelvara4_data::anim::PickMesh> picks;
    std::uint32_t frame_count = 0;
    float frame_rate = 0; // frames a second

    static std::expected<Package, node::NodeError> load(quelvara4_data::files::Q4Files const& files,
        quelvara4_data::files::WarpPath const& path, std::string_view name);
};

} // namespace quelvara4_engine::package

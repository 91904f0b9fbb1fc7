// The talking heads of game-3 dialogues: the cache of heads built from a
// character's scene and textures for one dialogue picture size, and the
// small rules of drawing one (mood, scene camera, file names).
#pragma once

#include "quelvara2_engine/head/head.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara3_engine::dialog {

using quelvara2_engine::head::Head;

// Heads by (mesh, stand); a head that failed to build is kept as none and not
// tried again. Built for `width` × `height`; emptied when that changes.
struct HeadCache {
    std::map<std::pair<std::string, std::int32_t>, std::optional<Head>, std::less<>> heads;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Empties the cache when the picture size changes; true when it did.
    bool resize(std::uint32_t w, std::uint32_t h);
};

// The texture "map/Stand{stand}/{name}.tga".
std::string head_texture_path(std::int32_t stand, std::string_view name);
// The eye maps' suffixes in the order the head takes them: closed,
// half-closed, right, left.
inline constexpr std::array<std::string_view, 4> kEyeSuffixes = { "yf", "ymf", "yd", "yg" };

// The head's mood: the line's, plus 4 for the hero when the Humeur switch is on.
std::int32_t head_mood(std::int32_t mood, bool humeur, std::string_view speaker);
// The scene camera a line's head is drawn with: its camera, at least 1.
std::size_t head_scene_camera(std::int32_t camera);

} // namespace quelvara3_engine::dialog

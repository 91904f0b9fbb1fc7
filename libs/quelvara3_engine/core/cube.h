// Where a view's cube panorama lies in the game files: the world's folder,
// the warp resolution's folder, and the TGA face files that some worlds keep
// beside a missing cube.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_engine::core {

// The folder of world 1 to 5 ("hoggar", "ldm", "bagdad", "paleo", "inter");
// empty for any other number.
std::string_view world_folder(std::int64_t world);

// "Warp1024" for a warp resolution of exactly 1024, else "Warp512".
std::string_view warp_folder(std::int64_t warp_res);

// The cube path of a view's cube file name, relative to "Datas": in the 2004
// edition "warp/" and the name, in game 3 "warp/", the resolution folder, the
// world folder and the name.
std::string cube_path(bool edition2004, std::int64_t world, std::int64_t warp_res, std::string_view name);

// The TGA face files tested when a cube is missing, in order ("ft", "bk",
// "up", "dn", "rt", "lf"): the cube path's folder, "/", the first two bytes
// of the name's stem, the suffix, the rest of the stem and ".tga".
std::array<std::string, 6> tga_face_paths(std::string_view path, std::string_view name);

// The cube path's folder: up to its last "/", empty without one.
std::string_view cube_folder(std::string_view path);

} // namespace quelvara3_engine::core

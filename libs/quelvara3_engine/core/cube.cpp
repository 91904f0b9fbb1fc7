// Cube paths of game 3's views and of the 2004 edition's.
#include "quelvara3_engine/core/cube.h"

namespace quelvara3_engine::core {

std::string_view world_folder(std::int64_t world)
{
    // The empty entry 0 lets the world number index the table directly; the range test runs before
    // the cast, so a negative number never becomes an index.
    static constexpr std::array<std::string_view, 6> kFolders = { "", "hoggar", "ldm", "bagdad", "paleo", "inter" };
    return world >= 1 && world <= 5 ? kFolders[std::size_t(world)] : std::string_view();
}

std::string_view warp_folder(std::int64_t warp_res)
{
    return warp_res == 1024 ? "Warp1024" : "Warp512";
}

std::string cube_path(bool edition2004, std::int64_t world, std::int64_t warp_res, std::string_view name)
{
    // World 2 at 1024 with "ab12.x" gives "warp/Warp1024/ldm/ab12.x". An unknown world leaves its
    // folder empty, so two slashes meet.
    std::string path = "warp/";
    if (!edition2004) {
        path += warp_folder(warp_res);
        path += '/';
        path += world_folder(world);
        path += '/';
    }
    path += name;
    return path;
}

std::string_view cube_folder(std::string_view path)
{
    auto const slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::array<std::string, 6> tga_face_paths(std::string_view path, std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kSuffixes = { "ft", "bk", "up", "dn", "rt", "lf" };
    // The stem ends at the first dot, or is the whole name without one. With the path
    // "warp/Warp512/ldm/ab12.x", "ab12.x" gives "warp/Warp512/ldm/abft12.tga" first. A stem under
    // two bytes is all prefix.
    std::string_view const stem = name.substr(0, name.find('.'));
    std::string_view const prefix = stem.substr(0, 2);
    std::string_view const rest = stem.substr(prefix.size());
    std::array<std::string, 6> out;
    for (std::size_t i = 0; i < 6; ++i) {
        out[i] = cube_folder(path);
        out[i] += '/';
        out[i] += prefix;
        out[i] += kSuffixes[i];
        out[i] += rest;
        out[i] += ".tga";
    }
    return out;
}

} // namespace quelvara3_engine::core

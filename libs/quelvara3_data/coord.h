// Game 3's coordinate files, "Datas/scenar/Coord<world>.txt": the 3-D
// positions of characters by name and of warps (views) by number.
#pragma once

#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quelvara3_data::coord {

using Position = std::array<float, 3>; // x, y, z

// A section ("[PersoList]" or "[WarpList]") still open at the end of the file.
struct Unclosed {
    friend bool operator==(Unclosed const&, Unclosed const&) = default;
};

struct Coord {
    std::map<std::uint32_t, Position> warps;  // warp number (at least 1)
    std::map<std::string, Position> persos;   // character name, one byte a character

    // "Coord" + the world file name without its last four characters + ".txt".
    static std::string file_name(std::string_view world);
    static std::expected<Coord, Unclosed> parse(tokens::Bytes bytes);
};

} // namespace quelvara3_data::coord

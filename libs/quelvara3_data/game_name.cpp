// Names that stay inside the game's data folder.
#include "quelvara3_data/game_name.h"

#include "quelvara_data/files.h"

#include <algorithm>

namespace quelvara3_data {

// Rejects rooted and drive names first, then splits the rest into pieces, so "a/../b" is refused
// while "a..b" passes, its dots being only part of a piece.
bool is_safe_game_name(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':'))
        return false;
    auto const pieces = quelvara_data::path_pieces(name);
    return std::ranges::find(pieces, "..") == pieces.end();
}

} // namespace quelvara3_data

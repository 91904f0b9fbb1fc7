// The opened game as the engine reads it: loose files and name safety.
#include "quelvara_engine/game_data.h"

namespace quelvara_engine::engine {

namespace {

std::string slashed(std::string_view name)
{
    std::string s(name);
    for (auto& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

} // namespace

bool stays_in_game_folder(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    // A colon is refused anywhere in the name, which also covers drive prefixes such as C:.
    if (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // With equality allowed, a trailing separator yields one last empty piece, which passes: for
    // "a/" start becomes 2, the size. For "a/.." the second piece is ".." and the name is refused.
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        auto piece = name.substr(start, end - start);
        if (piece == "." || piece == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<ByteVec> LooseGame::read(std::string_view name) const
{
    if (!stays_in_game_folder(name))
        return std::nullopt;
    // The check splits at both separators, so turning backslashes into slashes afterwards creates
    // no new piece.
    return m_source->read(slashed(name));
}

bool LooseGame::contains(std::string_view name) const
{
    return stays_in_game_folder(name) && m_source->size(slashed(name)).has_value();
}

} // namespace quelvara_engine::engine

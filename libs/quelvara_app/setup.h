// Which game a folder holds, as the entry point's dispatch asks it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quelvara_app::setup {

enum class GameKind : std::uint8_t {
    Driftlore = 0,
    Quelvara2 = 1,
    Quelvara3 = 2,
    Quelvara4 = 3,
    Quelvara5 = 4,
};

// Which of the five games the folder holds, or none.
std::optional<GameKind> kind_of(std::filesystem::path const& folder);
// Game 4 in either edition.
bool holds_quelvara4(std::filesystem::path const& folder);
// Game 4's 2004 CD edition.
bool holds_tidefall_2004(std::filesystem::path const& folder);
bool holds_quelvara3(std::filesystem::path const& folder);
bool holds_quelvara2(std::filesystem::path const& folder);

} // namespace quelvara_app::setup

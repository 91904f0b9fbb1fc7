// Help for a folder that does not open: what it holds and what to choose
// instead; copying game 1's CDs into the data folder one at a time; and
// opening a web page in the player's browser.
#pragma once

#include "quelvara3_data/quelvara5/source.h"
#include "quelvara_data/game.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quelvara_app::setup {

// The text for the player when the folder did not open as game 1: the
// 2004 edition's CDs, game 2's discs, or the guide's text for game 1.
std::string explain(std::filesystem::path const& folder, quelvara_data::GameError const& error);

// Why game 5 did not open, as its opener tells it: the CDs still needed when
// the place holds one of the three CDs, and the reason's own text.
struct Quelvara5Refusal {
    std::optional<std::vector<std::string>> still_needed;
    std::string text;
};

// The refusal that game 5's opener's error stands for.
Quelvara5Refusal refusal_of(quelvara3_data::quelvara5::OpenError const& error);

// The text for the player when a place did not open as game 5: one CD of
// the three, or what the places of the game look like.
std::string explain_quelvara5(std::filesystem::path const& path, Quelvara5Refusal const& refusal);

// A place's game-5 copy plan: the names of the files it would copy; none
// when the place is no disc root of game 5 or has no plan.
using Quelvara5PlanFiles = std::function<std::optional<std::vector<std::string>>(std::filesystem::path const&)>;

// Game 5's copy plan of a place (its disc root's plan), for the next-CD
// search.
std::optional<std::vector<std::string>> quelvara5_plan_files(std::filesystem::path const& place);

// The next source of the game-5 CD copy: the folder first, then each
// mounted volume in order; the first whose plan lists one of the wanted
// file names (ASCII case ignored).
std::optional<std::filesystem::path> next_quelvara5_cd(std::filesystem::path const& folder, std::vector<std::string> const& wanted,
    std::vector<std::filesystem::path> const& volumes, Quelvara5PlanFiles const& plan_files);

// True when the folder is, or holds an image of, an installer CD of the
// 2004 edition of game 4.
bool tidefall_2004_discs(std::filesystem::path const& folder);

// Why a disc copy stopped: the failing step's error, and the file it was
// copying (empty while the destination folder was being made).
struct CopyError {
    std::error_code code;
    std::string file;
    bool incomplete = false; // the bytes copied were not the file's size
};

// "{file}: copy incomplete", or the file (or folder) and the system's text.
std::string message(CopyError const& error);

// Copies what the destination still lacks from a game-1 CD: the disc's
// archive and, when missing, "quelvara.exe". Each file goes through a
// ".part" file renamed into place. The names copied, or the first error.
std::expected<std::vector<std::string>, CopyError> copy_disc(std::filesystem::path const& source, std::filesystem::path const& destination);

// The first mounted volume holding a game-1 CD, with the CD's number.
std::optional<std::pair<std::filesystem::path, int>> find_disc();

// Starts the system's opener for the address without waiting for it. Only
// addresses this program builds itself are passed; the address is one
// argument, never a shell line. A failure is logged.
void open_url(std::string_view address);

} // namespace quelvara_app::setup

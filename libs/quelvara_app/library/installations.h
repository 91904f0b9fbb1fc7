// The search for installed games and discs: candidate install folders,
// mounted volumes and the data folder's copies, widened to one entry per
// language of game 1's DVD and of game 5.
#pragma once

#include "quelvara_app/library/opened.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace quelvara_app::desktop {

// The language locations (root/FACE_A or FACE_B/language) that a DVD root,
// or a folder of the DVD's images, holds, in language order.
std::vector<std::filesystem::path> dvd_languages_at(std::filesystem::path const& folder);

// The language locations of a folder the player chose: the folder itself
// when it is one, the languages of a side folder, of a DVD root, or of the
// DVDs found in its first 50 subfolders.
std::vector<std::filesystem::path> dvd_locations(std::filesystem::path const& folder);

// The game folders below the search roots (four levels deep), on the volumes
// (one level deep, and the DVD languages they hold) and the extra folders,
// each folder once.
std::vector<std::filesystem::path> game_folders_in(std::vector<std::filesystem::path> const& roots,
    std::vector<std::filesystem::path> const& volumes, std::vector<std::filesystem::path> const& extra);

// game_folders_in, keeping the folders that open.
std::vector<std::filesystem::path> find_installations_in(std::vector<std::filesystem::path> const& roots,
    std::vector<std::filesystem::path> const& volumes, std::vector<std::filesystem::path> const& extra);

// The game folders of this computer that open: the candidate install
// folders, the mounted volumes and the data folder's "game-files".
std::vector<std::filesystem::path> find_installations();

using FoundGame = std::pair<std::filesystem::path, Opened>;

// Every game folder below the roots that opens (each root's in kind order,
// the roots in order), each once; one that does not open is logged and left
// out.
std::vector<FoundGame> every_game_in(std::vector<std::filesystem::path> const& roots);

// Each language location opened as game 1, and the first failure.
struct OpenedLanguages {
    std::vector<std::pair<Opened, std::filesystem::path>> opened;
    std::optional<std::pair<std::filesystem::path, quelvara_data::GameError>> first_failure;
};
OpenedLanguages open_dvd_languages(std::vector<std::filesystem::path> const& locations);

// Each game-5 language place opened as game 5, in order; a place that does
// not open is logged and left out.
std::vector<std::pair<Opened, std::filesystem::path>> quelvara5_places(std::vector<std::filesystem::path> const& places);

// Each found game-5 folder replaced by its language places that open, and
// each game-1 DVD language by every language of its DVD that opens; other
// entries unchanged. A folder already given (two languages of one DVD
// found) is given once.
std::vector<FoundGame> with_every_dvd_language(std::vector<FoundGame> found);

} // namespace quelvara_app::desktop

// Opening a folder as game 1: an installation, a DVD language folder, or the
// whole DVD, with the player's message when it does not open.
#pragma once

#include "quelvara_app/folder_check.h"
#include "quelvara_data/disc_image.h"
#include "quelvara_data/dvd.h"
#include "quelvara_data/game.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_app::desktop {

struct OpenedGame1 {
    quelvara_data::Game game;
    bool from_images = false;
};

// The DVD language and the DVD's root when the folder is a language folder
// inside a side folder of game 1's DVD.
std::optional<std::pair<quelvara_data::DvdLanguage, std::filesystem::path>> dvd_language_of(std::filesystem::path const& folder);

// Opens the folder as game 1, or gives the opener's error.
std::expected<OpenedGame1, quelvara_data::GameError> open_with_kind(std::filesystem::path const& folder);

enum class Error : std::uint8_t {
    NotGame1,     // the opener refused the folder (OpenError::game says why)
    WholeDvd,     // the folder holds game 1's whole DVD: a language folder is needed
    Folder,       // the folder itself cannot be read (OpenError::folder says why)
    DamagedImage, // a disc image in the folder does not open (OpenError::image says why)
    OutOfMemory,  // opening the game ran out of memory
};

std::string_view message(Error error);

struct OpenError {
    Error error = Error::NotGame1;
    std::filesystem::path path;                   // the folder, or the damaged image
    quelvara_data::GameError game {};             // NotGame1
    folder_check::Error folder {};                // Folder
    quelvara_data::DiscImageError image {};       // DamagedImage
    std::vector<std::filesystem::path> languages; // WholeDvd: the DVD's language folders
};

// What a folder without any of the games is told: the programs of all five.
inline constexpr std::string_view kNoGameText
    = "no game found: the folder holds none of the games' programs (quelvara.exe for Quelvara: Driftlore, quelvara2.exe for Quelvara II, "
      "Game.exe, Quelvara3.exe or Farshore 2.exe for Quelvara III, Quelvara Tidefall.exe for Quelvara Tidefall, DATAS.cab or "
      "bin/Hollowmere.exe for Hollowmere)";

// The message for the player, naming the folder or image.
std::string text(OpenError const& error);

// As open_with_kind, checking the folder first and telling a damaged disc
// image or a lack of memory from a folder without the game.
std::expected<OpenedGame1, OpenError> open_game(std::filesystem::path const& folder);

// The first disc image in the folder (by name) that does not open, with why.
std::optional<std::pair<std::filesystem::path, quelvara_data::DiscImageError>> damaged_image_in(std::filesystem::path const& folder);

} // namespace quelvara_app::desktop

// Opening a folder as game 1: an installation, a DVD language folder, or the
// whole DVD, with the player's message when it does not open.
#pragma once

#include "quelvara_data/dvd.h"
#include "quelvara_data/game.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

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

// As open_with_kind, or a message text for the player.
std::expected<OpenedGame1, std::string> open_game(std::filesystem::path const& folder);

} // namespace quelvara_app::desktop

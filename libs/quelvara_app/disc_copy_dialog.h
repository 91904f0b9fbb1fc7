// The dialogue that copies game 1's four CDs into the data folder, one disc
// at a time, asking the player for each next disc, and opens the copy.
#pragma once

#include "quelvara_app/first_start.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace quelvara_app::desktop {

// Game 1's copy folder inside the data folder.
inline constexpr char kGameFilesFolder[] = "game-files";

// Where the dialogue copies to and how it finds a CD in a drive (tests fake
// the drive).
struct DiscCopyPlace {
    std::filesystem::path destination;
    std::function<std::optional<std::pair<std::filesystem::path, int>>()> find_disc;

    // "game-files" in the data folder, and the system's drives.
    static DiscCopyPlace system();
};

// Offers to copy the game from its CDs, disc `number` being in `folder`:
// the opened copy, or none when declined, cancelled or failed (the failure
// shown).
std::optional<std::pair<Opened, std::filesystem::path>> offer_disc_copy(Dialogs& dialogs, std::filesystem::path const& folder,
    int number, DiscCopyPlace const& place = DiscCopyPlace::system());

} // namespace quelvara_app::desktop

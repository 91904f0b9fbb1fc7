// The dialogues that copy a game's CDs into the data folder, one disc at a
// time, asking the player for each next disc, and open the copy: game 1's
// four CDs and game 5's three.
#pragma once

#include "quelvara_app/library/first_start.h"

#include <filesystem>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Why one game-5 CD copy stopped: the files still needed from the other CDs
// when this CD is copied but the set is not complete yet, and the text.
struct Quelvara5CopyStop {
    std::optional<std::vector<std::string>> next_cds;
    std::string text;
};

// Game 5's copy as the CD dialogue uses it (tests fake each part).
struct Quelvara5CdCopy {
    // The CD copy folder.
    std::filesystem::path destination;
    // Copies the disc at the place into the destination, with the room
    // check and no progress display or cancelling.
    std::function<std::expected<void, Quelvara5CopyStop>(std::filesystem::path const&)> copy;
    // Game 5's opener, for the finished copy.
    std::function<std::expected<Quelvara5Edition, setup::Quelvara5Refusal>(std::filesystem::path const&)> edition;
    // A place's copy plan, for finding the next CD.
    setup::Quelvara5PlanFiles plan_files;
    // The mounted volumes.
    std::function<std::vector<std::filesystem::path>()> volumes;

    // The CD copy folder of the data folder, game 5's copy and opener, and
    // the system's drives.
    static Quelvara5CdCopy system();
    // The same into another folder.
    static Quelvara5CdCopy system(std::filesystem::path destination);
};

// Copies game 5's three CDs, one of which is in `folder`, asking for each
// next CD, and opens the copy: the opened copy, or none when cancelled or
// failed (the failure shown).
std::optional<std::pair<Opened, std::filesystem::path>> copy_quelvara5_cds(Dialogs& dialogs, std::filesystem::path const& folder,
    Quelvara5CdCopy const& copier = Quelvara5CdCopy::system());

} // namespace quelvara_app::desktop

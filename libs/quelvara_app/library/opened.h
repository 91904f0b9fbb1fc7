// A library folder opened far enough to know its game and edition, and the
// one-line state of a library entry.
#pragma once

#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/game4/q4_label.h"
#include "quelvara_app/setup.h"
#include "quelvara2_data/files.h"
#include "quelvara3_data/files.h"

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <span>
#include <vector>

namespace quelvara_app::desktop {

// The games' titles, indexed by setup::GameKind.
inline constexpr std::array<std::string_view, 5> kGameTitles {
    "Quelvara: Driftlore",
    "Quelvara II",
    "Quelvara III",
    "Quelvara Tidefall",
    "Hollowmere : Braisevow",
};

std::string_view title_of(setup::GameKind kind);
// Every title a label of that kind may begin with, the longest first: the
// kind's title, and for game 5 the titles of its other releases too.
std::span<const std::string_view> label_titles(setup::GameKind kind);

// What opening a folder gave. Only game 1 stays open; the other games keep
// their label, and their hosts open the folder again.
struct Opened {
    struct Driftlore {
        bool from_images = false;
        std::unique_ptr<quelvara_data::Game> game; // never null
    };
    struct Quelvara2 {
        std::string label;
    };
    struct Quelvara3 {
        std::string label;
    };
    struct Quelvara4 {
        std::string label;
    };
    struct Quelvara5 {
        std::string label;
    };
    // The alternatives stand in the order of setup::GameKind.
    std::variant<Driftlore, Quelvara2, Quelvara3, Quelvara4, Quelvara5> value;

    setup::GameKind kind() const { return static_cast<setup::GameKind>(value.index()); }
    // The title and edition shown for the game.
    std::string label() const;
};

// Game 3's installation with its CDs, which are looked for beside it, one
// folder level below it and in the disc folders ("--discs").
quelvara3_data::Q3Files open_quelvara3(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& disc_folders,
    quelvara3_data::exe::BuildTable const& builds = quelvara3_data::exe::BuildTable::shipped());

// Why a folder did not open as the game it seems to hold: the refusal of that
// game's opener, or none when this build has no edition table for the game.
struct AnyOpenError {
    setup::GameKind kind = setup::GameKind::Driftlore;
    std::variant<std::monostate, quelvara_data::GameError, quelvara2_data::OpenError, quelvara3_data::OpenError, quelvara4_data::files::OpenError,
        setup::Quelvara5Refusal>
        reason;
};

// The opener's message (or cannot_identify_text for an unidentifiable edition).
std::string message(AnyOpenError const& error);

// Opens whichever game the folder holds.
std::expected<Opened, AnyOpenError> open_any(std::filesystem::path const& folder);

// One row of the library screen.
struct LauncherEntry {
    std::filesystem::path folder;
    std::string label;
    bool found = false;    // the folder still opens as the game
    bool copyable = false; // the game can be copied to this computer
    std::optional<setup::GameKind> kind;
};

// The state of a library folder; never fails.
LauncherEntry describe(std::filesystem::path const& folder);

// Game 4 in either edition, identified with the given build tables.
std::expected<Opened, AnyOpenError> open_quelvara4(std::filesystem::path const& folder, q4::Builds const& builds = q4::Builds::shipped());
LauncherEntry describe_quelvara4(std::filesystem::path const& folder, q4::Builds const& builds = q4::Builds::shipped());

// What game 5's opener gives for a place: the edition's label, and whether
// the place is a disc (not a copy) that the program offers to copy.
struct Quelvara5Edition {
    std::string label;
    bool copyable = false;
};
// Game 5's opener on a place: the edition, or why it does not open.
std::expected<Quelvara5Edition, setup::Quelvara5Refusal> quelvara5_edition(std::filesystem::path const& place);

// The library row of a game-5 place from what its opener gave: one of the
// three CDs is found and offers the copy of the three.
LauncherEntry describe_quelvara5(std::filesystem::path const& folder, std::expected<Quelvara5Edition, setup::Quelvara5Refusal> const& opened);

// The text given for the editions of a game this build cannot identify yet.
std::string cannot_identify_text(setup::GameKind kind);

} // namespace quelvara_app::desktop

// Opening a game-1 installation (or one language of the DVD): the identified
// executable with its tables and icon, the mounted BIG archives, and the
// edition text the game library shows.
#pragma once

#include "quelvara_data/big.h"
#include "quelvara_data/exe.h"
#include "quelvara_data/exe_icon.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_data {

struct GameError {
    enum class Kind : std::uint8_t {
        ExeNotFound,
        UnknownBuild, // exe_size
        NoArchives,
        MissingDiscs, // discs
        OtherSide, // side
        SideIncomplete,
        DamagedArchive, // file
        Unreadable,     // file, reason: it is there, but it cannot be read
    };
    Kind kind = Kind::ExeNotFound;
    std::uint64_t exe_size = 0;
    std::vector<std::uint8_t> discs; // ascending
    char side = 'A';
    std::string file; // the archive that is damaged, or the file that cannot be read
    std::string reason; // Unreadable: why, in the player's words ("not a regular file", "empty")

    static GameError of(Kind kind) { return GameError { kind, 0, {}, 'A', {}, {} }; }
    static GameError unknown_build(std::uint64_t size) { return GameError { Kind::UnknownBuild, size, {}, 'A', {}, {} }; }
    static GameError missing_discs(std::vector<std::uint8_t> discs) { return GameError { Kind::MissingDiscs, 0, std::move(discs), 'A', {}, {} }; }
    static GameError other_side(char side) { return GameError { Kind::OtherSide, 0, {}, side, {}, {} }; }
    static GameError damaged_archive(std::string file) { return GameError { Kind::DamagedArchive, 0, {}, 'A', std::move(file), {} }; }
    static GameError unreadable(std::string file, std::string reason = "permission denied")
    {
        return GameError { Kind::Unreadable, 0, {}, 'A', std::move(file), std::move(reason) };
    }

    friend bool operator==(GameError const&, GameError const&) = default;
};

// The text shown to the player.
std::string message(GameError const& error);

// Display data of a build.
struct Edition {
    std::string label; // "CD", "DVD", ...
    std::optional<std::string> language;
    std::optional<std::string> month;
    std::optional<std::string> publisher;
    std::uint16_t year = 0;

    // "CD, English (US, Lumenforge, August 1997 build)".
    std::string text() const;
    friend bool operator==(Edition const&, Edition const&) = default;
};

// An opened game-1 installation.
class Game {
public:
    // Opens the installation folder (or a DvdFiles language) held by `source`.
    static std::expected<Game, GameError> open(SharedSource source, BuildTable const& table = BuildTable::shipped());
    // The same over a real installation folder.
    static std::expected<Game, GameError> open_folder(std::filesystem::path const& folder, BuildTable const& table = BuildTable::shipped());

    Edition edition() const;

    // The build row: the Czech row when the menu texts said so, else the
    // row the executable matched.
    Build const& build() const { return m_build; }
    // The tables as read from the executable (their build is the matched row).
    ExeTables const& tables() const { return m_tables; }
    std::optional<Icon> const& icon() const { return m_icon; }
    BigArchive& archives() { return m_archives; }
    BigArchive const& archives() const { return m_archives; }
    SharedSource const& source() const { return m_archives.source(); }
    // True when the source holds a "SCENAR" folder.
    bool unpacked() const { return m_unpacked; }

private:
    Game(ExeTables tables, Build build, std::optional<Icon> icon, BigArchive archives, bool unpacked)
        : m_tables(std::move(tables))
        , m_build(std::move(build))
        , m_icon(std::move(icon))
        , m_archives(std::move(archives))
        , m_unpacked(unpacked)
    {
    }

    ExeTables m_tables;
    Build m_build;
    std::optional<Icon> m_icon;
    BigArchive m_archives;
    bool m_unpacked = false;
};

// The edition of a build row, its language told by the first menu word when
// the row does not name one.
Edition edition_of(Build const& build, std::string_view first_menu_word);

} // namespace quelvara_data

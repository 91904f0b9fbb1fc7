// The 2004 edition's text saves: game 3's save record with the script's 300
// variables, the hidden-sprite and click-zone tables and the full-screen
// sprite, its exact text and its positional reader.
#pragma once

#include "quelvara3_data/save.h"
#include "quelvara3_data/tokens.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quelvara3_data::tidefall2004_save {

// The script variables a save holds, by id.
inline constexpr std::size_t kVariables = 300;
// The most hidden-sprite entries the game reads back.
inline constexpr std::size_t kMaxHideEntries = 1024;

// One hidden sprite of a place.
struct HideEntry {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t etat = 0;
    friend bool operator==(HideEntry const&, HideEntry const&) = default;
};

// One switched click zone: its number, value, view and state.
struct ZoneEntry {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t vue = 0;
    std::int32_t etat = 0;
    friend bool operator==(ZoneEntry const&, ZoneEntry const&) = default;
};

// A saved game of the 2004 edition. `persos` holds the dialogue block.
struct SaveGame2004 : save::SaveGame {
    std::vector<std::int32_t> variables = std::vector<std::int32_t>(kVariables, 0);
    std::vector<HideEntry> hide_table;
    std::vector<ZoneEntry> zone_table;
    tokens::ByteString spr_plein_ecran; // the full-screen sprite shown, or empty

    // The record a new save starts from: disc 1, everything else zero or empty.
    SaveGame2004() { current_cd = 1; }

    // Reads the text by line position; never fails. Missing lines read 0 or
    // empty; every count is bounded by the lines left (the hide table's also
    // by `kMaxHideEntries`), so a lying count reads what is there.
    static SaveGame2004 parse(tokens::Bytes text);
    // Reads the text as a file from outside, as `save::SaveGame::read` does
    // game 3's: the 300 variables must be numbers, the hide table's count
    // at most `kMaxHideEntries` and its states 0 or 1, the zone table whole
    // and the sprite's line there; the first damage met is the error.
    static std::expected<SaveGame2004, save::SaveError> read(tokens::Bytes text);
    // The file's text, LF line ends. Byte strings are written up to a line
    // feed they hold, so that later lines keep their places.
    std::string write() const;

    friend bool operator==(SaveGame2004 const&, SaveGame2004 const&) = default;
};

// Reads a 2004 save file (a regular file of at most `save::kMaxSaveBytes`)
// through `SaveGame2004::read`, and refuses one whose full-screen sprite
// name would leave the data folder.
std::expected<SaveGame2004, save::SaveError> load(std::filesystem::path const& path);
// Writes through a temporary file and a rename: a failed write leaves the
// old save whole.
std::expected<void, std::error_code> store(std::filesystem::path const& path, SaveGame2004 const& save);

} // namespace quelvara3_data::tidefall2004_save

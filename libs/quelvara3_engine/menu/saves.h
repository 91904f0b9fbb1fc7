// Game 3's saves: the store of the saves and thumbnails written during a
// run, kept in memory and, when the game has a save folder, as files written
// safely; the save text's date and camera fields; a parsed save turned into
// what the script restores; and the save a load-list row stands for.
#pragma once

#include "quelvara2_engine/script/script.h"
#include "quelvara3_data/save.h"
#include "quelvara3_engine/menu/model.h"
#include "quelvara_base/regular_file.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::menu {

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 when the system clock is
// earlier.
std::int64_t system_unix_time();

// The "DateAndTime" text of a save made at `local` seconds of local time
// (the clock plus the local offset): "MM/DD/YY hh:mm:ss".
std::string save_date(std::int64_t local);

// The camera's four saved components (x, y, z, w): a yaw turn about the
// vertical axis followed by a pitch turn about the horizontal axis.
std::array<float, 4> camera_quaternion(float yaw, float pitch);

// A parsed save as the script restores it.
quelvara2_engine::script::SaveGame load_data(quelvara3_data::save::SaveGame const& save);

// The entry name of a save's thumbnail for a screen width:
// "spr_{width}/{save}.spr".
std::string thumbnail_name(std::int32_t width, std::string_view save);

// The saves written during this run, by name. Read before the folder.
using SaveMap = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// Why an entry was not written: the file or folder it failed on and the
// system's reason.
struct WriteFailure {
    std::string path;
    std::string reason;

    // "{path}: {reason}"
    std::string message() const;
    friend bool operator==(WriteFailure const&, WriteFailure const&) = default;
};

// The save store as the menus see it: the run's saves and the save folder
// (an empty path: none, the saves then live in memory only). Entries are
// save names ("game1_2.sav") and thumbnail names ("spr_800/game1_2.sav.spr");
// any other name, or one that would leave the folder, has no file.
class Saves final : public Host {
public:
    Saves(SaveMap& map, std::filesystem::path const& folder)
        : m_map(map)
        , m_folder(folder)
    {
    }

    // In memory, else whether the folder's entry of that name is a file.
    bool exists(std::string_view name) override { return has(name); }
    bool has(std::string_view name) const;
    // The entry's bytes: the run's, else the file's (at most a save's
    // largest size), else none.
    std::optional<std::vector<std::uint8_t>> get(std::string_view name) const;
    // The same, or why there is none: NotFound for an entry that is neither
    // in the run nor in the folder, else why its file cannot be read (a
    // folder, a FIFO or a loop of links under its name, one far too long).
    std::expected<std::vector<std::uint8_t>, quelvara_base::OpenError> get_or_why(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override { return get(name); }
    std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t width, std::string_view save) override
    {
        return get(thumbnail_name(width, save));
    }
    // Keeps an entry. With a folder the file is written first (folders
    // created with mode 0755, the bytes through a temporary file and a
    // rename); when that fails the old file stays, the entry is not kept in
    // memory either, and the failure is given back.
    std::expected<void, WriteFailure> store(std::string_view name, std::span<const std::uint8_t> bytes);
    // Moves a damaged save out of the way, its bytes kept, so that no later
    // save replaces it: "<name>.damaged" ("<name>.damaged-2" and on when
    // taken), in the folder and in memory. The new name; none when it
    // could not be moved.
    std::optional<std::string> keep_aside(std::string_view name);
    // The file that holds `name` in the folder (whether or not it exists);
    // none without a folder or for a name that has no file.
    std::optional<std::filesystem::path> file(std::string_view name) const;

private:
    // The folder and the entry name inside it that hold `name`.
    std::optional<std::pair<std::filesystem::path, std::string_view>> place(std::string_view name) const;

    SaveMap& m_map;
    std::filesystem::path const& m_folder;
};

// The game's side of its saves.
struct SaveState {
    SaveMap map;
    // The first number of every save name; 0 until a game slot is chosen.
    std::int32_t slot = 0;
    std::function<std::int64_t()> clock = system_unix_time;
    std::function<std::int64_t()> local_offset = [] { return std::int64_t { 0 }; };
    // What the player is to be told (saves that could not be written),
    // until the host takes them.
    std::vector<std::string> messages;
};

// The load page's rows: which save a button loads.
struct LoadRow {
    std::uint64_t slot_count = 0; // saves listed
    std::int32_t list_page = 0;   // the block shown
    std::int32_t button = 1;      // 1-based
};
// The file a load button loads. As sold the save number is computed from
// the count and the block (game 3: count - 5 * block - button + 1; 2004:
// count - (button + 4 * block) + 1), so with gaps in the numbering a row
// loads another save or none; with `fix_load_rows` the row's own listed
// file name is loaded ("..." and rows past the list: none).
std::optional<std::string> load_row_file(LoadRow const& row, std::int32_t game_slot, bool edition_2004,
    std::span<const std::string> slot_names, bool fix_load_rows);

} // namespace quelvara3_engine::menu

// What the game-2 engine keeps for saving and loading: the failure of a
// save-slot operation, the working copies of the game's options file
// "quelvr2.cfg", the running save record with the set pieces' states kept
// beside it, and the names of the slots and of the worlds a save may name.
#pragma once

#include "quelvara2_data/save.h"
#include "quelvara2_data/spr.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara2_engine::engine {

enum class SaveErrorKind : std::uint8_t {
    NoFolder,    // "no folder for the saves"
    EmptySlot,   // "no save in that slot"
    Invalid,     // the save format's own message
    NoScript,    // "the scripts do not run"
    Chapter,     // "scenar\chapi{:03}.con cannot be loaded"
    World,       // "{}: this world is not ported yet"
    ScriptFatal, // "script: {}": the loaded game stopped the scripts
};

struct SaveError {
    SaveErrorKind kind = SaveErrorKind::NoFolder;
    quelvara2_data::save::InvalidSave invalid {}; // Invalid
    std::int32_t chapter = 0;                      // Chapter
    std::string text {};                           // World: the name; ScriptFatal: the script's message
    friend bool operator==(SaveError const&, SaveError const&) = default;
};

std::string message(SaveError const& error);

// The engine's working copies of the options record.
struct OptionFields {
    bool kept_flag = false;
    std::uint32_t kept_word = 2000;
    bool subtitles = true;
    bool cross_hair = true; // the centre cross of the view
    std::uint32_t scale = 256; // every level, in 256ths
    std::uint32_t effects_level = 127;
    std::uint32_t music_volume = 100;
    std::uint32_t dialogue_level = 127;
    friend bool operator==(OptionFields const&, OptionFields const&) = default;

    static OptionFields from_cfg(quelvara2_data::save::Cfg const& cfg);
    // The record to write: these fields over the kept record's screen and byte 8.
    quelvara2_data::save::Cfg to_cfg(quelvara2_data::save::Cfg const& kept) const;
};

// The rod the player carries in some chapters: shown flag, two values and
// its sprite bank while shown.
struct RodState {
    bool shown = false;
    std::int32_t one = 0;
    std::int32_t two = 0;
    std::optional<quelvara2_data::spr::SprBank> bank;
};

// Saving and loading state of the engine.
struct SaveState {
    std::optional<std::filesystem::path> data_dir;
    quelvara2_data::save::Cfg cfg; // the kept options record
    OptionFields options;
    quelvara2_data::save::SaveData record; // the set pieces keep their states in it
    std::array<std::int8_t, 15> ogham { 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }; // a new game: every stone notched
    std::array<std::uint8_t, 8> skull { '0', '1', '9', '9', '9', '9', '9', 0 }; // a new game: frames 0 and 1, no skull laid
    std::uint32_t web_word = 0;
    RodState rod;
    // The local time a save is stamped with; the system's when unset.
    std::function<quelvara2_data::save::SystemTime()> local_time;
};

// "save/QVL{:02}_{:02}.SAV".
std::string slot_entry(std::uint8_t player, std::uint8_t slot);
// True for the worlds a save may name (letters compared without case).
bool is_ported_world(std::string_view name);

inline constexpr std::string_view kCfgEntry = "quelvr2.cfg";

} // namespace quelvara2_engine::engine

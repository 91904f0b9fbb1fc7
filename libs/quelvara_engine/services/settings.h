// Game 1's "settings.ini": the options of its menus, the enhancement
// switches and bug fixes, the graphics mode with the HD options and full
// screen; read line by line, written back from a commented template.
#pragma once

#include "quelvara_engine/services/enhancements.h"
#include "quelvara_engine/services/hd_options.h"
#include "quelvara_engine/services/persist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine {

inline constexpr std::string_view kSettingsEntry = "settings.ini";

enum class Graphics : std::uint8_t { Original = 0, Hd = 1 };

// "original" or "hd" in any ASCII case; none for anything else.
std::optional<Graphics> graphics_from_name(std::string_view name);
std::string_view name_of(Graphics graphics);

// The value words shared with game 2's settings file.
namespace settings_value {
// "1", "on", "yes", "true" / "0", "off", "no", "false", any ASCII case.
std::optional<bool> boolean(std::string_view value);
// 0..255 decimal with an optional '+'; above 127 reads as 127.
std::optional<std::uint8_t> volume(std::string_view value);
// Hexadecimal without prefix, optional '+', within 32 bits.
std::optional<std::uint32_t> bit_set(std::string_view value);

// One line of a settings file that is neither blank nor a comment ('#' or
// ';' first): the line trimmed of white space, and when it holds a '=' the
// key before the first one (trimmed, ASCII lower case) and the value after
// it (trimmed).
struct Line {
    std::string_view text;
    bool has_value = false;
    std::string key;
    std::string_view value;
};

// The setting lines of a text, split at LF (a CR before it dropped), in order.
std::vector<Line> lines(std::string_view text);
} // namespace settings_value

enum class Volume : std::uint8_t { Master = 0, Music = 1, Effects = 2, Voices = 3 };

struct Settings {
    // Byte 0 master, 1 music, 2 effects, 3 voices; each 0..127.
    std::uint32_t volumes = 0x6e6e6e7f;
    // Bit n: music track n was copied into the data folder.
    std::uint32_t music_on_disk = 0;
    BugFixes fixes = BugFixes::all();
    bool restored_content = false;
    bool ui_ux = false;
    bool arrow_keys = true;
    bool background_run = true;
    HdOptions hd;
    bool subtitles = false;
    bool orvi3d_mode2 = false; // the original menu's second panorama mode
    Graphics graphics = Graphics::Original;
    bool fullscreen = false;

    std::uint8_t volume(Volume v) const { return static_cast<std::uint8_t>(volumes >> (8 * unsigned(v))); }
    void set_volume(Volume v, std::uint8_t value);

    Enhancements enhancements() const { return { fixes, restored_content, ui_ux, arrow_keys, background_run }; }
    void set_enhancements(Enhancements const& e);

    // Never fails: lines it cannot use are logged as warnings and skipped.
    static Settings parse(std::string_view text);
    // Every key under its comment; reads back to the same value.
    std::string to_text() const;

    // The store's "settings.ini"; none when the entry is missing, or is
    // there but cannot be read (told, see `kept_unreadable`).
    static std::optional<Settings> load(SaveStore const& store);
    // Writes "settings.ini" through the store; false (and a warning in the
    // log) when the store could not write it, or when the file there cannot
    // be read and is kept.
    static bool save(Settings const& settings, SaveStore& store);

    friend bool operator==(Settings const&, Settings const&) = default;
};

// True when the store's settings entry is there but cannot be read (a FIFO,
// a link to a device, a loop of links, far too long): it is the player's
// file, so it is told once a run with its file and reason, the defaults
// apply and nothing is written over it.
bool kept_unreadable(SaveStore const& store, std::string_view entry);

} // namespace quelvara_engine

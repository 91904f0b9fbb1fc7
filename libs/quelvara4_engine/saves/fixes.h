// The 3D edition's fix switches: behaviours players met as faults of the
// game, each mended unless its switch is turned off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara4_engine::fixes {

inline constexpr std::string_view kSkipFilmsKey = "fix_skip_films";

// What `Fixes::set` made of a line.
enum class SetOutcome : std::uint8_t {
    Unrecognised = 0, // the key is a switch, the value is not a switch word
    Set = 1,
    NotASwitch = 2, // the caller tries its own keys
};

struct Fixes {
    // Escape or Space ends a playing film, as its skip button does.
    bool skip_films = true;

    // Every switch off: the game as sold (--original).
    static Fixes original() { return Fixes { .skip_films = false }; }

    // Sets a switch from a settings line's key and value (trimmed, any
    // ASCII case; the value a switch word "1"/"on"/"yes"/"true" or
    // "0"/"off"/"no"/"false").
    SetOutcome set(std::string_view key, std::string_view value);
    // The switches' part of settings.ini: two comment lines and one
    // "{key} = {0|1}" line per switch, each ending in a line feed.
    std::string lines() const;
    // "Fixes { skip_films: true }".
    std::string describe() const;

    friend bool operator==(Fixes const&, Fixes const&) = default;
};

} // namespace quelvara4_engine::fixes

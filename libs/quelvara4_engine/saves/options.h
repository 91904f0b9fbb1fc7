// The 3D edition's own options file, options.xml, in the layout the game's
// releases read and write: volumes, help, look switches and debug values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::options {

using Bytes = std::string;

struct Resolution {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(Resolution const&, Resolution const&) = default;
};

struct ActivityTracking {
    std::int32_t value = 0;
    Bytes path;
    friend bool operator==(ActivityTracking const&, ActivityTracking const&) = default;
};

// The values of options.xml; absent elements keep these defaults.
struct Settings {
    // (channel name, volume) in the order first met; a channel not listed
    // plays at 1. The game's names are "sfx", "music", "dialog", "video".
    std::vector<std::pair<std::string, float>> volumes;
    bool permanent_help = true;
    bool inverse_look = false;
    bool compass_look = false;
    std::optional<Resolution> debug_resolution;
    std::optional<std::int32_t> debug_full_screen;
    Bytes debug_language;
    Bytes debug_platform;
    Bytes debug_part;
    Bytes debug_distributor;
    std::optional<ActivityTracking> activity_tracking;

    // Never fails: input that is not XML gives the defaults (and one
    // warning); values that are not numbers read as 0.
    static Settings read(std::span<const std::uint8_t> bytes);
    // The whole file, line feeds only.
    std::string write() const;

    // Sets the first entry of that name (byte for byte), else appends one.
    void set_volume(std::string_view channel, float value);
    // The channel's volume; 1 when it is not listed.
    float volume(std::string_view channel) const;

    friend bool operator==(Settings const&, Settings const&) = default;
};

// C's atoi, saturating at the 32-bit signed range: leading white space, an
// optional sign, decimal digits up to the first other character; 0 without
// digits.
std::int32_t atoi(std::string_view text);

// The leading decimal number of a text as C's atof reads it; 0 when the
// text does not begin with one.
double leading_number(std::string_view text);

} // namespace quelvara4_engine::options

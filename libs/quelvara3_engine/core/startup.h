// What a game-3 engine starts from: the game's configuration file with the
// install values and the fixes applied, and the installation's languages.
#pragma once

#include "quelvara3_data/cfg.h"
#include "quelvara3_engine/core/fixes.h"

#include <array>
#include <cstdint>
#include <string>

namespace quelvara3_data {
class Q3Files;
}

namespace quelvara3_engine::core {

struct Startup {
    quelvara3_data::cfg::Config config;
    std::string language;          // the install language
    std::string subtitle_language; // the install's subtitle language
    std::array<std::int32_t, 8> puzzles_2004 {}; // the 2004 edition's stored Puzzles line

    // Never fails: an absent configuration gives the defaults, with a warning.
    static Startup read_with(quelvara3_data::Q3Files const& files, Fixes const& fixes);

    // The configuration's language, invalid bytes replaced.
    std::string text_language() const;
};

} // namespace quelvara3_engine::core

// Game 3's fix switches: bytes read from "settings.ini", each on (the
// mended behaviour) or off (the game as sold), and what two of them do to
// the game's configuration.
#pragma once

#include "quelvara3_data/cfg.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara3_data {
class Q3Files;
}

namespace quelvara3_engine::core {

struct Fixes {
    std::uint8_t warpres_cd = 1;  // WarpRes 512 where the 1024 cubes cannot be
    std::uint8_t depth_32 = 1;    // 32-bit pixels when the file names none
    std::uint8_t smooth_turn = 1; // 2004 edition: the view between camera steps
    std::uint8_t cfg_name = 1;    // always "Quelvara3.cfg"
    // A load-list row loads its own save. The packed form has no byte left
    // for it: it is read from settings.ini only and is on in a packed form.
    std::uint8_t load_rows = 1;
    // 2004 edition: the 32-bit map blends its clip over the same rectangle
    // as the 16-bit one. Read from settings.ini only, like `load_rows`.
    std::uint8_t clip_blend_2004 = 1;
    // The chest of the land of the dead keeps the feathers' weights stored
    // in the script's flags instead of drawing new ones at every set-up.
    // Read from settings.ini only, like `load_rows`.
    std::uint8_t feather_weights = 1;
    // 2004 edition: a god of the shooter puzzle hit several times in one
    // frame stops at 0 energy (and counts as beaten). Read from
    // settings.ini only.
    std::uint8_t god_energy_floor = 1;
    // 2004 edition: a puzzle's sound (loaded once when the puzzle was built,
    // then dropped by the music tick as soon as it was not playing) is
    // loaded again when the puzzle plays it, instead of staying silent.
    // Read from settings.ini only.
    std::uint8_t puzzle_sounds_2004 = 1;
    // Two cube faces meet without an undrawn pixel between them where the
    // near plane cuts their shared edge. Read from settings.ini only.
    std::uint8_t cube_seams = 1;
    // A click on a passage that the camera already faces moves at once
    // (the game as sold waits for a turn that never runs, and the passage
    // stays dead to every click). Read from settings.ini only.
    std::uint8_t faced_passage = 1;

    // The settings.ini keys in file order, each with the switch it sets.
    struct Key {
        std::string_view name;
        std::uint8_t Fixes::*field;
    };
    static std::array<Key, 11> const KEYS;
    // The first keys, one byte each, make the packed form.
    static constexpr std::size_t kPackedKeys = 4;

    // `warpres_cd` in the lowest byte.
    static Fixes unpack(std::uint32_t packed);
    std::uint32_t packed() const;

    // Never fails: lines it does not understand are logged and skipped.
    static Fixes parse(std::string_view text);
    std::string to_text() const;

    // Applies `warpres_cd` and `depth_32` to a game-3 configuration.
    void apply(quelvara3_data::cfg::Config& config, quelvara3_data::Q3Files const& files) const;

    friend bool operator==(Fixes const&, Fixes const&) = default;
};

// All four on.
inline constexpr std::uint32_t kAllFixes = 0x01010101;
// What the 2004 edition is opened with: all but `depth_32`.
inline constexpr std::uint32_t kDefaultFixes = 0x01010001;

} // namespace quelvara3_engine::core

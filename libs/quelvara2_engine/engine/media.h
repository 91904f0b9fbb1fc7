// Game 2's music copies, please-wait pauses and disc requests: which music
// pieces count as copied to the drive (only counted: no file is ever copied
// or deleted), the pause whose length follows the size of the music copied,
// the input held back while it runs, and the disc the game asks for.
#pragma once

#include "quelvara2_data/files.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::engine {

// The store entry that lists the pieces counted as copied.
inline constexpr std::string_view kCopiesEntry = "music_copies.txt";

struct Media {
    std::set<std::string, std::less<>> copies; // "muzik00" … "muzik99", in byte order
    std::optional<std::pair<std::int32_t, std::int32_t>> held_pointer;
    std::uint32_t held_escapes = 0;
    std::pair<std::int32_t, std::int32_t> held_motion { 0, 0 }; // summed, saturating
    std::pair<std::int32_t, std::int32_t> held_moves { 0, 0 };  // summed, saturating
    std::optional<std::pair<bool, bool>> held_buttons;          // (left down, right down)
    std::uint32_t wait_frames = 0;                              // the pause lasts while not 0
    bool disc_asked = false;
    std::uint8_t asked_disc = 0;
    bool wait_page = false;

    // The pieces an installation copied to its "music/" folder (files of a
    // size other than 0), looked up in the installation alone.
    static Media from_install(quelvara2_data::Q2Files const& files);
    // Every piece counted as copied, so that nothing causes a pause.
    static Media all_made();

    // The "music_copies.txt" text: one name a line, each ended by a line feed.
    std::string copies_text() const;
    // The names of a "music_copies.txt" entry: lines trimmed, empty ones skipped.
    static std::set<std::string, std::less<>> parse_copies(std::span<const std::uint8_t> bytes);
};

// The music names a "LOADMUSIK" or "DELMUSIK" argument lists, in order
// ("3,15" gives muzik03 and muzik15). Each character other than a digit is
// logged; an item holding anything but ASCII letters and digits would name a
// file outside the music folder and is dropped.
std::vector<std::string> copy_names(std::string_view text);

// Please-wait frames of one copied file: two for each started 256 KiB.
std::uint32_t copy_frames(std::uint64_t size);

} // namespace quelvara2_engine::engine

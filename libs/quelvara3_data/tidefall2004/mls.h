// MLS music playlists of the 2004 edition of game 4 ("music/*.mls") and of
// game 5: the tracks a music slot plays, their volumes, fade times and
// repeat counts, and whether the list starts at a random track. Reading
// never fails: any bytes give a playlist, possibly an empty one.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

namespace quelvara3_data::tidefall2004_mls {

struct Track {
    std::vector<std::uint8_t> name; // the track's file name, bytes as written
    std::set<std::int32_t> mi;      // "mi" numbers (kept, not used by the 2004 player)
    std::set<std::int32_t> mo;      // "mo" numbers (kept, not used by the 2004 player)
    std::int32_t count = 1;         // plays before the list moves on; 999 = for ever
    std::int32_t vol = 50;          // volume in percent (100 in game 5's lists)
    std::int32_t tpsfi = 2000;      // fade-in in milliseconds; 0 = none
    std::int32_t tpsfo = 2000;      // fade-out in milliseconds; 0 = none
};

// The repeat count that loops a track for ever.
inline constexpr std::int32_t kForever = 999;

struct Playlist {
    std::vector<Track> tracks; // in file order
    bool rnd = false;          // start at a random track
    bool looped = false;       // game 5's "loop" word

    // The 2004 edition's reading.
    static Playlist parse(std::span<const std::uint8_t> bytes);
    // Game 5's reading: default volume 100, "rnd" or "loop" on the first line only.
    static Playlist parse_quelvara5(std::span<const std::uint8_t> bytes);
    static Playlist parse_with(std::span<const std::uint8_t> bytes, bool quelvara5);
};

} // namespace quelvara3_data::tidefall2004_mls

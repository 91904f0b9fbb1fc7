// Own copies of three film sound tracks: the game's films "cine019",
// "cine055" and "cine066" carry a track in another language than the game;
// the dialogue folder holds the same track in the game's language.
#pragma once

#include "quelvara2_data/files.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvara2_engine::film_tracks {

// The tracks that have a copy, in lower case.
inline constexpr std::string_view kOwnTracks[] = { "cine019.apc", "cine055.apc", "cine066.apc" };

// The copy from "datas_q2/apc/dial/" of one of those tracks (the name in any
// ASCII case, exactly 11 bytes), when it fits the film's track in
// "datas_q2/apc/": the same rate and channels, a length within one engine
// tick (rate / 15 samples) of the film's, and enough data for that length.
// None for any other name, a missing file or a copy that does not fit
// (logged as a warning).
std::optional<std::vector<std::uint8_t>> own_track(quelvara2_data::Q2Files const& files, std::string_view name);

} // namespace quelvara2_engine::film_tracks

// The scripts' music list commands ("loadmusik", "delmusik"): the list of
// tracks read from a command's text and what a list does to the set of
// tracks copied to the data folder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quelvara_engine::scripts {

// The 0-based track indexes listed at `pos` of `text`: numbers separated by
// one byte each, up to a 0, the text's end or a ')'. The advance after a
// number counts the digits of the index, so a track written 10 or 100 ends
// the list early, as in the original.
std::vector<std::uint8_t> con_music_list(std::string_view text, std::size_t pos);

// Loading marks the listed tracks (below 32, not the playing 1-based track
// `playing`, not yet marked) in `on_disk` and gives them to copy; deleting
// clears them and gives none.
std::vector<std::uint8_t> con_music_apply(bool load, std::vector<std::uint8_t> const& list, std::int32_t playing,
    std::uint32_t& on_disk, bool skip_playing);

// Loading a whole list or nothing: nothing when its first track is marked
// or playing.
std::vector<std::uint8_t> con_music_load_all_or_nothing(std::vector<std::uint8_t> const& list, std::int32_t playing,
    std::uint32_t& on_disk);

} // namespace quelvara_engine::scripts

// The frame animation of a place's sprite rows.
#pragma once

#include "quelvara_data/sprite_list.h"

#include <array>
#include <cstdint>
#include <span>

namespace quelvara_data::sprite_anim {

// One last-step tick per row position of a place.
using AnimSlots = std::array<std::uint32_t, 256>;

// Ticks (of 5 ms) between two frames of an animated row.
inline constexpr std::uint32_t kTicksPerFrame = 14;

// One animation tick of `place` at `tick`: every shown, animated row steps
// once its slot is 14 ticks old, looping (kind 2 hides at its end).
// `wsprframe` takes the frame of the place's row number `wsprframe_row`.
// With `id_limit`, rows of id 512 and above are still. Rows past the 256th
// of a place have no slot and stay still. True when anything changed.
bool animate_place_sprites(std::span<sprite_list::SpritePlaceEntry> rows, std::int16_t place,
    std::size_t wsprframe_row, std::uint32_t tick, AnimSlots& slots, std::int32_t& wsprframe, bool id_limit);

} // namespace quelvara_data::sprite_anim

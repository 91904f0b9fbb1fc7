// Sprites drawn into the frame picture by the interface: at a position or at
// the sprite's stored offset, or centred on a point, whole or blended by an
// opacity. The inventory, the full screens, the place hooks and the view
// frame's object in hand draw through these.
#pragma once

#include "quelvara3_data/spr.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quelvara3_engine::core::inventory {

// Draws sprite n of `bank` into the width × height picture: with its hot
// spot at (x, y), or at its stored offset when `x` is none. An opacity of 0
// or less draws nothing, 1 or more the sprite whole, anything between blends
// it at level trunc(opacity × 31). Nothing is drawn when the picture holds
// fewer than width × height pixels.
void aff_at(std::span<std::uint16_t> pixels, std::uint64_t width, std::uint64_t height, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::optional<std::int32_t> x, std::int32_t y);
void aff_at(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::optional<std::int32_t> x, std::int32_t y);

// The same with the sprite centred on (x, y): drawn at x − width / 2,
// y − height / 2 (integer halves); nothing when the sprite does not exist.
void aff_centre(std::span<std::uint16_t> pixels, std::uint64_t width, std::uint64_t height, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::int32_t x, std::int32_t y);
void aff_centre(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::int32_t x, std::int32_t y);

// The whole picture as a drawing target, clipped to it (sides saturated to
// the clip's 32-bit range). Empty when the pixels are too few.
template<class P>
quelvara3_data::spr::BlitTarget<P> whole(std::span<P> pixels, std::uint64_t width, std::uint64_t height);

extern template quelvara3_data::spr::BlitTarget<std::uint16_t> whole(std::span<std::uint16_t>, std::uint64_t, std::uint64_t);
extern template quelvara3_data::spr::BlitTarget<std::uint32_t> whole(std::span<std::uint32_t>, std::uint64_t, std::uint64_t);

} // namespace quelvara3_engine::core::inventory

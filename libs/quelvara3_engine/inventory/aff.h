// Sprites drawn with an opacity into a 16-bit or 32-bit frame, each drawing
// answered by a record of what was asked and what was done: the inventory
// bar, the subject grid, the full screens and the place hooks of game 3 and
// of the 2004 edition draw their interface sprites through these.
#pragma once

#include "quelvara3_data/spr.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace quelvara3_engine::inventory {

// The x of a record whose caller gave no position.
inline constexpr std::int32_t kNoX = std::numeric_limits<std::int32_t>::min();

// One sprite drawing.
struct Aff {
    enum class Drawing : std::uint8_t {
        Copied = 0,     // opacity 1 or more (also when the depth refused the bank)
        Blended = 1,    // at `level` of 31
        Nothing = 2,    // opacity 0 or less
        Unplaced = 255, // `aff_centre` without such a sprite: no other field set
    };
    std::string_view bank {}; // the caller's name of the bank, for traces
    std::uint64_t sprite = 0;
    std::int32_t x = 0;      // top-left where drawn; kNoX when `aff_at` had no x
    std::int32_t y = 0;
    float opacity = 0.0f;
    Drawing drawing = Drawing::Nothing;
    std::uint8_t level = 0;  // Blended: 0 to 31
    friend bool operator==(Aff const&, Aff const&) = default;
};

// Sprite n of `bank` with its top-left at (x, y): opacity 0 or less draws
// nothing, 1 or more copies it (only a bank of the frame's depth that holds
// no cube faces), anything between blends it at level trunc(opacity × 31).
// A frame of fewer than width × height pixels is not touched.
template<class P>
Aff aff(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::int32_t x, std::int32_t y);

// The same at (x, y) when x is given; without x a copied sprite goes to the
// position stored in its header (or nowhere when it has none), and a blended
// one is placed by the bank's own rule.
template<class P>
Aff aff_at(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name, quelvara3_data::spr::Bank const& bank,
    std::uint32_t n, float opacity, std::optional<std::int32_t> x, std::int32_t y);

// The sprite centred on (cx, cy): its top-left at (cx − w/2, cy − h/2) with
// integer halves. `Unplaced` when the bank lacks the sprite or the opacity is
// 0 or less.
template<class P>
Aff aff_centre(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::string_view name,
    quelvara3_data::spr::Bank const& bank, std::uint32_t n, float opacity, std::int32_t cx, std::int32_t cy);

extern template Aff aff(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view, quelvara3_data::spr::Bank const&,
    std::uint32_t, float, std::int32_t, std::int32_t);
extern template Aff aff(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view, quelvara3_data::spr::Bank const&,
    std::uint32_t, float, std::int32_t, std::int32_t);
extern template Aff aff_at(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view, quelvara3_data::spr::Bank const&,
    std::uint32_t, float, std::optional<std::int32_t>, std::int32_t);
extern template Aff aff_at(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view, quelvara3_data::spr::Bank const&,
    std::uint32_t, float, std::optional<std::int32_t>, std::int32_t);
extern template Aff aff_centre(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::string_view,
    quelvara3_data::spr::Bank const&, std::uint32_t, float, std::int32_t, std::int32_t);
extern template Aff aff_centre(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::string_view,
    quelvara3_data::spr::Bank const&, std::uint32_t, float, std::int32_t, std::int32_t);

} // namespace quelvara3_engine::inventory

// The puzzles' shared drawing: a sprite of a bank into the puzzle picture,
// traced, and the opaque-pixel test the puzzles' buttons are clicked with.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara3_engine::puzzles2004 {

// Draws sprite n of `bank` into the host's picture: top-left at (x, y), or
// at the offset stored in the sprite (else (0, y)) when x is absent. Opacity
// 0 or less draws nothing, 1 or more plainly, between blended at level
// int(opacity x 31). No bank: nothing, not even the trace line
// "aff {name} {n} {x} {y} {opacity}" written while the host traces.
void aff(Host& host, std::string_view name, BankRef const& bank, std::uint32_t n, std::optional<std::int32_t> x, std::int32_t y,
    float opacity);

// Whether sprite n of `bank` drawn at (x, y) (at its stored offset when x is
// absent) has a drawn pixel at (px, py); false without a bank.
bool opaque(BankRef const& bank, std::uint32_t n, std::optional<std::int32_t> x, std::int32_t y, std::int32_t px, std::int32_t py);

} // namespace quelvara3_engine::puzzles2004

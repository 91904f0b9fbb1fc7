// What the meta and hexagon boards share: a piece's footprint on the class
// map, the class counts of a footprint, the drop offsets and the refusal
// cursor.
#pragma once

#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quelvara_engine::puzzle {

// The class value that marks the outside of a board.
inline constexpr std::uint8_t kOutside = 31;

// The map positions that sprite n of the coverages covers drawn at (x, y).
std::vector<std::size_t> cells(std::vector<Coverage> const& coverages, std::int32_t n, std::int32_t x, std::int32_t y);

// Counts of each class value (the low five bits) under a footprint, in
// sixteen-bit counters.
std::array<std::uint16_t, 32> class_counts(ByteVec const& map, std::vector<std::size_t> const& footprint);
// The class with the highest count, the lowest on a tie.
std::int16_t most_frequent(std::array<std::uint16_t, 32> const& counts);

// Where a dropped piece is tried, in order.
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 17> kDropOffsets { {
    { 0, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 1, 0 }, { -1, 1 }, { -1, -1 }, { 1, 1 }, { 1, -1 }, { -2, 0 },
    { 2, 0 }, { 0, 2 }, { 0, -2 }, { -2, 2 }, { 2, -2 }, { 2, 2 }, { -2, -2 },
} };

// The class map byte at the pointer, (x + 640 y) mod 307,200.
std::uint8_t class_at(ByteVec const& map, std::int32_t x, std::int32_t y);

// Starts the refusal cursor unless its frame counter is 2; true when it started.
bool start_refusal(Refusal& refusal);
// One frame of the refusal cursor while its phase is above 1: the pointer
// sprite to draw, none when it shows nothing this frame.
std::optional<std::int16_t> refusal_frame(Refusal& refusal);

} // namespace quelvara_engine::puzzle

// The puzzle runner: decides whether a puzzle may start, plays it and
// reports its result to the scripts ("finpuzzle") and to the observers.
#pragma once

#include <cstdint>
#include <optional>

namespace quelvara_engine::puzzle {

inline constexpr std::uint32_t kLastPuzzle = 16;

// Whether puzzle `id` plays with `object` in hand: none when it plays, else
// the result to report without playing. Id 15 (the crab race) empties the hand.
std::optional<std::int32_t> check(std::uint32_t id, std::int32_t& object);

// Whether the sound slots are stopped after puzzle `id` ended with `result`.
bool stops_sounds_after(std::uint32_t id, std::int32_t result);

} // namespace quelvara_engine::puzzle

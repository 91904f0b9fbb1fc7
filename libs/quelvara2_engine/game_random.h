// The games' own random generator (games 2 and 3): one 32-bit state per user
// (music choice, place sounds, the heads' blinking and idle moves).
#pragma once

#include <cstdint>

namespace quelvara2_engine {

// Advances the state and gives the draw, 0..32767.
inline std::uint32_t next_random(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

} // namespace quelvara2_engine

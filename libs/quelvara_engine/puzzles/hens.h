// The hens puzzle (id 1): hens carried onto the perches of a swinging frame
// until a chain of exact loads makes hen 1 lay four eggs.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>

namespace quelvara_engine::puzzle {

struct Hen {
    std::int16_t perch = 0; // 0 straw, 1-15 a perch, 128 + k falling
    std::int16_t weight = 0;
    std::int16_t straw_x = 0;
    std::int16_t straw_y = 0;
    std::int16_t swing = 0;
};

class HensGame {
public:
    HensGame();

    bool can_drop(std::size_t hen, std::int16_t perch) const;
    void propagate(std::size_t from);
    // Sets the swings from hen 9; gives hen 1's swing.
    std::int16_t spread();
    static bool in_corner(std::int32_t x, std::int32_t y);

    std::array<Hen, 10> hens;
    std::array<EggRecord, 4> eggs;
    std::int16_t held = 0;
    std::int16_t lay_count = 0;
    std::int16_t eggs_laid = 0;
    bool leave = false;
};

} // namespace quelvara_engine::puzzle

// What the game-1 engine keeps for its puzzles between runs: the puzzle
// seed, the shared random word, the refusal cursor, the hand, the pointer
// hand-over and the small records of the puzzles that remember a visit.
#pragma once

#include "quelvara_engine/puzzles/rat_rules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace quelvara_engine::puzzle {

// The refused-click cursor (the pointer sprites 0 to 4 for 27 frames).
struct Refusal {
    std::uint16_t phase = 0;
    std::uint16_t frame = 0;
    std::uint16_t step = 0;
};

// The waving hand cursor of the throne, rotating pieces and hexagon puzzles.
struct Hand {
    std::int16_t count = 0;
    std::int16_t frame = 0;
    std::int16_t step = 0;
};

// The eclipse's two self-turning discs.
struct EclipseMemory {
    bool kept = false;
    std::int16_t frame0 = 0;
    std::int16_t frame1 = 0;
};

// A crab of the crab race, as the engine keeps it between matches.
struct CrabRecord {
    std::int16_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t direction = 0;
    std::int16_t frame = 0;
    std::int16_t steps = 0;
    std::int16_t turn_after = 0;
    std::int16_t turn_reset = 0;
};

// A piece of the meta board as the engine keeps it: base, zone, variant,
// x, y and two numbers carried along.
struct MetaPieceRecord {
    std::int16_t base = 0;
    std::int16_t zone = 0;
    std::int16_t variant = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t extra1 = 0;
    std::int16_t extra2 = 0;
};

struct MetaMemory {
    std::int32_t grab_x = 0;
    std::int32_t grab_y = 0;
    std::array<MetaPieceRecord, 7> pieces {};
    std::int16_t count = 0;
    std::int16_t picture = 0;
};

// An egg of the hens puzzle.
struct EggRecord {
    std::int16_t shown = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// A snake of the snakes puzzle: the directions of its segments from its
// start hole (0 up, 1 left, 2 right, 3 down), its start and its head.
struct SnakeRecord {
    std::array<std::uint8_t, 200> path {};
    std::int32_t active = 0;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::int32_t head_x = 0;
    std::int32_t head_y = 0;
    std::uint8_t length = 0;
    std::uint8_t id = 0;
    friend bool operator==(SnakeRecord const&, SnakeRecord const&) = default;
};

struct Memory {
    // Set at every puzzle start that is not refused.
    std::uint16_t seed = 0;
    // The engine's random word (rat squeaks, crab commentary, ogre queen).
    std::uint32_t random_word = 1;
    Refusal refusal;
    Hand hand;
    // Where the pointer goes when the scene comes back.
    std::optional<std::pair<std::int32_t, std::int32_t>> pointer_after;
    EclipseMemory eclipse;
    // The rat maze's state, kept from one play to the next.
    std::optional<RatRules> rat;
    std::optional<std::array<CrabRecord, 2>> crab;
    // The four snakes, once the snakes puzzle has been left once.
    std::optional<std::array<SnakeRecord, 4>> snakes;
    std::optional<MetaMemory> meta;
    std::optional<std::array<EggRecord, 4>> hens;
    // The ogre board's last path: three columns, then three rows.
    std::array<std::int32_t, 6> ogre {};

    // One draw of the random word: 0 to 32,767.
    std::int32_t draw()
    {
        random_word = random_word * 1103515245u + 12345u;
        return static_cast<std::int32_t>((random_word >> 16) & 32767u);
    }
    // The puzzle seed advanced in place (x 52,177 + 1, mod 65,536).
    std::uint16_t advance_seed()
    {
        seed = static_cast<std::uint16_t>(seed * 52177u + 1u);
        return seed;
    }
};

} // namespace quelvara_engine::puzzle

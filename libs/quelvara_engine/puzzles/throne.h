// The throne puzzle (id 5): four push buttons turn four symbols; touching the
// seat with every symbol at its first position solves it.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>

namespace quelvara_engine::puzzle {

// What the throne draws with.
class ThroneIo {
public:
    virtual ~ThroneIo() = default;
    // Bank 'C' the engine's pointer sprites, any other "PUZTRONE.SPR".
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    virtual void draw_background() = 0;
};

// Whether a point lies beside the playing area (where a click leaves).
bool throne_outside(std::int32_t x, std::int32_t y);

class ThroneGame {
public:
    struct Element {
        std::int16_t base;
        std::int16_t count;
        std::int16_t start;
        std::int16_t position;
        std::int16_t x;
        std::int16_t y;
    };
    // Click results; 0 to 3 are also the numbers of the sounds they play.
    enum Click : std::int32_t { kNothing = -1, kButton = 0, kSeat = 1, kWave = 2 };
    enum Status : std::int32_t { kPlaying = 0, kWon = 1, kLeave = 2 };

    // Every element at its start position, with the engine's hand.
    explicit ThroneGame(Hand hand = {});

    std::int32_t click(std::int32_t x, std::int32_t y);
    // One frame of the press animation.
    void update();
    // The background, the nine elements and the cursor at (x, y).
    void render(ThroneIo& io, std::int32_t x, std::int32_t y);
    void draw_cursor(ThroneIo& io, std::int32_t x, std::int32_t y);

    std::array<Element, 9> elements;
    std::int32_t timer = 0;
    std::int32_t active = 0;
    std::int32_t status = kPlaying;
    Hand hand;

private:
    std::int32_t wave();
};

} // namespace quelvara_engine::puzzle

// The sliding tiles (ids 6, 7 and 14): three boards of nine tiles in a 3x3
// grid, opened by taking one tile out with object 322 in hand.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quelvara_engine::puzzle {

// What a sliding-tile board asks of its host.
class TaquinIo {
public:
    virtual ~TaquinIo() = default;
    // n 0 to 3: "TAK1" to "TAK4"; other n nothing.
    virtual void play_sound(std::int32_t n) = 0;
    // Bank 'C': the engine's pointer sprites; any other: the board's sheet.
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) = 0;
    virtual void draw_background() = 0;
};

// The edge of the board's panel: a click beyond it leaves.
bool taquin_outside(std::int32_t x, std::int32_t y);

class TaquinGame {
public:
    enum Outcome : std::int32_t { kRunning = 0, kSolved = 1, kLeft = 2 };
    static constexpr std::int32_t kGapObject = 322;
    static constexpr std::int32_t kNoCell = 99;
    static constexpr std::array<std::int16_t, 9> kStart { 8, 1, 4, 6, 2, 3, 7, 9, 5 };

    // Board 1, 2 or 3 from the puzzle id (6, 7, 14).
    static std::int32_t board_of(std::uint32_t id);

    explicit TaquinGame(std::uint32_t id);

    void handle_click(TaquinIo& io);
    // The board, with sprite k (when above 0) over cell 6.
    void draw(TaquinIo& io, std::int32_t k);
    void draw_cursor(TaquinIo& io);
    // The highest cell holding the gap, none without a gap.
    std::optional<std::size_t> gap() const;
    bool solved() const;

    std::int32_t object = 0;
    bool with_object = false;
    std::int32_t outcome = kRunning;
    std::uint32_t id = 6;
    std::int32_t board = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    std::array<std::int16_t, 9> cells = kStart;
    std::array<std::int16_t, 9> xs {};
    std::array<std::int16_t, 9> ys {};
    std::int32_t moving = kNoCell;
    std::int16_t slide_x = 0;
    std::int16_t slide_y = 0;
    Refusal refusal;

private:
    void refuse(TaquinIo& io);
};

} // namespace quelvara_engine::puzzle

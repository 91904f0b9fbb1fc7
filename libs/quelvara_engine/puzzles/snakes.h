// The snakes puzzle (id 8): four coils laid on free holes of a maze send
// their snakes in from the paired holes; clicks then steer the nearest snake
// node by node until every head lies on its own target hole.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara_engine::puzzle {

// The path map: one byte a screen pixel, row after row.
using SnakesMap = std::vector<std::uint8_t>;

// The path map from the bytes of "CHEMIN00.PCX" (run-length coded after a
// 128-byte header); none when they end before 307,200 pixels.
std::optional<SnakesMap> decode_snakes_map(std::span<const std::uint8_t> bytes);

// A click in the side bands leaves the puzzle.
bool snakes_at_edge(std::int32_t x);

// What the snakes draw with.
class SnakesIo {
public:
    virtual ~SnakesIo() = default;
    // Bank 'C' the engine's pointer sprites, any other "SERPNEW.SPR".
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    virtual void draw_background() = 0;
};

class SnakesGame {
public:
    enum Direction : std::uint8_t { kUp = 0, kLeft = 1, kRight = 2, kDown = 3 };
    enum Outcome : std::int32_t { kPlaying = 0, kLeaving = 1, kWon = 255 };
    // The sounds a click gives: 1 a coil picked up, 2 a coil laid, 3 a move.
    enum Sound : std::int32_t { kNoSound = 0, kPicked = 1, kLaid = 2, kMoved = 3 };

    struct Hole {
        std::int32_t x;
        std::int32_t y;
        std::uint8_t taken;
        std::uint8_t pair;
        std::uint8_t out;
    };
    struct Coil {
        std::int32_t x;
        std::int32_t y;
        std::uint8_t laid;
    };
    struct Draw {
        std::int16_t x;
        std::int16_t y;
        std::int32_t sprite;
        friend bool operator==(Draw, Draw) = default;
    };
    struct Point {
        std::int32_t x;
        std::int32_t y;
        friend bool operator==(Point, Point) = default;
    };

    SnakesGame(SnakesMap map, std::array<SnakeRecord, 4> const& snakes);

    bool all_placed() const;
    std::int32_t place(std::int32_t x, std::int32_t y);
    std::int32_t steer(std::int32_t x, std::int32_t y);
    std::int32_t move_snake(std::size_t k, std::uint8_t direction);
    bool on_a_path(std::int32_t x, std::int32_t y) const;
    // Moves a carried coil to the pointer and runs the win test; true when
    // the puzzle was solved now.
    bool frame(std::int32_t x, std::int32_t y);
    void draw_snake(std::size_t k, std::vector<Draw>& out) const;
    std::vector<Draw> draws() const;
    std::vector<Draw> draws_win(bool coils) const;

    // The map's value at (x, y); none outside it.
    std::optional<std::uint8_t> at(std::int32_t x, std::int32_t y) const;
    // From (x, y) one pixel in `direction`, then on along path pixels: the
    // node where the walk stops.
    Point walk(Point from, std::uint8_t direction) const;
    // The segments' end points of snake k, from its start.
    std::vector<Point> nodes(SnakeRecord const& snake) const;

    std::array<Hole, 8> holes;
    std::array<Coil, 4> coils;
    std::array<SnakeRecord, 4> snakes;
    std::int32_t carried = 0; // 0 none, else the snake number + 1
    std::int32_t outcome = kPlaying;
    bool fix = false; // the first visit's false win is mended

private:
    SnakesMap m_map;
};

} // namespace quelvara_engine::puzzle

// The ogre board (id 2): the player's piece hunts an invisible queen on a
// 7x7 board while two ogres close in after every move.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quelvara_engine::puzzle {

// What the ogre board asks of its host.
class OgreIo {
public:
    virtual ~OgreIo() = default;
    // n 1 to 6: "CYCLO1" to "CYCLO6"; other n nothing.
    virtual void play_sound(std::int32_t n) = 0;
    // Bank 'C': the engine's pointer sprites; any other: "PUZCYCLO.SPR".
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    virtual void draw_background() = 0;
};

// A cell's column (x) or row (y) under a pointer coordinate, 99 off the board.
std::int32_t cell_column(std::int32_t x);
std::int32_t cell_row(std::int32_t y);
// A click in a leaving band (x compared without sign).
bool abort_click(std::int32_t x);

// How often and how long the queen shows herself, by game build.
struct Reveal {
    std::uint8_t count = 3;
    std::uint16_t delay = 200; // ticks of 5 ms
};
Reveal reveal_for(std::string_view build_id);

struct OgrePiece {
    std::int32_t shown = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
};

// The board and its rules.
class OgreRules {
public:
    static constexpr std::size_t kPlayer = 0;
    static constexpr std::size_t kQueen = 1;

    // The cells a path mark stands on, as (column, row).
    std::pair<std::int32_t, std::int32_t> mark(std::size_t k) const { return { marks[k], marks[3 + k] }; }

    void build_move_mask(std::int32_t x, std::int32_t y);
    bool drop(std::int32_t x, std::int32_t y);
    bool queen_caught() const;
    // The step of ogre `k` (2 or 3) toward the player's piece.
    std::pair<std::int32_t, std::int32_t> ogre_step(std::size_t k) const;
    // The queen's diagonal move away from the path just walked.
    void move_queen(Memory& memory);
    bool ogre_on(std::int32_t column, std::int32_t row) const;

    std::array<std::uint8_t, 64> cells {};
    std::array<OgrePiece, 4> pieces {};
    // Start, middle and end cell of the last move: three columns, three rows.
    std::array<std::int32_t, 6> marks { -1, -1, -1, -1, -1, -1 };
    std::array<std::uint8_t, 49> mask {};
    std::int32_t moves = 2;
};

class OgreGame {
public:
    enum State : std::int32_t { kPlaying = 0, kLeft = 1, kCaught = 2, kQueenCaught = 255 };

    // The start: the queen's cell is drawn from the puzzle seed, which advances.
    explicit OgreGame(Memory& memory);

    void draw_board(OgreIo& io, bool dragging);
    // The pieces over the board; `sliding` (2 or 3) is left out.
    void draw_pieces(OgreIo& io, std::size_t sliding = 4);
    void draw_marker(OgreIo& io, std::int32_t column, std::int32_t row, bool light);
    // The carried piece or the pointer; gives the pointer's new position
    // when the carried piece was clamped into the board's frame.
    std::optional<std::pair<std::int32_t, std::int32_t>> draw_cursor(OgreIo& io);
    // Whether the pointer is on the player's piece.
    bool on_player() const;

    OgreRules rules;
    std::int32_t drag_x = 0;
    std::int32_t drag_y = 0;
    std::int32_t state = kPlaying;
    std::int32_t x = 0;
    std::int32_t y = 0;
    Reveal reveal;
    bool dragging = false;
    bool clicked = false;
};

} // namespace quelvara_engine::puzzle

// The meta boards (ids 9 to 12): one board of four areas and up to seven
// pieces that the player picks up, turns and lays down, in four levels.
#pragma once

#include "quelvara_engine/puzzles/board.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quelvara_engine::puzzle {

class MetaGame : public PieceBoard<7> {
public:
    MetaGame(ByteVec map, std::vector<Coverage> coverages, std::int32_t level);

    bool place_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool drop_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool won() const;
    // Lays the level out and turns the board to the side seen from `place`.
    void set_up(MetaIo& io, std::uint32_t place);
    void left_click(MetaIo& io);
    // One frame's right button (the press flag, the repeat counter).
    void right_button(MetaIo& io);
    void turn_board(MetaIo& io, bool next);

    std::array<std::int16_t, 7> extras1 {};
    std::array<std::int16_t, 7> extras2 {};
    std::int32_t level = 1;
    std::int16_t count = 0;
    std::int16_t picture = 0;
    bool object_used = false;
};

} // namespace quelvara_engine::puzzle

// The hexagon board (id 13): three pieces in six orientations, dragged onto
// a board and turned until they lie in order inside a rectangle.
#pragma once

#include "quelvara_engine/puzzles/board.h"
#include "quelvara_engine/puzzles/meta.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quelvara_engine::puzzle {

class HexaGame {
public:
    static constexpr std::int32_t kSolved = 1;
    static constexpr std::int32_t kLeft = 2;
    static constexpr std::int32_t kPiecesObject = 402;

    HexaGame(ByteVec map, std::vector<Coverage> coverages);

    bool place_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool drop_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool won() const;
    void set_up();
    void left_click(MetaIo& io);
    void right_button(MetaIo& io);
    void draw(MetaIo& io);
    void draw_cursor(MetaIo& io);
    void reset_map() { work = loaded; }

    ByteVec loaded;
    ByteVec work;
    std::vector<Coverage> coverages;
    std::array<BoardPiece, 3> pieces;
    std::int32_t held = 0;
    std::int32_t grab_x = 0;
    std::int32_t grab_y = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    bool right = false;
    std::int32_t repeat = 0;
    std::int32_t object = 0;
    std::int32_t state = 0; // "flagtemp6": 1 the pieces were brought, 2 laid out
    std::int32_t outcome = 0;
    Refusal refusal;
    bool fix = false;

private:
    void refuse(MetaIo& io);
};

} // namespace quelvara_engine::puzzle

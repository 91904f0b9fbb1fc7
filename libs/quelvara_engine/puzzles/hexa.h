// The hexagon board (id 13): three pieces in six orientations, dragged onto
// a board and turned until they lie in order inside a rectangle.
#pragma once

#include "quelvara_engine/puzzles/board.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quelvara_engine::puzzle {

class HexaGame : public PieceBoard<3> {
public:
    static constexpr std::int32_t kPiecesObject = 402;

    HexaGame(ByteVec map, std::vector<Coverage> coverages);

    bool place_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool drop_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool won() const;
    void set_up();
    void left_click(MetaIo& io);
    void right_button(MetaIo& io);

    std::int32_t state = 0; // "flagtemp6": 1 the pieces were brought, 2 laid out
    bool fix = false;
};

} // namespace quelvara_engine::puzzle

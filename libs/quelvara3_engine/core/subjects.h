// The grid of conversation subjects shown before a dialogue: one icon a
// subject the script gave the character, in columns of four from top to
// bottom, the columns left to right; where each icon goes, and which
// subject lies under the pointer.
#pragma once

#include "quelvara2_engine/script/subjects.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quelvara3_engine::subjects {

using quelvara2_engine::script::subjects::Subject;
using quelvara2_engine::script::subjects::SubjectTable;

// One placed icon.
struct Cell {
    std::int32_t frame_x = 0; // the cell's frame sprite is centred here
    std::int32_t frame_y = 0;
    std::int32_t id = 0;      // the subject, and the icon's sprite in the subjects bank
    std::int32_t icon_x = 0;  // the icon is centred here
    std::int32_t icon_y = 0;
    float alpha = 1.0f;       // 0.5 for a subject not yet offered
    friend bool operator==(Cell const&, Cell const&) = default;
};

// The "no subject" answer of a pick.
inline constexpr std::int32_t kNone = -2;

struct Layout {
    std::int32_t x0 = 450;           // left edge of the grid
    std::int32_t y0 = 160;           // top of the grid for five or more icons
    std::int32_t cell_w = 64;
    std::int32_t cell_h = 64;
    std::uint32_t frame_sprite = 41; // the interface bank's frame of a cell
    bool count_columns = false;      // the column rule of `pick`
    // The game as sold picks past the list on the right and bottom edges
    // and misses the icons `count_columns` leaves out; on, the pick answers
    // for exactly the icons drawn.
    bool pick_drawn = true;

    // The grid of game 3 or of the 2004 edition at a view width; game 3
    // counts columns only in the edition variant 0.
    static Layout for_view(bool edition2004, std::uint64_t width, std::uint8_t variant);

    // The character's subjects placed, in order.
    std::vector<Cell> cells(std::span<const Subject> subjects) const;
    // The subject under (x, y) among the character's, or kNone.
    std::int32_t pick(SubjectTable const& table, std::uint32_t character, std::int32_t x, std::int32_t y) const;

    friend bool operator==(Layout const&, Layout const&) = default;
};

} // namespace quelvara3_engine::subjects

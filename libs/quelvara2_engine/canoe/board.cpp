// The canoe board: the square under the pointer, picking up, laying,
// swapping and turning tiles with their waypoints, and the load's scramble.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_engine/camera/precision.h"

#include <utility>

namespace quelvara2_engine::canoe {

namespace {

using camera::Fpu;

constexpr std::int32_t kStartSquare = 8;
// The last tile index, outside the groups of four orientations, so it must not go through
// quarter().
constexpr std::int32_t kStartTile = 32;

// A quarter turn: orientation D goes back to A.
std::int32_t quarter(std::int32_t tile) { return tile % 4 == 3 ? tile - 3 : tile + 1; }

// The offset (16, 54) is the difference between the constants of under_pointer and on_square. With
// the pointer on this point, a held tile is drawn exactly where it lay.
std::array<std::int32_t, 2> pickup_of(Square const& s) { return { s.anchor_x + 16, s.anchor_y + 54 }; }

} // namespace

std::int32_t Canoe::square_at(std::int32_t x, std::int32_t y) const
{
    // Which side of the line through p1 and p2 the point lies on.
    auto side = [&](std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
        // Cross product of the two vectors from the point to the line's ends. For the lines below,
        // a positive row test means the point is below the line, and a positive column test means
        // it is to the left.
        return static_cast<std::int64_t>(x1 - x) * (y2 - y) - static_cast<std::int64_t>(x2 - x) * (y1 - y);
    };
    if (side(270, 86, 633, 224) <= 0)
        return -1;
    std::int32_t row;
    // A point on a dividing line belongs to the upper row, but to the right-hand column in the
    // tests below. Point (318, 250) passes the first row line, stops at the second and lies left
    // of the second column line: row 1, column 1, square 4.
    if (side(181, 149, 544, 287) <= 0)
        row = 0;
    else if (side(92, 212, 455, 350) <= 0)
        row = 1;
    else if (side(3, 275, 366, 413) <= 0)
        row = 2;
    else
        return -1;
    if (side(270, 86, 3, 275) > 0)
        return -1;
    std::int32_t col;
    if (side(391, 132, 124, 321) > 0)
        col = 0;
    else if (side(512, 178, 245, 367) > 0)
        col = 1;
    else if (side(633, 224, 366, 413) > 0)
        col = 2;
    else
        return -1;
    return 3 * row + col;
}

void Canoe::reset_run()
{
    scene = 0;
    running = false;
    path_pos = 0;
    if (!scenes.empty())
        scenes[0].frame = 1.0;
    in_order = passed = 0;
    all_in_order = false;
    stone_shown.fill(1);
    place_hero();
}

void Canoe::left_click()
{
    std::int32_t const h = hovered;
    // Only the tile needs restoring: its waypoints and piece number stay with the source square
    // while it is in hand. Turns made in the hand are kept.
    auto put_back = [&] {
        if (held_tile == -1)
            return;
        squares[static_cast<std::size_t>(source_square)].tile = held_tile;
        held_tile = -1;
        make_board_depth();
    };
    if (h < 0 || h >= static_cast<std::int32_t>(kSquares)) {
        put_back();
        return;
    }
    if (h == kStartSquare) {
        // A held tile goes back first, so the run starts on a full board.
        put_back();
        reset_run();
        running = true;
        return;
    }
    Square& square = squares[static_cast<std::size_t>(h)];
    if (held_tile == -1) {
        if (square.tile == -1) {
            holding = 0;
            return;
        }
        reset_run();
        source_square = h;
        held_tile = square.tile;
        square.tile = -1;
        pickup_point = pickup_of(square);
        holding = 1;
        held_sprite = held_tile;
        return;
    }
    reset_run();
    // Picking up is what empties a square, so an empty one here is the source itself and no
    // waypoints have to move.
    if (square.tile == -1) {
        square.tile = held_tile;
    } else {
        std::int32_t const taken = square.tile;
        square.tile = held_tile;
        auto const from = static_cast<std::size_t>(source_square);
        // Must come before the pieces are swapped, since move_waypoints finds each tile's
        // waypoints by the piece its square still holds. Swapped first, both sets would move the
        // wrong way.
        move_waypoints(static_cast<std::size_t>(h), from);
        std::swap(square.piece, squares[from].piece);
        pickup_point = pickup_of(squares[from]);
        squares[from].tile = taken;
    }
    held_tile = -1;
    make_board_depth();
    holding = 0;
    held_sprite = -1;
}

void Canoe::right_click()
{
    if (held_tile == kStartTile)
        return;
    if (held_tile == -1) {
        if (hovered < 0 || hovered >= static_cast<std::int32_t>(kSquares) || hovered == kStartSquare)
            return;
        reset_run();
        Square& square = squares[static_cast<std::size_t>(hovered)];
        square.tile = quarter(square.tile);
        turn_waypoints(static_cast<std::size_t>(hovered));
        make_board_depth();
        return;
    }
    reset_run();
    held_tile = quarter(held_tile);
    holding = 1;
    held_sprite = held_tile;
    // The waypoints still lie on the source square while the tile is in hand, so they turn about
    // that square's centre.
    turn_waypoints(static_cast<std::size_t>(source_square));
}

void Canoe::move_waypoints(std::size_t a, std::size_t b)
{
    if (a == b)
        return;
    Fpu const f(fpu());
    Square const& sa = squares[a];
    Square const& sb = squares[b];
    // Scene y falls as the row number rises, hence the reversed row difference. From column 0, row
    // 0 to column 2, row 1 the shift is about (+198.3, −99.2); the other piece gets the opposite
    // shift.
    double const dx = ortho::single(fpu(), f.mul(static_cast<double>(sb.col - sa.col), 99.16676330566406));
    double const dy = ortho::single(fpu(), f.mul(static_cast<double>(sa.row - sb.row), 99.16638946533203));
    // The second character of a waypoint's name is its piece plus one: piece 0 owns the names with
    // '1' there.
    auto const da = static_cast<std::uint8_t>('1' + sa.piece), db = static_cast<std::uint8_t>('1' + sb.piece);
    for (auto& w : path) {
        if (w.name[1] == da) {
            w.x = f.narrow(f.add(w.x, dx));
            w.y = f.narrow(f.add(w.y, dy));
        } else if (w.name[1] == db) {
            w.x = f.narrow(f.sub(w.x, dx));
            w.y = f.narrow(f.sub(w.y, dy));
        }
    }
    rebuild();
}

void Canoe::turn_waypoints(std::size_t a)
{
    Fpu const f(fpu());
    ortho::Matrix const r = ortho::axis_angle_matrix(fpu(), { 0, 0, 1 }, 1.5707963705062866);
    auto const& place = square_places()[a];
    double const cx = place.centre_x, cy = place.centre_y;
    auto const digit = static_cast<std::uint8_t>('1' + squares[a].piece);
    for (auto& w : path) {
        if (w.name[1] != digit)
            continue;
        // The vector runs from the waypoint to the centre, so adding the result to the centre
        // turns the waypoint by the matrix's quarter turn plus a half turn, which is a quarter
        // turn the other way. z is left as it was.
        ortho::Vec const v { ortho::single(fpu(), f.sub(cx, w.x)), ortho::single(fpu(), f.sub(cy, w.y)),
            ortho::single(fpu(), f.sub(kBoardZ, w.z)) };
        ortho::Vec const t = ortho::mat_vec(fpu(), r, v);
        w.x = f.narrow(f.add(cx, t[0]));
        w.y = f.narrow(f.add(cy, t[1]));
    }
    rebuild();
}

void Canoe::shuffle()
{
    auto turn = [&](std::size_t s, int times) {
        for (int i = 0; i < times; ++i) {
            squares[s].tile = quarter(squares[s].tile);
            turn_waypoints(s);
        }
    };
    turn(0, 3);
    turn(1, 2);
    turn(2, 1);
    turn(4, 3);
    turn(5, 2);
    turn(6, 1);
    // The order matters because squares 3 and 4 are used twice: the tile of square 0 goes to 3 and
    // then to 5. Square 8 stays in place. Tiles change here without board_depth, so
    // make_board_depth has to run before the next frame.
    for (auto [a, b] : { std::pair<std::size_t, std::size_t> { 1, 2 }, { 0, 3 }, { 7, 4 }, { 5, 3 }, { 6, 4 } }) {
        std::swap(squares[a].tile, squares[b].tile);
        move_waypoints(a, b);
        std::swap(squares[a].piece, squares[b].piece);
    }
}

} // namespace quelvara2_engine::canoe

// The board before the run: taking the pawns out of the box, carrying one
// under the pointer over the board plane, setting it down on a free cell,
// putting it back with a right click, and the click on the start cell that
// computes the unicorn's way and starts the run.
#include "quelvara3_engine/figure/board.h"

#include "quelvara3_engine/figure/tz.h"
#include "quelvara_base/log.h"

namespace quelvara3_engine::licorne {

using figure::A;
using figure::D;
using figure::F;
using figure::M;
using figure::S;

namespace {

// Each call of input stores the pointer and then acts on one of two states: with nothing held it
// looks for a cell or the box under the pointer, and with a pawn in hand it moves it, puts it back
// or sets it down. `held` is -1 or the pawn's index; `taken` counts the pawns set down from the
// box, so the indices below it are those on the board. drop_cell both tests the cell and moves the
// carried pawn. Once the run has started, input only stores the pointer.
constexpr char kLog[] = "quelvara3_engine::licorne";
constexpr char kPickUp[] = "sfx\\sound806.apc";
constexpr char kSetDown[] = "sfx\\sound809.apc";
constexpr char kPutBack[] = "sfx\\sound805.apc";
constexpr char kStartRun[] = "sfx\\sound803.apc";
constexpr std::int32_t kFirstAnimatedCursor = 13;

void sound(Host& host, std::string_view name)
{
    host.load(name);
    host.play(name);
}

// Squared pixel distance, wide enough for any pointer.
std::int64_t squared(std::pair<std::int32_t, std::int32_t> a, std::int32_t x, std::int32_t y)
{
    std::int64_t const dx = std::int64_t(x) - a.first, dy = std::int64_t(y) - a.second;
    return dx * dx + dy * dy;
}

// Row 7 passes because `cells` holds eight entries per column: (10, 7) is index 87, the last of
// 88.
bool in_board(Cell c) { return c.first >= 0 && c.first < kColumns && c.second >= 0 && c.second <= 7; }

} // namespace

// An index outside 0 to 3 or a missing node changes nothing; without a scale the pawn keeps its
// current one.
void Board::place_pawn(std::int32_t k, Vec const& at, std::optional<double> scale)
{
    if (k < 0 || k > 3)
        return;
    auto const node = balises.object_node(kPawnNames[static_cast<std::size_t>(k)]);
    if (!node)
        return;
    balises.set_position(*node, at);
    if (scale)
        balises.set_scale(*node, *scale);
}

void Board::input(BoardInput const& in, Host& host)
{
    pointer = { in.x, in.y };
    if (running)
        return;

    auto animate_cursor = [&] {
        // Only the plain cursor is replaced, so an animated one is not set back on every call
        // while the pointer rests on the same spot.
        if (cursor == kPlainCursor)
            cursor = kFirstAnimatedCursor;
    };

    if (held == -1) {
        std::optional<Cell> hit;
        for (std::int32_t column = 0; column < kColumns && !hit; ++column)
            for (std::int32_t row = 0; row < kRows && !hit; ++row)
                if (squared(cell_xy(column, row, width, height), in.x, in.y) <= 400)
                    hit = Cell { column, row };
        // The start cell reaches 30 pixels instead of 20, but only once no cell has matched: 25
        // pixels away gives 625, past 400 yet within 900.
        if (!hit && squared(cell_xy(kStart.first, kStart.second, width, height), in.x, in.y) <= 900)
            hit = kStart;
        if (!hit) {
            // The box is tested in 800 by 600 coordinates: in a 1600 by 1200 view, the pointer
            // (800, 1100) becomes (400, 550) and is inside. A zero size gives 0, which is outside.
            std::int64_t const bx = width > 0 ? std::int64_t(in.x) * 800 / width : 0;
            std::int64_t const by = height > 0 ? std::int64_t(in.y) * 600 / height : 0;
            if (taken < 4 && bx > 345 && bx < 515 && by > 540) {
                if (in.click) {
                    sound(host, kPickUp);
                    from_box = true;
                    // `taken` does not rise until the pawn is set down, so a pawn put back is the
                    // next one offered again.
                    held = taken;
                }
                animate_cursor();
            } else {
                cursor = kPlainCursor;
            }
            return;
        }

        bool holds = false, spent = false;
        // `spent` lets one click lift only the lowest-numbered pawn on the cell, and keeps that
        // same click from also starting the run.
        for (std::int32_t k = 0; k < taken && k < 4; ++k) {
            if (pawn_cells[static_cast<std::size_t>(k)] != *hit)
                continue;
            holds = true;
            if (in.click && !spent) {
                sound(host, kPickUp);
                held = k;
                spent = true;
            }
        }
        if (*hit == kStart) {
            if (in.click && !spent) {
                sound(host, kStartRun);
                auto [nodes, end] = licorne::path(pawn_cells, taken);
                path = std::move(nodes);
                quelvara_base::log::debug(kLog, "Licorne: path of {} nodes, {}", path.size(), name(end));
                running = true;
            }
            animate_cursor();
        } else if (holds) {
            animate_cursor();
        } else {
            cursor = kPlainCursor;
        }
        return;
    }

    // Handled before the drop, so a right click wins over a left click in the same call.
    if (in.right_click) {
        sound(host, kPutBack);
        if (held >= 0 && held <= 3) {
            auto const node = balises.object_node(kPawnNames[static_cast<std::size_t>(held)]);
            Cell const home = pawn_cells[static_cast<std::size_t>(held)];
            if (node) {
                balises.set_scale(*node, 2.0);
                // Lifting a pawn leaves its pawn_cells entry alone, so this is the cell it came
                // from: (3, 2) is index 26. An entry off the board sends the pawn out of sight.
                balises.set_position(*node, in_board(home) ? cells[static_cast<std::size_t>(home.first * 8 + home.second)] : kOutOfSight);
            }
        }
        held = -1;
        cursor = kPlainCursor;
        from_box = false;
        return;
    }

    // Called before the click is looked at, because this call is what makes the pawn follow the
    // pointer.
    auto const cell = drop_cell(held, in.x, in.y);
    if (!in.click || !cell)
        return;
    auto const [c, r] = *cell;
    quelvara_base::log::debug(kLog, "Balise #{} placée en ({};{})", held, c, r);
    sound(host, kSetDown);
    if (held >= 0 && held <= 3)
        pawn_cells[static_cast<std::size_t>(held)] = *cell;
    // Snaps the pawn to the cell's own point and undoes the 3.5 scale drop_cell has just given it.
    place_pawn(held, cells[static_cast<std::size_t>(c * 8 + r)], 2.0);
    pointer = cell_xy(c, r, width, height);
    held = -1;
    cursor = kFirstAnimatedCursor;
    // Moving a pawn already on the board must not raise `taken`, or the box would skip one.
    if (from_box) {
        from_box = false;
        ++taken;
    }
}

// Returns the cell where pawn k may be set down, or none, and moves the pawn to the pointer in
// both cases. With fewer than 88 cells it leaves the pawn where it is.
std::optional<Cell> Board::drop_cell(std::int32_t k, std::int32_t x, std::int32_t y)
{
    if (cells.size() < 88)
        return std::nullopt;
    // Cells (0, 0), (10, 0) and (0, 6) span the plane, and the pointer's share of the view is
    // carried over to it: x = 400 of 800 gives u = 0.5, halfway toward column 10.
    Vec const& a = cells[0];
    Vec const& b = cells[80];
    Vec const& c = cells[6];
    double const u = F(D(F(static_cast<double>(x)), static_cast<double>(width)));
    double const v = F(D(F(static_cast<double>(y)), static_cast<double>(height)));
    Vec p {};
    for (std::size_t i = 0; i < 3; ++i)
        p[i] = F(A(F(M(u, F(S(b[i], a[i])))), F(A(a[i], F(M(v, F(S(c[i], a[i]))))))));

    // The catch radius is 0.35 of the gap between two neighbouring rows, compared squared. Being
    // under half that gap, it leaves a strip between rows where no cell is caught.
    Vec const& d = cells[1];
    Vec radius {};
    for (std::size_t i = 0; i < 3; ++i)
        radius[i] = F(M(F(S(a[i], d[i])), 0.3499999940395355));
    double const q = F(A(M(radius[2], radius[2]), A(M(radius[0], radius[0]), M(radius[1], radius[1]))));

    std::optional<Cell> candidate;
    for (std::int32_t column = 0; column < kColumns; ++column)
        for (std::int32_t row = 0; row < kRows; ++row) {
            Vec const& at = cells[static_cast<std::size_t>(column * 8 + row)];
            double const dx = S(p[0], at[0]), dy = S(p[1], at[1]), dz = S(p[2], at[2]);
            if (A(M(dx, dx), A(M(dy, dy), M(dz, dz))) < q)
                candidate = Cell { column, row };
        }

    bool refused = !candidate || *candidate == kStart || *candidate == kExit;
    // The pawn's own cell does not count as taken, so it can go back there. The loop has to stop
    // at the first refusal, since the next pawn would overwrite it with false.
    for (std::int32_t j = 0; j < taken && j < 4 && !refused; ++j)
        refused = j != k && pawn_cells[static_cast<std::size_t>(j)] == *candidate;
    // The scale shows the player the answer: 3.5 over a cell that would accept the pawn, 2.0
    // elsewhere.
    place_pawn(k, p, refused ? 2.0 : 3.5);
    if (refused)
        return std::nullopt;
    return candidate;
}

} // namespace quelvara3_engine::licorne

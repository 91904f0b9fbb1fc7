// The unicorn's maze and the way it takes through it: from the start cell,
// at every junction toward the current target (the pawns on the board in
// order, then the exit), until it reaches the exit, finds no way on, or
// comes back to a state it has already passed twice.
#include "quelvara3_engine/figure/board.h"

#include <cstdlib>
#include <optional>

namespace quelvara3_engine::licorne {

namespace {

// Per row, 11 cells of four sides (north, west, south, east): the side's
// letter where the unicorn may leave the cell that way, '.' where not.
constexpr std::array<std::string_view, kRows> kMaze {
    "...E .W.E .WS. ...E .WS. ..SE .W.E .W.E .W.E .W.E .WS.",
    "...E .W.E NWS. ..S. N.S. N.S. ..SE .W.E .W.E .W.E NWS.",
    "..SE .W.E NW.E NW.. N.S. N.S. N.S. ..SE .W.E .W.E NWS.",
    "N.S. ..S. ..SE .W.E NW.. N... N.S. N..E .W.E .W.E NWS.",
    "N.SE NWSE NWS. ..SE .WSE .W.E NWS. ..SE .W.E .W.E NWS.",
    "N.S. N.S. N.S. N... N.S. ..S. N... N.S. ...E .W.. N.S.",
    "N... N... N..E .W.E NW.. N..E .W.E NW.E .W.E NW.. N...",
};

constexpr std::array<Cell, 4> kStep { Cell { 0, -1 }, Cell { -1, 0 }, Cell { 0, 1 }, Cell { 1, 0 } };

// No search on this maze comes near this; it only bounds a search that
// never repeats its remembered state.
constexpr std::size_t kMaxNodes = 4096;

std::int32_t distance(Cell a, Cell b) { return std::abs(a.first - b.first) + std::abs(a.second - b.second); }

Cell neighbour(Cell c, std::int32_t d) { return { c.first + kStep[static_cast<std::size_t>(d)].first, c.second + kStep[static_cast<std::size_t>(d)].second }; }

bool open(Cell c, std::int32_t d)
{
    auto const [column, row] = c;
    if (column < 0 || row < 0 || column >= kColumns || row >= kRows)
        return false;
    if (kMaze[static_cast<std::size_t>(row)][static_cast<std::size_t>(column * 5 + d)] == '.')
        return false;
    switch (d) {
    case 0:
        return row >= 1;
    case 1:
        return column >= 1;
    case 2:
        return row <= kRows - 2;
    default:
        return column <= kColumns - 2;
    }
}

} // namespace

std::string_view name(PathEnd end)
{
    switch (end) {
    case PathEnd::Victory:
        return "Victory";
    case PathEnd::DeadEnd:
        return "DeadEnd";
    case PathEnd::Loop:
        return "Loop";
    }
    return "";
}

std::pair<std::vector<PathNode>, PathEnd> path(std::array<Cell, 4> const& pawn_cells, std::int32_t taken)
{
    std::vector<PathNode> nodes { PathNode { kStart.first, kStart.second, 0, 0 } };
    std::optional<Cell> previous;
    std::optional<std::int32_t> last;
    std::int32_t f = 0;
    std::optional<PathNode> remembered;
    auto target = [&](std::int32_t t) { return t >= 0 && t <= 3 ? pawn_cells[static_cast<std::size_t>(t)] : kExit; };
    auto same_state = [](PathNode const& a, PathNode const& b) { return a.column == b.column && a.row == b.row && a.target == b.target; };

    while (nodes.size() < kMaxNodes) {
        Cell const here { nodes.back().column, nodes.back().row };
        std::array<std::int32_t, 4> candidates {};
        std::size_t count = 0;
        for (std::int32_t d = 0; d < 4; ++d)
            if (open(here, d) && (!previous || neighbour(here, d) != *previous))
                candidates[count++] = d;
        if (count == 0)
            return { std::move(nodes), PathEnd::DeadEnd };

        Cell const goal = target(f);
        std::int32_t chosen = candidates[0];
        if (count > 1) {
            std::int32_t nearest = distance(neighbour(here, candidates[0]), goal);
            for (std::size_t k = 1; k < count; ++k)
                nearest = std::min(nearest, distance(neighbour(here, candidates[k]), goal));
            std::size_t kept = 0;
            for (std::size_t k = 0; k < count; ++k)
                if (distance(neighbour(here, candidates[k]), goal) <= nearest)
                    candidates[kept++] = candidates[k];
            count = kept;
            chosen = candidates[0];
            std::int32_t const dc = std::abs(here.first - goal.first), dr = std::abs(here.second - goal.second);
            if (count > 1) {
                if (here.first != goal.first && here.second != goal.second && dc != dr && nearest <= dc + dr) {
                    // Not along the axis on which the unicorn is already nearer.
                    bool const vertical = chosen == 0 || chosen == 2;
                    if (vertical == (dr < dc))
                        chosen = candidates[1];
                } else if (last) {
                    bool straight = false;
                    for (std::size_t k = 0; k < count; ++k)
                        straight = straight || candidates[k] == *last;
                    if (straight) {
                        chosen = *last;
                    } else {
                        auto toward_exit = [&](std::int32_t d) {
                            Cell const n = neighbour(here, d);
                            return n.first + n.second;
                        };
                        for (std::size_t k = 1; k < count; ++k)
                            if (toward_exit(candidates[k]) < toward_exit(chosen))
                                chosen = candidates[k];
                    }
                }
            }
        }

        nodes.back().direction = chosen;
        last = chosen;
        if (here == goal)
            f = f < taken - 1 ? f + 1 : 4;
        Cell const next = neighbour(here, chosen);
        PathNode const node { next.first, next.second, 0, f };
        nodes.push_back(node);

        if (!remembered) {
            for (std::size_t k = 0; k + 1 < nodes.size(); ++k)
                if (same_state(nodes[k], node)) {
                    remembered = node;
                    break;
                }
        } else if (same_state(*remembered, node)) {
            return { std::move(nodes), PathEnd::Loop };
        }
        if (next == kExit)
            return { std::move(nodes), PathEnd::Victory };
        previous = here;
    }
    return { std::move(nodes), PathEnd::Loop };
}

} // namespace quelvara3_engine::licorne

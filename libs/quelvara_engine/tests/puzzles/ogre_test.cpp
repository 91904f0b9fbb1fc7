// Tests of the ogre board: its cell and move rules, the ogres' and the
// queen's moves, and scripted plays to a caught queen, a caught piece and
// the leaving bands.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/ogre.h"

#include <set>

namespace puzzles_ogre_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// 101 sprites: the pieces and every cell's two markers.
ByteVec ogre_bank() { return spr_squares(101); }

void add_ogre(PuzzleWorld& w)
{
    w.add_puzzle("PUZCYCLO.TGA", screen_tga(0x7C00)); // red: no sprite's colour
    w.add_puzzle("PUZCYCLO.SPR", ogre_bank());
    for (int n = 1; n <= 6; ++n)
        w.add_sound("CYCLO" + std::to_string(n));
}

// The pointer that carries the piece onto cell (c, r): the piece is picked
// up 27 pixels right of and below its drawing position.
std::pair<std::int32_t, std::int32_t> cell_point(std::int32_t c, std::int32_t r) { return { 140 + 60 * c, 56 + 60 * r }; }

OgreRules fresh_rules()
{
    OgreRules r;
    r.pieces[0] = { 1, 0, 0 };
    r.pieces[1] = { 0, 5, 5 };
    r.pieces[2] = { 1, 6, 6 };
    r.pieces[3] = { 1, 0, 6 };
    return r;
}

// One turn of the board after the player's piece was set down, as the play
// makes it: the reveal counter, the queen, the ogres, then the queen's move.
enum class Turn { Going, Won, Lost };
Turn simulate_turn(OgreRules& r, Memory& m)
{
    ++r.moves;
    if (r.moves == 4)
        r.moves = 0;
    if (r.queen_caught())
        return Turn::Won;
    Turn t = Turn::Going;
    for (std::size_t k = 2; k < 4 && t == Turn::Going; ++k) {
        auto& o = r.pieces[k];
        auto [dx, dy] = r.ogre_step(k);
        r.cells[std::size_t(o.column + 7 * o.row)] = 0;
        o.column += dx;
        o.row += dy;
        r.cells[std::size_t(o.column + 7 * o.row)] = 1;
        if (o.column == r.pieces[0].column && o.row == r.pieces[0].row)
            t = Turn::Lost;
    }
    r.move_queen(m);
    return t;
}

} // namespace

TEST(Ogre, CellsAndBands)
{
    struct Case { std::int32_t v, column, row; };
    for (auto c : { Case { 111, 99, 1 }, Case { 112, 0, 1 }, Case { 172, 0, 2 }, Case { 173, 1, 2 }, Case { 208, 1, 2 },
             Case { 209, 1, 3 }, Case { 26, 99, 99 }, Case { 27, 99, 0 }, Case { 475, 5, 6 }, Case { 476, 6, 6 },
             Case { 535, 6, 99 }, Case { 536, 99, 99 }, Case { 510, 6, 6 }, Case { 511, 6, 99 } }) {
        EXPECT_EQ(cell_column(c.v), c.column) << c.v;
        EXPECT_EQ(cell_row(c.v), c.row) << c.v;
    }
    for (auto [x, leaves] : { std::pair { 49, true }, { 50, false }, { 590, false }, { 591, true }, { -1, true } })
        EXPECT_EQ(abort_click(x), leaves) << x;
    EXPECT_EQ(reveal_for("quelvara-cd-de-693248").count, 5);
    EXPECT_EQ(reveal_for("quelvara-cd-de-693248").delay, 75);
    EXPECT_EQ(reveal_for("quelvara-cd-en-714240").count, 3);
    EXPECT_EQ(reveal_for("").delay, 200);
}

TEST(Ogre, QueenStartsOnOneOfThreeCells)
{
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (std::uint32_t seed = 0; seed < 65536; seed += 7) {
        Memory m;
        m.seed = std::uint16_t(seed);
        OgreGame g(m);
        auto const& q = g.rules.pieces[OgreRules::kQueen];
        seen.insert({ q.column, q.row });
        EXPECT_EQ(q.shown, 0);
        EXPECT_NE(m.seed, std::uint16_t(seed)); // the seed advanced in place
    }
    EXPECT_EQ(seen, (std::set<std::pair<std::int32_t, std::int32_t>> { { 4, 6 }, { 5, 5 }, { 6, 4 } }));
}

TEST(Ogre, MoveMaskTable)
{
    struct Case {
        std::int32_t x, y;                  // the pointer
        std::int32_t mid_c, mid_r, end_c, end_r; // the marks it sets (-1: kept)
        std::vector<std::size_t> allowed;   // the cells the mask allows
    };
    Case const cases[] = {
        { 200, 95, 1, 0, 1, 1, { 0, 1, 8 } },    // diagonal, farther across: through (1, 0)
        { 180, 140, 0, 1, 1, 1, { 0, 7, 8 } },   // diagonal, farther down: through (0, 1)
        { 240, 50, 1, 0, 2, 0, { 0, 1, 2 } },    // two across
        { 140, 56, -1, -1, -1, -1, { 0 } },      // the start cell alone
        { 330, 56, -1, -1, -1, -1, { 0 } },      // three away: the start cell alone
        { 140, 176, 0, 1, 0, 2, { 0, 7, 14 } },  // two down
        { 100, 56, -1, -1, -1, -1, {} },         // off the board: nothing changes
    };
    for (auto const& c : cases) {
        OgreRules r = fresh_rules();
        r.build_move_mask(c.x, c.y);
        EXPECT_EQ(r.mark(1), std::pair(c.mid_c, c.mid_r)) << c.x << "," << c.y;
        EXPECT_EQ(r.mark(2), std::pair(c.end_c, c.end_r)) << c.x << "," << c.y;
        std::vector<std::size_t> allowed;
        for (std::size_t i = 0; i < 49; ++i)
            if (r.mask[i])
                allowed.push_back(i);
        EXPECT_EQ(allowed, c.allowed) << c.x << "," << c.y;
        EXPECT_EQ(r.mark(0), c.allowed.empty() ? std::pair(-1, -1) : std::pair(0, 0));
    }
}

TEST(Ogre, DropTable)
{
    OgreRules r = fresh_rules();
    r.build_move_mask(240, 50); // cells 0, 1, 2
    r.cells[1] = 1;             // an ogre on (1, 0)
    EXPECT_FALSE(r.drop(180, 50));   // the ogre's cell
    EXPECT_FALSE(r.drop(360, 50));   // (4, 0): not in the mask
    EXPECT_FALSE(r.drop(53, 50));    // x - 113 = -60
    EXPECT_TRUE(r.drop(100, 50));    // -13 truncates to column 0: back on the start
    EXPECT_EQ(r.pieces[0].column, 0);
    EXPECT_TRUE(r.drop(260, 60));
    EXPECT_EQ(r.pieces[0].column, 2);
    EXPECT_EQ(r.pieces[0].shown, 1);
}

TEST(Ogre, OgreStepsAndQueenMoves)
{
    OgreRules r = fresh_rules();
    r.pieces[0] = { 1, 3, 3 };
    EXPECT_EQ(r.ogre_step(2), std::pair(-1, -1));
    EXPECT_EQ(r.ogre_step(3), std::pair(1, -1));
    // Blocked by the other ogre on (5, 5): the free cell of the last row.
    r.cells[5 + 7 * 5] = 1;
    auto step = r.ogre_step(2);
    EXPECT_LE(std::abs(step.first), 1);
    EXPECT_LE(std::abs(step.second), 1);
    EXPECT_NE(step, std::pair(-1, -1));
    EXPECT_FALSE(r.ogre_on(6 + step.first, 6 + step.second));
    // Boxed in: the queen on (0, 0) with her one diagonal marked stays, after
    // 201 pairs of draws.
    OgreRules q = fresh_rules();
    q.pieces[1] = { 0, 0, 0 };
    q.marks = { 1, 1, 1, 1, 1, 1 };
    Memory m, expected;
    q.move_queen(m);
    for (int i = 0; i < 402; ++i)
        expected.draw();
    EXPECT_EQ(q.mark(0), std::pair(1, 1));
    EXPECT_EQ(std::pair(q.pieces[1].column, q.pieces[1].row), std::pair(0, 0));
    EXPECT_EQ(m.random_word, expected.random_word);
    // Free: she moves one diagonal cell, never onto the path.
    for (int i = 0; i < 50; ++i) {
        OgreRules f = fresh_rules();
        f.pieces[1] = { 0, 3, 3 };
        f.marks = { 2, 4, 4, 2, 4, 2 };
        f.move_queen(m);
        auto const& qq = f.pieces[1];
        EXPECT_EQ(std::abs(qq.column - 3), 1);
        EXPECT_EQ(std::abs(qq.row - 3), 1);
        EXPECT_FALSE(qq.column == 2 && qq.row == 2);
        EXPECT_FALSE(qq.column == 4 && qq.row == 4);
    }
    // A path whose middle cell is the queen's catches her.
    OgreRules c = fresh_rules();
    c.pieces[1] = { 0, 1, 0 };
    c.build_move_mask(240, 50);
    EXPECT_TRUE(c.queen_caught());
}

namespace {

// Plans moves on a copy of the board and scripts them: pick the piece up,
// point at the target, set it down; gives the frame after the last turn.
struct Planner {
    OgreRules rules;
    Memory memory;
    int turns = 0;
    Turn outcome = Turn::Going;
    // Where the queen stood when each turn began.
    std::vector<OgrePiece> queens;

    // The candidates: every pointer that sets the piece down 1 or 2 cells away.
    std::vector<std::pair<std::int32_t, std::int32_t>> candidates() const
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        auto const& p = rules.pieces[0];
        for (std::int32_t c = 0; c < 7; ++c) {
            for (std::int32_t r = 0; r < 7; ++r) {
                std::int32_t const d = std::abs(c - p.column) + std::abs(r - p.row);
                if (d < 1 || d > 2 || rules.ogre_on(c, r))
                    continue;
                for (std::int32_t ex : { -20, 0, 20 }) {
                    for (std::int32_t ey : { -20, 0, 20 }) {
                        auto [x, y] = cell_point(c, r);
                        x += ex;
                        y += ey;
                        // The carried piece stays inside its frame.
                        if (x - 27 < 90 || x - 27 > 500 || y - 27 < 22 || y - 27 > 400)
                            continue;
                        out.push_back({ x, y });
                    }
                }
            }
        }
        return out;
    }

    static std::int32_t distance(OgrePiece const& a, OgrePiece const& b)
    {
        return std::max(std::abs(a.column - b.column), std::abs(a.row - b.row));
    }

    // The best next pointer: a catch, else safety, else nearness to the queen.
    std::pair<std::int32_t, std::int32_t> choose() const
    {
        std::pair<std::int32_t, std::int32_t> best { -1, -1 };
        std::int32_t best_score = -1000000;
        for (auto point : candidates()) {
            OgreRules r = rules;
            Memory m = memory;
            r.build_move_mask(point.first, point.second);
            if (!r.drop(point.first, point.second))
                continue;
            Turn t = simulate_turn(r, m);
            std::int32_t score = 0;
            if (t == Turn::Won)
                score = 100000;
            else if (t == Turn::Lost)
                score = -100000;
            else {
                std::int32_t const nearest_ogre = std::min(distance(r.pieces[0], r.pieces[2]), distance(r.pieces[0], r.pieces[3]));
                score = (nearest_ogre >= 2 ? 1000 : 0) - 10 * distance(r.pieces[0], r.pieces[1]);
            }
            if (score > best_score) {
                best_score = score;
                best = point;
            }
        }
        return best;
    }

    int script(PuzzleWorld& w, int at, int max_turns)
    {
        for (; turns < max_turns && outcome == Turn::Going; ++turns) {
            auto const& p = rules.pieces[0];
            auto [px, py] = cell_point(p.column, p.row);
            auto to = choose();
            queens.push_back(rules.pieces[1]);
            w.click(at, px, py);
            w.script[at + 3].push_back(sys::Input::pointer(to.first, to.second));
            w.click(at + 6, to.first, to.second);
            rules.build_move_mask(to.first, to.second);
            EXPECT_TRUE(rules.drop(to.first, to.second));
            outcome = simulate_turn(rules, memory);
            at += 400; // the reveal and both ogres' slides fit in it
        }
        return at;
    }
};

} // namespace

TEST(Ogre, ScriptedHuntCatchesTheQueen)
{
    PuzzleWorld w;
    add_ogre(w);
    auto& e = w.make();
    w.sys->time = 0; // the seed is the first step's time: 16
    Planner plan;
    plan.memory.seed = 16;
    OgreGame start(plan.memory);
    plan.rules = start.rules;
    plan.rules.marks = {}; // the engine's memory: all 0
    int end = plan.script(w, 10, 40);
    ASSERT_EQ(plan.outcome, Turn::Won) << plan.turns << " turns";

    ByteVec const bank = ogre_bank();
    std::uint16_t const player = colour_of(bank, 0), ogre = colour_of(bank, 2);
    std::uint16_t const queen = colour_of(bank, 1);
    ASSERT_GE(plan.queens.size(), 2u);
    auto const revealed_at = plan.queens[1];
    w.each_frame = [&](int frame) {
        if (frame == 5) {
            // The start: the player's piece on (0, 0), the ogres in the
            // bottom corners, the queen hidden.
            std::uint16_t const background = w.pixel(5, 470);
            EXPECT_EQ(w.pixel(113, 29), player);
            EXPECT_EQ(w.pixel(113 + 360, 29 + 360), ogre);
            EXPECT_EQ(w.pixel(113, 29 + 360), ogre);
            EXPECT_NE(player, background);
            for (auto const& q : plan.queens)
                EXPECT_NE(w.pixel(113 + 60 * q.column, 29 + 60 * q.row), queen);
        }
        // The second move's turn begins with the queen showing herself.
        if (frame == 430) {
            EXPECT_EQ(w.pixel(113 + 60 * revealed_at.column, 29 + 60 * revealed_at.row), queen);
        }
    };
    auto result = w.play(2, end + 100);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    // The path that caught her is kept.
    EXPECT_EQ(e.flow().puzzles.ogre, plan.rules.marks);
    EXPECT_EQ(e.flow().puzzles.random_word, plan.memory.random_word);
    EXPECT_EQ(e.flow().puzzles.seed, plan.memory.seed);
}

TEST(Ogre, StandingStillIsCaught)
{
    PuzzleWorld w;
    add_ogre(w);
    auto& e = w.make();
    // The piece is set down on its own cell every turn; the ogres close in.
    int at = 10;
    for (int turn = 0; turn < 8; ++turn, at += 400) {
        w.click(at, 140, 56);
        w.click(at + 4, 140, 56);
    }
    auto result = w.play(2, at);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 2);
    EXPECT_EQ(e.flow().puzzles.ogre, (std::array<std::int32_t, 6> { 0, 0, 0, 0, 0, 0 }));
}

TEST(Ogre, LeavingMissingFilesAndClosing)
{
    {
        PuzzleWorld w;
        add_ogre(w);
        auto& e = w.make();
        e.flow().puzzles.ogre = { 1, 2, 3, 4, 5, 6 };
        w.click(10, 20, 200);
        EXPECT_EQ(w.play(2, 100), 1);
        EXPECT_LT(w.frames, 20);
        EXPECT_EQ(e.flow().puzzles.ogre, (std::array<std::int32_t, 6> { 1, 2, 3, 4, 5, 6 }));
    }
    {
        PuzzleWorld w;
        add_ogre(w);
        w.add_puzzle("PUZCYCLO.TGA", tga(640, 481, 1));
        w.make();
        EXPECT_EQ(w.play(2, 10), 1);
        EXPECT_EQ(w.frames, 0);
    }
    {
        PuzzleWorld w;
        add_ogre(w);
        w.make();
        w.click(10, 140, 56); // the piece in hand, then the window closes
        w.script[30].push_back(sys::Input::stop());
        EXPECT_EQ(w.play(2, 200), 1);
    }
}

TEST(Ogre, CarriedPieceIsClampedWithThePointer)
{
    PuzzleWorld w;
    add_ogre(w);
    w.make();
    w.click(10, 140, 56);
    w.script[15].push_back(sys::Input::pointer(639, 479));
    std::pair<std::int32_t, std::int32_t> pointer {};
    w.each_frame = [&](int frame) {
        if (frame == 20)
            pointer = { w.sys->pointer_x, w.sys->pointer_y };
    };
    w.script[25].push_back(sys::Input::stop());
    w.play(2, 60);
    // The piece stops at (500, 400): the pointer 27 pixels further.
    EXPECT_EQ(pointer, std::pair(527, 427));
    ASSERT_TRUE(w.sys->cursor_warp);
    EXPECT_EQ(*w.sys->cursor_warp, std::pair(527, 427));
}

} // namespace puzzles_ogre_test

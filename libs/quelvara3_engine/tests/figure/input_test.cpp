// The board before the run: pawns out of the box, carried under the
// pointer, set down on free cells only, put back with a right click, picked
// up again, and the click on the start cell that starts the run.
#include "quelvara3_engine/figure/board.h"
#include "quelvara_test_support/licorne_board.h"

#include "licorne_host.h"

#include <gtest/gtest.h>

namespace figure_input_test {

namespace {

namespace licorne = quelvara3_engine::licorne;
namespace lb = quelvara_test_support::licorne_board;
using licorne::Board;
using licorne::BoardInput;
using licorne::Cell;
using licorne::Vec;
using licorne_test::RecordingHost;

constexpr char kPickUp[] = "sfx\\sound806.apc";
constexpr char kSetDown[] = "sfx\\sound809.apc";
constexpr char kPutBack[] = "sfx\\sound805.apc";
constexpr char kStartRun[] = "sfx\\sound803.apc";

Board board()
{
    auto b = Board::create(lb::files_of(lb::board_files()), 800, 600, 0);
    EXPECT_TRUE(b.has_value());
    return std::move(*b);
}

// The pointer over cell (c, r) of the board plane, as drop_cell maps it with
// the test's cells.
BoardInput over(Cell c, bool click = false) { return { c.first * 80, c.second * 100, click, false }; }
BoardInput at_cell_point(Cell c, bool click = true)
{
    auto const [x, y] = licorne::cell_xy(c.first, c.second, 800, 600);
    return { x, y, click, false };
}

std::size_t pawn(Board& b, int k) { return *b.balises.object_node(licorne::kPawnNames[static_cast<std::size_t>(k)]); }

std::vector<std::string> sound(std::string const& name) { return { "load " + name, "play " + name }; }

struct BoxCase {
    std::int32_t x, y;
    bool over;
};

TEST(Q3LicorneInput, TheBoxGivesTheNextPawn)
{
    for (auto const& k : { BoxCase { 346, 541, true }, BoxCase { 345, 541, false }, BoxCase { 514, 599, true }, BoxCase { 515, 560, false },
             BoxCase { 400, 540, false }, BoxCase { 430, 580, true } }) {
        Board b = board();
        RecordingHost host;
        EXPECT_TRUE(b.frame({ k.x, k.y, true, false }, host, 0));
        EXPECT_EQ(b.held, k.over ? 0 : -1) << k.x << "," << k.y;
        EXPECT_EQ(b.from_box, k.over);
        EXPECT_EQ(b.cursor, k.over ? 13 : 40);
        EXPECT_EQ(host.calls, k.over ? sound(kPickUp) : std::vector<std::string> {});
        EXPECT_EQ(b.pointer, (std::pair { k.x, k.y }));
    }
    // Hovering animates the cursor and takes nothing; scaled at 640 × 480.
    Board b = board();
    RecordingHost host;
    b.frame({ 400, 560, false, false }, host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.cursor, 13);
    b.width = 640;
    b.height = 480;
    b.frame({ 276, 433, true, false }, host, 0); // 345 × 0.8 = 276, 541 × 0.8 = 432.8
    EXPECT_EQ(b.held, -1);
    b.frame({ 277, 433, true, false }, host, 0);
    EXPECT_EQ(b.held, 0);
}

TEST(Q3LicorneInput, AFullBoxGivesNothing)
{
    Board b = board();
    b.taken = 4;
    RecordingHost host;
    b.frame({ 400, 560, true, false }, host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.cursor, 40);
    EXPECT_TRUE(host.calls.empty());
}

TEST(Q3LicorneInput, APawnIsCarriedAndSetDown)
{
    Board b = board();
    RecordingHost host;
    b.frame({ 400, 560, true, false }, host, 0);
    ASSERT_EQ(b.held, 0);
    std::size_t const blue = pawn(b, 0);

    // Carried over a free cell: shown there, larger; no click, no change.
    b.frame(over({ 3, 2 }), host, 0);
    EXPECT_EQ(b.held, 0);
    EXPECT_EQ(b.balises.nodes[blue].scale, 3.5);
    EXPECT_NEAR(b.balises.world_position(blue)[0], 6.0, 1e-5);
    EXPECT_NEAR(b.balises.world_position(blue)[2], 14.0, 1e-5);

    b.frame(over({ 3, 2 }, true), host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.pawn_cells[0], (Cell { 3, 2 }));
    EXPECT_EQ(b.taken, 1);
    EXPECT_FALSE(b.from_box);
    EXPECT_EQ(b.cursor, 13);
    EXPECT_EQ(b.pointer, licorne::cell_xy(3, 2, 800, 600));
    EXPECT_EQ(b.pointer, (std::pair { 259, 238 }));
    EXPECT_EQ(b.balises.nodes[blue].scale, 2.0);
    EXPECT_EQ(b.balises.world_position(blue), b.cells[3 * 8 + 2]);
    auto expected = sound(kPickUp);
    for (auto const& c : sound(kSetDown))
        expected.push_back(c);
    EXPECT_EQ(host.calls, expected);

    // The next pawn out of the box is pawn 1.
    b.frame({ 400, 560, true, false }, host, 0);
    EXPECT_EQ(b.held, 1);
}

struct DropCase {
    std::int32_t x, y;
    std::optional<Cell> cell;
};

TEST(Q3LicorneInput, PawnsGoOnFreeCellsOnly)
{
    for (auto const& k : {
             DropCase { 800, 600, std::nullopt },      // the start cell
             DropCase { 0, 0, std::nullopt },          // the exit
             DropCase { 400, 400, std::nullopt },      // pawn 1's cell
             DropCase { 40, 50, std::nullopt },        // between cells
             DropCase { 240, 200, Cell { 3, 2 } },     // where it was
             DropCase { 720, 100, Cell { 9, 1 } },     // a free cell
             DropCase { 5000, -300, std::nullopt },    // off the board
         }) {
        Board b = board();
        b.pawn_cells[0] = { 3, 2 };
        b.pawn_cells[1] = { 5, 4 };
        b.taken = 2;
        b.reset(0);
        RecordingHost host;
        b.frame(at_cell_point({ 3, 2 }), host, 0);
        ASSERT_EQ(b.held, 0);
        EXPECT_FALSE(b.from_box);
        EXPECT_EQ(b.cursor, 13);
        EXPECT_EQ(b.drop_cell(0, k.x, k.y), k.cell) << k.x << "," << k.y;
        EXPECT_EQ(b.balises.nodes[pawn(b, 0)].scale, k.cell ? 3.5 : 2.0);

        b.frame({ k.x, k.y, true, false }, host, 0);
        EXPECT_EQ(b.held, k.cell ? -1 : 0);
        EXPECT_EQ(b.pawn_cells[0], k.cell.value_or(Cell { 3, 2 }));
        EXPECT_EQ(b.taken, 2);
    }
}

TEST(Q3LicorneInput, ARightClickPutsTheHeldPawnBack)
{
    Board b = board();
    RecordingHost host;
    b.frame({ 400, 560, false, true }, host, 0); // nothing held
    EXPECT_TRUE(host.calls.empty());

    b.frame({ 400, 560, true, false }, host, 0);
    b.frame(over({ 6, 3 }), host, 0);
    host.calls.clear();
    b.frame({ 10, 10, false, true }, host, 0);
    EXPECT_EQ(host.calls, sound(kPutBack));
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.cursor, 40);
    EXPECT_FALSE(b.from_box);
    EXPECT_EQ(b.taken, 0);
    std::size_t const blue = pawn(b, 0);
    EXPECT_EQ(b.balises.nodes[blue].scale, 2.0);
    EXPECT_EQ(b.balises.world_position(blue), b.cells[0 * 8 + 7]);

    // A placed pawn picked up goes back to its cell.
    b.pawn_cells[0] = { 3, 2 };
    b.taken = 1;
    b.frame(at_cell_point({ 3, 2 }), host, 0);
    ASSERT_EQ(b.held, 0);
    b.frame(over({ 8, 5 }), host, 0);
    b.frame({ 10, 10, true, true }, host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.balises.world_position(blue), b.cells[3 * 8 + 2]);
    EXPECT_EQ(b.taken, 1);
}

TEST(Q3LicorneInput, ClicksOnCells)
{
    // On a pawn: picked up, nothing else.
    Board b = board();
    b.pawn_cells[0] = { 10, 5 };
    b.taken = 1;
    RecordingHost host;
    b.frame(at_cell_point({ 10, 5 }), host, 0);
    EXPECT_EQ(b.held, 0);
    EXPECT_FALSE(b.running);
    EXPECT_EQ(host.calls, sound(kPickUp));

    // On an empty cell: nothing, the plain cursor.
    b = board();
    host.calls.clear();
    b.cursor = 17;
    b.frame(at_cell_point({ 5, 3 }), host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.cursor, 40);
    EXPECT_TRUE(host.calls.empty());
}

struct StartCase {
    std::int32_t x, y;
    bool starts;
};

TEST(Q3LicorneInput, TheStartCellStartsTheRun)
{
    for (auto const& k : { StartCase { 754, 497, true }, StartCase { 779, 497, true }, StartCase { 754, 526, true }, StartCase { 754, 528, false },
             StartCase { 785, 497, false } }) {
        Board b = board();
        RecordingHost host;
        EXPECT_TRUE(b.frame({ k.x, k.y, true, false }, host, 0));
        EXPECT_EQ(b.running, k.starts) << k.x << "," << k.y;
        if (!k.starts) {
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(b.cursor, 40);
            continue;
        }
        // No pawn on the board: the dead end of 11 nodes; the gallop starts.
        EXPECT_EQ(b.path.size(), 11u);
        EXPECT_EQ(b.cursor, 13);
        auto expected = sound(kStartRun);
        for (auto const& c : sound("sfx\\sound810.apc"))
            expected.push_back(c);
        EXPECT_EQ(host.calls, expected);
    }
    // Hovering over the start cell animates the cursor.
    Board b = board();
    RecordingHost host;
    b.frame({ 754, 497, false, false }, host, 0);
    EXPECT_FALSE(b.running);
    EXPECT_EQ(b.cursor, 13);
}

TEST(Q3LicorneInput, TheRunTakesNoInput)
{
    Board b = board();
    RecordingHost host;
    b.frame({ 754, 497, true, false }, host, 0);
    ASSERT_TRUE(b.running);
    host.calls.clear();
    b.frame({ 400, 560, true, true }, host, 0);
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.pointer, (std::pair { 400, 560 }));
    EXPECT_EQ(b.path.size(), 11u);
    EXPECT_TRUE(host.calls.empty());
}

} // namespace

} // namespace figure_input_test

// The unicorn board's model: the cells' screen points, building the board
// from its files (and refusing it when one is missing), its reset, and the
// figure motion helpers.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/figure/board.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/figure_scene.h"
#include "quelvara_test_support/licorne_board.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cmath>

namespace figure_board_test {

namespace {

namespace fs = quelvara_test_support::figure_scene;
namespace hs = quelvara_test_support::head_scene;
namespace licorne = quelvara3_engine::licorne;
using licorne::Board;
using licorne::Vec;

// A cell's column and row, the screen's width and height, and the point expected for it.
struct CellCase {
    std::int32_t c, r, w, h, x, y;
};

TEST(Q3LicorneCells, ScreenPointsOfTheCells)
{
    for (auto const& k : { CellCase { 0, 0, 800, 600, 87, 130 }, CellCase { 10, 6, 800, 600, 754, 497 }, CellCase { 5, 3, 800, 600, 388, 296 },
             CellCase { 0, 0, 640, 480, 70, 104 }, CellCase { 10, 6, 640, 480, 603, 397 }, CellCase { 0, 0, 1024, 768, 112, 166 },
             CellCase { 10, 6, 1024, 768, 966, 636 } }) {
        EXPECT_EQ(licorne::cell_xy(k.c, k.r, k.w, k.h), (std::pair { k.x, k.y })) << k.c << "," << k.r << " at " << k.w;
    }
    // Row 7 lies past the last row on screen and gives (0, 0). A column out of range is not caught
    // this way, as the next call shows.
    EXPECT_EQ(licorne::cell_xy(3, 7, 800, 600), (std::pair { 0, 0 }));
    // The product wraps in 32 bits: INT32_MAX × 610 is −610 there.
    EXPECT_EQ(licorne::cell_xy(INT32_MAX, 0, 800, 600), (std::pair { 26, 130 }));
}

using namespace quelvara_test_support::licorne_board;

TEST(Q3LicorneBoard, BuildsFromItsFiles)
{
    // The picture is 100 × 50, smaller than the screen, so that the edge between the covered part
    // and the black part can be examined.
    auto board = Board::create(files_of(board_files(100, 50)), 800, 600, 12.5);
    ASSERT_TRUE(board.has_value());
    Board& b = *board;
    EXPECT_EQ(b.unicorn.anims.size(), 4u);
    EXPECT_EQ(b.tribete.anims.size(), 3u);
    // 11 columns of 8 rows, found at column × 8 + row. Rows 0 to 6 are the board and row 7 holds
    // the box slots, so the start cell (10, 6) is number 86.
    EXPECT_EQ(b.cells.size(), 88u);
    EXPECT_EQ(b.cells[10 * 8 + 6], (Vec { 20, 0.5, 2 }));
    EXPECT_EQ(b.cells[0 * 8 + 7], (Vec { 2, 0, -5 }));
    EXPECT_EQ(b.cells[3 * 8 + 7], (Vec { 8, 0, -5 }));
    // Columns 0 and 3 of row 7 have a slot, but column 5 has none and keeps the zero point.
    EXPECT_EQ(b.cells[5 * 8 + 7], (Vec {})); // not a box slot
    EXPECT_EQ(b.pitch_x, 2.0f);
    EXPECT_EQ(b.pitch_z, 3.0f);
    // This is the float 1.3 widened to double. A plain 1.3 would not compare equal.
    EXPECT_EQ(b.unicorn.nodes[0].scale, 1.2999999523162842);
    EXPECT_EQ(b.tribete.nodes[1].scale, 1.2999999523162842);
    for (auto n : b.balises.objects)
        EXPECT_EQ(b.balises.nodes[n].scale, 1.5);
    EXPECT_EQ(b.pointer, (std::pair { 400, 300 }));
    EXPECT_EQ(b.held, -1);
    EXPECT_EQ(b.cursor, 40);
    EXPECT_EQ(b.start_time, 12.5);
    EXPECT_NEAR(b.camera.fx, 400.0, 0.01);

    // The background where the picture covers it, black beyond; the depth
    // values scaled by 2^31 and saturated.
    EXPECT_EQ(b.back32[0 * 800 + 1], 0x00C80010u);
    // Pixels are found at row × 800 + column. Row 49, column 99 is the last one covered; row 50
    // and column 100 are the first beyond it.
    EXPECT_EQ(b.back32[49 * 800 + 99], 0x00C81030u);
    EXPECT_EQ(b.back32[50 * 800 + 0], 0u);
    EXPECT_EQ(b.back16[0 * 800 + 100], 0u);
    // A quarter of 2^31. In the same way 1073741824 comes from 0.5 and 2147483648 from 1.0, while
    // greater values stop at 4294967295.
    EXPECT_EQ(b.zbuf[0], 536870912u);
    EXPECT_EQ(b.zbuf[1], 4294967295u);
    EXPECT_EQ(b.zbuf[2], 0u);
    EXPECT_EQ(b.zbuf[800 + 0], 1073741824u);
    EXPECT_EQ(b.zbuf[800 + 1], 0u); // not a number
    EXPECT_EQ(b.zbuf[800 + 2], 2147483648u);
    EXPECT_EQ(b.zbuf[3], 0u);

    // After the reset: the unicorn on the start cell facing north, the beast
    // out of sight, the pawns in their box slots.
    EXPECT_EQ(b.uni.cell, (licorne::Cell { 10, 6 }));
    EXPECT_EQ(b.uni.heading, 3.1415927f);
    EXPECT_EQ(b.unicorn.nodes[0].position, (Vec { 20, 0.5, 2 }));
    EXPECT_EQ(b.tribete.nodes[0].position, licorne::kOutOfSight);
    EXPECT_EQ(b.tri.cell, (licorne::Cell { -1, -1 }));
    // A half turn about the vertical axis, as (x, y, z, w): sin(π/2) = 1 in y and cos(π/2) = 0 in
    // w. Those two are compared with a tolerance because the float heading is not exactly π.
    auto const rot = b.unicorn.nodes[0].rotation;
    EXPECT_EQ(rot[0], 0.0);
    EXPECT_EQ(rot[2], 0.0);
    EXPECT_NEAR(rot[1], 1.0, 1e-6);
    EXPECT_NEAR(rot[3], 0.0, 1e-6);
    EXPECT_EQ(b.balises.world_position(b.balises.objects[0]), (Vec { 2, 0, -5 }));
}

TEST(Q3LicorneBoard, ResetPutsPlacedPawnsBackOnTheirCells)
{
    auto board = Board::create(files_of(board_files()), 800, 600, 0);
    ASSERT_TRUE(board.has_value());
    Board& b = *board;
    // A pawn already placed has its cell here. The reset must use it instead of the box slot,
    // giving cells[3 × 8 + 2].
    b.pawn_cells[0] = { 3, 2 };
    b.taken = 1;
    b.running = b.lost = true;
    auto const blue = *b.balises.object_node(licorne::kPawnNames[0]);
    // Moved away together with the unicorn, so the positions seen afterwards can only come from
    // the reset.
    b.balises.set_position(blue, licorne::kOutOfSight);
    b.unicorn.set_position(0, { 1, 2, 3 });
    b.reset(40.0);
    EXPECT_EQ(b.balises.world_position(blue), b.cells[3 * 8 + 2]);
    // The count of taken pawns outlives a reset, while the running and lost flags are cleared.
    EXPECT_EQ(b.taken, 1);
    EXPECT_FALSE(b.running || b.lost);
    EXPECT_EQ(b.unicorn.nodes[0].position, b.cells[86]);
    EXPECT_EQ(b.start_time, 40.0);
    EXPECT_EQ(b.cursor_time, 40.0);
}

TEST(Q3LicorneBoard, RefusedWithoutItsFiles)
{
    // Starts from a complete set each time and removes one file, so a refusal can only be due to
    // that file.
    auto without = [](std::string const& path) {
        Files f = board_files();
        f.erase(path);
        return f;
    };
    EXPECT_TRUE(Board::create(files_of(board_files()), 800, 480, 0).has_value()); // any height
    EXPECT_FALSE(Board::create(files_of(board_files()), 700, 600, 0).has_value());
    EXPECT_FALSE(Board::create(files_of(board_files()), 640, 480, 0).has_value()); // no PL_Fond640
    for (auto path : { "mesh/PL_Licorne.DB", "mesh/PL_LIG-P.DB", "mesh/PL_TrR.DB", "mesh/PL_Balises.db", "mesh/PL_Dum&Cam.DB", "map/PL_Fond800.tga",
             "map/PL_Fond800.zbf" })
        EXPECT_FALSE(Board::create(files_of(without(path)), 800, 600, 0).has_value()) << path;

    Files bad = board_files();
    // Here the file is present but too short to be a scene: being found is not enough, it must
    // also be readable.
    bad["mesh/PL_TrS.DB"] = { 1, 2, 3 };
    EXPECT_FALSE(Board::create(files_of(bad), 800, 600, 0).has_value());
    hs::Scene no_camera = dummies();
    no_camera.cameras.pop_back();
    // Back to a good set, so that the damaged mesh above cannot be what causes the refusal. The
    // next case needs no such step, as it replaces the same scene file again.
    bad = board_files();
    bad["mesh/PL_Dum&Cam.DB"] = no_camera.bytes();
    EXPECT_FALSE(Board::create(files_of(bad), 800, 600, 0).has_value());
    hs::Scene no_objects = dummies();
    no_objects.objects.clear();
    bad["mesh/PL_Dum&Cam.DB"] = no_objects.bytes();
    EXPECT_FALSE(Board::create(files_of(bad), 800, 600, 0).has_value());
}

TEST(Q3LicorneMotion, BlendTurnsTheShorterWay)
{
    // From 3π/2 to 0 the shorter way leads up through 2π, a quarter turn. Half of it is added:
    // 4.712389 + 0.785398 = 5.497787.
    EXPECT_EQ(licorne::blend(4.712389f, 0.0f, 8, 16), 5.497787237167358);
    EXPECT_EQ(quelvara2_engine::camera::narrow_toward_zero(licorne::blend(4.712389f, 0.0f, 8, 16)), 5.497787f);
    // At the last step the result is 2π and not 0: the same direction, but not wrapped back.
    // Callers that compare headings must allow for both.
    EXPECT_EQ(licorne::blend(4.712389f, 0.0f, 16, 16), 6.2831854820251465);
    EXPECT_EQ(licorne::blend(0.0f, 4.712389f, 16, 16), 4.71238899230957);
    EXPECT_EQ(licorne::blend(1.5f, 1.5f, 5, 16), 1.5);
    // The step is held between 0 and the length, so -2 gives the start and 40 of 16 the end.
    EXPECT_EQ(licorne::blend(1.5f, 3.0f, -2, 16), 1.5);
    EXPECT_EQ(licorne::blend(1.5f, 3.0f, 40, 16), 3.0);
    // Inputs far from any angle still end in [0, 2π].
    double const far = licorne::blend(3e38f, -3e38f, 8, 16);
    EXPECT_TRUE(far >= 0 && far <= 6.2831854820251465) << far;
}

TEST(Q3LicorneMotion, MotionEasesAndMidHalves)
{
    Vec const from { 0, 0, 0 }, to { 8, 8, 8 };
    // Halfway, at 8 of 16, kind 0 goes evenly to 4. Kind 1 starts slowly, 0.5 × 0.5 × 8 = 2, and
    // kind 2 ends slowly, (1 - 0.25) × 8 = 6.
    EXPECT_EQ(licorne::motion(from, to, 0, 8, 16), (Vec { 4, 4, 4 }));
    EXPECT_EQ(licorne::motion(from, to, 1, 8, 16), (Vec { 2, 2, 2 }));
    EXPECT_EQ(licorne::motion(from, to, 2, 8, 16), (Vec { 6, 6, 6 }));
    // Unlike blend, a step past the length carries on beyond the target: 32 / 16 × 8 = 16. Callers
    // have to stop at the length themselves.
    EXPECT_EQ(licorne::motion(from, to, 0, 32, 16), (Vec { 16, 16, 16 })); // not clamped
    EXPECT_EQ(licorne::mid({ 1, 2, 3 }, { 3, 6, 9 }), (Vec { 2, 4, 6 }));
}

} // namespace

} // namespace figure_board_test

// Game 5's cube seams' switch: off by default, it reaches the renderer the
// stage draws its view with, and that renderer then draws the views that
// leave a pixel between two faces without the gap.
#include "quelvara3_engine/quelvara5/stage.h"

#include "g5world_fixture.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/cube_gap_views.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace gaps = quelvara_test_support::cube_gaps;

std::shared_ptr<quelvara_data::MemFiles> village()
{
    return g5world::files_of({ "datas/scenes/village.wam", "datas/warps/village_0.jp6" });
}

std::vector<std::uint32_t> view_of(Stage const& stage)
{
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0x00ABCDEFu);
    EXPECT_TRUE(stage.render_view(picture));
    return picture;
}

TEST(Q5CubeSeams, TheSwitchReachesTheViewsRenderer)
{
    Stage plain(village());
    ASSERT_TRUE(plain.load_view("village", 0));
    EXPECT_EQ(plain.fixes().cube_seams, 1);
    EXPECT_TRUE(plain.view_renderer().shared_clip_points);
    EXPECT_EQ(Fixes::original().cube_seams, 0);
    auto const today = view_of(plain);

    for (bool on : { false, true }) {
        SCOPED_TRACE(on ? "on" : "off");
        Stage stage(village());
        ASSERT_TRUE(stage.load_view("village", 0));
        Fixes fixes;
        fixes.cube_seams = on ? 1 : 0;
        stage.set_fixes(fixes);
        auto const renderer = stage.view_renderer();
        EXPECT_EQ(renderer.shared_clip_points, on);
        EXPECT_EQ(renderer.width, kWidth);
        EXPECT_EQ(renderer.fpu, 0);
        if (on) {
            EXPECT_EQ(view_of(stage), today); // on: the bytes drawn by default
        }
        for (auto const& view : gaps::kGapViews) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(view.fpu) << " yaw " << view.yaw << " pitch " << view.pitch);
            auto const drawn = gaps::draw_gap_view(renderer, view);
            ASSERT_TRUE(drawn.drawn);
            EXPECT_EQ(drawn.undrawn, on ? 0u : 1u);
            EXPECT_EQ(drawn.known_pixel_undrawn, !on);
        }
    }
}

} // namespace

// The cube seams' fix switch of "settings.ini": on by default, it reaches
// the renderer the engine draws its view with, and that renderer then draws
// the views that leave a pixel between two faces (in the precision modes
// that game 2's own frames never use) without the gap.
#include "quelvara2_engine/engine/engine.h"

#include "engine_fixture.h"
#include "quelvara2_engine/settings/settings.h"
#include "quelvara_test_support/cube_gap_views.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine_cube_seams_test {

namespace {

using namespace quelvara2_engine;
using quelvara2_engine::engine::testing::StoredGame;
namespace gaps = quelvara_test_support::cube_gaps;

std::vector<std::uint16_t> first_frame(engine::Engine& e)
{
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    e.pass(std::span<std::uint16_t>(frame));
    return frame;
}

TEST(Q2CubeSeams, TheSwitchReachesTheViewsRenderer)
{
    StoredGame g;
    auto plain = g.engine();
    auto const today = first_frame(*plain);
    EXPECT_TRUE(plain->renderer().shared_clip_points); // the default
    std::vector<std::uint16_t> off_frame;

    for (bool on : { false, true }) {
        SCOPED_TRACE(on ? "on" : "off");
        auto e = g.engine();
        e->set_enhancements(settings::Settings::parse(on ? "fix_cube_seams = on" : "fix_cube_seams = off").enhancements);
        EXPECT_EQ(e->enhancements().fix(enhancements::BugFix::CubeSeams), on);
        EXPECT_EQ(e->renderer().shared_clip_points, on);
        auto const frame = first_frame(*e);
        if (on)
            EXPECT_EQ(frame, today); // on: the bytes drawn by default
        else
            off_frame = frame;
        for (auto const& view : gaps::kGapViews) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(view.fpu) << " yaw " << view.yaw << " pitch " << view.pitch);
            auto const drawn = gaps::draw_gap_view(e->renderer(), view);
            ASSERT_TRUE(drawn.drawn);
            EXPECT_EQ(drawn.undrawn, on ? 0u : 1u);
            EXPECT_EQ(drawn.known_pixel_undrawn, !on);
        }
    }
    // The game's own frame is the same either way: the engine's renderer is
    // in the precision mode that leaves no gap from its first face on, which
    // is why the options overlay does not offer the switch.
    EXPECT_EQ(off_frame, today);
    // The game as sold leaves the gaps.
    EXPECT_FALSE(enhancements::Enhancements::original().fix(enhancements::BugFix::CubeSeams));

    // Switched off and on again while playing.
    auto e = g.engine();
    auto switches = e->enhancements();
    switches.fixes.cube_seams = false;
    e->set_enhancements(switches);
    EXPECT_FALSE(e->renderer().shared_clip_points);
    EXPECT_EQ(first_frame(*e), off_frame);
    switches.fixes.cube_seams = true;
    e->set_enhancements(switches);
    EXPECT_TRUE(e->renderer().shared_clip_points);
}

} // namespace

} // namespace engine_cube_seams_test

// The values an engine hands the script before a call: a yaw the engine
// turned to for the script lands where the script's own AngleWarpXNow keeps
// it, so the next INITRECALAGE starts from it; game 2's arrival angles go
// in and come back unchanged.
#include "fixture.h"

#include "quelvara2_engine/script/hand_over.h"
#include "quelvara2_engine/script/precision.h"

namespace quelvara2_engine::script::testing {
namespace {

using V = std::vector<std::string>;

// The host calls of INITRECALAGE after `prepare` ran on a game-3 script.
template<class F>
V recalage_after(F prepare)
{
    RecordingHost host;
    auto s = make_q3();
    s.q3_state.world = 1;
    prepare(s, host);
    host.log.clear();
    s.run_command(host, "(INITRECALAGE=1)");
    EXPECT_FALSE(s.error) << *s.error;
    return host.log;
}

TEST(ScriptHandOver, AHandedYawIsWhereTheScriptsOwnTurnLeavesIt)
{
    auto const own = recalage_after([](Script& s, RecordingHost& h) { s.run_command(h, "(AngleWarpXNow=90)"); });
    auto const handed = recalage_after([](Script& s, RecordingHost&) { hand_over_yaw(s, q3::deg_to_rad_q3(0, 90)); });
    EXPECT_EQ(own, (V { "init_recalage(1.5707964,0)" }));
    EXPECT_EQ(handed, own);
}

TEST(ScriptHandOver, AHandedYawChangesNeitherThePitchNorTheNextViewEntry)
{
    auto s = make_q3();
    hand_over_yaw(s, -0.5f);
    EXPECT_EQ(s.view_limits[0], -0.5f);
    EXPECT_EQ(s.view_limits[1], 0.0f);
    EXPECT_EQ(arrival_angles(s), (std::pair { -0.15708090f, 0.45378926f }));
    // Nothing runs, nothing fails.
    EXPECT_FALSE(s.error);
}

TEST(ScriptHandOver, ArrivalAnglesGoInAndComeBack)
{
    auto s = make_q2();
    s.q3_state.world = 1;
    hand_over_arrival(s, { 1.25f, -0.75f });
    EXPECT_EQ(arrival_angles(s), (std::pair { 1.25f, -0.75f }));
    // The script's own view command reads them as its arrival angles.
    RecordingHost host;
    host.views = { 5 };
    s.run_command(host, "(VUE=5)");
    EXPECT_EQ(host.log, (V { "has_view(5)", "enter_view_with_script(5,1.25,-0.75)" }));
}

} // namespace
} // namespace quelvara2_engine::script::testing

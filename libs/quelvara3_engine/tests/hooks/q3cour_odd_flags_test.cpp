// Odd flags through the places' hooks, as a save could restore them or the
// fuzz target sets them: the extremes of every counter the corridor, rhea,
// the garden, the interdimension and the tower read, a load's re-arm, and
// frames that must neither fail nor run without bound.
#include "q3cour_world.h"

#include <gtest/gtest.h>

#include <climits>

namespace hooks_q3cour_odd_flags_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3cour_world;

TEST(Q3HooksFuzz, OddFlagsInEveryPlaceStayBounded)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* place;
        char const* wam;
        std::int32_t view;
    };
    std::vector<Case> const cases {
        { "couloir", "couloir.wam", 15 },
        { "rhea", "rhea.wam", 10 },
        { "jardin", "jardin.wam", 19 },
        { "interdim", "interdim.wam", 8 },
        { "tourmagi", "tourmagi.wam", 50 },
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> const odd {
        { 871, INT_MAX }, { 906, INT_MAX }, { 870, 0 }, { 920, 30 }, { 875, -5 }, { 877, INT_MIN }, { 874, 1 },
        { 800, INT_MIN }, { 801, INT_MAX }, { 914, 1 }, { 891, INT_MAX }, { 893, INT_MAX }, { 894, 1 }, { 897, 1 },
        { 890, -7 }, { 868, 1 }, { 804, -1 }, { 911, 1 }, { 802, 1 }, { 803, 2 },
    };
    for (auto const& c : cases) {
        PlaceWorld w(c.place);
        auto g = w.started(c.wam, c.view);
        for (auto [f, v] : odd)
            g.run_command(fmt::format("(FLAG{}={})", f, v));
        g.puzzles().rearm_all();
        g.run_command(fmt::format("(VUE={})", c.view));
        double now = 1.0;
        for (int n = 0; n < 60; ++n) {
            auto const before = trace_size(g);
            g.step(now += 0.04);
            EXPECT_LT(trace_size(g) - before, 400u) << c.place << " frame " << n;
        }
        // Rhea reports the impossible choice code as the script's error.
        if (std::string_view(c.place) == "rhea") {
            EXPECT_EQ(g.script()->error, fmt::format("PuzzleRhea_Continue : flag877 possède une valeur non autorisée : {}", INT_MIN));
        }
    }
}

} // namespace

} // namespace hooks_q3cour_odd_flags_test

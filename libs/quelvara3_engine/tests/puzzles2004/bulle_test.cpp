// The driving puzzle on a made-up level text (every move has its film, one
// wall on level 1's route): the countdown, the route, the crash from a
// progress of 0.3 on, steering with the keys to the exit and the change of
// level, the win, the kept values, and the missing moves of the built-in
// text.
#include "quelvara3_engine/puzzles2004/bulle/bulle.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace puzzles2004_bulle_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace bl = pz::bulle;
using pz::testing::FakeHost;

// Every cell's films: straight "S{level}_{cell}_{heading}.bik", turns
// "L..." and "R..."; level 1 has a wall between cells 8 and 4.
bl::Levels const& synthetic()
{
    static bl::Levels const levels = [] {
        std::string text = "# made-up tables\n";
        for (int level = 1; level <= 3; ++level) {
            int const c = 2 + 2 * level;
            text += fmt::format("== level {} rows={} cols={} start=0 end=0\n", level, c, c);
            for (int cell = 0; cell < c * c; ++cell)
                for (int h = 0; h < 4; ++h) {
                    text += fmt::format("straight {} {} next=0 film=S{}_{}_{}.bik spf=B.spr\n", cell, h, level, cell, h);
                    text += fmt::format("turn {} {} 0 to=0 film=L{}_{}_{}.bik spf=\n", cell, h, level, cell, h);
                    text += fmt::format("turn {} {} 2 to=0 film=R{}_{}_{}.bik spf=\n", cell, h, level, cell, h);
                }
            if (level == 1)
                text += "edge 4 8 fc fc\n";
        }
        auto parsed = bl::parse_levels(text);
        EXPECT_TRUE(parsed);
        return parsed ? std::move(*parsed) : bl::Levels {};
    }();
    return levels;
}

struct Drive {
    FakeHost host;
    std::unique_ptr<bl::Bulle> bulle;

    explicit Drive(bool helmet)
    {
        host.any_film = 4;
        if (helmet)
            host.bag.insert("CASQUE_C17");
    }
    void start() { bulle = bl::Bulle::init(host, &synthetic()); }
    void frame(double dt = 0.1)
    {
        host.now += dt;
        bulle->frame(host);
    }
    // Frames until `done` holds (at most `limit`); whether it came.
    template<class F>
    bool until(F done, int limit = 400)
    {
        for (int k = 0; k < limit; ++k) {
            if (done())
                return true;
            frame();
        }
        return done();
    }
    std::string film() const { return host.film ? host.film->name : std::string(); }
};

TEST(E04Bulle, CountdownHoldsTheFirstFrameThenTheRouteRuns)
{
    Drive d(false);
    d.start();
    EXPECT_EQ(d.host.vars["BULLE_DEBUT"], 1);
    EXPECT_EQ(d.host.vars["BULLE_ETOILE"], 0);
    EXPECT_EQ(d.host.mouse, (std::pair<std::int32_t, std::int32_t> { 320, 240 }));
    d.frame(); // the level start
    EXPECT_EQ(d.bulle->progress().cell, 14);
    EXPECT_EQ(d.bulle->progress().heading, bl::kWest);
    EXPECT_FALSE(d.host.film.has_value());
    d.frame(); // its first film
    EXPECT_EQ(d.film(), "S1_14_3.bik");
    EXPECT_EQ(d.host.film->banks, (std::vector<std::string> { "B.spr" }));
    for (int k = 0; k < 20; ++k)
        d.frame();
    EXPECT_EQ(d.host.film->frame, 1); // held during the countdown
    EXPECT_TRUE(d.bulle->countdown_running());
    ASSERT_TRUE(d.until([&] { return !d.bulle->countdown_running(); }));
    EXPECT_EQ(d.host.vars["BULLE_ETOILE"], 1);
    EXPECT_TRUE(d.bulle->star());
    // The route: west, then a right turn to the north at cell 13.
    ASSERT_TRUE(d.until([&] { return d.film() == "R1_13_0.bik"; }));
    ASSERT_TRUE(d.until([&] { return d.film() == "S1_13_0.bik"; }));
    EXPECT_EQ(d.bulle->progress().route_index, 1);
    // Without the helmet neither radar, car nor pointer are drawn.
    EXPECT_EQ(d.host.pointers, 0);
}

TEST(E04Bulle, WallAheadCrashesFromProgressPointThree)
{
    Drive d(false);
    d.start();
    // The route's fourth stretch runs from cell 8 north into the wall.
    ASSERT_TRUE(d.until([&] { return d.film() == "S1_8_0.bik"; }, 2000));
    ASSERT_EQ(d.host.film->frame, 1); // progress 0.25: no crash yet
    EXPECT_EQ(d.host.vars["BULLE_PERDU"], 0);
    d.frame(); // frame 2 shown at the end of this frame: progress 0.5 next
    d.frame();
    EXPECT_EQ(d.host.vars["BULLE_PERDU"], 1);
    EXPECT_EQ(d.host.vars["BULLE_NB_MORTS"], 1);
    EXPECT_FALSE(d.host.film.has_value());
    EXPECT_TRUE(d.bulle->progress().restart);
    d.frame(); // the level restarts at its start cell
    EXPECT_EQ(d.bulle->progress().cell, 14);
    EXPECT_EQ(d.bulle->progress().route_index, 0);
    d.frame();
    EXPECT_EQ(d.film(), "S1_14_3.bik");
}

TEST(E04Bulle, KeysSteerToTheExitAndTheNextLevel)
{
    Drive d(true);
    d.start();
    ASSERT_TRUE(d.until([&] { return d.bulle->star(); }));
    EXPECT_GT(d.host.pointers, 0);
    // Up during the first stretch: a right turn to the north at cell 13.
    d.host.code = 109;
    d.frame();
    d.host.code = 0;
    EXPECT_EQ(d.bulle->progress().next, bl::kNorth);
    EXPECT_EQ(d.bulle->progress().turn, 2);
    ASSERT_TRUE(d.until([&] { return d.film() == "R1_13_0.bik"; }));
    ASSERT_TRUE(d.until([&] { return d.film() == "S1_5_0.bik"; }));
    // Right on the way to cell 1, then east to the exit, cell 2.
    d.host.code = 112;
    d.frame();
    d.host.code = 0;
    ASSERT_TRUE(d.until([&] { return d.film() == "R1_1_1.bik"; }));
    ASSERT_TRUE(d.until([&] { return d.bulle->progress().level == 2; }));
    EXPECT_TRUE(d.bulle->progress().restart);
    ASSERT_TRUE(d.until([&] { return d.film() == "S2_33_3.bik"; }));
    EXPECT_EQ(d.host.vars["BULLE_GAGNE"], 0);
}

TEST(E04Bulle, ReversingChangesNothingAndTheStarStopsTheCountdown)
{
    Drive d(true);
    d.start();
    d.frame();
    d.frame();
    d.host.code = 112; // east, the reverse of west: no star yet, ignored
    d.frame();
    EXPECT_EQ(d.bulle->progress().route_index, 0);
    ASSERT_TRUE(d.until([&] { return d.bulle->star(); }));
    auto const before = d.bulle->progress();
    d.frame();
    EXPECT_EQ(d.bulle->progress().turn, before.turn);
    EXPECT_EQ(d.bulle->progress().next, before.next);
    EXPECT_EQ(d.bulle->progress().route_index, -1);
}

TEST(E04Bulle, KeptValuesResumeAndHoldFloatPatterns)
{
    Drive d(false);
    d.start();
    d.frame();
    d.frame();
    EXPECT_EQ(d.host.kept_values.size(), 16U);
    EXPECT_EQ(d.host.kept_values["bulle.level"], 1);
    EXPECT_EQ(d.host.kept_values["bulle.dir"], 3);
    EXPECT_EQ(d.host.kept_values["bulle.car.x"], std::bit_cast<std::int32_t>(d.bulle->progress().car.x));
    d.bulle->free(d.host);
    EXPECT_FALSE(d.host.film.has_value());
    // A level-2 start kept from an earlier run resumes on level 2.
    d.host.kept_values["bulle.level"] = 2;
    d.host.kept_values["bulle.restart"] = 1;
    d.host.kept_values["bulle.driving"] = 0;
    d.start();
    d.frame();
    EXPECT_EQ(d.bulle->progress().cell, 33);
    EXPECT_EQ(std::bit_cast<std::int32_t>(25.0f), 1103626240);
}

TEST(E04Bulle, ExitOfLevelTwoWins)
{
    Drive d(false);
    d.host.kept_values = { { "bulle.level", 2 }, { "bulle.restart", 0 }, { "bulle.driving", 1 }, { "bulle.cell", 7 },
        { "bulle.dir", 0 }, { "bulle.next", 0 } };
    d.start();
    // A kept run with no film open: the first film end comes from a film of our own.
    d.host.film = FakeHost::Film { "S2_7_0.bik", {}, 4, 4 };
    d.host.now = 10.0;
    d.frame();
    EXPECT_EQ(d.host.vars["BULLE_GAGNE"], 1);
    EXPECT_TRUE(d.bulle->progress().won);
}

TEST(E04Bulle, KeptLevelThreeStaysOnThreeAtItsExit)
{
    Drive d(false);
    d.host.kept_values = { { "bulle.level", 3 }, { "bulle.restart", 0 }, { "bulle.driving", 1 }, { "bulle.cell", 12 },
        { "bulle.dir", 0 }, { "bulle.next", 0 } };
    d.start();
    d.host.film = FakeHost::Film { "S3_12_0.bik", {}, 4, 4 };
    d.host.now = 10.0;
    d.frame();
    EXPECT_EQ(d.bulle->progress().level, 3U);
    EXPECT_TRUE(d.bulle->progress().restart);
    EXPECT_NE(std::ranges::find(d.host.warnings, "PUZ_BULLE: no level after level 3"), d.host.warnings.end());
    d.frame();
    EXPECT_EQ(d.bulle->progress().cell, 61);
    d.frame();
    EXPECT_EQ(d.film(), "S3_61_3.bik");
}

TEST(E04Bulle, BuiltinTextWarnsForItsMissingMoves)
{
    FakeHost host;
    host.any_film = 4;
    auto b = bl::Bulle::init(host);
    host.now = 0.1;
    b->frame(host);
    host.now = 0.2;
    b->frame(host);
    EXPECT_FALSE(host.film.has_value());
    EXPECT_NE(std::ranges::find(host.warnings, "PUZ_BULLE: crossroads 14 direction 3 outside the tables [UNKNOWN]"), host.warnings.end());
    EXPECT_EQ(host.flips, 0);
}

} // namespace

} // namespace puzzles2004_bulle_test

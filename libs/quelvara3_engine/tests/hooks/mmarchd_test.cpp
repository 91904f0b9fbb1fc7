// The market guard on `tools/g3world --variant places --place mmarchd`: the
// catches of the view entry, the command a delay runs twice, the alert cycle
// between the stall noises with its random draws in order, and the stone
// thief drawn over the panorama before the guard walks to the stall and back.
#include "quelvara3_engine/hooks/mmarchd.h"
#include "quelvara3_engine/hooks/dispatch.h"
#include "quelvara3_engine/hooks/places.h"

#include "q3pmagi_world.h"
#include "screens_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace hooks_mmarchd_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3pmagi_world;

// The market with its state read back from the flags at the next entry.
Scene market(PlaceWorld const& w, std::int32_t guard_state, std::int32_t on_watch)
{
    auto s = Scene::start(w, "mmarchd.wam");
    s.set_flag(910, 1);
    s.set_flag(885, guard_state);
    s.set_flag(119, on_watch);
    s.game.puzzles().rearm_all();
    s.clear_trace();
    return s;
}

// The hooks' commands since `from`, without the look limit of every entry.
std::vector<std::string> commands(Scene const& s, std::size_t from = 0)
{
    std::vector<std::string> out;
    for (auto const& line : s.lines("cmd (", from))
        if (!line.starts_with("cmd (LIMITEANGLEWARPY"))
            out.push_back(line.substr(4));
    return out;
}

TEST(Q3MmarchdEntry, CatchesAndTheGuardsStateByView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    struct Case {
        std::int32_t view;
        std::int32_t on_watch; // flag 119
        std::int32_t state;    // the guard's state read back
        std::vector<std::string> commands;
        std::int64_t caught; // the catch flag set, 0 none
        std::int32_t state_after;
        bool pending;
    };
    std::string const cut1 = "(playcutanimp=MMA_GARDE,1)";
    std::string const anim1 = "(playanimp=MMA_GARDE,1)";
    std::vector<Case> const cases {
        { 1, 0, 1, { "(AngleWarpXNow=250)" }, 880, 1, false }, // on watch: always caught
        { 1, 0, 3, { "(AngleWarpXNow=250)" }, 880, 3, false },
        { 1, 1, 5, { "(AngleWarpXNow=250)" }, 880, 5, false },
        { 1, 1, 3, { "(playcutanimp=MMA_GARDE,5)" }, 0, 4, false },
        { 1, 1, 1, { cut1, anim1 }, 0, 1, false },
        { 2, 1, 1, { cut1, "(AngleWarpXNow=235)" }, 0, 1, true },
        { 2, 1, 2, { "(playcutanimp=MMA_GARDE,4)" }, 0, 3, false },
        { 2, 1, 4, { "(AngleWarpXNow=235)" }, 880, 4, false },
        { 3, 1, 4, { cut1, "(AngleWarpXNow=270)" }, 882, 1, false },
        { 4, 1, 1, { cut1, "(AngleWarpXNow=325)" }, 0, 1, true },
        { 4, 1, 3, { cut1, "(AngleWarpXNow=235)" }, 880, 3, false },
        { 5, 1, 2, { "(AngleWarpXNow=290)" }, 880, 2, false },
        { 5, 1, 4, { cut1, anim1 }, 0, 1, false },
        { 11, 1, 5, { "(AngleWarpXNow=290)" }, 880, 5, false },
        { 11, 1, 3, { cut1, anim1 }, 0, 1, false },
        { 13, 1, 4, {}, 0, 1, false },
        { 9, 1, 4, {}, 0, 4, false },
    };
    for (auto const& c : cases) {
        auto s = market(w, c.state, c.on_watch);
        s.enter(c.view);
        auto const& st = s.game.puzzles().mmarchd;
        EXPECT_EQ(commands(s), c.commands) << c.view << " " << c.state;
        for (std::size_t f : { 880u, 881u, 882u })
            EXPECT_EQ(s.flag(f), static_cast<std::int64_t>(f) == c.caught ? 1 : 0) << c.view << " " << c.state << " " << f;
        EXPECT_EQ(st.guard_state, c.state_after) << c.view << " " << c.state;
        EXPECT_EQ(s.flag(885), c.state_after) << c.view << " " << c.state;
        EXPECT_EQ(st.pending_armed, c.pending) << c.view << " " << c.state;
        EXPECT_EQ(s.game.input_locked(), c.pending) << c.view << " " << c.state;
        EXPECT_EQ(st.reset_due, c.caught != 0) << c.view << " " << c.state;
    }
}

TEST(Q3MmarchdEntry, TheGreetingTurnsTheCameraAwayOnTheNextView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    auto s = market(w, 1, 1);
    s.enter(8);
    EXPECT_EQ(s.flag(889), 1);
    EXPECT_EQ(s.lines("voice 192 1 255 100 100").size(), 1u);
    s.enter(8); // no second greeting
    EXPECT_EQ(s.lines("voice 192 1 255 100 100").size(), 1u);
    float const yaw = s.game.camera().angles().first;
    s.enter(13);
    EXPECT_EQ(s.lines("turn").size(), 1u);
    EXPECT_EQ(s.flag(888), 1);
    EXPECT_TRUE(s.game.puzzles().mmarchd.reset_due);
    EXPECT_NE(s.game.camera().angles().first, yaw);
    // The next frame resets the guard: no alert, no greeting.
    s.step();
    EXPECT_EQ(s.flag(889), 0);
    EXPECT_FALSE(s.game.puzzles().mmarchd.greeted);
}

TEST(Q3MmarchdFrame, TheDelayedCommandRunsTwiceThenTheGuardIsReset)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    auto s = market(w, 1, 1);
    s.enter(4);
    EXPECT_EQ(s.lines("cmd (AngleWarpXNow=325)").size(), 1u);
    double const armed = s.t;
    std::size_t second = 0;
    for (int i = 0; i < 60 && second == 0; ++i) {
        auto const from = s.mark();
        s.step();
        if (!s.lines("cmd (AngleWarpXNow=325)", from).empty()) {
            second = from;
            // A little over a second after the first frame, and the reset waits.
            EXPECT_GT(s.t - armed, 1.0);
            EXPECT_LT(s.t - armed, 1.0 + 3 * kFrame);
            EXPECT_TRUE(s.lines("cmd (playanimp=MMA_GARDE,1)", from).empty());
        }
    }
    ASSERT_NE(second, 0u);
    EXPECT_EQ(s.flag(882), 1);
    EXPECT_FALSE(s.game.input_locked());
    auto const from = s.mark();
    s.step();
    EXPECT_EQ(commands(s, from), (std::vector<std::string> { "(playanimp=MMA_GARDE,1)" }));
    EXPECT_FALSE(s.game.puzzles().mmarchd.reset_due);
    s.step();
    EXPECT_EQ(s.lines("cmd (AngleWarpXNow=325)").size(), 2u);
}

// The kinds of the lines that tell the draws and the guard's lines apart.
std::vector<std::string> draws_and_voices(Scene const& s, std::size_t from, std::size_t to)
{
    std::vector<std::string> out;
    auto const& trace = *s.game.trace();
    for (std::size_t i = from; i < to; ++i) {
        auto const& line = trace[i];
        if (line.starts_with("rand "))
            out.push_back("rand");
        else if (line.starts_with("voice "))
            out.push_back(line.substr(0, 9));
        else if (line.starts_with("snd load sfx\\Sound80"))
            out.push_back("noise");
    }
    return out;
}

TEST(Q3MmarchdFrame, TheAlertCycleRisesWhileSeenAndTurnsTheGuardAtThree)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    auto s = market(w, 1, 0);
    s.enter(5); // seen at the stall: flag 886
    ASSERT_EQ(s.flag(886), 1);
    auto const& st = s.game.puzzles().mmarchd;
    std::vector<std::int32_t> levels;
    std::vector<std::vector<std::string>> alert_frames;
    std::vector<std::vector<std::string>> noise_frames;
    for (int i = 0; i < 400 && levels.size() < 3; ++i) {
        auto const from = s.mark();
        std::int32_t const before = st.alert;
        bool const noise_before = st.noise != 0;
        s.step(0.1);
        if (st.alert != before) {
            levels.push_back(st.alert);
            alert_frames.push_back(draws_and_voices(s, from, s.mark()));
        } else if (!noise_before && st.noise != 0) {
            noise_frames.push_back(draws_and_voices(s, from, s.mark()));
        }
        s.set_flag(886, 1);
    }
    EXPECT_EQ(levels, (std::vector<std::int32_t> { 1, 2, 3 }));
    ASSERT_EQ(alert_frames.size(), 3u);
    // The noise's end draws its gap, the guard speaks, and his silence draws
    // its own gap, in that order.
    EXPECT_EQ(alert_frames[0], (std::vector<std::string> { "rand", "voice 183", "rand" }));
    EXPECT_EQ(alert_frames[1], (std::vector<std::string> { "rand", "voice 190", "rand" }));
    EXPECT_EQ(alert_frames[2], (std::vector<std::string> { "rand", "voice 189", "rand" }));
    ASSERT_FALSE(noise_frames.empty());
    EXPECT_EQ(noise_frames[0], (std::vector<std::string> { "rand", "noise" }));
    EXPECT_EQ(st.guard_state, hooks::mmarchd::kTurning);
    EXPECT_EQ(s.flag(885), 5);
    EXPECT_EQ(s.flag(869), 3);
    // The guard's turn ends: caught, and back to patrolling with no alert.
    auto h = s.hx();
    auto* turn = hooks::nth_slot(h, h.character("MMA_GARDE"), 2);
    ASSERT_NE(turn, nullptr);
    turn->ended = true;
    auto const from = s.mark();
    s.step(0.1);
    EXPECT_EQ(s.lines("cmd (AngleWarpXNow=290)", from).size(), 1u);
    EXPECT_EQ(s.flag(880), 1);
    EXPECT_EQ(st.alert, 0);
    EXPECT_EQ(st.guard_state, hooks::mmarchd::kPatrolling);
}

TEST(Q3MmarchdFrame, OddAlertLevelsFromASave)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    struct Case {
        std::int32_t saved; // flag 869
        std::int32_t seen;  // flag 886
        std::int32_t level; // after the first alert step
        bool error;
    };
    Case const cases[] = { { -1, 1, 0, true }, { -5, 0, -5, true }, { 7, 1, 1, false }, { 3, 1, 1, false }, { 2, 0, 2, false } };
    for (auto const& c : cases) {
        auto s = market(w, 1, 0);
        s.set_flag(869, c.saved);
        s.enter(5);
        auto const& st = s.game.puzzles().mmarchd;
        ASSERT_EQ(st.alert, c.saved);
        bool stepped = false;
        std::string const error = fmt::format("Puzzle_Garde : iGardeRaling={}", c.level);
        for (int i = 0; i < 200 && !stepped; ++i) {
            s.set_flag(886, c.seen);
            auto const from = s.mark();
            s.step(0.1);
            // A step of the alert makes the guard speak, or logs its level.
            stepped = !s.lines("voicestop", from).empty() || s.logged(error);
        }
        ASSERT_TRUE(stepped) << c.saved;
        EXPECT_EQ(st.alert, c.level) << c.saved;
        EXPECT_EQ(s.logged(error), c.error) << c.saved;
    }
}

TEST(Q3MmarchdFrame, TheStoneOnTheStallStartsTheThiefAndTheGuardsWalk)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    auto s = market(w, 1, 1);
    s.enter(11);
    auto h = s.hx();
    std::int32_t const stone = h.obj("MMA_PIERRE");
    ASSERT_GE(stone, 0);
    auto const& st = s.game.puzzles().mmarchd;
    EXPECT_EQ(st.bank_name, "spr\\PierreVoleur800.spr");
    ASSERT_NE(st.bank, nullptr);
    // Not with an empty hand, nor on another zone.
    s.click_zone("MMA_ZONE_PIERRE");
    s.step();
    s.script().set_key(key::ObjetEnMain, stone);
    s.click_zone("MMA_ZONE_AUTRE");
    s.step();
    EXPECT_FALSE(st.stealing);
    s.click_zone("MMA_ZONE_PIERRE");
    auto const put = s.mark();
    s.step();
    ASSERT_TRUE(st.stealing);
    EXPECT_EQ(commands(s, put), (std::vector<std::string> { "(ObjetEnMain=0)", "(SacADos=NOT_MMA_PIERRE)", "(AngleWarpXNow=590)",
                               "(AngleWarpYNow=0)" }));
    EXPECT_EQ(s.lines("camlock").size(), 1u);
    EXPECT_TRUE(s.game.input_locked());
    EXPECT_TRUE(s.game.look_locked());
    for (int i = 0; i < 100 && st.stealing; ++i)
        s.step();
    EXPECT_FALSE(st.stealing);
    EXPECT_FALSE(s.lines("aff spr\\PierreVoleur800.spr#0@def,0").empty());
    EXPECT_FALSE(s.lines("aff spr\\PierreVoleur800.spr#39@def,0").empty());
    EXPECT_TRUE(s.lines("aff spr\\PierreVoleur800.spr#40@").empty());
    EXPECT_EQ(s.lines("camunlock").size(), 1u);
    EXPECT_FALSE(s.game.look_locked());
    EXPECT_TRUE(st.stone_alarm);
    EXPECT_EQ(st.guard_state, hooks::mmarchd::kToStall);
    // Each state waits for the end of one of the guard's slots.
    struct Walk {
        std::int32_t slot;
        char const* command;
        std::int32_t state_after;
    };
    Walk const walk[] = {
        { 2, "(playcutanimp=MMA_GARDE,4)", hooks::mmarchd::kAtStall },
        { 3, "(playcutanimp=MMA_GARDE,5)", hooks::mmarchd::kComingBack },
        { 4, "(playanimp=MMA_GARDE,1)", hooks::mmarchd::kPatrolling },
    };
    for (auto const& step : walk) {
        s.step();
        auto hx = s.hx();
        auto* slot = hooks::nth_slot(hx, hx.character("MMA_GARDE"), step.slot);
        ASSERT_NE(slot, nullptr) << step.slot;
        slot->ended = true;
        auto const from = s.mark();
        s.step();
        EXPECT_EQ(s.lines(std::string("cmd ") + step.command, from).size(), 1u) << step.slot;
        EXPECT_EQ(st.guard_state, step.state_after) << step.slot;
        EXPECT_EQ(s.flag(885), step.state_after) << step.slot;
    }
}

TEST(Q3MmarchdFrame, TheAmbienceStopsInView12)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("mmarchd");
    auto s = market(w, 1, 1);
    s.enter(13);
    s.step();
    EXPECT_FALSE(s.lines("snd load sfx\\AmbMMA.apc 0 1").empty());
    s.enter(12);
    auto const from = s.mark();
    s.step();
    s.step();
    EXPECT_TRUE(s.lines("snd load sfx\\AmbMMA.apc", from).empty());
}

} // namespace

namespace {

// The screens folder's definitions hold none of the palace's or the market's
// names: the hooks find -1 everywhere and go on.
TEST(Q3MmarchdFrame, DefinitionsWithoutThePlacesNamesChangeNothingUnsafe)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    screens_world::World w;
    auto g = w.started();
    auto script = w.script();
    hooks::Hx hx { g, *script };
    script->set_key(key::ObjetEnMain, -1); // an odd hand: -1 is also the missing stone's id
    for (std::int32_t view : { 1, 2, 4, 5, 8, 11, 12 }) {
        script->set_key(key::Vue, view);
        hooks::mmarchd::view(hx);
        for (int i = 0; i < 30; ++i) {
            g.puzzles().zone = hooks::ClickedZone { 3, 1, "MMA_ZONE_PIERRE" };
            hooks::mmarchd::frame(hx, hx.zone_rec());
        }
        EXPECT_FALSE(g.puzzles().mmarchd.stealing) << view;
    }
    for (std::int32_t view : { 10, 11, 111 }) {
        script->set_key(key::Vue, view);
        script->set_key(key::ClicObjet, 0);
        hooks::other_view(hx, "pmagi.wam", view);
        g.puzzles().zone = hooks::ClickedZone { 3, 1, "PMA_ZONE_ETOILE33" };
        hooks::pmagi::frame(hx, hx.zone_rec());
        g.puzzles().zone = hooks::ClickedZone { 3, 1, "PMA_ZONE_TT51" };
        hooks::pmagi::frame(hx, hx.zone_rec());
    }
    EXPECT_EQ(g.puzzles().pmagi.drawer_count, 0);
    EXPECT_EQ(g.puzzles().pmagi.button_count, 0);
}

} // namespace

} // namespace hooks_mmarchd_test

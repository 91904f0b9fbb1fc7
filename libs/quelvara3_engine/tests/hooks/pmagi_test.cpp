// The magic palace on `tools/g3world --variant places --place pmagi`: the
// star room's constellations and six-star path, the chest of drawers and its
// locks, the pull-buttons' order and the animations after it, each puzzle
// walked from its start to its solved flags and rebuilt after a load.
#include "quelvara3_engine/hooks/pmagi.h"

#include "q3pmagi_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace hooks_pmagi_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::q3pmagi_world;

// Clicks the star zones one frame each.
void click_stars(Scene& s, std::vector<std::int32_t> const& stars)
{
    // Each click needs its own frame: `click_zone` overwrites one pending zone, so two clicks
    // without a step between them would leave just the last.
    for (auto k : stars) {
        // The star number is padded to two digits, so star 9 is clicked as PMA_ZONE_ETOILE09.
        s.click_zone(fmt::format("PMA_ZONE_ETOILE{:02}", k));
        s.step();
    }
}

// Both ends are included: `range(9, 14)` gives the six stars 9 to 14. A `from` above `to` gives an
// empty list.
std::vector<std::int32_t> range(std::int32_t from, std::int32_t to)
{
    std::vector<std::int32_t> out;
    for (auto k = from; k <= to; ++k)
        out.push_back(k);
    return out;
}

// A link is an unordered pair of stars, so 33-7 and 7-33 share frame 26. Two valid stars without a
// link, and a star number below zero, both give `nullopt` rather than a frame.
TEST(Q3PmagiStars, LinksAreFoundInEitherOrder)
{
    EXPECT_EQ(hooks::pmagi::link_frame(33, 7), 26);
    EXPECT_EQ(hooks::pmagi::link_frame(7, 33), 26);
    EXPECT_EQ(hooks::pmagi::link_frame(0, 1), 103);
    EXPECT_EQ(hooks::pmagi::link_frame(41, 42), 87);
    EXPECT_EQ(hooks::pmagi::link_frame(0, 42), std::nullopt);
    EXPECT_EQ(hooks::pmagi::link_frame(-1, 0), std::nullopt);
}

// Star k is lit through flag 930 + k and constellation k is solved through flag 922 + k. A whole
// constellation counts just when no star outside it is lit, which the refused cases probe from
// both sides: one star too many, or one too few.
TEST(Q3PmagiStars, OnlyOneWhollyLitConstellationIsSolved)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    struct Case {
        char const* what;
        std::vector<std::int32_t> clicks;
        std::int32_t solved; // constellation, -1 none
    };
    // Star 15 starts constellation 0 before constellation 1 is whole.
    std::vector<std::int32_t> two { 15 };
    for (auto k : range(9, 14))
        two.push_back(k);
    // Stars 9 to 14 are whole here too, yet the extra star 33, lit first, must keep constellation
    // 1 from being solved.
    std::vector<std::int32_t> with_33 { 33 };
    for (auto k : range(9, 14))
        with_33.push_back(k);
    std::vector<Case> const cases {
        { "constellation 1", range(9, 14), 1 },
        { "constellation 0", range(15, 22), 0 },
        { "one partly lit", two, -1 },
        { "all but one star", range(9, 13), -1 },
        { "star 33 lit", with_33, -1 },
    };
    for (auto const& c : cases) {
        // A new game for each case keeps the star and constellation flags of one from reaching the
        // next.
        auto s = Scene::start(w, "pmagi.wam");
        ASSERT_EQ(s.game.mode(), Mode::Warp);
        s.enter(10);
        EXPECT_EQ(s.flag(915), 1) << c.what;
        click_stars(s, c.clicks);
        // All five flags are checked, not just the expected one. With `solved` at -1 no k matches,
        // so each of them must be 0.
        for (std::int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(s.flag(922 + static_cast<std::size_t>(k)), k == c.solved ? 1 : 0) << c.what << " " << k;
        auto const& st = s.game.puzzles().pmagi;
        EXPECT_EQ(st.star_blinking, c.solved >= 0) << c.what;
        if (c.solved == 1) {
            // Its stars are no longer lit one by one; its links are drawn.
            for (auto k : range(9, 14))
                EXPECT_EQ(s.flag(930 + static_cast<std::size_t>(k)), 0) << k;
            // The comparison is ordered, so it fixes the order in which the six links are drawn as
            // well as which ones they are.
            auto const links = s.frames("PMA_LIENSLIGHT");
            EXPECT_EQ(links, (std::vector<std::int32_t> { 41, 38, 37, 40, 43, 39 }));
            EXPECT_TRUE(s.logged("Constellation 1 Complétée :-)"));
        } else if (c.solved < 0) {
            // An unsolved attempt keeps its stars lit: after clicks 9 to 13 the last star's flag,
            // 930 + 13 = 943, is still 1.
            EXPECT_EQ(s.flag(930 + static_cast<std::size_t>(c.clicks.back())), 1) << c.what;
        }
    }
}

TEST(Q3PmagiStars, ClicksWhileBlinkingAreIgnoredAndSolvedStarsStay)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = Scene::start(w, "pmagi.wam");
    s.enter(10);
    click_stars(s, range(9, 14));
    // The rest of the test depends on this state, as the next click has to arrive while the
    // blinking runs. That click takes one frame of 0.04 s, too short to end it.
    ASSERT_TRUE(s.game.puzzles().pmagi.star_blinking);
    click_stars(s, { 0 });
    EXPECT_EQ(s.flag(930), 0);
    // Six steps of more than 0.3 s end the blinking with sound 804.
    auto const from = s.mark();
    for (int i = 0; i < 6; ++i)
        s.step(0.31);
    EXPECT_FALSE(s.game.puzzles().pmagi.star_blinking);
    EXPECT_EQ(s.lines("snd play sfx\\sound804.apc", from).size(), 1u);
    // With the blinking over, this click is handled again, but star 9 now belongs to a solved
    // constellation. It is logged as such and its flag, 930 + 9 = 939, stays 0.
    click_stars(s, { 9 });
    EXPECT_TRUE(s.logged("l'étoile 9 est déjà dans une constellation"));
    EXPECT_EQ(s.flag(939), 0);
}

// All five constellations solved: path mode from star 33.
Scene in_path_mode(PlaceWorld const& w)
{
    auto s = Scene::start(w, "pmagi.wam");
    // The flags have to be in place before the view is entered, because the arrival reads them to
    // choose path mode. Flag 915 marks the room as already visited, which keeps the first visit's
    // hints out of the path tests.
    s.set_flag(915, 1);
    for (std::size_t f = 922; f <= 926; ++f)
        s.set_flag(f, 1);
    s.enter(10);
    return s;
}

// The path starts with star 33 already in it, so five good clicks make six stars and five links.
// Flag 819 holds the length and flag 820 the first star. Six stars that do not end at 42, or a
// star with no way on, reset the path to length 1, while a click on an unlinked star leaves it as
// it was.
TEST(Q3PmagiStars, PathsFromStar33)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    struct Case {
        char const* what;
        std::vector<std::int32_t> clicks;
        bool solved;
        std::int32_t length_after; // flag 819 once it settles
    };
    std::vector<Case> const cases {
        { "to star 42", { 15, 18, 22, 40, 42 }, true, 6 },
        { "ending elsewhere", { 15, 18, 22, 40, 39 }, false, 1 },
        { "a dead end", { 15, 17, 16 }, false, 1 },
        { "stars not linked are refused", { 15, 42 }, false, 2 },
    };
    for (auto const& c : cases) {
        auto s = in_path_mode(w);
        ASSERT_EQ(s.flag(921), 1) << c.what;
        ASSERT_EQ(s.flag(819), 1) << c.what;
        ASSERT_EQ(s.flag(820), 33) << c.what;
        EXPECT_EQ(s.frames("PMA_ETOILESLIGHT"), (std::vector<std::int32_t> { 33 })) << c.what;
        click_stars(s, c.clicks);
        // Seven steps of 0.31 s give a finished or failed path time to settle. Reading the flags
        // straight after the last click would be too early for `length_after`.
        for (int i = 0; i < 7; ++i)
            s.step(0.31);
        EXPECT_EQ(s.flag(154), c.solved ? 1 : 0) << c.what;
        EXPECT_EQ(s.game.puzzles().pmagi.stars_done, c.solved) << c.what;
        EXPECT_EQ(s.flag(819), c.length_after) << c.what;
        if (c.solved) {
            // Exactly one line is expected, so the settling frames must not send the command
            // again.
            EXPECT_EQ(s.lines("cmd (Flag154=1)").size(), 1u);
            EXPECT_EQ(s.frames("PMA_LIENSLIGHT"), (std::vector<std::int32_t> { 0, 3, 15, 17, 45 }));
        } else if (c.length_after == 1) {
            // The refused case, with length 2, takes neither branch: its path is kept, so there is
            // no reset to look for.
            EXPECT_TRUE(s.logged("Reset Etoiles")) << c.what;
            EXPECT_EQ(s.frames("PMA_ETOILESLIGHT"), (std::vector<std::int32_t> { 33 })) << c.what;
            EXPECT_EQ(s.frames("PMA_LIENSLIGHT"), std::vector<std::int32_t> {}) << c.what;
        }
    }
}

TEST(Q3PmagiStars, AReloadRebuildsThePathFromItsFlags)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = in_path_mode(w);
    click_stars(s, { 15, 18 });
    // The star room is left first, so that entering view 10 below is a fresh arrival that rebuilds
    // the path.
    s.enter_settled(11);
    s.game.puzzles().rearm_all();
    // Clearing the state while the script's flags stay imitates a load: what is read afterwards
    // can come from the flags alone.
    s.game.puzzles().pmagi = {};
    s.enter(10);
    auto const& st = s.game.puzzles().pmagi;
    // The three stars are 33, 15 and 18, so index 2 holds the last one clicked.
    EXPECT_EQ(st.star_path_len, 3);
    EXPECT_EQ(st.star_path[2], 18);
    EXPECT_EQ(st.tip_step, 4); // no hints after the first visit
    EXPECT_EQ(s.frames("PMA_ETOILESLIGHT"), (std::vector<std::int32_t> { 33, 15, 18 }));
    EXPECT_EQ(s.frames("PMA_LIENSLIGHT"), (std::vector<std::int32_t> { 0, 3 }));
    // A length flag past the path is bounded.
    s.set_flag(819, 1000);
    s.game.puzzles().rearm_all();
    s.enter(10);
    // The length is cut to the six stars a path can hold, so a bad saved value cannot lead to
    // reads past the end of `star_path`.
    EXPECT_EQ(st.star_path_len, 6);
}

// Objects are named by row and column from 1, and drawers are numbered 0 to 15 row by row. The
// expected drawers follow from adding the turn in flag 817 to both row and column, modulo 4.
// PMA_TT31 at turn 3 is row 2, column 0, giving row 5 mod 4 = 1 and column 3, so drawer 1 * 4 + 3
// = 7.
TEST(Q3PmagiDrawers, TheTurningCounterMovesADifferentDrawerEachClick)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = Scene::start(w, "pmagi.wam");
    s.enter_settled(11);
    EXPECT_EQ(s.flag(916), 1);
    EXPECT_EQ(s.flag(817), 1);
    struct Case {
        char const* object;
        std::int32_t drawer; // the drawer that moves, -1 when refused
        std::int32_t turn_after;
    };
    Case const cases[] = {
        { "PMA_TT11", 5, 2 },  // lock drawer 5: lock 0 released
        { "PMA_TT11", 10, 3 }, // the same object, another drawer
        { "PMA_TT31", 7, 4 },
        { "PMA_TT41", 12, 5 },
        { "PMA_TT12", -1, 5 }, // four drawers open: drawer 6 refused
    };
    std::array<bool, 16> open {};
    for (auto const& c : cases) {
        s.click_object(c.object);
        // A move toggles the drawer, and a refused click changes neither the drawers nor the turn,
        // which is why the last case stays at 5.
        if (c.drawer >= 0)
            open[static_cast<std::size_t>(c.drawer)] = !open[static_cast<std::size_t>(c.drawer)];
        // Checking all sixteen flags also catches a click that moves a second drawer.
        for (std::size_t d = 0; d < 16; ++d)
            EXPECT_EQ(s.flag(830 + d), open[d] ? 1 : 0) << c.object << " drawer " << d;
        EXPECT_EQ(s.flag(817), c.turn_after) << c.object;
    }
    EXPECT_EQ(s.flag(813), 0); // lock 0 (drawer 5) released
    EXPECT_EQ(s.flag(814), 1);
    EXPECT_EQ(s.flag(815), 1);
    EXPECT_EQ(s.flag(816), 1);
    // PMA_TT22 is drawer 5, now open and drawn with frame 1; PMA_TT44 is drawer 15, never moved
    // and still on frame 0.
    EXPECT_EQ(s.frames("PMA_TT22"), (std::vector<std::int32_t> { 1 }));
    EXPECT_EQ(s.frames("PMA_TT44"), (std::vector<std::int32_t> { 0 }));
    // The fifth row stays shut while a lock is engaged.
    s.click_zone("PMA_ZONE_TT51");
    s.step();
    EXPECT_TRUE(s.logged("Les tiroirs ne sont pas tous déverrouillés"));
    EXPECT_EQ(s.flag(846), 0);
}

// The locks sit on drawers 5, 2, 11 and 14. As the limit is four open drawers, the solution uses
// it up exactly, with no room for a wrong one.
TEST(Q3PmagiDrawers, OpeningTheFourLockDrawersOpensTheFifthRow)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = Scene::start(w, "pmagi.wam");
    s.enter_settled(11);
    // Turns 1 to 4 move drawers 5, 2, 11 and 14.
    for (auto const* object : { "PMA_TT11", "PMA_TT31", "PMA_TT41", "PMA_TT43" })
        s.click_object(object);
    for (std::size_t f = 813; f <= 816; ++f)
        EXPECT_EQ(s.flag(f), 0) << f;
    EXPECT_TRUE(s.game.puzzles().pmagi.drawers_unlocked);
    EXPECT_EQ(s.lines("snd play sfx\\sound807.apc").size(), 1u);
    for (int n = 1; n <= 4; ++n) {
        s.click_zone(fmt::format("PMA_ZONE_TT5{}", n));
        s.step();
        // The fifth row's flags follow the grid's sixteen: 846 to 849 for n from 1 to 4.
        EXPECT_EQ(s.flag(845 + static_cast<std::size_t>(n)), 1) << n;
        EXPECT_EQ(s.lines(fmt::format("cmd (ShowObjet=PMA_INDICE{})", n)).size(), 1u) << n;
        EXPECT_EQ(s.frames(fmt::format("PMA_TT5{}", n)), (std::vector<std::int32_t> { 1 })) << n;
    }
    // Once the script sets flag 811 the drawers no longer move.
    s.set_flag(811, 1);
    // One frame lets the hook see flag 811 before the click comes.
    s.step();
    s.click_object("PMA_TT11");
    // Four moves took the turn from 1 to 5; a fifth would have made it 6.
    EXPECT_EQ(s.flag(817), 5);
    // A load rebuilds the chest from its flags.
    s.game.puzzles().rearm_all();
    s.game.puzzles().pmagi = {};
    s.enter(12);
    EXPECT_EQ(s.game.puzzles().pmagi.drawer_count, 4);
    EXPECT_TRUE(s.game.puzzles().pmagi.drawers_done);
    EXPECT_EQ(s.game.puzzles().pmagi.drawer_turn, 5);
}

// Buttons are numbered like the drawers, so PMA_TR43 is 3 * 4 + 2 = 14. A click toggles its
// button, and progress in flag 818 counts just while no button outside the order is open: after
// PMA_TR22 (5) the later right ones leave it at 0. Closing 14 undoes its step, and opening it
// again restores it.
TEST(Q3PmagiButtons, TheOrderIs14_2_7_0WithNoOtherButtonOpen)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    struct Case {
        char const* what;
        std::vector<char const*> clicks;
        std::int32_t progress;
        bool solved;
    };
    std::vector<Case> const cases {
        { "in order", { "PMA_TR43", "PMA_TR13", "PMA_TR24", "PMA_TR11" }, 4, true },
        { "another between", { "PMA_TR43", "PMA_TR13", "PMA_TR22", "PMA_TR24", "PMA_TR11" }, 0, false },
        { "wrong start", { "PMA_TR13", "PMA_TR43" }, 0, false },
        { "closed again", { "PMA_TR43", "PMA_TR43" }, 0, false },
        { "closed and reopened", { "PMA_TR43", "PMA_TR43", "PMA_TR43", "PMA_TR13" }, 2, false },
    };
    for (auto const& c : cases) {
        auto s = Scene::start(w, "pmagi.wam");
        s.enter_settled(111);
        for (auto const* object : c.clicks)
            s.click_object(object);
        EXPECT_EQ(s.flag(818), c.progress) << c.what;
        EXPECT_EQ(s.flag(812), c.solved ? 1 : 0) << c.what;
        EXPECT_EQ(s.lines("cmd (SacADos=NOT_PMA_INDICE4)").size(), c.solved ? 1u : 0u) << c.what;
    }
}

TEST(Q3PmagiButtons, AfterTheOrderTheCupboardThenTheHandleAndLampPlay)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = Scene::start(w, "pmagi.wam");
    s.enter_settled(111);
    EXPECT_EQ(s.flag(917), 1);
    for (auto const* object : { "PMA_TR43", "PMA_TR13", "PMA_TR24", "PMA_TR11" })
        s.click_object(object);
    ASSERT_EQ(s.flag(812), 1);
    auto const& st = s.game.puzzles().pmagi;
    // The limit of 200 frames, 8 s at 0.04 s each, turns a stalled animation into a failed check
    // below instead of an endless loop.
    for (int i = 0; i < 200 && !st.palace_done; ++i)
        s.step();
    EXPECT_TRUE(st.palace_done);
    EXPECT_EQ(st.cupboard_anim.reached, 12);
    EXPECT_EQ(st.handle_anim.reached, 9);
    EXPECT_EQ(st.lamp_anim.reached, 9);
    EXPECT_EQ(s.lines("cmd (ShowObjet=PMA_CHIFFON)").size(), 1u);
    EXPECT_EQ(s.lines("snd play sfx\\sound808.apc").size(), 1u);
    auto const cupboard = s.frames("PMA_PLACARD01");
    EXPECT_NE(std::ranges::find(cupboard, 12), cupboard.end());
    // A load of the solved palace shows everything at its end at once.
    s.game.puzzles().rearm_all();
    s.game.puzzles().pmagi = {};
    // No frame is stepped after this arrival, so the checks below prove that the end state comes
    // from the arrival itself. `st` still refers to the same state, which was assigned in place.
    s.enter(112);
    EXPECT_TRUE(st.palace_done);
    EXPECT_FALSE(st.show_pending);
    EXPECT_EQ(st.button_count, 4);
}

} // namespace

namespace {

// Flag 915 is still 0 in a new game, so this arrival counts as the first visit and starts the
// hints.
TEST(Q3PmagiStars, TheThreeHintsSpeakAtTheFirstVisitOnly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    PlaceWorld w("pmagi");
    auto s = Scene::start(w, "pmagi.wam");
    s.enter(10);
    EXPECT_EQ(s.lines("cmd (LIMITEANGLEWARPY=").back(), "cmd (LIMITEANGLEWARPY=85)");
    // The generated hints have no voice: each ends as soon as it starts.
    for (int i = 0; i < 4; ++i)
        s.step();
    // Four frames are enough for the three hints and the closing message, and `tip_step` then
    // rests at 4, the value that means no hint is left.
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(s.logged(fmt::format("Tip Salle Etoile #{}...", n))) << n;
    EXPECT_TRUE(s.logged("Fin Tip Salle Etoile"));
    EXPECT_EQ(s.game.puzzles().pmagi.tip_step, 4);
    // A later visit says nothing, also after a load.
    s.enter(11);
    // Re-arming makes the next arrival set the room up again, as after a load, and it must not
    // restart the hints.
    s.game.puzzles().rearm_all();
    s.enter(10);
    auto const from = s.mark();
    s.step();
    EXPECT_TRUE(s.lines("snd test", from).empty());
    EXPECT_EQ(s.game.puzzles().pmagi.tip_step, 4);
}

} // namespace

} // namespace hooks_pmagi_test

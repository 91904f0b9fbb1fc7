// Game 2's set pieces over the generated installation's puzzle worlds
// (tools/g2world --variant puzzles): the entry hooks of each view, Brigid's
// cross, the star map, the statue and the canoe's gate, the Chinese chest,
// refused worlds, moves without a view, the tick and leaving the game.
#include "quelvara2_engine/engine/engine.h"

#include "puzzle_world.h"

#include "quelvara_engine/services/persist.h"
#include "quelvara2_engine/camera/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace {

using namespace quelvara2_engine::engine;
using namespace quelvara2_engine::engine::testing::puzzle_world;
using quelvara2_engine::engine::testing::events_of;
namespace dn = quelvara2_data::defnames;

// ---- Entry hooks ----

TEST(Q2Puzzles, EntryHooksRunTheViewsRoutines)
{
    struct Row {
        char const* world;
        std::uint32_t view;
        std::vector<std::uint32_t> routines;
        // Expected to be empty in all the rows: a view listed here must not report a routine as
        // not ported.
        std::vector<std::uint32_t> not_ported;
    };
    Row const rows[] = {
        { "bigile1.wam", 6, { 0x496020 }, {} },
        { "bigile1.wam", 42, { 0x493CB0 }, {} },
        { "bigile1.wam", 73, { 0x4958F0 }, {} },
        { "yucatan.wam", 198, { 0x48F530 }, {} },
        { "yucatan.wam", 55, { 0x492F60 }, {} },
        { "yucatan.wam", 121, { 0x494E00 }, {} },
        // The chest's entry, then the figurines'.
        { "miniature.wam", 6, { 0x4938F0, 0x48D680 }, {} },
        { "miniature.wam", 13, { 0x48D080 }, {} },
        { "miniature.wam", 31, { 0x4944A0 }, {} },
        { "voiles.wam", 1, {}, {} },
    };
    for (auto const& r : rows) {
        // A new engine for each row, so that a puzzle key or script variable left by one view
        // cannot change what the next one runs.
        auto e = started();
        (void)e->take_events();
        go(*e, r.world, r.view);
        EXPECT_EQ(routines(*e, Step::Routine), r.routines) << r.world << " " << r.view;
        EXPECT_EQ(routines(*e, Step::NotPorted), r.not_ported) << r.world << " " << r.view;
    }
}

// ---- Brigid's cross ----

TEST(Q2Puzzles, CrossLaidOnAPlace)
{
    struct Row {
        std::size_t zone;
        std::int32_t place;
        std::int32_t fincroix; // 2: laid on place 1, the arrival scan ran
    };
    // Place 1 lies on zone 0, place 3 on zone 2 and place 4 on zone 3, so the place is the zone
    // index plus 1.
    Row const rows[] = { { 0, 1, 2 }, { 2, 3, 0 }, { 3, 4, 0 } };
    for (auto const& r : rows) {
        auto e = started();
        // The new game already stands in the cross's view, so no move is made before the click.
        ASSERT_EQ(e->world().view, 2u);
        auto const cross = id(*e, dn::kObjects, "CROIX_BRIGID");
        auto const owner = id(*e, dn::kObjects, "CROIXBRIGIT_SPRITE");
        EXPECT_EQ(e->puzzles().cross_key, owner);
        EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> {});
        set(*e, "OBJETENMAIN", cross);
        (void)e->take_events();
        // False means that the click is not swallowed, even though the set piece has acted on it.
        EXPECT_FALSE(click_zone(*e, r.zone));
        EXPECT_EQ(var(*e, "FINCROIX"), r.fincroix) << r.place;
        // The saved record keeps the place, 1 to 4, and the frame table holds that number less 1:
        // place 3 shows frame 2.
        EXPECT_EQ(e->saves().record.i32(32), r.place);
        EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> { r.place - 1 });
        EXPECT_EQ(var(*e, "OBJETENMAIN"), 0);
        EXPECT_FALSE(e->interface().hand.shown);
        // Laying the cross plays sound008 before the stone's own sound009, which a click with
        // nothing to lay plays alone.
        EXPECT_EQ(sounds_played(*e), (std::vector<std::string> { "sound008.apc", "sound009.apc" }));
        auto placed = steps(*e, Step::CrossPlaced);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].a, r.place);
        auto zone_clicks = steps(*e, Step::ZoneClick);
        ASSERT_EQ(zone_clicks.size(), 1u);
        // The click event carries the index of the zone, which is one less than the place in the
        // event above.
        EXPECT_EQ(zone_clicks[0].b, static_cast<std::int32_t>(r.zone));
        EXPECT_EQ(routines(*e, Step::Routine), std::vector<std::uint32_t> { 0x494190 });
    }
}

TEST(Q2Puzzles, CrossTakenBackAndShownAgainOnEntry)
{
    auto e = started();
    auto const cross = id(*e, dn::kObjects, "CROIX_BRIGID");
    auto const owner = id(*e, dn::kObjects, "CROIXBRIGIT_SPRITE");
    set(*e, "OBJETENMAIN", cross);
    click_zone(*e, 2); // place 3
    ASSERT_EQ(e->saves().record.i32(32), 3);
    // A free place with an empty hand: only the stone's sound.
    (void)e->take_events();
    // Zone 1 is place 2, while the cross lies on place 3: an empty hand there must not pick it up
    // from afar.
    click_zone(*e, 1);
    EXPECT_EQ(e->saves().record.i32(32), 3);
    EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound009.apc" });
    EXPECT_TRUE(steps(*e, Step::CrossTaken).empty());
    // The laid cross: back into the hand and the bag.
    click_zone(*e, 2);
    // 0 in the record means that no cross is laid, which is why the places count from 1.
    EXPECT_EQ(e->saves().record.i32(32), 0);
    EXPECT_EQ(var(*e, "OBJETENMAIN"), cross);
    // The cross has to return to the bag as well as the hand, or the player would lose it on
    // putting the hand's object away.
    EXPECT_TRUE(in_bag(*e, cross));
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.frame, 7);
    EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> {});
    ASSERT_EQ(steps(*e, Step::CrossTaken).size(), 1u);
    // Laid on place 4, it shows there again when the view is entered anew.
    click_zone(*e, 3);
    // Going to view 6 and back runs the entry of view 2 again, which must rebuild the frame table
    // from the saved place: 4 gives frame 3.
    go(*e, "bigile1.wam", 6);
    go(*e, "bigile1.wam", 2);
    EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> { 3 });
    // While it lies on the stone the cross is no longer an object of the bag, so it cannot be held
    // twice.
    EXPECT_FALSE(in_bag(*e, cross));
}

TEST(Q2Puzzles, CrossPlaceOutsideTheStoneIsIgnored)
{
    // Values on both sides of the valid places. By the rule of place less 1, a place of 0 would
    // ask for frame -1, and the large ones for frames far past the stone's.
    for (std::int32_t place : { 0, 255, -1, 1 << 30 }) {
        auto e = started();
        auto const cross = id(*e, dn::kObjects, "CROIX_BRIGID");
        auto const owner = id(*e, dn::kObjects, "CROIXBRIGIT_SPRITE");
        set(*e, "OBJETENMAIN", cross);
        (void)e->take_events();
        // The zone is built by hand with kind 50, so its place can be one that the world's own
        // zones do not have. The refused click must leave the cross in the hand, the record at 0
        // and no sound behind.
        EXPECT_FALSE(e->puzzle_hooks(0, quelvara2_data::wam::Zone { 50, place, std::nullopt, {} }));
        EXPECT_EQ(e->saves().record.i32(32), 0) << place;
        EXPECT_EQ(var(*e, "OBJETENMAIN"), cross) << place;
        EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> {}) << place;
        EXPECT_TRUE(sounds_played(*e).empty()) << place;
    }
}

TEST(Q2Puzzles, CrossThroughThePanoramaClick)
{
    auto e = started();
    set(*e, "OBJETENMAIN", id(*e, dn::kObjects, "CROIX_BRIGID"));
    // The first pass finds the zone under the pointer; the click is given after it and carried out
    // by the next pass. Without the first pass there would be no hovered zone to check.
    e->pass(std::nullopt);
    ASSERT_TRUE(e->world().hovered_zone.has_value());
    ASSERT_EQ(e->world().hovered_zone->second, 0u) << "place 1 lies straight ahead";
    e->click(1.0);
    e->release();
    e->pass(std::nullopt);
    EXPECT_EQ(var(*e, "FINCROIX"), 2);
    EXPECT_EQ(e->saves().record.i32(32), 1);
}

// ---- Star map ----

TEST(Q2Puzzles, StarMapEntryShowsTheLaidStars)
{
    auto e = started();
    auto const star = id(*e, dn::kObjects, "ETOILE105");
    set(*e, "etat_etoile3", star);
    set(*e, "etat_etoile16", star + 1);
    // The variables are set before the move, because the entry of the view reads them to fill the
    // frame table.
    go(*e, "yucatan.wam", 121);
    auto const owner = id(*e, dn::kObjects, "Etoiles_Puz");
    // The frame is the number of the position, whichever star lies there: the stars' ids differ,
    // yet the table holds 3 and 16.
    EXPECT_EQ(table_of(*e, owner), (std::vector<std::int32_t> { 3, 16 }));
}

TEST(Q2Puzzles, StarMapSolvedOnlyWithAllSevenPositions)
{
    // The seven positions that must be filled. The test lays whichever star comes next on each, so
    // the pattern of positions decides and not which star is where.
    std::vector<std::size_t> const winning { 0, 2, 6, 8, 11, 13, 16 };
    for (std::size_t filled : { std::size_t(6), std::size_t(7) }) {
        auto e = started();
        go(*e, "yucatan.wam", 121);
        auto const first = id(*e, dn::kObjects, "ETOILE102");
        // The six first winning positions and some others; the last one
        // only in the solving run.
        std::vector<std::size_t> positions(winning.begin(), winning.begin() + 6);
        // Two stars on positions outside the pattern, present in both runs, show that extra stars
        // do not prevent the solution.
        positions.insert(positions.end(), { 1, 5 });
        if (filled == 7)
            positions.push_back(winning[6]);
        for (std::size_t k = 0; k < positions.size(); ++k) {
            // The ids that follow ETOILE102 are taken in turn, so each position gets a star of its
            // own: the first run lays 8 and the solving run 9.
            std::int32_t const star = first + static_cast<std::int32_t>(k);
            set(*e, "OBJETENMAIN", star);
            click_zone(*e, positions[k]);
            EXPECT_EQ(var(*e, "etat_etoile" + std::to_string(positions[k])), star);
            EXPECT_EQ(var(*e, "OBJETENMAIN"), 0);
        }
        EXPECT_EQ(var(*e, "pz_etoile_started"), 1);
        // Eight stars with one winning position free leave 0; the ninth, on position 16, makes it
        // 2.
        EXPECT_EQ(var(*e, "Etoiles_JustFinished"), filled == 7 ? 2 : 0) << filled;
        EXPECT_EQ(steps(*e, Step::StarPlaced).size(), positions.size());
    }
}

TEST(Q2Puzzles, StarMapClicks)
{
    auto e = started();
    go(*e, "yucatan.wam", 121);
    auto const owner = id(*e, dn::kObjects, "Etoiles_Puz");
    auto const star = id(*e, dn::kObjects, "ETOILE110");
    auto const horse = id(*e, dn::kObjects, "CHEVAL");
    struct Row {
        char const* what;
        std::int32_t hand;
        std::int32_t kind;
        std::int32_t position;
        std::int32_t lying;  // on the position before the click
        std::int32_t after;  // on the position after it
        std::int32_t hand_after;
        // Whether the routine 0x494F60 runs. It follows each click of kind 50, even one that
        // changes nothing, and not a click of another kind.
        bool win_test;
    };
    Row const rows[] = {
        { "a star laid", star, 50, 4, 0, star, 0, true },
        { "a star taken back", 0, 50, 4, star, 0, star, true },
        { "a hand full on a laid star", horse, 50, 4, star, star, horse, true },
        { "an empty hand on a free position", 0, 50, 4, 0, 0, 0, true },
        { "not a star", horse, 50, 4, 0, 0, horse, true },
        { "a kind other than the set piece's", star, 3, 4, 0, 0, star, false },
    };
    // The rows share one engine, but each first writes the position and the hand again, so the
    // variables do not depend on the row before.
    for (auto const& r : rows) {
        set(*e, "etat_etoile4", r.lying);
        set(*e, "OBJETENMAIN", r.hand);
        (void)e->take_events();
        // The position comes from the hand-made zone, 4 in each row; the last row differs from the
        // first only in its kind, 3 instead of 50.
        e->puzzle_hooks(4, quelvara2_data::wam::Zone { r.kind, r.position, std::nullopt, {} });
        EXPECT_EQ(var(*e, "etat_etoile4"), r.after) << r.what;
        EXPECT_EQ(var(*e, "OBJETENMAIN"), r.hand_after) << r.what;
        auto const ran = routines(*e, Step::Routine);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), 0x494F60u), r.win_test ? 1 : 0) << r.what;
    }
    // The star taken back went into the bag and the hand with its own sprite.
    EXPECT_EQ(table_of(*e, owner), std::vector<std::int32_t> {});
}

// ---- The statue and the canoe's gate ----

TEST(Q2Puzzles, StatueAnswersAsItsCharacter)
{
    auto e = started();
    go(*e, "yucatan.wam", 122);
    auto const statue = id(*e, dn::kCharacters, "TEZ_STATUE");
    (void)e->take_events();
    // The zone's index alone does not make it the statue: a neighbouring zone of the same view
    // must raise no character click.
    EXPECT_FALSE(click_zone(*e, 1)) << "another zone of the view";
    EXPECT_TRUE(steps(*e, Step::CharacterClick).empty());
    EXPECT_FALSE(click_zone(*e, 0));
    auto clicked = steps(*e, Step::CharacterClick);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].a, statue);
    // The click is handed on as one on a character, through the copy of the clicked character's id
    // that the engine keeps.
    EXPECT_EQ(e->copies().clicperso, statue);
    EXPECT_EQ(e->interface().cursor.frame, 40);
    // Through the panorama: the script's click scan sees the character.
    auto f = started();
    // A second engine, so that the direct click above cannot have set the script's variable
    // already.
    go(*f, "yucatan.wam", 122);
    f->pass(std::nullopt);
    ASSERT_TRUE(f->world().hovered_zone.has_value());
    f->click(1.0);
    f->release();
    f->pass(std::nullopt);
    EXPECT_EQ(var(*f, "STATUE_VUE"), 1);
}

TEST(Q2Puzzles, CanoeClicksWaitForTheScript)
{
    for (std::int32_t allowed : { 0, 1 }) {
        auto e = started();
        go(*e, "yucatan.wam", 402);
        set(*e, "enable_pz_pirog", allowed);
        (void)e->take_events();
        // True means that the click is swallowed, which is the case as long as the script's
        // variable is 0.
        EXPECT_EQ(click_zone(*e, 0), allowed == 0);
        EXPECT_TRUE(routines(*e, Step::NotPorted).empty());
        // This installation has no canoe files: the start gives up at once
        // (its start and quit routines) and the view stays.
        EXPECT_EQ(routines(*e, Step::Routine), (allowed ? std::vector<std::uint32_t> { 0x496A60, 0x49A570 } : std::vector<std::uint32_t> {}));
        EXPECT_EQ(e->mode(), LoopType::Warp);
        // After the failed start no game object may remain, or the engine would be half in the
        // canoe and half in the panorama.
        EXPECT_FALSE(e->canoe_state().game);
        EXPECT_FALSE(e->interface().cursor.shown);
    }
}

// ---- The Chinese chest ----

TEST(Q2Puzzles, ChestOpensInFourStepsAndGivesTheChopstickOnce)
{
    auto e = started();
    go(*e, "miniature.wam", 5);
    // Entering the chest's view is enough to set the key; no click is needed.
    EXPECT_EQ(e->puzzle_key(), 5);
    auto const chest = id(*e, dn::kObjects, "COFFRE_CHINE");
    auto const stick = id(*e, dn::kObjects, "BAGUETTE");
    // Reads the frame from the slots each time it is called. -99 stands for a missing slot and
    // equals none of the expected frames, so a lost slot fails the comparison.
    auto chest_frame = [&] {
        for (auto const& s : e->anims().slots)
            if (s.id == chest)
                return s.frame;
        return -99;
    };
    EXPECT_EQ(chest_frame(), 4);
    (void)e->take_events();
    // The variable counts up while the frame counts down, so their sum stays 4: after step 1 the
    // frame is 3, after step 4 it is 0.
    for (int step = 1; step <= 4; ++step) {
        click_zone(*e, 0);
        EXPECT_EQ(var(*e, "frame_coffre_chine"), step);
        EXPECT_EQ(chest_frame(), 4 - step);
    }
    EXPECT_EQ(sounds_played(*e), (std::vector<std::string> { "sound211.apc", "sound212.apc", "sound213.apc", "sound214.apc" }));
    // The fourth click only finishes the opening. The chopstick comes with the fifth, and that
    // click leaves the chest as it is.
    EXPECT_FALSE(in_bag(*e, stick));
    click_zone(*e, 0);
    EXPECT_EQ(var(*e, "BAGUETTE_PRISE"), 1);
    EXPECT_TRUE(in_bag(*e, stick));
    EXPECT_EQ(var(*e, "OBJETENMAIN"), stick);
    auto const bag_size = e->script()->bag.size();
    // A sixth click on the open, emptied chest: the bag keeps its size and the chest stays at step
    // 4, frame 0.
    click_zone(*e, 0);
    EXPECT_EQ(e->script()->bag.size(), bag_size) << "the chopstick is taken once";
    EXPECT_EQ(var(*e, "frame_coffre_chine"), 4);
    EXPECT_EQ(chest_frame(), 0);
}

TEST(Q2Puzzles, ChestClicksElsewhereOnlyRedrawAndLeavingPutsItDown)
{
    auto e = started();
    go(*e, "miniature.wam", 3);
    set(*e, "frame_coffre_chine", 2);
    // Setting the variable alone draws nothing; the click brings the slot to frame 4 - 2 = 2 and
    // leaves the variable as it was.
    click_zone(*e, 0);
    EXPECT_EQ(var(*e, "frame_coffre_chine"), 2);
    for (auto const& s : e->anims().slots) {
        if (s.id == id(*e, dn::kObjects, "COFFRE_CHINE")) {
            EXPECT_EQ(s.frame, 2);
        }
    }
    // The chest is still held at this point. The key goes to 0 only after the move to view 13 and
    // a click there.
    EXPECT_EQ(e->puzzle_key(), 5);
    go(*e, "miniature.wam", 13);
    (void)e->take_events();
    // The same zone would otherwise belong to that view's own set piece, but the click is used up
    // by putting the chest down.
    click_zone(*e, 0);
    EXPECT_EQ(e->puzzle_key(), 0);
    EXPECT_TRUE(routines(*e, Step::Routine).empty()) << "no Chinese routine for the click that puts the chest down";
}

// ---- The ogham stones ----

TEST(Q2Puzzles, OghamStonesWithTheKnife)
{
    auto e = started();
    go(*e, "bigile1.wam", 6);
    auto const owner = id(*e, dn::kObjects, "OGHAM_SPRITE");
    // The 15 stones at the start are in variant 2, each 4 above the one before it.
    EXPECT_EQ(table_of(*e, owner), (std::vector<std::int32_t> { 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58 }));
    // Without the knife a click on the stones runs nothing.
    (void)e->take_events();
    e->puzzle_hooks(0, quelvara2_data::wam::Zone { 3, 5, std::nullopt, {} });
    // The fifth stone still has its value 4 * 4 + 2 = 18, so the click without the knife did not
    // empty it.
    EXPECT_EQ(e->saves().ogham[4], 18);
    EXPECT_TRUE(routines(*e, Step::Routine).empty());
    set(*e, "OBJETENMAIN", id(*e, dn::kObjects, "COUTEAU_AILILL"));
    for (std::int32_t z : { 5, 4, 3 })
        e->puzzle_hooks(0, quelvara2_data::wam::Zone { 3, z, std::nullopt, {} });
    // The clicks 5, 4, 3 go from the end of the row inwards, since a stone with a filled one after
    // it does not change. Index 2 is the last of the three to be emptied, and -1 marks it so.
    EXPECT_EQ(e->saves().ogham[2], -1);
    EXPECT_EQ(table_of(*e, owner)[2], -1) << "the table follows";
    // One sound for each cut with the knife, and none from the click made without it.
    EXPECT_EQ(sounds_played(*e).size(), 3u);
    EXPECT_EQ(var(*e, "FINOGHAM"), 0);
}

TEST(Q2Puzzles, OghamSolvedOnZone99)
{
    auto e = started();
    go(*e, "bigile1.wam", 6);
    set(*e, "OBJETENMAIN", id(*e, dn::kObjects, "COUTEAU_AILILL"));
    // The zones are built with kind 50 here and with kind 3 in the test before; the stones answer
    // to both.
    auto click = [&](std::int32_t z) { e->puzzle_hooks(0, quelvara2_data::wam::Zone { 50, z, std::nullopt, {} }); };
    // Row 1 down to 0, 4; row 3 empty; row 2 still in its variant 2.
    for (std::int32_t z : { 5, 4, 3 })
        click(z);
    // Row 1 was first cut back to two stones, so that each turn changes only these two and leaves
    // the three empty ones empty.
    click(16); // 2, 6 → variant 3: 3, 7
    click(16); // → variant 0: 0, 4
    // Row 3 is emptied from its last stone to its first; in the other order the clicks would find
    // a filled stone behind them and do nothing.
    for (std::int32_t z : { 15, 14, 13, 12, 11 })
        click(z);
    click(99);
    EXPECT_EQ(var(*e, "FINOGHAM"), 0) << "row 2 is not in its last variant yet";
    // Turns row 2 from variant 2 to 3, so its first stone goes from 22 to 23, and the next check
    // finds the solution.
    click(17);
    click(99);
    EXPECT_EQ(var(*e, "FINOGHAM"), 1);
    // Leaving the view and coming back shows the same stones.
    go(*e, "bigile1.wam", 2);
    go(*e, "bigile1.wam", 6);
    // Only row 2 is full at the end. The entry must show the saved stones and not the starting
    // ones.
    EXPECT_EQ(table_of(*e, id(*e, dn::kObjects, "OGHAM_SPRITE")), (std::vector<std::int32_t> { 0, 4, -1, -1, -1, 23, 27, 31, 35, 39, -1, -1, -1, -1, -1 }));
}

// ---- The view shake and the camera ----

TEST(Q2Puzzles, ShakeRollsAndWidensThenSettles)
{
    auto e = started();
    // The rotations below are computed with the engine's own precision mode, because the results
    // are compared for exact equality.
    auto const fpu = e->precision();
    e->start_shake();
    std::vector<float> fovs;
    std::vector<std::uint32_t> steps_seen;
    // Follows the camera by multiplying the same rolls in the same order. Rounding makes the order
    // matter, so one summed roll would not give equal bits.
    auto expected = e->camera().orientation;
    // The first eight rolls cancel out, with four of 10 and four of -10, and the ninth step adds
    // none, so the view ends level with where it began.
    std::vector<float> const rolls { 10, -10, -10, 10, 10, -10, -10, 10, 0 };
    for (float roll : rolls) {
        // The field of view is noted before the step and the step number after it, so the two
        // lists are one step apart.
        fovs.push_back(e->puzzles().shake.fov);
        e->shake_step();
        steps_seen.push_back(e->puzzles().shake.step);
        auto const q = quelvara2_engine::camera::matrix_to_quat(fpu,
            quelvara2_engine::camera::axis_angle(fpu, { 0.0f, 0.0f, 1.0f }, puzzles::shake_roll_radians(fpu, roll)));
        expected = quelvara2_engine::camera::quat_mul(fpu, expected, q);
        EXPECT_EQ(e->camera().orientation, expected) << "roll " << roll;
    }
    // Widens by 8 from 76 to 84, then stops at 90, where another 8 would have given 92.
    EXPECT_EQ(fovs, (std::vector<float> { 76, 84, 90, 90, 90, 90, 90, 90, 90 }));
    // The steps 2, 3, 4, 5 come twice, one round for each repeat, and 0 marks the end of the
    // rolling.
    EXPECT_EQ(steps_seen, (std::vector<std::uint32_t> { 2, 3, 4, 5, 2, 3, 4, 5, 0 }));
    std::vector<float> settle;
    for (int k = 0; k < 5; ++k) {
        e->shake_step();
        settle.push_back(e->puzzles().shake.fov);
    }
    // Narrows by 4 at a time after the rolling: 90, 86, 82, 78, then 76 and not 74. The last call
    // shows that it stays there.
    EXPECT_EQ(settle, (std::vector<float> { 86, 82, 78, 76, 76 }));
    quelvara2_engine::camera::Camera wide(fpu, 640, 480);
    wide.set_fov(640, 480, puzzles::shake_fov_radians(fpu, 78.0f));
    quelvara2_engine::camera::Camera rest(fpu, 640, 480);
    // A camera set to the resting angle by the same conversion gives the focal length that the
    // engine's camera must have again.
    rest.set_fov(640, 480, puzzles::shake_fov_radians(fpu, 76.0f));
    EXPECT_EQ(e->camera().fx, rest.fx);
}

TEST(Q2Puzzles, CameraResetEndsTheShakeAndKeepsTheHeading)
{
    auto e = started();
    e->start_shake();
    // Two steps leave the shake in the middle, with a roll and a widened view still in force when
    // the reset comes.
    e->shake_step();
    e->shake_step();
    (void)e->take_events();
    e->camera_reset();
    // The reset puts back the whole state of the shake: no step under way, both repeats available
    // again and the resting angle of 76.
    EXPECT_EQ(e->puzzles().shake.step, 0u);
    EXPECT_EQ(e->puzzles().shake.repeats, 2);
    EXPECT_EQ(e->puzzles().shake.fov, 76.0f);
    EXPECT_EQ(steps(*e, Step::CameraReset).size(), 1u);
    auto const& c = e->camera();
    auto const [yaw, pitch] = quelvara2_engine::camera::direction_angles(c.fpu, c.ray(c.cx, c.cy));
    (void)yaw;
    // The ray through the centre of the picture must be level after the reset, within a small
    // tolerance for the trigonometry.
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);
    EXPECT_TRUE(e->hand_and_cursor(10, 20).empty() || e->interface().cursor.shown);
}

TEST(Q2Puzzles, HandAndCursorAtAPoint)
{
    auto e = started();
    auto const cross = id(*e, dn::kObjects, "CROIX_BRIGID");
    set(*e, "OBJETENMAIN", cross);
    click_zone(*e, 2); // the cross laid: no hand, no cursor
    EXPECT_TRUE(e->hand_and_cursor(10, 20).empty());
    click_zone(*e, 2); // taken back: the hand and the cursor override show it
    auto entries = e->hand_and_cursor(10, 20);
    // Two entries for one object, one from the hand and one from the cursor override. Both use the
    // frame of the cross, 7, and the point passed in.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (CentreSprite { 1, 7, 10, 20 }));
    EXPECT_EQ(entries[1], (CentreSprite { 1, 7, 10, 20 }));
}

// ---- The blackbird ----

// One song: the poet is clicked when the blackbird is idle, the blackbird
// sings, and the row under the pointer is picked in the song menu.
void blackbird_round(Engine& e, bool right)
{
    // Expects state 0 for the first song or 1 when an earlier round has left the blackbird ready.
    // It ends with the menu closed.
    auto const poet = id(e, dn::kCharacters, "POETE_ASSIS");
    quelvara2_data::wam::Zone const stone { 3, 0, std::nullopt, {} };
    // State 0 is idle and needs the click on the poet first; state 1 is ready to sing, so a
    // following round skips this step.
    if (e.puzzles().blackbird.state == 0) {
        set(e, "CLICPERSO", poet);
        e.puzzle_hooks(0, stone);
    }
    ASSERT_EQ(e.puzzles().blackbird.state, 1);
    // The pointer has to be in the poet's area before the next click, because that click is judged
    // by where the pointer is.
    e.pointer(450, 180);
    e.puzzle_hooks(0, stone);
    ASSERT_EQ(e.puzzles().blackbird.state, 2);
    ASSERT_TRUE(e.input().subject_request) << "the song menu is open";
    std::int32_t const answer = e.puzzles().blackbird.answer;
    // The wrong choice is the row after the right one, going round at the end: for answer 4 it is
    // (4 + 1) % 5 = 0.
    std::int32_t const row = right ? answer : (answer + 1) % 5;
    // The menu's rows are 62 pixels high from 149 down, and 5 more puts the pointer inside the
    // row: row 2 is picked at 149 + 124 + 5 = 278.
    e.pointer(450, 149 + 62 * row + 5);
    e.click(2.0);
    e.release();
    // The choice takes effect in the pass after the click, which also closes the menu.
    e.pass(std::nullopt);
    EXPECT_FALSE(e.input().subject_request);
}

TEST(Q2Puzzles, BlackbirdThreeRightAnswersInARow)
{
    struct Row {
        std::vector<bool> answers;
        std::int32_t finmerle;
        std::int32_t right_in_a_row;
    };
    // One wrong answer sets the count back to 0. The last row has three right answers in total but
    // only two after the mistake, so it must not solve the puzzle.
    Row const rows[] = {
        { { true, true, true }, 1, 3 },
        { { true, true, false }, 0, 0 },
        { { true, false, true, true }, 0, 2 },
    };
    for (auto const& r : rows) {
        auto e = started();
        // A fixed seed makes the songs and the right rows the same on each run.
        e->set_seed(77);
        go(*e, "bigile1.wam", 73);
        // A reference, so that the count read after the rounds is the current one.
        auto const& b = e->puzzles().blackbird;
        std::set<std::int32_t> songs(b.songs.begin(), b.songs.end());
        EXPECT_EQ(songs.size(), 5u);
        for (bool answer : r.answers) {
            (void)e->take_events();
            blackbird_round(*e, answer);
            auto played = sounds_played(*e);
            ASSERT_FALSE(played.empty());
            // The last sound of the round tells the result, after the song and whatever else was
            // heard: merleb for a right answer, merlem for a wrong one.
            EXPECT_EQ(played.back(), answer ? "merleb.apc" : "merlem.apc");
        }
        EXPECT_EQ(var(*e, "FINMERLE"), r.finmerle);
        EXPECT_EQ(b.right_answers, r.right_in_a_row);
    }
}

TEST(Q2Puzzles, ARightClickOverTheSongMenuOnlyStopsTheLook)
{
    auto e = started();
    go(*e, "bigile1.wam", 73);
    quelvara2_data::wam::Zone const stone { 3, 0, std::nullopt, {} };
    set(*e, "CLICPERSO", id(*e, dn::kCharacters, "POETE_ASSIS"));
    e->puzzle_hooks(0, stone);
    e->pointer(450, 180);
    e->puzzle_hooks(0, stone);
    ASSERT_EQ(e->puzzles().blackbird.state, 2);
    // The menu is requested by the click but shown only by a pass, and the right click must meet
    // it on the screen.
    e->pass(std::nullopt);
    ASSERT_TRUE(e->puzzles().blackbird.menu_shown);
    // Gives the look a movement first, so that the zero speeds at the end show that the right
    // button stopped it.
    e->mouse_motion(40, 0);
    e->right_click();
    e->right_release();
    EXPECT_FALSE(e->input().bag_open) << "the bag stays closed over the song menu";
    EXPECT_EQ(e->input().right_state, 0u);
    // The song menu must still wait for its answer, so the right click may not count as a choice
    // or a cancel.
    EXPECT_EQ(e->puzzles().blackbird.state, 2);
    EXPECT_EQ(e->look().yaw_speed, 0.0f);
    EXPECT_EQ(e->look().pitch_speed, 0.0f);
}

TEST(Q2Puzzles, ThePoetsAreaAndTheSongMenuUseTheSubjectMenusPosition)
{
    auto e = started();
    go(*e, "bigile1.wam", 73);
    quelvara2_data::wam::Zone const stone { 3, 0, std::nullopt, {} };
    auto const poet = id(*e, dn::kCharacters, "POETE_ASSIS");
    set(*e, "CLICPERSO", poet);
    e->puzzle_hooks(0, stone);
    ASSERT_EQ(e->puzzles().blackbird.state, 1);
    // The poet's two subjects stand in a column whose top is 366 - 2 * 62.
    auto& table = e->script_mut()->subjects;
    // Two subjects fix the height of the column, and with it the position checked below.
    table.set_count(static_cast<std::uint32_t>(poet), 2);
    for (std::uint32_t i = 0; i < 2; ++i)
        table.set_entry(static_cast<std::uint32_t>(poet), i, { static_cast<std::int32_t>(i) + 1, 11, 1 });
    e->open_subjects(poet);
    // The position is worked out when the column is drawn, so a pass is needed before it can be
    // read: 366 - 124 = 242.
    e->pass(std::nullopt);
    ASSERT_EQ(e->ui().subjects.y, 242);
    // The poet's three-row area has moved down with the icons.
    e->pointer(450, 180);
    e->puzzle_hooks(0, stone);
    // The pointer at 180 was inside the poet's area in the other tests; with the top now at 242
    // the same click does nothing.
    EXPECT_EQ(e->puzzles().blackbird.state, 1) << "above the moved area";
    e->pointer(450, 250);
    e->puzzle_hooks(0, stone);
    ASSERT_EQ(e->puzzles().blackbird.state, 2);
    // The song menu puts the position back to its own place while it shows.
    e->pass(std::nullopt);
    ASSERT_TRUE(e->puzzles().blackbird.menu_shown);
    EXPECT_EQ(e->ui().subjects.x, 450);
    EXPECT_EQ(e->ui().subjects.y, 180);
}

TEST(Q2Puzzles, BlackbirdIgnoresThePoetOnceSolvedAndLeaves)
{
    auto e = started();
    go(*e, "bigile1.wam", 73);
    set(*e, "FINMERLE", 1);
    set(*e, "CLICPERSO", id(*e, dn::kCharacters, "POETE_ASSIS"));
    // The poet has been clicked as in a normal round, but with FINMERLE at 1 the state must stay
    // 0.
    e->puzzle_hooks(0, quelvara2_data::wam::Zone { 3, 0, std::nullopt, {} });
    EXPECT_EQ(e->puzzles().blackbird.state, 0);
    EXPECT_TRUE(e->interface().cursor.shown);
    (void)e->take_events();
    e->puzzle_hooks(0, quelvara2_data::wam::Zone { 1, 2, std::nullopt, {} });
    EXPECT_EQ(routines(*e, Step::Routine), std::vector<std::uint32_t> { 0x4959F0 });
    EXPECT_FALSE(e->interface().cursor.shown);
    // Leaving gives up the five songs' sounds, and -1 marks each place as holding none.
    EXPECT_EQ(e->puzzles().blackbird.song_sounds, (std::array<std::int32_t, 5> { -1, -1, -1, -1, -1 }));
}

TEST(Q2Puzzles, BlackbirdHearsAClickOnAZoneTwice)
{
    auto e = started();
    go(*e, "bigile1.wam", 73);
    // Looking at the stone below (or above) the centre.
    e->run_command("(AngleWarpYNow=60)");
    // Advances the clock by 0.05 for each pass until the turning view brings a zone under the
    // pointer. The limit of 120 passes, a clock of 6.0, makes a missing zone fail below instead of
    // looping forever.
    for (int k = 1; k <= 120 && !e->world().hovered_zone; ++k) {
        e->set_clock(0.05 * k);
        e->pass(std::nullopt);
    }
    ASSERT_TRUE(e->world().hovered_zone.has_value());
    ASSERT_NE(e->world().hovered_zone->second, 0u);
    (void)e->take_events();
    e->click(1.0);
    e->release();
    e->pass(std::nullopt);
    // Once by the panorama pass, once more by the hooks.
    auto const ran = routines(*e, Step::Routine);
    // Counts the one routine in the list, since the same click may report others too.
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 0x495AE0u), 2);
}

// ---- The dragon ----

// Passes until the dragon is back at rest.
void dragon_rests(Engine& e)
{
    // The limit of 5 ticks keeps a dragon that does not settle from hanging the test; the check
    // after the loop then fails.
    for (int k = 0; k < 5 && e.puzzles().dragon.phase != 0; ++k)
        e.puzzle_tick();
    ASSERT_EQ(e.puzzles().dragon.phase, 0);
}

// A guess on the left (1) or right (2) cloud and the 30 passes it lasts.
void dragon_guess(Engine& e, std::int32_t side)
{
    // Left is zone 2 and right is zone 3. The dragon must be at rest, otherwise the click is
    // ignored and the check of the counter fails.
    e.puzzle_hooks(side == 1 ? 2 : 3, zone(e, side == 1 ? 2 : 3));
    ASSERT_EQ(var(e, "Time_nuage_transparent"), 30);
    // The counter drops by one for each tick, and the guess is settled when it reaches 0.
    for (int k = 0; k < 30; ++k)
        e.puzzle_tick();
    ASSERT_EQ(var(e, "Time_nuage_transparent"), 0);
}

TEST(Q2Puzzles, DragonHidesThePearlInItsOrderAndFiveRightGuessesSolve)
{
    auto e = started();
    go(*e, "miniature.wam", 31);
    EXPECT_EQ(e->puzzle_key(), 4);
    EXPECT_EQ(var(*e, "Perle_cachee"), 0);
    // Before the first move only the dragon is heard.
    e->puzzle_hooks(2, zone(*e, 2));
    // The counter stays 0, so the cloud did not take the click as a guess while no pearl had been
    // hidden.
    EXPECT_EQ(var(*e, "Time_nuage_transparent"), 0);
    // Zone 1 starts the first move; the later ones follow by themselves after each guess.
    e->puzzle_hooks(1, zone(*e, 1));
    std::vector<std::int32_t> hidden;
    for (int guess = 0; guess < 5; ++guess) {
        EXPECT_EQ(e->puzzles().dragon.phase, 1);
        // The variable holds a letter's code: 'A' for the left cloud and 'B' for the right one.
        hidden.push_back(var(*e, "Perle_cachee"));
        // No guess while the dragon moves.
        e->puzzle_hooks(2, zone(*e, 2));
        EXPECT_EQ(var(*e, "Time_nuage_transparent"), 0);
        // The dragon has to finish first, and the events are emptied after it, so that only the
        // sound of the guess is compared.
        dragon_rests(*e);
        (void)e->take_events();
        dragon_guess(*e, hidden.back() == 'A' ? 1 : 2);
        EXPECT_EQ(var(*e, "State_nuages_bas"), guess + 1);
        // Each right guess has its own sound, from sound206 for the first to sound210 for the
        // fifth.
        EXPECT_EQ(sounds_played(*e), std::vector<std::string> { fmt::format("sound{:03}.apc", 206 + guess) });
    }
    EXPECT_EQ(hidden, (std::vector<std::int32_t> { 'A', 'B', 'B', 'A', 'B' }));
    EXPECT_EQ(var(*e, "FINPERLE"), 1);
    EXPECT_EQ(e->puzzles().dragon.phase, 0) << "no move after the last guess";
    for (auto const& s : e->anims().slots) {
        // Each of the five right guesses must have lit its own cloud, so all five are looked for
        // among the slots.
        for (int k = 1; k <= 5; ++k) {
            if (s.id == id(*e, dn::kObjects, "NUAGE_BAS" + std::to_string(k))) {
                EXPECT_EQ(s.frame, 1);
            }
        }
    }
}

TEST(Q2Puzzles, DragonWrongGuessesMoveTheCountBack)
{
    auto e = started();
    go(*e, "miniature.wam", 31);
    e->puzzle_hooks(1, zone(*e, 1));
    std::vector<std::int32_t> hidden;
    for (int guess = 0; guess < 6; ++guess) {
        hidden.push_back(var(*e, "Perle_cachee"));
        dragon_rests(*e);
        // Takes the cloud on the other side from the pearl, the reverse of the test above.
        dragon_guess(*e, hidden.back() == 'A' ? 2 : 1);
        // The count is held at 0 and does not become negative.
        EXPECT_EQ(var(*e, "State_nuages_bas"), 0);
        EXPECT_EQ(var(*e, "Action_nuage_bas"), 2) << "nothing to move back from";
    }
    // The order goes on after wrong guesses as it does after right ones, and the sixth is 'A' once
    // more.
    EXPECT_EQ(hidden, (std::vector<std::int32_t> { 'A', 'B', 'B', 'A', 'B', 'A' }));
    EXPECT_EQ(var(*e, "FINPERLE"), 0);
}

// ---- The five discs ----

// Holding disc `held` (0: nothing), a click on place p of the axle.
void disc_click(Engine& e, std::int32_t held, std::int32_t place)
{
    set(e, "OBJETENMAIN", held == 0 ? 0 : id(e, dn::kObjects, "DISQUE" + std::to_string(held)));
    // The place on the axle is also the index of its zone in view 13, so one number serves for
    // both.
    e.puzzle_hooks(static_cast<std::size_t>(place), zone(e, static_cast<std::size_t>(place)));
}

TEST(Q2Puzzles, DiscsLowerTheBridgeInTwoStages)
{
    auto e = started();
    go(*e, "miniature.wam", 13);
    // Disc n on place n fills the axle in the order 1 2 3 4 5, which lowers the bridge halfway.
    for (std::int32_t n = 1; n <= 5; ++n)
        disc_click(*e, n, n);
    EXPECT_EQ(var(*e, "findisque1"), 1);
    EXPECT_EQ(var(*e, "findisque2"), 0);
    auto const half = id(*e, dn::kObjects, "Pont_Moitie");
    auto const& shown = e->script()->shown;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](auto const& s) { return s.id == half && s.kind == 2 && s.shown == 1; }));
    // From 1 2 3 4 5 to discs on places 5, 3, 1, 4, 2 by swaps.
    disc_click(*e, 0, 1); // disc 1 into the hand
    EXPECT_EQ(var(*e, "OBJETENMAIN"), id(*e, dn::kObjects, "DISQUE1"));
    EXPECT_EQ(var(*e, "pos_roue1"), 0);
    // A disc laid on a taken place sends the one lying there into the hand. Disc 1 on place 5
    // frees disc 5, which on place 2 frees disc 2, which on place 3 frees disc 3, which goes to
    // the empty place 1.
    disc_click(*e, 1, 5);
    disc_click(*e, 5, 2);
    disc_click(*e, 2, 3);
    // Place 1 is still empty here, so four discs in their final places do not yet lower the
    // bridge.
    EXPECT_EQ(var(*e, "findisque2"), 0);
    disc_click(*e, 3, 1);
    // The variable of disc n holds its place, so the list is read by disc: disc 1 is on place 5
    // and disc 5 on place 2.
    for (std::int32_t n = 1; n <= 5; ++n)
        EXPECT_EQ(var(*e, "pos_roue" + std::to_string(n)), (std::array<std::int32_t, 5> { 5, 3, 1, 4, 2 })[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(var(*e, "findisque2"), 1);
    // The discs no longer move.
    disc_click(*e, 0, 1);
    // Disc 3 lies on place 1; the empty hand would have taken it before the puzzle was solved.
    EXPECT_EQ(var(*e, "pos_roue3"), 1);
}

TEST(Q2Puzzles, DiscsInAnotherOrderOrOffTheAxleLeaveTheBridge)
{
    auto e = started();
    go(*e, "miniature.wam", 13);
    // Discs 1 and 2 are exchanged. The five places are full, but a full axle is not enough without
    // the order.
    for (auto [disc, place] : { std::pair { 2, 1 }, { 1, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } })
        disc_click(*e, disc, place);
    EXPECT_EQ(var(*e, "findisque1"), 0);
    // A zone named for the axle without a place: nothing.
    disc_click(*e, 0, 6);
    // Disc 2 is still on place 1 and the hand is still empty, so the click off the axle moved
    // nothing.
    EXPECT_EQ(var(*e, "pos_roue2"), 1);
    EXPECT_EQ(var(*e, "OBJETENMAIN"), 0);
    // The discs are drawn again from the variables on entry.
    go(*e, "miniature.wam", 13);
    for (auto const& s : e->anims().slots) {
        // Disc 4, on place 4, is drawn by the slot of "DISQUE1".
        if (s.id == id(*e, dn::kObjects, "DISQUE1")) {
            EXPECT_TRUE(s.visible);
            EXPECT_EQ(s.frame, 3);
        }
    }
}

// ---- After script runs ----

TEST(Q2Puzzles, RefusedWorldKeepsThePlayerAndCorrectsTheWorld)
{
    // MONDE is then set to 3, as if the script had already counted on the new world; the refusal
    // has to put it back to 1.
    auto e = started();
    set(*e, "MONDE", 3);
    (void)e->take_events();
    e->run_command("(CHANGEWAM=atlantis.wam)");
    auto refused = steps(*e, Step::RefusedWorld);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].name, "atlantis.wam");
    EXPECT_EQ(e->world().world_name, "bigile1.wam");
    EXPECT_EQ(e->world().view, 2u);
    EXPECT_EQ(var(*e, "MONDE"), 1);
    // A stop left set would keep the script from running on after the refused change.
    EXPECT_FALSE(e->script()->stop);
    // A run without a refusal leaves no trace.
    (void)e->take_events();
    // A harmless command shows that the refusal was cleared and is not reported again by the next
    // run.
    e->run_command("(FINCROIX=0)");
    EXPECT_TRUE(steps(*e, Step::RefusedWorld).empty());
}

TEST(Q2Puzzles, MoveWithoutAViewInTheFirefliesWorld)
{
    struct Row {
        char const* world;
        std::int32_t done;
        bool routine;
        std::int32_t autowin;
    };
    // In voiles.wam the routine runs in both cases, but only a finished puzzle sets the variable
    // to 2. In another world the finished puzzle has no effect.
    Row const rows[] = { { "voiles.wam", 1, true, 2 }, { "voiles.wam", 0, true, 0 }, { "bigile1.wam", 1, false, 0 } };
    for (auto const& r : rows) {
        auto e = started();
        go(*e, r.world, std::string(r.world) == "voiles.wam" ? 1 : 6);
        set(*e, "Puzzle_Lucioles_Fini", r.done);
        (void)e->take_events();
        e->move_end_without_view();
        EXPECT_EQ(routines(*e, Step::Routine), r.routine ? std::vector<std::uint32_t> { 0x4952D0 } : std::vector<std::uint32_t> {}) << r.world;
        EXPECT_EQ(var(*e, "Puzzle_Lucioles_AutoWin"), r.autowin) << r.world;
    }
}

TEST(Q2Puzzles, UnknownObjectIsTheScriptsFatalError)
{
    auto e = started();
    // The name is found in lower case too, so the lookup ignores case, and a name that is found
    // raises no error.
    EXPECT_EQ(e->object_index("croix_brigid"), id(*e, dn::kObjects, "CROIX_BRIGID"));
    EXPECT_FALSE(e->quit_requested());
    // An unknown name gives no index, and it also stops the game: the error text is stored,
    // quitting is requested and one fatal event is sent.
    EXPECT_EQ(e->object_index("NO_SUCH_THING"), std::nullopt);
    ASSERT_TRUE(e->script()->error.has_value());
    EXPECT_EQ(*e->script()->error, "DefName_GetIdName: Nom de #OBJETS# inconnu:NO_SUCH_THING");
    EXPECT_TRUE(e->quit_requested());
    ASSERT_EQ(events_of<event::Fatal>(*e).size(), 1u);
}

// ---- Tick and leaving ----

TEST(Q2Puzzles, TickRunsWhileAKeyIsSet)
{
    struct Row {
        std::int32_t key;
        std::vector<std::uint32_t> routines;
        std::vector<std::uint32_t> not_ported;
        // What a second tick, made after the pass, returns. A key that the first tick cleared
        // gives nothing here.
        std::optional<std::uint32_t> first;
    };
    Row const rows[] = {
        // The dragon waits at rest: its tick runs and changes nothing.
        { 4, {}, {}, 0x4947B0 },
        { 7, { 0x493190 }, {}, 0x493190 },
        // The turtle's tick outside the turtles' views clears the key.
        { 2, { 0x49C400 }, {}, std::nullopt },
        // The souls' tick in view 2 finds no soul and keeps the key.
        { 3, {}, {}, 0x48EB30 },
        { 1, {}, {}, 0x491610 },
        { 5, {}, {}, std::nullopt },
        { 0, {}, {}, std::nullopt },
    };
    for (auto const& r : rows) {
        auto e = started();
        // The key is set directly, without entering the set piece's view, so the ticks run in the
        // starting view.
        e->set_puzzle_key(r.key);
        (void)e->take_events();
        e->pass(std::nullopt);
        EXPECT_EQ(routines(*e, Step::Routine), r.routines) << r.key;
        EXPECT_EQ(routines(*e, Step::NotPorted), r.not_ported) << r.key;
        // The pair is whether a row ran and its routine, with 0 when none did. For key 2 the pass
        // has already run 0x49C400 and cleared the key, so this tick returns false and 0.
        EXPECT_EQ(e->puzzle_tick(), std::make_pair(r.first.has_value(), r.first.value_or(0))) << r.key;
    }
}

TEST(Q2Puzzles, LeavingWritesTheOptionsRecord)
{
    auto e = started();
    e->at_exit(); // no store: nothing to write, nothing breaks
    auto store = std::make_shared<quelvara_engine::MemStore>();
    e->set_store(store);
    // Removes a file that may already be there, so that the bytes read below must come from this
    // exit.
    store->remove("quelvr2.cfg");
    e->at_exit();
    auto bytes = store->read("quelvr2.cfg");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 35u);
}

} // namespace

// The fireflies and the marble grids over the generated installation's
// puzzle worlds (tools/g2world --variant puzzles, the views of
// tools/g2world/g2setB.py): scripted solves, failing paths, refusals and
// hostile save blocks.
#include "quelvara2_engine/engine/engine.h"

#include "puzzle_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace quelvara2_engine::engine;
using namespace quelvara2_engine::engine::testing::puzzle_world;
using quelvara2_engine::engine::testing::events_of;
namespace dn = quelvara2_data::defnames;
namespace enhancements = quelvara2_engine::enhancements;
using Step = event::PuzzleStep;

std::vector<std::int32_t> table_of(Engine const& e, std::int32_t owner)
{
    std::vector<std::int32_t> out;
    for (auto const& s : e.anims().slots)
        if (s.id == owner) {
            for (auto f : s.frames)
                if (f != kFreeFrame)
                    out.push_back(f);
            std::sort(out.begin(), out.end());
            return out;
        }
    ADD_FAILURE() << "no animation of " << owner;
    return out;
}
std::optional<std::string> fatal_text(Engine const& e)
{
    auto fatals = events_of<event::Fatal>(e);
    if (fatals.empty())
        return std::nullopt;
    return fatals.front().text;
}

// ---- Fireflies ----

// The firefly zone of a value in view 1 of "voiles.wam".
quelvara2_data::wam::Zone firefly(Engine const& e, std::int32_t value)
{
    for (auto const& z : e.world().wam.view(1)->zones)
        if (z.id == value && z.kind == 1)
            return z;
    ADD_FAILURE() << "no firefly zone " << value;
    return {};
}

std::unique_ptr<Engine> in_the_fireflies_view()
{
    auto e = started();
    go(*e, "voiles.wam", 1);
    for (std::int32_t n = 1; n <= 6; ++n)
        set(*e, "OrdreMandala" + std::to_string(n), n);
    set(*e, "NbLucioleAllumed", 0);
    (void)e->take_events();
    return e;
}

TEST(Q2Fireflies, ClickedInTheirOrderOrNot)
{
    struct Row {
        std::vector<std::int32_t> zones;
        std::int32_t fini;
    };
    Row const rows[] = {
        // Zones 2, 3, 5, 1, 4, 6 answer for the order variables 1 to 6.
        { { 2, 3, 5, 1, 4, 6 }, 1 },
        // Another order counts to six all the same; the sixth zone's order
        // variable holds 5: not solved.
        { { 2, 3, 5, 1, 6, 4 }, 0 },
        // Zone 6's variable holds 6: the sixth click solves whatever came before.
        { { 1, 2, 3, 4, 5, 6 }, 1 },
    };
    for (auto const& r : rows) {
        auto e = in_the_fireflies_view();
        for (std::size_t k = 0; k < r.zones.size(); ++k) {
            e->look().yaw_speed = 0.5f;
            EXPECT_FALSE(e->puzzle_hooks(0, firefly(*e, r.zones[k])));
            EXPECT_EQ(var(*e, "NbLucioleAllumed"), static_cast<std::int32_t>(k + 1));
            EXPECT_EQ(e->look().yaw_speed, 0.0f) << "the look's drift stops";
            if (k < 5) {
                EXPECT_EQ(var(*e, "Puzzle_Lucioles_Fini"), 0);
            }
        }
        EXPECT_EQ(var(*e, "Puzzle_Lucioles_Fini"), r.fini);
        EXPECT_EQ(sounds_played(*e), std::vector<std::string>(6, "sound300.apc"));
        auto clicks = steps(*e, Step::FirefliesClick);
        ASSERT_EQ(clicks.size(), 6u);
        EXPECT_EQ(clicks.back().a, r.zones.back());
        EXPECT_EQ(steps(*e, Step::Routine).size(), 6u);
        EXPECT_FALSE(fatal_text(*e));
    }
}

TEST(Q2Fireflies, ALinkClickReachesTheHandlerAndDoesNothing)
{
    auto e = in_the_fireflies_view();
    auto z = firefly(*e, 2);
    z.kind = 2;
    e->puzzle_hooks(0, z);
    EXPECT_EQ(var(*e, "NbLucioleAllumed"), 0);
    EXPECT_EQ(steps(*e, Step::Routine).size(), 1u);
    EXPECT_TRUE(steps(*e, Step::FirefliesClick).empty());
    EXPECT_TRUE(sounds_played(*e).empty());
}

TEST(Q2Fireflies, ZonesOutsideOneToSix)
{
    // Zone 8 reads the byte 40 of the stored texts and looks up the order
    // variable 40, which this game has; zone 0 reads a zero byte.
    for (std::int32_t zone : { 8, 0 }) {
        auto e = in_the_fireflies_view();
        set(*e, "OrdreMandala40", 1);
        e->puzzle_hooks(0, firefly(*e, zone));
        EXPECT_EQ(var(*e, "NbLucioleAllumed"), 0) << zone;
        ASSERT_FALSE(e->script()->warnings.empty()) << zone;
        EXPECT_EQ(e->script()->warnings.back(), "pz_lucioles_gere_clic(): zone_clicked->numero=%d") << zone;
        EXPECT_EQ(sounds_played(*e), std::vector<std::string> { "sound300.apc" }) << zone;
        EXPECT_EQ(steps(*e, Step::FirefliesClick).size(), 1u) << zone;
        EXPECT_FALSE(fatal_text(*e)) << zone;
    }
    // Zone 200 lies past the window: its name is never a variable.
    auto e = in_the_fireflies_view();
    e->puzzle_hooks(0, firefly(*e, 200));
    EXPECT_EQ(fatal_text(*e), "DefName_GetIdName: Nom de #VARIABLES# inconnu:OrdreMandala<byte 0x005e1d38+200>");
    EXPECT_TRUE(steps(*e, Step::FirefliesClick).empty());
    EXPECT_TRUE(sounds_played(*e).empty());
    EXPECT_TRUE(e->quit_requested());
}

// ---- Marble grids ----

quelvara2_data::wam::Zone cell(std::int32_t value) { return { 50, value, std::nullopt, {} }; }
quelvara2_data::wam::Zone move_zone() { return { 1, 121, std::nullopt, {} }; }

std::string cells_of(Engine const& e, std::size_t block)
{
    auto b = e.saves().record.entry(block);
    return std::string(b.begin(), b.begin() + 16);
}

void click_all(Engine& e, std::vector<std::int32_t> const& zones)
{
    for (auto z : zones)
        EXPECT_FALSE(e.puzzle_hooks(1, cell(z)));
}

TEST(Q2Grids, EntryShowsTheBoardAndHoldsTheGrids)
{
    auto e = started();
    (void)e->take_events();
    go(*e, "yucatan.wam", 55);
    EXPECT_EQ(e->puzzle_key(), 7);
    EXPECT_EQ(e->saves().record.i32(20), 1);
    auto const board = id(*e, dn::kObjects, "SPW_BASE5A");
    EXPECT_EQ(e->marbles_fight().grids.owners[0], board);
    EXPECT_TRUE(e->marbles_fight().grids.bank.has_value());
    EXPECT_EQ(table_of(*e, board), std::vector<std::int32_t> {});
    EXPECT_TRUE(steps(*e, Step::NotPorted).empty());
}

TEST(Q2Grids, TheThreeBoardsSolved)
{
    struct Row {
        std::uint32_t view;
        std::size_t grid;
        std::vector<std::int32_t> zones;
        std::vector<std::int32_t> sprites;
    };
    Row const rows[] = {
        { 55, 0, { 18, 1, 17, 17, 17, 17, 2 }, { 4, 8 } },
        { 64, 1, { 17, 1, 17, 17, 17, 17, 5 }, { 0, 23 } },
        { 75, 2, { 17, 1, 18, 5, 17, 17, 17, 6, 18, 9, 18, 10, 18, 11, 17, 12 }, { 0, 24, 27, 44, 49, 54, 55 } },
    };
    for (auto const& r : rows) {
        auto e = started();
        go(*e, "yucatan.wam", r.view);
        (void)e->take_events();
        auto const& g = grids::kGrids[r.grid];
        click_all(*e, r.zones);
        EXPECT_EQ(cells_of(*e, g.cells_block), g.solution) << r.view;
        EXPECT_EQ(e->saves().record.i32(g.status_block), 2) << r.view;
        EXPECT_EQ(var(*e, std::string(g.solved)), 1) << r.view;
        EXPECT_EQ(table_of(*e, e->marbles_fight().grids.owners[r.grid]), r.sprites) << r.view;
        auto played = sounds_played(*e);
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), "sound101.apc") << r.view;
        // Leaving a solved board keeps it solved.
        e->puzzle_hooks(0, move_zone());
        EXPECT_EQ(e->saves().record.i32(g.status_block), 2) << r.view;
        EXPECT_EQ(var(*e, std::string(g.solved)), 1) << r.view;
        EXPECT_EQ(e->puzzle_key(), 0) << r.view;
    }
}

TEST(Q2Grids, MovesThatLayNothingNeverSolve)
{
    auto e = started();
    go(*e, "yucatan.wam", 55);
    click_all(*e, { 18, 1, 17, 17, 17, 17, 2 });
    ASSERT_EQ(e->saves().record.i32(20), 2);
    // The board stands solved: supply clicks and refusals do not solve it again.
    set(*e, "finmaya1", 0);
    (void)e->take_events();
    click_all(*e, { 17, 19, 1 });
    EXPECT_EQ(var(*e, "finmaya1"), 0);
    EXPECT_EQ(sounds_played(*e), (std::vector<std::string> { "sound100.apc", "sound102.apc" }));
}

TEST(Q2Grids, RefusalsAndTheHand)
{
    auto e = started();
    go(*e, "yucatan.wam", 55);
    (void)e->take_events();
    // Five in hand: zone 2 needs a full zone 1 first.
    click_all(*e, { 18, 2 });
    EXPECT_EQ(cells_of(*e, 21), "0000000000000000");
    EXPECT_EQ(e->marbles_fight().grids.marbles, 5);
    EXPECT_EQ(sounds_played(*e), (std::vector<std::string> { "sound100.apc", "sound102.apc" }));
    // The hand shows the marbles from the marble bank.
    EXPECT_TRUE(e->interface().second_hand.shown);
    EXPECT_EQ(e->interface().second_hand.frame, 4);
    EXPECT_EQ(e->script()->hand_sprite, 4);
    e->pass(std::nullopt);
    auto const& plan = e->plan();
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](CentreDraw const& d) {
        auto const* s = std::get_if<CentreSprite>(&d);
        return s && s->bank == 2 && s->frame == 4;
    }));
    // Zone 17 cycles the hand.
    std::vector<std::int32_t> hands;
    for (int k = 0; k < 6; ++k) {
        click_all(*e, { 17 });
        hands.push_back(e->marbles_fight().grids.marbles);
    }
    EXPECT_EQ(hands, (std::vector<std::int32_t> { 1, 2, 3, 4, 0, 1 }));
    // An object in hand: no move at all.
    set(*e, "OBJETENMAIN", id(*e, dn::kObjects, "CRISTAL_ENGLOUTI"));
    click_all(*e, { 18, 1 });
    EXPECT_EQ(e->marbles_fight().grids.marbles, 1);
    EXPECT_EQ(cells_of(*e, 21), "0000000000000000");
}

// The started game with `fix` switched as `on` and the save blocks given
// as (block, 16 cells) loaded.
std::unique_ptr<Engine> started_with(enhancements::BugFix fix, bool on, std::vector<std::pair<std::size_t, char const*>> const& blocks)
{
    auto e = started();
    auto switches = e->enhancements();
    switches.fixes.set(fix, on);
    e->set_enhancements(switches);
    auto rec = e->save_data();
    for (auto const& [block, cells] : blocks)
        std::copy_n(cells, 16, rec.entry_mut(block).begin());
    EXPECT_TRUE(e->load_data(rec).has_value());
    return e;
}

TEST(Q2Grids, TheFirstMarblesLaidAreHeardUnlessTheFixIsOff)
{
    // Marbles taken from the board, then laid back, before any supply
    // click loaded the laying sound: the fix loads and plays it; the game
    // as sold plays the sound not loaded yet, and nothing is heard.
    for (bool const fix : { true, false }) {
        SCOPED_TRACE(fix ? "fixed" : "as sold");
        auto e = started_with(enhancements::BugFix::FirstMarbleSound, fix, { { 21, "0000000000000003" } });
        go(*e, "yucatan.wam", 55);
        auto const board = e->marbles_fight().grids.owners[0];
        EXPECT_EQ(table_of(*e, board), std::vector<std::int32_t> { 2 });
        (void)e->take_events();
        click_all(*e, { 1 });
        EXPECT_EQ(e->marbles_fight().grids.marbles, 3);
        EXPECT_TRUE(sounds_played(*e).empty());
        click_all(*e, { 1 });
        EXPECT_EQ(cells_of(*e, 21), "0000000000000003");
        EXPECT_EQ(sounds_played(*e), fix ? std::vector<std::string> { "sound100.apc" } : std::vector<std::string> {});
        EXPECT_EQ(e->marbles_fight().grids.sound_a == kNoSound, !fix);
    }
}

TEST(Q2Grids, LeavingAnUnsolvedBoard)
{
    auto e = started();
    go(*e, "yucatan.wam", 55);
    set(*e, "finmaya1", 1);
    click_all(*e, { 18 });
    ASSERT_TRUE(e->interface().second_hand.shown);
    (void)e->take_events();
    EXPECT_FALSE(e->puzzle_hooks(0, move_zone()));
    auto const ran = steps(*e, Step::Routine);
    EXPECT_TRUE(std::any_of(ran.begin(), ran.end(), [](auto const& p) { return p.routine == 0x492D60; }));
    EXPECT_EQ(e->puzzle_key(), 0);
    EXPECT_EQ(e->saves().record.i32(20), 0);
    EXPECT_EQ(var(*e, "finmaya1"), 0);
    EXPECT_EQ(e->marbles_fight().grids.marbles, 0);
    EXPECT_FALSE(e->marbles_fight().grids.bank.has_value());
    EXPECT_FALSE(e->interface().second_hand.shown);
    EXPECT_EQ(e->marbles_fight().grids.sound_a, kNoSound);
    // Leaving again, with no bank: only a warning.
    e->puzzle_hooks(0, move_zone());
    EXPECT_FALSE(fatal_text(*e));
}

TEST(Q2Grids, ResetOfTheThirdBoardClearsItsOwnCellsUnlessTheFixIsOff)
{
    // Fixed, the third board's reset clears its own cells; as sold, it
    // clears the second board's and leaves its own.
    for (bool const fix : { true, false }) {
        SCOPED_TRACE(fix ? "fixed" : "as sold");
        auto e = started_with(enhancements::BugFix::GridReset, fix, { { 23, "0000000000040001" }, { 25, "0000000000000001" } });
        set(*e, "resetmaya3", 1);
        go(*e, "yucatan.wam", 75);
        EXPECT_EQ(var(*e, "resetmaya3"), 0);
        EXPECT_EQ(cells_of(*e, 23), fix ? "0000000000040001" : "0000000000000000");
        EXPECT_EQ(cells_of(*e, 25), fix ? "0000000000000000" : "0000000000000001");
        EXPECT_EQ(table_of(*e, e->marbles_fight().grids.owners[2]).empty(), fix);
    }
    EXPECT_EQ(grids::kOriginalResetBlock3, 23u);
}

TEST(Q2Grids, HostileCellsAndHands)
{
    // Cells past 5, negative bytes and a missing zero byte: not shown, and
    // the rules refuse to lay beside them.
    auto e = started();
    auto rec = e->save_data();
    std::copy_n("\xff\x80z9876543210-+/", 16, rec.entry_mut(21).begin());
    rec.entry_mut(21)[16] = 'x';
    rec.set_i32(20, -7);
    ASSERT_TRUE(e->load_data(rec).has_value());
    go(*e, "yucatan.wam", 55);
    auto const board = e->marbles_fight().grids.owners[0];
    EXPECT_EQ(table_of(*e, board), (std::vector<std::int32_t> { 20, 26, 32, 38, 44 }));
    click_all(*e, { 18, 1, 2, 3, 4, 16, 17, 19, 20 });
    EXPECT_FALSE(fatal_text(*e));
    EXPECT_EQ(e->saves().record.i32(20), 1);
    // A hand past five is the original's fatal error when the cursor is set.
    e->marbles_fight_mut().grids.marbles = 7;
    e->grids_cursor();
    EXPECT_EQ(fatal_text(*e), "set_curseur_billes : nb_billes_en_main= 7 !");
}

} // namespace

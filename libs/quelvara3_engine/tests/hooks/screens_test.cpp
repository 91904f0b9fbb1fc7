// Game 3's full screens on the generated folder of `--variant screens`: the
// hand-held game's grades, the jewel case, the remote control in and out of
// the hoggar, the map's refusal and destination, Escape over each screen,
// and what each screen draws.
#include "quelvara3_engine/hooks/screens.h"

#include "screens_world.h"

#include <gtest/gtest.h>

#include <ranges>
#include <vector>

namespace hooks_screens_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::screens_world;
namespace key = quelvara2_engine::script::key;

// Simulated seconds for each frame. The loops below add it to their own clock, so how long a test
// waits depends on frame counts and not on the speed of the machine.
constexpr double kFrame = 1.0 / 60.0;

TEST(Q3Screens, GradeTableOfTheHandHeldGame)
{
    struct Case {
        std::int32_t counter;
        std::int32_t grade;
    };
    // The rows hold the first and last counter of each grade, with 112 and 133 just outside. So
    // 116 and 122 both give 1, 128 alone gives 4 because 127 gives 3 and 129 gives 5, and -1 means
    // no grade.
    Case const cases[] = { { 112, -1 }, { 113, 0 }, { 115, 0 }, { 116, 1 }, { 122, 1 }, { 123, 2 }, { 125, 2 }, { 126, 3 }, { 127, 3 },
        { 128, 4 }, { 129, 5 }, { 132, 5 }, { 133, -1 }, { 141, -1 } };
    for (auto const& c : cases)
        EXPECT_EQ(hooks::screens::gboy_grade_of(c.counter), c.grade) << c.counter;
}

TEST(Q3Screens, HandHeldPressAtCounter128LightsFiveSlots)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    double t = 1.0;
    g.start_screen(Screen::GBoy);
    // The button is given by its distance from the bottom right corner of an 800 x 600 frame, here
    // (703, 568).
    point_at(g, 800 - 97, 600 - 32);
    // A reference into the running game, so each read after a step sees the new values. It is
    // valid only as long as `g` lives.
    auto const& s = g.puzzles().screen_state;
    // The time limit ends the loop if the counter never gets to 128. The assertion after it then
    // stops the test, since a press at another counter could earn another grade.
    while (s.gboy_counter < 128 && t < 20.0)
        g.step(t += kFrame);
    ASSERT_EQ(s.gboy_counter, 128);
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(s.gboy_grade, 4);
    // A second press changes nothing.
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(s.gboy_grade_kept, 4);
    // A right click does not close it; it closes six blinks after the last star.
    g.right_click();
    // Had the right click closed the screen, this loop would end at once and the checks for
    // counter 141 and six blinks would fail.
    while (g.mode() == Mode::Screen && t < 60.0)
        g.step(t += kFrame);
    EXPECT_EQ(g.mode(), Mode::Warp);
    // The grade counts from 0 and the result counts lit stars, so grade 4 leaves 5. The tower game
    // moves the player by this number of cells.
    EXPECT_EQ(g.puzzles().tower.gboy_result, 5);
    EXPECT_EQ(s.gboy_counter, 141);
    EXPECT_EQ(s.gboy_blinks, 6);
    EXPECT_EQ(count_lines(g, "cmd (StartMusik=6)"), 1u);
}

TEST(Q3Screens, HandHeldPressOutsideTheButtonLightsNothing)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    double t = 1.0;
    g.start_screen(Screen::GBoy);
    // Fifteen pixels right of the point the previous test presses, (718, 568) instead of (703,
    // 568), which is enough to miss the button.
    point_at(g, 800 - 97 + 15, 600 - 32);
    auto const& s = g.puzzles().screen_state;
    while (s.gboy_counter < 128 && t < 20.0)
        g.step(t += kFrame);
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(s.gboy_grade, -1);
    // The counter cycles 43-141.
    std::int32_t lowest = 1000;
    // Sampling starts once the counter has climbed to 128, so a lowest value of 43 shows that it
    // wrapped round. The start value of 1000 lies above the whole cycle, so the first frame
    // replaces it.
    for (int k = 0; k < 200; ++k) {
        g.step(t += kFrame);
        lowest = std::min(lowest, s.gboy_counter);
    }
    EXPECT_EQ(lowest, 43);
    EXPECT_EQ(g.mode(), Mode::Screen);
    EXPECT_EQ(g.puzzles().tower.gboy_result, 0);
}

TEST(Q3Screens, JewelCaseTakesTheHighestJewelUnderThePointer)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    ASSERT_TRUE(g.load_wam("jardin.wam"));
    double t = 1.0;
    g.start_screen(Screen::Ecrin);
    auto const& s = g.puzzles().screen_state;
    ASSERT_TRUE(s.ecrin_bank);
    // A click before the fade-in tick is dropped.
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(s.ecrin_step, 0);
    // Clicks count once the fade reaches 1, so the test waits for it here. Otherwise the click off
    // the jewels would be dropped for the wrong reason.
    while (s.ecrin_fade < 1.0f && t < 5.0)
        g.step(t += kFrame);
    // Off the jewels: dropped.
    point_at(g, 100, 100);
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(s.ecrin_step, 0);
    EXPECT_EQ(s.ecrin_cursor, 40);
    // The three jewels lie over each other at the centre: 3, then 2, then 1.
    point_at(g, 400, 300);
    // Each entry is a copy of the taken flags after one click. The pointer stays still, so each
    // jewel taken leaves the next one down to be hit, from index 2 to index 0.
    std::vector<std::array<bool, 3>> taken;
    for (int k = 0; k < 3; ++k) {
        g.left_click(t);
        g.step(t += kFrame);
        taken.push_back(s.ecrin_taken);
    }
    EXPECT_EQ(taken, (std::vector<std::array<bool, 3>> { { false, false, true }, { false, true, true }, { true, true, true } }));
    // No further input is sent: the screen has to close by itself once the third jewel is taken.
    while (g.mode() == Mode::Screen && t < 10.0)
        g.step(t += kFrame);
    EXPECT_EQ(g.mode(), Mode::Warp);
    for (std::string_view jewel : { "BAG_SAPHIR", "BAG_RUBIS", "BAG_EMERAUDE" }) {
        // The bag holds object numbers, so the name is first looked up in the game's definitions.
        // The lookup can come back empty and must be checked before it is dereferenced.
        auto const id = g.script()->defnames.id(quelvara2_data::defnames::kObjects, jewel);
        ASSERT_TRUE(id);
        EXPECT_TRUE(std::ranges::any_of(g.script()->bag, [&](auto const& e) { return e.object == static_cast<std::int32_t>(*id); })) << jewel;
    }
}

TEST(Q3Screens, RemoteControlInAndOutOfTheHoggar)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    // Buttons 0 and 3 of an 800 x 600 frame: 10 x 10 squares tested at
    // (248, 88) and (271, 160).
    auto g = w.started();
    double t = 1.0;
    g.start_screen(Screen::Telecommande);
    point_at(g, 250, 90);
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(flag(g, 427), 1);
    EXPECT_EQ(flag(g, 404), 1);
    // The same button again. The counts below cover both clicks, so a total of one means the sound
    // and the character command are not repeated.
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(count_lines(g, "cmd (PlaySound=51)"), 1u);
    EXPECT_EQ(count_lines(g, "cmd (ShowPerso=CMP_QUELVREFIGE)"), 1u);
    // Lit, the remote hides button 0 (drawn two pixels left of its test).
    g.start_trace();
    g.step(t += kFrame);
    EXPECT_EQ(count_lines(g, "aff spr\\Telecommande.spr#0@246,88*0000803f"), 0u);
    EXPECT_EQ(count_lines(g, "aff spr\\Telecommande.spr#14@260,281*0000803f"), 1u);
    // Two pixels inside button 3. Here the click must not start chapter 607, while the same click
    // in the second game below must.
    point_at(g, 273, 162);
    g.left_click(t);
    g.step(t += kFrame);
    EXPECT_EQ(count_lines(g, "cmd (Chapter=607)"), 0u);
    // A right click closes it.
    g.right_click();
    g.step(t += kFrame);
    EXPECT_EQ(g.mode(), Mode::Warp);

    // A second game from the same folder starts with its own flags, so the 404 set above does not
    // carry over. Its clock goes on from `t`, later than the frame `started` stepped.
    auto h = w.started();
    ASSERT_TRUE(h.load_wam("jardin.wam"));
    h.start_screen(Screen::Telecommande);
    point_at(h, 250, 90);
    h.left_click(t);
    h.step(t += kFrame);
    EXPECT_EQ(flag(h, 404), 0);
    EXPECT_EQ(count_lines(h, "aff spr\\Telecommande.spr#0@246,88*0000803f"), 1u);
    point_at(h, 273, 162);
    h.left_click(t);
    h.step(t += kFrame);
    EXPECT_EQ(count_lines(h, "cmd (Chapter=607)"), 1u);
}

TEST(Q3Screens, MapRefusedUntilTheGuideWasSeen)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    ASSERT_TRUE(g.load_wam("ldmorts.wam"));
    g.start_screen(Screen::Carte);
    // One frame is enough for the refusal: the screen closes without a click and the script
    // variable records it.
    g.step(1.1);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.script()->var("GP_PAS_VU"), 1);

    auto h = w.started();
    ASSERT_TRUE(h.load_wam("ldmorts.wam"));
    // Both flags are set before the map opens, because the first frame already decides whether it
    // is refused.
    h.run_command("(FLAG80=1)");
    h.run_command("(FLAG69=1)");
    h.start_screen(Screen::Carte);
    // Destination 4 (chapter 15) at (602, 382): the fishermen stay.
    point_at(h, 610, 390);
    h.left_click(1.1);
    h.step(1.1);
    EXPECT_EQ(h.mode(), Mode::Warp);
    // The chosen chapter, 15, is kept in a script variable while the command that runs is chapter
    // 500. `count_lines` compares whole lines, so the lower-case spelling of that command matters.
    EXPECT_EQ(h.script()->var("LDM_CHAPITRE_ARRIVEE"), 15);
    EXPECT_EQ(flag(h, 560), 0);
    EXPECT_EQ(count_lines(h, "cmd (chapter=500)"), 1u);
}

TEST(Q3Screens, EscapeClosesSomeScreens)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    struct Case {
        Screen screen;
        bool closes;
    };
    Case const cases[] = { { Screen::Carte, false }, { Screen::CarteTour, true }, { Screen::Licorne, true }, { Screen::GBoy, true },
        { Screen::Scarabee, false }, { Screen::Ecrin, true }, { Screen::CraneBagdad, true }, { Screen::Telecommande, false } };
    for (auto const& c : cases) {
        // A new game for each row, so a screen that stays open cannot affect the next one.
        auto g = w.started();
        g.start_screen(c.screen);
        ASSERT_EQ(g.mode(), Mode::Screen) << hooks::name(c.screen);
        g.escape();
        EXPECT_EQ(g.mode(), c.closes ? Mode::Warp : Mode::Screen) << hooks::name(c.screen);
        EXPECT_EQ(g.run_state().screen.has_value(), !c.closes) << hooks::name(c.screen);
    }
    auto g = w.started();
    g.start_screen(Screen::Licorne);
    g.escape();
    // `started` clears flag 147 before it turns the trace on, so the line counted here comes from
    // Escape closing the screen.
    EXPECT_EQ(count_lines(g, "cmd (Flag147=0)"), 1u);
    EXPECT_EQ(count_lines(g, "cmd (SacADos=BAG_BOULE_LAITEUSE)"), 1u);
}

TEST(Q3Screens, WhatEachScreenDraws)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    // Counts the draw lines that contain `bank` anywhere, so a bare bank name matches every
    // picture of it and a longer text picks one picture and place. The trace must be on, because
    // the list is dereferenced directly.
    auto aff_lines = [](Game const& g, std::string_view bank) {
        return static_cast<std::size_t>(std::ranges::count_if(*g.trace(), [&](std::string const& l) {
            return (l.starts_with("aff ") || l.starts_with("affc ")) && l.find(bank) != std::string::npos;
        }));
    };
    // The skull: no cursor.
    {
        auto g = w.started();
        g.start_screen(Screen::CraneBagdad);
        g.start_trace();
        g.step(1.1);
        EXPECT_EQ(aff_lines(g, "spr\\GrandCrane.spr#0@400,300"), 1u);
        EXPECT_EQ(aff_lines(g, "Interface"), 0u);
        EXPECT_EQ(count_lines(g, "flip -"), 1u);
    }
    // The scarab inactive: its picture; once clicked with flags 53 and 54
    // at (0, 1): nothing of the scarab.
    {
        auto g = w.started();
        g.start_screen(Screen::Scarabee);
        g.start_trace();
        g.step(1.1);
        EXPECT_EQ(aff_lines(g, "Scarabee.spr#0@400,300"), 1u);
        // Flag 53 is left at 0, which gives the pair (0, 1). The click is handled in the step at
        // 1.2, so the drawing is checked one frame later.
        g.run_command("(FLAG54=1)");
        g.left_click(1.1);
        g.step(1.2);
        EXPECT_EQ(count_lines(g, "cmd (PlaySound=110)"), 1u);
        // Starting the trace again empties it. Otherwise the scarab drawn at 1.1 would still be
        // counted and the expected 0 could not hold.
        g.start_trace();
        g.step(1.3);
        EXPECT_EQ(aff_lines(g, "Scarabee.spr"), 0u);
    }
    // The jewel case: no cursor while it fades in.
    {
        auto g = w.started();
        ASSERT_TRUE(g.load_wam("jardin.wam"));
        g.start_screen(Screen::Ecrin);
        g.start_trace();
        // The same time as the frame `started` stepped, so no time has passed and the fade is not
        // over.
        g.step(1.0);
        EXPECT_EQ(aff_lines(g, "Interface"), 0u);
        // The bank's name follows the colour depth of the surface, so the test holds at 16 and at
        // 32 bits.
        EXPECT_EQ(aff_lines(g, g.surface().is32() ? "Ecrin32.spr" : "Ecrin16.spr"), 4u);
    }
}

TEST(Q3Screens, ScarabBankOfTheEditionAndAFailedRead)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    EXPECT_TRUE(g.puzzles().screen_state.scarab_bank);
    g3_world::Generated walk("--variant walk");
    // Built directly because `World` is tied to the screens folder. A bank that cannot be read
    // does not stop the game from starting: it stays empty and the log says what will not be
    // drawn.
    auto h = Game::with_fixes(walk.files(), kAllFixes);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->puzzles().screen_state.scarab_bank);
    EXPECT_TRUE(logged(*h, "QvlScarabee_MainInit() : pb ouverture spr de la carte (Scarabee.spr): the scarab case draws nothing"));
}

} // namespace

} // namespace hooks_screens_test

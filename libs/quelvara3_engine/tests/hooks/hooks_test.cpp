// Game 3's place hooks on the generated folder of `--variant screens`: the
// dispatch by lower-cased place name and view, the look limit of every view
// entry, the rhea place's dialogue cameras, the jewel-case zone, the objects
// in hand that open full screens, the refusals of a second screen, and the
// re-arm bytes a load sets.
#include "quelvara3_engine/hooks/dispatch.h"

#include "screens_world.h"

#include <gtest/gtest.h>

#include <ranges>
#include <vector>

namespace hooks_hooks_test {

namespace {

using namespace quelvara3_engine::core;
using namespace quelvara3_engine::core::screens_world;
namespace key = quelvara2_engine::script::key;

// The look-limit commands a view entry ran, in order.
std::vector<std::string> limits(Game const& g)
{
    // The game's trace must already be running, because it is dereferenced without a test. The
    // result keeps the trace's order and its repeats, so a caller can compare it with a full
    // expected list. It is empty when the entry set no limit.
    std::vector<std::string> out;
    for (auto const& line : *g.trace()) {
        if (line.starts_with("cmd (LIMITEANGLEWARPY="))
            out.push_back(line.substr(4));
    }
    return out;
}

// Calls the view hook directly on a script whose view key was written by hand, so each row needs
// only a place and a view number, not a route through the game.
TEST(Q3Hooks, ViewEntryDispatchesByLowerCasedPlaceAndView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    struct Case {
        char const* place;
        std::int32_t view;
        std::vector<std::string> limits;
        char const* seam; // the place logic reached, or nothing
        bool in_interdim;
        bool hoggar_armed;
    };
    // Place names are spelled in mixed case on purpose: "PMAGI.WAM" and "pmagi.wam" must reach the
    // same place logic. View 10 of that place sends 70 and then 85, and since the lists are
    // compared in order, a lone 85 or the reverse order fails.
    std::vector<Case> const cases {
        { "PMAGI.WAM", 10, { "(LIMITEANGLEWARPY=70)", "(LIMITEANGLEWARPY=85)" }, nullptr, false, false },
        { "pmagi.wam", 11, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "pmagi.wam", 13, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "Hoggar.wam", 2, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, true },
        { "hoggar.wam", 4, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "CFUNER.wam", 3, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "InterDim.wam", 1, { "(LIMITEANGLEWARPY=70)" }, nullptr, true, false },
        { "paleo.wam", 26, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "paleo.wam", 12, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
        { "LDMORTS.WAM", 20, { "(LIMITEANGLEWARPY=70)" }, nullptr, false, false },
    };
    for (auto const& c : cases) {
        // A new game for each row keeps in_interdim and hoggar_armed from carrying over. Without
        // it, the flag armed by hoggar view 2 could still be seen in the row for view 4.
        auto g = w.started();
        ASSERT_TRUE(g.load_wam(c.place)) << c.place;
        auto script = w.script();
        script->set_key(key::Vue, c.view);
        // Started only after the place is loaded, so limits() cannot pick up commands from the
        // load itself.
        g.start_trace();
        auto const before = g.events().size();
        hooks::Hx hx { g, *script };
        hooks::view_entry(hx);
        EXPECT_EQ(limits(g), c.limits) << c.place << " " << c.view;
        bool const seam = c.seam && std::ranges::any_of(g.events() | std::views::drop(before), [&](Logged const& l) { return l.text == c.seam; });
        EXPECT_EQ(seam, c.seam != nullptr) << c.place << " " << c.view;
        EXPECT_EQ(g.puzzles().in_interdim, c.in_interdim) << c.place << " " << c.view;
        EXPECT_EQ(g.puzzles().hoggar_armed, c.hoggar_armed) << c.place << " " << c.view;
    }
}

TEST(Q3Hooks, RheaViewsStageTheDialogueCameras)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    // Before any rhea view the fields of view are 80.
    EXPECT_EQ(g.dialog_play().staged.dame_focal, 80.0f);
    EXPECT_EQ(g.dialog_play().staged.mons_focal, 80.0f);
    ASSERT_TRUE(g.load_wam("rhea.wam"));
    auto script = w.script();
    script->set_key(key::Vue, 12);
    hooks::Hx hx { g, *script };
    hooks::view_entry(hx);
    // These whole-number angles and fields of view have exact float values, so plain equality is
    // enough here. Only mons_focal moves away from the starting 80, to 60.
    auto const& staged = g.dialog_play().staged;
    EXPECT_EQ(staged.dame_angle, 115.0f);
    EXPECT_EQ(staged.mons_angle, 15.0f);
    EXPECT_EQ(staged.dame_focal, 80.0f);
    EXPECT_EQ(staged.mons_focal, 60.0f);
    EXPECT_EQ(script->flags[919], 1);
    // Another view keeps them and warns.
    script->set_key(key::Vue, 3);
    hooks::view_entry(hx);
    EXPECT_EQ(g.dialog_play().staged.mons_focal, 60.0f);
    EXPECT_TRUE(logged(g, "PuzzleRhea_Init : Vue invalide !!! (3)"));
}

TEST(Q3Hooks, JewelCaseZoneOpensTheCaseOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    ASSERT_TRUE(g.load_wam("JARDIN.WAM"));
    // This flag is set before the first click, so the refusal of the lower-case name comes from
    // the name alone: the same state lets the upper-case name open the case.
    g.run_command("(FLAG144=1)");
    // Another zone name, or the name in other letters, opens nothing.
    g.zone_hook(3, 7, "bag_zone_ecrin");
    EXPECT_EQ(g.mode(), Mode::Warp);
    // The clicked zone is recorded even when it opens nothing, with the spelling it was given.
    EXPECT_EQ(g.puzzles().zone, (hooks::ClickedZone { 3, 7, "bag_zone_ecrin" }));
    g.zone_hook(3, 8, "BAG_ZONE_ECRIN");
    EXPECT_EQ(g.mode(), Mode::Screen);
    EXPECT_EQ(g.run_state().screen, Screen::Ecrin);
    EXPECT_EQ(flag(g, 131), 1);
    // The screen has to be closed before the second click. Otherwise the click could be turned
    // away merely because a screen is already open, and the once-only rule would not be tested.
    g.stop_screen();
    EXPECT_EQ(g.mode(), Mode::Warp);
    g.zone_hook(3, 8, "BAG_ZONE_ECRIN");
    EXPECT_EQ(g.mode(), Mode::Warp);
}

// Puts each object in the hand by command, then lets one frame step decide. An empty optional in
// the table means that no screen may open for that object.
TEST(Q3Hooks, ObjectsInHandOpenTheirScreenAndEmptyTheHand)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    struct Case {
        char const* object;
        std::optional<Screen> screen;
    };
    std::vector<Case> const cases {
        { "LDM_CARTELIEUX", Screen::Carte },
        { "BAG_MAP_TOUR", Screen::CarteTour },
        { "CHF_ECRIN_SCARABEE", Screen::Scarabee },
        { "BAG_TELECOMMANDE", Screen::Telecommande },
        { "HOG_OBJ_CRANE", std::nullopt }, // flag 891 is not set
        { "CLE", std::nullopt },
    };
    for (auto const& c : cases) {
        auto g = w.started();
        g.run_command(fmt::format("(OBJETENMAIN={})", c.object));
        // Guards the rows that expect no screen: if the object's name did not resolve, the hand
        // would be empty and those rows would pass without testing anything.
        ASSERT_NE(g.script()->key_value(key::ObjetEnMain), 0) << c.object;
        g.step(1.02);
        EXPECT_EQ(g.run_state().screen, c.screen) << c.object;
        if (c.screen) {
            EXPECT_EQ(g.script()->key_value(key::ObjetEnMain), 0) << c.object;
        }
    }
    // The skull opens once its place's flag is set, and never after the jump.
    auto g = w.started();
    g.run_command("(FLAG891=1)");
    g.run_command("(OBJETENMAIN=HOG_OBJ_CRANE)");
    g.step(1.02);
    EXPECT_EQ(g.run_state().screen, Screen::CraneBagdad);
    // Here the skull and the jump are both due in the same frame. The jump wins: flag 900 is
    // consumed, flag 901 rises and the skull's screen stays shut, although flag 891 would have
    // allowed it.
    auto h = w.started();
    h.run_command("(FLAG891=1)");
    h.run_command("(FLAG900=1)");
    h.run_command("(OBJETENMAIN=HOG_OBJ_CRANE)");
    h.step(1.02);
    EXPECT_FALSE(h.run_state().screen);
    EXPECT_EQ(flag(h, 900), 0);
    EXPECT_EQ(flag(h, 901), 1);
    EXPECT_EQ(flag(h, 891), 1); // the jump from world 1
}

TEST(Q3Hooks, StartScreenRefusesASecondScreen)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    g.start_screen(Screen::Carte);
    EXPECT_EQ(g.mode(), Mode::Screen);
    // The mode to return to is kept as a byte, hence the cast. stop_screen needs this value to
    // bring the game back to Warp.
    EXPECT_EQ(g.puzzles().saved_mode, static_cast<std::uint8_t>(Mode::Warp));
    EXPECT_TRUE(logged(g, "Carte start (mode 9)"));
    // The hand is filled after the first screen opens, so that the refused second start has
    // something it could wrongly empty.
    g.run_command("(OBJETENMAIN=CLE)");
    auto const hand = g.script()->key_value(key::ObjetEnMain);
    ASSERT_NE(hand, 0);
    g.start_screen(Screen::Ecrin);
    EXPECT_TRUE(logged(g, "Ecrin_Start(): deja en QvlMain_loop_Ecrin!!"));
    EXPECT_EQ(g.run_state().screen, Screen::Carte);
    EXPECT_EQ(g.script()->key_value(key::ObjetEnMain), hand);
    // A refused start must not save the current mode over the old one. If it did, the saved mode
    // would be Screen and closing the map would not lead back to Warp.
    EXPECT_EQ(g.puzzles().saved_mode, static_cast<std::uint8_t>(Mode::Warp));
    // Stopping twice: the second does nothing.
    g.stop_screen();
    EXPECT_EQ(g.mode(), Mode::Warp);
    // kNoMode marks that there is nothing to go back to, which is the state in which the second
    // stop is made.
    EXPECT_EQ(g.puzzles().saved_mode, hooks::kNoMode);
    g.stop_screen();
    EXPECT_EQ(g.mode(), Mode::Warp);
}

TEST(Q3Hooks, UnicornFlagOpensTheBoardWithItsFilm)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    // Only the flag is set here; the frame step that follows opens the board and sends the film's
    // command. The count of exactly one also catches a film started twice.
    g.run_command("(FLAG147=1)");
    g.step(1.02);
    EXPECT_EQ(g.run_state().screen, Screen::Licorne);
    EXPECT_EQ(count_lines(g, "cmd (Cinema=77,fps=25)"), 1u);
    EXPECT_TRUE(logged(g, "Licorne: the board's files are missing (800 x 600)"));
    // The board's files missing, the screen stays open.
    g.step(1.1);
    EXPECT_EQ(g.mode(), Mode::Screen);
}

TEST(Q3Hooks, LoadingASaveRearmsEveryPlace)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w;
    auto g = w.started();
    // All the bytes are put down first, so each one found up below was raised by the load and not
    // left from the start of the game. The thirteen values match the thirteen bytes checked at the
    // end.
    g.puzzles().rearm = { false, false, false, false, false, false, false, false, false, false, false, false, false };
    // The save is made within the test, so that the load has something to read.
    g.run_command("(SAVE=1)");
    g.run_command("(LOAD=1)");
    auto const& r = g.puzzles().rearm;
    EXPECT_TRUE(r.fisherman_setup_due && r.chest_setup_due && r.wolves_reset_due && r.hunt_setup_due && r.mmarchd_setup_due);
    EXPECT_TRUE(r.star_reload && r.drawer_reload && r.button_reload && r.couloir_reload && r.monkey_reload && r.banana_reload);
    EXPECT_TRUE(r.reload_pending && r.cfuner_first);
}

} // namespace

} // namespace hooks_hooks_test

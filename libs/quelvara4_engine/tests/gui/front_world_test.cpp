// The front end over the generated folder's screens (tools/g4world/
// g4front.py): the splash sequence, the main menu and its confirm dialog,
// the planks transition, the options' volume rows and checkboxes, the
// credits and the loading menu with its slot strip.
#include "quelvara4_engine/gui/front.h"

#include "front_fixtures.h"

#include "quelvara4_data/files.h"
#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include "../golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>

namespace gui_front_world_test {

namespace {

namespace menus = quelvara4_engine::menus;
using front_fixtures::click;
using front_fixtures::described;
using front_fixtures::MemStore;
using menus::FrontAction;
using menus::FrontState;

// Plays whole paths through the front end, from splash to game and back, over the screens of the
// generated folder. A test makes a MemStore with the saves it needs, creates a Front over the
// folder and usually enters by game_left, then clicks buttons by name and ticks at times it
// chooses; no real clock is involved. Results are read from the state, the node trees, the pixels
// drawn and the queue of actions. take_actions empties that queue, so a test calls it before a
// step to leave out what earlier steps queued. G4_WORLD_OR_SKIP comes first in each test because
// it provides world.
quelvara4_data::files::Q4Files world_files(g4_world::Generated const& world)
{
    return quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::StdDir>(world.folder));
}

// The screen must be shown, since s is not checked for null. A name that is not in the tree fails
// the test and counts as disabled.
bool enabled(menus::Screenful const* s, std::string_view name)
{
    auto i = s->tree.find(name);
    EXPECT_TRUE(i) << name;
    return i && s->tree.node(*i).enable;
}

// The states met here are 0 for a button that can be used and 2 for a disabled one. 255 stands for
// a missing node, so it cannot pass for either. As with enabled, s must not be null.
std::uint8_t button_state(menus::Screenful const* s, std::string_view name)
{
    auto i = s->tree.find(name);
    EXPECT_TRUE(i) << name;
    return i ? s->tree.node(*i).button_state : 255;
}

// Ticks every 100 ms from `from` until the front end is idle again (no
// transition), at most 10 s; gives the time reached.
double run_transition(menus::Front& front, MemStore& store, double from)
{
    // The first tick comes 100 ms after from. If the transition has not ended after 100 ticks the
    // loop gives up without failing, so the caller has to check the state or the transition
    // afterwards.
    double t = from;
    while (front.transition() && t < from + 10000) {
        t += 100;
        front.tick(store, t);
    }
    return t;
}

TEST(Q4FrontWorld, TwoSplashesThenTheMainMenuAt3000Ms)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    // A new front end counts as being in the game and shows nothing until start or game_left is
    // called.
    EXPECT_EQ(front.state(), FrontState::InGame);
    front.start(store, 0);
    EXPECT_EQ(front.state(), FrontState::Splash);
    ASSERT_TRUE(front.splash());
    EXPECT_TRUE(front.splash()->tree.find("logo"));

    // The times stand on both sides of each change. At 1500 a splash must still be shown, the
    // second one; at 3000 the second is over and the main menu takes its place in the same tick.
    struct Step {
        double t;
        FrontState state;
        bool splash;
    } const steps[] = {
        { 1499, FrontState::Splash, true },
        { 1500, FrontState::Splash, true },
        { 2999, FrontState::Splash, true },
        { 3000, FrontState::MainMenu, false },
    };
    for (auto const& step : steps) {
        front.tick(store, step.t);
        EXPECT_EQ(front.state(), step.state) << step.t;
        EXPECT_EQ(front.splash() != nullptr, step.splash) << step.t;
    }
    // Taken once after the whole sequence, so this also proves that the splashes queue nothing and
    // that the theme is asked for a single time.
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> { R"(Music("Music/Theme.ogg"))" }));
    ASSERT_TRUE(front.main_menu());
    EXPECT_FALSE(front.main_menu()->tree.node(*front.main_menu()->tree.find("facebookButton")).visible);
    auto const& version = front.main_menu()->tree.node(*front.main_menu()->tree.find("versionNumber"));
    // The version given to create is appended to the text from the script, behind its font markup,
    // and does not replace it.
    EXPECT_TRUE(version.text.ends_with("Arial_r_16.tef\" />1.0")) << version.text;
}

TEST(Q4FrontWorld, TheSplashTakesThePointerAndItsReleaseDoesNothing)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.start(store, 0);
    // The splash takes both press and release, so they do not reach the game, but neither skips
    // it: the state stays Splash and nothing is queued.
    EXPECT_TRUE(front.press(640, 480, 320, 240));
    EXPECT_TRUE(front.release(640, 480, store, 320, 240, 10));
    EXPECT_TRUE(front.take_actions().empty());
    EXPECT_EQ(front.state(), FrontState::Splash);
}

TEST(Q4FrontWorld, ContinueIsDisabledWithoutTheAutosave)
{
    G4_WORLD_OR_SKIP();
    for (bool saved : { false, true }) {
        MemStore store;
        if (saved)
            store.saves["save.xml"] = 5.0;
        auto front = menus::Front::create(world_files(world), {}, "1.0");
        // The store is read when the menu opens, so the save has to be in it before this call.
        front.game_left(store);
        ASSERT_EQ(front.state(), FrontState::MainMenu);
        EXPECT_EQ(enabled(front.main_menu(), "continueGameButton"), saved);
        EXPECT_EQ(button_state(front.main_menu(), "continueGameButton"), saved ? 0 : 2);
        // A disabled button is never released.
        front.take_actions();
        // The result is not checked because click is true for any button that is laid out,
        // disabled or not. Whether it had an effect shows in the transition.
        click(front, store, "continueGameButton", 100);
        EXPECT_EQ(front.transition().has_value(), saved);
    }
}

TEST(Q4FrontWorld, ContinueClosesTurnsAndOpensThePlanksOnTheGame)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    store.saves["save.xml"] = 5.0;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    front.take_actions();
    ASSERT_TRUE(click(front, store, "continueGameButton", 1000));
    EXPECT_EQ(front.transition(), std::pair(menus::Orientation::Landscape, menus::Phase::Close));
    // The menu stays on screen while the planks close, so its buttons are disabled to keep a
    // second click from starting something else.
    for (auto name : { "newGameButton", "continueGameButton", "loadGameButton", "optionsButton", "quitButton" })
        EXPECT_EQ(button_state(front.main_menu(), name), 2) << name;
    auto planks = front.layers();
    ASSERT_FALSE(planks.empty());
    EXPECT_EQ(planks.front().first, menus::FrontLayer::Planks);

    // With the click at 1000 the closing lasts until 1400, the turn until 1700 and the opening
    // until 2100. Each tick is placed exactly on the end of a phase.
    front.tick(store, 1400);
    EXPECT_EQ(front.transition(), std::pair(menus::Orientation::Landscape, menus::Phase::Rotate));
    EXPECT_EQ(front.state(), FrontState::MainMenu);
    front.tick(store, 1700);
    EXPECT_EQ(front.transition(), std::pair(menus::Orientation::Landscape, menus::Phase::Open));
    // The state changes at the end of the turn, while the planks still cover the frame, so the
    // menu is never seen to vanish.
    EXPECT_EQ(front.state(), FrontState::InGame);
    EXPECT_FALSE(front.main_menu());
    front.tick(store, 2100);
    EXPECT_FALSE(front.transition());
    EXPECT_TRUE(front.layers().empty());
    // The order matters: StartGame comes after the sound of the turn and before that of the
    // opening, so the game is asked for before the planks part.
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> {
        R"(Sound("Sounds/PlanksClose.wav"))", R"(Sound("Sounds/PlanksTurn.wav"))", R"(StartGame("save.xml"))",
        R"(Sound("Sounds/PlanksOpen.wav"))" }));
}

TEST(Q4FrontWorld, ANewGameWithSlotsPresentAsksAndLosesNothing)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    // There is no save.xml here: numbered slots alone are enough to bring up the question. 10.xml
    // is the last name a new game deletes, so it tests the end of that list.
    store.saves["3.xml"] = 20.0;
    store.saves["10.xml"] = 30.0;
    auto const kept = store.saves;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    front.take_actions();

    ASSERT_TRUE(click(front, store, "newGameButton", 100));
    EXPECT_TRUE(front.confirm_shown());
    // Asking must not delete anything yet. The saves go only after yes, so no leaves the store
    // equal to the copy.
    EXPECT_EQ(store.saves, kept);
    EXPECT_FALSE(front.transition());
    ASSERT_TRUE(click(front, store, "no", 200));
    EXPECT_FALSE(front.confirm_shown());
    EXPECT_EQ(store.saves, kept);

    ASSERT_TRUE(click(front, store, "newGameButton", 300));
    ASSERT_TRUE(click(front, store, "yes", 400));
    // The saves are gone as soon as yes is clicked, before the planks have closed.
    EXPECT_TRUE(store.saves.empty());
    run_transition(front, store, 400);
    EXPECT_EQ(front.state(), FrontState::InGame);
    auto actions = described(front.take_actions());
    // StartGame names save.xml although that save has just been deleted: a new game and a
    // continued one give the same action.
    EXPECT_NE(std::ranges::find(actions, R"(StartGame("save.xml"))"), actions.end());
}

TEST(Q4FrontWorld, ANewGameWithoutSavesStartsWithoutAsking)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "newGameButton", 100));
    // With an empty store there is nothing to lose, so the click leads straight to the planks.
    EXPECT_FALSE(front.confirm_shown());
    EXPECT_TRUE(front.transition());
}

TEST(Q4FrontWorld, LoadingMenuPlacesSavesInChapterOrderAndSlides)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    store.saves["0.xml"] = 50.0;
    store.saves["2.xml"] = 10.0;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "loadGameButton", 100));
    ASSERT_EQ(front.state(), FrontState::Loading);
    auto const* loading = front.loading();
    ASSERT_TRUE(loading);
    // Saves are ordered by played time, shortest first, with empty slots at the end: slot 2 has
    // 10, slot 0 has 50 and slot 1 has no save, which gives 2, 0, 1.
    EXPECT_EQ(loading->order, (std::vector<std::size_t> { 2, 0, 1 }));
    auto const& tree = loading->screen.tree;
    ASSERT_EQ(loading->slots.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        auto place = tree.find("slot" + std::to_string(p));
        ASSERT_TRUE(place);
        // order[p] is the slot shown at place p, and its button is moved in the tree to become a
        // child of that place. For p = 0 the button of slot 2 hangs under slot0.
        EXPECT_EQ(tree.node(loading->slots[loading->order[p]]).parent, place) << p;
    }
    EXPECT_EQ(tree.node(loading->slots[1]).button_state, 2);
    EXPECT_EQ(tree.node(loading->slots[2]).button_state, 0);

    auto slots = *tree.find("slots");
    // Copied before the first slide, because the node's own position changes with each one.
    float const x0 = tree.node(slots).position[0];
    front.slide(false, 200); // at offset 0 a slide to the left does nothing
    EXPECT_EQ(loading->offset, 0);
    double t = 300;
    // Each round clicks twice, 10 ms apart. The second click comes during the movement and is
    // dropped, not queued. The tick 300 ms after the first lets the strip arrive a quarter further
    // left: x0 - 0.25, then - 0.5, then - 0.75.
    for (std::int64_t step = 1; step <= 3; ++step) {
        ASSERT_TRUE(click(front, store, "rightButton", t));
        EXPECT_EQ(loading->offset, step);
        ASSERT_TRUE(click(front, store, "rightButton", t + 10)); // the strip is still moving
        EXPECT_EQ(loading->offset, step);
        t += 300;
        front.tick(store, t);
        EXPECT_FLOAT_EQ(tree.node(slots).position[0], x0 - 0.25f * float(step));
    }
    front.slide(true, t); // three slots: the offset stops at 3
    EXPECT_EQ(loading->offset, 3);
    // Possible at the same time t because the refused slide above started no movement.
    ASSERT_TRUE(click(front, store, "leftButton", t));
    EXPECT_EQ(loading->offset, 2);

    front.take_actions();
    // Waits 400 ms so that the slide to the left is over before a save is chosen.
    ASSERT_TRUE(click(front, store, "2", t + 400));
    EXPECT_EQ(loading->chosen, "2.xml");
    EXPECT_TRUE(front.confirm_shown());
    ASSERT_TRUE(click(front, store, "yes", t + 500));
    run_transition(front, store, t + 500);
    EXPECT_EQ(front.state(), FrontState::InGame);
    auto actions = described(front.take_actions());
    EXPECT_NE(std::ranges::find(actions, R"(StartGame("2.xml"))"), actions.end());
}

TEST(Q4FrontWorld, VolumeRowsStepAndLight)
{
    G4_WORLD_OR_SKIP();
    // The steps are quarters, since each row has four sprites. 0.5 goes to 0.75, while 0.1 less a
    // quarter stops at 0 and 0.9 plus a quarter stops at 1. Dialog and video also play a test
    // sound, queued after the new volume so that it is heard at that volume; sfx and music have
    // none.
    struct Case {
        char const* row;
        float before;
        char const* button;
        float after;
        std::vector<bool> lit;
        std::vector<std::string> actions;
    } const cases[] = {
        { "sfx", 0.5f, "sfxVolumePlusButton", 0.75f, { true, true, true, false },
            { R"(Sound("Sounds/Click.wav"))", R"(Volume("sfx", 0.75))", "Settings" } },
        { "music", 0.1f, "musicVolumeMinusButton", 0.0f, { false, false, false, false },
            { R"(Sound("Sounds/Click.wav"))", R"(Volume("music", 0))", "Settings" } },
        { "music", 0.9f, "musicVolumePlusButton", 1.0f, { true, true, true, true },
            { R"(Sound("Sounds/Click.wav"))", R"(Volume("music", 1))", "Settings" } },
        { "dialog", 0.5f, "dialogVolumePlusButton", 0.75f, { true, true, true, false },
            { R"(Sound("Sounds/Click.wav"))", R"(Volume("dialog", 0.75))",
                R"(TestSound("dialog", "Sounds/DialogTest.ogg"))", "Settings" } },
        { "video", 0.25f, "videoVolumeMinusButton", 0.0f, { false, false, false, false },
            { R"(Sound("Sounds/Click.wav"))", R"(Volume("video", 0))", R"(TestSound("video", "Sounds/VideoTest.ogg"))",
                "Settings" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.button);
        MemStore store;
        quelvara4_engine::options::Settings settings;
        // The settings are handed to create, so the volume has to be set before it.
        settings.set_volume(c.row, c.before);
        auto front = menus::Front::create(world_files(world), settings, "1.0");
        front.game_left(store);
        ASSERT_TRUE(click(front, store, "optionsButton", 100));
        ASSERT_EQ(front.state(), FrontState::Options);
        auto const& tree = front.options()->tree;
        // The number of sprites in the row sets the size of a step; with another number the
        // volumes in the table would not hold.
        ASSERT_EQ(menus::row_count(tree, c.row), 4u);
        front.take_actions();
        ASSERT_TRUE(click(front, store, c.button, 200));
        EXPECT_EQ(front.settings().volume(c.row), c.after);
        EXPECT_EQ(described(front.take_actions()), c.actions);
        for (std::size_t k = 0; k < 4; ++k) {
            auto name = std::string(c.row) + "VolumeSprite" + std::to_string(k);
            // A step is a pair of sprites, one lit and one with the suffix Off, and exactly one of
            // them is visible. At 0.75 the pairs 0 to 2 are lit and pair 3 is off.
            EXPECT_EQ(tree.node(*tree.find(name)).visible, c.lit[k]) << name;
            EXPECT_EQ(tree.node(*tree.find(name + "Off")).visible, !c.lit[k]) << name;
        }
    }
}

TEST(Q4FrontWorld, VolumesOutsideTheRangeStepFromItsEnds)
{
    G4_WORLD_OR_SKIP();
    // The value is brought into 0 to 1 before the step is made. 5 counts as 1, so minus gives 0.75
    // and not 4.75; -2 counts as 0, so plus gives 0.25. A NaN is taken as 1. Quarters are exact in
    // a float, so the results can be compared for equality.
    struct Case {
        float before;
        char const* button;
        float after;
    } const cases[] = {
        { 5.0f, "sfxVolumeMinusButton", 0.75f },
        { 5.0f, "sfxVolumePlusButton", 1.0f },
        { -2.0f, "sfxVolumePlusButton", 0.25f },
        { std::numeric_limits<float>::quiet_NaN(), "sfxVolumeMinusButton", 0.75f },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.button);
        MemStore store;
        quelvara4_engine::options::Settings settings;
        settings.set_volume("sfx", c.before);
        auto front = menus::Front::create(world_files(world), settings, "1.0");
        front.game_left(store);
        ASSERT_TRUE(click(front, store, "optionsButton", 100));
        front.take_actions();
        ASSERT_TRUE(click(front, store, c.button, 200));
        EXPECT_EQ(front.settings().volume("sfx"), c.after);
        auto actions = front.take_actions();
        // Guards the access to actions[1] below. The click's sound comes first and the volume
        // second.
        ASSERT_GE(actions.size(), 2u);
        EXPECT_EQ(actions[1], FrontAction::volume("sfx", c.after));
    }
}

TEST(Q4FrontWorld, PlanksCloseOverTheDisabledMenu)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    store.saves["save.xml"] = 5.0;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    std::vector<std::uint32_t> pixels(64 * 48, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 64, 48, cache);
    ASSERT_TRUE(canvas);
    // The menu's buttons are 160 x 32 at a tenth of the height and below;
    // the first one's yellow (around its dark words) lies at the top.
    auto const yellow_at_the_top = [&] { return std::ranges::count(std::span(pixels).first(10 * 64), 0xC8B428u); };
    front.draw_on(*canvas);
    EXPECT_GT(yellow_at_the_top(), 0);
    ASSERT_TRUE(click(front, store, "continueGameButton", 1000));
    // Closing starts with both planks over the middle half of the frame;
    // the buttons show their empty disabled layouts: the pictures are the
    // five shown buttons' and the planks'.
    std::ranges::fill(pixels, 0u);
    front.draw_on(*canvas);
    // The centre shows the planks over the menu, and row 4, where the first button was, is now
    // empty.
    EXPECT_EQ(pixels[24 * 64 + 32], 0x78461Eu);
    EXPECT_EQ(pixels[4 * 64 + 32], 0u);
    EXPECT_EQ(yellow_at_the_top(), 0);
    EXPECT_EQ(front.pictures().size(), 6u);
}

// Compares the whole picture with a stored one. The four rows are set to different numbers of lit
// steps, so rows that were swapped would show.
TEST(Q4FrontWorld, OptionsWithTheirRowsLit)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    quelvara4_engine::options::Settings settings;
    settings.set_volume("sfx", 0.5f);
    settings.set_volume("music", 0.75f);
    settings.set_volume("dialog", 0.0f);
    auto front = menus::Front::create(world_files(world), settings, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "optionsButton", 100));
    // Rows top down: sfx two steps, music three, dialog none, video (unset)
    // all four; the buttons at both ends of the rows and at the bottom.
    std::vector<std::uint32_t> pixels(320 * 240, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 320, 240, cache);
    ASSERT_TRUE(canvas);
    front.draw_on(*canvas);
    q4_golden::expect_golden("front_options_320x240.png", pixels, 320, 240);
}

TEST(Q4FrontWorld, AtHalfVolumeTwoOfFourStepsAreLit)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    quelvara4_engine::options::Settings settings;
    settings.set_volume("sfx", 0.5f);
    auto front = menus::Front::create(world_files(world), settings, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "optionsButton", 100));
    auto const& tree = front.options()->tree;
    std::vector<bool> lit;
    // Half of four steps is two, lit from the left: sprites 0 and 1 are visible, 2 and 3 are not.
    for (int k = 0; k < 4; ++k)
        lit.push_back(tree.node(*tree.find("sfxVolumeSprite" + std::to_string(k))).visible);
    EXPECT_EQ(lit, (std::vector<bool> { true, true, false, false }));
}

TEST(Q4FrontWorld, CheckboxesSetTheSettingsAndTheCompassStaysDisabled)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    quelvara4_engine::options::Settings settings;
    settings.compass_look = true;
    settings.inverse_look = false;
    auto front = menus::Front::create(world_files(world), settings, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "optionsButton", 100));
    auto const& tree = front.options()->tree;
    // inverseLook is false in the settings and shows state 1. compassLook shows 3, the disabled
    // state, although its setting is true: the setting does not enable the box.
    EXPECT_EQ(tree.node(*tree.find("compassLook")).checkbox_state, 3);
    EXPECT_EQ(tree.node(*tree.find("permanentHelp")).checkbox_state, 0);
    EXPECT_EQ(tree.node(*tree.find("inverseLook")).checkbox_state, 1);
    front.take_actions();
    ASSERT_TRUE(click(front, store, "inverseLook", 200));
    EXPECT_TRUE(front.settings().inverse_look);
    // The sound follows the value after the click, On.wav for true and Off.wav for false. Both
    // ways Settings is queued as well, after the sound.
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> { R"(Sound("Sounds/On.wav"))", "Settings" }));
    ASSERT_TRUE(click(front, store, "inverseLook", 300));
    EXPECT_FALSE(front.settings().inverse_look);
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> { R"(Sound("Sounds/Off.wav"))", "Settings" }));
}

TEST(Q4FrontWorld, CreditsScrollThenGiveTheOptionsBack)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "optionsButton", 100));
    ASSERT_TRUE(click(front, store, "creditsButton", 200));
    ASSERT_EQ(front.state(), FrontState::Credits);
    // The options screen is dropped while the credits run, so a pointer to it from before must not
    // be used afterwards.
    EXPECT_FALSE(front.options());
    front.tick(store, 1000);
    EXPECT_EQ(front.state(), FrontState::Credits);
    // The credits were opened at 200 and are over by 2200; at 1000 they were still running. No
    // click is needed to get back.
    front.tick(store, 2200);
    EXPECT_EQ(front.state(), FrontState::Options);
    EXPECT_FALSE(front.credits());
    // The main menu has a quitButton too. Here the options are the screen shown, so the click
    // finds theirs and leads back to the main menu.
    ASSERT_TRUE(click(front, store, "quitButton", 2300));
    EXPECT_EQ(front.state(), FrontState::MainMenu);
}

TEST(Q4FrontWorld, TheGameAsksForTheMainMenuBehindPortraitPlanks)
{
    G4_WORLD_OR_SKIP();
    MemStore store;
    auto front = menus::Front::create(world_files(world), {}, "1.0");
    front.to_main_menu(0);
    EXPECT_EQ(front.transition(), std::pair(menus::Orientation::Portrait, menus::Phase::Close));
    // One tick for each phase: closing ends at 400 and the turn at 700. LeaveGame is queued at the
    // end of the turn, when the planks hide the game.
    front.tick(store, 400);
    front.tick(store, 700);
    EXPECT_EQ(described(front.take_actions()),
        (std::vector<std::string> { R"(Sound("Sounds/PortraitClose.wav"))", "LeaveGame" }));
    // The answer to LeaveGame: the caller reports that the game is gone, and the main menu opens
    // behind the planks while they are still in transition.
    front.game_left(store);
    EXPECT_EQ(front.state(), FrontState::MainMenu);
    run_transition(front, store, 700);
    EXPECT_FALSE(front.transition());
    // Once the planks have opened they leave the layers, and the menu's screen is the one that
    // remains.
    ASSERT_EQ(front.layers().size(), 1u);
    EXPECT_EQ(front.layers().front().first, menus::FrontLayer::Screen);
}

} // namespace

} // namespace gui_front_world_test

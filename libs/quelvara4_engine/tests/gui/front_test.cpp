// The front end over small scripts in memory: slot names, the splash and
// loading menus' edges, a missing planks file, planks without their end
// animation, the slider and the pointer outside any screen.
#include "quelvara4_engine/gui/front.h"

#include "front_fixtures.h"

#include "quelvara4_data/files.h"
#include "quelvara_data/files.h"

#include <gtest/gtest.h>

#include <memory>

namespace gui_front_test {

namespace {

namespace menus = quelvara4_engine::menus;
using front_fixtures::click;
using front_fixtures::described;
using front_fixtures::MemStore;
using menus::FrontState;

// Drives menus::Front through scripts held in memory, each just large enough for the edge it
// tests. A test fills a Folder, creates the front end from it, opens the main menu with start or
// game_left, and then moves on by clicks, pointer calls and ticks that carry their own time in
// milliseconds. The MemStore handed to these calls decides which saves exist. What happened is
// read from the state, the shown screens, the transition and the queued actions, which
// take_actions also empties.
struct Folder {
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    quelvara4_data::files::Q4Files files { mem };

    void add(std::string_view path, std::string_view text) { mem->insert(path, { text.begin(), text.end() }); }
    menus::Front front() { return menus::Front::create(files, {}, "test"); }
};

// Writes one fixed-size button as script text. std::to_string gives six decimals, so 0.25 becomes
// 0.250000, which Lua reads as the same number.
std::string button(std::string_view name, double x, double y)
{
    return "TeButtonLayout({ name = \"" + std::string(name) + "\", size = {60, 20}, position = {" + std::to_string(x)
        + ", " + std::to_string(y) + "} })";
}

// In the 640 x 480 window of the click helper the two buttons lie 96 pixels apart and are 20 high,
// so a click on one cannot hit the other. The top left corner stays blank, which the pointer tests
// use.
constexpr std::string_view kMainMenu = R"(TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  TeButtonLayout({ name = "continueGameButton", size = {60, 20}, position = {0.5, 0.2} }),
  TeButtonLayout({ name = "loadGameButton", size = {60, 20}, position = {0.5, 0.4} }),
}))";

// A loading menu with save buttons of the names given, each in its own
// place, a slot strip and its slider.
std::string loading_menu(std::vector<std::string> const& names)
{
    // slideButton fills the whole screen, so a press beside the save buttons still lands on
    // something that can start a drag. The save buttons come after it in the script and can still
    // be clicked.
    std::string s = "slideTranslation = 0.25\nTeLayout({ name = \"menu\", size = {1, 1}, sizeType = Percent,\n"
                    "  TeButtonLayout({ name = \"slideButton\", size = {1, 1}, sizeType = Percent }),\n"
                    "  TeLayout({ name = \"slots\", size = {1, 1}, sizeType = Percent }),\n";
    // The centres are 0.15 of the width apart, 96 pixels at 640, so buttons 60 wide do not
    // overlap. That holds for the few names used here; from the seventh on they would reach the
    // right edge.
    for (std::size_t i = 0; i < names.size(); ++i)
        s += "  " + button(names[i], 0.1 + 0.15 * double(i), 0.5) + ",\n";
    s += "})\nTeLayoutPositionLinearAnimation({ name = \"slideAnimation\", curve = {0, 1}, duration = 100 })\n";
    return s;
}

// Used for both the load and the new game dialog. Its buttons sit at 0.9 of the height, clear of
// the save buttons at 0.5.
constexpr std::string_view kConfirm = R"(TeLayout({ name = "confirm", size = {1, 1}, sizeType = Percent,
  TeButtonLayout({ name = "yes", size = {60, 20}, position = {0.3, 0.9} }),
  TeButtonLayout({ name = "no", size = {60, 20}, position = {0.7, 0.9} }),
}))";

TEST(Q4Front, SlotNamesReadAsUnsignedDecimals)
{
    // One leading plus and leading zeros are accepted, a minus, blanks and trailing letters are
    // not. The largest number is 2^64 - 1; one more gives none and does not wrap round to 0.
    struct Case {
        char const* name;
        std::optional<std::uint64_t> number;
    } const cases[] = {
        { "3", 3 },
        { "+3", 3 },
        { "007", 7 },
        { "99999999999", 99999999999u },
        { "18446744073709551615", 18446744073709551615u },
        { "18446744073709551616", std::nullopt },
        { "-3", std::nullopt },
        { "+", std::nullopt },
        { "-", std::nullopt },
        { "", std::nullopt },
        { "++3", std::nullopt },
        { "3a", std::nullopt },
        { " 3", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(menus::slot_number(c.name), c.number) << '"' << c.name << '"';
}

TEST(Q4Front, ANewGameDeletesTheAutosaveAndElevenSlots)
{
    auto names = menus::new_game_saves();
    // Twelve names: save.xml first, then 0.xml to 10.xml.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "save.xml");
    EXPECT_EQ(names[1], "0.xml");
    EXPECT_EQ(names.back(), "10.xml");
}

TEST(Q4Front, WithoutAFirstSplashTheMainMenuOpensAtStart)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    // A later splash in the folder is not enough to enter the splash state: start goes straight to
    // the main menu.
    folder.add("GUI/Splash1.lua", "TeLayout({ name = \"splash\" })");
    MemStore store;
    auto front = folder.front();
    front.start(store, 0);
    EXPECT_EQ(front.state(), FrontState::MainMenu);
    EXPECT_FALSE(front.splash());
    ASSERT_TRUE(front.main_menu());
}

TEST(Q4Front, ASlotButtonChoosesItsSave)
{
    struct Case {
        char const* name;
        std::optional<char const*> chosen;
    } const cases[] = {
        { "+3", "3.xml" },
        { "-3", std::nullopt },
        { "99999999999", "99999999999.xml" },
        { "18446744073709551616", std::nullopt },
        { "x", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.add("GUI/MainMenu.lua", kMainMenu);
        folder.add("GUI/LoadingMenu.lua", loading_menu({ c.name }));
        folder.add("GUI/ConfirmLoadGame.lua", kConfirm);
        MemStore store;
        auto front = folder.front();
        // Opens the main menu directly, with no splash to wait for.
        front.game_left(store);
        ASSERT_TRUE(click(front, store, "loadGameButton", 0));
        ASSERT_TRUE(front.loading());
        // The click must reach the button in each case, so a name that chooses nothing was turned
        // down for its number and not because the button was missing. The save's file name is made
        // from the number: +3 gives 3.xml.
        ASSERT_TRUE(click(front, store, c.name, 10));
        if (c.chosen)
            EXPECT_EQ(front.loading()->chosen, *c.chosen);
        else
            EXPECT_FALSE(front.loading()->chosen);
        // The dialog opens exactly when a save was chosen, so a refused name leaves the loading
        // menu as it was.
        EXPECT_EQ(front.confirm_shown(), c.chosen.has_value());
    }
}

TEST(Q4Front, TheSaveButtonsStopAtTheFirstMissingNumber)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    // The buttons are counted up from 0 until a number is missing. Here 2 is missing, so slots
    // holds 0 and 1, and 3 is never reached.
    folder.add("GUI/LoadingMenu.lua", loading_menu({ "0", "1", "3" }));
    MemStore store;
    store.saves["1.xml"] = 1.0;
    auto front = folder.front();
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "loadGameButton", 0));
    auto const* loading = front.loading();
    ASSERT_TRUE(loading);
    ASSERT_EQ(loading->slots.size(), 2u);
    // order holds indices into slots. Slot 1 has the one save and comes first; slot 0 has none,
    // goes last and its button is disabled (state 2).
    EXPECT_EQ(loading->order, (std::vector<std::size_t> { 1, 0 }));
    auto const& tree = loading->screen.tree;
    EXPECT_EQ(tree.node(loading->slots[0]).button_state, 2);
    EXPECT_EQ(tree.node(loading->slots[1]).button_state, 0);
    // "3" is no save button: enabled as the script made it.
    EXPECT_TRUE(tree.node(*tree.find("3")).enable);
}

TEST(Q4Front, WithoutPlanksTheTurnHappensAtOnceAndSilently)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    MemStore store;
    store.saves["save.xml"] = 1.0;
    auto front = folder.front();
    EXPECT_FALSE(front.planks());
    front.game_left(store);
    // With no planks to animate, the state changes inside the click itself: no tick is needed, no
    // transition remains and no sound is queued before StartGame.
    ASSERT_TRUE(click(front, store, "continueGameButton", 0));
    EXPECT_EQ(front.state(), FrontState::InGame);
    EXPECT_FALSE(front.transition());
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> { R"(StartGame("save.xml"))" }));

    front.to_main_menu(10);
    // StartGame was taken above, so LeaveGame stands alone. to_main_menu asks for the game to be
    // left in the same call.
    EXPECT_EQ(described(front.take_actions()), (std::vector<std::string> { "LeaveGame" }));
}

TEST(Q4Front, PlanksWithoutTheirEndAnimationsStillOpen)
{
    // Only the closing animations exist: the turn and the opening have no
    // PlancheBas animation to wait for.
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    // landscapeClosePlancheBas runs for 200 ms from the click at 0. Nothing is given for the turn
    // or the opening, so these phases have no length of their own.
    folder.add("GUI/RotationAnim.lua", R"(TeLayout({ name = "rotationAnim",
  TeLayout({ name = "plancheHaut" }), TeLayout({ name = "plancheBas" }) })
TeLayoutPositionLinearAnimation({ name = "landscapeClosePlancheBas", curve = {0, 1}, duration = 200,
  startValue = {0.5, 1.5}, endValue = {0.5, 0.5} }))");
    MemStore store;
    store.saves["save.xml"] = 1.0;
    auto front = folder.front();
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "continueGameButton", 0));
    using menus::Orientation;
    using menus::Phase;
    EXPECT_EQ(front.transition(), std::pair(Orientation::Landscape, Phase::Close));
    front.tick(store, 100);
    EXPECT_EQ(front.transition(), std::pair(Orientation::Landscape, Phase::Close));
    // The closing ends at exactly 200. The turn has nothing to wait for, yet it still lasts until
    // the next tick: 217 moves on to the opening and 233 ends it. Each tick here moves on by at
    // most one phase.
    front.tick(store, 200);
    EXPECT_EQ(front.transition(), std::pair(Orientation::Landscape, Phase::Rotate));
    front.tick(store, 217);
    EXPECT_EQ(front.transition(), std::pair(Orientation::Landscape, Phase::Open));
    EXPECT_EQ(front.state(), FrontState::InGame);
    front.tick(store, 233);
    EXPECT_FALSE(front.transition());
    EXPECT_TRUE(front.layers().empty());
}

TEST(Q4Front, DraggingTheLoadingMenuSlidesTheStrip)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    folder.add("GUI/LoadingMenu.lua", loading_menu({ "0", "1" }));
    MemStore store;
    auto front = folder.front();
    front.game_left(store);
    ASSERT_TRUE(click(front, store, "loadGameButton", 0));
    // Points into the front end, so the later checks see the current offset and drag without
    // fetching it again. It may be used only while the loading menu is open.
    auto const* loading = front.loading();
    ASSERT_TRUE(loading);
    using front_fixtures::kHeight;
    using front_fixtures::kWidth;

    // The height 50 is well above the save buttons at 240, so the press falls on slideButton and
    // records 400 as the start of the drag.
    EXPECT_TRUE(front.press(kWidth, kHeight, 400, 50));
    ASSERT_TRUE(loading->drag);
    front.hover(kWidth, kHeight, true, 360, 50, 10); // a sixteenth of the width: no slide
    EXPECT_EQ(loading->offset, 0);
    // A tenth of the width is 64 pixels. From 400 to 360 is 40, too little; to 330 is 70, enough
    // for one slide. The drag then restarts at 330, so the next slide is measured from there.
    front.hover(kWidth, kHeight, true, 330, 50, 20); // leftwards past a tenth: to the right
    EXPECT_EQ(loading->offset, 1);
    EXPECT_EQ(loading->drag, 330.0);
    front.hover(kWidth, kHeight, true, 200, 50, 30); // the strip is still moving
    EXPECT_EQ(loading->offset, 1);
    // The slide started at 20 and lasts 100 ms, so this tick finishes it. Without it the hover at
    // 220 could find the strip still moving.
    front.tick(store, 200);
    front.hover(kWidth, kHeight, false, 200, 50, 210); // the button is up
    EXPECT_EQ(loading->offset, 1);
    // From 330 to 400 is 70 pixels, again more than 64. The start is still 330 because neither the
    // hover during the movement nor the one with the button up changed the offset or restarted the
    // drag.
    front.hover(kWidth, kHeight, true, 400, 50, 220); // rightwards: to the left
    EXPECT_EQ(loading->offset, 0);
    EXPECT_TRUE(front.release(kWidth, kHeight, store, 400, 50, 230));
    EXPECT_FALSE(loading->drag);
}

TEST(Q4Front, AReleaseWithoutAPressIsTakenOutsideTheGame)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    MemStore store;
    auto front = folder.front();
    // Before start the front end is in the game and returns false for both calls, leaving the
    // pointer to the game. Once the main menu is up it takes them, even where no button lies.
    EXPECT_FALSE(front.release(640, 480, store, 10, 10, 0));
    EXPECT_FALSE(front.press(640, 480, 10, 10));
    front.start(store, 0);
    EXPECT_EQ(front.state(), FrontState::MainMenu);
    EXPECT_TRUE(front.release(640, 480, store, 10, 10, 0));
    EXPECT_TRUE(front.press(640, 480, 10, 10)); // the menu's blank part
}

TEST(Q4Front, ScreensWithoutTheirRootAreNotShown)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", "TeLayout({ name = \"notmenu\" })");
    // The layout has a plank but no rotationAnim, and without that root there are no planks at
    // all.
    folder.add("GUI/RotationAnim.lua", "TeLayout({ name = \"plancheHaut\" })");
    MemStore store;
    auto front = folder.front();
    EXPECT_FALSE(front.planks());
    front.start(store, 0);
    EXPECT_EQ(front.state(), FrontState::MainMenu);
    // The state and the screen are separate: MainMenu is reached although no menu can be shown, so
    // main_menu() has to be checked for null.
    EXPECT_FALSE(front.main_menu());
    EXPECT_TRUE(front.layers().empty());
    // Filled with 7 and not 0, so that even clearing the canvas would show up as a change.
    std::vector<std::uint32_t> pixels(32 * 24, 7);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 32, 24, cache);
    ASSERT_TRUE(canvas);
    front.draw_on(*canvas);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(32 * 24, 7));
}

// Collects the bytes that hash_into feeds to a hash. Comparing the bytes themselves shows which
// part of the key differs and leaves no room for collisions.
std::vector<std::uint8_t> fed(menus::Front const& front)
{
    std::vector<std::uint8_t> out;
    front.hash_into([&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    return out;
}

TEST(Q4Front, TheKeyFollowsWhatTheLayersShow)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", kMainMenu);
    folder.add("GUI/ConfirmNewGame.lua", kConfirm);
    MemStore store;
    auto front = folder.front();
    EXPECT_FALSE(front.shows_page());
    // The first byte follows the state: 5 before the start, 1 once the main menu is open. These
    // values are part of the key, so renumbering the states changes it.
    EXPECT_EQ(fed(front), (std::vector<std::uint8_t> { 5, 0 }));
    front.game_left(store);
    EXPECT_TRUE(front.shows_page());
    auto const menu = fed(front);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0], 1); // MainMenu
    EXPECT_EQ(menu[2], 3); // the screen layer
    // Feeding twice without a change must give the same bytes, or an unchanged page would look
    // new.
    EXPECT_EQ(fed(front), menu);
    // A roll-over changes the key; moving away restores it.
    auto at = front_fixtures::centre_of(front, "loadGameButton");
    ASSERT_TRUE(at);
    front.hover(640, 480, false, at->first, at->second, 0);
    EXPECT_NE(fed(front), menu);
    front.hover(640, 480, false, 1, 1, 0);
    EXPECT_EQ(fed(front), menu);
}

TEST(Q4Front, AMissingPictureIsTriedOnce)
{
    Folder folder;
    folder.add("GUI/MainMenu.lua", R"(TeLayout({ name = "menu", size = {1, 1}, sizeType = Percent,
  TeSpriteLayout({ name = "logo", image = "GUI/none.png", size = {8, 8} }) }))");
    MemStore store;
    auto front = folder.front();
    front.start(store, 0);
    std::vector<std::uint32_t> pixels(32 * 24, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, 32, 24, cache);
    ASSERT_TRUE(canvas);
    front.draw_on(*canvas);
    folder.add("GUI/none.png", "late");
    front.draw_on(*canvas);
    ASSERT_EQ(front.pictures().size(), 1u);
    // The failed picture stays in the map as an entry with an empty value. That entry is what
    // marks it as tried, so two draws leave one entry.
    EXPECT_FALSE(front.pictures().begin()->second);
}

} // namespace

} // namespace gui_front_test

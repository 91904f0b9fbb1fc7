// The game's menu mode on the generated walk (its main page "i_princ"):
// the start page and the in-game menu, Escape in each mode, and the menu's
// events carried out (saves with their thumbnails, loads, the game slot's
// play-time counter, volumes).
#include "quelvara3_engine/menu/mode.h"

#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>

namespace menu_mode_test {

namespace {

using namespace quelvara3_engine;
using core::Mode;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

struct MenuMode : ::testing::Test {
    static void SetUpTestSuite()
    {
        if (quelvara_testing::have_tool("/usr/bin/python3"))
            world = std::make_unique<core::test_world::World>("--variant walk");
    }
    static void TearDownTestSuite() { world.reset(); }
    static inline std::unique_ptr<core::test_world::World> world;

    static core::Game playing()
    {
        auto g = world->game();
        EXPECT_TRUE(g.new_game());
        g.step(1.0);
        EXPECT_EQ(g.mode(), Mode::Warp);
        return g;
    }
};

TEST_F(MenuMode, StartPageAndInGameMenu)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // The walk has a main page but no start page: the host starts a new game.
    EXPECT_FALSE(world->game().show_start_page());
    core::test_world::World menus("--variant menus");
    auto g = menus.game();
    ASSERT_TRUE(g.show_start_page());
    EXPECT_EQ(g.mode(), Mode::Menu);
    EXPECT_EQ(g.menus().page, menu::Start);
    EXPECT_FALSE(g.menus().page_ready);
    EXPECT_EQ(g.menus().width, 800u);
    g.step(0.5);
    EXPECT_EQ(g.mode(), Mode::Menu);

    auto p = playing();
    ASSERT_TRUE(p.open_menu());
    EXPECT_EQ(p.mode(), Mode::Menu);
    EXPECT_EQ(p.menus().page, menu::Main);
    ASSERT_TRUE(p.menus().shot);
    EXPECT_EQ(p.menus().shot->width, 800u);
    p.back_to_game();
    EXPECT_EQ(p.mode(), Mode::Warp);
}

TEST_F(MenuMode, EscapeInEachMode)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    {
        // Warp: the in-game menu on the main page.
        auto g = playing();
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Menu);
        EXPECT_EQ(g.menus().page, menu::Main);
        EXPECT_TRUE(g.menus().shot);
        // Menu on the main page: nothing.
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Menu);
        EXPECT_EQ(g.menus().page, menu::Main);
    }
    {
        // Warp after "(chapter=666)" from the start page: back to the start page.
        auto g = playing();
        g.menus().super_cine = true;
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Menu);
        EXPECT_EQ(g.menus().page, menu::Start);
        EXPECT_FALSE(g.menus().super_cine);
    }
    {
        // Menu on the start page before a game slot is chosen: the main page.
        core::test_world::World menus("--variant menus");
        auto g = menus.game();
        ASSERT_TRUE(g.show_start_page());
        g.menus().click = menu::kClickBit;
        g.escape();
        EXPECT_EQ(g.menus().page, menu::Main);
        EXPECT_EQ(g.menus().click, 0);
        // After a game slot was chosen: nothing.
        auto h = menus.game();
        ASSERT_TRUE(h.show_start_page());
        h.menu_event(menu::ev::GameSlot { 2 });
        h.escape();
        EXPECT_EQ(h.menus().page, menu::Start);
    }
    {
        // Inventory: back to the view, the hand emptied.
        auto g = playing();
        g.run_command("(SACADOS=CLE)");
        g.right_click();
        ASSERT_EQ(g.mode(), Mode::Inventory);
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Warp);
        EXPECT_FALSE(g.run_state().inventory_open);
        EXPECT_FALSE(g.click_flag());
    }
    {
        // While the input is held nothing happens.
        auto g = playing();
        g.set_input_blocked(true);
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Warp);
    }
    {
        // Idle: nothing.
        auto g = world->game();
        g.escape();
        EXPECT_EQ(g.mode(), Mode::Idle);
    }
    {
        // Intro: the film ends.
        auto g = world->game();
        g.start_intro();
        g.step(0.1);
        ASSERT_EQ(g.mode(), Mode::Intro);
        ASSERT_TRUE(g.films().playing);
        g.escape();
        EXPECT_FALSE(g.films().playing);
    }
}

TEST_F(MenuMode, SaveFromTheMenuKeepsItsThumbnailsAndLoadsBack)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    g.run_command("(Flag146=1)");
    ASSERT_TRUE(g.open_menu());
    g.menu_event(menu::ev::Save { "game1_1.sav" });
    EXPECT_TRUE(fs::is_regular_file(dir / "save" / "game1_1.sav"));
    struct Size {
        std::int32_t key;
        std::uint32_t w, h;
    };
    for (auto const s : { Size { 1024, 85, 65 }, Size { 800, 65, 50 }, Size { 640, 52, 40 } }) {
        auto const bytes = quelvara_testing::read_file(dir / "save" / fmt::format("spr_{}", s.key) / "game1_1.sav.spr");
        auto const bank = quelvara3_data::spr::Bank::parse(bytes, true);
        ASSERT_TRUE(bank) << s.key;
        auto const info = bank->info(0);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, s.w);
        EXPECT_EQ(info->height, s.h);
        EXPECT_TRUE(g.saves().thumbnail(s.key, "game1_1.sav")) << s.key;
    }
    // A quick save's name takes no thumbnails.
    g.menu_event(menu::ev::Save { "quick1_1.sav" });
    EXPECT_TRUE(fs::is_regular_file(dir / "save" / "quick1_1.sav"));
    EXPECT_FALSE(fs::exists(dir / "save" / "spr_800" / "quick1_1.sav.spr"));

    // Loading from the menu: back to the view with the saved flags.
    g.back_to_game();
    g.run_command("(Flag146=0)");
    ASSERT_TRUE(g.open_menu());
    g.menu_event(menu::ev::Load { "game1_1.sav" });
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.script()->flags.at(146), 1);
}

TEST_F(MenuMode, GameSlotRunsItsPlayTimeCounter)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing();
    ASSERT_TRUE(g.open_menu());
    g.step(1.0);
    g.menu_event(menu::ev::GameSlot { 3 });
    EXPECT_EQ(g.save_state().slot, 3);
    g.step(11.4);
    auto const before = g.startup().config.time;
    auto const text = g.cfg_text();
    EXPECT_EQ(g.startup().config.time[2], before[2] + 10);
    auto const parsed = quelvara3_data::cfg::Config::parse({ reinterpret_cast<std::uint8_t const*>(text.data()), text.size() });
    EXPECT_EQ(parsed.time[2], before[2] + 10);
    // Slot 6 runs no counter.
    g.menu_event(menu::ev::GameSlot { 6 });
    g.step(30.0);
    auto const kept = g.startup().config.time;
    (void)g.cfg_text();
    EXPECT_EQ(g.startup().config.time, kept);
    // The music gain of the volumes 99 and 50, and silence at 0.
    EXPECT_NEAR(core::volume_gain(99, 50), 0.490f, 0.0005f);
    EXPECT_EQ(core::volume_gain(99, 0), 0.0f);
    g.menu_event(menu::ev::Volumes {});
}

TEST_F(MenuMode, WithoutMenuPagesTheMenuModeEndsIdle)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    core::test_world::World bare("--variant walk");
    fs::remove(bare.datas("menu/desc/i_princ.qvl"));
    auto g = bare.game();
    EXPECT_FALSE(g.show_start_page());
    ASSERT_TRUE(g.new_game());
    g.step(1.0);
    quelvara_base::clear_notices();
    g.escape();
    EXPECT_EQ(g.mode(), Mode::Warp); // no menu to open
    // The player is told which page cannot be shown and the file it lacks, once.
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "Datas/menu/desc/i_princ.qvl");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotFound);
    EXPECT_EQ(notice->detail, "the main menu cannot be shown");
    g.escape();
    EXPECT_FALSE(quelvara_base::notice_waiting());
    g.menu_event(menu::ev::Credits {});
    ASSERT_EQ(g.mode(), Mode::Menu); // the credits need no pages
    g.step(1.1);
    EXPECT_EQ(g.mode(), Mode::Menu);
}

} // namespace

namespace {

TEST(MenuModePages, EscapeOnTheStartPageGreysTheMainPagesGameButtons)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    core::test_world::World w("--variant menus");
    auto g = w.game();
    ASSERT_TRUE(g.show_start_page());
    g.step(0.1);
    auto* main = g.menus().page_of(menu::Main);
    ASSERT_NE(main, nullptr);
    for (auto& item : main->items) {
        item.element.selectable = item.element.clickable = true;
        item.pressed = true;
    }
    g.escape();
    EXPECT_EQ(g.menus().page, menu::Main);
    for (auto const& item : main->items) {
        bool const greyed = item.element.nomref == "BT_LOAD" || item.element.nomref == "BT_SAVE" || item.element.nomref == "BT_BACK";
        EXPECT_EQ(item.element.clickable, !greyed) << item.element.nomref;
        EXPECT_EQ(item.element.selectable, !greyed) << item.element.nomref;
        EXPECT_FALSE(item.pressed) << item.element.nomref;
    }
    for (int i = 0; i < 60; ++i)
        g.step(0.2 + i / 60.0);
    EXPECT_EQ(g.mode(), Mode::Menu);
    EXPECT_EQ(g.view_width(), 800u);
}

} // namespace

} // namespace menu_mode_test

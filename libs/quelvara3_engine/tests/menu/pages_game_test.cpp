// The menu pages inside the game, on tools/g3world's menus variant: a save
// made on the save page is listed on the load page with its thumbnail and
// loads back; the load rows over a slot with gaps follow `fix_load_rows`;
// a pixel format chosen on the options page is applied once, with the
// view's place animations drawn in the new depth; the tools page's music
// slider sets the music gain.
#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace menu_pages_game_test {

namespace {

using namespace quelvara3_engine;
using core::Mode;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

struct MenuPagesInGame : ::testing::Test {
    static void SetUpTestSuite()
    {
        if (quelvara_testing::have_tool("/usr/bin/python3"))
            world = std::make_unique<core::test_world::World>("--variant menus");
    }
    static void TearDownTestSuite() { world.reset(); }
    static inline std::unique_ptr<core::test_world::World> world;
};

// A game on its start page, driven frame by frame with the pointer.
struct Driver {
    core::Game g;
    double t = 1.0;

    explicit Driver(core::Game game) : g(std::move(game)) { }
    void step()
    {
        t += 0.1;
        g.step(t);
    }
    // Steps until the current page's entry step has run.
    bool settle()
    {
        for (int i = 0; i < 40 && !(g.mode() == Mode::Menu && g.menus().page_ready); ++i)
            step();
        return g.menus().page_ready;
    }
    // Moves the pointer over the first sprite of the item and clicks.
    void click(std::string_view name)
    {
        menu::Page const* p = g.menus().page_of(g.menus().page);
        ASSERT_NE(p, nullptr);
        auto const hit = p->find(name);
        ASSERT_TRUE(hit.found) << name;
        auto const& item = p->items[hit.index];
        ASSERT_NE(item.bank, nullptr) << name;
        auto const origin = *item.bank->info(0)->origin;
        g.mouse_motion(-100000, -100000);
        g.mouse_motion(origin[0] + 5, origin[1] + 5);
        g.left_click(t);
        step();
    }
    void new_game_on_slot(int slot)
    {
        ASSERT_TRUE(g.show_start_page());
        step();
        click("BT_LOAD" + std::to_string(slot));
        ASSERT_EQ(g.mode(), Mode::Warp);
        step();
    }
};

TEST_F(MenuPagesInGame, ASaveFromTheSavePageIsListedWithItsThumbnailAndLoadsBack)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    Driver d(world->game());
    d.g.set_save_folder(dir / "save");
    d.new_game_on_slot(3);
    EXPECT_EQ(d.g.save_state().slot, 3);

    d.g.escape();
    ASSERT_EQ(d.g.mode(), Mode::Menu);
    d.step();
    d.click("BT_SAVE");
    ASSERT_EQ(d.g.menus().page, menu::SavePage);
    ASSERT_TRUE(d.settle());
    d.click("BT_YES");
    EXPECT_EQ(d.g.menus().page, menu::Main);
    EXPECT_TRUE(fs::is_regular_file(dir / "save" / "game3_1.sav"));
    EXPECT_TRUE(fs::is_regular_file(dir / "save" / "spr_800" / "game3_1.sav.spr"));

    d.click("BT_LOAD");
    ASSERT_EQ(d.g.menus().page, menu::LoadPage);
    ASSERT_TRUE(d.settle());
    d.step();
    auto& menus = d.g.menus();
    EXPECT_EQ(menus.slot_count, 1u);
    auto const* load = menus.page_of(menu::LoadPage);
    auto const& thumb = load->items[load->find("SPR_SAVE1").index];
    EXPECT_EQ(thumb.element.nomspr, "save\\game3_1.sav");
    ASSERT_NE(thumb.bank, nullptr);
    EXPECT_EQ(thumb.bank->info(0)->width, 65u);
    EXPECT_TRUE(std::ranges::any_of(menus.draws, [](menu::Draw const& draw) {
        return draw.bank == "save\\game3_1.sav" && draw.sprite == 0 && draw.pos == std::pair<std::int32_t, std::int32_t>(187, 156);
    }));

    d.click("SAVE1");
    EXPECT_EQ(d.g.mode(), Mode::Warp);
}

TEST_F(MenuPagesInGame, LoadRowsOverASlotWithGapsFollowTheFix)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // Slot 1 holds saves 1, 2 and 4: row 1 shows save 4.
    for (bool fix : { false, true }) {
        Driver d(world->game());
        d.g.set_fix_load_rows(fix);
        d.g.set_save_folder(world->folder / "save");
        auto const loads = [&]() {
            d.new_game_on_slot(1);
            d.g.escape();
            d.step();
            d.click("BT_LOAD");
            EXPECT_TRUE(d.settle());
            d.click("SAVE1");
        };
        loads();
        // As sold row 1 asks for save 3 (the count), which is missing.
        EXPECT_EQ(d.g.mode(), fix ? Mode::Warp : Mode::Menu) << fix;
        if (!fix) {
            EXPECT_EQ(d.g.menus().page, menu::LoadPage);
        }
    }
}

TEST_F(MenuPagesInGame, ANewPixelFormatIsAppliedOnceWithThePlaceAnimations)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Driver d(world->game());
    d.new_game_on_slot(3);
    ASSERT_TRUE(d.g.surface().is32());
    d.g.escape();
    d.step();
    d.click("BT_OPTION");
    ASSERT_TRUE(d.settle());
    d.click("BT_16BITS");
    EXPECT_TRUE(d.g.menus().display_changed);
    d.click("BT_BACK");
    EXPECT_EQ(d.g.menus().page, menu::Main);
    EXPECT_FALSE(d.g.surface().is32());
    EXPECT_FALSE(d.g.menus().true_colour);
    EXPECT_EQ(d.g.view_width(), 800u);
    EXPECT_EQ(d.g.startup().config.pixel_format, quelvara3_data::cfg::PixelFormat::R5G6B5);
    EXPECT_FALSE(d.g.slots().out32());
    std::size_t banks = 0;
    for (auto const& slot : d.g.slots().slots()) {
        if (slot.bank) {
            ++banks;
            EXPECT_FALSE(slot.bank->out32()) << slot.name;
        }
    }
    EXPECT_GT(banks, 0u); // the first view's guide and scarab
    // The menu goes on drawing in the new depth.
    d.step();
    EXPECT_EQ(d.g.menus().page16.size(), 800u * 600u);
    EXPECT_TRUE(d.g.menus().page32.empty());
}

TEST_F(MenuPagesInGame, TheMusicSliderSetsTheMusicGain)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Driver d(world->game());
    d.new_game_on_slot(3);
    d.g.escape();
    d.step();
    d.click("BT_OUTIL");
    ASSERT_TRUE(d.settle());
    menu::Page const* tools = d.g.menus().page_of(menu::Tools);
    auto const& slider = tools->items[tools->find("SL_MUSIC").index];
    EXPECT_EQ(slider.sprite, d.g.startup().config.music_volume / 5);
    // Held on the slider's left end: step 0, silence.
    auto const origin = *slider.bank->info(0)->origin;
    d.g.mouse_motion(-100000, -100000);
    d.g.mouse_motion(origin[0] + 1, origin[1] + 5);
    d.g.menu_button(true);
    d.step();
    EXPECT_EQ(d.g.startup().config.music_volume, 0);
    d.g.menu_button(false);
    d.step();
    EXPECT_EQ(d.g.menus().page, menu::Tools);
}

} // namespace

} // namespace menu_pages_game_test

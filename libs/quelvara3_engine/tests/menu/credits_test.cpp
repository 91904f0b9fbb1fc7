// The credits roll on the generated walk's "i_credit" page (backgrounds
// IMGFOND1 to IMGFOND3, pages PAGE0 -> PAGE1 -> PAGE2 -> PAGE0): loading and
// starting it, its page turns and background cycle, its sprites and texts,
// and the game's roll started from the menu and from the script.
#include "quelvara3_engine/menu/credits.h"

#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace menu_credits_test {

namespace {

using namespace quelvara3_engine;
using menu::credits::Credits;
namespace fs = std::filesystem;

struct CreditsRoll : ::testing::Test {
    static void SetUpTestSuite()
    {
        if (quelvara_testing::have_tool("/usr/bin/python3")) {
            walk = std::make_unique<core::test_world::World>("--variant walk");
            hostile = std::make_unique<core::test_world::World>("--variant hostile");
        }
    }
    static void TearDownTestSuite()
    {
        walk.reset();
        hostile.reset();
    }
    static inline std::unique_ptr<core::test_world::World> walk;
    static inline std::unique_ptr<core::test_world::World> hostile;

    static Credits loaded(std::int32_t width = 800, std::int32_t height = 600)
    {
        auto credits = Credits::load_depth(walk->files(), "eng", width, height, true);
        EXPECT_TRUE(credits);
        return std::move(*credits);
    }
};

// The names of the active items, in item order.
std::string shown(Credits const& c)
{
    std::string out;
    for (auto const& item : c.items()) {
        if (item.active)
            out += (out.empty() ? "" : " ") + item.element.nomref;
    }
    return out;
}

TEST_F(CreditsRoll, LoadsTheLayoutAndStartsOnTheFirstPage)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto c = loaded();
    ASSERT_EQ(c.items().size(), 6u);
    EXPECT_EQ(shown(c), "PAGE0 PAGE1 PAGE2"); // as the layout says, before the start
    EXPECT_EQ(c.take_warnings(), std::vector<std::string> { "on a pas trouve NOBODY" });
    c.start(800, 600, 10.0);
    EXPECT_EQ(shown(c), "IMGFOND1 PAGE0");
    EXPECT_EQ(c.page(), 3u);
    EXPECT_EQ(c.background(), 1);
    EXPECT_FALSE(c.swap_background());
    EXPECT_EQ(c.items()[3].element.font, "QvlFont_Credit");
    EXPECT_EQ(c.items()[4].element.font, "QvlFont_Titre");
    EXPECT_EQ(c.items()[0].text_box, (std::array { 0, 320, 800, 480 }));
    for (auto const& item : c.items())
        EXPECT_TRUE(item.bank) << item.element.nomref;

    // At 640 x 480 the boxes start at x 256 and end at y 384.
    auto small = loaded(640, 480);
    small.start(640, 480, 0.0);
    EXPECT_EQ(small.items()[3].text_box, (std::array { 0, 256, 640, 384 }));
    // No bank of that width: every item draws nothing and goes out, once.
    small.draw(640, 480);
    EXPECT_TRUE(small.draws().empty());
    EXPECT_EQ(small.take_warnings(), (std::vector<std::string> { "on a pas trouve NOBODY", "Il manque IMGFOND1", "Il manque PAGE0" }));
    small.draw(640, 480);
    EXPECT_TRUE(small.take_warnings().empty());
}

TEST_F(CreditsRoll, PagesTurnEveryThreeSecondsAndBackgroundsEverySecondTurn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto c = loaded();
    c.start(800, 600, 0.0);
    struct Step {
        bool click;
        double now;
        char const* shown;
        std::int32_t background;
        bool swap;
    };
    Step const steps[] = {
        { false, 2.9, "IMGFOND1 PAGE0", 1, false },
        { false, 3.0, "IMGFOND1 PAGE0", 1, false }, // more than 3 s, not 3
        { false, 3.5, "IMGFOND1 PAGE1", 1, true },
        { true, 3.6, "IMGFOND2 PAGE2", 2, false }, // a click turns at once
        { false, 6.5, "IMGFOND2 PAGE2", 2, false },
        { false, 6.7, "IMGFOND2 PAGE0", 2, true },
        { false, 9.8, "IMGFOND3 PAGE1", 3, false },
        { false, 12.9, "IMGFOND3 PAGE2", 3, true },
        // IMGFOND4 is missing: the third goes out and no timer starts again.
        { false, 16.0, "PAGE0", 4, false },
        { false, 60.0, "PAGE0", 4, false }, // only clicks turn now
        { true, 60.1, "PAGE1", 4, true },
        { true, 60.2, "PAGE2", 5, false },
        { true, 60.3, "PAGE0", 5, true },
        { true, 60.4, "PAGE1", 6, false },
        { true, 60.5, "PAGE2", 6, true },
        { true, 60.6, "PAGE0", 7, false },
        { true, 60.7, "PAGE1", 7, true },
        { true, 60.8, "PAGE2", 8, false },
        { true, 60.9, "PAGE0", 8, true },
        { true, 61.0, "PAGE1", 9, false },
        { true, 61.1, "PAGE2", 9, true },
        { true, 61.2, "PAGE0", 10, false },
        { true, 61.3, "PAGE1", 10, true },
        { true, 61.4, "IMGFOND1 PAGE2", 1, false }, // back to the first, timed again
        { false, 64.3, "IMGFOND1 PAGE2", 1, false },
        { false, 64.5, "IMGFOND1 PAGE0", 1, true },
    };
    for (auto const& s : steps) {
        c.turn(s.click, s.now);
        EXPECT_EQ(shown(c), s.shown) << s.now;
        EXPECT_EQ(c.background(), s.background) << s.now;
        EXPECT_EQ(c.swap_background(), s.swap) << s.now;
    }
    EXPECT_TRUE(c.take_warnings().size() == 1); // the tooltip without element
}

TEST_F(CreditsRoll, SpritesTextsAndClicks)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto c = loaded();
    c.start(800, 600, 0.0);
    c.draw(800, 600);
    EXPECT_EQ(c.draws(), (std::vector<std::string> { "credits\\fond1#0@0,0", "credits\\page0#0@100,100" }));
    auto const& pixels = *c.surface().p32();
    EXPECT_NE(pixels[10 * 800 + 10], 0u);                          // the background
    EXPECT_NE(pixels[110 * 800 + 110], pixels[10 * 800 + 10]);     // the page over it
    EXPECT_EQ(pixels[300 * 800 + 300], 0u);                        // nothing there
    auto const texts = c.texts(800, 600);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].font, "QvlFont_Credit");
    EXPECT_NE(texts[0].text.find("Credits page 0"), std::string::npos) << texts[0].text;
    EXPECT_EQ(texts[0].box, (text::TextBox { 320, 0, 0, 120, 4, 1 })); // "left" reads as the leading side
    EXPECT_EQ(texts[0].rgb(), 0xFFC800u);
    // Clicks count over the page's square only.
    EXPECT_TRUE(c.clicked_at(110, 110));
    EXPECT_FALSE(c.clicked_at(10, 10)); // the background is not clickable
    EXPECT_FALSE(c.clicked_at(160, 110)); // PAGE1 is not shown
    EXPECT_EQ(menu::credits::font_kind("QvlFont_Titre"), 3);
    EXPECT_EQ(menu::credits::font_kind("QvlFont_Credit"), 4);
    EXPECT_EQ(menu::credits::font_kind("QvlFont_Bulle"), 1);
    EXPECT_EQ(menu::credits::font_kind("QvlFont_Special"), 2);
    EXPECT_EQ(menu::credits::font_kind("QvlFont_Default"), 0);
}

TEST_F(CreditsRoll, MissingBankAndBrokenChainAreLoggedAndTheRollGoesOn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto c = Credits::load_depth(hostile->files(), "eng", 800, 600, false);
    ASSERT_TRUE(c);
    (void)c->take_warnings();
    c->start(800, 600, 0.0);
    c->turn(true, 0.1); // PAGE1, whose bank is missing
    c->draw(800, 600);
    EXPECT_EQ(c->take_warnings(), std::vector<std::string> { "Il manque PAGE1" });
    EXPECT_EQ(shown(*c), "IMGFOND1");
    c->turn(true, 0.2);
    c->turn(true, 0.3); // PAGE2 links to a page that is not there
    EXPECT_EQ(c->take_warnings(), std::vector<std::string> { "credits: no page NOWHERE" });
    EXPECT_FALSE(c->page());
    c->turn(true, 0.4);
    c->draw(800, 600);
    EXPECT_FALSE(c->page());
}

TEST_F(CreditsRoll, GameRollsFromTheScriptAndEscapeEndsTheGame)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = walk->game();
    ASSERT_TRUE(g.new_game());
    g.step(1.0);
    g.run_command("(EXIT=1)");
    ASSERT_NE(g.credits_roll(), nullptr);
    EXPECT_EQ(g.mode(), core::Mode::Menu);
    EXPECT_FALSE(g.quit());
    g.step(1.1);
    auto const& pixels = *g.surface().p32();
    EXPECT_EQ(pixels[110 * 800 + 110], g.credits_roll()->surface().p32()->at(110 * 800 + 110));
    EXPECT_NE(pixels[110 * 800 + 110], 0u);
    // A click over the page turns it at once.
    auto const& pointer = g.views().pointer;
    g.mouse_motion(110 - pointer.x, 110 - pointer.y);
    ASSERT_EQ(pointer.x, 110);
    g.left_click(1.15);
    g.step(1.2);
    EXPECT_EQ(g.credits_roll()->page(), 4u);
    g.escape();
    EXPECT_TRUE(g.quit());
    EXPECT_NE(g.credits_roll(), nullptr); // left in place until the game ends
}

TEST_F(CreditsRoll, GameRollsFromTheMenuAndWithoutLayoutQuits)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = walk->game();
    ASSERT_TRUE(g.new_game());
    ASSERT_TRUE(g.open_menu());
    g.menu_event(menu::ev::Credits {});
    ASSERT_NE(g.credits_roll(), nullptr);
    EXPECT_EQ(g.mode(), core::Mode::Menu);
    EXPECT_EQ(g.credits_roll()->background(), 1);
    EXPECT_FALSE(g.quit());

    core::test_world::World bare("--variant walk");
    fs::remove(bare.datas("menu/desc/i_credit.qvl"));
    auto h = bare.game();
    h.credits();
    EXPECT_EQ(h.credits_roll(), nullptr);
    EXPECT_TRUE(h.quit());
    EXPECT_EQ(h.mode(), core::Mode::Idle);
    EXPECT_EQ(std::ranges::count(h.events(), core::Logged { quelvara_base::log::Level::Warn, "menu\\desc\\i_credit.qvl: not found, no credits" }), 1);
}

} // namespace

} // namespace menu_credits_test

// Input entries of game 3 on the generated inter-dimension world: the
// pointer kept in the view, double clicks by their spacing, blocked input
// and right clicks, and click resolution: sprites under the view centre
// taken or clicked, action zones reaching the script.
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>

namespace core_input_test {

namespace {

using namespace quelvara3_engine::core;
namespace key = quelvara2_engine::script::key;

// A new game moved into the inter-dimension world's view `view`, looking
// at `yaw` degrees.
Game playing(g3_world::Generated const& w, std::int32_t view, double yaw)
{
    auto made = Game::with_fixes(w.files(), kDefaultFixes);
    EXPECT_TRUE(made) << (made ? "" : made.error().message());
    Game g = std::move(*made);
    g.new_game();
    EXPECT_TRUE(g.load_wam("interdim.wam"));
    g.set_monde(5);
    g.enter_view(view, static_cast<float>(yaw * std::numbers::pi / 180.0), 0.0f);
    return g;
}

std::int32_t var(Game const& g, std::string_view name) { return g.script() ? g.script()->var(name).value_or(-99) : -99; }

struct Input : testing::Test {
    static void SetUpTestSuite() { world = std::make_unique<g3_world::Generated>("--cfg absent"); }
    static void TearDownTestSuite() { world.reset(); }
    static inline std::unique_ptr<g3_world::Generated> world;
};

TEST_F(Input, PointerStaysInTheView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(*world, 1, 0.0);
    ASSERT_EQ(g.mode(), Mode::Warp);
    g.mouse_motion(-10000, 10000);
    EXPECT_EQ(g.views().pointer.x, 0);
    EXPECT_EQ(g.views().pointer.y, 599);
    g.mouse_motion(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(g.views().pointer.x, 799);
    EXPECT_EQ(g.views().pointer.y, 0);
    // Every horizontal motion in the view feeds the sway, capped per motion.
    EXPECT_EQ(g.views().sway.energy, 2000.0f);
}

TEST_F(Input, DoubleClicksBySpacing)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        double gap;
        bool double_click;
    };
    for (auto const c : { Case { 0.15, true }, Case { 0.25, false }, Case { 0.0, true } }) {
        auto g = playing(*world, 1, 0.0);
        g.left_click(3.0);
        EXPECT_TRUE(g.click_flag());
        EXPECT_FALSE(g.double_click_flag());
        g.left_click(3.0 + c.gap);
        EXPECT_EQ(g.double_click_flag(), c.double_click) << c.gap;
        ASSERT_TRUE(g.script());
        EXPECT_TRUE(g.script()->click_pending);
        EXPECT_EQ(g.script()->click_pending_after, c.double_click) << c.gap;
    }
}

TEST_F(Input, BlockedInputIgnoresClicks)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(*world, 1, 0.0);
    g.set_input_blocked(true);
    g.left_click(1.0);
    g.right_click();
    EXPECT_FALSE(g.click_flag());
    EXPECT_FALSE(g.right_click_flag());
    g.set_input_blocked(false);
    // In the view a right click opens the inventory and is used up.
    g.right_click();
    EXPECT_FALSE(g.right_click_flag());
    EXPECT_EQ(g.mode(), Mode::Inventory);
    EXPECT_TRUE(g.run_state().inventory_open);
}

TEST_F(Input, ActionZoneReachesTheScript)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // The door (kind 3, named PORTE) lies ahead: its click counts a visit.
    auto g = playing(*world, 1, 0.0);
    ASSERT_EQ(g.views().zone_under_centre, 1u);
    EXPECT_EQ(var(g, "VISITE"), 0);
    double t = 1.0;
    g.step(t);
    g.left_click(t);
    g.step(t += 1.0 / 60.0);
    EXPECT_EQ(var(g, "VISITE"), 1);
    EXPECT_FALSE(g.click_flag());
    EXPECT_EQ(var(g, "CLICZONE"), 0); // cleared at the end of the frame
    EXPECT_FALSE(g.pending_destination());
    // Turning the look with the mouse moves the view centre off the door.
    for (int i = 0; i < 30; ++i) {
        g.mouse_motion(400, 0);
        g.step(t += 1.0 / 60.0);
    }
    EXPECT_NE(g.views().zone_under_centre, std::optional<std::size_t>(1));
}

TEST_F(Input, SpritesUnderTheCentre)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(*world, 3, 0.0);
    ASSERT_EQ(g.slots().slots().size(), 2u);
    // The object CLE lies over the character GUIDE: it is the one hit.
    EXPECT_EQ(g.sprite_under_centre(), (std::pair { 1, 1 }));
    double t = 1.0;
    g.step(t);
    g.left_click(t);
    g.step(t += 1.0 / 60.0);
    // Taken: the script holds it.
    ASSERT_TRUE(g.script());
    EXPECT_EQ(g.script()->key_value(key::ObjetEnMain), 1);
    EXPECT_EQ(g.current_view(), 3); // the zone under the sprite did not move

    // Hidden, it leaves the character under the centre, which is only clicked.
    g.run_command("(HideObjet=CLE)");
    EXPECT_EQ(g.sprite_under_centre(), (std::pair { 1, 4 }));
}

TEST_F(Input, ClickScanTellsStoryDebug)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(*world, 1, 0.0);
    g.step(1.0);
    g.left_click(1.0);
    ::setenv("STORY_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    g.step(1.0 + 1.0 / 60.0);
    std::string const said = testing::internal::GetCapturedStderr();
    ::unsetenv("STORY_DEBUG");
    EXPECT_NE(said.find("click scan: hit None script click Some("), std::string::npos) << said;
    // Without the variable nothing is written.
    g.left_click(2.0);
    testing::internal::CaptureStderr();
    g.step(2.0 + 1.0 / 60.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("click scan"), std::string::npos);
}

TEST(InputHostile, ClimbingNamesAndDeadZonesEndCleanly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant hostile");
    auto made = Game::with_fixes(w.files(), kDefaultFixes);
    ASSERT_TRUE(made);
    Game& g = *made;
    g.new_game();
    // The hostile world's view 1 names a cube that climbs out of its
    // folder: the debug colours stand in for it, and the view still works.
    double t = 0.0;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 7 == 0)
            g.mouse_motion(frame % 3 == 0 ? -300 : 250, frame % 5 == 0 ? 40 : -40);
        if (frame % 11 == 0)
            g.left_click(t);
        if (frame % 13 == 0)
            g.right_click();
        g.step(t += 1.0 / 60.0);
    }
    // The 47th right click opened the inventory; one more closes it.
    EXPECT_EQ(g.mode(), Mode::Inventory);
    g.right_click();
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.quit());
    ASSERT_TRUE(g.current_view());
}

TEST_F(Input, RightClickOutsideTheOverlaysWaits)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto made = Game::with_fixes(world->files(), kDefaultFixes);
    ASSERT_TRUE(made);
    // Idle: the right click stays for that mode's frame to take.
    made->right_click();
    EXPECT_TRUE(made->right_click_flag());
    // Outside the view nothing moves the pointer or the sway.
    made->mouse_motion(50, 50);
    EXPECT_EQ(made->views().pointer.x, 0);
    EXPECT_EQ(made->views().sway.energy, 0.0f);
}

} // namespace

} // namespace core_input_test

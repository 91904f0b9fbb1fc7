// The inventory and subject frames of game 3 on the folder of
// `g3world --inventory full`: a right click opens the bar and another closes
// it, the bar fades in and out, the label of the object under the pointer,
// a click that puts an object in the hand, scrolling at the frame's edges,
// the subject grid of the guide opened by a click and picked, in 16 and 32
// bits, and a long run of clicks that ends cleanly.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/tests/core/game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace inventory_overlay_test {

namespace {

using namespace quelvara3_engine::core;
using test_world::World;
namespace key = quelvara2_engine::script::key;
namespace spr = quelvara3_data::spr;

constexpr std::uint32_t kRgb565 = kDefaultFixes;
constexpr std::uint32_t kXrgb = kAllFixes;

struct Inventory : testing::Test {
    static void SetUpTestSuite() { world = std::make_unique<World>("--inventory full"); }
    static void TearDownTestSuite() { world.reset(); }
    static inline std::unique_ptr<World> world;

    // A new game showing view 1's cube.
    static Game playing(std::uint32_t fixes)
    {
        auto g = world->game(fixes);
        g.new_game();
        EXPECT_EQ(g.mode(), Mode::Warp);
        if (auto cube = g.read_cube("hg0101.hnm"))
            g.show_faces(std::move(*cube));
        return g;
    }

    // A new game carrying the key and the lamp, stepped once at `t` and
    // right-clicked.
    static Game bag_opened(std::uint32_t fixes, double t)
    {
        auto g = playing(fixes);
        g.run_command("(SACADOS=CLE)");
        g.run_command("(SACADOS=LAMPE)");
        g.step(t);
        g.right_click();
        return g;
    }

    // The colour of palette index i of the interface bank in the game's depth.
    static std::uint32_t interface_ink(Game const& g, std::uint32_t i)
    {
        auto const bytes = quelvara_testing::read_file(world->datas("spr/Interface.spr"));
        auto const bank = spr::Bank::parse(bytes, g.surface().is32());
        EXPECT_TRUE(bank);
        return g.surface().is32() ? bank->palette()[i] : std::uint16_t(bank->palette()[i]);
    }
};

std::uint32_t pixel(Game const& g, std::uint64_t x, std::uint64_t y)
{
    auto const at = y * g.view_width() + x;
    if (auto const* p = g.surface().p32())
        return (*p)[at];
    return (*g.surface().p16())[at];
}

std::int32_t var(Game const& g, std::size_t k) { return g.script() ? g.script()->key_value(k) : -99; }

void move_to(Game& g, std::int32_t x, std::int32_t y)
{
    auto const& p = g.views().pointer;
    g.mouse_motion(x - p.x, y - p.y);
}

// Gives the guide its subjects, faces it in view 1 and clicks it at `t`;
// the next step opens the subject grid.
void click_the_guide(Game& g, std::string_view subjects, double t)
{
    g.run_command(fmt::format("(ENABLESUJ=GUIDE,{})", subjects));
    g.enter_view(1, float(std::numbers::pi / 2), 0.0f);
    g.step(t);
    g.left_click(t);
}

TEST_F(Inventory, RightClicksOpenAndCloseTheFadingBar)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        double t = 1.0;
        auto g = bag_opened(fixes, t);
        EXPECT_EQ(g.mode(), Mode::Inventory);
        EXPECT_FALSE(g.right_click_flag());
        EXPECT_TRUE(g.run_state().inventory_open);
        EXPECT_EQ(g.run_state().inventory_fade, 0.0f);
        EXPECT_EQ(g.views().pointer.x, 400);
        EXPECT_EQ(g.views().pointer.y, 300);
        // Up by 0.2 a frame more than 0.02 s apart, then held at 1.
        for (int i = 1; i <= 6; ++i)
            g.step(t += 0.05);
        EXPECT_EQ(g.run_state().inventory_fade, 1.0f);
        // The bar picture (sprite 0, 200 × 30) centred on (400, 561), the
        // key (sprite 1 of the objects bank, 32 × 32 with a hole) centred on
        // (40, 560), the pointer (sprite 40, 8 × 8) at the pointer.
        EXPECT_EQ(pixel(g, 301, 547), interface_ink(g, 110));
        EXPECT_EQ(pixel(g, 400, 300), interface_ink(g, 140));
        EXPECT_EQ(pixel(g, 407, 307), interface_ink(g, 140));
        EXPECT_NE(pixel(g, 25, 545), 0u);

        g.right_click();
        EXPECT_EQ(g.mode(), Mode::Warp);
        EXPECT_FALSE(g.run_state().inventory_open);
        for (int i = 1; i <= 6; ++i)
            g.step(t += 0.05);
        EXPECT_LE(g.run_state().inventory_fade, 0.0f);
        // Opened again from the view.
        g.right_click();
        EXPECT_EQ(g.mode(), Mode::Inventory);
    }
}

TEST_F(Inventory, LabelAndAClickPutTheObjectInTheHand)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        double t = 1.0;
        auto g = bag_opened(fixes, t);
        g.step(t += 0.05);
        // The second entry: x 80 to 159 in the band below y 522.
        move_to(g, 90, 560);
        g.step(t += 0.05);
        EXPECT_EQ(g.overlay().last_label, "An oil lamp");
        // Printed in white from 50 pixels right of the pointer, between 20
        // pixels above it and 2 pixels above it (bottom-aligned).
        std::uint32_t const white = g.surface().is32() ? 0xFFFFFFu : 0xFFFFu;
        auto const white_in = [&](std::uint64_t x0, std::uint64_t x1, std::uint64_t y0, std::uint64_t y1) {
            for (auto y = y0; y < y1; ++y)
                for (auto x = x0; x < x1; ++x)
                    if ((pixel(g, x, y) & white) == white)
                        return true;
            return false;
        };
        EXPECT_TRUE(white_in(140, 400, 540, 558));
        EXPECT_FALSE(white_in(0, 139, 500, 600));
        EXPECT_FALSE(white_in(140, 400, 500, 540));
        move_to(g, 10, 560);
        g.step(t += 0.05);
        EXPECT_EQ(g.overlay().last_label, "A small golden key");

        // A click above the band chooses nothing and waits for the band.
        move_to(g, 90, 400);
        g.left_click(t);
        g.step(t += 0.05);
        EXPECT_TRUE(g.click_flag());
        EXPECT_EQ(var(g, key::ObjetEnMain), 0);

        move_to(g, 90, 560);
        g.step(t += 0.05);
        EXPECT_EQ(var(g, key::ObjetEnMain), 2); // LAMPE
        EXPECT_FALSE(g.run_state().inventory_open);
        EXPECT_FALSE(g.click_flag());
        // The mode stays; the bar fades out.
        EXPECT_EQ(g.mode(), Mode::Inventory);
        float const before = g.run_state().inventory_fade;
        g.step(t += 0.05);
        EXPECT_LT(g.run_state().inventory_fade, before);
    }
}

TEST_F(Inventory, PointerAtTheEdgesScrollsEveryQuarterSecond)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(kXrgb);
    g.run_command("(SACADOS=CLE)");
    for (int n = 3; n <= 14; ++n)
        g.run_command(fmt::format("(SACADOS=OBJ{:02})", n));
    ASSERT_EQ(g.script()->bag.size(), 13u);
    double t = 1.0;
    g.step(t);
    g.right_click();
    move_to(g, 799, 560);
    g.step(t += 0.3);
    EXPECT_EQ(g.overlay().scroll, 1u);
    g.step(t += 0.1); // too soon
    EXPECT_EQ(g.overlay().scroll, 1u);
    for (int i = 0; i < 6; ++i)
        g.step(t += 0.3);
    // Stops once the last of 13 entries shows among ten.
    EXPECT_EQ(g.overlay().scroll, 3u);
    // The last shown entry's label: OBJ14, which has no name, gives none.
    move_to(g, 785, 560);
    g.step(t += 0.05);
    EXPECT_EQ(g.overlay().last_label, "Object number 13");

    move_to(g, 0, 560);
    for (int i = 0; i < 5; ++i)
        g.step(t += 0.3);
    EXPECT_EQ(g.overlay().scroll, 0u);
}

TEST_F(Inventory, GuideSubjectsOpenByAClickAndArePicked)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = playing(fixes);
        double t = 1.0;
        click_the_guide(g, "BONJOUR,ADIEU", t);
        ASSERT_EQ(g.script()->subjects.count(1), 2u);
        ASSERT_EQ(g.sprite_under_centre(), (std::pair { 1, 2 }));
        g.step(t += 0.05);
        ASSERT_EQ(g.mode(), Mode::Subjects);
        EXPECT_EQ(var(g, key::ClicPerso), 1);
        g.step(t += 0.05);
        // Two subjects at 800 pixels: one column of 80-pixel cells whose
        // rows start at 280 and 360, framed by sprite 42 (transparent
        // inside), the icons of "HoggarSujets64.spr" (BONJOUR is sprite 1).
        EXPECT_EQ(g.overlay().layout.frame_sprite, 42u);
        EXPECT_EQ(pixel(g, 561, 281), interface_ink(g, 142));
        EXPECT_EQ(pixel(g, 561, 361), interface_ink(g, 142));
        EXPECT_NE(pixel(g, 600, 320), pixel(g, 600, 400)); // two icons

        // A click off the grid picks nothing.
        move_to(g, 100, 100);
        g.left_click(t += 0.5);
        g.step(t += 0.05);
        EXPECT_EQ(g.mode(), Mode::Subjects);
        move_to(g, 600, 320);
        g.left_click(t += 0.5);
        g.step(t += 0.05);
        EXPECT_EQ(g.mode(), Mode::Warp);
        EXPECT_EQ(var(g, key::ClicPerso), 0);
        EXPECT_EQ(var(g, key::Sujet), -2);
    }
}

TEST(InventorySmall, SubjectGridAt640UsesTheSmallFrames)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--inventory full --cfg 640x480");
    auto g = w.game(kXrgb);
    g.new_game();
    if (auto cube = g.read_cube("hg0101.hnm"))
        g.show_faces(std::move(*cube));
    ASSERT_EQ(g.view_width(), 640u);
    double t = 1.0;
    click_the_guide(g, "BONJOUR,ADIEU", t);
    g.step(t += 0.05);
    ASSERT_EQ(g.mode(), Mode::Subjects);
    g.step(t += 0.05);
    // Cells from x0 = 450 of 64 pixels; two subjects start at 160 + 64.
    auto const& layout = g.overlay().layout;
    EXPECT_EQ(layout.x0, 450);
    EXPECT_EQ(layout.cell_w, 64);
    EXPECT_EQ(layout.frame_sprite, 41u);
    auto const bank = spr::Bank::parse(quelvara_testing::read_file(w.datas("spr/Interface.spr")), true);
    ASSERT_TRUE(bank);
    EXPECT_EQ(pixel(g, 451, 225), bank->palette()[141]);
    EXPECT_EQ(pixel(g, 451, 289), bank->palette()[141]);
    EXPECT_NE(pixel(g, 451, 353), bank->palette()[141]);
}

TEST_F(Inventory, RightClickLeavesTheSubjects)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(kXrgb);
    double t = 1.0;
    click_the_guide(g, "BONJOUR", t);
    g.step(t += 0.05);
    ASSERT_EQ(g.mode(), Mode::Subjects);
    g.right_click();
    EXPECT_EQ(g.mode(), Mode::Warp);
}

TEST_F(Inventory, LongRunOfClicksEndsCleanly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(kRgb565);
    g.run_command("(SACADOS=CLE)");
    g.run_command("(ENABLESUJ=GUIDE,BONJOUR)");
    double t = 1.0;
    for (int i = 0; i < 400; ++i) {
        if (i % 7 == 0)
            g.right_click();
        if (i % 5 == 0)
            g.left_click(t);
        g.mouse_motion((i * 37) % 900 - 450, (i * 53) % 700 - 350);
        g.step(t += 1.0 / 60.0);
    }
    EXPECT_FALSE(g.quit());
    EXPECT_TRUE(g.mode() == Mode::Warp || g.mode() == Mode::Inventory || g.mode() == Mode::Subjects);
}

} // namespace

} // namespace inventory_overlay_test

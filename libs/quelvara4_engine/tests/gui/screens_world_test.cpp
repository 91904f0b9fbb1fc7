// The in-game screens of the generated 3D edition (tools/g4world/g4screens.py)
// in an 800 × 600 window: the trees' slots and values, a press and release
// on the HUD and on a bag object, screen sprites, and a drawn frame.
#include "quelvara4_engine/gui/screens.h"

#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

namespace gui_screens_world_test {

namespace {

namespace screens = quelvara4_engine::screens;
using screens::Tree;

constexpr std::uint32_t kW = 800;
constexpr std::uint32_t kH = 600;

std::vector<std::string> described(std::vector<screens::Action> const& actions)
{
    std::vector<std::string> out;
    for (auto const& a : actions)
        out.push_back(screens::describe(a));
    return out;
}

TEST(Q4ScreensWorld, GeneratedScreensPlay)
{
    G4_WORLD_OR_SKIP();
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    auto s = screens::Screens::load(files, "en");
    EXPECT_EQ(s.slots(Tree::Inventory), (std::vector<std::size_t> { 4, 4 }));
    EXPECT_EQ(s.slots(Tree::Documents), (std::vector<std::size_t> { 2 }));
    EXPECT_EQ(s.drag_threshold(), 18.0);
    EXPECT_EQ(s.object_click_sound(), "Sounds/Click.wav");

    auto counts = s.slots(Tree::Inventory);
    quelvara4_engine::inventory::Inventory bag(counts);
    ASSERT_TRUE(bag.add("key"));
    ASSERT_TRUE(bag.add("map_torn"));

    // The HUD's inventory button opens the menu.
    EXPECT_TRUE(s.press(bag, false, false, kW, kH, 40, 40));
    auto opened = s.release(bag, false, false, kW, kH, 41, 41);
    EXPECT_EQ(described(opened.actions), (std::vector<std::string> { "Sound(\"Sounds/SFX/ChoixMenu.wav\")", "OpenMenu" }));

    // The first bag object, clicked; then dragged onto the fourth slot.
    s.flags().menu_open = true;
    s.flags().inventory_open = true;
    s.flags().scene_clicks_pass = false;
    EXPECT_TRUE(s.press(bag, false, false, kW, kH, 160, 480));
    auto clicked = s.release(bag, false, false, kW, kH, 160, 480);
    EXPECT_EQ(described(clicked.actions), (std::vector<std::string> { "Sound(\"Sounds/Click.wav\")", "ObjectClicked((0, 0))" }));
    // The game object carries the click out: the key becomes the selection.
    EXPECT_TRUE(bag.click({ 0, 0 }, 0));
    EXPECT_TRUE(s.press(bag, false, false, kW, kH, 160, 480));
    s.motion(400, 480);
    s.motion(640, 480);
    auto dropped = s.release(bag, false, false, kW, kH, 640, 480);
    EXPECT_EQ(described(dropped.actions), (std::vector<std::string> { "Dropped((0, 0), (0, 3))" }));

    s.load_sprite("GUI/Sprites/Gull.lua");
    s.load_sprite("GUI/Sprites/NoSprite.lua");
    EXPECT_EQ(s.sprites().size(), 2u);

    s.push_notification("Key");
    s.next_notification(0);
    s.update(250);
    EXPECT_EQ(s.notification_phase(), 1u);

    std::vector<std::uint32_t> pixels(std::size_t(kW) * kH, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, kW, kH, cache);
    ASSERT_TRUE(canvas);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return pixels[std::size_t(y) * kW + x]; };
    s.draw_hud(bag, *canvas);
    EXPECT_EQ(at(12, 12), 0x3050A0u);   // the inventory button
    EXPECT_EQ(at(40, 40), 0x20A040u);   // with the selected key in hand
    EXPECT_EQ(at(600, 150), 0xFAFAFAu); // the gull sprite
    s.draw_menu(bag, *canvas, {}, 250);
    s.draw_notify(*canvas);
    EXPECT_EQ(at(40, 40), 0x28283Cu);   // the menu's band over the HUD
    EXPECT_EQ(at(160, 480), 0x20A040u); // the key in the first slot
    EXPECT_EQ(at(320, 480), 0xD02020u); // the torn map in the second
    EXPECT_EQ(at(170, 520), 0xF0D070u); // the banner's edge
}

} // namespace

} // namespace gui_screens_world_test

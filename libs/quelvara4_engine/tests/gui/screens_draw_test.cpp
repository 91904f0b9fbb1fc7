// The in-game screens drawn: what the HUD, the menus and the banner ask of
// the canvas, and whole frames on the processor's canvas compared with
// pictures a person has looked at.
#include "screens_fixtures.h"

#include "../golden.h"

#include "quelvara4_data/xml.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gui_screens_draw_test {

namespace {

namespace fx = q4_screens_fixtures;
namespace screens = quelvara4_engine::screens;
using screens::Tree;
using fx::Drawn;
using fx::kHeight;
using fx::kWidth;
using fx::Rect;
using fx::texel_of;

// The colour expected with every recorded draw in these tests.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A bag restored from a save's element, so that objects can carry a
// contentID.
quelvara4_engine::inventory::Inventory bag_from(std::string_view xml)
{
    // Three slots and one slot, the same shape as the element given by the caller, so that nothing
    // is dropped on loading.
    std::vector<std::size_t> const counts { 3, 1 };
    quelvara4_engine::inventory::Inventory bag(counts);
    auto parsed = quelvara4_data::xml::parse(fx::bytes_of(xml));
    EXPECT_TRUE(parsed && !parsed->empty());
    // The function returns a value, so it cannot use ASSERT, which returns without one. The check
    // is repeated here to keep front() from being called on a failed or empty result; the bag then
    // stays empty.
    if (parsed && !parsed->empty())
        bag.load_xml(parsed->front());
    return bag;
}

TEST(Q4ScreensDraw, HudShowsTheHeldObjectByItsKey)
{
    auto bag = bag_from("<Inventory><Page><Slot><Object id=\"shell\" contentID=\"rope\"/></Slot><Slot/><Slot/></Page>"
                        "<Page><Slot/></Page></Inventory>");
    auto s = fx::Folder::full().load();
    auto const& hud = s.tree(Tree::Hud);
    // The node is looked up at each call, so the lambda shows the image left by the latest draw.
    // Both lookups are dereferenced unchecked and need the name to exist in the HUD script.
    auto held = [&] { return hud.node(*hud.find("currentObjectSprite")).image; };

    fx::Recorder none;
    s.draw_hud(bag, none);
    // Without a selection the node has no image, and the only draw is the inventory button.
    EXPECT_EQ(held(), std::nullopt);
    EXPECT_EQ(none.calls, (std::vector<Drawn> { { texel_of(0x3050A0), { 10, 10, 20, 20 }, kWhite } }));

    ASSERT_TRUE(bag.click({ 0, 0 }, 0));
    fx::Recorder r;
    s.draw_hud(bag, r);
    // The HUD builds the path from the content id "rope", not from the id "shell".
    EXPECT_EQ(held(), "Inventory/Objects/rope.png");
    // The held object is drawn after the button and so on top of it. Both are centred on 20, 20:
    // the button spans 10 to 30 and the object 14 to 26.
    EXPECT_EQ(r.calls, (std::vector<Drawn> { { texel_of(0x3050A0), { 10, 10, 20, 20 }, kWhite },
                           { texel_of(0x2040D0), { 14, 14, 12, 12 }, kWhite } }));

    // The bag screen draws the same object by its id.
    s.flags().inventory_open = true;
    fx::Recorder menu;
    s.draw_menu(bag, menu, {}, 0);
    // Only one draw is searched for, because the open bag draws other things as well.
    EXPECT_NE(std::ranges::find(menu.calls, Drawn { texel_of(0xD02020), { 30, 60, 20, 20 }, kWhite }), menu.calls.end());
}

TEST(Q4ScreensDraw, SpritesComeBeforeTheInventoryButton)
{
    auto f = fx::Folder::full();
    // The script has to be in the folder before load_sprite reads it. Its offset of 50, 0 counts
    // from the middle of the 200 by 100 screen: the centre is at 150, 50, so a 10 by 10 sprite
    // starts at 145, 45.
    f.put("Sprites/Gull.lua", fx::at("TeSpriteLayout", "inGameSprite", 50, 0, 10, 10, "image = \"GUI/banner.png\""));
    auto s = f.load();
    s.load_sprite("Sprites/Gull.lua");
    fx::Recorder r;
    s.draw_hud(fx::bag_with({}), r);
    // The order of the calls is compared too. The sprite comes first, so the button covers it
    // where they overlap.
    EXPECT_EQ(r.calls, (std::vector<Drawn> { { texel_of(0xF0D070), { 145, 45, 10, 10 }, kWhite },
                           { texel_of(0x3050A0), { 10, 10, 20, 20 }, kWhite } }));
}

TEST(Q4ScreensDraw, SelectionFrameFollowsADraggedObject)
{
    auto bag = fx::bag_with({ "shell", "key" });
    ASSERT_TRUE(bag.click({ 0, 0 }, 0));
    auto s = fx::Folder::full().load();
    s.flags().inventory_open = true;
    // The drag is written straight into the record, so the test needs no press or motion and does
    // not depend on the drag threshold. The pointer passed to the draw is at the same point.
    s.press_record() = { { 0, 0 }, 150, 30, screens::DragState::Dragging };
    fx::Recorder r;
    s.draw_menu(bag, r, { true, 150, 30 }, 0);
    // Both factors are floats and the product is widened only afterwards, because the recorded
    // rectangle is compared exactly. 20 times 1.1 gives 22, so the frame starts at 139, 19, one
    // unit outside the object on each side.
    double const frame = static_cast<float>(20.0) * 1.1f;
    // The list must match in full and in order. The dragged object therefore may not be drawn a
    // second time in its own slot, and the object of the next slot comes after it and its frame.
    std::vector<Drawn> const expected {
        { texel_of(0x604830), { 0, 55, 200, 30 }, kWhite },                              // the bag's back
        { texel_of(0xD02020), { 140, 20, 20, 20 }, kWhite },                              // dragged, centred on the pointer
        { texel_of(0xC89664), { 150 - frame / 2, 30 - frame / 2, frame, frame }, kWhite }, // its frame, 10% larger
        { texel_of(0x20A040), { 60, 60, 20, 20 }, kWhite },                               // the other object in place
    };
    EXPECT_EQ(r.calls, expected);
}

TEST(Q4ScreensDraw, ShownDocumentTakesItsPictureRatio)
{
    auto f = fx::Folder::full();
    f.put("Documents/map.png", fx::solid_png(8, 2, 0x80C0E0));
    auto s = f.load();
    auto bag = fx::bag_with({});
    auto const& docs = s.tree(Tree::Documents);
    // The reference is taken once and read after each draw: draw_menu writes the picture and its
    // ratio into this node of the tree.
    auto const& sprite = docs.node(*docs.find("zoomedSprite"));
    struct Case {
        char const* picture;
        float ratio;
    } const cases[] = { { "Documents/map.png", 4.0f }, { "Documents/lost.png", 1.0f } };
    // The 8 by 2 picture gives 8 / 2 = 4. The second path is not put into the folder here, and its
    // ratio falls back to 1, replacing the 4 of the round before.
    for (auto const& c : cases) {
        s.shown_document() = c.picture;
        fx::Recorder r;
        s.draw_menu(bag, r, {}, 0);
        EXPECT_EQ(sprite.image, c.picture);
        EXPECT_EQ(sprite.ratio, c.ratio) << c.picture;
    }
}

TEST(Q4ScreensDraw, MenuButtonsDownOnlyWhileHeldOnThePressedButton)
{
    auto bag = fx::bag_with({});
    auto s = fx::Folder::full().load();
    s.flags().menu_open = true;
    s.flags().inventory_open = true;
    auto const& menu = s.tree(Tree::Menu);
    auto state = [&](char const* name) { return menu.node(*menu.find(name)).button_state; };
    struct Case {
        char const* name;
        std::optional<screens::HudTarget> pressed;
        screens::Pointer pointer;
        // A button is down (1) only if the press began on it, the pointer is still held and the
        // pointer is over it. The point 170, 10 lies on the quit button, 50, 10 on the main menu
        // button and 100, 50 on neither. In the last case the pointer is on the main menu button,
        // but the press began on the diary's.
        int quit, main;
    } const cases[] = {
        { "held on quit", screens::HudTarget { screens::HudTarget::Kind::MenuQuit }, { true, 170, 10 }, 1, 0 },
        { "held off quit", screens::HudTarget { screens::HudTarget::Kind::MenuQuit }, { true, 100, 50 }, 0, 0 },
        { "not held", screens::HudTarget { screens::HudTarget::Kind::MenuQuit }, { false, 170, 10 }, 0, 0 },
        { "held on main", screens::HudTarget { screens::HudTarget::Kind::MenuMainMenu }, { true, 50, 10 }, 0, 1 },
        { "other pressed", screens::HudTarget { screens::HudTarget::Kind::MenuDiary }, { true, 50, 10 }, 0, 0 },
    };
    for (auto const& c : cases) {
        // All cases share the same screens, so each draw must also put back a button that the
        // previous case left down, as the second case checks after the first.
        s.pressed() = c.pressed;
        fx::Recorder r;
        s.draw_menu(bag, r, c.pointer, 0);
        EXPECT_EQ(state("quitButton"), c.quit) << c.name;
        EXPECT_EQ(state("mainMenuButton"), c.main) << c.name;
    }
}

TEST(Q4ScreensDraw, DiaryShowsItsPagePicture)
{
    auto f = fx::Folder::full();
    f.put("Diary/Pages/3.png", fx::solid_png(4, 4, 0xA0A0A0));
    auto s = f.load();
    auto bag = fx::bag_with({});
    s.flags().diary_open = true;
    // The page's picture is set by its path and loaded from the folder when drawn. Only the diary
    // flag is set, so the page is the single draw expected.
    s.diary_page() = "Diary/Pages/3.png";
    fx::Recorder r;
    s.draw_menu(bag, r, {}, 0);
    EXPECT_EQ(r.calls, (std::vector<Drawn> { { texel_of(0xA0A0A0), { 30, 20, 60, 60 }, kWhite } }));
}

TEST(Q4ScreensDraw, NothingWithoutABannerOrItsNode)
{
    // The first round keeps the banner's script. The second replaces it with one that has no node
    // of the expected name.
    for (bool script : { true, false }) {
        fx::Folder f = fx::Folder::full();
        if (!script)
            f.put("GUI/Notify.lua", "TeLayout({ name = \"elsewhere\" })");
        auto s = f.load();
        fx::Recorder before;
        s.draw_notify(before);
        EXPECT_TRUE(before.calls.empty());
        s.push_notification("QUELVARA");
        // Pushing only queues the text; this call takes it from the queue and starts it at time 0.
        s.next_notification(0);
        fx::Recorder after;
        s.draw_notify(after);
        // One check serves both rounds: with the script something must be drawn, without it
        // nothing, even though a text was started.
        EXPECT_EQ(after.calls.empty(), !script);
    }
}

// ---------------------------------------------------------------------------
// Whole frames

std::vector<std::uint32_t> frame_of(screens::Screens& s, quelvara4_engine::inventory::Inventory const& bag,
    screens::Pointer pointer, double now)
{
    // The canvas draws into this buffer and uses the cache, so both are declared before it and
    // outlive it.
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0);
    quelvara4_engine::canvas::CpuCache cache;
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
    EXPECT_TRUE(canvas.has_value());
    // ASSERT is not possible in a function with a result, so a failed canvas ends here with the
    // all-zero frame, after the failure has been recorded.
    if (!canvas)
        return pixels;
    // The fill covers the whole frame, so pixels that no screen touches also have a fixed value in
    // the comparison.
    canvas->fill({ 0, 0, double(kWidth), double(kHeight) }, 0x00405060);
    // Each step draws over the one before: the HUD lies lowest, the menus cover it and the banner
    // is on top.
    s.draw_hud(bag, *canvas);
    s.draw_menu(bag, *canvas, pointer, now);
    s.draw_notify(*canvas);
    return pixels;
}

TEST(Q4ScreensGolden, BagWithSelectionAndBanner)
{
    auto bag = fx::bag_with({ "shell", "key", "rope" });
    // The selected object is the second of three, so the frame shows the selection between two
    // objects that are not selected.
    ASSERT_TRUE(bag.click({ 0, 1 }, 0));
    auto s = fx::Folder::full().load();
    s.flags().menu_open = true;
    s.flags().inventory_open = true;
    s.push_notification("QUELVARA");
    s.next_notification(0);
    s.update(150); // the banner fully shown
    q4_golden::expect_golden("screens_bag_200x100.png", frame_of(s, bag, {}, 150), kWidth, kHeight);
}

TEST(Q4ScreensGolden, DraggedObjectOverTheHud)
{
    auto bag = fx::bag_with({ "shell", "key" });
    ASSERT_TRUE(bag.click({ 0, 0 }, 0));
    auto s = fx::Folder::full().load();
    s.flags().inventory_open = true;
    // The record and the pointer passed to frame_of have to agree on the position and on the held
    // button, as in a real drag. The menu flag stays off here.
    s.press_record() = { { 0, 0 }, 150, 30, screens::DragState::Dragging };
    q4_golden::expect_golden("screens_drag_200x100.png", frame_of(s, bag, { true, 150, 30 }, 0), kWidth, kHeight);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Scripts whose named nodes are missing or of other classes

TEST(Q4ScreensHostile, WrongClassesAndMissingRootsNeverBreakAFrame)
{
    auto f = fx::Folder::full();
    // Every name the screens look for, as a class nobody expects.
    f.put("GUI/InGame.lua",
        "TeColorLinearAnimation({ name = \"inGame\", layout = \"inventoryButton\", curve = {0, 1}, duration = 10 })\n"
        "TeTextLayout({ name = \"inventoryButton\", text = \"x\" })\n"
        "TeListLayout({ name = \"currentObjectSprite\" })\n"
        "TeLayout({ name = \"inGameSprites\", size = {-5, 0} })\n");
    // textFormat is a number instead of a text, and the two slots are a button and an animation.
    // Slots are still counted by their names, which gives the one page of two slots checked below.
    f.put("Inventory/Inventory.lua",
        "textFormat = 7\n"
        "TeLayout({ name = \"page0\" })\nTeButtonLayout({ name = \"page0Slot0\" })\n"
        "TeRotationLinearAnimation({ name = \"page0Slot1\", layout = \"page0\" })\n"
        "TeSpriteLayout({ name = \"text\", image = \"Inventory/back.png\" })\n"
        "TeTextLayout({ name = \"selectionSprite\" })\n");
    // The quit button is the only node in this script, and at 400 by 400 it is larger than the
    // whole screen.
    f.put("InventoryMenu/InventoryMenu.lua", "TeSpriteLayout({ name = \"quitButton\", size = {400, 400} })\n");
    f.put("DocumentsBrowser/DocumentsBrowser.lua",
        "TeTextLayout({ name = \"zoomed\" })\nTeButtonLayout({ name = \"zoomedSprite\" })\n");
    // The root is an animation instead of a layout, and "fadeIn" is a layout where an animation is
    // looked for.
    f.put("GUI/Notify.lua",
        "TeColorLinearAnimation({ name = \"notify\", layout = \"text\", curve = {0, 1}, duration = 10 })\n"
        "TeButtonLayout({ name = \"text\" })\nTeLayout({ name = \"fadeIn\" })\n");
    f.put("Diary/DiaryGUI.lua", "TeTextLayout({ name = \"leftPage\" })\nTeLayout({ name = \"nextPage\", size = {1, 1}, sizeType = Percent })\n");
    f.put("Inventory/InventoryObject.lua", "dragThreshold = \"far\"\nTeLayout({ name = \"object\" })\n");
    auto s = f.load();
    // The script gives the threshold as a text, which cannot be used as a number, so the default
    // of 25 applies.
    EXPECT_EQ(s.drag_threshold(), 25.0);
    EXPECT_EQ(s.object_click_sound(), std::nullopt);
    EXPECT_EQ(s.slots(Tree::Inventory), (std::vector<std::size_t> { 2 }));

    auto bag = fx::bag_with({ "shell", "key" });
    // With an object selected, the HUD also has to put an image on its badly typed
    // "currentObjectSprite".
    ASSERT_TRUE(bag.click({ 0, 0 }, 0));
    s.flags().menu_open = true;
    s.flags().inventory_open = true;
    s.flags().diary_open = true;
    s.shown_document() = "Documents/none.png";
    s.diary_page() = "Diary/none.png";
    for (int i = 0; i < 3; ++i)
        s.push_notification("QUELVARA");
    s.next_notification(0);
    // Ten frames run, from t = 0 to 45. The flag passed to press is false up to 20 and true from
    // 25 on, so both ways through it are taken.
    for (double t = 0; t < 50; t += 5) {
        s.update(t);
        s.press(bag, t > 20, false, kWidth, kHeight, 100, 50);
        // The pointer goes from 100, 50 to 150, 20, a distance of about 58, which is well over the
        // threshold of 25.
        s.motion(150, 20);
        s.release(bag, false, false, kWidth, kHeight, 150, 20);
        std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0);
        quelvara4_engine::canvas::CpuCache cache;
        auto canvas = quelvara4_engine::canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
        ASSERT_TRUE(canvas);
        s.draw_hud(bag, *canvas);
        s.draw_menu(bag, *canvas, { true, 100, 50 }, t);
        s.draw_notify(*canvas);
        auto h = quelvara_base::SipHasher::frame_key();
        // The key's value is not compared; hashing the screens' state merely has to work with
        // these trees as well.
        s.key(h);
    }
    // Every banner text went by: a "fadeIn" without an animation and the
    // missing "visible" and "fadeOut" end at once.
    EXPECT_TRUE(s.queue().empty());
}

} // namespace

} // namespace gui_screens_draw_test

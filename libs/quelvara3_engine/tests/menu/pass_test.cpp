// The menu page pass: sprites shown by type for hover, click, drag and pass,
// animation timing, sliders, links, click sounds and the tooltip box.
#include "menu_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace menu_pass_test {

namespace {

using namespace menu_test;
using menu::Kind;

// A blank 640 x 480 page with the tooltip box and drawing context that a pass needs. They live on
// between passes, so one object can follow a tooltip through its delay.
struct Pictures {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(640 * 480, 0);
    menu::TooltipBox box;
    // The context points at this object's own box, so a Pictures must stay where it was made.
    menu::PassContext context { &box, {}, {}, nullptr, 0, 0, nullptr };
    std::vector<menu::Draw> pass(menu::Page& page, bool held, double now)
    {
        return page.pass(std::span<std::uint32_t>(pixels), 640, 480, held, context, now);
    }
};

constexpr std::uint16_t kClick = menu::kClickBit;
constexpr std::uint16_t kHeld = menu::kHeldBit;

TEST(MenuPass, ImgAnimeShowsThePreviousPassIndexAndStopsAtTheEnd)
{
    for (bool loop : { false, true }) {
        auto page = page_of({ item_at("IMG_ANIME", "ANIM", 0, 0, 4) });
        page.items[0].element.loop = loop;
        menu::Events events;
        ASSERT_TRUE(page.click(kClick, 5, 5, events, 0.0).found);
        Pictures pic;
        std::vector<std::int32_t> drawn;
        // A pass draws the index left by the one before and then moves it on by the time since the
        // click: the pass at 0.1 draws 0 and sets 1, which the pass at 0.15 draws. The pass at
        // 0.28 draws 3, runs past the end and goes back to 0.
        for (double t : { 0.0, 0.1, 0.15, 0.21, 0.28 }) {
            drawn.push_back(pic.pass(page, false, t).at(0).sprite);
            page.items[0].pressed = false; // the frame clears it after the click's pass
        }
        EXPECT_EQ(drawn, (std::vector<std::int32_t> { 0, 0, 1, 2, 3 })) << "loop " << loop;
        EXPECT_EQ(page.items[0].sprite, 0);
        EXPECT_EQ(page.items[0].running, loop);
        if (loop) {
            // A loop starts its next round from the time of the pass that ended the last one, not
            // from the click.
            EXPECT_EQ(page.items[0].anim_start, 0.28);
        }
    }
}

TEST(MenuPass, SpritesByTypeAndState)
{
    struct Case {
        char const* what;
        char const* type;
        std::uint32_t frames;
        bool selectable;
        bool hover;
        bool held;
        std::int32_t expected;
    };
    // BT_ANIME uses its four sprites for resting, hovered, held and unselectable. BT_ANIME3 has a
    // fifth, is also greyed with sprite 3, but stays on 1 when held.
    Case const cases[] = {
        { "BT_ANIME resting", "BT_ANIME", 4, true, false, false, 0 },
        { "BT_ANIME unselectable", "BT_ANIME", 4, false, false, false, 3 },
        { "BT_ANIME hovered", "BT_ANIME", 4, true, true, false, 1 },
        { "BT_ANIME hovered and held", "BT_ANIME", 4, true, true, true, 2 },
        { "BT_ANIME3 unselectable", "BT_ANIME3", 5, false, false, false, 3 },
        { "BT_ANIME3 hovered and held", "BT_ANIME3", 5, true, true, true, 1 },
        { "BT_IMG_ANIME hovered", "BT_IMG_ANIME", 4, true, true, false, 1 },
        { "IMG", "IMG", 4, false, false, false, 0 },
    };
    for (auto const& c : cases) {
        auto page = page_of({ item_at(c.type, "B", 0, 0, c.frames) });
        page.items[0].element.selectable = c.selectable;
        if (c.hover) {
            ASSERT_TRUE(page.hover(5, 5, 0.0).found) << c.what;
        }
        Pictures pic;
        EXPECT_EQ(pic.pass(page, c.held, 0.0).at(0).sprite, c.expected) << c.what;
    }
}

TEST(MenuPass, BtLockTogglesAndShowsItsPressedSprite)
{
    auto page = page_of({ item_at("BT_LOCK", "LOCK", 0, 0, 3) });
    menu::Events events;
    Pictures pic;
    std::vector<std::int32_t> shown;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(page.click(kClick, 5, 5, events, 0.0).found);
        // Cleared here as a frame would do it, so that the pass shows the new state. A pressed
        // lock with the button held shows the middle sprite 1, as checked below.
        page.items[0].pressed = false;
        shown.push_back(pic.pass(page, false, 0.0).at(0).sprite);
    }
    EXPECT_EQ(shown, (std::vector<std::int32_t> { 2, 0 }));
    page.items[0].pressed = true;
    EXPECT_EQ(pic.pass(page, true, 0.0).at(0).sprite, 1);
    // Game 3 never hovers a BT_LOCK; the 2004 edition does.
    EXPECT_FALSE(page.hover(5, 5, 0.0).found);
    page.edition_2004 = true;
    EXPECT_TRUE(page.hover(5, 5, 0.0).found);
}

TEST(MenuPass, BtLock1CyclesThroughItsSprites)
{
    auto page = page_of({ item_at("BT_LOCK1", "L1", 0, 0, 3) });
    menu::Events events;
    std::vector<std::int32_t> seen;
    // Sprites move with the clicks alone, without a pass in between; from the third sprite the
    // next click wraps to 0.
    for (int i = 0; i < 4; ++i) {
        page.click(kClick, 5, 5, events, 0.0);
        seen.push_back(page.items[0].sprite);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 2, 0, 1 }));
}

TEST(MenuPass, SliderFollowsThePointerInsideItsScaledRange)
{
    struct Case {
        std::int32_t x;
        std::int32_t expected;
    };
    for (auto c : { Case { 187, 5 }, Case { 10, 0 }, Case { 62, 0 }, Case { 400, 9 }, Case { 311, 9 } }) {
        // A slider drawn 20 pixels wide is held at any x by a bank sprite as
        // wide as the test's page: the hit test needs the pointer on it.
        auto it = item_at("SLIDER", "SL", 0, 0, 10);
        // The range is given for width 1024 and scaled to the page: at 640, 100 and 500 become 62
        // and 312, so ten sprites get 25 pixels each. The pointer at 187 gives (187 - 62) / 25 =
        // 5; positions beyond either end stay at 0 or 9.
        it.element.xmin = 100;
        it.element.xmax = 500;
        it.element.pos = { c.x - 5, 0, 20, 20 };
        auto page = page_of({ it });
        menu::Events events;
        ASSERT_TRUE(page.drag(kHeld, c.x, 5, 640, events, 0.0).found);
        EXPECT_EQ(page.items[0].sprite, c.expected) << c.x;
    }
}

TEST(MenuPass, ClickWithoutTheButtonUpDoesNothing)
{
    auto page = page_of({ item_at("BT_LOCK", "LOCK", 0, 0, 3) });
    menu::Events events;
    // A click counts only with the click bit set and the held bit clear; with both set, the item
    // keeps its sprite and is not marked pressed.
    EXPECT_FALSE(page.click(kClick | kHeld, 5, 5, events, 0.0).found);
    EXPECT_FALSE(page.click(0, 5, 5, events, 0.0).found);
    EXPECT_FALSE(page.items[0].pressed);
    EXPECT_EQ(page.items[0].sprite, 0);
}

TEST(MenuPass, LinkGreysTheItemAndEnablesTheLinkedOne)
{
    auto a = item_at("BT_ANIME", "A", 0, 0, 4);
    a.element.link = "B";
    auto b = item_at("BT_ANIME", "B", 40, 0, 4);
    b.element.selectable = b.element.clickable = false;
    // Sprite 2 is the greyed state of a linked button. The click on A swaps the two: A takes
    // sprite 2 and stops reacting, B goes back to 0 and can be chosen.
    b.sprite = 2;
    auto page = page_of({ a, b });
    menu::Events events;
    ASSERT_TRUE(page.click(kClick, 5, 5, events, 0.0).found);
    EXPECT_EQ(page.items[0].sprite, 2);
    EXPECT_FALSE(page.items[0].element.selectable);
    EXPECT_FALSE(page.items[0].element.clickable);
    EXPECT_EQ(page.items[1].sprite, 0);
    EXPECT_TRUE(page.items[1].element.selectable);
    EXPECT_TRUE(page.items[1].element.clickable);
}

TEST(MenuPass, ClickSoundsByEdition)
{
    for (bool e2004 : { false, true }) {
        auto it = item_at("BT_ANIME", "A", 0, 0, 4);
        it.element.sound_on_click_up = "clic";
        it.element.sound_on_click_down = "down";
        auto page = page_of({ it }, e2004);
        menu::Events events;
        page.click(kClick, 5, 5, events, 0.0);
        page.drag(kHeld, 5, 5, 640, events, 0.0);
        // The sound on release is worded differently in the two editions, while the one on
        // pressing reads the same in both.
        EXPECT_EQ(described(events), (std::vector<std::string> { e2004 ? "Command (PLAYSOUND=clic)" : "Command (PlaySound = clic)",
                                         "Command (PlaySound = down)" }));
    }
}

TEST(MenuPass, ItemWithoutBankIsHiddenForGood)
{
    auto page = page_of({ item_at("IMG", "NOBANK", 0, 0, 0) });
    Pictures pic;
    EXPECT_TRUE(pic.pass(page, false, 0.0).empty());
    // The pass itself clears the flag, so giving the item a bank later would not bring it back
    // unless it is also displayed again.
    EXPECT_FALSE(page.items[0].element.displayed);
}

TEST(MenuPass, TooltipOfTenBytesIsMovedInsideThePage)
{
    auto it = item_at("BT_ANIME", "TIP", 600, 300, 4);
    it.element.bulle = true;
    it.element.bulle_text = "0123456789";
    auto page = page_of({ it });
    Pictures pic;
    // The hover test and the tooltip take the pointer from different places, so both have to be
    // given the same position.
    pic.context.x = 605;
    pic.context.y = 305;
    ASSERT_TRUE(page.hover(605, 305, 1.0).found);
    pic.pass(page, false, 1.2);
    EXPECT_FALSE(pic.box.shown) << "before half a second";
    EXPECT_TRUE(pic.context.strokes.empty());
    // The hover began at 1.0, so this pass comes exactly half a second later, which is already
    // enough.
    pic.pass(page, false, 1.5);
    ASSERT_TRUE(pic.box.shown);
    // 655 + 200 = 855 reaches 215 past the page: the box ends at 640.
    EXPECT_EQ(pic.box.left, 440);
    EXPECT_EQ(pic.box.right, 640);
    EXPECT_EQ(pic.box.top, 285);
    EXPECT_EQ(pic.box.bottom, 303);
    EXPECT_EQ(page.tooltip, std::optional<std::size_t>(0));
    auto const expected = menu::tooltip_strokes(440, 285, 640, 303);
    ASSERT_EQ(pic.context.strokes.size(), 10u);
    EXPECT_EQ(pic.context.strokes, expected);
    // The fill lists its edges as top, bottom, right, left, unlike the left, top, right, bottom of
    // the call above.
    EXPECT_EQ(expected[0], (menu::Stroke { menu::Stroke::Fill, 0xFF4B6074, { 285, 303, 640, 440 } }));
    EXPECT_EQ(expected[9], (menu::Stroke { menu::Stroke::Line, 0xFF354859, { 641, 303, 641, 284 } }));
    EXPECT_EQ(pic.context.text_calls.size(), 1u);
    // The fill is drawn, clipped to the page, and the light frame beside it.
    EXPECT_EQ(pic.pixels[290 * 640 + 500], 0xFF4B6074u);
    // Column 438 is two pixels left of the box's edge at 440, so the frame lies outside the filled
    // area.
    EXPECT_EQ(pic.pixels[290 * 640 + 438], 0xFF94B0C9u);
}

TEST(MenuPixels, ConversionsAndLayouts)
{
    std::vector<std::uint16_t> const white { 0xFFFF };
    // The 5 and 6 bit channels are only shifted up, with the low bits left at zero: 31 becomes F8
    // and 63 becomes FC, so white does not turn into FFFFFF.
    EXPECT_EQ(menu::to_x888(white), (std::vector<std::uint32_t> { 0x00F8FCF8 }));
    // The alpha is dropped and the low bits are cut: 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 =
    // 10.
    std::uint16_t const p = menu::rgb565_from_argb(0xFF123456);
    EXPECT_EQ(p >> 11, 2);
    EXPECT_EQ((p >> 5) & 63, 13);
    EXPECT_EQ(p & 31, 10);
    // The layout is scaled down from width 1024 and cut to whole pixels: 540 * 640 / 1024 = 337.5
    // gives 337. Wider pages are not scaled up, so 1280 shows the base values.
    EXPECT_EQ(menu::slot_layout(640), (std::array<std::int32_t, 6> { 337, 272, 125, 150, 12, 56 }));
    EXPECT_EQ(menu::slot_layout(800), (std::array<std::int32_t, 6> { 421, 340, 156, 187, 15, 70 }));
    EXPECT_EQ(menu::slot_layout(1280), (std::array<std::int32_t, 6> { 540, 436, 200, 240, 20, 90 }));
    std::vector<std::uint32_t> const src { 1, 2, 3, 4 };
    // Nearest pixels are taken without blending: the single output row comes from the first source
    // row, with each pixel doubled.
    EXPECT_EQ(menu::stretch<std::uint32_t>(src, 2, 2, 4, 1), (std::vector<std::uint32_t> { 1, 1, 2, 2 }));
}

} // namespace

} // namespace menu_pass_test

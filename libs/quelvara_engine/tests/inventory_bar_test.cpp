// The inventory bar's rules: which entries show in which slot, the icons,
// the click and guest hit tests, scrolling, and the inventory's lists.
#include "engine_fixture.h"

#include "quelvara_engine/game1/inventory_bar.h"

namespace inventory_bar_test {

using namespace engine_fixture;
using namespace quelvara_engine::bar;

namespace {

LayoutInput open_bar(std::vector<std::int32_t> const& inventory, std::size_t scroll = 0)
{
    static std::vector<std::int32_t> kept;
    kept = inventory;
    LayoutInput in;
    in.inventory = kept;
    in.scroll = scroll;
    in.positions = BarState::rest_positions(kBarRest);
    return in;
}

std::vector<std::size_t> slots_of(Layout const& layout)
{
    std::vector<std::size_t> out;
    for (auto const& r : layout.records)
        out.push_back(r.slot);
    return out;
}

std::vector<std::int32_t> numbered(std::int32_t n)
{
    std::vector<std::int32_t> v;
    for (std::int32_t i = 0; i < n; ++i)
        v.push_back(300 + i);
    return v;
}

} // namespace

TEST(BarLayout, SlotsPlacesAndTheObjectInHand)
{
    auto in = open_bar({ 300, 301, 302 });
    in.held = 301;
    Layout l = bar_frame_layout(in);
    ASSERT_EQ(l.records.size(), 2u);
    EXPECT_EQ(l.records[0], (LayoutRecord { 0, 0, 42, 443 }));
    // The object in hand leaves a gap; the others keep their slots.
    EXPECT_EQ(l.records[1], (LayoutRecord { 2, 2, 182, 443 }));
    EXPECT_TRUE(l.background);

    auto scrolled_in = open_bar(numbered(12), 3);
    Layout s = bar_frame_layout(scrolled_in);
    ASSERT_EQ(s.records.size(), 9u);
    EXPECT_EQ(s.records.front().index, 3u);
    EXPECT_EQ(s.records.back().index, 11u);
}

TEST(BarLayout, PickUpIconStandsLeftOfItsSlotWithTheFixOff)
{
    auto in = open_bar({ 300, 301 });
    in.last_pickup = 1;
    in.fix_pickup_icon = false;
    EXPECT_EQ(bar_frame_layout(in).records[1].x, 35 + 70);
    in.fix_pickup_icon = true;
    EXPECT_EQ(bar_frame_layout(in).records[1].x, 42 + 70);
}

TEST(BarLayout, SlidingOutOfAScrolledBar)
{
    // Positions as the slide-out leaves them: slots 0..8 all at 510.
    auto in = open_bar(numbered(14), 4);
    in.sliding = true;
    in.positions = BarState::rest_positions(510);
    in.fix_slide_out = true;
    Layout fixed = bar_frame_layout(in);
    EXPECT_TRUE(fixed.records.empty());
    EXPECT_FALSE(fixed.background);

    // The original tests the entry's index: entries beyond 8 stay drawn.
    in.fix_slide_out = false;
    Layout original = bar_frame_layout(in);
    EXPECT_EQ(slots_of(original), (std::vector<std::size_t> { 5, 6, 7, 8 }));
    EXPECT_FALSE(original.background);
    in.scroll = 9;
    EXPECT_TRUE(bar_frame_layout(in).background);
}

TEST(BarIcons, OverridesAndTheObjectIconTable)
{
    std::vector<std::int32_t> const table { 0, 300, 301, 300 };
    EXPECT_EQ(icon_of_object(table, 300), std::optional<std::size_t>(3)); // the last position
    EXPECT_EQ(icon_of_object(table, 301), std::optional<std::size_t>(2));
    EXPECT_EQ(icon_of_object(table, 0), std::nullopt);
    EXPECT_EQ(icon_of_object(table, 999), std::nullopt);

    std::vector<std::int32_t> const inventory { 300, 999, 301 };
    std::vector<std::optional<std::uint8_t>> const overrides { std::nullopt, 7 };
    EXPECT_EQ(entry_icon(inventory, overrides, table, 0), std::optional<std::size_t>(3));
    EXPECT_EQ(entry_icon(inventory, overrides, table, 1), std::optional<std::size_t>(7));
    // Beyond the shorter override list the table decides.
    EXPECT_EQ(entry_icon(inventory, overrides, table, 2), std::optional<std::size_t>(2));
    EXPECT_EQ(entry_icon(inventory, overrides, table, 3), std::nullopt);
}

TEST(BarClicks, IndexUnderThePointer)
{
    struct Case {
        std::size_t scroll;
        std::int32_t x;
        std::int32_t y;
        std::optional<std::size_t> index;
    };
    Case const cases[] = {
        { 0, 50, 420, 0 },
        { 0, 50, 408, std::nullopt },    // above the bar
        { 0, -69, 420, 0 },               // truncated toward zero
        { 0, -70, 420, std::nullopt },
        { 0, 639, 420, std::nullopt },
        { 1, 639, 420, 10 },              // scrolled: just right of the last visible slot
        { 3, 635, 420, 12 },
        { 0, 700, 420, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(bar_index_at(c.scroll, c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST(BarClicks, GuestCells)
{
    // Three guests on the line y = 294: sprites at 540, 440, 340; cells of
    // 85 pixels counted from the leftmost guest.
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::optional<std::size_t> slot;
    };
    Case const cases[] = {
        { 340, 300, 2 },
        { 424, 300, 2 },
        { 425, 300, 1 },
        { 594, 300, 0 },
        { 596, 300, std::nullopt },   // right of 640 - 15 * 3
        { 339, 300, std::nullopt },
        { 340, 293, std::nullopt },
        { 340, 394, 5 },              // the bottom line reaches past the count
    };
    for (auto const& c : cases)
        EXPECT_EQ(guest_slot_at(3, 294, c.x, c.y), c.slot) << c.x << "," << c.y;
    EXPECT_EQ(guest_slot_at(0, 294, 600, 300), std::nullopt);
    EXPECT_EQ(guest_slot_at(12, 294, -560, 394), std::nullopt); // index past slot 11
}

TEST(BarScroll, EdgesAndLimits)
{
    // Ten entries scroll at most to 3; nine never scroll right.
    std::size_t s = 0;
    for (int i = 0; i < 10; ++i)
        s = scrolled(s, 10, 635, 420, false);
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(scrolled(0, 9, 635, 420, false), 0u);
    EXPECT_EQ(scrolled(3, 10, 2, 420, false), 2u);
    EXPECT_EQ(scrolled(3, 10, 2, 400, false), 3u);
    EXPECT_EQ(scrolled(0, 10, 631, 420, false), 1u);
    EXPECT_EQ(scrolled(0, 10, 630, 420, false), 0u);
    // The pick-up display's edges: x > 630, x <= 4, y > 400.
    EXPECT_EQ(scrolled(2, 10, 4, 401, true), 1u);
    EXPECT_EQ(scrolled(2, 10, 5, 401, true), 2u);
    EXPECT_EQ(scrolled(2, 10, 4, 400, true), 2u);
}

TEST(BarInventory, PushPadsOverridesAndRemoveKeepsThemParallel)
{
    Fixture f;
    auto& e = f.engine;
    e.bar().inventory = { 257, 258 };
    e.bar().icon_overrides.clear();
    inventory_push(e, 300, 5);
    EXPECT_EQ(e.bar().inventory, (std::vector<std::int32_t> { 257, 258, 300 }));
    EXPECT_EQ(e.bar().icon_overrides, (std::vector<std::optional<std::uint8_t>> { std::nullopt, std::nullopt, 5 }));
    EXPECT_TRUE(inventory_remove_at(e, 0));
    EXPECT_EQ(e.bar().icon_overrides, (std::vector<std::optional<std::uint8_t>> { std::nullopt, 5 }));
    EXPECT_FALSE(inventory_remove_at(e, 2));
    EXPECT_EQ(e.bar().inventory.size(), 2u);
    EXPECT_TRUE(e.inventory_remove(300));
    EXPECT_EQ(e.bar().icon_overrides, (std::vector<std::optional<std::uint8_t>> { std::nullopt }));
}

TEST(BarInventory, ClickTakesSwapsAndPutsBack)
{
    Fixture f;
    auto& e = f.engine;
    e.bar().inventory = { 300, 301 };
    e.bar().icon_overrides = { 4 };
    e.bar().bar_open = true;
    bar_item_click(e, true, 10, 420);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 300);
    ASSERT_TRUE(e.bar().bar_state.held_icon);
    EXPECT_EQ(e.bar().bar_state.held_icon->icon, 4u);
    bar_item_click(e, true, 80, 420); // swap
    EXPECT_EQ(e.story().vars.get("objetenmain"), 301);
    EXPECT_FALSE(e.bar().bar_state.held_icon); // neither override nor table entry
    bar_item_click(e, true, 80, 420); // its own slot puts it back
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    e.story().vars.set("objetenmain", 300);
    bar_item_click(e, true, 400, 420); // an empty slot
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    e.story().vars.set("objetenmain", 300);
    bar_item_click(e, false, 10, 100); // outside without a click or a latch
    EXPECT_EQ(e.story().vars.get("objetenmain"), 300);
}

TEST(BarFrame, DrawsOnlyIntoTheBottomStrip)
{
    Fixture f;
    auto& e = f.engine;
    // A one-sprite bank: a 4x4 opaque square of colour 0x1234.
    quelvara_data::sprite::SprSprite square;
    auto image = std::make_shared<quelvara_data::sprite::SprImage>();
    image->pixels.assign(16, 0x1234);
    image->mask.assign(16, quelvara_data::sprite::kOpaque);
    square.image = image;
    square.width = square.height = 4;
    e.bar().bar_state.banks.icons = { square };
    e.bar().bar_state.banks.background = square;
    e.bar().inventory = { 300 };
    e.bar().icon_overrides = { 0 };
    e.bar().bar_state.positions = BarState::rest_positions(kBarRest);
    std::fill(f.sys->frame.begin(), f.sys->frame.end(), 0);
    bar_frame(e, false, 0);
    auto px = [&](int x, int y) { return f.sys->frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]; };
    EXPECT_EQ(px(0, 443), 0x1234);  // the background at (0, 443)
    EXPECT_EQ(px(42, 443), 0x1234); // the icon of slot 0
    EXPECT_EQ(px(42, 442), 0);
    // Slid up past the strip's top, the picture is cut at row 398.
    std::fill(f.sys->frame.begin(), f.sys->frame.end(), 0);
    e.bar().bar_state.positions = BarState::rest_positions(396);
    bar_frame(e, false, 0);
    EXPECT_EQ(px(42, 397), 0);
    EXPECT_EQ(px(42, 398), 0x1234);
}

} // namespace inventory_bar_test

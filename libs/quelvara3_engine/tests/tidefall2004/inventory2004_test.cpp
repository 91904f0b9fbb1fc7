// The 2004 inventory's rules on their own: the #COMPOSITIONS# reader and
// the combination of two objects, the follower operations, hit test and
// drawing, the bar's layout, what the pointer points at and which actions
// a click gives.
#include "quelvara3_engine/tidefall2004/inventory2004.h"

#include "quelvara3_data/spr.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tidefall2004_inventory2004_test {

namespace {

using namespace quelvara3_engine::inventory2004;
namespace spr = quelvara3_data::spr;
using quelvara2_engine::script::host::FollowerOp;
using Kind = Action::Kind;

// The span borrows the characters without copying them, so the text must outlive it. The string
// literals passed below do. The cast lets raw bytes such as \xff reach the reader unchanged.
std::span<const std::uint8_t> bytes(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

// ---- #COMPOSITIONS# ----

TEST(Q3E2004Inventory, CompositionsSection)
{
    // `rules` is the complete result expected for `text`, in file order. An empty list means that
    // no line of the text made a rule.
    struct Case {
        std::string_view text;
        std::vector<Composition> rules;
    };
    // A line becomes a rule once it has two pieces, and further non-empty pieces are the objects
    // produced. So ",X,,Y," splits into "", "X", "", "Y" and "", which gives the pair "" and "X"
    // with the single result "Y". A pair without results, as in "A,B", is still a rule. Another
    // header, such as #OBJETS#, ends the section, so D, E, F is ignored.
    std::vector<Case> const cases {
        { "", {} },
        { "A, B, C\n", {} }, // outside the section
        { "#COMPOSITIONS#\nA, B, C\n#OBJETS#\nD, E, F\n", { { "A", "B", { "C" } } } },
        { "  \t#COMPOSITIONS#\r\r\n\tA,B\r\n", { { "A", "B", {} } } },
        // Comments and empty lines are skipped, a lone "/" is a one-piece line.
        { "#COMPOSITIONS#\n// A, B, C\n\n/\nSEUL\n", {} },
        // Empty pieces: the first two stay, later ones are dropped.
        { "#COMPOSITIONS#\n , ,\n,X,,Y,\n", { { "", "", {} }, { "", "X", { "Y" } } } },
        // A piece ends at a blank, tab, ')', '/', or CR.
        { "#COMPOSITIONS#\nCORDE) x, CROCHET/y, GRAPPIN DEUX, \tLAME\tFIN\n", { { "CORDE", "CROCHET", { "GRAPPIN", "LAME" } } } },
        // Every section of that name counts; a longer header opens it too.
        { "#COMPOSITIONS#\nA,B\n#X#\n#COMPOSITIONS#2\nC,D,E\n", { { "A", "B", {} }, { "C", "D", { "E" } } } },
        // Invalid UTF-8 is replaced, not dropped.
        { "#COMPOSITIONS#\n\xff,B\n", { { "\xef\xbf\xbd", "B", {} } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(compositions(bytes(c.text)), c.rules) << c.text;
}

TEST(Q3E2004Inventory, CombineInEitherOrderWithoutCase)
{
    // The third rule repeats the first pair in lower case with another result. Getting GRAPPIN and
    // not AUTRE therefore shows that the first matching rule wins.
    std::vector<Composition> const rules { { "CORDE", "CROCHET", { "GRAPPIN" } }, { "PIERRE", "CORDE", {} }, { "corde", "crochet", { "AUTRE" } } };
    EXPECT_EQ(combine(rules, "CORDE", "CROCHET"), std::vector<std::string> { "GRAPPIN" });
    // Both the order and the case of the names differ from the rule here, and it still matches.
    EXPECT_EQ(combine(rules, "Crochet", "corde"), std::vector<std::string> { "GRAPPIN" });
    // An empty list and nullopt are different answers. The empty list means that a rule matched
    // and produces nothing, so both objects are used up. Nullopt means that no rule matched, and
    // the object then stays in hand.
    EXPECT_EQ(combine(rules, "CORDE", "PIERRE"), std::vector<std::string> {});
    EXPECT_EQ(combine(rules, "CORDE", "LAMPE"), std::nullopt);
    EXPECT_EQ(combine(rules, "", ""), std::nullopt);
}

// ---- Actions ----

TEST(Q3E2004Inventory, ActionsOfAClick)
{
    // The right button comes before the left in this table, while the pointing table further down
    // has the left first. Swapping two of these flags still compiles, so check the order when
    // adding a row.
    struct Case {
        bool right, left, examining;
        std::int32_t under, held;
        std::vector<Action> actions;
    };
    // The right button is handled first and the left one then sees its effect. With both pressed
    // over object 4, Examine opens the close-up and the left button closes it at once, giving two
    // actions in that order. Combine carries the held object first and the target second. A held
    // value of 0 is an empty hand, and a negative one such as -5 gives no action at all on an
    // object.
    std::vector<Case> const cases {
        { false, false, false, 4, 0, {} },
        { false, true, false, 4, 0, { { Kind::Take, 4 } } },
        { false, true, false, kNothing, 0, {} },
        { false, true, false, kNothing, 3, { { Kind::PutBack } } },
        { false, true, false, 3, 3, { { Kind::PutBack } } },
        { false, true, false, 4, 3, { { Kind::Combine, 3, 4 } } },
        { false, true, false, kClose, 3, {} },
        { false, true, false, 4, -5, {} },
        { false, true, true, 4, 3, { { Kind::CloseExamine } } },
        { true, false, false, kClose, 3, { { Kind::Close } } },
        { true, true, false, kClose, 3, { { Kind::Close } } }, // −2 is no object: nothing for the left button
        { true, true, true, kClose, 0, { { Kind::Close }, { Kind::CloseExamine } } },
        { true, false, false, 4, 3, { { Kind::Examine, 4 } } },
        { true, true, false, 4, 3, { { Kind::Examine, 4 }, { Kind::CloseExamine } } },
        { true, false, false, kNothing, 3, {} },
        { true, true, false, kNothing, 3, { { Kind::PutBack } } },
    };
    for (auto const& c : cases) {
        // Whole action lists are compared, so a missing, extra or reordered action fails the row.
        EXPECT_EQ(action(c.right, c.left, c.examining, c.under, c.held), c.actions)
            << c.right << c.left << c.examining << " " << c.under << " " << c.held;
    }
}

// ---- The bar ----

TEST(Q3E2004Inventory, BarLayoutByWidth)
{
    // `bar` lists the number of cells, their pitch in pixels and the left offset. `first` and
    // `last` are the centres of the end cells for a height of 600.
    struct Case {
        std::uint64_t width;
        BarLayout bar;
        std::pair<std::int32_t, std::int32_t> first, last;
    };
    // A centre lies at offset + pitch * cell + pitch / 2. For 1024 pixels the last of 11 cells
    // gives 48 + 84 * 10 + 42 = 930. The y values fit 600 - 5 - pitch / 2: 553 for a pitch of 84,
    // 555 for 80, and 595 for the width of 700, which has no layout and so a pitch of 0.
    std::vector<Case> const cases {
        { 1024, { 11, 84, 48 }, { 90, 553 }, { 930, 553 } },
        { 800, { 10, 80, 0 }, { 40, 555 }, { 760, 555 } },
        { 640, { 8, 80, 0 }, { 40, 555 }, { 600, 555 } },
        { 700, {}, { 0, 595 }, { 0, 595 } },
    };
    for (auto const& c : cases) {
        auto const bar = bar_layout(c.width);
        EXPECT_EQ(bar, c.bar) << c.width;
        EXPECT_EQ(cell_centre(bar, 0, 600), c.first) << c.width;
        // A layout without cells would ask for cell -1, so the index is held at 0 and both centres
        // of the 700 row are the same.
        EXPECT_EQ(cell_centre(bar, std::max(bar.cells - 1, 0), 600), c.last) << c.width;
    }
    // An 800-pixel bar of 12 objects scrolls at most 2.
    EXPECT_EQ(last_scroll(bar_layout(800), 12), 2u);
    // Four objects fit in ten cells, so the limit stops at 0. The result is unsigned, and a plain
    // 4 - 10 would wrap to a huge offset.
    EXPECT_EQ(last_scroll(bar_layout(800), 4), 0u);
    // With no cells nothing is subtracted, and the limit is the full count of 4 objects.
    EXPECT_EQ(last_scroll(bar_layout(700), 4), 4u);
}

TEST(Q3E2004Inventory, WhatThePointerPointsAt)
{
    // Bag positions and object numbers differ on purpose, so returning a position in place of an
    // object fails the rows below.
    std::vector<std::int32_t> const bag { 4, 5, 6 };
    // `scroll` is the bag position shown in cell 0, and `held` is an object number with 0 for an
    // empty hand. In `pointed`, the first value is the object or kNothing or kClose, and the last
    // is the object whose label is shown.
    struct Case {
        std::int32_t x, y;
        std::uint64_t width, scroll;
        std::int32_t held;
        bool left, right, examining;
        Pointed pointed;
    };
    // At 800 pixels a cell is 80 wide, so x = 130 falls in cell 1, and a scroll of 1 makes that
    // bag position 2, object 6. The right button outranks the left: above the strip both together
    // give kClose, and the left click's flag stays false. That flag is set even with an empty
    // hand, and `action` then yields nothing for kNothing with 0 held.
    std::vector<Case> const cases {
        // No click: nothing, with the label of the object under the pointer.
        { 40, 560, 800, 0, 0, false, false, false, { kNothing, false, false, 4 } },
        { 40, 522, 800, 0, 0, false, false, false, { kNothing, false, false, std::nullopt } }, // above the strip
        { 40, 523, 800, 0, 0, false, false, false, { kNothing, false, false, 4 } },
        { 0, 560, 800, 0, 0, false, false, false, { kNothing, false, false, std::nullopt } },   // x − offset must be above 0
        { 799, 560, 800, 0, 0, false, false, false, { kNothing, false, false, std::nullopt } }, // a cell with no object
        { 130, 560, 800, 1, 0, false, false, false, { kNothing, false, false, 6 } },           // scrolled
        // The held object's cell shows no label.
        { 40, 560, 800, 0, 4, false, false, false, { kNothing, false, false, std::nullopt } },
        // Clicks on an object.
        { 40, 560, 800, 0, 0, true, false, false, { 4, false, false, 4 } },
        { 40, 560, 800, 0, 5, false, true, false, { 4, false, false, 4 } },
        { 40, 560, 800, 0, 4, true, false, false, { kNothing, true, false, std::nullopt } }, // the held one's own cell
        { 40, 560, 800, 0, 4, false, true, false, { kNothing, false, false, std::nullopt } },
        // Clicks in the strip elsewhere.
        { 500, 560, 800, 0, 0, false, true, false, { kNothing, false, false, std::nullopt } },
        { 500, 560, 800, 0, 0, true, false, false, { kNothing, true, false, std::nullopt } },
        { 500, 560, 800, 0, 0, true, true, false, { kNothing, false, false, std::nullopt } },
        // Above the strip.
        { 300, 300, 800, 0, 0, false, true, false, { kClose, false, false, std::nullopt } },
        { 300, 300, 800, 0, 0, true, true, false, { kClose, false, false, std::nullopt } },
        { 300, 300, 800, 0, 0, true, false, false, { kNothing, true, false, std::nullopt } },
        // A width without cells has no objects.
        { 40, 560, 700, 0, 0, true, false, false, { kNothing, true, false, std::nullopt } },
        // While examining: nothing.
        { 40, 560, 800, 0, 0, true, true, true, { kNothing, false, false, std::nullopt } },
    };
    for (auto const& c : cases) {
        // The height is 600 in all rows, which is why the strip's top edge can be tested at the
        // fixed values 522 and 523.
        PointerInput const in { c.x, c.y, c.width, 600, c.scroll, bag, c.held, c.left, c.right, c.examining, nullptr };
        EXPECT_EQ(point(in), c.pointed) << c.x << "," << c.y << " w" << c.width << " held " << c.held << " l" << c.left << " r" << c.right;
    }
}

// ---- Followers and drawing, with the generated edition's banks ----

struct Banks2004 : testing::Test {
    // The edition is generated once for the suite and shared by its tests. They only read from its
    // folder, so their order does not matter.
    static void SetUpTestSuite() { generated = std::make_unique<g3_edition2004::Generated>(); }
    static void TearDownTestSuite() { generated.reset(); }
    static inline std::unique_ptr<g3_edition2004::Generated> generated;

    // `deep` picks 32-bit or 16-bit colours at parse time. The depth stays with the bank, so it
    // has to match the surface drawn on.
    static spr::Bank bank(std::string_view name, bool deep)
    {
        auto const data = quelvara_testing::read_file(generated->folder / "cd0" / "datas" / "spr" / name);
        auto parsed = spr::Bank::parse(data, deep);
        EXPECT_TRUE(parsed) << name;
        return std::move(*parsed);
    }
};

using Q3E2004InventoryBanks = Banks2004;

TEST_F(Q3E2004InventoryBanks, FollowerOperations)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const text = quelvara_testing::read_file(generated->folder / "cd0" / "datas" / "scenar" / "defnames.con");
    auto const defnames = quelvara2_data::defnames::DefNames::parse(text);
    ASSERT_TRUE(defnames);
    std::vector<Follower> f;
    // Add looks the name up for its two icon numbers and does not reject repeats. An unknown name,
    // or a missing name table, still adds an entry, with 0 for both icons, so five calls leave
    // five followers.
    follower_op(f, FollowerOp::Add, "NOAH", &*defnames);
    follower_op(f, FollowerOp::Add, "LIA", &*defnames);
    follower_op(f, FollowerOp::Add, "NOAH", &*defnames);
    follower_op(f, FollowerOp::Add, "NOBODY", &*defnames);
    follower_op(f, FollowerOp::Add, "LIA", nullptr);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], (Follower { "NOAH", 0, 1, false }));
    EXPECT_EQ(f[1], (Follower { "LIA", 2, 3, false }));
    EXPECT_EQ(f[3], (Follower { "NOBODY", 0, 0, false }));
    EXPECT_EQ(f[4], (Follower { "LIA", 0, 0, false }));
    // Enable, Disable and Kill compare stored names and need no name table. Each acts on every
    // entry with that name, here positions 0 and 2.
    follower_op(f, FollowerOp::Enable, "NOAH", nullptr);
    EXPECT_TRUE(f[0].enabled && f[2].enabled && !f[1].enabled);
    follower_op(f, FollowerOp::Disable, "NOAH", nullptr);
    EXPECT_FALSE(f[0].enabled || f[2].enabled);
    follower_op(f, FollowerOp::Kill, "NOAH", nullptr);
    // Killing NOAH removes two of the five entries, and the rest keep their order: LIA, NOBODY,
    // LIA.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].name, "LIA");
    EXPECT_EQ(f[1].name, "NOBODY");
    follower_op(f, FollowerOp::Kill, "noah", nullptr); // exact bytes only
    EXPECT_EQ(f.size(), 3u);
    // An operation value of 7 empties the list just as Clear does. LIA is added again afterwards
    // so that Clear has something to remove.
    follower_op(f, static_cast<FollowerOp>(7), "", nullptr);
    EXPECT_TRUE(f.empty());
    follower_op(f, FollowerOp::Add, "LIA", nullptr);
    follower_op(f, FollowerOp::Clear, "", nullptr);
    EXPECT_TRUE(f.empty());
}

TEST_F(Q3E2004InventoryBanks, FollowerHitTest)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const b = bank("suiveurs.spr", false);
    // Icons 24 x 24 with a hole at (8, 8); follower i at (30 + 70 i, 30).
    std::vector<Follower> const f { { "A", 0, 1, false }, { "B", 2, 3, true }, { "C", 9, 1, true }, { "D", -1, 0, true } };
    EXPECT_EQ(follower_hit(f, &b, 31, 31), std::nullopt);  // disabled
    // Follower 1 starts at x = 30 + 70 = 100 and covers 100 to 123 across and 30 to 53 down. That
    // makes (123, 53) its last pixel and x = 124 the first one outside.
    EXPECT_EQ(follower_hit(f, &b, 101, 31), 1u);
    EXPECT_EQ(follower_hit(f, &b, 110, 40), std::nullopt); // the hole
    EXPECT_EQ(follower_hit(f, &b, 123, 53), 1u);
    EXPECT_EQ(follower_hit(f, &b, 124, 53), std::nullopt);
    EXPECT_EQ(follower_hit(f, &b, 171, 31), std::nullopt); // no sprite 9
    EXPECT_EQ(follower_hit(f, &b, 241, 31), std::nullopt); // a negative icon
    // Without a bank there are no icon shapes to test, so even the enabled follower is not hit.
    EXPECT_EQ(follower_hit(f, nullptr, 101, 31), std::nullopt);
}

TEST_F(Q3E2004InventoryBanks, FollowersDrawnInBothDepths)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (bool deep : { false, true }) {
        auto const b = bank("suiveurs.spr", deep);
        // Palette entries are narrowed to 16 bits for a 16-bit bank, so that they compare equal to
        // the pixels read back by `at`.
        auto const colour = [&](std::uint32_t i) { return deep ? b.palette()[i] : std::uint16_t(b.palette()[i]); };
        // Twice the same follower, 70 pixels apart; a disabled one shows its first sprite.
        std::vector<Follower> const f { { "A", 0, 1, true }, { "A", 0, 1, true }, { "B", 2, 3, false }, { "C", -1, -1, true } };
        std::vector<std::uint32_t> p32(640 * 480, 0);
        std::vector<std::uint16_t> p16(640 * 480, 0);
        auto const at = [&](int x, int y) -> std::uint32_t { return deep ? p32[std::size_t(y) * 640 + std::size_t(x)] : p16[std::size_t(y) * 640 + std::size_t(x)]; };
        if (deep)
            draw_followers(std::span(p32), 640, 480, f, &b);
        else
            draw_followers(std::span(p16), 640, 480, f, &b);
        // In these banks sprite n is filled with palette entry 30 + n. An enabled follower shows
        // its second icon, so icons 0 and 1 give entry 31. The disabled one with icons 2 and 3
        // shows sprite 2, entry 32.
        EXPECT_EQ(at(30, 30), colour(31)) << deep;
        EXPECT_EQ(at(100, 30), colour(31)) << deep;
        EXPECT_EQ(at(170, 30), colour(32)) << deep;
        // The fourth follower is enabled but its icon number is -1, so its place at x = 240 stays
        // empty.
        EXPECT_EQ(at(240, 30), 0u) << deep;
        EXPECT_EQ(at(40, 40), 0u) << deep; // the hole
        // A bank of the other depth draws nothing.
        auto const other = bank("suiveurs.spr", !deep);
        std::vector<std::uint32_t> q32(640 * 480, 0);
        std::vector<std::uint16_t> q16(640 * 480, 0);
        if (deep)
            draw_followers(std::span(q32), 640, 480, f, &other);
        else
            draw_followers(std::span(q16), 640, 480, f, &other);
        // Only one of the two buffers was passed to the drawing call. The other is still all zero,
        // so checking both covers either depth without a branch.
        EXPECT_TRUE(std::ranges::all_of(q32, [](auto v) { return v == 0; }) && std::ranges::all_of(q16, [](auto v) { return v == 0; }));
    }
}

TEST_F(Q3E2004InventoryBanks, BarDrawnWithoutTheHeldObject)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const items = bank("invent01.spr", true);
    auto const arrows = bank("fleche.SPR", true);
    // The last two banks are null, and the objects and arrows are still drawn without them.
    Banks const banks { &items, &arrows, nullptr, nullptr };
    std::vector<BarItem> bag;
    // Position i holds object 10 + i with sprite i % 7, so a held value of 12 means position 2.
    for (std::int32_t i = 0; i < 12; ++i)
        bag.push_back({ 10 + i, std::uint32_t(i % 7) });
    // Each call starts from a zeroed buffer, so a pixel from an earlier draw cannot hide a missing
    // arrow or object in the next one.
    auto const draw = [&](std::uint64_t width, std::uint64_t scroll, std::int32_t held) {
        std::vector<std::uint32_t> p(width * 600, 0);
        draw_bar(std::span(p), width, 600, banks, bag, scroll, 1.0f, held);
        return p;
    };
    // 800 wide: cells centred at (40 + 80 c, 555), the 32 x 32 sprites from (24 + 80 c, 539).
    auto p = draw(800, 1, 12);
    auto const at = [&](std::vector<std::uint32_t> const& v, std::uint64_t w, int x, int y) { return v[std::size_t(y) * w + std::size_t(x)]; };
    // With a scroll of 1, cell 0 shows position 1, and sprite n uses palette entry 70 + n, hence
    // 71. Held position 2 leaves cell 1 empty and the others do not close up, so cell 2 shows
    // position 3, entry 73.
    EXPECT_EQ(at(p, 800, 25, 540), items.palette()[71]); // bag entry 1 (sprite 1)
    EXPECT_EQ(at(p, 800, 105, 540), 0u);                 // entry 2 is held
    EXPECT_EQ(at(p, 800, 185, 540), items.palette()[73]);
    // Both arrows: the offset is above 0 and below 12 − 10.
    EXPECT_EQ(at(p, 800, 1, 491), arrows.palette()[90]);
    EXPECT_EQ(at(p, 800, 785, 491), arrows.palette()[91]);
    // A scroll of 2 is the limit for 12 objects in 10 cells, so the right arrow goes. At 0 the
    // left one goes.
    p = draw(800, 2, 0);
    EXPECT_EQ(at(p, 800, 785, 491), 0u);
    p = draw(800, 0, 0);
    EXPECT_EQ(at(p, 800, 1, 491), 0u);
    // 700 wide: no cells, no objects.
    p = draw(700, 0, 0);
    // Arrows may still appear at this width, so their two colours are left out of the count and
    // any other non-zero pixel would be an object.
    EXPECT_EQ(std::ranges::count_if(p, [&](auto v) { return v != 0 && v != arrows.palette()[90] && v != arrows.palette()[91]; }), 0);
}

} // namespace

} // namespace tidefall2004_inventory2004_test

// The bag bar: the entries of a world, the objects bank names, the records
// and pixels of a drawn bar at 800 and 1024 pixels in both depths and at
// its fade levels, the bar's geometry and the entry under the pointer, and
// the object label kept inside the frame.
#include "quelvara3_engine/inventory/bar.h"

#include "sprite_banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace inventory_bar_test {

namespace {

using namespace quelvara3_engine::inventory;
using inventory_test::ink;
using inventory_test::solid_bank;
using D = Aff::Drawing;

std::vector<BagEntry> bag_of(std::size_t n, std::int32_t world = 1)
{
    std::vector<BagEntry> out;
    for (std::size_t k = 0; k < n; ++k)
        out.push_back({ static_cast<std::int32_t>(k + 1), world, static_cast<std::uint8_t>(k % 2) });
    return out;
}

TEST(Bar, ShownEntriesAndBankNames)
{
    std::vector<BagEntry> const bag { { 4, 1, 0 }, { 5, 2, 1 }, { 6, 1, 2 }, { 7, 3, 0 } };
    EXPECT_EQ(shown(bag, 1), (std::vector<BagEntry> { { 4, 1, 0 }, { 6, 1, 2 } }));
    EXPECT_TRUE(shown(bag, 9).empty());
    std::pair<std::int32_t, std::string_view> const names[] = { { 1, "HoggarObjets.spr" }, { 2, "LDMObjets.spr" },
        { 3, "BagdadObjets.spr" }, { 4, "PaleoObjets.spr" }, { 5, "InterObjets.spr" }, { 6, "Objets.spr" }, { 0, "Objets.spr" },
        { -1, "Objets.spr" } };
    for (auto const& [world, name] : names)
        EXPECT_EQ(objects_bank_name(world), name) << world;
}

template<class P>
void check_bar_800(bool out32)
{
    auto const objects = solid_bank(out32, { std::pair { 20, 10 }, std::pair { 30, 16 } });
    auto const arrows = solid_bank(out32, { std::pair { 16, 8 }, std::pair { 16, 8 } });
    auto const interface = solid_bank(out32, { std::pair { 100, 20 } });
    BarBanks const banks { &interface, &objects, &arrows };
    auto const entries = bag_of(11);
    std::vector<P> pixels(800 * 600, P(0));
    auto const records = draw_items(std::span(pixels), 800, 600, banks, entries, 0, 1.0f, "HoggarObjets.spr");
    // Ten objects centred at x 40, 120, …, 760 on y 560, then the forward
    // arrow at x 784 (no back arrow at the first entry), then the bar.
    ASSERT_EQ(records.size(), 12u);
    for (std::size_t k = 0; k < 10; ++k) {
        auto const w = k % 2 ? 30 : 20;
        auto const h = k % 2 ? 16 : 10;
        EXPECT_EQ(records[k], (Aff { "HoggarObjets.spr", k % 2, std::int32_t(40 + 80 * k - w / 2), 560 - h / 2, 1.0f, D::Copied, 0 })) << k;
        // The bar picture is drawn over the fifth and sixth objects.
        auto const top = k == 4 || k == 5 ? ink(interface, 0) : ink(objects, k % 2);
        EXPECT_EQ(pixels[std::size_t(560) * 800 + 40 + 80 * k], P(top)) << k;
    }
    EXPECT_EQ(records[10], (Aff { "fleche.SPR", 1, 784, 490, 1.0f, D::Copied, 0 }));
    EXPECT_EQ(pixels[490 * 800 + 784], P(ink(arrows, 1)));
    EXPECT_EQ(records[11], (Aff { "Interface.spr", 0, 350, 551, 1.0f, D::Copied, 0 }));
    EXPECT_EQ(pixels[551 * 800 + 350], P(ink(interface, 0)));
    EXPECT_EQ(pixels[550 * 800 + 350], P(0));

    // Scrolled to the second entry: the back arrow comes, the forward one goes.
    auto const scrolled = draw_items(std::span(pixels), 800, 600, banks, entries, 1, 1.0f, "HoggarObjets.spr");
    ASSERT_EQ(scrolled.size(), 12u);
    EXPECT_EQ(scrolled[0].sprite, 1u);
    EXPECT_EQ(scrolled[10], (Aff { "fleche.SPR", 0, 0, 490, 1.0f, D::Copied, 0 }));
}

TEST(Bar, TenObjectsArrowsAndTheBarAt800In16And32Bits)
{
    check_bar_800<std::uint16_t>(false);
    check_bar_800<std::uint32_t>(true);
}

TEST(Bar, TwelveObjectsFrom74At1024)
{
    auto const objects = solid_bank(true, { std::pair { 20, 10 }, std::pair { 20, 10 } });
    std::vector<std::uint32_t> pixels(1024 * 768, 0);
    auto const records = draw_items(std::span(pixels), 1024, 768, BarBanks { nullptr, &objects, nullptr }, bag_of(20), 0, 1.0f, "o");
    ASSERT_EQ(records.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(records[k].x, std::int32_t(74 + 80 * k - 10)) << k;
    // Eight at 640.
    std::vector<std::uint32_t> small(640 * 480, 0);
    EXPECT_EQ(draw_items(std::span(small), 640, 480, BarBanks { nullptr, &objects, nullptr }, bag_of(20), 0, 1.0f, "o").size(), 8u);
}

TEST(Bar, FadeLevelsAndMissingSprites)
{
    auto const objects = solid_bank(false, { std::pair { 20, 10 }, std::nullopt });
    auto const arrows = solid_bank(false, { std::pair { 16, 8 }, std::pair { 16, 8 } });
    auto const interface = solid_bank(false, { std::pair { 100, 20 } });
    BarBanks const banks { &interface, &objects, &arrows };
    std::vector<std::uint16_t> pixels(800 * 600, 0);

    // Half faded: objects, arrow and bar blended at level 15; the entries of
    // sprite 1, which the bank lacks, keep their places empty.
    auto const half = draw_items(std::span(pixels), 800, 600, banks, bag_of(12), 1, 0.5f, "o");
    ASSERT_EQ(half.size(), 5u + 2u + 1u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(half[k].x, std::int32_t(40 + 80 * (2 * k + 1) - 10)) << k;
        EXPECT_EQ(half[k].drawing, D::Blended);
        EXPECT_EQ(half[k].level, 15);
    }
    EXPECT_EQ(half[7].bank, "Interface.spr");
    EXPECT_EQ(half[7].level, 15);

    // Faded out: only the arrows answer, drawing nothing.
    std::fill(pixels.begin(), pixels.end(), std::uint16_t(0));
    auto const out = draw_items(std::span(pixels), 800, 600, banks, bag_of(12), 1, 0.0f, "o");
    ASSERT_EQ(out.size(), 2u);
    for (auto const& r : out) {
        EXPECT_EQ(r.bank, "fleche.SPR");
        EXPECT_EQ(r.drawing, D::Nothing);
    }
    EXPECT_TRUE(std::ranges::all_of(pixels, [](std::uint16_t p) { return p == 0; }));
    // No banks, no entries: nothing at all.
    EXPECT_TRUE(draw_items(std::span(pixels), 800, 600, BarBanks {}, bag_of(3), 0, 1.0f, "o").empty());
    EXPECT_TRUE(draw_items(std::span(pixels), 800, 600, BarBanks { nullptr, &objects, nullptr }, bag_of(3), 5, 1.0f, "o").empty());
}

TEST(Bar, GeometryByEditionAndWidth)
{
    struct Case {
        bool edition2004;
        std::uint64_t width;
        BarGeometry bar;
    };
    Case const cases[] = { { false, 1024, { 34, 80, 12 } }, { false, 640, { 0, 80, 8 } }, { false, 800, { 0, 80, 10 } },
        { false, 1280, { 0, 80, 10 } }, { true, 1024, { 48, 84, 11 } }, { true, 800, { 0, 80, 10 } }, { true, 640, { 0, 80, 8 } },
        { true, 1280, { 0, 80, 0 } } };
    for (auto const& c : cases)
        EXPECT_EQ(bar_geometry(c.edition2004, c.width), c.bar) << c.edition2004 << " " << c.width;
}

TEST(Bar, EntryUnderThePointer)
{
    using O = std::optional<std::uint64_t>;
    struct Case {
        std::uint64_t width, height;
        std::int32_t x, y;
        std::uint64_t scroll, count;
        O entry;
    };
    Case const cases[] = {
        { 1024, 768, 34 + 80 * 3 + 5, 700, 2, 20, 5 }, // the fourth shown entry, scrolled by two
        { 1024, 768, 34, 700, 0, 20, O {} },           // on the left margin's edge
        { 1024, 768, 35, 700, 0, 20, 0 },
        { 1024, 768, 34 + 80 * 12, 700, 0, 20, O {} }, // past the twelve shown
        { 1024, 768, 34 + 80 * 12 - 1, 700, 0, 20, 11 },
        { 800, 600, 100, 523, 0, 3, 1 },
        { 800, 600, 100, 522, 0, 3, O {} },            // above the band
        { 800, 600, 250, 560, 0, 3, O {} },            // past the last entry
        { 800, 600, 0, 560, 0, 3, O {} },
        { 800, 600, 799, 599, 4, 14, 13 },
    };
    for (auto const& c : cases) {
        auto const bar = bar_geometry(false, c.width);
        EXPECT_EQ(entry_under(bar, c.x, c.y, c.height, c.scroll, c.count), c.entry) << c.x << "," << c.y;
    }
    EXPECT_TRUE(in_band(523, 600));
    EXPECT_FALSE(in_band(522, 600));
}

TEST(Bar, LabelMovedLeftIntoTheFrame)
{
    using quelvara3_engine::text::GdiFont;
    auto const* font = GdiFont::arial_charset(16, 0);
    ASSERT_NE(font, nullptr);
    std::string const text = "A small golden key";
    std::vector<std::uint8_t> const bytes(text.begin(), text.end());
    auto const right_end = [](auto const& lines) {
        std::int64_t r = 0;
        for (auto const& line : lines)
            r = std::max(r, std::accumulate(line.advances.begin(), line.advances.end(), std::int64_t(line.x)));
        return r;
    };
    // Near the right edge of a 640-wide frame the text ends at the edge.
    auto const label = label_aligned(*font, bytes, 600, 300, 640, 480, 0);
    EXPECT_EQ(label.first.left, 650);
    EXPECT_EQ(label.first.top, 280);
    EXPECT_EQ(label.first.bottom, 182);
    EXPECT_EQ(label.first.vertical, 1);
    ASSERT_FALSE(label.lines.empty());
    EXPECT_EQ(right_end(label.lines), 640);
    EXPECT_LT(label.box.left, 600);
    // In the middle it stays 50 pixels right of the pointer.
    auto const middle = label_aligned(*font, bytes, 100, 300, 640, 480, 0);
    ASSERT_FALSE(middle.lines.empty());
    EXPECT_EQ(middle.lines.front().x, 150);
    EXPECT_EQ(middle.box.left, 150);
    // An empty label is one empty line where the text would start.
    auto const empty = label_aligned(*font, {}, 100, 300, 640, 480, 0);
    EXPECT_EQ(empty.box.left, 150);
    EXPECT_EQ(right_end(empty.lines), empty.lines.empty() ? 0 : 150);
}

} // namespace

} // namespace inventory_bar_test

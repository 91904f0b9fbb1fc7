// The subject grid: where the icons go for one to sixteen subjects, their
// alpha, the pick of the game as sold (edges past the list, a counted
// grid's missing icon) and the pick of what is drawn, and the layouts of
// the editions and widths.
#include "quelvara3_engine/core/subjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace inventory_subjects_test {

namespace {

using namespace quelvara3_engine::subjects;

std::vector<Subject> numbered(std::int32_t n)
{
    std::vector<Subject> out;
    for (std::int32_t i = 0; i < n; ++i)
        out.push_back({ 10 + i, 0, 1 });
    return out;
}

SubjectTable table_of(std::uint32_t character, std::int32_t n)
{
    SubjectTable t;
    auto const list = numbered(n);
    for (std::size_t m = 0; m < list.size(); ++m)
        t.set_entry(character, static_cast<std::uint32_t>(m), list[m]);
    t.set_count(character, n);
    return t;
}

Layout as_sold(bool count_columns = false)
{
    Layout l;
    l.x0 = 450, l.y0 = 160, l.cell_w = l.cell_h = 64, l.count_columns = count_columns, l.pick_drawn = false;
    return l;
}

TEST(SubjectGrid, ColumnsOfFourKeepTheirBottomEdge)
{
    auto const layout = as_sold();
    auto const tops = [&](std::int32_t n) {
        std::vector<std::int32_t> out;
        for (auto const& c : layout.cells(numbered(n)))
            out.push_back(c.icon_y - 32);
        return out;
    };
    EXPECT_EQ(tops(3), (std::vector<std::int32_t> { 160, 224, 288 }));
    EXPECT_EQ(tops(1), (std::vector<std::int32_t> { 288 }));
    EXPECT_EQ(tops(4), (std::vector<std::int32_t> { 96, 160, 224, 288 }));

    auto const five = layout.cells(numbered(5));
    ASSERT_EQ(five.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(five[i].frame_x, 482) << i;
    EXPECT_EQ(five[4], (Cell { 546, 192, 14, 546, 192, 1.0f }));
    // Sixteen: four columns of four.
    auto const sixteen = layout.cells(numbered(16));
    EXPECT_EQ(sixteen[12].icon_x, 450 + 3 * 64 + 32);
    EXPECT_EQ(sixteen[15].icon_y, 160 + 3 * 64 + 32);
}

TEST(SubjectGrid, FrameRowUsesTheCellWidth)
{
    Layout l = as_sold();
    l.cell_w = 80, l.cell_h = 40;
    auto const cells = l.cells(numbered(3));
    EXPECT_EQ(cells[0].frame_y, 160 + 40);
    EXPECT_EQ(cells[0].icon_y, 160 + 20);
}

TEST(SubjectGrid, SubjectNotOfferedIsHalfTransparent)
{
    std::vector<Subject> const list { { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 0 } };
    auto const cells = as_sold().cells(list);
    EXPECT_EQ(cells[0].alpha, 1.0f);
    EXPECT_EQ(cells[1].alpha, 0.5f);
    EXPECT_EQ(cells[2].alpha, 0.5f);
}

TEST(SubjectGrid, PicksAsSoldAndAsDrawn)
{
    struct Case {
        std::int32_t n;
        bool count_columns;
        std::int32_t x, y;
        std::int32_t as_sold;
        std::int32_t as_drawn;
    };
    Case const cases[] = {
        { 3, false, 450, 160, 10, 10 },
        { 3, false, 513, 351, 12, 12 },
        { 3, false, 449, 200, kNone, kNone },
        { 3, false, 514, 200, 0, kNone },  // the right edge picks the column past the list
        { 3, false, 480, 352, 0, kNone },  // the bottom edge the row past it
        { 3, false, 515, 200, kNone, kNone },
        { 5, false, 546, 170, 14, 14 },
        { 5, false, 546, 250, 0, kNone },  // the second column's empty rows
        { 9, true, 450 + 2 * 64 + 5, 170, kNone, 18 }, // the ninth icon, in the third column
        { 9, true, 450 + 64 + 5, 170, 14, 14 },
        { 13, false, 450, 170, 10, 10 },   // a grid of no columns passes only x = x0
        { 13, false, 451, 170, kNone, 10 },
        { 13, false, 450 + 3 * 64 + 1, 170, kNone, 22 },
        { 0, false, 450, 352, 0, kNone },
    };
    for (auto const& c : cases) {
        auto const table = table_of(7, c.n);
        Layout l = as_sold(c.count_columns);
        EXPECT_EQ(l.pick(table, 7, c.x, c.y), c.as_sold) << c.n << " at " << c.x << "," << c.y;
        l.pick_drawn = true;
        EXPECT_EQ(l.pick(table, 7, c.x, c.y), c.as_drawn) << c.n << " at " << c.x << "," << c.y;
    }
    // A character out of range has no subjects; a layout of no size picks nothing.
    // (Without subjects the grid is one empty row at the bottom edge.)
    EXPECT_EQ(as_sold().pick(table_of(7, 3), 300, 450, 352), 0);
    EXPECT_EQ(as_sold().pick(table_of(7, 3), 300, 450, 300), kNone);
    Layout none = as_sold();
    none.cell_w = 0;
    EXPECT_EQ(none.pick(table_of(7, 3), 7, 450, 300), kNone);
}

TEST(SubjectGrid, LayoutsByEditionAndWidth)
{
    struct Case {
        bool edition2004;
        std::uint64_t width;
        std::uint8_t variant;
        std::int32_t x0, y0, cell;
        std::uint32_t frame;
        bool count_columns;
    };
    Case const cases[] = {
        { false, 800, 0, 560, 200, 80, 42, true },
        { false, 1024, 2, 720, 256, 100, 43, false },
        { false, 640, 0, 450, 160, 64, 41, true },
        { false, 1280, 4, 450, 160, 64, 41, false },
        { true, 640, 0, 450, 160, 64, 30, false },
        { true, 1024, 0, 720, 256, 64, 30, false },
        { true, 800, 0, 560, 200, 80, 30, false },
        { true, 700, 0, 450, 160, 64, 0, false },
    };
    for (auto const& c : cases) {
        auto const l = Layout::for_view(c.edition2004, c.width, c.variant);
        EXPECT_EQ(l.x0, c.x0) << c.width;
        EXPECT_EQ(l.y0, c.y0) << c.width;
        EXPECT_EQ(l.cell_w, c.cell) << c.width;
        EXPECT_EQ(l.cell_h, c.cell) << c.width;
        EXPECT_EQ(l.frame_sprite, c.frame) << c.width;
        EXPECT_EQ(l.count_columns, c.count_columns) << c.width;
    }
}

} // namespace

} // namespace inventory_subjects_test

// Tests of the lasting menu-record table and the engine's access to it.
#include "engine_fixture.h"

#include "quelvara_data/exe.h"

namespace ui_layout_test {

using namespace engine_fixture;
using quelvara_engine::ui::MenuRecordTable;
using quelvara_engine::ui::pack_menu_record;

// A record holds four 16-bit fields with the first argument lowest, so the 1 lands in bits 0-15
// and the 4 in bits 48-63. The second check fills the lowest field and sets bit 63, which must
// neither spill into a neighbour nor extend a sign.
TEST(MenuRecordTable, PackedRecords)
{
    EXPECT_EQ(pack_menu_record(1, 2, 3, 4), 0x0004000300020001ull);
    EXPECT_EQ(pack_menu_record(0xFFFF, 0, 0, 0x8000), 0x800000000000FFFFull);
}

TEST(MenuRecordTable, RowsRecordsAndGrowth)
{
    struct Case {
        char const* what;
        std::size_t menu;
        std::size_t index;
        // Equals menu * 17 + 1 + index * 8, the 1 skipping the row's count byte: menu 3, index 1
        // gives 51 + 1 + 8 = 60. Index 2 gives 68, the start of row 4, so that write covers row
        // 4's count and part of its first record.
        std::size_t first_byte; // where the record's least significant byte lies
        std::size_t size_after;
    };
    // Rows of 1 + 8 x 2 = 17 bytes: 255 bytes in all.
    Case const cases[] = {
        { "first record of menu 0", 0, 0, 1, 255 },
        { "second record of menu 3", 3, 1, 3 * 17 + 9, 255 },
        { "a third record runs into the next row", 3, 2, 3 * 17 + 17, 255 },
        { "the last row's second record", 14, 1, 14 * 17 + 9, 255 },
        { "past the end the bytes grow", 14, 2, 14 * 17 + 17, 14 * 17 + 17 + 8 },
    };
    for (auto const& c : cases) {
        MenuRecordTable table(17);
        EXPECT_EQ(table.bytes().size(), 255u);
        // Packs to 0x0807060504030201, so byte i counted from the low end holds i + 1 and the loop
        // below proves the little-endian layout.
        std::uint64_t const r = pack_menu_record(0x0201, 0x0403, 0x0605, 0x0807);
        table.set_record(c.menu, c.index, r);
        EXPECT_EQ(table.bytes().size(), c.size_after) << c.what;
        EXPECT_EQ(table.record(c.menu, c.index), r) << c.what;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(table.bytes()[c.first_byte + i], i + 1) << c.what;
    }
    MenuRecordTable table(17);
    EXPECT_EQ(table.record(14, 40), 0u); // far beyond: reads 0
    table.set_count(2, 5);
    EXPECT_EQ(table.count(2), 5);
    EXPECT_EQ(table.bytes()[34], 5);
    // Row 20 would start at byte 340, past the 255 held, so its count reads 0 just as a far record
    // does.
    EXPECT_EQ(table.count(20), 0);
}

TEST(MenuRecordTable, RecordsPerMenuOfTheBuilds)
{
    struct Case {
        char const* id;
        std::uint8_t records;
    };
    Case const cases[] = {
        { "quelvara-cd-en-687104", 20 },
        { "quelvara-cd-en-688128", 16 },
        { "quelvara-cd-fr-688640", 16 },
        { "quelvara-dvd-ja-696832", 20 },
    };
    for (auto const& c : cases) {
        auto const* row = quelvara_data::BuildTable::shipped().find(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(facts_of(*row).menu_records, c.records) << c.id;
        // The build's facts must agree with setting 31 of its row, so moving that setting in the
        // table breaks this line.
        EXPECT_EQ(facts_of(*row).menu_records, row->setting(31)) << c.id;
    }
}

TEST(MenuRecordTable, EngineTableFollowsTheSwitchAndTheBuild)
{
    BuildFacts build;
    build.menu_records = 16;
    Fixture f(synthetic_game(build));
    EXPECT_EQ(f.engine.menu_table(), nullptr); // fix_menu_records is on by default
    f.sys->enhancements.fixes.set(BugFix::MenuRecords, false);
    auto* table = f.engine.menu_table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->row_width(), 1u + 8 * 16);
    EXPECT_EQ(table->bytes().size(), 15u * 129);
    table->set_record(1, 0, 42);
    // The same table lasts while the switch stays off.
    EXPECT_EQ(f.engine.menu_table()->record(1, 0), 42u);
    // Turning the fix on hides the table without discarding it: the 42 written before is still
    // there once the fix is off again.
    f.sys->enhancements.fixes.set(BugFix::MenuRecords, true);
    EXPECT_EQ(f.engine.menu_table(), nullptr);
    f.sys->enhancements.fixes.set(BugFix::MenuRecords, false);
    EXPECT_EQ(f.engine.menu_table()->record(1, 0), 42u);
}

} // namespace ui_layout_test

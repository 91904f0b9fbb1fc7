// Identifying generated game-1 executables and reading their tables;
// damaged and lying PE headers.
#include "quelvara_data/exe.h"
#include "quelvara_formats/pe.h"

#include "g1_fixture.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <ctime>

namespace exe_tests_file {

using namespace quelvara_data;

namespace {

// Turns an address in the program into a file offset through the build's layout. The result is
// dereferenced unchecked, so the address must be one that the layout maps.
std::uint64_t offset(Build const& b, std::uint32_t address) { return *b.layout.offset_of(address); }

} // namespace

TEST(Exe, GeneratedProgramIsItsBuild)
{
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104");
    ASSERT_EQ(image.size(), 687104u);
    // The result is a pointer, null when no row matches, so it is asserted before use.
    Build const* b = build_of(image);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->number, 7);
    EXPECT_EQ(quelvara_formats::pe::timestamp(image), 0x33f1cca6u);
}

TEST(Exe, ObjdumpReadsTheTimeStamp)
{
    QUELVARA_REQUIRE_TOOL("objdump");
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-fr-688640");
    quelvara_testing::write_file(dir / "q.exe", image);
    // With TZ=UTC0 objdump prints the stamp in UTC, matching gmtime_r below; a local zone would
    // shift the expected text.
    auto r = quelvara_testing::run("TZ=UTC0 objdump -p " + quelvara_testing::shell_quote((dir / "q.exe").string()));
    ASSERT_EQ(r.exit_code, 0);
    std::time_t t = *quelvara_formats::pe::timestamp(image);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char text[64];
    // %e pads a one-digit day with a space, where %d would write a zero and miss objdump's text.
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    EXPECT_NE(r.out.find(std::string("Time/Date\t\t") + text), std::string::npos) << r.out.substr(0, 400) << "\nwanted " << text;
    EXPECT_EQ(build_of(image)->number, 10);
}

TEST(Exe, TablesAtTheBuildsAddresses)
{
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-714240", "--menu-word '#Nouveau' --second-word JOUEUR --names ONE,D_but,FIN,after");
    // The second text gets a Latin-1 letter: slot texts lie 32 bytes apart.
    Build const& row = *build_of(image);
    // Slots are 4 bytes each and start 68 bytes into the list, so the second is at 72. It holds an
    // address, not an offset, hence the second conversion.
    auto second = offset(row, *quelvara_base::read_u32le(image, offset(row, row.layout.name_list) + 72));
    ASSERT_EQ(image[second + 1], '_');
    // One byte replaces another, so nothing moves. Latin-1 0xE9 becomes C3 A9 in UTF-8; the
    // expected literal below is split because the b of "but" would be read as another hex digit.
    image[second + 1] = 0xE9;
    auto t = ExeTables::read(image);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->build.number, 1);
    EXPECT_EQ(t->first_menu_word, "#Nouveau");
    EXPECT_EQ(t->second_menu_word, "JOUEUR");
    EXPECT_EQ(t->numbers1, (std::vector<std::int32_t> { 1, 2, 3, 500 }));
    EXPECT_EQ(t->numbers2, (std::vector<std::int32_t> { 7, -8 }));
    ASSERT_EQ(t->music_names.size(), 31u);
    EXPECT_EQ(t->music_names[0], "MUSIC00.APC");
    EXPECT_EQ(t->music_names[30], "MUSIC30.APC");
    // The name list stops at "FIN" as at "fin"; Latin-1 bytes become UTF-8.
    EXPECT_EQ(t->name_list, (std::vector<std::string> { "ONE", "D\xc3\xa9" "but" }));
    // The block is expected as raw bytes, identical to the image at the layout's address.
    auto block = offset(t->build, t->build.layout.block);
    EXPECT_TRUE(std::equal(t->block.begin(), t->block.end(), image.begin() + block));
    EXPECT_TRUE(t->extra_a.empty());
}

TEST(Exe, CopyWordAndExtraBlocks)
{
    quelvara_testing::TempDir dir;
    // A different second word is generated on purpose: reading FIRST for both shows that the
    // second comes from the first and not from its own text.
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-zh-tw-696832", "--menu-word FIRST --second-word SECOND");
    auto t = ExeTables::read(image);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->build.number, 14);
    EXPECT_EQ(t->second_menu_word, "FIRST"); // copy word set
    // The sizes are asserted first because index 73, the last of 74, is read below.
    ASSERT_EQ(t->extra_a.size(), 74u);
    ASSERT_EQ(t->extra_b.size(), 74u);
    EXPECT_EQ(t->extra_a[0], 0xA0);
    EXPECT_EQ(t->extra_b[73], 0x40 + 73);
}

TEST(Exe, NameListStopsAtPointersOutsideTheRange)
{
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104", "--names A,B,C");
    Build const& b = *build_of(image);
    // Point the second slot below the range.
    auto slot = offset(b, b.layout.name_list) + 68 + 4;
    // Clears bits 16 to 23 of the little-endian address, so that 0x00451234, say, would become
    // 0x00001234. The third slot stays intact, yet C must not appear: reading ends at the first
    // bad pointer.
    image[slot + 2] = 0x00;
    auto t = ExeTables::read(image);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name_list, std::vector<std::string> { "A" });
}

TEST(Exe, NameListOfTwoHundredAtMost)
{
    // Every slot pointing at one text: the list ends after 200 entries.
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104", "--names X");
    Build const& b = *build_of(image);
    auto first = offset(b, b.layout.name_list) + 68;
    // Fills slots 1 to 299 from slot 0, giving 300 usable pointers, so only the limit of 200 can
    // end the list.
    for (std::size_t i = 1; i < 300; ++i)
        std::copy_n(image.begin() + first, 4, image.begin() + first + 4 * i);
    auto t = ExeTables::read(image);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name_list.size(), 200u);
}

TEST(Exe, MarkersTellRows16And24Apart)
{
    quelvara_testing::TempDir dir;
    auto dvd = g1_fixture::exe(dir.path(), "quelvara-dvd-en-695296");
    ASSERT_TRUE(build_of(dvd));
    EXPECT_EQ(build_of(dvd)->number, 16);
    auto gilded = g1_fixture::exe(dir.path(), "quelvara-pe-2018-695296");
    ASSERT_TRUE(build_of(gilded));
    EXPECT_EQ(build_of(gilded)->number, 24);
    // Another byte after row 16's marker instead of its NUL: neither.
    Build const& b = *build_of(dvd);
    // This is the byte just after the marker's text. The marker itself stays whole, so the refusal
    // shows that its end is checked too.
    dvd[offset(b, b.marker_address) + b.marker.size()] = 'x';
    EXPECT_FALSE(build_of(dvd));
    EXPECT_FALSE(ExeTables::read(dvd));
}

TEST(Exe, UnknownSizeOrTimeStamp)
{
    quelvara_testing::TempDir dir;
    // Size and time stamp are each changed alone: here the size still fits, further down the time
    // stamp does.
    auto other_time = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104", "--timestamp 0x12345678");
    EXPECT_FALSE(build_of(other_time));
    // The header can still be read, so the refusal above is due to the unknown stamp and not to
    // damage.
    EXPECT_EQ(quelvara_formats::pe::timestamp(other_time), 0x12345678u);
    auto longer = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104");
    longer.push_back(0);
    EXPECT_FALSE(build_of(longer));
}

TEST(Exe, TestRowsThroughTheTable)
{
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104", "--timestamp 0x5eadbeef");
    BuildTable table = BuildTable::shipped();
    // A copy of the shipped row, so size and layout carry over and only the number, id and time
    // stamp differ. The stamp must equal the one the image was generated with.
    Build row = *table.find("quelvara-cd-en-687104");
    row.number = 26;
    row.id = "quelvara-cd-test-687104";
    row.timestamp = 0x5eadbeef;
    table.add(row);
    // The added row is found only because this table is passed in.
    auto t = ExeTables::read(image, table);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->build.id, "quelvara-cd-test-687104");
    EXPECT_EQ(t->first_menu_word, "NEW");
}

TEST(Exe, DamagedHeaders)
{
    quelvara_testing::TempDir dir;
    auto good = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104");
    struct Case {
        char const* what;
        std::vector<std::uint8_t> image;
    };
    // Each case changes its own copy of the good program, so damage never adds up.
    auto with = [&](auto change) {
        auto copy = good;
        change(copy);
        return copy;
    };
    // The PE offset is the four bytes at 60, so 63 bytes cut it short. The time stamp ends 12
    // bytes into the PE header: 4 of signature, 2 of machine, 2 of section count and 4 of stamp.
    // An offset of size - 11 leaves 11 bytes, one too few.
    Case const cases[] = {
        { "empty", {} },
        { "63 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 63) },
        { "no MZ", with([](auto& i) { i[0] = 'Z'; }) },
        { "PE offset past the end", with([](auto& i) { i[60] = 0xFF; i[61] = 0xFF; i[62] = 0xFF; i[63] = 0xFF; }) },
        { "PE offset 12 bytes short", with([&](auto& i) { auto n = std::uint32_t(i.size() - 11); std::memcpy(&i[60], &n, 4); }) },
        { "no PE signature", with([](auto& i) { i[0x80 + 2] = 'x'; }) },
    };
    for (auto const& c : cases) {
        EXPECT_FALSE(quelvara_formats::pe::timestamp(c.image)) << c.what;
        EXPECT_FALSE(build_of(c.image)) << c.what;
        EXPECT_FALSE(ExeTables::read(c.image)) << c.what;
    }
}

TEST(Exe, ReadersStopAtTheImageEnd)
{
    std::vector<std::uint8_t> image { 'a', 'b', 'c' };
    // Text ends at a NUL, the length limit or the image's end, whichever comes first; a start past
    // the end gives an empty string.
    EXPECT_EQ(cstr(image, 1, 32), "bc");
    EXPECT_EQ(cstr(image, 5, 32), "");
    EXPECT_EQ(cstr(image, 0, 2), "ab");
    // Ten bytes hold two whole numbers; the two bytes left over are dropped.
    std::vector<std::uint8_t> list { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0 };
    EXPECT_EQ(i32_list(list, 0), (std::vector<std::int32_t> { 1, 2 }));
    // A hundred zeros give 64 entries: zero doesn't end a list, the limit does.
    std::vector<std::uint8_t> many(4 * 100, 0);
    EXPECT_EQ(i32_list(many, 0).size(), 64u);
    // There are 31 names even when the image runs out. The first takes all three bytes, and the
    // later ones start past the end and stay empty.
    auto names = music_names(image, 0);
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names[0], "abc");
    EXPECT_EQ(names[1], "");
}

} // namespace exe_tests_file

// The shipped build rows, read back through the table and compared with a
// second transcription kept here as text.
#include "quelvara_data/exe.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace exe_builds_tests_file {

using namespace quelvara_data;

namespace {

// Cells are the row label, id, file size, timestamp, year, month, language code, and the marker
// with its address. A dash stands for an empty month or marker. The label is the build's number,
// except for Czech, whose number is 0 and which row_of finds by its id. The raw literal keeps the
// backslashes of the markers as they stand.
constexpr char kIdentification[] = R"(
| 1 | quelvara-cd-en-714240 | 714240 | 0x3b8275d6 | 2001 | - | 0 | - |
| 2 | quelvara-shelfmark-714752 | 714752 | 0x385a4dc6 | 1999 | - | 0 | - |
| 3 | quelvara-patch-fr-714240 | 714240 | 0x385a4dc6 | 1999 | - | 0 | - |
| 4 | quelvara-cd-en-688128 | 688128 | 0x33886fd1 | 1997 | May | 0 | - |
| 5 | quelvara-cd-fr-687104 | 687104 | 0x33ef1516 | 1997 | August | 0 | - |
| 6 | quelvara-cd-de-687104 | 687104 | 0x33f83e81 | 1997 | August | 0 | - |
| 7 | quelvara-cd-en-687104 | 687104 | 0x33f1cca6 | 1997 | August | 0 | - |
| 8 | quelvara-cd-es-687104 | 687104 | 0x340551c4 | 1997 | August | 0 | - |
| 9 | quelvara-cd-it-687104 | 687104 | 0x33e08f0f | 1997 | July | 0 | - |
| 10 | quelvara-cd-fr-688640 | 688640 | 0x33818054 | 1997 | May | 1 | - |
| 11 | quelvara-cd-nl-688128 | 688128 | 0x3396af27 | 1997 | June | 1 | - |
| 12 | quelvara-cd-sv-688128 | 688128 | 0x339e656f | 1997 | June | 1 | - |
| 13 | quelvara-cd-de-693248 | 693248 | 0x338589b0 | 1997 | May | 1 | - |
| 14 | quelvara-cd-zh-tw-696832 | 696832 | 0x35af1f09 | 1998 | - | 3 | - |
| 15 | quelvara-cd-zh-cn-692736 | 692736 | 0x36f11f20 | 1999 | - | 4 | - |
| 16 | quelvara-dvd-en-695296 | 695296 | 0x354484bc | 1998 | - | 0 | \face_a\ubb_vue\ at 0x4abc78 |
| 17 | quelvara-dvd-fr-695296 | 695296 | 0x35448427 | 1998 | - | 0 | \face_a\ubb_vue\ at 0x4abc78 |
| 18 | quelvara-dvd-de-695296 | 695296 | 0x35448546 | 1998 | - | 0 | \face_a\ubb_vue\ at 0x4abc78 |
| 19 | quelvara-dvd-nl-695808 | 695808 | 0x354486f7 | 1998 | - | 0 | \face_a\ubb_vue\ at 0x4abc78 |
| 20 | quelvara-dvd-es-695296 | 695296 | 0x354488d7 | 1998 | - | 0 | \face_b\ubb_vue\ at 0x4abc78 |
| 21 | quelvara-dvd-it-695296 | 695296 | 0x3544882d | 1998 | - | 0 | \face_b\ubb_vue\ at 0x4abc78 |
| 22 | quelvara-dvd-sv-695808 | 695808 | 0x3544878c | 1998 | - | 0 | \face_b\ubb_vue\ at 0x4abc78 |
| 23 | quelvara-dvd-ja-696832 | 696832 | 0x35448976 | 1998 | - | 5 | \face_b\ubb_vue\ at 0x4abd28 |
| 24 | quelvara-pe-2018-695296 | 695296 | 0x354484bc | 1998 | - | 0 | ubb_vue\ at 0x4abc78 |
| 25 | quelvara-cd-pt-692736 | 692736 | 0x348bc1a4 | 1997 | December | 0 | - |
| Czech | quelvara-cd-cs-714240 | 714240 | 0x385a4dc6 | 1999 | - | 2 | - |
)";

// The first cell may name several builds that share one layout. The ten hex cells after it follow
// the order in which ExeLayout takes its values, so a change to that order has to be made here as
// well.
constexpr char kAddresses[] = R"(
| 1 | 0x90000 | 0x71200 | 0x495eec | 0x4961e0 | 0x496570 | 0x4967b0 | 0x496884 | 0x4966fc | 0x4b0000 | 0x4d0000 |
| 2, 3, Czech | 0x90000 | 0x71200 | 0x495eec | 0x4961e0 | 0x496570 | 0x4967b4 | 0x496888 | 0x496700 | 0x4b0000 | 0x4d0000 |
| 4 | 0x80000 | 0x6c400 | 0x485eec | 0x4861d0 | 0x48654a | 0x486788 | 0x48685c | 0x4866d5 | 0x4a0000 | 0x4b0000 |
| 5 | 0x80000 | 0x6ba00 | 0x485eec | 0x4861cc | 0x486546 | 0x486788 | 0x48685c | 0x4866d5 | 0x4a0000 | 0x4b0000 |
| 6, 8 | 0x80000 | 0x6ba00 | 0x485eec | 0x4861cc | 0x486546 | 0x486788 | 0x48685c | 0x4866d4 | 0x4a0000 | 0x4b0000 |
| 7 | 0x80000 | 0x6ba00 | 0x485eec | 0x4861cc | 0x486546 | 0x486784 | 0x486858 | 0x4866d1 | 0x4a0000 | 0x4b0000 |
| 9 | 0x80000 | 0x6ba00 | 0x485eec | 0x4861cc | 0x486546 | 0x486788 | 0x48685c | 0x4866d6 | 0x4a0000 | 0x4b0000 |
| 10 | 0x80000 | 0x6c600 | 0x485eec | 0x4861d0 | 0x48654a | 0x48678c | 0x486860 | 0x4866d9 | 0x4a0000 | 0x4b0000 |
| 11 | 0x80000 | 0x6c400 | 0x485eec | 0x4861d0 | 0x48654a | 0x48678c | 0x486860 | 0x4866d8 | 0x4a0000 | 0x4b0000 |
| 12 | 0x80000 | 0x6c400 | 0x485eec | 0x4861d0 | 0x48654a | 0x486788 | 0x48685c | 0x4866d5 | 0x4a0000 | 0x4b0000 |
| 13 | 0x80000 | 0x6d200 | 0x485eec | 0x4861d0 | 0x48654a | 0x48678c | 0x486860 | 0x4866d8 | 0x4a0000 | 0x4b0000 |
| 14 | 0x80000 | 0x6dc00 | 0x485eec | 0x4861dc | 0x4865a8 | 0x48688c | 0x486960 | 0x4867d8 | 0x4a0000 | 0x4b0000 |
| 15 | 0x80000 | 0x6ce00 | 0x485eec | 0x4861dc | 0x4865a8 | 0x48688c | 0x486960 | 0x4867d8 | 0x4a0000 | 0x4b0000 |
| 16, 24 | 0x80000 | 0x6d600 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867a8 | 0x48687c | 0x4866f4 | 0x4a0000 | 0x4b0000 |
| 17 | 0x80000 | 0x6d600 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867ac | 0x486880 | 0x4866f8 | 0x4a0000 | 0x4b0000 |
| 18, 20 | 0x80000 | 0x6d600 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867a8 | 0x48687c | 0x4866f7 | 0x4a0000 | 0x4b0000 |
| 19 | 0x80000 | 0x6d800 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867a8 | 0x48687c | 0x4866f7 | 0x4a0000 | 0x4b0000 |
| 21 | 0x80000 | 0x6d600 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867ac | 0x486880 | 0x4866f9 | 0x4a0000 | 0x4b0000 |
| 22 | 0x80000 | 0x6d800 | 0x485eec | 0x4861d8 | 0x486568 | 0x4867a8 | 0x48687c | 0x4866f4 | 0x4a0000 | 0x4b0000 |
| 23 | 0x80000 | 0x6dc00 | 0x485eec | 0x4861d8 | 0x486590 | 0x486864 | 0x486938 | 0x4867b0 | 0x4a0000 | 0x4b0000 |
| 25 | 0x80000 | 0x6ce00 | 0x485eec | 0x4861dc | 0x48656c | 0x4868c4 | 0x486998 | 0x48677e | 0x4a0000 | 0x4b0000 |
)";

// Cells are the labels, number_a, number_b, copy_word, settings 1 to 27 as one run of digits,
// settings 28 to 32 as decimal numbers, and players_letter. One digit per setting means that the
// first 27 can be written here only while they stay between 0 and 9.
constexpr char kSettings[] = R"(
| 1 | 3 | 200 | 0 | 110010010111000100000001000 | 2 | 0 | 22 | 20 | 14 | U |
| 2, 3, Czech | 3 | 200 | 0 | 001010010111000100000001000 | 2 | 0 | 22 | 20 | 14 | U |
| 4, 13 | 5 | 75 | 1 | 000101101000110101000000000 | 1 | 0 | 22 | 16 | 14 | U |
| 5, 6 | 3 | 200 | 1 | 001001000001000100000000000 | 1 | 0 | 22 | 20 | 14 | U |
| 7 | 3 | 200 | 1 | 111001000001000100000000000 | 1 | 0 | 22 | 20 | 14 | U |
| 8 | 3 | 200 | 1 | 001001000101000100000000000 | 1 | 0 | 22 | 20 | 14 | U |
| 9 | 3 | 200 | 1 | 001001000001000100001000000 | 1 | 0 | 16 | 20 | 14 | U |
| 10 | 5 | 75 | 1 | 000101101000111001000000000 | 1 | 5 | 22 | 16 | 14 | U |
| 11 | 5 | 75 | 1 | 000101001000110111000000000 | 1 | 0 | 22 | 20 | 14 | U |
| 12 | 5 | 75 | 1 | 000101001001110101110000000 | 1 | 0 | 22 | 20 | 14 | U |
| 14 | 3 | 200 | 1 | 001010000111000100000111001 | 1 | 0 | 22 | 20 | 18 | f |
| 15 | 3 | 200 | 1 | 001010000111000100000111002 | 1 | 0 | 22 | 20 | 18 | f |
| 16, 17, 18, 20, 24 | 3 | 200 | 0 | 001010000111000100000001000 | 1 | 0 | 22 | 20 | 14 | U |
| 19 | 3 | 200 | 0 | 001010000111000110000001100 | 1 | 0 | 22 | 20 | 14 | U |
| 21 | 3 | 200 | 0 | 001010000111000100000001000 | 1 | 0 | 16 | 20 | 14 | U |
| 22 | 3 | 200 | 0 | 001010000111000100010001100 | 1 | 0 | 22 | 20 | 14 | U |
| 23 | 3 | 200 | 0 | 001010000111000100000001013 | 1 | 0 | 22 | 20 | 18 | U |
| 25 | 3 | 200 | 1 | 001011000111000100000001000 | 1 | 0 | 22 | 20 | 14 | f |
)";

// Cuts each line at its bars and trims the spaces around each cell. For "| 1 | a |" the search
// starts at 1 and finds the bar at 4, giving "1", then starts at 5 and finds the bar at 8, giving
// "a"; from 9 there is no bar left and the row ends. A row therefore needs its closing bar, or its
// last cell is dropped.
std::vector<std::vector<std::string>> cells(std::string_view table)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in { std::string(table) };
    std::string line;
    while (std::getline(in, line)) {
        // Each table literal opens with a line break, so its first line is empty. Kept as a row,
        // it would fail the cell counts that the tests assert.
        if (line.empty())
            continue;
        std::vector<std::string> row;
        // Starts past the leading bar, which would otherwise yield an empty first cell and shift
        // the others by one.
        std::size_t start = 1;
        while (true) {
            auto end = line.find('|', start);
            if (end == std::string::npos)
                break;
            auto cell = line.substr(start, end - start);
            auto a = cell.find_first_not_of(' ');
            auto b = cell.find_last_not_of(' ');
            // A cell of nothing but spaces has no first character to cut from, and substr would
            // throw on npos, so it becomes an empty string.
            row.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
            start = end + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// Splits a label cell at its commas, so "2, 3, Czech" gives "2", "3" and "Czech". Only leading
// spaces are cut, which is enough because cells has already trimmed the end of the whole cell.
// Each part must hold something besides spaces, since substr throws on npos.
std::vector<std::string> labels(std::string const& cell)
{
    std::vector<std::string> out;
    std::istringstream in(cell);
    std::string part;
    while (std::getline(in, part, ',')) {
        auto a = part.find_first_not_of(' ');
        out.push_back(part.substr(a));
    }
    return out;
}

// Finds the shipped row that a text label names. An unknown number throws, as does a label that
// stoul cannot read, so a mistyped label fails the test instead of being passed over.
Build const& row_of(std::string const& label)
{
    auto const& table = BuildTable::shipped();
    if (label == "Czech")
        return *table.find(kCzechBuildId);
    unsigned number = std::stoul(label);
    for (auto const& b : table.rows()) {
        if (b.number == number)
            return b;
    }
    throw std::runtime_error("no row " + label);
}

// With base 16, stoul accepts the 0x prefix used in the tables.
std::uint32_t hex(std::string const& s) { return static_cast<std::uint32_t>(std::stoul(s, nullptr, 16)); }

} // namespace

// Builds 1 to 25 stand in order of number, so build n is at index n - 1, and the Czech build with
// number 0 comes last. The size is asserted first because the checks after it index up to 25.
TEST(BuildTable, SearchOrderAndCount)
{
    auto rows = BuildTable::shipped().rows();
    ASSERT_EQ(rows.size(), 26u);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(rows[i].number, i + 1);
    EXPECT_EQ(rows[25].id, kCzechBuildId);
    EXPECT_EQ(rows[25].number, 0);
}

TEST(BuildTable, Identification)
{
    for (auto const& c : cells(kIdentification)) {
        ASSERT_EQ(c.size(), 8u);
        Build const& b = row_of(c[0]);
        // Adds the label to each failure message below, since the line number alone would not tell
        // which row was wrong.
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(b.id, c[1]);
        EXPECT_EQ(b.exe_size, std::stoull(c[2]));
        EXPECT_EQ(b.timestamp, hex(c[3]));
        EXPECT_EQ(b.year, std::stoul(c[4]));
        EXPECT_EQ(b.month, c[5] == "-" ? "" : c[5]);
        EXPECT_EQ(b.language_code, std::stoul(c[6]));
        if (c[7] == "-") {
            EXPECT_EQ(b.marker, "");
        } else {
            auto at = c[7].find(" at ");
            EXPECT_EQ(b.marker, c[7].substr(0, at));
            EXPECT_EQ(b.marker_address, hex(c[7].substr(at + 4)));
        }
    }
}

TEST(BuildTable, Addresses)
{
    // Counts the labels looked up, so that a build dropped from the text lowers the total and
    // fails the check after the loop.
    std::size_t seen = 0;
    for (auto const& c : cells(kAddresses)) {
        ASSERT_EQ(c.size(), 11u);
        for (auto const& label : labels(c[0])) {
            SCOPED_TRACE(label);
            ExeLayout const& l = row_of(label).layout;
            ExeLayout want { hex(c[1]), hex(c[2]), hex(c[3]), hex(c[4]), hex(c[5]), hex(c[6]), hex(c[7]), hex(c[8]), hex(c[9]), hex(c[10]) };
            EXPECT_EQ(l, want);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 26u);
}

TEST(BuildTable, Settings)
{
    std::size_t seen = 0;
    for (auto const& c : cells(kSettings)) {
        ASSERT_EQ(c.size(), 11u);
        for (auto const& label : labels(c[0])) {
            SCOPED_TRACE(label);
            Build const& b = row_of(label);
            EXPECT_EQ(b.number_a, std::stoul(c[1]));
            EXPECT_EQ(b.number_b, std::stoul(c[2]));
            EXPECT_EQ(b.copy_word, c[3] == "1");
            ASSERT_EQ(c[4].size(), 27u);
            // Settings count from 1 but the string from 0, hence n - 1. For build 23 the digits
            // end in 013, so setting 25 is 0, setting 26 is 1 and setting 27 is 3.
            for (unsigned n = 1; n <= 27; ++n)
                EXPECT_EQ(b.setting(n), c[4][n - 1] - '0') << "setting " << n;
            // These have a cell each: setting 28 is in c[5] and setting 32 in c[9], hence n - 23.
            // For build 1 that gives 2 and 14.
            for (unsigned n = 28; n <= 32; ++n)
                EXPECT_EQ(b.setting(n), std::stoul(c[n - 23])) << "setting " << n;
            EXPECT_EQ(b.players_letter, c[10][0]);
            // Setting 33 is the same letter seen as a number: U reads as 85 and f as 102.
            EXPECT_EQ(b.setting(33), static_cast<std::uint8_t>(c[10][0]));
            ++seen;
        }
    }
    EXPECT_EQ(seen, 26u);
}

// Here the expected values are written in the test itself and chosen by build number. Builds 14
// and 15 share one set, build 23 has its own, and the other rows must leave these columns empty.
TEST(BuildTable, FurtherColumns)
{
    for (auto const& b : BuildTable::shipped().rows()) {
        SCOPED_TRACE(b.id);
        bool const chinese = b.number == 14 || b.number == 15;
        bool const japanese = b.number == 23;
        EXPECT_EQ(b.extra_blocks, chinese || japanese);
        if (chinese) {
            EXPECT_EQ(b.extra_length, 74u);
            EXPECT_EQ(b.extra_a, 0x486619u);
            // extra_b lies extra_length bytes after extra_a: 0x486619 + 74 is 0x486663. The
            // Japanese pair below keeps the same distance.
            EXPECT_EQ(b.extra_b, 0x486663u);
            EXPECT_EQ(b.sprite_names, (std::array<std::string, 2> { "EPICHI1.SPR", "EPICHI2.SPR" }));
            EXPECT_EQ(b.more_sprite_names, (std::array<std::string, 3> { "SPRCHI1.SPR", "SPRCHI2.SPR", "SUBCHINE.SPR" }));
            EXPECT_EQ(b.intro_times, (std::vector<std::uint16_t> { 2200, 4400, 5000, 7200, 7800 }));
            EXPECT_EQ(b.intro_numbers, (std::array<std::uint16_t, 4> { 10, 430, 1200, 18800 }));
            EXPECT_EQ(b.intro_number32, 20u);
            EXPECT_TRUE(b.logo_films.empty());
        } else if (japanese) {
            EXPECT_EQ(b.extra_length, 74u);
            EXPECT_EQ(b.extra_a, 0x4865f1u);
            EXPECT_EQ(b.extra_b, 0x48663bu);
            EXPECT_EQ(b.sprite_names, (std::array<std::string, 2> { "EPI1.SPR", "EPI2.SPR" }));
            // The place in the array matters: the first two names are empty here, yet the third
            // stays in the last slot.
            EXPECT_EQ(b.more_sprite_names, (std::array<std::string, 3> { "", "", "SUBINTRO.SPR" }));
            EXPECT_EQ(b.logo_films, (std::vector<std::string> { "LOGOVUMA.HNM", "LOGOTROD.HNM" }));
            EXPECT_EQ(b.intro_times, (std::vector<std::uint16_t> { 2200, 4400, 5800, 7200, 8200, 10400 }));
            EXPECT_EQ(b.intro_numbers, (std::array<std::uint16_t, 4> { 10, 430, 1200, 18000 }));
            EXPECT_EQ(b.intro_number32, 20u);
        } else {
            EXPECT_EQ(b.extra_length, 0u);
            EXPECT_TRUE(b.logo_films.empty());
            EXPECT_TRUE(b.intro_times.empty());
            EXPECT_EQ(b.sprite_names[0], "");
        }
        // Kept apart from the chain above because build 25 also has to pass the checks in its last
        // branch.
        if (b.number == 25) {
            EXPECT_EQ(b.font_advances_a, (std::vector<std::uint8_t> { 2, 10, 16, 11, 16, 11, 20, 8 }));
            EXPECT_EQ(b.font_advances_b, (std::vector<std::uint8_t> { 15, 8, 13, 2, 13, 2, 17, 7 }));
            EXPECT_TRUE(b.has_font_advances());
        } else {
            EXPECT_FALSE(b.has_font_advances());
        }
    }
}

TEST(BuildTable, EveryTableAddressLiesInsideItsImage)
{
    for (auto const& b : BuildTable::shipped().rows()) {
        SCOPED_TRACE(b.id);
        auto const& l = b.layout;
        for (auto address : { l.music_names, l.name_list, l.menu_words, l.numbers1, l.numbers2, l.block }) {
            auto at = l.offset_of(address);
            // offset_of may give no result, so this has to stop the test before the offset is
            // dereferenced.
            ASSERT_TRUE(at);
            // Asks for room after the address as well as a start inside the file. In an exe of
            // 714240 bytes the offset may be at most 713983.
            EXPECT_LT(*at + 256, b.exe_size);
        }
    }
}

// A row added to a copy must not show up in the shipped table, which the other tests read and
// count. The new row starts as a copy of index 6, which is build 7, and gets its own number, id
// and timestamp.
TEST(BuildTable, TestsAddRows)
{
    BuildTable table = BuildTable::shipped();
    Build extra = table.rows()[6];
    extra.number = 26;
    extra.id = "quelvara-test-row";
    extra.timestamp = 0x12345678;
    table.add(extra);
    EXPECT_EQ(table.rows().size(), 27u);
    ASSERT_TRUE(table.find("quelvara-test-row"));
    EXPECT_FALSE(BuildTable::shipped().find("quelvara-test-row"));
}

} // namespace exe_builds_tests_file

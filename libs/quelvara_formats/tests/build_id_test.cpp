// The build table every game keeps its known builds in: identification of
// generated programs by size, PE time stamp and digest, the rows tests add,
// lookup by id, the report of an unlisted build and the file of rows added
// at run time.
#include "quelvara_formats/build_id.h"

#include "quelvara_test_support/pe_programs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace build_id_test {

namespace {

using namespace quelvara_formats;
using build_id::BuildError;
using build_id::ExeError;
using Vec = std::vector<std::uint8_t>;

// A row as games 2 and 3 write them.
struct Row {
    // The tests fill rows by position, so the order digest, size, time stamp, id matters to each
    // add call below.
    md5::Md5 md5;
    std::uint64_t exe_size;
    std::uint32_t pe_timestamp;
    std::string id;
};

// A row that names its fields otherwise, as game 5's does.
struct ProgramRow {
    std::string id;
    std::uint64_t program_size = 0;
    md5::Md5 program_md5 {};
    std::uint32_t program_timestamp = 0;
};

// Tells the table where ProgramRow keeps the three values that identify needs. It is passed as the
// table's second template argument, so the row's own names can stay as they are.
struct ProgramFields {
    static std::uint64_t size(ProgramRow const& row) { return row.program_size; }
    static std::uint32_t timestamp(ProgramRow const& row) { return row.program_timestamp; }
    static md5::Md5 const& digest(ProgramRow const& row) { return row.program_md5; }
};

// A row told apart by a marker rather than a digest, as game 1's is.
struct MarkerRow {
    std::string id;
    std::uint64_t exe_size = 0;
    std::uint32_t timestamp = 0;
};

// The default fields fit Row as it stands, ProgramRow fits through its own adapter, and MarkerRow
// is refused because it has no digest to give.
static_assert(build_id::RowFields<build_id::ExeFields, Row>);
static_assert(build_id::RowFields<ProgramFields, ProgramRow>);
static_assert(!build_id::RowFields<build_id::ExeFields, MarkerRow>);
// Asks whether identify can be called at all. An unmet constraint makes the concept false instead
// of stopping the build, which lets the second assertion below test for absence.
template<class Table>
concept Identifies = requires(Table const& table, Vec const& image) { table.identify(image); };
static_assert(Identifies<build_id::Table<Row>>);
// A table of such rows can still be made and searched by id, as the find test does; it just offers
// no identify.
static_assert(!Identifies<build_id::Table<MarkerRow>>);

// Programs of equal size and time stamp differ only through `fill`, which is what gives them
// different digests.
Vec program(std::uint64_t size, std::uint32_t timestamp, std::string fill)
{
    return pe_programs::build({ .size = size, .timestamp = timestamp, .fill = std::move(fill) });
}

// Each decoy row agrees with a wanted program in two of the three fields, so a lookup that skipped
// a field would give the wrong id.
TEST(BuildTable, IdentifiesByAllThreeFields)
{
    auto const one = program(4096, 7, "one");
    auto const two = program(4096, 7, "two");
    auto const three = program(8192, 7, "three");
    auto const late = program(4096, 9, "one");
    auto const added = program(4096, 7, "added");

    // Rows "a" and "b" share size and time stamp and differ only in digest;
    // "c" has one's digest under another time stamp; "shadow" repeats "a".
    build_id::Table<Row> shipped;
    shipped.add({ md5::digest(two), 4096, 7, "b" });
    // Stands before "a" on purpose: if the time stamp were ignored, `one` would be found here as
    // "c".
    shipped.add({ md5::digest(one), 4096, 8, "c" });
    shipped.add({ md5::digest(one), 4096, 7, "a" });
    shipped.add({ md5::digest(three), 8192, 7, "d" });
    auto table = shipped;
    table.add({ md5::digest(added), 4096, 7, "added" });
    // Has the same three values as "a" but comes later, so the first case below, which expects
    // "a", also shows that the earlier row wins.
    table.add({ md5::digest(one), 4096, 7, "shadow" });

    struct Case {
        char const* what;
        Vec image;
        std::optional<std::string> id; // none: the error below
        ExeError error {};
    };
    // An image with a readable header but no row reports its own digest, size and time stamp,
    // while one without a full header reports NotPe alone. The extra byte in "one byte more"
    // changes both size (4097) and digest but leaves the header readable.
    Case const cases[] = {
        { "digest tells two rows of one size and time apart", one, "a" },
        { "the other digest", two, "b" },
        { "another size", three, "d" },
        { "a row added after the shipped ones", added, "added" },
        { "unlisted time stamp", late, std::nullopt, { BuildError::UnlistedBuild, md5::hex(md5::digest(late)), 4096, 9 } },
        { "unlisted digest", program(4096, 7, "other"), std::nullopt,
            { BuildError::UnlistedBuild, md5::hex(md5::digest(program(4096, 7, "other"))), 4096, 7 } },
        { "one byte more", [&] { auto v = one; v.push_back(0); return v; }(), std::nullopt,
            { BuildError::UnlistedBuild, md5::hex(md5::digest([&] { auto v = one; v.push_back(0); return v; }())), 4097, 7 } },
        { "empty", {}, std::nullopt, { BuildError::NotPe } },
        { "no PE header", Vec(4096, 'M'), std::nullopt, { BuildError::NotPe } },
        { "cut inside the time stamp", Vec(one.begin(), one.begin() + 0x8b), std::nullopt, { BuildError::NotPe } },
    };
    for (auto const& c : cases) {
        auto found = table.identify(c.image);
        if (c.id) {
            // ASSERT rather than EXPECT, since the next line dereferences the result.
            ASSERT_TRUE(found) << c.what;
            EXPECT_EQ(found->id, *c.id) << c.what;
        } else {
            ASSERT_FALSE(found) << c.what;
            EXPECT_EQ(found.error(), c.error) << c.what;
        }
    }

    // Adding to the copy leaves the shipped table as it was.
    EXPECT_EQ(shipped.rows().size(), 4u);
    // The copy knows this program as "added"; the table it was copied from must still call it
    // unlisted.
    EXPECT_EQ(shipped.identify(added).error(), (ExeError { BuildError::UnlistedBuild, md5::hex(md5::digest(added)), 4096, 7 }));
}

TEST(BuildTable, ReadsRowsThroughTheirOwnFields)
{
    auto const image = program(4096, 0x451d292a, "hollow");
    // The two decoys carry the right digest and come first. One is off by one in the time stamp
    // (0x451d292b), the other by one in the size (4097), so both fields must be read through
    // ProgramFields to reach "right".
    build_id::Table<ProgramRow, ProgramFields> table({ { "wrong-time", 4096, md5::digest(image), 0x451d292b },
        { "wrong-size", 4097, md5::digest(image), 0x451d292a }, { "right", 4096, md5::digest(image), 0x451d292a } });
    ASSERT_TRUE(table.identify(image));
    EXPECT_EQ(table.identify(image)->id, "right");
    // Sixty-four zero bytes are long enough for a DOS header but lack its "MZ".
    EXPECT_EQ(table.identify(Vec(64, 0)).error().kind, BuildError::NotPe);
}

TEST(BuildTable, FindGivesTheFirstRowOfAnId)
{
    build_id::Table<MarkerRow> table({ { "cd", 714240, 1 }, { "dvd", 695296, 2 } });
    // A second "cd" is accepted, and the lookups below still give the first one, with time stamp 1
    // and not 3.
    table.add({ "cd", 1, 3 });
    ASSERT_NE(table.find("cd"), nullptr);
    EXPECT_EQ(table.find("cd")->timestamp, 1u);
    // Comparing addresses shows that find points at the table's own row and not at a copy.
    EXPECT_EQ(table.find("cd"), &table.rows()[0]);
    EXPECT_EQ(table.find("dvd")->exe_size, 695296u);
    // An unknown id, an empty id and an empty table all give a null pointer.
    EXPECT_EQ(table.find("patch"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_EQ(build_id::Table<MarkerRow> {}.find("cd"), nullptr);
}

TEST(BuildTable, MessagesNameTheGame)
{
    // The time stamp 7 is padded to eight hexadecimal digits in the message, while the size is
    // written in decimal.
    ExeError const unlisted { BuildError::UnlistedBuild, "0123456789abcdef0123456789abcdef", 4096, 7 };
    EXPECT_EQ(build_id::message(unlisted, "Quelvara II"),
        "the game's executable is not a known build of Quelvara II (4096 bytes, PE timestamp 0x00000007, MD5 0123456789abcdef0123456789abcdef)");
    // This message leaves out the game's name, although the name is passed in.
    EXPECT_EQ(build_id::message({ BuildError::NotPe }, "Quelvara III"), "the game's executable is not a Windows executable");
}

TEST(ExtraRows, FieldsOfEachKind)
{
    using build_id::ExtraRow;
    auto rows = ExtraRow::parse_all("# made up\n\nquelvara2-build\tid=x y\tsize=0x10\tmd5=0123456789ABCDEF0123456789abcdef\r\n"
                                    "\t\n"
                                    "other\tlabel=a=b\tn=4294967295\n");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    auto const& first = (*rows)[0];
    EXPECT_EQ(first.kind(), "quelvara2-build");
    EXPECT_EQ(first.line(), 3u);
    EXPECT_EQ(first.text("id").value_or(""), "x y");
    // The second argument is the largest value allowed. value_or turns a failed read into a plain
    // mismatch.
    EXPECT_EQ(first.number("size", 0xFFFF).value_or(0), 16u);
    // Digits of either case are read, and hex writes them back in lower case.
    EXPECT_EQ(md5::hex(first.digest("md5").value_or(md5::Md5 {})), "0123456789abcdef0123456789abcdef");
    auto const& second = (*rows)[1];
    EXPECT_EQ(second.kind(), "other");
    EXPECT_EQ(second.line(), 5u);
    // Only the first '=' parts key from value.
    EXPECT_EQ(second.text("label").value_or(""), "a=b");
    EXPECT_EQ(second.number("n", 0xFFFFFFFF).value_or(0), 4294967295u);
}

TEST(ExtraRows, EachFailureSaysWhichFieldOfWhichLine)
{
    using build_id::ExtraRow;
    using build_id::ExtraRowsError;
    using build_id::ExtraRowsFailure;
    // One bad line fails the whole parse, even though the line before it is sound.
    auto bad_line = ExtraRow::parse_all("k\ta=1\nk\tnovalue\n");
    ASSERT_FALSE(bad_line);
    EXPECT_EQ(bad_line.error(), (ExtraRowsFailure { ExtraRowsError::NotKeyValue, 2, "novalue" }));
    EXPECT_EQ(message(bad_line.error()), "line 2: \"novalue\" is not key=value");

    // These values all parse, because a number or digest is judged only when it is asked for,
    // against the limit given then.
    auto rows = ExtraRow::parse_all("k\tbig=256\tneg=-1\thex=0x\tover=99999999999999999999\tdigest=0123\ttwo=2\tnine=0x9\n");
    ASSERT_TRUE(rows);
    auto const& row = (*rows)[0];
    struct Case {
        std::expected<std::uint64_t, ExtraRowsFailure> got;
        ExtraRowsFailure want;
    };
    // The refusals cover a value one over its limit, a sign, a "0x" with no digits, a number too
    // large for 64 bits and a key that is not there.
    Case const cases[] = {
        { row.number("big", 255), { ExtraRowsError::BadNumber, 1, "big" } },
        { row.number("neg", 255), { ExtraRowsError::BadNumber, 1, "neg" } },
        { row.number("hex", 255), { ExtraRowsError::BadNumber, 1, "hex" } },
        { row.number("over", UINT64_MAX), { ExtraRowsError::BadNumber, 1, "over" } },
        { row.number("absent", 255), { ExtraRowsError::MissingField, 1, "absent" } },
        // A single digit above a small limit.
        { row.number("two", 1), { ExtraRowsError::BadNumber, 1, "two" } },
        { row.number("nine", 8), { ExtraRowsError::BadNumber, 1, "nine" } },
    };
    for (auto const& c : cases) {
        ASSERT_FALSE(c.got) << c.want.field;
        EXPECT_EQ(c.got.error(), c.want);
    }
    // The same fields are accepted once the limit equals the value, so it was the limit that
    // refused them above.
    EXPECT_EQ(row.number("big", 256).value_or(0), 256u);
    EXPECT_EQ(row.number("two", 2).value_or(0), 2u);
    // "0123" is hexadecimal but has 4 digits, not 32.
    ASSERT_FALSE(row.digest("digest"));
    EXPECT_EQ(row.digest("digest").error(), (ExtraRowsFailure { ExtraRowsError::BadDigest, 1, "digest" }));
    EXPECT_EQ(message(row.digest("digest").error()), "line 1: digest is not an MD5 digest");
    EXPECT_EQ(message(row.text("id").error()), "line 1: no id");
}

} // namespace

} // namespace build_id_test

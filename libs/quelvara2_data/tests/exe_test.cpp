// Game-2 executable and edition identification, over generated PE programs
// checked with objdump and md5sum.
#include "quelvara2_data/edition.h"
#include "quelvara2_data/exe.h"

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <ctime>
#include <random>

namespace exe_test {

namespace {

using namespace quelvara2_data;
using namespace quelvara_formats;
using md5::hex;
using quelvara_testing::TempDir;

// Rows are numbered from 1, in the order that `ShippedRows` checks. There is no bounds check: 0
// would wrap round and index far outside the table.
Build const& row(std::size_t number) { return BuildTable::shipped().rows()[number - 1]; }

// The shipped rows as the edition table lists them.
TEST(BuildTable, ShippedRows)
{
    struct Expected {
        char const* id;
        std::uint64_t size;
        std::uint32_t timestamp;
        char const* md5;
        std::uint32_t names, from, to;
        std::uint8_t a, b, c;
    };
    // The order matters, since `row(n)` picks rows by position in the other tests. Rows 2, 3, 4, 5
    // and 7 share one size and one timestamp, so only the digest tells them apart.
    Expected const expected[] = {
        { "quelvara2-cd-fr-2199552", 2199552, 0x38030926, "5e218f7fa9754532ae1d7a4275443fef", 0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0 },
        { "quelvara2-patch101-2183168", 2183168, 0x38328ed1, "255310e7d6bd7f823f680e2bd3be8b7f", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0 },
        { "quelvara2-shelfmark-fr-2183168", 2183168, 0x38328ed1, "254ecd84046d75c20a685e7d7f91d1d8", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0 },
        { "quelvara2-shelfmark-w10-2183168", 2183168, 0x38328ed1, "8c24ad437d9e994f657ad7751b626718", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0 },
        { "quelvara2-shelfmark-2018-2183168", 2183168, 0x38328ed1, "f8340e5a011fd2207c5bb78b4c2a9636", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0 },
        { "quelvara2-cd-us-2199552", 2199552, 0x38eb4fb3, "0f634c4620680dfea6782645c79dc84c", 0x5dd370, 0x5dd420, 0x5dea04, 1, 0, 1 },
        { "quelvara2-collection-it-2183168", 2183168, 0x38328ed1, "4534c355a9be896c3507b475e4b5a570", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0 },
        { "quelvara2-cd-pl-2183168", 2183168, 0x3815d8ef, "f2b6f7bfa3c1952dceddfa1a662ebb84", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0 },
        { "quelvara2-cd-de-2432347", 2432347, 0x38030926, "8550d510492f7f992a15a623bbefd322", 0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0 },
        { "quelvara2-cd-es-2415963", 2415963, 0x3815d8ef, "881e461cc4d0f765cb2942bd826aba8d", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0 },
        { "quelvara2-cd-sv-2183168", 2183168, 0x382834c1, "d879726ab178570b5ab5069be98f0570", 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0 },
    };
    auto rows = BuildTable::shipped().rows();
    // This must stop the test on a mismatch, because the loop indexes `expected` by the table's
    // own length.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto const& r = rows[i];
        auto const& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.exe_size, e.size);
        EXPECT_EQ(r.pe_timestamp, e.timestamp);
        EXPECT_EQ(hex(r.md5), e.md5);
        EXPECT_EQ(r.name_records_at, e.names);
        EXPECT_EQ(r.records_from, e.from);
        EXPECT_EQ(r.records_to, e.to);
        EXPECT_EQ(std::tuple(r.flag_a, r.flag_b, r.flag_c), std::tuple(e.a, e.b, e.c));
        EXPECT_THAT(r.version, ::testing::StartsWith("Quelvara 2 - Version 3.1"));
        EXPECT_THAT(r.label, ::testing::StartsWith("Quelvara II, "));
    }
    EXPECT_EQ(row(1).label, "Quelvara II, French CD (1999)");
    EXPECT_EQ(row(6).label, "Quelvara II, CD (Nightloom, 2000)");
    EXPECT_EQ(row(4).label, "Quelvara II, Shelfmark Store (patch 1.01, June 2022 build)");
    EXPECT_EQ(row(1).version, "Quelvara 2 - Version 3.15 - 8/10/1999");
    EXPECT_EQ(default_build().id, row(1).id);
}

// Formats the time as `objdump -p` prints it, with `%e` padding a one-digit day with a blank.
// `gmtime` gives UTC, which is why the command that is compared with it runs under `TZ=UTC`.
std::string objdump_time(std::uint32_t timestamp)
{
    std::time_t t = timestamp;
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", std::gmtime(&t));
    return text;
}

// googletest builds a new fixture object for each test, so each gets its own directory. `SetUp`
// runs before each one, so the tests that only compare digests ask for objdump as well.
class Programs : public ::testing::Test {
protected:
    void SetUp() override { QUELVARA_REQUIRE_TOOL("objdump"); }
    TempDir m_dir;
};

TEST_F(Programs, GeneratedProgramsAreWhatObjdumpReads)
{
    auto path = m_dir / "game.exe";
    // The bytes put at 0x1010 are read back below at 0x401010, which is the image base 0x400000
    // plus 0x1010.
    auto bytes = pe_programs::build({ .size = 2183168, .timestamp = 0x38328ed1, .fill = "quelvara", .puts = { { 0x1010, { 0xde, 0xad, 0xbe, 0xef } } } });
    quelvara_testing::write_file(path, bytes);
    ASSERT_EQ(bytes.size(), 2183168u);
    auto dump = quelvara_testing::run("TZ=UTC objdump -p " + quelvara_testing::shell_quote(path.string()));
    ASSERT_EQ(dump.exit_code, 0);
    EXPECT_THAT(dump.out, ::testing::HasSubstr("Time/Date\t\t" + objdump_time(0x38328ed1)));
    EXPECT_THAT(dump.out, ::testing::HasSubstr("ImageBase\t\t00400000"));
    EXPECT_EQ(pe::timestamp(bytes), 0x38328ed1u);
    // md5sum prints the 32 hex digits first and the path after them, so only the digits are
    // compared.
    auto sum = quelvara_testing::run("md5sum " + quelvara_testing::shell_quote(path.string()));
    EXPECT_EQ(sum.out.substr(0, 32), hex(md5::digest(bytes)));
    // The stop address is exclusive: 0x401014 - 0x401010 covers just the four bytes that were put
    // there.
    auto contents = quelvara_testing::run("objdump -s --start-address=0x401010 --stop-address=0x401014 " + quelvara_testing::shell_quote(path.string()));
    EXPECT_THAT(contents.out, ::testing::HasSubstr("401010 deadbeef"));
    EXPECT_EQ(pe::bytes_at(bytes, 0x401010, 4), (std::vector<std::uint8_t> { 0xde, 0xad, 0xbe, 0xef }));
}

TEST_F(Programs, SharedSizeAndTimestampAreToldApartByDigest)
{
    // The two programs differ only in their fill, so size and timestamp agree and the digests do
    // not.
    auto bytes = pe_programs::build({ .size = 2183168, .timestamp = 0x38328ed1, .fill = "one" });
    auto other = pe_programs::build({ .size = 2183168, .timestamp = 0x38328ed1, .fill = "two" });
    auto unlisted = identify(bytes);
    ASSERT_FALSE(unlisted);
    // The error carries the digest, size and timestamp of the refused program, which is what a new
    // table row needs to identify it.
    EXPECT_EQ(unlisted.error(), (ExeError { ExeErrorKind::UnlistedBuild, hex(md5::digest(bytes)), 2183168, 0x38328ed1 }));
    EXPECT_EQ(message(unlisted.error()),
        "the game's executable is not a known build of Quelvara II (2183168 bytes, PE timestamp 0x38328ed1, MD5 " + hex(md5::digest(bytes)) + ")");

    // The row goes into a copy of the shipped table. Row 3 already has this program's size and
    // timestamp, so besides the id only the digest has to change for the program to be found.
    BuildTable table = BuildTable::shipped();
    auto added = row(3);
    added.id = "test-generated";
    added.md5 = md5::digest(bytes);
    table.add(added);
    auto found = table.identify(bytes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "test-generated");
    // The second program has the size and timestamp of the added row but another digest, and is
    // still refused.
    EXPECT_FALSE(table.identify(other));
}

TEST_F(Programs, TimestampsPrintWithEightDigits)
{
    // With no size given the builder makes 4096 bytes. Every shipped row is over two million bytes
    // long, so identification is bound to fail and `error()` may be read without a check.
    auto bytes = pe_programs::build({ .timestamp = 1 });
    auto error = identify(bytes).error();
    EXPECT_THAT(message(error), ::testing::HasSubstr("(4096 bytes, PE timestamp 0x00000001, MD5 "));
}

TEST(Exe, NotPe)
{
    // A DOS header is 64 bytes long and its last four, at offset 60, say where the PE header
    // starts. With 63 bytes that field is incomplete, so the `MZ` mark alone is not enough.
    std::vector<std::uint8_t> tiny(63, 0);
    tiny[0] = 'M';
    tiny[1] = 'Z';
    EXPECT_EQ(identify(tiny).error().kind, ExeErrorKind::NotPe);
    std::vector<std::uint8_t> header(128, 0);
    header[0] = 'M';
    header[1] = 'Z';
    // 0xF0 is 240, well beyond the 128 bytes present, so the offset must be checked before it is
    // followed.
    header[60] = 0xF0; // the PE header would lie past the end
    EXPECT_EQ(identify(header).error().kind, ExeErrorKind::NotPe);
    EXPECT_EQ(message(ExeError { ExeErrorKind::NotPe }), "the game's executable is not a Windows executable");
}

// ---------------------------------------------------------------------------
// Editions

TEST(Edition, MenuTable)
{
    auto rows = MenuTable::shipped().rows();
    // The loop below copies exactly 14 languages, so a table of another length must stop the test
    // here.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].size, 1371u);
    EXPECT_EQ(hex(rows[0].md5), "8932a3281058d75f7d13e32160410002");
    EXPECT_EQ(rows[12].language, 8);
    EXPECT_EQ(hex(rows[13].md5), "7c6242d795dbab5d3d67de81c492096a");
    std::uint8_t languages[14];
    for (std::size_t i = 0; i < 14; ++i)
        languages[i] = rows[i].language;
    EXPECT_THAT(languages, ::testing::ElementsAre(1, 1, 0, 0, 2, 3, 4, 5, 2, 3, 6, 7, 8, 0));

    // Contents that match no row give `kNoLanguage`. Once a row with their size and digest is
    // added to a copy of the table, the same bytes give that row's language, 6.
    std::vector<std::uint8_t> menu(1143, 'x');
    EXPECT_EQ(language_of_menu_txt(menu), kNoLanguage);
    EXPECT_EQ(language_of_menu_txt(std::vector<std::uint8_t>(1000, 'x')), kNoLanguage);
    MenuTable table = MenuTable::shipped();
    table.add({ menu.size(), md5::digest(menu), 6 });
    EXPECT_EQ(table.language_of(menu), 6);
}

TEST(Edition, Labels)
{
    struct Case {
        std::size_t row;
        std::uint8_t language;
        char const* label;
    };
    // The language is normally put in before the parenthesis: row 6, `CD (Nightloom, 2000)`,
    // becomes `CD, English (Nightloom, 2000)`. Some pairs of row and language have a name of their
    // own, as row 6 with 7 or row 8 with 0. Row 1 already says French and gains nothing, and
    // `kNoLanguage` adds no language.
    for (auto c : std::initializer_list<Case> {
             { 6, 7, "Quelvara II, Czech CD (Marrowgate, 2000)" },
             { 6, 0, "Quelvara II, CD, English (Nightloom, 2000)" },
             { 9, 2, "Quelvara II, German CD (1999)" },
             { 3, 1, "Quelvara II, Shelfmark Store, French (patch 1.01)" },
             { 1, 1, "Quelvara II, French CD (1999)" },
             { 3, kNoLanguage, "Quelvara II, Shelfmark Store (patch 1.01)" },
             { 2, 8, "Quelvara II, Taiwanese CD, Traditional Chinese (Tessaline, 2000)" },
             { 8, 0, "Quelvara II, Taiwanese CD, English (Tessaline, 2000)" },
             { 8, 5, "Quelvara II, Polish CD (1999)" },
             { 11, 6, "Quelvara II, Swedish CD (1999)" },
         })
        EXPECT_EQ(edition_label(row(c.row), c.language), c.label) << c.row << " " << int(c.language);
    // Without a parenthesis there is no place to put the language, so the label comes back
    // unchanged.
    Build no_paren = row(1);
    no_paren.label = "Quelvara II";
    EXPECT_EQ(edition_label(no_paren, 3), "Quelvara II");
}

TEST(Edition, RowsAddedAtRunTime)
{
    auto program = pe_programs::build({ .size = 2048, .timestamp = 0x11223344, .fill = "run time" });
    std::string const menu = "[MainMenu]\r\nNew\r\n";
    // The span borrows the characters of `menu`, which has to outlive it.
    std::span<const std::uint8_t> menu_bytes(reinterpret_cast<std::uint8_t const*>(menu.data()), menu.size());
    // Three rows, one of them for another game. That row is passed over without an error although
    // it has only an id, so two rows are counted as added below.
    auto text = "quelvara2-build\tid=made-up\tlabel=Quelvara II, made up (test)\tversion=v\tsize=2048\ttimestamp=0x11223344\tmd5="
        + hex(md5::digest(program)) + "\tname_records_at=1\trecords_from=2\trecords_to=3\tflag_a=1\tflag_b=0\tflag_c=1\n"
        + "quelvara3-build\tid=not-ours\n" + "quelvara2-menu\tsize=" + std::to_string(menu.size()) + "\tmd5=" + hex(md5::digest(menu_bytes))
        + "\tlanguage=2\n";
    auto rows = build_id::ExtraRow::parse_all(text);
    ASSERT_TRUE(rows);
    Editions editions;
    auto added = add_rows(editions, *rows);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 2u);
    auto build = editions.builds.identify(program);
    ASSERT_TRUE(build);
    EXPECT_EQ(build->id, "made-up");
    EXPECT_EQ(build->records_to, 3u);
    EXPECT_EQ(build->flag_c, 1);
    // The build and the menu come from different rows and meet only here: language 2 puts `,
    // German` before `(test)`.
    EXPECT_EQ(edition_label(*build, editions.menus.language_of(menu_bytes)), "Quelvara II, made up, German (test)");
    EXPECT_FALSE(identify(program)) << "the shipped table stays as it was";

    // A row that does not read adds nothing, not even the rows before it.
    auto broken = build_id::ExtraRow::parse_all(text + "quelvara2-menu\tsize=1\tmd5=00\tlanguage=0\n");
    // Splitting the text into rows succeeds; the bad digest is noticed only by `add_rows`.
    // `md5=00` is a single byte where a digest has sixteen.
    ASSERT_TRUE(broken);
    Editions untouched;
    auto failed = add_rows(untouched, *broken);
    ASSERT_FALSE(failed);
    // The 4 is the line of the bad row, counted with the other game's row included, and `md5`
    // names the field that failed.
    EXPECT_EQ(failed.error(), (build_id::ExtraRowsFailure { build_id::ExtraRowsError::BadDigest, 4, "md5" }));
    EXPECT_EQ(untouched.builds.rows().size(), BuildTable::shipped().rows().size());
    EXPECT_EQ(untouched.menus.rows().size(), MenuTable::shipped().rows().size());
}

TEST(Edition, Languages)
{
    using quelvara_data::TextCodePage;
    // 5 and 7 are Polish and Czech and 8 is Traditional Chinese, as the labels above show. Any
    // other number tried here, 255 included, falls back to Windows-1252.
    EXPECT_EQ(text_code_page(5), TextCodePage::Windows1250);
    EXPECT_EQ(text_code_page(7), TextCodePage::Windows1250);
    EXPECT_EQ(text_code_page(8), TextCodePage::Big5);
    for (std::uint8_t l : { 0, 1, 2, 3, 4, 6, 255 })
        EXPECT_EQ(text_code_page(l), TextCodePage::Windows1252) << int(l);
    // `installer` holds a Windows language identifier. 0x404 is Chinese with the Taiwan
    // sublanguage, while 0x1D is Swedish as a bare primary language with no sublanguage.
    EXPECT_EQ(language_info(8)->installer, 0x404);
    EXPECT_EQ(language_info(6)->installer, 0x1D);
    EXPECT_EQ(language_info(4)->name, "Italian");
    // 9 is one past the last language, and an unknown number gives an empty result instead of a
    // default entry.
    EXPECT_FALSE(language_info(9));
}

} // namespace

} // namespace exe_test

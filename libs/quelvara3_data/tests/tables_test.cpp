// Game 3's small tables: object names, coordinate files and the
// Simplified-Chinese edition's text table.
#include "quelvara3_data/coord.h"
#include "quelvara3_data/objects.h"
#include "quelvara3_data/rera.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace tables_test {

namespace {

using namespace quelvara3_data;
using tokens::bytes_of;

// The two overloads copy bytes into a std::string, so expected values can be written as plain
// literals. Non-ASCII bytes pass through unchanged, which the Chinese and accented cases rely on.
std::string str(tokens::Bytes b) { return std::string(tokens::view_of(b)); }
std::string str(tokens::ByteString const& b) { return std::string(b.begin(), b.end()); }

TEST(Q3Objects, Names)
{
    EXPECT_EQ(objects::objects_path("eng"), "Datas/loc/text/eng/Objects.txt");
    // Five lines give four entries: the comment line is skipped, "#NEWS" is accepted as well as
    // "#NEW", and a bare "#NEW" still makes an entry. Both "cle" lines stay in entries, so its
    // size counts duplicates that a lookup by name hides.
    auto names = objects::ObjectNames::parse(bytes_of("// names\r\n#NEW cle  A golden key \r\n#NEWS lampe\r\n#NEW cle\tThe key\r\n#NEW\r\n"));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->entries.size(), 4u);
    EXPECT_EQ(str(*names->name("cle")), "The key"); // the last of one identifier
    ASSERT_TRUE(names->name("lampe"));
    EXPECT_TRUE(names->name("lampe")->empty()); // present but empty
    EXPECT_EQ(names->entries[0].name, tokens::ByteString(bytes_of("A golden key ").begin(), bytes_of("A golden key ").end()));
    EXPECT_TRUE(names->name("")); // a "#NEW" line without identifier
    EXPECT_FALSE(names->name("CLE"));
    // Identifiers are the game's bytes one to a character.
    auto latin = objects::ObjectNames::parse(bytes_of("#NEW \xE9p\xE9\x65 \xC9p\xE9\x65"));
    ASSERT_TRUE(latin);
    // The lookup key is written in characters while the text comes back as raw bytes: byte E9 in
    // the identifier is found under U+00E9, yet C9 in the text stays one byte.
    EXPECT_EQ(str(*latin->name("\u00E9p\u00E9e")), "\xC9p\xE9\x65");
}

TEST(Q3Objects, AnyOtherLineFailsTheFile)
{
    struct Case {
        char const* text;
        std::size_t offset;
    };
    // The offset is that of the first non-blank byte of the bad line. In the first case "#NEW a A"
    // and its line end take 10 bytes and two blanks follow, hence 12. In the third, 7 bytes and
    // then a 5-byte comment line also make 12.
    for (auto c : { Case { "#NEW a A\r\n  #NE b B\r\n", 12 }, Case { "NEW a", 0 }, Case { "#NEW a\n// c\nx#NEW b", 12 } }) {
        auto names = objects::ObjectNames::parse(bytes_of(c.text));
        ASSERT_FALSE(names) << c.text;
        EXPECT_EQ(names.error(), objects::BadLine { c.offset }) << c.text;
    }
    EXPECT_EQ(objects::message(objects::BadLine { 12 }), "Objects.txt: a line without \"#NEW\" at byte 12");
}

TEST(Q3Coord, FileName)
{
    EXPECT_EQ(coord::Coord::file_name("Monde3.wam"), "CoordMonde3.txt");
    // A name without an ending is not kept whole: the result is the bare "Coord.txt", not
    // "Coordabc.txt", the same as for a name that is nothing but an ending.
    EXPECT_EQ(coord::Coord::file_name("abc"), "Coord.txt");
    EXPECT_EQ(coord::Coord::file_name(".wam"), "Coord.txt");
}

TEST(Q3Coord, Sections)
{
    // Entries count only inside their own section, so "Outside" is lost, and "Pnj" is passed over
    // without failing the file. The number after "Perso" plays no part in the key: "Perso1 Guide"
    // and "Perso Guide" are the same entry.
    auto c = coord::Coord::parse(bytes_of("// positions\r\n[PersoList]\r\nPerso1 Guide 1.5 -2 3e1\r\nPerso12 Moine\r\nPnj X 1 1 1\r\n"
                                          "Perso Guide 4 5 6\r\n[EndPersoList]\r\nPerso Outside 1 1 1\r\n[WarpList]\r\n"
                                          "Warp0 1 2 3\r\nWarp07 1 2 3\r\nWarp 9 9 9\r\nWarp12(0.5,0.25,-1)\r\n[EndWarpList]\r\n"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->persos.size(), 2u);
    EXPECT_EQ(c->persos.at("Guide"), (coord::Position { 4, 5, 6 })); // the later line wins
    // Missing coordinates read as 0 and do not drop the entry.
    EXPECT_EQ(c->persos.at("Moine"), (coord::Position { 0, 0, 0 }));
    // Four warp lines leave two entries: "Warp0" and the unnumbered "Warp" are both dropped, so 0
    // never becomes a key here. "Warp07" is stored under 7, and brackets and commas separate
    // numbers as blanks do.
    EXPECT_EQ(c->warps.size(), 2u);
    EXPECT_EQ(c->warps.at(7), (coord::Position { 1, 2, 3 }));
    EXPECT_EQ(c->warps.at(12), (coord::Position { 0.5f, 0.25f, -1.0f }));
}

TEST(Q3Coord, AnOpenSectionFailsTheFile)
{
    // The second text closes its warp section properly but never its perso section: opening
    // another section does not end the one before. The third has a header alone, without even a
    // line end.
    for (char const* text : { "[PersoList]\nPerso A 1 2 3\n[EndPersoList]\n[WarpList]\nWarp1 1 2 3\n",
             "[PersoList]\nPerso A 1 2 3\n[WarpList]\nWarp1 1 2 3\n[EndWarpList]\n", "[WarpList]" })
        EXPECT_FALSE(coord::Coord::parse(bytes_of(text))) << text;
    // A file with no sections is a success with empty maps, distinct from the failure above.
    auto empty = coord::Coord::parse(bytes_of(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->warps.empty() && empty->persos.empty());
}

// A table of two entries, the second without a Chinese line.
constexpr std::string_view kTable = "\r\n\r\nNo.00000001\r\nREra_Eng:Open the door please\r\nREra_Chi:\xBF\xAA\xC3\xC5\r\n"
                                    "\r\n\r\nNo.00000002\r\nREra_Eng:Nothing translated here\r\n";

// Sets kernel_text directly, so the search and tag tests need no kernel image of the exact size;
// only the Load test goes through the extraction.
rera::ReraTable table(std::string_view kernel_text = "")
{
    auto t = rera::ReraTable::from_bytes(bytes_of(kTable), std::nullopt);
    t.kernel_text.assign(kernel_text.begin(), kernel_text.end());
    return t;
}

TEST(Q3Rera, Load)
{
    quelvara_data::MemFiles none;
    EXPECT_FALSE(rera::ReraTable::load(none));

    // The filler is non-zero so that the zero written after the text is what ends it; without that
    // byte the text would run on into the filler.
    std::vector<std::uint8_t> kernel(rera::kKernelSize, 0xAA);
    std::string_view const text = "kernel says";
    std::copy(text.begin(), text.end(), kernel.begin() + rera::kKernelTextAt);
    kernel[rera::kKernelTextAt + text.size()] = 0;
    quelvara_data::MemFiles files;
    // The zero is added as a one-character string because appending the literal "\0" would add
    // nothing. The loaded table must stop at it and leave out the tail.
    std::string api = std::string(kTable) + std::string(1, '\0') + "after the zero";
    files.insert("REraAPI.res", quelvara_data::ByteVec(api.begin(), api.end()));
    files.insert("REraKernel.dll", kernel);
    auto loaded = rera::ReraTable::load(files);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(str(loaded->table), kTable);
    EXPECT_EQ(str(loaded->kernel_text), text);

    // A kernel of another size, or whose text has no end inside it: no text.
    for (auto k : { std::vector<std::uint8_t>(rera::kKernelSize + 1, 'x'), std::vector<std::uint8_t>(rera::kKernelSize, 'x') }) {
        auto t = rera::ReraTable::from_bytes(bytes_of(kTable), tokens::Bytes(k));
        // Losing the kernel text is no failure: the table is still built, with an empty fallback.
        EXPECT_TRUE(t.kernel_text.empty());
    }
}

TEST(Q3Rera, Search)
{
    auto t = table();
    auto found = t.search(bytes_of("Open the door please"), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(str(t.text(*found)), "\xBF\xAA\xC3\xC5");
    // Leading blanks are dropped, each lowering the limit.
    EXPECT_EQ(t.search(bytes_of("  Open the door please"), 22), found);
    // The explicit length 25 keeps the zero and the 4 bytes after it in the view. The search text
    // ends at the zero, leaving the 20 bytes of the English line.
    EXPECT_EQ(t.search(bytes_of(std::string_view("Open the door please\0junk", 25)), 0), found);
    // Only a whole English line is accepted; a text found only elsewhere is not.
    EXPECT_FALSE(t.search(bytes_of("Open the door"), 0));
    EXPECT_FALSE(t.search(bytes_of("\xBF\xAA\xC3\xC5"), 0));
    // The English line matches in full, but its entry has no Chinese line to return.
    EXPECT_FALSE(t.search(bytes_of("Nothing translated here"), 0));
    EXPECT_FALSE(t.search(bytes_of("abc"), 4)); // a limit past the text
    EXPECT_FALSE(t.search(bytes_of(""), 0));
    // Dropping the blanks leaves nothing, which is refused like the empty text above.
    EXPECT_FALSE(t.search(bytes_of("   "), 0));
}

TEST(Q3Rera, Tags)
{
    auto t = table("from the kernel");
    EXPECT_FALSE(rera::ReraTable::is_tag(bytes_of("REra_No")));
    // The prefix alone is enough, with no digits after it, but the dot and the case must match.
    EXPECT_TRUE(rera::ReraTable::is_tag(bytes_of("REra_No.")));
    EXPECT_FALSE(rera::ReraTable::is_tag(bytes_of("rera_No.1")));
    auto tag = t.tag(bytes_of("Open the door please"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(str(*tag), "REra_No.00000001");
    EXPECT_FALSE(t.tag(bytes_of("Open the door p"))); // 15 bytes: never tagged
    EXPECT_FALSE(t.tag(bytes_of("REra_No.00000001")));

    auto chinese = t.tag_chinese(bytes_of("REra_No.00000001"));
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->kind, rera::Resolved::Kind::Chinese);
    EXPECT_EQ(str(chinese->text), "\xBF\xAA\xC3\xC5");
    // Entry 2 exists without a Chinese line, so the kernel text stands in; number 3, which has no
    // entry, gives no result at all.
    auto kernel = t.tag_chinese(bytes_of("REra_No.00000002"));
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->kind, rera::Resolved::Kind::Kernel);
    EXPECT_EQ(str(kernel->text), "from the kernel");
    EXPECT_FALSE(t.tag_chinese(bytes_of("REra_No.00000003")));
    // Seven digits are refused although they are the start of "No.00000001" in the table, so a
    // number cut short cannot resolve to the wrong entry.
    EXPECT_FALSE(t.tag_chinese(bytes_of("REra_No.0000000")));

    // The Chinese line is present but the data ends before its line break. That is reported as
    // Malformed, not as a missing line that would fall back to the kernel text, and search refuses
    // the entry too.
    auto cut = rera::ReraTable::from_bytes(bytes_of("\r\n\r\nNo.00000001\r\nREra_Eng:x\r\nREra_Chi:ab"), std::nullopt);
    auto malformed = cut.tag_chinese(bytes_of("REra_No.00000001"));
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->kind, rera::Resolved::Kind::Malformed);
    EXPECT_FALSE(cut.search(bytes_of("x"), 0));
}

} // namespace

} // namespace tables_test

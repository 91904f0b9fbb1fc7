// Game-3 build table, languages, store install files and labels.
#include "quelvara3_data/exe.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/font_txt.h"
#include "quelvara3_data/install.h"

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace identify_test {

namespace {

using namespace quelvara3_data;
using quelvara_data::ByteVec;
using quelvara_data::MemFiles;
using ::testing::ElementsAre;

// Checks the shipped build table against a copy written out here, then goes on to identification,
// language codes, labels, the small JSON readers, the registry pair worked out from an
// installation, and the font text parser. Input is mostly made in memory: bytes_of turns literals
// into file contents, and store() puts them into a MemFiles for Q3Files to read. row() hands out
// shipped rows by position, so the label tests rest on the order that ShippedRows pins down. The
// table test that needs a row of its own adds it to a copy, which leaves the shared table as it
// was.
ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// Counts from 1, so row(1) is rows()[0]. There is no range check, and 0 would wrap round to the
// largest size_t.
exe::Build const& row(std::size_t number) { return exe::BuildTable::shipped().rows()[number - 1]; }

TEST(Q3Builds, ShippedRows)
{
    struct Expected {
        char const* id;
        char const* exe;
        char const* config;
        std::uint64_t size;
        std::uint32_t timestamp;
        char const* md5;
        std::uint8_t kind, flag;
    };
    // Compared by position, so a row inserted in the shipped table must be inserted at the same
    // place here. The first and third entries share size 3473408 and stamp 0x3ea7b362; of the
    // values used to identify a program, only the MD5 separates them.
    Expected const expected[] = {
        { "quelvara3-shelfmark-fr-3473408", "Game.exe", "Quelvara3.cfg", 3473408, 0x3ea7b362, "eb06eaa718877dfcabee6e8f89d85b31", 4, 0 },
        { "quelvara3-cd-fr-3379200", "Quelvara3.exe", "Quelvara3.cfg", 3379200, 0x3b9e70e9, "f81dd8d2e49003b2ba53b48b4a21c2ec", 0, 1 },
        { "quelvara3-shelfmark-2018-3473408", "Game.exe", "Quelvara4.cfg", 3473408, 0x3ea7b362, "0068f6ed52bcfed7908d7e65fb3de3b1", 4, 1 },
        { "quelvara3-cd-us-3366912", "Farshore 2.exe", "Quelvara3.cfg", 3366912, 0x3bcd5b9e, "df6faa0cde4478943307e90aed65979d", 1, 1 },
        { "quelvara3-cd-pt-3424256", "Quelvara3.exe", "Quelvara3.cfg", 3424256, 0x3be0091d, "e5e89f926f80be9ce06a324f27018e89", 2, 1 },
        { "quelvara3-cd-cs-3379200", "Quelvara3.exe", "Quelvara3.cfg", 3379200, 0x3bc427c6, "344f2149ce56096f1988b1621a00bc10", 3, 1 },
        { "quelvara3-cd-zh-cn-3682370", "Quelvara3.exe", "Quelvara3.cfg", 3682370, 0x3c79f86f, "854f9bc6ac48af9cb9e778ca49f9d460", 2, 1 },
    };
    auto rows = exe::BuildTable::shipped().rows();
    // Stops the test on a count mismatch, since the loop below indexes expected with the table's
    // own count.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto const& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(rows[i].id, e.id);
        EXPECT_EQ(rows[i].exe_name, e.exe);
        EXPECT_EQ(rows[i].config_name, e.config);
        EXPECT_EQ(rows[i].exe_size, e.size);
        EXPECT_EQ(rows[i].pe_timestamp, e.timestamp);
        // The table keeps the digest as raw bytes; turning it into hex lets a failure print
        // something comparable with the text above.
        EXPECT_EQ(quelvara_formats::md5::hex(rows[i].md5), e.md5);
        EXPECT_EQ(rows[i].kind, e.kind);
        EXPECT_EQ(rows[i].flag, e.flag);
    }
    EXPECT_EQ(row(1).label, "Quelvara III, Shelfmark Store");
    EXPECT_EQ(row(3).label, "Quelvara III, Shelfmark Store (2015 / 2018 build)");
    EXPECT_EQ(row(6).label, "Quelvara III, Czech CD (Zvarnik Speci\u00E1l 10, 2003)");
    ASSERT_EQ(exe::BuildTable::shipped().collection_launchers().size(), 1u);
    EXPECT_EQ(quelvara_formats::md5::hex(exe::BuildTable::shipped().collection_launchers()[0]), "896082e45db738863385ac5048d5cd38");
}

TEST(Q3Builds, Identify)
{
    // Size and stamp are those of rows 1 and 3, but the filled contents give another digest, so a
    // match on two of the three values must still be refused.
    auto program = pe_programs::build({ .size = 3'473'408, .timestamp = 0x3ea7b362, .fill = "neither" });
    auto error = exe::identify(program).error();
    // The error carries what was measured on the given file, which the message then prints:
    // decimal size, hex stamp, hex MD5.
    EXPECT_EQ(error, (exe::ExeError { exe::ExeErrorKind::UnlistedBuild, quelvara_formats::md5::hex(quelvara_formats::md5::digest(program)), 3'473'408, 0x3ea7b362 }));
    EXPECT_EQ(exe::message(error), "the game's executable is not a known build of Quelvara III (3473408 bytes, PE timestamp 0x3ea7b362, MD5 "
            + quelvara_formats::md5::hex(quelvara_formats::md5::digest(program)) + ")");
    // Forty bytes of 'M' have neither the "MZ" start nor room for a 64-byte DOS header, so the
    // answer is the other message, without any numbers.
    EXPECT_EQ(exe::message(exe::identify(ByteVec(40, 'M')).error()), "the game's executable is not a Windows executable");
    // A copy, because auto drops the reference: the row added below must not reach the shipped
    // table that other tests read.
    auto table = exe::BuildTable::shipped();
    auto added = row(1);
    // Size and stamp of row 1 already fit the program, so replacing the digest is enough to make
    // this row match.
    added.md5 = quelvara_formats::md5::digest(program);
    added.id = "test";
    table.add(added);
    EXPECT_EQ(table.identify(program)->id, "test");
}

TEST(Q3Languages, FromCode)
{
    struct Case {
        char const* code;
        std::uint8_t value;
    };
    // Case is ignored, but the whole three-letter code must fit: "fr" and "fran" both give 255,
    // the value for an unknown code. "usa" and "gbr" share 0.
    for (auto [code, value] : std::initializer_list<Case> {
             { "FRA", 1 }, { "usa", 0 }, { "Gbr", 0 }, { "ger", 2 }, { "esp", 3 }, { "ita", 4 }, { "por", 5 }, { "swe", 6 }, { "cze", 7 },
             { "fr", 255 }, { "", 255 }, { "chi", 255 }, { "fran", 255 } })
        EXPECT_EQ(Language::from_code(code).value, value) << code;
    // Value 9 has a name although "chi" is not accepted as a code for it above.
    EXPECT_EQ(Language { 9 }.name(), "Simplified Chinese");
    EXPECT_FALSE(Language {}.name());
}

TEST(Q3Labels, NamedAndEditionLabels)
{
    using install::edition_label;
    using install::named_label;
    // The language goes in before the closing parenthesis group, or at the end when the label has
    // none, as with row 1. An unset language leaves the label as it is.
    EXPECT_EQ(named_label(row(5).label, { 7 }), "Quelvara III, CD, Czech (October 2001 build)");
    EXPECT_EQ(named_label(row(5).label, {}), row(5).label);
    EXPECT_EQ(named_label(row(1).label, { 1 }), "Quelvara III, Shelfmark Store, French");
    EXPECT_EQ(named_label(row(4).label, { 0 }), "Quelvara III, CD, English (Nightloom, 2001)");
    EXPECT_EQ(named_label(row(2).label, { 1 }), "Quelvara III, CD, French");
    // Here the language can also change the edition words and the bracketed note: row 5 turns into
    // a Portuguese, Swedish or Taiwanese CD for 5, 6 and 8. With French it keeps its "October 2001
    // build" note, as named_label does.
    EXPECT_EQ(edition_label(row(7), { 9 }), "Quelvara III, Chinese CD, Simplified Chinese (2002)");
    EXPECT_EQ(edition_label(row(5), { 5 }), "Quelvara III, Portuguese CD, Portuguese (Funderly, 2002)");
    EXPECT_EQ(edition_label(row(5), { 6 }), "Quelvara III, Swedish CD, Swedish (Brightmesh, 2002)");
    EXPECT_EQ(edition_label(row(5), { 8 }), "Quelvara III, Taiwanese CD, Traditional Chinese (Tessaline, 2002)");
    EXPECT_EQ(edition_label(row(5), { 1 }), "Quelvara III, CD, French (October 2001 build)");
}

TEST(Q3Install, JsonReaders)
{
    using install::json_string_after;
    using install::json_strings_after;
    // The key is passed with its quotes, and spaces may stand on both sides of the colon. A
    // missing colon, a number or an unclosed string gives nullopt.
    EXPECT_EQ(json_string_after(R"({"valueName" :  "Language", "x": 1})", "\"valueName\""), "Language");
    EXPECT_EQ(json_string_after(R"({"valueName" "Language"})", "\"valueName\""), std::nullopt);
    EXPECT_EQ(json_string_after(R"({"valueName": 3})", "\"valueName\""), std::nullopt);
    EXPECT_EQ(json_string_after(R"({"valueName": "open)", "\"valueName\""), std::nullopt);
    // Escapes are not decoded: the value ends at the first quote, even one after a backslash, so
    // a\"b is read as a and the backslash.
    EXPECT_EQ(json_string_after(R"({"valueName": "a\"b"})", "\"valueName\""), "a\\");
    // The bare x between the commas is skipped and the strings after it are still taken.
    EXPECT_THAT(json_strings_after(R"("languages": [ "fra", "ger" ,x, "*" ])"), ElementsAre("fra", "ger", "*"));
    EXPECT_THAT(json_strings_after(R"("languages": ['fra', 'ger'])"), ::testing::IsEmpty());
    // A closing bracket met before the opening one ends the search, so the list further on is not
    // picked up.
    EXPECT_THAT(json_strings_after(R"("languages": ] ["fra"])"), ::testing::IsEmpty());
    EXPECT_THAT(json_strings_after(R"("other": ["fra"])"), ::testing::IsEmpty());
    EXPECT_THAT(json_strings_after(R"("languages": [])"), ::testing::IsEmpty());
}

// A store installation in memory.
std::shared_ptr<MemFiles> store(std::string_view info, std::string_view script)
{
    auto files = std::make_shared<MemFiles>();
    files->insert("Datas/scenar/defnames.con", bytes_of("x"));
    // An empty argument leaves the file out altogether instead of adding an empty one, so
    // store("", "") stands for an installation without store files.
    if (!info.empty())
        files->insert("shelfmarkgame-1234.info", bytes_of(info));
    // Capitals differ from the .info name on purpose of the lookup: both files have to be found
    // whatever their case.
    if (!script.empty())
        files->insert("ShelfmarkGame-1234.script", bytes_of(script));
    return files;
}

// Each action applies to the languages it lists, with "*" for all of them. English maps to gbr and
// French to fra, while Install has one value for everybody.
constexpr std::string_view kScript = R"({"actions": [
  {"setRegistry": {"valueName": "Install", "valueData": "Shelfmark", "languages": ["*"]}},
  {"setRegistry": {"valueName": "Language", "valueData": "gbr", "languages": ["en"]}},
  {"setRegistry": {"valueName": "Language", "valueData": "fra", "languages": ["fr"]}}
]})";

TEST(Q3Install, RegistryFromTheStoreFiles)
{
    {
        Q3Files files(store(R"({"languages": ["fr"]})", kScript));
        EXPECT_EQ(install::install_registry(files), std::make_pair(std::string("fra"), std::string("Shelfmark")));
    }
    {
        // No Language action lists "de", so the result falls back to gbr, the value of the first
        // Language action.
        Q3Files files(store(R"({"languages": ["de"]})", kScript));
        EXPECT_EQ(install::install_registry(files), std::make_pair(std::string("gbr"), std::string("Shelfmark")));
    }
    {
        // Without store files the text folders decide. Both ger and esp are there and esp wins,
        // although ger was inserted first; the second value becomes "CD".
        auto source = store("", "");
        source->insert("Datas/loc/text/ger/a.txt", bytes_of("x"));
        source->insert("Datas/loc/text/esp/a.txt", bytes_of("x"));
        Q3Files files(source);
        EXPECT_EQ(install::install_registry(files), std::make_pair(std::string("esp"), std::string("CD")));
    }
    {
        auto source = store("", "");
        source->insert("Datas/loc/text/ita/a.txt", bytes_of("x"));
        Q3Files files(source);
        EXPECT_EQ(install::install_registry(files).first, "ita");
    }
    {
        // With no text folder either, the language stays empty but the source is still "CD".
        Q3Files files(store("", ""));
        EXPECT_EQ(install::install_registry(files), std::make_pair(std::string(), std::string("CD")));
    }
}

TEST(Q3Install, ChineseMarks)
{
    auto source = std::make_shared<MemFiles>();
    // One font line with the Big5 charset is enough; the second line names no charset at all.
    source->insert("Datas/font/font.txt",
        bytes_of("QvlFont_Default MingLiU 16 8 FW_NORMAL false CHINESEBIG5_CHARSET\r\nQvlFont_Bulle(Arial,12)\n"));
    EXPECT_TRUE(install::has_big5_fonts(*source));
    MemFiles western;
    western.insert("Datas/font/font.txt", bytes_of("QvlFont_Default Arial 16 8 FW_NORMAL false ANSI_CHARSET\n"));
    EXPECT_FALSE(install::has_big5_fonts(western));
    // A missing font.txt counts as no Big5 fonts, not as an error.
    EXPECT_FALSE(install::has_big5_fonts(MemFiles {}));
}

TEST(Q3FontTxt, GameThreeLayout)
{
    // Semicolons, commas and spaces all separate fields, leading spaces and empty lines are
    // skipped, and the word after the charset is ignored.
    auto fonts = font_txt::FontTxt::parse(bytes_of("  QvlFont_Titre;Times,24,-3 FW_BOLD TRUE CHINESEBIG5_CHARSET extra\r\n\r\nQvlFont_Credit Arial\n"));
    ASSERT_EQ(fonts.fonts.size(), 2u);
    auto const& t = fonts.fonts[0];
    EXPECT_EQ(t.name, "QvlFont_Titre");
    EXPECT_EQ(t.face, "Times");
    EXPECT_EQ(t.height, 24);
    EXPECT_EQ(t.width, -3);
    EXPECT_EQ(t.weight_name, "FW_BOLD");
    EXPECT_TRUE(t.italic);
    EXPECT_EQ(t.charset_name, "CHINESEBIG5_CHARSET");
    // A line that stops after the face keeps the defaults for the rest: height 0, no charset name,
    // no antialiasing.
    auto const& c = fonts.fonts[1];
    EXPECT_EQ(c.face, "Arial");
    EXPECT_EQ(c.height, 0);
    EXPECT_TRUE(c.charset_name.empty());
    EXPECT_FALSE(c.antialias);
    EXPECT_TRUE(font_txt::FontTxt::parse(bytes_of(" \r\n;;")).fonts.empty());
}

} // namespace

} // namespace identify_test

// Game 3's font definitions (three layouts) and dialogue text files.
#include "quelvara3_data/dialog.h"
#include "quelvara3_data/font_txt.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace text_files_test {

namespace {

using namespace quelvara3_data;
using tokens::bytes_of;

// Dialogue texts are kept as raw bytes, so a byte such as E9 must compare without any conversion.
std::string str(tokens::ByteString const& b) { return std::string(b.begin(), b.end()); }

TEST(Q3FontTxt, GameThreeLine)
{
    // One line makes one font, its words read by position: name, face, height, width, weight,
    // italic, charset. Words missing at the end leave defaults, so a line with only a name is
    // still a font.
    auto fonts = font_txt::FontTxt::parse(bytes_of("QvlFont_Default Arial 14 0 FW_BOLD TRUE DEFAULT_CHARSET\r\nQvlFont_Bulle\r\n"
                                                   "QvlFont_Default Courier 4294967297 -2147483649\r\n"));
    ASSERT_EQ(fonts.fonts.size(), 3u);
    auto const& f = fonts.fonts[0];
    EXPECT_EQ(f.face, "Arial");
    EXPECT_EQ(f.height, 14);
    EXPECT_EQ(f.weight(), 700);
    EXPECT_TRUE(f.italic);
    EXPECT_EQ(f.charset_in("fra", false), 1);
    // This layout has no antialias word and leaves the flag off, while the block layout of 2004
    // turns it on by default.
    EXPECT_FALSE(f.antialias);
    auto const& bare = fonts.fonts[1];
    EXPECT_TRUE(bare.face.empty());
    EXPECT_EQ(bare.weight(), 400);
    // With no charset named, the language decides; the first font names DEFAULT_CHARSET and gets
    // 1.
    EXPECT_EQ(bare.charset_in("rus", false), 204);
    // Numbers wrap as the C library's atoi did; of one name, the last counts.
    auto const* last = fonts.font("QvlFont_Default");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->face, "Courier");
    // 4294967297 is 2^32 + 1 and wraps to 1; -2147483649 is one below the smallest 32-bit value
    // and wraps to the largest.
    EXPECT_EQ(last->height, 1);
    EXPECT_EQ(last->width, INT32_MAX);
    EXPECT_EQ(fonts.font("QvlFont_Titre"), nullptr);
}

TEST(Q3FontTxt, Blocks2004)
{
    // Words after "[Font]" are ignored, as are unknown keys and keys outside a block. The
    // quoted-out "Height 99" is a comment, and of the two real heights the later one, 13, stays.
    auto fonts = font_txt::FontTxt::parse_2004(bytes_of("' fonts\r\n[Font] ignored\r\nNameID QvlFont_Default\r\nType Arial\r\n"
                                                        "' Height 99\r\nHeight 12\r\nHeight 13\r\nItalic True\r\nUnknown 5\r\n[EndFont]\r\n"
                                                        "NameID Outside\r\n[Font]\r\nNameID QvlFont_Default\r\n"));
    ASSERT_EQ(fonts.fonts.size(), 2u);
    auto const& a = fonts.fonts[0];
    EXPECT_EQ(a.face, "Arial");
    EXPECT_EQ(a.height, 13);
    EXPECT_TRUE(a.italic && a.antialias);
    auto const& b = fonts.fonts[1]; // closed by the end of the file
    EXPECT_EQ(b.weight_name, "FW_NORMAL");
    EXPECT_EQ(b.charset_name, "DEFAULT_CHARSET");
    EXPECT_TRUE(b.antialias);
    // Both blocks are kept under one name and the lookup returns the address of the later one
    // inside the vector, so the pointer is good only as long as that vector is unchanged.
    EXPECT_EQ(fonts.font("QvlFont_Default"), &fonts.fonts[1]);
    EXPECT_EQ(font_txt::FontTxt::parse_2004(bytes_of("[Font]")).fonts.size(), 1u);
}

TEST(Q3FontTxt, Blocks5)
{
    std::string logged;
    font_txt::FontTxt fonts;
    // The level is lowered so that the duplicate notice is certain to be written. The capture is
    // read and the level set to "warn" before the first ASSERT, since a failing ASSERT leaves the
    // function at once and would skip both.
    quelvara_base::log::install_stderr("debug");
    testing::internal::CaptureStderr();
    // Quotes are optional around keys and values, and let a face name contain blanks. A quote left
    // open ends with its line, giving "unended".
    fonts = font_txt::FontTxt::parse_quelvara5(bytes_of("\"[Font]\"\r\n\"NameID\" \"QvlFont_Titre\"\r\nType \"Times New Roman\"\r\n"
                                                        "Antialias false\r\n[EndFont]\r\n[Font]\r\nNameID QvlFont_Titre\r\nType Arial\r\n[EndFont]\r\n"
                                                        "[Font]\r\nType \"unended\r\n"));
    logged = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    // Three blocks give two fonts: the second block repeats a name and is dropped, unlike in the
    // 2004 layout, where both are kept and the later one is found.
    ASSERT_EQ(fonts.fonts.size(), 2u);
    EXPECT_EQ(fonts.fonts[0].face, "Times New Roman");
    EXPECT_FALSE(fonts.fonts[0].antialias);
    EXPECT_EQ(fonts.font("QvlFont_Titre")->face, "Times New Roman"); // the first definition counts
    EXPECT_EQ(fonts.fonts[1].face, "unended");
    EXPECT_TRUE(fonts.ends_in_block); // as a copy stopped part way leaves it
    EXPECT_THAT(logged, ::testing::HasSubstr("font.txt: QvlFont_Titre made already"));
}

// Where a copy stopped part way through the blocks shows: the file ends
// inside a block, whatever line the cut fell on; a file whose last block
// closes, or that ends in a comment after it, is whole.
TEST(Q3FontTxt, AFileEndingInsideABlockIsTold)
{
    std::string const whole = "' fonts\r\n[Font]\r\nNameID \"A\"\r\nType \"Arial\"\r\n[EndFont]\r\n[Font]\r\nNameID \"B\"\r\nHeight 18\r\n[EndFont]\r\n";
    struct Cut {
        std::size_t size;
        bool inside;
    };
    // The comment line takes 9 bytes and the first block ends at 54, so 60 falls right after the
    // second "[Font]" and 20 inside the first "NameID". Taking off 2 bytes removes only the last
    // line break, and "[EndFont]" still closes; taking off 5 leaves "[EndFo", which does not.
    for (auto c : { Cut { whole.size(), false }, Cut { whole.size() - 2, false }, Cut { whole.size() - 5, true }, Cut { 60, true },
             Cut { 20, true }, Cut { 9, false }, Cut { 0, false } }) {
        auto const fonts = font_txt::FontTxt::parse_quelvara5(bytes_of(whole.substr(0, c.size)));
        EXPECT_EQ(fonts.ends_in_block, c.inside) << c.size;
    }
    EXPECT_FALSE(font_txt::FontTxt::parse_quelvara5(bytes_of(whole + "' the end\r\n")).ends_in_block);
}

TEST(Q3FontTxt, WeightsAndCharsets)
{
    struct W {
        char const* name;
        std::int32_t weight;
    };
    // The match is exact and case-sensitive: "700" is not read as a number, and it, "fw_bold" and
    // the empty name all get the normal weight, 400.
    for (auto c : { W { "FW_DONTCARE", 0 }, W { "FW_THIN", 100 }, W { "FW_ULTRALIGHT", 200 }, W { "FW_LIGHT", 300 }, W { "FW_MEDIUM", 500 },
             W { "FW_DEMIBOLD", 600 }, W { "FW_ULTRABOLD", 800 }, W { "FW_BLACK", 900 }, W { "700", 400 }, W { "fw_bold", 400 }, W { "", 400 } }) {
        font_txt::FontDef f;
        f.weight_name = c.name;
        EXPECT_EQ(f.weight(), c.weight) << c.name;
    }
    struct C {
        char const* name;
        char const* language;
        bool central;
        std::uint8_t charset;
    };
    // CHINESEBIG5_CHARSET holds whatever the language, but ANSI_CHARSET gives way to it: "rus"
    // turns it into 204. Language codes ignore case yet must match whole, so "rusx" gets 0. The
    // central flag matters for "tch", which moves from 0 to 238. Charset names do heed case:
    // "default_charset" gives 0, not 1.
    for (auto c : { C { "CHINESEBIG5_CHARSET", "fra", false, 136 }, C { "OEM_CHARSET", "", false, 255 }, C { "ANSI_CHARSET", "rus", false, 204 },
             C { "ANSI_CHARSET", "fra", false, 0 }, C { "", "CHI", false, 136 }, C { "", "gre", false, 161 }, C { "", "isr", false, 177 },
             C { "", "tch", false, 0 }, C { "", "tch", true, 238 }, C { "", "rusx", false, 0 }, C { "default_charset", "", false, 0 } }) {
        font_txt::FontDef f;
        f.charset_name = c.name;
        EXPECT_EQ(f.charset_in(c.language, c.central), c.charset) << c.name << " " << c.language;
    }
}

TEST(Q3Dialog, DialTxt)
{
    EXPECT_EQ(dialog::dial_path("fra"), "Datas/loc/text/fra/dial.txt");
    // Here "#NEWX" is skipped, although the object names accept "#NEWS". The bare "#NEW" still
    // adds an empty line, which makes three. The speaker is lowercased, the voice file keeps its
    // case, and the text runs to the line end with its last blank.
    auto lines = dialog::parse_dial(bytes_of("// dialogue\r\n#NEW Guide Voix01.wav 12 3 Hello there, \xE9tranger \r\n#NEWX a b 1 2 no\r\n"
                                             "#NEW\r\n#NEW moine m 12 3 Again\r\n"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].perso, "guide");
    EXPECT_EQ(lines[0].voice, "Voix01.wav");
    EXPECT_EQ(lines[0].group, 12);
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(str(lines[0].text), "Hello there, \xE9tranger ");
    EXPECT_TRUE(lines[1].perso.empty() && lines[1].text.empty() && lines[1].group == 0);
    EXPECT_EQ(str(lines[2].text), "Again"); // both lines of one pair kept

    // This layout starts with the two numbers and has no voice; the speaker keeps its case. A lone
    // "5" is still a line, with the rest left at defaults.
    auto l2004 = dialog::parse_dial_2004(bytes_of("3 4 Nadia Bonjour (toi)\r\n// no\r\n5\r\n"));
    ASSERT_EQ(l2004.size(), 2u);
    EXPECT_EQ(l2004[0].perso, "Nadia");
    EXPECT_EQ(str(l2004[0].text), "Bonjour (toi)");
    EXPECT_TRUE(l2004[0].voice.empty());
    EXPECT_EQ(l2004[1].group, 5);
}

TEST(Q3Dialog, InfoTxt)
{
    // Repeated "[Focale1]" lines add to one list, and an "[IdText]" without a word adds nothing.
    // "[Perso] Other" comes before the first block is closed, so it neither renames that block nor
    // starts another.
    auto persos = dialog::parse_info(bytes_of("[Perso] Guide\r\n[Mesh] Guide.DB\r\n[IdText] g1\r\n[IdText]\r\n[Focale1] 1.5 2\r\n[Focale1] 3\r\n"
                                              "[Focale2]   \r\n[Smooth] 0.5\r\n[Stretch] 2e0\r\n[GlobalWeight] .25\r\n[TabWeight5] 0.25\r\n"
                                              "[TabWeight12] 4\r\n[Perso] Other\r\n[FinPerso]\r\n// comment\r\n[Perso]\r\n[FinPerso]\r\n"));
    ASSERT_TRUE(persos);
    ASSERT_EQ(persos->size(), 2u);
    auto const& g = (*persos)[0];
    EXPECT_EQ(g.name, "guide");
    EXPECT_EQ(g.mesh, "guide.db");
    EXPECT_THAT(g.id_texts, ::testing::ElementsAre("g1"));
    EXPECT_THAT(g.focale1, ::testing::ElementsAre(1.5f, 2.0f, 3.0f));
    EXPECT_TRUE(g.focale2.empty());
    EXPECT_EQ(g.smooth, 0.5f);
    EXPECT_EQ(g.stretch, 2.0f);
    EXPECT_EQ(g.global_weight, 0.25f);
    // Slot 5 holds 0, not 0.25; the fraction survives only in tab_weights. Index 12 lies beyond
    // the nine slots, so it changes nothing here but is still recorded in tab_weights.
    EXPECT_EQ(g.weights, (std::array<float, 9> { 1, 1, 1, 1, 1, 0, 1, 1, 1 }));
    ASSERT_EQ(g.tab_weights.size(), 2u);
    EXPECT_EQ(g.tab_weights[0].word, "[TabWeight5]");
    EXPECT_EQ(g.tab_weights[0].index, 5);
    EXPECT_EQ(g.tab_weights[0].value, 0.25f);
    EXPECT_EQ(g.tab_weights[1].index, 12);
    // Positions count from 1: 3 gives the third value, while 0 and 4 fall outside the list and
    // give 76. An empty list and a list number that does not exist give the same default, so
    // callers need no range check.
    EXPECT_EQ(g.focale(1, 0), 76.0f);
    EXPECT_EQ(g.focale(1, 3), 3.0f);
    EXPECT_EQ(g.focale(1, 4), 76.0f);
    EXPECT_EQ(g.focale(2, 1), 76.0f);
    EXPECT_EQ(g.focale(3, 1), 76.0f);
    EXPECT_TRUE((*persos)[1].name.empty());
    EXPECT_EQ((*persos)[1].smooth, 1.0f);

    // One unclosed block fails the whole file, and the complete block before it is not returned.
    // The error keeps the name as written, "Lost", where a parsed name would be lowercase.
    auto open = dialog::parse_info(bytes_of("[Perso] A\r\n[FinPerso]\r\n[Perso] Lost\r\n[Mesh] m\r\n"));
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), dialog::UnclosedPerso { "Lost" });
    EXPECT_EQ(dialog::message(open.error()), "info.txt: no [FinPerso] for Lost");
}

TEST(Q3Dialog, ComTxt)
{
    // Numbers are picked out of the words around them: "s12" gives 12, "x7y" gives 7 and
    // "Standing3" gives 3. A word without digits, or no word at all, gives 0.
    auto lines = dialog::parse_com(bytes_of("1 2 Hello GUIDE s12 x7y Stand2\r\n3 4 L Moine\r\n5 6 L p 1 2 stand\r\n7 8 L p 1 2 Standing3 extra\r\n"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].label, "Hello");
    EXPECT_EQ(lines[0].perso, "guide");
    EXPECT_EQ(lines[0].third, 12);
    EXPECT_EQ(lines[0].fourth, 7);
    EXPECT_EQ(lines[0].stand, 2);
    EXPECT_TRUE(lines[1].third == 0 && lines[1].fourth == 0 && lines[1].stand == 0);
    EXPECT_EQ(lines[2].stand, 0);
    EXPECT_EQ(lines[3].stand, 3);
}

TEST(Q3Dialog, Floats)
{
    // floats reads from where the reader stands, so the key has to be taken off first. Commas and
    // semicolons separate values as blanks do, and those at the end add no extra zero.
    tokens::Reader reader(bytes_of("[Focale1] 1 ,2.5;  "));
    (void)reader.word();
    EXPECT_THAT(dialog::floats(reader), ::testing::ElementsAre(1.0f, 2.5f));
}

} // namespace

} // namespace text_files_test

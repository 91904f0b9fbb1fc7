// Game 2's "Font.txt", "Menu.txt" and "Messages.txt" readers.
#include "quelvara2_data/font_txt.h"
#include "quelvara2_data/menu_txt.h"
#include "quelvara2_data/messages.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <optional>

#include <string>
#include <string_view>

namespace texts_test {

namespace {

using namespace quelvara2_data;

// The span points into the caller's text and copies nothing, so the text must outlive each use of
// the span. A string literal always does; a std::string has to be a named variable or a temporary
// of the same full expression.
std::span<const std::uint8_t> bytes(std::string_view text)
{
    // Reading char storage through an unsigned byte pointer is allowed by the aliasing rules. It
    // also makes a byte such as 0xE9 read as 233 and not as a negative char.
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// Copies the bytes without any conversion, so a Latin-1 0xE9 stays one byte. Expectations that go
// through here are therefore written in the file's own encoding, while the font names are compared
// directly as UTF-8 strings.
std::string str(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// ---- Font.txt

constexpr std::string_view kFontTxt = "; fonts of the edition\r\n"
                                      "[CharacterSet] SBCS\r\n"
                                      "[Font]\r\n"
                                      "  NameID   QvlFT_Default\r\n"
                                      "  Name Times   New\tRoman\r\n"
                                      "  Type TrueType\r\n"
                                      "  Height 14\r\n"
                                      "  Width +7\r\n"
                                      "  Colour 12\r\n"
                                      "[EndFont]\r\n"
                                      "\r\n"
                                      "[Font]\n"
                                      "NameID QvlFT_POPUP\n"
                                      "Height -12\n"
                                      "Width 12px\n"
                                      "[EndFont]\n";

// The first entry has indented CR LF lines, the second plain LF lines, and both must read alike.
// The Colour line sets none of the fields checked here and must not disturb the ones around it.
TEST(FontTxt, ReadsEntriesInOrder)
{
    auto fonts = dialog::FontTxt::parse(bytes(kFontTxt));
    // An assertion that ends the test, because the references below index both entries.
    ASSERT_EQ(fonts.fonts.size(), 2u);
    EXPECT_EQ(fonts.charset, dialog::kCharsetSingleByte);
    auto const& a = fonts.fonts[0];
    EXPECT_EQ(a.name_id, "QvlFT_Default");
    // The run of spaces and the tab between the words each become one space, so the name is
    // rebuilt from its words and not copied from the line.
    EXPECT_EQ(a.name, "Times New Roman");
    EXPECT_EQ(a.type_name, "TrueType");
    EXPECT_EQ(a.height, 14);
    // A leading plus sign is accepted, so "+7" reads as 7.
    EXPECT_EQ(a.width, 7);
    auto const& b = fonts.fonts[1];
    EXPECT_EQ(b.name_id, "QvlFT_POPUP");
    // This entry has no Name line. The field stays empty and takes nothing over from the entry
    // before it.
    EXPECT_EQ(b.name, "");
    EXPECT_EQ(b.height, -12);
    // "12px" is not a number as a whole, so the width is 0 and not the leading 12.
    EXPECT_EQ(b.width, 0);
    EXPECT_TRUE(fonts.partition_codes.empty());
}

TEST(FontTxt, UnclosedEntryIsDiscarded)
{
    // Entry by entry: "First" is still open when the next [Font] comes and is dropped, "Second" is
    // closed and kept, the extra [EndFont] adds nothing, and "Third" meets the end of the text
    // while open and is dropped too.
    auto fonts = dialog::FontTxt::parse(bytes("[Font]\nNameID First\n[Font]\nNameID Second\n[EndFont]\n"
                                              "[EndFont]\n[Font]\nNameID Third\n"));
    ASSERT_EQ(fonts.fonts.size(), 1u);
    EXPECT_EQ(fonts.fonts[0].name_id, "Second");
    // Without a [CharacterSet] line the value says so, which lets a caller tell an absent line
    // from a single-byte one.
    EXPECT_EQ(fonts.charset, dialog::kCharsetNotGiven);
}

TEST(FontTxt, Numbers)
{
    struct Case {
        std::string_view value;
        std::int32_t height;
    };
    // A value counts when the whole of it is a decimal number with at most one sign that fits 32
    // bits. Anything else gives 0, neither a prefix nor a clamped value: 2147483647 reads,
    // 2147483648 gives 0. The lowest value is spelled as a subtraction because 2147483648 does not
    // fit an int literal.
    Case const cases[] = {
        { "-12", -12 }, { "12px", 0 }, { "+12", 12 }, { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 }, { "2147483648", 0 }, { "1 2", 0 }, { "", 0 }, { "0x10", 0 },
        { "--1", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        // For the empty case the line is "Height " with nothing after the space, so a key without
        // a value is covered as well.
        std::string text = "[Font]\nHeight " + std::string(c.value) + "\n[EndFont]\n";
        auto fonts = dialog::FontTxt::parse(bytes(text));
        // A bad number costs the field and not the entry: the font is still listed, with height 0.
        ASSERT_EQ(fonts.fonts.size(), 1u);
        EXPECT_EQ(fonts.fonts[0].height, c.height);
    }
}

TEST(FontTxt, PartitionCodesAndCharset)
{
    // The two [PartitionCode] lines add up to one list. On the second, 0x10000 is above 16 bits,
    // the empty item and 0Xz1 are no numbers, and these are skipped; 0x0x0X7f loses its repeated
    // prefixes and gives 0x7F, and +A0 gives 0xA0, hexadecimal even without a prefix.
    auto fonts = dialog::FontTxt::parse(bytes("[PartitionCode] 0x81,0x9F 0xE0,0xFC\n"
                                              "[PartitionCode] 0x10000,,0x0x0X7f,+A0,0Xz1,0X0xB\n"
                                              "[CharacterSet] MBCS\n[CharacterSet] mbcs\n[CharacterSet]\n"));
    // "0X0xB": the "0x" are stripped before the "0X", so "0xB" remains and is skipped.
    EXPECT_THAT(fonts.partition_codes, ::testing::ElementsAre(0x81, 0x9F, 0xE0, 0xFC, 0x7F, 0xA0));
    // The value set by "MBCS" is still there at the end: neither the lower-case line nor the one
    // without a value takes it back to "not given".
    EXPECT_EQ(fonts.charset, dialog::kCharsetMultiByte);
}

TEST(FontTxt, Latin1Texts)
{
    // Font names come out as UTF-8, unlike menu lines. The single Latin-1 byte 0xE9 becomes the
    // two bytes 0xC3 0xA9.
    auto fonts = dialog::FontTxt::parse(bytes("[Font]\nName Caf\xE9\xA0Noir\n[EndFont]\n"));
    ASSERT_EQ(fonts.fonts.size(), 1u);
    // The no-break space is white space of the text and separates words.
    EXPECT_EQ(fonts.fonts[0].name, "Caf\xC3\xA9 Noir");
}

TEST(FontTxt, LookUpFallsBackToDefault)
{
    auto fonts = dialog::FontTxt::parse(bytes(kFontTxt));
    ASSERT_NE(fonts.font("QvlFT_POPUP"), nullptr);
    EXPECT_EQ(fonts.font("QvlFT_POPUP")->height, -12);
    // Names are compared with their case. The lower-case spelling finds no entry of its own and
    // falls back to QvlFT_Default, which is why the result is not null but carries another
    // name_id.
    ASSERT_NE(fonts.font("qvlft_popup"), nullptr);
    EXPECT_EQ(fonts.font("qvlft_popup")->name_id, "QvlFT_Default");
    auto none = dialog::FontTxt::parse(bytes("[Font]\nNameID QvlFT_POPUP\n[EndFont]\n"));
    // The fallback itself can be absent. Then the look-up gives null, even though the list holds
    // another font, so callers have to check the pointer.
    EXPECT_EQ(none.font("QvlFT_Dialog"), nullptr);
}

// ---- Menu.txt

// "[name]", built by appending: GCC 12 reports a false overlap (-Wrestrict)
// for a literal plus a temporary string.
std::string bracketed(std::string_view name)
{
    std::string out = "[";
    out += name;
    out += ']';
    return out;
}

// For example ("[CDMenu]", 2, "x") gives the header line, then "x0" and "x1", all ended by CR LF.
// No end line is written; a caller that wants one appends it.
std::string section(std::string_view header, int count, std::string_view prefix)
{
    std::string text = std::string(header) + "\r\n";
    for (int i = 0; i < count; ++i)
        text += std::string(prefix) + std::to_string(i) + "\r\n";
    return text;
}

TEST(MenuTxt, CompleteFileHasNothingMissing)
{
    std::string text;
    // The text is built from the parser's own table, so it stays complete when the wanted counts
    // change. Using the section's name as prefix makes a line show which section and index it came
    // from.
    for (auto const& s : menu_txt::kSections)
        text += section(bracketed(s.name), static_cast<int>(s.wanted), s.name) + "[EndMenu]\r\n";
    auto menu = menu_txt::MenuTxt::parse(bytes(text));
    EXPECT_TRUE(menu.missing.empty());
    // Relies on the parsed sections having the same order as kSections, so that one index serves
    // both.
    for (std::size_t i = 0; i < menu_txt::kSectionCount; ++i)
        EXPECT_EQ(menu.sections[i].size(), menu_txt::kSections[i].wanted);
    EXPECT_EQ(str(menu.line(menu_txt::kMainMenu, 10)), "MainMenu10");
    EXPECT_EQ(str(menu.line(menu_txt::kMessages, 0)), "Messages0");
    // Messages has fewer than five lines. An index past the end gives an empty line, not a repeat
    // of the last one.
    EXPECT_EQ(str(menu.line(menu_txt::kMessages, 4)), "");
}

TEST(MenuTxt, ShortSectionIsFilledWithItsLastLine)
{
    // The header matches in lower case. The spaces before the line and the tab and form feed after
    // it are trimmed, while the byte 0xE9 is kept as it is in the file.
    auto menu = menu_txt::MenuTxt::parse(bytes("[loadmenu]\n  Charger \xE9\t\f\n"));
    ASSERT_EQ(menu.sections[menu_txt::kLoadMenu].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(str(menu.line(menu_txt::kLoadMenu, i)), "Charger \xE9");
    // LoadMenu is reported although its three lines are now filled, since one came from the text
    // and two are repeats. The names follow the table's order and not the order of the file.
    EXPECT_THAT(menu.missing, ::testing::ElementsAre("MainMenu", "PlayerMenu", "OptionsMenu", "SoundMenu",
                                  "LoadMenu", "CDMenu", "Messages"));
    // A section that never appears still gets its full size, with empty lines because there is no
    // last line to repeat.
    EXPECT_EQ(menu.sections[menu_txt::kMainMenu].size(), 11u);
    EXPECT_EQ(str(menu.line(menu_txt::kMainMenu, 3)), "");
}

TEST(MenuTxt, ShortSectionsAreLogged)
{
    quelvara_testing::TempDir dir;
    auto log = dir.path() / "log.txt";
    quelvara_testing::write_file(log, "");
    ASSERT_TRUE(quelvara_base::log::install_file(log));
    std::string text;
    // No [EndMenu] is written here, so the next header has to end the section before it. If it did
    // not, lines would run on and the warnings counted below would differ.
    for (auto const& s : menu_txt::kSections)
        if (s.name != "LoadMenu")
            text += section(bracketed(s.name), static_cast<int>(s.wanted), "x");
    text += "[LoadMenu]\nLoad\n";
    auto menu = menu_txt::MenuTxt::parse(bytes(text));
    EXPECT_THAT(menu.missing, ::testing::ElementsAre("LoadMenu"));
    std::string written = quelvara_testing::read_text(log);
    EXPECT_THAT(written, ::testing::HasSubstr("WARN  quelvara2_data::menu_txt] Menu.txt: [LoadMenu] has 1 lines, 3 wanted\n"));
    // One line break in the whole log means that the complete sections wrote nothing.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST(MenuTxt, LinesOutsideKnownSectionsAreIgnored)
{
    // CDMenu is opened three times in different case, and its lines are appended: A and B, then C
    // to E, then F. [EndMenu], the misspelt header and [Other] each close the current section, so
    // what follows them is lost. The comment and the blank line do not count, and a header with an
    // extra CR still opens its section.
    std::string text = "before\n"
                       "[CDMenu]\n; comment\n\nA\nB\n[EndMenu]\nafter end\n"
                       "[CDMnu]\nmisspelt\n"
                       "[CDMENU]\nC\nD\nE\n[Other]\nlost\n"
                       "[cdmenu]\r\r\nF\n";
    auto menu = menu_txt::MenuTxt::parse(bytes(text));
    EXPECT_EQ(menu.sections[menu_txt::kCdMenu].size(), 6u);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 6; ++i)
        lines.push_back(str(menu.line(menu_txt::kCdMenu, i)));
    EXPECT_THAT(lines, ::testing::ElementsAre("A", "B", "C", "D", "E", "F"));
    EXPECT_EQ(std::count(menu.missing.begin(), menu.missing.end(), "CDMenu"), 0);
}

TEST(MenuTxt, EmptyText)
{
    // An empty span is valid input: the sections exist at full size, all of them are reported, and
    // look-ups give empty lines.
    auto menu = menu_txt::MenuTxt::parse({});
    EXPECT_EQ(menu.missing.size(), 7u);
    EXPECT_EQ(menu.sections[menu_txt::kSoundMenu].size(), 6u);
    EXPECT_EQ(str(menu.line(menu_txt::kSoundMenu, 99)), "");
}

// ---- Messages.txt

TEST(ObjectNames, ReadsListEntries)
{
    // Lines count between the list's start and end lines. Keys are stored in upper case; comma,
    // semicolon, tab and space separate, so ";OBJ_CLE ; " is an entry here and no comment. The
    // start line with a space before it does not open a list, so OBJ_NOT_LISTED is lost. A later
    // exact start line opens the list again, and the last entry needs no line end.
    auto names = messages::ObjectNames::parse(bytes("OBJ_OUTSIDE Ignored\r\n"
                                                    "[ObjectNameList]\r\n"
                                                    "obj_lampe,   Vieille lampe\r\n"
                                                    "\t;OBJ_CLE ; Cl\xE9 \r\n"
                                                    "[EndObjectNameList]\r\n"
                                                    "OBJ_AFTER After\n"
                                                    " [ObjectNameList]\n"
                                                    "OBJ_NOT_LISTED No\n"
                                                    "[objectnamelist]\n"
                                                    "[ObjectNameList]\n"
                                                    "Obj_Lampe Lampe\r\r\n"
                                                    "OBJ_LAST Last"));
    ASSERT_EQ(names.entries.size(), 3u);
    // Obj_Lampe has the same key as obj_lampe once in upper case. The later name replaces the
    // earlier one in its old place, so the entry stays first.
    EXPECT_EQ(str(names.entries[0].first), "OBJ_LAMPE");
    EXPECT_EQ(str(names.entries[0].second), "Lampe");
    EXPECT_EQ(str(names.entries[1].first), "OBJ_CLE");
    // Blanks before a name are dropped but the one after it is kept.
    EXPECT_EQ(str(names.entries[1].second), "Cl\xE9 ");
    EXPECT_EQ(str(names.get(bytes("OBJ_LAST"))), "Last");
    // The look-up does not change the case of what it is given. Stored keys are in upper case, so
    // a caller must ask in upper case.
    EXPECT_EQ(str(names.get(bytes("obj_lampe"))), "");
    EXPECT_EQ(str(names.get(bytes("OBJ_AFTER"))), "");
}

TEST(ObjectNames, TwoWordNameAndReplacement)
{
    // The name is the rest of the line after the separators, so its inner space survives.
    auto names = messages::ObjectNames::parse(bytes("[ObjectNameList]\nobj_a,  Red apple\nOBJ_A Green apple\n"));
    ASSERT_EQ(names.entries.size(), 1u);
    EXPECT_EQ(str(names.get(bytes("OBJ_A"))), "Green apple");
    EXPECT_EQ(str(names.get(bytes("obj_a"))), "");
}

TEST(ObjectNames, CarriageReturnsAreDroppedInsideLines)
{
    // With the CRs removed the text reads "[ObjectNameList]" and "OBJ Name". They have to go
    // before the header is compared and the line is split, or neither would be recognised.
    auto names = messages::ObjectNames::parse(bytes("[Object\rNameList]\nOB\rJ N\ram\re\n"));
    EXPECT_EQ(str(names.get(bytes("OBJ"))), "Name");
}

// What a text tells of its own end: an object list without its end line,
// a last line cut inside its CR LF, inside a "[...]" line, before its
// message's "=" (when every other message has one) or inside a double-byte
// character is cut; a text that is merely short reads.
TEST(MessagesTxt, ACutTextIsToldFromAShortOne)
{
    using messages::Error;
    using quelvara_data::TextCodePage;
    constexpr std::string_view kList = "; object names\r\n[ObjectNameList]\r\nRIEN Nothing\r\nCHEVAL A wooden horse\r\n[EndObjectNameList]\r\n";
    struct Case {
        std::string_view name;
        std::string text;
        std::optional<Error> error;
        // Most cases use the 8-bit page, where one byte is a whole character; those about
        // double-byte characters name their own page.
        TextCodePage page = TextCodePage::Windows1252;
    };
    std::string const list(kList);
    // The cuts are counted from the list's text. Its first 48 bytes are the comment, the start
    // line and RIEN's line, so 50 bytes end after "CH". The end line is 21 bytes with its CR LF:
    // taking 21 away removes it whole, taking 8 leaves "[EndObjectNam". Byte 0x82 starts a
    // character in the double-byte pages but is complete in Windows-1252, so the same ending is
    // cut in one case and whole in the other.
    Case const cases[] = {
        { "whole", list + "MSG_A=Hello\r\nMSG_B=There\r\n", std::nullopt },
        { "a last message without its line end", list + "MSG_A=Hello\r\nMSG_B=The", std::nullopt },
        { "the list's end without its line end", list.substr(0, list.size() - 2), std::nullopt },
        { "ended at a line's end", list + "MSG_A=Hello\r\n", std::nullopt },
        { "no list", "MSG_A=Hello\nMSG_B=There\n", std::nullopt },
        { "empty", "", std::nullopt },
        { "a comment without its line end", list + "; the end", std::nullopt },
        { "lines of other kinds before", list + "Free words\r\nMSG_A=Hello\r\nMORE", std::nullopt },
        { "a lone CR in a text of LF lines", "MSG_A=1\nMSG_B=2\r", std::nullopt },
        { "inside the list", list.substr(0, 50), Error::ListCut },
        { "the list without its end line", list.substr(0, list.size() - 21), Error::ListCut },
        { "inside the list's end line", list.substr(0, list.size() - 8), Error::ListCut },
        { "before the message's equals sign", list + "MSG_A=Hello\r\nMSG_BON", Error::LastLineCut },
        { "between CR and LF", list + "MSG_A=Hello\r", Error::LastLineCut },
        { "inside a bracketed line", list + "[Messa", Error::LastLineCut },
        { "inside a double-byte character", list + "MSG_A=\x82", Error::LastLineCut, TextCodePage::ShiftJis },
        { "after a double-byte character", list + "MSG_A=\x82\xA0", std::nullopt, TextCodePage::ShiftJis },
        { "a lead byte before a line end", list + "MSG_A=\x82\r\nMSG_B=1\r\n", std::nullopt, TextCodePage::Gbk },
        { "a high byte of an 8-bit page", list + "MSG_A=\x82", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The check alone and the checking parser run on the same text and must agree, in the
        // verdict as well as in the kind of error.
        auto const whole = messages::check_whole(bytes(c.text), c.page);
        auto const names = messages::ObjectNames::parse_whole(bytes(c.text), c.page);
        if (c.error) {
            ASSERT_FALSE(whole);
            EXPECT_EQ(whole.error(), *c.error);
            ASSERT_FALSE(names);
            EXPECT_EQ(names.error(), *c.error);
        } else {
            // The streamed message is evaluated when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(whole) << messages::message(whole.error());
            ASSERT_TRUE(names);
            // The check changes nothing in what is read: for a whole text both parsers give the
            // same entries.
            EXPECT_EQ(names->entries, messages::ObjectNames::parse(bytes(c.text)).entries);
        }
    }
    EXPECT_EQ(messages::message(Error::ListCut), "its object list has no end");
}

// Every cut of a text up to the end of its object list is told, whatever
// byte it falls on: inside the list's first line as a cut line, after it as
// a list without its end.
TEST(MessagesTxt, EveryCutUpToTheObjectListsEndIsTold)
{
    std::string const text = "[ObjectNameList]\r\nRIEN Nothing\r\nCHEVAL A wooden horse\r\n[EndObjectNameList]\r\nMSG_A=Hello\r\n";
    // 16, the length of the start line without its CR LF. From there on the list counts as open.
    std::size_t const list_start = std::string_view("[ObjectNameList]").size();
    std::size_t const list_end = text.find("[EndObjectNameList]") + std::string_view("[EndObjectNameList]").size();
    // Starts at 1 because an empty text counts as whole. At 15 bytes the start line lacks its "]"
    // and is a cut line; at 16 it is complete and the list has no end. At 17 the text stops
    // between CR and LF, and the open list is the error reported.
    for (std::size_t n = 1; n < list_end; ++n) {
        auto const whole = messages::check_whole(bytes(std::string_view(text).substr(0, n)), quelvara_data::TextCodePage::Windows1252);
        ASSERT_FALSE(whole) << n;
        EXPECT_EQ(whole.error(), n < list_start ? messages::Error::LastLineCut : messages::Error::ListCut) << n;
    }
    // At 74 bytes the end line is complete up to its "]". Its absent CR LF is no cut, which makes
    // this the first length that passes.
    EXPECT_TRUE(messages::check_whole(bytes(std::string_view(text).substr(0, list_end)), quelvara_data::TextCodePage::Windows1252));
}

} // namespace

} // namespace texts_test

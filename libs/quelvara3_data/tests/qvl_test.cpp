// Menu layout and tooltip files: elements with their defaults and carried
// colours, every key, the warnings of damaged files, tooltip texts attached
// to elements, and the paths of the menu files.
#include "quelvara3_data/qvl.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace qvl_test {

namespace {

using namespace quelvara3_data;
using namespace quelvara3_data::qvl;
using tokens::bytes_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds short menu layouts and tooltip files to the parsers and compares the results, including
// the ordered list of errors. A damaged layout still yields its elements, with the errors beside
// them, so a test can check both. The 800 and 600 passed here come back as the default extent of
// an element's text. Tooltip entries are parsed on their own and reach the elements only through
// apply_tooltips, which matches an entry's name to nomref. The path checks at the end use no
// parser.
Layout parse(std::string_view text) { return Layout::parse(bytes_of(text), 800, 600); }
std::vector<TooltipEntry> tooltips(std::string_view text) { return parse_tooltips(bytes_of(text)); }

using Kind = LayoutError::Kind;
// These helpers bear the names of the error kinds so that expected lists read like the errors
// themselves. These two kinds carry the offending word as it stood in the text; the three
// constants below have none.
LayoutError UnknownWord(std::string word) { return { Kind::UnknownWord, std::move(word) }; }
LayoutError UnknownKey(std::string word) { return { Kind::UnknownKey, std::move(word) }; }
LayoutError const MissingBrace { Kind::MissingBrace };
LayoutError const MissingTextBrace { Kind::MissingTextBrace };
LayoutError const Unclosed { Kind::Unclosed };

TEST(Q3Qvl, EmptyFilesAndDefaults)
{
    // The second text holds nothing but separators. Brackets, commas and semicolons divide words
    // just as blanks do, which is why "pos(3,4,5,6)" in the next test reads as a key and four
    // numbers.
    for (std::string_view text : { "", " \r\n\t;,()" }) {
        Layout const layout = parse(text);
        EXPECT_THAT(layout.elements, IsEmpty());
        EXPECT_THAT(layout.errors, IsEmpty());
        EXPECT_EQ(layout.sound_when_closed, std::nullopt);
    }
    Layout const one = parse("#ELEMENT\n{\n}\n");
    ASSERT_EQ(one.elements.size(), 1u);
    Element const& e = one.elements[0];
    Element expected;
    // The default text area depends on the screen size given to the parser, so a plain Element
    // does not have it and it must be set before the comparison.
    expected.textpos = { 1, 1, 800, 600 };
    EXPECT_EQ(e, expected);
    EXPECT_EQ(e.font, "QvlFont_Default");
    EXPECT_EQ(e.pos, (std::array { std::numeric_limits<std::int32_t>::min(), 0, 0, 0 }));
    EXPECT_EQ(e.frame_time, 1.0f / 15.0f);
    EXPECT_TRUE(e.displayed && e.selectable && e.clickable);
    EXPECT_FALSE(e.permanent || e.bulle || e.loop || e.play_once || e.text);
    EXPECT_EQ(e.element_type(), (ElementType { ElementKind::Other, "" }));
}

TEST(Q3Qvl, EveryKey)
{
    // Besides the keys, this text holds things that must pass without an error: words after
    // "#ELEMENT", a second word after a sound name, a number with a unit, a key without its number
    // and an unknown key inside the text block. Of two "#SOUND_WHEN_CLOSED" lines the later one
    // counts.
    Layout const layout = parse("#SOUND_WHEN_OPENED open1\r\n#SOUND_WHEN_CLOSED close1 more\r\n#SOUND_WHEN_CLOSED close2\r\n"
                                "#ELEMENT named and ignored\r\n{\r\n"
                                "  nomref bt_load\r\n nomspr fond\\menu\r\n type BT_ANIME2\r\n link i_load\r\n"
                                " soundOnClickUp up.wav\r\n soundOnClickDown down.wav\r\n"
                                " displayed off\r\n selectable on\r\n clickable ON\r\n permanent on\r\n bulle on\r\n loop on\r\n playOnce on\r\n"
                                " xmin -5\r\n xmax 4294967297\r\n ymin 12px\r\n ymax\r\n zoom 1.5\r\n fps 25\r\n pos(3,4,5,6)\r\n"
                                " text on\r\n {\r\n  font QvlFont_Big\r\n  color 255 128 0\r\n  align right bottom\r\n  textpos 10 20 30 40\r\n"
                                "  whatever 1\r\n }\r\n"
                                "}\r\n");
    EXPECT_THAT(layout.errors, IsEmpty());
    EXPECT_EQ(layout.sound_when_opened, "open1");
    EXPECT_EQ(layout.sound_when_closed, "close2");
    ASSERT_EQ(layout.elements.size(), 1u);
    Element const& e = layout.elements[0];
    EXPECT_EQ(e.nomref, "bt_load");
    EXPECT_EQ(e.nomspr, "fond\\menu");
    EXPECT_EQ(e.element_type().kind, ElementKind::BtAnime2);
    EXPECT_EQ(e.link, "i_load");
    EXPECT_EQ(e.sound_on_click_up, "up.wav");
    EXPECT_EQ(e.sound_on_click_down, "down.wav");
    EXPECT_FALSE(e.displayed);
    EXPECT_TRUE(e.selectable);
    EXPECT_FALSE(e.clickable); // only "on" counts
    EXPECT_TRUE(e.permanent && e.bulle && e.loop && e.play_once && e.text);
    EXPECT_EQ(e.xmin, -5);
    EXPECT_EQ(e.xmax, 1); // 32-bit wrapping
    // The number ends at the first character that does not belong to it, so "12px" gives 12. A key
    // with no number, like ymax, gives 0.
    EXPECT_EQ(e.ymin, 12);
    EXPECT_EQ(e.ymax, 0);
    EXPECT_EQ(e.zoom, 1.5f);
    // The file gives frames per second and the element keeps seconds per frame: 1 / 25 = 0.04.
    EXPECT_EQ(e.frame_time, 0.04f);
    EXPECT_EQ(e.pos, (std::array { 3, 4, 5, 6 }));
    EXPECT_EQ(e.font, "QvlFont_Big");
    EXPECT_EQ(e.color, (std::array { 255, 128, 0 }));
    EXPECT_EQ(e.align, 1);
    EXPECT_EQ(e.valign, 1);
    EXPECT_EQ(e.textpos, (std::array { 10, 20, 30, 40 }));
}

TEST(Q3Qvl, ElementTypes)
{
    // The words must stand in the order of the ElementKind values, because the index is cast to
    // the kind: "SLIDER" at index 8 must be ElementKind(8). A kind added in the middle of the enum
    // needs its word at the same place here.
    std::vector<std::string_view> const words { "IMG", "IMG_ANIME", "BT_ANIME", "BT_ANIME2", "BT_ANIME3", "BT_IMG_ANIME", "BT_LOCK",
        "BT_LOCK1", "SLIDER", "CLICK_TEXT", "ZONE_TEXT", "RDM_TEXT" };
    for (std::size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(ElementType::from_word(words[k]), (ElementType { ElementKind(k), "" })) << words[k];
    // Words match exactly, in case and length, so "img" and "IMG " with its blank are both Other.
    // The original word is kept beside that kind.
    for (std::string_view other : { "img", "", "BT_LOCK2", "IMG " })
        EXPECT_EQ(ElementType::from_word(other), (ElementType { ElementKind::Other, std::string(other) }));
}

TEST(Q3Qvl, ColourAndAlignmentCarryOver)
{
    // The second element has no text block, so whatever colour and alignment it shows came from
    // the first. The third changes only its vertical alignment.
    Layout const layout = parse("#ELEMENT\n{\ntext on\n{\ncolor 255 0 0\nalign center judtify\n}\n}\n"
                                "#ELEMENT\n{\n}\n"
                                "#ELEMENT\n{\ntext on\n{\nalign middle bottom\n}\n}\n");
    ASSERT_EQ(layout.elements.size(), 3u);
    EXPECT_EQ(layout.elements[1].color, (std::array { 255, 0, 0 }));
    EXPECT_EQ(layout.elements[1].align, 2);
    EXPECT_EQ(layout.elements[1].valign, 3);
    EXPECT_EQ(layout.elements[1].font, "QvlFont_Default"); // only colour and alignments carry
    EXPECT_EQ(layout.elements[2].align, 2);                // "middle" leaves it
    EXPECT_EQ(layout.elements[2].valign, 1);
    // The carried values belong to one parse: a new one starts again from black.
    EXPECT_EQ(parse("#ELEMENT\n{\n}\n").elements[0].color, (std::array { 0, 0, 0 }));
    // "justify" is no alignment word; "left top" gives 4 and 0.
    Layout const words = parse("#ELEMENT\n{\ntext on\n{\nalign justify justify\n}\n}\n#ELEMENT\n{\ntext on\n{\nalign left top\n}\n}\n");
    EXPECT_EQ(words.elements[0].align, 0);
    EXPECT_EQ(words.elements[0].valign, 0);
    EXPECT_EQ(words.elements[1].align, 4);
    EXPECT_EQ(words.elements[1].valign, 0);
}

TEST(Q3Qvl, TypeClearsSelectableAndClickable)
{
    struct Case {
        std::string_view keys;
        bool selectable;
        bool clickable;
    };
    // The type clears the flags at the point where it is read, so the order of keys matters.
    // "clickable on" after "type IMG" holds, while the same key before it is wiped out. BT_ANIME
    // and the unknown word "img" clear nothing.
    for (auto c : { Case { "type IMG\nclickable on\n", false, true }, Case { "clickable on\ntype IMG\n", false, false },
             Case { "type RDM_TEXT\n", false, false }, Case { "type ZONE_TEXT\nselectable on\n", true, false },
             Case { "type BT_ANIME\n", true, true }, Case { "type img\n", true, true } }) {
        Layout const layout = parse("#ELEMENT\n{\n" + std::string(c.keys) + "}\n");
        ASSERT_EQ(layout.elements.size(), 1u);
        EXPECT_EQ(layout.elements[0].selectable, c.selectable) << c.keys;
        EXPECT_EQ(layout.elements[0].clickable, c.clickable) << c.keys;
    }
}

TEST(Q3Qvl, Numbers)
{
    struct Case {
        std::string_view line;
        std::array<std::int32_t, 4> pos;
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Positions are read as floating-point numbers and cut toward zero: 10.9 gives 10 and -3.7
    // gives -3. A value outside the 32-bit range gives the lowest integer, even a large positive
    // one such as 1e20, while a word that is no number gives 0. This differs from xmax, which
    // wraps around.
    for (auto c : { Case { "pos 10.9 -3.7 1e20 abc", { 10, -3, kMin, 0 } }, Case { "pos 1", { 1, 0, 0, 0 } },
             Case { "pos 2147483647.9 -2147483648.9 -2147483649 1e400", { 2147483647, kMin, kMin, kMin } },
             Case { "pos 99999999999", { kMin, 0, 0, 0 } } }) {
        Layout const layout = parse("#ELEMENT\n{\n" + std::string(c.line) + "\n}\n");
        EXPECT_EQ(layout.elements[0].pos, c.pos) << c.line;
    }
    struct Rate {
        std::string_view line;
        float frame_time;
    };
    float const inf = std::numeric_limits<float>::infinity();
    // The frame time is one divided by the rate. A missing rate counts as 0 and gives infinity,
    // 1e-300 is too small for a finite float result, and a negative rate keeps its sign, -2 giving
    // -0.5.
    for (auto c : { Rate { "fps 0", inf }, Rate { "fps", inf }, Rate { "fps 25", 0.04f }, Rate { "fps 1e-300", inf }, Rate { "fps -2", -0.5f } }) {
        Layout const layout = parse("#ELEMENT\n{\n" + std::string(c.line) + "\n}\n");
        EXPECT_EQ(layout.elements[0].frame_time, c.frame_time) << c.line;
    }
}

TEST(Q3Qvl, Warnings)
{
    struct Case {
        std::string_view text;
        std::vector<LayoutError> errors;
        std::size_t elements;
    };
    // An unknown line costs one error that names only its first word. The kind tells where it
    // stood: UnknownWord outside an element, UnknownKey inside one.
    std::vector<Case> const cases {
        { "// a note\nELEMENT\n", { UnknownWord("//"), UnknownWord("ELEMENT") }, 0 },
        // A missing "{" costs the first key line.
        { "#ELEMENT\nnomref a\nnomspr b\n}\n", { MissingBrace }, 1 },
        { "#ELEMENT\n{\nNomref a\n{\n}\n", { UnknownKey("Nomref"), UnknownKey("{") }, 1 },
        // "text off" reads no block: its "{" and keys are unknown and its "}"
        // closes the element.
        { "#ELEMENT\n{\ntext off\n{\nfont F\n}\nnomref late\n}\n", { UnknownKey("{"), UnknownKey("font"), UnknownWord("nomref"), UnknownWord("}") }, 1 },
        { "#ELEMENT\n{\ntext on\nfont F\n}\n}\n", { MissingTextBrace }, 1 },
        // A missing "}" absorbs the next element.
        { "#ELEMENT\n{\nnomref a\n#ELEMENT\n{\nnomref b\n}\n", { UnknownKey("#ELEMENT"), UnknownKey("{") }, 1 },
        { "#ELEMENT\n{\nnomref a\n", { Unclosed }, 1 },
        { "#ELEMENT\n{\ntext on\n{\nfont F\n", { Unclosed }, 1 },
        { "#ELEMENT\n{\ntext on\n", { Unclosed }, 1 },
        { "#ELEMENT", { Unclosed }, 1 },
        { "#ELEMENT\n{\n}\n#ELEMENT\n{\n", { Unclosed }, 2 },
    };
    // Elements that the file's end cuts off are still kept and counted. Unclosed comes once even
    // when both the text block and its element are open.
    for (auto const& c : cases) {
        Layout const layout = parse(c.text);
        EXPECT_EQ(layout.errors, c.errors) << c.text;
        EXPECT_EQ(layout.elements.size(), c.elements) << c.text;
    }
    Layout const lost = parse("#ELEMENT\nnomref a\nnomspr b\n}\n");
    // The line "nomref a" was used up where the "{" should have been, so the name stays empty and
    // reading resumes with nomspr.
    EXPECT_EQ(lost.elements[0].nomref, "");
    EXPECT_EQ(lost.elements[0].nomspr, "b");
    Layout const merged = parse("#ELEMENT\n{\nnomref a\n#ELEMENT\n{\nnomref b\n}\n");
    // Both names went into the same element, and the later one replaced the earlier.
    EXPECT_EQ(merged.elements[0].nomref, "b");
}

TEST(Q3Qvl, HostileBytes)
{
    using namespace std::string_view_literals;
    // Lone CRs end lines; NUL and high bytes are word bytes kept as they are.
    Layout const layout = parse("#ELEMENT\r{\rnomref a\0b\rnomspr \xE9t\xE9\r}"sv);
    EXPECT_THAT(layout.errors, IsEmpty());
    ASSERT_EQ(layout.elements.size(), 1u);
    // The sv suffix on the input and here keeps the byte after the NUL; a plain literal would end
    // at it and the comparison would miss the "b".
    EXPECT_EQ(layout.elements[0].nomref, "a\0b"sv);
    EXPECT_EQ(layout.elements[0].nomspr, "\xE9t\xE9");
    // Bytes above ASCII are allowed in a sprite path, unlike the NUL, which the path test expects
    // to be refused.
    EXPECT_TRUE(menu_sprite_path(800, *layout.elements[0].nomspr).has_value());
}

TEST(Q3Qvl, TooltipTexts)
{
    auto const entries = tooltips("intro ignored\n#ELEMENT bt_load extra\n{\nbulle   Charger  \nbulle\tsecond\n"
                                  "texte\n{\n  two spaces\n }\n}\n}\n"
                                  "#ELEMENT\nanything\nbulle\n}\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "bt_load");
    // Exactly one separator after "bulle" is dropped: three blanks in the file leave two in the
    // text, and trailing blanks stay. Inside a block " }" with a leading blank is text, since only
    // a "}" at the start of its line closes it.
    EXPECT_THAT(entries[0].texts, ElementsAre(TooltipText { TooltipText::Kind::Balloon, "  Charger  " },
                                      TooltipText { TooltipText::Kind::Balloon, "second" },
                                      TooltipText { TooltipText::Kind::Block, "  two spaces\n }" }));
    EXPECT_EQ(entries[1].name, "");
    // The line "anything" was taken in place of the "{", so it leaves no trace. The bare "bulle"
    // still adds an empty balloon.
    EXPECT_THAT(entries[1].texts, ElementsAre(TooltipText { TooltipText::Kind::Balloon, "" }));
}

TEST(Q3Qvl, TooltipBlocks)
{
    struct Case {
        std::string_view text;
        std::string_view block;
    };
    // Lines of a block are joined with "\n" and none follows the last. The opening "{" may be
    // indented, as in "  {", unlike the closing brace.
    for (auto c : { // An empty line survives CR LF files and vanishes from LF ones.
             Case { "#ELEMENT a\r\n{\r\ntexte\r\n{\r\none\r\n\r\ntwo\r\n}\r\n}\r\n", "one\n\ntwo" },
             Case { "#ELEMENT a\n{\ntexte\n{\none\n\ntwo\n}\n}\n", "one\ntwo" },
             // A block without its "{" is empty and costs that line.
             Case { "#ELEMENT a\n{\ntexte\nlost\n}\n", "" },
             // The end of the file ends the block and the entry.
             Case { "#ELEMENT a\n{\ntexte\n  {\nlast line", "last line" },
             Case { "#ELEMENT a\n{\ntexte\n{\nx\r\r\ry\n}", "x\ry" } }) {
        auto const entries = tooltips(c.text);
        ASSERT_EQ(entries.size(), 1u) << c.text;
        ASSERT_EQ(entries[0].texts.size(), 1u) << c.text;
        EXPECT_EQ(entries[0].texts[0], (TooltipText { TooltipText::Kind::Block, std::string(c.block) })) << c.text;
    }
    EXPECT_THAT(tooltips(""), IsEmpty());
    // An entry that ends with its header line is still kept, with its name and no texts.
    EXPECT_THAT(tooltips("#ELEMENT a"), ElementsAre(TooltipEntry { "a", {} }));
}

TEST(Q3Qvl, ApplyTooltips)
{
    Layout layout = parse("#ELEMENT\n{\nnomref a\n}\n#ELEMENT\n{\nnomref a\n}\n#ELEMENT\n{\nnomref b\n}\n");
    auto const entries = tooltips("#ELEMENT a\n{\nbulle one\nbulle two\ntexte\n{\nlong\n}\n}\n"
                                  "#ELEMENT nobody\n{\n}\n#ELEMENT b\n{\nbulle three\n}\n#ELEMENT A\n{\n}\n");
    // The names that matched no element are returned in file order. "A" is among them because
    // names are compared with case, so it does not find "a".
    EXPECT_THAT(layout.apply_tooltips(entries), ElementsAre("nobody", "A"));
    // Of several balloon lines in one entry the last one stays, so "one" is replaced by "two".
    EXPECT_EQ(layout.elements[0].bulle_text, "two");
    EXPECT_EQ(layout.elements[0].texte, "long");
    EXPECT_EQ(layout.elements[1].bulle_text, std::nullopt); // only the first of the name
    EXPECT_EQ(layout.elements[2].bulle_text, "three");
    EXPECT_EQ(layout.elements[2].texte, std::nullopt);
}

TEST(Q3Qvl, Paths)
{
    EXPECT_EQ(layout_path("i_princ"), "Datas/menu/desc/i_princ.qvl");
    EXPECT_EQ(tooltip_path("fr", "i_princ"), "Datas/loc/text/fr/i_princ.txt");
    EXPECT_EQ(langue_layout("DVD", "full"), "i_langue_dvd");
    // Only the exact word "DVD" selects the DVD menu; in lower case it falls through to the second
    // argument.
    EXPECT_EQ(langue_layout("dvd", "full"), "i_langue_full");
    EXPECT_EQ(menu_sprite_path(800, "fond\\menu"), "Datas/menu/spr_800/32bits/fond/menu.spr");
    // Two dots inside a name are harmless; ".." is refused only as a whole piece of the path.
    EXPECT_EQ(menu_sprite_path(1024, "a..b"), "Datas/menu/spr_1024/32bits/a..b.spr");
    using namespace std::string_view_literals;
    // The refused names are an empty one, climbs through ".." with either separator, absolute
    // paths, a drive letter and a NUL. The sv suffix is needed so that "a\0b" arrives whole and
    // not as "a". Each name is tried in every argument that becomes part of a path, the language
    // included.
    for (std::string_view bad : { ""sv, "..\\..\\x"sv, "fond/../../x"sv, "/etc/x"sv, "\\x"sv, "C:x"sv, "a\0b"sv, ".."sv }) {
        EXPECT_EQ(menu_sprite_path(800, bad), std::unexpected(PathError::UnsafeName)) << bad;
        EXPECT_EQ(layout_path(bad), std::unexpected(PathError::UnsafeName)) << bad;
        EXPECT_EQ(tooltip_path(bad, "i_princ"), std::unexpected(PathError::UnsafeName)) << bad;
        EXPECT_EQ(tooltip_path("fr", bad), std::unexpected(PathError::UnsafeName)) << bad;
    }
    EXPECT_FALSE(message(PathError::UnsafeName).empty());
}

} // namespace

} // namespace qvl_test

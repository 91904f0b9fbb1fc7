// Dialogue files: dial and com lines, head descriptions and the number reader.
#include "quelvara2_data/dialog.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace dialog_test {

namespace {

using namespace quelvara2_data::dialog;
using ::testing::ElementsAre;
using Buf = std::vector<std::uint8_t>;

Buf bytes(std::string_view s) { return Buf(s.begin(), s.end()); }

TEST(Dialog, WorldFiles)
{
    auto f = World::files("mayas");
    EXPECT_EQ(f.dial, "dialmayas.txt");
    EXPECT_EQ(f.com, "commayas.txt");
    EXPECT_EQ(f.info, "infomayas.txt");
}

TEST(Dialog, DialLines)
{
    // Only the first two tabs of a line separate fields, so the first text keeps its own tab and
    // its trailing blank. The second line has a single tab and gives no entry, which leaves four
    // entries from five lines. `"\xA0" "Cl` is split because `C` is a hex digit and would join the
    // escape.
    auto lines = parse_dial(bytes("12_3\tChef\tBonjour\tami \r\n"
                                  "only\tone tab\n"
                                  " 4 _ 7 \t\xA0" "Cl\xE9ment\x85\t\xE9t\xE9\r\r\n"
                                  "5_-1\tx\t\n"
                                  "6_1\ty\tlast without LF"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].key, "12_3");
    EXPECT_EQ(lines[0].label, "Chef");
    EXPECT_EQ(lines[0].text, bytes("Bonjour\tami "));
    EXPECT_EQ(lines[0].numbers(), std::pair(12u, 3u));
    EXPECT_EQ(lines[1].key, "4 _ 7");
    // Key and label are trimmed and converted to UTF-8: the 0xA0 before the name and the 0x85
    // after it both go, and 0xE9 becomes two bytes. The text stays as the file's raw bytes.
    EXPECT_EQ(lines[1].label, "Cl\xC3\xA9ment");
    EXPECT_EQ(lines[1].text, bytes("\xE9t\xE9\r")); // only one CR dropped
    EXPECT_EQ(lines[1].numbers(), std::pair(4u, 7u));
    // A key whose numbers do not read still gives a line; only `numbers()` comes back empty.
    EXPECT_EQ(lines[2].numbers(), std::nullopt);
    EXPECT_TRUE(lines[2].text.empty());
    EXPECT_EQ(lines[3].text, bytes("last without LF"));
    EXPECT_TRUE(parse_dial({}).empty());
}

TEST(Dialog, LineNumbers)
{
    struct Case {
        std::string_view key;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> numbers;
    };
    // Each half may have blanks around it and a plus sign, but no minus, no blank between its
    // digits and no second underscore. The largest 32-bit value is accepted and the next one
    // refused instead of wrapping to 0. The keys here are already UTF-8, so the no-break space is
    // the pair C2 A0.
    Case const cases[] = {
        { "1_2", std::pair(1u, 2u) },
        { "+1_+2", std::pair(1u, 2u) },
        { "1\xC2\xA0_2", std::pair(1u, 2u) }, // no-break space trimmed
        { "4294967295_0", std::pair(4294967295u, 0u) },
        { "4294967296_0", std::nullopt },
        { "1_2_3", std::nullopt },
        { "12", std::nullopt },
        { "_2", std::nullopt },
        { "+_2", std::nullopt },
        { "1_-2", std::nullopt },
        { "1 2_3", std::nullopt },
        { "a_1", std::nullopt },
    };
    for (auto const& c : cases) {
        DialLine line { std::string(c.key), {}, {} };
        EXPECT_EQ(line.numbers(), c.numbers) << c.key;
    }
}

TEST(Dialog, ComLines)
{
    // Items are split at commas and trimmed, so ` humeur2` and `camera1 ` both count. The line
    // without a tab is dropped, which leaves five entries from six lines.
    auto lines = parse_com(bytes("12_3\tChef, humeur2, stand3,camera1 , voixoff\r\n"
                                 "no tab here\n"
                                 "12_4\t Chef \n"
                                 "12_5\tPaul,voixoff0,tomato,to7,from9,stand,humeur x,to,-,cinema\n"
                                 "12_6\tAna,humeur+4,humeur5,camera,stand99999999999,\n"
                                 "12_7\t\xC9lise,to-3,voixoffX,Cinema"));
    ASSERT_EQ(lines.size(), 5u);
    ComLine const& a = lines[0];
    EXPECT_EQ(a.key, "12_3");
    EXPECT_EQ(a.perso, "Chef");
    EXPECT_EQ(a.humeur, 2u);
    EXPECT_EQ(a.stand, 3u);
    EXPECT_EQ(a.camera, 1u);
    EXPECT_EQ(a.mode, ComMode::VoixOff);

    // A line with no items shows the defaults: `humeur` and `stand` are 1, `from` and `to` are 0,
    // and `camera` is empty, which keeps "not given" apart from camera 0.
    ComLine const& b = lines[1];
    EXPECT_EQ(b.key, "12_4");
    EXPECT_EQ(b.perso, "Chef");
    EXPECT_EQ(b.camera, std::nullopt);
    EXPECT_EQ(b.humeur, 1u);
    EXPECT_EQ(b.stand, 1u);
    EXPECT_EQ(b.from, 0u);
    EXPECT_EQ(b.to, 0u);
    EXPECT_EQ(b.mode, ComMode::Normal);

    // An item whose number is absent or does not read changes nothing: the bare `to` after `to7`
    // leaves 7 in place, and `stand` and `humeur x` leave the default 1.
    ComLine const& c = lines[2];
    EXPECT_EQ(c.to, 7u);
    EXPECT_EQ(c.from, 9u);
    EXPECT_EQ(c.stand, 1u);
    EXPECT_EQ(c.humeur, 1u);
    EXPECT_EQ(c.mode, ComMode::Cinema); // later items override earlier ones

    // `stand99999999999` does not fit in 32 bits and is ignored, so the default 1 stays. The bare
    // `camera` leaves the field empty.
    ComLine const& d = lines[3];
    EXPECT_EQ(d.humeur, 5u);
    EXPECT_EQ(d.camera, std::nullopt);
    EXPECT_EQ(d.stand, 1u);

    // A negative number is ignored too. Mode words must match exactly: neither `voixoffX` nor the
    // capital in `Cinema` selects a mode.
    ComLine const& e = lines[4];
    EXPECT_EQ(e.perso, "\xC3\x89lise");
    EXPECT_EQ(e.to, 0u);
    EXPECT_EQ(e.mode, ComMode::Normal);
}

// Gives `count` numbers that rise by one from `from` + 0.5, each followed by a blank: (4, 67) runs
// from 4.5 to 70.5.
std::string numbers_text(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::to_string(from + i) + ".5 ";
    return s;
}

TEST(Dialog, InfoMatrixAcrossLines)
{
    // Three numbers on the key's own line and 67 on the next make the 70 a matrix needs. The last
    // is 4 + 66 + 0.5 = 70.5, at index 69.
    std::string text = "// heads\n[Perso] Chef // the chief\n[Mesh]chef.3ds\n[Matrice] 1 2 3\n" + numbers_text(4, 67) + "\n[FinPerso]\n";
    auto persos = parse_info_rounding(bytes(text), false);
    ASSERT_EQ(persos.size(), 1u);
    EXPECT_EQ(persos[0].name, "Chef");
    EXPECT_EQ(persos[0].mesh, "chef.3ds");
    ASSERT_TRUE(persos[0].matrice);
    ASSERT_EQ(persos[0].matrice->size(), 70u);
    EXPECT_EQ((*persos[0].matrice)[0], 1.0f);
    EXPECT_EQ((*persos[0].matrice)[69], 70.5f);

    // Here 2 + 67 = 69 numbers, one too few: the matrix is left out as a whole, but the character
    // is still kept.
    std::string short_text = "[Perso]Chef\n[Matrice]\t1 2\n" + numbers_text(3, 67) + "\n[FinPerso]";
    auto short_persos = parse_info_rounding(bytes(short_text), false);
    ASSERT_EQ(short_persos.size(), 1u);
    EXPECT_EQ(short_persos[0].matrice, std::nullopt);
}

TEST(Dialog, InfoKeys)
{
    // A character counts only once its `[FinPerso]` is read, so `Lost` and the one open at the end
    // both vanish, and keys outside a character are ignored. Only `Paul` remains.
    auto persos = parse_info_rounding(bytes("[Mesh] before any perso\n"
                                            "[Perso]Lost\n[Mesh]lost.3ds\n"
                                            "[Perso]Paul\r\n"
                                            "[IdText] A\n B \n"
                                            "[IdTextX] C\n"
                                            "[Focale2] 1.5, ,2\n"
                                            "[Focale9] 7\n[Focale0] 7\n[Focale+3]\n[Focale04] 3,\n"
                                            "[Smooth] 0.1junk\n[Offset]-0.25\n"
                                            "[mesh] lower case is another key\n"
                                            "[FinPerso]\n[Mesh] after\n"
                                            "[Perso Broken\n[Perso]Open at the end\n"),
        false);
    ASSERT_EQ(persos.size(), 1u);
    Perso const& p = persos[0];
    EXPECT_EQ(p.name, "Paul");
    // Neither the mesh of the dropped `Lost`, nor the lower-case `[mesh]`, nor the `[Mesh]` after
    // the end reaches this character.
    EXPECT_EQ(p.mesh, "");
    EXPECT_THAT(p.id_text, ElementsAre("A", "B"));
    // The slot in the key counts from 1 while the array counts from 0, so `[Focale2]` fills
    // `focale[1]`. Slots 0 and 9 are out of range and ignored; `+3` and `04` read as 3 and 4. An
    // empty piece between or after commas is the number 0, and a key with no value at all gives a
    // single 0.
    EXPECT_TRUE(p.focale[0].empty());
    EXPECT_THAT(p.focale[1], ElementsAre(1.5f, 0.0f, 2.0f));
    EXPECT_THAT(p.focale[2], ElementsAre(0.0f));
    EXPECT_THAT(p.focale[3], ElementsAre(3.0f, 0.0f));
    EXPECT_EQ(p.smooth, 0.1f);
    EXPECT_EQ(p.offset, -0.25f);
}

TEST(Dialog, InfoSecondPersoDropsFirst)
{
    // Opening B before A is closed starts afresh, so A's mesh does not leak into B. The second
    // `[FinPerso]` has no open character to close and adds nothing.
    auto persos = parse_info_rounding(bytes("[Perso]A\n[Mesh]a\n[Perso]B\n[FinPerso]\n[FinPerso]\n"), false);
    ASSERT_EQ(persos.size(), 1u);
    EXPECT_EQ(persos[0].name, "B");
    EXPECT_EQ(persos[0].mesh, "");
}

TEST(Dialog, InfoRounding)
{
    // The nearest float to 0.1 lies just above it, so rounding toward zero gives the next float
    // down, one less in the last bit.
    auto near = parse_info_rounding(bytes("[Perso]A\n[Smooth]0.1\n[FinPerso]"), false);
    auto zero = parse_info_rounding(bytes("[Perso]A\n[Smooth]0.1\n[FinPerso]"), true);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(near.at(0).smooth), 0x3DCCCCCDu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(zero.at(0).smooth), 0x3DCCCCCCu);
}

TEST(Dialog, Atof)
{
    struct Case {
        std::string_view text;
        float value;
    };
    // Reading stops at a character that cannot belong to a number, so `1e3` is 1 and exponents are
    // not understood. A second dot spoils the whole number instead of ending it: `1.2.3` gives 0,
    // not 1.2. Leading blanks are not skipped.
    Case const cases[] = {
        { "1.5abc", 1.5f },
        { "-0.25", -0.25f },
        { "+2", 2.0f },
        { "1.2.3", 0.0f },
        { "1e3", 1.0f },
        { " 1", 0.0f },
        { "", 0.0f },
        { "-", 0.0f },
        { ".", 0.0f },
        { "-.5", -0.5f },
        { "3.", 3.0f },
        { "1-2", 1.0f },
        { "--1", 0.0f },
    };
    for (auto const& c : cases)
        EXPECT_EQ(atof(c.text, false), c.value) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atof("0.1", false)), 0x3DCCCCCDu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atof("0.1", true)), 0x3DCCCCCCu);
    // Toward zero means a smaller magnitude, so the bits also go down by one for a negative
    // number.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atof("-0.1", true)), 0xBDCCCCCCu);
    EXPECT_EQ(atof("0.5", true), 0.5f);
    // 0.7 rounds down to nearest already: the flag changes nothing.
    EXPECT_EQ(atof("0.7", true), atof("0.7", false));
    EXPECT_EQ(atof("0.7", false), 0.7f);
    // A number too large for a float becomes infinity and one too small becomes 0; neither is an
    // error.
    std::string huge(400, '9');
    EXPECT_TRUE(std::isinf(atof(huge, false)));
    std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(atof(tiny, false), 0.0f);
}

// Each dialogue file cut where its text can tell it, and where it cannot
// (a list of lines cut after a line's end or inside a line's text).
TEST(Dialog, CutFilesThatTheTextTells)
{
    std::string const info = "// speakers\r\n[Perso]Moine\r\n[Mesh]moine\r\n[FinPerso]\r\n[Perso]Heros\r\n[Mesh]heros\r\n[FinPerso]\r\n";
    std::string const dial = "1_1\tMoine\tWelcome.\r\n1_2\tHeros\tThank you.\r\n";
    // Keeps the text up to and including the first occurrence of `end`, which must be present. For
    // `info`, `[FinPerso]\r\n` therefore cuts after the first character, not the second.
    auto upto = [](std::string const& text, std::string_view end) { return text.substr(0, text.find(end) + end.size()); };
    struct Case {
        char const* label;
        bool is_info;
        std::string text;
        // The cut at `moine\r` also leaves a character without its `[FinPerso]`, but the broken
        // line end is what gets reported. A last CR counts as broken only where the other lines
        // end in CR LF; after plain LF lines it passes.
        std::optional<std::string> cut;
    } const cases[] = {
        { "info whole", true, info, std::nullopt },
        { "info without its last line end", true, info.substr(0, info.size() - 2), std::nullopt },
        { "info inside the second character", true, upto(info, "[Mesh]he"), "its character \"Heros\" has no [FinPerso]" },
        { "info inside [FinPerso]", true, upto(info, "heros\r\n[FinP"), "its character \"Heros\" has no [FinPerso]" },
        { "info between two characters", true, upto(info, "[FinPerso]\r\n"), std::nullopt },
        { "info between a CR and its LF", true, upto(info, "moine\r"), "its last line stops inside its line end" },
        { "info with a [FinPerso] in a comment", true, "[Perso]A\r\n// [FinPerso]\r\n", "its character \"A\" has no [FinPerso]" },
        { "dial whole", false, dial, std::nullopt },
        { "dial after a line's end", false, upto(dial, "Welcome.\r\n"), std::nullopt },
        { "dial inside a line's text", false, upto(dial, "Thank"), std::nullopt },
        { "dial between a CR and its LF", false, upto(dial, "you.\r"), "its last line stops inside its line end" },
        { "a lone CR in a text of LF lines", false, "a\tb\tc\nd\te\tf\r", std::nullopt },
        { "empty", false, "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.is_info ? info_cut(bytes(c.text)) : lines_cut(bytes(c.text)), c.cut);
        // A character file found whole must also pass the check for lists of lines.
        if (c.is_info && !c.cut) {
            EXPECT_EQ(lines_cut(bytes(c.text)), std::nullopt);
        }
    }
}

TEST(Dialog, HostileBytesDoNotBreakParsers)
{
    // Lone CRs, NULs, unmatched brackets and a huge Focale slot number.
    Buf junk = bytes("\r\r\n\t\t\n\0\t\0\t\0\n[\n[]\n[Perso\n]\n[Focale18446744073709551617]1\n[Focale18446744073709551616]1\n");
    junk.push_back(0xFF);
    EXPECT_NO_FATAL_FAILURE(parse_dial(junk));
    EXPECT_NO_FATAL_FAILURE(parse_com(junk));
    EXPECT_TRUE(parse_info_rounding(junk, true).empty());
    // `n` runs up to and including the full size, so the parsers see the empty input, every
    // shorter prefix and the whole text.
    for (std::size_t n = 0; n <= junk.size(); ++n) {
        std::span<const std::uint8_t> cut(junk.data(), n);
        parse_dial(cut);
        parse_com(cut);
        parse_info_rounding(cut, false);
    }
}

} // namespace

} // namespace dialog_test

// The definitions file: sections, ids, upper-casing, parameters and the
// three parsing errors with their texts.
#include "quelvara2_data/defnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace defnames_test {

namespace {

using namespace quelvara2_data::defnames;

std::vector<std::uint8_t> bytes(std::string_view s) { return { s.begin(), s.end() }; }

// A minimal valid file: one entry in each section, CR LF line ends.
std::string minimal_file(std::string_view objects = "Torche, 12, 7\r\n")
{
    return std::string("preamble line\r\n#PERSONNAGES#\r\nHERO\r\n#OBJETS#\r\n") + std::string(objects)
        + "#SUJETS#\r\nTRESOR\r\n#VARIABLES#\r\nVAR_A\r\n#ZONES_CLIC#\r\nPORTE\r\n#END_OF_FILE#\r\n";
}

DefNames parse_ok(std::string_view text)
{
    auto parsed = DefNames::parse(bytes(text));
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : message(parsed.error()));
    return parsed ? *parsed : DefNames {};
}

std::string parse_error(std::string_view text)
{
    auto parsed = DefNames::parse(bytes(text));
    return parsed ? std::string("parsed") : message(parsed.error());
}

TEST(DefNames, MinimalFile)
{
    auto names = parse_ok(minimal_file());
    EXPECT_EQ(names.entries(kCharacters).size(), 1u);
    EXPECT_EQ(names.id(kObjects, "torche").value(), 0u);
    EXPECT_EQ(names.id(kObjects, "TORCHE, 3").value(), 0u);
    EXPECT_EQ(names.entries(kObjects)[0].name, "TORCHE");
    // The copy holds the upper-cased name at the entry's position.
    EXPECT_EQ(names.text().substr(names.entries(kObjects)[0].pos, 6), "TORCHE");
    EXPECT_EQ(names.id(kSubjects, "tresor").value(), 0u);
    EXPECT_EQ(names.id(kVariables, "Var_a").value(), 0u);
    EXPECT_EQ(names.id(kClickZones, "porte)").value(), 0u);
    EXPECT_EQ(names.param(kObjects, "torche"), 12);
    EXPECT_EQ(names.param_text(kObjects, "torche", 2).value().substr(0, 1), "7");
}

TEST(DefNames, ParseErrors)
{
    std::string const long31(31, 'a');
    std::string const long32(32, 'b');
    std::string vars300 = "#VARIABLES#\n";
    for (int i = 0; i < 300; ++i) {
        // Appended piece by piece: GCC 12 reports a false overlap
        // (-Wrestrict) for a literal plus a temporary string.
        vars300 += 'V';
        vars300 += std::to_string(i);
        vars300 += "\n// comment\n\r\n";
    }
    std::string const vars301 = vars300 + "V300\n";
    EXPECT_EQ(parse_error(""), "defnames.con: no #END_OF_FILE#");
    EXPECT_EQ(parse_error(minimal_file().substr(0, minimal_file().size() - 15)), "defnames.con: no #END_OF_FILE#");
    EXPECT_EQ(parse_error(std::string("#OBJETS#\nA\n\0#END_OF_FILE#\n", 26)), "defnames.con: no #END_OF_FILE#");
    // A NUL inside a line ends the text too.
    EXPECT_EQ(parse_error(std::string("#OBJETS#\nA\0B\n#END_OF_FILE#\n", 27)), "defnames.con: no #END_OF_FILE#");
    EXPECT_EQ(parse_error("#OBJETS#\n" + long31 + "\n#END_OF_FILE#"), "parsed");
    EXPECT_EQ(parse_error("#OBJETS#\n" + long32 + ",1\n#END_OF_FILE#"), "defnames.con: name " + std::string(32, 'B') + " too long");
    EXPECT_EQ(parse_error(vars300 + "#END_OF_FILE#"), "parsed");
    EXPECT_EQ(parse_error(vars301 + "#END_OF_FILE#"), "defnames.con: 301 variables (300 at most)");
    // Anything after the end marker is ignored, a NUL included.
    EXPECT_EQ(parse_error(std::string("#END_OF_FILE#\n\0garbage", 23)), "parsed");
}

TEST(DefNames, Headers)
{
    // A header may go on with other words and may follow blanks and an empty line.
    auto names = parse_ok("#OBJETS# and more\nA\n\r\n   #SUJETS#\nS1\n#END_OF_FILE#");
    EXPECT_EQ(names.entries(kObjects).size(), 1u);
    EXPECT_EQ(names.entries(kSubjects).size(), 1u);
    // The lower-case text is a data line that ends the section's list.
    names = parse_ok("#OBJETS#\nA\n#objets#\nB\n#END_OF_FILE#");
    ASSERT_EQ(names.entries(kObjects).size(), 1u);
    EXPECT_FALSE(names.find(kObjects, "B"));
    // ... and counts as a variable line.
    std::string vars = "#VARIABLES#\n#variables#\n";
    for (int i = 0; i < 299; ++i)
        vars += "V\n";
    EXPECT_EQ(parse_error(vars + "#END_OF_FILE#"), "parsed");
    EXPECT_EQ(parse_error(vars + "V\n#END_OF_FILE#"), "defnames.con: 301 variables (300 at most)");
}

TEST(DefNames, IdsSkipCommentsAndEmptyLines)
{
    auto names = parse_ok("#PERSONNAGES#\n// who\nAlice\r\n\r\n  bob , 3\n// more\r\nCarl\n#END_OF_FILE#\n");
    ASSERT_EQ(names.entries(kCharacters).size(), 3u);
    EXPECT_EQ(names.id(kCharacters, "alice").value(), 0u);
    EXPECT_EQ(names.id(kCharacters, "BOB").value(), 1u);
    EXPECT_EQ(names.id(kCharacters, "carl").value(), 2u);
    // An LF-only empty line ends the list.
    names = parse_ok("#PERSONNAGES#\nAlice\n\nBob\n#END_OF_FILE#\n");
    EXPECT_EQ(names.entries(kCharacters).size(), 1u);
}

TEST(DefNames, CrOnlyLineEnds)
{
    auto names = parse_ok("#OBJETS#\rCle,5\r\rLampe\r#SUJETS#\rS\r#END_OF_FILE#");
    ASSERT_EQ(names.entries(kObjects).size(), 2u);
    EXPECT_EQ(names.param(kObjects, "cle"), 5);
    EXPECT_EQ(names.id(kObjects, "lampe").value(), 1u);
    EXPECT_EQ(names.id(kSubjects, "s").value(), 0u);
    // The parameter search stops at a CR.
    EXPECT_EQ(names.param(kObjects, "lampe"), 0);
}

TEST(DefNames, SectionTwice)
{
    auto names = parse_ok("#OBJETS#\nA\n#SUJETS#\nS\n#OBJETS#\nB\n#END_OF_FILE#\n");
    ASSERT_EQ(names.entries(kObjects).size(), 1u);
    EXPECT_EQ(names.entries(kObjects)[0].name, "A");
    // Lines before the first header are ignored.
    names = parse_ok("ZZZ\n#OBJETS#\nA\n#END_OF_FILE#\n");
    EXPECT_FALSE(names.find(kObjects, "ZZZ"));
}

TEST(DefNames, LookupErrors)
{
    auto names = parse_ok(minimal_file());
    EXPECT_EQ(message(names.id(kCharacters, "").error()), "#PERSONNAGES#: empty name");
    EXPECT_EQ(message(names.id(kCharacters, ",x").error()), "#PERSONNAGES#: empty name");
    EXPECT_EQ(message(names.id(kClickZones, "FOO").error()), "#ZONES_CLIC#: unknown name FOO");
    EXPECT_EQ(std::string(names.id(kClickZones, "FOO\rBAR").error()), "#ZONES_CLIC#: unknown name FOO");
    EXPECT_EQ(message(names.id(5, "FOO").error()), "#END_OF_FILE#: unknown name FOO");
    std::string const long_query(70, 'Q');
    EXPECT_EQ(message(names.id(kObjects, long_query).error()), "#OBJETS#: name " + std::string(63, 'Q') + " too long");
    EXPECT_EQ(message(names.id(kObjects, std::string(32, 'Q')).error()), "#OBJETS#: name " + std::string(32, 'Q') + " too long");
    EXPECT_EQ(message(names.id(kObjects, "Z\xff").error()), "#OBJETS#: unknown name Z\xef\xbf\xbd");
    EXPECT_FALSE(names.find(kObjects, "TORCH"));
    EXPECT_FALSE(names.find(kObjects, "TORCHES"));
    EXPECT_FALSE(names.find(kObjects, ""));
    EXPECT_EQ(names.id_cool(kObjects, "nothing"), 0u);
    EXPECT_EQ(names.param(kObjects, "nothing"), 0);
    EXPECT_FALSE(names.param_text(kObjects, "nothing", 0));
    EXPECT_FALSE(names.param_text_of(kObjects, 1, 0));
    EXPECT_FALSE(names.find(7, "TORCHE"));
}

TEST(DefNames, Parameters)
{
    auto names = parse_ok("#OBJETS#\nCLE, -12 ,4\nLAMPE\nPIERRE,\n33\nCAILLOU,\r\nX\nBOIS, \t9\n#END_OF_FILE#\n");
    EXPECT_EQ(names.param_of(kObjects, 0), -12);
    EXPECT_EQ(names.param_text_of(kObjects, 0, 2).value().substr(0, 2), "4\n");
    EXPECT_EQ(names.param_text_of(kObjects, 0, 0).value().substr(0, 3), "CLE");
    EXPECT_FALSE(names.param_text_of(kObjects, 0, 3));
    EXPECT_EQ(names.param_of(kObjects, 1), 0);
    EXPECT_FALSE(names.param_text_of(kObjects, 1, 1));
    // A comma at the line's end reads the number that begins the next line.
    EXPECT_EQ(names.param(kObjects, "pierre"), 33);
    EXPECT_EQ(names.param(kObjects, "caillou"), 0);
    EXPECT_EQ(names.param_text(kObjects, "bois", 1).value().substr(0, 1), "9");
    // The parameter text runs on to the end of the whole text.
    EXPECT_TRUE(names.param_text(kObjects, "bois", 1).value().ends_with("#END_OF_FILE#\n"));
}

TEST(DefNames, DuplicateNamesFindTheFirst)
{
    auto names = parse_ok("#OBJETS#\nA,1\nB\na,2\n#END_OF_FILE#\n");
    EXPECT_EQ(names.entries(kObjects).size(), 3u);
    EXPECT_EQ(names.id(kObjects, "A").value(), 0u);
    EXPECT_EQ(names.param(kObjects, "A"), 1);
    EXPECT_EQ(names.param_of(kObjects, 2), 2);
}

TEST(DefNames, HeaderTexts)
{
    EXPECT_EQ(header_text(kCharacters), "#PERSONNAGES#");
    EXPECT_EQ(header_text(kObjects), "#OBJETS#");
    EXPECT_EQ(header_text(kSubjects), "#SUJETS#");
    EXPECT_EQ(header_text(kVariables), "#VARIABLES#");
    EXPECT_EQ(header_text(kClickZones), "#ZONES_CLIC#");
    EXPECT_EQ(header_text(5), "#END_OF_FILE#");
}

} // namespace

} // namespace defnames_test

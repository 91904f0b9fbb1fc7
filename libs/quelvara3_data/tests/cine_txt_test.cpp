// Game 3's film cue and caption files, the film file names, and the
// wrapping numbers of font.txt.
#include "quelvara3_data/cine_txt.h"
#include "quelvara3_data/font_txt.h"

#include <gtest/gtest.h>

namespace cine_txt_test {

namespace {

using namespace quelvara3_data;
using cine_txt::Caption;
using cine_txt::Cue;
using cine_txt::CueFile;
using tokens::bytes_of;

std::string str(tokens::ByteString const& b) { return std::string(b.begin(), b.end()); }

TEST(Q3CineTxt, Cues)
{
    EXPECT_TRUE(CueFile::parse(bytes_of("")).cues.empty());
    EXPECT_TRUE(CueFile::parse(bytes_of("// a note\r\n  // another\n")).cues.empty());
    // Words that are missing or not numbers read as 0: the first line gives only 3 and 4, and in
    // the last one 4294967297, which is 2^32 + 1, becomes 1 and "x" becomes 0.
    auto file = CueFile::parse(bytes_of("#NEW 3 4\r\n// skipped\r\nNEW 1 2 10 20 255 128 0 99\n#NEW -1 4294967297 x"));
    ASSERT_EQ(file.cues.size(), 3u);
    EXPECT_EQ(file.cues[0], (Cue { 3, 4, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(file.cues[1], (Cue { 1, 2, 10, 20, 255, 128, 0 })); // any first word, words after the seventh ignored
    EXPECT_EQ(file.cues[2], (Cue { -1, 1, 0, 0, 0, 0, 0 }));      // numbers wrap as C's atoi did
}

TEST(Q3CineTxt, CueColour)
{
    struct Case {
        std::int32_t r, g, b;
        std::uint32_t rgb;
    };
    // Red is the lowest byte: 255, 128, 0 gives 0xFF + 128 × 256 = 0x0080FF. Red is cut to eight
    // bits, so 256 adds nothing and -1 gives 0xFF; blue is not, so 256 × 65536 reaches the top
    // byte as 0x1000000.
    for (auto c : { Case { 255, 128, 0, 0x0080FFu }, Case { 256, 128, 0, 0x008000u }, Case { 0, 0, 256, 0x1000000u },
             Case { -1, 0, 0, 0xFFu }, Case { 1, 2, 3, 0x030201u } }) {
        Cue cue;
        cue.red = c.r;
        cue.green = c.g;
        cue.blue = c.b;
        EXPECT_EQ(cue.rgb(), c.rgb) << c.r << ' ' << c.g << ' ' << c.b;
    }
}

TEST(Q3CineTxt, Captions)
{
    // "#NE" is too short to count as a caption line, so text stays unset and start falls back to
    // the second argument, 7.
    auto none = Caption::parse(bytes_of("// nothing\r\n#NE 1 2 x\r\n"), 7);
    EXPECT_FALSE(none.text);
    EXPECT_EQ(none.start, 7);
    EXPECT_EQ(none.end, 0);

    // A word that merely begins with "#NEW" counts too, and blanks before the text are dropped
    // while those inside it stay.
    auto two = Caption::parse(bytes_of("#NEW 1 2 first\r\n#NEWS 30 90 \t Le  temple (2)\r\n"), 0);
    ASSERT_TRUE(two.text);
    EXPECT_EQ(str(*two.text), "Le  temple (2)"); // the last "#NEW" line wins; the text is kept as written
    EXPECT_EQ(two.start, 30);
    EXPECT_EQ(two.end, 90);

    auto empty = Caption::parse(bytes_of("#NEW 5 6\n"), 0);
    // A caption line without text differs from no line at all: text is set but empty, and its two
    // numbers still count.
    ASSERT_TRUE(empty.text);
    EXPECT_TRUE(empty.text->empty());
    EXPECT_EQ(empty.start, 5);
    EXPECT_EQ(empty.end, 6);

    auto high = Caption::parse(bytes_of("#NEW 1 2 \xE9t\xE9\r"), 0);
    EXPECT_EQ(str(*high.text), "\xE9t\xE9");
}

TEST(Q3CineTxt, Names)
{
    // Three digits are a minimum width: 7 is padded to 007, while 1234 is kept whole.
    EXPECT_EQ(cine_txt::cinema_names(7), (std::pair<std::string, std::string> { "cine007.hnm", "cine007.txt" }));
    EXPECT_EQ(cine_txt::cinema_names(42).first, "cine042.hnm");
    EXPECT_EQ(cine_txt::cinema_names(1234).second, "cine1234.txt");
    EXPECT_EQ(cine_txt::cinema_names(4294967295u).first, "cine4294967295.hnm");
}

// font.txt's numbers wrap modulo 2^32 in all three layouts.
TEST(Q3CineTxt, FontNumbersWrap)
{
    // 4294967316 - 2^32 is 20, and 2147483648 becomes the lowest 32-bit value.
    auto three = font_txt::FontTxt::parse(bytes_of("QvlFont_Default Arial 4294967316 2147483648\r\n"));
    ASSERT_EQ(three.fonts.size(), 1u);
    EXPECT_EQ(three.fonts[0].height, 20);
    EXPECT_EQ(three.fonts[0].width, -2147483647 - 1);
    auto blocks = font_txt::FontTxt::parse_2004(bytes_of("[Font]\r\nHeight 4294967297\r\nWidth -4294967295\r\n[EndFont]\r\n"));
    ASSERT_EQ(blocks.fonts.size(), 1u);
    EXPECT_EQ(blocks.fonts[0].height, 1);
    EXPECT_EQ(blocks.fonts[0].width, 1);
}

} // namespace

} // namespace cine_txt_test

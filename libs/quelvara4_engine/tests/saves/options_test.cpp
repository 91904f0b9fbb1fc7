// options.xml: the golden file of the defaults, reading the game's values
// with junk numbers and missing attributes, and writing them back.
#include "quelvara4_engine/saves/options.h"
#include "xml_oracle.h"

#include <gtest/gtest.h>

namespace saves_options_test {

namespace {

using namespace quelvara4_engine::options;

// Settings::read takes bytes, so the characters are viewed as bytes without a copy. The length
// comes from the view, so a zero byte inside the text does not end it.
Settings read_text(std::string_view text) { return Settings::read(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size())); }

TEST(Q4Options, TheDefaultsWriteTheGoldenFile)
{
    // A default Settings lists no volumes, yet the four channels are written with 1. The debug
    // elements and ActivityTracking are unset and leave no line.
    auto const text = Settings {}.write();
    EXPECT_EQ(text,
        "<?xml version=\"1.0\" ?>\n"
        "<GameVersion major=\"1\" minor=\"0\" />\n"
        "<PermanentHelp value=\"1\" />\n"
        "<InverseLook value=\"0\" />\n"
        "<compassLook value=\"0\" />\n"
        "<SFXVolume value=\"1.000000\" />\n"
        "<MusicVolume value=\"1.000000\" />\n"
        "<DialogVolume value=\"1.000000\" />\n"
        "<VideoVolume value=\"1.000000\" />\n");
    EXPECT_XMLLINT_ACCEPTS(text);
    // Read back, the four channels are listed; the file stays the same.
    auto back = read_text(text);
    EXPECT_EQ(back.volumes, (std::vector<std::pair<std::string, float>> { { "sfx", 1.0f }, { "music", 1.0f }, { "dialog", 1.0f }, { "video", 1.0f } }));
    // Reading lists the four channels where the default object has an empty list, so the list is
    // cleared before the whole objects are compared.
    back.volumes.clear();
    EXPECT_EQ(back, Settings {});
    EXPECT_EQ(read_text(text).write(), text);
}

TEST(Q4Options, EveryValueIsWrittenInItsPlace)
{
    Settings s;
    s.debug_resolution = Resolution { 800, 600 };
    s.debug_full_screen = -1;
    s.permanent_help = false;
    s.inverse_look = true;
    s.compass_look = true;
    // Music enters the list before sfx, yet the expected text has SFXVolume first: the writer goes
    // by a fixed order of elements and not by the list.
    s.set_volume("music", 0.7f);
    s.set_volume("sfx", 0.25f);
    s.debug_language = "fr";
    s.debug_part = "caf\xE9 <2>";
    // The path is C:\logs\"a".txt. It is written between single quotes, with its double quotes as
    // &quot; and its backslashes unchanged.
    s.activity_tracking = ActivityTracking { 3, "C:\\logs\\\"a\".txt" };
    auto const text = s.write();
    EXPECT_EQ(text,
        "<?xml version=\"1.0\" ?>\n"
        "<GameVersion major=\"1\" minor=\"0\" />\n"
        "<DebugResolution x=\"800\" y=\"600\" />\n"
        "<DebugFullScreen value=\"-1\" />\n"
        "<PermanentHelp value=\"0\" />\n"
        "<InverseLook value=\"1\" />\n"
        "<compassLook value=\"1\" />\n"
        "<SFXVolume value=\"0.250000\" />\n"
        "<MusicVolume value=\"0.700000\" />\n"
        "<DialogVolume value=\"1.000000\" />\n"
        "<VideoVolume value=\"1.000000\" />\n"
        "<DebugLanguage value=\"fr\" />\n"
        "<DebugPart value=\"caf\xE9 &lt;2&gt;\" />\n"
        "<ActivityTracking value=\"3\" path='C:\\logs\\&quot;a&quot;.txt' />\n");
    EXPECT_XMLLINT_ACCEPTS(text);
    auto back = read_text(text);
    // Reading keeps the file's order of the channels: SFX first now.
    EXPECT_EQ(back.volumes, (std::vector<std::pair<std::string, float>> { { "sfx", 0.25f }, { "music", 0.7f }, { "dialog", 1.0f }, { "video", 1.0f } }));
    // Lists with the same entries in another order are unequal, so the list is replaced before the
    // whole objects are compared. Its values were checked just above.
    back.volumes = s.volumes;
    EXPECT_EQ(back.volumes, s.volumes);
    EXPECT_EQ(back, s);
}

TEST(Q4Options, ReadingTakesLeadingNumbersAndKeepsTheChannelOrder)
{
    auto s = read_text(
        "<?xml version=\"1.0\" ?>\n"
        "<MusicVolume value=\" 0.5junk\" />\n"
        "<SFXVolume value=\"loud\" />\n"
        "<PermanentHelp value=\"-1\" />\n"
        "<InverseLook value=\" 2\" />\n"
        "<compassLook value=\"on\" />\n"
        "<DebugResolution x=\"800.9\" />\n"
        "<DebugFullScreen />\n"
        "<ActivityTracking value=\"99999999999\" />\n"
        "<Unknown value=\"1\" />\n"
        "<MusicVolume value=\"0.25\" />\n");
    // The second MusicVolume replaces the 0.5 read from the first but keeps its place, so music
    // stays ahead of sfx. "loud" has no leading number and gives 0.
    EXPECT_EQ(s.volumes, (std::vector<std::pair<std::string, float>> { { "music", 0.25f }, { "sfx", 0.0f } }));
    // The value -1 gives false here while 2 gives true on the next line, so being nonzero is not
    // enough.
    EXPECT_FALSE(s.permanent_help);
    EXPECT_TRUE(s.inverse_look);
    EXPECT_FALSE(s.compass_look);
    // 800.9 loses its fraction, and the missing y counts as 0.
    EXPECT_EQ(s.debug_resolution, (Resolution { 800, 0 }));
    // An element without a value still sets the field, to 0, which differs from leaving it unset.
    EXPECT_EQ(s.debug_full_screen, 0);
    EXPECT_EQ(s.activity_tracking, (ActivityTracking { 2147483647, "" }));
    auto const text = s.write();
    // The file listed music first, but the writer puts SFXVolume first again.
    EXPECT_NE(text.find("<SFXVolume value=\"0.000000\" />\n<MusicVolume value=\"0.250000\" />"), std::string::npos) << text;
}

TEST(Q4Options, InputThatIsNotXmlGivesTheDefaultsAndOneWarning)
{
    // The second text needs its length of 10 spelled out: built from the bare literal, the string
    // would end at the leading zero byte. The others are an unfinished tag and a wrong end tag.
    for (std::string const& text : { std::string("<PermanentHelp value=\"0\""), std::string("\x00\x01<garbage", 10), std::string("<a></b>") }) {
        Settings s;
        auto warnings = quelvara_testing::warnings_while([&] { s = read_text(text); });
        EXPECT_EQ(s, Settings {}) << text;
        EXPECT_NE(warnings.find("options.xml: not XML"), std::string::npos) << text;
    }
    EXPECT_EQ(read_text(""), Settings {});
}

// A fuzzing finding: the path "&#x' read from this file was written back
// unescaped, and the written file could not be read.
TEST(Q4Options, APathWithABrokenReferenceReadsBackAfterWriting)
{
    auto const first = read_text(R"(<ActivityTracking path="&quot;&#x'"/>)");
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(first.activity_tracking);
    EXPECT_EQ(first.activity_tracking->path, "\"&#x'");
    auto const text = first.write();
    Settings again;
    std::string warnings = quelvara_testing::warnings_while([&] { again = read_text(text); });
    EXPECT_EQ(warnings, "") << text;
    EXPECT_EQ(again.activity_tracking, first.activity_tracking) << text;
    // Writing a second time gives the same text, so repeated loading and saving does not change
    // the path further.
    EXPECT_EQ(again.write(), text);
}

TEST(Q4Options, AVolumeBeyondTheFloatRangeReadsAsZero)
{
    // The largest float is about 3.4e38: 1e39 and -1e39 lie outside and become 0, not infinity or
    // the limit, while 3e38 still fits.
    auto s = read_text("<VideoVolume value=\"1e39\" /><DialogVolume value=\"-1e39\" /><SFXVolume value=\"3e38\" />");
    EXPECT_EQ(s.volumes, (std::vector<std::pair<std::string, float>> { { "video", 0.0f }, { "dialog", 0.0f }, { "sfx", 3e38f } }));
}

TEST(Q4Options, ResolutionsSaturate)
{
    // The exponent is read, unlike in atoi, which would stop at the "e" and give 1. The result is
    // then held to the 32-bit range.
    auto s = read_text("<DebugResolution x=\"1e20\" y=\"-1e20\" />");
    EXPECT_EQ(s.debug_resolution, (Resolution { 2147483647, -2147483647 - 1 }));
}

TEST(Q4Options, AtoiSaturatesAtTheSignedRange)
{
    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    Case const cases[] = {
        { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 }, { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 }, { "2147483648", 2147483647 }, { "  +12abc", 12 }, { "-", 0 }, { "x1", 0 },
        { "", 0 }, { "\t\n-7", -7 }, { "000000000000000000000005", 5 },
    };
    // The argument is a string_view, so this call picks the options function and not the C
    // library's atoi, which takes a char pointer.
    for (auto const& c : cases)
        EXPECT_EQ(atoi(c.text), c.expected) << c.text;
}

TEST(Q4Options, SetVolumeReplacesTheFirstEntryOrAppends)
{
    Settings s;
    // A channel that was not set reads as full volume.
    EXPECT_EQ(s.volume("video"), 1.0f);
    s.set_volume("video", 0.5f);
    s.set_volume("Video", 0.1f);
    s.set_volume("video", 0.3f);
    // Names are compared with their case, so "Video" is a channel of its own. The third call
    // changes the first entry in place and appends nothing.
    EXPECT_EQ(s.volumes, (std::vector<std::pair<std::string, float>> { { "video", 0.3f }, { "Video", 0.1f } }));
    EXPECT_EQ(s.volume("video"), 0.3f);
}

} // namespace

} // namespace saves_options_test

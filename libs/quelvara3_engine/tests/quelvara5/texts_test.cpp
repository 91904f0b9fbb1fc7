// Game 5's XML texts: the three readers over the generated files, their
// errors one field at a time, deep XML and numbers out of range.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/texts.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvara5_texts_test {

namespace {

using namespace quelvara3_engine::quelvara5_texts;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return { text.begin(), text.end() }; }

// Reads one file of the generated game. A gtest ASSERT_ can't be used here because it returns
// without a value, so a failed generation is reported with the generator's output and the read
// still goes ahead.
std::vector<std::uint8_t> generated(std::string const& path)
{
    EXPECT_TRUE(g5world::generated().ok) << g5world::generated().output;
    return quelvara_testing::read_file(g5world::generated().folder / path);
}

// Folds both outcomes into one string, so a test can compare an error's full text or the word
// "parsed" with a single EXPECT_EQ. T needs a static parse over bytes whose result converts to
// bool and carries error().message().
template<class T>
std::string error_of(std::string_view xml)
{
    auto parsed = T::parse(bytes_of(xml));
    return parsed ? std::string("parsed") : parsed.error().message();
}

TEST(Q5Texts, StringResourcesOfTheGeneratedGame)
{
    auto strings = StringResources::parse(generated(string_resources_path("en")));
    // This has to be an ASSERT: the lines below dereference the result, which holds no value after
    // a failed parse.
    ASSERT_TRUE(strings) << strings.error().message();
    EXPECT_EQ(strings->language, "en");
    // A repeated id is not merged: both MENU_NEW entries are kept and counted, and the lookup
    // below takes the earlier one.
    ASSERT_EQ(strings->entries.size(), 3u);
    EXPECT_EQ(strings->get("MENU_NEW"), "New game"); // the first of two
    // The three escaped bytes are the UTF-8 form of an en dash, so the text must come through the
    // reader byte for byte.
    EXPECT_EQ(strings->get("MENU_QUIT"), "Quit \xE2\x80\x93 now");
    EXPECT_FALSE(strings->get("x"));
    // Ids are matched with their case, so the lower-case spelling of an existing id finds nothing.
    EXPECT_FALSE(strings->get("menu_new"));
}

TEST(Q5Texts, DialogsOfTheGeneratedGame)
{
    auto dialogs = Dialogs::parse(generated(dialogs_path("en")));
    ASSERT_TRUE(dialogs) << dialogs.error().message();
    EXPECT_EQ(dialogs->language, "en");
    ASSERT_EQ(dialogs->talkers.size(), 3u);
    EXPECT_EQ(dialogs->talkers[0].picturing, Picturing::Pict3d);
    EXPECT_EQ(dialogs->talkers[1].picturing, Picturing::Pict2d);
    // A picturing value that isn't recognised falls back to None and does not fail the parse.
    EXPECT_EQ(dialogs->talkers[2].picturing, Picturing::None); // capitals
    // The lookup goes by the id in the file, not by position, and gives a null pointer for an id
    // that isn't there, as 8 shows below.
    auto const* d = dialogs->dialog(12);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->talkers.size(), 1u);
    EXPECT_EQ(d->talkers[0].name, "guard");
    ASSERT_EQ(d->tirades.size(), 2u);
    EXPECT_EQ(d->tirades[1].talker, "player");
    EXPECT_EQ(d->tirades[1].text, "A friend.");
    ASSERT_NE(dialogs->dialog(7), nullptr);
    EXPECT_EQ(dialogs->dialog(8), nullptr);
}

TEST(Q5Texts, SubtitlesOfTheGeneratedGame)
{
    auto subtitles = KinematicSubtitles::parse(generated(kinematic_subtitles_path("en")));
    ASSERT_TRUE(subtitles) << subtitles.error().message();
    auto const* film = subtitles->film("INTRO.BIK");
    ASSERT_NE(film, nullptr);
    ASSERT_EQ(film->subtitles.size(), 2u);
    EXPECT_EQ(film->subtitles[0].start, 25);
    EXPECT_EQ(film->subtitles[0].end, 80);
    EXPECT_EQ(film->subtitles[0].text, "The tide turns.");
    EXPECT_EQ(subtitles->film("other.bik"), nullptr);
}

TEST(Q5Texts, DialogIds)
{
    struct Case {
        char const* id;
        char const* result; // the id parsed, or the error
    };
    // Ids are unsigned 32-bit decimals. Outer spaces and a leading plus are accepted, and
    // 4294967295 is the last value that fits. One more, a minus sign, trailing letters or no
    // digits at all is an error. The long row of nines is too big even for 64 bits, so a sum that
    // wrapped round could not pass unnoticed.
    Case const cases[] = {
        { " 12 ", "12" },
        { "+4294967295", "4294967295" },
        { "4294967296", "unexpected or incomplete element dialog id" },
        { "-1", "unexpected or incomplete element dialog id" },
        { "12a", "unexpected or incomplete element dialog id" },
        { "", "unexpected or incomplete element dialog id" },
        { "+", "unexpected or incomplete element dialog id" },
        { "99999999999999999999999", "unexpected or incomplete element dialog id" },
    };
    for (auto const& c : cases) {
        // A dialog without talkers or tirades is valid, which leaves the id as the one thing that
        // can fail here.
        auto parsed = Dialogs::parse(bytes_of(std::string("<dialog_set><dialog id=\"") + c.id + "\"/></dialog_set>"));
        std::string const got = parsed ? std::to_string(parsed->dialogs.at(0).id) : parsed.error().message();
        EXPECT_EQ(got, c.result) << c.id;
    }
}

TEST(Q5Texts, SubtitleFrames)
{
    struct Case {
        char const* start;
        char const* end;
        char const* result;
    };
    // Frames are signed 32-bit, so unlike dialog ids they may be negative. Both limits,
    // -2147483648 and 2147483647, parse, and one step beyond either is refused. A fraction such as
    // 1.5 is refused too, not cut down to 1. The error names the attribute at fault.
    Case const cases[] = {
        { "+25", " 80 ", "25 80" },
        { "-5", "2147483647", "-5 2147483647" },
        { "-2147483648", "0", "-2147483648 0" },
        { "2147483648", "1", "unexpected or incomplete element start" },
        { "1", "-2147483649", "unexpected or incomplete element end" },
        { "", "1", "unexpected or incomplete element start" },
        { "1", "x", "unexpected or incomplete element end" },
        { "1.5", "2", "unexpected or incomplete element start" },
    };
    for (auto const& c : cases) {
        // The film needs its name attribute, since a missing one is an error of its own and would
        // hide the result for the frames.
        auto parsed = KinematicSubtitles::parse(bytes_of(std::string("<KINEMATIC_SUBTITLES_SET><KINEMATIC_SUBTITLES name=\"f\">")
            + "<SUBTITLE_TEXT start=\"" + c.start + "\" end=\"" + c.end + "\">t</SUBTITLE_TEXT></KINEMATIC_SUBTITLES>"
            + "</KINEMATIC_SUBTITLES_SET>"));
        std::string const got = parsed
            ? std::to_string(parsed->entries.at(0).subtitles.at(0).start) + " " + std::to_string(parsed->entries.at(0).subtitles.at(0).end)
            : parsed.error().message();
        EXPECT_EQ(got, c.result) << c.start << " " << c.end;
    }
}

TEST(Q5Texts, Errors)
{
    EXPECT_EQ(error_of<StringResources>("<STRING_RESOURCE_SET><STRING_RESOURCE>x</STRING_RESOURCE></STRING_RESOURCE_SET>"),
        "unexpected or incomplete element STRING_RESOURCE id");
    // The first element decides: a correct root after a wrong one does not help, and the message
    // names the wrong one.
    EXPECT_EQ(error_of<StringResources>("<dialog_set/><STRING_RESOURCE_SET/>"), "unexpected or incomplete element dialog_set");
    // With no root element there is no name to report, so the message ends in a space.
    EXPECT_EQ(error_of<StringResources>("<!-- nothing -->"), "unexpected or incomplete element ");
    // The opening tag is 21 bytes long, so the offset, counted from 0, points just past the end of
    // the input.
    EXPECT_EQ(error_of<StringResources>("<STRING_RESOURCE_SET>"), "XML error at byte 21: missing closing tag");
    EXPECT_EQ(error_of<Dialogs>("<dialog_set><talker_set><talker/></talker_set></dialog_set>"),
        "unexpected or incomplete element talker name");
    // The dialog carries a valid id so that the reader gets as far as the tirade.
    EXPECT_EQ(error_of<Dialogs>("<dialog_set><dialog id=\"1\"><tirade>x</tirade></dialog></dialog_set>"),
        "unexpected or incomplete element tirade talker");
    EXPECT_EQ(error_of<Dialogs>("<dialog_set><dialog id=\"1\"><talker picturing=\"pict_2d\"/></dialog></dialog_set>"),
        "unexpected or incomplete element talker name");
    EXPECT_EQ(error_of<KinematicSubtitles>("<KINEMATIC_SUBTITLES_SET><KINEMATIC_SUBTITLES/></KINEMATIC_SUBTITLES_SET>"),
        "unexpected or incomplete element KINEMATIC_SUBTITLES name");
    // An absent end gives the same message as an end that isn't a number.
    EXPECT_EQ(error_of<KinematicSubtitles>(
                  "<KINEMATIC_SUBTITLES_SET><KINEMATIC_SUBTITLES name=\"f\"><SUBTITLE_TEXT start=\"1\"/></KINEMATIC_SUBTITLES></KINEMATIC_SUBTITLES_SET>"),
        "unexpected or incomplete element end");
    // A prefixed root counts; its children's prefixes too.
    EXPECT_EQ(error_of<KinematicSubtitles>("<a:KINEMATIC_SUBTITLES_SET xmlns:a=\"u\"/>"), "parsed");
}

TEST(Q5Texts, DeepXmlIsRefused)
{
    std::string deep = "<dialog_set>";
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    auto parsed = Dialogs::parse(bytes_of(deep));
    ASSERT_FALSE(parsed);
    // Only the start of the message is compared, so the test does not depend on the byte at which
    // the parser gives up.
    EXPECT_NE(parsed.error().message().find("XML error at byte"), std::string::npos) << parsed.error().message();
}

} // namespace

} // namespace quelvara5_texts_test

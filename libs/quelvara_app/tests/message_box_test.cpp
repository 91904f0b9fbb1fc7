// The text of the system boxes: plain characters and lines that fit.
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace message_box_test {

namespace {

using quelvara_app::desktop::box_text;
using quelvara_app::desktop::kBoxColumns;
using quelvara_app::desktop::plain_characters;

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t characters(std::string const& line)
{
    std::size_t n = 0;
    for (unsigned char c : line)
        n += (c & 0xC0) != 0x80;
    return n;
}

TEST(BoxText, ReplacesWhatTheBoxCannotDraw)
{
    struct Case {
        std::string in, out;
    } const cases[] = {
        { "\u2022 one", "- one" },
        { "\u201Cquoted\u201D and \u2018single\u2019", "\"quoted\" and 'single'" },
        { "a\u2013b\u2014c\u2212d", "a-b-c-d" },
        { "wait\u2026", "wait..." },
        { "no\u00A0break\tand tab", "no break and tab" },
        { "line\r\nnext", "line\nnext" },
        { "caf\u00E9 \u00D7 2", "caf\u00E9 \u00D7 2" },       // Latin-1 stays
        { "\u6E38\u620F", "??" },                              // past Latin-1
        { std::string("bad \xFF byte"), "bad ? byte" },        // not UTF-8
        { std::string("bell\x07", 5), "bell?" },               // control character
        { "\u2192 next", "-> next" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(box_text(c.in), c.out) << c.in;
        EXPECT_EQ(plain_characters(c.in), c.out) << c.in;
    }
}

TEST(BoxText, WrapsAtSpacesKeepingParagraphsAndIndentation)
{
    struct Case {
        std::string in;
        std::size_t columns;
        std::string out;
    } const cases[] = {
        { "short", 20, "short" },
        { "the quick brown fox jumps over", 10, "the quick\nbrown fox\njumps over" },
        { "one\n\ntwo words here", 9, "one\n\ntwo words\nhere" },
        // A bullet's continued lines line up after its "- ".
        { "\u2022 alpha beta gamma", 12, "- alpha beta\n  gamma" },
        // Leading spaces are kept, and continue the paragraph.
        { "   indented text here", 12, "   indented\n   text here" },
        // Runs of spaces between words become one at a break.
        { "aaaa    bbbbb", 8, "aaaa\nbbbbb" },
        { "a    b", 8, "a b" },
        // A word longer than a line is cut, after a separator when near.
        { "see /usr/local/share/games/quelvara", 18, "see\n/usr/local/share/\ngames/quelvara" },
        { "xxxxxxxxxxxxxxxxxxxx", 8, "xxxxxxxx\nxxxxxxxx\nxxxx" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(box_text(c.in, c.columns), c.out) << c.in;
}

// The first start's welcome: the box the players see first.
TEST(BoxText, TheWelcomeFitsTheBox)
{
    auto text = box_text(quelvara_app::desktop::welcome_text());
    auto lines = lines_of(text);
    EXPECT_GT(lines.size(), 20u);
    for (auto const& line : lines) {
        EXPECT_LE(characters(line), kBoxColumns) << line;
        for (unsigned char c : line)
            EXPECT_LT(c, 0x80) << line;
    }
    EXPECT_EQ(text.find("\u2022"), std::string::npos);
    EXPECT_NE(text.find("\n- Shelfmark Store: the folder where the game is installed"), std::string::npos) << text;
    // Nothing but line breaks was added: the words are the same.
    auto words = [](std::string const& s) {
        std::string out;
        for (char c : s)
            out += (c == '\n' || c == ' ') ? ' ' : c;
        std::string squeezed;
        for (char c : out) {
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ')
                squeezed += c;
        }
        return squeezed;
    };
    EXPECT_EQ(words(text), words(plain_characters(quelvara_app::desktop::welcome_text())));
}

TEST(BoxText, ATallTextIsCutToTheScreensLinesWithWordOfTheLog)
{
    using quelvara_app::desktop::box_lines;
    struct Case {
        std::size_t screen_height, lines;
    };
    for (auto c : { Case { 1024, 36 }, Case { 800, 26 }, Case { 768, 25 }, Case { 200, 8 }, Case { 0, 8 } })
        EXPECT_EQ(box_lines(c.screen_height), c.lines) << c.screen_height;

    auto const whole = box_text(quelvara_app::desktop::welcome_text());
    auto const all = lines_of(whole);
    ASSERT_GT(all.size(), 30u);
    auto const cut = lines_of(box_text(quelvara_app::desktop::welcome_text(), kBoxColumns, 30));
    ASSERT_EQ(cut.size(), 30u);
    EXPECT_EQ(cut.back(), "(The whole text is in the log.)");
    for (std::size_t i = 0; i + 1 < cut.size(); ++i)
        EXPECT_EQ(cut[i], all[i]) << i;
    // A text that fits is left whole.
    EXPECT_EQ(box_text(quelvara_app::desktop::welcome_text(), kBoxColumns, all.size()), whole);
    EXPECT_EQ(box_text("one\ntwo", kBoxColumns, 2), "one\ntwo");
}

TEST(BoxPages, ATallTextShowsWholeInPagesThatFitTheScreen)
{
    using quelvara_app::desktop::box_lines;
    using quelvara_app::desktop::box_pages;
    // The welcome box with no game, whose help for the later games comes
    // last, on screens of several heights.
    auto const welcome = quelvara_app::desktop::welcome_text();
    auto const whole = lines_of(box_text(welcome));
    for (std::size_t height : { 480u, 600u, 768u, 1024u, 2000u }) {
        SCOPED_TRACE(height);
        std::size_t const lines = box_lines(height);
        auto const pages = box_pages(welcome, kBoxColumns, lines);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.size() == 1, whole.size() <= lines);
        std::vector<std::string> shown;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            auto page = lines_of(pages[p]);
            EXPECT_LE(page.size(), lines) << p;
            EXPECT_EQ(pages[p].find("(The whole text is in the log.)"), std::string::npos) << p;
            if (p + 1 < pages.size()) {
                ASSERT_GE(page.size(), 3u);
                EXPECT_EQ(page.back(), "(More shows the rest.)") << p;
                EXPECT_EQ(page[page.size() - 2], "") << p;
                page.resize(page.size() - 2);
            }
            shown.insert(shown.end(), page.begin(), page.end());
        }
        // Every line of the text is on a page, in order; only the blank
        // lines where a page ends are left out.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < whole.size(); ++i)
            expected.push_back(whole[i]);
        std::vector<std::string> shown_words, expected_words;
        for (auto const& l : shown)
            if (!l.empty())
                shown_words.push_back(l);
        for (auto const& l : expected)
            if (!l.empty())
                expected_words.push_back(l);
        EXPECT_EQ(shown_words, expected_words);
        // The help for Quelvara Tidefall and Hollowmere reaches the screen.
        auto const joined = [&] {
            std::string all;
            for (auto const& p : pages)
                all += p + "\n";
            return all;
        }();
        EXPECT_NE(joined.find("- Quelvara Tidefall: Shelfmark Store's installation folder"), std::string::npos);
        EXPECT_NE(joined.find("- Hollowmere (French DVD):"), std::string::npos);
        EXPECT_NE(joined.find("Quelvara Brisel only reads these files and never changes them."), std::string::npos);
    }
    // A text that fits is one page, as it is.
    EXPECT_EQ(box_pages("one\ntwo", kBoxColumns, 8), std::vector<std::string> { "one\ntwo" });
}

} // namespace

} // namespace message_box_test

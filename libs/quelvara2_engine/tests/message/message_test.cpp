// The script's messages: the id of a script argument, its lookup in the
// message text, and the one- or two-line layout, with the split of a long
// text at its middle byte as the original made it, and the wrap fix's lines
// of whole characters.
#include "quelvara2_engine/message/message.h"
#include "quelvara2_engine/settings/enhancements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace message_message_test {

namespace {

namespace message = quelvara2_engine::message;
using message::Bytes;
using quelvara_data::TextCodePage;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text(Bytes const& b) { return std::string(b.begin(), b.end()); }

TEST(Q2Message, IdStopsAtTheFirstLineBreakAndAfter255Bytes)
{
    struct Case {
        std::string argument;
        std::string id;
    };
    Case const cases[] = {
        { "X\nY", "X" },
        { "MSG_A\r\nMSG_B", "MSG_A" },
        { "K and words", "K and words" },
        { "", "" },
        { std::string(300, 'k'), std::string(255, 'k') },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text(message::id_of(bytes(c.argument))), c.id) << c.argument;
}

TEST(Q2Message, LookupFindsTheFirstLineWithTheIdsKey)
{
    using namespace std::string_literals;
    std::string const texts = "A=1\r\nAB=2\r\nK = hello\r\nNOEQUALS\r\nZ=cut\0here\r\nLF=3\nCR=4\rLAST=5"s;
    struct Case {
        std::string texts;
        std::string id;
        bool found;
        std::string text;
    };
    Case const cases[] = {
        { texts, "AB", true, "2" },
        { texts, "A", true, "1" },
        { texts, "a", false, "Unknown message ID :a" },
        { texts, "K", true, " hello" },
        { texts, "K and more words", true, " hello" },
        { texts, "NOEQUALS", true, "" },
        { texts, "Z", true, "cut" },
        { texts, "LF", true, "3" },
        { texts, "CR", true, "4" },
        { texts, "LAST", true, "5" },
        { texts, "MISSING", false, "Unknown message ID :MISSING" },
        // An empty key matches the first line that starts with no identifier
        // byte, an empty one included.
        { "A=1\r\n\r\n=second", "", true, "" },
        { "A=1\r\n = third\r\n", " x", true, " third" },
        // CR LF is one break: no empty line lies between them.
        { "A=1\r\nB=2", "", false, "Unknown message ID :" },
        { "", "A", false, "Unknown message ID :A" },
        { "", "", false, "Unknown message ID :" },
    };
    for (auto const& c : cases) {
        auto found = message::lookup(bytes(c.texts), bytes(c.id));
        EXPECT_EQ(found.found, c.found) << c.id;
        EXPECT_EQ(text(found.text), c.text) << c.id;
    }
}

TEST(Q2Message, LongTextsAreCutAt1024Bytes)
{
    std::string const long_text = "LONG=" + std::string(1500, 'x') + "\r\nNEXT=1";
    auto found = message::lookup(bytes(long_text), bytes("LONG"));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.text.size(), 1024u);
    // The unknown id keeps the whole id.
    auto unknown = message::lookup(bytes(long_text), bytes(std::string(255, 'q')));
    EXPECT_FALSE(unknown.found);
    EXPECT_EQ(unknown.text.size(), 20u + 255u);
}

// Seven pixels a byte, sixteen high.
message::Measure seven(TextCodePage page = TextCodePage::Windows1252)
{
    return { [](std::span<const std::uint8_t> b) { return std::pair { std::int32_t(7 * b.size()), 16 }; }, page };
}

TEST(Q2Message, LayoutCentresOneLineOrSplitsAWideText)
{
    struct Line {
        std::size_t bytes;
        std::int32_t x;
        std::int32_t y;
    };
    struct Case {
        std::string name;
        std::string text;
        bool found;
        std::int32_t width;
        std::int32_t height;
        std::vector<Line> lines;
    };
    std::string const unknown = "Unknown message ID :" + std::string(100, 'i');
    Case const cases[] = {
        { "short", "hello", true, 640, 480, { { 5, 320 - 17, 232 } } },
        { "exactly 640 wide", std::string(640 / 7, 'w') + "", true, 640, 480, { { 91, 320 - 318, 232 } } },
        { "800x600", "hello", true, 800, 600, { { 5, 400 - 17, 292 } } },
        // 120 bytes, 840 pixels: the unknown-id words above, the id below.
        { "unknown", unknown, false, 640, 480, { { 20, 320 - 70, 212 }, { 100, 320 - 350, 252 } } },
        // 100 bytes: split at byte 50, the first half above.
        { "found", std::string(50, 'a') + std::string(50, 'b'), true, 640, 480, { { 50, 145, 212 }, { 50, 145, 252 } } },
        // 101 bytes: the first line is 50 bytes.
        { "odd", std::string(101, 'c'), true, 640, 480, { { 50, 145, 212 }, { 51, 320 - 178, 252 } } },
        // Cut at its first NUL: 3 bytes remain.
        { "nul", std::string("abc\0zz", 6) + std::string(200, 'z'), true, 640, 480, { { 3, 320 - 10, 232 } } },
    };
    for (auto const& c : cases) {
        auto lines = message::layout(bytes(c.text), c.found, seven(), c.width, c.height);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        std::size_t at = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].bytes, c.text.substr(at, c.lines[i].bytes)) << c.name << " line " << i;
            EXPECT_EQ(lines[i].x, c.lines[i].x) << c.name << " line " << i;
            EXPECT_EQ(lines[i].y, c.lines[i].y) << c.name << " line " << i;
            EXPECT_EQ(lines[i].colour, 0xffffffu) << c.name;
            at += c.lines[i].bytes;
        }
    }
}

TEST(Q2Message, TheWrapFixBreaksAWideMessageBetweenWordsAtTheScreensWidth)
{
    // Seven pixels a byte: 608 pixels of room at 640 wide hold 86 bytes.
    std::string const word9 = "abcdefgh "; // eight letters and a space
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += word9;
    text.pop_back(); // 179 bytes, 1,253 pixels
    struct Case {
        std::string name;
        std::string text;
        std::int32_t width;
        std::vector<std::string> lines;
        std::vector<std::int32_t> ys;
    };
    std::string const nine_words = text.substr(0, 9 * 9 - 1); // 80 bytes: the most whole words in 86
    Case const cases[] = {
        { "three lines at 640", text, 640, { nine_words, nine_words, text.substr(162) }, { 240 - 8 - 40, 240 - 8, 240 - 8 + 40 } },
        // 800 wide: 768 pixels hold 109 bytes, twelve words.
        { "two lines at 800", text, 800, { text.substr(0, 12 * 9 - 1), text.substr(108) }, { 300 - 8 - 20, 300 - 8 + 20 } },
        // A word wider than the room is cut at it; the rest goes on.
        { "one long word", std::string(100, 'w') + " end", 640, { std::string(86, 'w'), std::string(14, 'w') + " end" },
            { 240 - 8 - 20, 240 - 8 + 20 } },
        // Spaces at the breaks are dropped.
        { "spaces at the break", std::string(80, 'x') + "      " + std::string(80, 'y'), 640, { std::string(80, 'x'), std::string(80, 'y') },
            { 240 - 8 - 20, 240 - 8 + 20 } },
        { "short stays one line", "hello there", 640, { "hello there" }, { 232 } },
    };
    for (auto const& c : cases) {
        auto lines = message::layout(bytes(c.text), true, seven(), c.width, c.width * 3 / 4, message::Wrap::Words);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].bytes, c.lines[i]) << c.name << " line " << i;
            EXPECT_LE(7 * std::int32_t(lines[i].bytes.size()), c.width - 2 * message::kWrapMargin) << c.name << " line " << i;
            EXPECT_EQ(lines[i].x, c.width / 2 - 7 * std::int32_t(c.lines[i].size()) / 2) << c.name << " line " << i;
            EXPECT_EQ(lines[i].y, c.ys[i]) << c.name << " line " << i;
        }
    }
    // Without the fix the same text is cut at its middle byte, mid-word.
    auto original = message::layout(bytes(text), true, seven(), 640, 480, message::Wrap::Original);
    ASSERT_EQ(original.size(), 2u);
    EXPECT_EQ(original[0].bytes, text.substr(0, 89));
    // The unknown-id text keeps its two parts with the fix too.
    std::string const unknown = "Unknown message ID :" + std::string(100, 'i');
    auto both = message::layout(bytes(unknown), false, seven(), 640, 480, message::Wrap::Words);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].bytes, "Unknown message ID :");
}

TEST(Q2Message, TheWrapFixIsOnByDefaultAndOffInTheOriginal)
{
    using quelvara2_engine::enhancements::BugFix;
    using quelvara2_engine::enhancements::Enhancements;
    EXPECT_TRUE(Enhancements {}.fix(BugFix::MessageWrap));
    EXPECT_FALSE(Enhancements::original().fix(BugFix::MessageWrap));
    EXPECT_EQ(quelvara2_engine::enhancements::settings_key(BugFix::MessageWrap), "fix_message_wrap");
    EXPECT_EQ(quelvara2_engine::enhancements::bug_fix_from_key("fix_message_wrap"), BugFix::MessageWrap);
}

// A wide found text in a double-byte code page: without the wrap fix it is
// split at its middle byte as the original split it, inside a character
// when one lies there; with the fix every line holds whole characters.
TEST(Q2Message, TheWrapFixAloneKeepsADoubleByteCharacterWhole)
{
    // GBK pairs (lead byte 0xB0): 47 of them, 94 bytes; the middle byte 47 is
    // the second half of the 24th pair. The fix's room of 608 pixels holds
    // 86 bytes.
    std::string pairs;
    for (int i = 0; i < 47; ++i)
        pairs += "\xB0\xA1";
    struct Case {
        std::string name;
        std::string text;
        std::size_t original_first; // the middle byte
        std::size_t fixed_first;    // whole characters up to 86 bytes
    };
    Case const cases[] = {
        { "pairs only", pairs, 47, 86 },
        { "a single byte first", "a" + pairs, 47, 85 },
        { "two single bytes first", "ab" + pairs, 48, 86 },
        { "pairs, then single bytes", pairs + std::string(9, 's'), 51, 86 },
    };
    // Whether `line` is whole characters: no lead byte left without its
    // second byte at its end.
    auto whole = [](std::string const& line) {
        std::size_t i = 0;
        while (i < line.size())
            i += static_cast<std::uint8_t>(line[i]) >= 0x81 ? 2 : 1;
        return i == line.size();
    };
    for (auto const& c : cases) {
        for (auto const wrap : { message::Wrap::Original, message::Wrap::Words }) {
            bool const fixed = wrap == message::Wrap::Words;
            SCOPED_TRACE(c.name + (fixed ? " with the fix" : " without the fix"));
            auto lines = message::layout(bytes(c.text), true, seven(TextCodePage::Gbk), 640, 480, wrap);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].bytes.size(), fixed ? c.fixed_first : c.original_first);
            EXPECT_EQ(lines[0].bytes + lines[1].bytes, c.text);
            if (fixed) {
                EXPECT_TRUE(whole(lines[0].bytes));
                EXPECT_TRUE(whole(lines[1].bytes));
            }
        }
    }
    // Without the fix the pairs are cut through their 24th character.
    auto cut = message::layout(bytes(pairs), true, seven(TextCodePage::Gbk), 640, 480, message::Wrap::Original);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_FALSE(whole(cut[0].bytes));
    // In a single-byte code page the split is at the middle byte too.
    auto lines = message::layout(bytes(pairs), true, seven(TextCodePage::Windows1252), 640, 480);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes.size(), 47u);
}

} // namespace

} // namespace message_message_test

// Game 2's credits roll: the file's pages, their layout, the fade's alpha in
// the three precision modes, the RGB565 blend and the slide show's switches.
#include "quelvara2_engine/credits/credits.h"

#include "../subtitle/font_maker.h"

#include "quelvara_base/log.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace credits_credits_test {

namespace {

using namespace quelvara2_engine::credits;
using quelvara_testing::warnings_while;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return { text.begin(), text.end() }; }
Line line(std::string_view text) { return { text.begin(), text.end() }; }

// ---- The file ----

TEST(CreditsParse, FiveLinesGiveOnePageOfThree)
{
    auto pages = parse(bytes_of("[BeginPage]\r\nA\r\n\r\n#B\r\n[EndPage]\r\n"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (Page { line("A"), line(""), line("#B") }));
}

struct ParseCase {
    std::string text;
    std::vector<Page> pages;
};

TEST(CreditsParse, LineEndsAndPlacesOutsidePages)
{
    std::vector<ParseCase> const cases = {
        // A return before another byte is dropped; one at the very end is a 0.
        { "[BeginPage]\nA\rB\nC\r", { { line("AB"), Line { 'C', 0 } } } },
        // Comments and empty lines outside pages are skipped; inside they stay.
        { ";x\n\n[BeginPage]\n;y\n\n[EndPage]\n[BeginPage]\n[EndPage]", { { line(";y"), line("") }, {} } },
        // Markers match exactly.
        { "[BeginPage] \n[BeginPage]\n[endpage]\n[EndPage]", { { line("[endpage]") } } },
        { "", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse(bytes_of(c.text)), c.pages) << c.text;
}

TEST(CreditsParse, WarnsOfStrayLinesAndUnclosedPages)
{
    std::vector<Page> pages;
    auto const log = warnings_while([&] { pages = parse(bytes_of("hello \"you\"\n[BeginPage]\nA")); });
    EXPECT_NE(log.find("Credits.txt: \"hello \\\"you\\\"\" outside a page"), std::string::npos) << log;
    EXPECT_NE(log.find("Credits.txt: a page is not closed"), std::string::npos) << log;
    EXPECT_EQ(pages, (std::vector<Page> { { line("A") } }));
}

// ---- Layout ----

TEST(CreditsLayout, RightPartAndCentredLines)
{
    auto font = q2font_test::latin_font();
    ASSERT_TRUE(font);
    std::vector<Page> const pages = { { line("A"), line(""), line("#A") } };
    auto laid = layout(pages, font->line_height(), 640, &*font);
    ASSERT_EQ(laid.size(), 1u);
    ASSERT_EQ(laid[0].size(), 4u);
    EXPECT_EQ(laid[0][0], (TextOut { "A", 406, 1, 0x000000 }));
    EXPECT_EQ(laid[0][1], (TextOut { "A", 405, 0, 0xFFFFFF }));
    // " A" is 4 + 9 = 13 wide: x = −6 + 117 + 405.
    std::int32_t const y = 2 * font->line_height();
    EXPECT_EQ(laid[0][2], (TextOut { " A", 517, y + 1, 0x000000 }));
    EXPECT_EQ(laid[0][3], (TextOut { " A", 516, y, 0xFFFFFF }));
    // Without a font nothing is measured: the centre itself, 522.
    auto bare = layout(pages, 10, 640, nullptr);
    EXPECT_EQ(bare[0][3], (TextOut { " A", 522, 20, 0xFFFFFF }));
    // A line whose first byte is 0 starts at 405 with no text.
    std::vector<Page> const zero = { { Line { 0, 'x' } } };
    EXPECT_EQ(layout(zero, 10, 640, nullptr)[0][1], (TextOut { "", 405, 0, 0xFFFFFF }));
}

// ---- Timing ----

struct AlphaCase {
    double t;
    std::uint8_t alpha;
    bool ended;
};

TEST(CreditsAlpha, FadeFromFiveToSevenSeconds)
{
    std::vector<AlphaCase> const cases = {
        { 0.0, 0, false },
        { 4.999, 0, false },
        { 5.0, 0, false },
        { 6.0, 127, false },
        { 6.995, 254, false },
        { 7.0, 255, true },
        { 100.0, 255, true },
        { std::nan(""), 255, true },
    };
    for (std::uint8_t mode : { 0, 1, 2 }) {
        for (auto const& c : cases) {
            auto const got = alpha(mode, 1000.0 + c.t, 1000.0);
            EXPECT_EQ(got.first, c.alpha) << "mode " << int(mode) << " t " << c.t;
            EXPECT_EQ(got.second, c.ended) << "mode " << int(mode) << " t " << c.t;
        }
    }
}

TEST(CreditsAlpha, CounterSecondsInTheThreeModes)
{
    // The high word counts 2^32 − 1 milliseconds, not 2^32.
    std::uint64_t const ms = (std::uint64_t(1) << 32) + 5;
    EXPECT_EQ(counter_seconds(0, ms, 1000.0), (4294967295.0 + 5.0) / 1000.0);
    EXPECT_EQ(counter_seconds(1, ms, 1000.0), static_cast<double>(static_cast<float>(static_cast<double>(static_cast<float>(4294967295.0 + 5.0)) / 1000.0)));
    EXPECT_EQ(counter_seconds(0, 6000, 1000.0), 6.0);
    // Mode 1 loses the milliseconds of a long-running clock; mode 2 rounds
    // toward zero.
    EXPECT_EQ(counter_seconds(1, 16777217, 1.0), 16777216.0);
    EXPECT_EQ(counter_seconds(2, 1, 10.0), std::nextafter(0.1, 0.0)); // 0.1 rounds up to nearest
    EXPECT_EQ(counter_seconds(0, 1, 10.0), 0.1);
}

// ---- Blend ----

TEST(CreditsBlend, WhiteAtFullAlphaIs0xFFDF)
{
    std::vector<std::uint8_t> const white(3 * 4, 255);
    std::vector<std::uint8_t> const black(3 * 4, 0);
    std::vector<std::uint16_t> frame(4, 0x1234);
    blend(black, white, 255, frame);
    EXPECT_EQ(frame, std::vector<std::uint16_t>(4, 0xFFDF));
    blend(white, black, 0, frame);
    EXPECT_EQ(frame[0], 0xFFDF);
    blend(white, black, 255, frame);
    EXPECT_EQ(frame[0], 0x0000);
    // Blue 0x80, green 0x40, red 0x20 over black at alpha 127.
    std::vector<std::uint8_t> const colour = { 0x80, 0x40, 0x20 };
    std::vector<std::uint16_t> one(1);
    blend(std::vector<std::uint8_t>(3, 0), colour, 127, one);
    std::uint32_t const b = (0x80 * 127) >> 8, g = (0x40 * 127) >> 8, r = (0x20 * 127) >> 8;
    EXPECT_EQ(one[0], static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xF8) << 3) | (b >> 3)));
    // The shortest of the three decides.
    std::vector<std::uint16_t> longer(8, 0x1111);
    blend(white, white, 0, longer);
    EXPECT_EQ(longer[3], 0xFFDF);
    EXPECT_EQ(longer[4], 0x1111);
}

// ---- The roll ----

Picture plain(std::uint8_t value) { return Picture(kPictureBytes, value); }

TEST(CreditsRoll, OnePageFadesToBlackThenFinishes)
{
    std::vector<std::vector<TextOut>> pages(1);
    auto roll = Credits::make({ plain(200) }, pages, nullptr);
    EXPECT_EQ(roll.page_counter(), 0u);
    EXPECT_EQ(roll.next()[0], 200); // page 0 composed at once
    // First update: switch at once, page 0 shown, black coming.
    EXPECT_EQ(roll.update(0, 10000), (std::pair<std::uint8_t, bool> { 0, false }));
    EXPECT_EQ(roll.page_counter(), 1u);
    EXPECT_EQ(roll.shown()[0], 200);
    EXPECT_EQ(roll.next()[0], 0);
    EXPECT_EQ(roll.update(0, 14999).first, 0);
    EXPECT_EQ(roll.update(0, 16000).first, 127);
    EXPECT_EQ(roll.update(0, 17000), (std::pair<std::uint8_t, bool> { 255, true }));
    EXPECT_FALSE(roll.finished());
    // The next update switches past the last page: finished.
    roll.update(0, 17010);
    EXPECT_TRUE(roll.finished());
    EXPECT_EQ(roll.page_counter(), 2u);
}

TEST(CreditsRoll, NoPageFinishesAtTheFirstUpdate)
{
    auto roll = Credits::make({}, {}, nullptr);
    roll.update(2, 0);
    EXPECT_TRUE(roll.finished());
    EXPECT_EQ(roll.page_counter(), 1u);
}

TEST(CreditsRoll, RestartedMidShowPlaysAsAFreshRoll)
{
    std::vector<std::vector<TextOut>> pages(2);
    auto roll = Credits::make({ plain(7), plain(8), plain(9) }, std::vector<std::vector<TextOut>>(3), nullptr);
    for (std::uint64_t ms : std::initializer_list<std::uint64_t> { 0, 6000, 7100, 12000 })
        roll.update(1, ms);
    roll.restart({ plain(200) }, pages, nullptr);
    auto fresh = Credits::make({ plain(200) }, pages, nullptr);
    for (std::uint64_t ms = 0; ms <= 30000; ms += 1000) {
        EXPECT_EQ(roll.page_counter(), fresh.page_counter());
        EXPECT_EQ(roll.finished(), fresh.finished());
        EXPECT_TRUE(std::ranges::equal(roll.shown(), fresh.shown()));
        EXPECT_TRUE(std::ranges::equal(roll.next(), fresh.next()));
        EXPECT_EQ(roll.update(0, ms), fresh.update(0, ms)) << ms;
    }
    EXPECT_TRUE(fresh.finished());
    EXPECT_TRUE(roll.finished());
}

TEST(CreditsRoll, PagesOverPictureIModulo16)
{
    std::vector<Picture> pictures;
    for (int i = 0; i < 16; ++i)
        pictures.push_back(plain(static_cast<std::uint8_t>(10 + i)));
    pictures[3] = Picture(10, 0); // the wrong size: black
    pictures.push_back(plain(99)); // a 17th picture is dropped
    std::vector<std::vector<TextOut>> pages(18);
    auto roll = Credits::make(pictures, pages, nullptr);
    roll.load(16);
    EXPECT_EQ(roll.next()[0], 10);
    roll.load(17);
    EXPECT_EQ(roll.next()[0], 11);
    roll.load(3);
    EXPECT_EQ(roll.next()[0], 0);
    roll.load(18); // beyond the pages: nothing changes
    EXPECT_EQ(roll.next()[0], 0);
}

TEST(CreditsRoll, TextPixelsOverThePictureAndHdLayers)
{
    auto font = q2font_test::latin_font();
    ASSERT_TRUE(font);
    std::vector<Page> const file = { { line("A") }, { line("AA") } };
    auto pages = layout(file, font->line_height(), 640, &*font);
    auto roll = Credits::make({ plain(50), plain(60) }, pages, &*font);
    // White text over the picture, its shadow black.
    std::size_t const ink = std::size_t(font->ascent() - 4) * 640 + 405 + 3;
    EXPECT_EQ(roll.next()[3 * ink], 255);
    auto pixels = text_pixels(*font, pages[0]);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.front().bgr, (std::array<std::uint8_t, 3> { 0, 0, 0 }));
    EXPECT_EQ(pixels.back().bgr, (std::array<std::uint8_t, 3> { 255, 255, 255 }));
    // HD: off, then on at 640×480.
    roll.update(0, 0);
    roll.update(0, 6000);
    ASSERT_EQ(roll.alpha(), 127);
    quelvara2_engine::hd::HdTexts texts;
    texts.begin(false);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    roll.draw_hd(frame, texts);
    EXPECT_TRUE(texts.runs().empty());
    texts.begin(true);
    roll.draw_hd(frame, texts);
    ASSERT_EQ(texts.runs().size(), 4u);
    EXPECT_EQ(texts.runs()[0].style, 255 - 127);
    EXPECT_EQ(texts.runs()[2].style, 127);
    EXPECT_EQ(texts.runs()[0].font, quelvara2_engine::hd::kFontInterface);
    // The layers: the text-free fade under, the frame with texts over it.
    EXPECT_EQ(texts.ink()[ink], frame[ink]);
    std::vector<std::uint16_t> expected(1);
    blend(plain(50), plain(60), 127, expected);
    EXPECT_EQ(texts.under()[ink], expected[0]);
    EXPECT_EQ(texts.mask()[ink], 1);
    EXPECT_EQ(texts.mask()[0], 0);
    // An 800×600 frame never touches the texts.
    texts.begin(true);
    std::vector<std::uint16_t> large(800 * 600, 0);
    roll.draw_hd(large, texts);
    EXPECT_TRUE(texts.runs().empty());
}

} // namespace

} // namespace credits_credits_test

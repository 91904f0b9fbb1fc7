// Tests of the throne puzzle: its click and press rules, the waving hand, a
// scripted solve with the drawn symbols, leaving and missing files.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/throne.h"

namespace puzzles_throne_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// The button clicks (the middle of each button) and the seat.
constexpr std::pair<std::int32_t, std::int32_t> kButton[4] = { { 487, 20 }, { 487, 421 }, { 152, 20 }, { 152, 421 } };
constexpr std::pair<std::int32_t, std::int32_t> kSeatAt { 321, 435 };

// 44 sprites, sprite i a 2x2 square of palette entry i + 1.
ByteVec throne_bank()
{
    std::vector<Rect> rects;
    for (std::uint8_t i = 0; i < 44; ++i)
        rects.push_back({ 2, 2, 0, 0, std::uint8_t(i + 1) });
    return spr(rects);
}

// The pixel colour sprite `index` of a bank draws.
std::uint16_t colour_of(ByteVec const& bank, std::int32_t index)
{
    auto sprites = quelvara_data::sprite::read_spr_file(bank, 64, 64);
    std::vector<std::uint16_t> pixels(640 * 480, 0);
    (*sprites)[std::size_t(index)].draw(pixels, 640, 480, 10, 10);
    return pixels[10 * 640 + 10];
}

// The puzzle's files, but for `skip`.
void add_throne(PuzzleWorld& w, std::string_view skip = {})
{
    if (skip != "PUZTRONE.TGA")
        w.add_puzzle("PUZTRONE.TGA", screen_tga());
    if (skip != "PUZTRONE.SPR")
        w.add_puzzle("PUZTRONE.SPR", throne_bank());
    for (auto n : { "TRONE1", "TRONE2", "TRONE3", "TRONE4" })
        w.add_sound(n);
}

struct Recorder final : ThroneIo {
    std::vector<std::tuple<char, std::int32_t, std::int32_t, std::int32_t>> drawn;
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        drawn.emplace_back(bank, x, y, index);
    }
    void draw_background() override { }
};

} // namespace

TEST(Throne, ClickRules)
{
    struct Case {
        std::int32_t x, y, result, active, status;
    };
    Case const cases[] = {
        { 447, 4, 0, 4, 0 },    // button 4's corner
        { 528, 37, 0, 4, 0 },   // its far corner
        { 529, 20, 2, 0, 0 },   // beside it: the hand waves
        { 447, 405, 0, 5, 0 }, { 112, 4, 0, 6, 0 }, { 193, 438, 0, 7, 0 },
        { 321, 435, 1, 8, 0 },  // the seat
        { 370, 435, 1, 8, 0 },  // 49 away
        { 371, 435, 2, 0, 0 },  // 50 away
        { 79, 240, -1, 0, 2 },  // beside the area: leave
        { 560, 240, -1, 0, 2 }, //
        { 559, 240, 2, 0, 0 },  //
        { 80, 240, 2, 0, 0 },
    };
    for (auto c : cases) {
        ThroneGame g;
        EXPECT_EQ(g.click(c.x, c.y), c.result) << c.x << "," << c.y;
        EXPECT_EQ(g.active, c.active) << c.x << "," << c.y;
        EXPECT_EQ(g.status, c.status) << c.x << "," << c.y;
        if (c.active != 0) {
            EXPECT_EQ(g.elements[std::size_t(c.active)].position, 1);
        }
    }
}

TEST(Throne, ASecondClickDuringAPressOnlyWaves)
{
    ThroneGame g;
    ASSERT_EQ(g.click(kButton[0].first, kButton[0].second), 0);
    EXPECT_EQ(g.click(kButton[1].first, kButton[1].second), 2);
    EXPECT_EQ(g.active, 4);
    EXPECT_EQ(g.elements[5].position, 0);
    EXPECT_EQ(g.hand.count, 2);
    EXPECT_EQ(g.hand.frame, 2);
    // With the hand at frame 2 a further click does nothing at all.
    EXPECT_EQ(g.click(kButton[1].first, kButton[1].second), -1);
    EXPECT_EQ(g.click(20, 240), -1);
    EXPECT_EQ(g.status, 0);
}

TEST(Throne, APressTurnsItsSymbolAndReleases)
{
    ThroneGame g;
    g.click(kButton[2].first, kButton[2].second);
    std::vector<std::pair<std::int16_t, std::int16_t>> seen; // (button, symbol) after each update
    for (int i = 0; i < 12; ++i) {
        g.update();
        seen.emplace_back(g.elements[6].position, g.elements[2].position);
    }
    // Down for seven frames, the symbol turns on the eighth, released three later.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(seen[std::size_t(i)], std::make_pair(std::int16_t(1), std::int16_t(5))) << i;
    EXPECT_EQ(seen[7], std::make_pair(std::int16_t(1), std::int16_t(6)));
    EXPECT_EQ(seen[9], std::make_pair(std::int16_t(1), std::int16_t(6)));
    EXPECT_EQ(seen[10], std::make_pair(std::int16_t(0), std::int16_t(6)));
    EXPECT_EQ(g.active, 0);
    // The last position wraps to the first.
    g.elements[2].position = 7;
    g.click(kButton[2].first, kButton[2].second);
    for (int i = 0; i < 11; ++i)
        g.update();
    EXPECT_EQ(g.elements[2].position, 0);
}

TEST(Throne, TheSeatSolvesOnlyWithEverySymbolHome)
{
    for (bool home : { true, false }) {
        ThroneGame g;
        for (std::size_t i = 0; i < 4; ++i)
            g.elements[i].position = 0;
        if (!home)
            g.elements[3].position = 1;
        g.click(kSeatAt.first, kSeatAt.second);
        EXPECT_EQ(g.elements[8].position, 1);
        for (int i = 0; i < 13; ++i)
            g.update();
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.active, 8);
        g.update();
        EXPECT_EQ(g.status, home ? 1 : 0);
        EXPECT_EQ(g.active, 0);
        EXPECT_EQ(g.elements[8].position, 0);
    }
}

TEST(Throne, TheHandWavesThreeTimes)
{
    ThroneGame g;
    Recorder io;
    g.draw_cursor(io, 300, 200);
    g.draw_cursor(io, 20, 200);
    EXPECT_EQ(std::get<3>(io.drawn[0]), 5);
    EXPECT_EQ(std::get<3>(io.drawn[1]), 10);
    g.click(300, 200);
    io.drawn.clear();
    for (int i = 0; i < 40; ++i)
        g.draw_cursor(io, 300, 200);
    std::vector<std::int32_t> frames;
    for (auto const& d : io.drawn)
        frames.push_back(std::get<3>(d));
    std::vector<std::int32_t> const expected { 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0,
        5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(g.hand.count, 0);
}

TEST(Throne, ScriptedSolve)
{
    PuzzleWorld w;
    add_throne(w);
    auto& e = w.make();
    e.flow().puzzles.hand = { 0, -1, 1 };
    // Symbols start at 4, 1, 5, 2 of 8: 4, 7, 3 and 6 presses bring them home.
    int at = 5;
    std::uint16_t symbol0_before = 0;
    std::uint16_t symbol0_after_one = 0;
    int const presses[4] = { 4, 7, 3, 6 };
    int first_turn = 0;
    for (std::size_t b = 0; b < 4; ++b)
        for (int i = 0; i < presses[b]; ++i, at += 15) {
            if (first_turn == 0)
                first_turn = at;
            w.click(at, kButton[b].first, kButton[b].second);
        }
    w.click(at, kSeatAt.first, kSeatAt.second);
    w.each_frame = [&](int i) {
        if (i == first_turn)
            symbol0_before = w.sys->frame[148 * 640 + 390];
        if (i == first_turn + 10)
            symbol0_after_one = w.sys->frame[148 * 640 + 390];
    };
    auto result = w.play(5, at + 400);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    auto bank = throne_bank();
    EXPECT_EQ(symbol0_before, colour_of(bank, 4));
    EXPECT_EQ(symbol0_after_one, colour_of(bank, 5));
    // The last picture: every symbol at its first frame, the buttons up.
    auto const& frame = w.sys->frame;
    EXPECT_EQ(frame[148 * 640 + 390], colour_of(bank, 0));
    EXPECT_EQ(frame[283 * 640 + 389], colour_of(bank, 8));
    EXPECT_EQ(frame[149 * 640 + 254], colour_of(bank, 16));
    EXPECT_EQ(frame[283 * 640 + 254], colour_of(bank, 24));
    EXPECT_EQ(frame[405 * 640 + 447], colour_of(bank, 34));
    // The wait after the solve: 500 ticks of 5 ms at 16 ms a frame.
    EXPECT_GE(w.frames, at + 14 + 150);
}

TEST(Throne, LeavingGivesTwoAndKeepsTheHand)
{
    PuzzleWorld w;
    add_throne(w);
    auto& e = w.make();
    w.click(5, 300, 200); // nothing there: the hand starts waving
    w.click(8, 20, 200);
    auto result = w.play(5, 100);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 2);
    // The hand showed frames 2, 3, 4 and 3 and goes back to the engine.
    EXPECT_EQ(e.flow().puzzles.hand.count, 2);
    EXPECT_EQ(e.flow().puzzles.hand.frame, 2);
    EXPECT_EQ(e.flow().puzzles.hand.step, -1);
}

TEST(Throne, MissingFilesEndSilentlyWithOne)
{
    for (auto const* missing : { "PUZTRONE.TGA", "PUZTRONE.SPR", "" }) {
        PuzzleWorld w;
        add_throne(w, missing);
        w.make();
        if (*missing == 0) {
            // A picture of another size counts as missing.
            w.add_puzzle("PUZTRONE.TGA", tga(640, 481, 1));
        }
        EXPECT_EQ(w.play(5, 10), 1) << missing;
        EXPECT_EQ(w.frames, 0) << missing;
    }
}

TEST(Throne, ClosingTheWindowGivesOne)
{
    PuzzleWorld w;
    add_throne(w);
    w.make();
    w.script[20].push_back(sys::Input::stop());
    EXPECT_EQ(w.play(5, 100), 1);
}

} // namespace puzzles_throne_test

// Tests of the crab race: its generator, click rules, sections, comments,
// throws and scripted matches.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/crab.h"

#include <set>

namespace puzzles_crab_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// Records what the game asks of its host.
struct FakeIo final : CrabIo {
    // Sounds, comments and pictures share this one list in the order they were asked for, so a
    // test compares order and number at once. The two drawing calls below leave no entry.
    std::vector<std::string> calls;
    bool busy = false;
    // Stays 0 unless a test sets it, so a choice the game makes through engine_random comes out
    // the same on every run.
    std::int32_t random = 0;
    void play_sound(bool refused) override { calls.push_back(refused ? "CRABE2" : "CRABE1"); }
    void play_comment(std::int32_t n) override { calls.push_back("comment " + std::to_string(n)); }
    bool comment_busy() override { return busy; }
    void load_picture(std::string_view name) override { calls.push_back(std::string(name)); }
    void draw_background() override { }
    void draw_sprite(char, std::int32_t, std::int32_t, std::int32_t) override { }
    std::int32_t engine_random() override { return random; }
};

CrabGame game() { return CrabGame(CrabGame::default_crabs(), {}, 0); }

void add_crab(PuzzleWorld& w)
{
    w.add_puzzle("CRABE.SPR", spr_count(225));
    for (auto n : { "CRBPANI.TGA", "CRBFOND1.TGA", "CRBFOND2.TGA", "CRBFOND3.TGA" })
        w.add_puzzle(n, screen_tga());
    w.add_sound("CRABE1");
}

// A player who keeps picking crab 1 and dropping it on the start line: both
// clicks do nothing in the other phases.
void always_race(PuzzleWorld& w, int frames)
{
    // One pick and one drop every 12 frames, six frames apart: clicks at 4 and 10, then 16 and 22.
    // The two points are those of the accepted pick and drop rows in ClickRules.
    for (int f = 4; f < frames; f += 12) {
        w.click(f, 200, 150);
        w.click(f + 6, 80, 250);
    }
}

} // namespace

TEST(Crab, Generator)
{
    CrabGame g = game();
    EXPECT_EQ(g.draw(), 0);
    EXPECT_EQ(g.word, 1);
    for (std::int16_t max : { 0, 1, 3 }) {
        // The set is sorted, so its ends are the smallest and largest draw. With the size check
        // they prove that lcg includes max and skips nothing: for 3, the values 0, 1, 2 and 3 must
        // all turn up in 200 draws.
        std::set<std::int32_t> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(g.lcg(max));
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), max);
        EXPECT_EQ(seen.size(), std::size_t(max) + 1);
    }
}

TEST(Crab, ClickRules)
{
    // held counts crabs from 1, and 0 is an empty hand. The drop rows differ only in y: at 250
    // crab 1 is let go, at 300 it is refused and stays held. The panel click at y 20 gives outcome
    // 1 in phase 0 but 2 in phase 3.
    struct Case { std::uint32_t phase, held; std::int32_t x, y; std::uint32_t held_after, outcome; std::vector<std::string> calls; };
    std::vector<Case> const cases {
        { 0, 0, 200, 150, 1, 0, { "CRABE1" } },
        { 0, 0, 340, 300, 4, 0, { "CRABE1", "CRABE1" } },
        { 0, 0, 30, 20, 0, 1, {} },
        { 0, 0, 30, 300, 0, 0, { "CRABE2" } },
        { 2, 1, 80, 250, 0, 0, { "CRABE1" } },
        { 2, 1, 80, 300, 1, 0, { "CRABE2" } },
        { 3, 0, 300, 20, 0, 2, {} },
        { 3, 0, 300, 200, 0, 0, {} },
    };
    for (auto const& c : cases) {
        CrabGame g = game();
        FakeIo io;
        g.phase = c.phase;
        g.held = c.held;
        g.x = c.x;
        g.y = c.y;
        g.handle_click(io);
        EXPECT_EQ(g.held, c.held_after) << c.x << "," << c.y;
        EXPECT_EQ(g.outcome, c.outcome) << c.x << "," << c.y;
        EXPECT_EQ(io.calls, c.calls) << c.x << "," << c.y;
    }
    // A second refusal while the refusal cursor's frame is 2 is silent.
    CrabGame g = game();
    FakeIo io;
    g.x = 30;
    g.y = 300;
    g.handle_click(io);
    g.handle_click(io);
    EXPECT_EQ(io.calls.size(), 1u);
    // The refusal cursor shows for 27 frames.
    int shown = 0;
    // The bound of 100 turns a refusal that never ends into a failed count instead of a hang.
    while (g.refusal.phase > 1 && shown < 100) {
        g.draw_cursor(io);
        ++shown;
    }
    EXPECT_EQ(shown, 27);
}

TEST(Crab, Sections)
{
    // With crab 1 at 300, crab 0 at 400 keeps phase 2, at 620 moves it to 3 and at 700 to 4. Phase
    // 3 falls back to 2 at 600 against 340.
    struct Case { std::uint32_t phase; std::int16_t x0, x1; std::uint32_t after; };
    for (auto c : { Case { 2, 620, 300, 3 }, Case { 3, 600, 340, 2 }, Case { 2, 700, 300, 4 }, Case { 2, 400, 300, 2 } }) {
        CrabGame g = game();
        FakeIo io;
        g.phase = c.phase;
        // held is 1-based while crabs is 0-based, so 1 means crabs[0].
        g.held = 1; // crab 0 stays put
        g.crabs[0] = { 0, c.x0, 300, 0, 0, 0, 1000, 0 };
        g.crabs[1] = { 0, c.x1, 380, 0, 0, 0, 1000, 0 };
        g.race_tick(io);
        EXPECT_EQ(g.phase, c.after) << c.x0 << "," << c.x1;
    }
}

TEST(Crab, Comments)
{
    // The first two rows pin a limit: crab 0 ahead by 200 gives comment 1, by 201 comment 3. In
    // the last two it is behind, by 100 and by 801.
    struct Case { std::int16_t xp, xo; std::int32_t comment; };
    for (auto c : { Case { 500, 300, 1 }, Case { 501, 300, 3 }, Case { 900, 300, 4 }, Case { 300, 400, 11 }, Case { 300, 1101, 12 } }) {
        CrabGame g = game();
        FakeIo io;
        g.phase = 3;
        g.crabs[0].x = c.xp;
        g.crabs[1].x = c.xo;
        g.race_comment(io);
        EXPECT_EQ(g.last_comment, c.comment);
        EXPECT_EQ(io.calls, std::vector<std::string> { "comment " + std::to_string(c.comment) });
        g.race_comment(io); // the same situation is not said twice
        EXPECT_EQ(io.calls.size(), 1u);
    }
}

TEST(Crab, ThrowingSpot)
{
    CrabGame g = game();
    g.held = 1;
    g.crabs[0] = { 0, 620, 215, 3, 0, 0, 30000, 0 };
    g.crabs[1] = { 0, 100, 380, 0, 0, 0, 30000, 0 };
    g.move_crab(0);
    EXPECT_EQ(g.crabs[0].x, 640);
    EXPECT_EQ(g.crabs[0].y, 215);
    EXPECT_EQ(g.crabs[0].direction, 16);
    EXPECT_EQ(g.crabs[0].frame, 7);
    // After the frame wraps the throw lasts seven steps of 18 pixels.
    g.crabs[0].frame = 0;
    // The test advances the frame itself between moves. Seven steps of 18 make 126, from 640 to
    // 766; the eighth move ends the throw and direction is 3 again.
    for (int i = 0; i < 7; ++i) {
        g.move_crab(0);
        g.crabs[0].frame = static_cast<std::int16_t>(g.crabs[0].frame + 1);
    }
    EXPECT_EQ(g.crabs[0].x, 640 + 126);
    g.move_crab(0);
    EXPECT_EQ(g.crabs[0].direction, 3);
}

TEST(Crab, LeaveFromThePanel)
{
    PuzzleWorld w;
    add_crab(w);
    auto& e = w.make();
    w.click(5, 30, 20);
    EXPECT_EQ(w.play(15, 100), 1);
    EXPECT_TRUE(e.flow().puzzles.crab);
}

TEST(Crab, ScriptedMatches)
{
    // The start time seeds the race generator, so each match is decided by
    // it: these two starts win and lose the match.
    struct Case { std::uint64_t start; std::int32_t result; };
    // Start 10000 gives 255 and start 0 gives 2. A change in how many numbers the race draws, or
    // in their order, can flip either result.
    for (auto c : { Case { 10000, 255 }, Case { 0, 2 } }) {
        PuzzleWorld w;
        add_crab(w);
        auto& e = w.make();
        // Has to be set before play, or the match would not run from this start.
        w.sys->time = c.start;
        always_race(w, 40000);
        auto result = w.play(15, 40000);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(e.story().vars.get("finpuzzle"), c.result);
        ASSERT_TRUE(e.flow().puzzles.crab);
        EXPECT_EQ((*e.flow().puzzles.crab)[0].kind, 0); // panel crab 1
    }
}

TEST(Crab, MissingFiles)
{
    PuzzleWorld w;
    add_crab(w);
    // Added after the full set, so this one picture has no bytes. The game then ends with 1
    // without a click, the same value as leaving from the panel.
    w.add_puzzle("CRBFOND3.TGA", ByteVec {});
    w.make();
    EXPECT_EQ(w.play(15, 10), 1);
}

} // namespace puzzles_crab_test

// Tests of the sliding tiles: the click rules, the refusal cursor, and
// scripted solves of the three boards with object 322.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/sliding.h"

namespace puzzles_sliding_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

struct FakeIo final : TaquinIo {
    std::vector<std::int32_t> sounds;
    std::vector<std::int32_t> cursors;
    void play_sound(std::int32_t n) override { sounds.push_back(n); }
    void draw_sprite(char bank, std::int32_t, std::int32_t, std::int32_t n) override
    {
        if (bank == 'C')
            cursors.push_back(n);
    }
    void draw_background() override { }
};

ByteVec tiles_bank() { return spr_squares(15); }

// Red and green: no tile's colour.
constexpr std::uint16_t kPlain = 0x7C00;
constexpr std::uint16_t kOpened = 0x03E0;

void add_board(PuzzleWorld& w, std::int32_t board)
{
    std::string const n = std::to_string(board);
    w.add_puzzle("PUZTAQ" + n + ".SPR", tiles_bank());
    w.add_puzzle("PUZTAQ" + n + ".TGA", screen_tga(kPlain));
    w.add_puzzle("PUZTAQ" + n + "B.TGA", screen_tga(kOpened));
    for (auto s : { "TAK1", "TAK2", "TAK3", "TAK4" })
        w.add_sound(s);
}

// The shortest solve of the start with the bottom-left tile out: the cells
// clicked in order.
constexpr std::array<std::size_t, 22> kSolve { 3, 0, 1, 4, 7, 6, 3, 0, 1, 2, 5, 4, 1, 0, 3, 4, 7, 8, 5, 4, 7, 6 };

// A point well inside cell m of a board.
std::pair<std::int32_t, std::int32_t> cell_point(TaquinGame const& g, std::size_t m)
{
    return { g.xs[m] + 10, g.ys[m] + 10 };
}

TaquinGame opened(std::uint32_t id)
{
    TaquinGame g(id);
    g.cells[6] = 0;
    return g;
}

} // namespace

TEST(Taquin, ClickTable)
{
    struct Case {
        std::uint32_t id;
        bool gap;         // tile 7 taken out
        std::int32_t x, y;
        std::int32_t outcome;
        std::vector<std::int32_t> sounds;
        std::int32_t moving;
        std::int16_t slide_x, slide_y;
    };
    Case const cases[] = {
        { 6, false, 251, 162, 0, { 3 }, 99, 0, 0 },     // no gap: every tile refuses
        { 6, true, 251, 221, 0, { 2 }, 6, 0, -30 },     // tile 6 (cell 3) down
        { 6, true, 311, 281, 0, { 2 }, 6, 30, 0 },      // tile 9 (cell 7) left
        { 6, true, 311, 221, 0, { 3 }, 99, 0, 0 },      // diagonal to the gap
        { 6, true, 251, 162, 0, { 3 }, 99, 0, 0 },      // two cells away
        { 6, false, 421, 200, 0, { 3 }, 99, 0, 0 },     // in the panel, column 3
        { 6, false, 100, 200, 0, { 3 }, 99, 0, 0 },     // left of the grid: a huge column
        { 6, false, 600, 200, 2, {}, 99, 0, 0 },        // beyond the panel: leave
        { 7, true, 230, 192, 0, { 2 }, 6, 0, -30 },
        { 7, false, 600, 200, 2, {}, 99, 0, 0 },
        { 14, true, 312, 239, 0, { 2 }, 6, 30, 0 },
        { 14, false, 60, 240, 2, {}, 99, 0, 0 },
        { 14, false, 300, 440, 2, {}, 99, 0, 0 },
    };
    for (auto const& c : cases) {
        TaquinGame g = c.gap ? opened(c.id) : TaquinGame(c.id);
        FakeIo io;
        g.x = c.x;
        g.y = c.y;
        g.handle_click(io);
        EXPECT_EQ(g.outcome, c.outcome) << c.id << " " << c.x << "," << c.y;
        EXPECT_EQ(io.sounds, c.sounds) << c.id << " " << c.x << "," << c.y;
        EXPECT_EQ(g.moving, c.moving) << c.id << " " << c.x << "," << c.y;
        EXPECT_EQ(g.slide_x, c.slide_x);
        EXPECT_EQ(g.slide_y, c.slide_y);
    }
    // Cells 2 and 3 are neighbours in number only.
    TaquinGame g(6);
    g.cells = { 1, 2, 0, 4, 5, 6, 7, 8, 9 };
    FakeIo io;
    std::tie(g.x, g.y) = cell_point(g, 3);
    g.handle_click(io);
    EXPECT_EQ(g.cells[2], 0);
    EXPECT_EQ(io.sounds, std::vector<std::int32_t> { 3 });
}

TEST(Taquin, RefusalCursorAndSolvedTest)
{
    TaquinGame g(6);
    FakeIo io;
    g.x = 300;
    g.y = 200;
    g.handle_click(io);
    EXPECT_EQ(g.refusal.phase, 2);
    std::vector<std::int32_t> shown;
    for (int i = 0; i < 12; ++i) {
        io.cursors.clear();
        g.draw_cursor(io);
        shown.push_back(io.cursors.at(0));
    }
    EXPECT_EQ(shown, (std::vector<std::int32_t> { 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 6 }));
    // A refusal while the cursor shows frame 2 sounds but does not restart it.
    g.refusal = { 2, 2, std::uint16_t(-1) };
    io.sounds.clear();
    g.handle_click(io);
    EXPECT_EQ(io.sounds, std::vector<std::int32_t> { 3 });
    EXPECT_EQ(g.refusal.step, std::uint16_t(-1));
    // The solved test ignores cell 8, and a slide shows for one frame.
    g.cells = { 1, 2, 3, 4, 5, 6, 0, 8, 7 };
    g.moving = 7;
    g.draw(io, 0);
    EXPECT_EQ(g.outcome, TaquinGame::kSolved);
    EXPECT_EQ(g.moving, 99);
}

TEST(Taquin, ScriptedSolveOfEachBoard)
{
    for (std::uint32_t id : { 6u, 7u, 14u }) {
        PuzzleWorld w;
        add_board(w, TaquinGame::board_of(id));
        auto& e = w.make();
        e.story().vars.set("objetenmain", 322);
        TaquinGame layout(id);
        std::vector<std::pair<std::int32_t, std::int32_t>> points;
        for (std::size_t m : kSolve)
            points.push_back(cell_point(layout, m));
        int const end = w.clicks(25, points);
        ByteVec const bank = tiles_bank();
        w.each_frame = [&](int frame) {
            if (frame == 22) {
                // Tile 7 has left cell 6; tile 8 still stands in cell 0.
                EXPECT_EQ(w.pixel(layout.xs[6], layout.ys[6]), w.pixel(5, 5)) << id;
                EXPECT_EQ(w.pixel(layout.xs[0], layout.ys[0]), colour_of(bank, 7)) << id;
            }
        };
        auto result = w.play(std::int32_t(id), end + 80);
        ASSERT_TRUE(result) << id;
        EXPECT_EQ(*result, 255) << id;
        EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
        EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
        // The last picture: tile 7's picture back in cell 6, tiles 1 to 6 in
        // order.
        EXPECT_EQ(w.pixel(layout.xs[6], layout.ys[6]), colour_of(bank, 6)) << id;
        for (std::size_t m = 0; m < 6; ++m)
            EXPECT_EQ(w.pixel(layout.xs[m], layout.ys[m]), colour_of(bank, m)) << id << " " << m;
    }
}

TEST(Taquin, WithoutTheObjectOnlyLeaving)
{
    PuzzleWorld w;
    add_board(w, 1);
    auto& e = w.make();
    e.story().vars.set("objetenmain", 12);
    w.click(10, 301, 211); // refused: no gap
    w.click(14, 600, 200);
    std::uint16_t background_plain = 0;
    w.each_frame = [&](int frame) {
        if (frame == 5)
            background_plain = w.pixel(5, 5);
    };
    EXPECT_EQ(w.play(6, 100), 2);
    EXPECT_EQ(e.story().vars.get("objetenmain"), 0);
    // The refusal cursor went on and its counters went back to the engine.
    EXPECT_EQ(e.flow().puzzles.refusal.phase, 2);
    EXPECT_EQ(background_plain, w.pixel(5, 5));

    // The opened board shows another picture.
    PuzzleWorld b;
    add_board(b, 1);
    b.make().story().vars.set("objetenmain", 322);
    b.click(30, 600, 200);
    EXPECT_EQ(b.play(6, 100), 2);
    EXPECT_NE(b.pixel(5, 5), background_plain);
}

TEST(Taquin, MissingFilesAndClosing)
{
    {
        PuzzleWorld w;
        add_board(w, 2);
        w.add_puzzle("PUZTAQ2.SPR", ByteVec {});
        w.make();
        EXPECT_EQ(w.play(7, 10), 1);
        EXPECT_EQ(w.frames, 0);
    }
    {
        // With the object the opened picture is required; the plain one
        // does not stand in for it.
        PuzzleWorld w;
        add_board(w, 3);
        w.add_puzzle("PUZTAQ3B.TGA", tga(640, 481, 1));
        w.make().story().vars.set("objetenmain", 322);
        EXPECT_EQ(w.play(14, 10), 1);
        EXPECT_EQ(w.frames, 0);
    }
    {
        PuzzleWorld w;
        add_board(w, 1);
        w.make();
        w.script[20].push_back(sys::Input::stop());
        EXPECT_EQ(w.play(6, 100), 1);
    }
}

} // namespace puzzles_sliding_test

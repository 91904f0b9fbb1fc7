// Tests of the snakes puzzle: the map decoding, the laying and steering
// rules on a small maze, the drawn snakes, a scripted solve, the first
// visit's false win with its fix on and off, leaving and the kept snakes.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/snakes.h"

namespace puzzles_snakes_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

using G = SnakesGame;
using Records = std::array<SnakeRecord, 4>;

// A maze with one L-shaped way from each entry hole to its target:
// coil 0 on hole 1 (snake in at hole 0), coil 1 on hole 3 (in at 2),
// coil 2 on hole 5 (in at 4), coil 3 on hole 6 (in at 7).
std::vector<std::uint8_t> maze()
{
    std::vector<std::uint8_t> m(307200, 0);
    auto set = [&](int x, int y, std::uint8_t v) { m[std::size_t(y * 640 + x)] = v; };
    auto row = [&](int y, int x0, int x1) { for (int x = x0; x <= x1; ++x) set(x, y, 1); };
    auto column = [&](int x, int y0, int y1) { for (int y = y0; y <= y1; ++y) set(x, y, 1); };
    row(205, 176, 439), set(440, 205, 6), column(440, 206, 354), set(440, 355, 6), row(355, 441, 454);
    row(65, 226, 454), set(455, 65, 6), column(455, 66, 214);
    column(295, 166, 294), set(295, 295, 6), row(295, 296, 364);
    column(425, 76, 324), set(425, 325, 6), row(325, 176, 424);
    for (auto [x, y] : { std::pair { 175, 205 }, { 455, 355 }, { 225, 65 }, { 455, 215 }, { 295, 165 }, { 365, 295 },
             { 175, 325 }, { 425, 75 } })
        set(x, y, 2);
    return m;
}

// The map coded as the game stores it: a 128-byte header, then runs.
ByteVec pcx(std::vector<std::uint8_t> const& map)
{
    ByteVec b(128, 0);
    for (std::size_t i = 0; i < map.size();) {
        std::size_t n = 1;
        while (i + n < map.size() && n < 63 && map[i + n] == map[i])
            ++n;
        if (n == 1 && map[i] < 192) {
            b.push_back(map[i]);
        } else {
            b.push_back(std::uint8_t(0xC0 | n));
            b.push_back(map[i]);
        }
        i += n;
    }
    return b;
}

// 60 sprites, sprite i a 2x2 square of palette entry i % 31 + 1.
ByteVec snake_bank()
{
    std::vector<Rect> rects;
    for (int i = 0; i < 60; ++i)
        rects.push_back({ 2, 2, 0, 0, std::uint8_t(i % 31 + 1) });
    return spr(rects);
}

std::uint16_t colour_of(std::int32_t index)
{
    auto sprites = quelvara_data::sprite::read_spr_file(snake_bank(), 64, 64);
    std::vector<std::uint16_t> pixels(640 * 480, 0);
    (*sprites)[std::size_t(index)].draw(pixels, 640, 480, 10, 10);
    return pixels[10 * 640 + 10];
}

void add_snakes(PuzzleWorld& w, std::string_view skip = {})
{
    std::pair<char const*, ByteVec> files[] = {
        { "LABBASE4.TGA", screen_tga() },
        { "SERPNEW.SPR", snake_bank() },
        { "CHEMIN00.PCX", pcx(maze()) },
    };
    for (auto& [name, bytes] : files)
        if (name != skip)
            w.add_puzzle(name, std::move(bytes));
    for (auto n : { "PZS1_1", "PZS1_2", "PZS1_3", "PZS1_5" })
        w.add_sound(n);
}

constexpr std::pair<std::int32_t, std::int32_t> kCoil[4] = { { 40, 448 }, { 60, 448 }, { 80, 448 }, { 100, 448 } };
constexpr std::pair<std::int32_t, std::int32_t> kTarget[4] = { { 455, 355 }, { 455, 215 }, { 365, 295 }, { 175, 325 } };
// The steering clicks of the solve, snake 3 before snake 2 so that each
// click is nearest to the snake it means.
constexpr std::pair<std::int32_t, std::int32_t> kSteer[5] = { { 440, 250 }, { 470, 356 }, { 456, 120 }, { 380, 324 },
    { 340, 296 } };

G new_game(Records const& records = {}) { return G(maze(), records); }

void lay_all(G& g)
{
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(g.place(kCoil[k].first, kCoil[k].second), G::kPicked) << k;
        ASSERT_EQ(g.place(kTarget[k].first, kTarget[k].second), G::kLaid) << k;
    }
}

} // namespace

TEST(Snakes, DecodeMap)
{
    auto const m = maze();
    auto coded = pcx(m);
    EXPECT_EQ(decode_snakes_map(coded), m);
    EXPECT_EQ(decode_snakes_map(ByteVec(128, 0)), std::nullopt);
    EXPECT_EQ(decode_snakes_map(ByteVec(100, 0)), std::nullopt);
    ByteVec cut(coded.begin(), coded.end() - 2);
    EXPECT_EQ(decode_snakes_map(cut), std::nullopt);
    // A run byte with no fill byte after it.
    ByteVec header_only(128, 0);
    header_only.push_back(0xC5);
    EXPECT_EQ(decode_snakes_map(header_only), std::nullopt);
    // A last run that overshoots is cut; a run of 0 still takes its fill
    // byte; what follows the map is ignored.
    ByteVec b(128, 0);
    b.push_back(0xC0);
    b.push_back(9);
    for (int i = 0; i < 4876; ++i) {
        b.push_back(0xC0 | 63);
        b.push_back(7);
    }
    b.insert(b.end(), { 0xC0 | 63, 3, 0xFF });
    auto map = decode_snakes_map(b);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 307200u);
    EXPECT_EQ((*map)[0], 7);
    EXPECT_EQ(map->back(), 3); // 4876 x 63 = 307,188: twelve bytes of the last run
    EXPECT_EQ((*map)[307187], 7);
}

TEST(Snakes, HoleAndCoilBoxes)
{
    struct Case { std::int32_t dx, dy, result; };
    for (auto c : { Case { 9, 9, 2 }, Case { -9, -9, 2 }, Case { 10, 0, 0 }, Case { 0, -10, 0 } }) {
        auto g = new_game();
        ASSERT_EQ(g.place(40 + c.dx, 448 + c.dy), c.result == 2 ? G::kPicked : G::kNoSound) << c.dx << "," << c.dy;
        if (c.result == 0)
            continue;
        EXPECT_EQ(g.carried, 1);
        EXPECT_EQ(g.place(175 + c.dx, 205 + c.dy), G::kLaid);
    }
    for (auto c : { Case { 10, 0, 0 }, Case { 0, 10, 0 } }) {
        auto g = new_game();
        g.place(40, 448);
        EXPECT_EQ(g.place(175 + c.dx, 205 + c.dy), G::kNoSound);
        EXPECT_EQ(g.carried, 1);
    }
}

TEST(Snakes, LayingACoil)
{
    auto g = new_game();
    g.place(40, 448);
    ASSERT_EQ(g.place(455, 355), G::kLaid); // coil 0 on hole 1: snake 0 comes in at hole 0
    EXPECT_EQ(g.carried, 0);
    EXPECT_EQ(g.coils[0].x, 455);
    EXPECT_EQ(g.coils[0].laid, 1);
    EXPECT_TRUE(g.holes[0].taken && g.holes[1].taken);
    auto const& s = g.snakes[0];
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(std::pair(s.start_x, s.start_y), std::pair(175, 205));
    EXPECT_EQ(std::pair(s.head_x, s.head_y), std::pair(440, 205));
    EXPECT_EQ(s.length, 1);
    EXPECT_EQ(s.path[0], G::kRight);
    // Taken holes and empty places keep the next coil in hand.
    g.place(60, 448);
    EXPECT_EQ(g.place(175, 205), G::kNoSound);
    EXPECT_EQ(g.place(300, 300), G::kNoSound);
    EXPECT_EQ(g.carried, 2);
    EXPECT_FALSE(g.all_placed());
    // A coil on hole 0 starts the snake at hole 1 moving left.
    auto h = new_game();
    h.place(40, 448);
    h.place(175, 205);
    EXPECT_EQ(std::pair(h.snakes[0].start_x, h.snakes[0].start_y), std::pair(455, 355));
    EXPECT_EQ(std::pair(h.snakes[0].head_x, h.snakes[0].head_y), std::pair(440, 355));
    EXPECT_EQ(h.snakes[0].path[0], G::kLeft);
}

TEST(Snakes, SteeringRules)
{
    auto g = new_game();
    lay_all(g);
    ASSERT_TRUE(g.all_placed());
    // A junction lets the snake go any way along a path.
    EXPECT_EQ(g.steer(440, 250), G::kMoved);
    EXPECT_EQ(std::pair(g.snakes[0].head_x, g.snakes[0].head_y), std::pair(440, 355));
    // Backing up the way it came.
    EXPECT_EQ(g.steer(441, 340), G::kMoved);
    EXPECT_EQ(g.snakes[0].head_y, 205);
    EXPECT_EQ(g.snakes[0].length, 1);
    // No path that way (up from the junction).
    EXPECT_EQ(g.steer(440, 150), 0);
    // Away from a junction only the reverse of the last move; a snake of one
    // segment cannot back into its hole.
    EXPECT_EQ(g.steer(456, 120), G::kMoved);
    EXPECT_EQ(g.snakes[1].head_y, 215);
    auto at_hole = g.snakes[1];
    EXPECT_EQ(g.steer(500, 216), 0); // right: not allowed off a junction
    EXPECT_EQ(g.steer(470, 190), G::kMoved); // up: backs
    EXPECT_EQ(g.snakes[1].head_y, 65);
    EXPECT_EQ(g.snakes[1].length, 1);
    EXPECT_NE(g.snakes[1], at_hole);
}

TEST(Snakes, OneSegmentAwayFromAJunctionCannotMove)
{
    auto m = maze();
    m[205 * 640 + 300] = 2; // a plain node on snake 0's way in
    G g(m, {});
    g.place(40, 448);
    g.place(455, 355);
    ASSERT_EQ(g.snakes[0].head_x, 300);
    for (auto [x, y] : { std::pair { 250, 206 }, { 350, 206 }, { 300, 260 }, { 300, 150 } })
        EXPECT_EQ(g.steer(x, y), 0) << x << "," << y;
    EXPECT_EQ(g.snakes[0].length, 1);
}

TEST(Snakes, NodesAlreadyReachedRefuseAMove)
{
    Records r {};
    r[1] = { {}, 1, 455, 355, 440, 355, 1, 1 };
    r[1].path[0] = G::kLeft; // snake 1 already ends a segment at (440, 355)
    auto g = new_game(r);
    g.place(40, 448);
    g.place(175, 205 + 0);
    // Snake 0 came in at hole 1 moving left: (440, 355) is taken by snake 1's node.
    EXPECT_EQ(g.snakes[0].head_x, 455);
    EXPECT_EQ(g.snakes[0].length, 0);
    EXPECT_TRUE(g.on_a_path(440, 355));
    EXPECT_FALSE(g.on_a_path(455, 355)); // start points do not count
}

TEST(Snakes, EqualDistancesMoveTheLowerSnake)
{
    Records r {};
    r[0] = { {}, 1, 175, 205, 440, 205, 1, 0 };
    r[0].path[0] = G::kRight;
    r[1] = { {}, 1, 440, 305, 440, 305, 0, 1 };
    auto g = new_game(r);
    EXPECT_EQ(g.steer(440, 255), G::kMoved);
    EXPECT_EQ(g.snakes[0].head_y, 355);
}

TEST(Snakes, DrawnSprites)
{
    auto g = new_game();
    lay_all(g);
    g.steer(440, 250);
    g.steer(470, 356);
    std::vector<G::Draw> d;
    g.draw_snake(0, d);
    ASSERT_EQ(d.size(), 24u + 14u + 2u + 1u + 1u);
    EXPECT_EQ(d[0], (G::Draw { 195, 205, 2 }));  // the first segment leaves out its first piece
    EXPECT_EQ(d[23], (G::Draw { 425, 205, 2 })); // and one at its end
    EXPECT_EQ(d[24], (G::Draw { 440, 215, 1 }));
    EXPECT_EQ(d[37], (G::Draw { 440, 345, 1 }));
    EXPECT_EQ(d[38], (G::Draw { 440, 205, 8 }));  // right then down
    EXPECT_EQ(d[39], (G::Draw { 440, 355, 9 }));  // down then right
    EXPECT_EQ(d[40], (G::Draw { 175, 205, 11 })); // the tail, first move right
    EXPECT_EQ(d[41], (G::Draw { 450, 355, 6 }));  // the head after a move right
    // Snake 3's sprites start at 45.
    d.clear();
    g.draw_snake(3, d);
    EXPECT_EQ(d.back(), (G::Draw { 425, 320, 45 + 4 })); // head after a move down, 5 back
    // Play pictures: the snakes, then the coils on top.
    auto list = g.draws();
    EXPECT_EQ(list.size(), g.draws_win(false).size() + 4u);
    EXPECT_EQ(list.back(), (G::Draw { 175, 325, 45 }));
    auto win = g.draws_win(true);
    EXPECT_EQ(win.front(), (G::Draw { 455, 355, 0 }));
    EXPECT_EQ(win.size(), g.draws_win(false).size() + 4u);
}

TEST(Snakes, FalseFirstWinDependsOnTheFix)
{
    for (bool fix : { false, true }) {
        auto g = new_game();
        g.fix = fix;
        EXPECT_FALSE(g.frame(0, 0));
        g.place(40, 448);
        EXPECT_EQ(g.frame(0, 0), !fix);
        EXPECT_EQ(g.outcome, fix ? 0 : 255);
    }
}

TEST(Snakes, ScriptedSolve)
{
    PuzzleWorld w;
    add_snakes(w);
    auto& e = w.make();
    w.sys->enhancements = Enhancements::original();
    std::vector<std::pair<std::int32_t, std::int32_t>> clicks;
    for (std::size_t k = 0; k < 4; ++k) {
        clicks.push_back(kCoil[k]);
        clicks.push_back(kTarget[k]);
    }
    int const laid = w.clicks(5, clicks);
    int const end = w.clicks(laid, { std::begin(kSteer), std::end(kSteer) });
    std::uint16_t coil0_laid = 0;
    std::uint16_t tail0 = 0;
    bool held_during_win = false;
    w.each_frame = [&](int i) {
        if (i == laid) {
            coil0_laid = w.sys->frame[355 * 640 + 455];
            tail0 = w.sys->frame[205 * 640 + 175];
        }
        if (i == end + 100)
            held_during_win = e.mixer().refill_hold().load();
    };
    auto result = w.play(8, end + 1000);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    EXPECT_EQ(coil0_laid, colour_of(0));
    EXPECT_EQ(tail0, colour_of(11));
    EXPECT_TRUE(held_during_win);
    EXPECT_FALSE(e.mixer().refill_hold().load());
    // Twenty pictures of 500 ms each, about 31 frames of 16 ms apiece.
    EXPECT_GE(w.frames, end + 20 * 31);
    // The last picture shows the coils and the snakes.
    EXPECT_EQ(w.sys->frame[325 * 640 + 175], colour_of(45));
    ASSERT_TRUE(e.flow().puzzles.snakes);
    auto const& s0 = (*e.flow().puzzles.snakes)[0];
    EXPECT_EQ(s0.length, 3);
    EXPECT_EQ(s0.path[0], G::kRight);
    EXPECT_EQ(s0.path[1], G::kDown);
    EXPECT_EQ(s0.path[2], G::kRight);
    EXPECT_EQ(std::pair(s0.head_x, s0.head_y), std::pair(455, 355));
    for (std::size_t k = 0; k < 4; ++k) {
        auto const& s = (*e.flow().puzzles.snakes)[k];
        EXPECT_EQ(std::pair(s.head_x, s.head_y), kTarget[k]) << k;
        EXPECT_EQ(s.id, k);
    }
}

TEST(Snakes, CarryingTheFirstCoilToTheCornerOnAFirstVisit)
{
    for (bool fix : { false, true }) {
        PuzzleWorld w;
        add_snakes(w);
        auto& e = w.make();
        w.sys->enhancements = fix ? Enhancements {} : Enhancements::original();
        w.click(5, kCoil[0].first, kCoil[0].second);
        w.script[8].push_back(sys::Input::pointer(0, 0));
        if (fix)
            w.click(60, 10, 240); // the side band: leave
        auto result = w.play(8, 2000);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, fix ? 1 : 255) << fix;
        EXPECT_EQ(w.frames < 100, fix) << fix;
        EXPECT_TRUE(e.flow().puzzles.snakes);
    }
}

TEST(Snakes, LeavingWhilePlacingShowsTheFrameAndReadsOnceMore)
{
    PuzzleWorld w;
    add_snakes(w);
    auto& e = w.make();
    w.clicks(5, { kCoil[0], kTarget[0] });
    w.click(20, 10, 240);
    auto result = w.play(8, 200);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 1);
    EXPECT_EQ(w.frames, 21);
    ASSERT_TRUE(e.flow().puzzles.snakes);
    EXPECT_EQ((*e.flow().puzzles.snakes)[0].head_x, 440);
    EXPECT_EQ((*e.flow().puzzles.snakes)[1].active, 0);
}

TEST(Snakes, LeavingWhileSteeringEndsAtOnce)
{
    PuzzleWorld w;
    add_snakes(w);
    w.make();
    std::vector<std::pair<std::int32_t, std::int32_t>> clicks;
    for (std::size_t k = 0; k < 4; ++k) {
        clicks.push_back(kCoil[k]);
        clicks.push_back(kTarget[k]);
    }
    int const at = w.clicks(5, clicks);
    w.click(at, 625, 240);
    EXPECT_EQ(w.play(8, 500), 1);
    EXPECT_EQ(w.frames, at);
}

TEST(Snakes, KeptSnakesComeBackDrawn)
{
    PuzzleWorld w;
    add_snakes(w);
    auto& e = w.make();
    Records r {};
    r[0] = { {}, 1, 175, 205, 440, 205, 1, 0 };
    r[0].path[0] = G::kRight;
    e.flow().puzzles.snakes = r;
    w.script[3].push_back(sys::Input::pointer(320, 100));
    w.click(10, 10, 240);
    EXPECT_EQ(w.play(8, 100), 1);
    // Snake 0 was drawn at once, its coil back in the reserve.
    EXPECT_EQ(w.sys->frame[205 * 640 + 175], colour_of(11));
    EXPECT_EQ(w.sys->frame[448 * 640 + 40], colour_of(0));
    // Laid again, it keeps its length and stored way: the first move finds
    // its own node taken and the head stays at the new start.
    auto g = new_game(r);
    g.place(40, 448);
    g.place(455, 355);
    EXPECT_EQ(g.snakes[0].length, 1);
    EXPECT_EQ(std::pair(g.snakes[0].head_x, g.snakes[0].head_y), std::pair(175, 205));
}

TEST(Snakes, MissingOrBadFilesEndAtOnce)
{
    for (auto const* missing : { "LABBASE4.TGA", "SERPNEW.SPR", "CHEMIN00.PCX", "bad map" }) {
        PuzzleWorld w;
        add_snakes(w, missing);
        if (std::string_view(missing) == "bad map")
            w.add_puzzle("CHEMIN00.PCX", ByteVec(300, 0xC1));
        auto& e = w.make();
        EXPECT_EQ(w.play(8, 10), 1) << missing;
        EXPECT_EQ(w.frames, 0) << missing;
        EXPECT_FALSE(e.flow().puzzles.snakes) << missing;
    }
}

TEST(Snakes, ClosingTheWindowGivesOneAndKeepsTheSnakes)
{
    PuzzleWorld w;
    add_snakes(w);
    auto& e = w.make();
    w.clicks(5, { kCoil[2], kTarget[2] });
    w.script[20].push_back(sys::Input::stop());
    EXPECT_EQ(w.play(8, 100), 1);
    ASSERT_TRUE(e.flow().puzzles.snakes);
    EXPECT_EQ((*e.flow().puzzles.snakes)[2].head_y, 295);
}

} // namespace puzzles_snakes_test

// Tests of the rotating pieces puzzle: its spot map addresses, the click
// and cursor rules, a scripted solve with the drawn pieces, leaving and
// missing files.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/pieces.h"

namespace puzzles_pieces_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

// Spots 1 to 12 are 30x30 squares in a row, the reset spot and a spot
// numbered 14 lie below and above them.
std::pair<std::int32_t, std::int32_t> spot(std::int32_t v)
{
    if (v == 13)
        return { 320, 320 };
    if (v == 14)
        return { 320, 115 };
    return { 75 + 40 * (v - 1), 215 };
}

std::uint8_t spot_class(int x, int y)
{
    for (std::int32_t v = 1; v <= 14; ++v) {
        auto [cx, cy] = spot(v);
        if (std::abs(x - cx) <= 15 && std::abs(y - cy) <= 15)
            return std::uint8_t(v);
    }
    return 0;
}

// The map file as the game stores it: rows bottom-up after the header.
ByteVec spot_map() { return class_map([](int x, int y) { return spot_class(x, 479 - y); }); }

// Sprite piece * 6 + place: a 2x2 square of palette entry piece + 1 that
// lands, when drawn at (320, 200), on place's own square (100 + 60 place, 50).
ByteVec piece_bank()
{
    std::vector<Rect> rects;
    for (int piece = 0; piece < 6; ++piece)
        for (int place = 0; place < 6; ++place)
            rects.push_back({ 2, 2, std::int16_t(320 - (100 + 60 * place)), std::int16_t(150), std::uint8_t(piece + 1) });
    return spr(rects);
}

std::uint16_t colour_of(ByteVec const& bank, std::int32_t index)
{
    auto sprites = quelvara_data::sprite::read_spr_file(bank, 640, 480);
    std::vector<std::uint16_t> pixels(640 * 480, 0);
    auto const& s = (*sprites)[std::size_t(index)];
    s.draw(pixels, 640, 480, 320, 200);
    for (auto p : pixels)
        if (p != 0)
            return p;
    return 0;
}

// The puzzle's files, but for `skip`.
void add_pieces(PuzzleWorld& w, std::string_view skip = {})
{
    std::pair<char const*, ByteVec> files[] = {
        { "PUZSRP2.TGA", screen_tga() },
        { "PUZSRP2.SPR", piece_bank() },
        { "PUZSRP2C.SPR", spr_count(14) },
        { "PUZSRP2.BMP", spot_map() },
    };
    for (auto& [name, bytes] : files)
        if (name != skip)
            w.add_puzzle(name, std::move(bytes));
    for (auto n : { "SERP_2_1", "SERP_2_2", "SERP_2_3" })
        w.add_sound(n);
}

PiecesGame game() { return PiecesGame(spot_map()); }

using Places = std::array<std::int16_t, 6>;

} // namespace

TEST(Pieces, MapAddresses)
{
    // A click reads one row lower than the cursor, both two bytes further
    // than the picture's own pixel: the game's own reading of its map.
    ByteVec map(308278, 0);
    map[1078 + (479 - 100) * 640 + 202] = 7;
    PiecesGame g(map);
    EXPECT_EQ(g.cursor_spot(200, 100), 7);
    EXPECT_EQ(g.click_spot(200, 101), 7);
    EXPECT_EQ(g.click_spot(200, 100), 0);
    EXPECT_EQ(g.cursor_spot(0, 481), std::nullopt);
    EXPECT_EQ(g.click_spot(639, -1), std::nullopt);
    EXPECT_EQ(PiecesGame(ByteVec {}).click_spot(320, 240), std::nullopt);
}

TEST(Pieces, ClickRules)
{
    struct Case {
        std::int32_t x, y, result;
        Places places;
    };
    Places const start { 3, 1, 0, 4, 5, 2 };
    Case const cases[] = {
        { spot(1).first, spot(1).second, 3, { 2, 1, 0, 4, 5, 3 } },  // odd: with the place before (wrapping)
        { spot(2).first, spot(2).second, 3, { 1, 3, 0, 4, 5, 2 } },  // even: with the place after
        { spot(12).first, spot(12).second, 3, { 2, 1, 0, 4, 5, 3 } }, // wrapping forward
        { spot(7).first, spot(7).second, 3, { 3, 1, 4, 0, 5, 2 } },
        { spot(13).first, spot(13).second, 2, start },               // reset
        { spot(14).first, spot(14).second, 0, start },               // a spot of no use
        { 49, 240, 1, start }, { 591, 240, 1, start }, { 320, 29, 1, start }, { 320, 451, 1, start },
        { 50, 240, 4, start }, { 590, 450, 4, start }, { 320, 30, 4, start },
    };
    for (auto const& c : cases) {
        auto g = game();
        EXPECT_EQ(g.click(c.x, c.y), c.result) << c.x << "," << c.y;
        EXPECT_EQ(g.places, c.places) << c.x << "," << c.y;
    }
}

TEST(Pieces, APieceMovesOnceUntilTheReset)
{
    auto g = game();
    ASSERT_EQ(g.click(spot(2).first, spot(2).second), 3); // piece 3 from place 0 to place 1
    // Only the clicked place's piece is marked: piece 1 still moves.
    EXPECT_EQ(g.moved, (Places { 0, 0, 0, 1, 0, 0 }));
    EXPECT_EQ(g.click(spot(1).first, spot(1).second), 3); // piece 1 (now place 0) with place 5
    EXPECT_EQ(g.places, (Places { 2, 3, 0, 4, 5, 1 }));
    // Piece 3 (place 1) refuses: the hand waves, then a click at frame 2 is silent.
    EXPECT_EQ(g.click(spot(3).first, spot(3).second), 4);
    EXPECT_EQ(g.hand.count, 2);
    EXPECT_EQ(g.click(spot(3).first, spot(3).second), 0);
    EXPECT_EQ(g.places, (Places { 2, 3, 0, 4, 5, 1 }));
    EXPECT_EQ(g.click(spot(13).first, spot(13).second), 2);
    EXPECT_EQ(g.places, PiecesGame::kStart);
    EXPECT_EQ(g.moved, (Places {}));
}

TEST(Pieces, CursorRules)
{
    auto g = game();
    using C = PiecesGame::Cursor;
    EXPECT_EQ(g.cursor_at(spot(3).first, spot(3).second), (C { C::kSpot, 2 }));
    EXPECT_EQ(g.cursor_at(spot(13).first, spot(13).second), (C { C::kSpot, 12 }));
    EXPECT_EQ(g.cursor_at(spot(14).first, spot(14).second), (C { C::kSpot, 13 }));
    EXPECT_EQ(g.cursor_at(50, 30), (C { C::kPlain, 0 }));
    EXPECT_EQ(g.cursor_at(49, 240), (C { C::kExit, 0 }));
    EXPECT_EQ(g.cursor_at(320, 451), (C { C::kExit, 0 }));
    g.click(spot(3).first, spot(3).second); // piece 1 of place 1 moves
    EXPECT_EQ(g.cursor_at(spot(3).first, spot(3).second), (C { C::kSpot, 2 })); // place 1 now holds piece 3
    EXPECT_EQ(g.cursor_at(spot(1).first, spot(1).second), (C { C::kSpot, 13 })); // piece 1 is in place 0
    // The hand: frames 2 up to 6 and down to 0, then the spots again.
    g.click(spot(1).first, spot(1).second);
    std::vector<std::int32_t> frames;
    for (int i = 0; i < 12; ++i) {
        auto c = g.cursor_at(spot(1).first, spot(1).second);
        frames.push_back(c.kind == C::kHand ? c.index : -10 - c.index);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t> { 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, -23 }));
}

TEST(Pieces, ScriptedSolve)
{
    PuzzleWorld w;
    add_pieces(w);
    auto& e = w.make();
    // A reset first (nothing moved), a refused move, a reset, then the solve.
    std::vector<std::pair<std::int32_t, std::int32_t>> clicks { spot(13), spot(2), spot(4), spot(13) };
    for (int v : { 1, 2, 5, 2, 10, 8 })
        clicks.push_back(spot(v));
    int const end = w.clicks(5, clicks);
    std::uint16_t place0_at_start = 0;
    w.each_frame = [&](int i) {
        if (i == 5)
            place0_at_start = w.sys->frame[50 * 640 + 100];
    };
    auto result = w.play(3, end + 50);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    // The solved position is shown once: the picture of the last click's
    // frame is the last one.
    EXPECT_EQ(w.frames, end - 3 + 1);
    auto bank = piece_bank();
    EXPECT_EQ(place0_at_start, colour_of(bank, 3 * 6 + 0));
    for (int place = 0; place < 6; ++place)
        EXPECT_EQ(w.sys->frame[50 * 640 + 100 + 60 * place], colour_of(bank, place * 6 + place)) << place;
}

TEST(Pieces, LeavingGivesTwoAndGivesTheHandBack)
{
    PuzzleWorld w;
    add_pieces(w);
    auto& e = w.make();
    w.click(5, 50, 240); // no spot: the hand waves
    w.click(8, 49, 240);
    EXPECT_EQ(w.play(3, 100), 2);
    EXPECT_EQ(e.flow().puzzles.hand.count, 2);
    EXPECT_EQ(e.flow().puzzles.hand.frame, 6);
    EXPECT_EQ(e.flow().puzzles.hand.step, -1);
}

TEST(Pieces, MissingFilesEndAtOnce)
{
    for (auto const* missing : { "PUZSRP2.TGA", "PUZSRP2.SPR", "PUZSRP2C.SPR", "PUZSRP2.BMP" }) {
        PuzzleWorld w;
        add_pieces(w, missing);
        auto& e = w.make();
        e.flow().puzzles.hand = { 2, 4, 1 };
        EXPECT_EQ(w.play(3, 10), 1) << missing;
        EXPECT_EQ(w.frames, 0) << missing;
        EXPECT_EQ(e.flow().puzzles.hand.frame, 4) << missing;
    }
}

TEST(Pieces, ClosingTheWindowGivesOne)
{
    PuzzleWorld w;
    add_pieces(w);
    w.make();
    w.script[20].push_back(sys::Input::stop());
    EXPECT_EQ(w.play(3, 100), 1);
}

} // namespace puzzles_pieces_test

// The canoe puzzle over a made-up data set: loading, missing and
// inconsistent files, the board's geometry and moves, the river rebuild,
// and runs that finish or stop.
#include "canoe_fixture.h"

#include "quelvara2_data/tga.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace canoe_canoe_test {

namespace {

using namespace canoe_fixture;

// Loads a canoe and records a test failure with the error's text if that does not work. The
// function returns a value, so it cannot use ASSERT; it hands back a default Canoe and the calling
// test goes on.
Canoe loaded(cs::Set set, RecordingHost& host, std::uint8_t fpu = 0)
{
    // The files live only as long as this call, so the returned canoe must not need them later.
    MemoryFiles files(std::move(set));
    auto canoe = Canoe::load(fpu, true, files, host);
    EXPECT_TRUE(canoe.has_value()) << (canoe ? "" : debug_string(canoe.error()));
    return canoe ? std::move(*canoe) : Canoe {};
}

std::string name_of(Waypoint const& w) { return w.name_str(); }

TEST(Canoe, LoadStepsTheMusic47TimesAndScramblesTheBoard)
{
    for (std::uint8_t fpu = 0; fpu < 3; ++fpu) {
        RecordingHost host;
        Canoe const c = loaded(cs::make(), host, fpu);
        EXPECT_EQ(host.music_steps, 47);
        EXPECT_FALSE(c.error.has_value());
        // Each pair is a tile and its piece, where the tile is four times the piece plus its
        // quarter turns. Tile 22 is piece 5 turned twice (20 + 2), and tile 3 is piece 0 turned
        // three times.
        std::array<std::pair<int, int>, 9> const want { { { 12, 3 }, { 9, 2 }, { 6, 1 }, { 22, 5 }, { 25, 6 }, { 3, 0 }, { 28, 7 }, { 19, 4 },
            { 32, 8 } } };
        for (std::size_t k = 0; k < 9; ++k) {
            EXPECT_EQ(c.squares[k].tile, want[k].first) << k;
            EXPECT_EQ(c.squares[k].piece, want[k].second) << k;
        }
        EXPECT_EQ(c.scenes.size(), 6u);
        EXPECT_EQ(c.stones.size(), 7u);
        // Pieces 0 to 7 have four orientations each and piece 8 has one, which makes 8 * 4 + 1 =
        // 33 tiles.
        EXPECT_EQ(c.depth_tiles.size(), 33u);
        EXPECT_EQ(c.depth_tiles[0].width, 40);
        // The expected pixel goes through the same TGA decoder, so the test does not repeat the
        // conversion to 16 bits.
        EXPECT_EQ(c.background[0], quelvara2_data::tga::Tga::parse(cs::tga24(1, 1, { 0x10, 0x20, 0x30 }))->pixels[0]);
        EXPECT_EQ(name_of(c.path.at(0)), "X9E1");
        EXPECT_EQ(c.stone_shown, (std::array<std::int32_t, 7> { 1, 1, 1, 1, 1, 1, 1 }));
    }
}

TEST(Canoe, MissingFilesAreNamed)
{
    struct Case {
        std::string file;
        bool bank;
        std::string text;
    };
    // The bank flag tells which map the file is erased from. The reported text is not always the
    // erased key: the trajectory and the background are named without their folder.
    std::vector<Case> const cases = {
        { "SolPirog.spr", true, "SolPirog.spr" },
        { "ponPirog.spr", true, "ponPirog.spr" },
        { "interfac.spr", true, "interfac.spr" },
        { "pz_pirog\\C1.db", false, "pz_pirog\\C1.db" },
        { "pz_pirog\\e1.db", false, "pz_pirog\\e1.db" },
        { "pz_pirog\\zbf\\pzB20001.zb", false, "pz_pirog\\zbf\\pzB20001.zb" },
        { "pz_pirog\\traj_pirog.txt", false, "traj_pirog.txt" },
        { "pz_pirog\\PRog.db", false, "pz_pirog\\PRog.db" },
        { "pz_pirog\\fdpuzzle.tga", false, "fdpuzzle.tga" },
    };
    for (auto const& c : cases) {
        // Each case builds a full set again, because the previous one was moved into its files; so
        // exactly one file is absent at a time.
        cs::Set set = cs::make();
        if (c.bank)
            set.banks.erase(c.file);
        else
            set.three_d.erase(c.file);
        MemoryFiles files(std::move(set));
        RecordingHost host;
        auto canoe = Canoe::load(0, true, files, host);
        // This must be an ASSERT: reading error() from a load that succeeded would be undefined
        // behaviour.
        ASSERT_FALSE(canoe.has_value()) << c.file;
        EXPECT_EQ(canoe.error(), (CanoeError { CanoeErrorKind::Missing, c.text })) << c.file;
    }
    // An undecodable scene counts as missing; a missing texture does not.
    cs::Set bad = cs::make();
    // Three bytes cannot be decoded as a scene, and the load reports the same kind of error as for
    // an absent file.
    bad.three_d["pz_pirog\\h1.db"] = { 1, 2, 3 };
    MemoryFiles files(std::move(bad));
    RecordingHost host;
    EXPECT_EQ(debug_string(Canoe::load(0, true, files, host).error()), "Missing(\"pz_pirog\\h1.db\")");
    cs::Set untextured = cs::make();
    untextured.three_d.erase("pz_pirog\\bois.tga");
    MemoryFiles plain(std::move(untextured));
    EXPECT_TRUE(Canoe::load(0, true, plain, host).has_value());
}

TEST(Canoe, InconsistentTrajectoriesAreFatal)
{
    auto river = cs::river();
    // Both helpers change a copy of the river and compare whole names, so each case differs from
    // the valid river by one waypoint name.
    auto without = [&](std::string const& name) {
        auto r = river;
        for (auto& seq : r)
            std::erase_if(seq, [&](cs::Point const& p) { return p.name == name; });
        return r;
    };
    auto renamed = [&](std::string const& from, std::string const& to) {
        auto r = river;
        for (auto& seq : r)
            for (auto& p : seq)
                if (p.name == from)
                    p.name = to;
        return r;
    };
    struct Case {
        char const* what;
        std::vector<std::vector<cs::Point>> sequences;
        std::string text;
    };
    // The messages are compared in full, accents and punctuation included, together with the Fatal
    // kind that separates them from absent files.
    std::vector<Case> const cases = {
        { "empty", {}, "recalc_trajet() : premier point déplacé!!" },
        { "no start marker", renamed("X9E1", "X8E1"), "recalc_trajet() : premier point déplacé!!" },
        { "stone missing", renamed("W8A019", "W8A018"), "find_mesh_name(): W8A019 non trouvé" },
        { "sequence without end", without("W9E"), "recalc_trajet(): segment de W9A279 sans fin (port)" },
    };
    for (auto const& c : cases) {
        MemoryFiles files(cs::make(c.sequences));
        RecordingHost host;
        auto canoe = Canoe::load(0, true, files, host);
        ASSERT_FALSE(canoe.has_value()) << c.what;
        EXPECT_EQ(canoe.error(), (CanoeError { CanoeErrorKind::Fatal, c.text })) << c.what;
    }
}

TEST(Canoe, SquareUnderThePointer)
{
    // A default canoe is enough here, because finding the square depends on the board's fixed
    // geometry and not on loaded data.
    Canoe c;
    struct Case {
        std::int32_t x, y, square;
    };
    // A result of -1 means that the point is on no square. Points exactly on a line show which
    // neighbour owns it.
    Case const cases[] = {
        { 270, 86, -1 },   // on the top edge line: outside
        { 0, 0, -1 },      { 639, 479, -1 }, { 5, 470, -1 },
        { 181, 149, 0 },   // on the first inner row line: the upper row
        { 423, 241, 2 },   // on an inner row line and an inner column line: upper row, right-hand column
    };
    for (auto const& k : cases)
        EXPECT_EQ(c.square_at(k.x, k.y), k.square) << k.x << ", " << k.y;
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_EQ(c.square_at(inside(k)[0], inside(k)[1]), static_cast<std::int32_t>(k));
}

TEST(Canoe, ClicksUndoTheScrambleAndTheRunFinishes)
{
    RecordingHost host;
    Canoe c = loaded(cs::make(), host);
    auto const original = cs::river();
    Player player { c, host };
    player.unshuffle();
    for (std::size_t k = 0; k < 9; ++k) {
        // Tile 4 * k is piece k without any turn, so this checks both the swaps and the turns.
        // Square 5, for example, went from tile 3 to tile 22 and then through 23 to 20.
        EXPECT_EQ(c.squares[k].tile, static_cast<std::int32_t>(4 * k)) << k;
        EXPECT_EQ(c.squares[k].piece, static_cast<std::int32_t>(k)) << k;
    }
    // Back in the file's layout, every waypoint is where the file put it.
    std::size_t i = 0;
    // The path is one flat list while the file keeps separate sequences, so the index runs on from
    // one sequence to the next.
    for (auto const& seq : original)
        for (auto const& p : seq) {
            ASSERT_LT(i, c.path.size());
            EXPECT_EQ(name_of(c.path[i]), p.name);
            EXPECT_NEAR(c.path[i].x, p.x, 1e-3) << p.name;
            EXPECT_NEAR(c.path[i].y, 0.0, 1e-3) << p.name;
            // A tag of 0 means that the waypoint joins the one before it without a gap.
            EXPECT_EQ(c.path[i].tag, 0u) << p.name;
            ++i;
        }
    // Square 8 holds the piece with a single orientation, and a left click on it launches the
    // canoe instead of picking the tile up.
    player.left(8);
    EXPECT_TRUE(c.running);
    // The run returns the index of the frame that ended the puzzle, or the limit itself if none
    // did, so a value below 2000 proves that it ended by itself.
    int const frames = player.run(2000);
    EXPECT_LT(frames, 2000);
    EXPECT_TRUE(c.finished);
    EXPECT_TRUE(c.all_in_order);
    EXPECT_EQ(c.in_order, 7u);
    EXPECT_EQ(host.vars["finpirogue"], 1);
    EXPECT_EQ(host.vars["Pirogue_JustFinished"], 1);
    EXPECT_EQ(host.scans, 1);
    // The n-th sound of the run, counted from 1, is 106 + n % 4: the first is 107, the fourth 106
    // and the seventh 109.
    EXPECT_EQ(host.commands, (std::vector<std::string> { "(NewSound=107)", "(NewSound=108)", "(NewSound=109)", "(NewSound=106)",
                                 "(NewSound=107)", "(NewSound=108)", "(NewSound=109)" }));
    EXPECT_EQ(c.stone_shown, (std::array<std::int32_t, 7> {}));
    EXPECT_FALSE(player.frame({ 20, 460 })) << "a finished puzzle ends";
}

TEST(Canoe, WrongStoneOrderStopsAtTheCheckPoint)
{
    RecordingHost host;
    host.vars["Pirogue_JustFinished"] = 1;
    // The river takes its stones in another order here. All seven sounds are still played, but the
    // count of stones in order stays below 7 and the canoe stops at W9A279 without finishing.
    Canoe c = loaded(cs::make(cs::river({ 3, 7, 6, 5, 2, 1, 0 })), host);
    Player player { c, host };
    player.unshuffle();
    player.left(8);
    player.run(2000);
    EXPECT_FALSE(c.running);
    EXPECT_FALSE(c.finished);
    EXPECT_LT(c.in_order, 7u);
    EXPECT_EQ(host.commands.size(), 7u);
    EXPECT_EQ(host.commands[3], "(NewSound=106)");
    EXPECT_EQ(name_of(c.path.at(c.path_pos)), "W9A279");
    // Looking the name up with the index operator would insert it, so contains is used to prove
    // that the variable was never written.
    EXPECT_FALSE(host.vars.contains("finpirogue"));
}

TEST(Canoe, AGapStopsTheCanoeAtTheEndOfTheSequence)
{
    // Moving every waypoint from x = 15 onwards keeps the shifted ones at their old distances from
    // each other and opens the gap at one place.
    auto river = cs::river();
    for (auto& seq : river)
        for (auto& p : seq)
            if (p.x >= 15)
                p.x += 20; // 25 units between the start sequence and the next
    RecordingHost host;
    Canoe c = loaded(cs::make(river), host);
    Player player { c, host };
    player.unshuffle();
    // Index 3 is the first waypoint after the three of the start sequence. Without its gap mark
    // the checks below would prove nothing, hence the ASSERT.
    ASSERT_EQ(c.path.at(3).tag, 1u);
    player.left(8);
    player.run(200);
    EXPECT_FALSE(c.running);
    EXPECT_EQ(c.path_pos, 1u) << "stopped before examining X9S003";
    EXPECT_TRUE(host.commands.empty());
}

TEST(Canoe, EscapeEndsThePuzzleAfterTheDrawing)
{
    RecordingHost host;
    Canoe c = loaded(cs::make(), host);
    Player player { c, host };
    EXPECT_TRUE(player.frame({ 20, 460 }));
    // The frame with escape returns false but is drawn all the same, as the background pixel
    // checked next shows.
    EXPECT_FALSE(player.frame({ 20, 460 }, false, false, true));
    EXPECT_EQ(player.picture[0], c.background[0]);
    c.fail("stop");
    // The marker value fills the whole picture, so if it is still there after the frame, that
    // frame wrote nothing to the first pixel.
    std::fill(player.picture.begin(), player.picture.end(), 0x1234);
    EXPECT_FALSE(player.frame({ 20, 460 }));
    EXPECT_EQ(player.picture[0], 0x1234) << "after an error nothing is drawn";
}

TEST(Canoe, HoldingAndTurningTiles)
{
    RecordingHost host;
    Canoe c = loaded(cs::make(), host);
    Player player { c, host };
    // Piece 8 has no other orientation, so a turn leaves tile 32 as it is.
    player.right(8);
    EXPECT_EQ(c.squares[8].tile, 32);
    player.frame({ 5, 5 }, false, true);
    EXPECT_EQ(c.held_tile, -1);
    // With nothing in hand, a left click lifts the tile. Its square then holds -1, and the click's
    // position is kept as the pickup point, here square 3's anchor plus the offset used by
    // inside().
    player.left(3);
    EXPECT_EQ(c.held_tile, 22);
    EXPECT_EQ(c.squares[3].tile, -1);
    EXPECT_EQ(c.pickup_point, (std::array<std::int32_t, 2> { 181 + 16, 149 + 54 }));
    player.right(5); // turns the tile in hand, wherever the pointer is
    // Turns stay within a piece's group of four: 22 becomes 23, and the next turn wraps to 20, not
    // on to 24, which belongs to piece 6. The held sprite follows the held tile.
    EXPECT_EQ(c.held_tile, 23);
    EXPECT_EQ(c.held_sprite, 23);
    player.right(5);
    EXPECT_EQ(c.held_tile, 20) << "D turns back to A";
    player.left(8); // puts the tile back and launches
    EXPECT_EQ(c.squares[3].tile, 20);
    EXPECT_EQ(c.held_tile, -1);
    EXPECT_TRUE(c.running);
}

TEST(Canoe, FourQuarterTurnsBringTheWaypointsBack)
{
    RecordingHost host;
    Canoe c = loaded(cs::make(), host);
    auto const before = c.path;
    Player player { c, host };
    // Square 4 holds tile 19, which goes through 16, 17 and 18 back to 19. The positions are
    // recomputed at each turn, so they are compared with a tolerance, but the order of the names
    // must be the same.
    for (int i = 0; i < 4; ++i)
        player.right(4);
    ASSERT_EQ(c.path.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(c.path[i].name, before[i].name);
        EXPECT_NEAR(c.path[i].x, before[i].x, 1e-3);
        EXPECT_NEAR(c.path[i].y, before[i].y, 1e-3);
    }
}

TEST(Canoe, RebuildJoinsTheNearestEndAndMarksGaps)
{
    // Copies at most eight characters of the name and sets x alone, so distances between these
    // points are plain differences of x.
    auto point = [](char const* name, float x) {
        Waypoint w;
        for (std::size_t i = 0; name[i] && i < 8; ++i)
            w.name[i] = static_cast<std::uint8_t>(name[i]);
        w.x = x;
        return w;
    };
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, float>> points; // name, x
        std::vector<std::string> order;
        std::vector<std::uint32_t> gaps;
    };
    // Each case begins with this start sequence. It is left at x = 1, from where the nearest end
    // of another sequence is sought.
    std::vector<std::pair<char const*, float>> const start { { "X9E1", 0 }, { "X9A", 0.5f }, { "X9S", 1 } };
    auto with = [&](std::vector<std::pair<char const*, float>> more) {
        auto all = start;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // In the first case W1S is 21 - 1 = 20 away, which marks a gap; 20.99 gives 19.99 and does
    // not. In the last case W1S at 6 and W2E at -4 are both 5 away, and W1S wins as the earlier.
    // From W1E at 7, W2E is 11 away and W2S 17, so the second sequence is entered at its E end and
    // runs in reverse.
    Case const cases[] = {
        { "exactly 20 is a gap", with({ { "W1S", 21 }, { "W1A", 21.5f }, { "W1E", 22 }, { "W2S", 60 }, { "W2A", 61 }, { "W2E", 62 } }),
            { "X9E1", "X9A", "X9S", "W1S", "W1A", "W1E", "W2S", "W2A", "W2E" }, { 0, 0, 0, 1, 0, 0, 1, 0, 0 } },
        { "19.99 is not", with({ { "W1S", 20.99f }, { "W1A", 21.5f }, { "W1E", 22 }, { "W2S", 30 }, { "W2A", 31 }, { "W2E", 32 } }),
            { "X9E1", "X9A", "X9S", "W1S", "W1A", "W1E", "W2S", "W2A", "W2E" }, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "a tie joins the earlier end; an E end is travelled backwards",
            with({ { "W1S", 6 }, { "W1A", 6.5f }, { "W1E", 7 }, { "W2S", -10 }, { "W2A", -7 }, { "W2E", -4 } }),
            { "X9E1", "X9A", "X9S", "W1S", "W1A", "W1E", "W2E", "W2A", "W2S" }, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (auto const& k : cases) {
        Canoe c;
        for (auto const& [name, x] : k.points)
            c.path.push_back(point(name, x));
        c.rebuild();
        EXPECT_FALSE(c.error.has_value()) << k.what << ": " << c.error.value_or("");
        std::vector<std::string> order;
        std::vector<std::uint32_t> gaps;
        for (auto const& w : c.path) {
            order.push_back(w.name_str());
            gaps.push_back(w.tag);
        }
        EXPECT_EQ(order, k.order) << k.what;
        EXPECT_EQ(gaps, k.gaps) << k.what;
    }
    Canoe twice;
    twice.fail("first");
    // The first failure is kept, and a later one does not replace its message.
    twice.fail("second");
    EXPECT_EQ(twice.error, "first");
}

TEST(Canoe, DepthTilesWrapAndSkipOutsideTheBuffer)
{
    Canoe c;
    // The first tile is 3 by 2 but has four values, so its second row ends after one. The second
    // tile is empty.
    c.depth_tiles = { { 3, 2, { 0.5f, 0.0f, 0.25f, 0.125f } }, { 0, 0, {} } };
    std::vector<std::uint32_t> buffer(640 * 2, 0);
    c.write_depth(buffer, 0, 638, 0, 2.0);
    // With the factor 2.0 a value v is stored as v * 2^32: 0.5 gives 1 << 31, 0.25 gives 1 << 30
    // and 0.125 gives 1 << 29.
    EXPECT_EQ(buffer[638], 1u << 31);
    EXPECT_EQ(buffer[639], 0u) << "a zero value writes nothing";
    EXPECT_EQ(buffer[640], 1u << 30) << "past the right edge the next row goes on";
    EXPECT_EQ(buffer[640 + 638], 1u << 29);
    std::vector<std::uint32_t> before = buffer;
    // These three calls must change nothing: a two-row tile at row -5 lies wholly above the
    // buffer, one at row 2 starts below its two rows, and tile 1 has no values.
    c.write_depth(buffer, 0, 0, -5, 2.0);
    c.write_depth(buffer, 0, 0, 2, 2.0);
    c.write_depth(buffer, 1, 0, 0, 2.0);
    EXPECT_EQ(buffer, before);
}

TEST(Canoe, ShortOrHugeDepthTilesCostOnlyTheirBytes)
{
    cs::Set set = cs::make();
    // Twelve bytes are three 32-bit values. The tile is nominally 40 by 20, yet it keeps one row
    // of 40, filled up with zeros, instead of 800 values.
    set.three_d["pz_pirog\\zbf\\pzA10001.zb"].resize(12);
    std::vector<quelvara_test_support::q2::BankSprite> tiles(33, { 40, 20, 5, 0, 0 });
    // A tile 60000 wide and 1 high is accepted with its full width, and its storage is that single
    // row.
    tiles[1] = { 60000, 1, 5, 0, 0 };
    set.banks["SolPirog.spr"] = quelvara_test_support::q2::spr_bank_bytes(tiles);
    RecordingHost host;
    Canoe const c = loaded(std::move(set), host);
    EXPECT_EQ(c.depth_tiles[0].values.size(), 40u) << "one row holds the three values present";
    EXPECT_EQ(c.depth_tiles[0].values[3], 0.0f);
    EXPECT_EQ(c.depth_tiles[1].width, 60000);
    EXPECT_EQ(c.depth_tiles[1].values.size(), 60000u);
}

} // namespace

namespace {

// Frames from the launch on square 8, in the file's layout, until the puzzle ends.
int launch_and_run(Canoe& c, RecordingHost& host)
{
    Player player { c, host };
    // The clicks fit the board as it is right after loading; given to a board already in order,
    // they would scramble it again.
    player.unshuffle();
    player.left(8);
    return player.run(2000);
}

TEST(Canoe, TheScriptIsScannedOnlyAtTheFirstFinish)
{
    // The finish sets both variables whatever the value before, but the scan takes place only if
    // Pirogue_JustFinished was still 0.
    for (std::int32_t before : { 0, 1 }) {
        RecordingHost host;
        host.vars["Pirogue_JustFinished"] = before;
        Canoe c = loaded(cs::make(), host);
        launch_and_run(c, host);
        EXPECT_TRUE(c.finished);
        EXPECT_EQ(host.vars["finpirogue"], 1);
        EXPECT_EQ(host.vars["Pirogue_JustFinished"], 1);
        EXPECT_EQ(host.scans, before == 0 ? 1 : 0);
    }
}

TEST(Canoe, ASceneChangeMovesTheNewRootToTheCanoeUnlessTheFixIsOff)
{
    RecordingHost plain_host;
    Canoe plain = loaded(cs::make(), plain_host);
    // The frames of the unchanged river are the measure for both runs with a scene change below.
    int const plain_frames = launch_and_run(plain, plain_host);

    // Piece 4's river segment switches to scene 1 ("B") and the check point
    // back to scene 0 ("A").
    auto river = cs::river();
    // The letter after the piece's digit selects the scene, A for 0 and B for 1. The digit counts
    // from 1, so W5 belongs to piece 4.
    river[8][1].name = "W5B200";
    {
        // As sold: the root of scene 1 stays at the origin where loading put
        // it: from there every later waypoint counts as reached, so the canoe
        // leaves the rest of the river behind in the frame of the switch.
        RecordingHost host;
        Canoe c = loaded(cs::make(river), host);
        // The flag takes effect during the run, so it can be changed after loading as long as the
        // canoe has not been launched.
        c.scene_change_keeps_place = false;
        int const frames = launch_and_run(c, host);
        EXPECT_TRUE(c.finished);
        EXPECT_EQ(c.letter, 'A');
        EXPECT_EQ(c.scene, 0u);
        EXPECT_EQ(c.scenes[1].frame, 1.0);
        EXPECT_EQ(c.scenes[1].delay, 5u) << "scene 1 was left in the frame it was entered";
        EXPECT_EQ(c.tree.nodes[c.scenes[1].root].position, (ortho::Vec { 0, 0, 0 }));
        EXPECT_LT(frames, plain_frames - 5);
        EXPECT_EQ(host.vars["finpirogue"], 1);
    }
    // Fixed: scene 1 takes the canoe's place, waits its five frames, paddles
    // the B segment, and the run ends at the path's end, later than the
    // plain river by the two scene changes' pauses.
    RecordingHost host;
    Canoe c = loaded(cs::make(river), host);
    ASSERT_TRUE(c.scene_change_keeps_place);
    int const frames = launch_and_run(c, host);
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(c.letter, 'A');
    EXPECT_EQ(c.scenes[1].delay, 0u);
    EXPECT_NE(c.tree.nodes[c.scenes[1].root].position, (ortho::Vec { 0, 0, 0 }));
    // The river changes scene twice, to B and back to A, and each change waits five frames, so the
    // run takes at least ten frames longer.
    EXPECT_GE(frames, plain_frames + 10);
    EXPECT_EQ(host.vars["finpirogue"], 1);
}

} // namespace

namespace {

std::size_t count_of(std::string const& text, std::string_view what)
{
    std::size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count
    // separately.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CanoeFrame, TheHoveredTileIsBlendedWithTheBackground)
{
    std::array<std::uint16_t, 256> palette {};
    palette[5] = 0x7C00; // red in RGB555
    cs::Set set = cs::make();
    // Each of the 33 tiles is filled with colour 5, so a pixel inside a tile is red whichever tile
    // lies there.
    set.banks["SolPirog.spr"] = quelvara_test_support::q2::spr_bank_bytes(
        std::vector<quelvara_test_support::q2::BankSprite>(33, { cs::kTileWidth, cs::kTileHeight, 5, 0, 0 }), palette);
    RecordingHost host;
    Canoe c = loaded(std::move(set), host);
    Player player { c, host };
    // Square 0 holds tile 12 after the scramble, drawn from (181, 79).
    std::size_t const at = 85 * 640 + 190;
    // The pointer starts off the board to get the unblended colour. The sampled pixel (190, 85) is
    // 9 right of and 6 below the tile's corner, so it lies within square 0's tile.
    player.frame({ 20, 460 });
    std::uint16_t const plain = player.picture[at];
    EXPECT_EQ(plain, quelvara2_data::spr::rgb555_to_565(0x7C00));
    player.frame(inside(0));
    EXPECT_EQ(c.hovered, 0);
    std::uint16_t const blended = player.picture[at];
    // A blend has to differ from both of its sources, so the pixel is compared with the plain tile
    // and with the background.
    EXPECT_NE(blended, plain);
    EXPECT_NE(blended, c.background[at]);
    // A tile in hand leaves its square empty: the background shows there.
    player.left(0);
    player.frame({ 20, 460 });
    EXPECT_EQ(player.picture[at], c.background[at]);
}

TEST(CanoeFrame, ALoadOverAPlayedCanoesMemoryDrawsAsAFreshOne)
{
    RecordingHost host;
    Canoe played = loaded(cs::make(), host);
    Player before { played, host };
    // The old canoe is left with a turned tile in hand and its buffers drawn on, so anything
    // carried over into the new load would show in the pictures.
    before.left(0);
    before.frame(inside(4), false, true);
    MemoryFiles files(cs::make());
    auto again = Canoe::load(0, true, files, host, &played);
    ASSERT_TRUE(again.has_value());
    // An empty background shows that the load took the buffer out of the old canoe, which must not
    // be drawn afterwards.
    EXPECT_TRUE(played.background.empty());
    Canoe fresh = loaded(cs::make(), host);
    Player a { *again, host };
    Player b { fresh, host };
    // Both canoes get the same left clicks: one off the board, one that lifts the tile of square 0
    // and one that puts it down on square 3. The pictures must agree after each.
    for (auto at : { std::array<std::int32_t, 2> { 20, 460 }, inside(0), inside(3) }) {
        a.frame(at, true);
        b.frame(at, true);
        EXPECT_EQ(a.picture, b.picture);
    }
    EXPECT_EQ(again->board_depth, fresh.board_depth);
    EXPECT_EQ(again->background, fresh.background);
}

TEST(CanoeFrame, SpriteChecksWarn)
{
    cs::Set set = cs::make();
    // With ten sprites the valid numbers are 0 to 9, so the frame's request for sprite 40 is
    // refused with one warning.
    set.banks["interfac.spr"] = quelvara_test_support::q2::spr_bank_bytes(std::vector<quelvara_test_support::q2::BankSprite>(10));
    RecordingHost host;
    Canoe c = loaded(std::move(set), host);
    Player player { c, host };
    std::string const missing = quelvara_testing::warnings_while([&] { player.frame({ 20, 460 }); });
    EXPECT_EQ(count_of(missing, "QvlSpr_Aff num spr incorrect 40"), 1u) << missing;
    // A tile in hand follows the pointer; far outside the window it is refused.
    player.left(4);
    std::string const far = quelvara_testing::warnings_while([&] { player.frame({ 5000, 200 }); });
    EXPECT_EQ(count_of(far, "QvlSpr_Aff coord sprite incorrect"), 1u) << far;
}

} // namespace

namespace {

TEST(CanoeFrame, TheSceneIsDrawnAndTheKeyedRasteriserLeavesModeTwo)
{
    for (bool c_path : { true, false }) {
        MemoryFiles files(cs::make());
        RecordingHost host;
        auto c = Canoe::load(0, c_path, files, host);
        ASSERT_TRUE(c.has_value());
        Player player { *c, host };
        player.frame({ 20, 460 });
        EXPECT_GT(c->tree.drawn, 0u) << "the camera sees the board's scene";
        // Both canoes are loaded in mode 0. After one frame the tree is still in mode 0 with
        // c_path set and in mode 2 without it.
        EXPECT_EQ(c->tree.fpu, c_path ? 0 : 2);
    }
}

} // namespace

namespace {

TEST(Canoe, TheBackgroundIsCutOrLeftBlackToFit)
{
    struct Case {
        std::uint16_t width, height;
        std::vector<std::size_t> coloured, black;
    };
    // Positions are y * 640 + x. The larger image must fill the picture to its last pixel at (639,
    // 479). The 10 by 10 image ends at (9, 9), so (10, 0), (0, 10) and the far corner stay black.
    std::vector<Case> const cases = {
        { 700, 500, { 0, 639, 479 * 640 + 639 }, {} },
        { 10, 10, { 0, 9, 9 * 640 + 9 }, { 10, 10 * 640, 479 * 640 + 639 } },
    };
    for (auto const& k : cases) {
        cs::Set set = cs::make();
        set.three_d["pz_pirog\\fdpuzzle.tga"] = cs::tga24(k.width, k.height, { 0xFF, 0xFF, 0xFF });
        RecordingHost host;
        Canoe const c = loaded(std::move(set), host);
        for (auto at : k.coloured)
            EXPECT_EQ(c.background[at], 0xFFFF) << k.width << " at " << at;
        for (auto at : k.black)
            EXPECT_EQ(c.background[at], 0) << k.width << " at " << at;
    }
}

} // namespace

} // namespace canoe_canoe_test

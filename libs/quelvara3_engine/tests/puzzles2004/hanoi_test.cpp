// The towers puzzle through the recording host: the textbook solution wins
// for two to five disks, refused moves, the quit button, and the disk count.
#include "quelvara3_engine/puzzles2004/hanoi/hanoi.h"

#include "quelvara3_engine/tests/puzzles2004/fake_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace puzzles2004_hanoi_test {

namespace {

namespace pz = quelvara3_engine::puzzles2004;
namespace hn = pz::hanoi;
using pz::testing::FakeHost;
using pz::testing::Size;

std::unique_ptr<hn::Hanoi> with_disks(FakeHost& host, std::size_t n)
{
    // The bag must be filled before `init`, which takes the number of disks from it. `n` may not
    // exceed the length of `kDiskObjects`.
    for (std::size_t k = 0; k < n; ++k)
        host.bag.insert(std::string(hn::kDiskObjects[k]));
    return hn::Hanoi::init(host);
}

// One click lasts one frame: the first on a peg picks up its top disk, the next puts it down. The
// check that the click was consumed makes this helper unfit for a puzzle already won, which leaves
// clicks alone.
void click_peg(FakeHost& host, hn::Hanoi& h, std::size_t peg)
{
    host.mouse = { hn::kPegX[peg], 300 };
    host.clicked = true;
    h.frame(host);
    EXPECT_FALSE(host.clicked);
}

// The textbook moves of n disks from `from` to `to`.
void solve(std::size_t n, std::size_t from, std::size_t to, std::size_t via, std::vector<std::pair<std::size_t, std::size_t>>& moves)
{
    if (n == 0)
        return;
    // The n - 1 smaller disks go to the spare peg, the largest moves, then they follow it. For two
    // disks from 0 to 2 this gives (0, 1), (0, 2), (1, 2).
    solve(n - 1, from, via, to, moves);
    moves.emplace_back(from, to);
    solve(n - 1, via, to, from, moves);
}

TEST(E04Hanoi, TextbookSolutionWinsForTwoToFiveDisks)
{
    for (std::size_t n = 2; n <= 5; ++n) {
        FakeHost host;
        auto h = with_disks(host, n);
        ASSERT_EQ(h->disks(), n);
        EXPECT_EQ(host.vars["HANOI_GAGNE"], 0);
        // A peg lists its disks from the top down and disk 0 is the largest, so the front of a
        // full peg is the smallest disk, n - 1.
        EXPECT_EQ(h->pegs()[0].front(), static_cast<std::int32_t>(n - 1));
        std::vector<std::pair<std::size_t, std::size_t>> moves;
        solve(n, 0, 2, 1, moves);
        // 2^n - 1 moves: 3 for two disks, 31 for five.
        ASSERT_EQ(moves.size(), (std::size_t(1) << n) - 1);
        for (std::size_t k = 0; k < moves.size(); ++k) {
            EXPECT_EQ(host.vars["HANOI_GAGNE"], 0) << n << " move " << k;
            click_peg(host, *h, moves[k].first);
            EXPECT_TRUE(h->holding());
            click_peg(host, *h, moves[k].second);
            EXPECT_FALSE(h->holding());
        }
        EXPECT_EQ(host.vars["HANOI_GAGNE"], 1) << n;
        EXPECT_EQ(h->pegs()[2].size(), n);
        // One of these for each disk put down; picking one up plays another sound.
        EXPECT_EQ(host.played("placard.wav"), moves.size());
        // A won puzzle waits for the script.
        auto const flips = host.flips;
        host.clicked = true;
        h->frame(host);
        EXPECT_EQ(host.flips, flips);
        EXPECT_TRUE(host.clicked); // left for the script
    }
}

TEST(E04Hanoi, LargerDiskOnSmallerIsRefused)
{
    FakeHost host;
    auto h = with_disks(host, 3);
    click_peg(host, *h, 0); // the smallest disk (2)
    click_peg(host, *h, 1);
    ASSERT_EQ(h->pegs()[1], (hn::Peg { 2 }));
    host.sounds_played.clear();
    click_peg(host, *h, 0); // disk 1 onto disk 2
    click_peg(host, *h, 1);
    EXPECT_EQ(h->pegs()[1], (hn::Peg { 2 }));
    EXPECT_EQ(h->pegs()[0], (hn::Peg { 1, 0 }));
    // The first is the pick-up and the second the refusal, which share a sound. The refused disk
    // goes back on top of the peg it came from.
    EXPECT_EQ(host.sounds_played, (std::vector<std::string> { "sound500.wav", "sound500.wav" }));
    EXPECT_FALSE(h->holding());
}

TEST(E04Hanoi, EmptyPegAndClicksOutside)
{
    FakeHost host;
    auto h = with_disks(host, 2);
    click_peg(host, *h, 2); // nothing to pick up
    EXPECT_FALSE(h->holding());
    EXPECT_EQ(host.sounds_played, (std::vector<std::string> { "sound500.wav" }));
    click_peg(host, *h, 0);
    EXPECT_TRUE(h->holding());
    host.mouse = { 5, 5 };
    host.clicked = true;
    h->frame(host);
    EXPECT_FALSE(h->holding());
    // One sound for the empty peg and one for the pick-up; dropping the disk outside adds none.
    EXPECT_EQ(host.sounds_played.size(), 2U); // put back silently
    // Negative coordinates hit no peg.
    auto const out = h->play(-400, 300, true);
    EXPECT_FALSE(out.sound.has_value());
}

TEST(E04Hanoi, OneDiskNeverWinsOnlyQuitEnds)
{
    FakeHost host;
    host.banks["hanoi_bout.spr"] = pz::testing::solid({ Size { 20, 20 } });
    auto h = with_disks(host, 1);
    click_peg(host, *h, 0);
    click_peg(host, *h, 2);
    EXPECT_EQ(h->pegs()[2].size(), 1U);
    // The only disk stands on the last peg, yet this does not count as a win.
    EXPECT_EQ(host.vars["HANOI_GAGNE"], 0);
    host.mouse = { 55, 55 };
    host.clicked = true;
    h->frame(host);
    EXPECT_EQ(host.vars["HANOI_QUIT"], 1);
    // Only the button's bank was supplied, so the puzzle's other bank gives the single warning and
    // play goes on without it.
    EXPECT_EQ(host.warnings, (std::vector<std::string> { "spr\\hanoi.spr: not found" }));
    h->free(host);
    EXPECT_TRUE(host.sounds_loaded.empty());
}

} // namespace

} // namespace puzzles2004_hanoi_test

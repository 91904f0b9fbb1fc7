// The routing tables of game 2's set pieces, transcribed once from the
// routine tables as data: view name prefix × view × zone kind × active
// puzzle key → the routines, in the order they run.
#include "quelvara2_engine/engine/puzzles/puzzles.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine_puzzle_tables_test {

namespace {

using namespace quelvara2_engine::engine::puzzles;
using Routines = std::vector<std::uint32_t>;

// Only the first two bytes count, in their order: a name of exactly two bytes matches, a shorter
// one does not, and swapped letters do not.
TEST(Q2PuzzleTables, ViewPrefixIgnoresAsciiCaseAndNeedsTwoBytes)
{
    EXPECT_TRUE(view_prefix("YU121.HNM", "yu"));
    EXPECT_TRUE(view_prefix("yU", "yu"));
    EXPECT_FALSE(view_prefix("y", "yu"));
    EXPECT_FALSE(view_prefix("", "yu"));
    EXPECT_FALSE(view_prefix("uy121", "yu"));
}

TEST(Q2PuzzleTables, YucatanEntry)
{
    struct Row {
        char const* name;
        std::uint32_t view;
        std::int32_t key;
        Routines routines;
    };
    // Prefix and view must both match, so view 121 under another prefix gives nothing. Key 1 puts
    // 0x48F9A0 in front whatever the name is; views 55 and 121 keep their own routine after it,
    // while view 198 drops its 0x48F530.
    Row const rows[] = {
        { "yu055.hnm", 55, 0, { 0x492F60 } },
        { "YU064.HNM", 64, 0, { 0x493070 } },
        { "yu075.hnm", 75, 0, { 0x493100 } },
        { "yu198.hnm", 198, 0, { 0x48F530 } },
        // The web runs: its entry, and no second start.
        { "yu198.hnm", 198, 1, { 0x48F9A0 } },
        { "yu055.hnm", 55, 1, { 0x48F9A0, 0x492F60 } },
        { "yu121.hnm", 121, 0, { 0x494E00 } },
        { "yu121.hnm", 121, 1, { 0x48F9A0, 0x494E00 } },
        // The web's entry in any view while it runs.
        { "ir002.hnm", 2, 1, { 0x48F9A0 } },
        { "ir121.hnm", 121, 0, {} },
        { "y", 121, 0, {} },
        { "yu122.hnm", 122, 5, {} },
    };
    // The lists are compared as vectors, so the order of the routines is checked as well as their
    // presence.
    for (auto const& r : rows)
        EXPECT_EQ(yucatan_entry_hooks(r.name, r.view, r.key), r.routines) << r.name << " key " << r.key;
}

TEST(Q2PuzzleTables, YucatanClick)
{
    struct Row {
        char const* name;
        std::uint32_t view;
        std::uint32_t kind;
        std::int32_t key;
        // Whether the script allows the canoe. In these rows it matters in view 402 alone.
        bool canoe;
        // The routines to run, then whether the click is swallowed. An empty list with false means
        // that the tables have nothing for the zone and the click goes on.
        ClickRoutines out;
    };
    // With key 1, zones of kind 1 and 2 get 0x48FDD0 after the view's own routine, or alone when
    // the view has none, as in view 10. A kind 3 zone does not get it. Kind 50 picks a different
    // routine from kinds 1 and 2 in the same view, as 0x4931A0 against 0x492D60 in view 55.
    Row const rows[] = {
        { "yu055.hnm", 55, 1, 0, false, { { 0x492D60 }, false } },
        { "yu064.hnm", 64, 2, 1, false, { { 0x492E80, 0x48FDD0 }, false } },
        { "yu075.hnm", 75, 1, 0, false, { { 0x492EF0 }, false } },
        { "yu010.hnm", 10, 1, 1, false, { { 0x48FDD0 }, false } },
        { "yu010.hnm", 10, 1, 0, false, { {}, false } },
        { "yu122.hnm", 122, 3, 0, false, { { 0x49BB62 }, false } },
        { "yu122.hnm", 122, 4, 0, false, { { 0x49BB62 }, false } },
        { "yu122.hnm", 122, 50, 0, false, { { 0x49BB62 }, false } },
        // The canoe swallows the click until the script allows it.
        { "yu402.hnm", 402, 3, 0, false, { {}, true } },
        { "yu402.hnm", 402, 4, 0, true, { { 0x49C010 }, false } },
        { "yu402.hnm", 402, 50, 0, false, { {}, true } },
        { "yu402.hnm", 402, 1, 0, false, { {}, false } },
        { "yu055.hnm", 55, 50, 0, false, { { 0x4931A0 }, false } },
        { "yu064.hnm", 64, 50, 0, false, { { 0x493490 }, false } },
        { "yu075.hnm", 75, 50, 0, false, { { 0x493510 }, false } },
        { "yu121.hnm", 121, 50, 0, false, { { 0x494E80 }, false } },
        { "yu121.hnm", 121, 3, 0, false, { {}, false } },
        { "yu121.hnm", 121, 5, 0, false, { {}, false } },
        { "ss121.hnm", 121, 50, 0, false, { {}, false } },
        { "yu055.hnm", 55, 3, 1, false, { {}, false } },
    };
    for (auto const& r : rows)
        EXPECT_EQ(yucatan_click_hooks(r.name, r.view, r.kind, r.key, r.canoe), r.out) << r.name << " kind " << r.kind;
}

TEST(Q2PuzzleTables, ChineseEntry)
{
    struct Row {
        char const* name;
        std::uint32_t view;
        Routines routines;
    };
    // The rows stand on the edges of the view ranges: ch 64 is in and 65 is out, la 1 and 60 are
    // in and 61 is out, ss 7 is in and 8 is out. Views 1, 6 and 7 of ss run two routines, with
    // 0x4938F0 first.
    Row const rows[] = {
        { "ch040.hnm", 40, { 0x49C340 } },
        { "CH064.hnm", 64, { 0x49C340 } },
        { "ch065.hnm", 65, {} },
        { "la001.hnm", 1, { 0x48DF10 } },
        { "la060.hnm", 60, { 0x48DF10 } },
        { "la061.hnm", 61, {} },
        { "ss031.hnm", 31, { 0x4944A0 } },
        { "ss001.hnm", 1, { 0x4938F0, 0x48D680 } },
        { "ss006.hnm", 6, { 0x4938F0, 0x48D680 } },
        { "ss007.hnm", 7, { 0x4938F0, 0x48D680 } },
        { "ss012.hnm", 12, { 0x48D080 } },
        { "ss013.hnm", 13, { 0x48D080 } },
        { "ss008.hnm", 8, {} },
        { "ir006.hnm", 6, {} },
    };
    for (auto const& r : rows)
        EXPECT_EQ(chinese_entry_hooks(r.name, r.view), r.routines) << r.name;
}

TEST(Q2PuzzleTables, ChineseClick)
{
    struct Row {
        char const* name;
        std::uint32_t view;
        std::uint32_t kind;
        Routines routines;
    };
    // In view 3 the zone kind makes no difference: 1 and 999 both run 0x493960. View 6 adds
    // 0x48DA20 for kind 3. View 31 separates kinds 2 and 50, and views 12 and 13 differ although
    // their entry routine is the same.
    Row const rows[] = {
        { "ss003.hnm", 3, 1, { 0x493960 } },
        { "ss003.hnm", 3, 999, { 0x493960 } },
        { "ss006.hnm", 6, 3, { 0x493960, 0x48DA20 } },
        { "ss031.hnm", 31, 2, { 0x4945F0 } },
        { "ss031.hnm", 31, 50, { 0x494600 } },
        { "ss031.hnm", 31, 5, {} },
        { "ch050.hnm", 50, 4, { 0x49C290 } },
        { "ch050.hnm", 50, 1, {} },
        { "ss013.hnm", 13, 3, { 0x48D170 } },
        { "ss013.hnm", 13, 1, {} },
        { "ss012.hnm", 12, 3, {} },
        { "ir031.hnm", 31, 50, {} },
    };
    for (auto const& r : rows)
        EXPECT_EQ(chinese_click_hooks(r.name, r.view, r.kind), r.routines) << r.name << " kind " << r.kind;
}

TEST(Q2PuzzleTables, ShamballaAndIrishPlainValues)
{
    // Kinds 1 and 2 of view 1 share one routine; another kind or another view gives an empty list.
    EXPECT_EQ(shamballa_click_hooks("sh001.hnm", 1, 1), Routines { 0x495210 });
    EXPECT_EQ(shamballa_click_hooks("SH001.hnm", 1, 2), Routines { 0x495210 });
    EXPECT_EQ(shamballa_click_hooks("sh001.hnm", 1, 3), Routines {});
    EXPECT_EQ(shamballa_click_hooks("sh002.hnm", 2, 1), Routines {});
    struct Row {
        char const* name;
        std::uint32_t view;
        std::uint32_t kind;
        bool plain;
    };
    // The accepted kinds run from 4 up to 88887, so 3 and 88888 are the first values outside on
    // either side. The name "i" is too short for the prefix and must give false.
    Row const rows[] = {
        { "ir002.hnm", 2, 4, true },
        { "IR002.hnm", 2, 50, true },
        { "ir006.hnm", 6, 88887, true },
        { "ir006.hnm", 6, 88888, false },
        { "ir002.hnm", 2, 3, false },
        { "ir073.hnm", 73, 4, false },
        { "ss002.hnm", 2, 4, false },
        { "i", 2, 4, false },
    };
    for (auto const& r : rows)
        EXPECT_EQ(irish_plain_value_zone(r.name, r.view, r.kind), r.plain) << r.name << " kind " << r.kind;
}

// The rows are walked once in table order and the key is asked for again at each one. A handler
// that changes the key can therefore start a later row in the same walk, but not one already
// passed.
TEST(Q2PuzzleTables, TickRowsReadTheKeyAfreshPerRow)
{
    struct Row {
        std::int32_t key;
        std::int32_t becomes; // what the first handler run sets the key to
        Routines ran;
    };
    // Key 1 changed to 2 runs two routines, as the row of key 2 is still ahead. Key 4 changed to 2
    // runs one, because that row lies behind.
    Row const rows[] = {
        // From the web to the turtle: the turtle's row comes later and runs.
        { 1, 2, { 0x491610, 0x49C400 } },
        // From the dragon to the turtle: an earlier row, at the next pass.
        { 4, 2, { 0x4947B0 } },
        { 6, 4, { 0x49AAA0, 0x4947B0 } },
        { 7, 7, { 0x493190 } },
        // The chest held has no tick.
        { 5, 5, {} },
        { 0, 0, {} },
    };
    for (auto const& r : rows) {
        std::int32_t key = r.key;
        Routines ran;
        // Both lambdas hold the key by reference, so the value set by the first handler is what
        // the walk reads at the next row.
        auto first = run_tick_rows([&] { return key; },
            [&](TickRow const& row) {
                if (ran.empty())
                    key = r.becomes;
                ran.push_back(row.routine);
            });
        EXPECT_EQ(ran, r.ran) << "key " << r.key;
        EXPECT_EQ(first.has_value(), !r.ran.empty());
        // The result names the first row that ran, not the last: for key 1 becoming 2 it is
        // 0x491610, though 0x49C400 ran afterwards. It is empty when no row matched.
        if (first) {
            EXPECT_EQ(*first, r.ran.front());
        }
    }
}

TEST(Q2PuzzleTables, NotPortedText)
{
    // The address is padded to eight digits in lower case, so 0x48F530 becomes 0048f530.
    EXPECT_EQ(not_ported_text(0x48F530), "puzzle hook FUN_0048f530: not ported");
    EXPECT_EQ(not_ported_text(0xDEADBEEF), "puzzle hook FUN_deadbeef: not ported");
}

} // namespace

} // namespace engine_puzzle_tables_test

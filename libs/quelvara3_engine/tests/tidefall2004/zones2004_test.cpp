// The 2004 edition's discs, click zones and puzzle surface: the change of
// disc and the bank reload per disc, the zone table's merge and the restore
// of a saved table into the world, the puzzle ids, the key table, and the
// puzzles' script operations while no puzzle is part of the engine.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"
#include "quelvara3_engine/tidefall2004/zones2004.h"

#include "quelvara_test_support/g3_edition2004.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tidefall2004_zones2004_test {

namespace {

using namespace quelvara3_engine::core;
namespace tf = quelvara3_engine::tidefall2004;
namespace pz = quelvara3_engine::puzzles2004;
using quelvara_base::log::Level;
using tf::ZoneRecord;

std::size_t count_logged(Game const& g, Level level, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
}

Game boot(g3_edition2004::Generated const& generated)
{
    auto g = Game::make(generated.files());
    EXPECT_TRUE(g) << (g ? "" : g.error().message());
    return std::move(*g);
}

// Whether a bank holds sprite `n`.
bool holds(tf::SharedBank const& bank, std::uint32_t n) { return bank && bank->sprite_at(n).has_value(); }

// ---- Discs and their banks ----

TEST(Q3E2004ZonesDiscs, ChangeCdLoadsEachDiscsBanksOnce)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    Game g = boot(generated);
    ASSERT_EQ(g.view_width(), 800U);

    g.run_command("(CHANGECD=1)");
    auto const& banks = g.drawing().banks;
    EXPECT_EQ(g.zones_2004().banks_disc, 1);
    EXPECT_TRUE(holds(banks.objects, 6));
    EXPECT_FALSE(holds(banks.objects, 8));
    EXPECT_EQ(banks.in_hand, banks.objects); // the hand bank is the items bank
    EXPECT_TRUE(holds(banks.subjects, 1));
    EXPECT_FALSE(holds(banks.subjects, 3));
    EXPECT_TRUE(holds(g.inventory_2004().followers_bank, 3));
    auto const arrows = banks.arrows;
    ASSERT_NE(arrows, nullptr);

    g.run_command("(CHANGECD=2)");
    EXPECT_EQ(g.zones_2004().banks_disc, 2);
    EXPECT_TRUE(holds(banks.objects, 8));
    EXPECT_TRUE(holds(banks.subjects, 3));
    EXPECT_EQ(banks.arrows, arrows); // read only the first time
    auto const items = banks.objects;

    // The disc already loaded and discs 0 and 5 reload nothing.
    auto const logged = g.events().size();
    for (auto const* command : { "(CHANGECD=2)", "(CHANGECD=0)", "(CHANGECD=5)" })
        g.run_command(command);
    EXPECT_EQ(banks.objects, items);
    EXPECT_EQ(g.zones_2004().banks_disc, 2);
    EXPECT_EQ(g.current_cd(), 2);
    EXPECT_TRUE(std::ranges::none_of(g.events().begin() + static_cast<std::ptrdiff_t>(logged), g.events().end(),
        [](Logged const& e) { return e.text.ends_with(": not found"); }));

    // A negative disc is refused before the file access sees it.
    g.run_command("(CHANGECD=-1)");
    EXPECT_EQ(count_logged(g, Level::Warn, "CHANGECD=-1: no such disc"), 1U);
    EXPECT_EQ(g.zones_2004().banks_disc, 2);

    // Disc 3 has no banks: each is reported and left absent; the arrows stay.
    g.run_command("(CHANGECD=3)");
    EXPECT_EQ(count_logged(g, Level::Warn, "spr/invent03.spr: not found"), 1U);
    EXPECT_EQ(count_logged(g, Level::Warn, "spr/suj0364.spr: not found"), 1U);
    EXPECT_EQ(banks.objects, nullptr);
    EXPECT_EQ(banks.in_hand, nullptr);
    EXPECT_EQ(banks.subjects, nullptr);
    EXPECT_EQ(banks.arrows, arrows);
    EXPECT_EQ(count_logged(g, Level::Warn, "spr/fleche.SPR: not found"), 0U);
}

TEST(Q3E2004ZonesDiscs, BankNamesFollowTheDiscAndTheScreenWidth)
{
    EXPECT_EQ(tf::items_bank_path(2), "spr/invent02.spr");
    struct Case {
        std::uint64_t width;
        std::optional<std::string> subjects;
    };
    for (auto const& c : { Case { 640, "spr/suj0352.spr" }, Case { 800, "spr/suj0364.spr" }, Case { 1024, "spr/suj03.spr" },
             Case { 1280, std::nullopt }, Case { 0, std::nullopt } })
        EXPECT_EQ(tf::subjects_bank_path(3, c.width), c.subjects) << c.width;
}

// ---- The zone table ----

TEST(Q3E2004ZonesTable, MergeReplacesTheStateOfAKnownZoneAndAppendsOthers)
{
    struct Case {
        std::vector<ZoneRecord> before;
        std::vector<ZoneRecord> notes;
        std::vector<ZoneRecord> after;
    };
    std::vector<Case> const cases {
        { {}, { { 1, 3, 1, 0 } }, { { 1, 3, 1, 0 } } },
        // Off then on: one entry, state 1.
        { { { 1, 3, 1, 0 } }, { { 1, 3, 1, 1 } }, { { 1, 3, 1, 1 } } },
        // Another view, value or number is another zone.
        { { { 1, 3, 1, 0 } }, { { 1, 3, 2, 0 }, { 1, 4, 1, 0 }, { 2, 3, 1, 0 } },
            { { 1, 3, 1, 0 }, { 1, 3, 2, 0 }, { 1, 4, 1, 0 }, { 2, 3, 1, 0 } } },
        // Notes merge in order: the last state wins.
        { {}, { { 7, 3, 9, 0 }, { 7, 3, 9, 1 }, { 7, 3, 9, 0 } }, { { 7, 3, 9, 0 } } },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        tf::ZoneTable table;
        table.merge(cases[i].before);
        table.merge(cases[i].notes);
        EXPECT_EQ(table.records(), cases[i].after) << i;
    }
}

quelvara2_data::wam::Wam two_views()
{
    using namespace quelvara2_data::wam;
    Wam wam;
    Place place;
    View one;
    one.number = 1;
    one.zones = { Zone { 3, 1, "PORTE", {} }, Zone { 1, 2, std::nullopt, {} } };
    View two;
    two.number = 2;
    two.zones = { Zone { 3, 1, "PORTE", {} }, Zone { 3 + tf::kZoneDisabled, 5, "TRAPPE", {} } };
    place.views = { one, two };
    wam.places = { place };
    return wam;
}

std::vector<std::int32_t> values(quelvara2_data::wam::Wam const& wam)
{
    std::vector<std::int32_t> out;
    for (auto const& place : wam.places)
        for (auto const& view : place.views)
            for (auto const& zone : view.zones)
                out.push_back(zone.kind);
    return out;
}

TEST(Q3E2004ZonesTable, RestoreEnablesAllThenDisablesWhatTheSaveSays)
{
    constexpr std::int32_t off = tf::kZoneDisabled;
    struct Case {
        std::string_view what;
        std::vector<ZoneRecord> saved;
        std::vector<std::int32_t> values;
        std::vector<ZoneRecord> table;
    };
    std::vector<Case> const cases {
        { "an empty save enables every zone", {}, { 3, 1, 3, 3 }, {} },
        { "a zone disabled in the game and in the save is disabled once", { { 5, 3, 2, 0 } }, { 3, 1, 3, 3 + off }, { { 5, 3, 2, 0 } } },
        { "only the view the record names", { { 1, 3, 2, 0 } }, { 3, 1, 3 + off, 3 }, { { 1, 3, 2, 0 } } },
        { "the first record of a zone decides", { { 1, 3, 1, 1 }, { 1, 3, 1, 0 } }, { 3, 1, 3, 3 }, { { 1, 3, 1, 1 }, { 1, 3, 1, 0 } } },
        { "records of zones the world lacks are kept and change nothing", { { 41, 3, 9, 0 }, { 1, 7, 1, 0 } }, { 3, 1, 3, 3 },
            { { 41, 3, 9, 0 }, { 1, 7, 1, 0 } } },
    };
    for (auto const& c : cases) {
        auto wam = two_views();
        tf::ZoneTable table;
        table.merge(std::vector<ZoneRecord> { { 1, 3, 1, 0 } }); // what the running game had switched
        tf::restore_zones(wam, table, c.saved);
        EXPECT_EQ(values(wam), c.values) << c.what;
        EXPECT_EQ(table.records(), c.table) << c.what;
    }
}

// ---- Puzzle ids and keys ----

TEST(Q3E2004ZonesPuzzles, NamesAreComparedWholeAndWithCase)
{
    struct Case {
        std::string_view name;
        pz::PuzzleId id;
    };
    for (auto const& c : { Case { "PUZ_BULLE", pz::PuzzleId::Bulle }, Case { "PUZ_TRON", pz::PuzzleId::Tron },
             Case { "PUZ_CATAPULTE", pz::PuzzleId::Catapulte }, Case { "puz_tron", pz::PuzzleId::None },
             Case { "PUZ_TRON ", pz::PuzzleId::None }, Case { "PUZ_TRONS", pz::PuzzleId::None }, Case { "", pz::PuzzleId::None } })
        EXPECT_EQ(pz::from_name(c.name), c.id) << c.name;
    EXPECT_EQ(pz::name(pz::PuzzleId::Hanoi), "PUZ_HANOI");
    EXPECT_EQ(pz::name(pz::PuzzleId::None), "");
    EXPECT_EQ(pz::reached_position(pz::PuzzleId::Caisses), 0U);
    EXPECT_EQ(pz::reached_position(pz::PuzzleId::Tron), 7U);
    EXPECT_EQ(pz::reached_position(pz::PuzzleId::None), std::nullopt);
}

TEST(Q3E2004ZonesPuzzles, KeyPositionsComeFromTheTable)
{
    struct Case {
        std::uint8_t vk;
        std::int32_t position;
    };
    // 110 is listed twice and takes its higher position; 0 and 255 mark no key.
    for (auto const& c : { Case { 27, 1 }, Case { 49, 2 }, Case { 13, 28 }, Case { 112, 59 }, Case { 110, 104 }, Case { 16, 123 },
             Case { 37, 111 }, Case { 0, 0 }, Case { 255, 0 }, Case { 200, 0 } })
        EXPECT_EQ(pz::key_position(c.vk), c.position) << int(c.vk);
}

// ---- The puzzle surface and the puzzle operations ----

TEST(Q3E2004ZonesPuzzles, StartWithoutInitShowsTheModeAndEnds)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    Game g = boot(generated);
    ASSERT_TRUE(g.new_game());
    ASSERT_EQ(g.mode(), Mode::Warp);

    g.run_command("(STARTPUZZLE=PUZ_DEFENDER)");
    EXPECT_EQ(g.mode(), Mode::Puzzle2004);
    auto const& state = g.puzzles_2004();
    ASSERT_TRUE(state.surface.has_value());
    EXPECT_EQ(state.surface->size(), 800U * 600U);
    EXPECT_EQ(state.surface->is32(), g.surface().is32());
    EXPECT_EQ(state.shown, pz::PuzzleId::Defender);
    EXPECT_EQ(state.running, pz::PuzzleId::None);
    EXPECT_EQ(state.puzzle, nullptr);
    EXPECT_EQ(state.reached, (std::array<std::int32_t, 8> { 0, 0, 1, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(count_logged(g, Level::Info, "StartPUZZLE=PUZ_DEFENDER"), 1U);

    // Frames of the mode run with nothing to step.
    for (int i = 0; i < 5; ++i)
        g.step(i / 30.0);
    EXPECT_EQ(g.mode(), Mode::Puzzle2004);

    // A second start keeps the open surface and warns; the report stays single.
    g.run_command("(STARTPUZZLE=PUZ_DEFENDER)");
    EXPECT_EQ(count_logged(g, Level::Warn, "QvlDisplay_OpenStretchSurface : la surface est deja ouverte"), 1U);
    EXPECT_EQ(count_logged(g, Level::Warn, "not ported"), 0U);

    // Ending the puzzle that was never created returns to the view; no
    // ended mark is left behind for the next puzzle's first frame.
    g.run_command("(FINPUZZLE=PUZ_DEFENDER)");
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.puzzles_2004().surface.has_value());
    EXPECT_EQ(g.puzzles_2004().shown, pz::PuzzleId::None);
    EXPECT_FALSE(g.puzzles_2004().ended);

    // A name that is no puzzle changes nothing.
    g.run_command("(STARTPUZZLE=web)");
    EXPECT_EQ(count_logged(g, Level::Warn, "StartPUZZLE=web: no such game"), 1U);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.puzzles_2004().surface.has_value());

    // Ending another puzzle than the one shown closes the surface and the mode.
    g.puzzle_op_2004(quelvara2_engine::script::host::PuzzleOp::Start, "PUZ_PONG", nullptr);
    EXPECT_EQ(g.mode(), Mode::Puzzle2004);
    EXPECT_EQ(g.puzzles_2004().reached[6], 1);
    g.puzzle_op_2004(quelvara2_engine::script::host::PuzzleOp::Fin, "PUZ_HANOI", nullptr);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.puzzles_2004().surface.has_value());
}

TEST(Q3E2004ZonesPuzzles, KeyEventsKeepTheKeyStateForThePuzzles)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    Game g = boot(generated);
    g.key_2004(17, 1);
    EXPECT_EQ(g.puzzles_2004().ctrl, 1);
    EXPECT_EQ(g.puzzles_2004().key_code, 121);
    g.key_2004(110, 1);
    EXPECT_EQ(g.puzzles_2004().key_code, 104);
    g.key_2004(200, 1); // not in the table, still recorded
    EXPECT_EQ(g.puzzles_2004().key_code, 0);
    EXPECT_EQ(g.puzzles_2004().keys[200], 1);
    g.key_2004(17, 0);
    EXPECT_EQ(g.puzzles_2004().ctrl, 0);
    EXPECT_EQ(g.puzzles_2004().key_code, 0);
    EXPECT_EQ(g.puzzles_2004().keys[110], 1);
}

} // namespace

} // namespace tidefall2004_zones2004_test

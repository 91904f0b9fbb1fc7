// The canoe puzzle inside the game-2 engine, over the generated
// installation's canoe variant (tools/g2world --variant canoe), which starts
// in the Yucatan view 402: the click that launches it, the music the load
// held up, the river played through the engine's own input, Escape, the
// precision byte, and the loads that fail.
#include "quelvara2_engine/engine/engine.h"

#include "../canoe/canoe_fixture.h"
#include "../g2world_files.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace engine_canoe_g2world_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
namespace cs = quelvara_test_support::canoe_set;
namespace fs = std::filesystem;
using Step = event::PuzzleStep;

constexpr std::uint32_t kStart = 0x496A60, kQuit = 0x49A570;

std::unique_ptr<Engine> started(quelvara2_data::Q2Files files, bool screen_800 = false)
{
    auto e = Engine::boot(std::move(files), 0, 640, 480);
    EXPECT_TRUE(e) << (e ? "" : message(e.error()));
    if (screen_800)
        (*e)->set_screen_800(true);
    EXPECT_TRUE((*e)->start_new_game());
    return std::move(*e);
}

std::unique_ptr<Engine> started(bool screen_800 = false) { return started(g2_world::open(g2_world::generated("canoe")), screen_800); }

// A copy of the canoe installation with some files replaced (empty bytes: removed).
struct ChangedCopy {
    quelvara_testing::TempDir dir;
    quelvara2_data::Q2Files files;

    explicit ChangedCopy(std::map<std::string, std::vector<std::uint8_t>> const& changes)
        : files(open(dir, changes))
    {
    }

    static quelvara2_data::Q2Files open(quelvara_testing::TempDir const& dir, std::map<std::string, std::vector<std::uint8_t>> const& changes)
    {
        auto const& g = g2_world::generated("canoe");
        fs::copy(g.folder, dir.path() / "game", fs::copy_options::recursive);
        for (auto const& [path, bytes] : changes) {
            if (bytes.empty())
                fs::remove(dir.path() / "game" / path);
            else
                quelvara_testing::write_file(dir.path() / "game" / path, bytes);
        }
        auto files = quelvara2_data::Q2Files::open_dir(dir.path() / "game", {}, g2_world::editions_of(g));
        EXPECT_TRUE(files) << (files ? "" : message(files.error()));
        return std::move(*files);
    }
};

std::int32_t var(Engine const& e, std::string_view name) { return e.script()->var(name).value_or(-9999); }

std::vector<std::uint32_t> routines(Engine const& e)
{
    std::vector<std::uint32_t> out;
    for (auto const& p : events_of<event::Puzzle>(e))
        if (p.step == Step::Routine)
            out.push_back(p.routine);
    return out;
}

// The engine driven as a host drives it: frames of the screen's size, the
// pointer, the buttons and Escape.
struct Driver {
    Engine& e;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(800 * 600, 0);
    double now = 1.0;

    void pass() { e.pass(std::span(frame).first(static_cast<std::size_t>(e.screen_w() * e.screen_h()))); }
    // A left click at a point of the canoe's picture, seen by the next frame.
    void left_at(std::int32_t x, std::int32_t y)
    {
        e.pointer(x, y);
        now += 1.0;
        e.click(now);
        e.release();
        pass();
    }
    void left(std::size_t square)
    {
        auto p = canoe_fixture::inside(square);
        left_at(p[0], p[1]);
    }
    void right(std::size_t square)
    {
        auto p = canoe_fixture::inside(square);
        e.pointer(p[0], p[1]);
        e.right_click();
        e.right_release();
        pass();
    }
    void swap(std::size_t a, std::size_t b)
    {
        left(a);
        left(b);
    }
    // The script allows the canoe and the player clicks the zone ahead.
    void launch_puzzle()
    {
        e.run_command("(enable_pz_pirog=1)");
        pass();
        ASSERT_TRUE(e.world().hovered_zone.has_value());
        e.click(now);
        e.release();
        pass();
    }
    // Frames with the pointer off the board while the canoe mode lasts, at most `limit`.
    int run(int limit)
    {
        e.pointer(20, 460);
        for (int i = 0; i < limit; ++i) {
            if (e.mode() != LoopType::Canoe)
                return i;
            pass();
        }
        return limit;
    }
};

TEST(Q2Canoe, TheZoneAheadStartsThePuzzleAndTheMusicCatchesUp)
{
    auto e = started();
    ASSERT_EQ(e->world().world_name, "yucatan.wam");
    ASSERT_EQ(e->world().view, 402u);
    Driver d { *e };
    // Not yet allowed: the click is swallowed.
    d.pass();
    e->click(d.now);
    e->release();
    d.pass();
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_TRUE(routines(*e).empty());

    (void)e->take_events();
    d.launch_puzzle();
    EXPECT_EQ(e->mode(), LoopType::Canoe);
    ASSERT_TRUE(e->canoe_state().game);
    EXPECT_EQ(e->canoe_state().music_steps, 47u);
    EXPECT_EQ(routines(*e), std::vector<std::uint32_t> { kStart });
    // "flag103" is the script's flag 103, not a variable of that name.
    EXPECT_EQ(e->script()->flags.at(103), 1);
    EXPECT_EQ(var(*e, "flag103"), 0);
    EXPECT_EQ(e->canoe_state().game->shade, 1);
    // The canoe's pointer at the picture's centre, the cursor override on.
    EXPECT_EQ(e->input().pointer_x, 320);
    EXPECT_EQ(e->input().pointer_y, 240);
    EXPECT_TRUE(e->interface().cursor.shown);
    EXPECT_EQ(e->interface().cursor.frame, 40);
    EXPECT_TRUE(e->script()->hand_drawn);
    EXPECT_EQ(e->script()->hand_slot, 40);

    // Starting again while it runs changes nothing.
    auto const* game = e->canoe_state().game.get();
    e->start_canoe();
    EXPECT_EQ(e->canoe_state().game.get(), game);
    EXPECT_EQ(routines(*e), std::vector<std::uint32_t> { kStart });

    // The frame draws the canoe's background (ImageMagick's one colour) with
    // its board over it.
    d.pass();
    EXPECT_EQ(d.frame[0], e->canoe_state().game->background[0]);
    EXPECT_NE(d.frame[0], 0);
}

TEST(Q2Canoe, TheRiverPlayedThroughTheEngineFinishesThePuzzle)
{
    auto e = started();
    Driver d { *e };
    d.launch_puzzle();
    ASSERT_EQ(e->mode(), LoopType::Canoe);
    canoe_fixture::unshuffle(d);
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_EQ(e->canoe_state().game->squares[k].tile, static_cast<std::int32_t>(4 * k)) << k;
    (void)e->take_events();
    d.left(8);
    ASSERT_TRUE(e->canoe_state().game && e->canoe_state().game->running);
    int const frames = d.run(3000);
    EXPECT_LT(frames, 3000);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_FALSE(e->canoe_state().game);
    EXPECT_EQ(var(*e, "finpirogue"), 1);
    // The run asked for the arrival scan, whose block answered.
    EXPECT_EQ(var(*e, "Pirogue_JustFinished"), 2);
    EXPECT_EQ(routines(*e), std::vector<std::uint32_t> { kQuit });
    EXPECT_FALSE(e->interface().cursor.shown);
    EXPECT_FALSE(e->script()->hand_drawn);
    EXPECT_FALSE(e->pending_fatal());
}

TEST(Q2Canoe, AWrongStoneOrderStopsAtTheCheckPoint)
{
    auto set = cs::make(cs::river({ 3, 7, 6, 5, 2, 1, 0 }));
    ChangedCopy copy({ { "datas_q2/3d/pz_pirog/traj_pirog.txt", set.three_d.at("pz_pirog\\traj_pirog.txt") } });
    auto e = started(std::move(copy.files));
    Driver d { *e };
    d.launch_puzzle();
    ASSERT_EQ(e->mode(), LoopType::Canoe);
    canoe_fixture::unshuffle(d);
    d.left(8);
    auto const& game = e->canoe_state().game;
    ASSERT_TRUE(game);
    for (int i = 0; i < 3000 && game->running; ++i)
        d.pass();
    EXPECT_FALSE(game->running);
    EXPECT_FALSE(game->finished);
    EXPECT_LT(game->in_order, 7u);
    EXPECT_EQ(game->path.at(game->path_pos).name_str(), "W9A279");
    // The puzzle waits for the player.
    d.run(5);
    EXPECT_EQ(e->mode(), LoopType::Canoe);
    EXPECT_EQ(var(*e, "finpirogue"), 0);
    EXPECT_EQ(var(*e, "Pirogue_JustFinished"), 0);
}

TEST(Q2Canoe, EscapeLeavesForTheViewAndItsScreen)
{
    struct Case {
        bool screen_800;
        float centre_x, centre_y; // of the view left and found again
        std::int32_t pointer_x, pointer_y;
    };
    for (auto const& c : { Case { false, 320, 240, 320, 240 }, Case { true, 400, 300, 320, 240 } }) {
        auto e = started(c.screen_800);
        Driver d { *e };
        d.pass();
        ASSERT_EQ(e->screen_w(), c.screen_800 ? 800u : 640u);
        EXPECT_EQ(e->camera().cx, c.centre_x);
        d.launch_puzzle();
        ASSERT_EQ(e->mode(), LoopType::Canoe);
        // The canoe plays 640 × 480 whatever the screen.
        EXPECT_EQ(e->camera().cx, 320.0f) << c.screen_800;
        EXPECT_EQ(e->camera().cy, 240.0f) << c.screen_800;
        EXPECT_EQ(e->input().pointer_x, c.pointer_x);
        EXPECT_EQ(e->input().pointer_y, c.pointer_y);
        d.pass();
        EXPECT_EQ(e->screen_w(), c.screen_800 ? 800u : 640u);
        (void)e->take_events();
        e->escape();
        EXPECT_EQ(e->mode(), LoopType::Canoe) << "Escape waits for the canoe's frame";
        d.pass();
        EXPECT_EQ(e->mode(), LoopType::Warp);
        EXPECT_FALSE(e->canoe_state().game);
        EXPECT_EQ(routines(*e), std::vector<std::uint32_t> { kQuit });
        EXPECT_EQ(e->camera().cx, c.centre_x) << c.screen_800;
        EXPECT_EQ(e->camera().cy, c.centre_y) << c.screen_800;
        EXPECT_EQ(e->screen_w(), c.screen_800 ? 800u : 640u);
        EXPECT_EQ(e->screen_h(), c.screen_800 ? 600u : 480u);
        EXPECT_FALSE(e->interface().cursor.shown);
    }
}

TEST(Q2Canoe, TheCanoesPrecisionByteGoesBackToTheCamera)
{
    auto e = started();
    Driver d { *e };
    d.launch_puzzle();
    ASSERT_EQ(e->mode(), LoopType::Canoe);
    // The canoe takes the camera's byte for its frame; its keyed drawing
    // leaves the chopped mode, which the camera keeps.
    e->camera_mut().fpu = 0;
    d.pass();
    EXPECT_EQ(e->canoe_state().game->tree.fpu, 2);
    EXPECT_EQ(e->camera().fpu, 2);
}

TEST(Q2Canoe, TheHostLendsTheScript)
{
    auto e = started();
    canoe::Host host(*e);
    EXPECT_EQ(host.read_var("no such variable"), 0);
    host.write_var("no such variable", 5);
    EXPECT_EQ(host.read_var("no such variable"), 0);
    EXPECT_FALSE(e->script()->var("no such variable").has_value());
    host.write_var("finpirogue", 3);
    EXPECT_EQ(host.read_var("finpirogue"), 3);
    EXPECT_EQ(var(*e, "finpirogue"), 3);
    host.write_var("Pirogue_JustFinished", 1);
    host.scan();
    EXPECT_EQ(var(*e, "Pirogue_JustFinished"), 2);
    host.run_command("(flag103=7)");
    EXPECT_EQ(e->script()->flags.at(103), 7);
}

TEST(Q2Canoe, LoadsThatFailLeaveTheViewOrEndTheGame)
{
    std::vector<std::uint8_t> const no_start = cs::trajectory({ { { "W9S", 0 }, { "W9E", 5 } } });
    struct Case {
        char const* what;
        std::map<std::string, std::vector<std::uint8_t>> changes;
        std::vector<std::string> warnings; // logged by the start
        std::optional<std::string> fatal;  // the script's fatal error
    };
    Case const cases[] = {
        { "a sprite bank missing", { { "spr/SolPirog.spr", {} } }, { "pz_pirogue_init: Missing(\"SolPirog.spr\")" }, std::nullopt },
        { "a scene missing", { { "datas_q2/3d/pz_pirog/g1.db", {} } },
            { "Fichier 3d inexistant : datas_q2\\3d\\pz_pirog\\g1.db", "pz_pirogue_init: Missing(\"pz_pirog\\g1.db\")" }, std::nullopt },
        { "a river without its start", { { "datas_q2/3d/pz_pirog/traj_pirog.txt", no_start } }, {},
            std::string("recalc_trajet() : premier point déplacé!!") },
    };
    for (auto const& c : cases) {
        ChangedCopy copy(c.changes);
        auto e = started(std::move(copy.files));
        Driver d { *e };
        e->run_command("(enable_pz_pirog=1)");
        d.pass();
        (void)e->take_events();
        std::string const logged = quelvara_testing::warnings_while([&] { e->start_canoe(); });
        for (auto const& w : c.warnings)
            EXPECT_NE(logged.find(w), std::string::npos) << c.what << ": " << logged;
        EXPECT_EQ(e->mode(), LoopType::Warp) << c.what;
        EXPECT_FALSE(e->canoe_state().game) << c.what;
        EXPECT_EQ(routines(*e), (std::vector<std::uint32_t> { kStart, kQuit })) << c.what;
        EXPECT_FALSE(e->interface().cursor.shown) << c.what;
        auto const fatal = events_of<event::Fatal>(*e);
        if (c.fatal) {
            ASSERT_EQ(fatal.size(), 1u) << c.what;
            EXPECT_EQ(fatal[0].text, *c.fatal) << c.what;
        } else {
            EXPECT_TRUE(fatal.empty()) << c.what;
            EXPECT_EQ(e->canoe_state().music_steps, c.changes.contains("spr/SolPirog.spr") ? 1u : 2u) << c.what;
        }
    }
}

} // namespace

} // namespace engine_canoe_g2world_test

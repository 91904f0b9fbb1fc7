// A walk through the set pieces' routing: every world of the generated
// puzzle and web installations, each of its views entered, each zone of the
// view clicked as the panorama pass hands it over, and the frame tick run
// under every active-puzzle key. No routine the routing reaches may be
// logged as not ported.
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace engine_dispatch_walk_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;

std::vector<std::string> world_files(std::filesystem::path const& folder)
{
    std::vector<std::string> out;
    for (auto const& entry : std::filesystem::directory_iterator(folder / "wam"))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The routines logged as not ported since the last look.
std::set<std::uint32_t> not_ported(Engine& e)
{
    std::set<std::uint32_t> out;
    for (auto const& event : e.take_events())
        if (auto const* p = std::get_if<event::Puzzle>(&event); p && p->step == event::PuzzleStep::NotPorted)
            out.insert(p->routine);
    return out;
}

TEST(Q2Dispatch, EveryRoutineTheRoutingReachesIsPorted)
{
    std::set<std::uint32_t> reached, missing;
    for (char const* variant : { "puzzles", "web" }) {
        SCOPED_TRACE(variant);
        auto const& generated = g2_world::generated(variant);
        for (auto const& world : world_files(generated.folder)) {
            SCOPED_TRACE(world);
            // A fresh game for each world: a set piece may end the game.
            auto booted = Engine::boot(g2_world::open(generated), 0, 640, 480);
            ASSERT_TRUE(booted) << message(booted.error());
            auto& e = **booted;
            ASSERT_TRUE(e.start_new_game());
            e.run_command("(CHANGEWAM=" + world + ")");
            if (e.world().world_name != world)
                continue;
            std::vector<std::int32_t> views;
            for (auto const& place : e.world().wam.places)
                for (auto const& view : place.views)
                    views.push_back(view.number);
            for (std::int32_t view : views) {
                if (e.quit_requested())
                    break;
                (void)e.enter_view(static_cast<std::uint32_t>(view), 0.0f, 0.0f);
                auto const* v = e.world().wam.view(static_cast<std::int32_t>(e.world().view));
                std::size_t const zones = v ? v->zones.size() : 0;
                for (std::size_t z = 0; z < zones && !e.quit_requested(); ++z) {
                    auto const* now = e.world().wam.view(static_cast<std::int32_t>(e.world().view));
                    if (!now || z >= now->zones.size())
                        break;
                    (void)e.puzzle_hooks(z, now->zones[z]);
                }
                for (std::int32_t key = 0; key <= puzzles::kKeyGrids && !e.quit_requested(); ++key) {
                    e.set_puzzle_key(key);
                    (void)e.puzzle_tick();
                }
                e.set_puzzle_key(puzzles::kKeyNone);
                for (auto const& event : e.events())
                    if (auto const* p = std::get_if<event::Puzzle>(&event); p && p->step == event::PuzzleStep::Routine)
                        reached.insert(p->routine);
                auto const found = not_ported(e);
                missing.insert(found.begin(), found.end());
            }
        }
    }
    EXPECT_FALSE(reached.empty());
    EXPECT_TRUE(missing.empty()) << "first not ported: 0x" << std::hex << (missing.empty() ? 0u : *missing.begin());
}

} // namespace

} // namespace engine_dispatch_walk_test

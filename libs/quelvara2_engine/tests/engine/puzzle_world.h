// The set pieces' tests over the generated installation's puzzle worlds
// (tools/g2world --variant puzzles): the engine started there, moves into a
// view as the script makes them, zone clicks as the panorama pass hands
// them over, and the events, variables, sounds and frame tables they read.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quelvara2_engine::engine::testing::puzzle_world {

using Step = event::PuzzleStep;

inline std::unique_ptr<Engine> started()
{
    auto e = Engine::boot(g2_world::open(g2_world::generated("puzzles")), 0, 640, 480);
    EXPECT_TRUE(e) << (e ? "" : message(e.error()));
    EXPECT_TRUE((*e)->start_new_game());
    return std::move(*e);
}

// Into another world, as the script does it (nothing when already there).
inline void change_world(Engine& e, std::string const& world)
{
    if (e.world().world_name != world)
        e.run_command("(CHANGEWAM=" + world + ")");
    ASSERT_EQ(e.world().world_name, world);
}

// Into a view of a world, as the script does it.
inline void go(Engine& e, std::string const& world, std::uint32_t view)
{
    change_world(e, world);
    e.run_command("(VUE=" + std::to_string(view) + ")");
    ASSERT_EQ(e.world().view, view);
}

inline std::int32_t var(Engine const& e, std::string_view name) { return e.script()->var(name).value_or(-9999); }
inline void set(Engine& e, std::string_view name, std::int32_t value) { ASSERT_TRUE(e.script_mut()->set_var(name, value)) << name; }
inline std::int32_t id(Engine const& e, std::uint8_t section, std::string_view name)
{
    auto r = e.defnames().id(section, name);
    EXPECT_TRUE(r.has_value()) << name;
    return r ? static_cast<std::int32_t>(*r) : -1;
}
inline quelvara2_data::wam::Zone zone(Engine const& e, std::size_t index)
{
    return e.world().wam.view(static_cast<std::int32_t>(e.world().view))->zones.at(index);
}
// Clicks the zone as the panorama pass hands it over.
inline bool click_zone(Engine& e, std::size_t index) { return e.puzzle_hooks(index, zone(e, index)); }

inline std::vector<event::Puzzle> steps(Engine const& e, Step step)
{
    std::vector<event::Puzzle> out;
    for (auto const& p : events_of<event::Puzzle>(e))
        if (p.step == step)
            out.push_back(p);
    return out;
}
inline std::vector<std::uint32_t> routines(Engine const& e, Step step)
{
    std::vector<std::uint32_t> out;
    for (auto const& p : steps(e, step))
        out.push_back(p.routine);
    return out;
}
// The sounds started on a voice, in order.
inline std::vector<std::string> sounds_played(Engine const& e)
{
    std::vector<std::string> out;
    for (auto const& s : events_of<event::Sound>(e))
        if (s.voice >= 0)
            out.push_back(s.name);
    return out;
}
// The frames an animation's frame table holds, in order.
inline std::vector<std::int32_t> table_of(Engine const& e, std::int32_t owner)
{
    std::vector<std::int32_t> out;
    for (auto const& s : e.anims().slots)
        if (s.id == owner) {
            for (auto f : s.frames)
                if (f != kFreeFrame)
                    out.push_back(f);
            return out;
        }
    ADD_FAILURE() << "no animation of " << owner;
    return out;
}
inline bool in_bag(Engine const& e, std::int32_t object)
{
    auto const& bag = e.script()->bag;
    return std::any_of(bag.begin(), bag.end(), [&](auto const& b) { return b.object == object; });
}

// The commands the octopus fight ran, in order.
inline std::vector<std::string> commands(Engine const& e)
{
    std::vector<std::string> out;
    for (auto const& p : steps(e, Step::OctopusCommand))
        out.push_back(p.name);
    return out;
}

} // namespace quelvara2_engine::engine::testing::puzzle_world

// The generated installation's puzzle worlds (tools/g2world --variant
// puzzles) for the set pieces' scenario tests: the started game, moves into
// a view as the script makes them, script variables, ids, and the events a
// set piece recorded.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace puzzle_world {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;

inline std::unique_ptr<Engine> started()
{
    auto e = Engine::boot(g2_world::open(g2_world::generated("puzzles")), 0, 640, 480);
    EXPECT_TRUE(e) << (e ? "" : message(e.error()));
    EXPECT_TRUE((*e)->start_new_game());
    return std::move(*e);
}

// Into a view of a world, as the script does it.
inline void go(Engine& e, std::string const& world, std::uint32_t view)
{
    if (e.world().world_name != world)
        e.run_command("(CHANGEWAM=" + world + ")");
    e.run_command("(VUE=" + std::to_string(view) + ")");
    ASSERT_EQ(e.world().world_name, world);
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

inline std::vector<event::Puzzle> steps(Engine const& e, event::PuzzleStep step)
{
    std::vector<event::Puzzle> out;
    for (auto const& p : events_of<event::Puzzle>(e))
        if (p.step == step)
            out.push_back(p);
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

// The commands the octopus fight ran, in order.
inline std::vector<std::string> commands(Engine const& e)
{
    std::vector<std::string> out;
    for (auto const& p : steps(e, event::PuzzleStep::OctopusCommand))
        out.push_back(p.name);
    return out;
}

} // namespace puzzle_world

// The generated worlds of the corridor, rhea, garden, interdimension and
// tower tests (`tools/g3world --variant places --place NAME`): a game
// started in one of the place's views with the trace list on, a script of
// its own for driving the hooks through an `Hx`, and what the tests read.
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/places.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core::q3cour_world {

namespace key = quelvara2_engine::script::key;

struct PlaceWorld : g3_world::Generated {
    explicit PlaceWorld(std::string const& place)
        : g3_world::Generated("--variant places --place " + place)
    {
    }

    // A new game moved to `wam` and its view `view`, the trace list on.
    Game started(std::string_view wam, std::int32_t view, double now = 1.0) const
    {
        auto g = Game::with_fixes(files(), kAllFixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        g->start_trace();
        g->step(now);
        g->run_command(fmt::format("(CHANGEWAM={})", wam));
        g->run_command(fmt::format("(VUE={})", view));
        EXPECT_FALSE(g->script()->error) << *g->script()->error;
        return std::move(*g);
    }

    // A script of its own over the folder's definitions.
    std::unique_ptr<Script> script() const
    {
        auto s = Script::create_q3(quelvara_testing::read_file(folder / "Datas" / "scenar" / "defnames.con"));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return std::make_unique<Script>(std::move(*s));
    }
};

inline std::int32_t flag(Game const& g, std::size_t n) { return n < g.script()->flags.size() ? g.script()->flags[n] : 0; }

inline bool logged(Game const& g, std::string_view text)
{
    return std::ranges::any_of(g.events(), [&](Logged const& l) { return l.text == text; });
}

// The trace's "cmd " lines from `from` on, without their prefix.
inline std::vector<std::string> commands(Game const& g, std::size_t from = 0)
{
    std::vector<std::string> out;
    if (!g.trace())
        return out;
    for (std::size_t k = from; k < g.trace()->size(); ++k) {
        auto const& line = (*g.trace())[k];
        if (line.starts_with("cmd "))
            out.push_back(line.substr(4));
    }
    return out;
}

inline std::size_t trace_size(Game const& g) { return g.trace() ? g.trace()->size() : 0; }

} // namespace quelvara3_engine::core::q3cour_world

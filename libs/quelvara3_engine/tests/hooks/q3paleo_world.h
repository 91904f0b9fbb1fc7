// The generated game-3 folder of the prehistoric place's tests
// (`tools/g3world --variant places --place paleo`): a game started on it and
// moved into a view of "paleo.wam" through its own script, and the ids,
// slots and trace lines the tests read.
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/slots.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core::q3paleo_world {

namespace dn = quelvara2_data::defnames;

struct World : g3_world::Generated {
    World()
        : g3_world::Generated("--variant places --place paleo")
    {
    }

    // A new game moved into view `view` of "paleo.wam" (the view hook runs
    // as on any arrival) and stepped once at 1.5 s (the arrival's scan), the
    // trace list on from the arrival.
    Game in_view(std::int32_t view, std::vector<std::string> const& before = {}) const
    {
        auto g = Game::with_fixes(files(), kAllFixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        g->step(1.0);
        EXPECT_TRUE(g->load_wam("paleo.wam"));
        for (auto const& command : before)
            g->run_command(command);
        g->start_trace();
        g->run_command(fmt::format("/set (VUE={})", view));
        EXPECT_EQ(g->script()->key_value(quelvara2_engine::script::key::Vue), view);
        g->step(1.5);
        return std::move(*g);
    }

    // A script of its own over the folder's definitions: the hook context
    // through which the tests reach the game's slots.
    std::unique_ptr<Script> script() const
    {
        auto s = Script::create_q3(quelvara_testing::read_file(folder / "Datas" / "scenar" / "defnames.con"));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return std::make_unique<Script>(std::move(*s));
    }
};

inline std::int32_t object(Game const& g, std::string_view name)
{
    auto const id = g.script()->defnames.id(dn::kObjects, name);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

inline std::int32_t character(Game const& g, std::string_view name)
{
    auto const id = g.script()->defnames.id(dn::kCharacters, name);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

inline std::int32_t flag(Game const& g, std::size_t n) { return n < g.script()->flags.size() ? g.script()->flags[n] : 0; }

inline std::int32_t hand(Game const& g) { return g.script()->key_value(quelvara2_engine::script::key::ObjetEnMain); }

// The trace lines that start with `prefix`, from line `from` on.
inline std::vector<std::string> lines(Game const& g, std::string_view prefix, std::size_t from = 0)
{
    std::vector<std::string> out;
    auto const& t = *g.trace();
    for (std::size_t i = from; i < t.size(); ++i)
        if (t[i].starts_with(prefix))
            out.push_back(t[i]);
    return out;
}

inline std::size_t count(Game const& g, std::string_view line) { return static_cast<std::size_t>(std::ranges::count(*g.trace(), line)); }

// The slot of an owner (the k-th of its kind), to read or set its fields.
struct SlotAccess {
    Game& game;
    std::unique_ptr<Script> spare;
    hooks::Hx hx() { return hooks::Hx { game, *spare }; }
    place_anim::Slot* nth(std::int32_t id, std::int32_t k = 0)
    {
        auto h = hx();
        return hooks::nth_slot(h, id, k);
    }
};

} // namespace quelvara3_engine::core::q3paleo_world

// The generated game-3 folder of the place-hook and full-screen tests
// (`tools/g3world --variant screens`): a game started on it with the unicorn
// board's flag cleared again, and what the tests read of it.
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/hx.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara3_engine::core::screens_world {

struct World : g3_world::Generated {
    World()
        : g3_world::Generated("--variant screens")
    {
    }

    // A game in its first view with the unicorn board's flag cleared (the
    // new game's chapter sets it), the trace list on.
    Game started(double now = 1.0) const
    {
        auto g = Game::with_fixes(files(), kAllFixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        g->run_command("(FLAG147=0)");
        g->start_trace();
        g->step(now);
        return std::move(*g);
    }

    // A script of its own over the folder's definitions, for driving the
    // hooks with an `Hx`.
    std::unique_ptr<Script> script() const
    {
        auto s = Script::create_q3(quelvara_testing::read_file(folder / "Datas" / "scenar" / "defnames.con"));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return std::make_unique<Script>(std::move(*s));
    }

    std::optional<quelvara3_data::spr::Bank> bank(std::string_view name, bool out32 = false) const
    {
        auto parsed = quelvara3_data::spr::Bank::parse(quelvara_testing::read_file(folder / "Datas" / "spr" / name), out32);
        if (!parsed)
            return std::nullopt;
        return std::move(*parsed);
    }
};

inline std::size_t count_lines(Game const& g, std::string_view line)
{
    if (!g.trace())
        return 0;
    return static_cast<std::size_t>(std::ranges::count(*g.trace(), line));
}

inline bool logged(Game const& g, std::string_view text)
{
    return std::ranges::any_of(g.events(), [&](Logged const& l) { return l.text == text; });
}

inline std::int32_t flag(Game const& g, std::size_t n) { return n < g.script()->flags.size() ? g.script()->flags[n] : 0; }

// Moves the pointer to (x, y) in a mode where it follows the mouse.
inline void point_at(Game& g, std::int32_t x, std::int32_t y)
{
    auto const& p = g.views().pointer;
    g.mouse_motion(x - p.x, y - p.y);
}

} // namespace quelvara3_engine::core::screens_world

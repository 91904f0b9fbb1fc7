// The generated place worlds of the land of the dead, the spinning top and
// the star wheel (`tools/g3world --variant places --place NAME`): a new game
// on them with the trace list on, the way into a view through the script,
// zone clicks and frames, and what the tests read back (the "cmd" lines,
// flags, frame tables, slots, the hand and the bag).
#pragma once

#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core::ldm_world {

namespace dn = quelvara2_data::defnames;
namespace key = quelvara2_engine::script::key;

struct World : g3_world::Generated {
    explicit World(std::string const& place)
        : g3_world::Generated("--variant places --place " + place)
    {
    }

    // A new game stepped once at `now`, the trace list on.
    Game started(double now = 1.0) const
    {
        auto g = Game::with_fixes(files(), kAllFixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        g->start_trace();
        g->step(now);
        return std::move(*g);
    }
};

// A scenario on one game: the clock it steps, the commands it sends and the
// clicks it makes, as a player's frames would.
struct Play {
    Game& g;
    double now = 1.0;

    // Into view `view` of place file `place`, through the script's commands,
    // and the first frame there (which empties the hand, as every arrival does).
    void enter(std::string_view place, std::int32_t view)
    {
        g.run_command(fmt::format("(CHANGEWAM={})", place));
        this->view(view);
    }
    void view(std::int32_t view)
    {
        g.run_command(fmt::format("(VUE={})", view));
        step();
    }
    // One frame `dt` seconds after the last.
    void step(double dt = 0.02)
    {
        now += dt;
        g.step(now);
    }
    // A click on a zone, then the frame that sees it.
    void click(std::int32_t kind, std::string_view name, std::int32_t value = 1)
    {
        g.zone_hook(kind, value, name);
        step();
    }
    // Puts the object in the bag and in the hand.
    void hold(std::string_view object)
    {
        g.run_command(fmt::format("(SACADOS={})", object));
        g.run_command(fmt::format("(OBJETENMAIN={})", object));
    }
    void cmd(std::string_view command) { g.run_command(command); }
    void set_flag(std::size_t n, std::int32_t value) { g.run_command(fmt::format("(FLAG{}={})", n, value)); }
};

inline std::int32_t flag(Game const& g, std::size_t n) { return n < g.script()->flags.size() ? g.script()->flags[n] : 0; }

inline std::vector<std::int32_t> flags(Game const& g, std::size_t first, std::size_t count)
{
    std::vector<std::int32_t> out;
    for (std::size_t n = first; n < first + count; ++n)
        out.push_back(flag(g, n));
    return out;
}

inline std::int32_t id(Game const& g, std::string_view object)
{
    auto const found = g.script()->defnames.id(dn::kObjects, object);
    return found ? static_cast<std::int32_t>(*found) : -1;
}

inline std::int32_t hand(Game const& g) { return g.script()->key_value(key::ObjetEnMain); }

inline bool in_bag(Game const& g, std::string_view object)
{
    auto const n = id(g, object);
    return std::ranges::any_of(g.script()->bag, [n](auto const& entry) { return entry.object == n; });
}

// The first slot of an object in the current view.
inline place_anim::Slot const* slot_of(Game const& g, std::string_view object)
{
    auto const n = id(g, object);
    for (auto const& s : g.slots().slots()) {
        if (s.owner_kind == place_anim::kObject && s.owner_id == n)
            return &s;
    }
    return nullptr;
}

// The frames listed in the object's frame table, sorted.
inline std::vector<std::int32_t> frames(Game const& g, std::string_view object)
{
    auto const* s = slot_of(g, object);
    if (!s)
        return {};
    auto listed = s->listed_frames();
    std::vector<std::int32_t> out(listed.begin(), listed.end());
    std::ranges::sort(out);
    return out;
}

// The trace's lines from line `from` on, those beginning with `prefix`
// (the prefix taken off).
inline std::vector<std::string> lines(Game const& g, std::size_t from, std::string_view prefix = "cmd ")
{
    std::vector<std::string> out;
    if (!g.trace())
        return out;
    auto const& t = *g.trace();
    for (std::size_t i = from; i < t.size(); ++i) {
        if (t[i].starts_with(prefix))
            out.push_back(t[i].substr(prefix.size()));
    }
    return out;
}

inline std::size_t mark(Game const& g) { return g.trace() ? g.trace()->size() : 0; }

inline std::size_t count_logged(Game const& g, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count_if(g.events(), [&](Logged const& l) { return l.text == text; }));
}

} // namespace quelvara3_engine::core::ldm_world

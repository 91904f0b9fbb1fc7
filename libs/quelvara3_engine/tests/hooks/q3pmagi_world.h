// The generated game-3 folders of the magic palace and market tests
// (`tools/g3world --variant places --place pmagi|mmarchd`): a game started
// on one, entered into a place's view through its own script, stepped frame
// by frame with zone and object clicks injected, and what the tests read of
// its trace, flags and slots.
#pragma once

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/slots.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core::q3pmagi_world {

namespace key = quelvara2_engine::script::key;

inline constexpr double kFrame = 1.0 / 25.0;

struct PlaceWorld : g3_world::Generated {
    explicit PlaceWorld(std::string const& place)
        : g3_world::Generated("--variant places --place " + place)
    {
    }
};

// A game in a place, driven as the engine drives it: the place and its
// views are entered through the game's own script, and each frame is a
// `Game::step`.
struct Scene {
    Game game;
    double t = 1.0;

    static Scene start(PlaceWorld const& w, std::string_view wam)
    {
        auto g = Game::with_fixes(w.files(), kAllFixes);
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        Scene s { std::move(*g) };
        s.game.step(s.t);
        s.game.run_command(fmt::format("/set (CHANGEWAM={})", wam));
        s.game.start_trace();
        return s;
    }

    // The game's script, which the hooks are given every frame.
    Script& script() { return *const_cast<Script*>(game.script()); }
    hooks::Hx hx() { return hooks::Hx { game, script() }; }

    void enter(std::int32_t view) { game.run_command(fmt::format("/set (VUE={})", view)); }
    // Entered, and one frame played (the arrival's own frame clears the clicks).
    void enter_settled(std::int32_t view)
    {
        enter(view);
        step();
    }
    void step(double dt = kFrame) { game.step(t += dt); }
    // A click on a zone of the view, seen by the next frame's hooks.
    void click_zone(std::string const& name, std::int32_t value = 1) { game.puzzles().zone = hooks::ClickedZone { 3, value, name }; }
    // A click on an object's sprite, for one frame.
    void click_object(std::string_view name)
    {
        script().set_key(key::ClicObjet, hx().obj(name));
        step();
        script().set_key(key::ClicObjet, 0);
    }
    std::int32_t flag(std::size_t n) const { return n < game.script()->flags.size() ? game.script()->flags[n] : 0; }
    void set_flag(std::size_t n, std::int32_t v) { script().flags.at(n) = v; }
    // The trace lines since `from` that start with `prefix`, prefix kept.
    std::vector<std::string> lines(std::string_view prefix, std::size_t from = 0) const
    {
        std::vector<std::string> out;
        auto const& trace = *game.trace();
        for (std::size_t i = from; i < trace.size(); ++i)
            if (trace[i].starts_with(prefix))
                out.push_back(trace[i]);
        return out;
    }
    std::size_t mark() const { return game.trace()->size(); }
    void clear_trace() { game.start_trace(); }
    bool logged(std::string_view text) const
    {
        return std::ranges::any_of(game.events(), [&](Logged const& l) { return l.text == text; });
    }
    // The drawn frames of an object's first slot.
    std::vector<std::int32_t> frames(std::string_view object)
    {
        auto h = hx();
        auto const* slot = hooks::first_slot(h, h.obj(object));
        return slot ? slot->drawn_frames() : std::vector<std::int32_t> {};
    }
};

} // namespace quelvara3_engine::core::q3pmagi_world

// The generated game's game step stepped frame by frame after a new game,
// with the script hooks' calls noted: the walks of the engine tests.
#pragma once

#include "g1_world.h"

#include <algorithm>
#include <functional>
#include <fmt/format.h>

namespace walk_fixture {

using namespace engine_fixture;
using namespace g1_world;

// The script hooks with every call noted.
class RecordingHooks final : public hooks::ScriptHooks {
public:
    explicit RecordingHooks(scripts::Scripts& inner) : m_inner(inner) { }

    Task<void> chapter_loaded(Engine& e, std::int32_t c, bool k) override { return m_inner.chapter_loaded(e, c, k); }
    Task<void> arrival_scan(Engine& e, std::uint16_t place, std::int32_t arrival) override
    {
        calls.push_back(fmt::format("arrival_scan {} {}", place, arrival));
        return m_inner.arrival_scan(e, place, arrival);
    }
    Task<void> reload_con_text(Engine& e) override { return m_inner.reload_con_text(e); }
    Task<bool> warp_frame(Engine& e) override { return m_inner.warp_frame(e); }
    Task<void> npc_click(Engine& e, std::int32_t s) override
    {
        calls.push_back(fmt::format("npc_click {}", s));
        return m_inner.npc_click(e, s);
    }
    Task<void> zone_click(Engine& e) override
    {
        calls.push_back(fmt::format("zone_click {}", e.story().vars.get("cliczone")));
        return m_inner.zone_click(e);
    }
    Task<void> zone_999(Engine& e) override
    {
        calls.push_back("zone_999");
        return m_inner.zone_999(e);
    }
    Task<bool> puzzle_zone(Engine& e, std::int32_t p) override
    {
        calls.push_back(fmt::format("puzzle_zone {}", p));
        return m_inner.puzzle_zone(e, p);
    }
    Task<void> sel_scan(Engine& e) override { return m_inner.sel_scan(e); }
    Task<hooks::Departure> departure_scan(Engine& e, std::uint16_t target) override
    {
        calls.push_back(fmt::format("departure_scan {}", target));
        hooks::Departure d = co_await m_inner.departure_scan(e, target);
        if (after_departure)
            after_departure(e);
        co_return d;
    }
    Task<bool> bar_timers(Engine& e) override { return m_inner.bar_timers(e); }
    Task<void> talk_to_guest(Engine& e, std::int32_t g) override { return m_inner.talk_to_guest(e, g); }
    void restore_script_state(Engine& e, scripts::ScriptState const& s) override { m_inner.restore_script_state(e, s); }

    std::vector<std::string> calls;
    // Runs after each departure scan, as a script's Set command would.
    std::function<void(Engine&)> after_departure;

private:
    scripts::Scripts& m_inner;
};

inline std::string entered(int place) { return fmt::format("PlaceEntered {{ wam: \"QUELV1.WAM\", place: {} }}", place); }

// A new game in a generated world, its game step stepped frame by frame.
struct Walk {
    Fixture f;
    RecordingHooks hooks { f.scripts };
    std::optional<sys::Runner> runner;
    std::uint64_t now = 0;
    std::size_t events_seen = 0;

    // With `interface` the interface's sprite banks (and so the guests')
    // are read first, as the engine does at its start.
    explicit Walk(std::string const& variant = "normal", bool interface = false)
        : Walk(open_world(variant), interface)
    {
    }
    // The same over a game of the test's own (a generated one changed).
    explicit Walk(std::shared_ptr<GameData> game, bool interface = false)
        : f(std::move(game))
    {
        EXPECT_TRUE(drive(f.sys, [this, interface]() -> Task<bool> {
            if (interface) {
                co_await f.engine.load_ui_assets();
                co_await bar::load_bar_banks(f.engine);
            }
            bool started = co_await f.engine.new_game(f.scripts, false);
            co_return started;
        }()));
        now = f.sys->time;
        f.engine.flow().state = kNoExit;
        runner.emplace(f.sys, f.engine.game_step(hooks));
        EXPECT_TRUE(until_event(entered(1)));
        settle();
    }

    bool step()
    {
        now += 16;
        return runner->step(now);
    }
    // Steps until `text` is among the events; false when it did not come.
    bool until_event(std::string const& text, int frames = 300)
    {
        for (int i = 0; i < frames; ++i) {
            auto const all = texts(*f.events);
            if (std::find(all.begin(), all.end(), text) != all.end())
                return true;
            if (!step())
                return false;
        }
        return false;
    }
    // A few frames so that the navigation stands in the view.
    void settle(int frames = 3)
    {
        for (int i = 0; i < frames; ++i)
            step();
    }
    void click()
    {
        f.sys->push_input(sys::Input::press(0, 320, 320));
        f.sys->push_input(sys::Input::release(0, 320, 320));
    }
    // The events since the last call.
    std::vector<std::string> new_events()
    {
        auto all = texts(*f.events);
        std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(events_seen), all.end());
        events_seen = all.size();
        return out;
    }
    // The zone the view's pointer lies on with the view turned to `yaw`.
    std::uint32_t aim(float yaw)
    {
        f.engine.set_view(yaw, 0.0f);
        step();
        return f.engine.pointer_targets().first;
    }
};

inline bool contains(std::vector<std::string> const& v, std::string const& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace walk_fixture

// Named script timers: they count the manager's clock, stand still in menus,
// and fire the current scene's click script with a timer event.
#include "quelvara5_script/game.h"

#include "quelvara5_script/save.h"

#include "quelvara_base/checked.h"

namespace quelvara5_script::game {

void Game::timers()
{
    std::optional<std::string> cursor = std::move(m_timer_cursor);
    m_timer_cursor.reset();
    if (cursor && m_timers.contains(*cursor))
        after_firing(*cursor);
    // The pass goes on after the stored name, which works even if after_firing has just erased
    // that timer.
    auto it = cursor ? m_timers.upper_bound(*cursor) : m_timers.begin();
    while (it != m_timers.end()) {
        // The name is copied because erasing the timer destroys the key; the search by name at the
        // end of the loop then needs no iterator that is still valid.
        std::string name = it->first;
        Timer& timer = it->second;
        timer.last_check = m_clock;
        double remaining = timer.remaining(m_clock);
        if (remaining <= 0) {
            if (!m_runs.empty() || !m_transitions.empty()) {
                m_timer_cursor = name;
                return;
            }
            m_script.set_timer_event(name);
            run_on_click();
            if (!m_runs.empty() || !m_transitions.empty()) {
                // The click script is still running or has begun a transition, so after_firing
                // waits for the next call, which then carries on behind this name.
                m_timer_cursor = name;
                return;
            }
            if (m_timers.contains(name))
                after_firing(name);
        } else if (timer.repeat == 0) {
            m_timers.erase(name);
        }
        it = m_timers.upper_bound(name);
    }
}

void Game::after_firing(std::string const& name)
{
    auto it = m_timers.find(name);
    if (it == m_timers.end())
        return;
    Timer& t = it->second;
    // A count of 1 drops to 0 and the timer is erased; a negative count is never lowered, so that
    // timer repeats without end.
    if (t.repeat >= 1)
        --t.repeat;
    if (t.repeat == 0) {
        m_timers.erase(it);
        return;
    }
    double p = t.paused(t.last_check);
    double e = (t.last_check - t.start) - p;
    t.start = m_clock - (t.duration - e);
    t.last_check = m_clock;
    // The new start already leaves out the time spent paused, so the total begins again at zero.
    t.paused_total = 0;
    if (t.paused_at)
        t.paused_at = m_clock;
}

void Game::pause_timers()
{
    // A second pause must not move paused_at forward, or the first part of the pause would count
    // as running time.
    if (m_timers_paused)
        return;
    for (auto& [name, t] : m_timers)
        t.paused_at = m_clock;
    m_timers_paused = true;
}

void Game::resume_timers()
{
    for (auto& [name, t] : m_timers) {
        if (t.paused_at) {
            // A timer paused at 5 and resumed at 8 gains 3 here.
            t.paused_total += m_clock - *t.paused_at;
            t.paused_at.reset();
        }
    }
    m_timers_paused = false;
}

void Game::rebuild_timers(script::Element const& root)
{
    m_timers.clear();
    auto const* manager = root.child("CALLBACK_SHOOTER_MANAGER");
    if (!manager)
        return;
    for (auto const& e : manager->children) {
        if (e.name != "CALLBACK_SHOOTER")
            continue;
        auto name = e.attr("name");
        if (!name)
            continue;
        double d = save::get_f64(e, "duration").value_or(0.0);
        double r = save::get_f64(e, "remaining_time").value_or(d);
        auto repeat = save::get_f64(e, "repeat");
        Timer t;
        // Timers rebuilt during a pause start out paused, so that resume_timers treats them like
        // the rest.
        if (m_timers_paused)
            t.paused_at = m_clock;
        t.duration = static_cast<double>(static_cast<float>(d));
        // With a duration of 10 and 4 remaining, the start lies 6 before the present clock.
        t.start = m_clock - (d - r);
        t.last_check = m_clock;
        t.paused_total = 0;
        t.repeat = repeat ? quelvara_base::to_i32(*repeat) : -1;
        // If a name occurs twice, the later element wins.
        m_timers.insert_or_assign(save::game_bytes(*name), t);
    }
}

} // namespace quelvara5_script::game

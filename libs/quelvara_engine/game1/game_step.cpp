// The game step: the player in the world, between the navigation's actions
// and what follows them (zone clicks for the scripts, puzzle zones, moves
// through exits with departure, turn, transition film, place change and
// arrival), until the window closes or an exit is pending.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

namespace quelvara_engine::engine {

namespace {

// Runs the player's stay in the world as one loop: it carries out a pending place change, waits
// for an action from the view, lets the script hooks answer it and follows an exit that matches.
// The steps talk mainly through m_location. Leaving a place only stores the next one in pending,
// and the following turn of game_step loads it and runs the arrival scripts. A script may
// redirect, cancel or end the game at almost any co_await, so the location and the exit state are
// looked at again after them.
constexpr char kPlaceTarget[] = "quelvara_engine::place";

// Exits are followed only for these actions.
constexpr std::uint32_t kFirstExitAction = 1;
constexpr std::uint32_t kLastExitAction = 9999;
// Where the view pointer goes for a transition.
constexpr Point kTransitionPointer { 320, 320 };

// Without a current place there is no link. The result points into wam and is lost when another
// world is loaded over it.
quelvara_data::wam::SubWam const* sub_world_link(quelvara_data::wam::Wam const& wam, std::optional<std::uint16_t> from,
    std::uint16_t to)
{
    if (!from)
        return nullptr;
    for (auto const& link : wam.sub_wams) {
        if (link.from == *from && link.to == to)
            return &link;
    }
    return nullptr;
}

// A place's number is not its position in the list, so the list is searched; the first match wins.
quelvara_data::wam::Place const* place_numbered(quelvara_data::wam::Wam const& wam, std::uint16_t number)
{
    for (auto const& p : wam.places) {
        if (p.number == number)
            return &p;
    }
    return nullptr;
}

} // namespace

Task<void> Engine::do_place_change()
{
    auto& where = m_location;
    // Both this flag and the prepared picture hold for one place change only. They are taken out
    // here, before the place is looked up, so a failed change cannot leave them for the next one.
    bool const keep = std::exchange(where.keep_view, false);
    auto prepared = std::exchange(where.prepared_cyclo, std::nullopt);
    std::uint16_t const target = where.pending.value_or(0);

    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < m_world.wam.places.size(); ++i) {
        if (m_world.wam.places[i].number == target) {
            index = i;
            break;
        }
    }
    // Pending must be cleared here too, or game_step would try the same unknown place again
    // without end.
    if (!index) {
        quelvara_base::log::warn(kPlaceTarget, "place {} not in {}", target, m_world.wam_name);
        where.pending.reset();
        co_return;
    }
    where.enter(*index, target);
    where.pending.reset();
    where.cyclo_to_load = m_world.wam.places[*index].name;
    where.view_override.reset();

    // The name prepared by the transition is used only if it was prepared for this very target; a
    // script may have changed the pending place since.
    std::string name = prepared && prepared->first == target ? prepared->second : m_world.wam.places[*index].name;
    // Has to be read before the load, which may change what the view holds.
    bool const shown_before = m_place_view.loaded();
    bool installed = co_await load_cyclo_with(name, !keep);
    std::string const path = place::cyclo_path(name, [this](std::string_view p) { return m_game->contains(p); });
    // A file that is there but cannot be read (a FIFO, a folder) counts as
    // present, though the archives do not list it.
    bool const present = m_game->contains(path) || (where.cyclo_failure && where.cyclo_failure->first != quelvara_base::Trouble::NotFound);
    if (!installed && (shown_before || present)) {
        // A picture that is damaged, or missing while another place's is on
        // screen: the previous place must not stay shown while the game has
        // moved on. The error box of missing data, then back to the player
        // screen. (A world without any pictures shows nothing either way.)
        quelvara_base::log::error(kPlaceTarget, "{}: the place's picture cannot be read; back to the player screen", path);
        // Blackened first because error_box takes the current frame as its background and puts it
        // back afterwards.
        std::fill(m_sys->frame.begin(), m_sys->frame.end(), std::uint16_t { 0 });
        if (m_sys->enhancements.fix(BugFix::FileNotices)) {
            // The file and what is wrong with it, in the program's own
            // message, instead of the original's French box.
            auto const [trouble, detail] = where.cyclo_failure.value_or(std::pair { quelvara_base::Trouble::NotFound, std::string() });
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(quelvara_base::ascii_lowercase(path), trouble, detail));
        } else {
            co_await error_box("Fichier introuvable : " + quelvara_base::ascii_lowercase(path));
        }
        // Callers learn of the failure only through this state, which gets no return value beside
        // it.
        m_flow.state = kBackToPlayers;
        co_return;
    }
    if (installed)
        co_await composite_npc_sprites();
    // After a transition with a kept view, execute_transition has already recorded the pointer.
    if (!keep)
        m_view.pointer.last_seen = sys_pointer();
    emit(event::PlaceEntered { m_world.wam_name, target });
}

Task<void> Engine::execute_transition(std::uint16_t target)
{
    auto& where = m_location;
    // With no valid current place there is nothing to turn or film from, so only the target is
    // stored for the next place change.
    if (!m_has_world || !where.index || *where.index >= m_world.wam.places.size()) {
        where.pending = target;
        co_return;
    }
    // Held as a copy because the calls below suspend, and a pointer into the place list should not
    // have to outlive them.
    std::optional<quelvara_data::wam::Transition> exit;
    if (auto const* t = m_world.wam.places[*where.index].find_transition(target))
        exit = *t;
    // The number is stored with the name so that do_place_change can check that both still belong
    // together.
    if (auto const* p = place_numbered(m_world.wam, target))
        where.prepared_cyclo = std::pair { target, p->name };
    else
        where.prepared_cyclo.reset();

    // A target without an exit entry, such as one asked for by a script, gets no turn and no film,
    // but the place still changes.
    if (exit) {
        co_await turn_to_transition(exit->yaw, exit->pitch);
        m_view.pointer.current = kTransitionPointer;
        m_view.pointer.last_seen = sys_pointer();
        where.keep_view = true;

        // The target's panorama for the film's sides; a sub-world link
        // leads to a place of another world, whose panorama is not known yet.
        std::optional<std::string> target_panorama;
        if (!sub_world_link(m_world.wam, where.number, target)) {
            if (auto const* p = place_numbered(m_world.wam, target))
                target_panorama = p->name;
        }
        // Read once, so that the preparation of the film's sides and the film itself follow the
        // same answer.
        bool const play = !m_sys->double_click().film_skip;
        m_sys->hd_video.active = false;
        if (play)
            co_await hd_video_panorama_start(*exit, target_panorama);
        // The arrival view is set before the film plays, and keep_view carries it through the
        // place change that follows.
        set_view(exit->arrival_yaw, exit->arrival_pitch);
        if (play) {
            co_await play_transition_video(exit->film, where.number.value_or(0), target);
            m_sys->hd_video.progress = 1.0f;
        }
        // A skip holds for one film; left set, it would also drop the next one.
        m_sys->double_click().film_skip = false;
        m_sys->double_click().fired = false;
        m_ui.menu_request = false;
    }

    // The link is looked up with the old world's place number, and copied because load_wam
    // replaces the list it points into. The old index means nothing in the new world, so it is
    // cleared, and the link's own target becomes the pending place.
    if (auto const* link = sub_world_link(m_world.wam, where.number, target)) {
        auto const link_copy = *link;
        set_wam_path(con_script::latin1_bytes(link_copy.name));
        co_await load_wam(link_copy.name);
        where.index.reset();
        where.pending = link_copy.to;
    } else {
        where.pending = target;
    }
}

// Used when a departure script asked for a view: the player turns to the exit and sees its film,
// but stays in the same place. Clearing pending is what drops the move.
Task<void> Engine::transition_after_departure_vue(std::size_t exit_position, hooks::Departure departure)
{
    auto& where = m_location;
    std::uint16_t const c = where.number.value_or(0);
    m_story.vars.set("arriveevue", c);
    where.arrival_from_view = c;
    where.pending.reset();
    // The arrival values above are already stored at this point, so they hold even when the turn
    // and the film are left out.
    if (m_sys->stop || departure == hooks::Departure::GameOver || exit_pending())
        co_return;
    restart_time1();
    if (m_has_world && where.index) {
        auto e = place_table_entry(*where.index, exit_position);
        co_await turn_to_transition(e.yaw, e.pitch);
        set_view(e.arrival_yaw, e.arrival_pitch);
        if (*where.index < m_world.wam.places.size()) {
            std::string name = m_world.wam.places[*where.index].name;
            co_await load_cyclo_with(name, true);
        }
        // This film has no sides: the view already shows the place again.
        m_sys->hd_video.active = false;
        // A film name without a dot counts as no film. The place is passed as both start and
        // target because the player does not move.
        if (e.film.find('.') != std::string::npos && !m_sys->double_click().film_skip)
            co_await play_transition_video(e.film, c, c);
        m_sys->double_click().film_skip = false;
        m_sys->double_click().fired = false;
        co_await composite_npc_sprites();
    }
    m_story.vars.zone999_end();
    where.moved = true;
}

// Lets the departure scripts decide about an exit, then moves, plays the view variant or does
// nothing. The requests in m_location are cleared before the scan, so whatever is found there
// afterwards came from the scripts.
Task<void> Engine::leave_place(hooks::ScriptHooks& hooks, std::uint16_t target, std::size_t exit_position)
{
    auto& where = m_location;
    where.pending = target;
    look_up_place_cyclo(target);
    where.departure_view = where.number.value_or(0);
    where.arrival_request = false;
    where.last_requested_view.reset();

    hooks::Departure d = co_await hooks.departure_scan(*this, target);

    // Remembered before the request is cleared, since the choice below still needs it.
    bool const vue_ran = where.last_requested_view.has_value();
    where.last_requested_view.reset();
    // A script that keeps the player here also drops the arrival it may have asked for, so the
    // view variant is not taken.
    if (d == hooks::Departure::Stay)
        where.arrival_request = false;
    if (vue_ran && where.arrival_request) {
        co_await transition_after_departure_vue(exit_position, d);
        co_return;
    }
    where.arrival_request = false;
    // Pending is emptied whatever the outcome. If a script has already cleared it, the move is off
    // even when the scan says Leave; otherwise execute_transition sets it again.
    auto pending = std::exchange(where.pending, std::nullopt);
    if (d != hooks::Departure::Leave || !pending || stop_or_exit())
        co_return;
    restart_time1();
    co_await execute_transition(target);
    m_story.vars.zone999_end();
    where.moved = true;
}

// Gives the scripts a chance to react to the zone under the pointer when the view was left without
// a click, after a menu or a game over.
Task<void> Engine::no_click_exit(hooks::ScriptHooks& hooks, navigation::RestartGuard guard)
{
    std::uint8_t const s = m_flow.state;
    // The state is set aside so that one chosen by a script stands out. At the end the old state
    // comes back only if the scripts left kNoExit in place.
    m_flow.state = kNoExit;
    auto [zone, character] = pointer_targets();
    m_story.vars.set("cliczone", static_cast<std::int32_t>(zone));
    bool const after_menu = guard == navigation::RestartGuard::AfterMenu;
    m_ui.menu_request = m_ui.menu_request_seen = after_menu;
    if (guard == navigation::RestartGuard::AfterGameOver && navigation::is_puzzle_zone(zone))
        co_await hooks.puzzle_zone(*this, static_cast<std::int32_t>(zone - navigation::kFirstPuzzleZone));
    // Tested again because the puzzle zone hook may have chosen an exit; a character under the
    // pointer also rules this zone out.
    if (zone == navigation::kZone999 && character == 0 && !m_sys->stop && m_flow.state == kNoExit)
        co_await hooks.zone_999(*this);
    m_ui.menu_request = m_ui.menu_request_seen = false;
    if (m_flow.state == kNoExit)
        m_flow.state = s;
}

Task<void> Engine::game_step(hooks::ScriptHooks& hooks)
{
    auto& where = m_location;
    for (;;) {
        // Check.
        if (stop_or_exit())
            co_return;
        if (m_story.vars.get("exit") != 0) {
            m_flow.state = kScriptExit;
            co_return;
        }
        if (where.pending) {
            // Taken before the place change overwrites the number; -1 says that there was no place
            // before this one.
            std::int32_t arrival = where.number ? std::int32_t(*where.number) : -1;
            bool run_arrival = true;
            if (where.arrival_from_departure) {
                where.arrival_from_departure = false;
                arrival = where.departure_view;
                // When the arrival comes from a departure, the place left is the origin, and 0
                // means there was none, so no arrival script runs.
                run_arrival = arrival != 0;
            }
            co_await do_place_change();
            end_of_move_input();
            where.arrival_request = false;
            // The number is now that of the new place, while arrival still names the old one.
            if (run_arrival && m_has_world && where.number)
                co_await hooks.arrival_scan(*this, *where.number, arrival);
        } else if (where.arrival_request) {
            // Here the place stays the same and only its arrival scripts run again, with the view
            // they were asked from.
            end_of_move_input();
            where.arrival_request = false;
            std::int32_t arrival = where.arrival_from_view;
            bool run_arrival = true;
            if (where.arrival_from_departure) {
                where.arrival_from_departure = false;
                arrival = where.departure_view;
                run_arrival = arrival != 0;
            }
            if (run_arrival && m_has_world && where.number)
                co_await hooks.arrival_scan(*this, *where.number, arrival);
        }

        // Loop head.
        if (where.pending || where.arrival_request)
            continue;
        if (stop_or_exit())
            co_return;
        // Cleared only once no place change or arrival is left, so the arrival scripts can still
        // read it.
        m_story.vars.set("arriveevue", 0);
        // Without a picture there is nothing to click on. Waiting a frame lets the rest of the
        // program run instead of spinning in this loop.
        if (!m_place_view.loaded()) {
            co_await m_sys->next_frame();
            continue;
        }
        std::uint32_t action = co_await handle_warp(hooks);
        if (action == navigation::kLeftWithoutClick) {
            // Taken out with an exchange so that one restart is answered once.
            auto guard = std::exchange(m_flow.restart_guard, navigation::RestartGuard::None);
            if (guard != navigation::RestartGuard::None)
                co_await no_click_exit(hooks, guard);
            if (stop_or_exit())
                co_return;
            continue;
        }

        // A zone action.
        m_story.vars.set("cliczone", static_cast<std::int32_t>(action));
        if (navigation::is_puzzle_zone(action)) {
            bool ran = co_await hooks.puzzle_zone(*this, static_cast<std::int32_t>(action - navigation::kFirstPuzzleZone));
            if (ran) {
                // Zero lies below kFirstExitAction, so a zone that a script has handled cannot
                // also be followed as an exit. The general click scripts still run, and a view
                // they request replaces the zero.
                action = 0;
                if (stop_or_exit())
                    co_return;
            }
        } else if (action == navigation::kZone999) {
            co_await hooks.zone_999(*this);
            action = 0;
            if (stop_or_exit())
                co_return;
        }
        m_navigation.cursor.busy = true;
        where.last_requested_view.reset();
        // The clicked zone stays in cliczone during this call and is cleared right after it.
        co_await hooks.zone_click(*this);
        if (stop_or_exit())
            co_return;
        m_story.vars.set("cliczone", 0);
        // A view requested by the script takes precedence over the zone that was clicked.
        if (where.last_requested_view) {
            action = *std::exchange(where.last_requested_view, std::nullopt);
        }
        // An object in hand blocks exits. The upper limit of 9999 also makes the later cast to 16
        // bits lossless.
        if (m_story.vars.get("objetenmain") != 0 || action < kFirstExitAction || action > kLastExitAction || !m_has_world
            || !where.index || *where.index >= m_world.wam.places.size())
            continue;
        // A reference into the current world. leave_place may load another world and leave it
        // dangling, so the loop has to break right after the call.
        auto const& exits = m_world.wam.places[*where.index].transitions;
        for (std::size_t k = 0; k < exits.size(); ++k) {
            if (exits[k].target == action) {
                co_await leave_place(hooks, static_cast<std::uint16_t>(action), k);
                break;
            }
        }
    }
}

} // namespace quelvara_engine::engine

// The views of game 3 (and of the 2004 edition): entering a view with its
// cube, listener, place sounds, animations and camera; showing it again;
// completing a move with its transition film and sprites; and the arrival
// set-up commands the script asks for when it changes places.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/core/cube.h"
#include "quelvara3_engine/core/wam_setup.h"
#include "quelvara3_data/tidefall2004/film.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;
using quelvara2_engine::script::Shown;
namespace dn = quelvara2_data::defnames;

// ---- Entering a view ----

void Game::enter_view_shown(std::int32_t n, std::vector<Shown> const& shown, float yaw, float pitch)
{
    // Switches the game from one view to another and prepares what the new view needs: cube,
    // listener, sounds, animation slots and camera. `complete_move` takes the pending destination,
    // lets the script note the arrival, enters the view and only then starts the film of the move,
    // so the destination is ready beneath it. `reenter_view` rebuilds the picture and slots of the
    // current view without the full entry. They share `m_view`, `m_cube_path` and the script's
    // list of shown entities.
    tr(fmt::format("view {}", n));
    auto const* view = m_wam ? m_wam->view(n) : nullptr;
    if (!view) {
        note(Level::Error, "{}: no view {}", m_wam_name, n);
        // Nothing shown yet (a world file cut short): a grey panorama
        // stands in, so that the game is seen to go on rather than the
        // start page staying on the screen.
        if (!px::complete(m_faces)) {
            note(Level::Warn, "wam/{}: no view {} to show: a grey panorama stands in", m_wam_name, n);
            set_faces(flat_cube(FlatCube::Grey), FlatCube::Grey);
        }
        // Returning here leaves `m_view`, the sounds and the camera as they were, so a missing
        // view does not half replace the current one.
        return;
    }

    std::string const path = cube_path(is_2004(), m_world, m_startup.config.warp_res, view->name);
    // Moving to a view with the same cube path skips loading it again; the path is recorded after
    // the cube is shown.
    if (path != m_cube_path) {
        show_view_cube(view->name);
        m_cube_path = path;
    }
    note(Level::Info, "view {}: {}", n, path);
    m_view = n;

    // Reset first, so that a view without warp coordinates does not inherit the previous listener.
    // The test for n >= 0 below keeps a negative number from becoming a huge key in the cast.
    m_views.listener = {};
    if (m_coords && n >= 0) {
        if (auto it = m_coords->warps.find(static_cast<std::uint32_t>(n)); it != m_coords->warps.end())
            m_views.listener = it->second;
    }

    // The view's ambient sounds, decoded now so that the frame step finds
    // them in the cache; nothing plays yet.
    m_views.place_sounds.clear();
    m_sounds.unplaced.clear();
    auto const sources = quelvara2_engine::place_sound::sources(*m_wam);
    for (auto const& entry : view->sounds) {
        auto const id = static_cast<std::int32_t>(entry[0]);
        auto const record = std::ranges::find_if(m_wam->ambient_objects, [id](auto const& a) { return a.number == id; });
        // Sounds are keyed by name, so a second entry for the same name is skipped and the first
        // one stays.
        if (record == m_wam->ambient_objects.end() || m_views.place_sounds.contains(record->name))
            continue;
        auto const source = std::ranges::find_if(sources, [id](auto const& s) { return s.number == id; });
        if (source == sources.end())
            continue;
        for (auto const& file : source->names)
            (void)sound("sfx/" + file);
        m_views.place_sounds.emplace(record->name, *source);
    }

    load_slots(n, shown);

    if (is_2004())
        ship_enter(yaw, pitch);
    else
        m_camera.enter(yaw, pitch);

    // Turning speed and accumulated step time are dropped, so motion begun in the previous view
    // does not carry on in this one.
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    m_turn_state = kNoTurn;
    m_clock.camera.reset();
    m_clock.accumulator = 0.0f;
    pick_centre();
}

void Game::reenter_view()
{
    if (auto const* view = m_view && m_wam ? m_wam->view(*m_view) : nullptr) {
        // Unlike on entry, the cube is shown even when its path is unchanged, since the faces may
        // have held another picture.
        show_view_cube(view->name);
        m_cube_path = cube_path(is_2004(), m_world, m_startup.config.warp_res, view->name);
    }
    if (m_script) {
        // The angles saved in `menu_angles` go back to the script before `view_hook` runs below.
        m_script->view_limits[2] = m_views.menu_angles[0];
        m_script->view_limits[3] = m_views.menu_angles[1];
    }
    if (m_view)
        load_slots(*m_view, m_script ? m_script->shown : std::vector<Shown> {});
    if (is_2004())
        ship_reenter();
    view_hook();
    pick_centre();
}

// ---- Moves ----

bool Game::transition_hidden(std::string_view name) const
{
    if (!m_script || !m_defnames)
        return false;
    // Characters are looked up before objects, so a name present in both tables counts as a
    // character. The kind must match too, because the same id can occur in both.
    std::int32_t kind = 1;
    auto id = m_defnames->id(dn::kCharacters, name);
    if (!id) {
        kind = 2;
        id = m_defnames->id(dn::kObjects, name);
    }
    if (!id)
        return false;
    // An entity is hidden only by an entry that says so; one with no entry in the list counts as
    // visible.
    return std::ranges::any_of(
        m_script->shown, [&](Shown const& s) { return s.id == static_cast<std::int32_t>(*id) && s.kind == kind && s.shown == 0; });
}

void Game::complete_move()
{
    m_complete_move = false;
    // The request is emptied before any script runs, so it is not carried out twice. The old view
    // is saved as well, because `enter_view_shown` overwrites `m_view` and the film and bank names
    // need both ends of the move.
    auto const target = std::exchange(m_pending_destination, std::nullopt);
    auto const from = m_view;
    if (!target) {
        with_script([](Script& s, host::Host& h) { s.ctrl_scenar_in(h); });
        return;
    }
    std::int32_t const t = *target;
    std::vector<Shown> shown;
    if (m_script) {
        with_script([t](Script& s, host::Host&) {
            s.arrive(t);
            s.note_world_view(t);
        });
        // The script is tested again after its own code has run, before its list is copied.
        if (m_script)
            shown = m_script->shown;
    }
    enter_view_shown(t, shown, m_views.arrival_yaw, m_views.arrival_pitch);
    view_hook();

    std::optional<quelvara2_data::wam::Destination> destination;
    if (from && m_wam) {
        if (auto const* d = travel::destination(*m_wam, *from, t))
            destination = *d;
    }

    if (is_2004()) {
        // A destination is found only when `from` has a value, which is why `*from` can be read
        // inside. A double click skips the film, and a film without a file leaves the new view
        // showing directly.
        if (destination && !m_double_click && !destination->name.empty() && m_files.size("binktraj/" + destination->name)) {
            auto banks = transition_banks_2004(destination->texts, static_cast<std::uint32_t>(std::max(*from, 0)), static_cast<std::uint32_t>(std::max(t, 0)));
            film_begin_2004("binktraj/" + destination->name, quelvara3_data::tidefall2004_film::txt_name(destination->name),
                tidefall2004::kTrajectoryRate, true, false, std::move(banks));
        }
        return;
    }

    Transition transition;
    if (destination) {
        for (auto const& text : destination->texts) {
            if (transition_hidden(text))
                continue;
            // Names are matched without regard to ASCII case; an entity that is unknown, has no
            // bank file or fails to parse loses its sprites but does not stop the film.
            auto const entity = std::ranges::find_if(m_wam->entities, [&](auto const& e) { return quelvara_base::ascii_iequals(e.name, text); });
            if (entity == m_wam->entities.end())
                continue;
            auto const bytes = m_files.read(travel::bank_path(m_startup.config.warp_res, world_folder(m_world), entity->code, *from, t));
            if (!bytes)
                continue;
            // The bank is parsed for the surface's present depth, because the sprite drawing
            // passes over banks of the other depth.
            if (auto bank = quelvara3_data::spr::Bank::parse(*bytes, m_surface.is32()))
                transition.banks.push_back(std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)));
        }
    }
    if (destination && !m_double_click) {
        transition.film = travel::film_path(m_startup.config.warp_res, world_folder(m_world), destination->name);
        if (m_files.size(transition.film)) {
            // The film player takes the film and its sprites from here.
            note(Level::Info, "travel film {} with {} sprite banks", transition.film, transition.banks.size());
            // The transition moves into the member before the player starts, since the film name
            // and banks are read from there. If the start fails it is removed again, so no
            // transition remains without a film.
            m_views.transition = std::move(transition);
            if (!start_video(m_views.transition->film, 15, true, Mode::Warp, m_views.transition->banks))
                m_views.transition.reset();
            return;
        }
    }
    // Reached when there is no destination, no film file or a double click: a transition left from
    // an earlier move is dropped.
    m_views.transition.reset();
}

// ---- Arrival set-up ----

std::vector<std::string> Game::wam_commands(std::string_view name, std::span<const std::int32_t> vars)
{
    return wam_setup::commands(name, vars);
}

} // namespace quelvara3_engine::core

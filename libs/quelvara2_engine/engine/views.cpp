// Views and navigation of the game-2 engine: entering a view, loading a
// world, moves and links with their turns and arrivals, the view's sprite
// animations and transition sprites, and what is drawn at the centre.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/warp/faces.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

// Takes the player from one view to the next. move_setup prepares a move inside the world and
// link_setup one to another world: they store the target and the arrival angles in m_move, then
// start a turn or set move_ready when no turn is needed. complete_move later uses up that stored
// state, loads the new world for a link, and calls enter_view, which brings in the panorama, the
// camera and the view's animations. load_place replaces the world's data, so zones and views found
// before it must not be used after it. The centre methods only read this state and list what to
// draw.
constexpr std::string_view kViewsLog = "quelvara2_engine::engine";
// An angle above this counts as not given in a destination record; link_setup itself uses 999 to
// say that it has no direction.
constexpr float kAngleUnset = 998.0f;
// The limit is on banks kept at one time. load_transition_sprites fails the script on one more.
constexpr std::size_t kMaxTransitionBanks = 10;
namespace dn = quelvara2_data::defnames;
using quelvara2_data::Folder;
using quelvara2_data::wam::Zone;

struct WorldRow {
    std::string_view file;
    std::int32_t number;
};

// Several files share a number, so the number alone does not tell which file is loaded. 0 is a
// real number here, which is why world_number answers with an optional.
constexpr std::array<WorldRow, 23> kWorlds { {
    { "tibet.wam", 5 }, { "bigile1.wam", 1 }, { "livre.wam", 1 }, { "ilepoete.wam", 1 }, { "ilepoete2.wam", 1 }, { "puit.wam", 1 },
    { "chine.wam", 3 }, { "miniature.wam", 3 }, { "salletortue.wam", 3 }, { "labysol.wam", 3 }, { "labyplaf.wam", 3 },
    { "yucatan.wam", 2 }, { "salleroi.wam", 2 }, { "pyratez.wam", 2 }, { "bat.wam", 6 }, { "xibalba.wam", 6 },
    { "riviere.wam", 6 }, { "toile.wam", 6 }, { "planetes.wam", 0 }, { "voiles.wam", 4 }, { "rhea.wam", 4 },
    { "annulair.wam", 4 }, { "quelvara.wam", 4 },
} };

} // namespace

std::optional<std::int32_t> world_number(std::string_view file)
{
    // Names of 16 characters or more are refused at once. The longest in the table,
    // salletortue.wam, has 15, so a longer file name added there would never be found unless this
    // limit grows too.
    if (file.size() >= 16)
        return std::nullopt;
    for (auto const& row : kWorlds)
        if (quelvara_base::ascii_iequals(row.file, file))
            return row.number;
    return std::nullopt;
}

// ---- Entering a view and loading a world ----

std::expected<void, EngineError> Engine::enter_view(std::uint32_t number, float yaw, float pitch)
{
    // The view is looked up before anything changes, so an unknown number leaves the player in the
    // present view.
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(number));
    if (!view)
        return std::unexpected(EngineError { .kind = EngineErrorKind::NoView, .name = m_world.world_name, .view = number });
    // The script can ask for one entry to be skipped. The number of the view changes and the call
    // succeeds, but the panorama, camera, animations and entered_view stay as they were. The key
    // goes from 1 to 2, so the next entry is a normal one unless the script sets it again.
    if (m_script && m_script->key_value(script::key::NextWarpInvalide) == 1) {
        m_script->set_key(script::key::NextWarpInvalide, 2);
        m_world.view = number;
        m_copies.vue = static_cast<std::int32_t>(number);
        return {};
    }
    music_drain();
    // A name that would lead out of the folder is never read; it ends as a missing panorama below.
    bool const named_well = stays_in_folder(view->name);
    bool stood_in = false;
    auto film = named_well ? m_files.read_with_disc(Folder::Warp, view->name) : std::nullopt;
    if (!film) {
        // A panorama that is there but cannot be read (a folder, a FIFO, far
        // too long) is told with its reason and stood in for, as a damaged
        // one is below; a missing one is the script's to handle.
        if (!named_well || !m_files.unreadable(Folder::Warp, view->name))
            return std::unexpected(EngineError { .kind = EngineErrorKind::WarpMissing, .name = view->name });
        tell_unusable(m_files, Folder::Warp, view->name);
        stand_in_faces();
        stood_in = true;
        // The empty film is there for its disc number, which the log line and the event further
        // down read. stood_in keeps it away from the decoder.
        film = std::pair { std::vector<std::uint8_t> {}, m_files.current_disc() };
    }
    for (int k = 0; k < 7; ++k)
        music_drain();
    // The decoding is skipped when the film's bytes are those the faces were made from, as on
    // returning to the same panorama. An empty film goes to the decoder even so: faces_film is
    // empty after stand_in_faces, and the two would compare equal.
    if (!stood_in && (film->first.empty() || film->first != m_world.faces_film)) {
        if (auto decoded = warp::faces_from_hnm_into(film->first, m_world.spare_faces); !decoded) {
            // The view is entered all the same over a plain grey panorama:
            // the player is told which file is damaged and can go on, or
            // reach the menu, rather than look at a black screen.
            auto const why = decoded.error();
            quelvara_base::log::error(
                kViewsLog, "{}", message(EngineError { .kind = EngineErrorKind::WarpInvalid, .name = view->name, .reason = why.message() }));
            tell_decode_failure(m_files, Folder::Warp, view->name, film->first.size(), why);
            stand_in_faces();
        } else {
            // Decoding goes into the spare faces and is swapped in only on success, so a film that
            // fails halfway never leaves mixed faces. The old faces become the spare buffer.
            // faces_film must change along with them, as it is what the test above compares.
            std::swap(m_world.faces, m_world.spare_faces);
            m_world.faces_film = std::move(film->first);
        }
    }
    // The working copy is renewed on each full entry, even when the decoding was skipped, so
    // nothing written into it for the last view remains.
    m_world.work_faces = m_world.faces;
    ++m_world.faces_loads;
    quelvara_base::log::info(kViewsLog, "view {}: warp {} (disc {})", number, view->name, film->second);
    emit(event::ViewEntered { number, view->name, film->second });
    // The view number is set before the animations, hooks and sounds below are started for it.
    // entered_view, unlike view, is set only on a full entry, and hovered zones are checked
    // against it.
    m_world.view = number;
    m_copies.vue = static_cast<std::int32_t>(number);
    m_world.entered_view = number;
    m_camera.enter(yaw, pitch);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    load_animations(static_cast<std::int32_t>(number));
    entry_hooks();
    place_sounds_enter_view();
    // The characters were loaded again: the dialogue's hidden list applies anew.
    if (auto& sync = m_dialogs.hidden_sync) {
        sync->hidden.reset();
        sync->applied = false;
    }
    // A turn still stored belongs to the view just left, and its angles mean nothing under the new
    // camera position.
    m_move.turn.reset();
    return {};
}

void Engine::stand_in_faces()
{
    // Mid grey in RGB565, the colour the later games' hosts show for a
    // panorama they cannot read.
    constexpr std::uint16_t kGrey = 0x8410;
    for (auto& face : m_world.faces)
        face.assign(warp::kWarpFaceSide * warp::kWarpFaceSide, kGrey);
    // The faces no longer come from any film. If the old bytes were kept, going back to that
    // panorama would count as already decoded and show grey.
    m_world.faces_film.clear();
}

void Engine::load_place(std::string_view name)
{
    // On failure the old world's data and name stay, and m_world_failure keeps the reason. The
    // resets at the end happen either way, so callers check afterwards that the view they want
    // exists.
    if (auto w = load_wam(m_files, name)) {
        w->apply_defnames(m_defnames);
        m_world.wam = std::move(*w);
        m_world.world_name = std::string(name);
        m_world_failure.reset();
        emit(event::WorldLoaded { std::string(name) });
    } else {
        quelvara_base::log::error(kViewsLog, "{}", message(w.error()));
        auto const& error = w.error();
        m_world_failure = event::FileFault { fmt::format("wam\\{}", name),
            error.kind == EngineErrorKind::WamMissing && error.reason.empty() ? std::string("missing or unreadable") : error.reason };
    }
    if (m_script)
        m_script->current_view.reset();
    // The hovered zone is an index into the old world's data, so it cannot outlive it. The pending
    // arrival goes too, which is why complete_move sets its own only after this call.
    m_world.hovered_zone.reset();
    m_world.entered_view.reset();
    m_move.pending_arrival.reset();
    place_sounds_reset();
}

// ---- Moves and links ----

bool Engine::start_turn(float yaw, float pitch)
{
    // Returns false when the camera needs no turn. The caller must then set move_ready itself if a
    // move is to follow. A turn left from before is dropped in that case.
    auto t = turn::Turn::new_with(m_camera, false, yaw, pitch, m_move.zoom.current, m_move.zoom.target);
    if (t.active) {
        m_move.turn = t;
        return true;
    }
    m_move.turn.reset();
    return false;
}

std::pair<float, float> Engine::aim_at(Zone const& zone) const
{
    // The result is a yaw and a pitch. It depends on the camera's fpu setting as well as on the
    // points of the zone.
    std::vector<camera::Vec3> points;
    points.reserve(zone.points.size());
    for (auto const& p : zone.points)
        points.push_back({ p.x, p.y, p.z });
    return camera::zone_aim(m_camera.fpu, points);
}

void Engine::cancel_move_toward(Zone const& zone)
{
    // The view still turns toward the zone, but with no arrival stored. The result of start_turn
    // is ignored because no move has to be made ready.
    m_move.pending_arrival.reset();
    auto aim = aim_at(zone);
    (void)start_turn(aim.first, aim.second);
}

void Engine::move_setup(Zone const& zone)
{
    // The zone's id is the target unless the script has set NextVue. That request is used up at
    // once, so it serves one move only. If the script named no known view, the player turns toward
    // the zone and stays.
    auto target = zone.id;
    if (m_script && m_script->key_value(script::key::NextVue) != 0) {
        m_script->set_key(script::key::NextVue, 0);
        if (!m_script->next_view_known) {
            cancel_move_toward(zone);
            return;
        }
        target = m_script->next_view;
    }
    auto const* arrival = m_world.wam.view(target);
    if (!arrival) {
        cancel_move_toward(zone);
        return;
    }
    m_move.pending_arrival = static_cast<std::uint32_t>(arrival->number);
    // All destination records for the target are gathered, not just the first. They are applied in
    // order below, so with two of them the angles of the second stand.
    std::vector<quelvara2_data::wam::Destination> collected;
    if (auto const* here = m_world.wam.view(static_cast<std::int32_t>(m_world.view)))
        for (auto const& d : here->destinations)
            if (d.view == target)
                collected.push_back(d);
    // A turn toward the zone; when none is needed the move is ready at once
    // instead of waiting for a turn that never ends.
    auto turn_to_zone = [&] {
        auto aim = aim_at(zone);
        m_move.arrival_angles = aim;
        if (!start_turn(aim.first, aim.second))
            m_move.move_ready = true;
    };
    if (collected.empty()) {
        turn_to_zone();
    } else {
        float last_yaw = 0.0f;
        for (auto const& d : collected) {
            if (d.mode != 0) {
                // In a mode other than 0 the angles are taken as written, even when they are above
                // the unset mark. The test on last_yaw after the loop deals with a turn of 999.
                m_move.arrival_angles = { d.arrive_yaw, d.arrive_pitch };
                last_yaw = d.turn_yaw;
                if (!start_turn(d.turn_yaw, d.turn_pitch))
                    m_move.move_ready = true;
            } else {
                // In mode 0 a missing angle is filled in. With turn_yaw 999 and arrive_yaw 90, the
                // player turns to the zone's aim and arrives at 90; with both at 999, the aim
                // serves for the arrival as well.
                auto angle = d.turn_yaw <= kAngleUnset ? std::pair { d.turn_yaw, d.turn_pitch } : aim_at(zone);
                m_move.arrival_angles = d.arrive_yaw <= kAngleUnset ? std::pair { d.arrive_yaw, d.arrive_pitch } : angle;
                last_yaw = angle.first;
                if (!start_turn(angle.first, angle.second))
                    m_move.move_ready = true;
            }
        }
        // A last record with a yaw of exactly 999 gave no direction, so its turn and arrival
        // angles are replaced by the zone's aim.
        if (last_yaw == 999.0f)
            turn_to_zone();
    }
    emit(event::MoveStarted { static_cast<std::uint32_t>(target), false, m_move.turn.has_value() });
}

void Engine::link_setup(std::uint32_t target)
{
    if (m_world.wam.places.empty())
        return;
    // Only the first place's links are searched, and the first that matches wins: value 0 is the
    // view left, value 1 the view reached in the other world.
    quelvara2_data::wam::Link const* link = nullptr;
    for (auto const& l : m_world.wam.places.front().links) {
        if (l.values[0] == m_world.view && l.values[1] == target) {
            link = &l;
            break;
        }
    }
    if (!link)
        return;
    // This has to be a copy: load_place below replaces the world's data, which holds the link and
    // its name.
    std::string const world = link->name;
    // Checked before any change, so a link to a world outside the table leaves the player and the
    // move state as they were.
    if (!world_number(world)) {
        quelvara_base::log::warn(kViewsLog, "{}: this world is not ported yet, the game stays here", world);
        return;
    }
    m_move.link_from_view = 0;
    quelvara2_data::wam::Destination const* dest = nullptr;
    if (auto const* here = m_world.wam.view(static_cast<std::int32_t>(m_world.view))) {
        for (auto const& d : here->destinations) {
            if (d.view == static_cast<std::int32_t>(target)) {
                dest = &d;
                break;
            }
        }
    }
    // Without a destination record there is nothing to turn to, so the world is changed here and
    // now instead of through complete_move. The arrival angles are those left in m_move, and
    // LastVue becomes 0 since no view of the new world came before.
    if (!dest) {
        load_place(world);
        if (!m_world.wam.view(static_cast<std::int32_t>(target)))
            return;
        if (m_script) {
            m_script->set_key(script::key::LastVue, 0);
            m_script->current_view = target;
            m_script->set_key(script::key::Vue, static_cast<std::int32_t>(target));
        }
        m_copies.lastvue = 0;
        if (auto r = enter_view(target, m_move.arrival_angles.first, m_move.arrival_angles.second); !r)
            quelvara_base::log::error(kViewsLog, "{}", message(r.error()));
        emit(event::MoveStarted { target, true, false });
        return;
    }
    auto const d = *dest;
    m_move.link_from_view = m_world.view;
    // The sprites are listed in the departing view's record, so they must be loaded before the
    // world is replaced. This is also why complete_move does not load them for a link. They are
    // wanted only when the target number exists in this world too.
    if (m_world.wam.view(static_cast<std::int32_t>(target)))
        load_transition_sprites(m_world.view, target);
    // Only the intent is stored here; complete_move loads the world once the turn is over.
    m_move.pending_link = std::pair { world, target };
    if (d.mode != 0) {
        m_move.arrival_angles = { d.arrive_yaw, d.arrive_pitch };
        if (!start_turn(d.turn_yaw, d.turn_pitch))
            m_move.move_ready = true;
    } else {
        std::pair<float, float> angle { d.turn_yaw, d.turn_pitch };
        if (d.turn_yaw > kAngleUnset) {
            // Without a turn angle the hovered zone gives the direction, provided it belongs to
            // the entered view and still exists. Otherwise 999 stays, and the test further down
            // makes the move ready with no turn.
            angle = { 999.0f, 999.0f };
            if (m_world.hovered_zone && m_world.entered_view && m_world.hovered_zone->first == *m_world.entered_view)
                if (auto const* v = m_world.wam.view(static_cast<std::int32_t>(*m_world.entered_view)); v && m_world.hovered_zone->second < v->zones.size())
                    angle = aim_at(v->zones[m_world.hovered_zone->second]);
        }
        m_move.arrival_angles = d.arrive_yaw <= kAngleUnset ? std::pair { d.arrive_yaw, d.arrive_pitch } : angle;
        if (angle.first >= kAngleUnset) {
            m_move.turn.reset();
            m_move.move_ready = true;
        } else if (!start_turn(angle.first, angle.second)) {
            m_move.move_ready = true;
        }
    }
    emit(event::MoveStarted { target, true, m_move.turn.has_value() });
}

// Carries out the move stored by move_setup or link_setup. The pending values are taken out with
// exchange before they are used, so a second call finds nothing to repeat and ends without a view.
void Engine::complete_move()
{
    m_move.move_ready = false;
    bool const linked = m_move.pending_link.has_value();
    if (auto link = std::exchange(m_move.pending_link, std::nullopt)) {
        load_place(link->first);
        // The number is checked in the world just loaded. If it is not there, the script fails
        // with the message and the missing arrival leads to the exit below.
        if (m_world.wam.view(static_cast<std::int32_t>(link->second))) {
            m_move.pending_arrival = link->second;
        } else {
            m_move.pending_arrival.reset();
            auto text = fmt::format("QvlWarp_continue(): load wam {} : vue {} introuvable!", link->first, link->second);
            with_script([&](Script& s, script::host::Host&) { s.fail(text); });
        }
        // Cleared so that enter_view does not take its short way out, which would leave the old
        // world's panorama on screen.
        if (m_script)
            m_script->set_key(script::key::NextWarpInvalide, 0);
    }
    auto arrival = std::exchange(m_move.pending_arrival, std::nullopt);
    if (!arrival) {
        quelvara_base::log::debug(kViewsLog, "move without a next view");
        move_end_without_view();
        return;
    }
    // A link uses the view noted by link_setup when the move was prepared; a plain move uses the
    // present one, which must be read before enter_view changes it.
    std::uint32_t const departure = linked ? m_move.link_from_view : m_world.view;
    m_copies.lastvue = static_cast<std::int32_t>(departure);
    m_copies.arriveevue = static_cast<std::int32_t>(*arrival);
    // The keys are set before enter_view, which runs the entry hooks. After a link the two records
    // of the last view differ: load_place has reset current_view, so the script's LastVue is 0,
    // while m_copies.lastvue holds the view left, for example 12.
    if (m_script) {
        m_script->set_key(script::key::LastVue, static_cast<std::int32_t>(m_script->current_view.value_or(0)));
        m_script->current_view = *arrival;
        m_script->set_key(script::key::Vue, static_cast<std::int32_t>(*arrival));
        m_script->set_key(script::key::ArriveeVue, static_cast<std::int32_t>(*arrival));
    }
    if (auto r = enter_view(*arrival, m_move.arrival_angles.first, m_move.arrival_angles.second); !r) {
        quelvara_base::log::error(kViewsLog, "{}", message(r.error()));
        return;
    }
    emit(event::Arrival { departure, *arrival });
    // For a move inside the world, the departing view's record is still in the loaded data and can
    // be read after the entry.
    if (!linked)
        load_transition_sprites(departure, *arrival);
    // The first record that leads from the departure to the arrival, in any place of the loaded
    // world, names the video. After a link the search runs in the new world's data.
    quelvara2_data::wam::Destination const* transition = nullptr;
    for (auto const& place : m_world.wam.places)
        for (auto const& v : place.views)
            if (!transition && v.number == static_cast<std::int32_t>(departure))
                for (auto const& d : v.destinations)
                    if (!transition && d.view == static_cast<std::int32_t>(*arrival))
                        transition = &d;
    bool udada = false;
    if (m_script)
        if (auto id = m_defnames.id(dn::kVariables, "UDADA"); id && *id < m_script->vars.size())
            udada = m_script->vars[*id] != 0;
    // The video is left out on a double click or when UDADA is not 0. If start_video starts none,
    // the sound step that follows a video is run from here.
    if (transition && !udada && !m_input.double_click) {
        if (!start_video(transition->name))
            place_sounds_after_video();
    }
    if (!m_input.clicked_sprite)
        empty_hand();
}

// ---- The centre ----

std::vector<CentreDraw> Engine::centre_plan(std::int32_t width, std::int32_t height) const
{
    std::vector<CentreDraw> plan;
    centre_plan_into(plan, width, height);
    return plan;
}

// Fills a vector given by the caller, so its memory can be used again from one call to the next.
// The order is back to front: hand, second hand, cursor, then the cross.
void Engine::centre_plan_into(std::vector<CentreDraw>& plan, std::int32_t width, std::int32_t height) const
{
    plan.clear();
    std::int32_t const cx = width / 2;
    std::int32_t const cy = height / 2;
    // A request for the subjects hides the hands and the cursor, but not the cross.
    if (!m_input.subject_request) {
        if (m_ui.hand.shown && m_ui.hand.frame >= 0)
            plan.push_back(CentreSprite { 1, m_ui.hand.frame, cx, cy });
        if (m_ui.second_hand.shown && m_ui.second_hand.frame >= 0)
            plan.push_back(CentreSprite { 2, m_ui.second_hand.frame, cx, cy });
        if (m_ui.cursor.shown)
            plan.push_back(CentreSprite { m_ui.cursor.bank, m_ui.cursor.frame, cx, cy });
    }
    if (m_saves.options.cross_hair) {
        // The colour is chosen by the first match: a cursor request, then the kind of the zone at
        // the centre. Kind 3, kinds below 1 and kinds from 1000 up keep this starting colour.
        std::uint32_t colour = 0xffffffffu;
        if (m_input.cursor_request != 0) {
            colour = 0xff00ff00u;
        } else if (auto c = centre_zone()) {
            auto kind = c->second->kind;
            colour = kind == 1 ? 0xff0000ffu : kind == 2 ? 0xffff0000u : (kind >= 4 && kind <= 999) ? 0xffff00ffu : 0xffffffffu;
        }
        // At 640 by 480 the two lines run from (320, 238) to (320, 242) and from (318, 240) to
        // (322, 240).
        plan.push_back(CentreLine { colour, cx, cy - 2, cx, cy + 2 });
        plan.push_back(CentreLine { colour, cx - 2, cy, cx + 2, cy });
    }
}

// Gives the zone's index and a pointer into the world's data, good only until load_place replaces
// that data. It relies on zone_under_centre naming a view and zone of the loaded world.
std::optional<std::pair<std::size_t, Zone const*>> Engine::centre_zone() const
{
    auto z = zone_under_centre();
    if (!z)
        return std::nullopt;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(z->first));
    return std::pair { z->second, &view->zones[z->second] };
}

// ---- World resources ----

void Engine::load_animations(std::int32_t view)
{
    // The old view's animations go first. The records for the new view are then gathered from all
    // entities and their files loaded in a second loop, in the same order.
    m_anims.slots.clear();
    struct Wanted {
        std::string name;
        std::int32_t kind;
        std::int32_t id;
        std::int32_t sprite;
        std::array<std::int32_t, 12> params;
        RecordRef origin;
    };
    std::vector<Wanted> wanted;
    auto const& entities = m_world.wam.entities;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        auto records = entities[e].state_records();
        for (std::size_t r = 0; r < records.size(); ++r) {
            // Word 2 of a state record is the number of the view in which it plays.
            if (static_cast<std::int32_t>(records[r].words[2]) != view)
                continue;
            // The origin is the entity with the record's index among its state records.
            // next_state_record needs exactly that pair to find the state that follows.
            Wanted w { entities[e].spw_name(records[r]), entities[e].kind, entities[e].id, 0, {}, { e, r } };
            // Only objects, kind 2, with a valid id have a sprite parameter; the others keep 0.
            if (w.kind == 2 && w.id >= 0)
                w.sprite = m_defnames.param_of(dn::kObjects, static_cast<std::size_t>(w.id));
            for (std::size_t k = 0; k < 12; ++k)
                w.params[k] = static_cast<std::int32_t>(records[r].words[k]);
            wanted.push_back(std::move(w));
        }
    }
    for (auto& w : wanted) {
        auto bytes = read_game_file(m_files, Folder::Spw, w.name);
        // The starting error stands when the file could not be read. That case and an empty file
        // are only logged; the player is told when there were bytes that proved unusable.
        std::expected<Spw, quelvara2_data::spw::Error> spw = std::unexpected(quelvara2_data::spw::Error::Truncated);
        if (bytes)
            spw = Spw::parse(*bytes);
        // A file cut short is refused whole: the place goes on without the
        // animation, and the player is told.
        if (spw)
            if (auto whole = spw->check_whole(); !whole)
                spw = std::unexpected(whole.error());
        if (!spw) {
            quelvara_base::log::warn(kViewsLog, "Can't load SPW {}", w.name);
            if (bytes && !bytes->empty()) {
                bool const wrong = spw.error() == quelvara2_data::spw::Error::WrongMagic;
                tell_unusable(m_files, Folder::Spw, w.name, bytes->size(), wrong ? quelvara_base::Trouble::NotValid : quelvara_base::Trouble::Cut,
                    std::string(quelvara2_data::spw::message(spw.error())));
            }
            continue;
        }
        m_anims_running = true;
        auto slot = spw_load(w.name, std::move(*spw), w.kind, w.id, w.sprite, w.params);
        if (!slot)
            continue;
        auto& added = m_anims.slots[*slot];
        // The slot is completed after spw_load. A record with a successor is marked as chained,
        // though the successor's own slot may not exist yet.
        added.origin = w.origin;
        added.successor = next_state_record(w.origin.first, w.origin.second);
        added.chained = added.successor.has_value();
        // The watched animation takes its frame from FRAMECHEVAL, so it does not begin at its
        // default frame on entering the view.
        if (m_anims.watched && w.id == *m_anims.watched) {
            std::int32_t frame = script_var_or_lent("FRAMECHEVAL").value_or(0);
            added.frame = frame;
        }
    }
    // Done last because a successor may have been loaded after the record that names it.
    m_anims.link_chains();
}

// Finds the state that follows a given one within the same entity. All states are unpacked in
// their original order, so the index from next_state also fits state_records. Indexes out of range
// give no successor.
std::optional<RecordRef> Engine::next_state_record(std::size_t entity, std::size_t record) const
{
    auto const& entities = m_world.wam.entities;
    if (entity >= entities.size())
        return std::nullopt;
    auto const states = entities[entity].state_records();
    if (record >= states.size())
        return std::nullopt;
    // A state: its letter in word 0, its number in word 1, and the text
    // naming the next state in words 4 to 7.
    std::vector<StateRecord> records;
    records.reserve(states.size());
    for (auto const& s : states) {
        StateRecord r { static_cast<std::uint8_t>(s.words[0] & 0xFF), static_cast<std::int32_t>(s.words[1]), {} };
        // The text is unpacked from the words, lowest byte first. Byte 5 comes from word 5,
        // shifted right by 8.
        for (std::size_t b = 0; b < 16; ++b)
            r.next[b] = static_cast<std::uint8_t>(s.words[4 + b / 4] >> (8 * (b % 4)));
        records.push_back(r);
    }
    if (auto next = next_state(records, records[record]))
        return RecordRef { entity, *next };
    return std::nullopt;
}

bool Engine::perso_hidden(std::string_view name) const
{
    auto character = m_defnames.id(dn::kCharacters, name);
    auto object = m_defnames.id(dn::kObjects, name);
    // The name should be known in exactly one of the two lists. If it is in both, the warning is
    // given and the object wins; if it is in neither, the search goes on with id 0 of kind 1.
    if (character.has_value() == object.has_value())
        quelvara_base::log::warn(kViewsLog, "Interp_is_perso_hidden(): PB avec SPF {}", name);
    std::int32_t id = 0;
    std::int32_t kind = 1;
    if (object) {
        id = static_cast<std::int32_t>(*object);
        kind = 2;
    } else if (character) {
        id = static_cast<std::int32_t>(*character);
    }
    // Only the first entry that matches decides, and a state of 0 or less means hidden. Without an
    // entry the character counts as shown.
    for (auto const& s : m_anims.show_states)
        if (s.id == id && s.kind == kind)
            return s.state <= 0;
    return false;
}

void Engine::load_transition_sprites(std::uint32_t view, std::uint32_t target)
{
    // Banks left from an earlier move are dropped with a warning, so the limit below counts this
    // move's banks alone.
    if (!m_transition_banks.empty()) {
        quelvara_base::log::warn(kViewsLog, "QvlSpr_init_spf() {} spf not cleared", m_transition_banks.size());
        m_transition_banks.clear();
    }
    auto const* v = m_world.wam.view(static_cast<std::int32_t>(view));
    if (!v)
        return;
    // The first record for the target that lists names is used; records without names are passed
    // over, even if they come earlier.
    auto d = std::find_if(v->destinations.begin(), v->destinations.end(),
        [&](auto const& x) { return x.view == static_cast<std::int32_t>(target) && !x.texts.empty(); });
    if (d == v->destinations.end())
        return;
    for (auto const& listed : d->texts) {
        if (perso_hidden(listed))
            continue;
        std::string stem;
        for (auto const& e : m_world.wam.entities)
            if (e.name == listed) {
                stem = e.code;
                break;
            }
        // For the code "ab", view 7 and target 12 this gives "ab007012.spr". A name that matches
        // no entity leaves the first part empty.
        auto file = fmt::format("{}{:03}{:03}.spr", stem, view, target);
        auto bytes = read_game_file(m_files, Folder::Spf, file);
        std::optional<SprBank> bank;
        if (bytes)
            if (auto parsed = SprBank::parse(*bytes))
                bank = std::move(*parsed);
        if (!bank) {
            quelvara_base::log::warn(kViewsLog, "{}: no transition sprite", file);
            continue;
        }
        // Tested only once a bank has loaded, so hidden characters and files that fail to load do
        // not count toward the limit. The banks already kept remain when the script fails.
        if (m_transition_banks.size() >= kMaxTransitionBanks) {
            with_script([](Script& s, script::host::Host&) { s.fail("QvlSpr_init_spf() : nb_spf>=MAX_SPF!!"); });
            return;
        }
        m_transition_banks.push_back(std::move(*bank));
    }
}

} // namespace quelvara2_engine::engine

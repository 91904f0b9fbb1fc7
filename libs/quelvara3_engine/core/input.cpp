// Input of game 3 (and of the 2004 edition): the pointer and the look moved
// by the mouse, left and right presses, and the click resolution of the
// view frame: the zone and the sprite under the view centre, sprite clicks,
// zone clicks (passages prepare a move) and the script's click scan.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/core/travel.h"

#include <cstdio>
#include <cstdlib>

namespace quelvara3_engine::core {

namespace {

namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;

constexpr double kDoubleClick = 0.2; // seconds between two presses
constexpr std::int32_t kLastActionZone = 88887;
constexpr float kAngleUnset = 998.0f; // angles above this are taken elsewhere
constexpr float kAimAtZone = 999.0f;  // a last turn angle that asks for the zone's aim
constexpr std::int32_t kPickable2004 = 1000;

// Limits a coordinate to 0..size-1. A size of zero or less counts as 1, so a view with no area
// gives 0 instead of a clamp with crossed bounds. With size 800, a pointer at 795 moved by 10
// stops at 799.
std::int32_t clamp_to(std::int64_t v, std::int64_t size)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(size, 1) - 1));
}

// Caps an unsigned view size at the largest 32-bit signed value, so that the cast stays positive
// and what clamp_to derives from it fits a std::int32_t.
std::int64_t side(std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

} // namespace

// ---- Entries the host calls ----

void Game::move_pointer(std::int32_t dx, std::int32_t dy, std::int64_t width, std::int64_t height)
{
    auto& p = m_views.pointer;
    // The sum is formed in 64 bits, so a large mouse delta cannot overflow before it is clamped.
    p.x = clamp_to(std::int64_t(p.x) + dx, width);
    p.y = clamp_to(std::int64_t(p.y) + dy, height);
}

// The mode decides what the mouse moves: the pointer alone over a menu, map or overlay, the
// pointer and the look in the view, and nothing during films and dialogues.
void Game::mouse_motion(std::int32_t dx, std::int32_t dy)
{
    switch (m_mode) {
    case Mode::Carte2004:
    case Mode::Puzzle2004:
        m_views.pointer.puzzle_dy = static_cast<float>(dy);
        // While the 2004 map picture exists the pointer keeps to its 800 x 600
        // picture, in a puzzle too; otherwise it keeps to the view.
        if (m_carte2004.surface)
            move_pointer(dx, dy, carte2004::kWidth, carte2004::kHeight);
        else
            move_pointer(dx, dy, side(m_view_w), side(m_view_h));
        return;
    case Mode::Inventory:
    case Mode::Subjects:
    case Mode::Menu:
    case Mode::Screen:
        move_pointer(dx, dy, side(m_view_w), side(m_view_h));
        return;
    case Mode::Warp:
        // The sway is fed before the turn test below, so it gets the horizontal motion even while
        // a turn runs. The 2004 edition is left out because sway_fov never ticks the sway for it.
        if (!is_2004())
            m_views.sway.mouse(m_camera.fpu, dx);
        // A running turn drives the camera itself, so neither the pointer nor the look takes the
        // mouse until it ends.
        if (m_turn_state != kNoTurn)
            return;
        move_pointer(dx, dy, side(m_view_w), side(m_view_h));
        m_look.mouse(m_camera.fpu, dx, dy);
        pick_centre();
        return;
    case Mode::Intro:
    case Mode::Video:
    case Mode::Dialog:
    case Mode::Idle:
        return;
    }
}

// Only records the press: warp_frame or screen_frame consumes m_click at the next step, and a menu
// gets its own click bit as well. A press while input is blocked leaves no trace, not even as the
// first half of a double click.
void Game::left_click(double now)
{
    auto& p = m_views.pointer;
    if (p.input_blocked)
        return;
    if (m_mode == Mode::Menu)
        m_menus.click = menu::kClickBit;
    m_click = true;
    // Each accepted press is compared with the one just before it. Presses at 10.00, 10.15 and
    // 10.30 s make both the second and the third quick, the gaps being 0.15 s.
    bool const quick = p.last_click && now - *p.last_click < kDoubleClick;
    // Game 3 drops the double click here, at the next slow press. In the 2004 edition a slow press
    // leaves it set, and end_of_view_frame or close_overlay clears it.
    if (quick)
        m_double_click = true;
    else if (!is_2004())
        m_double_click = false;
    if (m_script) {
        m_script->click_pending = true;
        // Once set, this flag stays set here: a later single press does not take back a double
        // click the script has not yet dealt with.
        m_script->click_pending_after = m_script->click_pending_after || m_double_click;
    }
    p.last_click = now;
}

// Opens the inventory from the view, or closes the overlay that is up. A press used here clears
// m_right_click again so that no later frame acts on it twice; in the other modes the flag stays
// up, and screen_frame, for one, takes it from there.
void Game::right_click()
{
    if (m_views.pointer.input_blocked)
        return;
    m_right_click = true;
    switch (m_mode) {
    case Mode::Warp:
        if (!m_run.inventory_open) {
            open_inventory();
            m_right_click = false;
        }
        return;
    case Mode::Inventory:
        if (is_2004())
            return;
        m_run.inventory_open = false;
        close_overlay();
        m_right_click = false;
        return;
    case Mode::Subjects:
        close_overlay();
        if (is_2004() && m_script) {
            m_script->set_key(key::ClicPerso, 0);
            m_script->set_key(key::Sujet, -2);
        }
        m_right_click = false;
        return;
    default:
        return;
    }
}

// Returns to the mode saved when the overlay opened. The look speeds and the pending clicks are
// dropped, so the view neither drifts on nor acts on the click that was meant for the overlay.
void Game::close_overlay()
{
    m_mode = m_previous_mode;
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    if (m_script) {
        m_script->empty_hand();
        m_script->click_pending = false;
    }
    m_click = false;
    if (is_2004())
        m_double_click = false;
    // With no previous camera time the next warp_frame counts a gap of 0. Otherwise the time spent
    // in the overlay would be made up at once, up to 0.5 s or about 12 camera steps.
    m_clock.camera.reset();
}

// ---- What lies under the view centre ----

std::optional<std::size_t> Game::pick_centre()
{
    // Cleared first, so that leaving early for want of a view cannot keep an index into another
    // view's zones.
    m_views.zone_under_centre.reset();
    auto const* view = m_view && m_wam ? m_wam->view(*m_view) : nullptr;
    if (!view)
        return std::nullopt;
    auto const ray = m_camera.ray(m_camera.cx, m_camera.cy);
    if (is_2004()) {
        // The first matching zone in the list wins where zones overlap, and those of kind 1000 or
        // more are passed over.
        for (std::size_t i = 0; i < view->zones.size(); ++i) {
            auto const& zone = view->zones[i];
            if (zone.kind < kPickable2004 && zone.contains(ray.x, ray.y, ray.z)) {
                m_views.zone_under_centre = i;
                break;
            }
        }
    } else {
        m_views.zone_under_centre = quelvara2_data::wam::pick(view->zones, ray.x, ray.y, ray.z);
    }
    return m_views.zone_under_centre;
}

// Gives the owner's id and the clickable kind of the sprite at the view centre. The kind is what
// sprite_clicks switches on.
std::optional<std::pair<std::int32_t, std::int32_t>> Game::sprite_under_centre() const
{
    auto const texel = is_2004() ? m_camera.texel_face(static_cast<std::uint32_t>(px::kCubeEdge2004), m_camera.cx, m_camera.cy)
                                 : m_camera.texel_q3(m_camera.cx, m_camera.cy);
    if (!texel)
        return std::nullopt;
    auto const hit = m_anims.slots.hit(texel->face, static_cast<std::int32_t>(texel->column), static_cast<std::int32_t>(texel->row));
    if (!hit || hit->slot >= m_anims.slots.slots().size())
        return std::nullopt;
    auto const& slot = m_anims.slots.slots()[hit->slot];
    return std::pair { slot.owner_id, slot.clickable };
}

// ---- Click resolution ----

void Game::sprite_clicks()
{
    if (!m_sprite_under_centre)
        return;
    auto const [id, kind] = *m_sprite_under_centre;
    bool const empty_handed = !m_script || m_script->key_value(key::ObjetEnMain) == 0;
    switch (kind) {
    case 1:
        if (empty_handed) {
            // A negative id or missing definitions give parameter 0. Only the low byte reaches the
            // script, so 300 would arrive as 44.
            std::int32_t const param = id < 0 || !m_defnames ? 0 : m_defnames->param_of(dn::kObjects, static_cast<std::size_t>(id));
            with_script([id, param](Script& s, host::Host& h) { s.take_object(h, id, static_cast<std::uint8_t>(param & 0xFF)); });
        }
        return;
    case 2:
        if (m_script && empty_handed && id >= 0 && id < 256 && m_script->subjects.count(static_cast<std::uint32_t>(id)) > 0) {
            world_banks();
            m_script->set_key(key::ClicPerso, id);
            // close_overlay comes back to this mode. The change to Subjects also makes warp_frame
            // skip zone_click and click_scan for the same press.
            m_previous_mode = m_mode;
            m_mode = Mode::Subjects;
            m_views.pointer.x = static_cast<std::int32_t>(side(m_view_w) / 2);
            m_views.pointer.y = static_cast<std::int32_t>(side(m_view_h) / 2);
        }
        return;
    case 5:
    case 6:
        if (!is_2004())
            return;
        [[fallthrough]];
    case 3:
    case 4:
        if (m_script)
            m_script->set_key(kind == 3 || kind == 5 ? key::ClicObjet : key::ClicPerso, id);
        return;
    default:
        return;
    }
}

// Runs after sprite_clicks on the same press. A sprite under the centre keeps the zone from
// acting: the script is only told the zone's id.
void Game::zone_click()
{
    auto const* view = m_view && m_wam ? m_wam->view(*m_view) : nullptr;
    if (!view || !m_views.zone_under_centre || *m_views.zone_under_centre >= view->zones.size())
        return;
    // A copy: the script and the hooks may load another world meanwhile.
    auto const zone = view->zones[*m_views.zone_under_centre];
    if (m_sprite_under_centre) {
        if (m_script)
            m_script->set_key(key::ClicZone, zone.id);
        return;
    }
    bool const leaving = zone.kind == 1 || zone.kind == 2;
    auto const go_on = with_script([&](Script& s, host::Host& h) { return s.departure_scan(h, leaving, zone.id); });
    // Only an explicit false from the script stops the click; an empty result lets it go on.
    if (go_on && !*go_on)
        return;
    if (zone.kind >= 3 && zone.kind <= kLastActionZone) {
        if (m_script)
            m_script->set_key(key::ClicZone, zone.id);
        zone_hook(zone.kind, zone.id, zone.name.value_or(std::string()));
    } else if (zone.kind == 1) {
        move_setup(zone);
    }
}

// Returns whether a turn was started. On false no turn is left running, so nothing in warp_frame
// will later raise m_complete_move, and a caller with a move pending has to decide that itself.
bool Game::prepare_turn(float yaw, float pitch)
{
    auto turn = quelvara2_engine::turn::Turn::new_q3(m_camera, m_zoom, yaw, pitch);
    if (turn.active) {
        m_turn = turn;
        m_turn_state = 0;
        return true;
    }
    m_turn = {};
    m_turn_state = kNoTurn;
    return false;
}

// Sets the destination, the arrival angles and the turn toward the passage. The move is completed
// by end_of_view_frame once m_complete_move is up, either when the turn ends or in this same frame
// if no turn was needed.
void Game::move_setup(quelvara2_data::wam::Zone const& zone)
{
    std::optional<std::int32_t> target = zone.id;
    if (m_script && m_script->key_value(key::NextVue) != 0) {
        // The key is cleared as it is read, so the script's replacement view serves one passage
        // only.
        m_script->set_key(key::NextVue, 0);
        target = m_script->next_view_known ? std::optional(m_script->next_view) : std::nullopt;
    }
    auto const aim = travel::zone_aim_q3(m_camera.fpu, zone.points);
    // With no view to go to, the camera still turns toward the zone, but no destination is left
    // pending.
    if (!target || !m_wam || !m_wam->view(*target)) {
        m_pending_destination.reset();
        prepare_turn(aim.first, aim.second);
        return;
    }
    m_pending_destination = *target;

    auto const* here = m_view ? m_wam->view(*m_view) : nullptr;
    bool visited = false;
    float last_yaw = 0.0f;
    if (here) {
        // The loop does not stop at a match: if several records name the same view, the last one
        // sets the arrival angles.
        for (auto const& d : here->destinations) {
            if (d.view != zone.id)
                continue;
            visited = true;
            if (d.mode != 0) {
                m_views.arrival_yaw = d.arrive_yaw;
                m_views.arrival_pitch = d.arrive_pitch;
                last_yaw = d.turn_yaw;
                // Already facing the turn's angles: with the fix the move
                // completes at the end of this frame (as sold it waits for a
                // turn that never runs, and the passage is dead to clicks).
                if (!prepare_turn(d.turn_yaw, d.turn_pitch) && m_fixes.faced_passage != 0)
                    m_complete_move = true;
                continue;
            }
            // The yaw alone tells whether a pair is unset. A turn yaw of 999 takes the zone's aim,
            // and an arrival yaw of 999 takes the angles just chosen for the turn.
            auto const angles = d.turn_yaw > kAngleUnset ? aim : std::pair { d.turn_yaw, d.turn_pitch };
            auto const arrival = d.arrive_yaw > kAngleUnset ? angles : std::pair { d.arrive_yaw, d.arrive_pitch };
            m_views.arrival_yaw = arrival.first;
            m_views.arrival_pitch = arrival.second;
            last_yaw = angles.first;
            if (!prepare_turn(angles.first, angles.second))
                m_complete_move = true;
        }
    }
    // A first passage has no record and uses the zone's aim for both turn and arrival. A record
    // with a nonzero mode and a turn yaw of 999 comes here too, and this replaces the turn and
    // arrival set in the loop.
    if (!visited || last_yaw == kAimAtZone) {
        m_views.arrival_yaw = aim.first;
        m_views.arrival_pitch = aim.second;
        // As above: a move toward a zone already aimed at completes now.
        if (!prepare_turn(aim.first, aim.second) && m_fixes.faced_passage != 0)
            m_complete_move = true;
    }
}

void Game::click_scan()
{
    if (!m_click)
        return;
    if (std::getenv("STORY_DEBUG")) {
        std::string const hit = m_sprite_under_centre ? fmt::format("Some(({}, {}))", m_sprite_under_centre->first, m_sprite_under_centre->second)
                                                       : std::string("None");
        std::string const script_click = m_script ? fmt::format("Some({})", m_script->click_pending) : std::string("None");
        std::fputs(fmt::format("click scan: hit {} script click {}\n", hit, script_click).c_str(), stderr);
    }
    bool const character = m_sprite_under_centre && m_sprite_under_centre->second == 2;
    std::int32_t const id = m_sprite_under_centre ? m_sprite_under_centre->first : 0;
    with_script([character, id](Script& s, host::Host& h) { s.click_scan(h, character, id); });
    // The press and its sprite are spent together. warp_frame looks for a sprite only when none is
    // held, so one left here would answer for the next click.
    m_click = false;
    m_sprite_under_centre.reset();
}

// ---- The sway's field of view for the frame step ----

float Game::sway_fov(bool move_camera)
{
    if (!m_sway_on || is_2004())
        return sway::kStillFov;
    // Called once for each camera step of the frame loop outside a turn, at 25 steps a second, so
    // the sway's pace does not depend on the frame rate.
    float const degrees = m_views.sway.tick(m_camera, m_camera.fpu, move_camera);
    return sway::fov_radians(m_camera.fpu, degrees);
}

} // namespace quelvara3_engine::core

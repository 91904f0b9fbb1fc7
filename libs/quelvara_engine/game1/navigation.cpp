// Navigation in a place: the stay in the view (input, pointer, mouse look,
// view keys, timer scans, drawing) until a click or a flow change ends it,
// what lies under the pointer, and the view keys and cursor it drives.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::engine {

namespace {

// Runs the interactive stay in one place of a 640x480 panorama view. Each pass of handle_warp
// gathers input and mouse motion, finds the zone and character under the pointer, lets clicks, the
// inventory bar, the menu and the script hooks act, then turns the view and draws it. The pointer
// cache in m_view, the story variables and the queued view-key steps are the state these methods
// share. Whatever runs in between may unlock or move the pointer, so the loop refreshes and locks
// it again before it goes on. The result is the clicked zone, or kLeftWithoutClick.
constexpr char kNavigationLog[] = "quelvara_engine::navigation";

// The zone rows of a world file count from the other end of the panorama.
constexpr std::int32_t kZoneRowBase = 767;

// Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic, where it wraps:
// 2147483647 + 1 gives -2147483648.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

// ---------------------------------------------------------------- view keys and cursor

look::Angles Engine::stored_view() const { return look::apply_steps({ m_view.warp.yaw, m_view.warp.pitch }, m_view.view_key_steps); }

// Commits the queued steps for good: the turned angles go both to the warp and to the
// view_yaw/view_pitch copy, which must stay equal, and the warp is marked dirty.
void Engine::apply_view_keys()
{
    if (m_view.view_key_steps.empty())
        return;
    auto a = stored_view();
    m_view.warp.yaw = a.yaw;
    m_view.warp.pitch = a.pitch;
    m_view.view_yaw = a.yaw;
    m_view.view_pitch = a.pitch;
    m_view.warp.dirty = true;
    // Swapping with an empty vector also gives up the queue's memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(m_view.view_key_steps);
}

// Applies the queued steps to the caller's angles instead of the stored ones and leaves the warp
// as it is. The queue is emptied so that the same steps cannot turn a view twice.
look::Angles Engine::take_view_keys_over(look::Angles angles)
{
    auto a = look::apply_steps(angles, m_view.view_key_steps);
    m_view.view_key_steps.clear();
    return a;
}

cursor::CursorTargets Engine::cursor_targets()
{
    auto [zone, character] = pointer_targets();
    return { static_cast<std::int32_t>(zone), static_cast<std::int32_t>(character), std::max(m_story.vars.get("objetenmain"), 0),
        m_game->build().cursor_rule_537_538 };
}

// Steps the warp cursor's animation and drops the sprite the step returns. Returns false, with the
// animation untouched, while a script, a puzzle, the bow, a game over, the open bar or a menu
// request not yet seen is in charge.
bool Engine::still_frame_cursor_step()
{
    if (m_story.script_running || m_flow.puzzle_running || m_media.bow_mode || m_story.vars.get("gameover") != 0 || m_bar.bar_open
        || (m_ui.menu_request && !m_ui.menu_request_seen))
        return false;
    cursor::warp_cursor_step(m_navigation.cursor, cursor_targets());
    return true;
}

// ---------------------------------------------------------------- what lies under the pointer

std::pair<std::uint32_t, std::uint32_t> Engine::pointer_targets()
{
    auto const& where = m_location;
    // The place index is checked against the loaded world here because the zone loop below indexes
    // the places with it directly.
    if (!where.number || !m_place_view.loaded() || !m_has_world || !where.index || *where.index >= m_world.wam.places.size())
        return { 0, 0 };
    if (m_view.pointer.current.x < 0 || m_view.pointer.current.y < 0)
        return { 0, 0 };
    auto point = m_view.warp.map_screen_point(static_cast<std::uint32_t>(m_view.pointer.current.x), static_cast<std::uint32_t>(m_view.pointer.current.y));
    if (!point)
        return { 0, 0 };
    auto const column = static_cast<std::int16_t>(point->column);
    // Turns the row round to the zones' direction: panorama row 700 becomes 67, row 767 becomes 0.
    auto const r = static_cast<std::int16_t>(kZoneRowBase - point->row);

    auto character = quelvara_data::sprite_list::npc_hit_test(m_world.wam.npcs, m_place_view.click_rects(), m_world.place_sprites,
        static_cast<std::int16_t>(*where.number), column, r);

    std::uint32_t zone = 0;
    for (auto const& z : m_world.wam.places[*where.index].zones) {
        // Both edges belong to the zone: x 100 with width 50 takes columns 100 to 150. The
        // unsigned casts keep a negative column out of such a zone: -5 passes the left test as
        // 65531, but as a 32-bit value it is far beyond 150.
        bool const inside = z.x <= static_cast<std::uint16_t>(column) && z.y <= static_cast<std::uint16_t>(r)
            && static_cast<std::uint32_t>(std::int32_t(column))
                <= static_cast<std::uint32_t>(std::int32_t(static_cast<std::int16_t>(z.x)) + z.width)
            && static_cast<std::uint32_t>(std::int32_t(r))
                <= static_cast<std::uint32_t>(std::int32_t(static_cast<std::int16_t>(z.y)) + z.height);
        // Where zones overlap the highest id wins, whatever their order in the file: 12 and 30
        // give 30. Zone 0 therefore reads the same as no zone.
        if (inside)
            zone = std::max<std::uint32_t>(zone, z.id);
    }
    return { zone, static_cast<std::uint32_t>(std::max(character, 0)) };
}

// Empties the event queue, so several presses in one frame count as one. F9 acts right here, while
// the other keys and buttons are only reported for handle_warp to weigh.
navigation::FrameInput Engine::poll_frame_input()
{
    navigation::FrameInput in;
    while (auto event = m_sys->poll_event_paired()) {
        auto const& input = event->first;
        switch (input.tag) {
        case sys::Input::Tag::Press:
            // Only the lowest bit of the button number counts: even numbers are left, odd ones
            // right.
            if ((input.button & 1) == 0)
                in.left = true;
            else
                in.right = true;
            break;
        case sys::Input::Tag::KeyDown:
            if (input.key == sys::Key::of(sys::Key::Tag::Escape))
                in.escape = true;
            else if (input.key == sys::Key::function(9))
                m_navigation.debug_overlay = !m_navigation.debug_overlay;
            break;
        default:
            break;
        }
    }
    return in;
}

// Hands the pointer back to the system at the stored position, moved by the motion not yet applied
// to the view, and asks for the visible cursor to be warped there.
void Engine::leave_warp_mouse(std::int32_t mx, std::int32_t my)
{
    look::PointXY p { m_view.pointer.stored.x, m_view.pointer.stored.y };
    if (mx != 0 || my != 0)
        p = look::moved_in_frame(p, mx, my);
    m_sys->pointer_x = p.x;
    m_sys->pointer_y = p.y;
    m_sys->cursor_warp = std::pair { p.x, p.y };
    m_view.pointer.last_seen = m_view.pointer.stored;
}

bool Engine::game_over_left_set() const
{
    return m_flow.state == kGameOver && !m_sys->stop && !game_over_cleared_at_once();
}

// ---------------------------------------------------------------- the stay in the view

Task<std::uint32_t> Engine::handle_warp(hooks::ScriptHooks& hooks)
{
    using navigation::kLeftWithoutClick;
    auto& sys = *m_sys;
    auto& nav = m_navigation;

    auto refresh_pointer = [&] { m_view.pointer.refresh(sys_pointer(), sys.pointer_locked); };
    // Must follow anything that released the pointer. Clearing the motion keeps travel made
    // elsewhere from turning the view, and kCursorStepNow makes the next overlay pass choose a
    // fresh cursor sprite.
    auto lock_pointer = [&] {
        sys.pointer_locked = true;
        sys.motion_x = sys.motion_y = 0;
        sys.pointer_x = m_view.pointer.stored.x;
        sys.pointer_y = m_view.pointer.stored.y;
        sys.cursor_warp = std::pair { m_view.pointer.stored.x, m_view.pointer.stored.y };
        m_view.pointer.last_seen = m_view.pointer.stored;
        nav.cursor_sprite = navigation::kCursorStepNow;
    };
    // With current and origin both at the screen's middle the look offset is zero, so the next
    // motion is measured from there.
    auto recentre = [&] { m_view.pointer.current = m_view.pointer.stored = m_view.pointer.look_origin = Point { 320, 240 }; };

    std::uint32_t action = 0;
    bool leave = false;
    m_flow.restart_guard = navigation::RestartGuard::None;
    refresh_pointer();
    m_bar.bar_open = false;
    m_ui.right_press_latch = false;
    sys.double_click().fired = false;
    sys.double_click().film_skip = false;
    m_view.pointer.last_seen = sys_pointer();
    sys.pointer_locked = true;
    sys.motion_x = sys.motion_y = 0;
    m_view.pointer.look_origin = m_view.pointer.current;
    nav.cursor_sprite = navigation::kCursorStepNow;
    nav.bow_frame = 0;

    // The place's sound files are made ready and its ambient sounds start.
    if (m_has_world && m_location.index && *m_location.index < m_world.wam.places.size())
        co_await ambient_enter_place();

    // The first pass reads no events, moves neither bow nor pointer, and only draws the view. It
    // is set again after a talk with a character so that the view starts over the same way.
    bool first = true;
    bool clicked = false;
    std::int32_t sum_x = 0;
    std::int32_t sum_y = 0;
    // Kept from pass to pass: the bow test below uses the angle of the view last computed, as this
    // pass's view step comes later.
    std::int32_t anglewarpy = m_story.vars.get("anglewarpy");

    while (!clicked && !leave) {
        // Input.
        sys.lock_anchor_x = m_view.pointer.stored.x;
        sys.lock_anchor_y = m_view.pointer.stored.y;
        navigation::FrameInput in;
        if (!first)
            in = poll_frame_input();
        sys.double_click().fired = false;
        sys.double_click().film_skip = false;
        sum_x = wrapping_add(sum_x, sys.motion_x);
        sum_y = wrapping_add(sum_y, sys.motion_y);
        sys.motion_x = sys.motion_y = 0;
        bool click = in.left && !m_media.bow_mode;
        if (!first) {
            bool const shoot = m_media.bow_mode && in.left && anglewarpy < navigation::kBowMaxDegrees;
            // A shot sets tirfleche, and each later pass moves the bow on by one frame while it is
            // set. From frame 0 the shot takes 15 passes: 14 of them reach frame 14, and the next
            // wraps to 0 and clears tirfleche. A further press during the shot does not restart
            // it.
            if (shoot || m_story.vars.get("tirfleche") != 0) {
                bool const wraps = nav.bow_frame == navigation::kBowLastFrame;
                nav.bow_frame = wraps ? 0 : static_cast<std::uint8_t>(nav.bow_frame + 1);
                if (wraps)
                    m_story.vars.set("tirfleche", 0);
                else if (shoot)
                    m_story.vars.set("tirfleche", 1);
            } else {
                m_story.vars.set("tirfleche", 0);
            }
        }
        if (click && m_bar.bar_open)
            click = false;

        // Targets.
        auto [zone, character] = pointer_targets();

        // A click on a character.
        if (click && character >= navigation::kFirstCharacter) {
            sys.pointer_locked = false;
            leave_warp_mouse(sum_x, sum_y);
            sum_x = sum_y = 0;
            m_story.vars.set("cliczone", static_cast<std::int32_t>(zone));
            bool puzzle_ran = false;
            bool skip = false;
            if (navigation::is_puzzle_zone(zone)) {
                puzzle_ran = co_await hooks.puzzle_zone(*this, static_cast<std::int32_t>(zone - navigation::kFirstPuzzleZone));
                skip = puzzle_ran && (stop_or_exit() || m_story.vars.get("gameover") != 0 || m_story.vars.get("exit") != 0);
            }
            if (!skip) {
                nav.cursor.busy = true;
                co_await hooks.npc_click(*this, static_cast<std::int32_t>(character));
            }
            m_story.vars.set("cliczone", 0);
            refresh_pointer();
            // The stay goes on only when nothing changed the flow. After a puzzle, or with an
            // arrival requested, the view is left even though the character was handled.
            if (!stop_or_exit() && !m_location.arrival_request && !puzzle_ran) {
                lock_pointer();
                sum_x = sum_y = 0;
                m_view.pointer.look_origin = m_view.pointer.current;
                nav.bow_frame = 0;
                first = true;
                continue;
            }
            action = kLeftWithoutClick;
            leave = true;
        }

        // Leaving checks.
        clicked = click;
        if (stop_or_exit()) {
            action = kLeftWithoutClick;
            leave = true;
        }
        // The loop ends before the frame's usual sound work, so that is done here. The action is 0
        // when the click hit no zone.
        if (click && !leave) {
            co_await poll_new_sound();
            ambient_frame();
            action = zone;
            break;
        }

        // Upkeep before the view step.
        update_con_clocks();
        // On a pass with a left press the motion stays in the sums, so the click keeps the
        // position it was tested at; the next pass or leave_warp_mouse applies it.
        if (!in.left && !first) {
            auto p = look::moved_in_frame({ m_view.pointer.stored.x, m_view.pointer.stored.y }, sum_x, sum_y);
            if (sum_x != 0 || sum_y != 0)
                m_view.pointer.current = m_view.pointer.stored = Point { p.x, p.y };
            sum_x = sum_y = 0;
        }
        // A right press flips a pending request for the bar, unless a left press came in the same
        // pass. The request is cleared before the bar runs.
        bool bar = m_bar.bar_open;
        if (in.right && !in.left)
            bar = !bar;
        m_bar.bar_open = false;
        m_ui.right_press_latch = false;
        bool bar_ran = false;
        if (bar && !leave) {
            bar::BarRun const run = co_await bar::run_bar_request(*this, hooks);
            bar_ran = run.bar;
            if (bar_ran) {
                if (!stop_or_exit() && !(run.guest && m_location.arrival_request)) {
                    sum_x = sum_y = 0;
                    recentre();
                    lock_pointer();
                    update_con_clocks();
                } else {
                    if (game_over_left_set()) {
                        recentre();
                        m_flow.restart_guard = navigation::RestartGuard::AfterGameOver;
                    }
                    action = kLeftWithoutClick;
                    leave = true;
                }
            }
        }
        // Escape opens the menu only with empty hands, without the bow, and when the bar did not
        // just run.
        if (!bar_ran && !leave && in.escape && !m_media.bow_mode && m_story.vars.get("objetenmain") == 0) {
            // The pointer's travel over the menu pointed at its buttons: the
            // view takes back the pointer it had, so that neither the game
            // shown again nor the view a load leaves turns toward where the
            // menu's pointer last stood.
            PointerCache const before_menu = m_view.pointer;
            co_await in_game_menu(hooks);
            m_view.pointer = before_menu;
            m_view.pointer.last_seen = sys_pointer();
            if (stop_or_exit()) {
                action = kLeftWithoutClick;
                leave = true;
            } else {
                lock_pointer();
            }
        }

        // View and script step.
        bool const left_before = leave;
        if (!first)
            poll_view_keys_with(in.left, sys.enhancements.arrow_keys);
        // The queued key steps are folded into the angles first and then dropped, since set_view
        // below stores the result.
        look::Angles view = stored_view();
        m_view.view_key_steps.clear();
        // The mouse look is driven by the pointer's distance from look_origin: a pointer at
        // 330,240 with its origin at 320,240 gives 10,0.
        auto step = look::warp_look_frame(nav.velocity, view.yaw, view.pitch, m_view.pointer.current.x - m_view.pointer.look_origin.x,
            m_view.pointer.current.y - m_view.pointer.look_origin.y, m_settings.orvi3d_mode2, nav.last_view.yaw, nav.last_view.pitch, m_view.warp.pi,
            m_view.warp.two_pi, 0.9 * static_cast<double>(m_view.warp.pitch_limit));
        nav.horizontal_degrees = step.horizontal_degrees;
        nav.vertical_degrees = step.vertical_degrees;
        m_story.vars.set("anglewarpx", step.horizontal_degrees);
        m_story.vars.set("anglewarpy", step.vertical_degrees);
        anglewarpy = step.vertical_degrees;
        set_view(view.yaw, view.pitch);
        // While the view stands still the pointer may stay off centre and becomes the new origin.
        // Once the view moves, pointer and origin go back to the middle, so that one motion is not
        // counted again.
        if (step.raw_yaw == nav.last_view.yaw && step.raw_pitch == nav.last_view.pitch)
            m_view.pointer.look_origin = m_view.pointer.current;
        else
            recentre();
        nav.last_view = view;

        if (!leave) {
            bool ran = co_await hooks.warp_frame(*this);
            if (ran) {
                // The hook ran something that may have used the pointer, so it is read afresh
                // before the view locks it again or is left.
                refresh_pointer();
                if (stop_or_exit()) {
                    if (game_over_left_set())
                        m_flow.restart_guard = navigation::RestartGuard::AfterGameOver;
                    action = kLeftWithoutClick;
                    leave = true;
                } else {
                    lock_pointer();
                }
            }
        }
        if (!leave && m_story.vars.get("exit") != 0) {
            if (!game_over_cleared_at_once() && !sys.stop)
                m_flow.restart_guard = navigation::RestartGuard::AfterGameOver;
            action = kLeftWithoutClick;
            leave = true;
        }
        if (leave && !left_before)
            break;
        if (!leave)
            animate_sprites();

        // Drawing and the end of the frame. The rows drawn are told to the
        // frame's end, which then compares only them, and the next frame
        // puts back only what differs from the kept view.
        sys::FrameRows drawn = render_warp_view();
        sys::FrameRows const overlays = draw_warp_overlays();
        drawn.add(overlays);
        // The debug lines darken rows that are not in `drawn`, so with them on the frame's end
        // must not rely on the row list.
        bool const rows_known = !nav.debug_overlay && !m_views_drawn_whole;
        if (nav.debug_overlay)
            draw_debug_overlay();
        auto const drawn_at = sys.frame_count;
        co_await poll_new_sound();
        ambient_frame();
        if (leave)
            break;
        // Waiting for the new sound may let frames pass, and then the noted rows no longer
        // describe the current frame. The record left for the next pass names the frame it holds
        // for: drawn in frame 500, it is for 501.
        if (rows_known && sys.frame_count == drawn_at) {
            sys.note_changed_rows(drawn);
            m_warp_left = WarpFrameLeft { sys.frame_count + 1, m_view_serial, overlays };
        }
        co_await sys.next_frame();
        nav.last_view_frame = sys.frame_count;
        first = false;
    }

    // What comes next may draw anything before its frame ends.
    m_warp_left.reset();
    sys.pointer_locked = false;
    leave_warp_mouse(sum_x, sum_y);
    quelvara_base::log::debug(kNavigationLog, "handle_warp: action {}", action);
    co_return action;
}

} // namespace quelvara_engine::engine

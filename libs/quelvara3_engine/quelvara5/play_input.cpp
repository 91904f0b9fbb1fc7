// Game 5's play loop: keys, buttons and the pointer, free look, what lies
// under the crosshair, and the play cursor after the game manager's step.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace {

// Turns keys, buttons and pointer moves into changes of the play state, and settles after the
// game's step what the crosshair shows. Presses are counted or acted on at once, depending on the
// buttons held and the game's state. Pointer moves reach the stage and the menus together, or are
// put aside while a character turns to the player. cursor_after_step runs pick, which tries zones
// before sprites, and hands the result to the play cursor. Stage borrows are kept short and end
// before the game or its scripts are called.
constexpr std::string_view kPlayInputLog = "quelvara3_engine::quelvara5_play";
constexpr std::string_view kDetailed = "datas/sprites2d/objects_detailed/";
// The cursor kind of a zone's script type 1, 2 and 3.
constexpr std::uint8_t kZoneCursor[3] = { 0, 2, 1 };
// The subject menu waits for the character to face the player.
constexpr std::uint8_t kSubjectFacing = 1;

// A name from the scripts used as one file name: no folders, no way up.
bool plain_file_name(std::string_view name)
{
    // ".." is refused anywhere in the name, so "a..b" fails as well as "../a"; ":" stops a drive
    // prefix such as "c:a".
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos
        && name.find("..") == std::string_view::npos && name.find(':') == std::string_view::npos;
}

} // namespace

std::array<std::int32_t, 2> clamp_pointer(std::int64_t x, std::int64_t y)
{
    // The 64-bit parameters let a caller add two 32-bit values without overflow: 2147483647 + 10
    // arrives whole and becomes 1024. After the clamp the narrowing loses nothing.
    return { std::int32_t(std::clamp<std::int64_t>(x, 0, kPictureWidth)),
        std::int32_t(std::clamp<std::int64_t>(y, 0, kPictureHeight)) };
}

// ---------------------------------------------------------------------------
// Keys and buttons

void Play::space()
{
    auto s = m_impl->stage();
    if (s->dialog())
        s->dialog_skip();
    else if (s->film().film)
        s->end_film();
}

void Play::escape()
{
    Impl& p = *m_impl;
    if (p.film_playing()) {
        p.stage()->end_film();
        return;
    }
    if (!p.idle_in_play())
        return;
    // The page is requested before the menu opens, because menu_frame closes a menu state that has
    // no page open and none asked for.
    p.menus->request(quelvara5_menu::kMain);
    p.game->open_menu();
}

void Play::Impl::count_press()
{
    // Three presses, one of them with the right button down, give presses 3 and plain_presses 2.
    // menu_frame takes such a difference as a click that may close the inventory.
    ++presses;
    if (!right_held)
        ++plain_presses;
}

void Play::left_press() { m_impl->count_press(); }

void Play::set_buttons(bool left_held, bool right_held)
{
    m_impl->left_held = left_held;
    m_impl->right_held = right_held;
}

void Play::wheel_moved() { m_impl->wheel = true; }

void Play::add_motion(float dx, float dy)
{
    m_impl->motion[0] += dx;
    m_impl->motion[1] += dy;
}

void Play::other_press()
{
    if (m_impl->left_held)
        m_impl->count_press();
    else if (m_impl->right_held)
        m_impl->right_press();
}

void Play::right_press() { m_impl->right_press(); }

void Play::Impl::right_press()
{
    if (left_held) {
        count_press();
        return;
    }
    if (busy())
        return;
    bool const inventory_open = stage()->inventory().has_value();
    if (game->state() != kStateMenu || !inventory_open) {
        right_click();
        return;
    }
    // Set when right_click opens the inventory and cleared by the first menu_frame that handles
    // it, so no right press acts on the slots before then.
    if (inventory_guard)
        return;
    std::optional<std::string> item;
    {
        auto s = stage();
        InventoryHit const hit = s->inventory_hit();
        if (hit.kind == InventoryHit::Nothing) {
            s->inventory()->outside_click = true;
            return;
        }
        if (hit.kind != InventoryHit::Slot)
            return;
        auto const& names = s->inventory()->names;
        if (hit.value < names.size())
            item = names[hit.value];
    }
    if (!item)
        return;
    std::string const name = quelvara_base::utf8_lossy(*item);
    if (!plain_file_name(name) || !source->size(fmt::format("{}{}.spr", kDetailed, name)))
        return;
    // The inventory closes through outside_click below. As requests are then pending, menu_frame
    // does not report the menu as closed, and the kInventory request lets the inventory be built
    // again.
    menus->set_examine_item(*item);
    menus->request(quelvara5_menu::kExamine);
    menus->request(quelvara5_menu::kInventory);
    stage()->inventory()->outside_click = true;
}

void Play::Impl::right_click()
{
    if (game->state() != kStatePlaying || busy() || left_held)
        return;
    auto held = game->script().handled_item();
    if (!held) {
        quelvara_base::log::warn(kPlayInputLog, "{}", quelvara_base::utf8_lossy(held.error()));
        return;
    }
    // An object in hand takes the press. The inventory opens only with an empty hand, which is why
    // inventory_open gets an empty name below.
    if (!held->empty()) {
        (void)game->run_arrange_handled_object();
        return;
    }
    presses = 0;
    plain_presses = 0;
    inventory_guard = true;
    auto [count, items] = game->script().inventory();
    game->open_menu();
    stage()->inventory_open(count, items, "");
    cursor_to_stage_mouse();
    inventory_hand_name();
}

// ---------------------------------------------------------------------------
// The pointer

void Play::mouse_at(std::int32_t x, std::int32_t y) { m_impl->mouse_at(x, y); }
void Play::mouse_by(std::int32_t dx, std::int32_t dy) { m_impl->mouse_by(dx, dy); }

void Play::Impl::mouse_at(std::int32_t x, std::int32_t y)
{
    auto const clamped = clamp_pointer(x, y);
    auto s = stage();
    auto const& subject = s->subject_menu();
    if (subject && subject->state == kSubjectFacing) {
        // The move is put aside, so the stage and the menus keep their pointer; menu_frame or the
        // next mouse_by picks it up once the character has turned.
        held_pointer_active = 1;
        held_pointer = clamped;
        return;
    }
    held_pointer_active = 0;
    // The stage gets the position as given and the menus the clamped one, so cursor_to_stage_mouse
    // has to clamp what it reads back.
    s->pointer() = { x, y };
    menus->set_cursor(clamped[0], clamped[1]);
}

void Play::Impl::mouse_by(std::int32_t dx, std::int32_t dy)
{
    auto s = stage();
    auto const& subject = s->subject_menu();
    std::array<std::int32_t, 2> base = held_pointer;
    // The menus' cursor has not followed a held position, so moves add to the held one: 600 and dx
    // 10 give 610. The first move after the facing state still starts there, then clears the flag.
    if (!(subject && held_pointer_active == 1)) {
        auto const [cx, cy] = menus->cursor();
        base = { cx, cy };
    }
    // Sums in 64 bits: the clamp makes them the saturated sums' result.
    auto const moved = clamp_pointer(std::int64_t(base[0]) + dx, std::int64_t(base[1]) + dy);
    if (subject && subject->state == kSubjectFacing) {
        held_pointer_active = 1;
        held_pointer = moved;
        return;
    }
    held_pointer_active = 0;
    s->pointer() = moved;
    menus->set_cursor(moved[0], moved[1]);
}

void Play::Impl::cursor_to_stage_mouse()
{
    auto const [x, y] = stage()->pointer();
    auto const clamped = clamp_pointer(x, y);
    menus->set_cursor(clamped[0], clamped[1]);
}

// ---------------------------------------------------------------------------
// Free look

void Play::Impl::free_look(double dt, float mx, float my)
{
    auto s = stage();
    auto& c = s->camera_state();
    if (c.moving_type != 0)
        return;
    c.decel_time = 0;
    float const t = static_cast<float>(dt);
    float const yaw = -(t * mx) * 0.3f;
    float const pitch = s->options().invert_mouse ? (my * t) * 0.3f : -(my * t) * 0.3f;
    auto turn = [](float change, float& speed) {
        // Turning against the current speed also takes off a third of it, so the view reverses
        // sooner: speed -3 and change 0.5 make the change 1.5 and the speed -1.5.
        if ((change > 0.0f && speed < 0.0f) || (change < 0.0f && speed > 0.0f))
            change += speed * -0.33333334f;
        speed += change;
        float const size = std::fabs(speed);
        // Limits the size to 6 and keeps the sign: -8 * (6 / 8) = -6.
        if (size > 6.0f)
            speed = speed * (6.0f / size);
    };
    turn(yaw, c.speed_y);
    turn(pitch, c.speed_x);
}

// ---------------------------------------------------------------------------
// Picking

void Play::Impl::pick()
{
    // Copied out of the stage, because game->zone is called below after the borrow has ended.
    std::vector<quelvara2_data::wam::Zone> zones;
    quelvara2_engine::camera::Vec3 ray;
    {
        auto s = stage();
        auto const camera = s->camera();
        ray = camera.ray(camera.cx, camera.cy);
        if (auto const* view = s->view())
            zones = view->zones;
    }
    std::optional<std::size_t> hit;
    // The first zone that qualifies wins, so list order decides between overlapping ones. An
    // unnamed zone counts at once, a named one only if the second value of the game's answer is
    // true.
    for (std::size_t i = 0; i < zones.size() && !hit; ++i) {
        auto const& zone = zones[i];
        if (zone.id > 999 || !zone.contains(ray.x, ray.y, ray.z))
            continue;
        if (!zone.name) {
            hit = i;
        } else if (auto answer = game->zone(*zone.name); answer && answer->second) {
            hit = i;
        }
    }
    stage()->camera_state().hovered_zone.reset();
    if (!hit) {
        auto const [found, kind] = pick_sprite();
        cursor_shown = found;
        cursor_kind = kind;
        return;
    }
    auto const& zone = zones[*hit];
    if (zone.name) {
        // Type 2 gives kZoneCursor[1] = 2, the "cursor_object" bank. A type outside 1 to 3 leaves
        // the cursor values of the last pick.
        if (auto answer = game->zone(*zone.name); answer && answer->first >= 1 && answer->first <= 3) {
            cursor_shown = true;
            cursor_kind = kZoneCursor[answer->first - 1];
        }
    } else {
        cursor_shown = true;
        cursor_kind = 0;
    }
    std::vector<Vec3> outline;
    outline.reserve(zone.points.size());
    for (auto const& point : zone.points)
        outline.push_back(Vec3 { point.x, point.y, point.z });
    stage()->camera_state().hovered_zone = std::move(outline);
    hover = HoverZone { zone.name.value_or(std::string()), zone.id };
}

std::pair<bool, std::uint32_t> Play::Impl::pick_sprite()
{
    std::optional<std::pair<std::string, std::string>> sprite;
    std::int32_t view = 0;
    {
        auto s = stage();
        sprite = s->sprite_at_centre();
        if (auto const* v = s->view())
            view = v->view;
    }
    // Reset before the early returns, so a missing or unclickable sprite leaves no earlier hover
    // behind.
    hover.reset();
    if (!sprite)
        return { false, 0 };
    auto const [clickable, kind] = game->sprite_cursor(sprite->first, view);
    if (!clickable)
        return { false, kind };
    hover = HoverSprite { sprite->first, sprite->second };
    return { true, kind };
}

// ---------------------------------------------------------------------------
// The cursor after the manager's step

void Play::Impl::cursor_after_step(double dt)
{
    if (game->state() != kStatePlaying) {
        if (cursor.visible)
            cursor.hide();
        return;
    }
    bool const is_busy = busy();
    if (!is_busy)
        pick();
    cursor.visible = true;
    if (!is_busy)
        cursor.set_kind(cursor_shown ? std::int32_t(cursor_kind) : kCursorAim);
    bool const look_wait = stage()->camera_state().look_wait;
    // look_wait keeps the hand and the animation going although the game is busy. A script error
    // leaves the name empty, which means no object in hand.
    if (!is_busy || look_wait) {
        auto held = game->script().handled_item();
        std::string name;
        if (held)
            name = std::move(*held);
        else
            quelvara_base::log::warn(kPlayInputLog, "{}", quelvara_base::utf8_lossy(held.error()));
        cursor.hold(*source, name);
        cursor.animate(dt);
    }
    bool const media = film_playing() || dialog_running();
    auto const& transitions = game->transitions();
    // Without transitions, quiet means that nothing runs or look_wait is set. Otherwise only the
    // last transition counts, and ZoomAndFade alone stops the queries below; the follower flags
    // then keep their values.
    bool const quiet = transitions.empty() ? (game->runs().empty() || look_wait)
                                           : transitions.back().fx != quelvara5_script::engine::Fx::ZoomAndFade;
    if (!cursor.visible || media || !quiet)
        return;
    for (std::size_t i = 0; i < PlayCursor::kFollowerNames.size(); ++i) {
        auto answer = game->script().one_shot("return Qvl_Hero_HasFollower",
            std::vector<quelvara5_script::engine::Value> { quelvara5_script::engine::Value::str(std::string(PlayCursor::kFollowerNames[i])) }, 1);
        if (!answer) {
            quelvara_base::log::warn(kPlayInputLog, "{}", quelvara_base::utf8_lossy(answer.error()));
            cursor.followers[i] = true;
            continue;
        }
        bool truthy = false;
        if (!answer->empty()) {
            auto const& v = answer->front();
            // Only nil and false mean no: the number 0 counts as yes, an answer without values as
            // no.
            truthy = !(v.kind == quelvara5_script::engine::Value::Kind::Nil
                || (v.kind == quelvara5_script::engine::Value::Kind::Bool && !v.boolean));
        }
        cursor.followers[i] = truthy;
    }
}

} // namespace quelvara3_engine::quelvara5_play

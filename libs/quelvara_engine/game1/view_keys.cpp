// View-key steps, the view pointer, mouse look, the warp cursor's animation
// and the transition turn.
#include "quelvara_engine/game1/view_keys.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara_engine::look {

namespace {

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps back to the 32-bit range.
std::int32_t saturating_add(std::int32_t a, std::int32_t b)
{
    std::int64_t s = std::int64_t(a) + b;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t whole_degrees(float angle, float pi)
{
    float degrees = static_cast<float>(static_cast<double>(angle) / static_cast<double>(pi) * 180.0);
    return quelvara_base::to_i32(degrees);
}

} // namespace

// Each step is added in double and rounded back to float before the next, so summing the steps
// first could give a slightly different angle. Opposite bits in one byte are both applied, one
// after the other.
Angles apply_steps(Angles a, std::span<const std::uint8_t> steps)
{
    for (std::uint8_t b : steps) {
        if (b & kStepYawUp)
            a.yaw = static_cast<float>(static_cast<double>(a.yaw) + kViewKeyStep);
        if (b & kStepPitchUp)
            a.pitch = static_cast<float>(static_cast<double>(a.pitch) + kViewKeyStep);
        if (b & kStepYawDown)
            a.yaw = static_cast<float>(static_cast<double>(a.yaw) - kViewKeyStep);
        if (b & kStepPitchDown)
            a.pitch = static_cast<float>(static_cast<double>(a.pitch) - kViewKeyStep);
    }
    return a;
}

PointXY moved_in_frame(PointXY from, std::int32_t dx, std::int32_t dy)
{
    // The sum must saturate before the clamp: a wrapped sum would land on the opposite edge. From
    // x 630, a motion of 20 gives 650 and ends at 639.
    return { std::clamp(saturating_add(from.x, dx), 0, kFrameRight), std::clamp(saturating_add(from.y, dy), 0, kFrameBottom) };
}

// From rest, dx = 30 gives a yaw velocity of -0.01: the yaw falls by 0.01 and -0.008 is carried
// into the next frame. Without inversion, dy = 40 gives a pitch velocity of -0.01, which is
// subtracted, so the pitch rises by 0.01.
LookStep warp_look_frame(Velocity& velocity, float& yaw, float& pitch, std::int32_t dx, std::int32_t dy, bool invert,
    float last_yaw, float last_pitch, float pi, float two_pi, double limit)
{
    LookStep out;
    // Taken first, because yaw and pitch are overwritten below.
    out.horizontal_degrees = whole_degrees(yaw, pi);
    out.vertical_degrees = whole_degrees(pitch, pi);

    double d = invert ? static_cast<double>(dy) : -static_cast<double>(dy);
    float vy = static_cast<float>(-static_cast<double>(dx) / 3000.0 + static_cast<double>(velocity.yaw));
    float vp = static_cast<float>(d / 4000.0 + static_cast<double>(velocity.pitch));
    out.raw_yaw = yaw + vy;
    out.raw_pitch = pitch - vp;
    yaw = out.raw_yaw;
    pitch = out.raw_pitch;
    velocity = { static_cast<float>(static_cast<double>(vy) * 0.8), static_cast<float>(static_cast<double>(vp) * 0.8) };

    // An exact match returns the raw angles unclamped and unwrapped; the decayed velocity is
    // already stored.
    if (out.raw_yaw == last_yaw && out.raw_pitch == last_pitch)
        return out;
    if (static_cast<double>(pitch) > limit)
        pitch = static_cast<float>(limit);
    else if (static_cast<double>(pitch) < -limit)
        pitch = static_cast<float>(-limit);
    // One turn at most is added or removed, which is enough while the raw yaw lies within a turn
    // of the range.
    if (yaw >= two_pi)
        yaw -= two_pi;
    else if (yaw < 0.0f)
        yaw += two_pi;
    return out;
}

} // namespace quelvara_engine::look

namespace quelvara_engine::cursor {

namespace {

// The sprite numbers of the animations in the cursor bank.
constexpr std::int32_t kBusyFirst = 3;
// For the bouncing and busy animations the end sprite is shown before the step reverses; for the
// looping far zone it is not, since the frame wraps first.
constexpr std::int32_t kBusyEnd = 7;
constexpr std::int32_t kCharacterLow = 18;
constexpr std::int32_t kCharacterEnd = 22;
constexpr std::int32_t kFarLow = 26;
constexpr std::int32_t kFarEnd = 46;
constexpr std::int32_t kZoneLow = 9;
constexpr std::int32_t kZoneEnd = 14;

void start(CursorAnim& a, Kind kind, std::int32_t frame, std::int32_t end, std::uint8_t low)
{
    a.kind = kind;
    a.frame = frame;
    a.step = 1;
    a.end = end;
    a.low = low;
}

// A busy animation's step: it ends (clearing busy) at or below `low`.
std::int32_t advance(CursorAnim& a)
{
    // A busy animation started over a zone shows 3 up to 7, then 6 down to 1, and ends when the
    // frame reaches 0.
    std::int32_t sprite = a.frame;
    a.frame += a.step;
    if (a.frame == a.end)
        a.step = -1;
    if (a.frame <= static_cast<std::int32_t>(a.low)) {
        a.busy = false;
        a.kind = Kind::Idle;
    }
    return sprite;
}

// A running target animation's step: bouncing, or looping for far zones.
std::int32_t continue_anim(CursorAnim& a)
{
    if (a.frame == 0)
        return kNoSprite;
    std::int32_t sprite = a.frame;
    a.frame += a.step;
    bool const looping = a.kind == Kind::FarZone;
    if (a.frame == a.end) {
        if (looping)
            a.frame = kFarLow;
        else
            a.step = -a.step;
    }
    // The loop is excluded because its wrap has just set the frame to the low sprite; reversing
    // there would run it below 26.
    if (!looping && a.frame == static_cast<std::int32_t>(a.low))
        a.step = -a.step;
    return sprite;
}

// Starts or continues the target animation; the first step of a fresh one
// shows its low sprite.
std::int32_t target_anim(CursorAnim& a, Kind kind, std::uint8_t low, std::int32_t end)
{
    if (a.kind == kind)
        return continue_anim(a);
    // The low sprite is returned by this very step, so the stored frame is already the one after
    // it.
    start(a, kind, low + 1, end, low);
    return low;
}

std::int32_t busy_anim(CursorAnim& a, bool over_zone)
{
    if (over_zone) {
        // A running zone animation is not restarted: advance carries it on and ends the busy state
        // once it is back at its own low sprite, 9.
        if (a.kind != Kind::BusyZone && a.kind != Kind::BusyNone && a.kind != Kind::Zone)
            start(a, Kind::BusyZone, kBusyFirst, kBusyEnd, 0);
    } else if (a.kind != Kind::BusyZone && a.kind != Kind::BusyNone) {
        // The low value of 253 makes advance end the busy state in this same step, after showing
        // sprite 0.
        start(a, Kind::BusyNone, 0, 4, 253);
    }
    return advance(a);
}

} // namespace

// Reduces the targets to one zone and one character, lets a busy animation take precedence, then
// picks the animation by range.
std::int32_t warp_cursor_step(CursorAnim& a, CursorTargets const& t)
{
    std::int32_t const z = t.zone;
    std::int32_t const c = t.character;
    std::int32_t const o = t.object;
    // An object in hand hides zones up to 999; higher numbers still count.
    std::int32_t e = (o != 0 && z <= 999) ? 0 : z;
    std::int32_t zone = 0;
    std::int32_t character = 0;
    if (e >= 2001 && e <= 2999) {
        // Zone 2300 with object 300 in hand acts as character 300. With another object, the zone
        // counts only if there is also a character.
        bool const own = o == e - 2000;
        character = own ? o : c;
        zone = (own || c == 0) ? 0 : z;
    } else if (e <= 3000) {
        zone = e;
        character = c;
    } else {
        zone = 0;
        // Zone 3300 reacts only to object 300, again as character 300; otherwise nothing is
        // targeted.
        character = o == e - 3000 ? e - 3000 : 0;
    }

    if ((character == 537 || character == 538) && t.rule_537_538) {
        if (!a.busy) {
            // Standing in as zone 100 selects the zone animation; as characters above 512 they
            // would get the far-zone one.
            zone = 100;
            character = 0;
        } else {
            return busy_anim(a, true);
        }
    } else if (a.busy) {
        return busy_anim(a, zone != 0);
    }

    // Tested before the zones, so a character in this range wins over any zone beneath it.
    if (character >= 256 && character <= 511)
        return target_anim(a, Kind::Character, kCharacterLow, kCharacterEnd);
    if (character > 512 || zone > 512)
        return target_anim(a, Kind::FarZone, kFarLow, kFarEnd);
    if (zone >= 1 && zone <= 511)
        return target_anim(a, Kind::Zone, kZoneLow, kZoneEnd);
    // Going idle makes the next target start afresh from its low sprite.
    start(a, Kind::Idle, 0, 4, 0);
    return kNoSprite;
}

} // namespace quelvara_engine::cursor

namespace quelvara_engine::turn {

namespace {

// The game's 32-bit products, wrapping.
std::int32_t times(std::int32_t a, std::int32_t b)
{
    // Multiplying as unsigned gives the wrap, since signed overflow is undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

} // namespace

TransitionTurn::TransitionTurn(float pi, float yaw, float pitch, float target_yaw, float target_pitch, bool zooming)
    : m_half_turn(pi)
    , m_full_turn(pi + pi)
    , m_yaw(yaw)
    , m_pitch(pitch)
    , m_target_yaw(target_yaw)
    , m_target_pitch(target_pitch)
    , m_zooming(zooming)
{
}

std::optional<TurnFrame> TransitionTurn::next_frame(bool keep_turning)
{
    // Skipped on the first frame; later it judges the angles that set_angles supplied, before this
    // frame moves them.
    if (m_check) {
        float dy = std::fabs(m_yaw - m_target_yaw);
        float dp = std::fabs(m_pitch - m_target_pitch);
        std::int32_t iy = quelvara_base::to_i32(dy);
        std::int32_t ip = quelvara_base::to_i32(dp);
        // The game compares with a mark of 1000 times the difference but
        // stores 100 times it: a stall counts only below one radian.
        if (times(iy, 1000) == m_yaw_mark)
            ++m_yaw_stalls;
        else
            m_yaw_mark = times(iy, 100);
        if (times(ip, 1000) == m_pitch_mark)
            ++m_pitch_stalls;
        else
            m_pitch_mark = times(ip, 100);
        // Stall counts are never reset, so stalls need not be consecutive. With a whole difference
        // of 0, the first check replaces the mark of -1 and the next five count, so the sixth
        // check ends the turning.
        if ((static_cast<double>(dp) < 0.05 && static_cast<double>(dy) < 0.05) || m_yaw_stalls == 5 || m_pitch_stalls == 5)
            m_phase = Phase::Finishing;
    }
    m_check = false;
    if (m_phase == Phase::Turning && !keep_turning)
        m_phase = Phase::Finishing;
    if (m_phase == Phase::Turning && ++m_turning_frames > kMaxTurningFrames) {
        // Angles from a damaged world file (infinite, or far beyond a
        // turn) never converge nor stall: the turn gives up.
        quelvara_base::log::error("quelvara_engine::turn", "transition turn toward ({}, {}) does not end; cut short",
            m_target_yaw, m_target_pitch);
        m_phase = Phase::Finishing;
    }
    if (m_phase == Phase::Finishing) {
        // The call that switches to finishing is itself the first of the five frames; the sixth
        // and later calls return none.
        if (m_finish_count > 4)
            return std::nullopt;
        ++m_finish_count;
    }

    // The yaw's lead over the target, brought into one turn, picks the shorter way. Yaw 1 and
    // target 2 give about 5.28, over half a turn, so the speed is +600 and the yaw rises by 0.2.
    float d = static_cast<float>(static_cast<double>(m_full_turn) + static_cast<double>(m_yaw) - static_cast<double>(m_target_yaw));
    if (d >= m_full_turn)
        d -= m_full_turn;
    if (d < 0.0f)
        d += m_full_turn;
    if (d < m_half_turn)
        m_yaw_speed = d == 0.0f ? 0.0f : -std::fabs(d * 600.0f);
    else
        m_yaw_speed = std::fabs(static_cast<float>((static_cast<double>(m_full_turn) - static_cast<double>(d)) * 600.0));

    float s = std::fabs(static_cast<float>((static_cast<double>(m_pitch) - static_cast<double>(m_target_pitch)) * 600.0));
    // The sign is opposite to the movement because the speed is divided by -4000 below: pitch 0.5
    // and target 0.1 give +240, a change of -0.06.
    m_pitch_speed = m_target_pitch < m_pitch ? s : -s;

    // The yaw is not wrapped here and may leave the range of one turn.
    m_yaw = static_cast<float>(static_cast<double>(m_yaw_speed) / 3000.0 + static_cast<double>(m_yaw));
    m_pitch = static_cast<float>(static_cast<double>(m_pitch) + static_cast<double>(m_pitch_speed) / -4000.0);
    if (m_zooming)
        m_zoom -= 3.0f;
    // Only a frame that was still turning is checked on the next call, so finishing frames count
    // no stalls.
    m_check = m_phase == Phase::Turning;
    return TurnFrame { m_yaw, m_pitch, m_zoom, m_zooming };
}

} // namespace quelvara_engine::turn

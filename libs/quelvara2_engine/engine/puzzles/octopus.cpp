// The octopus fight of the "qv" views: its tentacles set up from the
// world's entities, the tick that lets faced tentacles strike and a sprite
// under the sight drive them back, the sight cursor, and the view
// operations other set pieces may share: the shake that rocks and widens
// the view when the player is struck, the camera put back upright, and the
// hand cursors listed at a point.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/cursor_loop.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
using namespace puzzles;
// The roll of each shake step, in degrees.
constexpr std::array<float, 5> kShakeRoll { 0.0f, 10.0f, -10.0f, -10.0f, 10.0f };
// Widened to double, this float reciprocal is not equal to the double one below it. The roll uses
// this one and the view width the other, so merging the two would change the last bits of one of
// the conversions.
constexpr float kInv180f = 1.0f / 180.0f;
constexpr double kInv180 = 1.0 / 180.0;
} // namespace

// Both products run in the precision mode given by fpu and only the final result is narrowed to
// float. The order of the multiplications matters, since each one may round.
float puzzles::shake_roll_radians(std::uint8_t fpu, float degrees)
{
    camera::Fpu const f(fpu);
    return f.narrow(f.mul(f.mul(double(degrees), double(camera::kPi32)), double(kInv180f)));
}

float puzzles::shake_fov_radians(std::uint8_t fpu, float degrees)
{
    camera::Fpu const f(fpu);
    return f.narrow(f.mul(f.mul(double(degrees), double(camera::kPi32)), kInv180));
}

void Engine::start_shake()
{
    m_puzzles.shake = { 1, 2, kRestFov };
}

// Advances the shake by one tick. While step is not 0 the view rolls and widens by 8 degrees a
// call up to kWideFov; afterwards it narrows by 4 a call until it is back at kRestFov. With step
// at 1 and repeats at 2, the roll runs through steps 1 to 4 twice, then a closing call ends it.
void Engine::shake_step()
{
    auto& s = m_puzzles.shake;
    auto const fpu = m_camera.fpu;
    auto const w = static_cast<std::uint32_t>(m_draw_w);
    auto const h = static_cast<std::uint32_t>(m_draw_h);
    if (s.step != 0) {
        // Wrapping before the table is read keeps the index within 0 to 4. When the repeats run
        // out step becomes 0, whose roll is 0 degrees, so this last call turns nothing but still
        // widens the view.
        if (s.step >= 5) {
            s.repeats -= 1;
            s.step = s.repeats != 0 ? 1 : 0;
        }
        float const roll = shake_roll_radians(fpu, kShakeRoll[s.step]);
        auto const q = camera::matrix_to_quat(fpu, camera::axis_angle(fpu, camera::Vec3 { 0.0f, 0.0f, 1.0f }, roll));
        // The roll is multiplied onto the current orientation, so it accumulates. One round adds
        // 10, -10, -10 and 10 degrees, which sum to 0; a changed table must keep that sum or the
        // view stays tilted after a shake.
        m_camera.orientation = camera::quat_mul(fpu, m_camera.orientation, q);
        m_camera.set_fov(w, h, shake_fov_radians(fpu, s.fov));
        s.fov = std::min(s.fov + 8.0f, kWideFov);
        // A finished shake must stay at 0 here; counting it up would start it again.
        if (s.step != 0)
            s.step += 1;
        return;
    }
    if (s.fov > kRestFov) {
        s.fov = std::max(s.fov - 4.0f, kRestFov);
        m_camera.set_fov(w, h, shake_fov_radians(fpu, s.fov));
    }
}

// Keeps the heading of the view and drops its pitch and roll, including any roll left by a shake
// cut short. The shake's own width goes back to rest as well, so that shake_step does not go on
// narrowing the view after the default width has been set.
void Engine::camera_reset()
{
    puzzle_event(event::PuzzleStep::CameraReset, 0);
    m_puzzles.shake.step = 0;
    m_puzzles.shake.fov = kRestFov;
    auto const fpu = m_camera.fpu;
    // The heading is read from the ray through the view's centre, and must be read before the
    // orientation below is overwritten.
    auto const [yaw, pitch] = camera::direction_angles(fpu, m_camera.ray(m_camera.cx, m_camera.cy));
    (void)pitch;
    m_camera.orientation = camera::matrix_to_quat(fpu, camera::axis_angle(fpu, camera::Vec3 { 0.0f, 1.0f, 0.0f }, yaw));
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
}

// The entries come in the order hand, second hand, cursor. Their first number is the bank that
// centre_bank looks up: 1 for the objects, 2 for the marbles, and the cursor brings its own. A
// hand with a negative frame is left out.
std::vector<CentreSprite> Engine::hand_and_cursor(std::int32_t x, std::int32_t y) const
{
    std::vector<CentreSprite> out;
    if (m_ui.hand.shown && m_ui.hand.frame >= 0)
        out.push_back({ 1, m_ui.hand.frame, x, y });
    if (m_ui.second_hand.shown && m_ui.second_hand.frame >= 0)
        out.push_back({ 2, m_ui.second_hand.frame, x, y });
    if (m_ui.cursor.shown)
        out.push_back({ m_ui.cursor.bank, m_ui.cursor.frame, x, y });
    return out;
}


// ---- The fight's helpers ----

namespace {
constexpr std::string_view kFightTarget = "quelvara2_engine::engine::octopus";
constexpr std::uint32_t kSetUp = 0x49A8C0;
constexpr std::int32_t kFirstView = 1, kLastView = 19, kBigView = 16;
// Set-up turns on the animations in slots below this number; a soul loaded into a higher slot is
// not made visible or running there.
constexpr std::size_t kMaxSlot = 34;
// A part waits in frames 0 to 44 and is rewound at 44. The part chosen to strike is let past 44,
// hits at frame 62, and is done once its frame has come round to 43 or lower. At frame 35 the warp
// animation has finished a tentacle's vanishing.
constexpr std::int32_t kLoopEnd = 44, kStrikeLands = 62, kStrikeOver = 43, kWarpGone = 35, kStrikePick = 5, kCrystalSprite = 123;
namespace dn = quelvara2_data::defnames;
using namespace octopus;

bool begins_with(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() && quelvara_base::ascii_iequals(name.substr(0, prefix.size()), prefix);
}

// The engine's generator: bits 16 to 30 of the advanced seed.
std::int32_t next_draw(std::uint32_t& seed) { return static_cast<std::int32_t>((advance_seed(seed) >> 16) & 0x7FFF); }
} // namespace

// Replaces the first "%s" and then the first "%d" of the result, so a "%d" inside the text would
// take the number. A missing mark is simply skipped: "%s%d" with "PTP_CORPS_V" and 2 gives
// "PTP_CORPS_V2", while "BigTenta%dDied" ignores its text.
std::string octopus::c_format(std::string_view templ, std::string_view text, std::int32_t number)
{
    std::string out(templ);
    if (auto at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, text);
    if (auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    return out;
}

float octopus::octopus_degrees(std::uint8_t mode, float radians)
{
    camera::Fpu const f(mode);
    return f.narrow(f.div(f.mul(double(radians), 180.0), double(camera::kPi32)));
}

// Brings an angle into -180 to 180, both ends included: 270 becomes -90 and -200 becomes 160.
// Infinity has to return early, because subtracting 360 from it changes nothing and the loop would
// never end.
double octopus::wrap180(std::uint8_t mode, double degrees)
{
    if (!std::isfinite(degrees))
        return degrees;
    camera::Fpu const f(mode);
    // Far outside a turn the steps of 360 would not end in time; such a
    // value first loses its whole turns.
    if (std::fabs(degrees) > 1.0e6)
        degrees = std::fmod(degrees, 360.0);
    while (degrees > 180.0)
        degrees = f.sub(degrees, 360.0);
    while (degrees < -180.0)
        degrees = f.add(degrees, 360.0);
    return degrees;
}

// Tests lower < x < upper, both bounds excluded, on wrapped angles. A range across the half turn
// has its upper bound wrapped below its lower one, so one bound is moved by a turn to the side of
// x. For 140 to 220 the upper bound wraps to -140: x = 170 compares with 140 and 220, x = -170
// with -220 and -140.
bool octopus::octopus_between(std::uint8_t mode, double x, double upper, double lower)
{
    camera::Fpu const f(mode);
    double const xs = f.narrow(wrap180(mode, x));
    double u = f.narrow(wrap180(mode, upper));
    double l = wrap180(mode, lower);
    if (u < 0.0 && xs > 0.0 && l > 0.0)
        u = f.add(u, 360.0);
    else if (xs < 0.0 && u < 0.0 && l > 0.0)
        l = f.sub(l, 360.0);
    return l < xs && xs < u;
}

std::optional<std::int32_t> octopus::sector(std::uint8_t mode, float yaw_degrees)
{
    struct Sector {
        std::int32_t code;
        double lower, upper;
    };
    // The ranges leave 10 degrees between neighbours, so a yaw of 45 or -135 has no sector, and
    // neither has an exact bound such as 40. The tick then keeps the faced flags it had.
    static constexpr std::array<Sector, 4> kSectors { { { 4, -40.0, 40.0 }, { 2, 50.0, 130.0 }, { 3, 140.0, 220.0 }, { 1, -130.0, -50.0 } } };
    for (auto const& s : kSectors)
        if (octopus_between(mode, yaw_degrees, s.upper, s.lower))
            return s.code;
    return std::nullopt;
}

void Engine::octopus_fatal(std::string const& text) { puzzle_fatal(kFightTarget, text); }

void Engine::octopus_scan()
{
    puzzle_event(event::PuzzleStep::OctopusScan, 0);
    with_script([](Script& s, script::host::Host& host) { s.ctrl_scenar_in(host); });
}

void Engine::octopus_command(std::string const& text)
{
    puzzle_event(event::PuzzleStep::OctopusCommand, 0, 0, 0, text);
    with_script([&](Script& s, script::host::Host& host) { (void)s.run_command(host, text); });
}

// Sets the variable, or adds to it when add is true. When with_script yields no answer the name
// counts as known, so the error is raised only for a name the script refused.
void Engine::octopus_write(std::string const& name, std::int32_t value, bool add)
{
    bool const known = with_script([&](Script& s, script::host::Host&) { return add ? s.add_var(name, value) : s.set_var(name, value); }).value_or(true);
    if (!known)
        octopus_fatal("DefName_GetIdName: Nom de " + name + " inconnu");
}

// Finds the animation slot of a numbered body by its character id and by anum, which set-up gives
// as 1 for the body and 2 for the warp. If octopus_fatal returns, the search goes on: an unknown
// name looks for id -1, and a failed search falls back to slot 0, or to nothing when there are no
// slots.
std::optional<std::size_t> Engine::octopus_body_slot(std::int32_t number, std::int32_t anum)
{
    std::string const name = c_format("%s%d", m_marbles_fight.fight.body_prefix, number);
    std::int32_t id = -1;
    if (auto found = m_defnames.id(dn::kCharacters, name))
        id = static_cast<std::int32_t>(*found);
    else
        octopus_fatal("DefName_GetIdName: Nom de " + name + " inconnu");
    for (std::size_t i = 0; i < m_anims.slots.size(); ++i)
        if (m_anims.slots[i].id == id && m_anims.slots[i].params[1] == anum)
            return i;
    octopus_fatal(fmt::format("QvlSpw_find_index(anum) : vue={} {} {}", m_world.view, id, anum));
    if (!m_anims.slots.empty())
        return 0;
    return std::nullopt;
}

namespace {
// Gives null for an unset or out-of-range index, so callers test one pointer. It points into the
// slots themselves and should be fetched afresh after anything that may resize them.
AnimSlot* slot_of(Anim& anims, std::optional<std::size_t> index) { return index && *index < anims.slots.size() ? &anims.slots[*index] : nullptr; }
} // namespace

// The body's visibility decides for the whole tentacle: when the body is missing or already
// hidden, the parts are left as they are. The warp is not touched.
void Engine::octopus_hide_all(std::size_t tentacle)
{
    auto const& t = m_marbles_fight.fight.tentacles.at(tentacle);
    auto* body = slot_of(m_anims, t.body);
    if (!body || !body->visible)
        return;
    body->visible = false;
    for (auto part : t.parts)
        if (auto* p = slot_of(m_anims, part))
            p->visible = false;
}

// The index refers to the script's bag when there is a script and to the interface's taken objects
// otherwise, so a caller must check m_script before using it on the bag.
std::optional<std::size_t> Engine::octopus_crystal()
{
    auto id = m_defnames.id(dn::kObjects, "CRISTAL_ENGLOUTI");
    if (!id)
        return std::nullopt;
    auto const object = static_cast<std::int32_t>(*id);
    if (m_script) {
        auto const& bag = m_script->bag;
        for (std::size_t i = 0; i < bag.size(); ++i)
            if (bag[i].object == object)
                return i;
        return std::nullopt;
    }
    auto const& taken = m_ui.taken_objects;
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (taken[i] == object)
            return i;
    return std::nullopt;
}

// ---- Set-up and leaving ----

void Engine::octopus_entry()
{
    auto& f = m_marbles_fight.fight;
    routine_event(kSetUp);
    set_puzzle_key(kKeyOctopus);
    if (!f.sight) {
        f.sight = load_bank("viseur.spr");
        if (!f.sight)
            quelvara_base::log::warn(kFightTarget, "QvlSpr_Load: viseur.spr not found");
    }
    camera_reset();
    // Records of an earlier fight must go first, since the tick counts the tentacles by their
    // present flags.
    f.tentacles = {};
    f.view16 = m_world.view == static_cast<std::uint32_t>(kBigView);
    f.prefix = f.view16 ? "GDP_" : "PTP_";
    f.body_prefix = f.view16 ? "GDP_CORPS_V" : "PTP_CORPS_V";
    // Only the view-16 octopus has a tentacle to take, numbered 1.
    f.selection = { 0, f.view16 ? 1 : 0, 0, 0, 0 };
    f.count = 0;
    for (std::size_t e = 0; e < m_world.wam.entities.size(); ++e) {
        std::string const name = m_world.wam.entities[e].name;
        char const last = name.empty() ? '\0' : name.back();
        // The last character of the entity's name is its direction, or 0 when it is not a digit.
        // The test for d above 4 must come before the lookup, as it keeps the index inside the
        // five selections.
        std::int32_t const d = last >= '0' && last <= '9' ? last - '0' : 0;
        if (!begins_with(name, f.prefix) || d > 4 || f.selection[static_cast<std::size_t>(d)] != 1)
            continue;
        // The body prefix itself starts with the tentacle prefix, so bodies pass the filter above
        // too. Their animations are loaded like the others, but they fill no tentacle record.
        bool const body = begins_with(name, f.body_prefix);
        // The last record serves as an overflow mark: a fifth tentacle, and any after it, lands
        // there and raises the error after the loop. A fight therefore holds four at most.
        std::size_t const record = static_cast<std::size_t>(std::min(f.count, static_cast<std::int32_t>(kTentacles - 1)));
        std::size_t const states = m_world.wam.entities[e].state_records().size();
        for (std::size_t s = 0; s < states; ++s) {
            std::optional<std::size_t> slot;
            // A state whose animation is already loaded is found by its origin and reused, which
            // avoids a second copy in another slot.
            for (std::size_t i = 0; i < m_anims.slots.size() && !slot; ++i)
                if (m_anims.slots[i].origin == RecordRef { e, s })
                    slot = i;
            if (slot)
                quelvara_base::log::warn(kFightTarget, "load_poulpes() ! spw_deja_loaded");
            else
                slot = load_soul(e, s);
            if (slot && *slot < kMaxSlot && *slot < m_anims.slots.size()) {
                m_anims.slots[*slot].visible = true;
                m_anims.slots[*slot].running = true;
            }
            if (body)
                continue;
            auto& t = f.tentacles[record];
            auto* anim = slot_of(m_anims, slot);
            std::string const died = c_format("BigTenta%dDied", "", static_cast<std::int32_t>(s + 1));
            // In view 16 a part destroyed earlier is remembered in the script: state 0 reads
            // BigTenta1Died. Such a part stays hidden and is not counted in alive, so the tentacle
            // needs fewer kills.
            if (f.view16 && script_var_or_lent(died).value_or(0) == 1) {
                if (anim) {
                    anim->visible = false;
                    anim->running = false;
                }
            } else {
                t.alive += 1;
            }
            t.present = true;
            std::int32_t const x = next_draw(m_seed);
            // The draw of 0 to 32767 gives a start frame from 0 to 40, so the parts do not move in
            // step. It has to stay below 44, because the tick rewinds a part only at exactly that
            // frame.
            if (anim)
                anim->frame = x * 40 / 32767;
            if (s < kParts) {
                t.parts[s] = slot;
                t.hits[s] = 6;
            }
        }
        if (body)
            continue;
        auto& t = f.tentacles[record];
        std::int32_t const x = next_draw(m_seed);
        t.blows = 5;
        // Gives a wait of 10 to 61 ticks, counted down only while the tentacle is faced.
        t.timer = 10 + x * 51 / 32767;
        t.direction = d;
        f.count += 1;
    }
    if (f.tentacles[kTentacles - 1].present)
        octopus_fatal("load_poulpes(): tbl_poulpe[MAX_PLP].IsLoaded");
    // Bodies are looked up after the whole entity list has been loaded, since a body may stand
    // after its tentacle in it. The view-16 octopus has no warp.
    for (std::size_t i = 0; i < kTentacles; ++i) {
        if (!f.tentacles[i].present)
            continue;
        std::int32_t const direction = f.tentacles[i].direction;
        f.tentacles[i].body = octopus_body_slot(direction, 1);
        if (!f.view16) {
            f.tentacles[i].warp = octopus_body_slot(direction, 2);
            if (auto* warp = slot_of(m_anims, f.tentacles[i].warp))
                warp->visible = false;
        }
    }
}

void Engine::octopus_quit()
{
    puzzle_event(event::PuzzleStep::OctopusQuit, 0);
    // Guards against a second call: once the key has been given up, only the event is recorded,
    // and neither the camera nor another puzzle's key is touched.
    if (puzzle_key() != kKeyOctopus)
        return;
    set_puzzle_key(kKeyNone);
    m_marbles_fight.fight.sight.reset();
    camera_reset();
}

// ---- The tick ----

void Engine::octopus_tick()
{
    auto& f = m_marbles_fight.fight;
    auto const view = static_cast<std::int32_t>(m_world.view);
    if (view < kFirstView || view > kLastView) {
        octopus_quit();
        return;
    }
    auto const fpu = m_camera.fpu;
    float const yaw = octopus_degrees(fpu, camera::direction_angles(fpu, m_camera.ray(m_camera.cx, m_camera.cy)).first);
    std::size_t n = 0;
    while (n < kTentacles && f.tentacles[n].present)
        ++n;
    // Read once before the loop, so a strike begun or ended below counts from the next tick. While
    // a tentacle strikes, the faced flags are frozen and turning the view away does not change
    // them.
    bool const striking = std::any_of(f.tentacles.begin(), f.tentacles.begin() + static_cast<std::ptrdiff_t>(n), [](Tentacle const& t) { return t.state == kStriking; });
    if (!striking)
        if (auto code = sector(fpu, yaw))
            for (std::size_t k = 0; k < n; ++k)
                f.tentacles[k].faced = f.tentacles[k].direction == *code;
    auto shown = [](AnimSlot* s, bool on) {
        if (s)
            s->visible = on;
    };
    for (std::size_t i = 0; i < n; ++i) {
        auto& t = f.tentacles[i];
        bool const valid = t.striking >= 0 && t.striking < static_cast<std::int32_t>(kParts);
        auto part_v = [&]() -> AnimSlot* { return valid ? slot_of(m_anims, t.parts[static_cast<std::size_t>(t.striking)]) : nullptr; };
        // a. A hurt tentacle blinks.
        if (t.state == kHurt) {
            if (f.view16) {
                // Starting from 6 the part is hidden at 5, 3 and 1 and shown at 4, 2 and 0, so the
                // blinking ends with it visible. The other views blink the body and the parts
                // together, starting from 8.
                t.blink -= 1;
                shown(part_v(), (t.blink & 1) == 0);
                if (t.blink == 0)
                    t.state = kRecovering;
            } else {
                t.blink2 -= 1;
                bool const on = (t.blink2 & 1) == 0;
                shown(slot_of(m_anims, t.body), on);
                for (auto part : t.parts)
                    shown(slot_of(m_anims, part), on);
                if (t.blink2 == 0)
                    t.state = kRecovering;
            }
        }
        // b. Vanishing.
        if (t.state == kVanishing) {
            if (auto* warp = slot_of(m_anims, t.warp); warp && warp->frame == kWarpGone) {
                octopus_write(c_format("PoulpeWarp%d", "", view), 1, false);
                if (auto* w = slot_of(m_anims, t.warp))
                    w->visible = false;
                t.state = kGone;
                f.count -= 1;
                // With the last tentacle gone, the zones of kind 1967 in this view become move
                // zones, which opens the way on.
                if (f.count == 0)
                    for (auto& place : m_world.wam.places)
                        for (auto& v : place.views)
                            if (v.number == view)
                                for (auto& z : v.zones)
                                    if (z.kind == kOpenZone)
                                        z.kind = static_cast<std::int32_t>(kMoveZone);
            }
        }
        // c. The attack timer runs while the tentacle is faced.
        if (t.timer != 0 && t.state == kWaiting && t.faced && t.alive >= 1) {
            t.timer -= 1;
            // The timer is drawn again at once for the next wait. Being ready is not yet a strike:
            // that starts in step g, when a visible part reaches the end of its loop.
            if (t.timer == 0) {
                t.state = kReady;
                t.timer = 10 + next_draw(m_seed) * 51 / 32767;
            }
        }
        // d. Driven back by a sprite under the sight.
        if (m_input.clicked_sprite && (t.state == kStriking || t.state == kRecovering)) {
            if (f.view16) {
                // In view 16 a hit counts only with the crystal in hand or bag; without it the
                // strike simply goes on.
                if (octopus_crystal()) {
                    t.state = kWaiting;
                    octopus_command("(NewSound=301)");
                    if (octopus_crystal() && valid) {
                        auto const v = static_cast<std::size_t>(t.striking);
                        std::int32_t const before = t.hits[v];
                        t.hits[v] -= 1;
                        // A part starts with 6 hits and is destroyed by the sixth, when the count
                        // before the hit is 1. Its death is written to the script, where the next
                        // set-up reads it.
                        if (before <= 1) {
                            octopus_write(c_format("BigTenta%dDied", "", t.striking + 1), 1, false);
                            if (auto* p = part_v()) {
                                p->visible = false;
                                p->click = 0;
                            }
                            t.alive -= 1;
                            if (t.alive < 1) {
                                octopus_hide_all(i);
                                // The fight is closed before the chapter command runs, and the
                                // tick must return at once, since the puzzle has been given up.
                                octopus_quit();
                                octopus_command("(chapter=200)");
                                octopus_scan();
                                return;
                            }
                            octopus_command("(NewSound=304)");
                        }
                        if (t.hits[v] > 0) {
                            t.blink = 6;
                            t.state = kHurt;
                        }
                    }
                }
            } else {
                t.state = kWaiting;
                octopus_command("(NewSound=301)");
                t.blows -= 1;
                // A tentacle starts with 5 blows: the first four only hurt it, and the fifth hides
                // it and starts its warp.
                if (t.blows > 0) {
                    shown(slot_of(m_anims, t.body), false);
                    for (auto part : t.parts)
                        shown(slot_of(m_anims, part), false);
                    t.blink2 = 8;
                    t.state = kHurt;
                } else {
                    octopus_hide_all(i);
                    if (auto* warp = slot_of(m_anims, t.warp)) {
                        warp->visible = true;
                        t.state = kVanishing;
                        octopus_command("(NewSound=302)");
                    } else {
                        t.state = kGone;
                    }
                }
            }
        }
        // e. A strike lands.
        if (t.state == kStriking) {
            // The click value is cleared below, so a part that stays on frame 62 for several ticks
            // hits only once.
            if (auto* p = part_v(); p && p->frame == kStrikeLands && p->click != 0) {
                if (m_puzzles.shake.step == 0)
                    start_shake();
                octopus_command("(NewSound=303)");
                if (auto* q = part_v())
                    q->click = 0;
                auto const energy = script_var_or_lent("EnergieJoueur");
                // Energy is tested before it is lowered: a player with 1 left survives this strike
                // with 0 and loses at the next. A missing variable loses at once.
                if (!energy || *energy < 1) {
                    octopus_quit();
                    octopus_command("(chapter=201)");
                    octopus_scan();
                    return;
                }
                octopus_write("EnergieJoueur", -1, true);
            }
        }
        // f. The strike is over.
        if (t.state == kStriking || t.state == kRecovering) {
            if (auto* p = part_v(); p && p->frame <= kStrikeOver) {
                t.state = kWaiting;
                p->click = 0;
            }
        }
        // g. The parts' waiting loops.
        for (std::size_t j = 0; j < kParts; ++j) {
            auto* p = slot_of(m_anims, t.parts[j]);
            if (!p || !p->visible || p->frame != kLoopEnd)
                continue;
            // A ready tentacle that is faced, while no strike was under way, lets this part run on
            // past frame 44 as its strike; otherwise the part goes back to 0 and tries again at
            // the end of its next loop. Hidden parts were skipped above and cannot strike.
            if (t.state == kReady) {
                if (t.faced && !striking) {
                    t.state = kStriking;
                    t.striking = static_cast<std::int32_t>(j);
                    p->click = kStrikePick;
                } else {
                    p->frame = 0;
                }
            } else if (t.state == kWaiting || t.state == kRecovering) {
                p->frame = 0;
            } else if (t.state == kStriking && static_cast<std::int32_t>(j) != t.striking) {
                p->frame = 0;
            }
        }
    }
    shake_step();
    if (auto entry = octopus_crystal()) {
        if (m_script)
            m_script->bag[*entry].sprite = kCrystalSprite;
        f.crystal = 1;
    } else {
        f.crystal = 0;
    }
}

// ---- The sight cursor ----

std::optional<std::vector<CentreDraw>> Engine::octopus_cursor(std::int32_t width, std::int32_t height)
{
    // No value means that the fight does not own the cursor, while an empty list means that it
    // does and draws nothing, as with the bag open.
    if (puzzle_key() != kKeyOctopus)
        return std::nullopt;
    std::vector<CentreDraw> out;
    if (m_input.bag_open)
        return out;
    std::int32_t const x = width / 2;
    std::int32_t const y = height / 2;
    auto const& f = m_marbles_fight.fight;
    auto hands = [&] {
        for (auto const& s : hand_and_cursor(x, y))
            out.emplace_back(s);
    };
    // A picked sprite goes before the zone under the view. A request other than 1 counts only with
    // the crystal, showing sight frame 2 in view 16 and 1 elsewhere; without it the zone is tried
    // next.
    std::int32_t const picked = m_input.cursor_request;
    if (picked == 1) {
        run_cursor_loop(m_ui, m_clock.cursor_step, 13, 25);
        hands();
    } else if (picked != 0 && f.crystal == 1) {
        out.emplace_back(CentreSprite { kSightBank, f.view16 ? 2 : 1, x, y });
    } else if (auto const* zone = hovered_zone_of_view(); zone && zone->kind == static_cast<std::int32_t>(kMoveZone)) {
        set_hand_pair_bank();
        choose_cursor(zone->kind, 0);
        hands();
    } else {
        out.emplace_back(CentreSprite { kSightBank, f.crystal, x, y });
    }
    return out;
}

// Gives null for an unknown number or a bank that is not loaded. The pointer to the sight bank
// holds only until octopus_quit drops it.
SprBank const* Engine::centre_bank(std::uint8_t bank) const
{
    switch (bank) {
    case 0:
        return m_interface_bank ? &*m_interface_bank : nullptr;
    case 1:
        return m_objects_bank ? &*m_objects_bank : nullptr;
    case 2:
        return m_marbles_fight.grids.bank ? &*m_marbles_fight.grids.bank : nullptr;
    case 3:
        return m_marbles_fight.fight.sight ? &*m_marbles_fight.fight.sight : nullptr;
    default:
        return nullptr;
    }
}

} // namespace quelvara2_engine::engine

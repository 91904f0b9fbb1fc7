// The rat maze's play: the rat host, the phases of each rat and its route.
#include "quelvara_engine/puzzles/rat.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace quelvara_engine::puzzle {

using namespace rat;

namespace {

// Plays a maze in which rats follow recorded trajectories while the player works levers. play()
// brings in the rats one after another, and step() runs one numbered stretch of the route and
// returns the number of the next, chosen from the lever states at that moment. The waits and runs
// are coroutines built on the same cycle of input, update and drawing, then present. RatRules
// holds the records, the rat's position and the outcome; it lives in the engine across visits, so
// play() resets what a new game needs. A nonzero outcome or the host's stop condition ends the
// loops.
constexpr char kRatLog[] = "quelvara_engine::puzzle::rat";

// Sound number n is entry n: "FLIP1" to "FLIP14", then "FLIP16" to "FLIP26".
std::vector<std::string> sound_names()
{
    // Leaving out 15 shifts the later names: entry 13 is "FLIP14", entry 14 is "FLIP16" and entry
    // 24, the last, is "FLIP26".
    std::vector<std::string> names;
    for (int i = 1; i <= 26; ++i)
        if (i != 15)
            names.push_back("FLIP" + std::to_string(i));
    return names;
}

// These builds pace their frames with m_game_clock, and rat_keeps_position() counts them in as
// well.
constexpr std::array<std::string_view, 5> kOwnClockBuilds {
    "quelvara-cd-en-688128", "quelvara-cd-fr-688640", "quelvara-cd-nl-688128", "quelvara-cd-sv-688128",
    "quelvara-cd-de-693248",
};
// These builds keep the saved position in step 25 but use the ordinary frame clock.
constexpr std::array<std::string_view, 4> kNoRestartBuilds {
    "quelvara-cd-fr-687104", "quelvara-cd-de-687104", "quelvara-cd-en-687104", "quelvara-cd-it-687104",
};

// Record numbers of the maze.
enum : std::size_t {
    kClock = 0, kLever1 = 1, kLever2 = 2, kLever3 = 3, kLever4 = 4, kTrapLever = 5, kJump = 6, kLever8 = 8,
    kCrank = 9, kStartLever = 10, kPiece12 = 12, kPiece13 = 13, kTrap = 16, kPendulum = 18, kPlatform = 19,
    kLift = 20,
};

std::int32_t trunc_i32(float v) { return quelvara_base::saturate_cast<std::int32_t>(double(v)); }

// The play of one visit.
class RatMaze {
public:
    // m_held starts from the engine's button state, so a button already down on entry counts as
    // held without a new press message.
    RatMaze(PuzzleHost& host, RatRules& rules, std::vector<Slot> slots, Bank rat_bank, bool own_clock, bool keep)
        : m_host(host), m_rules(rules), m_slots(std::move(slots)), m_rat_bank(std::move(rat_bank)),
          m_own_clock(own_clock), m_keep_position(keep), m_held(host.engine().sys().left_held)
    {
    }

    Task<std::int32_t> play();

private:
    RatRules& r() { return m_rules; }
    bool stop() const { return m_host.stop_condition(); }
    // One unit is five steps of the engine's time; the frame clocks, the squeaks and the blinking
    // all count in these units.
    std::uint32_t engine_units() { return static_cast<std::uint32_t>(m_host.engine().sys().time / 5); }
    std::size_t count(std::size_t k) const { return m_slots[k].count(); }
    std::int32_t outcome() const { return m_rules.outcome; }
    // Loops test this after each frame, since both the outcome and the stop condition can change
    // while a frame is awaited.
    bool ended() const { return m_rules.outcome != 0 || m_host.stop_condition(); }
    void set_rat(float x, float y)
    {
        r().set_f(kRatX, x);
        r().set_f(kRatY, y);
    }

    // ---- the host
    Reading read_input();
    void play_sound(std::int32_t n);
    void play_named(std::string_view name) { m_host.play_sound(name, 0); }
    void draw(char bank, std::int32_t x, std::int32_t y, std::int32_t index);
    Task<void> present();

    // ---- the game
    bool step_slot(std::size_t k);
    bool near_jump();
    void input();
    void draw_record(std::size_t k);
    void update_and_draw();
    Task<void> frame();
    Task<void> wait_start();
    Task<void> run_slot(std::size_t k);
    Task<bool> run_slot_to_jump(std::size_t k);
    Task<void> lose_rat();
    Task<void> wait_first_lever();
    Task<std::uint8_t> lift();
    Task<std::uint8_t> platform();
    Task<std::uint8_t> step(std::uint8_t n);
    std::uint8_t after_jump(bool jumped);
    std::uint8_t lose();
    void start_rat();

    PuzzleHost& m_host;
    RatRules& m_rules;
    std::vector<Slot> m_slots;
    Bank m_rat_bank;
    bool m_own_clock;
    bool m_keep_position;
    std::vector<LeftMessage> m_queue;
    Position m_last;
    // The unit that present() waits for before it lets the next frame begin.
    std::uint32_t m_clock = 0;
    bool m_held;
    // The rat's height when the last ride ended, from which lift() picks the exit.
    std::int32_t m_lift_height = 0;
    // The target of the following frame, used only when m_own_clock is set.
    std::uint32_t m_game_clock = 0;
    Reading m_input;
};

// Not a route step: it ends the loop in wait_first_lever(), so no step may take this number.
constexpr std::uint8_t kEnd = 255;

// A click is reported at the position of the last read without one, which is where the cursor was
// last drawn, and leaves the queue alone. Otherwise one button message is taken per call, so a
// press and a release that arrive together are seen in two successive frames and a short press is
// not lost.
Reading RatMaze::read_input()
{
    auto& engine = m_host.engine();
    Reading in = m_host.input().read_with(engine.sys(), m_queue);
    auto hover = m_host.input().hover();
    engine.flow().puzzles.pointer_after = std::pair { hover.x, hover.y };
    if (in.left) {
        in.x = m_last.x;
        in.y = m_last.y;
        return in;
    }
    m_host.apply_effects(in, true);
    if (!m_queue.empty()) {
        LeftMessage message = m_queue.front();
        m_queue.erase(m_queue.begin());
        if (message == LeftMessage::Press)
            m_held = true;
        else if (message == LeftMessage::Release)
            m_held = false;
    }
    m_last = { in.x, in.y };
    return in;
}

void RatMaze::play_sound(std::int32_t n)
{
    static std::vector<std::string> const names = sound_names();
    if (n >= 0 && n <= 24)
        m_host.play_sound(names[std::size_t(n)], 0);
}

void RatMaze::draw(char bank, std::int32_t x, std::int32_t y, std::int32_t index)
{
    if (bank == 'R')
        m_host.draw(m_rat_bank, index, x, y);
    else
        m_host.draw_from(bank, index, x, y);
}

// The picture is presented once even when the frame is late, then again until the engine's time
// reaches m_clock. The stop test keeps a stopped host from being held in that wait.
Task<void> RatMaze::present()
{
    if (m_last.x >= 10 && m_last.x <= 600)
        m_host.draw_standard_cursor(m_last.x, m_last.y);
    else
        m_host.draw_cursor(11, m_last.x, m_last.y);
    co_await m_host.present();
    while (m_clock > engine_units() && !stop())
        co_await m_host.present();
}

// Moves a slot on and puts the rat at the new point; false means the end was passed, with the rat
// left at its last valid point. The stride sets the speed: 2 by default, 1 for slots 0 and 19 to
// 26, 3 for slot 9. Slot 6 starts at 3 and changes at 50, so it goes 0, 3 and so on to 48, 51, 53.
// The same index reads poses, xs and ys, so they need equal lengths.
bool RatMaze::step_slot(std::size_t k)
{
    Slot& s = m_slots[k];
    std::int16_t step = 2;
    if (k == 0 || (k >= 19 && k <= 26))
        step = 1;
    else if (k == 9)
        step = 3;
    else if (k == 6)
        step = s.pos < 50 ? 3 : 2;
    s.pos = static_cast<std::int16_t>(s.pos + step);
    if (s.pos < 0 || std::size_t(s.pos) >= s.count())
        return false;
    auto const i = std::size_t(s.pos);
    r().set_u8(kRatPose, s.poses[i]);
    set_rat(s.xs[i], s.ys[i]);
    return true;
}

// True within 20 of the point (200, 300), the limit itself excluded, after the offsets are cut to
// whole numbers. A rat at (212, 315) is at about 19.2 and counts; at (212, 316) it is at exactly
// 20 and does not.
bool RatMaze::near_jump()
{
    auto dx = quelvara_base::saturate_cast<std::int32_t>(double(r().f(kRatX)) - 200.0);
    auto dy = quelvara_base::saturate_cast<std::int32_t>(double(r().f(kRatY)) - 300.0);
    float const distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    return distance < 20.0f;
}

void RatMaze::input()
{
    m_input = read_input();
    std::vector<std::int32_t> sounds;
    r().clicks(m_input.x, m_input.y, m_input.left, m_held, sounds);
    for (auto n : sounds)
        play_sound(n);
}

void RatMaze::draw_record(std::size_t k)
{
    draw('P', r().rs(k, kX), r().rs(k, kY), r().rs(k, kFrame));
}

// Draws from back to front: background, layer 0 records, rat, layer 1 records, then records 28 and
// 29 over everything, and last the stock of rats. A step can therefore pass the rat behind a
// record by setting its kLayer to 1.
void RatMaze::update_and_draw()
{
    r().animate_rat();
    m_host.draw_background();
    std::uint32_t const now = std::max(m_clock, engine_units());
    for (std::size_t k = 0; k <= 27; ++k) {
        // The start lever reads its flag the other way round: it is animated at 0, the others at
        // 1. Code that sets kUpdate on all records must leave it out.
        bool const animated = k == kStartLever ? r().rb(k, kUpdate) == 0 : r().rb(k, kUpdate) == 1;
        if (animated)
            r().update_record(k, now);
        if (r().rb(k, kLayer) == 0)
            draw_record(k);
    }
    // Pose entries are six bytes long, with the sprite number in the last two: pose 3 starts at
    // offset 18 and its number is read at 22.
    std::size_t const entry = kPoseTable + 6 * std::size_t(r().u8(kRatPose));
    auto const x = static_cast<std::int16_t>(trunc_i32(r().f(kRatX)));
    auto const y = static_cast<std::int16_t>(trunc_i32(r().f(kRatY)));
    draw('R', x, y, r().i16(entry + 4));
    for (std::size_t k = 1; k <= 29; ++k)
        if (r().rb(k, kLayer) == 1)
            draw_record(k);
    draw_record(28);
    draw_record(29);
    std::uint8_t const left = r().u8(kRatsLeft);
    // With three left, the sprites stand at x = 139, 116 and 93. Sprite 2 is used, hence the test
    // for a bank of at least three.
    if (left != 0 && m_rat_bank.size() >= 3)
        for (std::int32_t i = left - 1; i >= 0; --i)
            draw('R', 93 + 23 * i, 470, 2);
    std::uint32_t t = 0;
    // Both ways space frames five units apart, but they differ in which frame waits. At time 100
    // with a game clock of 98, the first sets m_clock to 98, so this frame does not wait, and
    // keeps 105 for the next. The second, with m_clock at 98, sets it to 105 at once and this
    // frame waits.
    if (m_own_clock) {
        m_clock = m_game_clock;
        t = std::max(engine_units(), m_game_clock);
        m_game_clock = t + 5;
    } else {
        m_clock = std::max(engine_units(), m_clock) + 5;
        t = std::max(engine_units(), m_clock);
    }
    if (t > r().u32(kNextSqueak)) {
        // The number is drawn before the other tests, so the shared sequence moves on even when no
        // squeak may sound. One value in three squeaks, with sounds 16 to 19 chosen by the low two
        // bits of the clock, and the next try comes 400 units later.
        std::int32_t const value = m_host.engine().flow().puzzles.draw();
        std::uint32_t const u = std::max(m_clock, engine_units());
        if (value % 3 == 0 && r().u8(kStarted) == 1 && r().u32(kSqueaksOff) == 0)
            play_sound(16 + static_cast<std::int32_t>(u & 3));
        r().set_u32(kNextSqueak, u + 400);
    }
}

Task<void> RatMaze::frame()
{
    input();
    update_and_draw();
    co_await present();
}

// Nothing here changes kStarted, so the wait depends on the input handled inside frame().
Task<void> RatMaze::wait_start()
{
    while (r().u8(kStarted) == 0 && outcome() == 0 && !stop())
        co_await frame();
}

// Draws before stepping, so the first frame shows the rat where the caller left it and the last
// valid point is still drawn before the step that fails.
Task<void> RatMaze::run_slot(std::size_t k)
{
    m_slots[k].pos = 0;
    for (;;) {
        co_await frame();
        if (!step_slot(k) || ended())
            break;
    }
}

// The caller sets the slot's position, because step 25 enters in the middle of its slot. The jump
// is tested before the end of the slot, so a jump made on the last step still counts.
Task<bool> RatMaze::run_slot_to_jump(std::size_t k)
{
    for (;;) {
        co_await frame();
        bool const more = step_slot(k);
        if (r().rb(kJump, kState) == 1 && near_jump())
            co_return true;
        if (!more || ended())
            co_return false;
    }
}

// The caller must lower the stock and clear the outcome first; with an outcome still set, the
// blinking would not run at all.
Task<void> RatMaze::lose_rat()
{
    r().set_u32(kSqueaksOff, 1);
    // The stock is already one lower, so this is the place just freed: with three left, x = 162,
    // next to the rats at 93, 116 and 139.
    std::int32_t const x = r().u8(kRatsLeft) * 23 + 93;
    int blinks = 0;
    bool shown = false;
    std::uint32_t next = std::max(engine_units(), m_clock) + 200;
    play_named("FLIP16");
    while (outcome() == 0 && blinks <= 14 && !stop()) {
        input();
        update_and_draw();
        std::uint32_t const t = std::max(engine_units(), m_clock);
        if (t > next) {
            next = t + 200;
            // Five per change lets three changes through, 5, 10 and 15, about 200 units apart; the
            // sprite appears, vanishes and is drawn once more before the loop ends.
            blinks += 5;
            shown = !shown;
        }
        // Drawn between the update and present(), which is why this loop does not call frame().
        if (shown && m_rat_bank.size() >= 3)
            draw('R', x, 470, 2);
        co_await present();
    }
    r().set_u32(kSqueaksOff, 0);
}

// Keeps an outcome that is already set, so that a time-up is not replaced by a loss.
std::uint8_t RatMaze::lose()
{
    if (r().outcome == 0)
        r().outcome = kRatLost;
    return kEnd;
}

// The steps with a jump share this ending: a run that ended gives kEnd, a missed jump loses the
// rat, and a jump made in time leads to step 27, the one that solves the puzzle.
std::uint8_t RatMaze::after_jump(bool jumped)
{
    if (ended())
        return kEnd;
    if (!jumped) {
        r().outcome = kRatLost;
        return kEnd;
    }
    return 27;
}

// Waits at the lift until the crank turns, then lets the rat ride until it stops. The stopping
// height chooses the way out, and steps 7, 9 and 19 lead back here.
Task<std::uint8_t> RatMaze::lift()
{
    for (;;) {
        r().set_u8(kRatPose, 0);
        set_rat(352.0f, 253.0f);
        bool ridden = false;
        co_await frame();
        set_rat(352.0f, 253.0f);
        if (r().rb(kCrank, kState) == 1) {
            m_lift_height = 0;
            while (r().rb(kCrank, kState) == 1 && !stop()) {
                co_await frame();
                std::int16_t const f = r().rs(kLift, kFrame);
                // Lift frames 187 to 195 put the rat at y = 253 to 261. Stopping at frames 187 to
                // 189 gives at most 255 and step 7, frames 190 to 194 give step 8, and frame 195
                // gives step 11.
                if (f >= 187 && f <= 195)
                    r().set_f(kRatY, static_cast<float>(f + 66));
                m_lift_height = trunc_i32(r().f(kRatY));
            }
            ridden = true;
        }
        if (outcome() != 0 || stop())
            co_return kEnd;
        if (ridden)
            break;
    }
    play_named("FLIP14");
    if (m_lift_height <= 255) {
        play_named("FLIP11");
        co_return 7;
    }
    if (m_lift_height <= 260) {
        play_named("FLIP12");
        co_return 8;
    }
    play_named("FLIP13");
    co_return 11;
}

// Carries the rat one pixel per frame in the direction the platform turns, until it passes 431 on
// the left or 519 on the right. The left side leads to step 18, the right side to a step chosen by
// the pendulum.
Task<std::uint8_t> RatMaze::platform()
{
    Slot const& s = m_slots[9];
    // back() must not be called on an empty trajectory, so a fixed point stands in for it.
    if (s.count() > 0)
        set_rat(s.xs.back(), s.ys.back() + 12.0f);
    else
        set_rat(0.0f, 12.0f);
    r().set_u8(kRatPose, 0);
    int side = 1;
    while (side == 1) {
        std::uint8_t const turning = r().rb(kPlatform, kState);
        if (turning == 2)
            r().set_f(kRatX, r().f(kRatX) + 1.0f);
        else if (turning == 1)
            r().set_f(kRatX, r().f(kRatX) - 1.0f);
        co_await frame();
        if (r().f(kRatX) < 431.0f)
            side = 2;
        else if (r().f(kRatX) > 519.0f)
            side = 3;
        if (ended())
            co_return kEnd;
    }
    if (side == 2)
        co_return 18;
    // Set before the pendulum's state is read, as the step chosen here depends on that state.
    r().set_u32(kPendulumHeld, 1);
    switch (r().rb(kPendulum, kState)) {
    case 1: co_return 13;
    case 2: co_return 14;
    case 3: co_return 17;
    default: co_return kEnd;
    }
}

// One route step; gives the next step or kEnd.
Task<std::uint8_t> RatMaze::step(std::uint8_t n)
{
    // Gives true only if the whole run passed without an outcome or a stop.
    auto run_and = [&](std::size_t slot) -> Task<bool> {
        co_await run_slot(slot);
        co_return !ended();
    };
    switch (n) {
    case 0:
        r().set_rb(kLever3, kUpdate, 0);
        co_await run_slot(0);
        r().set_rb(kLever1, kUpdate, 1);
        if (ended())
            co_return kEnd;
        co_return r().rb(kLever2, kState) == 1 ? 1 : 2;
    case 1:
        r().set_rb(kLever2, kUpdate, 0);
        co_await run_slot(1);
        r().set_rb(kLever3, kUpdate, 1);
        r().set_rb(kLever2, kUpdate, 1);
        co_return ended() ? kEnd : 3;
    case 2:
        // Brings record 25 in front of the rat for the run that loses it.
        r().set_rb(25, kLayer, 1);
        r().set_rb(kLever2, kUpdate, 0);
        co_await run_slot(2);
        r().set_rb(kLever2, kUpdate, 1);
        co_return ended() ? kEnd : lose();
    case 3: {
        Slot const& one = m_slots[1];
        if (one.count() > 0)
            set_rat(one.xs.back() + 10.0f, one.ys.back() + 18.0f);
        else
            set_rat(10.0f, 18.0f);
        r().set_rb(21, kState, 1);
        while (r().rb(kLever3, kState) == 0 && !ended())
            co_await frame();
        if (ended())
            co_return kEnd;
        r().set_rb(kLever3, kLayer, 1);
        r().set_rb(kLever2, kUpdate, 0);
        m_slots[28].pos = 0;
        // Record 12 shows its last frame until the rat reaches position 26 of slot 28, then its
        // first. The equality test works because this slot moves in twos from 0; a stride that
        // skipped 26 would leave the record as it is.
        r().set_rs(kPiece12, kFrame, r().rs(kPiece12, kLast));
        for (;;) {
            co_await frame();
            bool const more = step_slot(28);
            if (m_slots[28].pos == 26)
                r().set_rs(kPiece12, kFrame, r().rs(kPiece12, kFirst));
            if (!more || ended())
                break;
        }
        if (ended())
            co_return kEnd;
        r().set_rb(kLever2, kUpdate, 0);
        co_await run_slot(3);
        r().set_rb(kLever2, kUpdate, 1);
        if (ended())
            co_return kEnd;
        co_return r().rb(kLever4, kState) != 0 ? 5 : 4;
    }
    case 4:
        r().set_rb(27, kLayer, 1);
        r().set_rb(kLever4, kUpdate, 0);
        co_await run_slot(4);
        r().set_rb(kLever4, kUpdate, 1);
        co_return ended() ? kEnd : lose();
    case 5:
        r().set_rb(kLever4, kUpdate, 0);
        co_await run_slot(10);
        r().set_rb(kLever4, kUpdate, 1);
        co_return ended() ? kEnd : 6;
    case 6:
        co_return co_await lift();
    case 7:
        co_return (co_await run_and(5)) ? 6 : kEnd;
    case 8: {
        Slot& six = m_slots[6];
        six.pos = 0;
        bool raised = false;
        for (;;) {
            co_await frame();
            bool const more = step_slot(6);
            // Compared as signed numbers, since a slot shorter than 35 points would wrap round as
            // unsigned. With 100 points the limit is 65, and the stride of 2 first passes it at
            // 67.
            if (!raised && std::int32_t(six.pos) > std::int32_t(six.count()) - 35) {
                raised = true;
                r().set_rs(kPiece13, kFrame, static_cast<std::int16_t>(r().rs(kPiece13, kFrame) + 1));
            }
            if (!more || ended())
                break;
        }
        r().set_rs(kPiece13, kFrame, static_cast<std::int16_t>(r().rs(kPiece13, kFrame) - 1));
        if (ended())
            co_return kEnd;
        co_return r().rb(kLever8, kState) == 1 ? 9 : 10;
    }
    case 9:
        co_return (co_await run_and(7)) ? 6 : kEnd;
    case 10:
        r().set_rb(27, kLayer, 1);
        co_await run_slot(8);
        r().set_rs(24, kFrame, static_cast<std::int16_t>(r().rs(24, kFrame) + 1));
        co_return ended() ? kEnd : lose();
    case 11:
        co_return (co_await run_and(9)) ? 12 : kEnd;
    case 12:
        co_return co_await platform();
    case 13:
        co_return (co_await run_and(11)) ? 21 : kEnd;
    case 14: {
        co_await run_slot(12);
        if (ended())
            co_return kEnd;
        // The direction is stored unsigned but read as signed, so that it can be -1. platform()
        // sends the rat here with state 2: direction 1 makes it 3 and leads to step 16, -1 makes
        // it 1 and leads to step 15.
        auto const d = static_cast<std::int32_t>(r().u32(kPendulumDirection));
        r().set_rs(kPendulum, kFrame, static_cast<std::int16_t>(r().rs(kPendulum, kFrame) + d));
        auto const state = static_cast<std::uint8_t>(r().rb(kPendulum, kState) + d);
        r().set_rb(kPendulum, kState, state);
        co_return state == 1 ? 15 : state == 3 ? 16 : kEnd;
    }
    case 15:
        r().set_rb(27, kLayer, 1);
        co_return (co_await run_and(13)) ? lose() : kEnd;
    case 16:
        r().set_rb(27, kLayer, 1);
        co_return (co_await run_and(14)) ? 21 : kEnd;
    case 17:
        r().set_rb(27, kLayer, 1);
        co_return (co_await run_and(15)) ? lose() : kEnd;
    case 18:
        if (!co_await run_and(16))
            co_return kEnd;
        co_return r().rb(kLever8, kState) == 1 ? 19 : 20;
    case 19:
        co_return (co_await run_and(17)) ? 6 : kEnd;
    case 20:
        r().set_rb(27, kLayer, 1);
        co_return (co_await run_and(18)) ? lose() : kEnd;
    case 21: {
        // Off the screen, the rat stays hidden for up to 50 frames before it comes out on slot 19.
        set_rat(-100.0f, -100.0f);
        for (int i = 0; i < 50 && !ended(); ++i)
            co_await frame();
        if (ended())
            co_return kEnd;
        m_slots[19].pos = 0;
        // A trap already in state 1 is suspended together with its lever during this run, so the
        // choice after it rests on a settled state. Both are resumed whichever way the run ends.
        if (r().rb(kTrap, kState) == 1) {
            r().set_rb(kTrap, kUpdate, 0);
            r().set_rb(kTrapLever, kUpdate, 0);
        }
        for (;;) {
            co_await frame();
            if (!step_slot(19) || ended())
                break;
        }
        r().set_rb(kTrap, kUpdate, 1);
        r().set_rb(kTrapLever, kUpdate, 1);
        if (ended())
            co_return kEnd;
        co_return r().rb(kTrap, kState) == 1 ? 22 : 23;
    }
    case 22:
        m_slots[26].pos = 0;
        co_return after_jump(co_await run_slot_to_jump(26));
    case 23: {
        m_slots[20].pos = 0;
        for (;;) {
            co_await frame();
            bool const more = step_slot(20);
            // The trap is watched on every frame, and the run breaks off as soon as its state is
            // 1. During slot 20 that leads to step 25, during slot 23 to step 24; if it does not
            // happen in either, step 26 loses the rat.
            if (!more || ended() || r().rb(kTrap, kState) == 1)
                break;
        }
        if (ended())
            co_return kEnd;
        if (r().rb(kTrap, kState) == 1)
            co_return 25;
        m_slots[23].pos = 0;
        for (;;) {
            co_await frame();
            bool const more = step_slot(23);
            if (m_slots[23].pos == 26)
                play_named("FLIP17");
            if (!more || ended() || r().rb(kTrap, kState) == 1)
                break;
        }
        if (ended())
            co_return kEnd;
        co_return r().rb(kTrap, kState) == 1 ? 24 : 26;
    }
    case 24:
        m_slots[21].pos = 0;
        r().set_rb(26, kLayer, 1);
        r().set_rb(23, kLayer, 1);
        co_return after_jump(co_await run_slot_to_jump(21));
    case 25: {
        r().set_rb(26, kLayer, 1);
        r().set_rb(23, kLayer, 1);
        Slot& s = m_slots[22];
        std::size_t i = 0;
        // The position kept is the one an earlier rat of this visit left in slot 22; otherwise the
        // search starts at the first point.
        if (m_keep_position && s.pos >= 0)
            i = std::size_t(s.pos);
        else
            s.pos = 0;
        // Joins the trajectory where the rat already is, by passing over points to its right: with
        // x values 300, 290 and 280 and the rat at 285, it joins at index 2. The search stops at
        // the last point at the latest.
        while (i + 1 < s.count() && s.xs[i] > r().f(kRatX)) {
            ++i;
            s.pos = static_cast<std::int16_t>(i);
        }
        // A kept position can lie past the end, because step_slot() leaves it there; the rat is
        // then not moved.
        if (i < s.count())
            set_rat(s.xs[i], s.ys[i]);
        co_return after_jump(co_await run_slot_to_jump(22));
    }
    case 26:
        co_await run_slot(24);
        r().outcome = kRatLost;
        co_return kEnd;
    case 27:
        m_slots[25].pos = 0;
        for (;;) {
            co_await frame();
            bool const more = step_slot(25);
            if (m_slots[25].pos == 26)
                play_named("FLIP17");
            if (!more || ended())
                break;
        }
        r().outcome = kSolved;
        co_return kEnd;
    default:
        co_return kEnd;
    }
}

// Gets the records moving, waits for lever 1 and then walks the route from step 0 until a step
// returns kEnd. Lever 1 is suspended here and resumed by step 0 once the rat has passed.
Task<void> RatMaze::wait_first_lever()
{
    for (std::size_t k = 0; k < kRatRecords; ++k)
        if (k != kStartLever && k != 29)
            r().set_rb(k, kUpdate, 1);
    while (r().rb(kLever1, kState) == 0 && !ended())
        co_await frame();
    r().set_rb(kLever1, kUpdate, 0);
    r().set_u8(kRatMode, 0);
    std::uint8_t n = 0;
    while (n != kEnd)
        n = co_await step(n);
}

// Prepares a later rat. Unlike the opening of play(), it leaves the stock and kOver alone, as
// those run through the whole visit.
void RatMaze::start_rat()
{
    r().set_u32(kHourglassRunning, 0);
    r().set_f(kHourglassLevel, 98.0f);
    r().reset();
    r().set_rs(kStartLever, kFrame, r().rs(kStartLever, kFirst));
    r().set_u8(kStarted, 0);
    set_rat(-100.0f, -100.0f);
    r().set_u8(kRatMode, 0);
}

// The rules still hold the last visit's values, so the outcome, stock and timers are set again
// first. The stock starts at 5, drops to 4 when the first rat comes in and to 3 when it is lost.
// Later rats cost one each, on being lost, so the fourth loss empties the stock and ends the game.
Task<std::int32_t> RatMaze::play()
{
    r().outcome = 0;
    r().set_u32(kNextSqueak, 0);
    r().set_u32(kHourglassRunning, 0);
    r().set_f(kHourglassLevel, 98.0f);
    r().set_u8(kRatsLeft, 5);
    r().reset();
    r().set_rs(kStartLever, kFrame, r().rs(kStartLever, kFirst));
    r().set_u8(kOver, 0);

    // The first rat comes in from the stock.
    r().set_u8(kStarted, 0);
    set_rat(-100.0f, -100.0f);
    r().set_u8(kRatMode, 0);
    co_await wait_start();
    co_await run_slot(27);
    r().set_f(kRatY, r().f(kRatY) + 6.0f);
    r().set_u8(kRatsLeft, static_cast<std::uint8_t>(r().u8(kRatsLeft) - 1));
    if (outcome() == 0 && !stop())
        co_await wait_first_lever();
    if (outcome() == kRatLost) {
        r().set_u8(kRatsLeft, static_cast<std::uint8_t>(r().u8(kRatsLeft) - 1));
        // Cleared because lose_rat() and the loop below both run only while the outcome is 0.
        r().outcome = 0;
        co_await lose_rat();
    }
    while (!stop() && outcome() == 0 && r().u8(kOver) == 0) {
        start_rat();
        co_await wait_start();
        if (outcome() == 0 && !stop()) {
            co_await run_slot(27);
            r().set_f(kRatY, r().f(kRatY) + 6.0f);
            co_await wait_first_lever();
        }
        if (outcome() == kRatLost) {
            r().set_u8(kRatsLeft, static_cast<std::uint8_t>(r().u8(kRatsLeft) - 1));
            r().outcome = 0;
            co_await lose_rat();
            // Tested after the blinking; setting the outcome again is what ends the loop when no
            // rat is left.
            if (r().u8(kRatsLeft) == 0)
                r().outcome = kRatLost;
        }
    }
    if (r().u8(kOver) == 1)
        r().outcome = kRatLost;
    std::int32_t const o = outcome();
    // A stop gives kNotStarted even after a solved maze; only a time-up still counts as 2, the
    // same result as a lost game.
    if (stop())
        co_return o == kRatTimeUp ? 2 : kNotStarted;
    if (o == kSolved)
        co_return kSolved;
    if (o == kRatLost || o == kRatTimeUp)
        co_return 2;
    co_return kNotStarted;
}

} // namespace

bool rat_own_clock(std::string_view id)
{
    return std::find(kOwnClockBuilds.begin(), kOwnClockBuilds.end(), id) != kOwnClockBuilds.end();
}

bool rat_keeps_position(std::string_view id)
{
    return rat_own_clock(id) || std::find(kNoRestartBuilds.begin(), kNoRestartBuilds.end(), id) != kNoRestartBuilds.end();
}

Task<std::int32_t> play_rat(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PZFBACK.TGA");
    auto pieces = co_await load_spr(engine, "PZFPIECE.SPR");
    auto rats = co_await load_spr(engine, "PZFRAT.SPR");
    if (!background || !pieces || !rats) {
        quelvara_base::log::warn(kRatLog, "rat: missing files");
        co_return kNotStarted;
    }
    std::vector<Slot> slots;
    for (auto const* name : kTrajectoryFiles) {
        auto bytes = co_await read_puzzle_file(engine, name);
        auto slot = bytes ? Slot::parse(*bytes) : std::nullopt;
        // The steps address slots by number, so a failed file ends the loading: skipping it would
        // shift all the slots after it. The size test below then refuses to start.
        if (!slot)
            break;
        slots.push_back(std::move(*slot));
    }
    if (slots.size() < kRatSlots) {
        quelvara_base::log::warn(kRatLog, "rat: missing trajectories");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());
    // Created on the first visit only; creating it again would discard the rules kept from earlier
    // visits.
    if (!engine.flow().puzzles.rat)
        engine.flow().puzzles.rat.emplace();
    std::string const& build = engine.game().build().id;
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*pieces);
    host.sounds = std::move(sounds);
    // The rules stay in the engine while they are played, so that the next
    // play takes them up where this one left them.
    RatMaze maze(host, *engine.flow().puzzles.rat, std::move(slots), std::move(*rats), rat_own_clock(build),
        rat_keeps_position(build));
    co_return co_await maze.play();
}

} // namespace quelvara_engine::puzzle

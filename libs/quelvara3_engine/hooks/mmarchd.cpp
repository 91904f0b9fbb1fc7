// The market guard: his state read back from the flags on a view entry, the
// catches, the pending command run a second time, the stone thief drawn over
// the panorama, his remarks, speech, the stall noises and the alert cycle.
#include "quelvara3_engine/hooks/mmarchd.h"

#include "quelvara3_engine/hooks/places.h"
#include "quelvara3_engine/hooks/slots.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <utility>

namespace quelvara3_engine::core::hooks::mmarchd {

namespace {

using quelvara_base::log::Level;

constexpr std::int64_t kFlagOnWatch = 119; // 0 while the guard watches
constexpr std::int64_t kFlagAlert = 869;
constexpr std::int64_t kFlagRemark = 879;
// A catch sets one of the flags 880 to 882. guard_reset leaves them set, so the script it runs
// last can still tell which catch it was.
constexpr std::int64_t kFlagCaught = 880;
constexpr std::int64_t kFlagCaughtTwo = 881;
constexpr std::int64_t kFlagCaughtThree = 882;
constexpr std::int64_t kFlagSpeech = 883;
constexpr std::int64_t kFlagStoneAlarm = 884;
constexpr std::int64_t kFlagGuardState = 885;
constexpr std::int64_t kFlagSeen = 886;
constexpr std::int64_t kFlagTurned = 888;
constexpr std::int64_t kFlagGreeted = 889;
constexpr std::int64_t kFlagInitialised = 910;

constexpr std::string_view kGuard = "MMA_GARDE";
constexpr std::string_view kAmbience = "sfx\\AmbMMA.apc";
constexpr double kPendingDelay = 1.0;
// Sprites 0 to 39; at 15 a second the theft lasts 40 / 15, about 2.7 s.
constexpr std::int32_t kStealFrames = 40;
constexpr double kStealFps = 15.0;
constexpr float kHalfTurn = 3.1415927f;

State& st(Hx& hx) { return hx.puzzles().mmarchd; }

// Keeps the member and its flag equal: view() may read the flag back, and a change made to the
// member alone would then be lost.
void set_guard_state(Hx& hx, std::int32_t state)
{
    st(hx).guard_state = state;
    hx.set_flag(kFlagGuardState, state);
}

// Runs the command, arms the reset and sets the first catch flag.
void catch_with(Hx& hx, std::string_view command)
{
    hx.run(command);
    st(hx).reset_due = true;
    hx.set_flag(kFlagCaught, 1);
}

// A missing slot counts as not ended, so a guard state waiting for it does not move on.
bool ended(place_anim::Slot const* slot) { return slot && slot->ended; }

} // namespace

// Touches only his animations and his state; unlike guard_reset it leaves the alert, the greeting
// and the input lock alone.
void patrol(Hx& hx)
{
    hx.run("(playcutanimp=MMA_GARDE,1)");
    hx.run("(playanimp=MMA_GARDE,1)");
    set_guard_state(hx, kPatrolling);
}

// Runs the command now and stores it, so that pending() runs it again after the delay and sets
// `flag`; the input is locked until then. There is one slot, so a second call replaces the first,
// and view() empties it on entry before entry_by_view may fill it.
void delayed(Hx& hx, std::string_view command, std::int64_t flag)
{
    hx.run(command);
    auto& s = st(hx);
    s.pending_command = std::string(command);
    s.pending_flag = flag;
    s.pending_armed = true;
    // Makes the next frame restart the clock, so the time between the view entry and that frame
    // does not count towards the delay.
    s.pending_restart = true;
    s.pending_time = hx.now();
    hx.set_input_lock(true);
}

// Stops his previous line before the new one starts. The name is kept for silence(), which notices
// by it that the line is over; callers set guard_speaking themselves, and without it silence()
// ignores the line.
void guard_voice(Hx& hx, std::int32_t dialogue)
{
    auto& s = st(hx);
    std::string const previous = std::exchange(s.guard_voice_name, std::string());
    hx.game.voice_stop_named(previous);
    s.guard_voice_name = hx.game.dialog_voice_name(dialogue, 1).value_or(std::string());
    hx.game.play_voice_c(dialogue, 1, 255, 100, 100);
}

// Also drops a pending command, and so must release the input lock: with pending_armed cleared,
// pending() would no longer do it.
void guard_reset(Hx& hx)
{
    auto& s = st(hx);
    s.reset_due = false;
    hx.run("(playanimp=MMA_GARDE,1)");
    s.pending_armed = s.pending_restart = s.stone_alarm = s.greeted = s.guard_speaking = false;
    s.noise = 0;
    s.alert = 0;
    set_guard_state(hx, kPatrolling);
    hx.set_input_lock(false);
    hx.set_flag(kFlagAlert, 0);
    hx.set_flag(kFlagSeen, 0);
    hx.set_flag(kFlagGreeted, 0);
    // Runs last, so the script sees the cleared flags together with the catch flag still set.
    hx.script.ctrl_scenar_in(hx.game);
}

} // namespace quelvara3_engine::core::hooks::mmarchd

namespace quelvara3_engine::core::hooks::mmarchd {

namespace {

void load_bank(Hx& hx)
{
    auto& s = st(hx);
    if (s.bank_loaded)
        return;
    // Named after the width at every width, unlike the paleo banks.
    std::string const file = fmt::format("PierreVoleur{}.spr", hx.width());
    s.bank = hx.game.screen_bank(file);
    s.bank_name = fmt::format("spr\\{}", file);
    // Set even when no bank came back: the load is not tried again, and stone_thief tests the
    // pointer.
    s.bank_loaded = true;
}

void first_entry(Hx& hx)
{
    auto& s = st(hx);
    s.stone_alarm = s.greeted = false;
    s.guard_state = kPatrolling;
    s.alert = 0;
    s.noise = 0;
    s.guard_speaking = false;
    hx.set_flag(kFlagStoneAlarm, 0);
    hx.set_flag(kFlagGuardState, 1);
    hx.set_flag(kFlagAlert, 0);
    hx.set_flag(kFlagGreeted, 0);
    s.guard_voice_name.clear();
    s.remark_voice_name.clear();
    s.speech_voice_name.clear();
    s.noise_name.clear();
}

// Settles from the view and the guard's state on arrival whether the player is caught at once
// (catch_with), caught after a delay (delayed) or left alone while the guard moves on or patrols.
// Views without a case leave the guard as he is.
void entry_by_view(Hx& hx, std::int32_t view)
{
    auto& s = st(hx);
    // A copy, because some cases change guard_state before they test it: in view 4 it is set to
    // patrolling first, and a test of the member would then always take the delayed branch.
    std::int32_t const e = s.guard_state;
    switch (view) {
    case 1:
        if (hx.flag(kFlagOnWatch) == 0 || e == kTurning || e == kToStall) {
            catch_with(hx, "(AngleWarpXNow=250)");
        } else if (e == kAtStall) {
            hx.run("(playcutanimp=MMA_GARDE,5)");
            set_guard_state(hx, kComingBack);
        } else {
            patrol(hx);
        }
        break;
    case 2:
        if (e == kPatrolling) {
            hx.run("(playcutanimp=MMA_GARDE,1)");
            set_guard_state(hx, kPatrolling);
            // After the stone alarm the catch is recorded in flag 880, otherwise in 881.
            delayed(hx, "(AngleWarpXNow=235)", s.stone_alarm ? kFlagCaught : kFlagCaughtTwo);
        } else if (e == kToStall) {
            hx.run("(playcutanimp=MMA_GARDE,4)");
            set_guard_state(hx, kAtStall);
            guard_voice(hx, 190);
            s.guard_speaking = true;
        } else {
            catch_with(hx, "(AngleWarpXNow=235)");
        }
        break;
    case 3:
        hx.run("(playcutanimp=MMA_GARDE,1)");
        set_guard_state(hx, kPatrolling);
        hx.run("(AngleWarpXNow=270)");
        s.reset_due = true;
        hx.set_flag(kFlagCaughtThree, 1);
        break;
    case 4:
        hx.run("(playcutanimp=MMA_GARDE,1)");
        if (e == kPatrolling)
            delayed(hx, "(AngleWarpXNow=325)", kFlagCaughtThree);
        else
            catch_with(hx, "(AngleWarpXNow=235)");
        break;
    case 5:
        // With this flag set, alert_step moves on to its next stage instead of repeating the
        // present one.
        hx.set_flag(kFlagSeen, 1);
        if (e == kTurning || e == kToStall)
            catch_with(hx, "(AngleWarpXNow=290)");
        else
            patrol(hx);
        break;
    case 8:
        if (hx.flag(kFlagGreeted) == 0) {
            // Remembered so that the next entry into another view turns the camera round and
            // resets the guard.
            s.greeted = true;
            hx.set_flag(kFlagGreeted, 1);
            s.guard_speaking = true;
            guard_voice(hx, 192);
        }
        break;
    case 11:
        if (e == kTurning) {
            catch_with(hx, "(AngleWarpXNow=290)");
        } else {
            hx.run("(playcutanimp=MMA_GARDE,1)");
            hx.run("(playanimp=MMA_GARDE,1)");
            set_guard_state(hx, kPatrolling);
        }
        break;
    case 13:
        set_guard_state(hx, kPatrolling);
        break;
    default:
        break;
    }
}

} // namespace

void view(Hx& hx)
{
    auto& s = st(hx);
    auto& rearm = hx.puzzles().rearm;
    load_bank(hx);
    // A flag table too short to hold flag 910 counts as a first entry.
    if (static_cast<std::uint64_t>(kFlagInitialised) >= hx.script.flags.size() || hx.flag(kFlagInitialised) == 0) {
        hx.set_flag(kFlagInitialised, 1);
        first_entry(hx);
    }
    // Comes after first_entry, so a first entry reads back the values just cleared. The noise and
    // guard_speaking have no flag here and start afresh.
    if (rearm.mmarchd_setup_due) {
        s.stone_alarm = hx.flag(kFlagStoneAlarm) != 0;
        s.alert = hx.flag(kFlagAlert);
        s.greeted = hx.flag(kFlagGreeted) != 0;
        s.guard_state = hx.flag(kFlagGuardState);
        s.noise = 0;
        s.guard_speaking = false;
    }
    s.steal_step = 0;
    // Drops what the last view left running. This and the unlocking below must come before
    // entry_by_view, which may arm a command or a reset and lock the input again.
    s.looking = s.pending_armed = s.pending_restart = s.stealing = s.reset_due = false;
    s.quiet_time = s.noise_time = hx.now();
    s.noise_gap = 2;
    s.quiet_gap = 0;
    hx.set_input_lock(false);
    std::int32_t const v = hx.view();
    // The player leaves view 8 after the greeting: the camera makes a half turn unless the look is
    // locked, and the reactions by view are skipped. The reset clears `greeted`, so this happens
    // once per greeting.
    if (v != 8 && s.greeted) {
        hx.game.tr("turn");
        if (!hx.game.look_locked())
            hx.game.hook_camera().yaw(kHalfTurn);
        hx.set_flag(kFlagTurned, 1);
        s.reset_due = true;
    } else {
        entry_by_view(hx, v);
    }
    rearm.mmarchd_setup_due = false;
}

// ---- The frame ----

namespace {

// Runs each frame, so a sound that has run out starts again and a failed load is retried.
void ambience(Hx& hx)
{
    if (hx.view() == 12) {
        if (hx.game.sfx_playing(kAmbience))
            hx.game.sfx_stop(kAmbience);
    } else if (!hx.game.sfx_playing(kAmbience) && hx.game.sfx_load(kAmbience, 0, 1)) {
        hx.game.sfx_play(kAmbience);
    }
}

void pending(Hx& hx)
{
    auto& s = st(hx);
    if (s.pending_restart) {
        s.pending_time = hx.now();
        s.pending_restart = false;
    }
    if (s.pending_armed && hx.now() - s.pending_time > kPendingDelay) {
        s.pending_armed = false;
        hx.set_input_lock(false);
        std::string const command = s.pending_command;
        hx.run(command);
        s.reset_due = true;
        hx.set_flag(s.pending_flag, 1);
    }
}

void stone_thief(Hx& hx)
{
    auto& s = st(hx);
    if (!s.stealing)
        return;
    // Taken from the clock, not counted by frames: 2 s in, it is 30 however many frames were
    // drawn, so slow frames skip sprites.
    s.steal_step = quelvara_base::to_i32((hx.now() - s.steal_time) * kStealFps);
    if (s.steal_step >= kStealFrames) {
        s.stealing = false;
        guard_voice(hx, 189);
        s.guard_speaking = true;
        s.stone_alarm = true;
        hx.run("(playcutanimp=MMA_GARDE,3)");
        set_guard_state(hx, kToStall);
        hx.game.tr("camunlock");
        // Releases the locks that stone_on_stall set.
        hx.set_input_lock(false);
        hx.set_camera_lock(false);
        return;
    }
    hx.game.draw_warp_only();
    // A clock that ran backwards would give a negative step, which is raised to 0 before the
    // unsigned cast. Without a bank only the panorama is drawn.
    if (s.bank)
        hx.game.draw_spr_maybe(s.bank_name, s.bank.get(), static_cast<std::uint32_t>(std::max(s.steal_step, 0)), std::nullopt, 0, 1.0f);
    hx.game.tr_flip();
}

// The pick kind at the view centre: 2 over a character or a click zone, 1
// over an object, 0 over nothing.
std::int32_t centre_kind(Hx& hx)
{
    auto const& camera = hx.game.camera();
    auto const texel = camera.texel_q3(camera.cx, camera.cy);
    if (!texel)
        return 0;
    auto const hit = hx.game.slots().hit(texel->face, static_cast<std::int32_t>(texel->column), static_cast<std::int32_t>(texel->row));
    return hit ? hit->code : 0;
}

void look_remark(Hx& hx)
{
    auto& s = st(hx);
    if (hx.view() != 11 || hx.flag(kFlagOnWatch) != 0)
        return;
    if (centre_kind(hx) != 1) {
        s.looking = false;
        return;
    }
    // `looking` stays set while the view centre rests on an object, so the remark comes once per
    // look. It is also set while an older remark still plays, and that look then gets none.
    if (!hx.game.sfx_playing(s.remark_voice_name) && !s.looking) {
        s.remark_voice_name = hx.game.dialog_voice_name(182, 1).value_or(std::string());
        hx.game.play_voice_c(182, 1, 200, 200, 255);
    }
    s.looking = true;
}

void remark_request(Hx& hx)
{
    auto& s = st(hx);
    if (hx.flag(kFlagRemark) == 0)
        return;
    // Cleared as it is taken, so a request is served once. If a remark is still playing, the
    // request is dropped, not queued.
    hx.set_flag(kFlagRemark, 0);
    hx.set_flag(kFlagSeen, 1);
    if (hx.game.sfx_playing(s.remark_voice_name))
        return;
    // Three equal parts of 0 to 59: a draw of 25 gives dialogue 191.
    std::int32_t const r = hx.game.script_rand() % 60;
    std::int32_t const d = r < 20 ? 181 : r < 40 ? 191 : 184;
    s.remark_voice_name = hx.game.dialog_voice_name(d, 1).value_or(std::string());
    hx.game.play_voice_c(d, 1, 200, 200, 255);
}

// Uses up the stone and starts the theft. frame() calls stone_thief before this, so the first
// sprite is drawn in the next frame.
void stone_on_stall(Hx& hx, ClickedZone const& zone)
{
    auto& s = st(hx);
    if (zone.value == 0 || zone.name != "MMA_ZONE_PIERRE" || hx.in_hand() != hx.obj("MMA_PIERRE"))
        return;
    hx.run("(ObjetEnMain=0)");
    hx.run("(SacADos=NOT_MMA_PIERRE)");
    s.stealing = true;
    hx.run("(AngleWarpXNow=590)");
    hx.run("(AngleWarpYNow=0)");
    hx.game.tr("camlock");
    s.steal_time = hx.now();
    hx.set_input_lock(true);
    hx.set_camera_lock(true);
}

// Each state waits for its own animation to end. nth_slot counts from 0 and the commands from 1:
// cut animation 3 is slot 2, 4 is slot 3 and 5 is slot 4.
void guard_states(Hx& hx)
{
    auto& s = st(hx);
    std::int32_t const guard = hx.character(kGuard);
    bool reset = false;
    // Taken before the switch, which may change the state, so a catch still resets him at once
    // when he has just gone back to patrolling.
    bool const in_table = s.guard_state >= kToStall && s.guard_state <= kTurning;
    switch (s.guard_state) {
    case kToStall:
        if (ended(nth_slot(hx, guard, 2))) {
            hx.run("(playcutanimp=MMA_GARDE,4)");
            if (hx.view() == 1) {
                hx.run("(AngleWarpXNow=250)");
                s.reset_due = true;
                hx.set_flag(kFlagCaught, 1);
            } else {
                guard_voice(hx, 190);
                s.guard_speaking = true;
            }
            // When view 1 has just armed a reset, the end of this function replaces this state
            // with patrolling.
            set_guard_state(hx, kAtStall);
        }
        break;
    case kAtStall:
        if (ended(nth_slot(hx, guard, 3))) {
            hx.run("(playcutanimp=MMA_GARDE,5)");
            set_guard_state(hx, kComingBack);
            if (hx.view() == 2) {
                hx.run("(AngleWarpXNow=215)");
                hx.set_flag(kFlagCaughtThree, 1);
                guard_reset(hx);
                reset = true;
            }
        }
        break;
    case kComingBack:
        if (ended(nth_slot(hx, guard, 4))) {
            hx.run("(playcutanimp=MMA_GARDE,1)");
            hx.run("(playanimp=MMA_GARDE,1)");
            set_guard_state(hx, kPatrolling);
        }
        break;
    case kTurning:
        if (ended(nth_slot(hx, guard, 2))) {
            hx.run("(AngleWarpXNow=290)");
            hx.set_flag(kFlagCaught, 1);
            guard_reset(hx);
            reset = true;
        }
        break;
    default:
        break;
    }
    // A catch armed in this frame resets the guard at once while he is on
    // his way; a patrolling guard is reset at the start of the next frame.
    if (in_table && !reset && s.reset_due)
        guard_reset(hx);
}

void speech(Hx& hx)
{
    auto& s = st(hx);
    if (hx.flag(kFlagSpeech) != 0) {
        hx.set_flag(kFlagSpeech, 0);
        s.speech_step = 1;
        s.speech_voice_name = hx.game.dialog_voice_name(188, 1).value_or(std::string());
        hx.game.play_voice_c(188, 1, 200, 255, 255);
    }
    if (s.speech_step < 1 || s.speech_step > 3)
        return;
    auto const line = [&](std::int32_t n, std::int32_t r, std::int32_t g, std::int32_t b) {
        s.speech_step = n;
        s.speech_voice_name = hx.game.dialog_voice_name(188, n).value_or(std::string());
        hx.game.play_voice_c(188, n, r, g, b);
    };
    if (s.speech_step == 1 && !hx.game.sfx_playing(s.speech_voice_name))
        line(2, 255, 255, 200);
    if ((s.speech_step == 1 || s.speech_step == 2) && !hx.game.sfx_playing(s.speech_voice_name))
        line(3, 200, 255, 255);
    if (!hx.game.sfx_playing(s.speech_voice_name))
        s.speech_step = 0;
}

// Stage 0 becomes 1, and a stage past 3 goes back to 1. Otherwise it advances only while flag 886
// is set: stage 2 then becomes 3 and the guard turns, which guard_states ends with a catch;
// without the flag he repeats dialogue 190.
void alert_step(Hx& hx)
{
    auto& s = st(hx);
    s.guard_speaking = true;
    std::int32_t n = s.alert;
    if (n == 0)
        n = 1;
    else if (hx.flag(kFlagSeen) != 0)
        n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
    if (n > 3)
        n = 1;
    s.alert = n;
    hx.set_flag(kFlagAlert, n);
    switch (n) {
    case 1:
        guard_voice(hx, 183);
        break;
    case 2:
        guard_voice(hx, 190);
        break;
    case 3:
        guard_voice(hx, 189);
        set_guard_state(hx, kTurning);
        hx.run("(playcutanimp=MMA_GARDE,3)");
        break;
    // Reached only with a stage below 1, which a value read back from the flag can bring.
    default:
        hx.log(Level::Error, fmt::format("Puzzle_Garde : iGardeRaling={}", n));
        break;
    }
}

void noises(Hx& hx)
{
    auto& s = st(hx);
    double const t = hx.now();
    bool free = true;
    if (s.noise != 0) {
        if (hx.flag(kFlagOnWatch) == 1) {
            hx.game.sfx_stop(s.noise_name);
            s.noise = 0;
        } else if (hx.game.sfx_playing(s.noise_name)) {
            free = false;
        } else {
            s.noise_time = t;
            s.noise = 0;
            // The next noise waits 2 to 5 s. A noise whose file did not load also ends up here a
            // frame later, since it is not playing.
            s.noise_gap = (hx.game.script_rand() & 3) + 2;
            if (hx.flag(kFlagOnWatch) == 0)
                s.alert_due = true;
        }
    }
    std::int32_t const v = hx.view();
    // New noises and alerts come only in these views while he watches; a noise already running is
    // followed to its end above in other views too.
    if (!(v == 1 || v == 4 || v == 5 || v == 11) || hx.flag(kFlagOnWatch) != 0)
        return;
    if (free && t - s.noise_time > s.noise_gap) {
        std::int32_t const r = hx.game.script_rand();
        s.noise = (r & 1) + 1;
        s.noise_name = (r & 1) == 0 ? "sfx\\Sound800.APC" : "sfx\\Sound801.APC";
        if (hx.game.sfx_load(s.noise_name, 0, 2))
            hx.game.sfx_play(s.noise_name);
    }
    // alert_due lasts for one frame, as frame() clears it at the end. If he is speaking or the
    // quiet time is not over, this noise brings no alert.
    if (s.alert_due && !s.guard_speaking && t - s.quiet_time > s.quiet_gap)
        alert_step(hx);
}

void silence(Hx& hx)
{
    auto& s = st(hx);
    if (!s.guard_speaking || hx.game.sfx_playing(s.guard_voice_name))
        return;
    s.quiet_time = hx.now();
    // 6 to 9 s of quiet, counted from the end of his line.
    s.quiet_gap = (hx.game.script_rand() & 3) + 6;
    s.guard_speaking = false;
}

} // namespace

void frame(Hx& hx, ClickedZone const& zone)
{
    auto& s = st(hx);
    ambience(hx);
    // A due reset takes up the whole frame: no click, noise or speech is handled until the next
    // one.
    if (s.reset_due) {
        guard_reset(hx);
        return;
    }
    pending(hx);
    if (hx.flag(kFlagOnWatch) == 1 && s.guard_state == kTurning) {
        hx.run("(playcutanimp=MMA_GARDE,1)");
        // Being back on patrol, he is not reset by guard_states below; the reset waits for the
        // next frame.
        set_guard_state(hx, kPatrolling);
        hx.run("(AngleWarpXNow=290)");
        s.reset_due = true;
        hx.set_flag(kFlagCaught, 1);
    }
    stone_thief(hx);
    look_remark(hx);
    remark_request(hx);
    stone_on_stall(hx, zone);
    guard_states(hx);
    speech(hx);
    noises(hx);
    silence(hx);
    s.alert_due = false;
}

} // namespace quelvara3_engine::core::hooks::mmarchd

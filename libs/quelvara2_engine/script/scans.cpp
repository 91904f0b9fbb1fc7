// The scans that run a chapter's groups when something happens in the game
// (arrival, click, departure, pick-up, subject, dialogue end, timers and
// special events), the once-a-frame step and the script clock.
#include "quelvara2_engine/script/script.h"

#include "quelvara2_engine/script/precision.h"
#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::script {

namespace dn = quelvara2_data::defnames;

namespace {
constexpr char kScansLog[] = "quelvara2_engine::script";

// An event is held back until the animation of the character called name reaches last_frame, but
// only while the player is in view.
struct DemonEvent {
    std::string_view name;
    std::int32_t view;
    std::int32_t last_frame;
};
// Order matters: special_event reads entry n - 1 for event n, so event 1 is DEMON_RAT and event 6
// is DEMON_CHEVAL.
constexpr std::array<DemonEvent, 6> kDemonEvents { {
    { "DEMON_RAT", 25, 60 },
    { "DEMON_DOGUE", 12, 70 },
    { "DEMON_COCHON", 19, 75 },
    { "DEMON_LAPIN", 57, 76 },
    { "DEMON_CHEVRE", 51, 70 },
    { "DEMON_CHEVAL", 33, 70 },
} };
} // namespace

// ---- Scans ----

void Script::ctrl_scenar_in(Host& host)
{
    quelvara_base::log::debug(kScansLog, "# CtrlScenarIN #");
    host.scenar_in_called();
    // A suspended script blocks this scan only when q3 is set; otherwise the scan runs regardless.
    if (error || (q3 && suspended))
        return;
    // A single group runs per call, unlike subject_scan, which carries on to later groups.
    auto g = find_true_con(host, after_fininit(chapter, chapter_len));
    if (!g.ok)
        return;
    run_section(host, g.pos);
}

void Script::subject_scan(Host& host)
{
    if (error)
        return;
    auto g = find_true_con(host, after_fininit(chapter, chapter_len));
    // Each further group starts past the previous one, so the scan ends.
    std::size_t guard = 0;
    while (g.ok && guard++ < kChapterBuffer) {
        auto r = run_line(host, g.pos);
        bool ok = r.ok;
        bool early = false;
        // If run_line fails, the section loop gets the group's own start and ok = false.
        // Suspension, an error, a stop or an early exit ends the whole scan, so later groups are
        // not tried.
        section_loop(host, r.ok ? r.pos : g.pos, ok, early);
        if (early || suspended || error || stop || !ok)
            return;
        auto next = find_true_con(host, g.pos);
        if (!next.ok || next.pos <= g.pos)
            return;
        g = next;
    }
}

Step Script::tim_scan(Host& host, std::string_view a, std::string_view b)
{
    std::size_t k = 0;
    while (k < chapter_len && !error) {
        // The label is updated on the way, so when a group is found it holds the last label passed
        // before that group.
        if (label_at(k))
            label = c_int(false, k + 1);
        if (chapter_has(k, a) || chapter_has(k, b)) {
            // The tags are five characters long, so the condition starts at k + 5.
            auto c = eval_condition(host, k + 5);
            if (c.ok)
                return { true, c.pos + 2 };
            // With the increment at the end of the loop, a group whose condition fails is left
            // seven characters past its tag's start.
            k += 6;
        }
        if (at(k) == '#') {
            // Text from '#' up to the carriage return is skipped, so a timer tag inside it is not
            // matched.
            while (k < kChapterBuffer && at(k) != '\r')
                ++k;
        }
        ++k;
    }
    return { false, 0 };
}

bool Script::timer_scans(Host& host)
{
    bool ran = false;
    if (key_value(key::TestTime1) != 0) {
        auto t = tim_scan(host, "/tim1", "/Tim1");
        // run_section stands on the left of || so that it is called whatever ran holds. Swapped
        // round in the second block, a first timer that ran would short-circuit the second one.
        if (t.ok)
            ran = run_section(host, t.pos) || ran;
    }
    if (key_value(key::TestTime2) != 0) {
        auto t = tim_scan(host, "/tim2", "/Tim2");
        if (t.ok)
            ran = run_section(host, t.pos) || ran;
    }
    return ran;
}

// ---- Events ----

bool Script::click_scan(Host& host, bool given, std::int32_t character_id)
{
    if (!click_pending)
        return false;
    if (given)
        set_key(key::ClicPerso, character_id);
    ctrl_scenar_in(host);
    // Only the timer scans decide the result; a group run by ctrl_scenar_in does not show in it.
    bool result = timer_scans(host);
    // The click keys are cleared after both scans because the groups' conditions may test them.
    set_key(key::ClicPerso, 0);
    set_key(key::ClicObjet, 0);
    set_key(key::Sujet, -2);
    click_pending = false;
    click_state = 0;
    return result;
}

bool Script::departure_scan(Host& host, bool given, std::int32_t v)
{
    if (given)
        set_key(key::DepartVue, v);
    quelvara_base::log::debug(kScansLog, "# CtrlScenarOUT #");
    ctrl_scenar_in(host);
    set_key(key::DepartVue, 0);
    // Departure goes ahead only if the click is still pending and no group has set AbortDepart.
    // That key is left set here; gere_frame clears it and tells the host.
    return click_pending && key_value(key::AbortDepart) == 0;
}

void Script::arrive(std::int32_t v)
{
    // LastVue must be set before current_view is overwritten. It becomes 0 when there was no view
    // yet.
    set_key(key::LastVue, current_view.value_or(0));
    current_view = v;
    set_key(key::Vue, v);
    // Nothing is scanned here: a non-zero ArriveeVue makes the next gere_frame reset the view and
    // run the arrival scan.
    set_key(key::ArriveeVue, v);
}

void Script::view_reset()
{
    reset_view = current_view.value_or(0);
    saved_chapter = key_value(key::Chapter);
    set_key(key::ClicPerso, 0);
    set_key(key::ClicZone, 0);
    set_key(key::ClicObjet, 0);
    set_key(key::Vue, reset_view);
    set_key(key::AbortDepart, 0);
    if (q3) {
        set_var("PSYCHOMOVE", 0);
    } else {
        set_key(key::LimiteAngleWarpY, 70);
        set_key(key::LimiteAngleWarpX, -1);
    }
    set_key(key::Sacados, 0);
    set_key(key::Flag, 0);
    // This empties the hand, so an object meant to survive the change of view has to wait in
    // ObjetEnMainNextWarp.
    set_key(key::ObjetEnMain, 0);
    hand_sprite = 0;
    hand_changed = false;
    click_pending = false;
    click_state = 0;
}

void Script::take_object(Host& host, std::int32_t object, std::uint8_t sprite)
{
    set_key(key::ClicObjet, object);
    host.anim(host::AnimOp { host::kAnimHide, 0, 2, object, 0 });
    show_row(object, false, 2);
    host.show_table(object, false, 2);
    bag_add(host, object, sprite);
    set_key(key::ObjetEnMain, object);
    hand_sprite = sprite;
    hand_changed = true;
}

void Script::subject_chosen(Host& host, bool chosen, std::int32_t subject)
{
    if (chosen) {
        set_key(key::Sujet, subject);
        subject_scan(host);
    } else {
        // With no subject chosen, no scan runs and the keys return to their idle values, -2 for
        // the subject.
        set_key(key::ClicPerso, 0);
        set_key(key::Sujet, -2);
    }
}

void Script::dialog_ended(Host& host)
{
    // Both keys are cleared before resuming, so the resumed commands no longer see the person or
    // subject of the dialogue.
    set_key(key::ClicPerso, 0);
    set_key(key::Sujet, -2);
    resume_if_pending(host);
}

void Script::special_event(Host& host, std::int32_t n)
{
    if (n >= 1 && n <= 6) {
        auto const& event = kDemonEvents[static_cast<std::size_t>(n - 1)];
        // Outside the event's view there is no animation to wait for, and the event completes at
        // once.
        if (host.view_id() == event.view) {
            auto demon = character(event.name);
            if (!demon)
                return;
            auto frame = host.slot_frame(*demon, 0);
            if (!frame) {
                fail(fmt::format("QvlSpw_find_index(): vue {} ! QvlSpw_find_index({}) introuvable", event.view, *demon));
                return;
            }
            auto f = *frame;
            // For event 1, with last_frame 60, the sound starts on frame 51, provided voice 2 is
            // free.
            if (f == event.last_frame - 9 && !host.voice_busy(2))
                run_command(host, "(NewSound=203)");
            f = host.slot_frame(*demon, 0).value_or(f);
            // TestSpecialEvent is still set at this point, so gere_frame calls again on the next
            // frame until the animation gets there.
            if (f < event.last_frame)
                return;
            host.slot_rewind(*demon);
        }
        // All six demon events report 1 here, whereas events 7 and 8 report their own number.
        run_command(host, "(SpecialEventDone=1)");
        run_command(host, "(TestSpecialEvent=0)");
        ctrl_scenar_in(host);
        // The view is read again after the scan. If it is not the event's view, the held object is
        // saved, since view_reset would clear it; gere_frame puts it back when q3 is not set.
        if (host.view_id() != event.view)
            set_key(key::ObjetEnMainNextWarp, key_value(key::ObjetEnMain));
        return;
    }
    if (n == 7 || n == 8) {
        // Only view 123 makes events 7 and 8 wait, until the cat's animation reaches frame 60.
        if (host.view_id() == 123) {
            auto cat = character("CHAC");
            if (!cat)
                return;
            auto frame = host.slot_frame(*cat, 2);
            if (!frame) {
                fail(fmt::format("QvlSpw_find_index_anum(): vue 123 ! QvlSpw_find_index_anum({}, 2) introuvable", *cat));
                return;
            }
            if (*frame < 60)
                return;
        }
        run_command(host, fmt::format("(SpecialEventDone={})", n));
        run_command(host, "(TestSpecialEvent=0)");
        ctrl_scenar_in(host);
    }
}

// ---- Frame step and clock ----

void Script::gere_frame(Host& host, float yaw, float pitch)
{
    if (error)
        return;
    if (after_display) {
        // The text is moved out and the slot emptied before it runs, so a command that fills
        // after_display again is kept for the next frame.
        auto text = std::move(*after_display);
        after_display.reset();
        run_command(host, text);
    }
    if (auto event = key_value(key::TestSpecialEvent); event != 0)
        special_event(host, event);
    if (q3 && key_value(key::GameOver) != 0)
        host.game_over();
    if (key_value(key::Exit) != 0) {
        quelvara_base::log::info(kScansLog, "Interp_GereFrame: EXIT, quitqv2=1");
        quit = true;
    }
    if (key_value(key::ArriveeVue) != 0) {
        // The reset must come before the hand is restored below, because it clears ObjetEnMain and
        // the sprite.
        view_reset();
        if (!q3) {
            if (auto next = key_value(key::ObjetEnMainNextWarp); next != 0) {
                set_key(key::ObjetEnMain, next);
                // An object whose first parameter is negative has no sprite
                // for the hand.
                auto const sprite = next < 0 ? 0 : defnames.param_of(dn::kObjects, static_cast<std::size_t>(next));
                hand_sprite = std::max(sprite, std::int32_t { 0 });
                hand_changed = true;
                set_key(key::ObjetEnMainNextWarp, 0);
            }
        }
        quelvara_base::log::debug(kScansLog, "# CtrlScenarIN (arrivéevue in interp_gereframe) #");
        ctrl_scenar_in(host);
        set_key(key::Flag, 0);
        // ArriveeVue is cleared only after the scan, so arrival groups can still test it.
        set_key(key::ArriveeVue, 0);
        set_key(key::ClicZone, 0);
    }
    // On an arrival frame view_reset has already cleared AbortDepart, so it is set here only if
    // something after that reset, such as the arrival scan, raised it.
    if (key_value(key::AbortDepart) != 0) {
        set_key(key::ArriveeVue, 0);
        set_key(key::AbortDepart, 0);
        set_key(key::DepartVue, 0);
        click_pending = false;
        host.abort_departure();
    }
    // The angles are stored before the timer scans so that timer groups test this frame's
    // direction.
    set_key(key::AngleWarpX, degrees(yaw));
    set_key(key::AngleWarpY, degrees(pitch));
    timer_scans(host);
}

bool Script::tick(double now, double previous)
{
    // Adding as unsigned makes the counter wrap from 2147483647 to -2147483648 instead of
    // overflowing a signed integer, which is undefined.
    tick_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick_count) + 1u);
    tick_flags.fill(true);
    double wide = 0;
    clock = precision::clock_add(precision, clock, now, previous, wide);
    // After too wide a gap the accumulated time is dropped, and neither timer advances.
    if (wide > 10.0) {
        clock = 0.0f;
        return false;
    }
    if (clock >= 1.0f) {
        // At most one unit is taken per call and the rest is kept: a clock of 1.25 advances the
        // timers by one and leaves 0.25.
        clock = precision::clock_sub_one(precision, clock);
        auto count = static_cast<std::uint32_t>(tick_count);
        // Random is the call counter modulo 256, so it lies between 0 and 255; a count of 300
        // gives 44. It changes only when the timers advance.
        set_key(key::Random, static_cast<std::int32_t>(count % 256u));
        set_key(key::Time1, static_cast<std::int32_t>(static_cast<std::uint32_t>(key_value(key::Time1)) + 1u));
        set_key(key::Time2, static_cast<std::int32_t>(static_cast<std::uint32_t>(key_value(key::Time2)) + 1u));
        return true;
    }
    return false;
}

} // namespace quelvara2_engine::script

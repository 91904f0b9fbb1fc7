// The full screens' set-up, their frame and their closing: the map and the
// tower map, the unicorn board, the hand-held game, the scarab, the jewel
// case, the skull and the remote control.
#include "quelvara3_engine/hooks/screens.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/hooks/hx.h"

#include <algorithm>

namespace quelvara3_engine::core {

namespace hooks {

namespace {

namespace key = quelvara2_engine::script::key;
using quelvara2_engine::camera::Fpu;
using quelvara_base::log::Level;

// A screen's step is due after 1/15 s.
constexpr double kTick = 0.06666666666666667;

// Restarts the period at `now` instead of adding kTick to it, so a late call yields one step and
// drops the excess: after 0.5 s without a call, one true comes back, not seven. The test is
// strict, and `last` stays untouched when the answer is false.
bool due(double now, double& last)
{
    if (!(now - last > kTick))
        return false;
    last = now;
    return true;
}

// Tests the pointer against the opaque pixels of sprite n placed at (x, y). A bank that isn't
// loaded counts as a miss, so callers needn't test for it first.
bool hit(draw::SharedBank const& bank, std::uint32_t n, std::int32_t x, std::int32_t y, std::pair<std::int32_t, std::int32_t> pointer)
{
    return bank && bank->opaque_at(n, true, x, y, pointer.first, pointer.second);
}

// ---- The map of the worlds ----

// The chapter of each destination 1 to 5.
constexpr std::array<std::int32_t, 5> kDestinationChapter { 12, 14, 13, 15, 16 };
constexpr std::int32_t kFishermanChapter = 15;
constexpr std::int64_t kFishermenThere = 69, kFishermenGone = 560;
constexpr std::string_view kChapterDeparture = "LDM_CHAPITRE_DEPART", kChapterArrival = "LDM_CHAPITRE_ARRIVEE";

// Returns false when the map must close, as the other frame functions here do.
bool carte_frame(Hx& hx, bool clicked, bool right_clicked)
{
    // Asked again on each frame, before anything is drawn. The reason is left in a script
    // variable: GP_PAS_VU for NotSeen, TROP_DE_PLUMES for whichever other refusal comes back.
    auto const refusal = maps::carte_refusal(hx.script.flags);
    if (refusal != maps::Refusal::Allowed) {
        hx.script.set_var(refusal == maps::Refusal::NotSeen ? "GP_PAS_VU" : "TROP_DE_PLUMES", 1);
        return false;
    }
    hx.game.carte_draw();
    hx.game.flip_texts();
    // A right click closes the map only when no left click comes in the same frame; with both, the
    // left click is handled and the right one ignored.
    if (!clicked)
        return !right_clicked;
    auto const& bank = hx.screen_state().carte_bank;
    if (!bank)
        return true;
    auto const [px, py] = hx.pointer();
    auto const chosen = maps::carte_click(*bank, hx.width(), hx.height(), px, py);
    // Destinations count from 1 while the table counts from 0, so the range test has to come
    // before the index: destination 2 reads entry 1, chapter 14.
    if (!chosen.hit || chosen.destination < 1 || chosen.destination > 5)
        return true;
    std::int32_t const chapter = kDestinationChapter[static_cast<std::size_t>(chosen.destination - 1)];
    // Leaving for a chapter other than 15 removes the fishermen once, flag 560 preventing a
    // repeat. This comes before the test on the current chapter, so choosing the chapter already
    // being played removes them too, unless it is 15.
    if (hx.flag(kFishermenThere) == 1 && chapter != kFishermanChapter && hx.flag(kFishermenGone) != 1) {
        hx.set_flag(kFishermenGone, 1);
        hx.run("(HidePerso=LDM_PECHEUR01)");
        hx.run("(HidePerso=LDM_PECHEUR02)");
        hx.run("(HideObjet=LDM_POISSON2)");
    }
    std::int32_t const current = hx.script.key_value(key::Chapter);
    if (chapter == current)
        return true;
    // Both variables are written before the chapter command runs, so that whatever chapter 500
    // starts can already read where the trip begins and ends.
    hx.script.set_var(kChapterDeparture, current);
    hx.script.set_var(kChapterArrival, chapter);
    hx.run("(chapter=500)");
    return false;
}

// ---- The unicorn board ----

bool licorne_frame(Hx& hx, bool clicked, bool right_clicked)
{
    // The board is taken out of the screen state while it plays, so commands it sends through the
    // host find no board there. It has to be put back on each path that goes on.
    auto board = std::move(hx.screen_state().board);
    hx.screen_state().board.reset();
    // With no board, as when start found its files missing, nothing is drawn and clicks have no
    // effect; the screen stays until escape_screen leaves it.
    if (!board)
        return true;
    auto const [px, py] = hx.pointer();
    LicorneHost host(hx);
    bool const stays = board->frame(licorne::BoardInput { px, py, clicked, right_clicked }, host, hx.now());
    // The board may move the pointer during its frame, so its position becomes the game's before
    // anything is drawn.
    hx.set_pointer(board->pointer.first, board->pointer.second);
    if (stays) {
        hx.game.licorne_draw(*board);
        hx.game.flip_texts();
    }
    // Put back even when the board has just ended, so the state still holds it while the screen
    // closes.
    hx.screen_state().board = std::move(board);
    return stays;
}

// ---- The hand-held game ----

struct Grade {
    // Both ends are included. The six ranges follow each other without gap or overlap, from 113 to
    // 132.
    std::int32_t first_counter; // counters of a press with this grade
    std::int32_t last_counter;
    // In each row this is last_counter + 1, so the result shows only once the counter has left the
    // range in which the press counted.
    std::int32_t threshold; // the counter from which the grade shows
    std::int32_t offset;    // added to the counter's sprite once it shows
    std::int32_t first_step;
    std::int32_t end_step;
    // Slots light from the highest to the lowest: the third row lights slot 2 at step 295, slot 1
    // at 300 and slot 0 at 305. Row g lights g + 1 slots.
    std::array<std::int32_t, 6> lighting; // the step lighting each slot, 0 never
};
constexpr std::array<Grade, 6> kGrades { {
    { 113, 115, 116, 26, 241, 260, { 255, 0, 0, 0, 0, 0 } },
    { 116, 122, 123, 46, 261, 284, { 278, 273, 0, 0, 0, 0 } },
    { 123, 125, 126, 62, 285, 312, { 305, 300, 295, 0, 0, 0 } },
    { 126, 127, 128, 76, 313, 344, { 335, 330, 325, 320, 0, 0 } },
    { 128, 128, 129, 89, 345, 380, { 370, 364, 359, 353, 349, 0 } },
    { 129, 132, 133, 98, 381, 420, { 417, 411, 406, 399, 394, 387 } },
} };
// The counter starts at 42 and climbs to 141. With no grade won it goes back to 43 and the player
// gets another try; with one it stays at 141.
constexpr std::int32_t kCounterStart = 42, kCounterRestart = 43, kCounterLast = 141;
constexpr std::int32_t kSlotFrames = 7;
constexpr float kGboyTick = 0.06666667f;
constexpr double kGboyTickWide = 0.06666667014360428;
constexpr double kBlinkPeriod = 0.3;
constexpr std::int32_t kBlinks = 6;
// The button: a disc of radius 15 around (w - 97, h - 32).
constexpr std::int32_t kButtonRight = 97, kButtonBottom = 32, kButtonRadius2 = 225;

// One tick of 1/15 s: the counter moves first, then the lighting sequence, then the slots'
// animations. gboy_frame may call it several times in a frame to catch up.
void gboy_tick(Hx& hx, screens::State& s)
{
    if (s.gboy_counter < kCounterLast) {
        ++s.gboy_counter;
    } else if (s.gboy_grade_kept == -1) {
        s.gboy_counter = kCounterRestart;
        s.gboy_grade = -1;
    }
    // A step of -1 means that no sequence runs. The step is raised before it is compared, so grade
    // 0, started at 241, lights slot 0 on its 14th tick (255) and ends on its 19th (260). The
    // zeros in the table never match.
    if (s.gboy_step != -1) {
        auto const& g = kGrades[static_cast<std::size_t>(std::clamp(s.gboy_grade_kept, 0, 5))];
        ++s.gboy_step;
        for (std::size_t i = 0; i < 6; ++i) {
            if (g.lighting[i] == s.gboy_step) {
                // Slot i rests on sprite 7 * i. The loop at the end of this same tick already
                // advances the value written here: slot 2 is set to 15, leaves the tick at 16,
                // climbs to 20, then returns to 14.
                s.gboy_slots[i] = kSlotFrames * static_cast<std::int32_t>(i) + 1;
                ++hx.puzzles().tower.gboy_result;
            }
        }
        // The sequence stops and the blinking takes over; from here gboy_frame refuses presses and
        // counts the blinks that close the screen.
        if (s.gboy_step == g.end_step) {
            s.gboy_blink_time = hx.now();
            s.gboy_blinking = true;
            s.gboy_step = -1;
            s.gboy_blinks = 0;
        }
    }
    // Only a slot strictly above its resting sprite moves, so unlit slots stay still, and a lit
    // one plays once and comes back to rest.
    for (std::size_t i = 0; i < 6; ++i) {
        std::int32_t const rest = kSlotFrames * static_cast<std::int32_t>(i);
        auto& slot = s.gboy_slots[i];
        if (slot > rest && slot < rest + kSlotFrames)
            slot = slot < rest + kSlotFrames - 1 ? slot + 1 : rest;
    }
}

// Right clicks aren't passed in: apart from Escape, the game ends only when the blinking is over.
bool gboy_frame(Hx& hx, bool clicked)
{
    auto& s = hx.screen_state();
    auto const [px, py] = hx.pointer();
    // Offsets from the button's centre, widened to 64 bits before the arithmetic. On a 640 x 480
    // screen the centre is (543, 448); a click at (550, 450) gives 7 and 2, and 49 + 4 = 53 is
    // below 225, so it hits.
    std::int64_t const dx = std::int64_t(px) - hx.width() + kButtonRight;
    std::int64_t const dy = std::int64_t(py) - hx.height() + kButtonBottom;
    if (clicked && !s.gboy_blinking && dx * dx + dy * dy < kButtonRadius2) {
        s.gboy_pressed = true;
        // Only the first press inside a graded range counts. Once gboy_grade is set, later presses
        // merely show the button pressed; a press outside the ranges leaves the grade at -1 and
        // can be tried again.
        if (auto const g = screens::gboy_grade_of(s.gboy_counter); g >= 0 && s.gboy_grade == -1) {
            s.gboy_grade = g;
            s.gboy_grade_kept = g;
            s.gboy_step_started = false;
        }
    } else {
        s.gboy_pressed = false;
    }

    Fpu const fpu(hx.game.camera().fpu);
    double const now = hx.now();
    double const e = fpu.sub(now, s.gboy_start);
    // Zero marks the first frame after start. Taking the elapsed time as it stands makes that
    // frame add nothing, so a delay before it doesn't turn into a burst of ticks.
    if (s.gboy_elapsed == 0.0f)
        s.gboy_elapsed = fpu.narrow(e);
    s.gboy_acc = fpu.narrow(fpu.add(s.gboy_acc, fpu.sub(e, s.gboy_elapsed)));
    s.gboy_elapsed = fpu.narrow(e);

    // Unlike `due`, this keeps the remainder, so the counter follows real time at a low frame
    // rate: 0.15 s accumulated gives two ticks and leaves about 0.017 s.
    while (s.gboy_acc > kGboyTick) {
        s.gboy_acc = fpu.narrow(fpu.sub(s.gboy_acc, kGboyTickWide));
        gboy_tick(hx, s);
    }

    // Each count needs more than 0.3 s, so the sixth comes at least 1.8 s after the last step. The
    // screen then closes without drawing this frame.
    if (s.gboy_blinking && now - s.gboy_blink_time > kBlinkPeriod) {
        s.gboy_blink_time = now;
        if (++s.gboy_blinks >= kBlinks) {
            s.gboy_blinking = false;
            return false;
        }
    }

    std::int32_t offset = 0;
    if (s.gboy_grade >= 0 && s.gboy_grade <= 5) {
        auto const& g = kGrades[static_cast<std::size_t>(s.gboy_grade)];
        if (s.gboy_counter >= g.threshold) {
            offset = g.offset;
            // gboy_step_started is needed because the counter stays past the threshold after the
            // sequence ends and gboy_step is back to -1; without it the sequence would start again
            // on the next frame. For grade 0, counter 116 starts step 241.
            if (s.gboy_grade_kept != -1 && !s.gboy_step_started) {
                s.gboy_step = g.first_step;
                s.gboy_step_started = true;
            }
        }
    }
    hx.game.gboy_draw(offset);
    hx.game.flip_texts();
    return true;
}

// ---- The scarab ----

constexpr std::int64_t kScarabLarva = 53, kScarabGold = 54;
constexpr std::int64_t kScarabTalked = 72, kLarvaTalked = 56, kGoldTalked = 57, kScarabLeft = 570;
constexpr std::int32_t kScarabFirstFrame = 5, kScarabLastFrame = 24, kScarabLastView = 27;

// Flags 53 and 54 choose what is shown once a click has made the scarab active. The flags tested
// in the branches make the changes of dialogue subjects happen once, though the branch runs on
// each frame.
bool scarab_frame(Hx& hx, bool clicked, bool right_clicked)
{
    auto& s = hx.screen_state();
    std::int32_t kind = 0, sprite = 0;
    if (s.scarab_active) {
        std::int32_t const a = hx.flag(kScarabLarva), b = hx.flag(kScarabGold);
        if (a == 0 && b == 0) {
            if (hx.flag(kScarabTalked) == 0) {
                hx.set_flag(kScarabTalked, 1);
                hx.run("(killsuj,CHF_PSYCHOP,DIAL_ECRIN_SCARABEE)");
                hx.run("(enablesuj,CHF_PSYCHOP,DIAL_SCARABEE)");
            }
            kind = 1;
            // The current frame is kept for drawing before the animation moves on. Frames 5 to 24
            // loop, which takes about 1.3 s at 15 steps a second.
            sprite = s.scarab_frame;
            if (due(hx.now(), s.scarab_time))
                s.scarab_frame = s.scarab_frame >= kScarabLastFrame ? kScarabFirstFrame : s.scarab_frame + 1;
        } else if (a == 1 && b == 0) {
            if (hx.flag(kLarvaTalked) == 0) {
                hx.set_flag(kLarvaTalked, 1);
                hx.run("(enablesuj,CHF_PSYCHOP,DIAL_LARVE)");
                hx.run("(killsuj,CHF_PSYCHOP,DIAL_SCARABEE)");
            }
            kind = 1;
            sprite = 2;
        } else if (a == 1 && b == 1) {
            // With both flags set, a view above 27 ends the screen before drawing and leaves flag
            // 570 as the trace.
            if (hx.view() > kScarabLastView) {
                s.scarab_active = false;
                hx.set_flag(kScarabLeft, 1);
                return false;
            }
            if (hx.flag(kGoldTalked) == 0) {
                hx.set_flag(kGoldTalked, 1);
                hx.run("(enablesuj,CHF_PSYCHOP,DIAL_SCARABEEOR)");
                hx.run("(killsuj,CHF_PSYCHOP,DIAL_LARVE)");
                hx.run("(killsuj,CHF_PSYCHOP,DIAL_SCARABEE)");
            }
            kind = 1;
            sprite = 3;
        } else {
            kind = 2;
        }
    }
    hx.game.scarab_draw(kind, sprite);
    hx.game.flip_texts();
    // Handled after the drawing, so the scarab first appears on the following frame. While it is
    // active, further left clicks do nothing.
    if (clicked && !s.scarab_active) {
        hx.run("(PlaySound=110)");
        s.scarab_active = true;
    }
    // Clearing the active state makes the next opening wait for a click again, since start doesn't
    // reset it.
    if (right_clicked) {
        s.scarab_active = false;
        return false;
    }
    return true;
}

// ---- The jewel case ----

constexpr std::int32_t kPlainCursor = 40, kHandFirst = 13, kHandLast = 24;
constexpr std::int32_t kJewels = 3;

// Runs in three phases: the first due tick sets the fade to 1, then the jewels can be taken in
// whichever order, and once ecrin_step reaches 3 the next due tick closes the screen.
bool ecrin_frame(Hx& hx, bool clicked)
{
    auto& s = hx.screen_state();
    double const now = hx.now();
    bool counts = false;
    std::size_t jewel = 0;
    // The exact comparison works because the fade is only ever assigned 0 or 1 here, never
    // computed.
    if (s.ecrin_fade == 1.0f && s.ecrin_step != kJewels) {
        std::int32_t const cx = hx.width() / 2, cy = hx.height() / 2;
        auto const pointer = hx.pointer();
        bool const h1 = hit(s.ecrin_bank, 1, cx, cy, pointer);
        bool const h2 = hit(s.ecrin_bank, 2, cx, cy, pointer) && !s.ecrin_taken[1];
        bool const h3 = hit(s.ecrin_bank, 3, cx, cy, pointer) && !s.ecrin_taken[2];
        // Where sprites overlap, the highest number not yet taken wins. Jewel 0 is also the
        // fallback value, which is harmless because it counts only if the condition below holds.
        jewel = h3 ? 2 : h2 ? 1 : 0;
        if ((h1 && !s.ecrin_taken[0]) || h2 || h3) {
            // Leaving the plain cursor shows the hand at once, without waiting for a tick; after
            // that it loops through 13 to 24 at the tick's pace.
            if (s.ecrin_cursor == kPlainCursor) {
                s.ecrin_cursor = kHandFirst;
                if (due(now, s.ecrin_time))
                    s.ecrin_cursor = kHandFirst + 1;
            } else if (due(now, s.ecrin_time)) {
                s.ecrin_cursor = s.ecrin_cursor >= kHandLast ? kHandFirst : s.ecrin_cursor + 1;
            }
            counts = clicked;
        } else {
            s.ecrin_cursor = kPlainCursor;
            // Called only to keep the time moving while the pointer is off the jewels; the result
            // isn't needed.
            due(now, s.ecrin_time);
        }
    } else if (due(now, s.ecrin_time)) {
        if (s.ecrin_step == 0) {
            s.ecrin_fade = 1.0f;
            hx.log(Level::Debug, fmt::format("Ecrin transp : {}", s.ecrin_fade));
        } else if (s.ecrin_step == kJewels) {
            return false;
        } else {
            hx.log(Level::Warn, "QvlEcrin_Continue(): Fade demandé en plein milieu de la gestion");
        }
    }
    hx.game.ecrin_draw();
    hx.game.flip_texts();
    // The jewel is marked as taken after the drawing, so the frame of the click still shows it in
    // place.
    if (counts) {
        s.ecrin_taken[jewel] = true;
        ++s.ecrin_step;
    }
    return true;
}

// ---- The skull ----

constexpr std::int64_t kInterdimDone = 901;

// A left click wherever it falls sets flag 901 and enters the interdimension; a right click alone
// just closes the screen. stop_screen then goes to Warp, whatever mode was saved.
bool crane_frame(Hx& hx, bool clicked, bool right_clicked)
{
    hx.game.crane_draw();
    hx.game.flip_texts();
    if (!clicked)
        return !right_clicked;
    hx.set_flag(kInterdimDone, 1);
    hx.enter_interdimension();
    return false;
}

// ---- The remote control ----

constexpr std::int64_t kRemoteLit = 404, kRemoteFirstUse = 427, kRemoteWaiting = 425;
constexpr std::int64_t kBagdad = 400, kBagdadEnd = 401, kPaleo = 402, kPaleoEnd = 403;
constexpr std::int64_t kBagdadDone = 908, kPaleoDone = 605;

// dx and dy are measured from the screen's centre, and `sprite` is the one tested under the
// pointer. The numbers leave room for frames 0 to last_frame: 14 + 14 = 28, and the next button
// begins at 29.
struct Button {
    std::uint32_t sprite;
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t last_frame;
};
// Button 0 is tested two pixels right of where it is drawn.
constexpr std::array<Button, 4> kButtons { { { 0, -152, -212, 13 }, { 14, -140, -19, 14 }, { 29, 48, -145, 14 }, { 44, -129, -140, 14 } } };

void tele_clear(screens::State& s)
{
    s.tele_hover = {};
    s.tele_frames = {};
}

void hide_destinations(Hx& hx)
{
    for (std::string_view command :
        { "(HideObjet=CMP_BAGDAD)", "(HideObjet=CMP_BAGDADFIN)", "(HideObjet=CMP_HOGGAR)", "(HideObjet=CMP_PALEO)", "(HideObjet=CMP_PALEOFIN)" })
        hx.run(command);
}

// Draws first, so the hover state worked out below shows on the next frame. After a left click it
// returns true on each path; only a right click without a left one closes the remote.
bool tele_frame(Hx& hx, bool clicked, bool right_clicked)
{
    auto& s = hx.screen_state();
    bool const lit = hx.flag(kRemoteLit) != 0;
    hx.game.tele_draw(lit);
    hx.game.flip_texts();

    std::int32_t const cx = hx.width() / 2, cy = hx.height() / 2;
    auto const pointer = hx.pointer();
    std::array<bool, 4> hits {};
    for (std::size_t b = 0; b < kButtons.size(); ++b)
        hits[b] = hit(s.tele_bank, kButtons[b].sprite, cx + kButtons[b].dx, cy + kButtons[b].dy, pointer);
    bool const hoggar = hx.place() == "hoggar.wam";
    // The lowest-numbered button wins for the hover when several lie under the pointer.
    auto const under = std::ranges::find(hits, true);
    if (!s.tele_bank || under == hits.end()) {
        tele_clear(s);
    } else {
        auto const u = static_cast<std::size_t>(under - hits.begin());
        if (u == 0 && lit) {
            // The lit remote's first button is gone.
        } else if (s.tele_hover[u]) {
            // The frame advances only when the tick is due, because && skips the increment
            // otherwise. Button 0 plays 0 to 13 and starts again.
            if (due(hx.now(), s.tele_time) && ++s.tele_frames[u] > kButtons[u].last_frame)
                s.tele_frames[u] = 0;
        } else {
            tele_clear(s);
            // Buttons 0 to 2 react in hoggar.wam and button 3 reacts everywhere else; the same
            // split decides the clicks below.
            if (hoggar ? u <= 2 : u == 3) {
                s.tele_hover[u] = true;
                s.tele_time = hx.now();
            }
        }
    }

    if (!clicked)
        return !right_clicked;
    // The first left click counts even if it hits no button, and it comes before the test on the
    // bank, so the exchange of the two characters doesn't depend on the pictures being loaded.
    if (hx.flag(kRemoteFirstUse) == 0) {
        hx.set_flag(kRemoteFirstUse, 1);
        hx.set_flag(kRemoteWaiting, 0);
        hx.run("(ShowPerso=CMP_QUELVREFIGE)");
        hx.run("(HidePerso=CMP_QUELVRE)");
    }
    if (!s.tele_bank)
        return true;
    // Once the remote is lit this branch does nothing, but it still takes the click before buttons
    // 1 and 2 are tried.
    if (hoggar && hits[0]) {
        if (hx.flag(kRemoteLit) == 0) {
            hx.set_flag(kRemoteLit, 1);
            hx.run("(PlaySound=51)");
            tele_clear(s);
        }
    } else if (hoggar && hits[1]) {
        hide_destinations(hx);
        // After a choice exactly one of flags 400 to 403 is set. With flag 908 set, this button
        // gives 401 = 1 and the other three 0, and shows the matching object; button 2 does the
        // same with flag 605 and flags 402 and 403.
        bool const done = hx.flag(kBagdadDone) != 0;
        hx.set_flag(kBagdad, done ? 0 : 1);
        hx.set_flag(kBagdadEnd, done ? 1 : 0);
        hx.set_flag(kPaleo, 0);
        hx.set_flag(kPaleoEnd, 0);
        hx.run(done ? "(ShowObjet=CMP_BAGDADFIN)" : "(ShowObjet=CMP_BAGDAD)");
        hx.run("(PlaySound=50)");
    } else if (hoggar && hits[2]) {
        hide_destinations(hx);
        bool const done = hx.flag(kPaleoDone) != 0;
        hx.set_flag(kBagdad, 0);
        hx.set_flag(kBagdadEnd, 0);
        hx.set_flag(kPaleo, done ? 0 : 1);
        hx.set_flag(kPaleoEnd, done ? 1 : 0);
        hx.run(done ? "(ShowObjet=CMP_PALEOFIN)" : "(ShowObjet=CMP_PALEO)");
        hx.run("(PlaySound=50)");
    } else if (!hoggar && hits[3]) {
        tele_clear(s);
        for (std::string_view command : { "(HideObjet=CMP_PALEO)", "(HideObjet=CMP_PALEOFIN)", "(HideObjet=CMP_BAGDAD)",
                 "(HideObjet=CMP_BAGDADFIN)", "(PlaySound=50)", "(Chapter=607)" })
            hx.run(command);
    }
    return true;
}

} // namespace

std::string_view name(Screen screen)
{
    switch (screen) {
    case Screen::Carte:
        return "Carte";
    case Screen::CarteTour:
        return "CarteTour";
    case Screen::Licorne:
        return "Licorne";
    case Screen::GBoy:
        return "GBoy";
    case Screen::Scarabee:
        return "Scarabee";
    case Screen::Ecrin:
        return "Ecrin";
    case Screen::CraneBagdad:
        return "CraneBagdad";
    case Screen::Telecommande:
        return "Telecommande";
    }
    return "?";
}

std::int32_t mode_number(Screen screen)
{
    // Indexed by the enumerator's value, so the table must follow the order of Screen. The mask
    // keeps the index within the eight entries; the last one breaks the sequence with 18.
    constexpr std::array<std::int32_t, 8> kModes { 9, 10, 11, 12, 13, 14, 15, 18 };
    return kModes[static_cast<std::size_t>(screen) & 7];
}

namespace screens {

// Gives the index into kGrades, or -1 outside the ranges: 112 gives -1, 124 gives 2, 133 gives -1.
std::int32_t gboy_grade_of(std::int32_t counter)
{
    for (std::size_t g = 0; g < kGrades.size(); ++g) {
        if (counter >= kGrades[g].first_counter && counter <= kGrades[g].last_counter)
            return static_cast<std::int32_t>(g);
    }
    return -1;
}

// Prepares a screen's state before its first frame. The map, the skull and the remote control have
// nothing to reset here, but for each screen the pointer goes to the centre.
void start(Hx& hx, Screen screen)
{
    auto& s = hx.screen_state();
    double const now = hx.now();
    std::int32_t const w = hx.width(), h = hx.height();
    switch (screen) {
    case Screen::Carte:
    case Screen::CraneBagdad:
    case Screen::Telecommande:
        break;
    case Screen::CarteTour: {
        hx.game.tour_banks();
        // The animation begins from the cells where the race stands now, so they must be up to
        // date before the tower map opens.
        auto const& tower = hx.puzzles().tower;
        s.tour_anim.restart(now, tower.demon_cell, tower.player_cell);
        break;
    }
    case Screen::Licorne:
        if (auto board = licorne::Board::create(hx.files(), w, h, now)) {
            s.board = std::move(*board);
        } else {
            hx.log(Level::Warn, fmt::format("Licorne: the board's files are missing ({} x {})", w, h));
            // Drops a board left by an earlier opening, so licorne_frame can't go on playing it.
            s.board.reset();
        }
        break;
    case Screen::GBoy:
        for (std::size_t i = 0; i < s.gboy_slots.size(); ++i)
            s.gboy_slots[i] = kSlotFrames * static_cast<std::int32_t>(i);
        s.gboy_start = now;
        s.gboy_counter = kCounterStart;
        s.gboy_grade = s.gboy_grade_kept = s.gboy_step = -1;
        s.gboy_blinks = 0;
        // The zero in gboy_elapsed is what gboy_frame recognises as its first frame.
        s.gboy_acc = s.gboy_elapsed = 0.0f;
        s.gboy_pressed = s.gboy_blinking = s.gboy_step_started = false;
        // gboy_tick only adds to this count, so the lights of the previous game have to be removed
        // here.
        hx.puzzles().tower.gboy_result = 0;
        break;
    case Screen::Scarabee:
        s.scarab_time = now;
        break;
    case Screen::Ecrin:
        s.ecrin_step = 0;
        s.ecrin_fade = 0.0f;
        s.ecrin_taken = {};
        s.ecrin_time = now;
        s.ecrin_cursor = kPlainCursor;
        break;
    }
    hx.set_pointer(w / 2, h / 2);
}

// True keeps the screen open and false asks for it to be closed. The hand-held game and the jewel
// case don't receive right clicks, so those can't close them.
bool frame(Hx& hx, Screen screen, bool clicked, bool right_clicked)
{
    switch (screen) {
    case Screen::Carte:
        return carte_frame(hx, clicked, right_clicked);
    case Screen::CarteTour:
        hx.game.tour_draw();
        hx.game.flip_texts();
        return !(clicked || right_clicked);
    case Screen::Licorne:
        return licorne_frame(hx, clicked, right_clicked);
    case Screen::GBoy:
        return gboy_frame(hx, clicked);
    case Screen::Scarabee:
        return scarab_frame(hx, clicked, right_clicked);
    case Screen::Ecrin:
        return ecrin_frame(hx, clicked);
    case Screen::CraneBagdad:
        return crane_frame(hx, clicked, right_clicked);
    case Screen::Telecommande:
        return tele_frame(hx, clicked, right_clicked);
    }
    return false;
}

} // namespace screens

void LicorneHost::load(std::string_view sound) { m_hx.game.sfx_load(sound, 0, 1); }
void LicorneHost::play(std::string_view sound) { m_hx.game.sfx_play(sound); }
void LicorneHost::stop(std::string_view sound) { m_hx.game.sfx_stop(sound); }
bool LicorneHost::playing(std::string_view sound) { return m_hx.game.sfx_playing(sound); }
void LicorneHost::command(std::string_view text) { m_hx.run(text); }

} // namespace hooks

// ---- Closing a screen ----

// Escape leaves the tower map, the hand-held game, the jewel case and the
// skull; it leaves the unicorn board with the board's flags cleared and the
// milky ball back in the bag; it does nothing over the other screens.
void Game::escape_screen()
{
    auto const screen = m_run.screen;
    if (!screen)
        return;
    switch (*screen) {
    case Screen::CarteTour:
    case Screen::GBoy:
    case Screen::Ecrin:
    case Screen::CraneBagdad:
        stop_screen();
        return;
    case Screen::Licorne:
        // The screen closes first, so the scenario check inside stop_screen still sees the board's
        // flags as they were; they are cleared afterwards.
        stop_screen();
        with_script([this](Script& s, host::Host&) {
            hooks::Hx hx { *this, s };
            for (std::string_view command : { "(Flag147=0)", "(Flag149=0)", "(Flag146=0)", "(Flag148=0)", "(SacADos=BAG_BOULE_LAITEUSE)",
                     "(HideObjet=BAG_BOULE_LAITEUSEPOSEE)" })
                hx.run(command);
        });
        return;
    case Screen::Carte:
    case Screen::Scarabee:
    case Screen::Telecommande:
        return;
    }
}

void Game::stop_screen()
{
    // The screen is emptied at once, so a second call returns here and its closing steps run only
    // once.
    auto const screen = std::exchange(m_run.screen, std::nullopt);
    if (!screen)
        return;
    tr("stop");
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
    m_clock.camera.reset();
    m_sprite_under_centre.reset();
    // The saved mode is used up by the reading. A byte above Mode::Idle, such as kNoMode (255),
    // isn't cast to a mode but falls back to Warp.
    std::uint8_t const saved = std::exchange(m_puzzles.saved_mode, hooks::kNoMode);
    Mode const back = saved <= static_cast<std::uint8_t>(Mode::Idle) ? static_cast<Mode>(saved) : Mode::Warp;
    // The click that closed the screen is dropped here and in the script below, so the place
    // behind doesn't take it as its own.
    m_click = false;
    m_right_click = false;
    if (!m_script) {
        m_mode = back;
        return;
    }
    with_script([&](Script& s, host::Host&) {
        hooks::Hx hx { *this, s };
        s.click_pending = false;
        switch (*screen) {
        case Screen::CraneBagdad:
            m_mode = Mode::Warp;
            hx.empty_hand();
            return;
        case Screen::Licorne:
            // The mode is restored before the scenario check, here and in the cases below; set
            // afterwards, it would overwrite a mode that the check had changed.
            m_mode = back;
            if (sfx_test("sfx\\sound810.apc"))
                sfx_stop("sfx\\sound810.apc");
            s.ctrl_scenar_in(*this);
            return;
        case Screen::Ecrin:
            m_mode = back;
            // The three jewels enter the bag before the scenario check, so its conditions can
            // already find them.
            hx.run("(SacADos=BAG_SAPHIR)");
            hx.run("(SacADos=BAG_RUBIS)");
            hx.run("(SacADos=BAG_EMERAUDE)");
            hx.empty_hand();
            s.ctrl_scenar_in(*this);
            return;
        default:
            break;
        }
        m_mode = back;
        hx.empty_hand();
        s.ctrl_scenar_in(*this);
        if (*screen == Screen::GBoy) {
            // Brings back the volume kept before the game, limited to 0 to 99: a stored 120
            // becomes 99. The gain is computed from the limited value and applied to both sides
            // before the music commands run.
            m_startup.config.music_volume = std::clamp(m_puzzles.tower.saved_music_volume, 0, 99);
            float const gain = volume(m_startup.config.music_volume);
            m_audio.set_gain(channel::kMusic, { gain, gain });
            hx.run("(StopMusik=1)");
            hx.run("(StartMusik=6)");
        }
    });
}

} // namespace quelvara3_engine::core

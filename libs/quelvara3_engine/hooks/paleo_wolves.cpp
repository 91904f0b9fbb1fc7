// The prehistoric place's wolf pack (views 1 and 2): wolves sent one by one
// to the fighting place, each fight settled every 4 seconds by the pack's
// dominance table, until four have submitted; the pack is won when the
// white wolf is the one left.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/paleo_common.h"

#include <algorithm>

namespace quelvara3_engine::core::hooks::paleo {

namespace {

// Runs the fights on one state shared by the view and frame calls: who stands left and right,
// which wolves were chosen or have submitted, and when the current period began. A click in view 2
// fills the left side first, then the right; once both are filled, settle finds the loser in the
// table. The loser keeps its side for one more period, showing its submission, then frees it for
// the next wolf while the winner stays. The end is judged when a side is free, so the fourth
// submission is still seen before the pack is won or reset.
struct Wolf {
    std::string_view zone;
    std::string_view object;
    // These four names are objects too: slot_of looks them up, and the one that fits the wolf's
    // side and state has its slot started.
    std::string_view fight_left;
    std::string_view fight_right;
    std::string_view submit_left;
    std::string_view submit_right;
    std::array<std::size_t, 2> submits_to; // the two wolves that beat this one
};

// The brown wolf's right-side submission is its right-side fight, as the
// game has it.
constexpr std::array<Wolf, kWolves> kWolfTable { {
    { "PAL_ZLBLANC", "PAL_LOUP_BLANC", "PAL_BLANC_COMBAT_G", "PAL_BLANC_COMBAT_D", "PAL_BLANC_SOUMIS_G", "PAL_BLANC_SOUMIS_D", { 3, 2 } },
    { "PAL_ZLGRIS", "PAL_LOUP_GRIS", "PAL_GRIS_COMBAT_G", "PAL_GRIS_COMBAT_D", "PAL_GRIS_SOUMIS_G", "PAL_GRIS_SOUMIS_D", { 0, 4 } },
    { "PAL_ZLNOIR", "PAL_LOUP_NOIR", "PAL_NOIR_COMBAT_G", "PAL_NOIR_COMBAT_D", "PAL_NOIR_SOUMIS_G", "PAL_NOIR_SOUMIS_D", { 1, 3 } },
    { "PAL_ZLMARRON", "PAL_LOUP_MARRON", "PAL_MARRON_COMBAT_G", "PAL_MARRON_COMBAT_D", "PAL_MARRON_SOUMIS_G", "PAL_MARRON_COMBAT_D", { 1, 4 } },
    { "PAL_ZLJAUNE", "PAL_LOUP_JAUNE", "PAL_JAUNE_COMBAT_G", "PAL_JAUNE_COMBAT_D", "PAL_JAUNE_SOUMIS_G", "PAL_JAUNE_SOUMIS_D", { 0, 2 } },
} };

// Clicks, settling and the final check all need this flag at 0, so setting it to 1 ends the
// puzzle.
constexpr std::int64_t kPackWon = 105;
constexpr std::string_view kFightZone = "PAL_ZLCOMBAT";
constexpr double kFightPeriod = 4.0;
constexpr std::size_t kWhite = 0;

enum class Side : std::uint8_t { Left, Right };

place_anim::Slot* slot_of(Hx& hx, std::string_view object) { return first_slot(hx, hx.obj(object)); }

std::string_view fight(std::size_t w, Side side) { return side == Side::Left ? kWolfTable[w].fight_left : kWolfTable[w].fight_right; }

std::string_view submission(std::size_t w, Side side)
{
    return side == Side::Left ? kWolfTable[w].submit_left : kWolfTable[w].submit_right;
}

void stop_wolves(Hx& hx)
{
    for (auto const& w : kWolfTable)
        stop_slot(slot_of(hx, w.object));
}

// Sends wolf w to a side of the fighting place.
void send(Hx& hx, std::size_t w, Side side)
{
    stop_slot(slot_of(hx, kWolfTable[w].object));
    start_slot(slot_of(hx, fight(w, side)));
}

// The fight of the two wolves on the sides is settled.
void settle(Hx& hx, State& s, std::size_t a, std::size_t b)
{
    // Each pair has exactly one loser in the table, so testing the right wolf is enough. With
    // black (2) left and yellow (4) right, yellow's { 0, 2 } holds 2 and yellow loses; with the
    // sides swapped, black's { 1, 3 } lacks 4, so the left wolf, yellow again, loses.
    bool const right_loses = std::ranges::find(kWolfTable[b].submits_to, a) != kWolfTable[b].submits_to.end();
    std::size_t const loser = right_loses ? b : a;
    Side const side = right_loses ? Side::Right : Side::Left;
    auto& mark = s.wolves[loser];
    // The same pair comes back a period later with the same loser: the first call marks it, the
    // second clears its side.
    if (!mark.submitted) {
        mark.submitted = true;
        stop_slot(slot_of(hx, fight(loser, side)));
        start_slot(slot_of(hx, submission(loser, side)));
    } else {
        stop_slot(slot_of(hx, submission(loser, side)));
        (side == Side::Left ? s.left_wolf : s.right_wolf).reset();
    }
}

} // namespace

void wolves_reset(Hx& hx)
{
    auto& s = state(hx);
    // The submitted marks tell which slot a side is running, so they are read here before they are
    // cleared below.
    if (s.left_wolf) {
        std::size_t const a = *s.left_wolf;
        stop_slot(slot_of(hx, s.wolves[a].submitted ? submission(a, Side::Left) : fight(a, Side::Left)));
    }
    if (s.right_wolf) {
        std::size_t const b = *s.right_wolf;
        stop_slot(slot_of(hx, s.wolves[b].submitted ? submission(b, Side::Right) : fight(b, Side::Right)));
    }
    s.wolves = {};
    s.left_wolf.reset();
    s.right_wolf.reset();
    for (auto const& w : kWolfTable)
        start_slot(slot_of(hx, w.object));
}

void view_wolves(Hx& hx)
{
    auto& s = state(hx);
    auto& due = hx.puzzles().rearm.wolves_reset_due;
    if (due) {
        s.wolves = {};
        wolves_reset(hx);
    }
    for (std::size_t w = 0; w < kWolves; ++w)
        if (s.wolves[w].submitted)
            stop_slot(slot_of(hx, kWolfTable[w].object));
    if (s.left_wolf)
        send(hx, *s.left_wolf, Side::Left);
    if (s.right_wolf)
        send(hx, *s.right_wolf, Side::Right);
    due = false;
}

void frame_wolves(Hx& hx, ClickedZone const& zone)
{
    auto& s = state(hx);
    std::int32_t const v = hx.view();

    if (v == 1) {
        wolves_reset(hx);
        if (hx.flag(kPackWon) == 1 && !s.wolves_gone) {
            stop_wolves(hx);
            s.wolves_gone = true;
        }
    }

    if (v == 2 && hx.flag(kPackWon) == 0 && zone.value != 0) {
        for (std::size_t w = 0; w < kWolves; ++w) {
            // The chosen mark stays set after a wolf has left its side, so a beaten wolf cannot be
            // sent again before a reset.
            if (kWolfTable[w].zone != zone.name || s.wolves[w].chosen)
                continue;
            if (!s.left_wolf) {
                send(hx, w, Side::Left);
                s.left_wolf = w;
                s.wolves[w].chosen = true;
            } else if (!s.right_wolf) {
                send(hx, w, Side::Right);
                s.right_wolf = w;
                s.wolves[w].chosen = true;
                // Restarting the clock gives the new pair a full period before it is settled.
                s.wolves_time = hx.now();
            }
        }
        if (zone.name == kFightZone)
            wolves_reset(hx);
    }

    if (hx.now() - s.wolves_time > kFightPeriod) {
        if (s.left_wolf && s.right_wolf && hx.flag(kPackWon) == 0)
            settle(hx, s, *s.left_wolf, *s.right_wolf);
        s.wolves_time = hx.now();
    }

    if (hx.flag(kPackWon) == 0) {
        auto const submitted = std::ranges::count_if(s.wolves, [](WolfMark const& m) { return m.submitted; });
        bool const a_side_free = !s.left_wolf || !s.right_wolf;
        // One winning order: grey goes left and meets black, brown and yellow in turn. Black and
        // brown submit to it, then it submits to yellow; white takes the free left side, yellow
        // submits, and white is left.
        if (submitted == 4 && a_side_free) {
            if (!s.wolves[kWhite].submitted) {
                hx.set_flag(kPackWon, 1);
                // wolves_reset starts all five resting wolves again, so stop_wolves has to come
                // after it.
                wolves_reset(hx);
                stop_wolves(hx);
                hx.script.ctrl_scenar_in(hx.game);
            } else {
                wolves_reset(hx);
            }
        }
    }
}

} // namespace quelvara3_engine::core::hooks::paleo

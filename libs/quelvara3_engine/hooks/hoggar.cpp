// The desert's spinning top: a throw from one of the five zones of view 1
// plays the top's path, which puts out the stars it crosses and lights the
// last one; the five stars lit together solve the puzzle (flag 13).
#include "quelvara3_engine/hooks/hoggar.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/place_anim/slots.h"

#include <fmt/format.h>

#include <array>
#include <span>

namespace quelvara3_engine::core::hooks::hoggar {

namespace {

// Runs the spinning top as a small state machine around top_throw. toupie_throw starts a throw: it
// shows the path's animation, takes the top from hand and bag and locks input. On each frame of
// view 1, view_throw compares the animation's frame with the path's crossings, changes the star
// flags 420 to 424, and gives the top back at the end. Only with no throw running does it test for
// the solution, and leaving for view 2 or 3 abandons the throw.
constexpr std::int64_t kSolved = 13, kTopSeen = 415, kFirstStar = 420;
constexpr std::int32_t kThrows = 5, kStars = 5;
constexpr std::string_view kTop = "HOG_OBJ_TOUPIE";

// A star the path crosses: past frame `threshold` it is lit or put out.
struct Crossing {
    std::int32_t star = 0; // 1 to 5
    // Compared strictly: with 44, frame 44 changes nothing and frame 45 does.
    std::int32_t threshold = 0;
    bool lit = false;
};

// Path n ends by lighting star n, and what it puts out makes the order matter. Throws 4, 1, 3, 5,
// 2 leave all five lit: 4 puts out the other four, 1 puts out 2, 5 and 3, 3 puts out 2 and 5, 5
// puts out 2, and 2 puts out none.
constexpr std::array<Crossing, 4> kPath1 { { { 2, 44, false }, { 5, 72, false }, { 3, 100, false }, { 1, 124, true } } };
constexpr std::array<Crossing, 1> kPath2 { { { 2, 44, true } } };
constexpr std::array<Crossing, 3> kPath3 { { { 2, 24, false }, { 5, 54, false }, { 3, 94, true } } };
constexpr std::array<Crossing, 5> kPath4 { { { 2, 24, false }, { 5, 54, false }, { 3, 86, false }, { 1, 107, false }, { 4, 149, true } } };
constexpr std::array<Crossing, 2> kPath5 { { { 2, 39, false }, { 5, 59, true } } };

std::span<const Crossing> path(std::int32_t n)
{
    switch (n) {
    case 1: return kPath1;
    case 2: return kPath2;
    case 3: return kPath3;
    case 4: return kPath4;
    default: return kPath5;
    }
}

std::string anim_name(std::int32_t n) { return fmt::format("HOG_ANIM_TOUPIE0{}", n); }
std::string star_name(std::int32_t s) { return fmt::format("HOG_ETOILE0{}", s); }
// Star 1 is flag 420 and star 5 flag 424.
std::int64_t star_flag(std::int32_t s) { return kFirstStar - 1 + s; }

// The throw's end: the top back in the bag and in the hand.
void top_back(Hx& hx, bool in_hand)
{
    hx.run("(sacados=HOG_OBJ_TOUPIE)");
    if (in_hand)
        hx.run("(ObjetEnMain=HOG_OBJ_TOUPIE)");
    // Back to 0, so the next frame in view 1 tests the five stars instead of following a path.
    hx.puzzles().top.top_throw = 0;
    hx.set_input_lock(false);
}

void view_throw(Hx& hx)
{
    std::int32_t const top = hx.obj(kTop);
    // Remembers that the player has owned the top; without it, views 2 and 3 would hand one to a
    // player who never found it.
    if (hx.bag_holds(top))
        hx.set_flag(kTopSeen, 1);
    std::int32_t const n = hx.puzzles().top.top_throw;
    if (n == 0) {
        bool all_lit = true;
        for (std::int32_t s = 1; s <= kStars; ++s)
            all_lit = all_lit && hx.flag(star_flag(s)) == 1;
        if (all_lit) {
            hx.set_flag(kSolved, 1);
            hx.run("(sacados=NOT_HOG_OBJ_TOUPIE)");
            hx.set_input_lock(false);
            hx.script.ctrl_scenar_in(hx.game);
        }
        return;
    }
    if (n < 1 || n > kThrows)
        return;
    std::int32_t const anim = hx.obj(anim_name(n));
    auto const slot = hx.place_slots().first_of(place_anim::kObject, anim);
    // Without a slot the frame is -1, below every threshold, so no star changes.
    std::int32_t const f = slot ? hx.place_slots().slots()[*slot].frame : -1;
    for (auto const& c : path(n)) {
        if (f <= c.threshold)
            continue;
        std::int32_t const star = hx.obj(star_name(c.star));
        if (c.lit) {
            // The frame stays past the threshold until the throw ends, so the flag test keeps the
            // sound and the restart from repeating every frame. Putting out needs no such test, as
            // repeating it changes nothing.
            if (hx.flag(star_flag(c.star)) == 0) {
                hx.game.slot_show(star, place_anim::kObject, 0);
                hx.run(fmt::format("(gotoframeobjet={},0)", star_name(c.star)));
                hx.run("(playsound=1)");
                hx.set_flag(star_flag(c.star), 1);
            }
        } else {
            hx.game.slot_hide(star, place_anim::kObject);
            hx.set_flag(star_flag(c.star), 0);
        }
    }
    // Comes after the crossings, so stars passed on the animation's last frame are still handled.
    if (slot && hx.place_slots().slots()[*slot].ended) {
        hx.game.slot_hide(anim, place_anim::kObject);
        top_back(hx, true);
    }
}

} // namespace

void toupie_throw(Hx& hx, std::string_view zone_name)
{
    // Needing the top in hand also prevents a second throw during the first, because a throw
    // empties the hand.
    if (!hx.puzzles().hoggar_armed || hx.flag(kSolved) == 1 || hx.in_hand() != hx.obj(kTop))
        return;
    for (std::int32_t n = 1; n <= kThrows; ++n) {
        if (zone_name != fmt::format("HOG_TOUPIE_ZONE0{}", n))
            continue;
        std::string const anim = anim_name(n);
        hx.run(fmt::format("(showobjet={})", anim));
        hx.run(fmt::format("(gotoframeobjet={},0)", anim));
        hx.run("(objetenmain=0)");
        hx.run("(sacados=NOT_HOG_OBJ_TOUPIE)");
        hx.puzzles().top.top_throw = n;
        hx.set_input_lock(true);
        return;
    }
}

void frame(Hx& hx)
{
    std::int32_t const v = hx.view();
    if (v == 1) {
        view_throw(hx);
        return;
    }
    if (v != 2 && v != 3)
        return;
    // Left view 1 with the top thrown: the throw ends and the top comes back.
    if (hx.flag(kTopSeen) == 1 && hx.flag(kSolved) != 1 && !hx.bag_holds(hx.obj(kTop))) {
        for (std::int32_t n = 1; n <= kThrows; ++n)
            hx.game.slot_hide(hx.obj(anim_name(n)), place_anim::kObject);
        top_back(hx, false);
    }
}

} // namespace quelvara3_engine::core::hooks::hoggar

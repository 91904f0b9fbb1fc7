// The garden ("jardin.wam"): the soldiers that leave their posts once
// beaten, the monkey running between views 20 and 100 until its puzzle is
// solved, the houris in their pavilions, the bunch of bananas knocked down
// with the pole in view 19, and the objects the soldiers leave behind in
// views 3 and 6.
#include "quelvara3_engine/hooks/places.h"

#include <algorithm>

namespace quelvara3_engine::core::hooks::jardin {

namespace {

using place_anim::kCharacter;
using place_anim::kObject;

// Puts the garden's lasting state back when a view is entered, then watches running animations.
// view applies what the flags record, starts the monkey's moves and prepares the bananas; frame
// looks for an ended run in the slots and brings out the object that goes with it. The two share
// puzzles().jardin and the flags, from which that memory is rebuilt when a reload byte is set.
constexpr std::int64_t kWoodBeaten = 128, kEarthBeaten = 134, kStoneBeaten = 139;
constexpr std::int64_t kFirstVisit = 829;
constexpr std::int64_t kMonkeyFirst = 912;
constexpr std::int64_t kMonkeySolved = 804;  // as the saves keep it
constexpr std::int64_t kBananaFirst = 911;   // first visit of view 19
constexpr std::int64_t kBananaFallen = 802;
constexpr std::int64_t kBananaShown = 803;
constexpr std::int64_t kPotShown = 827, kStonesShown = 828;
constexpr std::string_view kMonkeySolvedVar = "BAG_PUZZLESINGEOK";
constexpr std::string_view kClickedObject = "CLICOBJET";
constexpr std::int32_t kMonkeyHere = 20, kMonkeyThere = 100;
constexpr std::int32_t kBananaView = 19;

// The n-th slot (from 0) of an entity of a kind, in slot order.
place_anim::Slot const* nth_of(Game const& game, std::int32_t entity, std::int32_t kind, std::size_t n)
{
    // n is tested before it is lowered, so the unsigned count cannot wrap: n = 2 passes over two
    // matching slots and returns the third. Too few matches give null.
    for (auto const& s : game.slots().slots()) {
        if (s.owner_id == entity && s.owner_kind == kind) {
            if (n == 0)
                return &s;
            --n;
        }
    }
    return nullptr;
}

bool has_slot(Game const& game, std::int32_t entity, std::int32_t kind) { return nth_of(game, entity, kind, 0) != nullptr; }

// The object a soldier leaves once its animation `n` has ended, shown once.
void left_object(Hx& hx, std::string_view soldier, std::size_t n, std::int64_t shown_flag, std::string_view command)
{
    auto const* s = nth_of(hx.game, hx.character(soldier), kCharacter, n);
    // This is polled until the run has ended; the flag then keeps the command from running again
    // on later calls, when the slot may still read as ended.
    if (s && s->ended && hx.flag(shown_flag) == 0) {
        hx.run(command);
        hx.set_flag(shown_flag, 1);
    }
}

void monkey(Hx& hx, std::int32_t v)
{
    auto& j = hx.puzzles().jardin;
    auto& reload = hx.puzzles().rearm.monkey_reload;
    std::int32_t const id = hx.character("BAG_SINGE");
    if (hx.flag(kMonkeyFirst) == 0)
        hx.set_flag(kMonkeyFirst, 1);
    // The script variable decides whether the puzzle counts as solved. With reload set it is first
    // refreshed from the flag, so the test below does not use a value from before the reload.
    if (reload)
        hx.script.set_var(kMonkeySolvedVar, hx.flag(kMonkeySolved));
    if (hx.script.var(kMonkeySolvedVar).value_or(0) == 1)
        return;
    // Mode 1 must come before mode 2, which chains onto a visible slot. With monkey_at 20,
    // entering view 20 plays 2 then 3 and stores 100; entering view 100 then plays 4 then 1 and
    // stores 20. The place changes when the run starts, not when it ends.
    if (v == kMonkeyHere && j.monkey_at == kMonkeyHere) {
        play_anim_c(hx, id, 2, kCharacter, 1);
        play_anim_c(hx, id, 3, kCharacter, 2);
        j.monkey_at = kMonkeyThere;
    } else if (v == kMonkeyThere && j.monkey_at == kMonkeyThere) {
        play_anim_c(hx, id, 4, kCharacter, 1);
        play_anim_c(hx, id, 1, kCharacter, 2);
        j.monkey_at = kMonkeyHere;
    } else if (has_slot(hx.game, id, kCharacter)) {
        if (j.monkey_at == kMonkeyThere)
            play_anim_c(hx, id, 3, kCharacter, 1);
        else if (j.monkey_at == kMonkeyHere)
            play_anim_c(hx, id, 1, kCharacter, 1);
    }
    reload = false;
}

void bananas_entry(Hx& hx)
{
    auto& j = hx.puzzles().jardin;
    auto& reload = hx.puzzles().rearm.banana_reload;
    if (hx.flag(kBananaFirst) != 0) {
        if (reload) {
            j.banana_done = hx.flag(kBananaFallen) != 0;
            if (hx.flag(kBananaShown) == 1)
                hx.run("(showobjet=BAG_BANANE)");
        }
        j.banana_running = false;
        reload = false;
    } else {
        j.banana_running = false;
        reload = false;
        j.banana_done = false;
        hx.set_flag(kBananaFirst, 1);
    }
}

void bananas_frame(Hx& hx)
{
    auto& j = hx.puzzles().jardin;
    if (j.banana_done)
        return;
    std::int32_t const bunch = hx.obj("BAG_REGIMEBANANE");
    std::int32_t const pole = hx.obj("BAG_PERCHE");
    // The click variable is not cleared here, so without the running test the fall would start
    // over on every call while the bunch stays clicked and the pole stays in hand.
    if (!j.banana_running && hx.script.var(kClickedObject).value_or(0) == bunch && hx.in_hand() == pole) {
        play_anim_c(hx, bunch, 1, kObject, 1);
        play_anim_c(hx, bunch, 2, kObject, 2);
        j.banana_running = true;
        // Both flags are written as the fall starts. A reload in mid-fall finds them set, so
        // bananas_entry marks the bananas done and shows them without a second fall.
        hx.set_flag(kBananaFallen, 1);
        hx.set_flag(kBananaShown, 1);
    }
    if (j.banana_running) {
        for (auto const& s : hx.game.slots().slots()) {
            // state[1] holds the animation number. The banana appears when run 1 of the bunch
            // ends, without waiting for run 2 chained behind it.
            if (s.owner_id == bunch && s.owner_kind == kObject && s.state[1] == 1) {
                if (s.ended) {
                    hx.run("(showobjet=BAG_BANANE)");
                    j.banana_done = true;
                    j.banana_running = false;
                }
                break;
            }
        }
    }
}

} // namespace

void play_anim_c(Hx& hx, std::int32_t entity, std::int32_t number, std::int32_t kind, std::int32_t mode)
{
    Game& game = hx.game;
    game.tr(fmt::format("anim {} {} {} {}", hx.owner_name(kind, entity), number, kind, mode));
    if (mode == 1) {
        game.slot_hide(entity, kind);
        game.slot_show(entity, kind, number);
    } else if (mode == 2) {
        auto slots = hx.place_slots().slots();
        auto const target = std::ranges::find_if(slots, [&](place_anim::Slot const& s) {
            return s.owner_id == entity && s.owner_kind == kind && s.state[1] == number;
        });
        auto const first = std::ranges::find_if(slots, [&](place_anim::Slot const& s) {
            return s.visible && s.owner_id == entity && s.owner_kind == kind;
        });
        // Chaining needs a slot for the wanted number and a visible slot for it to follow. Lacking
        // either, the call leaves the slots as they were.
        if (target == slots.end() || first == slots.end())
            return;
        first->limit = first->sprite_count;
        first->chained = true;
        // The successor is an index into the place's slots, not a pointer, so it depends on their
        // order staying the same.
        first->successor = static_cast<std::size_t>(target - slots.begin());
        target->frame = 0;
        target->chained = false;
        // A state[9] of 1 or more puts the limit one below it, so 8 gives 7; zero or less gives
        // the whole sprite count.
        target->limit = target->state[9] >= 1 ? target->state[9] - 1 : target->sprite_count;
    }
}

void view(Hx& hx, std::int32_t v)
{
    if (hx.flag(kWoodBeaten) != 0)
        hx.run("(HidePerso=BAG_SOLDAT_BOIS)");
    if (hx.flag(kEarthBeaten) != 0) {
        hx.run("(ShowObjet=BAG_POT_TERRE)");
        hx.run("(HidePerso=BAG_SOLDAT_TERRE)");
    }
    if (hx.flag(kStoneBeaten) != 0) {
        hx.run("(HidePerso=BAG_SOLDAT_PIERRE)");
        hx.run("(HideObjet=BAG_PIERRES_GARDE)");
    }
    if (hx.flag(kFirstVisit) == 0) {
        hx.set_flag(kFirstVisit, 1);
        hx.game.play_voice_c(199, 1, 200, 255, 255);
    }
    monkey(hx, v);
    switch (v) {
    case 31:
        hx.run("(showperso=BAG_HOURISBLEUE_DEDANS)");
        hx.run("(hideperso=BAG_HOURISBLEUE_DEHORS)");
        break;
    case 32:
        hx.run("(showperso=BAG_HOURISVERTE_DEDANS)");
        hx.run("(hideperso=BAG_HOURISVERTE_DEHORS)");
        break;
    case 33:
        hx.run("(showperso=BAG_HOURISROUGE_DEDANS)");
        hx.run("(hideperso=BAG_HOURISROUGE_DEHORS)");
        break;
    case kBananaView:
        bananas_entry(hx);
        break;
    default:
        break;
    }
}

void frame(Hx& hx, std::int32_t v)
{
    // left_object counts slots from 0, so view 3 waits on its soldier's fourth slot and view 6 on
    // the third.
    if (v == 3)
        left_object(hx, "BAG_SOLDAT_TERRE", 3, kPotShown, "(ShowObjet=BAG_POT_TERRE)");
    else if (v == 6)
        left_object(hx, "BAG_SOLDAT_PIERRE", 2, kStonesShown, "(ShowObjet=BAG_PIERRES_GARDE)");
    else if (v == kBananaView)
        bananas_frame(hx);
}

} // namespace quelvara3_engine::core::hooks::jardin

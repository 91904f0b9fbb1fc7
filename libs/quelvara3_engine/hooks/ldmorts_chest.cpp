// The land of the dead's chest (views 2, 3, 4 and 20): the lid opened with
// the key, ten feathers of weights 0 to 9 kept in the script's flags, the
// scales hung in the chest and weighing a feather on each pan, and the
// chosen feather laid in its zone.
#include "quelvara3_engine/hooks/ldmorts.h"

#include "quelvara3_engine/hooks/hx.h"

#include <fmt/format.h>

namespace quelvara3_engine::core::hooks::ldmorts {

namespace {

using quelvara_base::log::Level;

// Runs the chest from the flags: the lid, the weights, the feather on each pan and the final
// choice. view_chest must come first, because it fills in the object ids and weights that the rest
// compare against. frame_chest then follows the lid's run and turns clicks into changes, passing
// pan clicks to scales, which calls pan to move the feather and then sets the tilt. chest_frames
// puts back the still frames that the view should show. Pans and choice are stored as weight + 1,
// so that 0 can mean none.
constexpr std::int64_t kChestOpen = 76, kScalesHung = 79, kChosenWeight = 84, kWeightsKept = 85;
constexpr std::int64_t kFirstFound = 535, kFirstWeight = 545, kLeftPan = 562, kRightPan = 563;
constexpr std::int32_t kOpenLid = 14, kLidFrames = 14, kFirstBagSprite = 27;
constexpr std::int32_t kChosenView = 20, kLidView = 3;
constexpr std::size_t kLidSlot = 3;
constexpr int kLeft = 0, kRight = 1;
// Draws of one weight before the draw gives up on the random sequence.
constexpr int kMaxDraws = 10000;

// w + 1 with the 32-bit wrap of the game's arithmetic (weights read back
// from the flags may be anything).
std::int32_t plus_one(std::int32_t w) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(w) + 1u); }

std::string feather_name(std::size_t k) { return fmt::format("LDM_PLUME{}", k); }

// Whether flags 545 to 554 hold each weight 0 to 9 once.
bool weights_stored(Hx& hx)
{
    std::array<bool, kFeathers> seen {};
    for (std::size_t k = 0; k < kFeathers; ++k) {
        std::int32_t const w = hx.flag(kFirstWeight + static_cast<std::int64_t>(k));
        // The range test comes first because w is then used as an index. Ten values in 0 to 9
        // without a repeat must include each weight once; flags that are all 0 fail at the second
        // feather.
        if (w < 0 || w >= static_cast<std::int32_t>(kFeathers) || seen[static_cast<std::size_t>(w)])
            return false;
        seen[static_cast<std::size_t>(w)] = true;
    }
    return true;
}

void draw_weights(Hx& hx, State& state)
{
    std::array<bool, kFeathers> given {};
    for (std::size_t k = 0; k < kFeathers; ++k) {
        std::int32_t w = hx.game.script_rand() % 10;
        // Draws again until the weight is free, so no two feathers weigh the same. After 10000
        // draws the lowest free weight is taken, and one is left because fewer than ten have been
        // given.
        for (int draws = 1; given[static_cast<std::size_t>(w)]; ++draws) {
            if (draws >= kMaxDraws) {
                // A sequence that never gives a free weight: the first free one.
                w = 0;
                while (given[static_cast<std::size_t>(w)])
                    ++w;
                break;
            }
            w = hx.game.script_rand() % 10;
        }
        given[static_cast<std::size_t>(w)] = true;
        state.feathers[k].weight = w;
        hx.set_flag(kFirstWeight + static_cast<std::int64_t>(k), w);
        hx.log(Level::Warn, fmt::format("flagptr[{}] poid plume {}", kFirstWeight + static_cast<std::int64_t>(k), w));
    }
}

// The pan of flag `pan_flag`: the feather whose weight + 1 the flag holds.
void read_pan(Hx& hx, State& state, std::int64_t pan_flag, std::optional<std::size_t>& feather, std::int32_t& weight)
{
    std::int32_t const a = hx.flag(pan_flag);
    if (a == 0) {
        feather.reset();
        weight = -1;
        return;
    }
    // Undoes the + 1, so 5 means weight 4. The subtraction is unsigned because a flag at the
    // lowest 32-bit value would overflow a signed one.
    weight = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - 1u);
    // Runs from the last feather down, so if stored weights repeat, the highest number wins.
    for (std::size_t k = kFeathers; k-- > 0;) {
        if (plus_one(state.feathers[k].weight) == a) {
            feather = k;
            return;
        }
    }
}

void add_if_missing(Hx& hx, std::int32_t object, std::int32_t frame)
{
    if (!hx.place_slots().has_frame(object, frame))
        hx.game.add_frame(object, frame);
}

} // namespace

void view_chest(Hx& hx)
{
    auto& state = hx.puzzles().ldm;
    auto& due = hx.puzzles().rearm.chest_setup_due;
    if (due) {
        state.all_feathers_subject = false;
        state.lid_id = hx.obj("LDM_COUVERCLE");
        state.feathers_id = hx.obj("LDM_PLUMES");
        state.scale_id = hx.obj("LDM_BALANCE");
        for (std::int32_t k = 0; k < kLidFrames; ++k) {
            hx.subf_if_listed(state.lid_id, k);
            hx.subf_if_listed(state.feathers_id, k);
        }
        hx.subf_if_listed(state.scale_id, 0);
        hx.subf_if_listed(state.scale_id, 1);
        state.lid_frame = 0;
        for (std::size_t k = 0; k < kFeathers; ++k) {
            state.feathers[k].id = hx.obj(feather_name(k));
            state.feathers[k].bag_sprite = kFirstBagSprite + static_cast<std::int32_t>(k);
            state.feathers[k].pan_frame = 0;
        }
        // Stored weights are reused when flag 85 vouches for them, or when the feather_weights fix
        // is on and the ten flags form a full set. Otherwise this set-up draws new ones and
        // overwrites the flags.
        if (hx.flag(kWeightsKept) != 0 || (hx.game.fixes().feather_weights != 0 && weights_stored(hx))) {
            for (std::size_t k = 0; k < kFeathers; ++k)
                state.feathers[k].weight = hx.flag(kFirstWeight + static_cast<std::int64_t>(k));
        } else {
            draw_weights(hx, state);
        }
    }
    // The old lid frame has to be taken away before lid_frame is worked out anew, or its number
    // would be lost.
    hx.game.sub_frame(state.lid_id, state.lid_frame);
    state.lid_frame = hx.flag(kChestOpen) == 1 ? kOpenLid : 0;
    // The pans are matched to feathers by weight, so the weights must be loaded by now.
    read_pan(hx, state, kLeftPan, state.left_pan, state.left_weight);
    read_pan(hx, state, kRightPan, state.right_pan, state.right_weight);
    if (hx.flag(kScalesHung) == 1)
        scales(hx, std::nullopt);
    // Comes after scales, which may change the scale's frame and the pan frames drawn here.
    chest_frames(hx);
    due = false;
}

void frame_chest(Hx& hx, ClickedZone const& z)
{
    auto& state = hx.puzzles().ldm;
    std::int32_t const v = hx.view();
    if (v != kChosenView) {
        auto slots = hx.place_slots().slots();
        // Clearing playing below makes this happen once per run; the slot's ended mark alone would
        // stay true on the next call.
        if (slots.size() > kLidSlot && slots[kLidSlot].playing == 1 && slots[kLidSlot].ended) {
            // The lid has opened.
            slots[kLidSlot].playing = 0;
            hx.game.sub_frame(state.lid_id, state.lid_frame);
            state.lid_frame = kOpenLid;
            hx.game.add_frame(state.lid_id, kOpenLid);
            hx.run("(EnableSuj,CHF_PSYCHOP,DIAL_TOUTES_PLUMES)");
        }
        if (hx.flag(kChestOpen) == 1 && hx.flag(kWeightsKept) == 1 && !state.all_feathers_subject) {
            hx.run("(EnableSuj,CHF_PSYCHOP,DIAL_TOUTES_PLUMES)");
            state.all_feathers_subject = true;
        }
        std::int64_t n = 0;
        // Counts the feathers found that are not on a pan. With three found and one on each pan, 3
        // - 1 - 1 = 1 and the chosen-feather subject opens; finding a fourth makes it 2 and closes
        // it.
        for (std::size_t k = 0; k < kFeathers; ++k)
            n += hx.flag(kFirstFound + static_cast<std::int64_t>(k));
        n -= hx.flag(kLeftPan) != 0 ? 1 : 0;
        n -= hx.flag(kRightPan) != 0 ? 1 : 0;
        if (n == 1) {
            if (!state.chosen_feather_subject) {
                hx.run("(EnableSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)");
                state.chosen_feather_subject = true;
            }
        } else if (state.chosen_feather_subject) {
            hx.run("(KillSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)");
            state.chosen_feather_subject = false;
        }
    }
    // Once a feather is chosen, clicks change nothing more here; the lid and subject upkeep above
    // still runs.
    if (hx.flag(kChosenWeight) != 0 || z.value == 0)
        return;

    bool hang_next = false; // straight to the hanging of the scales
    if (hx.flag(kChestOpen) != 1) {
        auto slots = hx.place_slots().slots();
        bool const lid_plays = slots.size() > kLidSlot && slots[kLidSlot].playing == 1;
        if (z.name == "LDM_COUVERCLEPLUMES" && !lid_plays && hx.in_hand() == hx.obj("LDM_CLEFCOFFRE")) {
            // Starts the lid's run, whose end is noticed at the top of a later call. The chest
            // counts as open from this click, before the lid has finished moving.
            if (slots.size() > kLidSlot)
                restart_slot(slots[kLidSlot], hx.now());
            for (std::string_view command : { "(showobjet=LDM_PLUMES)", "(ObjetEnMain=0)", "(SacADos=NOT_LDM_CLEFCOFFRE)",
                     "(PlaySound = 10)", "(KillSuj,CHF_PSYCHOP,DIAL_CLEF_PLUMES)", "(KillSuj,CHF_PSYCHOP,DIAL_COFFRE_PLUMES)" })
                hx.run(command);
            // Flag 76 needs a table of at least 77 entries. With a shorter one the opening cannot
            // be recorded, and the click goes straight to the hanging test, skipping the pans.
            if (static_cast<std::size_t>(kChestOpen) < hx.script.flags.size())
                hx.set_flag(kChestOpen, 1);
            else
                hang_next = true;
        }
    }
    if (!hang_next && hx.flag(kScalesHung) == 1) {
        if (v != kChosenView)
            scales(hx, z.name);
    } else if (hx.flag(kScalesHung) != 1) {
        constexpr std::string_view kHook = "LDM_ACCROCHEBALANCE";
        // With the scales in hand, a different zone name of the hook's length, 19 letters, ends
        // the call. Other lengths fall through, so the 14-letter "LDM_ZONE_PLUME" is still tested
        // below.
        if (hx.in_hand() == hx.obj("LDM_BALANCE_PR") && z.name.size() == kHook.size()) {
            if (z.name != kHook)
                return;
            hx.run("(ObjetEnMain=0)");
            hx.run("(SacADos=NOT_LDM_BALANCE_PR)");
            hx.game.add_frame(state.scale_id, state.scale_frame);
            hx.run("(KillSuj,CHF_PSYCHOP,DIAL_BALANCE)");
            hx.run("(KillSuj,CHF_PSYCHOP,DIAL_PLACE_BALANCE)");
            hx.set_flag(kScalesHung, 1);
            return;
        }
    }
    if (z.name == "LDM_ZONE_PLUME") {
        for (std::size_t k = 0; k < kFeathers; ++k) {
            // The hand is read again for each feather because a match empties it; the remaining
            // passes are meant to find 0 and skip.
            std::int32_t const held = hx.in_hand();
            if (held == 0 || state.feathers[k].id != held)
                continue;
            // Weight 0 is stored as 1, so choosing the lightest feather still counts as a choice.
            hx.set_flag(kChosenWeight, plus_one(state.feathers[k].weight));
            hx.run("(ObjetEnMain=0)");
            for (std::size_t j = 0; j < kFeathers; ++j)
                hx.run(fmt::format("(SacADos=NOT_LDM_PLUME{})", j));
            hx.run("(KillSuj,CHF_PSYCHOP,DIAL_GP)");
            hx.run("(KillSuj,CHF_PSYCHOP,DIAL_PLUME_CHOISIE)");
            hx.script.ctrl_scenar_in(hx.game);
            chest_frames(hx);
        }
    }
}

void chest_frames(Hx& hx)
{
    auto& state = hx.puzzles().ldm;
    std::int32_t const v = hx.view();
    if (v == kChosenView) {
        for (auto const& feather : state.feathers) {
            hx.subf_if_listed(feather.id, 0);
            if (hx.flag(kChosenWeight) == plus_one(feather.weight))
                hx.game.add_frame(feather.id, 0);
        }
        return;
    }
    if (v < 2 || v > 4)
        return;
    // With the chest open, views 2 and 4 show lid frame 1, while view 3 shows lid_frame, which
    // stays at the old frame until the run has ended and then becomes 14.
    add_if_missing(hx, state.lid_id, hx.flag(kChestOpen) == 1 && v != kLidView ? 1 : state.lid_frame);
    if (hx.flag(kScalesHung) == 1)
        add_if_missing(hx, state.scale_id, state.scale_frame);
    for (auto const& pan : { state.left_pan, state.right_pan }) {
        if (pan && *pan < kFeathers)
            add_if_missing(hx, state.feathers[*pan].id, state.feathers[*pan].pan_frame);
    }
}

void scales(Hx& hx, std::optional<std::string_view> zone_name)
{
    auto& state = hx.puzzles().ldm;
    if (zone_name == "LDM_BALANCEG") {
        pan(hx, kLeft);
        // Written after pan has acted, so it records the new state: a feather of weight 4 gives 5,
        // and a pan just emptied holds -1 and gives 0.
        hx.set_flag(kLeftPan, plus_one(state.left_weight));
    } else if (zone_name == "LDM_BALANCED") {
        pan(hx, kRight);
        hx.set_flag(kRightPan, plus_one(state.right_weight));
    }
    std::int32_t const l = state.left_weight;
    std::int32_t const r = state.right_weight;
    hx.subf_if_listed(state.scale_id, state.scale_frame);
    // The two marks exclude each other, so the sound plays when the scales change position and not
    // on each redraw. At the start the level mark is already set, so scales that begin level stay
    // silent.
    auto const sound = [&](bool& done, bool& other) {
        if (done)
            return;
        hx.run("(PlaySound = 103)");
        done = true;
        other = false;
    };
    // An empty pan weighs -1, less than even the feather of weight 0. With 4 on the left and
    // nothing on the right, -1 < 4 gives scale frame 1, and the left feather takes frame 1.
    if (r < l) {
        state.scale_frame = 1;
        hx.game.add_frame(state.scale_id, 1);
        sound(state.tilt_sound_done, state.level_sound_done);
        set_pan_frames(hx, 1, 3);
    } else {
        state.scale_frame = 0;
        hx.game.add_frame(state.scale_id, 0);
        sound(state.level_sound_done, state.tilt_sound_done);
        // Equal weights, as with both pans empty, leave the feathers' frames alone; a heavier
        // right pan shares scale frame 0 with them.
        if (r > l)
            set_pan_frames(hx, 0, 2);
    }
}

void pan(Hx& hx, int side)
{
    auto& state = hx.puzzles().ldm;
    auto& feather = side == kLeft ? state.left_pan : state.right_pan;
    auto& weight = side == kLeft ? state.left_weight : state.right_weight;
    if (feather) {
        // A feather can be taken off only with an empty hand, since it goes into the bag and is
        // then held.
        if (hx.in_hand() != 0 || *feather >= kFeathers)
            return;
        auto const& f = state.feathers[*feather];
        hx.script.bag_add(hx.game, f.id, f.bag_sprite);
        hx.script.hold(f.id);
        hx.game.sub_frame(f.id, f.pan_frame);
        feather.reset();
        weight = -1;
        return;
    }
    std::int32_t const held = hx.in_hand();
    if (weight != -1 || held == 0)
        return;
    for (std::size_t k = 0; k < kFeathers; ++k) {
        if (held != state.feathers[k].id)
            continue;
        // Both the feather and its weight are set here, but not the flag; scales writes that once
        // pan returns.
        feather = k;
        weight = state.feathers[k].weight;
        hx.script.bag_remove(state.feathers[k].id);
        hx.empty_hand();
        return;
    }
}

void set_pan_frames(Hx& hx, std::int32_t left, std::int32_t right)
{
    auto& state = hx.puzzles().ldm;
    for (auto const& [pan, frame] : { std::pair { state.left_pan, left }, std::pair { state.right_pan, right } }) {
        if (!pan || *pan >= kFeathers)
            continue;
        auto& f = state.feathers[*pan];
        // The old frame is removed while pan_frame still names it. The new number is then kept so
        // that pan can remove the right frame when the feather is lifted.
        hx.subf_if_listed(f.id, f.pan_frame);
        f.pan_frame = frame;
        hx.game.add_frame(f.id, frame);
    }
}

} // namespace quelvara3_engine::core::hooks::ldmorts

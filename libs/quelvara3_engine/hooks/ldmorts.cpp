// The land of the dead's shared helpers, its ankh coffer (views 27 to 30)
// and the fisherman's weighing (view 11).
#include "quelvara3_engine/hooks/ldmorts.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara_base/text.h"

#include <charconv>
#include <utility>

namespace quelvara3_engine::core::hooks::ldmorts {

namespace {

// Provides the place's common tools and two scenes built on slots and flags. A scene's entry
// function clears the still frames its animation will replace; its frame function starts the run,
// notices its end from the slot's ended mark, and records the result in a flag so that it is not
// played again. The coffer does this through anim_step and a FrameAnim kept in puzzles().ldm,
// while the fisherman drives several slots by hand and locks the input meanwhile.
constexpr std::string_view kPlace = "ldmorts.wam";

// The coffer.
constexpr std::int64_t kCofferOpen = 501;
constexpr std::int32_t kCofferFrames = 5;
constexpr std::int32_t kFirstCofferView = 27, kCofferView = 30;
constexpr std::string_view kCofferZone = "LDM_COFFRE_ANKH";

// The fisherman.
constexpr std::int32_t kFishermanView = 11;
constexpr std::int64_t kFishermanTalked = 87, kWeighed = 561, kScanEachFrame = 69;
constexpr std::int32_t kScaleFrames = 210;

} // namespace

// ---- Shared helpers ----

bool in_ldmorts(Hx& hx)
{
    auto const& name = hx.game.wam_name();
    return name.size() == kPlace.size() && quelvara_base::ascii_iequals(name, kPlace);
}

std::int32_t zone_number(std::string_view zone_name)
{
    constexpr std::size_t kPrefix = 9;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting there would split one;
    // such a name gives 0, as does one with nothing after the prefix.
    if (zone_name.size() <= kPrefix || (static_cast<unsigned char>(zone_name[kPrefix]) & 0xC0) == 0x80)
        return 0;
    std::string_view rest = zone_name.substr(kPrefix);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'
               || rest.front() == '\v' || rest.front() == '\f'))
        rest.remove_prefix(1);
    // Digits are counted first because from_chars would accept a minus sign. "LDM_ZONE_12b" gives
    // 12, while "LDM_ZONE_-3" leaves an empty range, which from_chars reports as an error, giving
    // 0.
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    std::int32_t value = 0;
    auto const [end, ec] = std::from_chars(rest.data(), rest.data() + digits, value);
    (void)end;
    return ec == std::errc {} ? value : 0;
}

void stop_sample(Hx& hx)
{
    auto& state = hx.puzzles().ldm;
    // The stored name is reset before the stop is asked for, and the old one is moved out so that
    // it is still at hand for the call.
    std::string const previous = std::exchange(state.sample, std::string(kNoSample));
    hx.game.sfx_stop(previous);
}

void restart_slot(place_anim::Slot& slot, double clock)
{
    slot.frame = 0;
    slot.playing = 1;
    slot.start = clock;
    slot.offset = 0.0;
    slot.ended = false;
    slot.restarted = false;
}

bool anim_step(Hx& hx, FrameAnim& a)
{
    for (std::int32_t k = 0; k < a.frames; ++k)
        hx.subf_if_listed(a.obj, k);
    bool any = false;
    for (auto& slot : hx.place_slots().slots()) {
        if (slot.owner_id != a.obj)
            continue;
        any = true;
        // The first step starts the slot, later ones wait, and the one that sees it ended puts
        // playing back to 0. A further step would start the run again, so callers must stop
        // stepping once running is false.
        if (slot.playing != 1) {
            restart_slot(slot, hx.now());
            a.running = true;
        } else if (slot.ended) {
            slot.playing = 0;
            a.reached = a.frames;
            a.running = false;
            if (!hx.place_slots().has_frame(a.obj, a.frames))
                hx.game.add_frame(a.obj, a.frames);
        }
    }
    // An object the view has no slot for (a world file without it, or a
    // name the definitions lack) would never end and keep the input locked:
    // it ends at once.
    if (!any) {
        a.reached = a.frames;
        a.running = false;
    }
    return a.frames == a.reached;
}

// ---- The ankh coffer ----

void coffer_entry(Hx& hx)
{
    std::int32_t const v = hx.view();
    if (!in_ldmorts(hx) || v < kFirstCofferView || v > kCofferView)
        return;
    auto& coffer = hx.puzzles().ldm.coffer;
    // Saved before the reset so that a lid still opening goes on being stepped by coffer_frame
    // after a change of view.
    bool const running = coffer.running;
    coffer = {};
    std::int32_t const id = hx.obj("ANK_COUVERCLE");
    for (std::int32_t k = 0; k < kCofferFrames; ++k)
        hx.subf_if_listed(id, k);
    std::int32_t const shown = hx.flag(kCofferOpen) == 1 ? kCofferFrames : 0;
    // While the run is going no still frame is added, since anim_step adds frame 5 at the end.
    // Otherwise an open coffer shows 5 and a closed one 0.
    if (!running && !hx.place_slots().has_frame(id, shown))
        hx.game.add_frame(id, shown);
    coffer = FrameAnim { id, kCofferFrames, shown, running };
}

void coffer_frame(Hx& hx)
{
    if (!in_ldmorts(hx) || hx.view() != kCofferView)
        return;
    FrameAnim copy = hx.puzzles().ldm.coffer;
    auto& zone = hx.puzzles().zone;
    // Requiring reached to be 0 makes an open lid ignore clicks, as coffer_entry stores 5 there.
    // Renaming the zone below uses the click up, so the next call does not play the sound again.
    if (zone && zone->name == kCofferZone && copy.reached == 0) {
        hx.run("(PlaySound=111)");
        anim_step(hx, copy);
        zone->name = "NONE";
    }
    if (copy.running)
        anim_step(hx, copy);
    if (copy.frames == copy.reached) {
        auto slots = hx.place_slots().slots();
        bool done = false;
        if (slots.size() > 2) {
            // This block is reached on every call once the lid is open. Slot 2 already being
            // clickable shows that the work was done, and the flag is not written again.
            if (slots[2].clickable == 1)
                done = true;
            else
                slots[2].clickable = 1;
        }
        if (!done)
            hx.set_flag(kCofferOpen, 1);
    }
    hx.puzzles().ldm.coffer = copy;
}

// ---- The fisherman ----

void view_fisherman(Hx& hx)
{
    auto& due = hx.puzzles().rearm.fisherman_setup_due;
    if (due) {
        std::int32_t const id = hx.obj("LDM_BALANCEPE");
        for (std::int32_t k = 0; k < kScaleFrames; ++k)
            hx.subf_if_listed(id, k);
    }
    due = false;
}

void frame_fisherman(Hx& hx, ClickedZone const&)
{
    if (hx.view() == kFishermanView) {
        double const now = hx.now();
        auto slots = hx.place_slots().slots();
        std::size_t const n = slots.size();
        bool playing = n >= 4 && slots[3].playing == 1;
        bool weighing = true;
        if (hx.flag(kFishermanTalked) == 1) {
            if (n >= 3 && hx.flag(kScanEachFrame) == 0)
                slots[2].clickable = 0;
            if (hx.flag(kWeighed) == 0 && !playing) {
                // The weighing starts: nothing may interrupt it.
                hx.set_input_lock(true);
                if (n < 3) {
                    weighing = false;
                } else {
                    slots[2].playing = 0;
                    if (n < 4) {
                        weighing = false;
                    } else {
                        // The three slots share one clock value so that their runs keep step; slot
                        // 6 is skipped when the view has fewer than seven.
                        for (std::size_t k : { std::size_t { 3 }, std::size_t { 4 }, std::size_t { 6 } }) {
                            if (k < n) {
                                restart_slot(slots[k], now);
                                slots[k].clickable = 0;
                            }
                        }
                        // Keeps the local copy in line with slot 3. Its ended mark has just been
                        // cleared, so the closing block below waits for a later call.
                        playing = true;
                    }
                }
            }
        }
        if (weighing && n >= 4 && playing && slots[3].ended) {
            // The weighing is over: the scales go back to the bag's pair.
            hx.set_input_lock(false);
            slots[3].clickable = 1;
            slots[3].playing = 0;
            hx.run("(Hideobjet=LDM_BALANCEPE)");
            hx.run("(showobjet=LDM_BALANCE_PR)");
            // The commands may have changed the slots: look again.
            auto after = hx.place_slots().slots();
            if (after.size() >= 3) {
                after[2].clickable = 0;
                after[2].playing = 1;
                after[2].start = now;
                if (after.size() >= 7)
                    after[6].playing = 0;
                if (after.size() >= 5)
                    after[4].playing = 0;
            }
            hx.run("(showobjet=LDM_POISSON2)");
            // With slot 3 stopped, this flag alone keeps the next call from starting the weighing
            // over.
            hx.set_flag(kWeighed, 1);
        }
    }
    if (hx.flag(kScanEachFrame) == 1)
        hx.script.ctrl_scenar_in(hx.game);
}

} // namespace quelvara3_engine::core::hooks::ldmorts

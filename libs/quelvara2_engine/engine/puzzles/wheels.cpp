// The five discs of the Chinese world's axle and the bridge: discs taken
// off into the hand and put on a place; the order 1, 2, 3, 4, 5 lowers the
// bridge half-way with a film, then 5, 3, 1, 4, 2 lowers it fully.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kWheelsLog = "quelvara2_engine::engine::wheels";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
constexpr std::int32_t kDiscs = 5;
// The disc that the slot of "DISQUE" + k draws, k = 1 to 5.
constexpr std::array<std::int32_t, 5> kDiscOfSlot { 4, 5, 1, 2, 3 };
constexpr std::string_view kAxle = "AXE_5ROUES";

// places[n - 1] is the place that disc n must have, so the array is indexed by disc and not by
// place. In kDown disc 1 belongs on place 5, disc 2 on 3, disc 3 on 1, disc 4 on 4 and disc 5 on
// 2.
struct Stage {
    std::array<std::int32_t, 5> places;
    std::string_view old_bridge;
    std::string_view new_bridge;
    std::string_view flag;
    std::string_view command;
};
constexpr Stage kHalfDown { { 1, 2, 3, 4, 5 }, "Pont_Leve", "Pont_Moitie", "findisque1", "(cinema=24)" };
constexpr Stage kDown { { 5, 3, 1, 4, 2 }, "Pont_Moitie", "Pont_Baisse", "findisque2", "(cinema=25)" };

std::string disc_var(std::int32_t n) { return fmt::format("pos_roue{}", n); }
} // namespace

std::optional<std::int32_t> Engine::wheels_object(std::string_view name) { return puzzle_object(kWheelsLog, name); }

void Engine::set_wheels_var(std::string_view name, std::int32_t value)
{
    with_script([&](Script& s, script::host::Host&) { (void)s.set_var(name, value); });
}

// Finds the animation slot of each disc object, then sets the slots from the saved places. A disc
// object with no slot ends the method before the second loop, so no slot's frame or visibility is
// touched.
void Engine::wheels_entry()
{
    for (std::int32_t k = 1; k <= kDiscs; ++k) {
        auto object = wheels_object(fmt::format("DISQUE{}", k));
        if (!object)
            return;
        std::optional<std::int32_t> found;
        for (std::size_t i = 0; i < m_anims.slots.size() && !found; ++i)
            if (m_anims.slots[i].id == *object)
                found = static_cast<std::int32_t>(i);
        if (!found) {
            puzzle_fatal(kWheelsLog, fmt::format("QvlSpw_find_index(): vue {} ! QvlSpw_find_index({}) introuvable", m_world.view, *object));
            return;
        }
        m_puzzles.disc_slots[static_cast<std::size_t>(k - 1)] = *found;
    }
    for (std::size_t k = 0; k < kDiscOfSlot.size(); ++k) {
        auto* s = puzzle_slot(m_puzzles.disc_slots[k]);
        if (!s)
            continue;
        // The variable holds the place, 1 to 5, or 0 for a disc that is off the axle, and the
        // frame is the place less one. With pos_roue4 at 2, the slot of DISQUE1, which draws disc
        // 4, shows frame 1. The subtraction is done in 64 bits because the lowest 32-bit value
        // less one would overflow.
        std::int32_t const v = script_var_or_lent(disc_var(kDiscOfSlot[k])).value_or(0);
        if (v != 0) {
            s->running = false;
            // A hostile saved place keeps a frame that fits.
            s->frame = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(v) - 1, INT32_MIN));
            s->visible = true;
        } else {
            s->visible = false;
        }
    }
}

// One click can both take the disc off a place and put the held disc there, which swaps them. The
// zone name ends the choice of place: "AXE_5ROUES3" gives place 3 and frame 2.
void Engine::wheels_click(quelvara2_data::wam::Zone const& zone)
{
    if (script_var_or_lent("findisque2").value_or(0) == 1)
        return;
    std::string_view const name = zone.name ? std::string_view(*zone.name) : std::string_view();
    if (!name.starts_with(kAxle) || name.size() <= kAxle.size())
        return;
    char const c = name[kAxle.size()];
    if (c < '1' || c > '5')
        return;
    std::int32_t const frame = c - '1';
    std::int32_t const place = c - '0';
    // Read before anything changes, since the hand is emptied and refilled further down.
    std::int32_t const held = script_var_or_lent("ObjetEnMain").value_or(0);
    std::optional<std::int32_t> taken;
    for (std::size_t k = 0; k < kDiscOfSlot.size(); ++k) {
        auto* s = puzzle_slot(m_puzzles.disc_slots[k]);
        if (!s || !s->visible || s->frame != frame)
            continue;
        s->visible = false;
        std::int32_t const n = kDiscOfSlot[k];
        set_wheels_var(disc_var(n), 0);
        auto first = wheels_object("DISQUE1");
        if (!first)
            return;
        // Counts on the object numbers of DISQUE1 to DISQUE5 being consecutive: disc 4 is the
        // number of DISQUE1 plus 3.
        taken = *first + n - 1;
    }
    for (std::int32_t j = 1; j <= kDiscs; ++j) {
        auto disc = wheels_object(fmt::format("DISQUE{}", j));
        if (!disc)
            return;
        // A held object that is not a disc matches no pass of this loop, so it is neither placed
        // nor taken out of the bag here.
        if (*disc != held)
            continue;
        for (std::size_t k = 0; k < kDiscOfSlot.size(); ++k) {
            if (kDiscOfSlot[k] != j)
                continue;
            if (auto* s = puzzle_slot(m_puzzles.disc_slots[k])) {
                s->frame = frame;
                s->visible = true;
                s->running = false;
            }
        }
        if (held != 0) {
            set_objetenmain(0);
            set_hand_pair(0, false);
            with_script([&](Script& s, script::host::Host&) { s.bag_remove(held); });
        }
        // The place has to be stored before wheels_check, which reads the variables and not the
        // slots.
        set_wheels_var(disc_var(j), place);
        routine_event(0x48D310);
        wheels_check();
        break;
    }
    // The taken disc goes into the hand last. Done earlier, the clearing of the hand for the
    // placed disc would wipe it out again.
    if (taken) {
        std::int32_t const sprite = *taken < 0 ? 0 : m_defnames.param_of(dn::kObjects, static_cast<std::size_t>(*taken));
        with_script([&](Script& s, script::host::Host& host) { s.bag_add(host, *taken, sprite); });
        set_objetenmain(*taken);
        set_hand_pair(sprite, true);
    }
}

void Engine::wheels_check()
{
    Stage const* stage = nullptr;
    if (script_var_or_lent("findisque2").value_or(0) != 0)
        return;
    stage = script_var_or_lent("findisque1").value_or(0) == 0 ? &kHalfDown : &kDown;
    for (std::int32_t n = 1; n <= kDiscs; ++n)
        if (script_var_or_lent(disc_var(n)).value_or(0) != stage->places[static_cast<std::size_t>(n - 1)])
            return;
    // Both bridge objects are looked up before anything is shown or hidden, so an unknown name
    // leaves the view and the flag as they were.
    auto old_bridge = wheels_object(stage->old_bridge);
    if (!old_bridge)
        return;
    auto new_bridge = wheels_object(stage->new_bridge);
    if (!new_bridge)
        return;
    // Setting the flag moves the puzzle on: after findisque1 the next check compares with kDown,
    // and after findisque2 the checks and the clicks stop.
    with_script([&](Script& s, script::host::Host& host) {
        s.hide(host, *old_bridge, 2, false);
        s.show(host, *new_bridge, 2, 0);
        (void)s.set_var(stage->flag, 1);
        s.run_command(host, stage->command);
    });
}

} // namespace quelvara2_engine::engine

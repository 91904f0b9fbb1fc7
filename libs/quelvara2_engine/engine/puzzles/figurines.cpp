// The statue room of the Chinese world: six statues stand on numbered floor
// spots; a click on a spot picks up the statue standing there and puts down
// the one held, and the room is solved when each stands on its own spot.
// Positions live in the script's variables "pos_statue1" to "pos_statue6".
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <climits>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kFigurinesLog = "quelvara2_engine::engine::figurines";
namespace dn = quelvara2_data::defnames;
constexpr std::int32_t kStatues = 6;
// The spot each statue must stand on.
constexpr std::array<std::int32_t, 6> kTargets { 4, 3, 5, 1, 2, 6 };
constexpr std::string_view kSpot = "SOL_FIGUR";
// Value of a slot's second parameter that marks the animation for a statue standing on its own
// spot; figurine_slot uses it to tell that animation from the others of the same owner.
constexpr std::int32_t kOnTargetState = 2;
constexpr std::int32_t kPutDownSound = 202;

std::string position_var(std::int32_t i) { return fmt::format("pos_statue{}", i); }
// Click takes the ids behind these six names to be consecutive when a statue is picked up, but
// looks each name up when one is put down.
std::string statue_object(std::int32_t i) { return fmt::format("OB_FIG{}HERBE", i); }
// The frame that shows a statue on spot p; a hostile p keeps a frame that fits.
std::int32_t spot_frame(std::int32_t p) { return static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(p) - 1, INT32_MIN)); }
} // namespace

std::optional<std::int32_t> Engine::figurine_name_id(std::uint8_t section, std::string_view name)
{
    return named_id(kFigurinesLog, section, name);
}

// Takes the first slot with this owner, so with on_target false the slot order decides which
// animation is used. With on_target true the slot's second parameter must also be 2. A miss is
// reported through puzzle_fatal and comes back as nullopt, which figurines_entry answers by
// stopping.
std::optional<std::size_t> Engine::figurine_slot(std::int32_t owner, bool on_target)
{
    for (std::size_t i = 0; i < m_anims.slots.size(); ++i) {
        auto const& s = m_anims.slots[i];
        if (s.id == owner && (!on_target || s.params[1] == kOnTargetState))
            return i;
    }
    puzzle_fatal(kFigurinesLog,
        on_target ? fmt::format("QvlSpw_find_index_anum(): vue {} ! QvlSpw_find_index_anum({}, {}) introuvable", m_world.view, owner, kOnTargetState)
                  : fmt::format("QvlSpw_find_index(): vue {} ! QvlSpw_find_index({}) introuvable", m_world.view, owner));
    return std::nullopt;
}

// Expects i from 1 to 6, since i - 1 indexes kTargets unchecked. A missing variable reads as 0,
// which is no statue's target, so a statue in hand counts as off target. Statue 1 is on target
// when pos_statue1 is 4.
bool Engine::figurine_on_target(std::int32_t i)
{
    return script_var_or_lent(position_var(i)).value_or(0) == kTargets[static_cast<std::size_t>(i - 1)];
}

// Works in two passes: the first finds each statue's animation slot and stores it in the table
// figurines_click reads, the second sets what each slot shows. A failed lookup in the first pass
// returns at once, leaving the table partly filled and the second pass undone.
void Engine::figurines_entry()
{
    std::uint32_t const v = m_world.view;
    auto& table = m_placed.figurine_slots;
    for (std::int32_t i = 1; i <= kStatues; ++i) {
        // Statues 1 to 5 are looked up as characters, the sixth as an object.
        auto owner = i < kStatues ? figurine_name_id(dn::kCharacters, fmt::format("FIGURINE{}", i)) : figurine_name_id(dn::kObjects, "OB_FIG6HERBE");
        if (!owner)
            return;
        // Only view 7 asks for the separate on-target animation; in other views a statue on its
        // own spot is shown by a still frame like the rest.
        bool const on = v == 7 && figurine_on_target(i);
        auto slot = figurine_slot(*owner, on);
        if (!slot)
            return;
        if (on) {
            m_anims.slots[*slot].mode = 1;
            m_anims.slots[*slot].running = true;
        }
        table[static_cast<std::size_t>(i - 1)] = *slot;
    }
    for (std::int32_t i = 1; i <= kStatues; ++i) {
        std::int32_t const p = script_var_or_lent(position_var(i)).value_or(0);
        bool const on = v == 7 && p != 0 && figurine_on_target(i);
        std::size_t const slot = table[static_cast<std::size_t>(i - 1)];
        if (slot >= m_anims.slots.size())
            continue;
        auto& s = m_anims.slots[slot];
        // Position 0 means the statue is off the floor; figurines_click writes it at pick-up.
        if (p == 0) {
            s.visible = false;
            continue;
        }
        s.visible = true;
        // The on-target animation starts from frame 0 and runs; otherwise the frame stands for the
        // spot, so spot 3 is still frame 2.
        s.frame = on ? 0 : spot_frame(p);
        s.running = on;
    }
}

// First picks up the statue shown on the clicked spot, then puts down the one that was in hand
// before the click. Both halves may happen in one click, which exchanges the two statues.
void Engine::figurines_click(quelvara2_data::wam::Zone const& zone)
{
    if (script_var_or_lent("etat5statues").value_or(0) == 1)
        return;
    std::string_view const name = zone.name ? std::string_view(*zone.name) : std::string_view();
    if (!name.starts_with(kSpot))
        return;
    // A floor zone names its spot by one digit after the prefix; without one
    // the statue would get frame -49 and position -48.
    char const c = name.size() > kSpot.size() ? name[kSpot.size()] : '\0';
    // Digits 7 to 9 pass as well, although no statue has such a target, and characters after the
    // digit are ignored.
    if (c < '1' || c > '9') {
        quelvara_base::log::warn(kFigurinesLog, "the floor zone {} names no spot: the click is ignored", quelvara_base::utf8_lossy(name));
        return;
    }
    // Same mapping as spot_frame: SOL_FIGUR3 gives frame 2 for the slot and 3 for the script
    // variable.
    std::int32_t const frame = c - '1';
    std::int32_t const spot = c - '0';
    // Must be read before the loop, because picking up a statue replaces the object in hand.
    std::int32_t const held = object_in_hand();
    auto const& table = m_placed.figurine_slots;
    bool picked_while_holding = false;
    for (std::int32_t i = 1; i <= kStatues; ++i) {
        std::size_t const slot = table[static_cast<std::size_t>(i - 1)];
        // Statues are matched by the frame they show, not by their position variable, so slot and
        // variable have to be changed together.
        if (slot >= m_anims.slots.size() || !m_anims.slots[slot].visible || m_anims.slots[slot].frame != frame)
            continue;
        // Ends the whole click: the statue stays on its spot and the held one is not put down
        // there.
        if (figurine_on_target(i))
            return;
        m_anims.slots[slot].visible = false;
        auto first = figurine_name_id(dn::kObjects, "OB_FIG1HERBE");
        if (!first)
            return;
        // Counts on from the first statue's object id, so statue 3 is that id plus 2.
        std::int32_t const object = *first + i - 1;
        std::int32_t const sprite = m_defnames.param(dn::kObjects, statue_object(i));
        set_objetenmain(object);
        set_hand_pair(sprite, true);
        with_script([&](Script& s, script::host::Host& host) { s.bag_add(host, object, sprite); });
        m_ui.cursor = HandSprite { true, 1, object, sprite };
        if (m_script) {
            m_script->hand_drawn = true;
            m_script->hand_slot = sprite;
        }
        run_command(fmt::format("({}=0)", position_var(i)));
        // Remembers that the hand already holds the new statue, so that the put-down below does
        // not empty it.
        if (held != 0)
            picked_while_holding = true;
    }
    std::optional<std::int32_t> put;
    for (std::int32_t b = 1; b <= kStatues && !put; ++b) {
        auto object = figurine_name_id(dn::kObjects, statue_object(b));
        if (!object)
            return;
        if (*object == held)
            put = b;
    }
    // Reached with an empty hand or an object that is not a statue: the click ends after the
    // pick-up, if there was one.
    if (!put)
        return;
    if (std::size_t const slot = table[static_cast<std::size_t>(*put - 1)]; slot < m_anims.slots.size()) {
        m_anims.slots[slot].frame = frame;
        m_anims.slots[slot].visible = true;
        m_anims.slots[slot].running = false;
    }
    if (held != 0)
        with_script([&](Script& s, script::host::Host& host) {
            s.bag_remove(held);
            s.run_command(host, fmt::format("(NewSound={})", kPutDownSound));
        });
    // In an exchange the hand and cursor already belong to the statue just picked up; clearing
    // them here would lose it.
    if (!picked_while_holding) {
        set_objetenmain(0);
        drop_cursor_override();
        set_hand_pair(0, false);
    }
    // The position has to be written before the check, which reads the variables and not the
    // slots.
    run_command(fmt::format("({}={})", position_var(*put), spot));
    figurines_check();
}

// Sets etat5statues to 1 when all six positions match. Any value other than 0 stops it early, so
// the command is not run again once solved, and figurines_click then ignores further clicks.
void Engine::figurines_check()
{
    if (script_var_or_lent("etat5statues").value_or(0) != 0)
        return;
    for (std::int32_t i = 1; i <= kStatues; ++i)
        if (!figurine_on_target(i))
            return;
    // The original asks here for a film that its discs do not hold; none plays.
    run_command("(etat5statues=1)");
}

} // namespace quelvara2_engine::engine

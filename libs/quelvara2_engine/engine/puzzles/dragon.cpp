// The dragon and the hidden pearl of the Chinese world: the dragon hides
// the pearl under the left or the right cloud in a fixed order, a guessed
// cloud turns see-through for 30 passes, and five right guesses in a row of
// low clouds solve the set piece.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
// Plays rounds of hiding and guessing whose progress lives in script variables, while
// m_puzzles.dragon holds only slot numbers and the animation's phase. dragon_entry finds the slots
// and redraws the view from the variables. A click on the dragon starts the first round through
// dragon_state, and a click on a cloud stores the guess and starts a countdown. dragon_tick runs
// that countdown, applies the guess at its end and starts the next round itself until all low
// clouds are lit.
constexpr std::string_view kDragonLog = "quelvara2_engine::engine::dragon";
using namespace puzzles;
// Where the pearl goes: left (A), right (B), right, left, right; then the
// order starts again.
constexpr std::array<std::int32_t, 8> kHidingOrder { 'A', 'B', 'B', 'A', 'B', 0, 0, 0 };
constexpr std::int32_t kRestFrame = 50;
constexpr std::int32_t kSeeThrough = 30;
// Also the value of State_nuages_bas that means solved.
constexpr std::int32_t kClouds = 5;
constexpr std::int32_t kLeft = 'A', kRight = 'B';
} // namespace

// Without a script, or without the variable, the answer is 0.
std::int32_t Engine::dragon_var(std::string_view name) const { return m_script ? m_script->var(name).value_or(0) : 0; }

// Goes from name to object id to the first slot with that id. A failure at either step is reported
// to the script as fatal and gives an empty result.
std::optional<std::int32_t> Engine::dragon_find(std::string_view name)
{
    auto object = object_index(name);
    if (!object)
        return std::nullopt;
    for (std::size_t i = 0; i < m_anims.slots.size(); ++i)
        if (m_anims.slots[i].id == *object)
            return static_cast<std::int32_t>(i);
    puzzle_fatal(kDragonLog, fmt::format("pz_dragon find_idx({}) introuvable", *object));
    return std::nullopt;
}

void Engine::dragon_add(std::string_view name, std::int32_t amount)
{
    with_script([&](Script& s, script::host::Host&) { (void)s.add_var(name, amount); });
}

void Engine::dragon_set(std::string_view name, std::int32_t value)
{
    with_script([&](Script& s, script::host::Host&) { (void)s.set_var(name, value); });
}

void Engine::dragon_sound()
{
    std::int32_t const s = dragon_var("State_nuages_bas");
    // Called after the count has changed, so a rise from 2 to 3 plays sound 208. The sum is made
    // in 64 bits and cannot overflow.
    run_command(fmt::format("(NewSound={})", std::int64_t(s) + 205));
}

// A slot of the view by a stored number; none when the number is out of the list.
AnimSlot* Engine::puzzle_slot(std::int32_t slot)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_anims.slots.size())
        return nullptr;
    return &m_anims.slots[static_cast<std::size_t>(slot)];
}

void Engine::dragon_low_clouds()
{
    std::int32_t const state = dragon_var("State_nuages_bas");
    for (std::int32_t k = 1; k <= kClouds; ++k) {
        if (auto* s = puzzle_slot(m_puzzles.dragon.low_cloud_slots[static_cast<std::size_t>(k - 1)])) {
            s->running = false;
            // With a state of 3, clouds 1 to 3 show frame 1 and clouds 4 and 5 show frame 0.
            s->frame = state >= k ? 1 : 0;
        }
    }
}

// Both pearls out of sight; false when a lookup failed.
bool Engine::dragon_hide_pearls()
{
    for (auto name : { "PERLE_NUAGE_GAUCHE", "PERLE_NUAGE_DROITE" }) {
        auto slot = dragon_find(name);
        if (!slot)
            return false;
        if (auto* s = puzzle_slot(*slot))
            s->visible = false;
    }
    return true;
}

// Side 1 is left, any other value is right. Both pearls are hidden first, then the one on this
// side is shown only if it is where the dragon put it. False means a lookup failed.
bool Engine::dragon_transparent(std::int32_t side)
{
    if (!dragon_hide_pearls())
        return false;
    if (!dragon_find(side == 1 ? "NUAGE_GAUCHE" : "NUAGE_DROITE"))
        return false;
    if (m_script && dragon_var("Perle_cachee") == (side == 1 ? kLeft : kRight)) {
        auto pearl = dragon_find(side == 1 ? "PERLE_NUAGE_GAUCHE" : "PERLE_NUAGE_DROITE");
        if (!pearl)
            return false;
        if (auto* s = puzzle_slot(*pearl))
            s->visible = true;
    }
    return true;
}

void Engine::dragon_state()
{
    auto& d = m_puzzles.dragon;
    if (d.phase == 1)
        return;
    if (auto* s = puzzle_slot(d.dragon_slot))
        s->running = true;
    std::int32_t const n = dragon_var("Num_sequence_dragon");
    std::int32_t letter = 0;
    // The cast turns a negative number into a huge one, so a single test refuses both ends; the
    // letter then stays 0, which means no pearl is hidden.
    if (static_cast<std::uint32_t>(n) < kHidingOrder.size())
        letter = kHidingOrder[static_cast<std::size_t>(n)];
    else
        quelvara_base::log::warn(kDragonLog, "Num_sequence_dragon {}: out of the sequence", n);
    dragon_set("Perle_cachee", letter);
    dragon_add("Num_sequence_dragon", 1);
    // The count runs 0 to 4 and wraps, so the zeros that fill the table are not reached.
    if (dragon_var("Num_sequence_dragon") >= 5)
        dragon_set("Num_sequence_dragon", 0);
    d.phase = 1;
}

void Engine::dragon_entry()
{
    auto& d = m_puzzles.dragon;
    for (std::int32_t k = 1; k <= kClouds; ++k) {
        auto slot = dragon_find(fmt::format("NUAGE_BAS{}", k));
        if (!slot)
            return;
        d.low_cloud_slots[static_cast<std::size_t>(k - 1)] = *slot;
    }
    auto dragon = dragon_find("DRAGON_NUAGE");
    if (!dragon)
        return;
    d.dragon_slot = *dragon;
    if (!dragon_hide_pearls())
        return;
    if (auto* s = puzzle_slot(d.dragon_slot)) {
        s->frame = kRestFrame;
        s->running = false;
    }
    d.phase = 0;
    // A solved view returns before set_puzzle_key, the key that dragon_click asks for.
    if (dragon_var("FINPERLE") == 1) {
        dragon_set("State_nuages_bas", kClouds);
        dragon_low_clouds();
        return;
    }
    set_puzzle_key(kKeyDragon);
    // Coming back during a countdown shows the guessed side again, as the variables still hold it.
    if (dragon_var("Time_nuage_transparent") != 0)
        if (!dragon_transparent(dragon_var("NuageTransparent")))
            return;
    dragon_low_clouds();
    auto hole = object_index("PERLE_TROU");
    if (!hole)
        return;
    with_script([&](Script& s, script::host::Host& host) { s.hide(host, *hole, 2, false); });
}

void Engine::dragon_click(quelvara2_data::wam::Zone const& zone)
{
    auto& d = m_puzzles.dragon;
    if (puzzle_key() != kKeyDragon)
        return;
    // Clicks count only with no countdown running and the dragon at rest.
    if (dragon_var("Time_nuage_transparent") != 0 || d.phase != 0)
        return;
    std::string_view const name = zone.name ? std::string_view(*zone.name) : std::string_view();
    if (m_script) {
        if (dragon_var("FINPERLE") != 0)
            return;
        // While a pearl is hidden only the two clouds answer; a click on the dragon leaves by the
        // last branch.
        if (std::int32_t const hidden = dragon_var("Perle_cachee"); hidden != 0) {
            std::int32_t side = 0;
            std::int32_t letter = 0;
            if (name == "CLIC_NUAGE_GAUCHE") {
                side = 1;
                letter = kLeft;
            } else if (name == "CLIC_NUAGE_DROITE") {
                side = 2;
                letter = kRight;
            } else {
                return;
            }
            // 1 is a right guess, 2 a wrong one. With the pearl at 'B', a click on the left cloud
            // stores 2; dragon_tick acts on it later.
            dragon_set("Action_nuage_bas", hidden == letter ? 1 : 2);
            dragon_set("Time_nuage_transparent", kSeeThrough);
            dragon_set("NuageTransparent", side);
            (void)dragon_transparent(side);
            return;
        }
    }
    if (name != "CLIC_DRAGON")
        return;
    if (d.phase == 0 && dragon_var("Time_nuage_transparent") == 0)
        dragon_state();
}

void Engine::dragon_tick()
{
    auto& d = m_puzzles.dragon;
    // The phase moves one step a tick, 1 to 2 to 3, and the rest frame is looked for only in 3.
    // The dragon sets off from that same frame, so an earlier test could stop it before it had
    // moved.
    if (d.phase == 3) {
        if (auto* s = puzzle_slot(d.dragon_slot); s && s->frame == kRestFrame) {
            s->running = false;
            d.phase = 0;
        }
    } else if (d.phase == 2) {
        d.phase = 3;
    } else if (d.phase == 1) {
        d.phase = 2;
    }
    // The guess is applied in the pass where the see-through time runs
    // out; until a cloud is clicked the dragon waits at rest.
    if (!m_script || dragon_var("Time_nuage_transparent") == 0)
        return;
    dragon_add("Time_nuage_transparent", -1);
    // A click sets 30, so the guess is applied on the tick that takes the count from 1 to 0.
    if (dragon_var("Time_nuage_transparent") != 0)
        return;
    if (!dragon_hide_pearls())
        return;
    // Clearing Action_nuage_bas makes a guess count once.
    if (dragon_var("Action_nuage_bas") == 1 && dragon_var("State_nuages_bas") <= 4) {
        dragon_add("State_nuages_bas", 1);
        dragon_sound();
        dragon_low_clouds();
        dragon_set("Action_nuage_bas", 0);
        if (dragon_var("State_nuages_bas") == kClouds) {
            dragon_set("FINPERLE", 1);
            auto hole = object_index("PERLE_TROU");
            if (!hole)
                return;
            with_script([&](Script& s, script::host::Host& host) { s.show(host, *hole, 2, 0); });
        }
    }
    // A wrong guess takes back one cloud, not all of them: 3 becomes 2. At 0 there is nothing to
    // lose and no sound plays.
    if (dragon_var("Action_nuage_bas") == 2 && dragon_var("State_nuages_bas") > 0) {
        dragon_add("State_nuages_bas", -1);
        dragon_sound();
        dragon_low_clouds();
        dragon_set("Action_nuage_bas", 0);
    }
    // The next hiding starts without a click on the dragon; at 5 the rounds end.
    if (dragon_var("State_nuages_bas") != kClouds)
        dragon_state();
}

} // namespace quelvara2_engine::engine

// The Chinese chest of views 1 to 7: opened in four steps by clicks in view
// 5, it then gives up the chopstick; its step lives in a script variable and
// its animation always shows the frame of that step.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kChestLog = "quelvara2_engine::engine::chest";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
constexpr std::int32_t kOpen = 4;
constexpr std::uint32_t kChestView = 5;
constexpr std::int32_t kFirstStepSound = 210;
} // namespace

std::optional<std::size_t> Engine::chest_find(std::int32_t object)
{
    for (std::size_t i = 0; i < m_anims.slots.size(); ++i)
        if (m_anims.slots[i].id == object)
            return i;
    puzzle_fatal(kChestLog, fmt::format("pz_coffre vue {} ! find_idx_pzcoffre({}) introuvable", m_world.view, object));
    return std::nullopt;
}

std::optional<std::pair<std::int32_t, std::size_t>> Engine::chest_slot_of(std::string_view name)
{
    auto object = object_index(name);
    if (!object)
        return std::nullopt;
    auto slot = chest_find(*object);
    if (!slot)
        return std::nullopt;
    return std::pair { *object, *slot };
}

void Engine::chest_hold(std::size_t slot)
{
    if (slot >= m_anims.slots.size())
        return;
    // A step out of 0 to 4 (a saved variable gone wrong) shows the nearest
    // end rather than a frame the chest does not have.
    std::int32_t const step = std::clamp(script_var_or_lent("frame_coffre_chine").value_or(0), 0, kOpen);
    m_anims.slots[slot].running = false;
    m_anims.slots[slot].frame = kOpen - step;
}

void Engine::chest_entry()
{
    if (m_world.view < 1 || m_world.view > 7)
        return;
    auto chest = chest_slot_of("COFFRE_CHINE");
    if (!chest)
        return;
    set_puzzle_key(kKeyChest);
    chest_hold(chest->second);
}

void Engine::chest_click(std::int32_t zone)
{
    auto chest = chest_slot_of("COFFRE_CHINE");
    if (!chest)
        return;
    if (m_world.view == kChestView)
        if (!chest_step(zone))
            return;
    chest_hold(chest->second);
}

// The click in the chest's own view; false when a missing name ends the
// click before the chest is redrawn.
bool Engine::chest_step(std::int32_t zone)
{
    auto found = chest_slot_of("BAGUETTE");
    if (!found)
        return false;
    std::int32_t const stick = found->first;
    std::size_t const stick_slot = found->second;
    auto take_zone = m_defnames.id(dn::kClickZones, "PRENDRE_BAGUETTE");
    if (!take_zone) {
        puzzle_fatal(kChestLog, "DefName_GetIdName: Nom de #ZONES_CLIC# inconnu:PRENDRE_BAGUETTE");
        return false;
    }
    if (zone != static_cast<std::int32_t>(*take_zone))
        return true;
    auto step = script_var_or_lent("frame_coffre_chine");
    if (step && *step >= kOpen) {
        if (!m_script || m_script->var("BAGUETTE_PRISE") != 0)
            return true;
        std::int32_t const sprite = m_defnames.param(dn::kObjects, "BAGUETTE");
        with_script([&](Script& s, script::host::Host& host) { s.bag_add(host, stick, sprite); });
        set_objetenmain(stick);
        set_hand_pair(sprite, true);
        with_script([&](Script& s, script::host::Host& host) { s.hide(host, stick, 2, true); });
        if (stick_slot < m_anims.slots.size())
            m_anims.slots[stick_slot].visible = false;
        with_script([](Script& s, script::host::Host&) { (void)s.set_var("BAGUETTE_PRISE", 1); });
        return true;
    }
    with_script([&](Script& s, script::host::Host& host) {
        (void)s.add_var("frame_coffre_chine", 1);
        std::int32_t const v = s.var("frame_coffre_chine").value_or(0);
        s.run_command(host, fmt::format("(NewSound={})", std::int64_t(v) + kFirstStepSound));
        if (v == kOpen)
            s.show(host, stick, 2, 0);
    });
    return true;
}

} // namespace quelvara2_engine::engine

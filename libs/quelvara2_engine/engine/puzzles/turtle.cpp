// The turtles of the Chinese world and the engraved ring between them: a
// click on the left turtle turns the ring ten frames forward, on the right
// one ten frames back (nine from the ends), one frame per engine tick; the
// ring's frame and its pending steps live in the save record.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kTurtleLog = "quelvara2_engine::engine::turtle";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
constexpr std::size_t kStepsBlock = 28; // the ring's pending steps, signed
constexpr std::size_t kFrameBlock = 29; // the ring's current frame
constexpr std::int32_t kTurnSound = 218;

bool turtle_view(std::uint32_t view) { return view >= 40 && view <= 64; }
} // namespace

void Engine::ring_fatal(std::string const& text) { puzzle_fatal(kTurtleLog, text); }

std::optional<std::int32_t> Engine::named_id(std::string_view target, std::uint8_t section, std::string_view name)
{
    static constexpr std::array<std::string_view, 5> kLabels { "#PERSONNAGES#", "#OBJETS#", "#SUJETS#", "#VARIABLES#", "#ZONES_CLIC#" };
    if (auto id = m_defnames.id(section, name))
        return static_cast<std::int32_t>(*id);
    std::string_view const label = section < kLabels.size() ? kLabels[section] : std::string_view("?");
    puzzle_fatal(target, "DefName_GetIdName: Nom de " + std::string(label) + " inconnu:" + quelvara_base::utf8_lossy(name));
    return std::nullopt;
}

std::optional<std::int32_t> Engine::ring_name_index(std::uint8_t section, std::string_view name) { return named_id(kTurtleLog, section, name); }

std::optional<std::size_t> Engine::ring_slot()
{
    auto ring = ring_name_index(dn::kObjects, "ANNEAU_GRAVE");
    if (!ring)
        return std::nullopt;
    for (std::size_t i = m_anims.slots.size(); i-- > 0;)
        if (m_anims.slots[i].id == *ring)
            return i;
    ring_fatal("find_num_spw_anneau() !!");
    return std::nullopt;
}

void Engine::set_ring_count(std::int32_t count) { m_saves.record.set_i32(kStepsBlock, count); }

bool Engine::ring_in_range(AnimSlot& slot, std::int32_t frame)
{
    // A ring of no frames, or a saved frame outside its frames, cannot turn:
    // the frame is brought into range and the pending steps dropped.
    std::int32_t const count = slot.end;
    if (count > 0 && frame >= 0 && frame < count)
        return true;
    quelvara_base::log::warn(kTurtleLog, "the ring stands on frame {} of {}: it does not turn", frame, count);
    slot.frame = count > 0 ? std::clamp(frame, 0, count - 1) : 0;
    set_ring_count(0);
    m_saves.record.set_i32(kFrameBlock, slot.frame);
    return false;
}

void Engine::turtle_entry(std::uint32_t view)
{
    if (!turtle_view(view)) {
        if (puzzle_key() == kKeyTurtle)
            set_puzzle_key(kKeyNone);
        return;
    }
    if (puzzle_key() != kKeyTurtle) {
        set_puzzle_key(kKeyTurtle);
        m_saves.record.set_i32(kFrameBlock, 0);
    }
    auto slot = ring_slot();
    if (!slot)
        return;
    auto& s = m_anims.slots[*slot];
    s.visible = true;
    s.running = false;
    std::int32_t const frame = m_saves.record.i32(kFrameBlock);
    if (ring_in_range(s, frame))
        s.frame = frame;
}

void Engine::turtle_click(std::uint32_t view, std::int32_t zone)
{
    if (!turtle_view(view)) {
        if (puzzle_key() == kKeyTurtle)
            set_puzzle_key(kKeyNone);
        return;
    }
    if (m_saves.record.i32(kStepsBlock) != 0)
        return;
    auto const turn = [&](std::int32_t steps) {
        run_command(fmt::format("(NewSound={})", kTurnSound));
        set_ring_count(steps);
    };
    auto left = ring_name_index(dn::kClickZones, "TORTUE_GAUCHE");
    if (!left)
        return;
    std::int32_t const frame = m_saves.record.i32(kFrameBlock);
    if (zone == *left) {
        turn(frame != 0 ? 10 : 9);
        return;
    }
    auto right = ring_name_index(dn::kClickZones, "TORTUE_DROITE");
    if (!right || zone != *right)
        return;
    turn(frame == 9 ? -9 : -10);
}

void Engine::turtle_tick(std::uint32_t view)
{
    if (!turtle_view(view)) {
        if (puzzle_key() == kKeyTurtle)
            set_puzzle_key(kKeyNone);
        return;
    }
    auto slot = ring_slot();
    if (!slot || !m_clock.tick_marker)
        return;
    m_clock.tick_marker = false;
    auto& s = m_anims.slots[*slot];
    if (!ring_in_range(s, s.frame))
        return;
    std::int32_t const steps = m_saves.record.i32(kStepsBlock);
    std::int32_t const count = s.end;
    if (steps > 0) {
        s.frame = s.frame >= count - 1 ? 0 : s.frame + 1;
        set_ring_count(steps - 1);
    } else if (steps < 0) {
        s.frame = (s.frame > 0 ? s.frame : count) - 1;
        set_ring_count(steps + 1);
    }
    m_saves.record.set_i32(kFrameBlock, s.frame);
}

} // namespace quelvara2_engine::engine

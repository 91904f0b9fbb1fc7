// The skull niche of the Irish world: five skulls of the inventory laid one
// by one into a niche whose sprite shows frames 0 and 1 and the frame of
// each skull laid; the eight-byte skull record travels in save block 30.
#include "quelvara2_engine/engine/engine.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kSkullLog = "quelvara2_engine::engine::puzzles";
namespace dn = quelvara2_data::defnames;

struct Skull {
    std::string_view object;
    std::int32_t frame;
};
constexpr std::array<Skull, 5> kSkulls { { { "CRANE_CROIX", 2 }, { "CRANE_RUCHE", 3 }, { "CRANE_PUIT", 4 }, { "CRANE_CHAPELLE", 5 },
    { "CRANE_W18", 6 } } };
constexpr std::size_t kNicheFrames = 7; // positions 0 to 6 of the record name frames
constexpr std::int32_t kLaidSound = 7;
} // namespace

void Engine::skull_entry()
{
    auto owner = puzzle_object(kSkullLog, "CRANE_SPRITE");
    if (!owner)
        return;
    m_placed.skull_owner = *owner;
    // Empty the niche, then show what the record says was laid.
    for (std::int32_t n = 0; n < static_cast<std::int32_t>(kNicheFrames); ++n) {
        bool const held = std::any_of(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) {
            return s.id == *owner && std::find(s.frames.begin(), s.frames.end(), n) != s.frames.end();
        });
        if (held)
            (void)m_anims.sub_frame(*owner, n);
    }
    auto const& record = m_saves.skull;
    for (std::size_t pos = 0; pos < kNicheFrames; ++pos)
        if (record[pos] >= '0' && record[pos] <= '8')
            (void)m_anims.add_frame(*owner, record[pos] - '0');
}

void Engine::skull_click(quelvara2_data::wam::Zone const& zone)
{
    auto niche = m_defnames.id(dn::kClickZones, "CRANE_ZONE");
    bool const on_niche = niche && zone.id == static_cast<std::int32_t>(*niche);
    for (auto const& skull : kSkulls) {
        std::int32_t const held = object_in_hand();
        auto object = m_defnames.id(dn::kObjects, skull.object);
        if (!object || !on_niche || held != static_cast<std::int32_t>(*object))
            continue;
        if (m_placed.skull_owner)
            (void)m_anims.add_frame(*m_placed.skull_owner, skull.frame);
        drop_cursor_override();
        m_saves.skull[static_cast<std::size_t>(skull.frame)] = static_cast<std::uint8_t>('0' + skull.frame);
        run_command(fmt::format("(NewSound={})", kLaidSound));
    }
}

} // namespace quelvara2_engine::engine

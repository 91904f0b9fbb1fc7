// The mandalas of the Tibetan world: each one laid on its own zone plays a
// sound and records, in the script's variables, in which order it was laid;
// leaving the game writes that order to the log as the solution.
#include "quelvara2_engine/engine/engine.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
namespace dn = quelvara2_data::defnames;

struct Mandala {
    std::string_view object;
    std::string_view zone;
    std::string_view order;
};
constexpr std::array<Mandala, 6> kMandalas { {
    { "MANDALA_BATEAU_IR", "ZONE_IRB", "OrdreMandala1" },
    { "MANDALA_BATEAU_CH", "ZONE_CHB", "OrdreMandala2" },
    { "MANDALA_BATEAU_YU", "ZONE_YUB", "OrdreMandala3" },
    { "MANDALA_IRLANDE", "ZONE_IRA", "OrdreMandala4" },
    { "MANDALA_CHINE", "ZONE_CHA", "OrdreMandala5" },
    { "MANDALA_YUCATAN", "ZONE_YUA", "OrdreMandala6" },
} };
// The table row whose order the solution's line of mandala n reports.
constexpr std::array<std::size_t, 6> kLogRows { 4, 6, 5, 1, 3, 2 };
constexpr std::string_view kCount = "NbMandalaPosed";
constexpr std::int32_t kLaidSound = 400;
} // namespace

void Engine::mandala_hook(std::optional<std::string> const& zone_name)
{
    if (!m_script || !zone_name)
        return;
    std::int32_t const held = m_script->key_value(script::key::ObjetEnMain);
    for (auto const& row : kMandalas) {
        auto object = m_defnames.id(dn::kObjects, row.object);
        if (*zone_name != row.zone || !object || static_cast<std::int32_t>(*object) != held)
            continue;
        with_script([&](Script& s, script::host::Host& host) {
            s.run_command(host, fmt::format("(NewSound={})", kLaidSound));
            auto count = s.var(kCount);
            if (!count)
                return;
            // Counted as the original's 32-bit integer, which wraps.
            auto const next = static_cast<std::int32_t>(static_cast<std::uint32_t>(*count) + 1u);
            (void)s.set_var(kCount, next);
            (void)s.set_var(row.order, next);
        });
    }
}

std::vector<std::string> Engine::mandala_solution_log() const
{
    std::vector<std::string> lines { "--- Solution Mandalas ---" };
    for (std::size_t n = 1; n <= kLogRows.size(); ++n) {
        std::size_t const row = kLogRows[n - 1];
        std::int32_t const value = m_script ? m_script->var(fmt::format("OrdreMandala{}", row)).value_or(0) : 0;
        lines.push_back(fmt::format("Mandala {} : numero {}", n, value));
    }
    lines.emplace_back();
    return lines;
}

} // namespace quelvara2_engine::engine

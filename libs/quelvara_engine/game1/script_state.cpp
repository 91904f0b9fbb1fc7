// The scripts' own state that a checkpoint keeps: the play counters, the
// values of the variables "SCENAR\VARIAS.CON" names first, and the
// character counter.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/scripts.h"

namespace quelvara_engine::scripts {

ScriptState Scripts::script_state(Engine& engine, std::uint32_t chapter) const
{
    ScriptState s;
    s.counters.assign(m_counters.begin(), m_counters.end());
    for (std::size_t k = 0; k < s.values.size(); ++k) {
        if (k >= m_names.names.size())
            break;
        // The chapter being left is written, whatever "chapter" holds now.
        if (m_names.names[k] == "chapter")
            s.values[k] = static_cast<std::int32_t>(chapter);
        else
            s.values[k] = engine.story().vars.get(m_names.names[k]);
    }
    s.perso_counter = static_cast<std::uint8_t>(m_perso_counter);
    return s;
}

} // namespace quelvara_engine::scripts

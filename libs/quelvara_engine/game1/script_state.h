// The scripts' own state that a checkpoint keeps beside the engine's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quelvara_engine::scripts {

struct ScriptState {
    std::vector<std::uint8_t> counters;   // the section play counters; a checkpoint keeps 1500
    std::array<std::int32_t, 7> values {}; // the variables named by "SCENAR\VARIAS.CON"
    std::uint8_t perso_counter = 0;

    friend bool operator==(ScriptState const&, ScriptState const&) = default;
};

} // namespace quelvara_engine::scripts

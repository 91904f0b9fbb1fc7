// The memory of the garden ("jardin.wam"): where the monkey is and how far
// the bunch of bananas has fallen.
#pragma once

#include <cstdint>

namespace quelvara3_engine::core::hooks::jardin {

struct State {
    std::int32_t monkey_at = 20;  // the view the monkey is in: 20 or 100
    bool banana_done = false;     // the bananas have fallen
    bool banana_running = false;  // the bunch's fall is playing
};

} // namespace quelvara3_engine::core::hooks::jardin

// The rat maze (id 4): its play, the rat's phases and its route.
#pragma once

#include "quelvara_engine/puzzles/rat_rules.h"

#include <string_view>

namespace quelvara_engine::puzzle {

// The thirty trajectory files, in slot order.
inline constexpr std::array<char const*, kRatSlots> kTrajectoryFiles {
    "T0001.TRJ", "T0002.TRJ", "T0003.TRJ", "T0004.TRJ", "T0005.TRJ", "T0006.TRJ", "T0007.TRJ", "T0007A.TRJ",
    "T0007B.TRJ", "T0008.TRJ", "T0009.TRJ", "T0010.TRJ", "T0011.TRJ", "T0011A.TRJ", "T0011B.TRJ", "T0012.TRJ",
    "T0013.TRJ", "T0014.TRJ", "T0015.TRJ", "T0020.TRJ", "T0021.TRJ", "T0022.TRJ", "T0023.TRJ", "T0024.TRJ",
    "T0025.TRJ", "T0099.TRJ", "T00025.TRJ", "T1000.TRJ", "T0004BB.TRJ", "T0000.TRJ",
};

// The builds whose rat maze keeps its own clock and, with four more, resume
// slot 22 where it was left.
bool rat_own_clock(std::string_view build_id);
bool rat_keeps_position(std::string_view build_id);

} // namespace quelvara_engine::puzzle

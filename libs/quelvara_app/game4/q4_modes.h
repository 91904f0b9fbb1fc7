// The 3D edition of game 4 in the table of modes: its folder, and the
// one-shot "--quelvara4-view" viewer.
#pragma once

#include "quelvara_app/modes.h"

namespace quelvara_app::q4 {

modes::Mode mode();
modes::Mode view_mode();

} // namespace quelvara_app::q4

// The table of modes: every host's entries, in the order they are
// recognised. Only the shell's entry point reads it.
#pragma once

#include "quelvara_app/modes.h"

#include <span>

namespace quelvara_app {

// The one-shot modes (game 5's start and install flags, the 2004
// edition's and the 3D viewer's), then the game modes: games 5, 4 (2004
// edition, then 3D edition), 3, 2, and last game 1 or the library.
std::span<modes::Mode const> mode_table();

} // namespace quelvara_app

// The last entry of the table of modes: game 1, or the game library.
#pragma once

#include "quelvara_app/modes.h"

namespace quelvara_app {

modes::Mode game1_or_library_mode();

} // namespace quelvara_app

// Game 2's entry in the table of modes.
#pragma once

#include "quelvara_app/modes.h"

namespace quelvara_app::q2 {

modes::Mode mode();

} // namespace quelvara_app::q2

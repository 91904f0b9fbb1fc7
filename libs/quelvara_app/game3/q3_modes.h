// Game 3 and game 4's 2004 edition in the table of modes: their folders,
// and the one-shot "--tidefall2004" start of an installation.
#pragma once

#include "quelvara_app/modes.h"

namespace quelvara_app::q3 {

modes::Mode mode();
modes::Mode tidefall_2004_mode();
modes::Mode tidefall_2004_one_shot_mode();

} // namespace quelvara_app::q3

// Game 5's entries in the table of modes: a game-5 folder, the one-shot
// "--quelvara5" start of a disc, image or folder, and "--quelvara5-install".
#pragma once

#include "quelvara_app/modes.h"

namespace quelvara_app::q5 {

modes::Mode mode();
modes::Mode one_shot_mode();
modes::Mode install_mode();

} // namespace quelvara_app::q5

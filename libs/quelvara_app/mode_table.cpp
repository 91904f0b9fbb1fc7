// The table of modes: each host's entries, in the order they are recognised.
#include "quelvara_app/mode_table.h"

#include "quelvara_app/game1/game1_modes.h"
#include "quelvara_app/game2/q2_modes.h"
#include "quelvara_app/game3/q3_modes.h"
#include "quelvara_app/game4/q4_modes.h"
#include "quelvara_app/game5/q5_modes.h"

namespace quelvara_app {

std::span<modes::Mode const> mode_table()
{
    static modes::Mode const modes[] = {
        // One-shot modes, selected by the first argument.
        q5::one_shot_mode(),
        q5::install_mode(),
        q3::tidefall_2004_one_shot_mode(),
        q4::view_mode(),
        // Game modes, selected by the folder they recognise.
        q5::mode(),
        q3::tidefall_2004_mode(),
        q4::mode(),
        q3::mode(),
        q2::mode(),
        game1_or_library_mode(),
    };
    return modes;
}

} // namespace quelvara_app

// Showing the run's notices about unusable files in the window hosts: each
// host calls this between two frames, and the game goes on once the player
// has read the box.
#pragma once

#include <cstddef>

namespace quelvara_app::desktop {

// Shows every notice waiting, one box each with an "OK" button, oldest
// first. Gives the number shown; a host that counts game time from its own
// clock should restart its frame clock when this is not 0, so the time the
// box was up does not pass in the game at once.
std::size_t show_waiting_notices();

} // namespace quelvara_app::desktop

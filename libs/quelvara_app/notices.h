// Showing the run's notices about unusable files in the window hosts: each
// host calls this between two frames, and the game goes on once the player
// has read the box.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace quelvara_app::desktop {

// Shows every notice waiting, one box each with an "OK" button, oldest
// first. Gives the number shown; a host that counts game time from its own
// clock should restart its frame clock when this is not 0, so the time the
// box was up does not pass in the game at once.
std::size_t show_waiting_notices();

// The same for a window host between two frames: only when a notice waits,
// `before` runs first (the host lets go of the pointer, so that the box can
// be clicked) and `after` once every box is read, with the time they were
// up from `since` to `now`, so that the host keeps that time out of the game.
using NoticesRead = std::function<void(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now)>;
std::size_t show_waiting_notices(std::function<void()> const& before, NoticesRead const& after);

} // namespace quelvara_app::desktop

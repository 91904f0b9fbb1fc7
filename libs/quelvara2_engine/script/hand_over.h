// What an engine hands its script before a call and takes back after it:
// a yaw the engine turned the camera to for the script (game 3's dialogue
// camera) and the arrival angles of the next view entry (game 2).
#pragma once

#include "quelvara2_engine/script/script.h"

#include <utility>

namespace quelvara2_engine::script {

// The yaw (radians) the engine turned to for the script while the script
// was lent out, as the script's own AngleWarpXNow would have done: it lands
// where that command keeps it, so the next INITRECALAGE starts from it.
void hand_over_yaw(Script& script, float radians);

// The angles (yaw, pitch, radians) of the next view entry the script asks
// for; game 2's engine keeps them between calls.
void hand_over_arrival(Script& script, std::pair<float, float> angles);
std::pair<float, float> arrival_angles(Script const& script);

} // namespace quelvara2_engine::script

// The values an engine hands its script before a call.
#include "quelvara2_engine/script/hand_over.h"

namespace quelvara2_engine::script {

void hand_over_yaw(Script& script, float radians) { script.view_limits[0] = radians; }

void hand_over_arrival(Script& script, std::pair<float, float> angles)
{
    script.view_limits[2] = angles.first;
    script.view_limits[3] = angles.second;
}

std::pair<float, float> arrival_angles(Script const& script) { return { script.view_limits[2], script.view_limits[3] }; }

} // namespace quelvara2_engine::script

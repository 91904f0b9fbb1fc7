// The dialogue camera of game 3: a speaker's focal angle as the camera's
// field of view, and the view angle command of the two characters ("dame"
// and "mons") whose camera is set by a view angle instead of a head camera.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara3_engine::dialog {

// A focal angle in degrees as a field of view in radians, in the precision
// mode `mode` (76 degrees in mode 0 give 1.3264502).
float dialog_fov(std::uint8_t mode, float degrees);

// The view angle and the focal angle, in degrees, of "dame" and of "mons".
struct StagedCameras {
    float dame_angle = 0.0f;
    float dame_focal = 0.0f;
    float mons_angle = 0.0f;
    float mons_focal = 0.0f;
};

// The speakers whose camera is staged: "dame" and "mons", bytes exactly.
bool is_staged(std::string_view speaker);

// "(AngleWarpXNow={degrees})", the degrees truncated toward zero.
std::string angle_command(float degrees);
// The degrees of a command that is exactly "(AngleWarpXNow=" + a decimal
// integer with an optional sign + ")"; none otherwise.
std::optional<std::int32_t> angle_of_command(std::string_view command);

// The trace line of a field of view change: "SetFov(" + the focal angle's
// bits in eight lower-case hexadecimal digits + ")".
std::string set_fov_trace(float degrees);

} // namespace quelvara3_engine::dialog

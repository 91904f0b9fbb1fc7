// The stage's part of a game-5 save: the options, the camera's movement and
// orientation, the music playlists and the persistent sprites, written as
// the sections "CONFIGURATION", "CAMERA_MOVER", "CAMERA", "SOUND" and
// "PERSISTANT_SPRITES" (`Stage::save_sections`, `Stage::load_sections`).
#pragma once

#include <string_view>

namespace quelvara3_engine::quelvara5_play {

// The warnings a loaded "CAMERA_MOVER" can give.
inline constexpr std::string_view kNoMovingDatas = "CAMERA_MOVER: no MOVING_DATAS";
inline constexpr std::string_view kNoFxDatas = "CAMERA_MOVER: no FX_DATAS";

// The largest camera speed a save may restore, in radians per second: far
// beyond any turn of the mouse, and small enough that the degrees a frame
// turns stay finite.
inline constexpr float kMaxSavedSpeed = 1000.0f;

// Whether a playlist or sprite name read from a save may go into a path of
// the game folder: no ".." piece, no backslash, no root or drive.
bool save_name_stays_inside(std::string_view name);

} // namespace quelvara3_engine::quelvara5_play

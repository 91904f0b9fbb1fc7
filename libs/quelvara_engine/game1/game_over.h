// The game-over screen's wait rules and the original error box's geometry.
#pragma once

#include <cstdint>
#include <string>

namespace quelvara_engine::ui {

// The flags a game-over wait copies from the engine when it starts; the
// wait rules change only the copy.
struct GameOverWait {
    bool bow = false;     // bow mode
    bool bar = false;     // the bar is open
    bool holding = false; // an object is in hand
    bool busy = false;    // a script runs
    bool asked = false;   // a menu request not yet seen
    bool calm = true;     // no menu request
    bool done = false;
};

// One frame of the wait; true when the screen ends.
bool game_over_wait_ends(GameOverWait& wait, bool with_voice, bool voice_finished, std::uint64_t elapsed_ms, bool left,
    bool right, bool escape);

// The longest a game-over screen without a voice waits.
inline constexpr std::uint64_t kGameOverWaitMs = 5000;

// Where the error box and its button lie in the frame.
struct ErrorBoxGeometry {
    std::int32_t x0 = 0;
    std::int32_t y0 = 202;
    std::int32_t width = 160;
    std::int32_t height = 76;
    std::int32_t button_x = 0;
    std::int32_t button_y = 246;
    std::int32_t button_width = 72;
    std::int32_t button_height = 22;
};
ErrorBoxGeometry error_box_geometry(std::int32_t message_width);

// "IMAGES\GOVERnn.TGA" for a game-over value; "WAV\QVAssssL.APC" for the
// narrator's voice of a section and letter.
std::string game_over_picture(std::int32_t value);
std::string game_over_voice(std::int32_t section, char letter);

} // namespace quelvara_engine::ui

// Game 5's options: the record the option pages edit, the stage applies
// (volumes, subtitles) and the saves keep.
#pragma once

#include <cstdint>

namespace quelvara3_engine::quelvara5_menu {

struct MenuOptions {
    std::int32_t screen_size = 0;     // 0 4/3, anything else 16/9
    std::int32_t graphic_quality = 1; // 1 high, anything else low
    float master_vol = 1.0f;          // 0..1
    float music_vol = 1.0f;
    float voice_vol = 1.0f;
    float fx_vol = 1.0f;
    bool display_crosshair = true;
    bool invert_mouse = false;
    bool display_subtitle = false;

    // What the end of a game puts back: full volumes, the crosshair shown,
    // the mouse and subtitles as at start; the screen and quality stay.
    void reset_after_game()
    {
        master_vol = music_vol = voice_vol = fx_vol = 1.0f;
        display_crosshair = true;
        invert_mouse = false;
        display_subtitle = false;
    }

    friend bool operator==(MenuOptions const&, MenuOptions const&) = default;
};

} // namespace quelvara3_engine::quelvara5_menu

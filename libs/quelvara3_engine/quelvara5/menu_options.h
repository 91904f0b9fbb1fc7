// Game 5's options record: what the option pages edit, the stage applies
// and every save keeps in its "CONFIGURATION" section.
#pragma once

#include <cstdint>

namespace quelvara3_engine::quelvara5_play {

struct MenuOptions {
    std::int32_t screen_size = 0;     // 0: 4/3, any other value 16/9
    std::int32_t graphic_quality = 1; // 1: high, any other value low
    float master_vol = 1.0f;          // 0.0 to 1.0
    float music_vol = 1.0f;
    float voice_vol = 1.0f;
    float fx_vol = 1.0f;
    bool display_crosshair = true;
    bool invert_mouse = false;
    bool display_subtitle = false;
    friend bool operator==(MenuOptions const&, MenuOptions const&) = default;
};

} // namespace quelvara3_engine::quelvara5_play

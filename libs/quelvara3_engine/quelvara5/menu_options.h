// Game 5's player options: the record the option pages edit, the stage
// applies and the saves keep.
#pragma once

#include <cstdint>

namespace quelvara3_engine::quelvara5_menu {

struct MenuOptions {
    std::int32_t screen_size = 0;      // 0: 4/3, any other value: 16/9
    std::int32_t graphic_quality = 1;  // 1: high, any other value: low
    float master_vol = 1.0f;           // 0.0 to 1.0
    float music_vol = 1.0f;
    float voice_vol = 1.0f;
    float fx_vol = 1.0f;
    std::uint8_t display_crosshair = 1; // bool byte
    std::uint8_t invert_mouse = 0;
    std::uint8_t display_subtitle = 0;
    friend bool operator==(MenuOptions const&, MenuOptions const&) = default;
};

} // namespace quelvara3_engine::quelvara5_menu

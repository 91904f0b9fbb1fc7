// The F9 debug lines over a place's view: the values they show and their text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::ui {

struct DebugValues {
    std::string world;      // the world file's name
    std::int32_t view = -1; // the place number, -1 for none
    std::int32_t chapter = 0;
    std::int32_t angle_x = 0;
    std::int32_t angle_y = 0;
    std::int32_t wsprframe = 0;
    std::int32_t object = 0;
    std::int32_t time2 = 0;
    std::int32_t flaggarde = 0;
};

// The lines of the debug overlay, first the world line.
std::vector<std::string> debug_lines(DebugValues const& values);

// Rows from..to-1 of a 640-wide frame at a quarter of each channel.
void darken_rows(std::span<std::uint16_t> frame, std::int32_t from, std::int32_t to);

} // namespace quelvara_engine::ui

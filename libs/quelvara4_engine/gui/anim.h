// The linear animations of the GUI trees: a curve of progress values over a
// duration, blending a start value into an end value.
#pragma once

#include <array>
#include <vector>

namespace quelvara4_engine::gui::anim {

using Vec4 = std::array<float, 4>;

struct LinearAnim {
    std::vector<double> curve; // progress values, usually from 0 to 1
    Vec4 start_value {};       // x, y, z, 0; R, G, B, A (0..255); or the angle in the fourth
    Vec4 end_value {};
    double start_time = 0;     // milliseconds of the game clock
    Vec4 current_value {};     // the last value computed
    float duration = 0;        // milliseconds
    bool running = false;

    struct Sample {
        Vec4 value {};
        bool finished = false;
    };
    // The value at time `t` (milliseconds) and whether the duration is over.
    Sample value_at(double t) const;

    friend bool operator==(LinearAnim const&, LinearAnim const&) = default;
};

} // namespace quelvara4_engine::gui::anim

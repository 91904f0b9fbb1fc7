// The GUI's linear animations: the curve read at a time.
#include "quelvara4_engine/gui/anim.h"

#include "quelvara_base/checked.h"

#include <cstddef>

namespace quelvara4_engine::gui::anim {

// Blends start_value into end_value by a progress read between evenly spaced curve points, without
// changing the animation. An empty curve counts as progress 0, which gives the start value.
LinearAnim::Sample LinearAnim::value_at(double t) const
{
    float const d = static_cast<float>(t - start_time);
    std::size_t const n = curve.size();
    double k = 0;
    if (n > 0) {
        k = curve.back();
        if (d < duration) {
            // With curve 0, 0.5, 1, duration 400 and d = 100, c is 100 * 2 / 400 = 0.5, i is 0 and
            // k is 0.5 * 0 + 0.5 * 0.5 = 0.25.
            double const c = static_cast<double>(d) * static_cast<double>(n - 1) / static_cast<double>(duration);
            auto const i = quelvara_base::saturate_cast<std::size_t>(c);
            double const a = i < n ? curve[i] : curve.back();
            double const b = i < n - 1 ? curve[i + 1] : curve.back();
            double const fi = static_cast<double>(i);
            k = (fi + 1 - c) * a + (c - fi) * b;
        }
    }
    float const kf = static_cast<float>(k);
    Sample out;
    for (std::size_t j = 0; j < 4; ++j)
        out.value[j] = end_value[j] * kf + start_value[j] * (1.0f - kf);
    out.finished = duration <= d;
    return out;
}

} // namespace quelvara4_engine::gui::anim

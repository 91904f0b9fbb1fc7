// The fade of a film caption.
#include "quelvara3_engine/text/caption_fade.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"

namespace quelvara3_engine::text {

namespace {

// (255, 230, 200) × level, each channel truncated to its low 8 bits.
std::uint32_t colour_at(quelvara2_engine::camera::Fpu const& fpu, float level)
{
    auto channel = [&](double full) {
        return static_cast<std::uint32_t>(quelvara_base::saturate_cast<std::int32_t>(fpu.mul(full, level))) & 0xFFu;
    };
    // The first channel sits in the lowest byte; at level 0.5 the second gives 115 in bits 8 to 15
    // and the third 100 in bits 16 to 23.
    return channel(255.0) | channel(230.0) << 8 | channel(200.0) << 16;
}

} // namespace

// Each call moves the stored level by at most one step, so the speed depends on how often it is
// called. An empty result means the level did not change.
std::vector<CaptionOp> CaptionFade::frame(std::int32_t frame, std::uint8_t precision_mode)
{
    quelvara2_engine::camera::Fpu const fpu(precision_mode);
    std::vector<CaptionOp> out;
    if (frame > end && level > 0.0f) {
        level = fpu.narrow(fpu.sub(level, step));
        // An overshoot below zero is clamped, and the caption is hidden rather than shown in
        // black.
        if (level <= 0.0f) {
            level = 0.0f;
            out.push_back({ CaptionOp::Kind::Hide, 0 });
        } else {
            out.push_back({ CaptionOp::Kind::Show, colour_at(fpu, level) });
        }
    } else if (frame > start && level < 1.0f) {
        // The constant is a float widened to double, which differs slightly from a double 0.05 and
        // so affects the sums.
        level = fpu.narrow(fpu.add(level, static_cast<double>(0.05f)));
        out.push_back({ CaptionOp::Kind::Show, colour_at(fpu, level) });
        if (level >= 1.0f) {
            level = 1.0f;
            // This follows the Show already queued for the same step, so operations applied in
            // order end on the exact full colour.
            out.push_back({ CaptionOp::Kind::Show, 255u | 230u << 8 | 200u << 16 });
        }
    }
    return out;
}

} // namespace quelvara3_engine::text

// The caption of a cinematic that fades in after its start frame and out
// after its end frame, in the warm white (255, 230, 200) of game 3's films;
// the 2004 edition's Bink films fade theirs the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace quelvara3_engine::text {

// What a film frame does to the caption: show it in a colour (red in the
// low byte, green, blue from bit 16) or hide it.
struct CaptionOp {
    enum class Kind : std::uint8_t { Show, Hide };
    Kind kind = Kind::Show;
    std::uint32_t colour = 0;
    friend bool operator==(CaptionOp const&, CaptionOp const&) = default;
};

struct CaptionFade {
    std::vector<std::uint8_t> text;
    std::int32_t start = 0; // the fade-in begins after this frame
    std::int32_t end = 0;   // the fade-out begins after this frame
    float level = 0.0f;     // 0 invisible, 1 full
    float step = 0.02f;     // taken off the level per frame of the fade-out

    // The operations of film frame `frame`, the arithmetic done in the
    // game camera's precision mode (0 double, 1 single, 2 toward zero).
    std::vector<CaptionOp> frame(std::int32_t frame, std::uint8_t precision_mode);
};

} // namespace quelvara3_engine::text

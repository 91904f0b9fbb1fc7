// HD dialogue frames: the place's view at HD with the dialogue's own picture
// (talking-face film and head) from the 640x480 frame over it, the head
// redrawn at HD where the engine has one, and what was drawn after the head
// on top; the picture moves sideways when it touches one side only.
#pragma once

#include "quelvara_engine/hd/hd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara_engine::hd {

// The talking head drawn at HD by the head renderer: 40t x 30t RGB565
// pixels and as many coverage bytes (non-zero where the head covers).
struct HdHead {
    std::span<const std::uint16_t> pixels;
    std::span<const std::uint8_t> coverage;
};

struct DialogFlags {
    bool smooth = false;          // the smooth interface option
    std::uint8_t left_edge = 0;   // 0, 1, or 2: decide from the picture
    std::uint8_t right_edge = 0;  // 0 or 1
};

// The frames a dialogue frame was drawn in, each 640x480 RGB565, in the
// order they were drawn: the view alone, with the film, with the head, and
// with everything after the head.
struct DialogFrames {
    std::span<const std::uint16_t> background;
    std::span<const std::uint16_t> film;
    std::span<const std::uint16_t> head;
    std::span<const std::uint16_t> final_frame;
    std::span<const std::uint8_t> film_cover; // non-zero where the film covers; may be short
};

struct DialogPlan {
    std::vector<std::uint8_t> foreground;                // 1 where the frame shows the dialogue's picture
    std::optional<std::vector<std::uint8_t>> head_cover; // with an HD head: near pixels the head changed
    std::span<const std::uint16_t> head_frame;
    std::span<const std::uint16_t> final_frame;
    std::size_t tile = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t side = 0;
    std::size_t full_width = 0;
    std::ptrdiff_t shift = 0;
    std::optional<HdHead> head;
    bool overlay = false;
    bool smooth = false;
};

// Works out which pixels belong to the dialogue's picture and where it goes;
// also sizes the layer for t and e.
DialogPlan dialog_plan(HdLayer& layer, std::size_t t, std::size_t e, DialogFrames const& frames,
    std::optional<HdHead> head, DialogFlags flags);

// Composes the layer's pixels from the view at HD (`background`, at least
// full width x height pixels) and the plan.
void compose_dialog_plan(HdLayer& layer, std::span<const std::uint32_t> background, DialogPlan const& plan);

// Both in one call. The caller copies its final frame into the layer's base.
void compose_dialog(HdLayer& layer, std::size_t t, std::size_t e, std::span<const std::uint32_t> background,
    DialogFrames const& frames, std::optional<HdHead> head, DialogFlags flags);

} // namespace quelvara_engine::hd

// The margins beside a film in a wide window: a darkened blur of the film's
// edges, the panorama strips of the view before and after a transition film
// cross-faded through that blur, and the softening of a zoom's seams.
#pragma once

#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/hd/subtitle_fonts.h"
#include "quelvara_engine/services/hd_options.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara_engine::hd {

// Fills both side bands of the picture's rows from the 640x480 `frame`.
// Only `Panorama` uses the strips; every other mode fills with the blur.
// `hard_cut` (inside a zoom transition) switches from the departure strips
// to the arrival ones half-way instead of cross-fading. With `wanted` (one
// entry per window column) only the band columns from the first to the last
// wanted one are filled.
void fill_video_bars(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame,
    std::span<std::uint32_t> target, std::size_t stride, PictureRect rect, bool hard_cut,
    std::span<const std::uint8_t> wanted = {});

// Softens the vertical seams `left` and `right` (columns, as floats) in every
// row of the target: a box average of half width `half_box` mixed in by a
// weight falling from 1 at the seam to 0 at `radius`, within [span_begin, span_end).
void blur_zoom_seams(std::span<std::uint32_t> target, std::size_t stride, std::size_t rows, float left, float right,
    float radius, std::int32_t half_box, std::size_t span_begin, std::size_t span_end);

// The eased share of a transition film's zoom: 1 in the middle 70 %.
float zoom_share(float progress);

} // namespace quelvara_engine::hd

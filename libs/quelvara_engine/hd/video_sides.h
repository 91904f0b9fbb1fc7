// The margins beside a film in a wide window: a darkened blur of the film's
// edges, the panorama strips of the view before and after a transition film
// cross-faded through that blur, and the softening of a zoom's seams.
#pragma once

#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/hd/subtitle_fonts.h"
#include "quelvara_engine/services/hd_options.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_engine::hd {

// Fills both side bands of the picture's rows from the 640x480 `frame`.
// Only `Panorama` uses the strips; every other mode fills with the blur.
// `hard_cut` (inside a zoom transition) switches from the departure strips
// to the arrival ones half-way instead of cross-fading. With `wanted` (one
// entry per window column) only the band columns from the first to the last
// wanted one are filled.
// With `lanes` the band columns are made eight at a time on AVX2 lanes
// where the processor has them, and with `wide` too sixteen at a time where
// it has AVX-512; the same bytes either way.
void fill_video_bars(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame,
    std::span<std::uint32_t> target, std::size_t stride, PictureRect rect, bool hard_cut,
    std::span<const std::uint8_t> wanted = {}, bool lanes = true, bool wide = true);

// The film sides prepared once for a frame and then filled row by row, so
// that a pass reading the band pixels can make each row right before it
// reads it. `fill_video_bars` is this over every row. The buffers are kept
// for the next frame.
class VideoBars {
public:
    // What a row's filling uses again on the next row of the same thread.
    struct Scratch {
        std::array<std::vector<float>, 3> out;
        std::array<std::vector<std::uint32_t>, 3> bytes;
    };

    // Takes the arguments of `fill_video_bars` but the target; `ready()`
    // tells whether any band column is to be filled.
    void prepare(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame, std::size_t stride,
        PictureRect rect, bool hard_cut, std::span<const std::uint8_t> wanted = {}, bool lanes = true, bool wide = true);
    bool ready() const { return m_ready; }
    // Fills the band columns of picture row `r` (0 for the rectangle's top
    // row) in `row`, a window row of `stride` pixels. The frame and the
    // panorama given to `prepare` must still be there.
    void row(std::size_t r, std::uint32_t* row, Scratch& scratch) const;
    // Fills every row of the rectangle in `target` (rows of `stride`
    // pixels), in bands on worker threads when the job is large enough.
    void fill(std::span<std::uint32_t> target) const;

private:
    float* run(std::size_t a, std::size_t c) { return m_across.data() + (3 * a + c) * m_count; }
    float const* run(std::size_t a, std::size_t c) const { return m_across.data() + (3 * a + c) * m_count; }

    bool m_ready = false, m_lanes = true, m_wide = true;
    std::size_t m_W = 0, m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    std::size_t m_left_n = 0, m_count = 0, m_first = 0, m_k_begin = 0, m_k_end = 0;
    VideoPanorama const* m_panorama = nullptr;
    bool m_use_panorama = false, m_same_sizes = false, m_hard_cut = false;
    float m_m = 0.0f, m_share = 1.0f;
    bool m_strips_alone = false, m_left_run = false, m_right_run = false;
    std::size_t m_strips_begin = 0, m_strips_end = 0;
    std::uint32_t const* m_shown_strips = nullptr;
    // Runs of band columns in one band each, from k_begin to k_end, for the
    // strips cross-faded through the blur on lanes: the blur alone, strips
    // whose pixels lie side by side in a strip row from `strip_column` on
    // for every row, or strip pixels gathered column by column.
    struct Run {
        enum class Kind : std::uint8_t { Blur, Strips, Gathered };
        Kind kind = Kind::Blur;
        std::size_t begin = 0, end = 0, strip_column = 0;
    };
    std::vector<Run> m_runs;
    std::vector<std::size_t> m_strip_columns;
    std::vector<float> m_darks;
    // Per grid row and channel, the grid's colour mixed across per column.
    std::vector<float> m_across;
};

// Softens the vertical seams `left` and `right` (columns, as floats) in every
// row of the target: a box average of half width `half_box` mixed in by a
// weight falling from 1 at the seam to 0 at `radius`, within [span_begin, span_end).
void blur_zoom_seams(std::span<std::uint32_t> target, std::size_t stride, std::size_t rows, float left, float right,
    float radius, std::int32_t half_box, std::size_t span_begin, std::size_t span_end);

// The seam softening prepared once for a picture and then done row by row,
// so that a pass making the rows can soften each while it is still at hand.
// `blur_zoom_seams` is this over every row.
class ZoomSeams {
public:
    // What a row's softening uses again on the next row of the same thread.
    struct Scratch {
        std::vector<std::uint32_t> copy;
        std::vector<std::int32_t> sums;
        std::vector<float> olds, means, mixed;
        std::array<std::vector<std::uint32_t>, 3> bytes;
    };

    ZoomSeams(std::size_t stride, float left, float right, float radius, std::int32_t half_box, std::size_t span_begin,
        std::size_t span_end);
    // Softens one row of `stride` pixels (shorter rows are left as they are).
    void row(std::span<std::uint32_t> row, Scratch& scratch) const;
    // Whether seams of whole boxes are mixed eight columns at a time on
    // AVX2 lanes where the processor has them (on by default); the same
    // bytes either way (the tests compare the two).
    void use_lanes(bool on) { m_lanes = on; }

private:
    struct Seam {
        std::int64_t first = 0, last = 0; // columns read, [first, last)
        // Per column written: the column, the seam's weight there, the
        // box's pixel count and its [lo, hi) as offsets into the copy.
        std::vector<std::int64_t> columns;
        std::vector<float> weights, counts;
        std::vector<std::size_t> lo, hi;
        // Whether the columns are consecutive and so are their boxes' ends
        // (no box cut by the span's edges); then the first column's offset
        // into the copy.
        bool regular = false;
        std::size_t column_at = 0;
    };
    std::size_t m_stride;
    std::array<Seam, 2> m_seams;
    bool m_lanes = true;
};

// The eased share of a transition film's zoom: 1 in the middle 70 %.
float zoom_share(float progress);

} // namespace quelvara_engine::hd

// The frame-buffer types that every drawing routine of the 3D edition shares
// (the floating rectangle, the pixel box, the RGBA picture) and the row-band
// runner that splits large pictures between worker threads.
#pragma once

#include "quelvara_base/function_ref.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara4_engine {

// A clip or skip box in frame pixels; right and bottom exclusive.
struct PixelBox {
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    friend bool operator==(PixelBox const&, PixelBox const&) = default;
};

} // namespace quelvara4_engine

namespace quelvara4_engine::layout {

// A rectangle in frame pixels. It covers the columns ceil(x - 0.5) up to
// ceil(x + width - 0.5) and the rows likewise (ends exclusive): a pixel
// belongs to it when its centre lies inside.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(Rect const&, Rect const&) = default;
};

// The pixels a rectangle covers within `within` (both ends exclusive); none
// when that is empty or the rectangle is not a number.
std::optional<PixelBox> pixels_of(Rect const& rect, PixelBox const& within);

} // namespace quelvara4_engine::layout

#include "quelvara4_engine/scene/package.h"

namespace quelvara4_engine::texels {

// True when the texel bytes hold the whole width × height picture.
inline bool complete(package::Picture const& picture)
{
    return picture.texels.size() / 4 >= static_cast<std::uint64_t>(picture.width) * picture.height;
}

// The texel at (x, y) of a complete picture, which the caller has checked
// lies inside.
inline std::uint32_t at(package::Picture const& picture, std::uint32_t x, std::uint32_t y)
{
    std::size_t const i = (static_cast<std::size_t>(y) * picture.width + x) * 4;
    auto const& t = picture.texels;
    return static_cast<std::uint32_t>(t[i]) | static_cast<std::uint32_t>(t[i + 1]) << 8
        | static_cast<std::uint32_t>(t[i + 2]) << 16 | static_cast<std::uint32_t>(t[i + 3]) << 24;
}

} // namespace quelvara4_engine::texels

namespace quelvara4_engine::render {

// Images of this many pixels of work or more are split into row bands.
inline constexpr std::uint64_t kBandWork = 100000;
// Most row bands of one call.
inline constexpr std::size_t kMostBands = 8;

// How a picture's rows are shared out: `bands` contiguous runs of
// `rows_per_band` rows (the last may be shorter); one band means the calling
// thread works every row itself.
struct BandPlan {
    std::size_t bands = 1;
    std::size_t rows_per_band = 0;
    friend bool operator==(BandPlan const&, BandPlan const&) = default;
};

// The plan for `height` rows of `width` pixels and `work` units of work with
// the given parallelism (none when the system cannot tell).
BandPlan plan_bands(std::uint32_t width, std::uint32_t height, std::uint64_t work, std::optional<std::size_t> parallelism);

// Calls row(r) for every row r of 0 .. height - 1: on the worker pool, in
// as many shares as the plan has bands, when it has more than one (with the
// system's parallelism), otherwise in order on the calling thread. The
// shares take short runs of rows in turn, so that a slow thread leaves the
// rest to the others. Returns when every row is done; a share whose thread
// cannot start runs on the calling thread. Each row must touch only its own
// pixels.
void rows_of(std::uint32_t width, std::uint32_t height, std::uint64_t work, quelvara_base::FunctionRef<void(std::uint32_t)> row);

} // namespace quelvara4_engine::render

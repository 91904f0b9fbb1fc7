// The pixel range of a rectangle, the RGBA picture's clamped texel lookup
// (where this library gives the type) and the row-band runner.
#include "quelvara4_engine/draw/frame.h"

#include "quelvara_codecs/bands.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/parallelism.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quelvara4_engine::layout {

namespace {

// [ceil(a - 0.5), ceil(a + size - 0.5)) within [low, high).
std::pair<std::int64_t, std::int64_t> span_of(double a, double size, std::int64_t low, std::int64_t high)
{
    double const first = std::ceil(a - 0.5);
    double const end = std::ceil(a + size - 0.5);
    std::int64_t f = first <= static_cast<double>(low) ? low : std::min(quelvara_base::to_i64(first), high);
    std::int64_t e = end >= static_cast<double>(high) ? high : std::max(quelvara_base::to_i64(end), low);
    return { f, e };
}

} // namespace

std::optional<PixelBox> pixels_of(Rect const& rect, PixelBox const& within)
{
    if (std::isnan(rect.x) || std::isnan(rect.y) || std::isnan(rect.width) || std::isnan(rect.height))
        return std::nullopt;
    auto [left, right] = span_of(rect.x, rect.width, within.left, within.right);
    auto [top, bottom] = span_of(rect.y, rect.height, within.top, within.bottom);
    if (left >= right || top >= bottom)
        return std::nullopt;
    return PixelBox { left, right, top, bottom };
}

} // namespace quelvara4_engine::layout

namespace quelvara4_engine::render {

namespace {

// The runs of rows a band is cut into for the pool's shares to take.
constexpr std::size_t kRunsABand = 8;

} // namespace

BandPlan plan_bands(std::uint32_t width, std::uint32_t height, std::uint64_t work, std::optional<std::size_t> parallelism)
{
    if (work < kBandWork || !parallelism || *parallelism < 2 || width == 0 || height == 0)
        return { 1, height };
    std::size_t bands = std::min(quelvara_codecs::band_count(*parallelism), kMostBands);
    std::size_t rows_per_band = (height + bands - 1) / bands;
    // Whole bands only: a short picture may need fewer than asked for.
    return { (height + rows_per_band - 1) / rows_per_band, rows_per_band };
}

void rows_of(std::uint32_t width, std::uint32_t height, std::uint64_t work, quelvara_base::FunctionRef<void(std::uint32_t)> row)
{
    BandPlan plan = plan_bands(width, height, work, quelvara_base::available_parallelism());
    if (plan.bands <= 1) {
        for (std::uint32_t r = 0; r < height; ++r)
            row(r);
        return;
    }
    // The rows go out in runs of an eighth of a band, each share of the pool
    // taking the next run nobody has taken: a thread the system holds up
    // (the machine busy with other work) leaves its runs to the others
    // instead of holding the whole picture back.
    std::size_t const run = std::max<std::size_t>(plan.rows_per_band / kRunsABand, 1);
    std::size_t const runs = (std::size_t(height) + run - 1) / run;
    std::atomic<std::size_t> next { 0 };
    quelvara_base::run_shares(plan.bands, [&](std::size_t) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < runs;) {
            std::size_t const end = std::min<std::size_t>((k + 1) * run, height);
            for (std::size_t r = k * run; r < end; ++r)
                row(static_cast<std::uint32_t>(r));
        }
    });
}

} // namespace quelvara4_engine::render

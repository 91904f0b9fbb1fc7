// Sampling and drawing atlas sprites on the processor.
#include "quelvara4_engine/draw/render_sprite.h"

#include "quelvara4_engine/draw/render.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>

namespace quelvara4_engine::sprite {

namespace {

// The edges are uneven: a column left of the picture repeats column 0 and a row below repeats the
// last row, while a column past the right or a row above the top gives 0, fully transparent. The
// size test comes first because an empty picture has no last row to clamp to.
std::uint32_t texel(package::Picture const& picture, std::int64_t column, std::int64_t row)
{
    if (picture.width == 0 || picture.height == 0 || column >= std::int64_t(picture.width) || row < 0)
        return 0;
    return picture.texel_clamped(std::max<std::int64_t>(column, 0), std::min<std::int64_t>(row, std::int64_t(picture.height) - 1));
}

// A floor that stays well inside 64 bits.
std::int64_t floor_index(double v)
{
    // The clamp must come before the cast, since converting a double outside the 64-bit range is
    // undefined. NaN is turned into the low limit because clamping would leave it NaN.
    constexpr double kFar = double(std::int64_t(1) << 40);
    return std::int64_t(std::floor(std::clamp(std::isnan(v) ? -kFar : v, -kFar, kFar)));
}

// The edges of [a, a + length) as whole pixels whose centres lie inside, within 0 .. limit.
std::pair<std::int64_t, std::int64_t> span_of(double a, double length, std::uint32_t limit)
{
    // Pixel j has its centre at j + 0.5, so the first one inside is ceil(a - 0.5). With a = 2.3
    // and length 3 the span is 2 to 5, end excluded: centres 2.5, 3.5 and 4.5.
    double first = std::ceil(a - 0.5);
    double end = std::ceil(a + length - 0.5);
    std::int64_t from = std::max<std::int64_t>(floor_index(first), 0);
    std::int64_t to = std::min<std::int64_t>(floor_index(end), limit);
    return { from, to };
}

} // namespace

std::uint32_t sample(package::Picture const& picture, double px, double py)
{
    std::int64_t x0 = floor_index(px);
    std::int64_t y0 = floor_index(py);
    double fx = px - double(x0);
    double fy = py - double(y0);
    std::uint32_t t00 = texel(picture, x0, y0);
    std::uint32_t t10 = texel(picture, x0 + 1, y0);
    std::uint32_t t01 = texel(picture, x0, y0 + 1);
    std::uint32_t t11 = texel(picture, x0 + 1, y0 + 1);
    double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    std::uint32_t out = 0;
    for (int shift : { 0, 8, 16, 24 }) {
        double sum = w00 * ((t00 >> shift) & 0xFF) + w10 * ((t10 >> shift) & 0xFF) + w01 * ((t01 >> shift) & 0xFF)
            + w11 * ((t11 >> shift) & 0xFF);
        out |= std::min<std::uint32_t>(quelvara_base::to_u32(std::floor(sum + 0.5)), 255) << shift;
    }
    return out;
}

void draw(package::Picture const& picture, Region const& region, double x, double y, std::span<std::uint32_t> pixels,
    std::uint32_t width, std::uint32_t height)
{
    if (pixels.size() < std::size_t(width) * height)
        return;
    auto [left, right] = span_of(x, region.width, width);
    auto [top, bottom] = span_of(y, region.height, height);
    for (auto i = top; i < bottom; ++i) {
        auto* row = pixels.data() + std::size_t(i) * width;
        for (auto j = left; j < right; ++j) {
            // Whole positions fall exactly on texels: with region.x = 10 and x = 4, column 6
            // samples 12.0, whose zero fraction leaves that texel unfiltered.
            auto colour = sample(picture, region.x + double(j) - x, region.y + double(i) - y);
            row[j] = render::blend(colour, row[j]);
        }
    }
}

} // namespace quelvara4_engine::sprite

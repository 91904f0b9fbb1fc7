// Stretched picture drawing: column positions once per call, rows in bands.
#include "quelvara4_engine/draw/stretch.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quelvara4_engine::movie {

namespace {

// Texel positions further out than this are all alike to every reader (they
// clamp or give a constant); keeping them here keeps X + 1 from overflowing.
constexpr std::int64_t kFarTexel = std::int64_t(1) << 40;

struct Source {
    std::int64_t index = 0; // floor of the source position, kept within ±kFarTexel
    double fraction = 0;    // source position minus its floor
};

Source source_of(double s)
{
    // The fraction is taken from the unclamped floor, so it stays a proper weight even when the
    // index is held at the limit. Flooring rather than truncating matters left of the picture:
    // -0.25 gives index -1 and fraction 0.75.
    double whole = std::floor(s);
    return { std::clamp(quelvara_base::to_i64(whole), -kFarTexel, kFarTexel), s - whole };
}

std::uint32_t channel(std::uint32_t texel, int shift) { return (texel >> shift) & 0xFF; }

} // namespace

void draw_stretched_around(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, StretchMode mode, TexelReader around,
    std::optional<PixelBox> const& skip)
{
    draw_stretched_within(pixels, width, height, picture, rect, mode, around, skip, std::nullopt);
}

void draw_stretched_within(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, StretchMode mode, TexelReader around,
    std::optional<PixelBox> const& skip, std::optional<PixelBox> const& limit)
{
    std::uint32_t const pw = picture.width;
    std::uint32_t const ph = picture.height;
    if (pw == 0 || ph == 0 || !texels::complete(picture))
        return;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    // A positive size is needed before the scales below divide by it.
    if (!(rect.width > 0) || !(rect.height > 0))
        return;
    // The product is widened to 64 bits first, so a large frame can't wrap round and pass the
    // test.
    if (pixels.size() < static_cast<std::uint64_t>(width) * height)
        return;

    // The limit is cut to the frame here because the row loop writes through a raw pointer with no
    // bounds test of its own.
    PixelBox within { 0, width, 0, height };
    if (limit) {
        within.left = std::clamp<std::int64_t>(limit->left, 0, width);
        within.right = std::clamp<std::int64_t>(limit->right, 0, width);
        within.top = std::clamp<std::int64_t>(limit->top, 0, height);
        within.bottom = std::clamp<std::int64_t>(limit->bottom, 0, height);
    }
    auto const covered = layout::pixels_of(rect, within);
    if (!covered)
        return;
    std::int64_t const c0 = covered->left, c1 = covered->right, r0 = covered->top, r1 = covered->bottom;

    // Source columns, once for the whole call.
    double const scale_x = static_cast<double>(pw) / rect.width;
    // Scales and source positions come from the whole rectangle, not from the covered part, which
    // is why a limited drawing gives the same pixels as a full one.
    double const scale_y = static_cast<double>(ph) / rect.height;
    std::vector<Source> columns(static_cast<std::size_t>(c1 - c0));
    // Pixel centres are mapped to texel centres, hence the two halves. A picture 4 wide on a
    // rectangle at x = 10, width 8, has scale 0.5: column 10 maps to -0.25, a quarter from the
    // reader's column -1 and three quarters from texel 0, and column 11 maps to 0.25.
    for (std::int64_t i = c0; i < c1; ++i)
        columns[static_cast<std::size_t>(i - c0)] = source_of(scale_x * (static_cast<double>(i) + 0.5 - rect.x) - 0.5);

    auto const rows = static_cast<std::uint32_t>(r1 - r0);
    auto const work = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(c1 - c0);
    // Rows may run on several threads at once. Each writes only its own line of the frame and
    // shares the column table read-only, so no locking is needed; keep any new state local to the
    // row.
    render::rows_of(width, rows, work, [&](std::uint32_t band_row) {
        std::int64_t const j = r0 + band_row;
        Source const sy = source_of((static_cast<double>(j) + 0.5 - rect.y) * scale_y - 0.5);
        std::int64_t const Y = sy.index;
        double const fy = sy.fraction;
        // Both rows of the 2 × 2 block must lie in the picture, so a picture one texel high always
        // takes the slower path.
        bool const rows_inside = Y >= 0 && Y + 1 < ph;
        std::uint32_t* line = pixels.data() + static_cast<std::size_t>(j) * width;
        bool const skipping = skip && skip->top <= j && j < skip->bottom;
        for (std::int64_t i = c0; i < c1; ++i) {
            if (skipping && skip->left <= i && i < skip->right)
                continue;
            Source const& sx = columns[static_cast<std::size_t>(i - c0)];
            std::int64_t const X = sx.index;
            double const fx = sx.fraction;
            std::uint32_t t00, t10, t01, t11;
            if (rows_inside && X >= 0 && X + 1 < pw) {
                auto x = static_cast<std::uint32_t>(X);
                auto y = static_cast<std::uint32_t>(Y);
                t00 = texels::at(picture, x, y);
                t10 = texels::at(picture, x + 1, y);
                t01 = texels::at(picture, x, y + 1);
                t11 = texels::at(picture, x + 1, y + 1);
            } else {
                // Each of the four texels is tested separately, so a block straddling an edge
                // mixes the picture's own texels with the caller's. The reader gets the raw
                // position, which may be negative or far outside.
                auto read = [&](std::int64_t x, std::int64_t y) {
                    if (x >= 0 && x < pw && y >= 0 && y < ph)
                        return texels::at(picture, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                    return around(x, y);
                };
                t00 = read(X, Y);
                t10 = read(X + 1, Y);
                t01 = read(X, Y + 1);
                t11 = read(X + 1, Y + 1);
            }
            double const w00 = (1 - fx) * (1 - fy);
            double const w10 = fx * (1 - fy);
            double const w01 = (1 - fx) * fy;
            double const w11 = fx * fy;
            std::uint32_t c[4];
            for (int k = 0; k < 4; ++k) {
                int shift = k * 8;
                // The four weights add up to 1, and the added 0.5 is for rounding to the nearest
                // value.
                double sum = w00 * channel(t00, shift) + w10 * channel(t10, shift) + w01 * channel(t01, shift)
                    + w11 * channel(t11, shift) + 0.5;
                c[k] = static_cast<std::uint32_t>(std::clamp(quelvara_base::to_i32(sum), 0, 255));
            }
            std::uint32_t& pixel = line[i];
            if (mode == StretchMode::Opaque) {
                // Channel order turns round here: texels keep R in the low byte, the frame keeps
                // it in bits 16 to 23. The filtered alpha is ignored.
                pixel = c[0] << 16 | c[1] << 8 | c[2];
                continue;
            }
            double const a = c[3] / 255.0;
            std::uint32_t out = 0;
            for (int k = 0; k < 3; ++k) {
                int shift = 16 - 8 * k;
                double d = static_cast<double>((pixel >> shift) & 0xFF);
                // The colour is not premultiplied, so alpha scales it here: alpha 51 gives a =
                // 0.2, and 200 over 100 becomes 40 + 80 = 120.
                double v = std::floor(a * c[k] + (1 - a) * d + 0.5);
                out |= static_cast<std::uint32_t>(std::clamp(quelvara_base::to_i32(v), 0, 255)) << shift;
            }
            // Stored only after all three channels are done, as each reads its old value from the
            // pixel. The top byte stays 0.
            pixel = out;
        }
    });
}

} // namespace quelvara4_engine::movie

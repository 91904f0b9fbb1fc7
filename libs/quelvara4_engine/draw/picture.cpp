// Software picture drawing of the GUI over the stretched drawing.
#include "quelvara4_engine/draw/picture.h"

#include "quelvara4_engine/draw/stretch.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <cmath>

namespace quelvara4_engine::gui {

namespace {

// Draws pictures onto a frame of packed 32-bit pixels in two ways, both tinting the texels by a
// colour first or as they are sampled. The upright path tints a copy of the picture when needed
// and hands it, with a rule for texels outside its edges, to the shared stretching code. The
// turned path does its own work: it walks the frame pixels around the rectangle, turns each back
// into picture space, filters four texels, tints the result and blends it in. No state is kept
// between calls.
std::uint32_t byte_of(std::uint32_t value, int k) { return (value >> (8 * k)) & 0xFF; }

// Adding 127 before dividing rounds to the nearest value: 128 and 128 give 16511 / 255 = 64. A
// factor of 255 returns the other byte unchanged, and two bytes never give more than 255.
std::uint32_t modulate_byte(std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; }

} // namespace

std::uint32_t modulate(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= modulate_byte(byte_of(a, k), byte_of(b, k)) << (8 * k);
    return out;
}

package::Picture modulated(package::Picture const& picture, std::uint32_t colour)
{
    package::Picture out = picture;
    // Texels are four interleaved bytes, so i % 4 picks the colour byte of the same channel, alpha
    // included.
    for (std::size_t i = 0; i < out.texels.size(); ++i)
        out.texels[i] = static_cast<std::uint8_t>(modulate_byte(out.texels[i], byte_of(colour, static_cast<int>(i % 4))));
    return out;
}

void draw_picture(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, std::optional<PixelBox> const& clip, std::uint32_t colour)
{
    if (picture.width == 0 || picture.height == 0)
        return;
    auto draw = [&](package::Picture const& source) {
        // Right of the picture and above it fade to nothing; left and below
        // repeat the edge.
        auto around = [&source](std::int64_t x, std::int64_t y) -> std::uint32_t {
            // This test comes before the edge clamping, so the corner that is both left of and
            // above the picture is transparent too.
            if (x >= source.width || y < 0)
                return 0;
            return source.texel_clamped(std::max<std::int64_t>(x, 0), std::min<std::int64_t>(y, source.height - 1));
        };
        // Drawing only inside the clip equals drawing into a copy of the
        // frame and copying the clip's pixels back: each pixel's colour
        // depends on its own position alone.
        movie::draw_stretched_within(pixels, width, height, source, rect, movie::StretchMode::Blended, around,
            std::nullopt, clip);
    };
    // White would leave every byte as it is, so the copy is skipped.
    if (colour == kWhite)
        draw(picture);
    else
        draw(modulated(picture, colour));
}

void draw_rotated(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
    package::Picture const& picture, layout::Rect const& rect, std::uint32_t colour, float angle)
{
    double const w = rect.width;
    double const h = rect.height;
    std::uint32_t const pw = picture.width;
    std::uint32_t const ph = picture.height;
    // Written as !(w > 0) so that a NaN size is turned away too. An empty picture must stop here,
    // since size - 1 below would wrap around.
    if (!(w > 0) || !(h > 0) || pw == 0 || ph == 0 || !texels::complete(picture))
        return;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(angle))
        return;
    if (pixels.size() < static_cast<std::uint64_t>(width) * height)
        return;

    double const theta = static_cast<double>(angle) * 0.017453292519943295;
    double const hw = w / 2;
    double const hh = h / 2;
    double const cx = rect.x + hw;
    double const cy = rect.y + hh;
    // Half the diagonal reaches the corners at any angle, so the box of this radius holds the
    // whole turned rectangle.
    double const r = std::sqrt(hw * hw + hh * hh);
    double const cos_t = quelvara_base::pm::cos(theta);
    double const sin_t = quelvara_base::pm::sin(theta);

    auto first_of = [](double v) { return v <= 0 ? std::int64_t(0) : quelvara_base::to_i64(v); };
    std::int64_t const row0 = first_of(std::floor(cy - r));
    std::int64_t const row1 = std::min<std::int64_t>(first_of(std::ceil(cy + r)), height);
    std::int64_t const col0 = first_of(std::floor(cx - r));
    std::int64_t const col1 = std::min<std::int64_t>(first_of(std::ceil(cx + r)), width);

    for (std::int64_t i = row0; i < row1; ++i) {
        std::uint32_t* line = pixels.data() + static_cast<std::size_t>(i) * width;
        double const q = static_cast<double>(i) + 0.5 - cy;
        for (std::int64_t j = col0; j < col1; ++j) {
            double const p = static_cast<double>(j) + 0.5 - cx;
            // This is the turn undone, from frame offset to picture offset. At 90 degrees u = -q
            // and v = p, so the picture's bottom edge lands right of the centre.
            double const u = cos_t * p - sin_t * q;
            double const v = sin_t * p + cos_t * q;
            if (std::fabs(u) > hw || std::fabs(v) > hh)
                continue;
            // The half texel puts whole numbers at texel centres. With w = 100, pw = 50 and u =
            // -49.5, sx is -0.25: both columns clamp to 0 and the edge texel repeats.
            double const sx = (hw + u) / w * pw - 0.5;
            double const sy = (hh + v) / h * ph - 0.5;
            double const fsx = std::floor(sx);
            double const fsy = std::floor(sy);
            double const fx = sx - fsx;
            double const fy = sy - fsy;
            auto limit = [](double at, std::uint32_t size) {
                return static_cast<std::uint32_t>(std::clamp<std::int64_t>(quelvara_base::to_i64(at), 0, size - 1));
            };
            std::uint32_t const x0 = limit(fsx, pw), x1 = limit(fsx + 1, pw);
            std::uint32_t const y0 = limit(fsy, ph), y1 = limit(fsy + 1, ph);
            std::uint32_t const t00 = texels::at(picture, x0, y0), t10 = texels::at(picture, x1, y0);
            std::uint32_t const t01 = texels::at(picture, x0, y1), t11 = texels::at(picture, x1, y1);
            std::uint32_t c[4];
            for (int k = 0; k < 4; ++k) {
                double value = (1 - fy) * ((1 - fx) * byte_of(t00, k) + fx * byte_of(t10, k))
                    + fy * ((1 - fx) * byte_of(t01, k) + fx * byte_of(t11, k));
                auto rounded = static_cast<std::uint32_t>(std::clamp(quelvara_base::to_i32(std::round(value)), 0, 255));
                c[k] = modulate_byte(rounded, byte_of(colour, k));
            }
            double const alpha = c[3] / 255.0;
            std::uint32_t& pixel = line[j];
            std::uint32_t out = 0;
            for (int k = 0; k < 3; ++k) {
                // Texels hold red in the lowest byte but the frame holds it at bit 16, so the
                // order is reversed. The frame's top byte becomes zero.
                int shift = 16 - 8 * k;
                double d = static_cast<double>((pixel >> shift) & 0xFF);
                double blended = std::floor(alpha * c[k] + (1 - alpha) * d + 0.5);
                out |= static_cast<std::uint32_t>(std::clamp(quelvara_base::to_i32(blended), 0, 255)) << shift;
            }
            pixel = out;
        }
    }
}

} // namespace quelvara4_engine::gui

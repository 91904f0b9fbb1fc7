// Film sides: the colour grid of the frame and its blur, the per-pixel band
// filling with the panorama strips, and the seam softening of the zooms.
#include "quelvara_engine/hd/video_sides.h"

#include "quelvara_engine/hd/bands.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelvara_engine::hd {

namespace {

using quelvara_base::to_i32;

constexpr std::size_t kGridColumns = 32;
constexpr std::size_t kGridRows = 24;

struct Cell {
    float r = 0, g = 0, b = 0;
};

using Grid = std::array<Cell, kGridColumns * kGridRows>;

Grid colour_grid(std::span<const std::uint16_t> frame)
{
    auto const& table = rgb565_to_888();
    Grid grid {};
    for (std::size_t a = 0; a < kGridRows; ++a) {
        for (std::size_t b = 0; b < kGridColumns; ++b) {
            std::uint32_t sr = 0, sg = 0, sb = 0;
            for (std::size_t y = 20 * a; y < 20 * a + 20; ++y)
                for (std::size_t x = 20 * b; x < 20 * b + 20; ++x) {
                    std::uint32_t const p = table[frame[y * 640 + x]];
                    sr += (p >> 16) & 255;
                    sg += (p >> 8) & 255;
                    sb += p & 255;
                }
            grid[a * kGridColumns + b] = { static_cast<float>(sr) / 400.0f, static_cast<float>(sg) / 400.0f, static_cast<float>(sb) / 400.0f };
        }
    }
    return grid;
}

Grid blurred(Grid const& grid)
{
    Grid out {};
    for (std::size_t a = 0; a < kGridRows; ++a) {
        for (std::size_t b = 0; b < kGridColumns; ++b) {
            Cell sum;
            float count = 0;
            for (std::size_t na = a == 0 ? 0 : a - 1; na <= std::min(a + 1, kGridRows - 1); ++na)
                for (std::size_t nb = b == 0 ? 0 : b - 1; nb <= std::min(b + 1, kGridColumns - 1); ++nb) {
                    Cell const& c = grid[na * kGridColumns + nb];
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    count += 1;
                }
            out[a * kGridColumns + b] = { sum.r / count, sum.g / count, sum.b / count };
        }
    }
    return out;
}

std::uint32_t channel_byte(float v)
{
    // Nearest, halves away from zero; negative results give 0.
    std::int32_t const n = to_i32(std::round(v));
    return static_cast<std::uint32_t>(std::clamp(n, 0, 255));
}

float channel(std::uint32_t p, unsigned shift) { return static_cast<float>((p >> shift) & 255); }

} // namespace

float zoom_share(float p)
{
    float const q = std::clamp(std::min(p / 0.15f, (1.0f - p) / 0.15f), 0.0f, 1.0f);
    return q * q * (3.0f - 2.0f * q);
}

void fill_video_bars(VideoSides mode, VideoPanorama const* panorama, std::span<const std::uint16_t> frame,
    std::span<std::uint32_t> target, std::size_t W, PictureRect rect, bool hard_cut)
{
    if (frame.size() < kFramePixels || rect.w <= 0 || rect.h <= 0 || W == 0)
        return;
    auto const x = static_cast<std::size_t>(rect.x);
    auto const y = static_cast<std::size_t>(rect.y);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    if ((y + h) * W > target.size() || x + w > W)
        return;
    Grid const grid = blurred(colour_grid(frame));
    std::size_t const band = w * 16 / 40;
    std::size_t const left_n = std::min(x, band);
    std::size_t const right_n = std::min(W - x - w, band);
    bool const use_panorama = mode == VideoSides::Panorama && panorama && panorama->usable();
    float const m = use_panorama ? panorama->progress : 0.0f;
    bool const same_sizes = use_panorama && panorama->to_strips.size() == panorama->from_strips.size();
    float share = 1.0f; // of the blur against the strips
    if (use_panorama) {
        if (!hard_cut)
            share = 4.0f * m * (1.0f - m);
        else
            share = m < 0.5f ? 0.0f : (same_sizes ? 0.0f : 1.0f);
    }
    auto blur_at = [&](float gx, float gy, unsigned which) {
        std::size_t const y0 = static_cast<std::size_t>(gy);
        std::size_t const y1 = std::min<std::size_t>(y0 + 1, kGridRows - 1);
        float const fy = gy - static_cast<float>(y0);
        std::size_t const x0 = static_cast<std::size_t>(gx);
        std::size_t const x1 = std::min<std::size_t>(x0 + 1, kGridColumns - 1);
        float const fx = gx - static_cast<float>(x0);
        auto c = [&](std::size_t a, std::size_t b) {
            Cell const& cell = grid[a * kGridColumns + b];
            return which == 0 ? cell.r : which == 1 ? cell.g : cell.b;
        };
        float const top = (1 - fx) * c(y0, x0) + fx * c(y0, x1);
        float const bottom = (1 - fx) * c(y1, x0) + fx * c(y1, x1);
        return (1 - fy) * top + fy * bottom;
    };
    for_each_band(target.subspan(y * W, h * W), W, [&](std::size_t r, std::span<std::uint32_t> row) {
        if (row.size() < W)
            return;
        float const gy = std::min(std::max((static_cast<float>(r) + 0.5f) * 24.0f / static_cast<float>(h) - 0.5f, 0.0f), 23.0f);
        for (int side = 0; side < 2; ++side) {
            std::size_t const n = side == 0 ? left_n : right_n;
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t const column = side == 0 ? x - 1 - i : x + w + i;
                float const t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 8.0f;
                float const gx = std::clamp(side == 0 ? t - 0.5f : 32.0f - t - 0.5f, 0.0f, 31.0f);
                float const dark = (static_cast<float>(i) / static_cast<float>(n)) * -0.22f + 0.62f;
                std::array<float, 3> out { blur_at(gx, gy, 0) * dark, blur_at(gx, gy, 1) * dark, blur_at(gx, gy, 2) * dark };
                if (use_panorama) {
                    std::size_t const strip_h = 40 * i * panorama->tile / std::max<std::size_t>(w, 1);
                    std::size_t const sw = panorama->strip_width;
                    std::size_t const sr = panorama->strip_rows;
                    if (strip_h < sw && sr != 0) {
                        std::size_t const strip_y = std::min(sr * r / h, sr - 1);
                        std::size_t const strip_x = side == 0 ? sw - 1 - strip_h : strip_h;
                        std::size_t const index = sw * (strip_y + sr * static_cast<std::size_t>(side)) + strip_x;
                        if (index < panorama->from_strips.size()) {
                            std::uint32_t const from = panorama->from_strips[index];
                            std::array<float, 3> strip { channel(from, 16), channel(from, 8), channel(from, 0) };
                            if (same_sizes) {
                                std::uint32_t const to = panorama->to_strips[index];
                                if (!hard_cut) {
                                    strip = { (1 - m) * channel(from, 16) + m * channel(to, 16), (1 - m) * channel(from, 8) + m * channel(to, 8),
                                        (1 - m) * channel(from, 0) + m * channel(to, 0) };
                                } else if (m >= 0.5f) {
                                    strip = { channel(to, 16), channel(to, 8), channel(to, 0) };
                                }
                            }
                            for (std::size_t k = 0; k < 3; ++k)
                                out[k] = out[k] * share + strip[k] * (1.0f - share);
                        }
                    }
                }
                row[column] = channel_byte(out[0]) << 16 | channel_byte(out[1]) << 8 | channel_byte(out[2]);
            }
        }
    });
}

void blur_zoom_seams(std::span<std::uint32_t> target, std::size_t W, std::size_t rows, float left, float right,
    float radius, std::int32_t half_box, std::size_t span_begin, std::size_t span_end)
{
    if (W == 0 || rows == 0 || rows * W > target.size() || span_end > W)
        return;
    auto const V = static_cast<std::int64_t>(span_begin);
    auto const E = static_cast<std::int64_t>(span_end);
    for_each_band(target.first(rows * W), W, [&](std::size_t, std::span<std::uint32_t> row) {
        std::vector<std::uint32_t> const copy(row.begin(), row.end());
        for (float seam : { left, right }) {
            std::int64_t const from = std::max<std::int64_t>(quelvara_base::to_i64(std::floor(seam - radius)), V);
            std::int64_t const to = std::min<std::int64_t>(quelvara_base::to_i64(std::ceil(seam + radius)), E);
            for (std::int64_t c = from; c < to; ++c) {
                float const weight = 1.0f - std::min(std::abs(static_cast<float>(c) + 0.5f - seam) / radius, 1.0f);
                if (weight <= 0.0f)
                    continue;
                std::array<float, 3> sum { 0, 0, 0 };
                float count = 0;
                for (std::int64_t k = c - half_box; k <= c + half_box; ++k) {
                    if (k < V || k >= E)
                        continue;
                    std::uint32_t const p = copy[static_cast<std::size_t>(k)];
                    sum[0] += channel(p, 16);
                    sum[1] += channel(p, 8);
                    sum[2] += channel(p, 0);
                    count += 1;
                }
                std::uint32_t const old = copy[static_cast<std::size_t>(c)];
                std::uint32_t out = old & 0xFF000000u;
                unsigned const shifts[3] = { 16, 8, 0 };
                for (std::size_t k = 0; k < 3; ++k) {
                    float const o = channel(old, shifts[k]);
                    out |= channel_byte(o + (sum[k] / count - o) * weight) << shifts[k];
                }
                row[static_cast<std::size_t>(c)] = out;
            }
        }
    });
}

} // namespace quelvara_engine::hd

// Panorama preparation: dirty-tile tracking, per-tile sharpening and the 2x
// Catmull-Rom enlargement, the weight table and the resampling axes.
#include "quelvara_codecs/panorama_prep.h"

#include "quelvara_codecs/bands.h"

#include "quelvara_base/parallelism.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quelvara_codecs {

namespace {

constexpr std::size_t kTile = 64;
constexpr std::size_t kMargin = 3;

std::int32_t round_half_away(double v) { return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

std::array<std::array<std::int32_t, 4>, 256> build_weights()
{
    std::array<std::array<std::int32_t, 4>, 256> w {};
    for (int p = 0; p < 256; ++p) {
        double const t = p / 256.0;
        double const t2 = t * t;
        double const t3 = t2 * t;
        double const wm1 = (-t3 + 2 * t2 - t) / 2;
        double const w0 = (3 * t3 - 5 * t2 + 2) / 2;
        double const w1 = (-3 * t3 + 4 * t2 + t) / 2;
        std::int32_t const c0 = round_half_away(128 * wm1);
        std::int32_t const c1 = round_half_away(128 * (wm1 + w0));
        std::int32_t const c2 = round_half_away(128 * (wm1 + w0 + w1));
        w[static_cast<std::size_t>(p)] = { c0, c1 - c0, c2 - c1, 128 - c2 };
    }
    return w;
}

std::uint8_t clamp_between(std::int32_t v, std::uint8_t a, std::uint8_t b)
{
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, std::min(a, b), std::max(a, b)));
}

} // namespace

std::array<std::array<std::int32_t, 4>, 256> const& catmull_rom_weights()
{
    static auto const table = build_weights();
    return table;
}

std::optional<std::size_t> pano_band_height(
    std::size_t tiles, std::size_t tile_rows, unsigned scale_shift, std::optional<std::size_t> parallelism)
{
    std::size_t const pixels = tiles * 4096 * (std::size_t(1) << (2 * scale_shift));
    if (tiles < 4 || pixels < kBandThreshold || !parallelism || *parallelism < 2)
        return std::nullopt;
    std::size_t const bands = band_count(*parallelism);
    return (tile_rows + bands - 1) / bands;
}

Axis Axis::make(std::size_t a, std::size_t b)
{
    Axis axis;
    axis.nearest.resize(b);
    axis.taps.resize(b);
    if (a == 0)
        return axis;
    for (std::size_t i = 0; i < b; ++i) {
        axis.nearest[i] = static_cast<std::size_t>(static_cast<std::uint64_t>(i) * a / b);
        std::uint64_t const num = static_cast<std::uint64_t>(a) * (512 * static_cast<std::uint64_t>(i) + 256);
        std::uint64_t const q = num / (2 * std::max<std::uint64_t>(b, 1));
        std::uint64_t const p = q >= 128 ? q - 128 : 0;
        std::size_t const i0 = std::min<std::size_t>(static_cast<std::size_t>(p >> 8), a - 1);
        axis.taps[i] = { i0, std::min(i0 + 1, a - 1), static_cast<std::uint32_t>(p & 255) };
    }
    return axis;
}

void prep_tile(std::span<const std::uint16_t> picture, std::size_t width, std::size_t height, std::size_t tx,
    std::size_t ty, bool sharpen, unsigned s, std::span<std::uint32_t> slice)
{
    std::size_t const x0 = kTile * tx;
    std::size_t const y0 = kTile * ty;
    std::size_t const tw = std::min(kTile, width - x0);
    std::size_t const th = std::min(kTile, height - y0);
    std::size_t const pw = tw + 2 * kMargin;
    std::size_t const ph = th + 2 * kMargin;
    std::array<std::vector<std::uint8_t>, 3> planes;
    for (auto& p : planes)
        p.resize(pw * ph);
    auto picture_row = [&](std::size_t i) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(y0 + i) - 3, 0, static_cast<std::int64_t>(height) - 1));
    };
    for (std::size_t i = 0; i < ph; ++i) {
        std::size_t const row = picture_row(i);
        for (std::size_t j = 0; j < pw; ++j) {
            std::size_t const col = (x0 + j + width - kMargin) % width;
            std::uint32_t const v = picture[row * width + col];
            std::uint32_t const r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
            planes[0][i * pw + j] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
            planes[1][i * pw + j] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
            planes[2][i * pw + j] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
        }
    }
    if (sharpen) {
        for (auto& plane : planes) {
            std::vector<std::uint8_t> const copy = plane;
            auto at = [&](std::size_t j, std::size_t i) { return static_cast<std::int32_t>(copy[i * pw + j]); };
            for (std::size_t i = 1; i <= th + 4; ++i) {
                for (std::size_t j = 1; j <= tw + 4; ++j) {
                    std::int32_t const c = at(j, i);
                    std::int32_t const diag = at(j - 1, i - 1) + at(j + 1, i - 1) + at(j - 1, i + 1) + at(j + 1, i + 1);
                    std::int32_t const side = at(j, i - 1) + at(j - 1, i) + at(j + 1, i) + at(j, i + 1);
                    std::int32_t lo = c, hi = c;
                    for (std::size_t di = 0; di < 3; ++di)
                        for (std::size_t dj = 0; dj < 3; ++dj) {
                            lo = std::min(lo, at(j + dj - 1, i + di - 1));
                            hi = std::max(hi, at(j + dj - 1, i + di - 1));
                        }
                    std::int32_t const v = c + (((12 * c - diag - 2 * side) * 160 + 2048) >> 12);
                    plane[i * pw + j] = static_cast<std::uint8_t>(std::clamp(v, lo, hi));
                }
            }
            // The repeated rows above and below the picture carry the
            // sharpened values of the row they repeat.
            for (std::size_t i = 0; i < ph; ++i) {
                std::int64_t const row = static_cast<std::int64_t>(y0 + i) - 3;
                if (row >= 0 && row < static_cast<std::int64_t>(height))
                    continue;
                std::size_t const source_i = picture_row(i) + kMargin - y0;
                std::memmove(&plane[i * pw], &plane[source_i * pw], pw);
            }
        }
    }
    std::size_t const out_width = width << s;
    std::size_t const bw = tw << s;
    std::size_t const bh = th << s;
    std::size_t const ox = x0 << s;
    if (s == 0) {
        for (std::size_t y = 0; y < bh; ++y)
            for (std::size_t x = 0; x < bw; ++x) {
                std::size_t const k = (y + 3) * pw + x + 3;
                slice[y * out_width + ox + x] = std::uint32_t(planes[0][k]) << 16 | std::uint32_t(planes[1][k]) << 8 | planes[2][k];
            }
        return;
    }
    auto const& w = catmull_rom_weights();
    auto const& w64 = w[64];
    auto const& w192 = w[192];
    std::vector<std::uint32_t> block(bw * bh, 0);
    std::vector<std::uint8_t> horizontal((th + 4) * bw);
    for (std::size_t c = 0; c < 3; ++c) {
        auto const& plane = planes[c];
        // Horizontal pass over picture rows y0 - 2 .. y0 + th + 1 (plane rows 1 .. th + 4).
        for (std::size_t hr = 0; hr < th + 4; ++hr) {
            std::uint8_t const* row = &plane[(hr + 1) * pw];
            auto p = [&](std::int64_t k) { return static_cast<std::int32_t>(row[k + 3]); };
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(tw); ++k) {
                std::int32_t const even = (w192[0] * p(k - 2) + w192[1] * p(k - 1) + w192[2] * p(k) + w192[3] * p(k + 1) + 64) >> 7;
                std::int32_t const odd = (w64[0] * p(k - 1) + w64[1] * p(k) + w64[2] * p(k + 1) + w64[3] * p(k + 2) + 64) >> 7;
                horizontal[hr * bw + 2 * static_cast<std::size_t>(k)] = clamp_between(even, row[k + 2], row[k + 3]);
                horizontal[hr * bw + 2 * static_cast<std::size_t>(k) + 1] = clamp_between(odd, row[k + 3], row[k + 4]);
            }
        }
        unsigned const shift = static_cast<unsigned>(16 - 8 * c);
        for (std::size_t x = 0; x < bw; ++x) {
            auto q = [&](std::int64_t m) { return horizontal[static_cast<std::size_t>(m + 2) * bw + x]; };
            for (std::int64_t m = 0; m < static_cast<std::int64_t>(th); ++m) {
                std::int32_t const even = (w192[0] * q(m - 2) + w192[1] * q(m - 1) + w192[2] * q(m) + w192[3] * q(m + 1) + 64) >> 7;
                std::int32_t const odd = (w64[0] * q(m - 1) + w64[1] * q(m) + w64[2] * q(m + 1) + w64[3] * q(m + 2) + 64) >> 7;
                block[(2 * static_cast<std::size_t>(m)) * bw + x] |= std::uint32_t(clamp_between(even, q(m - 1), q(m))) << shift;
                block[(2 * static_cast<std::size_t>(m) + 1) * bw + x] |= std::uint32_t(clamp_between(odd, q(m), q(m + 1))) << shift;
            }
        }
    }
    for (std::size_t y = 0; y < bh; ++y)
        std::memcpy(&slice[y * out_width + ox], &block[y * bw], bw * sizeof(std::uint32_t));
}

std::size_t PanoramaPrep::update(std::span<const std::uint16_t> picture, std::size_t width, bool sharpen, unsigned s)
{
    s = s != 0 ? 1 : 0;
    if (width == 0 || width > picture.size()) {
        m_out.clear();
        return 0;
    }
    std::size_t const height = picture.size() / width;
    std::size_t const gx = (width + kTile - 1) / kTile;
    std::size_t const gy = (height + kTile - 1) / kTile;
    std::vector<std::uint8_t> dirty(gx * gy, 0);
    bool full = false;
    std::uint8_t const sharp_byte = sharpen ? 1 : 0;
    if (m_filter == s && m_sharpening == sharp_byte && m_height == height && m_width == width && m_prev.size() == width * height) {
        if (std::equal(m_prev.begin(), m_prev.end(), picture.begin()))
            return 0;
        for (std::size_t y = 0; y < height; ++y) {
            auto const* now = &picture[y * width];
            auto* was = &m_prev[y * width];
            if (std::memcmp(now, was, width * sizeof(std::uint16_t)) == 0)
                continue;
            std::size_t const k0 = (y >= 3 ? y - 3 : 0) / kTile;
            std::size_t const k1 = std::min(y + 3, height - 1) / kTile;
            for (std::size_t j = 0; j < gx; ++j) {
                std::size_t const a = j * kTile;
                std::size_t const b = std::min(a + kTile, width);
                std::size_t l = a;
                while (l < b && now[l] == was[l])
                    ++l;
                if (l == b)
                    continue;
                std::size_t r = b - 1;
                while (now[r] == was[r])
                    --r;
                // The change reaches 3 columns to either side, wrapping
                // around. Each of them is marked, not only the farthest: when
                // the last tile column is narrower than 3 pixels, the reach
                // can cover it and the tile column beyond it.
                for (std::size_t k = k0; k <= k1; ++k) {
                    dirty[k * gx + j] = 1;
                    for (std::size_t d = 1; d <= kMargin; ++d) {
                        dirty[k * gx + ((l + kMargin * width - d) % width) / kTile] = 1;
                        dirty[k * gx + ((r + d) % width) / kTile] = 1;
                    }
                }
            }
            std::memcpy(was, now, width * sizeof(std::uint16_t));
        }
    } else {
        full = true;
        std::fill(dirty.begin(), dirty.end(), 1);
        m_out.assign((width * height) << (2 * s), 0);
        m_width = width;
        m_height = height;
        m_sharpening = sharp_byte;
        m_filter = static_cast<std::uint8_t>(s);
        m_prev.assign(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(width * height));
    }
    std::vector<std::vector<std::uint32_t>> rows(gy);
    std::size_t total = 0;
    for (std::size_t ty = 0; ty < gy; ++ty)
        for (std::size_t tx = 0; tx < gx; ++tx)
            if (dirty[ty * gx + tx]) {
                rows[ty].push_back(static_cast<std::uint32_t>(tx));
                ++total;
            }
    if (total == 0)
        return 0;
    if (m_track_changes) {
        if (full) {
            m_changes = { PanoChanges::Kind::Everything, {} };
        } else if (m_changes.kind != PanoChanges::Kind::Everything) {
            for (std::size_t ty = 0; ty < gy; ++ty)
                for (auto tx : rows[ty])
                    m_changes.tiles.emplace_back(tx, static_cast<std::uint32_t>(ty));
            if (m_changes.tiles.size() < gx * gy)
                m_changes.kind = PanoChanges::Kind::Tiles;
            else
                m_changes = { PanoChanges::Kind::Everything, {} };
        }
    }
    // After an emptied output only a full preparation has rows to write to.
    if (m_out.size() != (m_width * m_height) << (2 * s))
        return 0;
    std::size_t const tile_row_pixels = (width << s) * (kTile << s);
    auto work = [&](std::size_t ty, std::span<std::uint32_t> slice) {
        for (auto tx : rows[ty])
            prep_tile(m_prev, width, height, tx, ty, sharpen, s, slice);
    };
    std::span<std::uint32_t> out(m_out);
    if (auto band = pano_band_height(total, gy, s, quelvara_base::available_parallelism()))
        run_blocks(out, tile_row_pixels, *band, work);
    else
        walk_blocks(out, tile_row_pixels, work);
    return total;
}

} // namespace quelvara_codecs

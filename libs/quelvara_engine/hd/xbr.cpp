// xBR 2x with its four rotations, colour distance and blends; the interface
// scaler's change detection, freshness flags and banded passes.
#include "quelvara_engine/hd/xbr.h"

#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace quelvara_engine::hd {

namespace {

// Brightness and two colour differences, in integers 256 times the scale of an 8-bit channel. The
// weights of `y` add up to 256 and those of `u` and `v` to 0, so a grey of level 100 gives y =
// 25600 and u = v = 0.
struct Yuv {
    std::int32_t y, u, v;
};

Yuv yuv_of(std::uint32_t p)
{
    auto const r = static_cast<std::int32_t>((p >> 16) & 255);
    auto const g = static_cast<std::int32_t>((p >> 8) & 255);
    auto const b = static_cast<std::int32_t>(p & 255);
    return { 77 * r + 150 * g + 29 * b, 128 * b - 43 * r - 85 * g, 128 * r - 107 * g - 21 * b };
}

// Weighted sum of the three differences, brightness counting far more than colour. Two greys one
// level apart differ by 256 in `y`, which gives 48 * 256 >> 8 = 48; black against white gives
// 12240.
std::int32_t distance(Yuv const& a, Yuv const& b)
{
    return (48 * std::abs(a.y - b.y) + 7 * std::abs(a.u - b.u) + 6 * std::abs(a.v - b.v)) >> 8;
}

// Moves `c` towards `p` by w/256, channel by channel. The top byte of the result is 0 whatever the
// inputs hold.
std::uint32_t blend(std::uint32_t c, std::uint32_t p, std::int32_t w)
{
    std::uint32_t out = 0;
    for (unsigned shift : { 16u, 8u, 0u }) {
        auto const cc = static_cast<std::int32_t>((c >> shift) & 255);
        auto const pc = static_cast<std::int32_t>((p >> shift) & 255);
        // The 128 makes the division by 256 round to nearest. From 20 towards 10 with w = 64, num
        // is -640 + 128 = -512 and q is -2, giving 18. Plain division would truncate negative
        // values towards zero, hence the separate branch.
        std::int32_t const num = (pc - cc) * w + 128;
        std::int32_t const q = num >= 0 ? num / 256 : -((-num + 255) / 256); // rounds towards minus infinity
        out |= static_cast<std::uint32_t>(std::clamp(cc + q, 0, 255)) << shift;
    }
    return out;
}

// One quarter turn of the neighbourhood, so that the rule written for the bottom right corner
// serves all four. `n3` is the output pixel at the corner being treated, `n2` the one on the side
// of G and `n1` the one on the side of C, as indices into the 2x2 block (0 and 1 on top, 2 and 3
// below).
struct Rotation {
    int xx, xy, yx, yy; // (x, y) maps to (xx * x + xy * y, yx * x + yy * y)
    int n3, n2, n1;
};

constexpr Rotation kRotations[4] = {
    { 1, 0, 0, 1, 3, 2, 1 },
    { 0, -1, 1, 0, 2, 0, 3 },
    { -1, 0, 0, -1, 0, 1, 2 },
    { 0, 1, -1, 0, 1, 3, 0 },
};

// E, H, F, I, G, C, D, B, F4, I4, H5, I5.
constexpr int kOffsets[12][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { -1, 1 }, { 1, -1 }, { -1, 0 }, { 0, -1 },
    { 2, 0 }, { 2, 1 }, { 0, 2 }, { 1, 2 } };

// Indices into `kOffsets`, so both must keep the same order. E is the pixel being doubled, F lies
// to its right and H below it.
enum { E, H, F, I, G, C, D, B, F4, I4, H5, I5 };

} // namespace

bool same_pixels(std::span<const std::uint16_t> a, std::span<const std::uint16_t> b)
{
    // The sizes are compared first because this form of `std::equal` takes no end for `b` and
    // would read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Copies the rectangle with a margin of two pixels into a grid, then turns each pixel into a 2x2
// block by testing its four corners in turn. The margin holds the real neighbours wherever the
// picture has them, so a tile comes out the same as when the whole picture is done at once.
// `slice` is addressed by the full picture's columns, and `first_row` must not exceed 2 * y0.
void xbr2x(std::span<const std::uint32_t> source, std::size_t width, std::size_t height, std::size_t x0,
    std::size_t y0, std::size_t x1, std::size_t y1, std::span<std::uint32_t> slice, std::size_t first_row)
{
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    // This also keeps an empty picture from reaching the clamps below, whose upper bound would
    // then be -1.
    if (x1 <= x0 || y1 <= y0)
        return;
    std::size_t const tw = x1 - x0;
    std::size_t const th = y1 - y0;
    // Two extra pixels on each side, since no entry of `kOffsets` reaches further than 2 in any
    // rotation.
    std::size_t const gw = tw + 4;
    std::vector<std::uint32_t> grid(gw * (th + 4));
    std::vector<Yuv> grid_yuv(grid.size());
    for (std::size_t i = 0; i < th + 4; ++i) {
        // Outside the picture the nearest edge row is repeated. The subtraction is done on signed
        // values: with y0 = 0 and i = 0 it gives -2, clamped to 0, while y0 = 16 gives row 14, a
        // real neighbour.
        auto const sy = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(y0 + i) - 2, 0, static_cast<std::int64_t>(height) - 1));
        for (std::size_t j = 0; j < gw; ++j) {
            auto const sx = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(x0 + j) - 2, 0, static_cast<std::int64_t>(width) - 1));
            grid[i * gw + j] = source[sy * width + sx];
            // Converted once here, because the rotations of this pixel and of those around it
            // compare it many times.
            grid_yuv[i * gw + j] = yuv_of(grid[i * gw + j]);
        }
    }
    std::array<std::array<std::ptrdiff_t, 12>, 4> offsets {};
    for (int r = 0; r < 4; ++r) {
        auto const& rot = kRotations[r];
        for (int k = 0; k < 12; ++k) {
            int const dx = rot.xx * kOffsets[k][0] + rot.xy * kOffsets[k][1];
            int const dy = rot.yx * kOffsets[k][0] + rot.yy * kOffsets[k][1];
            // Each turned neighbour becomes a single step within the grid. For a 16-pixel tile
            // `gw` is 20, so H is +20 unturned and -1 after the first quarter turn.
            offsets[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(gw) + dx;
        }
    }
    std::size_t const out_width = 2 * width;
    for (std::size_t y = y0; y < y1; ++y) {
        for (std::size_t x = x0; x < x1; ++x) {
            std::ptrdiff_t const centre = static_cast<std::ptrdiff_t>((y - y0 + 2) * gw + (x - x0 + 2));
            std::uint32_t const e_pixel = grid[static_cast<std::size_t>(centre)];
            // Top left, top right, bottom left, bottom right, each starting as the source pixel.
            // The rotations blend into the same block, so a later one works on what an earlier one
            // left there.
            std::array<std::uint32_t, 4> block { e_pixel, e_pixel, e_pixel, e_pixel };
            for (int r = 0; r < 4; ++r) {
                auto const& off = offsets[static_cast<std::size_t>(r)];
                auto px_at = [&](int k) { return grid[static_cast<std::size_t>(centre + off[static_cast<std::size_t>(k)])]; };
                auto yuv = [&](int k) -> Yuv const& { return grid_yuv[static_cast<std::size_t>(centre + off[static_cast<std::size_t>(k)])]; };
                auto d = [&](int a, int b) { return distance(yuv(a), yuv(b)); };
                auto similar = [&](int a, int b) { return d(a, b) < 48; };
                // A corner is left alone when E equals either neighbour beside it, as no edge then
                // cuts it off.
                if (px_at(E) == px_at(H) || px_at(E) == px_at(F))
                    continue;
                std::int32_t const e = d(E, C) + d(E, G) + d(I, F4) + d(I, H5) + 4 * d(H, F);
                std::int32_t const i = d(H, D) + d(H, I5) + d(F, I4) + d(F, B) + 4 * d(E, I);
                if (e > i)
                    continue;
                // The corner takes the colour of the neighbour closer to E, and F when both are
                // equally close.
                std::uint32_t const px = d(E, F) <= d(E, H) ? px_at(F) : px_at(H);
                auto const& rot = kRotations[r];
                // A tie of `e` and `i` still gets past the test above but never counts as strong,
                // so it ends in the plain half blend.
                bool const strong = e < i
                    && ((!similar(F, B) && !similar(H, D)) || (similar(E, I) && !similar(F, I4) && !similar(H, I5)) || similar(E, G)
                        || similar(E, C));
                auto n3 = static_cast<std::size_t>(rot.n3), n2 = static_cast<std::size_t>(rot.n2), n1 = static_cast<std::size_t>(rot.n1);
                if (!strong) {
                    block[n3] = blend(block[n3], px, 128);
                    continue;
                }
                // These two tell the slope of the edge. A small d(F, G) means it runs on flat
                // towards G, a small d(H, C) that it runs on steeply towards C; then a second
                // output pixel is tinted too. With ke = 10 and ki = 30, 2 * 10 <= 30 allows `left`
                // and 10 >= 60 rules out `up`.
                std::int32_t const ke = d(F, G);
                std::int32_t const ki = d(H, C);
                bool const left = 2 * ke <= ki && px_at(E) != px_at(G) && px_at(D) != px_at(G);
                bool const up = ke >= 2 * ki && px_at(E) != px_at(C) && px_at(B) != px_at(C);
                // Both can hold only when `ke` and `ki` are both 0, since otherwise one must be at
                // least twice the other in both directions. The corner then takes 224/256 of the
                // new colour and its two neighbours a quarter each.
                if (left && up) {
                    block[n3] = blend(block[n3], px, 224);
                    block[n2] = blend(block[n2], px, 64);
                    block[n1] = blend(block[n1], px, 64);
                } else if (left) {
                    block[n3] = blend(block[n3], px, 192);
                    block[n2] = blend(block[n2], px, 64);
                } else if (up) {
                    block[n3] = blend(block[n3], px, 192);
                    block[n1] = blend(block[n1], px, 64);
                } else {
                    block[n3] = blend(block[n3], px, 128);
                }
            }
            // Unsigned, so a `first_row` beyond 2 * y would wrap to a huge index.
            std::size_t const row = 2 * y - first_row;
            slice[row * out_width + 2 * x] = block[0];
            slice[row * out_width + 2 * x + 1] = block[1];
            slice[(row + 1) * out_width + 2 * x] = block[2];
            slice[(row + 1) * out_width + 2 * x + 1] = block[3];
        }
    }
}

// Works in three steps: find the changed tiles and mark them and their neighbours stale, list the
// stale tiles that are needed, then upscale those. `m_prev` and `m_rgb` follow the frame even for
// tiles nobody needs yet.
void InterfaceScaler::update(std::span<const std::uint16_t> frame, std::size_t scale, std::span<const std::uint8_t> rows,
    std::function<bool(std::size_t, std::size_t)> const& needed)
{
    constexpr std::size_t kTiles = kColumns * kRows;
    auto const& table = quelvara_formats::rgb565::replicated();
    std::size_t const factor = scale >= 4 ? 4 : 2;
    // A frame of another size is ignored altogether: the picture, the factor and the flags of the
    // last update stay as they were.
    if (frame.size() != 640 * 480)
        return;
    // True on the first call, where `m_factor` is 0 and `m_prev` empty, and whenever the scale
    // crosses between the 2x and 4x pictures.
    bool const afresh = factor != m_factor || frame.size() != m_prev.size();
    if (afresh) {
        m_factor = factor;
        m_prev.assign(frame.begin(), frame.end());
        m_rgb.resize(frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i)
            m_rgb[i] = table[frame[i]];
        if (factor == 4)
            m_mid.assign(1280 * 960, 0);
        else
            m_mid.clear();
        // Everything starts at 0, and a tile that no pass has written yet still reads as 0 in
        // `out`.
        m_out.assign(factor == 4 ? 2560 * 1920 : 1280 * 960, 0);
        m_fresh_first.assign(kTiles, 0);
        m_fresh_second.assign(kTiles, 0);
        // Replaces any tiles gathered so far, which this covers.
        if (m_track_changes)
            m_changes = { PanoChanges::Kind::Everything, {} };
    } else if (rows.size() == 480 || !std::equal(frame.begin(), frame.end(), m_prev.begin())) {
        std::vector<std::uint8_t> changed(kTiles, 0);
        for (std::size_t y = 0; y < 480; ++y) {
            // A row skipped here keeps its old pixels in `m_prev`, so a difference in it would
            // show up in a later update that compares the row.
            if (rows.size() == 480 && rows[y] == 0)
                continue;
            auto const* now = &frame[y * 640];
            auto* was = &m_prev[y * 640];
            if (std::memcmp(now, was, 640 * sizeof(std::uint16_t)) == 0)
                continue;
            // Only the runs that changed are taken again (an animation's few
            // of the row).
            for (std::size_t run = 0; run < kColumns; ++run) {
                if (std::memcmp(now + 16 * run, was + 16 * run, 16 * sizeof(std::uint16_t)) == 0)
                    continue;
                // A run is as wide as a tile, so its number is the tile column. Row 35, run 3
                // marks tile 2 * 40 + 3 = 83.
                changed[(y / 16) * kColumns + run] = 1;
                for (std::size_t x = 16 * run; x < 16 * run + 16; ++x)
                    m_rgb[y * 640 + x] = table[now[x]];
                std::memcpy(was + 16 * run, now + 16 * run, 16 * sizeof(std::uint16_t));
            }
        }
        for (std::size_t ty = 0; ty < kRows; ++ty)
            for (std::size_t tx = 0; tx < kColumns; ++tx) {
                if (!changed[ty * kColumns + tx])
                    continue;
                // The upscaler reads two pixels past a tile's edges, so a change close to an edge
                // or corner alters the neighbours' output as well. The bounds keep the ring within
                // the 40x30 tiles.
                for (std::size_t ny = ty == 0 ? 0 : ty - 1; ny <= std::min(ty + 1, kRows - 1); ++ny)
                    for (std::size_t nx = tx == 0 ? 0 : tx - 1; nx <= std::min(tx + 1, kColumns - 1); ++nx) {
                        m_fresh_first[ny * kColumns + nx] = 0;
                        m_fresh_second[ny * kColumns + nx] = 0;
                    }
            }
    }
    std::vector<std::vector<std::size_t>> first(kRows), second(kRows);
    std::vector<std::uint8_t> listed(kTiles, 0);
    std::size_t first_count = 0, second_count = 0;
    for (std::size_t ty = 0; ty < kRows; ++ty) {
        for (std::size_t tx = 0; tx < kColumns; ++tx) {
            // A stale tile that is not needed now keeps its flag at 0 and is listed by the first
            // later update that needs it.
            if (m_fresh_first[ty * kColumns + tx] || !needed(tx, ty))
                continue;
            first[ty].push_back(tx);
            ++first_count;
            if (factor != 4)
                continue;
            for (std::size_t ny = ty == 0 ? 0 : ty - 1; ny <= std::min(ty + 1, kRows - 1); ++ny)
                for (std::size_t nx = tx == 0 ? 0 : tx - 1; nx <= std::min(tx + 1, kColumns - 1); ++nx) {
                    std::size_t const k = ny * kColumns + nx;
                    if (m_fresh_second[k] || listed[k])
                        continue;
                    listed[k] = 1;
                    second[ny].push_back(nx);
                    ++second_count;
                }
        }
    }
    m_last_first = first_count;
    m_output_changed = afresh || first_count + second_count != 0;
    // Upscales the listed tiles of `src` into `dst`, split by tile rows: a block holds the output
    // of one row of tiles, so different rows write to separate slices.
    auto pass = [&](std::vector<std::vector<std::size_t>> const& lists, std::size_t count, std::span<const std::uint32_t> src,
                    std::size_t sw, std::size_t sh, std::size_t tile, std::span<std::uint32_t> dst) {
        if (count == 0)
            return;
        // Output width times output rows per tile row. For the 640-wide source it is 1280 * 32 =
        // 40960 pixels, and 30 of these make up the 1280x960 picture.
        std::size_t const tile_row_pixels = 2 * sw * 2 * tile;
        auto work = [&](std::size_t ty, std::span<std::uint32_t> slice) {
            for (auto tx : lists[ty])
                xbr2x(src, sw, sh, tile * tx, tile * ty, tile * tx + tile, tile * ty + tile, slice, 2 * tile * ty);
        };
        // Asking the machine's parallelism reads a system file: a few tiles
        // (a pointer's step) that no number of threads would split do not ask.
        bool const splits = block_band_height(count, tile * tile * 4, std::size_t { 2 }).has_value();
        if (auto band = splits ? block_band_height(count, tile * tile * 4, available_parallelism()) : std::nullopt)
            run_blocks(dst, tile_row_pixels, *band, work);
        else
            walk_blocks(dst, tile_row_pixels, work);
    };
    // At 2x this pass writes the final picture; at 4x it writes the middle one that the second
    // pass reads.
    pass(first, first_count, m_rgb, 640, 480, 16, factor == 4 ? std::span<std::uint32_t>(m_mid) : std::span<std::uint32_t>(m_out));
    if (factor == 4) {
        for (std::size_t k = 0; k < kTiles; ++k)
            if (listed[k])
                m_fresh_second[k] = 1;
        // Must come after the first pass, whose output it reads. A 16-pixel frame tile covers 32
        // pixels in `m_mid`, so the same tile numbers hold.
        pass(second, second_count, m_mid, 1280, 960, 32, m_out);
    }
    for (std::size_t ty = 0; ty < kRows; ++ty)
        for (auto tx : first[ty])
            m_fresh_first[ty * kColumns + tx] = 1;
    // The record grows over several updates until `take_changes` empties it. Once it says
    // everything changed, single tiles add nothing.
    if (m_track_changes && m_changes.kind != PanoChanges::Kind::Everything) {
        for (std::size_t ty = 0; ty < kRows; ++ty)
            for (auto tx : first[ty])
                m_changes.tiles.emplace_back(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty));
        // Tiles redone in several updates are listed again each time, so the count can reach 1200
        // without every tile having changed: three updates of the same 400 tiles are enough. This
        // also keeps the list short when nobody takes it.
        if (m_changes.tiles.size() >= kTiles)
            m_changes = { PanoChanges::Kind::Everything, {} };
        else
            m_changes.kind = m_changes.tiles.empty() ? PanoChanges::Kind::Nothing : PanoChanges::Kind::Tiles;
    }
}

} // namespace quelvara_engine::hd

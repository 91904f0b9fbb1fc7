// Game 1's cylindrical panorama projection: the corner grid and the three renderers.
#include "quelvara_engine/game1/warp.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_codecs/bands.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quelvara_engine {

namespace pm = quelvara_base::pm;
using quelvara_base::to_i32;

// Projects a cylindrical panorama onto a flat view by computing panorama positions at block
// corners and interpolating between them per pixel. Setting the field of view fills tangent, angle
// and scale tables; the grid update combines these with yaw and pitch, and the renderers, reach
// queries and point lookup refresh the grid before reading it. Cached keys let an unchanged view
// keep its grid. Rendering thus changes the shared Warp state, and a grid must stay unchanged
// while tile rows are drawn from it, possibly on several threads. Inputs are checked first, and
// refusals come back as WarpFault.
std::string_view message(WarpError error)
{
    switch (error) {
    case WarpError::OutputTooSmall:
        return "output smaller than the view";
    case WarpError::TileSizeZero:
        return "tile size 0";
    case WarpError::PointOffScreen:
        return "screen point outside 640x480";
    }
    return "warp error";
}

std::string WarpFault::text() const
{
    switch (error) {
    case WarpError::OutputTooSmall:
        return fmt::format("output smaller than {}x{}", a, b);
    case WarpError::TileSizeZero:
        return "tile size 0";
    case WarpError::PointOffScreen:
        return fmt::format("screen point ({}, {}) outside 640x480", a, b);
    }
    return std::string(message(error));
}

namespace {

// ---------------------------------------------------------------------------
// Integer helpers: the renderers' arithmetic wraps modulo 2^32, so it runs on
// unsigned values; shifts and divisions that the original did on signed
// values go through these.

constexpr std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
constexpr std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Arithmetic shift right of a wrapped value read as signed.
constexpr std::uint32_t sar(std::uint32_t v, int n) { return u(s(v) >> n); }

// Signed division by 2 rounding toward zero.
constexpr std::uint32_t half_toward_zero(std::uint32_t v) { return u(s(v) / 2); }

// ⌊v / d⌋ of a wrapped value read as signed, d > 0; the result wraps back.
constexpr std::uint32_t floor_div(std::uint32_t v, std::uint64_t d)
{
    // Plain division truncates toward zero, so a negative inexact quotient is lowered by one. For
    // -7 / 16 the quotient is 0 with remainder -7, and the result is -1. A 64-bit divisor leaves
    // room for 32 × tile.
    std::int64_t n = s(v);
    auto dd = static_cast<std::int64_t>(d);
    std::int64_t q = n / dd;
    if (n % dd != 0 && n < 0)
        --q;
    return static_cast<std::uint32_t>(q);
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    // Tests by division before multiplying, so an oversized request stays huge in the size check
    // instead of wrapping to a small number that would pass.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

constexpr double full_turn = 134217728.0;   // 2^27 X units
constexpr double centre_row_y = 25165824.0; // row 384 in Y units

// ---------------------------------------------------------------------------
// Bilinear blending of 0x00RRGGBB pixels, red and blue in one product.

constexpr std::uint32_t blend(std::uint32_t qa, std::uint32_t qb, std::uint32_t f)
{
    // The weights sum to 256, so two equal pixels blend to themselves. 0xFF00FF × 256 still fits
    // 32 bits, and the final mask removes the fraction bits that blue leaves below red. Green goes
    // separately, since it would collide with its neighbours. Results are truncated: 0x80 against
    // 0 with f = 64 gives 96.
    std::uint32_t rb = (((qa & 0xFF00FFu) * (256 - f) + (qb & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    std::uint32_t g = (((qa & 0xFF00u) * (256 - f) + (qb & 0xFF00u) * f) >> 8) & 0xFF00u;
    return rb | g;
}

// The per-block stepping of the bilinear renderers, shared by both
// resolutions; `Doubled` reads a 4096-column panorama.
struct BilinearJob {
    std::span<const std::uint32_t> panorama;
    std::uint32_t rows = 0;          // whole panorama rows
    WarpVertex const* grid = nullptr;
    // Always one more than blocks, because neighbouring blocks share a corner.
    std::size_t stride = 0;          // vertices a grid row
    std::size_t blocks = 0;          // blocks an output row
    std::uint32_t tile = 0;
    // Per block (tile row × blocks + block): drawn when non-zero; every
    // block when empty.
    std::span<const std::uint8_t> only {};
};

// Draws tile rows first to last - 1, with out pointing at the first pixel of row first rather than
// of the whole picture. Steps along the block's edges are derived once, then positions advance by
// addition alone. X is scaled by 32, which makes the 2^27 units of a full turn exactly 2^32, so
// crossing the panorama's seam is ordinary unsigned wraparound. Y is divided by 32, leaving 11
// fraction bits a row.
template<bool Doubled>
void draw_tile_rows(BilinearJob const& job, std::size_t first, std::size_t last, std::uint32_t* out)
{
    const std::uint32_t n = job.tile;
    const std::size_t row_pixels = job.blocks * n;
    const std::uint32_t* pano = job.panorama.data();
    for (std::size_t a = first; a < last; ++a) {
        for (std::size_t b = 0; b < job.blocks; ++b) {
            if (!job.only.empty() && !job.only[a * job.blocks + b])
                continue;
            WarpVertex const p00 = job.grid[a * job.stride + b];
            WarpVertex const p01 = job.grid[a * job.stride + b + 1];
            WarpVertex const p10 = job.grid[(a + 1) * job.stride + b];
            WarpVertex const p11 = job.grid[(a + 1) * job.stride + b + 1];
            const std::uint32_t x00 = u(p00.x), x01 = u(p01.x), x10 = u(p10.x), x11 = u(p11.x);
            const std::uint32_t y00 = u(p00.y), y01 = u(p01.y), y10 = u(p10.y), y11 = u(p11.y);

            const std::uint32_t mx = floor_div(x01 - x00, n);
            const std::uint32_t my = floor_div(y01 - y00, n);
            const std::uint32_t ex = floor_div(x10 - x00, n);
            // The change of the per-pixel X step from one output row to the next, which lets the
            // step blend from the top edge's value to the bottom edge's.
            const std::uint32_t wx = floor_div(floor_div(x11 - x10, n) - mx, n);
            const std::uint32_t dy = floor_div(floor_div(y11 - y10, n) - my, std::uint64_t(32) * n);
            const std::uint32_t fy_step = floor_div(y10 - y00, std::uint64_t(32) * n);

            // Half a panorama column in the scaled X units: 21 fraction bits at 2048 columns, 20
            // when Doubled. Subtracting it puts blend weight 0 at the centre of a panorama pixel.
            const std::uint32_t x_centre = Doubled ? (1u << 19) : (1u << 20);
            // Starts at the centre of the first output pixel: 32 × x00, plus half a row step (16 ×
            // ex) and half a pixel step (16 × mx). The mask clears the low five bits before the
            // pixel step is added.
            std::uint32_t g = (((2 * x00 + ex) << 4) & ~31u) + 16 * mx - x_centre;
            // A row moves the start down by 32 × ex, and since the half-pixel term 16 × mx itself
            // grows by wx a row, another 16 × wx is due.
            const std::uint32_t h = 32 * ex + 16 * wx;
            std::uint32_t sx = 32 * mx;
            std::uint32_t i = sar(fy_step + 2 * sar(y00, 5), 1);
            std::uint32_t ty = sar(my, 5);

            for (std::uint32_t j = 0; j < n; ++j) {
                std::uint32_t* dst = out + ((a - first) * n + j) * row_pixels + b * n;
                std::uint32_t m = g;
                if constexpr (!Doubled) {
                    // Half a pixel step is added through the doubled sum, then half a row (1024 of
                    // 2048) is taken off to match the centring of X.
                    std::uint32_t l = half_toward_zero(ty + 2 * i) - 1024;
                    for (std::uint32_t p = 0; p < n; ++p) {
                        // The row is taken modulo 1,024, so a position just above row 0 reads as
                        // row 1023, which is black unless the panorama has that many rows.
                        const std::uint32_t row = sar(l, 11) & 0x3FFu;
                        std::uint32_t pixel = 0;
                        if (row < job.rows) {
                            const std::uint32_t col = m >> 21;
                            // The right neighbour of column 2047 is column 0, so the seam blends
                            // like any other place.
                            const std::uint32_t col1 = (col + 1) & 2047u;
                            // The last whole row is its own lower neighbour, which keeps the read
                            // inside the panorama.
                            const std::uint32_t row1 = row + 1 < job.rows ? row + 1 : row;
                            const std::uint32_t fx = (m >> 13) & 0xFFu;
                            const std::uint32_t fy = (l >> 3) & 0xFFu;
                            const std::uint32_t top = blend(pano[std::size_t(row) * 2048 + col], pano[std::size_t(row) * 2048 + col1], fx);
                            const std::uint32_t bottom = blend(pano[std::size_t(row1) * 2048 + col], pano[std::size_t(row1) * 2048 + col1], fx);
                            pixel = blend(top, bottom, fy);
                        }
                        dst[p] = pixel;
                        l += ty;
                        m += sx;
                    }
                } else {
                    // Kept doubled because this panorama has twice the rows: each Y unit counts
                    // for two, still with 11 fraction bits. The X scale needs no change, as the
                    // column is read with one bit more.
                    std::uint32_t jj = 2 * half_toward_zero(ty + 2 * i);
                    for (std::uint32_t p = 0; p < n; ++p) {
                        // The mask comes before the half row is subtracted, unlike the 2048-column
                        // path. A masked value below 1024 therefore wraps to row 2097151 and fails
                        // the row test, giving black for a panorama with fewer rows.
                        const std::uint32_t l = (jj & 0x3FFFFEu) - 1024;
                        const std::uint32_t row = l >> 11;
                        std::uint32_t pixel = 0;
                        if (row < job.rows) {
                            const std::uint32_t col = m >> 20;
                            const std::uint32_t col1 = (col + 1) & 4095u;
                            const std::uint32_t row1 = row + 1 < job.rows ? row + 1 : row;
                            const std::uint32_t fx = (m >> 12) & 0xFFu;
                            const std::uint32_t fy = (l >> 3) & 0xFFu;
                            const std::uint32_t top = blend(pano[std::size_t(row) * 4096 + col], pano[std::size_t(row) * 4096 + col1], fx);
                            const std::uint32_t bottom = blend(pano[std::size_t(row1) * 4096 + col], pano[std::size_t(row1) * 4096 + col1], fx);
                            pixel = blend(top, bottom, fy);
                        }
                        dst[p] = pixel;
                        jj += 2 * ty;
                        m += sx;
                    }
                }
                g += h;
                sx += 32 * wx;
                // i follows the block's left edge without the half-pixel term; that term is
                // recomputed from ty at the start of each output row, so i and ty must advance
                // together.
                i += fy_step;
                ty += dy;
            }
        }
    }
}

// Outputs this large are drawn by several threads.
constexpr std::uint64_t threaded_output_pixels = 250000;
// Upper bound on the number of runs, whatever the machine offers.
constexpr unsigned max_workers = 8;

// Splits the 30 tile rows into runs that write separate parts of out and only read the grid and
// panorama, so they need no locking. At 40 blocks a row, a tile of 14 gives 235,200 pixels and
// stays on the calling thread, while 16 gives 307,200 and may be split.
template<bool Doubled>
void draw_all(BilinearJob const& job, std::span<std::uint32_t> out)
{
    const std::size_t tile_row_pixels = job.blocks * job.tile * job.tile;
    const std::uint64_t total = std::uint64_t(tile_row_pixels) * 30;
    const std::size_t threads = quelvara_base::available_parallelism().value_or(1);
    if (total < threaded_output_pixels || threads < 2) {
        draw_tile_rows<Doubled>(job, 0, 30, out.data());
        return;
    }
    // The 30 tile rows in runs of whole rows, one run a share of the pool.
    const std::size_t workers = std::min<std::size_t>(threads, max_workers);
    // Both divisions round up, so there may be fewer runs than workers. Eight workers get 4 rows
    // each and the last run holds 2; seven workers get 5 rows each, which makes only six runs.
    const std::size_t per_worker = (30 + workers - 1) / workers;
    quelvara_codecs::run_pieces((30 + per_worker - 1) / per_worker, [&](std::size_t k) {
        const std::size_t first = k * per_worker;
        const std::size_t last = std::min<std::size_t>(first + per_worker, 30);
        draw_tile_rows<Doubled>(job, first, last, out.data() + first * tile_row_pixels);
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and tables

Warp::Warp()
{
    // The bit pattern fixes the exact single-precision value, and going through set_hfov fills the
    // tables that the grid update depends on.
    set_hfov(std::bit_cast<float>(std::uint32_t(0x42964625)));
}

double Warp::exe_pi_double()
{
    return std::bit_cast<double>(std::uint64_t(0x400921FB54442D17));
}

float Warp::exe_pi()
{
    return static_cast<float>(exe_pi_double());
}

// Tables depend on the field of view alone, so yaw and pitch can change without coming back here.
// The casts to float between steps are part of the result: dropping one can shift grid positions
// by small amounts.
void Warp::set_hfov(float h)
{
    const double pi_d = exe_pi_double();
    hfov = h;
    pi = static_cast<float>(pi_d);
    two_pi = static_cast<float>(2.0 * pi_d);
    pitch_limit = static_cast<float>(50.0 * double(pi) / 180.0);
    const float hrad = static_cast<float>(double(h) * double(pi) / 180.0);
    // Chosen so that an elevation of 77.5 degrees, half of 155, lies exactly 384 rows from the
    // centre row.
    v_scale = static_cast<float>(384.0 / pm::sin(pi_d * 155.0 / 180.0 * 0.5));
    // The tangent at the view's side edge, 320 pixels from the centre, scaled to one 16-pixel
    // block. All columns and rows are multiples of this step, so pixels are square.
    tan_step = static_cast<float>(pm::tan(double(hrad) * 0.5) * 16.0 / 320.0);
    x_scale = 134217728.0f / two_pi;
    // Covers the left edge (j = 0) to the centre (j = 20, tangent 0); the right half is obtained
    // by mirroring.
    for (std::size_t j = 0; j < half_columns; ++j)
        col_tan[j] = tan_step * static_cast<float>(int(j) - 20);
    for (std::size_t k = 0; k < grid_rows; ++k) {
        const double t = double(tan_step) * double(int(k) - 15);
        row_angle[k] = static_cast<float>(pm::atan2(t, 1.0));
        const double tf = double(static_cast<float>(t));
        row_secant[k] = static_cast<float>(std::sqrt(tf * tf + 1.0));
        const double sec = row_secant[k];
        for (std::size_t j = 0; j < half_columns; ++j) {
            const double ct = col_tan[j];
            // The square root is the length of the ray through this corner, and the secant is the
            // length of its part in the vertical plane. Multiplied by the sine of pitch plus row
            // angle, this entry gives the sine of the ray's elevation in Y units.
            row_col_scale[k][j] = static_cast<float>((double(v_scale) * sec * 65536.0) / std::sqrt(sec * sec + ct * ct));
        }
    }
    // The tables now differ from those behind the grid. The cache key includes hfov, so a new
    // value also defeats the key comparison.
    dirty = true;
}

// ---------------------------------------------------------------------------
// The grids

void Warp::update_coords()
{
    if (!dirty)
        return;
    // Nine tenths of the 50-degree limit, so pitch stops at 45 degrees. Clamping and wrapping come
    // before the key is built, so that the key describes the angles actually used.
    const double lim = double(pitch_limit) * 0.9;
    if (double(pitch) > lim)
        pitch = static_cast<float>(lim);
    else if (double(pitch) < -lim)
        pitch = static_cast<float>(-lim);
    // At most one turn is removed or added, so callers must keep yaw within a turn of the valid
    // range.
    if (yaw >= two_pi)
        yaw = yaw - two_pi;
    else if (yaw < 0.0f)
        yaw = yaw + two_pi;
    std::array<std::uint32_t, 3> const key { std::bit_cast<std::uint32_t>(yaw), std::bit_cast<std::uint32_t>(pitch),
        std::bit_cast<std::uint32_t>(hfov) };
    dirty = false;
    if (coords_key == key)
        return;
    coords_key = key;

    // X falls as yaw grows. At yaw 0 the base is a full turn, which reads as column 0.
    const double base = double(static_cast<float>(full_turn - double(yaw) * double(x_scale)));
    for (std::size_t k = 0; k < grid_rows; ++k) {
        // The top screen row has a negative angle, so its sine is negative and its Y lies beyond
        // the centre row: at pitch 0 and the default field of view, the middle of the top edge
        // lands near row 580.
        const double e = double(pitch) + double(row_angle[k]);
        const double sn = double(static_cast<float>(pm::sin(e)));
        const double r = double(static_cast<float>(pm::cos(e) * double(row_secant[k])));
        // The tangents here are negative, so base + a lies left of the centre and base - a is its
        // mirror image with the same Y. At yaw and pitch 0 and the default field of view, the
        // edges are about 214 columns either side, near columns 1834 and 214.
        for (std::size_t j = 0; j < 20; ++j) {
            const double a = double(static_cast<float>(pm::atan2(double(col_tan[j]), r) * double(x_scale)));
            const std::int32_t y = to_i32(centre_row_y - sn * double(row_col_scale[k][j]));
            vertex(k, j) = { to_i32(base + a), y };
            vertex(k, 40 - j) = { to_i32(base - a), y };
        }
        // The centre column has no mirror partner and is combined in double precision, without
        // rounding base and angle to float first. Moving it into the loop could change its low
        // bits.
        const double a = pm::atan2(double(col_tan[20]), r);
        vertex(k, 20) = {
            to_i32(full_turn - (double(yaw) - a) * double(x_scale)),
            to_i32(centre_row_y - sn * double(row_col_scale[k][20])),
        };
    }
    dirty = false;
}

void Warp::update_wide()
{
    // Must come first: it normalises yaw and pitch, which the key below uses, and refreshes the
    // base grid copied into the middle.
    update_coords();
    const WideKey key { std::bit_cast<std::uint32_t>(yaw), std::bit_cast<std::uint32_t>(pitch),
        std::bit_cast<std::uint32_t>(hfov), side_columns };
    if (wide_key == key)
        return;
    const std::size_t c = side_columns;
    const std::size_t width = wide_columns();
    wide_coords.assign(grid_rows * width, WarpVertex {});
    const double base = double(static_cast<float>(full_turn - double(yaw) * double(x_scale)));
    for (std::size_t k = 0; k < grid_rows; ++k) {
        WarpVertex* row = wide_coords.data() + k * width;
        // Copying keeps the middle 41 vertices identical to the ordinary view, so widening never
        // shifts it.
        std::copy_n(coords.data() + k * grid_columns, grid_columns, row + c);
        if (c == 0)
            continue;
        const double e = double(pitch) + double(row_angle[k]);
        const double sn = double(static_cast<float>(pm::sin(e)));
        const double r = double(static_cast<float>(pm::cos(e) * double(row_secant[k])));
        const double sec = row_secant[k];
        for (std::size_t j = 1; j <= c; ++j) {
            // Continues the tangents past the left edge at -20 steps. The precomputed scales stop
            // at that edge, so the scale is worked out here with the same formula.
            const double tj = double(static_cast<float>((-20.0 - double(j)) * double(tan_step)));
            const double a = double(static_cast<float>(pm::atan2(tj, r) * double(x_scale)));
            const double scale = double(static_cast<float>(double(v_scale) * sec * 65536.0 / std::sqrt(sec * sec + tj * tj)));
            const std::int32_t y = to_i32(centre_row_y - sn * scale);
            // Fills outward from the copied middle: with c = 2, j = 1 writes vertices 1 and 43,
            // and j = 2 writes 0 and 44.
            row[c - j] = { to_i32(base + a), y };
            row[c + 40 + j] = { to_i32(base - a), y };
        }
    }
    // Recorded only once the grid is complete.
    wide_key = key;
}

// ---------------------------------------------------------------------------
// Renderers

std::expected<void, WarpFault> Warp::render(std::span<const std::uint16_t> panorama, std::span<std::uint16_t> out)
{
    return render_blocks(panorama, out, {});
}

std::expected<void, WarpFault> Warp::render_blocks(
    std::span<const std::uint16_t> panorama, std::span<std::uint16_t> out, std::span<const std::uint8_t> only)
{
    if (out.size() < std::size_t(view_width) * view_height)
        return std::unexpected(WarpFault { WarpError::OutputTooSmall, view_width, view_height });
    // A mask of the wrong size counts as no mask, so everything is drawn rather than read out of
    // bounds.
    if (only.size() != 30 * 40)
        only = {};
    update_coords();
    const std::size_t length = panorama.size();
    for (std::size_t bi = 0; bi < 30; ++bi) {
        for (std::size_t bb = 0; bb < 40; ++bb) {
            if (!only.empty() && !only[bi * 40 + bb])
                continue;
            const std::uint32_t x00 = u(vertex(bi, bb).x), x01 = u(vertex(bi, bb + 1).x);
            const std::uint32_t x10 = u(vertex(bi + 1, bb).x), x11 = u(vertex(bi + 1, bb + 1).x);
            const std::uint32_t y00 = u(vertex(bi, bb).y), y01 = u(vertex(bi, bb + 1).y);
            const std::uint32_t y10 = u(vertex(bi + 1, bb).y), y11 = u(vertex(bi + 1, bb + 1).y);

            const std::uint32_t dx = sar(x01 - x00, 4);
            const std::uint32_t hx = sar(sar(x11 - x10, 4) - dx, 4);
            const std::uint32_t lx = sar(x10 - x00, 4);
            // As in the bilinear path, X is scaled by 32 to make a turn wrap at 2^32; lx adds half
            // an output row.
            const std::uint32_t x0 = ((2 * x00 + lx) << 4) & ~31u;

            const std::uint32_t dy = sar(y01 - y00, 9);
            const std::uint32_t ly = sar(y10 - y00, 9);
            const std::uint32_t wy = sar(sar(y11 - y10, 4) - sar(y01 - y00, 4), 9);
            // Holds twice the Y position so that the half steps down and across stay whole
            // numbers; it is halved again for each row.
            std::uint32_t sy = ((2 * sar(y00, 5) + ly) & ~1u) + dy;

            for (std::uint32_t r = 0; r < 16; ++r) {
                std::uint16_t* dst = out.data() + (16 * bi + r) * view_width + 16 * bb;
                const std::uint32_t step_x = dx + r * hx;
                const std::uint32_t step_y = dy + r * wy;
                const std::uint32_t row_x = x0 + 32 * r * lx;
                const std::uint32_t row_y = half_toward_zero(sy);
                for (std::uint32_t p = 0; p < 16; ++p) {
                    const std::uint32_t x = row_x + 16 * (2 * p + 1) * step_x;
                    const std::uint32_t yp = row_y + p * step_y;
                    // With 11 fraction bits, masking bits 11 to 20 yields row × 2048 directly,
                    // with the row modulo 1,024, and the column fills the low bits. Row 3, column
                    // 5 gives 6144 | 5 = 6149.
                    const std::size_t index = (yp & 0x1FF800u) | (x >> 21);
                    dst[p] = index < length ? panorama[index] : 0;
                }
                sy += 2 * ly + wy;
            }
        }
    }
    return {};
}

namespace {

// The output check of both bilinear renderers.
std::expected<void, WarpFault> check_bilinear(std::size_t side_columns, std::uint32_t tile, std::size_t out_size)
{
    if (tile == 0)
        return std::unexpected(WarpFault { WarpError::TileSizeZero });
    const std::uint64_t blocks = saturating_mul(side_columns, 2) + 40;
    const std::uint64_t width = saturating_mul(blocks, tile);
    const std::uint64_t height = std::uint64_t(30) * tile;
    // If the doubled side count saturated, adding 40 wraps blocks round to 39, which the first
    // test catches.
    if (blocks < 40 || saturating_mul(width, height) > out_size)
        return std::unexpected(WarpFault { WarpError::OutputTooSmall, width, height });
    return {};
}

// The bilinear view from a panorama of 2048 columns a row, or of 4096 when
// Doubled.
template<bool Doubled>
std::expected<void, WarpFault> render_bilinear_view(
    Warp& warp, std::span<const std::uint32_t> panorama, std::uint32_t tile, std::span<std::uint32_t> out,
    std::span<const std::uint8_t> only = {})
{
    // Checked before the grid is widened, so an absurd side count is refused without allocating
    // for it.
    if (auto ok = check_bilinear(warp.side_columns, tile, out.size()); !ok)
        return ok;
    if (!only.empty() && only.size() != 30 * (warp.wide_columns() - 1))
        only = {};
    constexpr unsigned kRowShift = Doubled ? 12 : 11;
    // Only whole rows count: a partial last row is ignored here, whereas the nearest-sample
    // renderer reads it up to its end.
    BilinearJob job { panorama, std::uint32_t(std::min<std::size_t>(panorama.size() >> kRowShift, 0xFFFFFFFFu)) };
    if (warp.side_columns != 0) {
        warp.update_wide();
        job.grid = warp.wide_coords.data();
        job.stride = warp.wide_columns();
    } else {
        warp.update_coords();
        job.grid = warp.coords.data();
        job.stride = warp.grid_columns;
    }
    job.blocks = job.stride - 1;
    job.tile = tile;
    job.only = only;
    draw_all<Doubled>(job, out);
    return {};
}

} // namespace

std::expected<void, WarpFault> Warp::render_bilinear(
    std::span<const std::uint32_t> panorama, std::uint32_t tile, std::span<std::uint32_t> out)
{
    return render_bilinear_view<false>(*this, panorama, tile, out);
}

std::expected<void, WarpFault> Warp::render_bilinear_2x(
    std::span<const std::uint32_t> panorama, std::uint32_t tile, std::span<std::uint32_t> out)
{
    return render_bilinear_view<true>(*this, panorama, tile, out);
}

std::expected<void, WarpFault> Warp::render_bilinear_blocks(
    std::span<const std::uint32_t> panorama, bool doubled, std::uint32_t tile, std::span<std::uint32_t> out, std::span<const std::uint8_t> only)
{
    return doubled ? render_bilinear_view<true>(*this, panorama, tile, out, only) : render_bilinear_view<false>(*this, panorama, tile, out, only);
}

namespace {

// The panorama reach of each block of a grid of `stride` vertices a row.
std::vector<Warp::BlockReach> reach_of(WarpVertex const* grid, std::size_t stride)
{
    using BlockReach = Warp::BlockReach;
    std::vector<BlockReach> reach;
    reach.reserve(30 * (stride - 1));
    for (std::size_t a = 0; a < 30; ++a) {
        for (std::size_t b = 0; b + 1 < stride; ++b) {
            WarpVertex const v[4] = { grid[a * stride + b], grid[a * stride + b + 1], grid[(a + 1) * stride + b], grid[(a + 1) * stride + b + 1] };
            // Columns wrap around the panorama: the corners are taken as
            // offsets from the first one.
            std::int64_t lo = 0, hi = 0, top = v[0].y, bottom = v[0].y;
            for (auto const& p : v) {
                // The wrapped difference read as signed keeps a block that straddles the seam
                // narrow. The first corner contributes 0, so lo is never positive and hi never
                // negative.
                auto const d = static_cast<std::int64_t>(static_cast<std::int32_t>(u(p.x) - u(v[0].x)));
                lo = std::min(lo, d);
                hi = std::max(hi, d);
                top = std::min<std::int64_t>(top, p.y);
                bottom = std::max<std::int64_t>(bottom, p.y);
            }
            // Positions are 16.16 panorama pixels; the samples between the
            // corners, their rounding and their right and lower neighbours
            // stay within a few pixels of the corners' box.
            constexpr std::int64_t kSlack = 4;
            // The mask also wraps a negative start: -4 becomes column 2044.
            std::int64_t const first = (static_cast<std::int64_t>(u(v[0].x) >> 16) + (lo >> 16) - kSlack) & 2047;
            // Slack on both sides plus the starting column: a spread of 10.5 columns gives 10 + 8
            // + 1 = 19.
            std::int64_t const count = ((hi - lo) >> 16) + 2 * kSlack + 1;
            reach.push_back({ static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(std::min<std::int64_t>(count, 2048)),
                (top >> 16) - kSlack, (bottom >> 16) + kSlack });
        }
    }
    return reach;
}

} // namespace

std::vector<Warp::BlockReach> Warp::block_reach()
{
    // Picks the same grid as the bilinear renderer, so entry k describes the block that mask entry
    // k controls.
    if (side_columns != 0) {
        update_wide();
        return reach_of(wide_coords.data(), wide_columns());
    }
    update_coords();
    return reach_of(coords.data(), grid_columns);
}

std::vector<std::uint8_t> Warp::view_blocks_reading(PanoramaRect const& rect)
{
    // Uses the base grid even when side columns are set, because the mask is meant for the fixed
    // 40×30 view.
    update_coords();
    auto const reach = reach_of(coords.data(), grid_columns);
    std::vector<std::uint8_t> only(reach.size(), 0);
    // An empty or reversed rectangle touches no block; leaving here also keeps the unsigned width
    // below from wrapping.
    if (rect.column_first >= rect.column_end || rect.row_first >= rect.row_end)
        return only;
    auto const rect_columns = static_cast<std::int64_t>(rect.column_end - rect.column_first);
    auto const x0 = static_cast<std::int64_t>(rect.column_first);
    auto const y0 = static_cast<std::int64_t>(rect.row_first);
    auto const y1 = static_cast<std::int64_t>(std::min<std::uint64_t>(rect.row_end, 1u << 20));
    for (std::size_t k = 0; k < reach.size(); ++k) {
        auto const& r = reach[k];
        // Rows are read modulo 1,024: a block reaching outside them may read any.
        bool const any_row = r.top < 0 || r.bottom >= 1024;
        // The block's bottom row is inclusive while the rectangle's end is exclusive, hence the
        // different comparisons.
        bool const rows_meet = any_row || (r.top < y1 && y0 <= r.bottom);
        // Both column ranges wrap around the panorama's 2,048 columns.
        std::int64_t const after = ((x0 - r.column) % 2048 + 2048) % 2048;
        std::int64_t const before = ((static_cast<std::int64_t>(r.column) - x0) % 2048 + 2048) % 2048;
        bool const columns_meet = r.columns >= 2048 || rect_columns >= 2048 || after < static_cast<std::int64_t>(r.columns) || before < rect_columns;
        only[k] = rows_meet && columns_meet ? 1 : 0;
    }
    return only;
}

std::expected<PanoramaPoint, WarpFault> Warp::map_screen_point(std::uint32_t x, std::uint32_t y)
{
    if (x >= view_width || y >= view_height)
        return std::unexpected(WarpFault { WarpError::PointOffScreen, x, y });
    update_coords();
    // Splits the point into block and offset: (100, 50) is block column 6, row 3, with fx = 4 and
    // fy = 2.
    const std::size_t bi = y >> 4, bb = x >> 4;
    const std::uint32_t fx = x & 15, fy = y & 15;
    auto at = [&](std::size_t k, std::size_t c) { return vertex(k, c); };
    const WarpVertex p00 = at(bi, bb), p01 = at(bi, bb + 1), p10 = at(bi + 1, bb), p11 = at(bi + 1, bb + 1);
    // Walks down the left edge by fy, then across by fx with a step weighted between the top and
    // bottom edges, 14 to 2 when fy is 2. It takes the pixel's upper left corner, without the
    // half-pixel offset of the renderers.
    const std::uint32_t px = u(p00.x) + fy * sar(u(p10.x) - u(p00.x), 4)
        + fx * (sar(u(p01.x) - u(p00.x), 8) * (16 - fy) + sar(u(p11.x) - u(p10.x), 8) * fy);
    const std::uint32_t py = u(p00.y) + fy * sar(u(p10.y) - u(p00.y), 4)
        + fx * (sar(u(p01.y) - u(p00.y), 8) * (16 - fy) + sar(u(p11.y) - u(p10.y), 8) * fy);
    // The column wraps to one turn, but the row keeps its sign and is not limited to the panorama,
    // so callers must check it.
    return PanoramaPoint { (px >> 16) & 2047u, s(py) >> 16 };
}

} // namespace quelvara_engine

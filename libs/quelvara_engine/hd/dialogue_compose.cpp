// HD dialogue composition: the masks, the side decision and the banded
// composition of the layer.
#include "quelvara_engine/hd/dialogue_compose.h"

#include "quelvara_engine/hd/bands.h"

#include "quelvara_codecs/panorama_prep.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>

namespace quelvara_engine::hd {

namespace {

using quelvara_codecs::Axis;
using quelvara_codecs::Tap;

// Red and blue share one multiply because the empty byte above each leaves room: a channel's
// weighted sum peaks at 255 * 256 = 0xFF00, so nothing spills into its neighbour. The weight must
// not exceed 256, or `na` wraps. Weight 0 returns p0's colour exactly; channels 0 and 255 at
// weight 128 give 127, as the shift rounds down.
std::uint32_t mix(std::uint32_t p0, std::uint32_t p1, std::uint32_t a)
{
    std::uint32_t const na = 256 - a;
    std::uint32_t const rb = (((p0 & 0xFF00FFu) * na + (p1 & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
    std::uint32_t const g = (((p0 & 0xFF00u) * na + (p1 & 0xFF00u) * a) >> 8) & 0xFF00u;
    return rb | g;
}

} // namespace

// The plan holds spans into the caller's frames and head, not copies, so those buffers must
// outlive it. With t = 32 and e = 4 the picture is 1280x960, each side strip 128 and the full
// width 1536.
DialogPlan dialog_plan(HdLayer& layer, std::size_t t, std::size_t e, DialogFrames const& frames,
    std::optional<HdHead> head, DialogFlags flags)
{
    layer.resize(t, e);
    DialogPlan plan;
    plan.tile = t;
    plan.width = 40 * t;
    plan.height = 30 * t;
    plan.side = e * t;
    plan.full_width = (40 + 2 * e) * t;
    plan.smooth = flags.smooth;
    plan.head_frame = frames.head;
    // The callers hand full frames; a short one is treated as not drawn.
    if (frames.head.size() < kFramePixels || frames.background.size() < kFramePixels)
        plan.head_frame = frames.background.size() >= kFramePixels ? frames.background : std::span<const std::uint16_t>();
    // Pixels past the end of a short cover read as not covered.
    auto cover_at = [&](std::size_t p) { return p < frames.film_cover.size() && frames.film_cover[p] != 0; };
    if (head && head->pixels.size() >= plan.width * plan.height && head->coverage.size() >= plan.width * plan.height
        && frames.film.size() >= kFramePixels && plan.head_frame.size() >= kFramePixels) {
        plan.head = head;
        std::vector<std::uint8_t> cover(kFramePixels, 0);
        for (std::size_t y = 0; y < 480; ++y)
            for (std::size_t x = 0; x < 640; ++x) {
                // Each pixel the head changed marks its 3x3 neighbourhood, clamped at the frame's
                // edges, so the HD outline may reach one 640x480 pixel beyond the low-resolution
                // one but no further.
                if (frames.film[y * 640 + x] == plan.head_frame[y * 640 + x])
                    continue;
                for (std::size_t ny = y == 0 ? 0 : y - 1; ny <= std::min<std::size_t>(y + 1, 479); ++ny)
                    for (std::size_t nx = x == 0 ? 0 : x - 1; nx <= std::min<std::size_t>(x + 1, 639); ++nx)
                        cover[ny * 640 + nx] = 1;
            }
        plan.head_cover = std::move(cover);
    }
    plan.foreground.assign(kFramePixels, 0);
    if (plan.head_frame.size() >= kFramePixels) {
        bool const film_ok = frames.film.size() == plan.head_frame.size();
        for (std::size_t p = 0; p < kFramePixels; ++p) {
            // Differing from the view is proof enough. A film pixel that happens to match the
            // view's colour still counts if the cover marks it and, where a film frame exists, the
            // head left it unchanged.
            if (plan.head_frame[p] != frames.background[p])
                plan.foreground[p] = 1;
            else if (film_ok)
                plan.foreground[p] = frames.film[p] == plan.head_frame[p] && cover_at(p) ? 1 : 0;
            else
                plan.foreground[p] = cover_at(p) ? 1 : 0;
        }
    }
    bool left, right;
    // In this mode right_edge is ignored. The mask holds 0 or 1, so the sums count rows: 24 of 480
    // touching rows do not make an edge, 25 do.
    if (flags.left_edge == 2) {
        std::size_t first = 0, last = 0;
        for (std::size_t y = 0; y < 480; ++y) {
            first += plan.foreground[y * 640];
            last += plan.foreground[y * 640 + 639];
        }
        left = first > 24;
        right = last > 24;
    } else {
        left = (flags.left_edge & 1) != 0;
        right = (flags.right_edge & 1) != 0;
    }
    auto const side = static_cast<std::ptrdiff_t>(plan.side);
    // Touching both edges or neither keeps the picture centred.
    plan.shift = left && !right ? -side : right && !left ? side : 0;
    // A final frame of another size falls back to the head frame, which leaves `overlay` false.
    plan.final_frame = frames.final_frame.size() == plan.head_frame.size() ? frames.final_frame : plan.head_frame;
    if (plan.final_frame.data() != plan.head_frame.data())
        plan.overlay = !std::equal(plan.final_frame.begin(), plan.final_frame.end(), plan.head_frame.begin());
    return plan;
}

void compose_dialog_plan(HdLayer& layer, std::span<const std::uint32_t> background, DialogPlan const& plan)
{
    // Set before the size checks, so the layer takes the plan's shift even when nothing is drawn.
    layer.shift = plan.shift;
    std::size_t const full = plan.full_width;
    if (full == 0 || plan.height == 0 || layer.pixels.size() < full * plan.height || background.size() < full * plan.height)
        return;
    if (plan.head_frame.size() < kFramePixels || plan.foreground.size() < kFramePixels)
        return;
    auto const columns = low_res_map(plan.width, plan.tile);
    auto const rows = low_res_map(plan.height, plan.tile);
    auto const& table = quelvara_formats::rgb565::replicated();
    std::vector<std::uint32_t> smooth_rgb;
    Axis ax, ay;
    if (plan.smooth) {
        smooth_rgb.resize(kFramePixels);
        for (std::size_t i = 0; i < kFramePixels; ++i)
            smooth_rgb[i] = table[plan.final_frame[i]];
        ax = Axis::make(640, plan.width);
        ay = Axis::make(480, plan.height);
    }
    // Mixes across both rows, then down. Call it only when `plan.smooth` is set; otherwise the
    // taps and `smooth_rgb` are empty.
    auto smooth_colour = [&](std::size_t j, std::size_t i) {
        Tap const& tx = ax.taps[j];
        Tap const& ty = ay.taps[i];
        std::uint32_t const top = mix(smooth_rgb[ty.i0 * 640 + tx.i0], smooth_rgb[ty.i0 * 640 + tx.i1], tx.frac);
        std::uint32_t const bottom = mix(smooth_rgb[ty.i1 * 640 + tx.i0], smooth_rgb[ty.i1 * 640 + tx.i1], tx.frac);
        return mix(top, bottom, ty.frac);
    };
    // Layer column of the picture's column 0: 0 when shifted left, `side` when centred, 2 * `side`
    // when shifted right, where the picture ends exactly at the layer's edge.
    auto const offset = static_cast<std::ptrdiff_t>(plan.side) + plan.shift;
    for_each_band(std::span<std::uint32_t>(layer.pixels).first(full * plan.height), full, [&](std::size_t i, std::span<std::uint32_t> row) {
        // The view fills the whole row first, so the side strips and every pixel the later steps
        // skip show it.
        std::copy_n(background.begin() + static_cast<std::ptrdiff_t>(i * full), row.size(), row.begin());
        std::size_t const y = rows[i];
        for (std::size_t j = 0; j < plan.width; ++j) {
            std::ptrdiff_t const c = static_cast<std::ptrdiff_t>(j) + offset;
            if (c < 0 || c >= static_cast<std::ptrdiff_t>(full))
                continue;
            std::size_t const p = y * 640 + columns[j];
            auto& out = row[static_cast<std::size_t>(c)];
            // The order of these three writes is the stacking order: dialogue picture, HD head,
            // later drawing. The smooth colour samples the final frame, not the head frame.
            if (plan.foreground[p])
                out = plan.smooth ? smooth_colour(j, i) : table[plan.head_frame[p]];
            // Both masks must agree: the HD coverage at this pixel and the widened low-resolution
            // mask at its source pixel.
            if (plan.head && plan.head_cover && plan.head->coverage[i * plan.width + j] != 0 && (*plan.head_cover)[p])
                out = table[plan.head->pixels[i * plan.width + j]];
            // Repeats the final frame's colour over the HD head, which would otherwise hide what
            // was drawn after it.
            if (plan.overlay && plan.final_frame[p] != plan.head_frame[p])
                out = plan.smooth ? smooth_colour(j, i) : table[plan.final_frame[p]];
        }
    });
}

void compose_dialog(HdLayer& layer, std::size_t t, std::size_t e, std::span<const std::uint32_t> background,
    DialogFrames const& frames, std::optional<HdHead> head, DialogFlags flags)
{
    auto const plan = dialog_plan(layer, t, e, frames, head, flags);
    compose_dialog_plan(layer, background, plan);
}

} // namespace quelvara_engine::hd

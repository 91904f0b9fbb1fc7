// The 2004 edition's map device: hit tests, the clips and their blending.
#include "quelvara3_engine/tidefall2004/carte2004.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara3_engine::carte2004 {

namespace {

namespace spr = quelvara3_data::spr;
namespace bink = quelvara3_data::bink;

// Finds the control under the pointer from the opaque pixels of the device's sprites, decodes
// clips into an 800 × 600 ARGB picture and mixes that picture into the map. A Clip is opened with
// the current time and then driven by advance(), which decodes through do_frame() when a frame is
// due. The blend functions take the clip's pixels and index them and the target with the same
// offset, so both must share one row width.
constexpr char const* kCarte2004Log = "quelvara3_engine::game::carte2004";
// Sprites tested for a click, in order, with what each hits.
constexpr std::array<std::pair<std::uint32_t, std::int32_t>, 6> kHitOrder { {
    { 1, 1 }, { 3, 2 }, { 5, 3 }, { 9, 4 }, { 11, 5 }, { kCloseSprite, 0 },
} };
// The clip stops advancing this many frames before its end.
constexpr std::int32_t kHeldBeforeEnd = 5;
// Seconds per frame, about 0.067, for a clip whose header gives no usable rate.
constexpr double kNoRateStep = 1.0 / 15.0;

bool on(spr::Bank const& bank, std::uint32_t n, std::int32_t x, std::int32_t y) { return bank.opaque_at(n, false, 0, 0, x, y); }

} // namespace

std::optional<Hit> click_hit(spr::Bank const* bank, std::int32_t x, std::int32_t y)
{
    if (!bank)
        return std::nullopt;
    // The first opaque sprite wins where two overlap; sprite 5, for example, gives button 3. A 0
    // in the table stands for the close control.
    for (auto const& [sprite, button] : kHitOrder) {
        if (on(*bank, sprite, x, y))
            return button == 0 ? Hit { Hit::Kind::Close, 0 } : Hit { Hit::Kind::Button, button };
    }
    return std::nullopt;
}

std::array<std::uint32_t, 6> drawn_controls(spr::Bank const& bank, std::int32_t x, std::int32_t y)
{
    std::array<std::uint32_t, 6> out {};
    // With the pointer on sprite 5 the result is 1, 6, 9, 11, 3, 7: one entry is lit and the
    // drawing order is kept.
    for (std::size_t i = 0; i < kControls.size(); ++i)
        out[i] = on(bank, kControls[i], x, y) ? kControls[i] + 1 : kControls[i];
    return out;
}

// ---- Clips ----

std::optional<Clip> Clip::open(std::int32_t number, std::vector<std::uint8_t> bytes, double now)
{
    auto video = bink::BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!video)
        return std::nullopt;
    Clip clip(std::move(*video));
    // Zero pixels have alpha 0, so the area around a small clip leaves the map's colours as they
    // are.
    clip.m_pixels.assign(kPixels, 0);
    // The first frame is due at once.
    clip.m_next_time = now;
    clip.m_number = number;
    return clip;
}

void Clip::do_frame()
{
    auto frame = m_video.next_frame();
    if (!frame)
        return;
    if (!*frame) {
        quelvara_base::log::warn(kCarte2004Log, "gameboy clip {}: {}", m_number, bink::message(frame->error()));
        return;
    }
    std::uint32_t const w = m_video.width();
    std::uint32_t const h = m_video.height();
    std::vector<std::uint32_t> picture(std::size_t(w) * h);
    (*frame)->to_argb8888(picture);
    // The count moves only after a successful decode, so advance() compares the last good frame
    // with the clip's length.
    m_frame = static_cast<std::int32_t>(std::min<std::uint32_t>(m_video.next(), 0x7FFFFFFF));
    std::uint32_t const columns = std::min(w, kWidth);
    std::uint32_t const rows = std::min(h, kHeight);
    // A 640 × 480 clip lands at column 80, row 60. A larger one is cropped to its top left part
    // instead.
    std::uint32_t const left = w < kWidth ? (kWidth - w) / 2 : 0;
    std::uint32_t const top = h < kHeight ? (kHeight - h) / 2 : 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
        auto const from = picture.begin() + static_cast<std::ptrdiff_t>(std::size_t(r) * w);
        std::copy(from, from + columns, m_pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t(top + r) * kWidth + left));
    }
}

bool Clip::advance(double now)
{
    bool const due = !m_held && now >= m_next_time;
    if (due) {
        do_frame();
        // A clip of 100 frames is held once m_frame is 95. The 64-bit sum cannot overflow at the
        // cap set in do_frame().
        if (std::int64_t(m_frame) + kHeldBeforeEnd == std::int64_t(m_video.frame_count())) {
            m_held = true;
        } else {
            double const num = m_video.fps_num();
            double const den = m_video.fps_den();
            double const rate = den > 0.0 ? num / den : 0.0;
            // At 25 frames per second a frame due at 2.00 and shown at 2.01 puts the next at 2.04,
            // so small delays do not add up. Shown at 2.10, the next is due at 2.10, so missed
            // time is not made up in a burst.
            m_next_time = std::max(now, m_next_time + (rate > 0.0 ? 1.0 / rate : kNoRateStep));
        }
    }
    return due || m_held;
}

// ---- Blending ----

namespace {

// One 32-bit pixel: each colour channel mixed by the clip's alpha, the top
// byte a × a / 256.
std::uint32_t blend_8888(std::uint32_t target, std::uint32_t clip)
{
    std::uint32_t const a = clip >> 24;
    std::uint32_t out = ((a * a) >> 8) << 24;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        std::uint32_t const c = (clip >> shift) & 0xFF;
        std::uint32_t const t = (target >> shift) & 0xFF;
        // With alpha 128, clip 200 over target 100 gives 150. At alpha 255 the target still weighs
        // 1 / 256, so the same pair gives 199.
        out |= (((c * a + t * (256 - a)) >> 8) & 0xFF) << shift;
    }
    return out;
}

// The rectangle both depths blend in: rows 145 to height − 141, columns 100
// to width − 311; none on a smaller map.
struct Rect {
    std::uint32_t top = 145;
    std::uint32_t bottom = 0; // last row
    std::uint32_t left = 100;
    std::uint32_t right = 0;  // last column
};
std::optional<Rect> clip_rect(std::uint32_t width, std::uint32_t height)
{
    // These are the smallest sizes for which the last row and column reach the first ones (286 −
    // 141 = 145, 411 − 311 = 100); below them the unsigned subtractions could wrap or the
    // rectangle be empty.
    if (height < 286 || width < 411)
        return std::nullopt;
    return Rect { 145, height - 141, 100, width - 311 };
}

} // namespace

void blend_clip_8888(std::span<std::uint32_t> target, std::span<const std::uint32_t> clip, std::uint32_t width, std::uint32_t height,
    bool skewed_band)
{
    if (skewed_band) {
        // Keeps the unsigned differences below from wrapping.
        if (height < 245 || (width & ~1u) < 100)
            return;
        std::uint64_t const start = 145ull * width + 100;
        // For 800 × 600 this is 355 × 700 = 248500 pixels from index 116100, one unbroken run
        // through the row ends.
        std::uint64_t const count = std::uint64_t(height - 245) * ((width & ~1u) - 100);
        std::uint64_t const end = std::min<std::uint64_t>({ start + count, target.size(), clip.size() });
        for (std::uint64_t i = start; i < end; ++i)
            target[i] = blend_8888(target[i], clip[i]);
        return;
    }
    auto const rect = clip_rect(width, height);
    if (!rect)
        return;
    // Both bounds are inclusive: rows 145 to 459 and columns 100 to 489 at 800 × 600.
    for (std::uint32_t y = rect->top; y <= rect->bottom; ++y) {
        for (std::uint32_t x = rect->left; x <= rect->right; ++x) {
            std::uint64_t const i = std::uint64_t(y) * width + x;
            if (i < target.size() && i < clip.size())
                target[i] = blend_8888(target[i], clip[i]);
        }
    }
}

void blend_clip_565(std::span<std::uint16_t> target, std::span<const std::uint32_t> clip, std::uint32_t width, std::uint32_t height)
{
    auto const rect = clip_rect(width, height);
    if (!rect)
        return;
    for (std::uint32_t y = rect->top; y <= rect->bottom; ++y) {
        for (std::uint32_t x = rect->left; x <= rect->right; ++x) {
            std::uint64_t const i = std::uint64_t(y) * width + x;
            if (i >= target.size() || i >= clip.size())
                continue;
            std::uint32_t const c = clip[i];
            std::uint32_t const a = c >> 24;
            // Skipping is needed for an unchanged pixel: at alpha 0 the target is weighted 255 /
            // 256, and a red of 31 would fall to 30.
            if (a == 0)
                continue;
            std::uint32_t const n = 255 - a;
            std::uint32_t const t = target[i];
            std::uint32_t const r5 = (t >> 11) & 0x1F, g6 = (t >> 5) & 0x3F, b5 = t & 0x1F;
            std::uint32_t const r8 = (c >> 16) & 0xFF, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
            // Both products are scaled so that the result already sits in red's bits 11 to 15. The
            // sum is at most 255 × 255 = 65025, so it stays within 16 bits; green and blue are
            // shifted to their own places in the same way.
            std::uint32_t const red = (((r5 * n) << 3) + r8 * a) & 0xF800;
            std::uint32_t const green = (((g6 * n) >> 3) + ((g8 * a) >> 5)) & 0x7E0;
            std::uint32_t const blue = (((b5 * n) >> 8) + ((b8 * a) >> 11)) & 0x1F;
            target[i] = static_cast<std::uint16_t>(red | green | blue);
        }
    }
}

} // namespace quelvara3_engine::carte2004

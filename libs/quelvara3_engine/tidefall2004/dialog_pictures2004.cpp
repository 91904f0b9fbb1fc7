// The 2004 edition's dialogue pictures: talking heads, backgrounds, and the
// blend of a head over its background in 16 and 32 bits.
#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara3_engine::dialog2004 {

namespace {

// The same log name as the game's dialogue code uses, so messages of both appear together.
constexpr char const* kDialogPictures2004Log = "quelvara3_engine::game::dialog2004";

} // namespace

// Searches down and then up from start mod the frame count, both including that frame itself. With
// 20 frames, keys at 0 and 10 and start 25, v is 5, the distances tie and 0 wins; start 26 gives
// 10.
std::uint32_t head_start_frame(std::span<const quelvara3_data::bink::FrameEntry> index, std::uint32_t start)
{
    std::uint64_t const n = index.size();
    // The maximum with 1 avoids a modulo by zero for an empty index; both loops then find nothing
    // and the result is 0.
    std::uint64_t const v = start % std::max<std::uint64_t>(n, 1);
    std::optional<std::uint64_t> below;
    // Testing k before decrementing it lets the unsigned counter reach 0 without wrapping; the
    // first frame looked at is v.
    for (std::uint64_t k = std::min(v + 1, n); k-- > 0;) {
        if (index[k].key) {
            below = k;
            break;
        }
    }
    std::optional<std::uint64_t> above;
    for (std::uint64_t k = v; k < n; ++k) {
        if (index[k].key) {
            above = k;
            break;
        }
    }
    if (below && (!above || v - *below <= *above - v))
        return static_cast<std::uint32_t>(*below);
    return above ? static_cast<std::uint32_t>(*above) : 0;
}

std::optional<Head> Head::open(std::string name, std::vector<std::uint8_t> bytes, std::uint32_t start, double now)
{
    auto video = quelvara3_data::bink::BinkVideo::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!video) {
        quelvara_base::log::warn(kDialogPictures2004Log, "Probleme d'ouverture du Bink : {} ({})", name, quelvara3_data::bink::message(video.error()));
        return std::nullopt;
    }
    std::uint32_t const first = head_start_frame(video->index(), start);
    // Decoding has to begin at a key frame, as other frames build on earlier ones.
    video->seek_key(first);
    Head head(std::move(*video), std::move(name));
    head.m_pixels.assign(static_cast<std::size_t>(head.width()) * head.height(), 0);
    // Due at once, so the first step() at this time already decodes a picture over the zeroed
    // pixels.
    head.m_next_time = now;
    // The limit of INT32_MAX − 1 leaves room for the 1 that makes the count start from 1.
    head.m_frame = static_cast<std::int32_t>(std::min<std::uint32_t>(first, INT32_MAX - 1)) + 1;
    return head;
}

bool Head::step(double now)
{
    if (now < m_next_time)
        return false;
    // The film loops here, before the frame number is read, so m_frame returns to 1 after the last
    // frame.
    if (m_video.next() >= m_video.frame_count())
        m_video.rewind();
    m_frame = static_cast<std::int32_t>(std::min<std::uint32_t>(m_video.next(), INT32_MAX - 1)) + 1;
    auto frame = m_video.next_frame();
    if (!frame)
        return false;
    if (!*frame) {
        quelvara_base::log::warn(kDialogPictures2004Log, "{}: {}", m_name, quelvara3_data::bink::message(frame->error()));
        return false;
    }
    (*frame)->to_argb8888(m_pixels);
    double const num = m_video.fps_num();
    double const den = m_video.fps_den();
    // A film without a usable rate plays at 15 frames a second.
    double const fps = den > 0.0 ? num / den : 0.0;
    // Adding to the due time rather than to `now` keeps the film's pace despite uneven calls. At
    // 10 frames a second, a frame due at 2.0 and decoded at 2.03 puts the next at 2.1; decoded at
    // 2.5, the next is due at 2.5, so lost frames are not caught up in a burst.
    m_next_time += fps > 0.0 ? 1.0 / fps : 1.0 / 15.0;
    if (m_next_time < now)
        m_next_time = now;
    return true;
}

void load_background(std::span<std::uint32_t> background, std::uint64_t width, std::uint64_t height, quelvara4_data::jpeg::Decoded const& picture)
{
    // Checked before any write, so a picture or buffer that does not fit leaves the old background
    // whole.
    if (picture.components < 3 || background.size() < width * height)
        return;
    std::uint64_t const pw = picture.width;
    std::uint64_t const ph = picture.height;
    if (picture.pixels.size() < pw * ph * picture.components)
        return;
    // A picture 448 rows high in 600 starts at row 76, just below the upper band. A taller one
    // starts at row 0 and loses its lower rows.
    std::uint64_t const top = ph < height ? (height - ph) / 2 : 0;
    std::uint64_t const rows = std::min(ph, height - top);
    std::uint64_t const columns = std::min(pw, width);
    for (std::uint64_t y = 0; y < rows; ++y) {
        std::uint8_t const* in = picture.pixels.data() + y * pw * picture.components;
        std::uint32_t* out = background.data() + (top + y) * width;
        for (std::uint64_t x = 0; x < columns; ++x, in += picture.components)
            out[x] = 0xFF000000u + (std::uint32_t(in[0]) << 16) + (std::uint32_t(in[1]) << 8) + in[2];
    }
}

// Pixels around the head stay 0, which is alpha 0, so blend_head shows the background there. A
// head buffer that is too short gives all zeros and thus the background alone.
std::vector<std::uint32_t> compose_head(std::span<const std::uint32_t> head, std::uint64_t head_width, std::uint64_t head_height,
    std::uint64_t width, std::uint64_t height)
{
    std::vector<std::uint32_t> out(width * height, 0);
    if (head.size() < head_width * head_height)
        return out;
    // A head of 400 × 448 in 800 × 600 lands at column 200, row 76. One larger than the picture is
    // cut at the right and bottom, not around its centre.
    std::uint64_t const left = head_width < width ? (width - head_width) / 2 : 0;
    std::uint64_t const top = head_height < height ? (height - head_height) / 2 : 0;
    std::uint64_t const columns = std::min(head_width, width);
    std::uint64_t const rows = std::min(head_height, height);
    for (std::uint64_t y = 0; y < rows && top + y < height; ++y) {
        for (std::uint64_t x = 0; x < columns && left + x < width; ++x)
            out[(top + y) * width + left + x] = head[y * head_width + x];
    }
    return out;
}

namespace {

// The rows the head may cover: [first, end).
std::pair<std::uint64_t, std::uint64_t> head_rows(std::uint64_t height)
{
    // The test also keeps the unsigned subtraction from wrapping. Height 600 gives rows 76 to 523;
    // height 152 or less gives none.
    if (height <= 2 * kBandRows)
        return { 0, 0 };
    return { kBandRows, height - kBandRows };
}

bool sizes_fit(std::size_t surface, std::size_t background, std::size_t composition, std::uint64_t width, std::uint64_t height)
{
    // All three buffers must hold the full picture, or blend_head returns with the surface
    // untouched.
    std::uint64_t const n = width * height;
    return surface >= n && background >= n && composition >= n;
}

} // namespace

void blend_head(std::span<std::uint32_t> surface, std::span<const std::uint32_t> background, std::span<const std::uint32_t> composition,
    std::uint64_t width, std::uint64_t height)
{
    if (!sizes_fit(surface.size(), background.size(), composition.size(), width, height))
        return;
    // The whole background is copied again each time, bands included, so no trace of the last head
    // frame remains.
    for (std::uint64_t i = 0; i < width * height; ++i)
        surface[i] = background[i] & 0xFFFFFFu;
    auto const [first, end] = head_rows(height);
    for (std::uint64_t i = first * width; i < end * width; ++i) {
        std::uint32_t const c = composition[i];
        std::uint32_t const s = surface[i];
        std::uint32_t const a = c >> 24;
        // The weights a and 256 − a add up to 256, so the shift by 8 never overflows a channel.
        // Alpha 0 keeps the background exactly; alpha 255 is almost opaque, and 255 over 0 gives
        // 254.
        auto mix = [&](unsigned shift) { return (((c >> shift) & 0xFF) * a + ((s >> shift) & 0xFF) * (256 - a)) >> 8; };
        surface[i] = (((a * a) >> 8) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
    }
}

void blend_head(std::span<std::uint16_t> surface, std::span<const std::uint32_t> background, std::span<const std::uint32_t> composition,
    std::uint64_t width, std::uint64_t height)
{
    if (!sizes_fit(surface.size(), background.size(), composition.size(), width, height))
        return;
    for (std::uint64_t i = 0; i < width * height; ++i) {
        std::uint32_t const p = background[i];
        // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFFFF8000 becomes 31, 32 and 0,
        // or 0xFC00.
        surface[i] = static_cast<std::uint16_t>((((p >> 19) & 0x1F) << 11) | (((p >> 10) & 0x3F) << 5) | ((p >> 3) & 0x1F));
    }
    auto const [first, end] = head_rows(height);
    for (std::uint64_t i = first * width; i < end * width; ++i) {
        std::uint32_t const c = composition[i];
        std::uint32_t const a = c >> 24;
        // Needed for exactness, not only speed: the weights here add up to 255, so a background
        // red of 31 under alpha 0 would give 31 × 255 × 8 = 63240, which masks down to 30.
        if (a == 0)
            continue;
        std::uint32_t const b = 255 - a;
        std::uint32_t const s = surface[i];
        std::uint32_t const r5 = s >> 11, g6 = (s >> 5) & 0x3F, b5 = s & 0x1F;
        std::uint32_t const R = (c >> 16) & 0xFF, G = (c >> 8) & 0xFF, B = c & 0xFF;
        // The products stay at 16-bit scale, and each mask cuts the channel out at its 565 place.
        // Red 255 at alpha 128 over 0 gives 32640, masked to 0x7800, which is 15 of 31. The factor
        // 8 lifts the 5-bit background to 8 bits; the shifts for green and blue include the same
        // scaling.
        std::uint32_t const red = (R * a + r5 * b * 8) & 0xF800;
        std::uint32_t const green = (((g6 * b) >> 3) + ((G * a) >> 5)) & 0x7E0;
        std::uint32_t const blue = (((b5 * b) >> 8) + ((B * a) >> 11)) & 0x1F;
        surface[i] = static_cast<std::uint16_t>(red | green | blue);
    }
}

Pictures::Pictures(std::uint64_t width, std::uint64_t height, bool deep)
    : m_width(width)
    , m_height(height)
    , m_deep(deep)
    , m_background(width * height, 0)
{
    // Only the buffer of the screen's depth gets a size; the other stays empty, so readers must
    // check deep() first.
    if (deep)
        m_surface32.assign(width * height, 0);
    else
        m_surface16.assign(width * height, 0);
}

void Pictures::choose_background(std::string const& path, Read read, Warn warn)
{
    if (path == m_background_name)
        return;
    std::optional<quelvara4_data::jpeg::Decoded> picture;
    if (auto const bytes = read(path)) {
        if (auto decoded = quelvara4_data::jpeg::decode(*bytes))
            picture = std::move(*decoded);
    }
    // A file that cannot be read and one that cannot be decoded end alike. The name is not
    // updated, so the next request for this path tries again.
    if (!picture) {
        warn(fmt::format("Impossible de trouver le fichier {}", path));
        return;
    }
    load_background(m_background, m_width, m_height, *picture);
    m_background_name = path;
}

void Pictures::choose_head(std::string const& path, Read read, quelvara_base::FunctionRef<std::uint32_t()> draw, double now, Warn warn)
{
    // A speaker who keeps the same film goes on from its current frame instead of starting over.
    if (m_head && m_head->name() == path)
        return;
    // Dropped before the read, so a failure leaves no head rather than the previous speaker's.
    m_head.reset();
    auto bytes = read(path);
    if (!bytes) {
        warn(fmt::format("Probleme d'ouverture du Bink : {}", path));
        return;
    }
    m_head = Head::open(path, std::move(*bytes), draw(), now);
}

// The order of the tests ranks the cases: light goes before voice-over, and both go before the
// question of a head, so neither steps the film.
Draw Pictures::frame(double now, bool off, bool light, bool spw)
{
    if (light)
        return Draw::Nothing;
    if (off)
        return Draw::View;
    if (!m_head) {
        if (spw)
            return Draw::Letterbox;
        // With no head the picture is filled with one colour, which also wipes the last head's
        // image.
        if (m_deep)
            std::ranges::fill(m_surface32, kNoHeadColour);
        else
            std::ranges::fill(m_surface16, kNoHeadColour565);
        return Draw::Picture;
    }
    // Between film frames the surface keeps its last blend. A new background under an unchanged
    // head therefore shows only when the next head frame is decoded.
    if (m_head->step(now)) {
        auto const composition = compose_head(m_head->pixels(), m_head->width(), m_head->height(), m_width, m_height);
        if (m_deep)
            blend_head(std::span<std::uint32_t>(m_surface32), m_background, composition, m_width, m_height);
        else
            blend_head(std::span<std::uint16_t>(m_surface16), m_background, composition, m_width, m_height);
    }
    return Draw::Picture;
}

} // namespace quelvara3_engine::dialog2004

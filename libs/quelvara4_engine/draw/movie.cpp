// Video sprites stepped by the game clock, the full-screen film and its
// layout.
#include "quelvara4_engine/draw/movie.h"

#include "quelvara4_engine/draw/frame.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara4_engine::movie {

namespace {

constexpr std::string_view kLogTarget = "quelvara4_engine::movie";

// A video frame larger than this is refused: the pictures of a node or a
// package share the same bound.
constexpr std::uint64_t kMostFrameBytes = node::kPictureBudget;

// `index` counts texels, not bytes, and must lie inside the picture. The first byte lands in the
// lowest bits, the same packing as `texels::at`: bytes 0x10, 0x20, 0x30, 0xFF give 0xFF302010.
std::uint32_t rgba_at(std::vector<std::uint8_t> const& texels, std::size_t index)
{
    std::size_t i = index * 4;
    return std::uint32_t(texels[i]) | std::uint32_t(texels[i + 1]) << 8 | std::uint32_t(texels[i + 2]) << 16
        | std::uint32_t(texels[i + 3]) << 24;
}

} // namespace

// The exact path wins over the variants, and their order decides when both exist: "a/b.ogv" is
// tried as itself, then "a/PC-MacOSX/b.ogv", then "a/HD/b.ogv".
std::optional<std::string> resolve(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    if (files.exists(path))
        return std::string(path);
    auto slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view {} : path.substr(0, slash);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (std::string_view variant : { "PC-MacOSX", "HD" }) {
        // A bare file name has no folder, so its candidate starts with the variant and not with a
        // slash.
        std::string candidate = folder.empty() ? fmt::format("{}/{}", variant, name) : fmt::format("{}/{}/{}", folder, variant, name);
        if (files.exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::string message(SpriteError const& error)
{
    if (error.kind == SpriteError::Kind::NoVideo)
        return fmt::format("no video {}", error.path);
    return fmt::format("video {}: {}", error.path, quelvara4_data::video::message(error.video));
}

// Sets up one pass over the whole video; `set_repeats` and `set_part` can narrow or extend it
// later. The sprite does not play until `play` gives it a start time.
VideoSprite::VideoSprite(std::string name, quelvara4_data::video::Video video)
    : m_name(std::move(name))
    , m_video(std::move(video))
{
    m_play.repeats = 1;
    // Clamped before narrowing, since a plain cast would turn a count of 0x100000001 into 1.
    m_play.frame_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_video.frame_count(), 0xFFFFFFFFu));
    std::uint32_t const denominator = m_video.fps_denominator();
    m_play.frame_rate = static_cast<float>(double(m_video.fps_numerator()) / double(denominator));
    m_play.part_first = 0;
    m_play.part_length = 0xFFFFFFFF;
}

// The sprite keeps the path that was asked for as its name, while errors after the lookup carry
// the resolved one.
std::expected<VideoSprite, SpriteError> VideoSprite::open(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    auto resolved = resolve(files, path);
    if (!resolved)
        return std::unexpected(SpriteError { SpriteError::Kind::NoVideo, std::string(path), {} });
    auto colour = files.read(*resolved);
    if (!colour)
        return std::unexpected(SpriteError { SpriteError::Kind::NoVideo, *resolved, {} });
    std::optional<quelvara_data::ByteVec> alpha;
    // The companion's name comes from the resolved path, so a video found in a variant folder
    // takes its alpha from that same naming. A companion that cannot be read is no error: the
    // video then opens with colour alone.
    if (auto name = quelvara4_data::video::alpha_name(*resolved))
        alpha = files.read(*name);
    auto video = alpha ? quelvara4_data::video::Video::open(*colour, std::span<const std::uint8_t>(*alpha))
                       : quelvara4_data::video::Video::open(*colour);
    if (!video)
        return std::unexpected(SpriteError { SpriteError::Kind::BadVideo, *resolved, video.error() });
    // Widened to 64 bits first: 65536 × 65536 would wrap to 0 in 32 bits and pass the bound.
    // Checking here keeps `update` from allocating a frame above the limit.
    if (std::uint64_t(video->width()) * video->height() * 4 > kMostFrameBytes) {
        quelvara4_data::video::VideoError large { quelvara4_data::video::VideoError::Kind::BadHeaders, 0,
            fmt::format("a {} × {} picture is too large", video->width(), video->height()), {} };
        return std::unexpected(SpriteError { SpriteError::Kind::BadVideo, *resolved, std::move(large) });
    }
    return VideoSprite(std::string(path), std::move(*video));
}

// A call during play leaves the start time alone, so repeated calls do not restart the video. The
// current frame number is kept too, so a replay that begins on the frame already held decodes
// nothing.
void VideoSprite::play(double now)
{
    if (m_playing)
        return;
    m_playing = true;
    m_play.start = now;
}

VideoSprite::Step VideoSprite::update(quelvara4_data::video::rgb::RgbTable const* colours, double now)
{
    if (!m_playing)
        return {};
    auto const at = warp::frame_at(m_play, now);
    if (at.over) {
        // The picture and frame number stay as they are, so the last decoded picture can still be
        // drawn after the end.
        m_playing = false;
        return { false, true };
    }
    if (at.frame == m_current)
        return {};
    // Recorded before decoding, so a frame that cannot be shown is warned about once and not tried
    // again on every step. The step still reports a changed frame while the older picture stays.
    m_current = at.frame;
    if (!colours) {
        quelvara_base::log::warn(kLogTarget, "{}: no video colour table, frame {} not shown", m_name, at.frame);
        return { true, false };
    }
    std::uint32_t const w = m_video.width();
    std::uint32_t const h = m_video.height();
    package::Picture fresh;
    fresh.width = w;
    fresh.height = h;
    // Decoding goes into a separate picture, which replaces the shown one only on success.
    fresh.texels.assign(std::size_t(w) * h * 4, 0);
    auto decoded = m_video.seek_rgba(*colours, at.frame, fresh.texels);
    if (!decoded) {
        quelvara_base::log::warn(kLogTarget, "{}: frame {}: {}", m_name, at.frame, quelvara4_data::video::message(decoded.error()));
        return { true, false };
    }
    if (!*decoded)
        return { true, false };
    // Edge colours are taken once, from the first frame that decodes, and kept for all later ones.
    // The size test keeps `w - 1` and `h - 1` from wrapping. For a 4 × 3 picture the rows read
    // texels 3, 7 and 11, the columns texels 8 to 11.
    if (!m_edges && w != 0 && h != 0) {
        EdgeColours edges;
        edges.rows.reserve(h);
        for (std::uint32_t y = 0; y < h; ++y)
            edges.rows.push_back(rgba_at(fresh.texels, std::size_t(y) * w + (w - 1)));
        edges.columns.reserve(w);
        for (std::uint32_t x = 0; x < w; ++x)
            edges.columns.push_back(rgba_at(fresh.texels, std::size_t(h - 1) * w + x));
        m_edges = std::move(edges);
    }
    m_picture = std::move(fresh);
    return { true, false };
}

MovieLayout MovieLayout::make(std::uint32_t W, std::uint32_t H, std::uint32_t vw, std::uint32_t vh, std::uint32_t bw,
    std::uint32_t bh)
{
    float const big_w = float(W) * 1.01f;
    float const big_h = float(H) * 1.01f;
    // A video without height counts as square, which avoids a division by zero.
    float const aspect = vh == 0 ? 1.0f : static_cast<float>(double(vw) / double(vh));
    float fit_w = big_w;
    float fit_h = big_h;
    if (big_w > 0 && big_h > 0 && aspect > 0) {
        // Keeps the video's proportions inside the enlarged area. A 4:3 video in a 1000 × 500
        // frame has aspect 1.33 against 2, so the height rules: about 673 × 505, with its left
        // edge near 163.
        if (aspect < big_w / big_h) {
            fit_w = big_h * aspect;
            fit_h = big_h;
        } else {
            fit_w = big_w;
            fit_h = big_w / aspect;
        }
    }
    double const cx = double(W) / 2.0;
    double const cy = double(H) / 2.0;
    MovieLayout out;
    out.around = { cx - double(big_w) / 2.0, cy - double(big_h) / 2.0, double(big_w), double(big_h) };
    out.video = { cx - double(fit_w) / 2.0, cy - double(fit_h) / 2.0, double(fit_w), double(fit_h) };
    // Offsets of the button's centre from the frame's centre. The half sizes cancel below, putting
    // its left edge at nine tenths of the width and its top at a hundredth of the height: about
    // (720, 6) for 800 × 600.
    float const ox = float(bw) / 2.0f + 0.39999998f * float(W);
    float const oy = float(bh) / 2.0f - 0.49f * float(H);
    double const half_bw = double(bw) / 2.0;
    double const half_bh = double(bh) / 2.0;
    out.button = { cx + double(ox) - half_bw, cy + double(oy) - half_bh, double(bw), double(bh) };
    // Truncation moves both offsets towards the centre: with a 75 × 75 button in that frame, 357.5
    // becomes 357 and -256.5 becomes -256, giving (719.5, 6.5).
    out.snapped_button = { cx + double(std::trunc(ox)) - half_bw, cy + double(std::trunc(oy)) - half_bh, double(bw), double(bh) };
    return out;
}

Movie Movie::start(quelvara4_data::files::Q4Files const& files, std::string_view path,
    quelvara4_data::video::rgb::RgbTable const* colours, double now)
{
    auto sprite = VideoSprite::open(files, path);
    if (!sprite) {
        quelvara_base::log::warn(kLogTarget, "PlayMovie: {}: nothing plays and the movie does not end by itself",
            message(sprite.error()));
        return Movie(std::string(path), std::nullopt);
    }
    if (!sprite->playing()) {
        sprite->play(now);
        // Decodes the opening frame at once, so that a draw before the first `update` already has
        // a picture if decoding succeeds.
        sprite->update(colours, now);
    }
    return Movie(std::string(path), std::move(*sprite));
}

bool Movie::update(quelvara4_data::video::rgb::RgbTable const* colours, double now)
{
    // The sprite reports its end only on the step that stops it, so later steps return false
    // without a flag here.
    if (m_sprite)
        return m_sprite->update(colours, now).ended_now;
    // Nothing to play: the film is over at its first step, so that the game
    // leaves the black film screen and the script hears of the end.
    if (m_end_reported)
        return false;
    m_end_reported = true;
    return true;
}

void Movie::draw_on(canvas::Canvas& canvas, package::Picture const* background, package::Picture const* button,
    package::Picture const* pressed) const
{
    auto const [W, H] = canvas.size();
    // Without a button picture the size only feeds the layout.
    std::uint32_t const bw = button ? button->width : 75;
    std::uint32_t const bh = button ? button->height : 75;
    std::uint32_t const vw = m_sprite ? m_sprite->width() : 1;
    std::uint32_t const vh = m_sprite ? m_sprite->height() : 1;
    auto const layout = MovieLayout::make(W, H, vw, vh, bw, bh);

    package::Picture const* picture = m_sprite && m_sprite->picture() ? &*m_sprite->picture() : nullptr;
    bool const alpha = m_sprite && m_sprite->has_alpha();
    std::optional<PixelBox> skip;
    // The background may leave a hole only where an opaque video will cover it; under a video with
    // alpha it must show through.
    if (picture && picture->width != 0 && picture->height != 0 && !alpha && layout.video.width > 0 && layout.video.height > 0) {
        auto const& v = layout.video;
        // Uses the same centre rule as `layout::pixels_of`, so the hole matches the video's
        // pixels, cut to the frame. Columns from 163.33 to 836.67 give 163 up to 837, exclusive.
        skip = PixelBox {
            std::max<std::int64_t>(quelvara_base::to_i64(std::ceil(v.x - 0.5)), 0),
            std::min<std::int64_t>(quelvara_base::to_i64(std::ceil(v.x + v.width - 0.5)), W),
            std::max<std::int64_t>(quelvara_base::to_i64(std::ceil(v.y - 0.5)), 0),
            std::min<std::int64_t>(quelvara_base::to_i64(std::ceil(v.y + v.height - 0.5)), H),
        };
    }
    if (background)
        canvas.stretched(*background, layout.around, canvas::Blend::Opaque, canvas::around::Clamp {}, skip);
    else
        canvas.fill(layout.around, 0);

    if (picture) {
        canvas::Around around = canvas::around::Clamp {};
        // The spans only view the sprite's vectors, which outlive the draw call.
        if (auto const& edges = m_sprite->edge_colours())
            around = canvas::around::Colours { edges->rows, edges->columns };
        canvas.stretched(*picture, layout.video, alpha ? canvas::Blend::Blended : canvas::Blend::Opaque, around, std::nullopt);
    }

    if (button_shown) {
        package::Picture const* shown = button_pressed && pressed ? pressed : button;
        if (shown)
            canvas.stretched(*shown, layout.snapped_button, canvas::Blend::Blended, canvas::around::Clamp {}, std::nullopt);
    }
}

} // namespace quelvara4_engine::movie

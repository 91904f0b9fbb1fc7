// Body films: opening in either pixel depth, looping, and drawing with or
// without the alpha mask.
#include "quelvara3_engine/dialog/body.h"

#include "quelvara2_engine/film/hnm_stream.h"

#include <algorithm>
#include <utility>

namespace quelvara3_engine::dialog {

namespace {

using quelvara_codecs::hnm::HnmShared;
using quelvara_codecs::hnm::HnmVideo;

// Plays a character's film frame by frame into a picture, starting again when no further frame
// comes. The film is held in one of two pixel types, and each operation visits whichever is
// present. `draw_next` drives the rest: it decodes a frame, reopens the film from the kept bytes
// if that fails, then blends or copies the picture. The depth chosen at opening is kept on
// reopening and must match the surface for anything to be drawn.
template<class Pixel>
std::optional<Body> open_as(FilmBytes const& bytes)
{
    auto video = HnmVideo<Pixel>::open(std::make_unique<HnmShared>(bytes), {}, false);
    if (!video)
        return std::nullopt;
    return Body(std::move(*video));
}

std::optional<Body> open_film(FilmBytes const& bytes, bool is32)
{
    if (!bytes)
        return std::nullopt;
    return is32 ? open_as<std::uint32_t>(bytes) : open_as<std::uint16_t>(bytes);
}

// The run-length mask of the current frame when it is an alpha frame.
template<class Pixel>
std::optional<std::span<const std::uint8_t>> alpha_runs(HnmVideo<Pixel>& video)
{
    // Without a mask, or with one too short to reach the runs, the answer is none and the frame is
    // copied opaque.
    auto mask = video.alpha_mask();
    if (!mask || mask->size() < quelvara2_engine::film::kAlphaRunsOffset)
        return std::nullopt;
    return mask->subspan(quelvara2_engine::film::kAlphaRunsOffset);
}

} // namespace

BodyVideo::BodyVideo(Body film, std::string name, FilmBytes bytes)
    : m_film(std::move(film))
    , m_name(std::move(name))
    , m_alpha(quelvara_codecs::alpha::AlphaTables::create(false))
    , m_bytes(std::move(bytes))
{
}

// The bytes are moved only after the film has opened, because `reopen` needs them later.
std::optional<BodyVideo> BodyVideo::open_depth(std::string name, FilmBytes bytes, bool is32)
{
    auto film = open_film(bytes, is32);
    if (!film)
        return std::nullopt;
    return BodyVideo(std::move(*film), std::move(name), std::move(bytes));
}

// False both when the decoder gives no result and when its result holds no frame, so the end of
// the film and a failure look alike to the caller.
bool BodyVideo::decode_next()
{
    return std::visit(
        [](auto& video) {
            auto frame = video.next_frame();
            return frame && frame->has_value();
        },
        m_film);
}

// Replaces the film only once the new one has opened; on failure the old one stays.
bool BodyVideo::reopen()
{
    auto film = open_film(m_bytes, is32());
    if (!film)
        return false;
    m_film = std::move(*film);
    return true;
}

std::uint32_t BodyVideo::draw_next(core::px::Surface& surface, std::uint64_t width, std::uint64_t height)
{
    // Reopens and retries once at most, so a film without a decodable frame answers 0 instead of
    // looping forever.
    if (!decode_next()) {
        if (!reopen())
            return static_cast<std::uint32_t>(std::max(m_last_frame, 0));
        if (!decode_next())
            return 0;
    }
    // Checked after decoding, so the film advances even when nothing is drawn.
    if (is32() != surface.is32())
        return static_cast<std::uint32_t>(m_last_frame);

    std::visit(
        [&](auto& video) {
            using Pixel = typename std::remove_cvref_t<decltype(video.frame())>::value_type;
            // Frame numbers start at 0. The cap keeps the result within a signed 32-bit integer:
            // 0x80000000 − 1 is its largest value.
            m_last_frame = static_cast<std::int32_t>(std::min<std::uint32_t>(video.frames_decoded(), 0x80000000u) - 1);
            std::vector<Pixel>* pixels = nullptr;
            if constexpr (sizeof(Pixel) == 2)
                pixels = surface.p16();
            else
                pixels = surface.p32();
            if (!pixels || width == 0)
                return;
            std::uint64_t const fw = video.width();
            std::uint64_t const fh = video.height();
            // Centres vertically only: a 400-line film in a 480-line picture starts at row 40. A
            // taller film starts at row 0 and loses its bottom lines.
            std::uint64_t const row = height > fh ? (height - fh) / 2 : 0;
            std::uint64_t const first = row * width;
            if (first >= pixels->size())
                return;
            std::span<Pixel> target = std::span<Pixel>(*pixels).subspan(static_cast<std::size_t>(first));
            auto const frame = video.frame();
            if (auto runs = alpha_runs(video)) {
                // A mask that does not fit leaves the picture partly drawn.
                if constexpr (sizeof(Pixel) == 2)
                    (void)m_alpha.blend(frame, target, *runs, video.width(), video.height(), static_cast<std::size_t>(width));
                else
                    (void)quelvara_codecs::alpha::blend_x888(frame, target, *runs, video.width(), video.height(), static_cast<std::size_t>(width));
                return;
            }
            std::uint64_t const rows = std::min(fh, height - row);
            std::uint64_t const columns = std::min(fw, width);
            for (std::uint64_t y = 0; y < rows; ++y) {
                std::uint64_t const from = y * fw;
                std::uint64_t const to = y * width;
                // Checked for each line, so a buffer shorter than its stated size ends the copy
                // early instead of overrunning.
                if (from + columns > frame.size() || to + columns > target.size())
                    break;
                std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), columns, target.begin() + static_cast<std::ptrdiff_t>(to));
            }
        },
        m_film);
    return static_cast<std::uint32_t>(m_last_frame);
}

} // namespace quelvara3_engine::dialog

// Game 2's looping dialogue films over the codecs' HNM6 player and alpha
// blend: opening, stepping with the rewind, drawing, coverage and edges.
#include "quelvara2_engine/film/hnm_stream.h"

#include "quelvara_base/log.h"
#include "quelvara_base/try.h"

#include <algorithm>
#include <tuple>

namespace quelvara2_engine::film {

namespace {

// Plays a dialogue film as an endless loop: opening decodes up to the first shown frame, a step
// decodes one more, and the step after the last frame starts a fresh decoder on the same bytes.
// Drawing and coverage both read the alpha runs of the decoder's current frame and treat a film
// without them as opaque. The border test walks the film with a decoder of its own, so the playing
// position stays where it was.
constexpr std::string_view kHnmStreamLog = "quelvara2_engine::hnm_stream";
constexpr std::uint32_t kEdgeWidth = 640;
constexpr std::uint32_t kEdgeHeight = 480;
// More covered pixels than this in a border column: the figure touches it.
constexpr std::size_t kEdgeRows = 24;

std::expected<StreamVideo, DecodeError> open_video(FilmBytes const& bytes, std::vector<std::uint16_t> buffers)
{
    return StreamVideo::open(std::make_unique<quelvara_codecs::hnm::HnmShared>(bytes), std::move(buffers), false);
}

// Whether a video has shown its last frame: the decoder's count reached.
bool count_reached(StreamVideo const& video)
{
    // With a count of 0 the comparison alone would always hold; such a film ends only when the
    // decoder returns no frame.
    return video.frame_count() != 0 && video.frames_decoded() >= video.frame_count();
}

} // namespace

// ---- Opening and stepping ----

HnmStream::HnmStream(StreamVideo video, std::string name, FilmBytes bytes)
    : m_video(std::move(video))
    , m_name(std::move(name))
    , m_alpha(quelvara_codecs::alpha::AlphaTables::create(false))
    , m_bytes(std::move(bytes))
{
}

std::expected<HnmStream, DecodeError> HnmStream::open(std::string name, FilmBytes bytes)
{
    if (!bytes)
        return std::unexpected(DecodeError(quelvara_codecs::DecodeErrorKind::Truncated));
    QUELVARA_TRY_ASSIGN(video, open_video(bytes, {}));
    HnmStream stream(std::move(video), std::move(name), std::move(bytes));
    // The first step decodes frame 0, which is not shown; the second brings up frame 1, so a new
    // stream can be drawn at once.
    QUELVARA_TRY(stream.next_frame());
    QUELVARA_TRY(stream.next_frame());
    if (!hnm_stream::alpha_runs(stream.m_video))
        quelvara_base::log::info(kHnmStreamLog, "{}: no AL mask, drawn opaque", stream.m_name);
    return stream;
}

std::expected<void, DecodeError> HnmStream::decode_one()
{
    QUELVARA_TRY_ASSIGN(frame, m_video.next_frame());
    // The flag rises with the last frame, not after it: in a film of 10 the tenth decode sets it,
    // that frame stays current, and the next step rewinds.
    if (!frame || count_reached(m_video))
        m_ended = true;
    return {};
}

std::expected<void, DecodeError> HnmStream::next_frame()
{
    if (!m_ended) {
        QUELVARA_TRY(decode_one());
        m_frame += 1;
        return {};
    }
    // The rewind reuses the decoder's planes: looping allocates no picture.
    std::vector<std::uint16_t> buffers = std::move(m_video).into_buffers();
    QUELVARA_TRY_ASSIGN(video, open_video(m_bytes, std::move(buffers)));
    m_video = std::move(video);
    QUELVARA_TRY(decode_one());
    // `decode_one` only sets the flag, so it is cleared here, between the two decodes. Cleared
    // after them, a two-frame film would lose its end, which the second decode already reaches.
    m_ended = false;
    QUELVARA_TRY(decode_one());
    m_frame = 1;
    return {};
}

// ---- Drawing ----

void HnmStream::draw(std::span<std::uint16_t> target, std::size_t stride, std::size_t rows)
{
    auto const frame = m_video.frame();
    std::uint32_t const w = m_video.width();
    std::uint32_t const h = m_video.height();
    if (auto runs = hnm_stream::alpha_runs(m_video)) {
        if (auto blended = m_alpha.blend(frame, target, *runs, w, h, stride); !blended)
            quelvara_base::log::warn(kHnmStreamLog, "{}: {}", m_name, blended.error().message());
        return;
    }
    if (stride == 0)
        return;
    // Source rows lie `w` apart and target rows `stride` apart; a frame 640 wide with a stride of
    // 512 loses its right 128 columns.
    std::size_t const n_rows = std::min({ static_cast<std::size_t>(h), rows, target.size() / stride });
    std::size_t const n_cols = std::min<std::size_t>(w, stride);
    for (std::size_t y = 0; y < n_rows; ++y) {
        std::size_t const from = y * w;
        if (from + n_cols > frame.size())
            break;
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), n_cols, target.begin() + static_cast<std::ptrdiff_t>(y * stride));
    }
}

std::optional<std::pair<bool, bool>> HnmStream::edges()
{
    if (!m_edges)
        m_edges = hnm_stream::video_edges(m_bytes);
    return *m_edges;
}

// ---- Masks ----

namespace hnm_stream {

std::optional<std::span<const std::uint8_t>> alpha_runs(StreamVideo& video)
{
    auto mask = video.alpha_mask();
    // A mask of exactly the offset's size gives an empty run list, which covers nothing, while no
    // mask covers everything.
    if (!mask || mask->size() < kAlphaRunsOffset)
        return std::nullopt;
    return mask->subspan(kAlphaRunsOffset);
}

void coverage(StreamVideo& video, std::span<std::uint8_t> mask, std::size_t stride)
{
    std::fill(mask.begin(), mask.end(), 0);
    std::uint64_t const width = video.width();
    if (width == 0 || width > stride)
        return;
    std::uint64_t const rows = std::min<std::uint64_t>(video.height(), mask.size() / stride);
    std::uint64_t const limit = rows * width;
    // Turns a frame position into a mask position: with width 4 and stride 6, pixel 9 is row 2,
    // column 1, so index 13.
    auto mark = [&](std::uint64_t p) { mask[static_cast<std::size_t>((p / width) * stride + p % width)] = 1; };
    auto runs = alpha_runs(video);
    if (!runs) {
        for (std::uint64_t p = 0; p < limit; ++p)
            mark(p);
        return;
    }
    std::uint64_t const total = width * video.height();
    std::uint64_t p = 0;
    for (std::size_t q = 0; q + 1 < runs->size() && p < total; q += 2) {
        // Runs are byte pairs, length less one and then alpha: 3, 0, 1, 255 skips pixels 0 to 3
        // and marks 4 and 5.
        std::uint64_t const count = std::uint64_t((*runs)[q]) + 1;
        if ((*runs)[q + 1] != 0)
            for (std::uint64_t k = p; k < std::min(p + count, limit); ++k)
                mark(k);
        p += count;
    }
}

namespace {

// The covered pixels of the first and the last column of a 640x480 frame.
std::pair<std::size_t, std::size_t> border_counts(StreamVideo& video, std::vector<std::uint8_t>& mask)
{
    coverage(video, mask, kEdgeWidth);
    std::size_t left = 0, right = 0;
    for (std::size_t y = 0; y < kEdgeHeight; ++y) {
        left += mask[y * kEdgeWidth] != 0;
        right += mask[y * kEdgeWidth + kEdgeWidth - 1] != 0;
    }
    return { left, right };
}

} // namespace

std::optional<std::pair<bool, bool>> video_edges(FilmBytes const& bytes)
{
    if (!bytes)
        return std::nullopt;
    auto video = open_video(bytes, {});
    if (!video || video->width() != kEdgeWidth || video->height() != kEdgeHeight)
        return std::nullopt;
    std::vector<std::uint8_t> mask(std::size_t(kEdgeWidth) * kEdgeHeight);
    std::size_t left = 0, right = 0;
    if (video->frame_count() <= 1) {
        auto frame = video->next_frame();
        if (!frame)
            return std::nullopt;
        if (!*frame)
            return std::pair { false, false };
        std::tie(left, right) = border_counts(*video, mask);
    } else {
        // Frame 0 is decoded and never shown; the film's count bounds the walk.
        while (true) {
            auto frame = video->next_frame();
            if (!frame)
                return std::nullopt;
            if (!*frame)
                break;
            std::uint32_t const decoded = video->frames_decoded();
            // The count includes the frame just decoded, so 2 is the first shown one; a film of 10
            // is measured at counts 2 to 10.
            if (decoded >= 2 && decoded <= video->frame_count()) {
                auto [l, r] = border_counts(*video, mask);
                // Each side keeps its own maximum, so the two may come from different frames.
                left = std::max(left, l);
                right = std::max(right, r);
            }
        }
    }
    // 24 covered rows are not yet a touch; 25 are.
    return std::pair { left > kEdgeRows, right > kEdgeRows };
}

} // namespace hnm_stream

} // namespace quelvara2_engine::film

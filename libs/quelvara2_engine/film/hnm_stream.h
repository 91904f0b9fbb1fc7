// Game 2's dialogue films: short HNM6 films of a speaking character that loop
// behind a dialogue line and are blended over the view through the run-length
// alpha mask ("AL" chunk) of each frame; also what the HD dialogue picture
// needs of them (the pixels a frame covers, whether the figure touches the
// left or right border).
#pragma once

#include "quelvara_codecs/alpha.h"
#include "quelvara_codecs/decode_error.h"
#include "quelvara_codecs/hnm.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelvara2_engine::film {

using quelvara_codecs::DecodeError;
using FilmBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using StreamVideo = quelvara_codecs::hnm::HnmVideo<std::uint16_t>;

// Bytes of a game-2 "AL" payload before its (count, value) run pairs.
inline constexpr std::size_t kAlphaRunsOffset = 16;

// A looping dialogue film.
class HnmStream {
public:
    // Opens the film and steps it twice: the first frame shown is frame 1.
    static std::expected<HnmStream, DecodeError> open(std::string name, FilmBytes bytes);

    // One frame on; after the last frame the film starts again at frame 1.
    std::expected<void, DecodeError> next_frame();
    // Draws the current frame at the target's top-left, through its alpha
    // mask when it has one, else opaquely.
    void draw(std::span<std::uint16_t> target, std::size_t stride, std::size_t rows);
    // Whether the figure reaches the left and the right border, computed
    // once over the whole film; none for a film that is not 640x480.
    std::optional<std::pair<bool, bool>> edges();

    std::string const& name() const { return m_name; }
    // The frame on show; -1 before the first.
    std::int32_t frame() const { return m_frame; }
    bool ended() const { return m_ended; }
    StreamVideo& video() { return m_video; }
    StreamVideo const& video() const { return m_video; }

private:
    HnmStream(StreamVideo video, std::string name, FilmBytes bytes);
    // Decodes one frame; sets `m_ended` at the end of the file or the count.
    std::expected<void, DecodeError> decode_one();

    StreamVideo m_video;
    std::string m_name;
    quelvara_codecs::alpha::AlphaTables m_alpha;
    FilmBytes m_bytes;
    std::int32_t m_frame = -1;
    std::optional<std::optional<std::pair<bool, bool>>> m_edges;
    bool m_ended = false;
};

namespace hnm_stream {

// The run pairs of the current frame's alpha mask; none when the frame has
// no "AL" chunk or its range is not within the film's bytes.
std::optional<std::span<const std::uint8_t>> alpha_runs(StreamVideo& video);

// Marks with 1 the pixels of a mask (rows `stride` bytes apart) that the
// current frame covers; everything else becomes 0.
void coverage(StreamVideo& video, std::span<std::uint8_t> mask, std::size_t stride);

// Whether the figure of a 640x480 film covers more than 24 pixels of its
// first (left) or last (right) column in some shown frame; none when the
// film cannot be opened or decoded or is not 640x480.
std::optional<std::pair<bool, bool>> video_edges(FilmBytes const& bytes);

} // namespace hnm_stream

} // namespace quelvara2_engine::film

// Bink films (revisions f to i) held whole in memory: the header, the frame
// index, and the frames in order with the samples of the enabled audio tracks.
// Used by the 2004 edition of game 4 and by game 5 for films, talking heads
// and map clips.
#pragma once

#include "quelvara3_data/bink/audio.h"
#include "quelvara3_data/bink/blocks.h"
#include "quelvara3_data/bink/error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelvara3_data::bink {

// Largest picture we accept, in padded luma pixels. The reader allocates
// two pictures and nine bundle buffers of this order up front; the games'
// films are at most 1024 × 768.
inline constexpr std::uint64_t kMaxPlanePixels = std::uint64_t(1) << 22;

// The little-endian u32 at `offset`; CutShort when it does not fit.
std::expected<std::uint32_t, Error> u32_at(std::span<const std::uint8_t> bytes, std::size_t offset);

// One decoded frame, borrowed from the reader until its next call.
struct Frame {
    std::span<const std::uint8_t> y;
    std::span<const std::uint8_t> u;
    std::span<const std::uint8_t> v;
    std::span<const std::uint8_t> alpha; // empty when the film has no alpha plane
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t luma_stride = 0;         // 8 × ⌈width / 8⌉
    std::size_t chroma_stride = 0;       // 8 × ⌈width / 16⌉
    std::uint32_t number = 0;
    bool key = false;

    // Convert into width × height pixels (rows of width); `out` must hold that many.
    void to_argb8888(std::span<std::uint32_t> out) const;
    void to_xrgb8888(std::span<std::uint32_t> out) const;
    void to_rgb565(std::span<std::uint16_t> out) const;
};

// A frame index entry.
struct FrameEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool key = false;
};

// A track's entry of the header: the values AudioTrack takes.
struct TrackInfo {
    std::uint16_t rate = 0;
    std::uint16_t flags = 0;
};

// An enabled track: its decoder and the samples decoded so far.
struct AudioSlot {
    AudioTrack track;
    std::vector<std::int16_t> samples;
};

class BinkVideo {
public:
    static std::expected<BinkVideo, Error> open(std::shared_ptr<const std::vector<std::uint8_t>> data);

    // The next frame, or none at the end of the film. An error ends the film;
    // failed_frame() then says which frame failed.
    std::optional<std::expected<Frame, Error>> next_frame();
    // Back to frame 0 with blank pictures and fresh decoders for the enabled tracks.
    void rewind();
    // Goes on at frame n when the index marks it a key frame; false, and
    // nothing changes, otherwise.
    bool seek_key(std::uint32_t n);

    // Enables audio track t (a new decoder from its header entry, empty queue).
    void enable_audio(std::size_t t);
    // The slot of track t, or null when the track is not enabled.
    AudioSlot* audio(std::size_t t) { return m_audio[t] ? &*m_audio[t] : nullptr; }

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t fps_num() const { return m_fps_num; }
    std::uint32_t fps_den() const { return m_fps_den; }
    std::uint32_t flags() const { return m_flags; }
    bool has_alpha() const { return (m_flags & kAlphaFlag) != 0; }
    std::uint32_t revision() const { return m_revision; }
    std::size_t track_count() const { return m_tracks.size(); }
    std::span<const TrackInfo> tracks() const { return m_tracks; }
    std::span<const FrameEntry> index() const { return m_index; }
    std::size_t frame_count() const { return m_index.size(); }
    std::uint32_t next() const { return m_next; }
    std::uint32_t failed_frame() const { return m_failed_frame; }

    static constexpr std::uint32_t kAlphaFlag = 0x100000;

private:
    BinkVideo() = default;
    std::expected<Frame, Error> decode_frame(std::uint32_t n);

    std::shared_ptr<const std::vector<std::uint8_t>> m_data;
    std::unique_ptr<VideoTrack> m_video;
    std::vector<TrackInfo> m_tracks;
    std::vector<std::optional<AudioSlot>> m_audio;
    std::vector<FrameEntry> m_index;
    std::uint32_t m_width = 0, m_height = 0;
    std::uint32_t m_fps_num = 0, m_fps_den = 0;
    std::uint32_t m_flags = 0;
    std::uint32_t m_revision = 0;
    std::uint32_t m_next = 0;
    std::uint32_t m_failed_frame = 0;
};

} // namespace quelvara3_data::bink

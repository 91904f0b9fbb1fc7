// HNM6 film player: walks the superchunks of a film, panorama or cube-face
// file, decodes its pictures and sound chunks and keeps the frame clock.
// Games 1 to 3 play their films, panoramas and cube faces with it.
#pragma once

#include "quelvara_codecs/apc.h"
#include "quelvara_codecs/decode_error.h"
#include "quelvara_codecs/hnm6.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara_codecs::hnm {

// Tags as 16-bit values, first letter in the high byte.
constexpr std::uint16_t tag_of(char a, char b) { return std::uint16_t(std::uint8_t(a) << 8 | std::uint8_t(b)); }

inline constexpr std::size_t kFileHeaderSize = 64;
// Frame time of a film without sound, in milliseconds.
inline constexpr std::uint32_t kDefaultFramePeriod = 66;

// ---- Byte stores ---------------------------------------------------------------

// Where a film's bytes come from. `bytes` gives start..end, or none when end
// lies beyond the file or start beyond end; the view stays valid until the
// next call on the store.
class HnmBytes {
public:
    virtual ~HnmBytes() = default;
    virtual std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) = 0;
    // The file's length in bytes.
    virtual std::uint64_t size() const = 0;
};

// A byte range that the caller holds; it must outlive the video.
class HnmRange final : public HnmBytes {
public:
    explicit HnmRange(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) override;
    std::uint64_t size() const override { return m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
};

// A shared immutable buffer.
class HnmShared final : public HnmBytes {
public:
    explicit HnmShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) override;
    std::uint64_t size() const override { return m_bytes ? m_bytes->size() : 0; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

// Owned bytes: the store of game 1's films.
class HnmOwned final : public HnmBytes {
public:
    explicit HnmOwned(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) override;
    std::uint64_t size() const override { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads ranges of a file for `HnmParts`.
class HnmReader {
public:
    virtual ~HnmReader() = default;
    virtual std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count) = 0;
};

// The streamed form: a window over the file that keeps everything from the
// start of the previous request on and fetches at least `read_ahead` bytes
// on a miss.
class HnmParts final : public HnmBytes {
public:
    HnmParts(std::unique_ptr<HnmReader> reader, std::uint64_t file_size, std::uint64_t read_ahead)
        : m_reader(std::move(reader))
        , m_file_size(file_size)
        , m_read_ahead(read_ahead)
    {
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) override;
    std::uint64_t size() const override { return m_file_size; }

    std::uint64_t window_start() const { return m_window_start; }
    std::uint64_t window_size() const { return m_window.size(); }

private:
    std::unique_ptr<HnmReader> m_reader;
    std::vector<std::uint8_t> m_window; // file bytes window start … window start + its length
    std::uint64_t m_file_size = 0;
    std::uint64_t m_window_start = 0;
    std::uint64_t m_last_start = 0; // start of the last range asked for
    std::uint64_t m_read_ahead = 0;
};

// The forms a film-file opener delivers.
class HnmData final : public HnmBytes {
public:
    explicit HnmData(std::vector<std::uint8_t> bytes)
        : m_form(HnmOwned(std::move(bytes)))
    {
    }
    explicit HnmData(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : m_form(HnmShared(std::move(bytes)))
    {
    }
    explicit HnmData(HnmParts parts)
        : m_form(std::move(parts))
    {
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t start, std::uint64_t end) override;
    std::uint64_t size() const override;

private:
    std::variant<HnmOwned, HnmShared, HnmParts> m_form;
};

// ---- Sound track ---------------------------------------------------------------

// The sound of a film. Direct mode decodes every sound chunk as it comes;
// queued mode (game 3's cinematics) queues the chunks and decodes one video
// frame's share per frame, 32 frames ahead of the picture.
class AudioTrack {
public:
    static AudioTrack direct(std::uint32_t rate, std::uint16_t channels);
    static AudioTrack queued(std::uint32_t rate, std::uint16_t channels);

    // Feeds one sound chunk ("AA", "BB" or "SD"); gives a sample count per
    // channel for the film's frame clock.
    std::expected<std::uint64_t, DecodeError> decode(std::uint16_t tag, std::span<const std::uint8_t> payload);
    // Queued mode: decodes one frame's share; (served, samples per channel added).
    std::pair<bool, std::uint64_t> movie_frame();

    std::uint32_t rate() const { return m_rate; }
    std::uint16_t channels() const { return m_channels; }
    bool is_queued() const { return m_queued; }
    std::uint64_t samples_per_frame() const { return m_samples_per_frame; }

    // Decoded samples, interleaved; the film's owner takes them.
    std::vector<std::int16_t> samples;

private:
    bool m_queued = false;
    std::vector<std::uint8_t> m_queue;   // undecoded sample data (queued mode)
    std::size_t m_queue_front = 0;       // bytes already taken from the front of the queue
    std::uint64_t m_samples_left = 0;    // per channel, from the film's APC header
    std::uint64_t m_samples_per_frame = 0;
    std::uint64_t m_frames_served = 0;
    apc::ApcDecoder m_decoder;           // stereo flag 2 until an APC header is read
    std::uint32_t m_rate = 0;
    std::uint16_t m_channels = 1;
};

// ---- Film player ---------------------------------------------------------------

// A single decoded picture.
struct Picture {
    std::vector<std::uint16_t> pixels; // RGB565, width × height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::expected<Picture, DecodeError> decode_first_frame(std::span<const std::uint8_t> bytes);

// Memory a caller keeps from one panorama decode to the next: the pixels of
// a picture it no longer needs and the decoder's frame buffer.
struct PanoramaMemory {
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> frame_buffer;
};
std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes, PanoramaMemory& memory);

// The film player, for RGB565 (`std::uint16_t`) or XRGB (`std::uint32_t`)
// pixels.
template<class Pixel>
class HnmVideo {
public:
    using Frame = std::span<const Pixel>;

    // Opens a film over a store and takes the pixel buffer (possibly empty).
    // With `sound_from_chunks` the sound format comes from the first APC
    // chunk (queued mode), else from header byte 6 (direct mode).
    static std::expected<HnmVideo, DecodeError> open(std::unique_ptr<HnmBytes> store, std::vector<Pixel> buffer, bool sound_from_chunks);
    // Game 1's films: owned bytes, the buffer the previous film gave back.
    static std::expected<HnmVideo, DecodeError> with_buffers(std::vector<std::uint8_t> bytes, std::vector<Pixel> buffer)
        requires(sizeof(Pixel) == 2);

    // The next frame (valid until the next call), none at the end, or the
    // error that ended the film; after an error every call gives the end.
    std::expected<std::optional<Frame>, DecodeError> next_frame();

    // Ends the video and gives back the pixel buffer for the next film: the
    // caller's buffer for a warp, else the planes with the last two frames.
    std::vector<Pixel> into_buffers() &&;

    Frame frame() const { return m_decoder.current_frame(); }
    std::span<Pixel> frame_mut() { return m_decoder.current_frame_mut(); }
    // The previous frame of a film; empty for a warp.
    std::span<Pixel> previous_frame_mut() { return m_decoder.previous_frame_mut(); }

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t frame_count() const { return m_frame_count; }
    std::uint32_t frames_decoded() const { return m_frames_decoded; }
    bool is_warp() const { return m_warp; }
    bool is_done() const { return m_done; }

    // Frame timing: the next frame is due when the milliseconds since the
    // start reach frame_clock() / clock_divisor().
    std::uint64_t frame_clock() const { return m_clock; }
    std::uint64_t clock_divisor() const { return m_divisor; }
    std::uint64_t next_due_ms() const { return m_clock / m_divisor; }
    std::uint64_t samples_per_frame() const { return m_samples_per_frame; }
    // The time of a frame without sound; 66 ms unless the caller sets it.
    std::uint32_t frame_period() const { return m_period; }
    void set_frame_period(std::uint32_t milliseconds) { m_period = milliseconds; }

    // The pixel storage: current and (for a film) previous picture in one
    // vector, at these offsets.
    std::vector<Pixel> const& planes() const { return m_decoder.planes(); }
    std::vector<Pixel>& planes_mut() { return m_decoder.planes_mut(); }
    std::size_t current_offset() const { return m_decoder.current_offset(); }
    std::size_t previous_offset() const { return m_decoder.previous_offset(); }
    bool keeps_previous() const { return m_decoder.keeps_previous(); }

    // File offsets (payload start, end) of the last superchunk's "AL" chunk.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> alpha_range() const { return m_alpha; }
    // The bytes of that mask, read through the store.
    std::optional<std::span<const std::uint8_t>> alpha_mask();

    std::optional<AudioTrack>& sound_track() { return m_track; }
    HnmBytes& store() { return *m_store; }

private:
    HnmVideo(std::unique_ptr<HnmBytes> store, hnm6::Hnm6Decoder<Pixel> decoder)
        : m_store(std::move(store))
        , m_decoder(std::move(decoder))
    {
    }

    friend std::expected<Picture, DecodeError> decode_first_frame(std::span<const std::uint8_t> bytes);
    friend std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes, PanoramaMemory& memory);

    // open, with the planes a warp decodes into and the decoder's frame
    // buffer taken from memory kept elsewhere.
    static std::expected<HnmVideo, DecodeError> open_kept(std::unique_ptr<HnmBytes> store, std::vector<Pixel> buffer,
        bool sound_from_chunks, std::vector<Pixel> warp_planes, std::vector<std::uint8_t> frame_buffer);

    std::expected<bool, DecodeError> step(bool limit_frames);
    // Steps up to the first frame that holds a picture; a film without one
    // is refused.
    std::expected<void, DecodeError> step_to_first_picture();

    std::unique_ptr<HnmBytes> m_store;
    hnm6::Hnm6Decoder<Pixel> m_decoder;
    std::vector<Pixel> m_spare;  // a warp's untouched caller buffer
    std::optional<AudioTrack> m_track;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_alpha;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_frame_count = 0;   // 0 sets no limit
    std::uint32_t m_frames_decoded = 0;
    std::uint64_t m_position = kFileHeaderSize; // file offset of the next superchunk
    std::uint64_t m_clock = 0;
    std::uint64_t m_divisor = 1;
    std::uint64_t m_samples_per_frame = 0; // 0 = not known yet
    std::uint32_t m_period = kDefaultFramePeriod;
    bool m_warp = false;
    bool m_done = false;
    bool m_last_had_video = false;
};

extern template class HnmVideo<std::uint16_t>;
extern template class HnmVideo<std::uint32_t>;

// ---- One-shot helpers ----------------------------------------------------------

// The tag of the first "IW" or "IX" chunk of the first superchunk.
std::optional<std::uint16_t> first_video_chunk(std::span<const std::uint8_t> file_start);

struct SoundFormat {
    std::uint32_t rate = 0;
    std::uint16_t channels = 1;
};
// The format of the first APC chunk of the first superchunk ("AA", else "BB").
std::optional<SoundFormat> first_sound_format(std::span<const std::uint8_t> file_start);

// The first frame that holds a picture, as RGB565.
std::expected<Picture, DecodeError> decode_first_frame(std::span<const std::uint8_t> bytes);
// A place's panorama: the first picture of its file.
std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes);
// The same picture decoded in `memory`: its pixels are the decoder's planes
// (made from `memory.pixels`, no copy), and the frame buffer goes back to
// `memory` for the next decode, also when a frame of the file is refused.
std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes, PanoramaMemory& memory);

} // namespace quelvara_codecs::hnm

namespace quelvara_codecs {
using hnm::decode_first_frame;
using hnm::decode_panorama;
} // namespace quelvara_codecs

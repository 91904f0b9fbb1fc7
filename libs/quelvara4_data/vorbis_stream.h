// Ogg Vorbis decoding of a whole file in memory into interleaved 16-bit samples, moving into chained streams by itself.
//
// Used by the 2004 edition of game 4 (music, film sound, voices, effects),
// game 5's music and game 4's 3D edition.
#pragma once

#include "quelvara4_data/ogg.h"
#include "quelvara4_data/vorbis_error.h"
#include "quelvara4_data/vorbis_synthesis.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelvara4_data::vorbis {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Overlap state and block bookkeeping of one link.
struct Dsp {
    std::vector<std::vector<float>> pcm; // per channel, long block size values
    std::size_t previous_flag = 0;       // block flag of the block before the last
    std::size_t current_flag = 0;        // block flag of the last block
    std::size_t centre = 0;              // 0 or long/2: where the next block's second half goes
    std::int64_t ready_end = 0;          // end of the finished samples in pcm
    std::int64_t ready_start = -1;       // first finished sample not yet returned; -1 before the first block
    std::int64_t granule_position = -1;  // position of the last finished sample; -1 unknown
    std::int64_t last_packet_number = -1;
    std::int64_t sample_count = -1;      // samples since the first block; -1 not counting
};

// One logical stream of the file.
struct Link {
    std::unique_ptr<Setup> setup;
    Dsp dsp;
    Assembler assembler;
    std::uint32_t serial = 0;
};

class VorbisStream {
public:
    // Takes the file's bytes and opens its first link.
    static std::expected<VorbisStream, Error> create(std::vector<std::uint8_t> bytes);
    static std::expected<VorbisStream, Error> create(SharedBytes bytes);

    // A stream over shared bytes with no link yet; call `open_link(true)`.
    explicit VorbisStream(SharedBytes bytes);

    // Reads the headers of the logical stream whose first page is the next
    // page from the current position and makes it the current link.
    std::expected<void, Error> open_link(bool first_link);

    // Appends at most `max_frames` frames (channels() values each) and
    // returns their count; 0 only when max_frames is 0, no link is open or
    // the stream has ended.
    std::size_t read(std::vector<std::int16_t>& out, std::size_t max_frames);

    std::size_t channels() const { return m_channels; }
    std::uint32_t rate() const { return m_rate; }
    bool ended() const { return m_ended; }

private:
    void apply_block(DecodedBlock const& block);

    SharedBytes m_data;
    std::size_t m_position = 0;
    std::deque<PacketData> m_queue;
    std::optional<Link> m_link;
    std::size_t m_channels = 0;
    std::uint32_t m_rate = 0;
    bool m_ended = false;
    DecodedBlock m_block; // reused between packets
};

struct DecodedSound {
    std::vector<std::int16_t> samples; // interleaved
    std::size_t channels = 0;
    std::uint32_t rate = 0;
};

// x * 32768 rounded to the nearest integer, ties to even, limited to 16
// bits; NaN gives 0. Adding and removing 1.5 * 2^23 rounds a float of
// magnitude below 2^22 to an integer in the current (nearest-even) mode.
inline std::int16_t to_sample(float x)
{
    float s = x * 32768.0f;
    if (!(s == s))
        return 0;
    if (s >= 32767.0f)
        return 32767;
    if (s <= -32768.0f)
        return -32768;
    constexpr float kRounder = 12582912.0f;
    float r = (s + kRounder) - kRounder;
    return std::int16_t(r);
}

// The same value as to_sample without a branch, so that a run of samples
// converts in vector lanes: rounding first is harmless, since every value
// that would round past the limits is at or beyond them already, and the
// infinities stay infinite through the rounding.
inline std::int16_t to_sample_lanes(float x)
{
    float s = x * 32768.0f;
    constexpr float kRounder = 12582912.0f;
    float r = (s + kRounder) - kRounder;
    r = r < -32768.0f ? -32768.0f : r;
    r = r > 32767.0f ? 32767.0f : r;
    return s == s ? std::int16_t(r) : std::int16_t(0);
}

// The most samples (all channels counted) that `decode` holds: 32 MiB of
// them, over three minutes of 44.1 kHz stereo. A whole-file decode is for
// sounds; longer audio is read as a stream, whose memory does not grow with
// its length (a small file of one-byte packets can stand for hours).
inline constexpr std::size_t kMaxDecodedSamples = std::size_t(1) << 24;

// Decodes a whole file; Error::TooLong when it holds more than
// kMaxDecodedSamples samples.
std::expected<DecodedSound, Error> decode(std::span<const std::uint8_t> bytes);

// Reads a set-up header packet (exposed for tests of hostile headers).
std::expected<void, Error> read_setup_header(std::span<const std::uint8_t> packet, Setup& setup);

} // namespace quelvara4_data::vorbis

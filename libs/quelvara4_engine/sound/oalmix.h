// The 3D edition's own sound mixer, in the manner of a small OpenAL: sources
// play queues of 16-bit buffers resampled to 44,100 Hz with 14-bit
// fixed-point positions and linear interpolation, with gains that glide to
// their targets. Its float steps round toward zero in single precision, as
// the game's processor set-up did.
#pragma once

#include "quelvara_base/cpu_features.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelvara4_engine::oalmix {

using BufferId = std::uint32_t;
using SourceId = std::uint32_t;

// The output rate every source is resampled to.
inline constexpr std::uint32_t kOutputRate = 44100;
// 1.0 in a source's fixed-point position.
inline constexpr std::int64_t kFractionOne = 16384;
// The largest rate step: four output frames' worth of input a frame.
inline constexpr std::int64_t kMaxStep = 0x10000;
// The smallest rate step, whatever the buffer's rate.
inline constexpr std::int64_t kMinStep = 16;
// Samples copied from the next queued buffer behind a buffer's end.
inline constexpr std::size_t kTailSamples = 16;

enum class SourceState : std::uint8_t {
    Initial = 0,
    Playing = 1,
    Stopped = 2,
};

// One source; the sound channels reach its fields directly.
struct Source {
    SourceId id = 0;
    std::vector<BufferId> queue;   // buffers to play in order
    std::size_t queue_index = 0;   // the current one
    std::uint64_t position = 0;    // whole frames into the current buffer
    std::uint32_t fraction = 0;    // 14 bits, 16384 = one frame
    float gain_left = 0.0f;        // current gains
    float gain_right = 0.0f;
    float target_gain = 1.0f;      // where both gains glide
    SourceState state = SourceState::Initial;

    // Plays the queue from its first buffer.
    void start()
    {
        state = SourceState::Playing;
        queue_index = 0;
        position = 0;
        fraction = 0;
    }
};

// Samples of one buffer, shared with whoever decoded them.
struct Buffer {
    std::shared_ptr<const std::vector<std::int16_t>> samples; // interleaved
    std::uint64_t frames = 0;                                 // samples / channels
    std::uint16_t channels = 1;                               // 1 or 2
    std::uint32_t rate = 0;                                   // Hz
    std::int16_t tail[kTailSamples] = {};                     // the next buffer's first samples
};

enum class Error : std::uint8_t {
    TooManyChannels, // a buffer of more than two channels
};

std::string_view message(Error error);

// The rate step of a buffer: floor(rate / 44,100 × 16384), between 16 and
// 65,536.
std::int64_t rate_step(std::uint32_t rate);

// The f32 gain that a mono buffer's target is multiplied by.
inline constexpr float kMonoGain = 0.70711f;

// A sample as the mixer weighs it: the f32 of v plus 1e-26 rounded toward
// zero (a negative value moves one f32 step toward zero, 0 becomes 1e-26).
float sample_value(std::int16_t v);

// The frames a mixer mixes in one pass with the storage it was made with.
inline constexpr std::size_t kPassFrames = 4096;

class Mixer {
public:
    // Holds the storage of a pass of kPassFrames frames from the start, on
    // the thread that makes the mixer, so that the audio thread's mixing
    // never asks for memory.
    Mixer();

    // Stores the samples under the id, replacing any buffer of that id.
    // Channels below 1 count as 1; more than 2 are refused (nothing stored).
    std::expected<void, Error> buffer_data(BufferId id, std::shared_ptr<const std::vector<std::int16_t>> samples, std::uint16_t channels,
        std::uint32_t rate);
    void delete_buffer(BufferId id);
    Buffer const* buffer(BufferId id) const;

    // Appends a new source (empty queue, gains 0, target 1.0, initial).
    Source& add_source(SourceId id);
    // The first source of the id; null when there is none.
    Source* source(SourceId id);
    Source const* source(SourceId id) const;
    // Removes every source of the id, keeping the others' order.
    void delete_source(SourceId id);
    std::size_t source_count() const { return m_sources.size(); }

    // Writes output.size() / 2 stereo frames over `output`, for the audio
    // thread: allocates nothing and frees nothing. More frames than a pass
    // holds are mixed as several calls of at most kPassFrames.
    void mix(std::span<std::int16_t> output);
    // Appends n stereo frames (2n samples) to `output` as one call, growing
    // the storage first where n is larger than a pass: not for the audio
    // thread.
    void mix(std::size_t frames, std::vector<std::int16_t>& output);

private:
    void mix_source(Source& source, std::size_t frames);
    void mix_pass(std::int16_t* output, std::size_t frames);

    std::vector<Source> m_sources;
    std::unordered_map<BufferId, Buffer> m_buffers;
    std::vector<float> m_accumulator; // stereo frames of the longest pass, sized before any mixing
};

namespace kernels {

// One run of resampled frames at fixed gains: for each of the `frames`
// stereo frames, accumulator[2i] += sample_value(samples[2i]) × left and
// accumulator[2i + 1] += sample_value(samples[2i + 1]) × right, the product
// and the sum each rounded toward zero.
void accumulate_plain(float* accumulator, std::int16_t const* samples, std::size_t frames, float left, float right);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELVARA_OALMIX_AVX2 1
using quelvara_base::has_avx2;
// The same floats with two frames side by side; where the gains keep every
// product at an f32 normal's magnitude, the products stay in f64.
[[gnu::target("avx2")]] void accumulate_avx2(float* accumulator, std::int16_t const* samples, std::size_t frames, float left, float right);
#endif

} // namespace kernels

} // namespace quelvara4_engine::oalmix

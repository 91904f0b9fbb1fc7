// The mixer's buffers, sources and the mixing of a block: fixed-point
// resampling with linear interpolation, gain glides and accumulation in f32
// rounded toward zero. A block is mixed in runs of frames that share their
// gains: resampled first, then weighed and added four frames at a time
// where AVX2 runs.
#include "quelvara4_engine/sound/oalmix.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/toward_zero.h"
#include "quelvara_base/toward_zero_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quelvara4_engine::oalmix {

namespace tz = quelvara_base::f32tz;

std::string_view message(Error error)
{
    switch (error) {
    case Error::TooManyChannels:
        return "a sound buffer has more than two channels";
    }
    return "unknown mixer error";
}

std::int64_t rate_step(std::uint32_t rate)
{
    // floor(rate / 44,100 × 16384) in integers: exact for every rate.
    std::int64_t const step = static_cast<std::int64_t>(rate) * kFractionOne / kOutputRate;
    return std::clamp(step, kMinStep, kMaxStep);
}

float sample_value(std::int16_t v)
{
    if (v > 0)
        return static_cast<float>(v);
    if (v == 0)
        return 1e-26f;
    // The exact sum lies strictly between the f32 of v and its neighbour
    // toward zero; truncation takes the neighbour.
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(static_cast<float>(v)) - 1u);
}

Mixer::Mixer() : m_accumulator(2 * kPassFrames, 0.0f) { }

std::expected<void, Error> Mixer::buffer_data(BufferId id, std::shared_ptr<const std::vector<std::int16_t>> samples,
    std::uint16_t channels, std::uint32_t rate)
{
    if (channels < 1)
        channels = 1;
    if (channels > 2)
        return std::unexpected(Error::TooManyChannels);
    if (!samples)
        samples = std::make_shared<const std::vector<std::int16_t>>();
    Buffer buffer;
    buffer.frames = samples->size() / channels;
    buffer.samples = std::move(samples);
    buffer.channels = channels;
    buffer.rate = rate;
    m_buffers.insert_or_assign(id, std::move(buffer));
    return {};
}

void Mixer::delete_buffer(BufferId id) { m_buffers.erase(id); }

Buffer const* Mixer::buffer(BufferId id) const
{
    auto found = m_buffers.find(id);
    return found == m_buffers.end() ? nullptr : &found->second;
}

Source& Mixer::add_source(SourceId id)
{
    Source source;
    source.id = id;
    return m_sources.emplace_back(std::move(source));
}

Source* Mixer::source(SourceId id)
{
    auto found = std::find_if(m_sources.begin(), m_sources.end(), [id](Source const& s) { return s.id == id; });
    return found == m_sources.end() ? nullptr : &*found;
}

Source const* Mixer::source(SourceId id) const
{
    auto found = std::find_if(m_sources.begin(), m_sources.end(), [id](Source const& s) { return s.id == id; });
    return found == m_sources.end() ? nullptr : &*found;
}

void Mixer::delete_source(SourceId id)
{
    std::erase_if(m_sources, [id](Source const& s) { return s.id == id; });
}

// ---------------------------------------------------------------------------
// Weighing and adding a run

namespace kernels {

void accumulate_plain(float* accumulator, std::int16_t const* samples, std::size_t frames, float left, float right)
{
    for (std::size_t i = 0; i < 2 * frames; i += 2) {
        accumulator[i] = tz::add(accumulator[i], tz::mul(sample_value(samples[i]), left));
        accumulator[i + 1] = tz::add(accumulator[i + 1], tz::mul(sample_value(samples[i + 1]), right));
    }
}

#ifdef QUELVARA_OALMIX_AVX2

namespace {

// sample_value on eight lanes: the f32 of v, one step toward zero when v is
// negative, 1e-26 when it is zero.
[[gnu::target("avx2")]] __m256 sample_values(__m256i v)
{
    __m256i const zero = _mm256_setzero_si256();
    __m256i const stepped = _mm256_add_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(v)), _mm256_cmpgt_epi32(zero, v));
    return _mm256_blendv_ps(_mm256_castsi256_ps(stepped), _mm256_set1_ps(1e-26f), _mm256_castsi256_ps(_mm256_cmpeq_epi32(v, zero)));
}

// Whether every product of a sample value with the gain is zero or of an
// f32 normal's magnitude, as lanes::mul_normal asks: sample values lie
// between 2^-87 (the 1e-26 of a zero) and 2^15.
bool normal_products(float gain)
{
    float const magnitude = std::fabs(gain);
    return magnitude == 0.0f || (magnitude >= 0x1p-39f && magnitude < 0x1p112f);
}

// Four samples of two frames weighed and added.
template <bool Normal>
[[gnu::target("avx2")]] void weigh_and_add(float* accumulator, __m128 values, __m128 gains)
{
    namespace lanes = quelvara_base::f32tz::lanes;
    __m128 const sums = Normal ? lanes::add(_mm_loadu_ps(accumulator), lanes::mul_normal(values, gains))
                               : lanes::add(_mm_loadu_ps(accumulator), lanes::mul(values, gains));
    _mm_storeu_ps(accumulator, sums);
}

template <bool Normal>
[[gnu::target("avx2")]] void accumulate_lanes(float* accumulator, std::int16_t const* samples, std::size_t frames, float left, float right)
{
    __m128 const gains = _mm_setr_ps(left, right, left, right);
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        __m256 const values = sample_values(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(samples + 2 * f))));
        weigh_and_add<Normal>(accumulator + 2 * f, _mm256_castps256_ps128(values), gains);
        weigh_and_add<Normal>(accumulator + 2 * f + 4, _mm256_extractf128_ps(values, 1), gains);
    }
    if (f + 2 <= frames) {
        __m256 const values = sample_values(_mm256_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(samples + 2 * f))));
        weigh_and_add<Normal>(accumulator + 2 * f, _mm256_castps256_ps128(values), gains);
        f += 2;
    }
    accumulate_plain(accumulator + 2 * f, samples + 2 * f, frames - f, left, right);
}

} // namespace

void accumulate_avx2(float* accumulator, std::int16_t const* samples, std::size_t frames, float left, float right)
{
    if (normal_products(left) && normal_products(right))
        accumulate_lanes<true>(accumulator, samples, frames, left, right);
    else
        accumulate_lanes<false>(accumulator, samples, frames, left, right);
}

#endif

} // namespace kernels

// ---------------------------------------------------------------------------
// Mixing

namespace {

// One buffer as a run of the mixer reads it: its samples, then the tail
// (what the next queued buffer begins with), then silence.
struct Reader {
    std::int16_t const* data;
    std::uint64_t count;
    std::uint64_t tail_count; // 8 × channels, at most the tail's size
    std::int16_t const* tail;

    std::int32_t at(std::uint64_t index) const
    {
        if (index < count)
            return data[index];
        std::uint64_t const past = index - count;
        return past < tail_count ? tail[past] : 0;
    }
};

// The interpolated sample between a and b at fraction f (0..16383).
std::int16_t interpolate(std::int32_t a, std::int32_t b, std::int32_t f)
{
    return static_cast<std::int16_t>((a * (kFractionOne - f) + b * f) >> 14);
}

// The step that takes a gain to its target in sixteen steps; a step too
// small to count puts the gain at the target at once.
float glide_step(float& gain, float target)
{
    float const step = tz::mul(tz::sub(target, gain), 0.0625f);
    if (std::fabs(step) < 0x1p-23f) {
        gain = target;
        return 0.0f;
    }
    return step;
}

// Frames resampled at a time before they are weighed and added.
constexpr std::size_t kRunFrames = 256;

// n frames from `fraction` on (in frames past `position`, 14 bits) into
// `run` as stereo pairs, a mono sample on both sides; gives the fraction
// after them. The reader's bounds are only asked when the run's last
// frame reaches past the buffer's samples.
template <std::uint64_t Channels, bool Inside>
std::int64_t resample_frames(Reader const& reader, std::uint64_t position, std::int64_t fraction, std::int64_t step, std::size_t n,
    std::int16_t* run)
{
    auto const at = [&reader](std::uint64_t index) -> std::int32_t { return Inside ? reader.data[index] : reader.at(index); };
    for (std::size_t r = 0; r < n; ++r) {
        std::uint64_t const i = Channels * (position + static_cast<std::uint64_t>(fraction >> 14));
        std::int32_t const f = static_cast<std::int32_t>(fraction & 0x3FFF);
        std::int16_t const left = interpolate(at(i), at(i + Channels), f);
        run[2 * r] = left;
        run[2 * r + 1] = Channels == 2 ? interpolate(at(i + 1), at(i + 1 + Channels), f) : left;
        fraction += step;
    }
    return fraction;
}

std::int64_t resample(Reader const& reader, std::uint64_t channels, std::uint64_t position, std::int64_t fraction, std::int64_t step,
    std::size_t n, std::int16_t* run)
{
    // The highest sample the run reads: the last frame's second one.
    std::int64_t const last = fraction + static_cast<std::int64_t>(n - 1) * step;
    bool const inside = channels * (position + static_cast<std::uint64_t>(last >> 14)) + 2 * channels - 1 < reader.count;
    if (channels == 1)
        return inside ? resample_frames<1, true>(reader, position, fraction, step, n, run)
                      : resample_frames<1, false>(reader, position, fraction, step, n, run);
    return inside ? resample_frames<2, true>(reader, position, fraction, step, n, run)
                  : resample_frames<2, false>(reader, position, fraction, step, n, run);
}

using Accumulate = void (*)(float*, std::int16_t const*, std::size_t, float, float);

Accumulate const kAccumulate =
#ifdef QUELVARA_OALMIX_AVX2
    kernels::has_avx2() ? kernels::accumulate_avx2 :
#endif
                        kernels::accumulate_plain;

} // namespace

void Mixer::mix_source(Source& s, std::size_t frames)
{
    std::size_t k = 0; // frames of this source in this call
    while (k < frames) {
        if (s.queue_index >= s.queue.size()) {
            s.state = SourceState::Stopped;
            return;
        }
        auto found = m_buffers.find(s.queue[s.queue_index]);
        if (found == m_buffers.end()) {
            s.state = SourceState::Stopped;
            return;
        }
        Buffer& buffer = found->second;
        std::uint64_t const channels = buffer.channels;
        std::uint64_t const tail_count = std::min<std::uint64_t>(kTailSamples, 8 * channels);
        if (s.queue_index + 1 < s.queue.size()) {
            auto next = m_buffers.find(s.queue[s.queue_index + 1]);
            if (next != m_buffers.end()) {
                auto const& samples = *next->second.samples;
                std::size_t const n = std::min<std::size_t>(tail_count, samples.size());
                std::copy_n(samples.begin(), n, buffer.tail);
            }
        }

        float const target = channels == 1 ? tz::mul(s.target_gain, kMonoGain) : s.target_gain;
        float const step_left = glide_step(s.gain_left, target);
        float const step_right = glide_step(s.gain_right, target);
        std::int64_t const step = rate_step(buffer.rate);

        std::int64_t possible = ((static_cast<std::int64_t>(buffer.frames) - static_cast<std::int64_t>(s.position)) * kFractionOne
                                    - static_cast<std::int64_t>(s.fraction) + kMaxStep)
            / step;
        possible = std::clamp<std::int64_t>(possible, 0, static_cast<std::int64_t>(frames - k));

        Reader const reader { buffer.samples->data(), buffer.samples->size(), tail_count, buffer.tail };
        float gain_left = s.gain_left;
        float gain_right = s.gain_right;
        std::int64_t fraction = s.fraction;
        std::uint64_t const position = s.position;
        std::size_t const end = k + static_cast<std::size_t>(possible);
        std::int16_t run[2 * kRunFrames];
        while (k < end) {
            // The gains take a glide step before the frames that are the
            // 32nd, 64th, ... 512th of the call, so a run stops short of
            // the next of those.
            std::size_t const count = k + 1; // the run's first frame, counted from 1
            if (count % 32 == 0 && count <= 512) {
                gain_left = tz::add(gain_left, step_left);
                gain_right = tz::add(gain_right, step_right);
            }
            std::size_t n = std::min(end - k, kRunFrames);
            if (count < 512)
                n = std::min(n, (count / 32 + 1) * 32 - count);
            fraction = resample(reader, channels, position, fraction, step, n, run);
            kAccumulate(m_accumulator.data() + 2 * k, run, n, gain_left, gain_right);
            k += n;
        }
        s.gain_left = gain_left;
        s.gain_right = gain_right;
        s.position += static_cast<std::uint64_t>(fraction >> 14);
        s.fraction = static_cast<std::uint32_t>(fraction & 0x3FFF);

        bool const passed = s.position >= buffer.frames;
        if (passed) {
            s.position -= buffer.frames;
            ++s.queue_index;
            if (s.queue_index >= s.queue.size()) {
                s.state = SourceState::Stopped;
                return;
            }
        }
        if (possible == 0 && !passed)
            return;
    }
}

void Mixer::mix_pass(std::int16_t* output, std::size_t frames)
{
    std::fill_n(m_accumulator.begin(), 2 * frames, 0.0f);
    for (auto& source : m_sources) {
        if (source.state == SourceState::Playing)
            mix_source(source, frames);
    }
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        std::int32_t const whole = quelvara_base::to_i32(std::floor(m_accumulator[i]));
        output[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(whole, -32768, 32767));
    }
}

void Mixer::mix(std::span<std::int16_t> output)
{
    std::size_t const pass = m_accumulator.size() / 2;
    std::size_t done = 0;
    std::size_t const frames = output.size() / 2;
    while (done < frames) {
        std::size_t const n = std::min(frames - done, pass);
        mix_pass(output.data() + 2 * done, n);
        done += n;
    }
}

void Mixer::mix(std::size_t frames, std::vector<std::int16_t>& output)
{
    if (2 * frames > m_accumulator.size())
        m_accumulator.resize(2 * frames);
    std::size_t const start = output.size();
    output.resize(start + 2 * frames);
    mix_pass(output.data() + start, frames);
}

} // namespace quelvara4_engine::oalmix

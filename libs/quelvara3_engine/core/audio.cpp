// The game-3 mixer: channel slots behind a mutex and the resampling mix of
// the audio thread.
#include "quelvara3_engine/core/audio.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace quelvara3_engine::core {

void SampleQueue::append(std::span<const std::int16_t> samples)
{
    // Played samples are dropped only here, so the audio thread's frame
    // steps never move memory; a looping channel that refills reuses the
    // room its played copy left.
    if (m_head > 0) {
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

struct Audio::Mix {
    std::mutex mutex;
    std::array<std::optional<Channel>, kChannelSlots> slots;
};

Audio::Audio()
    : m_mix(std::make_shared<Mix>())
{
}

void Audio::play(std::size_t slot, std::uint32_t rate, std::uint16_t channels, std::shared_ptr<const std::vector<std::int16_t>> samples,
    bool looping, Gains gains)
{
    // The channel is built whole before the lock is taken.
    Channel channel;
    if (samples)
        channel.queue.append(*samples);
    if (looping)
        channel.source = std::move(samples);
    channel.gains = gains;
    channel.rate = rate;
    channel.channels = channels == 0 ? 1 : channels;
    put(slot, std::move(channel));
}

void Audio::put(std::size_t slot, Channel channel)
{
    if (slot >= kChannelSlots)
        return;
    if (channel.channels == 0)
        channel.channels = 1;
    std::optional<Channel> old;
    {
        std::lock_guard lock(m_mix->mutex);
        old = std::exchange(m_mix->slots[slot], std::move(channel));
    }
    // The previous channel's samples are freed outside the lock.
}

void Audio::push(std::size_t slot, std::span<const std::int16_t> samples)
{
    if (slot >= kChannelSlots)
        return;
    std::lock_guard lock(m_mix->mutex);
    if (auto& channel = m_mix->slots[slot])
        channel->queue.append(samples);
}

void Audio::stop(std::size_t slot)
{
    if (slot >= kChannelSlots)
        return;
    std::optional<Channel> old;
    std::lock_guard lock(m_mix->mutex);
    old.swap(m_mix->slots[slot]);
}

bool Audio::is_playing(std::size_t slot) const
{
    if (slot >= kChannelSlots)
        return false;
    std::lock_guard lock(m_mix->mutex);
    auto const& channel = m_mix->slots[slot];
    return channel && (!channel->queue.empty() || channel->source);
}

std::optional<std::uint64_t> Audio::played(std::size_t slot) const
{
    if (slot >= kChannelSlots)
        return std::nullopt;
    std::lock_guard lock(m_mix->mutex);
    auto const& channel = m_mix->slots[slot];
    if (!channel)
        return std::nullopt;
    return channel->played;
}

void Audio::set_gain(std::size_t slot, Gains gains)
{
    if (slot >= kChannelSlots)
        return;
    std::lock_guard lock(m_mix->mutex);
    if (auto& channel = m_mix->slots[slot])
        channel->gains = gains;
}

void Audio::set_held(std::size_t slot, bool held)
{
    if (slot >= kChannelSlots)
        return;
    std::lock_guard lock(m_mix->mutex);
    if (auto& channel = m_mix->slots[slot])
        channel->held = held;
}

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

// Frames gathered before their arithmetic: the walk along the queue is
// serial (each frame's position decides what the next one reads), the
// interpolation is not, so it runs over a whole batch at once.
constexpr std::size_t kBatch = 64;
// Steps above this (a source rate thousands of times the output's) take the
// checked walk only.
constexpr double kMaxFastStep = 1024.0;

struct Batch {
    std::array<std::int32_t, kBatch> l0, l1, r0, r1;
    std::array<float, kBatch> p;
};

// Adds `count` gathered frames into the buffer from frame `first`.
void mix_batch(Batch const& b, std::size_t count, float* out, std::size_t out_ch, float left_gain, float right_gain)
{
    std::array<float, kBatch> lefts, rights;
    for (std::size_t i = 0; i < count; ++i) {
        float const p = b.p[i];
        lefts[i] = ((1.0f - p) * float(b.l0[i]) + float(b.l1[i]) * p) * kSampleScale * left_gain;
        rights[i] = right_gain * (((1.0f - p) * float(b.r0[i]) + float(b.r1[i]) * p) * kSampleScale);
    }
    if (out_ch == 2) {
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] += lefts[i];
            out[2 * i + 1] += rights[i];
        }
    } else if (out_ch > 1) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i * out_ch] += lefts[i];
            out[i * out_ch + 1] += rights[i];
        }
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] += (lefts[i] + rights[i]) * 0.5f;
    }
}

// Mixes one channel into the buffer, frame by frame from its start.
void mix_channel(Channel& ch, std::span<float> out, std::size_t out_ch, double step)
{
    std::size_t const n = ch.channels;
    std::size_t const right_index = n >= 2 ? 1 : 0;
    std::size_t const frames = out.size() / out_ch;
    // Position and count stay in locals for the buffer: the compiler cannot
    // keep members in registers across the stores into the output.
    double position = ch.position;
    std::uint64_t played = ch.played;
    SampleQueue& queue = ch.queue;
    Batch batch;
    bool ended = false;
    for (std::size_t f = 0; f < frames && !ended;) {
        std::size_t const count = std::min(kBatch, frames - f);
        std::size_t k = 0;
        if (position < 1.0 && step < kMaxFastStep) {
            // While the queue holds enough frames for every read and drop
            // of the run, neither needs its checks. A frame's position starts
            // below 1, so it drops fewer than step + 2 frames (the one more
            // leaves room for the rounding of the sum).
            std::size_t const most = static_cast<std::size_t>(step) + 2;
            std::size_t const queued = queue.size() / n;
            std::size_t const need = std::max<std::size_t>(2, most);
            std::size_t const safe = queued >= need ? (queued - need) / most + 1 : 0;
            std::size_t const run = std::min(safe, count);
            std::int16_t const* s = queue.data();
            for (; k < run; ++k) {
                batch.l0[k] = s[0];
                batch.l1[k] = s[n];
                batch.r0[k] = s[right_index];
                batch.r1[k] = s[n + right_index];
                batch.p[k] = static_cast<float>(position);
                position += step;
                while (position >= 1.0) {
                    s += n;
                    position -= 1.0;
                    ++played;
                }
            }
            queue.drop_front(static_cast<std::size_t>(s - queue.data()));
        }
        for (; k < count; ++k) {
            if (queue.size() < n) {
                if (!ch.source || ch.source->empty()) {
                    ended = true;
                    break;
                }
                queue.append(*ch.source);
            }
            std::size_t const queued = queue.size();
            if (queued >= 2 * n) {
                std::int16_t const* s = queue.data();
                batch.l0[k] = s[0];
                batch.l1[k] = s[n];
                batch.r0[k] = s[right_index];
                batch.r1[k] = s[n + right_index];
            } else {
                // The last frames: a sample of a missing second frame
                // repeats the first's, and a sample not queued at all reads 0.
                batch.l0[k] = queue.at(0);
                batch.l1[k] = queued > n ? queue.at(n) : batch.l0[k];
                batch.r0[k] = queue.at(right_index);
                batch.r1[k] = queued > n + right_index ? queue.at(n + right_index) : batch.r0[k];
            }
            batch.p[k] = static_cast<float>(position);
            position += step;
            while (position >= 1.0 && queue.size() >= n) {
                queue.drop_front(n);
                position -= 1.0;
                ++played;
            }
        }
        mix_batch(batch, k, out.data() + f * out_ch, out_ch, ch.gains.left, ch.gains.right);
        f += k;
    }
    ch.position = position;
    ch.played = played;
}

} // namespace

void Audio::fill(std::span<float> out, std::uint32_t out_rate, std::uint16_t out_channels)
{
    std::fill(out.begin(), out.end(), 0.0f);
    {
        std::lock_guard lock(m_mix->mutex);
        if (out_rate == 0)
            return;
        std::size_t const out_ch = std::max<std::size_t>(out_channels, 1);
        for (auto& slot : m_mix->slots) {
            if (!slot || slot->held)
                continue;
            mix_channel(*slot, out, out_ch, double(slot->rate) / double(out_rate));
        }
        for (float& v : out)
            v = std::clamp(v, -1.0f, 1.0f);
    }
}

} // namespace quelvara3_engine::core

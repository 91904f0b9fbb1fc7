// The game-3 mixer: channel slots behind a mutex and the resampling mix of
// the audio thread.
#include "quelvara3_engine/core/audio.h"

#include <algorithm>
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

// Mixes one channel into the buffer, frame by frame from its start.
void mix_channel(Channel& ch, std::span<float> out, std::size_t out_ch, double step)
{
    std::size_t const n = ch.channels;
    std::size_t const right_index = n >= 2 ? 1 : 0;
    std::size_t const frames = out.size() / out_ch;
    float const left_gain = ch.gains.left;
    float const right_gain = ch.gains.right;
    // Position and count stay in locals for the buffer: the compiler cannot
    // keep members in registers across the stores into the output.
    double position = ch.position;
    std::uint64_t played = ch.played;
    SampleQueue& queue = ch.queue;
    for (std::size_t f = 0; f < frames; ++f) {
        if (queue.size() < n) {
            if (!ch.source || ch.source->empty())
                break;
            queue.append(*ch.source);
        }
        std::size_t const queued = queue.size();
        float l0, l1, r0, r1;
        if (queued >= 2 * n) {
            std::int16_t const* s = queue.data();
            l0 = s[0];
            l1 = s[n];
            r0 = s[right_index];
            r1 = s[n + right_index];
        } else {
            // The last frames: a sample of a missing second frame repeats the
            // first's, and a sample not queued at all reads 0.
            l0 = queue.at(0);
            l1 = queued > n ? float(queue.at(n)) : l0;
            r0 = queue.at(right_index);
            r1 = queued > n + right_index ? float(queue.at(n + right_index)) : r0;
        }
        float const p = static_cast<float>(position);
        float const left = ((1.0f - p) * l0 + l1 * p) * kSampleScale * left_gain;
        float const right = right_gain * (((1.0f - p) * r0 + r1 * p) * kSampleScale);
        if (out_ch > 1) {
            out[f * out_ch] += left;
            out[f * out_ch + 1] += right;
        } else {
            out[f] += (left + right) * 0.5f;
        }
        position += step;
        while (position >= 1.0 && queue.size() >= n) {
            queue.drop_front(n);
            position -= 1.0;
            ++played;
        }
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

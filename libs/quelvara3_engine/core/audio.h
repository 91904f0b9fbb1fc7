// The software mixer of game 3, the 2004 edition of game 4 and game 5: 31
// numbered channel slots that the main thread fills and adjusts, mixed by
// `Audio::fill` on the audio thread behind one mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelvara3_engine::core {

inline constexpr std::size_t kChannelSlots = 31;

struct Gains {
    float left = 1.0f;
    float right = 1.0f;
};

// The samples still to play, interleaved by channel: a queue that drops
// frames at its front without freeing and appends at its back.
class SampleQueue {
public:
    std::size_t size() const { return m_samples.size() - m_head; }
    bool empty() const { return size() == 0; }
    // Sample i from the front, 0 when it is not queued.
    std::int16_t at(std::size_t i) const { return i < size() ? m_samples[m_head + i] : std::int16_t(0); }
    // The queued samples, front first.
    std::int16_t const* data() const { return m_samples.data() + m_head; }
    void drop_front(std::size_t n) { m_head += n < size() ? n : size(); }
    void append(std::span<const std::int16_t> samples);

private:
    std::vector<std::int16_t> m_samples;
    std::size_t m_head = 0; // first queued sample
};

struct Channel {
    SampleQueue queue;                                   // samples still to play
    std::shared_ptr<const std::vector<std::int16_t>> source; // appended again when the queue runs dry (looping)
    double position = 0.0;                               // between the first queued frame (0) and the second (1)
    Gains gains;                                         // linear, applied after conversion
    std::uint64_t played = 0;                            // frames consumed
    std::uint32_t rate = 0;                              // Hz
    std::uint16_t channels = 1;                          // 1 or 2
    bool held = false;                                   // skipped by fill, keeping its state
};

// A handle to one shared mix; copies share it. Slot numbers are 0 to 30;
// every operation on another number or an empty slot does nothing.
class Audio {
public:
    Audio();

    // Plays the samples from their start, once or looping.
    void play(std::size_t slot, std::uint32_t rate, std::uint16_t channels, std::shared_ptr<const std::vector<std::int16_t>> samples,
        bool looping, Gains gains);
    // Installs a channel, dropping the slot's previous one.
    void put(std::size_t slot, Channel channel);
    // Appends samples to the slot's channel (streamed music and film sound).
    void push(std::size_t slot, std::span<const std::int16_t> samples);
    void stop(std::size_t slot);
    bool is_playing(std::size_t slot) const;
    std::optional<std::uint64_t> played(std::size_t slot) const;
    void set_gain(std::size_t slot, Gains gains);
    void set_held(std::size_t slot, bool held);

    // The audio thread: writes whole output frames of `out_channels` values
    // at `out_rate`, every live channel resampled, scaled, summed and clamped.
    void fill(std::span<float> out, std::uint32_t out_rate, std::uint16_t out_channels);

private:
    struct Mix;
    std::shared_ptr<Mix> m_mix;
};

} // namespace quelvara3_engine::core

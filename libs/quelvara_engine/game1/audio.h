// Game 1's software mixer: decoded and streamed 16-bit voices mixed with the
// original's decibel volume law, resampled linearly to the device rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara_engine::audio {

// A decoded sound; copies share the samples.
struct Pcm {
    std::shared_ptr<const std::vector<std::int16_t>> samples; // interleaved by channel
    std::uint32_t rate = 22050;                                // Hz
    std::uint16_t channels = 1;
};

// A streamed sound (the music ring). `read` fills whole interleaved frames
// and gives their count; a count below the frames asked for ends the stream.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint32_t rate() = 0;
    virtual std::uint16_t channels() = 0;
    virtual std::size_t read(std::span<std::int16_t> out) = 0;
};

// The gains of one voice, as the original computes them from its 0..127
// volume, the master volume and the pan.
struct Gains {
    float left;
    float right;
};

// Effective volume of a voice (volume and master on 0..127).
std::uint8_t effective_volume(std::uint8_t volume, std::uint8_t master);
// Attenuation in hundredths of a decibel of an effective volume.
double attenuation(std::uint8_t effective);
// The 32-bit gain of an effective volume.
float gain_of(std::uint8_t effective);
Gains gains(std::uint8_t volume, std::uint8_t master, std::int8_t pan);

// A handle on the mixer's shared state: every clone mixes the same voices.
// Every operation but construction takes the one mutex; `fill` runs on the
// audio thread, everything else on the engine's thread.
class Mixer {
public:
    Mixer();

    std::uint64_t play(Pcm pcm, bool looping, std::uint8_t volume, std::int8_t pan);
    std::uint64_t play_source(std::unique_ptr<Source> source, std::uint8_t volume, std::int8_t pan);
    void stop(std::uint64_t id);
    void set_volume(std::uint64_t id, std::uint8_t volume, std::int8_t pan);
    std::optional<std::pair<std::uint8_t, std::int8_t>> voice_volume(std::uint64_t id) const;
    bool is_playing(std::uint64_t id) const;
    void set_master(std::uint8_t master);
    std::uint8_t master() const;
    void set_paused(bool paused);
    std::size_t voice_count() const;

    // Mixes every voice into `out` (interleaved, `channels` a frame) at the
    // device `rate`, clamped to -1..1. A paused mixer gives silence.
    void fill(std::span<float> out, std::uint32_t rate, std::size_t channels);

    // Set while the runner holds the game still; read by the music ring.
    std::atomic<bool>& held() const;
    // Set by the puzzles while they stop the music ring's refills.
    std::atomic<bool>& refill_hold() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace quelvara_engine::audio

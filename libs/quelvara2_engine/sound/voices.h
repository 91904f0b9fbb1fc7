// Game 2's twelve-voice software mixer: 16-bit voices with attenuation and
// pan mixed in stereo at 22,050 Hz and resampled to the output, behind one
// mutex that the render thread and the engine share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quelvara2_engine::sound {

inline constexpr std::size_t kVoiceSlots = 12;
inline constexpr std::uint32_t kMixRate = 22050;

// Signed 16-bit samples, interleaved when there are several channels; full
// scale is 32,768. Shared by the engine's sound tables and the voices.
using Samples = std::shared_ptr<std::vector<std::int16_t>>;

// A decoded sound as the engine keeps it.
struct Pcm {
    Samples samples;
    std::uint32_t rate = kMixRate; // samples per second of one channel
    std::uint16_t channels = 1;
};

// One playing sound.
struct Voice {
    Samples samples;
    std::uint32_t rate = kMixRate;
    std::uint16_t channels = 1;
    double position = 0.0; // in frames of the sound, 0 at start
    std::int32_t attenuation = 0; // hundredths of a decibel; -10000 and below is silence
    std::int32_t pan = 0; // hundredths of a decibel; < 0 attenuates the right side, > 0 the left
    bool looping = false;
};

// One stereo frame of the mix.
struct Frame {
    float left = 0.0f;
    float right = 0.0f;
};

// The two gains of a voice (single precision, the portable 10^x).
Frame voice_gains(std::int32_t attenuation, std::int32_t pan);

// The state behind the mutex; only `Voices` and the operations it lends
// the mixer to (the music ring of slot 0) touch it.
class Mixer {
public:
    Mixer();

    // The voice in a slot; none for an empty or out-of-range slot.
    Voice* voice(std::size_t slot);
    Voice const* voice(std::size_t slot) const;
    // Puts a voice in a slot, replacing what played there; out of range: nothing.
    void play(std::size_t slot, Voice voice);
    void stop(std::size_t slot);
    bool attached() const { return m_attached; }
    void attach() { m_attached = true; }

    // The next `frames` stereo frames at 22,050 Hz, each side clamped to
    // [-1, 1], advancing the voices. The frames live in the mixer's scratch
    // buffer until its next call; after the first calls of a size, it
    // allocates nothing.
    std::span<const Frame> mix(std::size_t frames);

    // Fills `out` as the render callback does (see `Voices::fill`), the lock
    // already held.
    void fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels);

private:
    std::array<std::optional<Voice>, kVoiceSlots> m_voices;
    double m_resample_pos = 0.0; // in [0, 1): how far the output stands beyond `m_older`
    Frame m_older;
    Frame m_newer;
    bool m_primed = false; // the two held frames have been filled
    bool m_attached = false; // an audio output is tied to the mixer
    std::vector<Frame> m_scratch; // the frames of one `mix`
    std::vector<Frame> m_sequence; // held frames and fresh mix of one resampled fill
};

// The shared handle: clones share one mixer behind one mutex. Every
// operation takes the lock for its whole duration and waits on nothing else.
class Voices {
public:
    Voices();

    void attach_output();
    bool attached() const;

    // The render callback: `out` holds interleaved samples of `channels`
    // channels at `rate`. Silent for a rate or channel count of 0.
    void fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels) const;

    // A slot of 12 or more plays nothing (the reference is released).
    void play(std::size_t slot, Pcm const& pcm, bool looping, std::int32_t attenuation, std::int32_t pan) const;
    void stop(std::size_t slot) const;
    void set_attenuation(std::size_t slot, std::int32_t attenuation) const;
    void set_pan(std::size_t slot, std::int32_t pan) const;
    // False once a non-looping voice has played out.
    bool is_playing(std::size_t slot) const;

    // Runs `operation(Mixer&)` under the lock (the music ring's access to
    // slot 0) and gives its result.
    template<class F>
    decltype(auto) with_mixer(F&& operation) const
    {
        std::lock_guard lock(m_shared->mutex);
        return operation(m_shared->mixer);
    }

private:
    struct Shared {
        std::mutex mutex;
        Mixer mixer;
    };
    std::shared_ptr<Shared> m_shared;
};

// The 128 attenuations, in hundredths of a decibel, of the volume levels
// 0..127: entry 0 is -10000 (silent), 127 is 0.
std::array<std::int32_t, 128> const& attenuation_table();

// The attenuation of a level after the general factor `scale` (256ths).
std::int32_t attenuation_for(std::array<std::int32_t, 128> const& table, std::int32_t scale, std::int32_t level);

// The music level ramp and the music state, stepped once a tick.
struct MusicVolume {
    std::array<std::int32_t, 128> table = attenuation_table();
    std::int32_t scale = 256; // general volume in 256ths
    std::int32_t volume = 100; // the music's normal level 0..127
    std::int32_t level = 0; // the level the music voice has now
    // 0 no music, 1 open the chosen track from its start, 2 open it at its
    // mark, 3 ramping, 4 playing, 5 stop.
    std::int32_t state = 0;
    std::int32_t then = 0; // the state to take when the ramp reaches its target
    std::int32_t target = 0;
    std::int32_t ramp_end = 0; // `target` when the ramp was armed
    std::int32_t next_target = 0; // `target` to take when the ramp ends into state 1 or 2
    std::int32_t ramp_start = 0; // `level` when the ramp was armed
    float start_time = -1.0f; // engine clock at the ramp's first step; -1 before it
    float ramp_length = 0.0f; // |ramp_end - ramp_start| / 127: the ramp's length in seconds
    std::uint8_t precision = 0; // the precision mode the ramp computes in
    bool quiet = false; // a track that opens starts at level 14

    // Starts a ramp from `level` to `target`.
    void arm();
    // Advances the ramp; the music voice's new attenuation when `level` changed.
    std::optional<std::int32_t> step(double now);
    std::int32_t attenuation() const { return attenuation_for(table, scale, level); }
};

} // namespace quelvara2_engine::sound

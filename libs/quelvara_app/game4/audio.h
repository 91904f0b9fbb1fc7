// The 3D edition's audio output: the game's audio core pulled on the audio
// thread, converted to float, resampled from 44,100 Hz to the device's rate
// and spread over the device's channels.
#pragma once

#include "quelvara4_engine/sound/audio_core.h"
#include "quelvara4_engine/sound/sound.h"
#include "quelvara_app/audio_out.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quelvara_app::q4 {

// The rate the core mixes at, asked of the device.
inline constexpr std::uint32_t kSoundRate = 44100;
// Samples pulled from the core at a time when resampling (256 stereo frames).
inline constexpr std::size_t kResampleBlock = 512;
// Device frames written from one pull of the core at its own rate, or from
// one run of resampled frames.
inline constexpr std::size_t kFillFrames = 1024;
// The resampling's pulled frames: a run of kFillFrames at a device rate down
// to a quarter of the core's, what the run leaves and one block more.
inline constexpr std::size_t kResampleFrames = 4 * kFillFrames + 4 + kResampleBlock / 2;

// The fill function's state; it lives as long as the output stream and runs
// on the audio thread only. Its storage is held when it is made, before the
// device starts: a fill never asks for memory, whatever the device asks.
class AudioFill {
public:
    explicit AudioFill(quelvara4_engine::sound::CorePtr core);

    // Writes `samples` samples (frames × channels) to `out`.
    void operator()(float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels);

    // Stereo samples pulled and not yet passed, and the read position in
    // source frames from their start.
    std::size_t buffered_samples() const { return m_buffer.size(); }
    double read_position() const { return m_position; }
    // The storage of the 44,100 Hz path and of the resampling, held from
    // the start and kept from call to call.
    std::size_t scratch_capacity() const { return m_scratch.capacity(); }
    std::size_t resample_capacity() const { return m_buffer.capacity(); }

private:
    quelvara4_engine::sound::CorePtr m_core;
    std::vector<std::int16_t> m_buffer;  // resampling: pulled, not yet consumed
    double m_position = 0.0;              // resampling: in source frames
    std::vector<std::int16_t> m_scratch; // the 44,100 Hz path's pull, reused
};

// Starts the output with the core's fill at a preferred 44,100 Hz; none
// when there is no output (the game then runs silent and clocked).
std::unique_ptr<audio_out::Stream> start_sound(quelvara4_engine::sound::CorePtr core);

// The game's sounds heard: the output over their core; once it runs the
// audio thread drives the mixer and the game's update no longer does.
std::unique_ptr<audio_out::Stream> start_sound(quelvara4_engine::sound::Sounds& sounds);

} // namespace quelvara_app::q4

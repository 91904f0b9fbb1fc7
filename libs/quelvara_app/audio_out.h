// The sound output of every game host: one stream on the default output
// device, fed on the audio thread by the running engine's fill function.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_app::audio_out {

// Called on the audio thread with the interleaved float buffer, its number
// of samples (frames x channels), the rate and the channel count. It must
// write every sample.
using Fill = std::function<void(float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels)>;

// Set to true when the output device is lost; the host exchanges it.
using LostFlag = std::shared_ptr<std::atomic<bool>>;

// A running output stream; dropping it stops the output and releases the
// device.
class Stream {
public:
    ~Stream();
    Stream(Stream const&) = delete;
    Stream& operator=(Stream const&) = delete;

    std::uint32_t rate() const;
    std::uint16_t channels() const;
    // The platform's device number, to match device-removal events.
    std::uint32_t device() const;
    // Called by the host's event loop when the platform reports the device
    // gone: logs the error and sets the lost flag, when there is one.
    void device_lost();

    struct State;
    explicit Stream(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> m_state;
};

// Opens the default device with a fill, an optional preferred rate and an
// optional lost flag; none when no stream could be opened. Every failure
// logs one warning.
std::unique_ptr<Stream> start_config(Fill fill, std::optional<std::uint32_t> preferred_rate, LostFlag lost);

// The 16-bit device path: one float sample to a device sample, scaled by
// 32767, cut toward zero and limited to -32768..32767; NaN gives 0.
std::int16_t to_i16(float sample);

// The 16-bit render callback's work over a conversion buffer that only
// grows: fill `scratch` with exactly `out.size()` samples, then convert.
void render_i16(Fill const& fill, std::vector<float>& scratch, std::span<std::int16_t> out, std::uint32_t rate, std::uint16_t channels);

} // namespace quelvara_app::audio_out

// The 2004 edition's dialogue voice and the gains and levels of a dialogue.
#include "quelvara3_engine/tidefall2004/dialog2004.h"

#include "quelvara3_engine/tidefall2004/music2004.h"
#include "quelvara4_data/vorbis_stream.h"

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::dialog2004 {

// The 0.01f and 2.55f widen to values just under the decimals, so the floors bite early: volumes
// 100 and 100 give 99.999998, floored to 99, then 252.4, floored to 252, a gain of about 0.988.
float voice_gain(std::int32_t global, std::int32_t voices)
{
    // The constants are single-precision values, the products double ones.
    double const scaled = std::floor(double(global) * double(0.01f) * double(voices));
    double const byte = std::clamp(std::floor(scaled * double(2.55f)), 0.0, 255.0);
    return static_cast<float>(byte / 255.0);
}

float music_level(std::int32_t percent)
{
    // Clamping before the subtraction keeps it from overflowing. A percent of 30 gives 0.7, 150
    // gives 0 and −1000 gives 11.
    float const level = static_cast<float>(100 - std::clamp(percent, -1000, 1000)) * 0.01f;
    return std::clamp(level, 0.0f, 99.0f);
}

std::optional<Voice> Voice::open(core::Audio& audio, std::vector<std::uint8_t> bytes, float gain, double now)
{
    // Frames and rate are both read before the bytes move into the sound. 96000 frames at 48000
    // end 2 seconds after `now`.
    std::uint64_t const frames = music2004::ogg_frames(bytes);
    auto probe = quelvara4_data::vorbis::VorbisStream::create(bytes);
    if (!probe)
        return std::nullopt;
    double const rate = std::max<std::uint32_t>(probe->rate(), 1);
    auto sound = film2004::FilmSound::open(audio, kVoiceChannel, std::move(bytes), gain);
    if (!sound)
        return std::nullopt;
    return Voice { std::move(*sound), now + double(frames) / rate };
}

} // namespace quelvara3_engine::dialog2004

// The music stream's ring over slot 0 of game 2's mixer.
#include "quelvara2_engine/sound/music_ring.h"

#include "quelvara_base/checked.h"

#include <algorithm>

namespace quelvara2_engine::sound {

namespace {

// Converts between the byte offsets used by the music stream and the frames in which a voice keeps
// its position; a frame is two bytes per channel. Each operation looks up slot 0 again, because a
// mix between two calls may have cleared an ended voice.
std::int32_t frame_bytes(Voice const& voice) { return 2 * std::max<std::int32_t>(voice.channels, 1); }

} // namespace

std::optional<std::int32_t> MusicRing::cursor() const
{
    return m_voices.with_mixer([](Mixer& mixer) -> std::optional<std::int32_t> {
        Voice const* voice = mixer.voice(0);
        if (!voice)
            return std::nullopt;
        auto const frame = static_cast<std::uint32_t>(quelvara_base::to_i32(voice->position));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame_bytes(*voice)) * frame);
    });
}

void MusicRing::set_cursor(std::int32_t offset)
{
    m_voices.with_mixer([&](Mixer& mixer) {
        // The integer division drops a partial frame, so playback starts on a left sample: stereo
        // offset 10 gives frame 2.
        if (Voice* voice = mixer.voice(0))
            voice->position = static_cast<double>(offset / frame_bytes(*voice));
    });
}

void MusicRing::write(std::int32_t offset, std::span<const std::int16_t> samples)
{
    m_voices.with_mixer([&](Mixer& mixer) {
        Voice* voice = mixer.voice(0);
        if (!voice || !voice->samples)
            return;
        if (voice->samples.use_count() > 1)
            voice->samples = std::make_shared<std::vector<std::int16_t>>(*voice->samples);
        auto& ring = *voice->samples;
        // Two bytes make one sample, so offset 16,384 starts at sample 8,192; a negative offset
        // writes from the start.
        auto const first = static_cast<std::size_t>(std::max(offset, 0) / 2);
        if (first >= ring.size())
            return;
        std::size_t const n = std::min(samples.size(), ring.size() - first);
        std::copy_n(samples.begin(), n, ring.begin() + static_cast<std::ptrdiff_t>(first));
    });
}

} // namespace quelvara2_engine::sound

// The audio core's output queue: blocks mixed on demand and pulled in order,
// in storage held from the start.
#include "quelvara4_engine/sound/audio_core.h"

#include <algorithm>

namespace quelvara4_engine::sound {

AudioCore::AudioCore()
    : m_queue(2 * kBlockFrames, 0)
    , m_head(m_queue.size())
    , m_discard(2 * kBlockFrames, 0)
{
}

void AudioCore::mix_block()
{
    m_mixer.mix(std::span(m_queue));
    m_head = 0;
    m_frames_mixed += kBlockFrames;
}

void AudioCore::skip_block()
{
    m_mixer.mix(std::span(m_discard));
    m_frames_mixed += kBlockFrames;
}

void AudioCore::pull(std::span<std::int16_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        if (queued() == 0)
            mix_block();
        std::size_t const n = std::min(out.size() - done, queued());
        std::copy_n(m_queue.begin() + static_cast<std::ptrdiff_t>(m_head), n, out.begin() + static_cast<std::ptrdiff_t>(done));
        m_head += n;
        done += n;
    }
}

} // namespace quelvara4_engine::sound

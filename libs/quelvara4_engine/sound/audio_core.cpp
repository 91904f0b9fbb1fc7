// The audio core's output queue: blocks mixed on demand and pulled in order.
#include "quelvara4_engine/sound/audio_core.h"

#include <algorithm>

namespace quelvara4_engine::sound {

void AudioCore::mix_block()
{
    // The consumed front is dropped before the queue grows, so the storage
    // stays at a few blocks however long the run.
    if (m_head > 0) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_mixer.mix(kBlockFrames, m_queue);
    m_frames_mixed += kBlockFrames;
}

void AudioCore::skip_block()
{
    m_discard.clear();
    m_mixer.mix(kBlockFrames, m_discard);
    m_frames_mixed += kBlockFrames;
}

void AudioCore::pull(std::span<std::int16_t> out)
{
    while (queued() < out.size())
        mix_block();
    std::copy_n(m_queue.begin() + static_cast<std::ptrdiff_t>(m_head), out.size(), out.begin());
    m_head += out.size();
}

} // namespace quelvara4_engine::sound

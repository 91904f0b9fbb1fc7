// The 3D edition's audio core: the mixer with a queue of mixed stereo
// samples that the audio thread pulls from, shared with the game thread
// behind one mutex.
#pragma once

#include "quelvara4_engine/sound/oalmix.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace quelvara4_engine::sound {

// Frames of one mixed block (about 25 ms at 44,100 Hz).
inline constexpr std::size_t kBlockFrames = 1102;

class AudioCore {
public:
    // Holds the storage of one block for the output and one for the clocked
    // run from the start: the audio thread's pulls never ask for memory.
    AudioCore();

    oalmix::Mixer& mixer() { return m_mixer; }
    oalmix::Mixer const& mixer() const { return m_mixer; }

    // The next id for a buffer or a source (the counter plus one).
    std::uint32_t next_id() { return ++m_last_id; }
    std::uint32_t last_id() const { return m_last_id; }

    // Mixes one block and throws it away (the clocked run, with no output).
    void skip_block();
    // Fills `out` from the front of the queue, mixing the next block each
    // time the last one is used up; allocates nothing.
    void pull(std::span<std::int16_t> out);

    // Counts frames as mixed without mixing them (a clock that jumped far).
    void skip_unmixed(std::uint64_t frames) { m_frames_mixed += frames; }

    std::uint64_t frames_mixed() const { return m_frames_mixed; }
    // Samples mixed and not yet pulled.
    std::size_t queued() const { return m_queue.size() - m_head; }

private:
    // Mixes the next block over the queue, whose samples are all pulled.
    void mix_block();

    oalmix::Mixer m_mixer;
    std::uint32_t m_last_id = 0;
    std::vector<std::int16_t> m_queue; // one block, interleaved stereo, left first; read from m_head
    std::size_t m_head = 0;
    std::vector<std::int16_t> m_discard; // the clocked run's block
    std::uint64_t m_frames_mixed = 0;
};

// The core as the game thread and the audio thread share it: every use holds
// the mutex for one step.
class SharedCore {
public:
    class Guard {
    public:
        explicit Guard(SharedCore& shared) : m_lock(shared.m_mutex), m_core(shared.m_core) { }
        AudioCore* operator->() { return &m_core; }
        AudioCore& operator*() { return m_core; }

    private:
        std::unique_lock<std::mutex> m_lock;
        AudioCore& m_core;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex m_mutex;
    AudioCore m_core;
};

using CorePtr = std::shared_ptr<SharedCore>;

} // namespace quelvara4_engine::sound

// Game 1's music: the original music ring that streams an APC track through
// the APC decoder's nibble step, the whole-track player, and the 5 ms timer that fades,
// ducks and unducks the music voice and the script's new-sound voice.
#pragma once

#include "quelvara_engine/game1/audio.h"

#include "quelvara_codecs/apc.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelvara_engine::sys {
class Sys;
}

namespace quelvara_engine::music {

using TrackBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The decoded sound of an APC file, or none when the bytes do not decode.
std::optional<audio::Pcm> apc_pcm(std::span<const std::uint8_t> bytes);

// The original's music ring: 512 KiB of decoded stereo PCM in eight 64 KiB
// segments, each marked while it holds sound not yet released, refilled one
// 16 KiB block of APC data at a time by a timer every 5 ms of output.
class MusicRing {
public:
    static constexpr std::size_t kRingBytes = 0xA0000;   // PCM ring, markers, spill room
    static constexpr std::uint32_t kPcmBytes = 0x80000;  // the PCM ring proper
    static constexpr std::uint32_t kMarkers = 0x80000;   // eight 32-bit segment markers
    static constexpr std::uint32_t kSegment = 0x10000;
    static constexpr std::uint32_t kBlock = 0x4000;      // APC bytes decoded per refill

    MusicRing(TrackBytes track, std::uint32_t ahead, std::uint32_t step);
    // The ring every engine makes: release 0x8000 ahead, in steps of 0x4000.
    static MusicRing wine(TrackBytes track) { return MusicRing(std::move(track), 0x8000, 0x4000); }

    // Decodes the first 512 KiB and starts playing; false when the track is
    // empty, not an APC file or not stereo.
    bool start();
    // One 5 ms tick: releases the segment played past, refills a free one.
    void timer();
    // Only the release half of the tick (while a holder stops refills).
    void release();

    // Takes one output frame (left, right) at the read position and moves on.
    std::pair<std::int16_t, std::int16_t> next_frame();

    std::uint32_t rate() const { return m_rate; }
    bool playing() const { return m_playing; }
    bool stereo() const { return m_stereo; }
    std::uint32_t marker(std::size_t segment) const;
    std::uint64_t read_position() const { return m_read; }
    std::uint32_t output_position() const { return m_output; }
    std::uint32_t consumed() const { return m_consumed; }
    std::uint32_t remaining_frames() const { return m_remaining; }
    std::uint8_t fill_index() const { return m_fill; }
    std::uint8_t release_index() const { return m_release; }
    std::uint32_t last_release() const { return m_last_release; }
    // The 16-bit sample at a byte offset of the ring.
    std::int16_t sample_at(std::uint32_t offset) const;

private:
    void decode(std::uint32_t frames);
    // Copies the track's next bytes (at most one block) to the block's start.
    std::uint32_t copy_block(std::uint32_t at_most);
    void take_header();
    void write_sample(std::int32_t predictor);
    void set_marker(std::size_t segment, std::uint32_t value);

    std::vector<std::uint8_t> m_ring;
    TrackBytes m_track;
    std::array<std::uint8_t, kBlock> m_block {};
    quelvara_codecs::apc::ApcChannel m_channels[2];
    std::uint64_t m_read = 0;
    std::uint32_t m_consumed = 0;
    std::uint32_t m_ahead = 0;
    std::uint32_t m_step = 1;
    std::uint32_t m_input = 0;
    std::uint32_t m_total = 0;
    std::uint32_t m_remaining = 0;
    std::uint32_t m_rate = 22050;
    std::uint32_t m_output = 0;
    std::uint8_t m_fill = 0;
    std::uint8_t m_release = 0;
    std::uint32_t m_last_release = 0;
    bool m_stereo = false;
    bool m_playing = false;
};

// The mixer's stream over a ring. The ring's timer runs after every 5 ms of
// output; while a holder flag is set only its release half runs, so the ring
// replays what it holds. A ring never ends its stream.
class MusicRingSource final : public audio::Source {
public:
    explicit MusicRingSource(MusicRing ring) : m_ring(std::move(ring)) { }
    // The flag must outlive the source (the mixer's own flags do).
    MusicRingSource& held_by(std::atomic<bool> const& flag)
    {
        m_holders.push_back(&flag);
        return *this;
    }

    std::uint32_t rate() override { return m_ring.rate(); }
    std::uint16_t channels() override { return 2; }
    std::size_t read(std::span<std::int16_t> out) override;

    MusicRing const& ring() const { return m_ring; }
    std::uint32_t ticks() const { return m_ticks; }

private:
    MusicRing m_ring;
    std::vector<std::atomic<bool> const*> m_holders;
    std::uint64_t m_to_tick = 0;
    std::uint32_t m_ticks = 0;
};

// The fade state of the music and the new sound, stepped every 5 ms.
struct MusicFade {
    std::int32_t duck_target = -1;  // -1: not computed
    std::int32_t restore_level = 0;
    std::uint32_t ticks = 0;
    std::int32_t music_step_tick = 0;
    std::int32_t new_sound_level = 0;
    std::int32_t new_sound_start_level = 127;
    std::int32_t new_sound_step_tick = 0;
    std::uint8_t music_level = 110;
    std::uint8_t music_state = 0;   // 0 idle, 1 rising, 2 ducking
    std::uint8_t duck_percent = 80;
    std::uint8_t full_level = 127;
    std::uint8_t new_sound_state = 0; // 0 idle, 2 fading out
    bool new_sound_changed = false;
    bool new_sound_ended = false;

    static constexpr std::uint8_t kIdle = 0;
    static constexpr std::uint8_t kRising = 1;
    static constexpr std::uint8_t kDucking = 2;

    // One 5 ms tick: the music moves by 1 and the new sound by 2 every
    // fifth tick.
    void tick();
};

// The state the player shares with its timer callback.
struct SoundTimer {
    std::optional<std::uint64_t> last_tick;
    std::optional<std::uint64_t> music_voice;
    std::optional<std::uint64_t> new_sound_voice;
    audio::Mixer mixer;
    MusicFade fade;
    bool new_sound_stopped = false;

    // The timer callback's work at time `now` (milliseconds).
    void run(std::uint64_t now);
};

// The engine's music player: the music voice, the new-sound voice and the
// fade timer registered on the frame state.
class Music {
public:
    explicit Music(sys::Sys& sys);

    audio::Mixer mixer() const { return m_timer->mixer; }
    // A music voice is recorded and the mixer still plays it.
    bool playing_now() const;
    MusicFade fade() const { return m_timer->fade; }
    MusicFade& fade_mut() { return m_timer->fade; }
    SoundTimer& timer() { return *m_timer; }

    // Stops the music voice and forgets it.
    void halt();
    // Starts a ducking unless `keep` and a fade is already running.
    void duck(bool keep, std::optional<std::uint8_t> percent);
    void unduck(std::optional<std::uint8_t> percent);
    // Records a music voice and starts it silent.
    void set_music_voice(std::uint64_t voice);
    // The fade-in after a track started: from 0 up to the full level.
    void start_fade_in();
    // The music volume setting: the full level and the level after a duck.
    void set_full_level(std::uint8_t level);

    std::uint64_t start_new_sound(audio::Pcm pcm, std::uint8_t volume);
    void stop_new_sound();
    bool new_sound_active() const;
    void fade_out_new_sound(std::uint8_t level);
    // A playing new sound takes this volume and keeps its pan.
    void set_new_sound_volume(std::uint8_t volume);
    // Takes and clears the flag that a fade-out ended the new sound.
    bool take_new_sound_stopped();

    std::int32_t track = 0;        // the track last started
    std::int32_t script_value = 0; // the value the script or the credits gave with it
    std::uint32_t music_on_disk = 0;
    bool playing = false;          // a music voice was started and not halted
    bool started = false;          // the script or the credits started music
    bool new_sound_on = false;     // a new sound is pending or playing

private:
    std::shared_ptr<SoundTimer> m_timer;
};

} // namespace quelvara_engine::music

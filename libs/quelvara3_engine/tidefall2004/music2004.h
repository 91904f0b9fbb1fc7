// The music player of the 2004 edition of game 4: five playlist slots
// (the script's layers "couche1" to "couche5") that start, stop and fade
// MLS playlists of Ogg Vorbis tracks with their volumes, fade times and
// repeat counts. `Music2004` holds the slot logic and reaches files,
// streams and the mixer through a `Backend`; `OggSlots` decodes the five
// streams ahead of playback into mixer channels 22 to 26; `GameBackend` is
// the engine's backend over its files, mixer and random seed.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004/mls.h"
#include "quelvara3_engine/core/audio.h"
#include "quelvara4_data/vorbis_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::music2004 {

using quelvara3_data::tidefall2004_mls::Track;

inline constexpr std::size_t kSlots = 5;
// Mixer channel of slot 0; the slots take 22 to 26.
inline constexpr std::size_t kFirstChannel = 22;

// What the player needs of files, streams and the mixer. Slots are 0 to 4.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool exists(std::string_view path) = 0;
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view path) = 0;
    // Opens the Ogg Vorbis file as the slot's stream, replacing any there.
    virtual bool open(std::size_t slot, std::string_view path) = 0;
    // Restarts of the stream at its end; negative: for ever.
    virtual void set_loop_count(std::size_t slot, std::int32_t n) = 0;
    // Mixer volume 0 to 255.
    virtual void set_volume(std::size_t slot, std::int32_t v) = 0;
    virtual void close(std::size_t slot) = 0;
    virtual bool is_playing(std::size_t slot) = 0;
    virtual void add_end_of_song(std::size_t slot) = 0;
    // A random number 0 to 32767.
    virtual std::uint32_t rand() = 0;
};

struct Slot {
    std::string path;           // playlist last loaded ("music/....mls")
    std::vector<Track> tracks;  // its tracks
    std::string pending;        // playlist waiting for the running fade-out; empty = none
    std::size_t index = 0;      // current track in `tracks`
    float volume = 0.0f;        // current volume, percent (moves during fades)
    float target = 0.0f;        // volume the running fade goes to
    float start = 0.0f;         // volume when the running fade began
    std::int32_t fade_ms = 0;   // length of the running fade
    std::int32_t count = 0;     // plays left of the current track; 999 = for ever
    float effective = 0.0f;     // the last effective volume sent
    bool open = false;          // a track is open on the slot's stream
    bool rnd = false;           // the playlist starts at a random track
    bool loaded = false;        // a playlist was parsed into `tracks`
    bool ended = false;         // the stream reached its end-of-track point since the last tick
    std::uint8_t fade = 0;      // 0 none, 1 rising, 2 falling, 3 falling to silence then stop and start `pending`
};

class Music2004 {
public:
    // The script's STARTMUSIK, STOPMUSIK and FADEMUSIK texts.
    void start_musik_value(Backend& backend, std::string_view text);
    void stop_musik_value(Backend& backend, std::string_view text);
    void fade_musik_value(Backend& backend, std::string_view text);
    // One step of fades and track changes, about fifteen a second.
    void tick(Backend& backend);
    // A new music volume (or, during a level fade, the level to apply).
    void apply(Backend& backend, float x);
    void stop(Backend& backend, std::size_t slot, bool fade);

    // Lowers or restores every slot over `ms` milliseconds (the dialogues).
    void start_level_fade(float target, std::int32_t ms);
    void set_general(float general) { m_general = general; }
    void set_enabled(bool enabled) { m_enabled = enabled; }

    Slot const& slot(std::size_t i) const { return m_slots[i]; }
    bool enabled() const { return m_enabled; }
    float general() const { return m_general; }
    float music() const { return m_music; }
    float level() const { return m_level; }
    bool level_fading() const { return m_level_fading; }
    // Marks the slot's end-of-track point as reached (the pump's report).
    void set_ended(std::size_t slot) { m_slots[slot].ended = true; }

    // The layer number of a command's first field: "couche" and a digit 1
    // to 5, else the number left when its letters are removed.
    static std::int32_t couche(std::string_view text);

private:
    void start_musik(Backend& backend, std::int32_t n, std::string_view name);
    bool load_music(Backend& backend, std::size_t slot, std::string path);
    bool play(Backend& backend, std::size_t slot, std::size_t index, bool confirm, std::size_t current);
    void send_volume(Backend& backend, std::size_t slot, double v, double level);
    void end_of_track(Backend& backend, std::size_t slot);

    std::array<Slot, kSlots> m_slots {};
    float m_general = 99.0f;
    float m_music = 99.0f;
    float m_level = 1.0f;
    float m_level_start = 0.0f;
    float m_level_target = 0.0f;
    std::int32_t m_level_ms = 1000;
    bool m_enabled = true;
    bool m_level_fading = false;
};

// The frames of one pass of an Ogg file: the granule position of its last
// page; 0 without one.
std::uint64_t ogg_frames(std::span<const std::uint8_t> bytes);

// One slot's stream.
struct OggStream {
    quelvara4_data::vorbis::VorbisStream stream;
    quelvara4_data::vorbis::SharedBytes data;
    std::deque<std::uint64_t> sync; // end-of-track points in frames of the slot's output, ascending
    std::uint64_t total = 0;        // frames in one pass
    std::uint64_t decoded = 0;      // frames queued since the stream was opened
    std::uint64_t pass_start = 0;   // `decoded` when the current pass began
    std::int32_t loops = 0;         // restarts left; negative: for ever
    bool drained = false;           // nothing more to decode
};

// How far ahead of playback the music is decoded, in frames, and the most
// frames one read decodes.
inline constexpr std::uint64_t kLookAhead = 22050;
inline constexpr std::size_t kReadFrames = 4096;

class OggSlots {
public:
    // A new stream on the slot with a fresh silent channel; false, with the
    // slot unchanged, when the bytes are no Ogg Vorbis stream.
    bool open(core::Audio& audio, std::size_t slot, std::span<const std::uint8_t> bytes);
    // Decodes every stream ahead of its channel; the slots whose end-of-track
    // point playback has passed, ascending.
    std::vector<std::size_t> pump(core::Audio& audio);
    // Drops the slot's stream; true when there was one.
    bool close(std::size_t slot);

    OggStream* stream(std::size_t slot) { return slot < kSlots && m_streams[slot] ? &*m_streams[slot] : nullptr; }
    OggStream const* stream(std::size_t slot) const { return slot < kSlots && m_streams[slot] ? &*m_streams[slot] : nullptr; }

private:
    std::array<std::optional<OggStream>, kSlots> m_streams;
    std::vector<std::int16_t> m_scratch;
};

// The engine's backend, built for each call over the engine's own fields.
class GameBackend final : public Backend {
public:
    GameBackend(quelvara3_data::Q3Files const& files, core::Audio& audio, std::uint32_t& seed, OggSlots& slots,
        std::vector<std::string>& opened)
        : m_files(files), m_audio(audio), m_seed(seed), m_slots(slots), m_opened(opened) { }

    bool exists(std::string_view path) override { return m_files.size(path).has_value(); }
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) override;
    bool open(std::size_t slot, std::string_view path) override;
    void set_loop_count(std::size_t slot, std::int32_t n) override;
    void set_volume(std::size_t slot, std::int32_t v) override;
    void close(std::size_t slot) override;
    bool is_playing(std::size_t slot) override;
    void add_end_of_song(std::size_t) override { }
    std::uint32_t rand() override;

private:
    quelvara3_data::Q3Files const& m_files;
    core::Audio& m_audio;
    std::uint32_t& m_seed;
    OggSlots& m_slots;
    std::vector<std::string>& m_opened;
};

} // namespace quelvara3_engine::music2004

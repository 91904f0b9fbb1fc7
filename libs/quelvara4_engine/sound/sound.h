// The 3D edition's sound channels on the game thread: the music, voice and
// film streams, the scripts' sounds by name and one-shot interface sounds,
// fed to the audio core in quarter-second buffers, with the channels'
// volumes and the events of sounds that stopped.
#pragma once

#include "quelvara4_data/files.h"
#include "quelvara4_engine/sound/audio_core.h"
#include "quelvara4_engine/sound/decoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::sound {

using quelvara4_data::files::Q4Files;

// What a (kind, id) pair names: a fixed stream, or a played sound by id.
enum class Kind : std::uint8_t {
    Music = 0,
    Dialog = 1,
    Video = 2,
    Played = 3,
};

// Streams are serviced every 50 ms of game time.
inline constexpr double kTickMs = 50.0;
// Buffers a stream keeps queued (one second ahead at most).
inline constexpr std::size_t kStreamBuffers = 4;
// The most game time an update catches up on: a clock that jumped further
// (a game that did not update for minutes) leaves the sounds where they were
// for the rest, so that one update never mixes hours.
inline constexpr double kMaxCatchUpMs = 60000.0;
// The most samples a free sound decodes (32 Mi, over three minutes of
// 44.1 kHz stereo).
inline constexpr std::size_t kMaxFreeSamples = std::size_t(1) << 25;

// One playing file.
struct Stream {
    std::string name;    // the file name last loaded
    std::string path;    // the file found for it
    std::array<oalmix::BufferId, kStreamBuffers> buffers {};
    std::size_t next_buffer = 0; // the next of the four to fill
    std::size_t queued = 0;      // buffers queued and not yet played
    std::optional<Decoder> decoder;
    bool has_source = false;
    oalmix::SourceId source = 0;
    std::string channel; // "music", "dialog", "video" or "sfx"
    double clock = 0.0;  // game time (ms) of its last tick
    float volume = 1.0f;
    bool loop = false;
    bool playing = false;
    bool active = false;
};

// A sound a script started by name.
struct Played {
    std::string name;
    Stream stream;
    std::uint64_t id = 0;
    bool report = false; // raise "OnSoundStopped" when it stops
};

// A one-shot sound outside the scripts' sounds, decoded whole.
struct Sfx {
    std::string path;
    oalmix::SourceId source = 0;
    oalmix::BufferId buffer = 0;
};

// The script callback that the game raises, with the sound's name, for a
// SoundStopped event.
inline constexpr std::string_view kOnSoundStopped = "OnSoundStopped";

// What the game hears back from its sounds.
struct SoundEvent {
    enum class Kind : std::uint8_t {
        SoundStopped, // a played sound with a report flag stopped: its name
        VoiceStopped, // the dialogue voice stopped
    };
    Kind kind = Kind::SoundStopped;
    std::string name; // SoundStopped only

    static SoundEvent sound_stopped(std::string name) { return { Kind::SoundStopped, std::move(name) }; }
    static SoundEvent voice_stopped() { return { Kind::VoiceStopped, {} }; }
    friend bool operator==(SoundEvent const&, SoundEvent const&) = default;
};

// An entry of the active list: kind and, for played sounds, the id.
struct Active {
    Kind kind = Kind::Music;
    std::uint64_t id = 0;
    friend bool operator==(Active const&, Active const&) = default;
};

class Sounds {
public:
    explicit Sounds(std::string language);

    // Sets the stream's file: false for an empty name; true with no change
    // when the name is already loaded; otherwise stops the stream first.
    bool load(Kind kind, std::uint64_t id, Q4Files const& files, std::string_view name);
    // Starts the stream. Here and in tick, play_sound and play_free_sound a
    // sound that the system refuses memory for is left out (stopped, with
    // a logged line) and the game goes on.
    void play(Kind kind, std::uint64_t id, Q4Files const& files);
    void stop(Kind kind, std::uint64_t id);
    // Keeps four buffers queued and restarts a source that ran dry.
    void tick(Kind kind, std::uint64_t id, Q4Files const& files);

    void play_music(Q4Files const& files, std::string_view name);
    void play_voice(Q4Files const& files, std::string_view voice);
    // loops 1 plays once and reports the end, -1 loops for ever; any other
    // count plays nothing.
    void play_sound(Q4Files const& files, std::string_view name, std::string_view path, std::int32_t loops);
    void stop_sound(std::string_view name);
    void play_free_sound(Q4Files const& files, std::string_view path, float volume);

    void set_volume(Kind kind);
    void set_channel_volume(std::string_view channel, float volume);
    void start_movie(Q4Files const& files, std::optional<std::string_view> path);
    void leave_node();
    void leave_game();

    // Once a game frame: services the streams every 50 ms of game time,
    // advances the mixer on that clock when no output runs, releases free
    // sounds that ended and stops streams that finished.
    void update(Q4Files const& files, double now_ms);

    // The events raised since the last call, in order.
    std::vector<SoundEvent> take_events();

    // The core the audio output pulls from.
    CorePtr const& core() const { return m_core; }
    // True while the game's update drives the mixer (no audio output).
    bool clocked() const { return m_clocked; }
    void set_clocked(bool clocked) { m_clocked = clocked; }

    std::string const& language() const { return m_language; }
    // The language whose voices and texts the next loads pick.
    void set_language(std::string language) { m_language = std::move(language); }
    double now() const { return m_now; }
    float channel_volume(std::string_view channel) const;
    Stream const* stream(Kind kind, std::uint64_t id = 0) const;
    std::vector<Played> const& played() const { return m_played; }
    std::vector<Sfx> const& free_sounds() const { return m_free; }
    std::vector<Active> const& active() const { return m_active; }
    std::vector<SoundEvent> const& events() const { return m_events; }

private:
    Stream* find(Kind kind, std::uint64_t id);
    void start_stream(Kind kind, std::uint64_t id, Q4Files const& files);
    void feed_stream(Kind kind, std::uint64_t id, Q4Files const& files);
    void add_free_sound(Q4Files const& files, std::string_view path, float volume);
    // Stops a stream the system refused memory for, saying so in the log.
    void left_out(Kind kind, std::uint64_t id);
    // Releases the stream's source and buffers in the mixer (lock held).
    void release(Stream& stream, AudioCore& core);
    void remove_active(Kind kind, std::uint64_t id);
    // Mixes blocks and throws them away until the core reaches `ms`.
    void advance_to(double ms);
    float stream_gain(Stream const& stream) const;

    std::string m_language;
    Stream m_music;
    Stream m_dialog;
    Stream m_video;
    std::vector<Played> m_played;
    std::vector<Sfx> m_free;
    std::vector<Active> m_active;
    std::vector<SoundEvent> m_events;
    std::map<std::string, float, std::less<>> m_channel_volumes;
    double m_now = 0.0;
    std::uint64_t m_last_sound_id = 0;
    float m_master = 1.0f;
    bool m_clocked = true;
    CorePtr m_core;
};

// The file for a game path: the path when it exists, else its language
// variant ("<folder>/<language>/<file>") when that exists (found), else the
// "en" variant (not found).
std::pair<std::string, bool> resolve(Q4Files const& files, std::string_view language, std::string_view path);

// A decimal number at the start of a text as the C library's atof reads it,
// as f32 (the options file's numbers).
float atof(std::string_view text);

} // namespace quelvara4_engine::sound

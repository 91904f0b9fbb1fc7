// Game 5's music: five channels, each playing an MLS playlist of Ogg Vorbis
// or PCM WAVE tracks streamed into the game-3 mixer (channels 22 to 26),
// with per-channel fades and a stage-wide level that films and dialogues
// duck. The stage owns the channels (`Stage::music_*`).
#pragma once

#include "quelvara3_data/tidefall2004/mls.h"
#include "quelvara4_data/vorbis_stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

using quelvara3_data::tidefall2004_mls::Playlist;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Music channel k plays on mixer channel kMusicSlot + k.
inline constexpr std::size_t kMusicChannels = 5;
inline constexpr std::size_t kMusicSlot = 22;
// Other mixer channels the stage uses.
inline constexpr std::size_t kSoundSlot = 1;
inline constexpr std::size_t kVoiceSlot = 15;
// How far ahead of the mixer a track is decoded, and in what blocks.
inline constexpr std::uint64_t kMusicLookAhead = 44'100;
inline constexpr std::size_t kMusicBlock = 4096;

// The decoder of one track file: Ogg Vorbis, or the PCM data of a WAVE file.
class TrackDecoder {
public:
    // A WAVE file ("RIFF" first) of 8- or 16-bit PCM with channels, else an
    // Ogg Vorbis stream; none for anything else.
    static std::optional<TrackDecoder> open(SharedBytes bytes);

    // Appends at most `max_frames` frames (interleaved 16-bit samples) and
    // returns how many came; 0 at the end of the data.
    std::size_t read(std::vector<std::int16_t>& out, std::size_t max_frames);
    std::uint32_t rate() const;
    std::uint16_t channels() const;

private:
    struct Wav {
        SharedBytes data;            // the data chunk, whole frames only
        std::size_t position = 0;    // bytes
        std::uint8_t sample_bytes = 2;
        std::uint32_t rate = 0;
        std::uint16_t channels = 0;
    };
    explicit TrackDecoder(std::variant<std::unique_ptr<quelvara4_data::vorbis::VorbisStream>, Wav> kind);
    std::variant<std::unique_ptr<quelvara4_data::vorbis::VorbisStream>, Wav> m_kind;
};

struct MusicStream {
    SharedBytes bytes;            // the whole file, kept for repeats
    TrackDecoder decoder;
    std::uint64_t pushed = 0;     // frames queued in the mixer
    bool ended = false;           // no more data will come
};

enum class FadeState : std::uint8_t { None = 0, Rising = 1, Falling = 2, FallingThenStop = 3 };

struct MusicChannel {
    std::string name;                // the playlist held; empty for none
    std::string pending;             // asked for while playing
    std::optional<Playlist> playlist;
    std::optional<MusicStream> stream;
    std::size_t track = 0;           // index in the playlist
    std::int32_t loops_left = 0;     // plays still to come, the current one counted; -1 for ever
    float gain = 0;                  // 0..1
    float fade_from = 0;
    float fade_to = 0;
    float fade_duration = 0;         // seconds; 0 or less completes at the next tick
    FadeState fade = FadeState::None;
};

// What films and dialogues do to the music (the volumes themselves are
// the stage's options).
struct MusicLevel {
    float level = 1.0f;         // the ducking factor
    float last_music_vol = 1.0f;
    bool fading = false;
    float from = 0;
    float to = 0;
    float elapsed = 0;          // seconds
    float duration = 0;         // seconds
    std::uint32_t ducks = 0;    // films and dialogues holding the music down
    bool muted = false;         // a film without paper back
    double tick_clock = 0;      // seconds not yet consumed by 60 Hz ticks
};

struct Music {
    std::array<MusicChannel, kMusicChannels> channels;
    MusicLevel level;
};

} // namespace quelvara3_engine::quelvara5_play

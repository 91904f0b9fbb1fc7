// Sound effects of the 2004 edition of game 4: the table of loaded sounds
// (Ogg Vorbis or RIFF PCM files of the "sfx" folder), one shared effect
// channel (mixer channel 1), four channels for the animation sounds of a
// place (27 to 30), and the operations of the script, the puzzles and the
// frame on them.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/core/sounds.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::sfx2004 {

inline constexpr std::size_t kEffectChannel = 1;
inline constexpr std::size_t kVoiceChannel = 15;
inline constexpr std::size_t kFirstAnimChannel = 27;
inline constexpr std::size_t kAnimChannels = 4;

struct Sample {
    std::optional<std::size_t> slot; // animation record it plays on
    core::Pcm pcm;                   // its samples are null when decoding failed
    std::int32_t kind = 0;           // 0 an effect, 1 an animation sound
};

// What the operations use of the game for one call.
struct Context {
    quelvara3_data::Q3Files const& files;
    core::Audio& audio;
    double clock;                        // the game clock, seconds
    std::int32_t global_volume;          // 0 to 99
    std::int32_t sfx_volume;             // 0 to 99
    std::vector<std::string>* trace;     // the trace list, null when off
};

// A RIFF PCM file as PCM, anything else as Ogg Vorbis; none when neither
// decodes. `mono` mixes two channels down to one.
std::optional<core::Pcm> decode_sound(std::span<const std::uint8_t> bytes, bool mono = false);

class Sfx2004 {
public:
    // True when the sound is in the table afterwards with samples to play.
    bool load(Context const& c, std::string_view name, std::int32_t kind, bool mono);
    void play(Context const& c, std::string_view name);
    void stop(Context const& c, std::string_view name);
    void remove(Context const& c, std::string_view name);
    bool playing(Context const& c, std::string_view name);
    // Nothing unless the music player is enabled.
    void stop_all(Context const& c, bool music_enabled);
    // Once per drawn panorama frame, over the place's showing animations.
    void anim_sounds(Context const& c, std::span<const core::AnimSoundInput> slots, bool dialogue_open);
    // Removes every loaded sound that does not play, in byte order of names.
    void purge(Context const& c);
    // A film starts: the animation sounds started since the last film stop.
    void film_start(Context const& c);

    std::map<std::string, Sample, std::less<>> const& samples() const { return m_samples; }
    std::optional<double> effect_end() const { return m_effect_end; }
    std::array<std::optional<double>, kAnimChannels> const& anim_records() const { return m_anim; }
    std::vector<std::string> const& anim_sound_list() const { return m_anim_sounds; }

private:
    bool file_exists(Context const& c, std::string_view name) const;

    std::optional<double> m_effect_end;
    std::array<std::optional<double>, kAnimChannels> m_anim;
    std::vector<std::string> m_anim_sounds;
    std::map<std::string, Sample, std::less<>> m_samples;
};

} // namespace quelvara3_engine::sfx2004

// Game 3's sounds: the fixed roles of the mixer's channels, the volume law
// every sound shares, the cache of decoded sound files, the table of named
// effects, the three remembered dialogue voices, the music track and the
// place sounds playing on their channels.
#pragma once

#include "quelvara3_engine/core/audio.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core {

// The roles of the mixer's channel slots in game 3.
namespace channel {
inline constexpr std::size_t kFilm = 0;
inline constexpr std::size_t kAnim = 1;  // animation sounds of kind 0
inline constexpr std::size_t kMusic = 2; // looping
inline constexpr std::size_t kFirstPlace = 3;
inline constexpr std::size_t kPlaces = 12;   // 3 to 14: the view's place sounds
inline constexpr std::size_t kVoice = 15;    // dialogue voice, animation sounds of kind 2
inline constexpr std::size_t kFirstEffect = 16;
inline constexpr std::size_t kEffects = 6;   // 16 to 21: the effect table
inline constexpr std::size_t kFirstPositional = 27; // 27 to 30: positional animation sounds
} // namespace channel

// An effect of this kind is a voice (it follows "VoicesVolume").
inline constexpr std::int32_t kVoiceKind = 2;

// The level of a volume setting: trunc(GlobalVolume as a float × 0.01f ×
// setting); below 1 the sound is silent.
std::int64_t volume_level(std::int32_t global, std::int32_t setting);
// The linear gain both ears get at a volume setting: 10^(m / 2000) with m
// the attenuation in hundredths of a decibel, trunc(-2000 log10(100 / v)).
float volume_gain(std::int32_t global, std::int32_t setting);

// The track of a STARTMUSIK text: its first piece between tabs, blanks,
// ",", ";", "(" and ")"; empty when there is none.
std::string_view music_track(std::string_view text);

// A decoded sound.
struct Pcm {
    std::uint32_t rate = 0;
    std::uint16_t channels = 1;
    std::shared_ptr<const std::vector<std::int16_t>> samples;

    // samples / max(channels, 1) / max(rate, 1)
    double duration() const;
};

// One entry of the effect table.
struct SfxObject {
    bool loaded = false;     // the file was read and decoded
    double duration = 0.0;   // seconds; 0 when not loaded
    bool playing = false;    // set by playing, cleared by stopping
    double started = 0.0;    // the game's clock when last played
    bool has_channel = false;
    std::size_t channel = channel::kFirstEffect;
    std::string name;        // as passed, with "\" separators
    bool positional = false; // placed in the view by an animation sound
    std::array<float, 3> position {};
    std::int32_t kind = 1;   // kVoiceKind: a voice; else an effect

    // Still sounding at `now` by its computed duration.
    bool sounding(double now) const { return playing && loaded && now < started + duration; }
};

// A dialogue line whose subtitle may show while its voice sounds.
struct VoiceSlot {
    std::string text; // the subtitle, empty when none
    std::string name; // the voice's effect name
    std::array<std::int32_t, 3> colour { 255, 255, 255 };
    bool active = false;
};

// A place sound playing on channel 3 + its index.
struct PlaceEntry {
    std::string name; // the sound file
    std::array<float, 3> position {};
};

// A showing place animation that may start or stop its sound: its sprite
// name without extension and its current frame.
struct AnimSoundInput {
    std::string name;
    std::int32_t frame = 0;
};

// The game's sound state.
struct Sounds {
    // Decoded sounds by path; a path that did not decode is kept absent.
    std::map<std::string, std::optional<Pcm>, std::less<>> cache;
    std::vector<SfxObject> effects; // in load order; never removed
    std::array<VoiceSlot, 3> voices {};
    std::optional<std::string> music_path; // the track on the music channel
    std::array<std::optional<PlaceEntry>, channel::kPlaces> places {};
    // Place sounds already reported as finding no free channel.
    std::set<std::string, std::less<>> unplaced;

    // The effect of that name (ASCII case ignored).
    SfxObject* effect(std::string_view name);
    SfxObject const* effect(std::string_view name) const;
};

} // namespace quelvara3_engine::core

// The game-2 engine's sound state: the music level ramp and stream, the
// script's music list and track, the effects level, the loaded sounds of the
// sound table with the place sounds, the music copies and disc requests, and
// the sound switches.
#pragma once

#include "quelvara2_engine/engine/media.h"
#include "quelvara2_engine/sound/music.h"
#include "quelvara2_engine/sound/place_sound.h"
#include "quelvara2_engine/sound/voices.h"

#include <cstdint>
#include <map>
#include <string>

namespace quelvara2_engine::engine {

// The sound table's answer when a file cannot be read or decoded.
inline constexpr std::uint32_t kNoSound = 0xFFFFFFFF;
// The voices of the dialogue's speech and of the sound effects.
inline constexpr std::size_t kSpeechVoice = 1;
inline constexpr std::size_t kEffectsVoice = 2;

struct AudioState {
    sound::MusicVolume music;
    music::Stream stream;
    std::string music_list;    // the script's last music list, at most 255 bytes
    std::int32_t track = 0;    // the track chosen last
    std::int32_t start_mark = 0;
    std::int32_t effects_volume = 127; // 0..127
    music::MusicFixes fixes;   // fix_music_end, fix_music_restart, fix_music_mark

    place_sound::PlaceSounds places;
    bool listeners_read = false;
    std::map<std::uint32_t, sound::Pcm> pcm; // decoded sounds by sound slot

    // The script's sound on the effects voice, freed once the voice stops.
    std::uint32_t done_sound = kNoSound;
    bool free_when_done = false;

    Media media = Media::all_made();
};

} // namespace quelvara2_engine::engine

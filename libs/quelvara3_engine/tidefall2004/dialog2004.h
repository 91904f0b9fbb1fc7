// The 2004 edition's running dialogue: its pictures, the line and speaker,
// the line's voice fed to the mixer, and what the close restores; with the
// voice gain and the music level a dialogue asks for.
#pragma once

#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/tidefall2004/dialog_pictures2004.h"
#include "quelvara3_engine/tidefall2004/film2004.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvara3_engine::dialog2004 {

// The mixer channel of dialogue voices.
inline constexpr std::size_t kVoiceChannel = 15;
// The dialogue picture of a dialogue that is not a voice-over.
inline constexpr std::uint64_t kWidth = 800;
inline constexpr std::uint64_t kHeight = 600;

// The voice gain of the configuration's volumes: floor(floor(global × 0.01
// × voices) × 2.55), kept within 0 to 255, over 255.
float voice_gain(std::int32_t global, std::int32_t voices);

// The music level while a dialogue lowers the music by `percent`:
// (100 − percent) × 0.01, at least 0 and at most 99.
float music_level(std::int32_t percent);

// A line's voice: an Ogg Vorbis stream fed to the voice channel, and the
// game clock at which it is over.
struct Voice {
    film2004::FilmSound sound;
    double end = 0.0; // now + the file's frames ÷ its rate

    // None when the bytes are no Ogg Vorbis stream (the channel is then
    // left as it was).
    static std::optional<Voice> open(core::Audio& audio, std::vector<std::uint8_t> bytes, float gain, double now);
};

// The dialogue in progress.
struct Dialog2004 {
    Pictures pictures;       // the head, the background and the dialogue picture
    std::string speaker {};    // the speaker last shown ("HERO" as the hero's name)
    std::string voice_path {}; // the current line's voice file
    std::optional<Voice> voice {};
    std::int32_t dialog = 0;
    std::int32_t line = 0;   // 0 before the first line
    bool off = false;        // voice-over: no head, the view stays on screen
    bool light = false;      // the game keeps its mode, nothing is drawn, clicks do not advance
    bool spw = false;        // the speaker speaks through a place animation
    std::uint8_t saved_mode = 0; // the game's mode at the start
};

} // namespace quelvara3_engine::dialog2004

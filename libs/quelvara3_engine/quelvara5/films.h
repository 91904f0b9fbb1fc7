// Game 5's films: the one Bink film the stage holds, full screen or inside
// a rectangle over an old-paper picture of the view, with its Ogg sound
// track and its subtitles. The stage runs them (`Stage::video_play`,
// `film_step`, `end_film`, films.cpp).
#pragma once

#include "quelvara3_engine/quelvara5/texts.h"
#include "quelvara3_engine/tidefall2004/film2004.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

// Mixer channels of a film's sound.
inline constexpr std::size_t kFilmSoundSlot = 0;
inline constexpr std::size_t kBinkSoundSlot = 2;

// The gain of a film's sound track: the volumes' product in steps of 1/255.
float film_sound_gain(float voice_vol, float master_vol);

// A rectangle of the 1024 x 576 picture, right and bottom exclusive.
struct PictureRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(PictureRect const&, PictureRect const&) = default;
};

// The subtitles of the running film.
struct RunningSubtitles {
    std::vector<quelvara5_texts::Subtitle> list;
    std::optional<std::string> shown; // the text on screen
    std::size_t next = 0;             // the next subtitle to show or remove
};

struct FilmState {
    std::optional<film2004::Film> film;
    std::optional<film2004::FilmSound> sound; // the separate Ogg track
    std::uint32_t next_frame = 1;             // n: the frame decoded next
    std::uint32_t offset = 0;
    bool end = false;                         // the last decoded frame was the film's last
    std::uint32_t frames_shown = 0;           // frames decoded so far
    PictureRect rect { 0, 0, 1024, 576 };
    std::optional<std::vector<std::uint32_t>> paper; // 1024 x 576
    PictureRect paper_rect;
    std::optional<RunningSubtitles> subtitles;
    bool finished = false; // ended at the next update
    bool started = false;  // the next update restarts the film clock
    bool ducked = false;   // this film holds the music down
    bool bink_sound = false; // the film's own sound plays on kBinkSoundSlot
    bool ended = false;    // set by end_film, taken by the play loop
};

} // namespace quelvara3_engine::quelvara5_play

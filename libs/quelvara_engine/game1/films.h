// Game 1's film timing pieces: the captions drawn over a film and the skip
// state that decides, from the player's clicks and keys, when a film ends.
// The film player itself is an engine operation (`Engine::play_film`).
#pragma once

#include "quelvara_data/sprite.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_engine::place {

// Captions over a film: one pre-drawn line a sprite, each shown until its
// end tick (5 ms ticks from the film's start), only between `first` and
// `last`.
struct CinemaCaptionState {
    std::vector<quelvara_data::sprite::SprSprite> sprites;
    std::vector<std::uint16_t> ends;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t line = 0;
    // Where the captions came from, kept with them.
    std::string file;
    std::int32_t film = 0;

    // Whether captions show at `tick`, and the line to draw: the line from
    // before this call, so that a line whose end passed is replaced one
    // frame later.
    std::pair<bool, std::uint8_t> present(std::uint32_t tick);
};

} // namespace quelvara_engine::place

namespace quelvara_engine::video_skip {

// The skip state of one film.
struct VideoSkipRun {
    std::uint32_t frames = 0;
    bool bow_mode = false;       // blocks Escape
    bool bar_open = false;       // blocks Escape; right clicks toggle it
    bool object_held = false;    // blocks Escape
    bool script_running = false; // blocks the right-click toggle
    bool escaped = false;
    bool skipped = false;
    bool playing = true;
    bool decided = false; // the film ends after the current frame
    bool done = false;    // no more input is read

    // One frame's input: a left click always ends the film; Escape ends it
    // unless bow mode, the bar or an object in hand blocks it.
    void poll(bool left, bool right, bool escape);
};

} // namespace quelvara_engine::video_skip

// The engine's state for full-screen films: the film playing, its frame
// clock, the mode it interrupted, its separate sound track, the intro chain
// and the glide of the place sounds during a transition.
#pragma once

#include "quelvara2_engine/sound/voices.h"

#include "quelvara_codecs/hnm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quelvara2_engine::engine {

enum class LoopType : std::uint8_t;

struct FilmState {
    // The film being played; empty when none.
    std::optional<quelvara_codecs::hnm::HnmVideo<std::uint16_t>> video;
    std::string film_name;    // as started, without folder
    std::uint32_t film_tick = 0;  // the tick count at which the film last advanced
    std::uint32_t film_frame = 0; // the frame on screen, 0 for the first
    bool film_ended = false;      // no further frame to show
    LoopType mode_before_film {};
    // A separate sound track is loaded in the sound table (the script's
    // sound slot) before the film and plays on voice 2 while it runs.
    bool film_sound_on = false;
    bool intro_running = false;
    std::uint32_t intro_number = 0; // the next intro film
    // Set when a film finishes; the next view pass clears it.
    bool film_finished = false;

    bool loaded() const { return video.has_value(); }
    // The frames shown so far of the loaded film.
    std::uint32_t frames_shown() const { return video ? film_frame + 1 : 0; }
};

} // namespace quelvara2_engine::engine

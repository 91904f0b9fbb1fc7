// What a game-3 engine keeps of its HNM films: the film playing (with its
// transition sprites, caption cues and fading caption, its timing and the
// mode it returns to) and the intro films still queued, with the intro
// lists of every language.
#pragma once

#include "quelvara3_data/cine_txt.h"
#include "quelvara3_engine/core/travel.h"
#include "quelvara3_engine/film/cinema.h"
#include "quelvara3_engine/text/caption_fade.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara3_engine::core {
enum class Mode : std::uint8_t;
} // namespace quelvara3_engine::core

namespace quelvara3_engine::film {

// A caption cue with its progress over the film.
struct CueState {
    quelvara3_data::cine_txt::Cue cue;
    bool shown = false;
    bool ended = false;
};

// The HNM film playing.
struct Playing {
    Cinema cinema;
    std::vector<core::travel::BankRef> banks; // transition sprites; travel films only
    std::vector<CueState> cues;
    std::optional<text::CaptionFade> fade;
    double start_time = 0.0;      // the game's clock, seconds
    double last_frame_time = 0.0; // of held films
    std::uint32_t frame = 0;      // the frame number of the last drawn frame
    std::int32_t frame_rate = 1;  // max(rate, 1): the pace of held films
    bool held = false;            // a travel film: one frame per 1/rate s, cut short by a click
    bool first_frame_pending = true;
    core::Mode return_mode {};
};

// One intro film: its file in "hnm/" and its frame rate.
struct IntroVideo {
    std::string_view file;
    std::int32_t rate = 15;
    friend bool operator==(IntroVideo const&, IntroVideo const&) = default;
};

struct Films {
    std::optional<Playing> playing;
    std::vector<IntroVideo> intro_queue; // the last entry plays next
};

// The intro films of a three-letter language code, in playing order; any
// other code gets "intro.hnm" alone. The first French CD build has its own,
// shorter lists.
std::span<const IntroVideo> intro_videos(std::string_view language);
std::span<const IntroVideo> intro_videos_cd(std::string_view language);

// The gain of both sides of a film's sound at the configuration's general
// volume (0 to 99): volume ÷ 99 in the 2004 edition, volume × 655 ÷ 65,535
// in game 3, in 32-bit floats.
float film_gain(std::int32_t global_volume, bool edition2004);

} // namespace quelvara3_engine::film

// The 2004 edition's Bink film kept by the game-3 engine: the film playing
// with its transition sprites and return mode, and the letterbox, whose
// black bands slide over the view before and after a cinematic.
#pragma once

#include "quelvara3_engine/core/travel.h"
#include "quelvara3_engine/film/films.h"
#include "quelvara3_engine/tidefall2004/film2004.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvara3_engine::core {
enum class Mode : std::uint8_t;
} // namespace quelvara3_engine::core

namespace quelvara3_engine::tidefall2004 {

// The film playing.
struct FilmPlaying {
    film2004::Film film;
    std::vector<core::travel::BankRef> banks; // transition sprites; trajectory films only
    std::vector<film::CueState> cues;
    std::optional<text::CaptionFade> fade; // cinematics only
};

// The fade-out step of a film's caption, per film frame.
inline constexpr float kCaptionFadeOut = 0.05f;

// A film waiting behind the opening bands; none when the bands close.
struct CineFilm {
    std::string name;
    std::string file;
    std::int32_t rate = 25;
};

struct Cine {
    std::optional<CineFilm> film;
};

// The seconds the bands take to slide fully in or out are 1 / kBandSpeed.
inline constexpr float kBandSpeed = 2.0f;
// Rows of a full band.
inline constexpr float kBandRows = 76.0f;

struct Bink2004 {
    std::optional<FilmPlaying> playing;
    bool trajectory = false;
    core::Mode return_mode {};
    bool letterbox_in = false;
    bool letterbox_out = false;
    bool close_pending = false;
    float music_percent = 100.0f; // by how many percent the music is lowered during a film
    std::optional<film2004::FilmSound> music;
    // The letterbox.
    std::optional<Cine> cine;
    float level = 0.0f;        // 0 no bands, 1 full bands
    double last_step = 0.0;    // clock of the last letterbox step, seconds
    bool closing = false;
    bool stop_music_on_close = false;
    core::Mode cine_return {};
};

// Band height in rows at `level`.
std::int32_t band_rows(float level);

} // namespace quelvara3_engine::tidefall2004

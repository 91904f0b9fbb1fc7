// Sound effects of the 2004 edition of game 4: the #SONS# table of the
// definitions file, the file names tried for a sound and for the animation
// sounds of a place, and the RIFF PCM ".wav" files some effects are.
#pragma once

#include "quelvara3_data/tidefall2004/film.h"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::tidefall2004_sfx {

using tidefall2004_film::Entries;

// The #SONS# section of "scenar\defnames.con": sound names to file names.
Entries sons(std::span<const std::uint8_t> text);

// The name with its last three bytes replaced by "ogg" ("ogg" is appended
// whole when the cut would fall inside a UTF-8 character).
std::string ogg_name(std::string_view name);

// The two file names of an animation's sound: its first ten bytes and its
// first four, each followed by ".ogg".
std::array<std::string, 2> anim_sound_names(std::string_view animation);

enum class WavError {
    NotRiffWave,  // no "RIFF" ... "WAVE" header
    NotPcm,       // a format other than integer PCM of 8 or 16 bits, one or two channels
    NoFormat,     // no "fmt " chunk before the data
    NoData,       // no "data" chunk
};

std::string_view message(WavError error);

struct WavSound {
    std::vector<std::int16_t> samples; // interleaved, 8-bit samples widened
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
};

// True when the bytes begin as a RIFF WAVE file.
bool is_riff_wave(std::span<const std::uint8_t> bytes);

// A RIFF WAVE file of integer PCM. A data chunk longer than the file is cut
// to the whole frames present.
std::expected<WavSound, WavError> read_wav(std::span<const std::uint8_t> bytes);

} // namespace quelvara3_data::tidefall2004_sfx

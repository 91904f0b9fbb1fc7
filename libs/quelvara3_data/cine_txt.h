// The text files of game 3's films: the cue file "hnm/cineNNN.txt" (which
// dialogue lines show over a film, between which frames, in which colour),
// the caption file of a language "loc/text/<language>/cineNNN.txt" (one
// caption that fades in and out) and the names of a film number's files.
// The 2004 edition's Bink films read the same files.
#pragma once

#include "quelvara3_data/tokens.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara3_data::cine_txt {

// One cue: the dialogue line (group, line) shown from frame `start` to
// frame `end` in the colour (red, green, blue).
struct Cue {
    std::int32_t group = 0;
    std::int32_t line = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;

    // The colour in the Windows order: red in bits 0-7, green in 8-15 (both
    // modulo 256), blue shifted to bit 16 unmasked.
    std::uint32_t rgb() const;

    friend bool operator==(Cue const&, Cue const&) = default;
};

struct CueFile {
    std::vector<Cue> cues; // in file order

    // Every content line is a cue: its first word is skipped ("#NEW"), the
    // next seven are read as C `atoi` does. Never fails.
    static CueFile parse(tokens::Bytes bytes);
};

// The caption of a film: its text (the file's bytes) with the frames
// between which it fades in and out.
struct Caption {
    std::optional<tokens::ByteString> text; // none without a "#NEW" line
    std::int32_t start = 0;
    std::int32_t end = 0;

    // The last content line whose first word begins with "#NEW" gives the
    // frames and the text after them; without one the text is absent, the
    // start `default_start` and the end 0. Never fails.
    static Caption parse(tokens::Bytes bytes, std::int32_t default_start);
};

// The film and text file names of a film number: "cine007.hnm" and
// "cine007.txt" (at least three digits).
std::pair<std::string, std::string> cinema_names(std::uint32_t number);

} // namespace quelvara3_data::cine_txt

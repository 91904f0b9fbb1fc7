// The 2004 edition's sound state kept by the game-3 engine: the music
// player and its five streams, the paths of every track opened, the sound
// effects, and the film and sound tables of the definitions file.
#pragma once

#include "quelvara3_data/tidefall2004/film.h"
#include "quelvara3_engine/tidefall2004/music2004.h"
#include "quelvara3_engine/tidefall2004/sfx2004.h"

#include <string>
#include <vector>

namespace quelvara3_engine::tidefall2004 {

struct Sound2004 {
    music2004::Music2004 music;
    music2004::OggSlots streams;
    std::vector<std::string> opened;                   // every track path opened, in order
    sfx2004::Sfx2004 sfx;
    quelvara3_data::tidefall2004_film::Cinematiques films;
    quelvara3_data::tidefall2004_film::Entries sons;   // the #SONS# table
};

} // namespace quelvara3_engine::tidefall2004

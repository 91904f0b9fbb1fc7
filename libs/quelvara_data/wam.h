// Game 1's WAM world files: places with their exits, zones and ambient sound
// positions, sub-world links, companion list names, characters and ambient
// sound objects; and the centre-of-view text that places each listener.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_data::wam {

// Names are Latin-1 bytes, kept one byte a character.
using Name = std::string;

// An exit of a place: the film that shows the move and the view angles.
struct Transition {
    Name film;                  // transition film under "UBB_VUE\"
    std::uint16_t target = 0;   // place number the exit leads to
    std::uint8_t kept = 0;      // not used by the engine
    float yaw = 0;              // view angle to turn to before leaving
    float pitch = 0;
    float arrival_yaw = 0;      // view angle set for the arrival
    float arrival_pitch = 0;
};

// A clickable rectangle of a panorama.
struct Zone {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t id = 0; // 1000..1016 puzzles, 999 special, else exit or click target
};

// Where an ambient object sounds in a place.
struct AmbientRef {
    std::uint8_t object = 0;
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Place {
    Name name;                 // also the name of its panorama
    std::uint16_t number = 0;  // the place number ("vue") of exits and scripts
    std::uint8_t kept = 0;     // not used by the engine
    std::vector<Transition> transitions;
    std::vector<Zone> zones;
    std::vector<AmbientRef> ambient_refs;

    // The first exit to `target`, or none.
    Transition const* find_transition(std::uint16_t target) const;
};

// Moving from place `from` to place `to` leaves for the WAM file `name`.
struct SubWam {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    Name name;
};

struct NpcEntry {
    std::uint32_t perso = 0;                 // the character's id
    Name sprite;                             // matched against the sprite lists
    std::vector<std::uint16_t> place_numbers; // the places it stands in, increasing
    std::int16_t rect[4] = { 0, 0, 0, 0 };  // default click rectangle x, y, width, height
};

struct AmbientObject {
    std::uint8_t id = 0;
    Name name;
    float values[4] = { 0, 0, 0, 0 };
    std::uint8_t bytes[4] = { 0, 0, 0, 0 };
    Name sounds[4]; // empty means no sound
};

struct Wam {
    std::vector<Place> places;
    std::vector<SubWam> sub_wams;
    std::vector<NpcEntry> npcs;
    std::vector<AmbientObject> ambient_objects;
    std::vector<Name> names; // every named file, in file order
    Name sprite_list;        // kind 1: place sprite list under "SPRLIST\"
    Name film_sprite_list;   // kind 2: transition sprite list under "SPRLIST\"
    Name third_list;         // kind 3: kept

    // Reads as much of the world as the bytes hold; never fails.
    static Wam parse(std::span<const std::uint8_t> bytes);

    // The sound files ("WAV\" + name) of a place's ambient references.
    std::vector<std::string> place_sound_files(Place const& place) const;
};

// The listener position of a place.
struct CentrePos {
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(CentrePos const&) const = default;
};

// Adds the positions of a centre-of-view text to `centres` (keyed by place
// number); entries of other keys stay.
void parse_centre_vue(std::span<const std::uint8_t> text, std::map<std::int32_t, CentrePos>& centres);

// A number read from the start of the bytes as C's strtod reads decimal
// text (blanks, sign, digits, fraction, exponent); 0 when none starts there.
double read_decimal(std::span<const std::uint8_t> bytes);

} // namespace quelvara_data::wam

// Game 1's WAM world files: places with their exits, zones and ambient sound
// positions, sub-world links, companion list names, characters and ambient
// sound objects; and the centre-of-view text that places each listener.
#pragma once

#include <cstdint>
#include <expected>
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

// The parts of a world file, in file order.
enum class Table : std::uint8_t {
    Header,         // the 14 bytes before the place count, and the count
    Places,         // the place records
    SubWorlds,      // the 8 sub-world slots
    NamedFiles,     // the named-file table
    Characters,     // the character table
    AmbientObjects, // the ambient object table, the last of the file
};

// Why a world file was refused: it ends before the records it counts. The
// format has no end marker or size field, so the counts are what tell a
// whole file from a cut one; bytes after the last table are allowed, and so
// is an end where a table after the places would begin.
struct Error {
    Table table = Table::Header;
    std::size_t record = 0; // the record the file ends in, from 1; 0 when it ends in the table's count
    std::size_t count = 0;  // the records the table counts
    bool operator==(Error const&) const = default;
};

// "the file ends inside place 2 of 3", "the file ends before its character count", ...
std::string message(Error const& error);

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

    // Reads a whole world: a file that ends before the last of the records
    // it counts is refused with where it ends, where `parse` would take it
    // as a smaller world. One that ends exactly before a table after its
    // places is whole, with that table and the later ones empty, as `parse`
    // reads it.
    static std::expected<Wam, Error> read(std::span<const std::uint8_t> bytes);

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

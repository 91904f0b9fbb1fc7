// The driving maze's tables: for each of its three levels, the walls between
// crossroads and the film (with its sprite banks) of every straight run and
// every turn, read from a line-based text.
//
// The full text of the original tables (1,599 lines) is not known to us:
// the built-in text carries only the level headers and the rows we know.
// Moves without a row play nothing and are reported "[UNKNOWN]"; a complete
// text can be handed to `parse_levels` in its place.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::puzzles2004::bulle {

// A film of the maze and the sprite banks played over it.
struct Clip {
    std::string film;               // empty: no film known
    std::vector<std::string> banks; // may be empty
    friend bool operator==(Clip const&, Clip const&) = default;
};

struct Level {
    std::uint32_t cells = 0;                       // N = C x C
    std::vector<std::int8_t> walls;                // [a x N + b]: negative = wall, 0 = not given
    std::vector<std::array<Clip, 4>> straight;     // by cell, heading
    std::vector<std::array<std::array<Clip, 2>, 4>> turns; // by cell, heading, side (left, right)
};

using Levels = std::array<Level, 3>;

enum class LevelError : std::uint8_t {
    BadNumber,       // a number word that is not an unsigned decimal (or hexadecimal byte)
    NoSuchLevel,     // a level number outside 1 to 3
    OutsideTable,    // a cell, heading, side or edge outside the level's tables
    BeforeLevel,     // a table line before the first "==" line
};

std::string_view message(LevelError error);

struct LevelFault {
    LevelError error = LevelError::BadNumber;
    std::size_t line = 0; // from 1
    friend bool operator==(LevelFault const&, LevelFault const&) = default;
};

// Parses a level text; a malformed line gives its fault, never an abort.
std::expected<Levels, LevelFault> parse_levels(std::string_view text);

// The grid width of level n (1 to 3): 4, 6, 8.
std::uint32_t grid_width(std::uint32_t level);

// The built-in text.
std::string_view builtin_text();

// The tables of the built-in text, parsed once per process on first use.
Levels const& levels();

} // namespace quelvara3_engine::puzzles2004::bulle

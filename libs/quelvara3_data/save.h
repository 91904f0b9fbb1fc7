// Game 3's text saves ("game{}_{}.sav", "quick{}_{}.sav"): the record, its
// exact text, the positional reader, the save-file names and dates, and the
// "%f" float text that the 2004 edition's saves share.
#pragma once

#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quelvara3_data::save {

enum class SaveError : std::uint8_t {
    NotFound,   // no save of that name
    Unreadable, // the file exists but cannot be read as a regular file
    TooLarge,   // longer than any save the game writes
    UnsafeName, // the world file name leaves the data folder
    Truncated,  // the text ends before its last field, or inside a line
    NotANumber, // a number field holds other bytes
    BadCount,   // a count is negative, over the format's limit or more than the text holds
    BadValue,   // a field holds a value the game never writes
};
std::string_view message(SaveError error);

// The longest save file read; a real one is a few kilobytes.
inline constexpr std::uint64_t kMaxSaveBytes = 1 << 20;
// The script's flag table: a saved flag's index lies below it.
inline constexpr std::int32_t kFlags = 2048;
// Dialogue characters are numbered below 256, each with at most 16 subjects.
inline constexpr std::int32_t kCharacters = 256;
inline constexpr std::size_t kSubjects = 16;

// One subject of a character's dialogue.
struct Subject {
    std::int32_t id = 0;
    std::int32_t nb_sprite = 0;
    bool etat = false;
    friend bool operator==(Subject const&, Subject const&) = default;
};

// The dialogue state of one character.
struct Perso {
    std::vector<Subject> subjects;
    std::int32_t perso = 0;
    friend bool operator==(Perso const&, Perso const&) = default;
};

struct Flag {
    std::int32_t index = 0;
    std::int32_t value = 0;
    friend bool operator==(Flag const&, Flag const&) = default;
};

// A saved game of game 3. Byte strings are the file's bytes, never checked
// as text.
struct SaveGame {
    tokens::ByteString date_and_time;
    tokens::ByteString wam;          // the world file of the current place
    std::vector<Flag> flags;         // the non-zero script flags
    std::vector<tokens::ByteString> objects; // the inventory, one name each
    std::vector<Perso> persos;
    std::array<std::optional<float>, 4> quaternion {}; // the camera, absent when never read
    std::int32_t current_cd = 0;
    std::int32_t monde = 0;
    std::int32_t vue = 0;
    std::int32_t chapitre = 0;

    // Reads the text by line position; never fails. Every count is bounded
    // by the lines left, so a lying count reads what is there.
    static SaveGame parse(tokens::Bytes text);
    // Reads the text as a file from outside: every field must be there and
    // hold what the game writes (numbers, counts the text can hold, flag
    // and character numbers in range, states 0 or 1, the world's name safe,
    // the four quaternion lines, a final line feed); the first damage met
    // is the error.
    static std::expected<SaveGame, SaveError> read(tokens::Bytes text);
    // The file's text: one LF-ended "Key = value" line per item. A byte
    // string holding a line feed is written up to it, so that the lines
    // after it keep their places.
    std::string write() const;
    // `flags` becomes the (position, value) pairs of the non-zero values.
    void set_flags_from_table(std::span<const std::int32_t> values);

    friend bool operator==(SaveGame const&, SaveGame const&) = default;
};

// The name an inventory line keeps: after leading blanks, the run of ASCII
// letters, digits and '_' ("LDM_PLUME0" stays whole, "Cle 2" reads "Cle").
tokens::ByteString object_name(tokens::Bytes line);

// Refuses a game name read from a save that would leave the data folder:
// empty, holding a NUL, absolute ("/x", "\x", "C:x") or with a ".." piece
// (both slashes separate pieces).
std::expected<void, SaveError> check_game_name(tokens::Bytes name);

// The bytes of a save file: a regular file of at most `kMaxSaveBytes`.
std::expected<std::vector<std::uint8_t>, SaveError> read_save_file(std::filesystem::path const& path);
// Reads a save file (a regular file of at most `kMaxSaveBytes`) through
// `SaveGame::read`: a damaged one, or one whose world file name is unsafe,
// is refused.
std::expected<SaveGame, SaveError> load(std::filesystem::path const& path);
// Writes a save through a temporary file beside it and a rename, so that a
// failed write leaves the old save whole.
std::expected<void, std::error_code> store(std::filesystem::path const& path, SaveGame const& save);

// "MM/DD/YY hh:mm:ss", each value taken modulo 100.
std::string date_and_time(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
    std::uint32_t minute, std::uint32_t second);
// False exactly for quick saves: the letters of "save\" and the name spell
// "savequicksav".
bool has_thumbnail(std::string_view file_name);
std::string game_save_name(std::int32_t a, std::int32_t b);
std::string quick_save_name(std::int32_t a, std::int32_t b);

// The quaternion lines ("Quaternion0 = x" to "Quaternion3 = x") anywhere in
// the text, in any order among other lines; a later line overrides an
// earlier one. Shared by the game-3 and the 2004 saves.
void read_quaternions(tokens::Bytes text, std::array<std::optional<float>, 4>& quaternion);

// C's "%f" over the shortest digits that read back as `x`, with the texts
// "1.#QNAN0", "-1.#IND00", "1.#INF00" and "-1.#INF00".
std::string format_f(double x);

} // namespace quelvara3_data::save

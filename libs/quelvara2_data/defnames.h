// The definitions file "defnames.con": names of characters, objects,
// dialogue subjects, script variables and click zones, their ids and their
// number parameters. Used by games 2 and 3 and the 2004 edition of game 4.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_data::defnames {

// Section numbers; the callers pass these constants.
inline constexpr std::uint8_t kCharacters = 0; // "#PERSONNAGES#"
inline constexpr std::uint8_t kObjects = 1;    // "#OBJETS#"
inline constexpr std::uint8_t kSubjects = 2;   // "#SUJETS#"
inline constexpr std::uint8_t kVariables = 3;  // "#VARIABLES#"
inline constexpr std::uint8_t kClickZones = 4; // "#ZONES_CLIC#"
inline constexpr std::uint8_t kSectionCount = 5;

// Longest name, in characters.
inline constexpr std::size_t kMaxName = 31;
// Most data lines of the variables section.
inline constexpr std::size_t kMaxVariables = 300;

// The header text of a section; numbers from 5 on give "#END_OF_FILE#".
std::string_view header_text(std::uint8_t section);

enum class DefNamesErrorKind : std::uint8_t {
    NoEndOfFile,      // no "#END_OF_FILE#" before the end of the text or a NUL
    NameTooLong,      // a name of 32 characters or more
    TooManyVariables, // more than 300 lines under "#VARIABLES#"
};

struct DefNamesError {
    DefNamesErrorKind kind = DefNamesErrorKind::NoEndOfFile;
    std::string name {};     // NameTooLong: the upper-cased name
    std::size_t count = 0;   // TooManyVariables: the line count
    friend bool operator==(DefNamesError const&, DefNamesError const&) = default;
};

std::string message(DefNamesError const& error);

enum class NameErrorKind : std::uint8_t {
    Empty,   // the lookup text does not start with a name character
    TooLong, // a name of 32 characters or more
    Unknown, // the section has no such name
};

struct NameError {
    NameErrorKind kind = NameErrorKind::Empty;
    std::uint8_t section = 0;
    std::string name {}; // TooLong, Unknown: the query up to its first CR, at most 63 bytes, UTF-8
    friend bool operator==(NameError const&, NameError const&) = default;
    explicit operator std::string() const;
};

std::string message(NameError const& error);

struct Entry {
    std::string name;    // ASCII upper case, 1 to 31 characters
    std::size_t pos = 0; // offset of the name's first character in the text
};

class DefNames {
public:
    static std::expected<DefNames, DefNamesError> parse(std::span<const std::uint8_t> file);

    // The first entry of the section named by the run of name characters
    // that starts the text, compared without regard to ASCII case.
    std::optional<std::size_t> find(std::uint8_t section, std::string_view text) const;
    std::expected<std::size_t, NameError> id(std::uint8_t section, std::string_view text) const;
    // As `find`, 0 when the section lacks the name.
    std::size_t id_cool(std::uint8_t section, std::string_view text) const;

    // The text after the entry's n-th comma on its line, running on to the
    // end of the whole text; n = 0 gives the text from the name on.
    std::optional<std::string_view> param_text_of(std::uint8_t section, std::size_t id, std::size_t n) const;
    std::optional<std::string_view> param_text(std::uint8_t section, std::string_view name, std::size_t n) const;
    // The integer after the entry's first comma, 0 without one.
    std::int32_t param_of(std::uint8_t section, std::size_t id) const;
    std::int32_t param(std::uint8_t section, std::string_view name) const;

    std::span<const Entry> entries(std::uint8_t section) const;
    std::string_view text() const { return m_text; }

private:
    std::string m_text;                             // the file, names upper-cased
    std::vector<Entry> m_sections[kSectionCount];   // entries per section, in file order
};

} // namespace quelvara2_data::defnames

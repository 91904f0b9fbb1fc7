// What the rest of the program asks of game 5 before playing it: the edition
// a place holds, as the game library shows it, and the folders game 5 keeps
// in the data folder.
#pragma once

#include "quelvara3_data/quelvara5/source.h"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_app::q5 {

// The game library's description of a game-5 place.
struct Edition {
    std::string description; // "Hollowmere (2006), DVD, French"
    bool can_copy = false;   // a disc or disc image, not a copy: the program offers to copy it

    friend bool operator==(Edition const&, Edition const&) = default;
};

// Opens game 5 at the place and describes its edition.
std::expected<Edition, quelvara3_data::quelvara5::OpenError> edition(std::filesystem::path const& path);

// The description of an opened source, in the language the system asks for.
Edition edition_of(quelvara3_data::quelvara5::Quelvara5Source const& source, bool is_copy);
Edition edition_of(quelvara3_data::quelvara5::Quelvara5Source const& source, bool is_copy,
    std::optional<std::string_view> system_code);

// The edition label of a release in a form ("DVD", "CD images", ...).
std::string_view edition_label(quelvara3_data::quelvara5::Release release, quelvara3_data::quelvara5::Form form, bool is_copy);

// Every title a label of game 5 begins with, the longest first.
inline constexpr std::array<std::string_view, 3> kTitles { "Hollowmere : Braisevow", "Hollowmere: Embervow", "Hollowmere" };

// The game's title: "Hollowmere" for the CD and the collection; for the DVD
// "Hollowmere : Braisevow" when it holds only French, else "Hollowmere: Embervow".
std::string_view game_title(quelvara3_data::quelvara5::Release release, std::span<const std::string> languages);

// The year of a release.
int release_year(quelvara3_data::quelvara5::Release release);

// "quelvara5/saves" and "quelvara5/cabinets" in the data folder (not created).
std::filesystem::path saves_dir();
std::filesystem::path saves_dir(std::filesystem::path const& data_dir);
std::filesystem::path cab_index_dir();
std::filesystem::path cab_index_dir(std::filesystem::path const& data_dir);

// ---- Opening the game to play it

// The description of the build in the information line: the build's label,
// "Hollowmere (2006), no program beside the data", or the program's error.
std::string build_description(quelvara3_data::quelvara5::Quelvara5Source const& source);

// "{description}; {form}; languages {a, b}; playing {language}".
std::string information_line(quelvara3_data::quelvara5::Quelvara5Source const& source, std::string_view playing);

// "{title} ({year}) - Quelvara Brisel".
std::string window_title(quelvara3_data::quelvara5::Quelvara5Source const& source);

// The game opened to be played: the shared source, the language to play
// (the system's choice) and the information line.
struct Opened {
    quelvara3_data::quelvara5::SharedQuelvara5Source source;
    std::string language;
    std::string information;
};

// Sends the cabinet indexes to `cab_index_dir` and opens the game at the
// place; the error text is "{path}: {why}".
std::expected<Opened, std::string> open(std::filesystem::path const& path);
std::expected<Opened, std::string> open(std::filesystem::path const& path, std::optional<std::string_view> system_code);

} // namespace quelvara_app::q5

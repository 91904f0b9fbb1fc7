// Game 5's languages (names, display names, the installer order and the
// default choice), its language places (the path of a language cabinet
// standing for the game in that language) and the table of its program builds.
#pragma once

#include "quelvara_data/files.h"
#include "quelvara_formats/build_id.h"
#include "quelvara_formats/md5.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::quelvara5 {

using quelvara_data::FileSource;

// One language the game was sold in.
struct Language {
    std::string_view name;    // the folder name under "datas/texts/menu"
    std::string_view code;    // the two-letter system language code
    std::string_view display; // the name shown to the player
};

// The languages in the installer's order.
inline constexpr std::array<Language, 5> kLanguages { {
    { "english", "en", "English" },
    { "spanish", "es", "Spanish" },
    { "italian", "it", "Italian" },
    { "german", "de", "German" },
    { "french", "fr", "French" },
} };

// (parent folder, language in ASCII lower case) of a path whose file name is
// "datas_<language>.cab" in any case; none for any other path, a file name
// that is not UTF-8, or an empty language.
std::optional<std::pair<std::filesystem::path, std::string>> split_language_place(std::filesystem::path const& path);

// The language of a place; none for any other path and for an existing folder.
std::optional<std::string> place_language(std::filesystem::path const& path);

// The folder of a language place; any other path unchanged.
std::filesystem::path place_root(std::filesystem::path const& path);

// The names of the source's root that read "datas_*.cab" in any case, sorted
// by their ASCII lower case (stable), each as the source lists it.
std::vector<std::string> language_cabinets(FileSource const& source);

// The place of a language in a folder: the folder's own cabinet of that
// language, else "DATAS_<language>.cab" (which need not exist).
std::filesystem::path language_place(std::filesystem::path const& folder, std::string_view language);

// One place per language of the game in the path, in installer order; empty
// when the path is itself a place, holds no game, or offers one language.
std::vector<std::filesystem::path> language_places(std::filesystem::path const& path);

// The names sorted (stable) by their place in `kLanguages`; other names last.
std::vector<std::string> in_installer_order(std::span<const std::string> names);

// The name shown for a language: the table's display name of its name or
// its two-letter code ("german", "de"), else the name with its first
// character upper-cased.
std::string language_name(std::string_view language);

// The language of a system language code such as "fr", "en_GB", "de.UTF-8".
std::optional<std::string> language_of_code(std::string_view code);

// The language to play when the player chose none: the only one, the
// system's, English, else the first ("english" for an empty list).
std::string default_language(std::span<const std::string> languages, std::optional<std::string_view> system_code);

// ---------------------------------------------------------------------------
// Builds of the program file

using Md5 = quelvara_formats::md5::Md5;

// One known build of the game's program.
struct Build {
    std::string id;                       // stable name of the build
    std::string label;                    // the edition's name shown to the player
    std::uint64_t program_size = 0;       // bytes of the program file
    Md5 program_md5 {};                   // digest of the whole program file
    std::uint32_t program_timestamp = 0;  // the PE header's TimeDateStamp

    friend bool operator==(Build const&, Build const&) = default;
};

enum class ExeErrorKind : std::uint8_t {
    NotPe,    // "the game's program is not a Windows executable"
    NotKnown, // a Windows executable that no row names
};

// Why a program was not identified, with what identifies it for NotKnown.
struct ExeError {
    ExeErrorKind kind = ExeErrorKind::NotPe;
    std::string program_md5 {};          // NotKnown: 32 lower-case hexadecimal digits
    std::uint64_t program_size = 0;      // NotKnown
    std::uint32_t program_timestamp = 0; // NotKnown

    friend bool operator==(ExeError const&, ExeError const&) = default;
};

// The text shown to the player.
std::string message(ExeError const& error);

// The id of the build that marks an installed tree as the collection's.
inline constexpr std::string_view kCollectionBuild = "quelvara5-collection-it-2822144";

// The program's table names its identifying fields `program_size`,
// `program_timestamp` and `program_md5`.
struct ProgramFields {
    static std::uint64_t size(Build const& row) { return row.program_size; }
    static std::uint32_t timestamp(Build const& row) { return row.program_timestamp; }
    static Md5 const& digest(Build const& row) { return row.program_md5; }
};

// The builds `identify` searches. Tests add rows for the programs they make.
// The rows are the shared build table's; only the error is game 5's own,
// since its texts speak of the game's program.
class BuildTable : private quelvara_formats::build_id::Table<Build, ProgramFields> {
public:
    static BuildTable const& shipped();

    using Table::add;
    using Table::rows;

    // The row whose size, time stamp and digest are the program's.
    std::expected<Build, ExeError> identify(std::span<const std::uint8_t> program) const;
};

// `identify` over the shipped table.
std::expected<Build, ExeError> identify(std::span<const std::uint8_t> program);

} // namespace quelvara3_data::quelvara5

// Which of the five games a folder holds, from its files alone, and the
// folder helpers that the search for installed games rests on.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_app::setup {

enum class GameKind : std::uint8_t {
    Driftlore = 0,
    Quelvara2 = 1,
    Quelvara3 = 2,
    Quelvara4 = 3,
    Quelvara5 = 4,
};

std::string_view kind_name(GameKind kind);

// At most this many subfolders of one folder are examined by the walks.
inline constexpr std::size_t kMaxSubfolders = 200;

// Which of the five games the folder holds, or none.
std::optional<GameKind> kind_of(std::filesystem::path const& folder);
// Game 4 in either edition.
bool holds_quelvara4(std::filesystem::path const& folder);
bool holds_quelvara3(std::filesystem::path const& folder);
bool holds_quelvara2(std::filesystem::path const& folder);
// Game 5, also when it is there but incomplete (one CD of three).
bool holds_quelvara5(std::filesystem::path const& folder);
// Game 5's language places in the folder (one per language cabinet, in the
// installer's order), only when there are at least two.
std::vector<std::filesystem::path> quelvara5_language_places(std::filesystem::path const& folder);
// The game-5 language of a language place, or none.
std::optional<std::string> quelvara5_place_language(std::filesystem::path const& place);

// The file of that name (ASCII case ignored) in the folder.
std::optional<std::filesystem::path> file_in(std::filesystem::path const& folder, std::string_view name);
// The folder's entry names in ASCII lower case, in listing order.
std::vector<std::string> names_in(std::filesystem::path const& folder);
// Appends the folder's subfolders whose name contains "quelvara", sorted.
void push_matching(std::vector<std::filesystem::path>& out, std::filesystem::path const& folder);

using Found = std::pair<std::filesystem::path, GameKind>;

// The system's own folders ("/", "/usr", "/proc" ...): a walk looks at such
// a folder itself but never below it, for no game is installed there and
// walking them takes minutes.
bool is_system_folder(std::filesystem::path const& folder);

// The first folder (depth-first, sorted) holding a game, or the wanted one.
std::optional<Found> find_root(std::filesystem::path const& folder, unsigned depth, std::optional<GameKind> wanted);
// Every folder holding a game (of any kind, two editions or builds of one
// game each on their own), in kind order and within a kind by path; a
// folder holding a game is not searched further. A requested stop ends the
// walk with what it found so far.
std::vector<Found> find_roots(std::filesystem::path const& folder, unsigned depth, std::stop_token stop = {});
// The walk of find_roots: appends the game folders it meets, in path order.
void find_roots_walk(std::filesystem::path const& folder, unsigned depth, std::vector<Found>& found, std::stop_token stop = {});

// The folders whose subfolders named for the game are install candidates,
// in search order, for a home folder (none when it is unknown). On macOS the
// applications folders and the publisher's folder; elsewhere "/opt", the home
// folder, its "Games" folder and the program folders of its Wine prefix.
std::vector<std::filesystem::path> candidate_bases(std::optional<std::filesystem::path> const& home);
// The environment variable that, when set, names the folders (separated by
// ':') searched instead of the system-wide install folder ("/opt" or
// "/Applications") and the mounted volumes: for tests and for players whose
// games lie elsewhere.
inline constexpr char kSearchRootsVariable[] = "QUELVARA_BRISEL_SEARCH_ROOTS";
// The folders that variable names; none when it is not set.
std::optional<std::vector<std::filesystem::path>> search_roots();

// The install-folder candidates of this computer: push_matching over the
// bases of the home folder that HOME names, the system-wide base replaced by
// the search roots when they are set.
std::vector<std::filesystem::path> candidate_folders();

// Appends every subfolder of the folder, in listing order, unsorted.
void push_all(std::vector<std::filesystem::path>& out, std::filesystem::path const& folder);
// The folders in which removable volumes are mounted, for a user name (none
// when unknown): "/Volumes" on macOS; elsewhere "/media/<user>",
// "/run/media/<user>" and "/mnt".
std::vector<std::filesystem::path> volume_folders(std::optional<std::string> const& user);
// The mounted volumes: push_all over the volume folders of USER; none when
// the search roots are set.
std::vector<std::filesystem::path> disc_roots();

// The game-1 CD whose archive the folder holds (the lowest), or none.
std::optional<int> disc_number(std::filesystem::path const& folder);
// The game-1 CDs whose archive is missing, and whether the program is missing.
std::pair<std::vector<int>, bool> still_needed(std::filesystem::path const& folder);

} // namespace quelvara_app::setup

// The game library: the player's list of game folders, most recently played
// first, kept in "games.txt" in the data folder, and whether two paths name
// the same folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::library {

// True when the two paths are the same text (trailing separators ignored),
// or both resolve to the same canonical folder. A folder that no longer
// exists is only the same as a path of identical text.
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b);

// A path's text and canonical folder, worked out once so that comparing
// many paths costs no more look-ups.
struct FolderKey {
    std::string text;                            // trailing separators stripped
    std::optional<std::filesystem::path> canonical; // none when it does not resolve
};
FolderKey folder_key(std::filesystem::path const& folder);
bool same_folder(FolderKey const& a, FolderKey const& b);

// The longest line and the most entries "games.txt" is read with: a longer
// line is skipped, later entries dropped, each with a warning.
inline constexpr std::size_t kMaxLineBytes = 8192;
inline constexpr std::size_t kMaxEntries = 2000;

// The line of "games.txt" for a folder: its path, or, when the path holds a
// line break or another control character, starts with '"' or has white
// space at an end, the path in double quotes with '"', '\\' and control
// characters escaped ("\n", "\r", "\t", "\xHH"). `read_line` undoes it;
// a line not in quotes is a path as older versions wrote it.
std::string write_line(std::string_view path);
std::optional<std::string> read_line(std::string_view line);

inline constexpr std::string_view kFileName = "games.txt";
// The file of older versions, which held one folder; read, never written.
inline constexpr std::string_view kOldFileName = "game-folder.txt";
// The folder played last, one line as in "games.txt"; absent while no game
// of the library was played (or the one played last was removed).
inline constexpr std::string_view kPlayedFileName = "last-played.txt";
// Where a "games.txt" that could not be read is kept before the first save
// replaces it, so a damaged or foreign file is never lost; when a file
// kept before holds the name, "games.txt.unreadable-2" and on.
inline constexpr std::string_view kUnreadableFileName = "games.txt.unreadable";

enum class Error : std::uint8_t {
    CreateFolder, // the data folder cannot be created
    Write,        // "games.txt" cannot be written
};

std::string_view message(Error error);

// A failed save: the step that failed, the file or folder it failed on and
// the system's reason.
struct SaveError {
    Error error;
    std::filesystem::path path;
    std::string reason;
};

// "{path}: {reason}", as the log shows it.
std::string describe(SaveError const& failure);

class Library {
public:
    // Reads "games.txt" of the data folder, or failing that "game-folder.txt";
    // each trimmed, non-empty line is added in file order; "last-played.txt"
    // says whether the first was played. Never fails.
    static Library load(std::filesystem::path const& data_dir);

    // Writes every folder whose path is UTF-8, one a line, through a
    // temporary file renamed over "games.txt", and the first folder to
    // "last-played.txt" when it was played. A failed save changes nothing.
    std::expected<void, SaveError> save(std::filesystem::path const& data_dir);
    // As save, a failure logged as a warning ("{file}: {reason}") and told
    // to the player (desktop::save_failed).
    void save_logged(std::filesystem::path const& data_dir);

    // Appends the folder; false, and no change, when an entry names it.
    bool add(std::filesystem::path const& folder);
    // Moves the folder (or inserts it) to the front, with this spelling.
    void played(std::filesystem::path const& folder);
    // The entry removed from that index, or none when there is no such entry.
    std::optional<std::filesystem::path> remove(std::size_t index);
    // The index of the first entry naming the folder.
    std::optional<std::size_t> position(std::filesystem::path const& folder) const;
    // Points the entry at `index` to the folder and drops other entries that
    // name it; gives the entry's final index. An index past the end adds the
    // folder instead and gives its position.
    std::size_t relocate(std::size_t index, std::filesystem::path const& folder);

    std::vector<std::filesystem::path> const& folders() const { return m_folders; }
    // Whether the first folder is the game played last: not in a new
    // library, whose games were only added.
    bool first_played() const { return m_first_played && !m_folders.empty(); }

private:
    void insert(std::size_t at, std::filesystem::path folder, FolderKey key);
    std::optional<std::size_t> position(FolderKey const& key) const;

    std::vector<std::filesystem::path> m_folders;
    std::vector<FolderKey> m_keys; // one per folder
    bool m_keep_unreadable = false; // "games.txt" exists but did not read
    bool m_first_played = false;    // the first folder is the one played last
};

} // namespace quelvara_app::library

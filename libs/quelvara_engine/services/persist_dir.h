// Which folder holds the program's saves, settings, game library and log.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine {

// Where the data folder came from, in order of precedence.
enum class DataDirSource : std::uint8_t {
    CommandLine = 0,
    Environment = 1,
    Portable = 2,
    PerUser = 3,
};

std::string_view source_name(DataDirSource source);

struct DataDir {
    std::filesystem::path folder;
    DataDirSource source;
};

// Stores the folder given with --data-dir, replacing an earlier one.
void set_data_dir_override(std::filesystem::path folder);

// The data folder and its source; none when no rule gives one.
std::optional<DataDir> data_dir_and_source();

// The data folder without its source.
std::optional<std::filesystem::path> user_data_dir();

// The pure decision of the rules: the override, the environment value, the
// portable folder (if a portable base has one) and the per-user folder.
std::optional<DataDir> resolve_data_dir(std::optional<std::filesystem::path> const& override_dir,
    std::optional<std::string_view> environment, std::optional<std::filesystem::path> const& portable,
    std::optional<std::filesystem::path> const& per_user);

// The folders in which portable mode is looked for: the folder holding the
// application bundle (macOS, when the executable lies in X.app/Contents/MacOS),
// then the executable's own folder.
std::vector<std::filesystem::path> portable_bases(std::optional<std::filesystem::path> const& executable, bool macos);

// The first base holding a file "portable.txt" or a folder "data" gives its
// folder "data".
std::optional<std::filesystem::path> portable_data_dir(std::vector<std::filesystem::path> const& bases);

// The per-user folder: ~/Library/Application Support/quelvara-brisel on
// macOS; $XDG_DATA_HOME/quelvara-brisel or ~/.local/share/quelvara-brisel
// elsewhere. None when the home folder is unknown.
std::optional<std::filesystem::path> per_user_data_dir();

// Keeps other runs of the program off one data folder while it lives, so
// that two runs never share (and overwrite) each other's saves: an advisory
// lock on the file "quelvara-brisel.lock" in the folder, which the system
// releases when the holder exits, however it exits.
class DataDirLock {
public:
    static constexpr std::string_view kFileName = "quelvara-brisel.lock";

    enum class Error : std::uint8_t {
        InUse,      // another running program holds the folder
        CannotLock, // the folder or its lock file cannot be made or locked
    };

    // Creates the folder when missing, then takes its lock without waiting.
    static std::expected<DataDirLock, Error> acquire(std::filesystem::path const& folder);

    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(DataDirLock const&) = delete;
    DataDirLock& operator=(DataDirLock const&) = delete;
    ~DataDirLock();

    std::filesystem::path const& folder() const { return m_folder; }

private:
    DataDirLock(std::filesystem::path folder, int fd);

    std::filesystem::path m_folder;
    int m_fd = -1;
};

// The player's message for a lock that could not be taken on `folder`.
std::string message(DataDirLock::Error error, std::filesystem::path const& folder);

// The running executable's path, when the system tells it.
std::optional<std::filesystem::path> executable_path();

} // namespace quelvara_engine

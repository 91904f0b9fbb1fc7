// The save store: named byte entries that engines read and write without
// knowing where they lie, in a folder or in memory.
#pragma once

#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quelvara_engine {

using ByteVec = std::vector<std::uint8_t>;

// Why an entry could not be written: the file or folder the write failed on
// and the system's reason ("Read-only file system", "Permission denied"),
// so that the player's message can tell both.
struct WriteError {
    std::filesystem::path path;
    std::string reason;
};
using Written = std::expected<void, WriteError>;

// An entry that is there but cannot be read: its file and why.
struct Unreadable {
    std::filesystem::path file;
    quelvara_base::OpenError reason;
};

// Named entries ("settings.ini", "players.qvl", checkpoints), compared
// without regard to ASCII case. Used from the main thread only.
class SaveStore {
public:
    virtual ~SaveStore() = default;
    // The entry's bytes, or none when it cannot be read.
    virtual std::optional<ByteVec> read(std::string_view name) const = 0;
    // Nothing when the entry now holds the bytes, else why it does not.
    virtual Written write(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    // Why the entry is there but cannot be read (a folder, a FIFO, a link to
    // a device, a loop of links, far too long for a save), so that a caller
    // neither takes it for missing nor writes over it unseen; none when it
    // reads, is not there, or the store keeps no files.
    virtual std::optional<Unreadable> unreadable_entry(std::string_view /*name*/) const { return std::nullopt; }
    // A missing entry is no error.
    virtual void remove(std::string_view name) = 0;
    virtual std::vector<std::string> list() const = 0;
    // Moves an entry that cannot be loaded out of the way, keeping it, so
    // that no later save replaces it without a word: it is renamed
    // "<name>.damaged" ("<name>.damaged-2" and on when taken) and the
    // reason is logged. False when it stays where it is, as in a store
    // that keeps nothing aside.
    virtual bool keep_aside(std::string_view /*name*/, std::string_view /*reason*/) { return false; }
    // The same, giving what the entry is now called, for the player's
    // message (a folder store's file name); none when it stays where it is.
    virtual std::optional<std::string> keep_aside_named(std::string_view name, std::string_view reason)
    {
        return keep_aside(name, reason) ? std::optional(std::string(name) + ".damaged") : std::nullopt;
    }

    Written write_text(std::string_view name, std::string_view text)
    {
        return write(name, std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
    }
};

using SharedStore = std::shared_ptr<SaveStore>;

// Entries as files in one folder. A write goes to a temporary file of its
// own beside the entry (the entry's stem, a unique part, extension "tmp"),
// flushed to disk, then renamed over the entry, and the folder is flushed;
// a failed write removes its temporary file and never damages the entry.
class DirStore final : public SaveStore {
public:
    explicit DirStore(std::filesystem::path folder);

    std::filesystem::path const& folder() const { return m_folder; }
    // The file of an entry: an existing file whose name matches without
    // regard to ASCII case keeps its own spelling; else the lowered name.
    // Names that would leave the folder (separators, "." or "..") give none.
    std::optional<std::filesystem::path> path(std::string_view name) const;

    std::optional<ByteVec> read(std::string_view name) const override;
    std::optional<Unreadable> unreadable_entry(std::string_view name) const override;
    // A failed write is logged as "{file}: {reason}".
    Written write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    void remove(std::string_view name) override;
    std::vector<std::string> list() const override;
    bool keep_aside(std::string_view name, std::string_view reason) override;
    // The file's new name, its own spelling and number kept.
    std::optional<std::string> keep_aside_named(std::string_view name, std::string_view reason) override;
    // Why the last failed write failed (the system's text); empty before any.
    std::string const& last_error() const { return m_last_error; }
    // Called with the entry's file and the system's reason for every failed
    // write, so that the front end tells the player; none: only logged.
    using FailureReport = std::function<void(std::filesystem::path const& file, std::string_view reason)>;
    void report_failures(FailureReport report) { m_report = std::move(report); }

    // As write, the failure neither logged nor reported.
    Written write_entry(std::string_view name, std::span<const std::uint8_t> bytes);

private:
    std::filesystem::path m_folder;
    std::string m_last_error;
    FailureReport m_report;
};

// Entries in memory: the engine's default when its front end gives no store.
class MemStore final : public SaveStore {
public:
    std::optional<ByteVec> read(std::string_view name) const override;
    Written write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    void remove(std::string_view name) override;
    std::vector<std::string> list() const override;
    bool keep_aside(std::string_view name, std::string_view reason) override;
    std::optional<std::string> keep_aside_named(std::string_view name, std::string_view reason) override;

private:
    std::map<std::string, ByteVec> m_entries;
};

// Replaces a file's whole content safely (temporary file, flush, rename).
using quelvara_base::replace_file;

// Renames a save file that cannot be loaded aside (quelvara_base::keep_aside)
// and logs it with the reason: "{file}: {reason}; kept as {new file}". Gives
// the new path; none when there is no such file or it could not be moved
// (logged too).
std::optional<std::filesystem::path> keep_file_aside(std::filesystem::path const& file, std::string_view reason);

// Removes what writes as above left behind when their process was killed
// before the rename: files named as their temporary files are
// ("{stem}.{pid}-{counter}-{hex}.tmp") whose process no longer runs, or that
// are over a day old, in the folder and its subfolders down to
// `kStaleSearchDepth` levels (the saves of every edition lie at most four
// levels below the program's data folder); links to folders are not
// followed. Nothing else is touched. Gives how many were removed.
inline constexpr int kStaleSearchDepth = 8;
std::size_t remove_stale_temporary_files(std::filesystem::path const& folder);

// Why a file that is there cannot be read as an entry: not a regular file,
// or longer than any save; none when it reads or is not there.
std::optional<quelvara_base::OpenError> unreadable_file(std::filesystem::path const& file);

// True when an entry name stays inside its store's folder: not empty, no
// '/' or '\', no NUL, and neither "." nor "..".
bool is_safe_entry_name(std::string_view name);

} // namespace quelvara_engine

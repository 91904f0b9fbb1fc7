// The 3D edition's saves: reading a save's globals back, the backup folder
// that holds "save.xml" and the slots, where the game's template puts it,
// and the store through which the host and the menus reach the slots.
#pragma once

#include "quelvara4_data/xml.h"
#include "quelvara4_script/engine.h"
#include "quelvara4_script/runtime.h"

#include "quelvara_base/regular_file.h"
#include "quelvara_engine/services/persist.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::saves {

using Bytes = std::string;
using quelvara4_script::engine::LoadedValue;

// ---------------------------------------------------------------------------
// The save file's text

// The globals of a parsed save's top-level elements, in file order:
// "Boolean", "Number" and "String" elements with a "name". A Boolean or
// Number whose value is missing or not a number is false or 0 (the game
// took the value of an earlier element of its kind).
std::vector<std::pair<Bytes, LoadedValue>> globals(std::span<const quelvara4_data::xml::Element> elements);

// Why a file read whole is no save, told to the player: "empty" for no
// bytes, "not a save: it holds no element" when it parses to no element
// (a declaration and white space alone), "not a save: its root element is
// <x>" when none of its top-level elements is one that a save holds (the
// fixed elements the game writes and the globals); none for a save.
std::optional<std::string> not_a_save(std::size_t bytes, std::span<const quelvara4_data::xml::Element> elements);

// Every line feed preceded by a carriage return.
std::string to_disk(std::string_view text);

// C white space, an optional sign, digits with an optional '.' and fraction
// (one digit at least), an exponent only when it has a digit; none without
// a digit.
std::optional<double> scan_double(std::string_view text);

// C's integer reading for a Boolean value: white space, a sign, digits up
// to the first other character; none without a digit. The result only
// says whether it is 0.
std::optional<bool> scan_nonzero(std::string_view text);

// ---------------------------------------------------------------------------
// The backup folder

// Backslashes to slashes and a leading "Backup/" removed: "Backup\3.xml"
// and "3.xml" name the same entry.
std::string file_name(std::string_view name);

// A folder on disk or, when none can be determined, entries in memory. Entry
// names from the game's data stay inside the folder: a name that is empty,
// ".", "..", absolute or holds a separator after "Backup/" is refused (it
// reads as missing and cannot be written).
class BackupFolder {
public:
    static BackupFolder on_disk(std::filesystem::path folder);
    static BackupFolder in_memory();

    BackupFolder() = default;
    // A write still pending is waited for first (and its failure reported).
    ~BackupFolder();
    BackupFolder(BackupFolder&&) = default;
    BackupFolder& operator=(BackupFolder&& other);

    bool is_disk() const { return m_disk.has_value(); }
    std::filesystem::path const* folder() const { return m_disk ? &*m_disk : nullptr; }

    // The whole entry, or none on any error.
    std::optional<Bytes> read(std::string_view name) const;
    // The whole entry, or why it cannot be read (NotFound when there is none
    // or the name would leave the folder; a folder, a FIFO or a device under
    // its name, or one longer than any save, gives its own error).
    std::expected<Bytes, quelvara_base::OpenError> read_entry(std::string_view name) const;
    // Moves an entry that cannot be read out of the way so that no later
    // save replaces it: it is renamed "<name>.damaged" ("<name>.damaged-2"
    // and so on when taken) and the reason is logged. Gives the new name;
    // none when it could not be moved (the reason is logged too).
    std::optional<std::string> keep_aside(std::string_view name, std::string_view reason);
    // Replaces the entry's whole content: on disk the folder and its
    // missing ancestors are made, the bytes go to a temporary file that is
    // flushed and renamed over the entry, so a failed write keeps the old
    // save. A failure is logged as "ActionManager::Save: error {path}:
    // {reason}" and gives false.
    bool write(std::string_view name, std::span<const std::uint8_t> bytes);
    bool write(std::string_view name, std::string_view bytes);
    // The same write with the disk's wait off the caller's thread: the name
    // is checked and the folder made here (a failure there gives false at
    // once), then a writer thread of its own writes and renames the bytes as
    // `write` does, and the call returns. A write still pending is waited
    // for first, so saves land in their order; every other operation of the
    // folder (and its end) waits for a pending write too, so a read sees
    // what was written. The failure of a write in the background is logged
    // and reported on the thread that waits for it or calls `collect`. In
    // memory the entry is written at once.
    bool write_later(std::string_view name, std::string bytes);
    // Reports a finished background write's failure; returns at once while
    // the write runs.
    void collect();
    // Waits for a pending write; false when it failed (it is reported).
    bool settle();
    bool write_pending() const { return m_pending.valid(); }
    // Called with the file and the reason on every failed write on disk, so
    // that the front end tells the player (a box while playing) besides the
    // log. None by default.
    using FailureReport = quelvara_engine::DirStore::FailureReport;
    void report_failures(FailureReport report) { m_report = std::move(report); }
    bool exists(std::string_view name) const;
    // Errors are ignored.
    void remove(std::string_view name);
    // Removes the temporary files of writes whose process was killed before
    // the rename (on disk; nothing in memory). Gives how many went.
    std::size_t remove_stale_temporary_files();

    // The file of an entry; none for a name that would leave the folder.
    std::optional<std::filesystem::path> path_of(std::string_view name) const;

private:
    bool failed(std::filesystem::path const& file, std::string_view reason) const;
    // The entry's file, its folder made, after a pending write; in memory
    // the entry is written here. None (logged and reported) when the name
    // leaves the folder or the folder cannot be made.
    std::optional<std::filesystem::path> writable_path(std::string_view name, std::span<const std::uint8_t> bytes);
    // Waits for the pending write and reports its failure; false when it failed.
    bool settle_pending() const;

    // A failed write's file and reason.
    struct Failure {
        std::filesystem::path file;
        std::string reason;
    };
    std::optional<std::filesystem::path> m_disk;
    std::map<std::string, Bytes> m_memory;
    FailureReport m_report;
    // The write of the writer thread, when one is pending: none when it
    // succeeded, else why not.
    mutable std::future<std::optional<Failure>> m_pending;
};

// The template's folder: "$(CSIDL_PERSONAL)" becomes `documents`, then
// "$(CSIDL_APPDATA)" `app_data`, then "$(APPNAME)" `app_name`; backslashes
// become slashes.
std::string backup_dir(std::string_view templ, std::string_view app_name, std::string_view documents, std::string_view app_data);

// The backup folder of a game inside the host's data folder: the template
// expanded with the documents folder "Documents" and the application-data
// folder "AppData" of the data folder. A template (or application name)
// whose folder would not lie inside the data folder (an absolute folder, a
// drive, "." or ".." parts) gives `kFallbackFolder` under the data folder
// and a warning.
std::filesystem::path backup_folder_in(std::filesystem::path const& data_folder, std::string_view templ, std::string_view app_name);
inline constexpr std::string_view kFallbackFolder = "Backup";

// ---------------------------------------------------------------------------
// The slots

inline constexpr std::string_view kBackupPrefix = "Backup/";

// What the host and the menus do with save slots ("0.xml", "1.xml", ...).
class SaveStore {
public:
    virtual ~SaveStore() = default;
    virtual bool exists(std::string_view slot) const = 0;
    // The save's "PlayedTime"; none when missing or unreadable.
    virtual std::optional<double> played_time(std::string_view slot) const = 0;
    virtual void delete_save(std::string_view slot) = 0;
    // None on success, else the error text.
    virtual std::optional<std::string> save(quelvara4_script::runtime::Script& script, std::string_view slot) = 0;
    virtual std::expected<quelvara4_script::runtime::Script, std::string> load(std::string_view slot) = 0;
};

// The played time of a save's bytes: the first top-level "PlayedTime"'s
// "value"; none when the bytes are not XML or it is missing.
std::optional<double> played_time_of(std::span<const std::uint8_t> bytes);

// The order in which the load screen lists the slots 0 to n - 1: by played
// time, equal times in slot order, slots without a readable time last.
std::vector<std::size_t> chapter_order(SaveStore const& store, std::size_t n);

} // namespace quelvara4_engine::saves

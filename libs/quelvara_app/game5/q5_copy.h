// Copying game 5's DVD, or its three CDs one after the other, into the data
// folder, file by file on a thread of its own, resuming what an interrupted
// copy left; and pointing the game library at the copy.
#pragma once

#include "quelvara_app/library/library.h"
#include "quelvara_data/files.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quelvara_app::q5_copy {

enum class CopyErrorKind : std::uint8_t {
    NotDvd = 0,    // no disc root, or a root that is neither a CD nor offers a language cabinet
    NoRoom = 1,    // the target's volume lacks room even after removing other cabinets
    Cancelled = 2, // the owner set the cancel flag
    NextCd = 3,    // this CD is copied; the folder still needs files of other CDs
    Io = 4,        // a file-system step or a disc read failed
};

struct CopyError {
    CopyErrorKind kind = CopyErrorKind::NotDvd;
    std::uint64_t needed = 0;       // NoRoom: bytes the copy needs, margin included
    std::uint64_t free = 0;         // NoRoom: bytes free on the target's volume
    std::vector<std::string> names {}; // NextCd: the files still needed from other CDs
    std::string text {};               // Io: which path and why

    static CopyError not_dvd() { return { CopyErrorKind::NotDvd }; }
    static CopyError no_room(std::uint64_t needed, std::uint64_t free) { return { CopyErrorKind::NoRoom, needed, free }; }
    static CopyError cancelled() { return { CopyErrorKind::Cancelled }; }
    static CopyError next_cd(std::vector<std::string> names) { return { CopyErrorKind::NextCd, 0, 0, std::move(names) }; }
    static CopyError io(std::string text) { return { CopyErrorKind::Io, 0, 0, {}, std::move(text) }; }

    friend bool operator==(CopyError const&, CopyError const&) = default;
};

// The text the library screen and the command line show.
std::string message(CopyError const& error);

// Shared by the copy thread and its owner; no lock is taken.
struct Progress {
    std::atomic<std::uint64_t> done { 0 };  // bytes copied so far in this run
    std::atomic<std::uint64_t> total { 0 }; // bytes this run has to copy
    std::atomic<bool> cancel { false };     // set by the owner to stop the copy
};

// Bytes available to the user on the folder's volume; none when unknown.
std::optional<std::uint64_t> free_space(std::filesystem::path const& folder);

using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(std::filesystem::path const&)>;

// Pieces in which files are read and written.
inline constexpr std::uint64_t kPieceSize = 0x800000;
// Room kept free beyond the copy itself.
inline constexpr std::uint64_t kRoomMargin = 268'435'456;
// The suffix of a file while it is being copied.
inline constexpr std::string_view kPartSuffix = ".part";
// The name of the copy thread.
inline constexpr char kThreadName[] = "quelvara5-copy";

struct PlanItem {
    std::string name; // relative, "/" separated, as the copy names it
    std::uint64_t size = 0;
    friend bool operator==(PlanItem const&, PlanItem const&) = default;
};

// The files of one disc root and how the copy names them.
struct Plan {
    std::vector<PlanItem> items;
    quelvara_data::SharedSource root; // the disc root the files are read from

    // The plan of a game-5 disc root; NotDvd when it is none.
    static std::expected<Plan, CopyError> from_root(quelvara_data::SharedSource root);

    // The items the target does not hold yet as a regular file of their size.
    std::vector<PlanItem> still_to_copy(std::filesystem::path const& target) const;

    // Copies what the target lacks, on the calling thread, then checks that
    // the target opens as game 5.
    std::expected<void, CopyError> copy_to(std::filesystem::path const& target, Progress& progress,
        FreeSpaceProbe const& probe = free_space) const;

    // Copies one item into its partial file, in pieces, watching `cancel`.
    std::expected<void, CopyError> copy_file(std::string_view name, std::uint64_t size, std::filesystem::path const& partial,
        Progress& progress) const;
};

// A copy running on its own thread.
class Job {
public:
    // Plans the copy of the disc behind `source` and starts its thread.
    static std::expected<Job, CopyError> start(std::filesystem::path const& source, std::filesystem::path const& target,
        FreeSpaceProbe probe = free_space);

    Job(Job&&) noexcept;
    Job& operator=(Job&&) noexcept;
    Job(Job const&) = delete;
    Job& operator=(Job const&) = delete;
    // A copy still running is cancelled and waited for.
    ~Job();

    // One line for the library screen.
    std::string status() const;
    // None while the copy runs; then its outcome, once.
    std::optional<std::expected<void, CopyError>> result();
    // Waits for the copy to end and gives its outcome; none when it was taken.
    std::optional<std::expected<void, CopyError>> wait();

    std::filesystem::path const& source() const { return m_source; }
    std::filesystem::path const& target() const { return m_target; }
    Progress& progress() const { return *m_progress; }

private:
    struct Outcome;

    Job() = default;
    void stop();

    std::filesystem::path m_source;
    std::filesystem::path m_target;
    std::shared_ptr<Progress> m_progress;
    std::shared_ptr<Outcome> m_outcome;
    std::optional<std::thread> m_thread;
};

// The status line for the counters.
std::string status_line(std::uint64_t done, std::uint64_t total, bool cancelling);

// The DVD copy folder: "quelvara5/disc" in the data folder.
std::filesystem::path copy_dir();
std::filesystem::path copy_dir(std::filesystem::path const& data_dir);
// The CD copy folder: "quelvara5/cds" in the data folder.
std::filesystem::path cd_copy_dir();
std::filesystem::path cd_copy_dir(std::filesystem::path const& data_dir);
// The CD copy folder when the source's disc root holds CD volumes, else the
// DVD copy folder.
std::filesystem::path copy_dir_for(std::filesystem::path const& source);
std::filesystem::path copy_dir_for(std::filesystem::path const& source, std::filesystem::path const& data_dir);
// True for the DVD or the CD copy folder.
bool is_copy(std::filesystem::path const& folder);
bool is_copy(std::filesystem::path const& folder, std::filesystem::path const& data_dir);

// Makes the CD copy folder the one folder in which CDs copied earlier are
// looked for; called once at program start.
void register_cd_copy();

// Points the library's entries of the source at the copy (or adds the
// copy's places) and gives the index of the entry to select.
std::size_t move_entries_to_copy(library::Library& library, std::filesystem::path const& source, std::filesystem::path const& copy);

// The command line's copy: the copy folder, or the error text to print.
std::expected<std::filesystem::path, std::string> install_cli(std::filesystem::path const& source);
std::expected<std::filesystem::path, std::string> install_cli(std::filesystem::path const& source, std::filesystem::path const& data_dir,
    std::FILE* out, FreeSpaceProbe probe = free_space);

} // namespace quelvara_app::q5_copy

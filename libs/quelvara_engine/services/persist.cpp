// Folder and memory save stores.
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/keep_aside.h"

#include "quelvara_base/folder.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <chrono>
#include <expected>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_engine {

namespace fs = std::filesystem;
using quelvara_base::ascii_lowercase;

namespace {

// Keeps save entries under case-insensitive names, either as files in a folder or in a map in
// memory. In the folder store, reading, writing, removing and keeping aside all go through
// DirStore::path(), which refuses names that are not a single path component and finds an existing
// file in whatever case it was written. Failed writes are logged, remembered and reported. A
// separate sweep deletes temporary files whose writing process has ended or that are over a day
// old.
constexpr std::string_view kPersistLog = "quelvara_engine::persist::dir";

// Every failure becomes nullopt, a missing file as well as an unreadable one; unreadable_file()
// tells them apart.
std::optional<ByteVec> read_whole(fs::path const& path)
{
    // A FIFO or device under an entry's name is refused rather than waited on.
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Save);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace

namespace {

// The process number of a temporary file's name, when the name is one.
std::optional<pid_t> temporary_file_pid(std::string_view name)
{
    // The form accepted is name.pid-counter-hex.tmp: "save1.dat.4321-7-0af3.tmp" gives 4321.
    // Anything else is refused, because a match may lead to the file being deleted.
    if (!name.ends_with(".tmp"))
        return std::nullopt;
    name.remove_suffix(4);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    auto unique = name.substr(dot + 1);
    auto dash1 = unique.find('-');
    auto dash2 = dash1 == std::string_view::npos ? dash1 : unique.find('-', dash1 + 1);
    // Exactly two dashes are required; with only one, or with a third, the name is not taken for a
    // temporary file.
    if (dash2 == std::string_view::npos || unique.find('-', dash2 + 1) != std::string_view::npos)
        return std::nullopt;
    auto pid = unique.substr(0, dash1), counter = unique.substr(dash1 + 1, dash2 - dash1 - 1), hex = unique.substr(dash2 + 1);
    // Ten digits at most keep the sum below within 64 bits, whatever the name holds.
    auto all = [](std::string_view s, auto pred) { return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), pred); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto hex_digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (!all(pid, digit) || !all(counter, digit) || !all(hex, hex_digit) || hex.size() > 6)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : pid)
        value = value * 10 + std::uint64_t(c - '0');
    // kill() takes 0 and negative numbers as process groups, so 0 and anything that would not fit
    // a positive pid_t are refused.
    if (value == 0 || value > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool stale_temporary_file(fs::path const& file)
{
    auto pid = temporary_file_pid(quelvara_base::utf8_lossy(file.filename().native()));
    if (!pid)
        return false;
    // lstat() does not follow links, so a link with a matching name is left alone.
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it gone;
    // EPERM, for one, means that it is running under another user. Files with this process's own
    // number are judged by age alone.
    if (*pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH)
        return true;
    // The number may have been given to another process since.
    return std::time(nullptr) - st.st_mtime > 24 * 60 * 60;
}

std::size_t remove_stale_in(fs::path const& folder, int depth)
{
    std::size_t removed = 0;
    auto entries = quelvara_base::list_folder(folder);
    if (!entries)
        return 0;
    for (auto const& entry : *entries) {
        std::error_code ec;
        // symlink_status() keeps the search from following a link out of the folder. At depth 0 a
        // folder goes on to the test below, which refuses whatever is not a regular file.
        if (depth > 0 && fs::is_directory(fs::symlink_status(entry, ec))) {
            removed += remove_stale_in(entry, depth - 1);
            continue;
        }
        // Only files really removed are counted; one that has vanished in the meantime or cannot
        // be deleted is passed over.
        if (stale_temporary_file(entry) && fs::remove(entry, ec))
            ++removed;
    }
    return removed;
}

} // namespace

// Returns the new path, or nullopt both when there is no file and when the move fails; only the
// second is logged. A link whose target is missing still counts as present.
std::optional<fs::path> keep_file_aside(fs::path const& file, std::string_view reason)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return std::nullopt;
    auto kept = quelvara_base::keep_aside(file);
    if (!kept) {
        quelvara_base::log::warn(kPersistLog, "{}: {}; it could not be kept aside ({}) and is left in place", file.string(), reason,
            kept.error().message());
        return std::nullopt;
    }
    quelvara_base::log::warn(kPersistLog, "{}: {}; kept as {}", file.string(), reason, kept->string());
    return std::move(*kept);
}

std::size_t remove_stale_temporary_files(fs::path const& folder)
{
    auto removed = remove_stale_in(folder, kStaleSearchDepth);
    if (removed > 0)
        quelvara_base::log::info(kPersistLog, "{}: {} temporary files of interrupted saves removed", folder.string(), removed);
    return removed;
}

// Refuses what could lead out of the folder or name the folder itself. Both slashes are refused on
// every platform, and a zero byte would cut the name short in system calls. Dots inside a name, as
// in "a..b", are allowed.
bool is_safe_entry_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// DirStore

DirStore::DirStore(fs::path folder)
    : m_folder(std::move(folder))
{
}

// With "Save1.dat" in the folder, "SAVE1.DAT" gives that file in its own spelling; with no match
// it gives "save1.dat". A path is therefore no proof that the file exists, and nullopt means only
// that the name was refused. If two files differ only in case, the first one the folder yields is
// used.
std::optional<fs::path> DirStore::path(std::string_view name) const
{
    if (!is_safe_entry_name(name))
        return std::nullopt;
    auto lowered = ascii_lowercase(name);
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            auto entry = ascii_lowercase(quelvara_base::utf8_lossy(it->path().filename().native()));
            if (entry == lowered)
                return it->path();
        }
    }
    return m_folder / lowered;
}

std::optional<ByteVec> DirStore::read(std::string_view name) const
{
    auto p = path(name);
    if (!p)
        return std::nullopt;
    return read_whole(*p);
}

std::optional<Unreadable> DirStore::unreadable_entry(std::string_view name) const
{
    auto p = path(name);
    if (!p)
        return std::nullopt;
    if (auto why = unreadable_file(*p))
        return Unreadable { *p, *why };
    return std::nullopt;
}

std::optional<quelvara_base::OpenError> unreadable_file(fs::path const& file)
{
    auto opened = quelvara_base::open_regular_file(file);
    // A missing file is simply absent, not unreadable, so it gives nullopt just like a good one.
    if (!opened)
        return opened.error() == quelvara_base::OpenError::NotFound ? std::nullopt : std::optional(opened.error());
    if (opened->size() > quelvara_base::max_bytes(quelvara_base::FileKind::Save))
        return quelvara_base::OpenError::TooLarge;
    return std::nullopt;
}

// The reason is stored before m_report is called with it. A later success does not clear
// m_last_error.
Written DirStore::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    auto written = write_entry(name, bytes);
    if (written)
        return written;
    quelvara_base::log::warn(kPersistLog, "{}: {}", written.error().path.string(), written.error().reason);
    m_last_error = written.error().reason;
    // The callback gets the entry's path even when the error concerns the folder; for a refused
    // name it is the folder joined with the name as given.
    if (m_report)
        m_report(path(name).value_or(m_folder / std::string(name)), m_last_error);
    return written;
}

Written DirStore::write_entry(std::string_view name, std::span<const std::uint8_t> bytes)
{
    std::error_code ec;
    // An existing folder is no error here, so the first save creates the folder and later ones
    // pass straight through.
    fs::create_directories(m_folder, ec);
    if (ec)
        return std::unexpected(WriteError { m_folder, ec.message() });
    auto p = path(name);
    if (!p)
        return std::unexpected(WriteError { fs::path(std::string(name)), "not a name inside the folder" });
    // The path has the existing file's spelling, so a save under another case replaces that file
    // and does not add a second one.
    if (auto written = replace_file(*p, bytes); !written)
        return std::unexpected(WriteError { *p, written.error().message() });
    return {};
}

// Gives no sign of failure: a refused name, a missing file and a failed deletion all pass
// silently.
void DirStore::remove(std::string_view name)
{
    if (auto p = path(name)) {
        std::error_code ec;
        fs::remove(*p, ec);
    }
}

bool DirStore::keep_aside(std::string_view name, std::string_view reason) { return keep_aside_named(name, reason).has_value(); }

std::optional<std::string> DirStore::keep_aside_named(std::string_view name, std::string_view reason)
{
    auto p = path(name);
    if (!p)
        return std::nullopt;
    auto kept = keep_file_aside(*p, reason);
    if (!kept)
        return std::nullopt;
    // Only the file name is returned, without the folder.
    return quelvara_base::utf8_lossy(kept->filename().native());
}

std::vector<std::string> DirStore::list() const
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (ec)
        return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // A file whose kind cannot be read is skipped and the listing goes on. Folders are left
        // out, but a link to a regular file is listed.
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec))
            continue;
        // Lower-cased names can be handed back to path(), which ignores case. The order is
        // whatever the folder yields.
        names.push_back(ascii_lowercase(quelvara_base::utf8_lossy(it->path().filename().native())));
    }
    return names;
}

// ---------------------------------------------------------------------------
// MemStore

std::optional<ByteVec> MemStore::read(std::string_view name) const
{
    // Keys are stored in lower case, so every lookup has to lower the name first. No name is
    // refused here, as none becomes a path.
    auto it = m_entries.find(ascii_lowercase(name));
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

Written MemStore::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    // Replaces an earlier entry of the same name with a copy of the bytes, so the caller's buffer
    // need not outlive the call.
    m_entries[ascii_lowercase(name)] = ByteVec(bytes.begin(), bytes.end());
    return {};
}

void MemStore::remove(std::string_view name) { m_entries.erase(ascii_lowercase(name)); }

bool MemStore::keep_aside(std::string_view name, std::string_view reason)
{
    return keep_entry_aside(m_entries, ascii_lowercase(name), reason, kPersistLog).has_value();
}

std::optional<std::string> MemStore::keep_aside_named(std::string_view name, std::string_view reason)
{
    return keep_entry_aside(m_entries, ascii_lowercase(name), reason, kPersistLog);
}

std::vector<std::string> MemStore::list() const
{
    std::vector<std::string> names;
    for (auto const& [name, bytes] : m_entries)
        names.push_back(name);
    return names;
}

} // namespace quelvara_engine

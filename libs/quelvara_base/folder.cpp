// Folder listings with the entries' types, and the scan that reads each
// folder once while a search runs.
#include "quelvara_base/folder.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

namespace quelvara_base {

namespace fs = std::filesystem;

namespace {

// The listings a scan keeps, newest last.
struct ScanMemory {
    std::deque<std::pair<std::string, std::shared_ptr<FolderEntries const>>> folders;
    std::size_t readings = 0;
};

thread_local ScanMemory* t_scan = nullptr;

// The type of an entry as the listing gives it; a link or an entry of
// unknown type is looked at (through the link).
EntryType type_of(fs::directory_entry const& entry)
{
    std::error_code ec;
    if (entry.is_directory(ec))
        return EntryType::Folder;
    if (ec)
        return EntryType::Missing;
    if (entry.is_regular_file(ec))
        return EntryType::File;
    if (ec)
        return EntryType::Missing;
    return entry.exists(ec) ? EntryType::Other : EntryType::Missing;
}

std::optional<FolderEntries> read_from_system(fs::path const& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    FolderEntries out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        out.push_back({ it->path(), type_of(*it) });
    }
    return out;
}

} // namespace

std::optional<std::shared_ptr<FolderEntries const>> read_folder(fs::path const& folder)
{
    ScanMemory* scan = t_scan;
    if (scan) {
        auto const& key = folder.native();
        auto it = std::find_if(scan->folders.begin(), scan->folders.end(), [&](auto const& f) { return f.first == key; });
        if (it != scan->folders.end()) {
            auto entries = it->second;
            // The folder becomes the newest, so that a parent read between
            // its children stays.
            scan->folders.erase(it);
            scan->folders.emplace_back(key, entries);
            return entries;
        }
    }
    auto read = read_from_system(folder);
    if (!read)
        return std::nullopt;
    auto entries = std::make_shared<FolderEntries const>(std::move(*read));
    if (scan) {
        ++scan->readings;
        scan->folders.emplace_back(folder.native(), entries);
        while (scan->folders.size() > FolderScan::kMaxFolders)
            scan->folders.pop_front();
    }
    return entries;
}

std::optional<std::vector<fs::path>> list_folder(fs::path const& folder)
{
    auto entries = read_folder(folder);
    if (!entries)
        return std::nullopt;
    std::vector<fs::path> out;
    out.reserve((*entries)->size());
    for (auto const& e : **entries)
        out.push_back(e.path);
    return out;
}

FolderScan::FolderScan()
{
    if (!t_scan) {
        t_scan = new ScanMemory;
        m_owner = true;
    }
}

FolderScan::~FolderScan()
{
    if (m_owner) {
        delete t_scan;
        t_scan = nullptr;
    }
}

std::size_t FolderScan::readings() const { return t_scan ? t_scan->readings : 0; }

} // namespace quelvara_base

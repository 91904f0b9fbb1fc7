// Listing a real folder the way every reader of the file system here does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quelvara_base {

// What a folder entry is, links followed.
enum class EntryType : std::uint8_t { Missing, File, Folder, Other };

struct FolderEntry {
    std::filesystem::path path;
    EntryType type = EntryType::Missing;
};
using FolderEntries = std::vector<FolderEntry>;

// The entries of a folder in the order the system lists them, each with its
// type; none when the folder cannot be listed. An entry that fails to read
// ends the listing. The types come with the listing where the system gives
// them: only links and entries of unknown type cost a look of their own.
// While a FolderScan lives on the calling thread, a folder it has read is
// given again from its memory.
std::optional<std::shared_ptr<FolderEntries const>> read_folder(std::filesystem::path const& folder);

// The paths of the entries of `read_folder`.
std::optional<std::vector<std::filesystem::path>> list_folder(std::filesystem::path const& folder);

// One search over folders (the identification of game folders, a walk for
// games): while it lives, each folder the thread lists is read once, and
// later listings of it, by any reader, are given from memory as they were.
// The last kMaxFolders listings are kept, so that a long walk holds a few
// folders at a time. Scans nest: an inner one leaves the outer in charge.
class FolderScan {
public:
    static constexpr std::size_t kMaxFolders = 16;

    FolderScan();
    ~FolderScan();
    FolderScan(FolderScan const&) = delete;
    FolderScan& operator=(FolderScan const&) = delete;

    // How many folders were read from the system since the scan began.
    std::size_t readings() const;

private:
    bool m_owner = false;
};

} // namespace quelvara_base

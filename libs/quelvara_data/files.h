// The one interface through which every engine reads game data, the path
// key, and the two simplest sources: a real folder and files in memory.
#pragma once

#include "quelvara_base/folder.h"
#include "quelvara_base/regular_file.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelvara_data {

using ByteVec = std::vector<std::uint8_t>;

// A readable source of game data. Game paths use either slash and any ASCII
// letter case. Sources never report errors: a missing file, an unreadable
// folder or an input/output failure gives none, false or an empty list.
// Every implementation is safe to share between threads.
class FileSource {
public:
    virtual ~FileSource() = default;

    // The byte length of the file; none when the path names no file.
    virtual std::optional<std::uint64_t> size(std::string_view path) const = 0;
    // Exactly `length` bytes from `offset`; none when any of them is missing.
    virtual std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const = 0;
    // The same into all of `out`, memory the caller holds; false when any of
    // the bytes is missing (`out` may then hold a part). A source that can
    // read straight into the caller's memory does so, saving a copy.
    virtual bool read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const;
    // True when the path names a folder of the source.
    virtual bool has_dir(std::string_view path) const = 0;
    // A hint that this range will be read soon.
    virtual void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const;
    // The whole file.
    virtual std::optional<ByteVec> read(std::string_view path) const;
    // The whole file of that path in the real folder that holds the media.
    virtual std::optional<ByteVec> read_beside(std::string_view path) const;
    // The names directly inside the folder; the empty path lists the root.
    virtual std::vector<std::string> list(std::string_view dir) const = 0;
};

using SharedSource = std::shared_ptr<const FileSource>;

// A source paired with the label under which the openers pass it around.
struct LabelledSource {
    std::string label;
    SharedSource source;
};

// '\' read as '/', leading and trailing '/' removed, ASCII letters lowered.
std::string path_key(std::string_view path);

// The pieces of a name split at both slashes, empty and "." pieces dropped.
std::vector<std::string> path_pieces(std::string_view name);

// The key of the installer-set and cabinet sources: the path's pieces,
// lowered in ASCII, joined by '/'.
std::string piece_key(std::string_view path);

// Why a file that a folder lists cannot be read: for a real folder the
// reader's own reason (not a regular file, too large for its kind, ...),
// for stacked sources the reason of the layer that lists it, for other
// sources NotRegularFile when it has no size and TooLarge past the bound of
// its kind. None when the source lists no such file, or nothing keeps it
// from being read.
std::optional<quelvara_base::OpenError> unreadable_reason(FileSource const& source, std::string_view path);

// A real folder, read with case-insensitive game paths. Resolved paths are
// cached for the source's life; up to 16 files stay open for ranged reads.
class StdDir final : public FileSource {
public:
    static constexpr std::size_t kMaxOpenFiles = 16;

    explicit StdDir(std::filesystem::path root);
    ~StdDir() override;

    static std::string key(std::string_view path) { return path_key(path); }

    // The real path of a game path, or none. "." and ".." pieces never
    // resolve, so a game path cannot leave the root.
    std::optional<std::filesystem::path> resolve(std::string_view path) const;

    std::filesystem::path const& root() const { return m_root; }

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const override;
    bool has_dir(std::string_view path) const override;
    std::optional<ByteVec> read(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

    // The real paths of the files now held open, least recently used first.
    std::vector<std::filesystem::path> open_files() const;

private:
    struct OpenFile {
        std::filesystem::path path;
        int fd;
    };

    // A folder's entries by lowered name, with their types, read once: a
    // path of many pieces, or many paths in one folder, never read a folder
    // again. A listing is read anew when a name is missing and the folder
    // has changed since.
    struct Named {
        std::filesystem::path name;
        quelvara_base::EntryType type = quelvara_base::EntryType::Missing;
    };
    struct Listing {
        std::shared_ptr<quelvara_base::FolderEntries const> entries;
        std::unordered_map<std::string, Named> names;
        std::int64_t stamp = 0;
        bool settled = false;
    };
    // A resolved path with the type its folder's listing gave (the root's
    // is looked at).
    struct Found {
        std::filesystem::path path;
        quelvara_base::EntryType type = quelvara_base::EntryType::Missing;
    };
    std::optional<Found> find(std::string_view path) const;
    // The descriptor of a real file, opened (closing the least recently
    // used one) when it is not held yet; -1 when it cannot be opened. Called
    // with `m_files_mutex` held.
    int held_file(std::filesystem::path const& real) const;
    Listing const* listing(std::filesystem::path const& folder) const;
    static bool stale(std::filesystem::path const& folder, Listing const& listing);
    static std::optional<std::int64_t> folder_stamp(std::filesystem::path const& folder);

    std::filesystem::path m_root;
    mutable std::mutex m_cache_mutex;
    mutable std::unordered_map<std::string, Found> m_cache;
    mutable std::unordered_map<std::string, Listing> m_listings;
    mutable std::mutex m_files_mutex;
    mutable std::deque<OpenFile> m_files;
};

// Files held in memory. Filled through `insert` before the source is shared;
// read-only afterwards.
class MemFiles final : public FileSource {
public:
    MemFiles() = default;

    // Stores the bytes under the key of `path`, replacing an earlier file.
    void insert(std::string_view path, ByteVec bytes);

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const override;
    bool has_dir(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    // The bytes of that range of a stored file; none when it is missing.
    std::optional<std::span<const std::uint8_t>> range(std::string_view path, std::uint64_t offset, std::uint64_t length) const;

    std::map<std::string, ByteVec> m_files;
};

} // namespace quelvara_data

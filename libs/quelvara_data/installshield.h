// InstallShield cabinet sets (version 6 and later) read in place as a file source.
#pragma once

#include "quelvara_data/files.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelvara_data::installshield {

// Why an installer set could not be opened.
struct IsError {
    enum class Kind {
        NotInstallShield, // "not an InstallShield cabinet"
        Truncated,        // "the InstallShield header is truncated"
        Version,          // "InstallShield cabinets of version {} are not read"
    };
    Kind kind;
    std::uint32_t version = 0; // the major version, for Version

    bool operator==(IsError const&) const = default;
};

// The text shown to the player.
std::string message(IsError const& error);

// File descriptor flags.
inline constexpr std::uint16_t kFileSplit = 1;      // continues into the next volume
inline constexpr std::uint16_t kFileObfuscated = 2; // never read here
inline constexpr std::uint16_t kFileCompressed = 4;
inline constexpr std::uint16_t kFileInvalid = 8;
inline constexpr std::uint8_t kLinkPrevious = 1; // shares the previous-link file's bytes

inline constexpr std::size_t kCommonHeaderSize = 20;
inline constexpr std::size_t kVolumeHeaderSize = 84;
inline constexpr std::size_t kFileRecordSize = 87;
inline constexpr std::size_t kGroupSlots = 71;
inline constexpr std::uint64_t kBlockSize = 1'048'576;
inline constexpr std::size_t kBlocksKept = 16;
inline constexpr std::uint64_t kMaxChunkOutput = 1'048'576;
inline constexpr std::uint64_t kDirectReadOver = 2'097'152;
inline constexpr std::size_t kRecentChunks = 4;
inline constexpr std::size_t kMaxStates = 256;

// One file descriptor of the header, in table order.
struct IsFile {
    std::string directory;
    std::string name;
    std::uint64_t expanded_size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t data_offset = 0; // where its stored bytes begin in its first volume
    std::array<std::uint8_t, 16> md5 {};
    std::uint32_t index = 0;
    std::uint32_t link_previous = 0;
    std::uint16_t flags = 0;
    std::uint16_t volume = 0; // the volume that holds the start of its bytes
    std::uint8_t link_flags = 0;
};

struct FileGroup {
    std::string name;
    std::uint32_t first = 0; // inclusive
    std::uint32_t last = 0;  // inclusive
};

// The header at the start of every volume file.
struct VolumeHeader {
    std::uint64_t data_offset = 0;
    std::uint32_t first_file = 0;
    std::uint32_t last_file = 0;
    std::uint64_t first_offset = 0;
    std::uint64_t first_expanded = 0;
    std::uint64_t first_compressed = 0;
    std::uint64_t last_offset = 0;
    std::uint64_t last_expanded = 0;
    std::uint64_t last_compressed = 0;
};

struct Volume {
    std::string name;
    std::uint64_t size = 0;
    VolumeHeader header;
};

// A stretch of a file's stored stream inside one volume.
struct Piece {
    std::uint64_t offset = 0; // in the volume file
    std::uint32_t volume = 0;
    std::uint64_t length = 0;
};

using SharedBytes = std::shared_ptr<const ByteVec>;
using RecentChunks = std::deque<std::pair<std::uint64_t, SharedBytes>>;

// Appends a decoded chunk and drops the oldest while more than 4 remain.
void keep(RecentChunks& recent, std::uint64_t chunk, SharedBytes bytes);

// The NUL-terminated Latin-1 text at `offset`, bounded by `length`, in UTF-8.
std::optional<std::string> c_string(std::span<const std::uint8_t> bytes, std::size_t length, std::size_t offset);

// The path key of installed paths: '\' read as '/', empty and "." pieces
// dropped, ASCII letters lowered.
std::string key(std::string_view path);

// The header file of a set in the source's root: "data1.hdr", else the
// shortest name ending in "1.hdr".
std::optional<std::string> header_name(FileSource const& source);

// One installer set over the source that holds its header and volumes.
// Never changes after opening apart from its caches; safe to share.
class InstallShield {
public:
    static std::expected<std::shared_ptr<InstallShield>, IsError> open(SharedSource source);
    static std::expected<std::shared_ptr<InstallShield>, IsError> open_header(SharedSource source, std::string_view header);

    InstallShield(InstallShield const&) = delete;
    InstallShield& operator=(InstallShield const&) = delete;
    ~InstallShield();

    std::uint32_t major_version() const { return m_major; }
    std::string const& volume_prefix() const { return m_prefix; }
    std::vector<IsFile> const& files() const { return m_files; }
    std::vector<FileGroup> const& groups() const { return m_groups; }
    std::string volume_name(std::uint32_t n) const;

    // Sorted, repeat-free indices of the files the set installs.
    std::vector<std::uint32_t> installed_files() const;
    // Sorted numbers of the volumes that hold bytes of installed files.
    std::vector<std::uint32_t> volumes_needed() const;
    // File names of the needed volumes the source lacks, ascending.
    std::vector<std::string> missing_volumes() const;

    std::optional<Volume> volume(std::uint32_t n) const;
    std::optional<VolumeHeader> volume_header(std::uint32_t n, std::span<const std::uint8_t> bytes) const;
    bool fits(std::uint32_t n, VolumeHeader const& header) const;

    // The size an entry reads as: its own expanded size, cut to that of the
    // file whose bytes it shares when it is linked; 0 outside the table.
    std::uint64_t entry_size(std::uint32_t index) const;
    // Bytes of a file's expanded contents, bounded by its `entry_size`.
    std::optional<ByteVec> read_file_at(std::uint32_t index, std::uint64_t offset, std::uint64_t length) const;
    // Bytes of a stored stream made of pieces.
    std::optional<ByteVec> read_stored(std::span<const Piece> pieces, std::uint64_t start, std::uint64_t length) const;
    // Reads `length` stored bytes at `start` and inflates them as one chunk.
    std::optional<ByteVec> decode(std::span<const Piece> pieces, std::uint64_t start, std::uint64_t length,
        std::uint64_t stored_total) const;

    // Decoding states now held; for tests.
    std::size_t state_count() const;

private:
    struct FileState;
    struct Caches;

    InstallShield();

    std::shared_ptr<FileState> state(std::uint32_t index) const;
    std::uint32_t resolve(std::uint32_t index) const;
    // The pieces of a resolved file's stored stream; `touched` collects the
    // volumes it needs, a missing one included.
    std::optional<std::vector<Piece>> pieces_of(IsFile const& file, std::vector<std::uint32_t>* touched) const;
    std::optional<ByteVec> read_compressed(IsFile const& file, std::vector<Piece> const& pieces, std::uint64_t offset,
        std::uint64_t length) const;
    std::optional<ByteVec> read_volume(std::uint32_t volume, std::uint64_t offset, std::uint64_t length) const;

    SharedSource m_source;
    std::string m_prefix;
    std::uint32_t m_major = 0;
    std::vector<IsFile> m_files;
    std::vector<FileGroup> m_groups;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> m_ranges; // volume -> smallest, largest index
    std::unique_ptr<Caches> m_caches;
};

// The files a set installs, by their installed paths.
class IsFiles final : public FileSource {
public:
    explicit IsFiles(std::shared_ptr<const InstallShield> set);

    std::shared_ptr<const InstallShield> const& set() const { return m_set; }
    std::optional<std::uint32_t> file_index(std::string_view path) const;

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    std::shared_ptr<const InstallShield> m_set;
    std::unordered_map<std::string, std::uint32_t> m_files;
    std::unordered_map<std::string, std::vector<std::string>> m_dirs;
};

} // namespace quelvara_data::installshield

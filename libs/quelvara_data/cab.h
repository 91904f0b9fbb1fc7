// Microsoft cabinets (stored and MSZIP folders) read in place, with block
// checkpoints that the index cache (cab_index.h) keeps between runs.
#pragma once

#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelvara_data::cab {

// Why a cabinet could not be opened.
struct CabError {
    enum class Kind {
        NotCabinet,    // "not a Microsoft cabinet"
        Truncated,     // "the cabinet is truncated"
        Compression,   // "cabinet compression {} is not read"
        SpansCabinets, // "a file spans several cabinets"
    };
    Kind kind;
    std::uint16_t compression = 0; // the folder's whole type, for Compression

    bool operator==(CabError const&) const = default;
};

// The text shown to the player.
std::string message(CabError const& error);

// Compression of a folder (the low 4 bits of its type).
enum class Compression : std::uint16_t {
    Stored = 0,
    Mszip = 1,
};

// One folder entry of the cabinet.
struct Folder {
    std::uint64_t data_offset = 0;  // where the first data block's header lies
    std::uint16_t block_count = 0;  // number of data blocks
    Compression compression = Compression::Stored;
};

// One file entry of the cabinet.
struct CabFile {
    std::string name;              // as stored, '\' separated, in UTF-8
    std::uint32_t size = 0;        // expanded bytes
    std::uint32_t folder_offset = 0; // where it starts in its folder's expanded bytes
    std::uint16_t folder = 0;      // index of its folder
    std::uint16_t attributes = 0;  // 0x80: the stored name is UTF-8
};

// How far a folder's decoding has come; for tests and logs.
struct FolderProgress {
    std::size_t known_blocks = 0;
    std::size_t checkpoints = 0;
};

// The cabinet file is read and kept in blocks of 64 KiB, small enough to be
// taken from the heap again when dropped (a megabyte would be mapped fresh
// and returned to the system each time). Eight of them serve the block
// headers and data near each other; a read that starts again at a checkpoint
// reads the file again, which costs little beside inflating.
inline constexpr std::uint64_t kRawBlockSize = 65'536;
inline constexpr std::size_t kRawBlocksKept = 8;
// How far ahead warming a folder asks the source to read.
inline constexpr std::uint64_t kReadAheadSize = 1'048'576;
// A run of stored bytes this long or longer is read past the raw-block
// cache, in a window of the cabinet from its first byte that holds the
// runs and block headers after it; a shorter read that neither the cache
// nor the window holds reads that many bytes alone.
inline constexpr std::uint64_t kLongRun = 4'096;
inline constexpr std::uint64_t kRunWindow = 262'144;
inline constexpr std::uint64_t kPeekSize = 512;
inline constexpr std::uint32_t kCheckpointEvery = 64;
inline constexpr std::size_t kHistorySize = 32'768;

// One single cabinet file of a source. Tables are read when it opens;
// folders decode lazily. Safe to share between threads once opened and
// given its index folder.
class Cabinet {
public:
    static std::expected<Cabinet, CabError> open(SharedSource source, std::string_view path);

    Cabinet(Cabinet&&) noexcept;
    Cabinet& operator=(Cabinet&&) noexcept;
    ~Cabinet();

    // Replaces the folder of this cabinet's index files; none turns them
    // off. Called before the cabinet is shared.
    void use_index_dir(std::optional<std::filesystem::path> dir);

    // The index file of a folder, or none without an index folder.
    std::optional<std::filesystem::path> index_path(std::size_t folder) const;
    // The index file's name alone.
    std::string index_file_name(std::size_t folder) const;

    // Bytes of the cabinet file, through the raw-block cache.
    std::optional<ByteVec> read_raw(std::uint64_t offset, std::uint64_t length) const;
    // The same into a buffer the caller keeps; false when they cannot be read.
    bool read_raw_into(std::uint64_t offset, std::uint64_t length, ByteVec& out) const;

    // Bytes of a folder's expanded stream.
    std::optional<ByteVec> read_folder(std::size_t folder, std::uint64_t offset, std::uint64_t length) const;

    // Decodes the folder about `step` bytes further toward `target`:
    // (success, position reached).
    std::pair<bool, std::uint64_t> warm_folder(std::size_t folder, std::uint64_t target, std::uint64_t step) const;

    std::string const& name() const { return m_name; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t fingerprint() const { return m_fingerprint; }
    std::vector<Folder> const& folders() const { return m_folders; }
    std::vector<CabFile> const& files() const { return m_files; }

    FolderProgress progress(std::size_t folder) const;
    // Blocks inflated since opening, over all folders (an MSZIP block of
    // stored deflate blocks alone is copied, not inflated).
    std::uint64_t blocks_inflated() const;

private:
    struct Runtime;

    Cabinet() = default;

    // Appends bytes of the cabinet file to `out`: a long run through the
    // window of stored bytes (see kLongRun), a short one through the
    // raw-block cache; false when they cannot be read (`out` may then hold
    // a part).
    bool append_raw(std::uint64_t offset, std::uint64_t length, ByteVec& out) const;
    // The same through the raw-block cache alone.
    bool append_cached(std::uint64_t offset, std::uint64_t length, ByteVec& out) const;

    std::string m_name;
    SharedSource m_source;
    std::uint64_t m_size = 0;
    std::uint8_t m_block_reserve = 0;
    std::vector<Folder> m_folders;
    std::vector<CabFile> m_files;
    std::uint64_t m_fingerprint = 0;
    std::optional<std::filesystem::path> m_index_dir;
    std::unique_ptr<Runtime> m_runtime; // caches and folder states
};

// The 64-bit FNV-1a hash used for fingerprints and record check values.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// The path key of cabinet names: '\' read as '/', empty and "." pieces
// dropped, ASCII letters lowered.
std::string key(std::string_view path);

// The files of one or more cabinets as one source; an earlier cabinet keeps
// a path that a later one repeats.
class CabFiles final : public FileSource {
public:
    explicit CabFiles(std::vector<Cabinet> cabinets);

    std::vector<Cabinet> const& cabinets() const { return m_cabinets; }

    // (position reached, target) of warming the folder that holds the file.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> warm_progress(std::string_view path, std::uint64_t step) const;

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    struct Entry {
        std::size_t cabinet;
        std::size_t file;
    };
    CabFile const* find(std::string_view path, std::size_t* cabinet = nullptr) const;

    std::vector<Cabinet> m_cabinets;
    std::unordered_map<std::string, Entry> m_files;
    std::unordered_map<std::string, std::vector<std::string>> m_dirs;
};

} // namespace quelvara_data::cab

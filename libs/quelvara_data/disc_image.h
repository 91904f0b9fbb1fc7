// CD and DVD images (".iso", ".bin", ".img", ".mdf", ".nrg") read as file
// sources: ISO 9660 with Joliet names, in cooked, raw and headed sector layouts.
#pragma once

#include "quelvara_data/files.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quelvara_data {

class ImageBytes;

enum class DiscImageError : std::uint8_t {
    CannotOpen,   // the image file cannot be opened for reading
    NoFileSystem, // no sector layout holds an ISO 9660 primary descriptor
    NoImages,     // a folder holds no image that opens
    Truncated,    // files it lists lie past the image's end (see cut_short)
};

std::string_view message(DiscImageError error);

// Where the 2048-byte logical sectors lie in the image file.
struct SectorLayout {
    std::uint64_t header;      // bytes before logical sector 0
    std::uint64_t sector_size; // bytes per stored sector
    std::uint64_t data_offset; // user data's offset inside a stored sector

    // The image position of logical byte p.
    constexpr std::uint64_t position(std::uint64_t p) const
    {
        return header + (p / 2048) * sector_size + data_offset + p % 2048;
    }
    constexpr bool cooked() const { return sector_size == 2048 && data_offset == 0; }
    friend constexpr bool operator==(SectorLayout const&, SectorLayout const&) = default;
};

// The layouts in the order they are probed.
inline constexpr std::array<SectorLayout, 6> kSectorLayouts = { {
    { 0, 2048, 0 },        // cooked ".iso"
    { 0, 2352, 16 },       // raw Mode 1
    { 0, 2352, 24 },       // raw Mode 2 Form 1 (8-byte subheader)
    { 0, 2336, 8 },        // 2336-byte sectors with the subheader
    { 307'200, 2048, 0 },  // 150 cooked sectors of header (".nrg")
    { 352'800, 2352, 16 }, // 150 raw sectors of header (".mdf")
} };

// Where a file lies on the disc.
struct Extent {
    std::uint64_t sector; // first logical sector
    std::uint64_t size;   // byte length
};

// One disc image, indexed once when opened and then read through the
// file-source operations. Safe to share between threads.
class DiscImage final : public FileSource {
public:
    // The root is walked at depth 0; a folder found at this depth is known
    // but its contents are not, so files nine levels deep are the deepest.
    static constexpr int kMaxDepth = 8;
    // The most bytes of one folder's records that are read.
    static constexpr std::uint64_t kMaxFolderBytes = 1'048'576;
    // The most folder bytes read for one image, so that a damaged image whose
    // folders overlap cannot make the walk read without end.
    static constexpr std::uint64_t kMaxTreeBytes = 32 * kMaxFolderBytes;

    static std::expected<std::shared_ptr<DiscImage>, DiscImageError> open(std::filesystem::path const& path);
    // The image file at `path` inside another source; `path()` is then that
    // game path. CannotOpen when the source has no such file.
    static std::expected<std::shared_ptr<DiscImage>, DiscImageError> open(SharedSource source, std::string_view path);

    ~DiscImage() override;

    static std::string key(std::string_view path) { return path_key(path); }

    // True when a file it lists ends past the image's end: the image opens,
    // but it was cut short (a copy that stopped half way) and is damaged.
    bool cut_short() const;

    bool has_file(std::string_view path) const;
    // Reads up to `length` bytes from `offset` of an extent; fewer when the
    // extent ends first, none when offset is past the extent or a read fails.
    std::optional<ByteVec> read_extent(std::uint64_t sector, std::uint64_t size, std::uint64_t offset, std::uint64_t length) const;

    std::filesystem::path const& path() const { return m_path; }
    SectorLayout const& layout() const { return m_layout; }
    bool joliet() const { return m_joliet; }
    std::optional<Extent> extent(std::string_view path) const;
    bool has_folder_key(std::string const& key) const { return m_folders.contains(key); }

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    struct WalkState;

    DiscImage(std::filesystem::path path, std::unique_ptr<ImageBytes> bytes, SectorLayout layout);
    static std::expected<std::shared_ptr<DiscImage>, DiscImageError> open_bytes(std::filesystem::path const& path,
        std::unique_ptr<ImageBytes> bytes);
    void walk(WalkState& state, std::uint64_t sector, std::uint64_t size, std::string const& prefix, int depth);

    std::filesystem::path m_path;
    std::unordered_set<std::string> m_folders;
    std::unordered_map<std::string, Extent> m_files;
    std::unique_ptr<ImageBytes> m_bytes;
    SectorLayout m_layout;
    bool m_joliet = false;
};

// All disc images of one folder served as one source; the image whose path
// sorts first wins where several hold the same path.
class DiscSet final : public FileSource {
public:
    static std::expected<std::shared_ptr<DiscSet>, DiscImageError> open_folder(std::filesystem::path const& folder);

    // A set over images opened elsewhere; they are kept sorted by path.
    explicit DiscSet(std::vector<std::shared_ptr<DiscImage>> images);

    std::vector<std::shared_ptr<DiscImage>> const& images() const { return m_images; }

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::optional<ByteVec> read_beside(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    DiscImage const* holder(std::string_view path) const;

    std::vector<std::shared_ptr<DiscImage>> m_images;
};

// True for the extensions of image files: "iso", "bin", "img", "mdf", "nrg"
// in any ASCII case.
bool is_disc_image_name(std::filesystem::path const& path);

} // namespace quelvara_data

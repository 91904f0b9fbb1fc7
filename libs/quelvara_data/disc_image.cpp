// Disc images: probing the sector layout, indexing the ISO 9660 or Joliet
// tree once, and reading files through the logical-to-image mapping.
#include "quelvara_data/disc_image.h"
#include "quelvara_base/folder.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace quelvara_data {

namespace fs = std::filesystem;
using quelvara_base::Bytes;

std::string_view message(DiscImageError error)
{
    switch (error) {
    case DiscImageError::CannotOpen:
        return "The disc image cannot be opened for reading.";
    case DiscImageError::NoFileSystem:
        return "The file holds no ISO 9660 file system.";
    case DiscImageError::NoImages:
        return "The folder holds no disc image that opens.";
    case DiscImageError::Truncated:
        return "The disc image is damaged: it is shorter than the files it lists, as when a copy stopped half way.";
    }
    return "Unknown disc image error.";
}

// ---------------------------------------------------------------------------
// Image bytes

// Reads the bytes of the image file at image positions.
class ImageBytes {
public:
    virtual ~ImageBytes() = default;
    // Fills the whole buffer from the position; false when it cannot.
    virtual bool read_at(std::uint64_t position, std::span<std::uint8_t> out) const = 0;
    // A hint that this range will be read soon.
    virtual void read_ahead(std::uint64_t, std::uint64_t) const { }
    // The image's length when it was opened.
    virtual std::uint64_t size() const = 0;
};

namespace {

// The image file opened read-only. Positioned reads need no lock, so reads
// of one image from several threads do not wait for each other.
class FileBytes final : public ImageBytes {
public:
    FileBytes(int fd, std::uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    ~FileBytes() override { ::close(m_fd); }
    FileBytes(FileBytes const&) = delete;
    FileBytes& operator=(FileBytes const&) = delete;

    bool read_at(std::uint64_t position, std::span<std::uint8_t> out) const override
    {
        auto* p = out.data();
        std::uint64_t left = out.size();
        while (left > 0) {
            ssize_t n = ::pread(m_fd, p, left, static_cast<off_t>(position));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<std::uint64_t>(n);
            position += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    std::uint64_t size() const override { return m_size; }

private:
    int m_fd;
    std::uint64_t m_size;
};

// An image file held inside another file source (a disc image copied into
// an installer set or archive, or a test's files in memory). The source reads
// ranges itself, so this adds no lock.
class SourceBytes final : public ImageBytes {
public:
    SourceBytes(SharedSource source, std::string path, std::uint64_t size)
        : m_source(std::move(source))
        , m_path(std::move(path))
        , m_size(size)
    {
    }

    bool read_at(std::uint64_t position, std::span<std::uint8_t> out) const override
    {
        if (position > m_size || out.size() > m_size - position)
            return false;
        auto bytes = m_source->read_at(m_path, position, out.size());
        if (!bytes || bytes->size() != out.size())
            return false;
        std::copy(bytes->begin(), bytes->end(), out.begin());
        return true;
    }
    void read_ahead(std::uint64_t position, std::uint64_t length) const override { m_source->read_ahead(m_path, position, length); }
    std::uint64_t size() const override { return m_size; }

private:
    SharedSource m_source;
    std::string m_path;
    std::uint64_t m_size;
};

constexpr std::uint64_t kLogicalSector = 2048;
constexpr std::uint64_t kChunkBytes = 1024 * kLogicalSector;
constexpr std::uint64_t kFirstDescriptor = 16;
constexpr std::uint64_t kLastDescriptor = 31;
constexpr std::uint8_t kPrimaryDescriptor = 1;
constexpr std::uint8_t kSupplementaryDescriptor = 2;
constexpr std::uint8_t kTerminator = 255;
constexpr std::uint8_t kFolderFlag = 0x02;
constexpr std::size_t kMinRecord = 34;

bool is_descriptor(Bytes d) { return d.size() >= 6 && std::equal(d.begin() + 1, d.begin() + 6, "CD001"); }

// A Joliet name: big-endian UTF-16 units, unpaired surrogates replaced.
std::string utf16be_name(Bytes b)
{
    std::string out;
    std::size_t units = b.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = char32_t(b[2 * i]) << 8 | b[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t v = char32_t(b[2 * i + 2]) << 8 | b[2 * i + 3];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                quelvara_base::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        quelvara_base::append_utf8(out, u);
    }
    return out;
}

// The index name of a record: lowered, version cut, trailing dots removed.
std::string record_name(Bytes raw, bool joliet)
{
    std::string name = joliet ? utf16be_name(raw)
                              : quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(raw.data()), raw.size()));
    name = quelvara_base::ascii_lowercase(name);
    if (auto semi = name.find(';'); semi != std::string::npos)
        name.resize(semi);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// A name that can stand as one piece of a path: names that are empty (".."
// loses its dots above) or hold a slash of either kind would climb out of
// their folder or become extra levels, so such records are dropped.
bool usable_name(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and indexing

struct DiscImage::WalkState {
    std::unordered_set<std::uint64_t> visited; // folder sectors already walked
    std::uint64_t bytes_left = kMaxTreeBytes;  // folder bytes the walk may still read
};

DiscImage::DiscImage(fs::path path, std::unique_ptr<ImageBytes> bytes, SectorLayout layout)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
    , m_layout(layout)
{
}

DiscImage::~DiscImage() = default;

std::expected<std::shared_ptr<DiscImage>, DiscImageError> DiscImage::open(fs::path const& path)
{
    // Only a regular file is opened, and without waiting, so that a FIFO or
    // a device carrying an image's name cannot hold the open for ever.
    auto file = quelvara_base::open_regular_file(path);
    if (!file)
        return std::unexpected(DiscImageError::CannotOpen);
    std::uint64_t file_size = file->size();
    return open_bytes(path, std::make_unique<FileBytes>(file->release(), file_size));
}

std::expected<std::shared_ptr<DiscImage>, DiscImageError> DiscImage::open(SharedSource source, std::string_view path)
{
    auto size = source ? source->size(path) : std::nullopt;
    if (!size)
        return std::unexpected(DiscImageError::CannotOpen);
    return open_bytes(fs::path(std::string(path)), std::make_unique<SourceBytes>(source, std::string(path), *size));
}

std::expected<std::shared_ptr<DiscImage>, DiscImageError> DiscImage::open_bytes(fs::path const& path, std::unique_ptr<ImageBytes> bytes)
{
    std::array<std::uint8_t, kLogicalSector> descriptor {};
    std::optional<SectorLayout> found;
    for (auto const& layout : kSectorLayouts) {
        descriptor.fill(0);
        if (bytes->read_at(layout.position(kFirstDescriptor * kLogicalSector), descriptor) && descriptor[0] == kPrimaryDescriptor
            && is_descriptor(descriptor)) {
            found = layout;
            break;
        }
    }
    if (!found)
        return std::unexpected(DiscImageError::NoFileSystem);

    std::shared_ptr<DiscImage> image(new DiscImage(path, std::move(bytes), *found));
    std::uint64_t root_sector = *quelvara_base::read_u32le(descriptor, 158);
    std::uint64_t root_size = *quelvara_base::read_u32le(descriptor, 166);

    for (std::uint64_t sector = kFirstDescriptor + 1; sector <= kLastDescriptor; ++sector) {
        descriptor.fill(0);
        if (!image->m_bytes->read_at(found->position(sector * kLogicalSector), descriptor) || !is_descriptor(descriptor)
            || descriptor[0] == kTerminator)
            break;
        if (descriptor[0] == kSupplementaryDescriptor && descriptor[88] == '%' && descriptor[89] == '/'
            && (descriptor[90] == '@' || descriptor[90] == 'C' || descriptor[90] == 'E')) {
            image->m_joliet = true;
            root_sector = *quelvara_base::read_u32le(descriptor, 158);
            root_size = *quelvara_base::read_u32le(descriptor, 166);
            break;
        }
    }

    WalkState state;
    state.visited.insert(root_sector);
    image->walk(state, root_sector, root_size, {}, 0);
    quelvara_base::log::debug("quelvara_data::disc_image", "{}: {} files, {} folders{}", path.string(), image->m_files.size(),
        image->m_folders.size(), image->m_joliet ? ", Joliet names" : "");
    return image;
}

void DiscImage::walk(WalkState& state, std::uint64_t sector, std::uint64_t size, std::string const& prefix, int depth)
{
    std::uint64_t length = std::min({ size, kMaxFolderBytes, state.bytes_left });
    state.bytes_left -= length;
    auto data = read_extent(sector, size, 0, length);
    if (!data)
        return;
    Bytes records(*data);
    std::size_t pos = 0;
    while (pos < records.size()) {
        std::size_t record_length = records[pos];
        if (record_length == 0) {
            pos = (pos / kLogicalSector + 1) * kLogicalSector;
            continue;
        }
        std::size_t start = pos;
        pos += record_length;
        if (pos > records.size())
            break;
        // The length is checked before any field is read: a short record at
        // the end of the folder's data would otherwise be read past its end.
        if (record_length < kMinRecord)
            continue;
        auto record = records.subspan(start, record_length);
        std::size_t name_length = record[32];
        if (record_length < 33 + name_length)
            continue;
        auto raw_name = record.subspan(33, name_length);
        if (name_length == 1 && (raw_name[0] == 0 || raw_name[0] == 1))
            continue;
        auto name = record_name(raw_name, m_joliet);
        if (!usable_name(name))
            continue;
        std::uint64_t location = *quelvara_base::read_u32le(record, 2);
        std::uint64_t data_length = *quelvara_base::read_u32le(record, 10);
        std::string key = prefix + name;
        if (record[25] & kFolderFlag) {
            m_folders.insert(key);
            // A folder whose records were walked already (a record pointing
            // back at a parent, or two records sharing one extent) is known
            // by its name but not walked again, so no damaged tree can make
            // the walk loop or grow exponentially.
            if (depth < kMaxDepth && state.visited.insert(location).second)
                walk(state, location, data_length, key + '/', depth + 1);
        } else {
            m_files[key] = Extent { location, data_length };
        }
    }
}

// ---------------------------------------------------------------------------
// Reading

std::optional<ByteVec> DiscImage::read_extent(std::uint64_t sector, std::uint64_t size, std::uint64_t offset, std::uint64_t length) const
{
    if (offset > size)
        return std::nullopt;
    std::uint64_t n = std::min(length, size - offset);
    std::uint64_t p0 = sector * kLogicalSector + offset;
    if (n == 0)
        return ByteVec {};
    // A range the image cannot hold is refused before anything is allocated,
    // so a damaged record's size cannot exhaust memory.
    if (m_layout.position(p0 + n - 1) >= m_bytes->size())
        return std::nullopt;
    ByteVec out;
    try {
        out.resize(n);
    } catch (std::bad_alloc const&) {
        return std::nullopt;
    }
    if (m_layout.cooked()) {
        if (!m_bytes->read_at(m_layout.header + p0, out))
            return std::nullopt;
        return out;
    }
    // Raw layouts: read up to 1,024 stored sectors at once and copy the user
    // data out of each.
    // Each thread keeps its chunk buffer (at most 1,024 raw sectors) between
    // reads: a fresh one per read would be returned to the system and faulted
    // in again every time, which costs more than the copying.
    thread_local ByteVec chunk;
    std::uint64_t end = p0 + n;
    std::uint64_t o = p0;
    while (o < end) {
        std::uint64_t chunk_end = std::min(end, o / kLogicalSector * kLogicalSector + kChunkBytes);
        std::uint64_t first = m_layout.position(o);
        std::uint64_t last = m_layout.position(chunk_end - 1);
        std::uint64_t chunk_size = last - first + 1;
        if (chunk.size() < chunk_size) {
            try {
                chunk.resize(chunk_size);
            } catch (std::bad_alloc const&) {
                return std::nullopt;
            }
        }
        if (!m_bytes->read_at(first, std::span(chunk.data(), chunk_size)))
            return std::nullopt;
        while (o < chunk_end) {
            std::uint64_t piece_end = std::min(chunk_end, (o / kLogicalSector + 1) * kLogicalSector);
            std::copy_n(chunk.data() + (m_layout.position(o) - first), piece_end - o, out.data() + (o - p0));
            o = piece_end;
        }
    }
    return out;
}

bool DiscImage::cut_short() const
{
    auto const image_size = m_bytes->size();
    for (auto const& [name, extent] : m_files) {
        if (extent.size == 0)
            continue;
        // Sectors and sizes are 32-bit numbers: no sum here overflows.
        if (m_layout.position(extent.sector * kLogicalSector + extent.size - 1) >= image_size)
            return true;
    }
    return false;
}

bool DiscImage::has_file(std::string_view path) const { return m_files.contains(key(path)); }

std::optional<Extent> DiscImage::extent(std::string_view path) const
{
    auto it = m_files.find(key(path));
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::uint64_t> DiscImage::size(std::string_view path) const
{
    auto e = extent(path);
    if (!e)
        return std::nullopt;
    return e->size;
}

std::optional<ByteVec> DiscImage::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto e = extent(path);
    if (!e)
        return std::nullopt;
    auto bytes = read_extent(e->sector, e->size, offset, length);
    if (!bytes || bytes->size() != length)
        return std::nullopt;
    return bytes;
}

bool DiscImage::has_dir(std::string_view path) const
{
    auto k = key(path);
    return !k.empty() && m_folders.contains(k);
}

void DiscImage::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto e = extent(path);
    if (!e)
        return;
    std::uint64_t count = offset > e->size ? 0 : std::min(length, e->size - offset);
    if (count == 0)
        return;
    std::uint64_t first = m_layout.position(e->sector * kLogicalSector + offset);
    std::uint64_t last = m_layout.position(e->sector * kLogicalSector + offset + count - 1);
    m_bytes->read_ahead(first, last - first + 1);
}

std::vector<std::string> DiscImage::list(std::string_view dir) const
{
    auto k = key(dir);
    std::string prefix = k.empty() ? std::string {} : k + '/';
    std::vector<std::string> names;
    auto take = [&](std::string const& entry) {
        if (!entry.starts_with(prefix))
            return;
        auto rest = std::string_view(entry).substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string_view::npos)
            names.emplace_back(rest);
    };
    for (auto const& [entry, extent] : m_files)
        take(entry);
    for (auto const& entry : m_folders)
        take(entry);
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// Sets of images

bool is_disc_image_name(fs::path const& path)
{
    auto ext = path.extension().native();
    if (ext.empty())
        return false;
    auto lowered = quelvara_base::ascii_lowercase(quelvara_base::utf8_lossy(std::string_view(ext).substr(1)));
    return lowered == "iso" || lowered == "bin" || lowered == "img" || lowered == "mdf" || lowered == "nrg";
}

DiscSet::DiscSet(std::vector<std::shared_ptr<DiscImage>> images)
    : m_images(std::move(images))
{
    std::stable_sort(m_images.begin(), m_images.end(), [](auto const& a, auto const& b) { return a->path() < b->path(); });
}

std::expected<std::shared_ptr<DiscSet>, DiscImageError> DiscSet::open_folder(fs::path const& folder)
{
    auto entries = quelvara_base::read_folder(folder);
    if (!entries)
        return std::unexpected(DiscImageError::CannotOpen);
    std::vector<fs::path> paths;
    for (auto const& entry : **entries) {
        if (entry.type == quelvara_base::EntryType::File && is_disc_image_name(entry.path))
            paths.push_back(entry.path);
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::shared_ptr<DiscImage>> images;
    for (auto const& path : paths) {
        if (auto image = DiscImage::open(path))
            images.push_back(std::move(*image));
    }
    if (images.empty())
        return std::unexpected(DiscImageError::NoImages);
    return std::make_shared<DiscSet>(std::move(images));
}

DiscImage const* DiscSet::holder(std::string_view path) const
{
    for (auto const& image : m_images) {
        if (image->has_file(path))
            return image.get();
    }
    return nullptr;
}

std::optional<std::uint64_t> DiscSet::size(std::string_view path) const
{
    auto* image = holder(path);
    return image ? image->size(path) : std::nullopt;
}

std::optional<ByteVec> DiscSet::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto* image = holder(path);
    return image ? image->read_at(path, offset, length) : std::nullopt;
}

bool DiscSet::has_dir(std::string_view path) const
{
    auto k = DiscImage::key(path);
    return std::any_of(m_images.begin(), m_images.end(), [&](auto const& image) { return image->has_folder_key(k); });
}

void DiscSet::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    if (auto* image = holder(path))
        image->read_ahead(path, offset, length);
}

std::optional<ByteVec> DiscSet::read_beside(std::string_view path) const
{
    if (m_images.empty())
        return std::nullopt;
    auto parent = m_images.front()->path().parent_path();
    if (parent.empty())
        return std::nullopt;
    return StdDir(parent).read(path);
}

std::vector<std::string> DiscSet::list(std::string_view dir) const
{
    std::vector<std::string> names;
    for (auto const& image : m_images) {
        auto more = image->list(dir);
        names.insert(names.end(), more.begin(), more.end());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace quelvara_data

// Microsoft cabinets: header and table parsing, the raw-block cache, MSZIP
// inflating with history carried between blocks, checkpoints, index files,
// and the cabinet file source.
#include "quelvara_data/cab.h"
#include "quelvara_data/reader.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace quelvara_data::cab {

namespace fs = std::filesystem;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;
using quelvara_base::read_u64le;
using quelvara_base::read_u8;

namespace {

constexpr std::string_view kTarget = "quelvara_data::cab";
constexpr std::size_t kHeaderSize = 36;
constexpr std::uint16_t kFlagPrevious = 1;
constexpr std::uint16_t kFlagNext = 2;
constexpr std::uint16_t kFlagReserve = 4;
constexpr std::uint16_t kAttrUtf8 = 0x80;
constexpr std::size_t kMaxCheckpointPayload = 4 + kHistorySize;
constexpr std::uint8_t kRecordBlocks = 'B';
constexpr std::uint8_t kRecordCheckpoint = 'C';

std::mutex g_index_dir_mutex;
std::optional<fs::path> g_index_dir;

// A data block whose header has been read.
struct KnownBlock {
    std::uint64_t data_pos = 0; // where its data lies in the cabinet
    std::uint64_t exp_pos = 0;  // where its first byte lies in the folder's expanded bytes
    std::uint16_t stored = 0;
    std::uint16_t expanded = 0;

    std::uint64_t exp_end() const { return exp_pos + expanded; }
};

struct LastBlock {
    std::size_t number = 0;
    std::shared_ptr<const ByteVec> bytes;
    ByteVec history; // the history that preceded it
};

struct FolderState {
    std::vector<KnownBlock> known;
    std::uint64_t next_header = 0;
    std::optional<LastBlock> last;
    std::map<std::size_t, ByteVec> checkpoints;
    int index_fd = -1;
    std::size_t recorded = 0; // known blocks already written to the index file
    bool index_tried = false;

    FolderState() = default;
    FolderState(FolderState const&) = delete;
    FolderState& operator=(FolderState const&) = delete;
    ~FolderState() { close_index(); }

    void close_index()
    {
        if (index_fd >= 0)
            ::close(index_fd);
        index_fd = -1;
    }
};

struct FolderSlot {
    std::mutex mutex;
    FolderState state;
};

void put_u16(ByteVec& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(ByteVec& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u64(ByteVec& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The last 32 KiB of `history` followed by `bytes`.
ByteVec next_history(ByteVec const& history, ByteVec const& bytes)
{
    if (bytes.size() >= kHistorySize)
        return ByteVec(bytes.end() - kHistorySize, bytes.end());
    std::size_t keep = std::min(history.size(), kHistorySize - bytes.size());
    ByteVec out;
    out.reserve(keep + bytes.size());
    out.insert(out.end(), history.end() - static_cast<std::ptrdiff_t>(keep), history.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::string_view zlib_status_name(int status)
{
    switch (status) {
    case Z_OK: return "Z_OK";
    case Z_STREAM_END: return "Z_STREAM_END";
    case Z_NEED_DICT: return "Z_NEED_DICT";
    case Z_ERRNO: return "Z_ERRNO";
    case Z_STREAM_ERROR: return "Z_STREAM_ERROR";
    case Z_DATA_ERROR: return "Z_DATA_ERROR";
    case Z_MEM_ERROR: return "Z_MEM_ERROR";
    case Z_BUF_ERROR: return "Z_BUF_ERROR";
    case Z_VERSION_ERROR: return "Z_VERSION_ERROR";
    default: return "unknown";
    }
}

// Inflates one MSZIP block's deflate data (after "CK") with the history
// preset as the inflater's window, so that back references reach into the
// blocks before it. The output must be exactly `expanded` bytes and the
// stream must end there.
std::optional<ByteVec> inflate_block(std::string_view cabinet, ByteVec const& history,
    std::span<const std::uint8_t> data, std::size_t expanded)
{
    z_stream zs {};
    if (inflateInit2(&zs, -15) != Z_OK)
        return std::nullopt;
    if (!history.empty() && inflateSetDictionary(&zs, history.data(), static_cast<uInt>(history.size())) != Z_OK) {
        inflateEnd(&zs);
        return std::nullopt;
    }
    ByteVec out(expanded);
    std::uint8_t spare = 0;
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = expanded ? out.data() : &spare;
    zs.avail_out = static_cast<uInt>(expanded);
    int status = inflate(&zs, Z_FINISH);
    std::size_t written = expanded - zs.avail_out;
    inflateEnd(&zs);
    if (status != Z_STREAM_END || written != expanded) {
        quelvara_base::log::warn(kTarget, "{}: an MSZIP block decodes to {} bytes ({}), not {}", cabinet, written,
            zlib_status_name(status), expanded);
        return std::nullopt;
    }
    return out;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::string errno_text(int err) { return std::system_category().message(err); }

// Writes a whole file through a temporary beside it and a rename.
std::optional<std::string> replace_file(fs::path const& path, std::span<const std::uint8_t> bytes)
{
    fs::path temp = path;
    temp += fmt::format(".{}.tmp", ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno_text(errno);
    bool ok = write_all(fd, bytes);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return errno_text(err);
    }
    return std::nullopt;
}

std::optional<ByteVec> read_whole(fs::path const& path)
{
    auto bytes = quelvara_base::read_regular_file(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}


} // namespace

struct Cabinet::Runtime {
    std::vector<std::unique_ptr<FolderSlot>> folders;
    std::mutex raw_mutex;
    std::list<std::pair<std::uint64_t, std::shared_ptr<const ByteVec>>> raw; // least recently used first
    std::atomic<std::uint64_t> inflated { 0 };

    // Loads, repairs and opens the index file of a folder.
    void open_index(Cabinet const& cab, std::size_t folder, FolderState& st);
    // Records the blocks not yet written and a checkpoint.
    void record_checkpoint(Cabinet const& cab, FolderState& st, std::size_t block, ByteVec const& history);
};

// ---------------------------------------------------------------------------
// Errors, keys, records

std::string message(CabError const& error)
{
    switch (error.kind) {
    case CabError::Kind::NotCabinet: return "not a Microsoft cabinet";
    case CabError::Kind::Truncated: return "the cabinet is truncated";
    case CabError::Kind::Compression: return fmt::format("cabinet compression {:#x} is not read", error.compression);
    case CabError::Kind::SpansCabinets: return "a file spans several cabinets";
    }
    return "not a Microsoft cabinet";
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash)
{
    for (auto b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void push_record(ByteVec& buffer, std::uint8_t kind, std::span<const std::uint8_t> payload)
{
    buffer.push_back(kind);
    put_u32(buffer, static_cast<std::uint32_t>(payload.size()));
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    std::uint64_t check = fnv1a(std::span(&kind, 1));
    check = fnv1a(payload, check);
    put_u64(buffer, check);
}

std::string key(std::string_view path) { return piece_key(path); }

void set_index_dir(std::optional<fs::path> dir)
{
    std::lock_guard lock(g_index_dir_mutex);
    g_index_dir = std::move(dir);
}

// ---------------------------------------------------------------------------
// Opening

Cabinet::Cabinet(Cabinet&&) noexcept = default;
Cabinet& Cabinet::operator=(Cabinet&&) noexcept = default;
Cabinet::~Cabinet() = default;

std::expected<Cabinet, CabError> Cabinet::open(SharedSource source, std::string_view path)
{
    using Kind = CabError::Kind;
    auto unexpected = [](Kind kind, std::uint16_t type = 0) { return std::unexpected(CabError { kind, type }); };

    auto size = source->size(path);
    if (!size)
        return unexpected(Kind::NotCabinet);
    auto header = source->read_at(path, 0, std::min<std::uint64_t>(*size, kHeaderSize));
    if (!header)
        return unexpected(Kind::Truncated);
    if (header->size() < kHeaderSize || std::memcmp(header->data(), "MSCF", 4) != 0)
        return unexpected(Kind::NotCabinet);
    quelvara_base::Bytes h(*header);
    std::uint32_t cabinet_size = *read_u32le(h, 8);
    std::uint32_t first_file = *read_u32le(h, 16);
    std::uint8_t minor = *read_u8(h, 24);
    std::uint8_t major = *read_u8(h, 25);
    std::uint16_t folder_count = *read_u16le(h, 26);
    std::uint16_t file_count = *read_u16le(h, 28);
    std::uint16_t flags = *read_u16le(h, 30);
    if (*size < cabinet_size)
        return unexpected(Kind::Truncated);
    if (minor != 3 || major != 1)
        return unexpected(Kind::NotCabinet);

    Cabinet cab;
    cab.m_name = std::string(path);
    cab.m_source = source;
    cab.m_size = *size;

    std::uint64_t folders_start = kHeaderSize;
    std::uint64_t folder_entry = 8;
    if (flags & kFlagReserve) {
        auto reserve = source->read_at(path, kHeaderSize, 4);
        if (!reserve || reserve->size() != 4)
            return unexpected(Kind::Truncated);
        std::uint16_t header_reserve = *read_u16le(*reserve, 0);
        folder_entry += (*reserve)[2];
        cab.m_block_reserve = (*reserve)[3];
        folders_start = 40 + std::uint64_t(header_reserve);
    }
    if (flags & (kFlagPrevious | kFlagNext))
        return unexpected(Kind::SpansCabinets);

    std::uint64_t folders_length = folder_entry * folder_count;
    ByteVec folder_bytes;
    if (folders_length > 0) {
        if (!quelvara_base::range_fits(*size, folders_start, folders_length))
            return unexpected(Kind::Truncated);
        auto read = source->read_at(path, folders_start, folders_length);
        if (!read || read->size() != folders_length)
            return unexpected(Kind::Truncated);
        folder_bytes = std::move(*read);
    }
    for (std::size_t i = 0; i < folder_count; ++i) {
        std::size_t at = i * folder_entry;
        Folder folder;
        folder.data_offset = *read_u32le(folder_bytes, at);
        folder.block_count = *read_u16le(folder_bytes, at + 4);
        std::uint16_t type = *read_u16le(folder_bytes, at + 6);
        if ((type & 0xF) > 1)
            return unexpected(Kind::Compression, type);
        folder.compression = static_cast<Compression>(type & 0xF);
        cab.m_folders.push_back(folder);
    }

    // The file table ends where the first folder's data begins.
    std::uint64_t table_end = *size;
    std::optional<std::uint64_t> nearest;
    for (auto const& folder : cab.m_folders) {
        if (folder.data_offset > first_file && (!nearest || folder.data_offset < *nearest))
            nearest = folder.data_offset;
    }
    if (nearest && *nearest < *size)
        table_end = *nearest;
    if (table_end < first_file)
        return unexpected(Kind::Truncated);
    ByteVec table;
    if (table_end > first_file) {
        auto read = source->read_at(path, first_file, table_end - first_file);
        if (!read || read->size() != table_end - first_file)
            return unexpected(Kind::Truncated);
        table = std::move(*read);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < file_count; ++i) {
        if (!quelvara_base::range_fits(table.size(), at, 17))
            return unexpected(Kind::Truncated);
        auto name_start = table.begin() + static_cast<std::ptrdiff_t>(at + 16);
        auto nul = std::find(name_start, table.end(), std::uint8_t(0));
        if (nul == table.end())
            return unexpected(Kind::Truncated);
        quelvara_base::Bytes t(table);
        CabFile file;
        file.size = *read_u32le(t, at);
        file.folder_offset = *read_u32le(t, at + 4);
        file.folder = *read_u16le(t, at + 8);
        file.attributes = *read_u16le(t, at + 14);
        if (file.folder >= folder_count)
            return unexpected(Kind::SpansCabinets);
        std::span<const std::uint8_t> raw_name(&*name_start, static_cast<std::size_t>(nul - name_start));
        if (file.attributes & kAttrUtf8)
            file.name = quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(raw_name.data()), raw_name.size()));
        else
            file.name = reader::latin1(raw_name);
        cab.m_files.push_back(std::move(file));
        at = static_cast<std::size_t>(nul - table.begin()) + 1;
    }

    cab.m_fingerprint = fnv1a(table, fnv1a(folder_bytes));
    {
        std::lock_guard lock(g_index_dir_mutex);
        cab.m_index_dir = g_index_dir;
    }
    cab.m_runtime = std::make_unique<Runtime>();
    for (auto const& folder : cab.m_folders) {
        auto slot = std::make_unique<FolderSlot>();
        slot->state.next_header = folder.data_offset;
        cab.m_runtime->folders.push_back(std::move(slot));
    }
    return cab;
}

void Cabinet::use_index_dir(std::optional<fs::path> dir) { m_index_dir = std::move(dir); }

std::string Cabinet::index_file_name(std::size_t folder) const
{
    std::string base;
    for (char c : m_name) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        base += alnum ? c : '_';
    }
    return fmt::format("{}-{:x}-{:016x}-f{}.idx", base, m_size, m_fingerprint, folder);
}

std::optional<fs::path> Cabinet::index_path(std::size_t folder) const
{
    if (!m_index_dir)
        return std::nullopt;
    return *m_index_dir / index_file_name(folder);
}

// ---------------------------------------------------------------------------
// Raw bytes

std::optional<ByteVec> Cabinet::read_raw(std::uint64_t offset, std::uint64_t length) const
{
    if (!quelvara_base::range_fits(m_size, offset, length))
        return std::nullopt;
    ByteVec out;
    out.reserve(static_cast<std::size_t>(length));
    std::uint64_t pos = offset;
    std::uint64_t end = offset + length;
    while (pos < end) {
        std::uint64_t start = pos / kRawBlockSize * kRawBlockSize;
        std::shared_ptr<const ByteVec> block;
        {
            std::lock_guard lock(m_runtime->raw_mutex);
            auto& raw = m_runtime->raw;
            auto it = std::find_if(raw.begin(), raw.end(), [&](auto const& entry) { return entry.first == start; });
            if (it != raw.end()) {
                raw.splice(raw.end(), raw, it);
                block = raw.back().second;
            } else {
                auto bytes = m_source->read_at(m_name, start, std::min(kRawBlockSize, m_size - start));
                if (!bytes)
                    return std::nullopt;
                block = std::make_shared<const ByteVec>(std::move(*bytes));
                if (raw.size() >= kRawBlocksKept)
                    raw.pop_front();
                raw.emplace_back(start, block);
            }
        }
        std::uint64_t within = pos - start;
        std::uint64_t stop = std::min<std::uint64_t>(block->size(), end - start);
        if (stop <= within)
            return std::nullopt;
        out.insert(out.end(), block->begin() + static_cast<std::ptrdiff_t>(within),
            block->begin() + static_cast<std::ptrdiff_t>(stop));
        pos = start + stop;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Index files

namespace {

ByteVec expected_index_header(Cabinet const& cab, std::size_t folder)
{
    auto const& f = cab.folders()[folder];
    ByteVec out(kIndexMagic, kIndexMagic + 8);
    put_u64(out, cab.size());
    put_u64(out, cab.fingerprint());
    put_u32(out, static_cast<std::uint32_t>(folder));
    put_u64(out, f.data_offset);
    put_u16(out, f.block_count);
    put_u16(out, static_cast<std::uint16_t>(f.compression));
    return out;
}

} // namespace

void Cabinet::Runtime::open_index(Cabinet const& cab, std::size_t folder, FolderState& st)
{
    auto const& f = cab.m_folders[folder];
    fs::path path = *cab.index_path(folder);
    ByteVec expected = expected_index_header(cab, folder);
    ByteVec file = read_whole(path).value_or(ByteVec {});

    bool valid = false;
    std::size_t valid_end = 0;
    if (file.size() >= kIndexHeaderSize && std::equal(expected.begin(), expected.end(), file.begin())) {
        valid = true;
        valid_end = kIndexHeaderSize;
        st.next_header = f.data_offset;
        quelvara_base::Bytes b(file);
        std::size_t pos = kIndexHeaderSize;
        while (file.size() - pos >= 5) {
            std::uint8_t kind = file[pos];
            std::uint64_t n = *read_u32le(b, pos + 1);
            if (!quelvara_base::range_fits(file.size(), pos + 5, n) || file.size() - pos - 5 - n < 8)
                break;
            auto payload = b.subspan(pos + 5, static_cast<std::size_t>(n));
            std::uint64_t check = *read_u64le(b, pos + 5 + static_cast<std::size_t>(n));
            if (check != fnv1a(payload, fnv1a(std::span(&kind, 1))))
                break;
            if (n < 4)
                break;
            std::uint32_t first = *read_u32le(payload, 0);
            if (kind == kRecordCheckpoint) {
                if (first == 0 || first % kCheckpointEvery != 0 || first >= st.known.size() || n > kMaxCheckpointPayload)
                    break;
                st.checkpoints[first] = ByteVec(payload.begin() + 4, payload.end());
            } else if (kind == kRecordBlocks) {
                std::uint64_t count = (n - 4) / 4;
                if ((n - 4) % 4 != 0 || first != st.known.size() || first + count > f.block_count)
                    break;
                for (std::size_t i = 0; i < count; ++i) {
                    KnownBlock k;
                    k.stored = *read_u16le(payload, 4 + 4 * i);
                    k.expanded = *read_u16le(payload, 6 + 4 * i);
                    k.data_pos = st.next_header + 8 + cab.m_block_reserve;
                    k.exp_pos = st.known.empty() ? 0 : st.known.back().exp_end();
                    st.next_header = k.data_pos + k.stored;
                    st.known.push_back(k);
                }
            } else {
                break;
            }
            pos += 5 + static_cast<std::size_t>(n) + 8;
            valid_end = pos;
        }
    }

    std::error_code ec;
    fs::create_directories(*cab.m_index_dir, ec);
    if (ec) {
        quelvara_base::log::warn(kTarget, "{}: {}", path.string(), ec.message());
        return;
    }
    if (!valid || valid_end < file.size()) {
        std::span<const std::uint8_t> content = valid ? std::span<const std::uint8_t>(file.data(), valid_end)
                                                      : std::span<const std::uint8_t>(expected);
        if (auto failure = replace_file(path, content)) {
            quelvara_base::log::warn(kTarget, "{}: {}", path.string(), *failure);
            return;
        }
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        quelvara_base::log::warn(kTarget, "{}: {}", path.string(), errno_text(errno));
        return;
    }
    st.close_index();
    st.index_fd = fd;
    st.recorded = st.known.size();
    quelvara_base::log::debug(kTarget, "{}: folder {}: {} blocks and {} checkpoints from {}", cab.m_name, folder,
        st.known.size(), st.checkpoints.size(), path.string());
}

void Cabinet::Runtime::record_checkpoint(Cabinet const& cab, FolderState& st, std::size_t block, ByteVec const& history)
{
    if (st.index_fd < 0)
        return;
    ByteVec buffer;
    if (st.recorded < st.known.size()) {
        ByteVec payload;
        put_u32(payload, static_cast<std::uint32_t>(st.recorded));
        for (std::size_t i = st.recorded; i < st.known.size(); ++i) {
            put_u16(payload, st.known[i].stored);
            put_u16(payload, st.known[i].expanded);
        }
        push_record(buffer, kRecordBlocks, payload);
    }
    ByteVec payload;
    put_u32(payload, static_cast<std::uint32_t>(block));
    payload.insert(payload.end(), history.begin(), history.end());
    push_record(buffer, kRecordCheckpoint, payload);
    if (!write_all(st.index_fd, buffer)) {
        quelvara_base::log::warn(kTarget, "{}: the checkpoint index: {}", cab.m_name, errno_text(errno));
        st.close_index();
        return;
    }
    st.recorded = st.known.size();
}

// ---------------------------------------------------------------------------
// Folders

std::optional<ByteVec> Cabinet::read_folder(std::size_t folder, std::uint64_t offset, std::uint64_t length) const
{
    if (folder >= m_folders.size())
        return std::nullopt;
    auto& slot = *m_runtime->folders[folder];
    std::lock_guard lock(slot.mutex);
    if (length == 0)
        return ByteVec {};
    if (offset + length < offset)
        return std::nullopt;
    auto& st = slot.state;
    auto const& f = m_folders[folder];
    bool mszip = f.compression == Compression::Mszip;
    std::uint64_t end = offset + length;

    if (!st.index_tried) {
        st.index_tried = true;
        if (m_index_dir && mszip && f.block_count > kCheckpointEvery)
            m_runtime->open_index(*this, folder, st);
    }

    std::size_t target = static_cast<std::size_t>(
        std::partition_point(st.known.begin(), st.known.end(), [&](KnownBlock const& k) { return k.exp_end() <= offset; })
        - st.known.begin());

    // Start at the nearest checkpoint, or carry on from the last decoded block.
    std::size_t b = target;
    ByteVec history;
    if (mszip) {
        b = 0;
        for (std::size_t k = target / kCheckpointEvery * kCheckpointEvery; k > 0; k -= kCheckpointEvery) {
            auto it = st.checkpoints.find(k);
            if (it != st.checkpoints.end()) {
                b = k;
                history = it->second;
                break;
            }
        }
        if (st.last) {
            std::size_t l = st.last->number;
            if (l == target) {
                b = l;
                history = st.last->history;
            } else if (l < target && b <= l + 1) {
                b = l + 1;
                history = next_history(st.last->history, *st.last->bytes);
            }
        }
    }

    ByteVec out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, 4 * kRawBlockSize)));
    for (;; ++b) {
        if (b == st.known.size()) {
            if (b >= f.block_count)
                break;
            auto header = read_raw(st.next_header, 8);
            if (!header)
                return std::nullopt;
            KnownBlock k;
            k.stored = *read_u16le(*header, 4);
            k.expanded = *read_u16le(*header, 6);
            k.data_pos = st.next_header + 8 + m_block_reserve;
            k.exp_pos = st.known.empty() ? 0 : st.known.back().exp_end();
            st.next_header = k.data_pos + k.stored;
            st.known.push_back(k);
        }
        KnownBlock const k = st.known[b];
        if (k.exp_pos >= end)
            break;
        if (!mszip && k.exp_end() <= offset)
            continue;
        if (mszip && b > 0 && b % kCheckpointEvery == 0 && !st.checkpoints.contains(b)) {
            st.checkpoints[b] = history;
            m_runtime->record_checkpoint(*this, st, b, history);
        }

        std::shared_ptr<const ByteVec> bytes;
        if (st.last && st.last->number == b) {
            bytes = st.last->bytes;
        } else {
            auto data = read_raw(k.data_pos, k.stored);
            if (!data)
                return std::nullopt;
            if (!mszip) {
                if (data->size() != k.expanded)
                    return std::nullopt;
                bytes = std::make_shared<const ByteVec>(std::move(*data));
            } else {
                if (data->size() < 2 || (*data)[0] != 'C' || (*data)[1] != 'K') {
                    quelvara_base::log::warn(kTarget, "{}: an MSZIP block without its CK", m_name);
                    return std::nullopt;
                }
                auto inflated = inflate_block(m_name, history, std::span(*data).subspan(2), k.expanded);
                if (!inflated)
                    return std::nullopt;
                m_runtime->inflated.fetch_add(1, std::memory_order_relaxed);
                bytes = std::make_shared<const ByteVec>(std::move(*inflated));
            }
        }

        std::uint64_t lo = std::max(offset, k.exp_pos);
        std::uint64_t hi = std::min(end, k.exp_end());
        if (lo < hi)
            out.insert(out.end(), bytes->begin() + static_cast<std::ptrdiff_t>(lo - k.exp_pos),
                bytes->begin() + static_cast<std::ptrdiff_t>(hi - k.exp_pos));

        ByteVec previous = std::move(history);
        if (mszip)
            history = next_history(previous, *bytes);
        st.last = LastBlock { b, std::move(bytes), std::move(previous) };
    }
    if (out.size() != length)
        return std::nullopt;
    return out;
}

std::pair<bool, std::uint64_t> Cabinet::warm_folder(std::size_t folder, std::uint64_t target, std::uint64_t step) const
{
    if (folder >= m_folders.size())
        return { false, 0 };
    if (m_folders[folder].compression == Compression::Stored)
        return { true, target };
    std::uint64_t progress = 0;
    std::uint64_t next_read = 0;
    {
        auto& slot = *m_runtime->folders[folder];
        std::lock_guard lock(slot.mutex);
        auto const& st = slot.state;
        if (st.last && st.last->number < st.known.size())
            progress = st.known[st.last->number].exp_end();
        if (!st.checkpoints.empty()) {
            std::size_t highest = st.checkpoints.rbegin()->first;
            if (highest < st.known.size())
                progress = std::max(progress, st.known[highest].exp_pos);
        }
        next_read = st.known.empty() ? m_folders[folder].data_offset : st.next_header;
    }
    if (progress > target)
        return { true, progress };
    std::uint64_t hint = next_read / kRawBlockSize * kRawBlockSize + kRawBlockSize;
    if (hint < m_size)
        m_source->read_ahead(m_name, hint, std::min(kRawBlockSize, m_size - hint));
    std::uint64_t sum = progress + step < progress ? UINT64_MAX : progress + step;
    std::uint64_t q = std::min(target, sum);
    bool ok = read_folder(folder, q, 1).has_value();
    return { ok, q };
}

FolderProgress Cabinet::progress(std::size_t folder) const
{
    if (folder >= m_folders.size())
        return {};
    auto& slot = *m_runtime->folders[folder];
    std::lock_guard lock(slot.mutex);
    return { slot.state.known.size(), slot.state.checkpoints.size() };
}

std::uint64_t Cabinet::blocks_inflated() const { return m_runtime->inflated.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// CabFiles

CabFiles::CabFiles(std::vector<Cabinet> cabinets)
    : m_cabinets(std::move(cabinets))
{
    for (std::size_t c = 0; c < m_cabinets.size(); ++c) {
        auto const& files = m_cabinets[c].files();
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto pieces = path_pieces(files[i].name);
            // Names inside the set separate folders with '\' only: a name that
            // names the root, climbs out of it with ".." or holds a '/' (which would
            // make an extra folder level) is never served.
            if (pieces.empty() || std::ranges::find(pieces, "..") != pieces.end()
                || files[i].name.find('/') != std::string::npos)
                continue;
            auto file_key = key(files[i].name);
            if (m_files.contains(file_key))
                continue;
            m_files.emplace(file_key, Entry { c, i });
            std::string dir;
            for (std::size_t p = 0; p < pieces.size(); ++p) {
                auto& list = m_dirs[key(dir)];
                if (std::ranges::none_of(list, [&](auto const& n) { return quelvara_base::ascii_iequals(n, pieces[p]); }))
                    list.push_back(pieces[p]);
                if (!dir.empty())
                    dir += '/';
                dir += pieces[p];
            }
        }
    }
}

CabFile const* CabFiles::find(std::string_view path, std::size_t* cabinet) const
{
    auto it = m_files.find(key(path));
    if (it == m_files.end())
        return nullptr;
    if (cabinet)
        *cabinet = it->second.cabinet;
    return &m_cabinets[it->second.cabinet].files()[it->second.file];
}

std::optional<std::uint64_t> CabFiles::size(std::string_view path) const
{
    auto file = find(path);
    if (!file)
        return std::nullopt;
    return file->size;
}

std::optional<ByteVec> CabFiles::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    std::size_t c = 0;
    auto file = find(path, &c);
    if (!file || !quelvara_base::range_fits(file->size, offset, length))
        return std::nullopt;
    return m_cabinets[c].read_folder(file->folder, file->folder_offset + offset, length);
}

bool CabFiles::has_dir(std::string_view path) const
{
    auto k = key(path);
    return !k.empty() && m_dirs.contains(k);
}

std::vector<std::string> CabFiles::list(std::string_view dir) const
{
    auto it = m_dirs.find(key(dir));
    if (it == m_dirs.end())
        return {};
    return it->second;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> CabFiles::warm_progress(std::string_view path, std::uint64_t step) const
{
    std::size_t c = 0;
    auto file = find(path, &c);
    if (!file)
        return std::nullopt;
    if (file->size == 0)
        return std::pair<std::uint64_t, std::uint64_t> { file->folder_offset, file->folder_offset };
    auto [ok, position] = m_cabinets[c].warm_folder(file->folder, file->folder_offset, step);
    if (!ok)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t> { position, file->folder_offset };
}

} // namespace quelvara_data::cab

// Microsoft cabinets: header and table parsing, the raw-block cache, MSZIP
// inflating with history carried between blocks (blocks the compressor could
// only store copied straight from the cabinet), checkpoints and the cabinet
// file source.
#include "quelvara_data/cab.h"
#include "quelvara_data/cab_index.h"
#include "quelvara_data/reader.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace quelvara_data::cab {

namespace fs = std::filesystem;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;
using quelvara_base::read_u8;

namespace {

constexpr std::string_view kCabLog = "quelvara_data::cab";
constexpr std::size_t kHeaderSize = 36;
constexpr std::uint16_t kFlagPrevious = 1;
constexpr std::uint16_t kFlagNext = 2;
constexpr std::uint16_t kFlagReserve = 4;
constexpr std::uint16_t kAttrUtf8 = 0x80;

// One raw inflate stream kept for a folder. Its window carries the last
// 32 KiB of the folder's expanded bytes from one block to the next, as MSZIP
// wants, so that a block takes neither fresh memory nor a copy of its history:
// each block is a deflate stream of its own, started again with the window
// kept.
class Inflater {
public:
    Inflater() = default;
    Inflater(Inflater const&) = delete;
    Inflater& operator=(Inflater const&) = delete;
    ~Inflater()
    {
        if (m_open)
            inflateEnd(&m_zs);
    }

    // Starts again before a block whose history is `history` (none at the
    // folder's first block or after a failure).
    bool restart(std::span<const std::uint8_t> history)
    {
        if (!m_open) {
            if (inflateInit2(&m_zs, -15) != Z_OK)
                return false;
            m_open = true;
        } else if (inflateReset(&m_zs) != Z_OK) {
            return false;
        }
        return history.empty()
            || inflateSetDictionary(&m_zs, history.data(), static_cast<uInt>(history.size())) == Z_OK;
    }

    // Inflates one block's deflate data into all of `out`; the stream must
    // end exactly there. The zlib status and the bytes written.
    std::pair<int, std::size_t> inflate_block(std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
    {
        if (inflateResetKeep(&m_zs) != Z_OK)
            return { Z_STREAM_ERROR, 0 };
        std::uint8_t spare = 0;
        m_zs.next_in = const_cast<Bytef*>(data.data());
        m_zs.avail_in = static_cast<uInt>(data.size());
        m_zs.next_out = out.empty() ? &spare : out.data();
        m_zs.avail_out = static_cast<uInt>(out.size());
        // Not Z_FINISH: that would leave the window behind when it was
        // still empty.
        int status = inflate(&m_zs, Z_NO_FLUSH);
        return { status, out.size() - m_zs.avail_out };
    }

    // The window: the expanded bytes before the next block, at most 32 KiB.
    ByteVec history()
    {
        ByteVec out(kHistorySize);
        uInt length = 0;
        if (inflateGetDictionary(&m_zs, out.data(), &length) != Z_OK)
            length = 0;
        out.resize(length);
        return out;
    }

private:
    z_stream m_zs {};
    bool m_open = false;
};

// A stored deflate block's bytes, which lie in the cabinet as they expand.
struct StoredPiece {
    std::uint64_t raw_pos = 0; // where its bytes lie in the cabinet
    std::uint64_t exp_pos = 0; // where its first byte lies in the folder's expanded bytes
    std::uint32_t length = 0;
};

// Where a folder's decoding stands. Its buffers live as long as the folder
// is open, so that reading block after block takes no fresh memory.
//
// An MSZIP block made of stored deflate blocks alone (what a compressor
// writes for bytes it cannot shrink) is never inflated: its pieces are
// copied from the cabinet straight into the read, and they join the history
// only when a later block is inflated (`pending`), so that such a block's
// bytes are copied once, not into two buffers and the inflater's window.
struct FolderState {
    std::vector<KnownBlock> known;
    std::uint64_t next_header = 0;
    // The last block decoded, whose bytes `last_bytes` keeps for the reads
    // that follow (or `last_pieces` point at, when `last_stored`); for
    // MSZIP, the inflater stands right after it.
    std::optional<std::size_t> last;
    ByteVec last_bytes;
    bool last_stored = false;
    std::vector<StoredPiece> last_pieces;
    Inflater inflater;
    // Stored pieces expanded since the inflater's window last took in the
    // history, in order: the window followed by them is the history. Kept
    // to the last 32 KiB.
    std::deque<StoredPiece> pending;
    std::uint64_t pending_bytes = 0;
    ByteVec raw; // a block's header or stored bytes as read
    std::map<std::size_t, ByteVec> checkpoints;
    IndexFile index;
    bool index_tried = false;
};

// The list a read fills, with room for all of it. A large one is mostly
// memory the system hands out fresh, whose pages would fault in one by one
// as the bytes first reach them, costing more than the copy itself: they are
// put in place a stretch at a time just ahead of the bytes (so that a length
// from damaged tables takes no more memory than the bytes that come), the
// whole 2 MiB stretches within it as huge pages (fewer pages to clear and
// map; only the list's own memory, which the read fills, is asked for them).
// Both are advice that a system without them refuses.
//
// A large list's room is rounded up to a size class (a 32nd of the power of
// two above it, so at most a 16th more, never touched and so taking no
// memory), because a game reading file after file lets each go before the
// next: reads of nearly one size then ask the allocator for the same block
// again, and it hands back the memory the last one left, its pages already
// in place, rather than mapping fresh memory (the allocator maps a block
// larger than any it has let go, and returns it to the system when it is
// freed).
class ReadList {
public:
    explicit ReadList(std::size_t size)
    {
        if (size < kPlaceFrom) {
            m_bytes.reserve(size);
            return;
        }
        std::size_t const granule = std::bit_ceil(size) / 32;
        m_bytes.reserve((size + granule - 1) / granule * granule);
        auto const first = reinterpret_cast<std::uintptr_t>(m_bytes.data());
        auto const huge_begin = (first + kHugePage - 1) / kHugePage * kHugePage;
        auto const huge_end = (first + size) / kHugePage * kHugePage;
#if defined(MADV_HUGEPAGE)
        if (huge_begin < huge_end)
            ::madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#else
        (void)huge_begin, (void)huge_end;
#endif
        m_first = first;
        m_end = first + size;
        m_placed = first / page() * page();
    }

    // The list, with its pages in place for `n` more bytes. A list grown
    // past its room (only damaged tables give such a length) has moved and
    // is left to fault in.
    ByteVec& before(std::uint64_t n)
    {
        auto const first = reinterpret_cast<std::uintptr_t>(m_bytes.data());
        if (m_placed == 0 || first != m_first || m_bytes.size() > m_end - first || n > m_end - first - m_bytes.size())
            return m_bytes;
        auto const need = first + m_bytes.size() + static_cast<std::size_t>(n);
        if (need > m_placed) {
            auto const to = std::min(m_end, need + kPlaceStep);
#if defined(MADV_POPULATE_WRITE)
            auto const from = first_missing(m_placed, to);
            if (from < to)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
            m_placed = (to + page() - 1) / page() * page();
        }
        return m_bytes;
    }

    ByteVec& bytes() { return m_bytes; }

private:
    // The first page from `from` (a page's start) up to `to` that is not in
    // place, `to` when all are: memory the allocator hands back after an
    // earlier read has its pages already, and asking for them again walks
    // them one by one for nothing. Without the system's answer, `from`.
#if defined(MADV_POPULATE_WRITE)
    static std::uintptr_t first_missing(std::uintptr_t from, std::uintptr_t to)
    {
        std::array<unsigned char, 512> in_place;
        std::size_t const pages = (to - from + page() - 1) / page();
        if (pages > in_place.size() || ::mincore(reinterpret_cast<void*>(from), pages * page(), in_place.data()) != 0)
            return from;
        for (std::size_t i = 0; i < pages; ++i)
            if ((in_place[i] & 1) == 0)
                return from + i * page();
        return to;
    }
#endif

    static constexpr std::size_t kPlaceFrom = 256 * 1024;
    static constexpr std::size_t kPlaceStep = 1 << 20;
    static constexpr std::uintptr_t kHugePage = 2 << 20;
    static std::uintptr_t page()
    {
        static std::uintptr_t const size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        return size;
    }

    ByteVec m_bytes;
    std::uintptr_t m_first = 0;  // where the list's room starts
    std::uintptr_t m_end = 0;    // where the bytes asked for end
    std::uintptr_t m_placed = 0; // where the pages not yet put in place start
};

// Reads the layout of an MSZIP block whose deflate stream is stored deflate
// blocks alone into `pieces`; false for any other block, which is inflated
// as usual (and the inflater tells what is wrong with a damaged one).
bool stored_layout(Cabinet const& cab, KnownBlock const& k, ByteVec& scratch, std::vector<StoredPiece>& pieces)
{
    // A stored deflate block: 3 header bits at a byte boundary (the final
    // flag and type 0), the rest of that byte unused, then LEN and its
    // complement NLEN, then LEN bytes, after which the next block starts at
    // a byte boundary again.
    constexpr std::uint64_t kStoredHeader = 5;
    pieces.clear();
    std::uint64_t at = 2; // past "CK"
    std::uint64_t expanded = 0;
    for (bool final = false; !final;) {
        std::uint64_t const first = at == 2 ? 0 : at;
        if (at + kStoredHeader > k.stored || !cab.read_raw_into(k.data_pos + first, at + kStoredHeader - first, scratch))
            return false;
        if (at == 2 && (scratch[0] != 'C' || scratch[1] != 'K'))
            return false;
        auto const h = std::span<const std::uint8_t>(scratch).subspan(static_cast<std::size_t>(at - first));
        if ((h[0] >> 1 & 3) != 0)
            return false;
        final = (h[0] & 1) != 0;
        std::uint32_t const length = h[1] | std::uint32_t(h[2]) << 8;
        std::uint32_t const check = h[3] | std::uint32_t(h[4]) << 8;
        if ((length ^ check) != 0xFFFF || at + kStoredHeader + length > k.stored || expanded + length > k.expanded)
            return false;
        if (length > 0)
            pieces.push_back({ k.data_pos + at + kStoredHeader, k.exp_pos + expanded, length });
        at += kStoredHeader + length;
        expanded += length;
    }
    return expanded == k.expanded;
}

// The history before the next block: the inflater's window followed by the
// stored pieces expanded since, its last 32 KiB; none when the cabinet can
// no longer be read.
std::optional<ByteVec> history_of(Cabinet const& cab, FolderState& st)
{
    ByteVec history;
    if (st.pending_bytes < kHistorySize)
        history = st.inflater.history();
    for (auto const& piece : st.pending) {
        if (!cab.read_raw_into(piece.raw_pos, piece.length, st.raw))
            return std::nullopt;
        history.insert(history.end(), st.raw.begin(), st.raw.end());
    }
    if (history.size() > kHistorySize)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kHistorySize));
    return history;
}

// Starts the inflater again before a block whose history is `history`.
bool restart(FolderState& st, std::span<const std::uint8_t> history)
{
    st.pending.clear();
    st.pending_bytes = 0;
    return st.inflater.restart(history);
}

// Gives the inflater's window the stored pieces expanded since it last
// inflated, before it inflates the next block.
bool settle(Cabinet const& cab, FolderState& st)
{
    if (st.pending.empty())
        return true;
    auto history = history_of(cab, st);
    return history && restart(st, *history);
}

// Adds a stored block's pieces to the history still to be given to the
// inflater, dropping those more than 32 KiB back.
void add_pending(FolderState& st)
{
    for (auto const& piece : st.last_pieces) {
        st.pending.push_back(piece);
        st.pending_bytes += piece.length;
    }
    while (st.pending.size() > 1 && st.pending_bytes - st.pending.front().length >= kHistorySize) {
        st.pending_bytes -= st.pending.front().length;
        st.pending.pop_front();
    }
}

struct FolderSlot {
    std::mutex mutex;
    FolderState state;
};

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

} // namespace

struct Cabinet::Runtime {
    std::vector<std::unique_ptr<FolderSlot>> folders;
    std::mutex raw_mutex;
    std::list<std::pair<std::uint64_t, std::shared_ptr<const ByteVec>>> raw; // least recently used first
    // The window of stored bytes last read past the raw blocks, or the short
    // read the cache last missed: `run_size` bytes from `run_pos` at the
    // start of `run` (kept at its largest size, so that it is not cleared
    // again). Stored bytes read in order are read a window at a time with the
    // block headers between them, which the raw blocks would read a second
    // time; a run read out of order takes only its bytes and the next header.
    ByteVec run;
    std::uint64_t run_pos = 0;
    std::size_t run_size = 0;
    bool run_long = false; // whether the window holds a run or follows one

    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset >= run_pos && offset - run_pos <= run_size && length <= run_size - (offset - run_pos);
    }
    // True when a run from `offset` follows a run read before (past a block
    // header at most).
    bool follows(std::uint64_t offset) const
    {
        return run_long && offset >= run_pos && offset - run_pos <= run_size + kPeekSize;
    }

    // Reads `length` bytes of the cabinet from `offset` into `run`; called
    // with `raw_mutex` held.
    bool read_run(FileSource const& source, std::string const& name, std::uint64_t offset, std::uint64_t length, bool long_run)
    {
        auto const n = static_cast<std::size_t>(length);
        if (run.size() < n)
            run.resize(n);
        run_pos = offset;
        run_size = 0;
        run_long = long_run;
        if (!source.read_into(name, offset, std::span(run).first(n)))
            return false;
        run_size = n;
        return true;
    }
    std::atomic<std::uint64_t> inflated { 0 };
};

// ---------------------------------------------------------------------------
// Errors, keys, fingerprints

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


std::string key(std::string_view path) { return piece_key(path); }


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
    cab.m_index_dir = index_dir();
    cab.m_runtime = std::make_unique<Runtime>();
    for (auto const& folder : cab.m_folders) {
        auto slot = std::make_unique<FolderSlot>();
        slot->state.next_header = folder.data_offset;
        cab.m_runtime->folders.push_back(std::move(slot));
    }
    return cab;
}

// ---------------------------------------------------------------------------
// Raw bytes

std::optional<ByteVec> Cabinet::read_raw(std::uint64_t offset, std::uint64_t length) const
{
    ByteVec out;
    if (!read_raw_into(offset, length, out))
        return std::nullopt;
    return out;
}

bool Cabinet::read_raw_into(std::uint64_t offset, std::uint64_t length, ByteVec& out) const
{
    out.clear();
    if (!quelvara_base::range_fits(m_size, offset, length))
        return false;
    out.reserve(static_cast<std::size_t>(length));
    return append_cached(offset, length, out);
}

bool Cabinet::append_raw(std::uint64_t offset, std::uint64_t length, ByteVec& out) const
{
    if (length < kLongRun)
        return append_cached(offset, length, out);
    if (!quelvara_base::range_fits(m_size, offset, length))
        return false;
    auto& rt = *m_runtime;
    std::lock_guard lock(rt.raw_mutex);
    auto take = [&](std::uint64_t from, std::uint64_t n) {
        auto const at = rt.run.begin() + static_cast<std::ptrdiff_t>(from - rt.run_pos);
        out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(n));
    };
    std::uint64_t pos = offset;
    std::uint64_t const end = offset + length;
    // The part the window holds, then the rest from a window read on.
    if (rt.holds(pos, 0)) {
        std::uint64_t const n = std::min(end, rt.run_pos + rt.run_size) - pos;
        take(pos, n);
        pos += n;
    }
    if (pos == end)
        return true;
    // The bytes past the run are only read ahead: a file cut short since it
    // was opened still gives the run when it holds it.
    std::uint64_t const want = rt.follows(pos) ? std::max(end - pos + kPeekSize, kRunWindow) : end - pos + kPeekSize;
    if (!rt.read_run(*m_source, m_name, pos, std::min(want, m_size - pos), true)
        && !rt.read_run(*m_source, m_name, pos, end - pos, true))
        return false;
    take(pos, end - pos);
    return true;
}

bool Cabinet::append_cached(std::uint64_t offset, std::uint64_t length, ByteVec& out) const
{
    if (!quelvara_base::range_fits(m_size, offset, length))
        return false;
    std::uint64_t pos = offset;
    std::uint64_t end = offset + length;
    auto& rt = *m_runtime;
    while (pos < end) {
        std::uint64_t start = pos / kRawBlockSize * kRawBlockSize;
        std::shared_ptr<const ByteVec> block;
        {
            std::lock_guard lock(rt.raw_mutex);
            auto& raw = rt.raw;
            auto it = std::find_if(raw.begin(), raw.end(), [&](auto const& entry) { return entry.first == start; });
            if (it != raw.end()) {
                raw.splice(raw.end(), raw, it);
                block = raw.back().second;
            } else if (rt.holds(pos, end - pos) || end - pos <= kPeekSize) {
                if (!rt.holds(pos, end - pos)) {
                    bool const follows = rt.follows(pos);
                    if (!rt.read_run(*m_source, m_name, pos, std::min(kPeekSize, m_size - pos), follows)
                        && !rt.read_run(*m_source, m_name, pos, end - pos, follows))
                        return false;
                }
                auto const from = rt.run.begin() + static_cast<std::ptrdiff_t>(pos - rt.run_pos);
                out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(end - pos));
                return true;
            } else {
                auto bytes = m_source->read_at(m_name, start, std::min(kRawBlockSize, m_size - start));
                if (!bytes)
                    return false;
                block = std::make_shared<const ByteVec>(std::move(*bytes));
                if (raw.size() >= kRawBlocksKept)
                    raw.pop_front();
                raw.emplace_back(start, block);
            }
        }
        std::uint64_t within = pos - start;
        std::uint64_t stop = std::min<std::uint64_t>(block->size(), end - start);
        if (stop <= within)
            return false;
        out.insert(out.end(), block->begin() + static_cast<std::ptrdiff_t>(within),
            block->begin() + static_cast<std::ptrdiff_t>(stop));
        pos = start + stop;
    }
    return true;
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
            st.index.open(*this, folder, m_block_reserve, st.known, st.next_header, st.checkpoints);
    }

    std::size_t target = static_cast<std::size_t>(
        std::partition_point(st.known.begin(), st.known.end(), [&](KnownBlock const& k) { return k.exp_end() <= offset; })
        - st.known.begin());

    // Start at the nearest checkpoint, or carry on from the last decoded
    // block: serve it again when the read starts in it, or inflate on from
    // it when no checkpoint lies between it and the read.
    static ByteVec const kNoHistory;
    std::size_t b = target;
    ByteVec const* restart_from = nullptr; // the history to start the inflater again with
    if (mszip) {
        b = 0;
        restart_from = &kNoHistory;
        for (std::size_t k = target / kCheckpointEvery * kCheckpointEvery; k > 0; k -= kCheckpointEvery) {
            auto it = st.checkpoints.find(k);
            if (it != st.checkpoints.end()) {
                b = k;
                restart_from = &it->second;
                break;
            }
        }
        if (st.last) {
            std::size_t l = *st.last;
            if (l == target) {
                b = l;
                restart_from = nullptr;
            } else if (l < target && b <= l + 1) {
                b = l + 1;
                restart_from = nullptr;
            }
        }
    }

    // The whole read is reserved at once (a list grown by doubling would be
    // copied and its fresh memory touched again); a length beyond what any
    // game file needs, which only damaged tables give, grows as it fills.
    constexpr std::uint64_t kReserveLimit = std::uint64_t(64) << 20;
    ReadList list(static_cast<std::size_t>(std::min(length, kReserveLimit)));
    ByteVec& out = list.bytes();
    for (;; ++b) {
        if (b == st.known.size()) {
            if (b >= f.block_count)
                break;
            if (!read_raw_into(st.next_header, 8, st.raw))
                return std::nullopt;
            KnownBlock k;
            k.stored = *read_u16le(st.raw, 4);
            k.expanded = *read_u16le(st.raw, 6);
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
        std::uint64_t const lo = std::max(offset, k.exp_pos);
        std::uint64_t const hi = std::min(end, k.exp_end());

        if (!mszip) {
            // A stored folder's blocks are its bytes: the part read is
            // copied from the cabinet into the read.
            if (k.stored != k.expanded || !quelvara_base::range_fits(m_size, k.data_pos, k.stored))
                return std::nullopt;
            if (lo < hi && !append_raw(k.data_pos + (lo - k.exp_pos), hi - lo, list.before(hi - lo)))
                return std::nullopt;
            continue;
        }

        if (!st.last || *st.last != b) {
            // Whatever happens next, the inflater no longer stands after
            // the last block; a failure leaves it to be started again.
            st.last.reset();
            if (restart_from) {
                if (!restart(st, *restart_from))
                    return std::nullopt;
                restart_from = nullptr;
            }
            if (b > 0 && b % kCheckpointEvery == 0 && !st.checkpoints.contains(b)) {
                auto history = history_of(*this, st);
                if (!history)
                    return std::nullopt;
                st.index.record(m_name, st.known, b, *history);
                st.checkpoints[b] = std::move(*history);
            }
            st.last_stored = stored_layout(*this, k, st.raw, st.last_pieces);
            if (st.last_stored) {
                add_pending(st);
            } else {
                if (!settle(*this, st) || !read_raw_into(k.data_pos, k.stored, st.raw))
                    return std::nullopt;
                if (st.raw.size() < 2 || st.raw[0] != 'C' || st.raw[1] != 'K') {
                    quelvara_base::log::warn(kCabLog, "{}: an MSZIP block without its CK", m_name);
                    return std::nullopt;
                }
                st.last_bytes.resize(k.expanded);
                auto [status, written] = st.inflater.inflate_block(std::span(st.raw).subspan(2), st.last_bytes);
                if (status != Z_STREAM_END || written != k.expanded) {
                    quelvara_base::log::warn(kCabLog, "{}: an MSZIP block decodes to {} bytes ({}), not {}", m_name, written,
                        zlib_status_name(status), k.expanded);
                    return std::nullopt;
                }
                m_runtime->inflated.fetch_add(1, std::memory_order_relaxed);
            }
            st.last = b;
        }

        if (lo >= hi)
            continue;
        if (!st.last_stored) {
            list.before(hi - lo);
            out.insert(out.end(), st.last_bytes.begin() + static_cast<std::ptrdiff_t>(lo - k.exp_pos),
                st.last_bytes.begin() + static_cast<std::ptrdiff_t>(hi - k.exp_pos));
            continue;
        }
        for (auto const& piece : st.last_pieces) {
            std::uint64_t const from = std::max(lo, piece.exp_pos);
            std::uint64_t const to = std::min(hi, piece.exp_pos + piece.length);
            if (from < to && !append_raw(piece.raw_pos + (from - piece.exp_pos), to - from, list.before(to - from)))
                return std::nullopt;
        }
    }
    if (out.size() != length)
        return std::nullopt;
    return std::move(out);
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
        if (st.last && *st.last < st.known.size())
            progress = st.known[*st.last].exp_end();
        if (!st.checkpoints.empty()) {
            std::size_t highest = st.checkpoints.rbegin()->first;
            if (highest < st.known.size())
                progress = std::max(progress, st.known[highest].exp_pos);
        }
        next_read = st.known.empty() ? m_folders[folder].data_offset : st.next_header;
    }
    if (progress > target)
        return { true, progress };
    std::uint64_t hint = next_read / kReadAheadSize * kReadAheadSize + kReadAheadSize;
    if (hint < m_size)
        m_source->read_ahead(m_name, hint, std::min(kReadAheadSize, m_size - hint));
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

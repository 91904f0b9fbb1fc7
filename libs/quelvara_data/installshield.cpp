// InstallShield cabinet sets: header parsing, volumes, stored streams across
// volumes, per-file chunk decoding states and the installed-files source.
#include "quelvara_data/installshield.h"
#include "quelvara_data/reader.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace quelvara_data::installshield {

using quelvara_base::Bytes;
using quelvara_base::range_fits;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;
using quelvara_base::read_u64le;
using quelvara_base::read_u8;

namespace {

// Opens an InstallShield cabinet set and serves its files by path. open_header() reads names, file
// records and groups from the header, and IsFiles builds its path maps from installed_files(). A
// read goes from path to index, through resolve() to the entry holding the data, through
// pieces_of() to its stretches of the volumes, and then to read_stored() or, for compressed files,
// read_compressed(). Volume headers, blocks and decoding states met on the way stay in Caches,
// which the const methods share. Locks nest in one order: states_mutex, then a state's own mutex;
// a state's mutex may be held while the volume or block mutex is taken.
constexpr std::uint32_t kMaxVolume = 65535;
// Bounds the walk in resolve(); a longer chain ends at the entry reached.
constexpr std::size_t kMaxLinkSteps = 4096;
// Counted per slot. A group chain that loops stops here, and the groups taken so far are kept.
constexpr std::size_t kMaxChainEntries = 1024;
// Dropping many states at once spares state() a scan and sort for every new file when the cache is
// full.
constexpr std::size_t kEvictedStates = 128;
// Lengths can be as large as the header claims, so outputs reserve at most this much ahead and
// grow as bytes really arrive.
constexpr std::uint64_t kReserveLimit = 4 * kBlockSize;


// An unsigned sum that wraps is smaller than its operands: UINT64_MAX - 1 plus 5 wraps to 3, so
// the result is UINT64_MAX.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// The bytes a file takes up in the volumes. Uncompressed files are stored at their expanded size,
// and their compressed_size is not consulted.
std::uint64_t stored_size(IsFile const& file)
{
    return (file.flags & kFileCompressed) ? file.compressed_size : file.expanded_size;
}

} // namespace

// The decoding state of one compressed file.
struct InstallShield::FileState {
    struct Chunk {
        std::uint64_t stored_pos;   // where its length field lies in the stored stream
        std::uint64_t expanded_pos; // where its output begins in the file
    };
    // Guards the members below. read_compressed() holds it for its whole run, so reads of one file
    // take turns while other files can be decoded.
    std::mutex mutex;
    // In file order and without gaps: an index of the part of the file decoded so far, which lets
    // later reads go back to a chunk without decoding the ones before it.
    std::vector<Chunk> chunks;
    // Output size of the listed chunks together, and so the position in the file where the next
    // one begins.
    std::uint64_t decoded_total = 0;
    // Position in the stored stream of the length field of the first chunk not yet listed.
    std::uint64_t next_chunk = 0;
    RecentChunks recent;
    // A stamp from Caches::uses, which counts calls and is not a clock; the lowest stamps are
    // evicted first.
    std::uint64_t last_use = 0;
};

struct InstallShield::Caches {
    struct Block {
        std::uint64_t number;
        std::uint32_t volume;
        SharedBytes bytes;
    };
    std::mutex volumes_mutex;
    // An empty optional means the volume was tried and refused, so this set does not look for it
    // again.
    std::map<std::uint32_t, std::optional<Volume>> volumes;
    std::mutex blocks_mutex;
    std::deque<Block> blocks;
    mutable std::mutex states_mutex;
    // Shared pointers, because a state can be evicted while a reader still works with it.
    std::unordered_map<std::uint32_t, std::shared_ptr<FileState>> states;
    std::atomic<std::uint64_t> uses { 0 };
};

// ---------------------------------------------------------------------------
// Small helpers of the interface

std::string message(IsError const& error)
{
    switch (error.kind) {
    case IsError::Kind::NotInstallShield: return "not an InstallShield cabinet";
    case IsError::Kind::Truncated: return "the InstallShield header is truncated";
    case IsError::Kind::Version: return fmt::format("InstallShield cabinets of version {} are not read", error.version);
    }
    return "not an InstallShield cabinet";
}

// Drops the chunk that was added first, not the one used least recently: reading a kept chunk does
// not move it.
void keep(RecentChunks& recent, std::uint64_t chunk, SharedBytes bytes)
{
    recent.emplace_back(chunk, std::move(bytes));
    while (recent.size() > kRecentChunks)
        recent.pop_front();
}

// Reads a zero-terminated name within the first `length` bytes. A start outside them or a missing
// zero byte gives nothing, which open_header() reports as a truncated header; a start on a zero
// byte gives an empty string.
std::optional<std::string> c_string(std::span<const std::uint8_t> bytes, std::size_t length, std::size_t offset)
{
    length = std::min(length, bytes.size());
    if (offset >= length)
        return std::nullopt;
    auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    auto end = bytes.begin() + static_cast<std::ptrdiff_t>(length);
    auto nul = std::find(begin, end, std::uint8_t(0));
    if (nul == end)
        return std::nullopt;
    return reader::latin1(std::span(begin, nul));
}

// Used both to fill the maps of IsFiles and to look into them. The two uses must stay the same, or
// lookups miss.
std::string key(std::string_view path) { return piece_key(path); }

std::optional<std::string> header_name(FileSource const& source)
{
    if (source.size("data1.hdr"))
        return std::string("data1.hdr");
    std::vector<std::string> names;
    for (auto const& name : source.list("")) {
        auto lower = quelvara_base::ascii_lowercase(name);
        if (lower.size() >= 5 && lower.ends_with("1.hdr"))
            names.push_back(name);
    }
    if (names.empty())
        return std::nullopt;
    // The shortest name wins, so "b1.hdr" comes before "a11.hdr". Names of equal length are
    // ordered without regard to ASCII case.
    std::ranges::sort(names, [](std::string const& a, std::string const& b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return quelvara_base::ascii_lowercase(a) < quelvara_base::ascii_lowercase(b);
    });
    return names.front();
}

// ---------------------------------------------------------------------------
// Opening

InstallShield::InstallShield()
    : m_caches(std::make_unique<Caches>())
{
}

InstallShield::~InstallShield() = default;

std::expected<std::shared_ptr<InstallShield>, IsError> InstallShield::open(SharedSource source)
{
    auto name = header_name(*source);
    if (!name)
        return std::unexpected(IsError { IsError::Kind::NotInstallShield });
    return open_header(std::move(source), *name);
}

// Reads the header alone; volumes are looked up on first use, so a set with missing volumes still
// opens. The counts and offsets come from the file and are tested before use, and a failure part
// way drops the half-filled set.
std::expected<std::shared_ptr<InstallShield>, IsError> InstallShield::open_header(SharedSource source, std::string_view header)
{
    using Kind = IsError::Kind;
    auto fail = [](Kind kind, std::uint32_t version = 0) { return std::unexpected(IsError { kind, version }); };

    auto size = source->size(header);
    if (!size)
        return fail(Kind::NotInstallShield);
    auto common = source->read_at(header, 0, std::min<std::uint64_t>(*size, kCommonHeaderSize));
    if (!common)
        return fail(Kind::Truncated);
    if (common->size() < kCommonHeaderSize || std::memcmp(common->data(), "ISc(", 4) != 0)
        return fail(Kind::NotInstallShield);

    std::uint32_t word = *read_u32le(*common, 4);
    std::uint32_t major = 0;
    // The top byte tells how the version is packed. 0x01006000 gives 6 from bits 12 to 15, and
    // 0x020002BC gives 700 / 100 = 7. An unknown packing gives 0, which the test below refuses.
    switch (word >> 24) {
    case 1: major = (word >> 12) & 0xF; break;
    case 2:
    case 4: major = (word & 0xFFFF) / 100; break;
    default: major = 0; break;
    }
    if (major < 6)
        return fail(Kind::Version, major);

    std::uint32_t descriptor_offset = *read_u32le(*common, 12);
    if (descriptor_offset > *size)
        return fail(Kind::Truncated);
    auto descriptor_read = source->read_at(header, descriptor_offset, *size - descriptor_offset);
    // 48 bytes cover the last of the fields read next, the word at 44.
    if (!descriptor_read || descriptor_read->size() < 48)
        return fail(Kind::Truncated);
    ByteVec const& descriptor = *descriptor_read;
    Bytes d(descriptor);

    std::uint32_t table_offset = *read_u32le(d, 12);
    std::uint32_t directory_count = *read_u32le(d, 28);
    std::uint32_t file_count = *read_u32le(d, 40);
    std::uint32_t records_offset = *read_u32le(d, 44);
    if (table_offset > descriptor.size())
        return fail(Kind::Truncated);
    // Name offsets and the record offset count from the start of the table, not of the descriptor,
    // so their limits are taken against the bytes left after it.
    std::size_t rest = descriptor.size() - table_offset;
    Bytes table = d.subspan(table_offset);
    std::size_t record_room = rest > records_offset ? rest - records_offset : 0;
    // Dividing the room avoids multiplying counts from the file, and it bounds both reserves. With
    // 1000 bytes left, more than 250 directories are refused.
    if (directory_count > rest / 4 || file_count > record_room / kFileRecordSize)
        return fail(Kind::Truncated);

    auto set = std::shared_ptr<InstallShield>(new InstallShield);
    set->m_source = source;
    set->m_major = major;

    std::vector<std::string> directories;
    directories.reserve(directory_count);
    for (std::size_t i = 0; i < directory_count; ++i) {
        auto name_offset = read_u32le(table, 4 * i);
        if (!name_offset)
            return fail(Kind::Truncated);
        auto name = c_string(table, rest, *name_offset);
        if (!name)
            return fail(Kind::Truncated);
        directories.push_back(std::move(*name));
    }

    set->m_files.reserve(file_count);
    for (std::size_t i = 0; i < file_count; ++i) {
        std::size_t at = records_offset + i * kFileRecordSize;
        if (!range_fits(rest, at, kFileRecordSize))
            return fail(Kind::Truncated);
        Bytes r = table.subspan(at, kFileRecordSize);
        IsFile file;
        file.flags = *read_u16le(r, 0);
        file.expanded_size = *read_u64le(r, 2);
        file.compressed_size = *read_u64le(r, 10);
        file.data_offset = *read_u64le(r, 18);
        std::copy_n(r.begin() + 26, 16, file.md5.begin());
        std::uint32_t name_offset = *read_u32le(r, 58);
        std::uint16_t directory = *read_u16le(r, 62);
        file.link_previous = *read_u32le(r, 76);
        file.link_flags = *read_u8(r, 84);
        file.volume = *read_u16le(r, 85);
        file.index = static_cast<std::uint32_t>(i);
        // Offset 0 means no name. The entry still takes its place in m_files, because links,
        // groups and volume headers refer to files by index.
        if (name_offset != 0) {
            auto name = c_string(table, rest, name_offset);
            if (!name)
                return fail(Kind::Truncated);
            file.name = std::move(*name);
        }
        // A directory number out of range leaves the directory empty, which places the file in the
        // root instead of failing the set.
        if (directory < directories.size())
            file.directory = directories[directory];
        set->m_files.push_back(std::move(file));
    }

    // Offsets here count from the start of the descriptor. A slot heads a linked list of 12-byte
    // entries: the word at 4 leads to the group, the word at 8 to the next entry, and 0 ends the
    // list.
    for (std::size_t slot = 0; slot < kGroupSlots; ++slot) {
        auto entry = read_u32le(d, 62 + 4 * slot);
        if (!entry)
            return fail(Kind::Truncated);
        std::uint32_t offset = *entry;
        for (std::size_t taken = 0; offset != 0 && taken < kMaxChainEntries; ++taken) {
            if (!range_fits(descriptor.size(), offset, 12))
                return fail(Kind::Truncated);
            std::uint32_t group_at = *read_u32le(d, offset + 4);
            std::uint32_t next = *read_u32le(d, offset + 8);
            if (descriptor.size() < 4 || group_at > descriptor.size() - 4)
                return fail(Kind::Truncated);
            auto name = c_string(descriptor, descriptor.size(), *read_u32le(d, group_at));
            // The group's last field starts at 26 and is four bytes long, hence 30.
            if (!name || !range_fits(descriptor.size(), group_at, 30))
                return fail(Kind::Truncated);
            set->m_groups.push_back(FileGroup { std::move(*name), *read_u32le(d, group_at + 22), *read_u32le(d, group_at + 26) });
            offset = next;
        }
    }

    // Volume n of "data1.hdr" is "data<n>.cab".
    std::string name(header);
    auto lower = quelvara_base::ascii_lowercase(name);
    auto at = lower.rfind("1.hdr");
    // Cut from the name as spelled, not from the lower-case copy: "DATA1.HDR" gives "DATA", and
    // volume 2 is then "DATA2.cab".
    set->m_prefix = at == std::string::npos ? name : name.substr(0, at);

    // Notes for each volume the lowest and highest index of the files whose data begins there, for
    // fits() to test against: files 3, 5 and 9 give 3 and 9. Linked and empty entries have no data
    // of their own in the volume and would widen the range.
    for (auto const& file : set->m_files) {
        if ((file.flags & kFileInvalid) || (file.link_flags & kLinkPrevious) || file.expanded_size == 0)
            continue;
        auto [it, inserted] = set->m_ranges.try_emplace(file.volume, file.index, file.index);
        if (!inserted) {
            it->second.first = std::min(it->second.first, file.index);
            it->second.second = std::max(it->second.second, file.index);
        }
    }
    return set;
}

std::string InstallShield::volume_name(std::uint32_t n) const { return fmt::format("{}{}.cab", m_prefix, n); }

// ---------------------------------------------------------------------------
// Installed files and volumes

std::vector<std::uint32_t> InstallShield::installed_files() const
{
    std::vector<std::uint32_t> out;
    // With no files, size() - 1 below would wrap to the largest index.
    if (m_files.empty())
        return out;
    std::uint32_t last_index = static_cast<std::uint32_t>(m_files.size() - 1);
    for (auto const& group : m_groups) {
        if (!group.name.empty() && group.name.front() == '<')
            continue;
        // The end of a group is inclusive and may lie past the file list, so it is clamped.
        for (std::uint64_t i = group.first; i <= std::min(group.last, last_index); ++i) {
            auto const& file = m_files[i];
            if (!(file.flags & kFileInvalid) && !file.name.empty())
                out.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // Groups may overlap, and unique() needs sorted input. The ascending order also decides which
    // entry IsFiles keeps when two share a path.
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::uint32_t InstallShield::resolve(std::uint32_t index) const
{
    for (std::size_t steps = 0; index < m_files.size() && steps < kMaxLinkSteps; ++steps) {
        auto const& file = m_files[index];
        // A link has to lead to a lower index, so the walk cannot loop. If 9 links to 6 and 6 to
        // 2, the result is 2. An index outside the list comes back unchanged, which entry_size()
        // and read_file_at() test for.
        if (!(file.link_flags & kLinkPrevious) || file.link_previous >= index)
            break;
        index = file.link_previous;
    }
    return index;
}

std::vector<std::uint32_t> InstallShield::volumes_needed() const
{
    std::vector<std::uint32_t> out;
    for (auto index : installed_files()) {
        auto const& file = m_files[resolve(index)];
        if (file.expanded_size == 0)
            continue;
        std::vector<std::uint32_t> touched;
        // The pieces themselves are not needed. Volume numbers are noted before the lookup, so a
        // missing volume is listed too; the walk stops at it, and the volumes after it stay
        // unknown until it can be read.
        pieces_of(file, &touched);
        for (auto v : touched) {
            if (std::ranges::find(out, v) == out.end())
                out.push_back(v);
        }
    }
    std::ranges::sort(out);
    return out;
}

std::vector<std::string> InstallShield::missing_volumes() const
{
    std::vector<std::string> out;
    for (auto v : volumes_needed()) {
        // A volume that is present but has a short, foreign or unfitting header counts as missing
        // as well.
        if (!volume(v))
            out.push_back(volume_name(v));
    }
    return out;
}

bool InstallShield::fits(std::uint32_t n, VolumeHeader const& header) const
{
    if (header.last_file < header.first_file || header.last_file >= m_files.size())
        return false;
    auto it = m_ranges.find(n);
    // No file begins in such a volume, for example when it just carries the middle of a large
    // file.
    if (it == m_ranges.end())
        return true;
    // The volume may cover more than the files that begin in it, since its first file can continue
    // from the volume before. For files 3 to 9, a header naming 2 to 9 fits and one naming 4 to 9
    // does not.
    return header.first_file <= it->second.first && header.last_file >= it->second.second;
}

std::optional<VolumeHeader> InstallShield::volume_header(std::uint32_t n, std::span<const std::uint8_t> bytes) const
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "ISc(", 4) != 0 || bytes.size() < kVolumeHeaderSize)
        return std::nullopt;
    VolumeHeader h;
    h.data_offset = *read_u64le(bytes, 20);
    h.first_file = *read_u32le(bytes, 28);
    h.last_file = *read_u32le(bytes, 32);
    h.first_offset = *read_u64le(bytes, 36);
    h.first_expanded = *read_u64le(bytes, 44);
    h.first_compressed = *read_u64le(bytes, 52);
    h.last_offset = *read_u64le(bytes, 60);
    h.last_expanded = *read_u64le(bytes, 68);
    h.last_compressed = *read_u64le(bytes, 76);
    // A cabinet of another set can have the same name and signature; its file range can give it
    // away.
    if (!fits(n, h))
        return std::nullopt;
    return h;
}

std::optional<Volume> InstallShield::volume(std::uint32_t n) const
{
    // Held during the reads from the source too, so threads asking for the same volume together
    // load it once.
    std::lock_guard lock(m_caches->volumes_mutex);
    auto it = m_caches->volumes.find(n);
    if (it != m_caches->volumes.end())
        return it->second;
    std::optional<Volume> result;
    auto name = volume_name(n);
    if (auto size = m_source->size(name)) {
        if (auto head = m_source->read_at(name, 0, kVolumeHeaderSize)) {
            if (auto header = volume_header(n, *head))
                result = Volume { name, *size, *header };
        }
    }
    m_caches->volumes.emplace(n, result);
    return result;
}

// ---------------------------------------------------------------------------
// Stored streams

std::optional<std::vector<Piece>> InstallShield::pieces_of(IsFile const& file, std::vector<std::uint32_t>* touched) const
{
    bool compressed = file.flags & kFileCompressed;
    std::uint64_t stored = stored_size(file);
    std::uint32_t v = file.volume;
    if (touched)
        touched->push_back(v);
    auto vol = volume(v);
    if (!vol)
        return std::nullopt;
    std::vector<Piece> pieces;
    std::uint64_t length = stored;
    std::uint64_t last_part = compressed ? vol->header.last_compressed : vol->header.last_expanded;
    // The last file of a volume may continue in the next one, and then only last_part bytes lie
    // here. With 1000 bytes stored and a last part of 300, this piece is 300 and 700 remain; a
    // next volume with a first part of 500 leaves 200 for the one after.
    if (file.index == vol->header.last_file && last_part != 0)
        length = std::min(last_part, stored);
    if (!range_fits(vol->size, file.data_offset, length))
        return std::nullopt;
    pieces.push_back(Piece { file.data_offset, v, length });
    std::uint64_t remaining = stored - length;
    while (remaining > 0) {
        if (v >= kMaxVolume)
            return std::nullopt;
        ++v;
        if (touched)
            touched->push_back(v);
        vol = volume(v);
        // A continuation must be the first file of its volume, otherwise the bytes there belong to
        // another file.
        if (!vol || vol->header.first_file != file.index)
            return std::nullopt;
        std::uint64_t first_part = compressed ? vol->header.first_compressed : vol->header.first_expanded;
        // An empty part would let the walk go on through the volumes without getting closer to its
        // end.
        if (first_part == 0)
            return std::nullopt;
        std::uint64_t take = std::min(first_part, remaining);
        if (!range_fits(vol->size, vol->header.first_offset, take))
            return std::nullopt;
        pieces.push_back(Piece { vol->header.first_offset, v, take });
        remaining -= take;
    }
    return pieces;
}

std::optional<ByteVec> InstallShield::read_volume(std::uint32_t volume_number, std::uint64_t offset, std::uint64_t length) const
{
    auto vol = volume(volume_number);
    if (!vol || !range_fits(vol->size, offset, length))
        return std::nullopt;
    // Long reads bypass the block cache, where they would displace the blocks that small reads,
    // such as chunk length fields, return to.
    if (length > kDirectReadOver)
        return m_source->read_at(vol->name, offset, length);

    ByteVec out;
    out.reserve(static_cast<std::size_t>(length));
    std::uint64_t pos = offset;
    std::uint64_t end = offset + length;
    while (pos < end) {
        std::uint64_t number = pos / kBlockSize;
        SharedBytes block;
        {
            // The lock covers the search but not the read below, so slow reads do not hold up
            // other threads. Two threads may then load the same block and both add it; the search
            // takes the first it finds.
            std::lock_guard lock(m_caches->blocks_mutex);
            for (auto const& b : m_caches->blocks) {
                if (b.number == number && b.volume == volume_number) {
                    block = b.bytes;
                    break;
                }
            }
        }
        if (!block) {
            std::uint64_t start = number * kBlockSize;
            auto bytes = m_source->read_at(vol->name, start, std::min(kBlockSize, vol->size - start));
            if (!bytes)
                return std::nullopt;
            block = std::make_shared<const ByteVec>(std::move(*bytes));
            std::lock_guard lock(m_caches->blocks_mutex);
            m_caches->blocks.push_back(Caches::Block { number, volume_number, block });
            while (m_caches->blocks.size() > kBlocksKept)
                m_caches->blocks.pop_front();
        }
        std::uint64_t within = pos - number * kBlockSize;
        std::uint64_t stop = std::min<std::uint64_t>(block->size(), end - number * kBlockSize);
        // A block shorter than expected has nothing at `pos`; without this test the loop would not
        // advance.
        if (stop <= within)
            return std::nullopt;
        out.insert(out.end(), block->begin() + static_cast<std::ptrdiff_t>(within),
            block->begin() + static_cast<std::ptrdiff_t>(stop));
        pos = number * kBlockSize + stop;
    }
    return out;
}

std::optional<ByteVec> InstallShield::read_stored(std::span<const Piece> pieces, std::uint64_t start, std::uint64_t length) const
{
    std::uint64_t total = 0;
    // Saturating, so that piece lengths from the file cannot wrap to a small total.
    for (auto const& p : pieces)
        total = add_saturating(total, p.length);
    if (!range_fits(total, start, length))
        return std::nullopt;
    ByteVec out;
    out.reserve(static_cast<std::size_t>(std::min(length, kReserveLimit)));
    std::uint64_t wanted = length;
    std::uint64_t piece_start = 0;
    for (auto const& p : pieces) {
        if (wanted == 0)
            break;
        std::uint64_t piece_end = piece_start + p.length;
        // `start` moves along with the bytes taken, so later pieces are read from their beginning.
        // With pieces of 300, 500 and 200, reading 100 bytes from 250 takes 50 from the end of the
        // first and 50 from the start of the second.
        if (piece_end > start) {
            std::uint64_t n = std::min(wanted, piece_end - start);
            std::uint64_t at = p.offset + (start - piece_start);
            if (at < p.offset)
                return std::nullopt;
            auto bytes = read_volume(p.volume, at, n);
            if (!bytes || bytes->size() != n)
                return std::nullopt;
            out.insert(out.end(), bytes->begin(), bytes->end());
            start += n;
            wanted -= n;
        }
        piece_start = piece_end;
    }
    if (out.size() != length)
        return std::nullopt;
    return out;
}

std::optional<ByteVec> InstallShield::decode(std::span<const Piece> pieces, std::uint64_t start, std::uint64_t length,
    std::uint64_t stored_total) const
{
    if (length == 0 || !range_fits(stored_total, start, length))
        return std::nullopt;
    auto data = read_stored(pieces, start, length);
    if (!data)
        return std::nullopt;
    z_stream zs {};
    // Negative window bits select raw deflate data, with no zlib header or checksum.
    if (inflateInit2(&zs, -15) != Z_OK)
        return std::nullopt;
    // A fixed output size bounds what a chunk can expand to: one that needs more does not reach
    // Z_STREAM_END and is refused.
    ByteVec out(kMaxChunkOutput);
    zs.next_in = data->data();
    zs.avail_in = static_cast<uInt>(data->size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&zs, Z_FINISH);
    if (status == Z_BUF_ERROR && zs.avail_in == 0 && zs.avail_out > 0) {
        // Installer tools end some chunks with a sync flush and a final empty
        // block whose last zero byte is missing ("00 00 FF FF 03"); they read
        // them by feeding one more zero byte, and so does this. The chunk's
        // output is still bounded, and the file is checked by its sizes.
        std::uint8_t zero = 0;
        zs.next_in = &zero;
        zs.avail_in = 1;
        status = inflate(&zs, Z_FINISH);
    }
    std::size_t written = out.size() - zs.avail_out;
    // Comes before the status test so that zlib's memory is released on failure too.
    inflateEnd(&zs);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

// ---------------------------------------------------------------------------
// Compressed files

std::shared_ptr<InstallShield::FileState> InstallShield::state(std::uint32_t index) const
{
    std::uint64_t stamp = m_caches->uses.fetch_add(1);
    std::lock_guard lock(m_caches->states_mutex);
    auto& states = m_caches->states;
    // Makes room only when a new state is needed. Reading a stamp takes the state's mutex, so
    // eviction waits for a reader that is decoding. Because of this order of locks, state() must
    // not be called with a state's mutex held.
    if (!states.contains(index) && states.size() >= kMaxStates) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> uses;
        uses.reserve(states.size());
        for (auto const& [i, s] : states) {
            std::lock_guard state_lock(s->mutex);
            uses.emplace_back(s->last_use, i);
        }
        std::ranges::sort(uses);
        // Readers holding an evicted state keep it through their shared pointer; a later read of
        // that file starts its chunk index afresh.
        for (std::size_t k = 0; k < kEvictedStates && k < uses.size(); ++k)
            states.erase(uses[k].second);
    }
    auto& s = states[index];
    if (!s)
        s = std::make_shared<FileState>();
    {
        std::lock_guard state_lock(s->mutex);
        s->last_use = stamp;
    }
    return s;
}

std::size_t InstallShield::state_count() const
{
    std::lock_guard lock(m_caches->states_mutex);
    return m_caches->states.size();
}

// Copies from chunks already indexed and, when the position lies beyond them, decodes the next
// chunk in order until it is covered. With chunks of 100 bytes each, a first read at 150 indexes
// chunks 0 and 1, then copies from byte 50 of chunk 1.
std::optional<ByteVec> InstallShield::read_compressed(IsFile const& file, std::vector<Piece> const& pieces,
    std::uint64_t offset, std::uint64_t length) const
{
    auto st = state(file.index);
    std::lock_guard lock(st->mutex);
    std::uint64_t total = 0;
    for (auto const& p : pieces)
        total = add_saturating(total, p.length);
    std::uint64_t p = offset;
    std::uint64_t end = offset + length;
    ByteVec out;
    out.reserve(static_cast<std::size_t>(std::min(length, kReserveLimit)));
    auto chunk_length = [&](std::uint64_t at) -> std::optional<std::uint16_t> {
        auto bytes = read_stored(pieces, at, 2);
        if (!bytes)
            return std::nullopt;
        return *read_u16le(*bytes, 0);
    };
    while (p < end) {
        if (p < st->decoded_total) {
            auto it = std::upper_bound(st->chunks.begin(), st->chunks.end(), p,
                [](std::uint64_t v, FileState::Chunk const& c) { return v < c.expanded_pos; });
            // The subtraction cannot go below zero: `p` lies under decoded_total, so a chunk
            // exists, and the first one begins at 0.
            std::uint64_t c = static_cast<std::uint64_t>(it - st->chunks.begin()) - 1;
            auto const& chunk = st->chunks[c];
            SharedBytes bytes;
            for (auto const& [number, b] : st->recent) {
                if (number == c)
                    bytes = b;
            }
            if (!bytes) {
                auto l = chunk_length(chunk.stored_pos);
                if (!l)
                    return std::nullopt;
                auto decoded = decode(pieces, chunk.stored_pos + 2, *l, total);
                if (!decoded)
                    return std::nullopt;
                bytes = std::make_shared<const ByteVec>(std::move(*decoded));
                keep(st->recent, c, bytes);
            }
            std::uint64_t s = chunk.expanded_pos;
            std::uint64_t m = std::min<std::uint64_t>(end - s, bytes->size());
            // Fails when the chunk decoded again is shorter than the index says, where the copy
            // would otherwise have a reversed range.
            if (p - s >= m)
                return std::nullopt;
            out.insert(out.end(), bytes->begin() + static_cast<std::ptrdiff_t>(p - s),
                bytes->begin() + static_cast<std::ptrdiff_t>(m));
            p = s + m;
        } else {
            // The first half keeps the subtraction from wrapping; the second asks for a whole
            // length field. Running out of chunks before the position is covered fails the read.
            if (st->next_chunk > total || total - st->next_chunk < 2)
                return std::nullopt;
            auto l = chunk_length(st->next_chunk);
            if (!l)
                return std::nullopt;
            auto decoded = decode(pieces, st->next_chunk + 2, *l, total);
            if (!decoded)
                return std::nullopt;
            // The index changes only after a successful decode, so a failed chunk leaves the state
            // as it was. The chunk starts at the old totals, hence the push before both additions.
            st->chunks.push_back(FileState::Chunk { st->next_chunk, st->decoded_total });
            st->next_chunk += std::uint64_t(*l) + 2;
            st->decoded_total += decoded->size();
            keep(st->recent, st->chunks.size() - 1, std::make_shared<const ByteVec>(std::move(*decoded)));
        }
    }
    return out;
}

std::uint64_t InstallShield::entry_size(std::uint32_t index) const
{
    if (index >= m_files.size())
        return 0;
    std::uint32_t target = resolve(index);
    if (target >= m_files.size())
        return 0;
    // A linked entry of 500 bytes whose target has 300 reports 300, the part that can be read.
    return std::min(m_files[index].expanded_size, m_files[target].expanded_size);
}

std::optional<ByteVec> InstallShield::read_file_at(std::uint32_t index, std::uint64_t offset, std::uint64_t length) const
{
    // A linked entry is read within its own size as well as the size of the
    // file it shares: one size per entry, the one `entry_size` reports.
    if (!range_fits(entry_size(index), offset, length))
        return std::nullopt;
    index = resolve(index);
    if (index >= m_files.size())
        return std::nullopt;
    auto const& file = m_files[index];
    if (file.flags & kFileObfuscated)
        return std::nullopt;
    // An empty read touches no volume, so it succeeds even when the volume is missing.
    if (length == 0)
        return ByteVec {};
    auto pieces = pieces_of(file, nullptr);
    if (!pieces)
        return std::nullopt;
    if (!(file.flags & kFileCompressed))
        return read_stored(*pieces, offset, length);
    return read_compressed(file, *pieces, offset, length);
}

// ---------------------------------------------------------------------------
// IsFiles

IsFiles::IsFiles(std::shared_ptr<const InstallShield> set)
    : m_set(std::move(set))
{
    auto const& files = m_set->files();
    for (auto index : m_set->installed_files()) {
        auto const& file = files[index];
        std::string full = file.directory.empty() ? file.name : file.directory + "\\" + file.name;
        auto pieces = path_pieces(full);
        // Names inside the set separate folders with '\' only: a name that
        // names the root, climbs out of it with ".." or holds a '/' (which would
        // make an extra folder level) is never served.
        if (pieces.empty() || std::ranges::find(pieces, "..") != pieces.end()
            || full.find('/') != std::string::npos)
            continue;
        auto file_key = key(full);
        // The first entry with a path wins, which is the one with the lowest index.
        if (m_files.contains(file_key))
            continue;
        m_files.emplace(file_key, index);
        std::string dir;
        for (auto const& piece : pieces) {
            // Adds each piece to the list of the folder above it. "Data\Maps\a.txt" puts Data in
            // the root's list, Maps in Data's and a.txt in that of Data/Maps. Names differing only
            // in ASCII case are listed once, in the first spelling met.
            auto& list = m_dirs[key(dir)];
            if (std::ranges::none_of(list, [&](auto const& n) { return quelvara_base::ascii_iequals(n, piece); }))
                list.push_back(piece);
            if (!dir.empty())
                dir += '/';
            dir += piece;
        }
    }
}

std::optional<std::uint32_t> IsFiles::file_index(std::string_view path) const
{
    auto it = m_files.find(key(path));
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::uint64_t> IsFiles::size(std::string_view path) const
{
    auto index = file_index(path);
    if (!index)
        return std::nullopt;
    return m_set->entry_size(*index);
}

std::optional<ByteVec> IsFiles::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto index = file_index(path);
    if (!index)
        return std::nullopt;
    return m_set->read_file_at(*index, offset, length);
}

bool IsFiles::has_dir(std::string_view path) const
{
    auto k = key(path);
    // The root has an empty key and answers false here, though list() still serves it.
    return !k.empty() && m_dirs.contains(k);
}

std::vector<std::string> IsFiles::list(std::string_view dir) const
{
    auto it = m_dirs.find(key(dir));
    // Folders get their entry together with their first child, so an empty list means that the
    // folder is unknown or the set serves no files.
    if (it == m_dirs.end())
        return {};
    return it->second;
}

} // namespace quelvara_data::installshield

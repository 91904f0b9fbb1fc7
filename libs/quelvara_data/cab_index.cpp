// The cabinet index cache: naming, reading, repairing and appending the index
// files of decoded cabinet folders.
#include "quelvara_data/cab_index.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace quelvara_data::cab {

namespace fs = std::filesystem;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;
using quelvara_base::read_u64le;

namespace {

constexpr std::string_view kCabIndexLog = "quelvara_data::cab";
// Largest checkpoint payload that is accepted: a 4-byte block number and a full 32,768-byte
// history, 32,772 bytes in all.
constexpr std::size_t kMaxCheckpointPayload = 4 + kHistorySize;
constexpr std::uint8_t kRecordBlocks = 'B';
constexpr std::uint8_t kRecordCheckpoint = 'C';

// Guards g_index_dir. Readers get a copy made under the lock, so a later set_index_dir cannot
// change a path already handed out. Cabinet::index_path uses the cabinet's own m_index_dir
// instead.
std::mutex g_index_dir_mutex;
std::optional<fs::path> g_index_dir;

void put_u16(ByteVec& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first, as read_u32le expects when the file is read back: 0x01020304 is stored as 04 03
// 02 01.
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

// write() may take only part of the bytes, so the loop drops what was taken and goes on. A call
// interrupted by a signal is tried again.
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
    // The process id keeps two processes from writing the same temporary. It lies in the target's
    // own folder because rename() cannot cross file systems.
    temp += fmt::format(".{}.tmp", ::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno_text(errno);
    bool ok = write_all(fd, bytes);
    // Saved at once, since close() and unlink() may overwrite errno before the text is made.
    int err = errno;
    // Some file systems report a failed write only at close(), so the rename waits for its
    // success.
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
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Data);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// The 40 bytes an index file must begin with. They tie it to one cabinet and folder: if the size,
// fingerprint, data offset, block count or compression differs, open() discards the old records.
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

// Setting m_fd to -1 makes a second call harmless and turns record() into a no-op.
void IndexFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void set_index_dir(std::optional<fs::path> dir)
{
    std::lock_guard lock(g_index_dir_mutex);
    g_index_dir = std::move(dir);
}

std::optional<fs::path> index_dir()
{
    std::lock_guard lock(g_index_dir_mutex);
    return g_index_dir;
}

// Record layout: kind (1 byte), payload length (4), payload, check value (8). A payload of 16
// bytes thus takes 29 bytes.
void push_record(ByteVec& buffer, std::uint8_t kind, std::span<const std::uint8_t> payload)
{
    buffer.push_back(kind);
    put_u32(buffer, static_cast<std::uint32_t>(payload.size()));
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    std::uint64_t check = fnv1a(std::span(&kind, 1));
    // Chaining the hash gives the value of hashing kind and payload in one run. The length is not
    // part of it, and open() must repeat the same order.
    check = fnv1a(payload, check);
    put_u64(buffer, check);
}

void Cabinet::use_index_dir(std::optional<fs::path> dir) { m_index_dir = std::move(dir); }

std::string Cabinet::index_file_name(std::size_t folder) const
{
    std::string base;
    for (char c : m_name) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Different names can give the same base ("a.cab" and "a_cab" both become "a_cab"); size
        // and fingerprint in the name still tell such cabinets apart.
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

// Loads the records that hold, cuts off the rest, then opens the file for appending. The cabinet
// must have an index folder, and `known` must come in empty, because block positions are counted
// from the folder's first block.
void IndexFile::open(Cabinet const& cab, std::size_t folder, std::uint8_t block_reserve, std::vector<KnownBlock>& known,
    std::uint64_t& next_header, std::map<std::size_t, ByteVec>& checkpoints)
{
    auto const& f = cab.folders()[folder];
    fs::path path = *cab.index_path(folder);
    ByteVec expected = expected_index_header(cab, folder);
    ByteVec file = read_whole(path).value_or(ByteVec {});

    bool valid = false;
    std::size_t valid_end = 0;
    if (file.size() >= kIndexHeaderSize && std::equal(expected.begin(), expected.end(), file.begin())) {
        valid = true;
        valid_end = kIndexHeaderSize;
        next_header = f.data_offset;
        quelvara_base::Bytes b(file);
        std::size_t pos = kIndexHeaderSize;
        // Each break ends the scan at the first record that does not hold; valid_end then still
        // marks the end of the last good one.
        while (file.size() - pos >= 5) {
            std::uint8_t kind = file[pos];
            std::uint64_t n = *read_u32le(b, pos + 1);
            // The order matters: once range_fits has passed, the subtraction cannot wrap below
            // zero.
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
                // A checkpoint counts only at a nonzero multiple of 64 and for a block already
                // listed: number 64 needs at least 65 known blocks before it.
                if (first == 0 || first % kCheckpointEvery != 0 || first >= known.size() || n > kMaxCheckpointPayload)
                    break;
                checkpoints[first] = ByteVec(payload.begin() + 4, payload.end());
            } else if (kind == kRecordBlocks) {
                std::uint64_t count = (n - 4) / 4;
                // Runs must follow one another without gap or overlap, since each position is
                // derived from the block before.
                if ((n - 4) % 4 != 0 || first != known.size() || first + count > f.block_count)
                    break;
                for (std::size_t i = 0; i < count; ++i) {
                    KnownBlock k;
                    k.stored = *read_u16le(payload, 4 + 4 * i);
                    k.expanded = *read_u16le(payload, 6 + 4 * i);
                    // Only sizes are stored; positions are rebuilt. With a header at 100, no
                    // reserve and 50 stored bytes, the data starts at 108 and the next header at
                    // 158.
                    k.data_pos = next_header + 8 + block_reserve;
                    k.exp_pos = known.empty() ? 0 : known.back().exp_end();
                    next_header = k.data_pos + k.stored;
                    known.push_back(k);
                }
            } else {
                break;
            }
            pos += 5 + static_cast<std::size_t>(n) + 8;
            valid_end = pos;
        }
    }

    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // From here on a failure costs only the appending; blocks and checkpoints already loaded stay
    // in use.
    if (ec) {
        quelvara_base::log::warn(kCabIndexLog, "{}: {}", path.string(), ec.message());
        return;
    }
    // A bad tail has to go before anything is appended, or the next scan would stop at it and
    // never reach the newer records.
    if (!valid || valid_end < file.size()) {
        std::span<const std::uint8_t> content = valid ? std::span<const std::uint8_t>(file.data(), valid_end)
                                                      : std::span<const std::uint8_t>(expected);
        if (auto failure = replace_file(path, content)) {
            quelvara_base::log::warn(kCabIndexLog, "{}: {}", path.string(), *failure);
            return;
        }
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        quelvara_base::log::warn(kCabIndexLog, "{}: {}", path.string(), errno_text(errno));
        return;
    }
    close();
    m_fd = fd;
    // Blocks just loaded are already in the file, so record() starts after them.
    m_recorded = known.size();
    quelvara_base::log::debug(kCabIndexLog, "{}: folder {}: {} blocks and {} checkpoints from {}", cab.name(), folder,
        known.size(), checkpoints.size(), path.string());
}

// Appends the blocks not yet recorded, then the checkpoint. `block` must be below known.size(), as
// open() refuses a checkpoint whose block is not listed before it.
void IndexFile::record(std::string_view cabinet, std::vector<KnownBlock> const& known, std::size_t block, ByteVec const& history)
{
    if (m_fd < 0)
        return;
    ByteVec buffer;
    if (m_recorded < known.size()) {
        ByteVec payload;
        put_u32(payload, static_cast<std::uint32_t>(m_recorded));
        for (std::size_t i = m_recorded; i < known.size(); ++i) {
            put_u16(payload, known[i].stored);
            put_u16(payload, known[i].expanded);
        }
        push_record(buffer, kRecordBlocks, payload);
    }
    ByteVec payload;
    put_u32(payload, static_cast<std::uint32_t>(block));
    payload.insert(payload.end(), history.begin(), history.end());
    push_record(buffer, kRecordCheckpoint, payload);
    // A failed write may leave half a record. Closing stops further appends behind it, and the
    // next open() cuts it off.
    if (!write_all(m_fd, buffer)) {
        quelvara_base::log::warn(kCabIndexLog, "{}: the checkpoint index: {}", cabinet, errno_text(errno));
        close();
        return;
    }
    // Moved on only after a full write, so the count matches what the file holds.
    m_recorded = known.size();
}

} // namespace quelvara_data::cab

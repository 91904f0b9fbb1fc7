// Opening regular files for reading without blocking on special files.
#include "quelvara_base/regular_file.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quelvara_base {

// Opens files read-only, refuses whatever is not a regular file, and reads them whole or by range
// under a byte limit. A path goes through open_regular_file, which hands back a ReadOnlyFile that
// owns the descriptor; the readers then check sizes before they allocate. The limit comes from the
// caller or from a FileKind, which kind_of_name can derive from a file name. Failures of the
// system calls and of the buffers' allocation come back as OpenError values, which message turns
// into text.
std::string_view message(OpenError error)
{
    switch (error) {
    case OpenError::NotFound:
        return "not found";
    case OpenError::PermissionDenied:
        return "permission denied";
    case OpenError::NotRegularFile:
        return "not a regular file";
    case OpenError::Failed:
        return "cannot be opened";
    case OpenError::TooLarge:
        return "too large";
    case OpenError::OutOfRange:
        return "shorter than its contents say";
    }
    // Reached only by a value outside the enumerators above.
    return "cannot be opened";
}

std::string message(OpenError error, std::filesystem::path const& path)
{
    std::string out = utf8_lossy(path.native());
    out += ": ";
    out += message(error);
    return out;
}

// The limit bounds what one read returns. For read_regular_file_at that is the length of the
// range, so the file itself may be larger.
std::uint64_t max_bytes(FileKind kind)
{
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
    switch (kind) {
    case FileKind::Settings:
        return kMiB; // a few kilobytes at most
    case FileKind::Text:
        return 16 * kMiB; // the longest script of any game is below 2 MiB
    case FileKind::Save:
        return 64 * kMiB; // the 3D edition's save.xml with every warp, below 4 MiB
    case FileKind::Program:
        return 64 * kMiB; // the largest program is below 12 MiB
    case FileKind::Data:
        return 256 * kMiB; // the largest sprite bank or world is below 40 MiB
    case FileKind::Media:
    case FileKind::Archive:
        return 1024 * kMiB; // the longest film is below 300 MiB; archives are read in ranges
    }
    return 256 * kMiB;
}

FileKind kind_of_name(std::string_view name)
{
    auto const dot = name.find_last_of('.');
    auto const slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: in "saves.old/world" the dot is at 5
    // and the slash at 9, so the name has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return FileKind::Data;
    auto const extension = ascii_lowercase(name.substr(dot + 1));
    // The array size must match the rows: a larger one would add entries with an empty name, which
    // a file name ending in a dot would match. No row gives FileKind::Save; "xml" counts as Text,
    // so the larger limit for saves has to be asked for by kind.
    static constexpr std::array<std::pair<std::string_view, FileKind>, 27> kKinds { {
        { "ini", FileKind::Settings },
        { "cfg", FileKind::Settings },
        { "txt", FileKind::Text },
        { "con", FileKind::Text },
        { "lua", FileKind::Text },
        { "xml", FileKind::Text },
        { "exe", FileKind::Program },
        { "dll", FileKind::Program },
        { "hnm", FileKind::Media },
        { "bik", FileKind::Media },
        { "ogv", FileKind::Media },
        { "ogg", FileKind::Media },
        { "wav", FileKind::Media },
        { "mp3", FileKind::Media },
        { "ubb", FileKind::Media },
        { "avi", FileKind::Media },
        { "smk", FileKind::Media },
        { "iso", FileKind::Archive },
        { "bin", FileKind::Archive },
        { "img", FileKind::Archive },
        { "nrg", FileKind::Archive },
        { "mdf", FileKind::Archive },
        { "cab", FileKind::Archive },
        { "hdr", FileKind::Archive },
        { "big", FileKind::Archive },
        { "wpa", FileKind::Archive },
        { "z", FileKind::Archive },
    } };
    for (auto const& [known, kind] : kKinds)
        if (extension == known)
            return kind;
    return FileKind::Data;
}

ReadOnlyFile::~ReadOnlyFile()
{
    // A negative descriptor means that the object owns nothing, as after a move or release().
    if (m_fd >= 0)
        ::close(m_fd);
}

// Leaves -1 in the source, so that only one of the two objects closes the descriptor.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

// Passes ownership to the caller, who must close the descriptor; the destructor then does nothing.
int ReadOnlyFile::release() { return std::exchange(m_fd, -1); }

// Opens first and checks the type afterwards on the descriptor, so the check applies to the very
// file that was opened, even if the path is replaced meanwhile.
std::expected<ReadOnlyFile, OpenError> open_regular_file(std::filesystem::path const& path)
{
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return std::unexpected(OpenError::NotFound);
        case EACCES:
        case EPERM:
            return std::unexpected(OpenError::PermissionDenied);
        case EISDIR:
        case ELOOP: // a loop of links
        case ENXIO: // a socket, or a FIFO opened without a writer on some systems
            return std::unexpected(OpenError::NotRegularFile);
        default:
            return std::unexpected(OpenError::Failed);
        }
    }
    // From here on the descriptor has an owner, so each early return below closes it.
    ReadOnlyFile file(fd, 0);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::unexpected(OpenError::Failed);
    // Directories are caught here, since opening one read-only succeeds.
    if (!S_ISREG(st.st_mode))
        return std::unexpected(OpenError::NotRegularFile);
    // The non-blocking flag was only needed for the open, so it is cleared before callers read.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(OpenError::Failed);
    // release() empties the first object, so its destructor leaves the descriptor open for the one
    // returned.
    return ReadOnlyFile(file.release(), static_cast<std::uint64_t>(st.st_size));
}

std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto file = open_regular_file(path);
    if (!file)
        return std::unexpected(file.error());
    // Refuses early by the reported size; the loop below checks again, because the file can grow
    // while it is read.
    if (file->size() > max_bytes)
        return std::unexpected(OpenError::TooLarge);
    std::vector<std::uint8_t> bytes;
    try {
        // The size is only a hint: what is read decides the length.
        constexpr std::uint64_t kMaxHint = std::uint64_t(1) << 30;
        bytes.reserve(static_cast<std::size_t>(std::min(file->size(), kMaxHint)));
        std::uint8_t buffer[65536];
        for (;;) {
            ssize_t n = ::read(file->fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::unexpected(OpenError::Failed);
            if (n == 0)
                break;
            // bytes.size() never exceeds max_bytes, so the subtraction cannot wrap. With a limit
            // of 100000, a first read of 65536 leaves 34464, and a second of 40000 is refused.
            if (std::uint64_t(n) > max_bytes - bytes.size())
                return std::unexpected(OpenError::TooLarge);
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    } catch (std::bad_alloc const&) {
        return std::unexpected(OpenError::TooLarge);
    }
    return bytes;
}

std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file(std::filesystem::path const& path, FileKind kind)
{
    return read_regular_file(path, max_bytes(kind));
}

// Checks the length against the limit and the file's size before it allocates, so a wrong length
// taken from file contents cannot cause a huge allocation.
std::expected<std::vector<std::uint8_t>, OpenError> read_range(
    int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t max_bytes)
{
    if (length > max_bytes)
        return std::unexpected(OpenError::TooLarge);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::unexpected(OpenError::Failed);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(OpenError::NotRegularFile);
    auto const file_size = static_cast<std::uint64_t>(st.st_size);
    // Written as a subtraction because offset + length could overflow. With a size of 100, offset
    // 90 and length 20, 20 > 10 gives OutOfRange; offset 100 with length 0 passes and returns no
    // bytes.
    if (offset > file_size || length > file_size - offset)
        return std::unexpected(OpenError::OutOfRange);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (std::bad_alloc const&) {
        return std::unexpected(OpenError::TooLarge);
    }
    // This can still fail after the size check, for instance when the file is cut short in
    // between.
    if (!read_range_into(fd, offset, bytes))
        return std::unexpected(OpenError::Failed);
    return bytes;
}

// Fills the whole span or returns false, in which case the front of it may already be overwritten.
// pread leaves the descriptor's file position alone, so calls don't disturb each other. An empty
// span succeeds without a read.
bool read_range_into(int fd, std::uint64_t offset, std::span<std::uint8_t> out)
{
    std::uint64_t at = offset;
    while (!out.empty()) {
        ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file came before the span was full, which counts as a failure.
        if (n <= 0)
            return false;
        // pread may return fewer bytes than asked for, so the span and the offset advance
        // together.
        out = out.subspan(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Opens the file for this one range; the descriptor is closed on return, so repeated reads from
// the same file are cheaper through read_range.
std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file_at(
    std::filesystem::path const& path, std::uint64_t offset, std::uint64_t length, FileKind kind)
{
    auto file = open_regular_file(path);
    if (!file)
        return std::unexpected(file.error());
    return read_range(file->fd(), offset, length, max_bytes(kind));
}

} // namespace quelvara_base

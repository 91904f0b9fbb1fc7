// Opening regular files for reading without blocking on special files.
#include "quelvara_base/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quelvara_base {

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
    }
    return "cannot be opened";
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

int ReadOnlyFile::release() { return std::exchange(m_fd, -1); }

std::expected<ReadOnlyFile, OpenError> open_regular_file(std::filesystem::path const& path)
{
    int fd;
    do {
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
        case ENXIO: // a socket, or a FIFO opened without a writer on some systems
            return std::unexpected(OpenError::NotRegularFile);
        default:
            return std::unexpected(OpenError::Failed);
        }
    }
    ReadOnlyFile file(fd, 0);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::unexpected(OpenError::Failed);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(OpenError::NotRegularFile);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(OpenError::Failed);
    return ReadOnlyFile(file.release(), static_cast<std::uint64_t>(st.st_size));
}

std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto file = open_regular_file(path);
    if (!file)
        return std::unexpected(file.error());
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
            if (std::uint64_t(n) > max_bytes - bytes.size())
                return std::unexpected(OpenError::TooLarge);
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    } catch (std::bad_alloc const&) {
        return std::unexpected(OpenError::Failed);
    }
    return bytes;
}

} // namespace quelvara_base

// Opening files that must be regular files, without ever blocking on a FIFO,
// a socket or a device that happens to carry a game file's name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quelvara_base {

enum class OpenError : std::uint8_t {
    NotFound,         // nothing of that name
    PermissionDenied, // the file exists but may not be read
    NotRegularFile,   // a folder, a FIFO, a socket or a device
    Failed,           // any other failure of the system
    TooLarge,         // longer than the reader accepts
};

std::string_view message(OpenError error);

// A file opened read-only, closed when the object goes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) { }
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(ReadOnlyFile const&) = delete;
    ReadOnlyFile& operator=(ReadOnlyFile const&) = delete;

    int fd() const { return m_fd; }
    // The size when the file was opened.
    std::uint64_t size() const { return m_size; }
    // Gives the descriptor to the caller, who closes it.
    int release();

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Opens a regular file for reading. The file is opened without waiting (a
// FIFO with no writer would otherwise block the open for ever) and refused
// unless it is a regular file; blocking reads are restored afterwards.
std::expected<ReadOnlyFile, OpenError> open_regular_file(std::filesystem::path const& path);

// The whole contents of a regular file opened as above; a read error gives
// Failed. The file is read until its end, so one that grew since it was
// opened is read whole; past `max_bytes` the read stops with TooLarge.
std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file(
    std::filesystem::path const& path, std::uint64_t max_bytes = UINT64_MAX);

} // namespace quelvara_base

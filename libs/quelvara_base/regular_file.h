// The one reader of files from the disk: only regular files are opened, and
// never with a blocking wait (a FIFO, a socket or a device that carries a
// game file's name), whole reads and ranged reads are held within the size
// of the kind of file asked for, and every failure is a value.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_base {

enum class OpenError : std::uint8_t {
    NotFound,         // nothing of that name
    PermissionDenied, // the file exists but may not be read
    NotRegularFile,   // a folder, a FIFO, a socket, a device or a loop of links
    Failed,           // any other failure of the system
    TooLarge,         // longer than the reader accepts
    OutOfRange,       // a range that the file does not hold
};

std::string_view message(OpenError error);

// "<file>: <what failed>", naming the file for the player and the log.
std::string message(OpenError error, std::filesystem::path const& path);

// The kinds of files the program reads, each with the largest size read of
// it: the largest real file of that kind with ample room to spare.
enum class FileKind : std::uint8_t {
    Settings, // the program's and the games' settings ("settings.ini", "options.xml", "support.ini")
    Text,     // texts and scripts ("Menu.txt", "defnames.con", "*.lua")
    Save,     // saved games and their pictures
    Program,  // a game's program ("quelvara2.exe", "Quelvara3.exe")
    Data,     // every other game file: pictures, sprite banks, worlds, sounds
    Media,    // films and music, read whole or in ranges
    Archive,  // disc images, cabinets and archives, read in ranges
};

// The largest size read of a file of that kind, in bytes.
std::uint64_t max_bytes(FileKind kind);

// The kind of a game file by the extension of its name (any letter case);
// Data for names the list does not know.
FileKind kind_of_name(std::string_view name);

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
// The same, held within the size of the kind of file.
std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file(std::filesystem::path const& path, FileKind kind);

// Exactly `length` bytes from `offset` of an open descriptor of a regular
// file. The range is checked against the file's present size and against
// `max_bytes` before anything is allocated: OutOfRange when the file does
// not hold it, TooLarge past the cap; a short read gives Failed.
std::expected<std::vector<std::uint8_t>, OpenError> read_range(
    int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t max_bytes);
// Fills all of `out` from `offset` of an open descriptor, straight into the
// caller's memory; false on a read error or when the file ends first.
bool read_range_into(int fd, std::uint64_t offset, std::span<std::uint8_t> out);
// The same over a file opened by path.
std::expected<std::vector<std::uint8_t>, OpenError> read_regular_file_at(
    std::filesystem::path const& path, std::uint64_t offset, std::uint64_t length, FileKind kind);

} // namespace quelvara_base

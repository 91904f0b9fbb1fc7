// Safe whole-file replacement: temporary file, flush, rename, folder flush.
#include "quelvara_base/replace_file.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_base {

namespace fs = std::filesystem;

namespace {

// A temporary file of its own for one write, created beside the entry so
// that the rename stays within one file system: the entry's stem, a part
// no other write uses (process, counter, time) and the extension "tmp".
// Two writers of one entry, in this process or another, never share one.
struct TempFile {
    fs::path path;
    int fd = -1;
};

std::error_code last_error() { return { errno, std::generic_category() }; }

std::expected<TempFile, std::error_code> create_temp_beside(fs::path const& entry)
{
    static std::atomic<std::uint64_t> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        fs::path temp = entry;
        temp.replace_extension(fmt::format("{}-{}-{:x}.tmp", ::getpid(), counter.fetch_add(1), stamp & 0xFFFFFF));
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return TempFile { std::move(temp), fd };
        if (errno != EEXIST)
            return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Writes all bytes to an open file and flushes them to disk, then closes
// it; the error on failure.
std::optional<std::error_code> write_synced(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            auto error = n < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
            ::close(fd);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        auto error = last_error();
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return last_error();
    return std::nullopt;
}

// Flushes a folder's entries to disk, so that a rename inside it survives a
// power cut. Failures are ignored: the entry is written either way.
void sync_folder(fs::path const& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::expected<void, std::error_code> replace_file(fs::path const& path, std::span<const std::uint8_t> bytes)
{
    auto temp = create_temp_beside(path);
    if (!temp)
        return std::unexpected(temp.error());
    // A write that fails removes its temporary file: left behind, it would
    // hold the space of a full disk and make every later save fail too.
    std::error_code ec;
    if (auto error = write_synced(temp->fd, bytes)) {
        fs::remove(temp->path, ec);
        return std::unexpected(*error);
    }
    fs::rename(temp->path, path, ec);
    if (ec) {
        std::error_code remove_ec;
        fs::remove(temp->path, remove_ec);
        return std::unexpected(ec);
    }
    sync_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
    return {};
}


std::expected<void, std::error_code> replace_file(fs::path const& path, std::string_view bytes)
{
    return replace_file(path, std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

std::expected<fs::path, std::error_code> keep_aside(fs::path const& path)
{
    auto const name = path.filename().native();
    for (int n = 1; n < 100; ++n) {
        fs::path aside = path;
        aside.replace_filename(n == 1 ? name + ".damaged" : fmt::format("{}.damaged-{}", name, n));
        // Never over another file: a name taken is passed over.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot rename without replacing (NFS, many
            // FUSE ones) refuses the flag: a name found free is taken by a
            // plain rename, or the damaged file would stay to be written over.
            struct stat st;
            if (::lstat(aside.c_str(), &st) == 0)
                continue;
            if (errno != ENOENT)
                return std::unexpected(last_error());
            if (::rename(path.c_str(), aside.c_str()) == 0)
                return aside;
            return std::unexpected(last_error());
        }
        if (errno != EEXIST)
            return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

} // namespace quelvara_base

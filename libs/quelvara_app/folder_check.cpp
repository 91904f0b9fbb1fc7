// Checking a folder named for a game before its files are looked for, so
// that the player learns what went wrong instead of "not found".
#include "quelvara_app/folder_check.h"

#include <cerrno>
#include <sys/stat.h>

namespace quelvara_app::folder_check {

namespace fs = std::filesystem;

std::string_view message(Error error)
{
    switch (error) {
    case Error::NotFound:
        return "no such folder";
    case Error::NotAFolder:
        return "not a folder";
    case Error::PermissionDenied:
        return "permission denied";
    case Error::OutOfMemory:
        return "out of memory";
    case Error::Unreadable:
        return "cannot be read";
    }
    return "cannot be read";
}

Error from_error_code(std::error_code const& ec)
{
    if (ec.category() != std::generic_category() && ec.category() != std::system_category())
        return Error::Unreadable;
    switch (ec.value()) {
    case ENOENT:
        return Error::NotFound;
    case ENOTDIR:
        return Error::NotAFolder;
    case EACCES:
    case EPERM:
        return Error::PermissionDenied;
    case ENOMEM:
        return Error::OutOfMemory;
    default:
        return Error::Unreadable;
    }
}

std::expected<void, Error> check(fs::path const& folder)
{
    // stat itself, not fs::status: the latter reports a path below a file
    // as missing, where the system says "not a directory".
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return std::unexpected(from_error_code(std::error_code(errno, std::generic_category())));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(Error::NotAFolder);
    // Listing proves that the folder can be read, not only looked at.
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    if (ec)
        return std::unexpected(from_error_code(ec));
    return {};
}

} // namespace quelvara_app::folder_check

// Why a folder named for a game cannot be read: nothing there, a file
// instead of a folder, access refused, no memory, or another system failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quelvara_app::folder_check {

enum class Error : std::uint8_t {
    NotFound,         // nothing at that path
    NotAFolder,       // a file where a folder is expected
    PermissionDenied, // the system refuses to let it be read
    OutOfMemory,      // the system had no memory for the work
    Unreadable,       // another input/output failure
};

std::string_view message(Error error);

// The error a system failure stands for.
Error from_error_code(std::error_code const& ec);

// Checks that the path names a folder whose entries can be listed.
std::expected<void, Error> check(std::filesystem::path const& folder);

} // namespace quelvara_app::folder_check

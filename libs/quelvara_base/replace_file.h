// Replacing a file's whole content safely, for every writer of the
// program's own files (saves, settings, configuration files).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace quelvara_base {

// Replaces a file's whole content safely: the bytes go to a temporary file
// of their own beside it (the file's stem, a part no other write uses,
// extension "tmp": "{stem}.{pid}-{counter}-{hex}.tmp"), flushed to disk,
// then renamed over the file, and the folder is flushed. A failed write
// removes its temporary file and leaves the old content; the error is the
// system's.
std::expected<void, std::error_code> replace_file(std::filesystem::path const& path, std::span<const std::uint8_t> bytes);
std::expected<void, std::error_code> replace_file(std::filesystem::path const& path, std::string_view bytes);

} // namespace quelvara_base

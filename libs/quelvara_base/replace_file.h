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

// Moves a file that cannot be read out of the way, keeping its bytes, so
// that no later write replaces it: it is renamed, in its folder and without
// replacing anything, to "<name>.damaged", or "<name>.damaged-2" to
// "<name>.damaged-99" when taken. Gives the new path.
std::expected<std::filesystem::path, std::error_code> keep_aside(std::filesystem::path const& path);

} // namespace quelvara_base

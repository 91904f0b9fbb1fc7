// Font files installed on the system, found by file name (for example a
// Japanese system font for Japanese subtitles).
#pragma once

#include "quelvara_data/files.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara_data::system_fonts {

// The font folders of the platform for a home folder (none when unknown).
// On macOS "/Library/Fonts", "/Library/Fonts/Microsoft",
// "/System/Library/Fonts" and then "<home>/Library/Fonts"; elsewhere the
// fontconfig folders "/usr/share/fonts" and then "<home>/.local/share/fonts".
std::vector<std::filesystem::path> platform_font_roots(std::optional<std::filesystem::path> const& home);

// The folders searched for fonts under those roots, in order: each root,
// and elsewhere than on macOS each root's sub-folders after it.
std::vector<std::filesystem::path> font_dirs_in(std::span<const std::filesystem::path> roots);

// font_dirs_in over the platform's roots for the home folder HOME names.
std::vector<std::filesystem::path> system_font_dirs();

// The bytes of the first regular file named `file_name` (ASCII case ignored)
// in the folders, each folder searched first by itself and then one level of
// its sub-folders; none when no folder holds one or its read fails.
std::optional<ByteVec> font_in(std::span<const std::filesystem::path> folders, std::string_view file_name);

// `font_in` over `system_font_dirs`.
std::optional<ByteVec> system_font_file(std::string_view file_name);

// How other code is handed the finder.
using FontFinder = std::function<std::optional<ByteVec>(std::string_view)>;

} // namespace quelvara_data::system_fonts

// Searching the system's font folders for a font file by name.
#include "quelvara_data/system_fonts.h"
#include "quelvara_base/folder.h"

#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace quelvara_data::system_fonts {

namespace fs = std::filesystem;

namespace {

// True when the bytes are valid UTF-8.
bool valid_utf8(std::string_view s) { return quelvara_base::utf8_lossy(s) == s; }

// The entries of a folder in listing order; an unreadable folder gives none.
std::vector<fs::path> entries_of(fs::path const& folder) { return quelvara_base::list_folder(folder).value_or(std::vector<fs::path> {}); }

// The first match in listing order wins, which matters when names differ only in case.
std::optional<fs::path> match_in(fs::path const& folder, std::string_view file_name)
{
    for (auto const& entry : entries_of(folder)) {
        auto name = entry.filename().native();
        std::error_code ec;
        // The status test comes last, so the disk is asked only about entries whose name fits. A
        // folder of that name, or an entry whose status can't be read, is passed over and the
        // search goes on.
        if (valid_utf8(name) && quelvara_base::ascii_iequals(name, file_name) && fs::is_regular_file(entry, ec))
            return entry;
    }
    return std::nullopt;
}

std::optional<ByteVec> read_whole(fs::path const& path)
{
    // The reason for a failed read is dropped here; callers see only that there are no bytes.
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Data);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace

std::vector<fs::path> platform_font_roots(std::optional<fs::path> const& home)
{
#if defined(__APPLE__)
    std::vector<fs::path> roots { "/Library/Fonts", "/Library/Fonts/Microsoft", "/System/Library/Fonts" };
    if (home)
        roots.push_back(*home / "Library/Fonts");
#else
    std::vector<fs::path> roots { "/usr/share/fonts" };
    if (home)
        roots.push_back(*home / ".local/share/fonts");
#endif
    return roots;
}

std::vector<fs::path> font_dirs_in(std::span<const fs::path> roots)
{
    std::vector<fs::path> dirs;
    for (auto const& root : roots) {
        // A root is added without checking that it exists, as an unreadable folder simply lists no
        // entries later.
        dirs.push_back(root);
#if !defined(__APPLE__)
        // Fontconfig's folders keep fonts one level deeper than macOS's
        // (/usr/share/fonts/truetype/<family>/), so each top-level folder is
        // searched too, each with its own sub-folders.
        auto subs = entries_of(root);
        // Sorting fixes the order of the sub-folders, which decides the winner when two of them
        // hold a file of the same name.
        std::sort(subs.begin(), subs.end());
        for (auto const& sub : subs) {
            std::error_code ec;
            if (fs::is_directory(sub, ec))
                dirs.push_back(sub);
        }
#endif
    }
    return dirs;
}

std::vector<fs::path> system_font_dirs()
{
    std::optional<fs::path> home;
    // Without HOME the home folder stays unset and only the system's folders are searched.
    if (char const* value = std::getenv("HOME"))
        home = fs::path(value);
    auto roots = platform_font_roots(home);
    return font_dirs_in(roots);
}

std::optional<ByteVec> font_in(std::span<const fs::path> folders, std::string_view file_name)
{
    for (auto const& folder : folders) {
        auto found = match_in(folder, file_name);
        if (!found) {
            for (auto const& entry : entries_of(folder)) {
                std::error_code ec;
                // The assignment inside the condition keeps the match after the loop; a miss
                // leaves found empty. Given "/usr/share/fonts/truetype", this step reaches
                // "truetype/dejavu/X.ttf" but nothing deeper.
                if (fs::is_directory(entry, ec) && (found = match_in(entry, file_name)))
                    break;
            }
        }
        // The first match settles the search: if its read fails the result is none, and later
        // folders are not tried.
        if (found)
            return read_whole(*found);
    }
    return std::nullopt;
}

std::optional<ByteVec> system_font_file(std::string_view file_name)
{
    auto dirs = system_font_dirs();
    return font_in(dirs, file_name);
}

} // namespace quelvara_data::system_fonts

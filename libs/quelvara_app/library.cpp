// The game library's notion of one folder.
#include "quelvara_app/library.h"

#include "quelvara_base/text.h"

#include <string>

namespace quelvara_app::library {

namespace fs = std::filesystem;

namespace {

// The path's text with its trailing separators stripped; a text made only of
// separators keeps its first character.
std::string folder_text(fs::path const& p)
{
    std::string text = quelvara_base::utf8_lossy(p.native());
    auto end = text.find_last_not_of("/\\");
    if (end == std::string::npos)
        return text.substr(0, text.empty() ? 0 : 1);
    return text.substr(0, end + 1);
}

} // namespace

bool same_folder(fs::path const& a, fs::path const& b)
{
    if (folder_text(a) == folder_text(b))
        return true;
    std::error_code ec;
    auto ca = fs::canonical(a, ec);
    if (ec)
        return false;
    auto cb = fs::canonical(b, ec);
    if (ec)
        return false;
    return ca == cb;
}

} // namespace quelvara_app::library

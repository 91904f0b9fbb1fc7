// Listing a real folder the way every reader of the file system here does.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quelvara_base {

// The entries of a folder in the order the system lists them; none when the
// folder cannot be listed. An entry that fails to read ends the listing.
inline std::optional<std::vector<std::filesystem::path>> list_folder(std::filesystem::path const& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<std::filesystem::path> out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        out.push_back(it->path());
    }
    return out;
}

} // namespace quelvara_base

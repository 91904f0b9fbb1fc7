// A folder written by one of the generators of made-up games under tools/
// (g5world, g4world, ...): the generator runs once for the object, into
// "game" of a temporary folder that lives as long as it, and what it printed
// is kept for the failure message.
#pragma once

#include "quelvara_testing.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace generated_folder {

struct Folder {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    bool ok = false;
    std::string output;

    // `script`: the generator below tools/ ("g5world/g5world.py");
    // `options`: its own, after the output folder.
    explicit Folder(std::string_view script, std::string const& options = {})
    {
        auto const path = quelvara_testing::source_dir() / "tools" / script;
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(path.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + (options.empty() ? "" : " " + options) + " 2>&1");
        ok = result.exit_code == 0;
        output = result.out;
    }
};

// Dates the folder and every folder below it an hour back, as an
// installation that has lain on the disk: a file source trusts the listing
// of a folder changed in the last seconds to tell a missing name only after
// reading it again, which a frame benchmark would otherwise time.
inline void settle(std::filesystem::path const& folder)
{
    auto const back = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code error;
    std::filesystem::last_write_time(folder, back, error);
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_directory(error))
            std::filesystem::last_write_time(entry.path(), back, error);
    }
}

} // namespace generated_folder

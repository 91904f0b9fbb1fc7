// The ways a file the program reads may be damaged on disk, for the tables
// of file kinds × damage in the tests of every reader: each makes the damaged
// file at a path whose folder exists.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

namespace quelvara_test_support {

struct FileDamage {
    std::string_view label;
    // What the guarded reader says of it.
    std::string_view reason;
    void (*make)(std::filesystem::path const& path);
};

// A folder, a FIFO with no writer, a link to a device, a link to itself,
// and a sparse file of 2 GiB that starts with "MZ<" (so that it looks like
// the start of a program or of a document).
inline std::span<FileDamage const> file_damages()
{
    static constexpr FileDamage kDamages[] = {
        { "folder", "not a regular file", [](std::filesystem::path const& p) { std::filesystem::create_directories(p / "inside"); } },
        { "fifo", "not a regular file", [](std::filesystem::path const& p) { ::mkfifo(p.c_str(), 0600); } },
        { "device", "not a regular file", [](std::filesystem::path const& p) { std::filesystem::create_symlink("/dev/zero", p); } },
        { "loop", "not a regular file", [](std::filesystem::path const& p) { std::filesystem::create_symlink(p, p); } },
        { "2 GiB", "too large",
            [](std::filesystem::path const& p) {
                {
                    std::ofstream out(p, std::ios::binary | std::ios::trunc);
                    out << "MZ<";
                }
                std::filesystem::resize_file(p, std::uint64_t(2) << 30);
            } },
    };
    return kDamages;
}

} // namespace quelvara_test_support

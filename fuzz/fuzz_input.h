// Helpers shared by the fuzz targets: quiet logs, inputs split into several
// files, and a private temporary file for readers that take a path.
#pragma once

#include "quelvara_base/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quelvara_fuzz {

using Bytes = std::span<const std::uint8_t>;

inline Bytes bytes_of(std::uint8_t const* data, std::size_t size)
{
    return size == 0 ? Bytes() : Bytes(data, size);
}

inline std::string_view text_of(std::uint8_t const* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<char const*>(data), size);
}

// Turns logging off once: readers warn about every damaged input, and
// writing those records would only slow the fuzzer down.
inline void quiet_logs()
{
    static bool const done = [] {
        quelvara_base::log::install_stderr("off");
        return true;
    }();
    (void)done;
}

// The separator of the pieces of a multi-file input.
inline constexpr std::string_view kSplit = "QVFZSPLT";

// The input cut at every separator: piece 0 is the first file, and so on.
inline std::vector<std::vector<std::uint8_t>> split_files(Bytes input)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::string_view text(reinterpret_cast<char const*>(input.data()), input.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(kSplit, start);
        if (at == std::string_view::npos) {
            out.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(start), input.end());
            return out;
        }
        out.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(start), input.begin() + static_cast<std::ptrdiff_t>(at));
        start = at + kSplit.size();
    }
}

// A file of this process's own in the temporary folder, rewritten for each
// input and removed when the process ends.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view name)
    {
        std::error_code ec;
        m_dir = std::filesystem::temp_directory_path(ec) / ("quelvara_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir, ec);
        m_path = m_dir / std::string(name);
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ScratchFile(ScratchFile const&) = delete;
    ScratchFile& operator=(ScratchFile const&) = delete;

    std::filesystem::path const& write(Bytes bytes)
    {
        write_at(m_path, bytes);
        return m_path;
    }
    std::filesystem::path const& dir() const { return m_dir; }

    static void write_at(std::filesystem::path const& path, Bytes bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

} // namespace quelvara_fuzz

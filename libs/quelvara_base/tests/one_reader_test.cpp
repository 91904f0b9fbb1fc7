// Every file of the program is read through the one guarded reader
// (quelvara_base/regular_file.h): no library opens a file for reading with a
// stream, a C file, SDL's file reader or a mapping of its own, which would
// block on a FIFO, follow a link to a device and read a file of any length.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "quelvara_testing.h"

namespace one_reader_test {

namespace {

namespace fs = std::filesystem;

TEST(OneReader, NoOtherFileReadersInTheLibraries)
{
    fs::path const libs = fs::path(QUELVARA_SOURCE_DIR) / "libs";
    ASSERT_TRUE(fs::is_directory(libs));
    std::regex const reader(R"(std::i?fstream\b|\bfopen\s*\([^;]*"r|\bfread\s*\(|\bSDL_RWFromFile\b|\bSDL_LoadFile\b|\bmmap\s*\()");
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(libs)) {
        auto const& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
            continue;
        auto const relative = path.lexically_relative(libs).generic_string();
        // Lua's own io library opens the files a script names, as Lua does.
        // The tests' helpers read their child processes' pipes.
        if (relative.starts_with("brinevm/") || relative.find("/tests/") != std::string::npos
            || relative.find("/testing/") != std::string::npos
            || relative.starts_with("quelvara_base/regular_file."))
            continue;
        auto const text = quelvara_testing::read_text(path);
        bool const maybe = text.find("fstream") != std::string::npos || text.find("fopen") != std::string::npos
            || text.find("fread") != std::string::npos || text.find("SDL_") != std::string::npos || text.find("mmap") != std::string::npos;
        if (maybe && std::regex_search(text, reader))
            found.push_back(relative);
    }
    EXPECT_TRUE(found.empty()) << "read through quelvara_base::read_regular_file instead: " << ::testing::PrintToString(found);
}

} // namespace

} // namespace one_reader_test

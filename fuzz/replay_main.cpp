// The replay driver of the fuzz targets in the normal build: feeds every file
// of the folders (or files) named on the command line through the target's
// entry point once, so seeds and inputs that once failed run in every test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
// Defined only by the targets that build something once per process (a game
// they then copy for each input); libFuzzer calls it before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::filesystem::path> inputs_of(std::filesystem::path const& arg)
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (std::filesystem::is_regular_file(arg, ec)) {
        out.push_back(arg);
        return out;
    }
    if (!std::filesystem::is_directory(arg, ec))
        return out;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(arg, ec)) {
        std::error_code file_ec;
        if (entry.is_regular_file(file_ec) && entry.path().filename().string().front() != '.')
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (auto const& path : inputs_of(argv[i])) {
            std::error_code ec;
            auto size = std::filesystem::file_size(path, ec);
            std::ifstream in(path, std::ios::binary);
            if (ec || !in) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            // Exactly the input's size, so that a read past its end leaves
            // the allocation as it does under the fuzzer.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            std::fprintf(stderr, "%s\n", path.c_str());
            LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
            ++count;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs\n", count);
    return 0;
}

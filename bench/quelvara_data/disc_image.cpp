// Sequential read speed of a file inside a cooked and a raw disc image, beside
// a plain read of the same bytes from the folder they were made from.
#include "quelvara_data/disc_image.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;

constexpr std::uint64_t kFileBytes = 48u << 20;
constexpr std::uint64_t kReadBytes = 256u << 10;

// One cooked image of a 48 MiB file and its raw Mode 1 copy, made once.
struct Images {
    quelvara_testing::TempDir dir;
    bool ok = false;

    Images()
    {
        std::vector<std::uint8_t> bytes(kFileBytes);
        std::mt19937 rng(1);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        quelvara_testing::write_file(dir / "tree" / "data.bin", bytes);
        auto make = fmt::format("genisoimage -quiet -o {} {} && python3 {} {} {}", shell_quote((dir / "cooked.iso").string()),
            shell_quote((dir / "tree").string()), shell_quote((quelvara_testing::source_dir() / "tools/disc_layouts/iso_layouts.py").string()),
            shell_quote((dir / "cooked.iso").string()), shell_quote((dir / "raw").string()));
        ok = quelvara_testing::run(make).exit_code == 0;
    }
};

Images& images()
{
    static Images instance;
    return instance;
}

void read_through(benchmark::State& state, quelvara_data::FileSource const& source)
{
    for (auto _ : state) {
        for (std::uint64_t off = 0; off < kFileBytes; off += kReadBytes) {
            auto bytes = source.read_at("data.bin", off, kReadBytes);
            if (!bytes) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(bytes->data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void open_and_read(benchmark::State& state, fs::path const& image)
{
    if (!images().ok) {
        state.SkipWithError("genisoimage or python3 missing");
        return;
    }
    auto disc = quelvara_data::DiscImage::open(image);
    if (!disc) {
        state.SkipWithError("image does not open");
        return;
    }
    read_through(state, **disc);
}

void BM_CookedIso(benchmark::State& state) { open_and_read(state, images().dir / "cooked.iso"); }
void BM_RawMode1(benchmark::State& state) { open_and_read(state, images().dir / "raw" / "mode1.bin"); }

// The same reads from the plain file: what the image layers cost on top.
void BM_PlainFile(benchmark::State& state)
{
    if (!images().ok) {
        state.SkipWithError("genisoimage or python3 missing");
        return;
    }
    quelvara_data::StdDir folder(images().dir / "tree");
    read_through(state, folder);
}

BENCHMARK(BM_PlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookedIso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMode1)->Unit(benchmark::kMillisecond);

} // namespace

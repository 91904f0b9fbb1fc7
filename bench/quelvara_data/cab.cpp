// Random-read latency from a large MSZIP cabinet whose blocks refer back into
// earlier blocks, against cabextract and cat over the same cabinet.
#include "quelvara_data/cab.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace quelvara_data;
using namespace quelvara_data::cab;
namespace fs = std::filesystem;

constexpr std::size_t kDataSize = 48u << 20; // 1,536 MSZIP blocks

// A cabinet made once per run in a temporary folder.
struct BigCab {
    quelvara_testing::TempDir dir;
    ByteVec data;
    fs::path cab;

    BigCab()
    {
        std::mt19937 rng(42);
        data.reserve(kDataSize);
        while (data.size() < kDataSize) {
            if (data.size() > 40000 && rng() % 2 == 0) {
                std::size_t from = data.size() - (20000 + rng() % 12000);
                std::size_t n = 50 + rng() % 350;
                for (std::size_t i = 0; i < n; ++i)
                    data.push_back(data[from + i]);
            } else {
                std::size_t n = 20 + rng() % 180;
                for (std::size_t i = 0; i < n; ++i)
                    data.push_back(static_cast<std::uint8_t>("abcdefghijklmnop \n"[rng() % 18]));
            }
        }
        data.resize(kDataSize);
        quelvara_testing::write_file(dir / "in/big.bin", data);
        fs::create_directories(dir / "cabs");
        cab = dir / "cabs/DATAS.cab";
        std::string cmd = "python3 ";
        cmd += quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string());
        cmd += ' ';
        cmd += quelvara_testing::shell_quote(cab.string());
        cmd += ' ';
        cmd += quelvara_testing::shell_quote("big.bin=" + (dir / "in/big.bin").string());
        quelvara_testing::run(cmd);
    }
};

BigCab& big()
{
    static BigCab cab;
    return cab;
}

std::shared_ptr<CabFiles> open_files(std::optional<fs::path> index_dir)
{
    auto cab = Cabinet::open(std::make_shared<StdDir>(big().cab.parent_path()), "DATAS.cab");
    if (!cab)
        return nullptr;
    cab->use_index_dir(std::move(index_dir));
    std::vector<Cabinet> list;
    list.push_back(std::move(*cab));
    return std::make_shared<CabFiles>(std::move(list));
}

// 4 KiB reads at random offsets of a folder already walked once, so every
// read starts at most 64 blocks back at a checkpoint.
void BM_CabRandomRead4K(benchmark::State& state)
{
    auto files = open_files(std::nullopt);
    if (!files || !files->read_at("big.bin", kDataSize - 1, 1)) {
        state.SkipWithError("cannot read the cabinet");
        return;
    }
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto got = files->read_at("big.bin", rng() % (kDataSize - 4096), 4096);
        benchmark::DoNotOptimize(got);
    }
    state.counters["blocks/read"] = benchmark::Counter(
        static_cast<double>(files->cabinets()[0].blocks_inflated()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CabRandomRead4K)->Unit(benchmark::kMicrosecond);

// Sequential 64 KiB reads, served by the last decoded block and the next.
void BM_CabSequentialRead64K(benchmark::State& state)
{
    auto files = open_files(std::nullopt);
    std::uint64_t pos = 0;
    for (auto _ : state) {
        if (pos + 65536 > kDataSize)
            pos = 0;
        auto got = files->read_at("big.bin", pos, 65536);
        benchmark::DoNotOptimize(got);
        pos += 65536;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_CabSequentialRead64K)->Unit(benchmark::kMicrosecond);

// The first read of the last byte in a fresh run, with and without an index
// file from an earlier run.
void BM_CabFirstReadOfTheEnd(benchmark::State& state)
{
    bool with_index = state.range(0) != 0;
    quelvara_testing::TempDir index;
    if (with_index) {
        auto warm = open_files(index.path());
        warm->read_at("big.bin", kDataSize - 1, 1);
    }
    for (auto _ : state) {
        auto files = open_files(with_index ? std::optional<fs::path>(index.path()) : std::nullopt);
        auto got = files->read_at("big.bin", kDataSize - 1, 1);
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_CabFirstReadOfTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Whole-cabinet baselines over the same file.
void BM_CabextractWhole(benchmark::State& state)
{
    auto cmd = "cabextract -q -p " + quelvara_testing::shell_quote(big().cab.string()) + " >/dev/null";
    for (auto _ : state)
        quelvara_testing::run(cmd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_CabextractWhole)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CatWhole(benchmark::State& state)
{
    auto cmd = "cat " + quelvara_testing::shell_quote(big().cab.string()) + " >/dev/null";
    for (auto _ : state)
        quelvara_testing::run(cmd);
}
BENCHMARK(BM_CatWhole)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// The frame key's hasher (SipHash-1-3, zero key) over 1 KiB and 1 MiB in one
// write, and over 1 KiB fed as 4-byte typed values as the panels feed it.
// Each run reports bytes per second.
#include "quelvara_base/siphash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using quelvara_base::SipHasher;

void BM_SipHash13OneWrite(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31u);
    for (auto _ : state) {
        auto hasher = SipHasher::frame_key();
        hasher.write(bytes);
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SipHash13OneWrite)->Arg(1024)->Arg(1024 * 1024);

void BM_SipHash13TypedValues(benchmark::State& state)
{
    for (auto _ : state) {
        auto hasher = SipHasher::frame_key();
        for (std::uint32_t i = 0; i < 256; ++i)
            hasher.write_u32(i);
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_SipHash13TypedValues);

} // namespace

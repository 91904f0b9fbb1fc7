// Decode speed of the Vorbis decoder on ten seconds of 44.1 kHz stereo music, as a ratio to oggdec on the same file.
#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_test_support/vorbis_oracle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace quelvara_testing;
using Clock = std::chrono::steady_clock;

struct Material {
    TempDir dir;
    std::vector<std::uint8_t> file;
    double oggdec_seconds = 0; // best of several runs, process start included
    bool ok = false;

    Material()
    {
        auto pcm = vorbis_oracle::make_pcm(2, 44100, 10.0, 42);
        if (!vorbis_oracle::encode(dir, "music.ogg", pcm, 2, 44100, 5))
            return;
        file = read_file(dir / "music.ogg");
        std::string cmd = "oggdec -Q -R -b 16 -o /dev/null " + shell_quote((dir / "music.ogg").string());
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            auto start = Clock::now();
            if (run(cmd).exit_code != 0)
                return;
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        oggdec_seconds = best;
        ok = true;
    }
};

Material& material()
{
    static Material m;
    return m;
}

void BM_VorbisDecodeMusic(benchmark::State& state)
{
    auto& m = material();
    if (!m.ok) {
        state.SkipWithError("oggenc or oggdec is missing");
        return;
    }
    double total = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto sound = quelvara4_data::vorbis::decode(m.file);
        benchmark::DoNotOptimize(sound);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++runs;
    }
    double ours = total / double(runs);
    state.counters["oggdec_ms"] = m.oggdec_seconds * 1000;
    state.counters["ours_ms"] = ours * 1000;
    state.counters["ratio_to_oggdec"] = ours / m.oggdec_seconds;
    state.SetBytesProcessed(std::int64_t(runs * m.file.size()));
}

BENCHMARK(BM_VorbisDecodeMusic)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

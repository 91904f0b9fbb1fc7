// Decode speed of the Vorbis decoder on 44.1 kHz stereo music, as a ratio to
// oggdec on the same file and to libvorbisfile decoding the same bytes in this
// process.
#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_test_support/vorbisfile_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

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

#ifdef QUELVARA_BENCH_VORBISFILE
double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Alternating rounds of ours and libvorbisfile on the same bytes; the median
// of the per-round ratios, so that other work on the machine weighs little.
void BM_VorbisRatioToLibvorbisfile(benchmark::State& state)
{
    auto& m = material();
    auto const& lib = vorbisfile_reference::Library::get();
    if (!m.ok || !lib.ok()) {
        state.SkipWithError("oggenc or libvorbisfile.so.3 is missing");
        return;
    }
    std::vector<std::int16_t> theirs_samples;
    std::vector<double> ratios, ours_ms, theirs_ms;
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            double before = process_cpu_seconds();
            for (int i = 0; i < 3; ++i) {
                auto sound = quelvara4_data::vorbis::decode(m.file);
                benchmark::DoNotOptimize(sound);
            }
            double ours = (process_cpu_seconds() - before) / 3;
            before = process_cpu_seconds();
            for (int i = 0; i < 3; ++i)
                benchmark::DoNotOptimize(vorbisfile_reference::decode(m.file, theirs_samples));
            double theirs = (process_cpu_seconds() - before) / 3;
            ours_ms.push_back(ours * 1e3);
            theirs_ms.push_back(theirs * 1e3);
            ratios.push_back(ours / std::max(theirs, 1e-9));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Both decoders give the same samples to within one step.
    auto sound = quelvara4_data::vorbis::decode(m.file);
    if (!sound || sound->samples.size() != theirs_samples.size()) {
        state.SkipWithError("our output differs in length from libvorbisfile's");
        return;
    }
    int worst = 0;
    for (std::size_t i = 0; i < theirs_samples.size(); ++i)
        worst = std::max(worst, std::abs(int(sound->samples[i]) - int(theirs_samples[i])));
    state.counters["max_sample_difference"] = worst;
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libvorbisfile_ms"] = median(theirs_ms);
    state.counters["ratio_vs_libvorbisfile"] = median(ratios);
}
BENCHMARK(BM_VorbisRatioToLibvorbisfile)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

// Decode speed of the Vorbis decoder: 44.1 kHz stereo music as a ratio to
// oggdec on the same file (both giving 16-bit samples, oggdec's start-up
// taken off), and a set of qualities, channel counts and rates as ratios to
// libvorbisfile decoding the same bytes in this process; the side that runs
// first alternates from round to round.
#include "quelvara4_data/vorbis_stream.h"

#include "peer_timing.h"
#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_test_support/vorbisfile_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <time.h>

namespace {

using namespace quelvara_testing;
using Clock = std::chrono::steady_clock;

// Ten seconds of music, and a twentieth of a second of it whose decode by
// oggdec stands for oggdec's start-up.
struct Material {
    TempDir dir;
    std::vector<std::uint8_t> file;
    bool ok = false;

    Material()
    {
        if (!vorbis_oracle::encode(dir, "music.ogg", vorbis_oracle::make_pcm(2, 44100, 10.0, 42), 2, 44100, 5)
            || !vorbis_oracle::encode(dir, "tiny.ogg", vorbis_oracle::make_pcm(2, 44100, 0.05, 42), 2, 44100, 5))
            return;
        file = read_file(dir / "music.ogg");
        ok = oggdec_seconds("music.ogg") > 0 && oggdec_seconds("tiny.ogg") > 0;
    }

    // oggdec's processor seconds, its start included, writing raw 16-bit
    // samples to /dev/null.
    double oggdec_seconds(char const* name) const
    {
        return peer_timing::child_cpu_seconds({ "oggdec", "-Q", "-R", "-b", "16", "-o", "/dev/null", (dir / name).string() });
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
    state.counters["ours_ms"] = total / double(runs) * 1000;
    state.SetBytesProcessed(std::int64_t(runs * m.file.size()));
}

BENCHMARK(BM_VorbisDecodeMusic)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Alternating rounds of our decode (processor time of this process) and of
// oggdec on the same file less oggdec on the tiny file (processor time of
// the two child processes, run in the round's order); the median of the
// per-round ratios.
void BM_VorbisRatioToOggdec(benchmark::State& state)
{
    auto& m = material();
    if (!m.ok) {
        state.SkipWithError("oggenc or oggdec is missing");
        return;
    }
    std::vector<double> ratios, ours_ms, theirs_ms, startup_ms;
    for (auto _ : state) {
        double ours = 0, whole = 0, startup = 0;
        peer_timing::alternate(
            11,
            [&](int) {
                double const before = peer_timing::process_cpu_seconds();
                auto sound = quelvara4_data::vorbis::decode(m.file);
                benchmark::DoNotOptimize(sound);
                ours = peer_timing::process_cpu_seconds() - before;
            },
            [&](int round) {
                bool const tiny_first = round % 2 != 0;
                if (tiny_first)
                    startup = m.oggdec_seconds("tiny.ogg");
                whole = m.oggdec_seconds("music.ogg");
                if (!tiny_first)
                    startup = m.oggdec_seconds("tiny.ogg");
            },
            [&](int) {
                double const theirs = std::max(whole - startup, 1e-6);
                ratios.push_back(ours / theirs);
                ours_ms.push_back(ours * 1e3);
                theirs_ms.push_back(theirs * 1e3);
                startup_ms.push_back(startup * 1e3);
            });
    }
    state.counters["ours_ms"] = peer_timing::median(ours_ms);
    state.counters["oggdec_ms"] = peer_timing::median(theirs_ms);
    state.counters["oggdec_startup_ms"] = peer_timing::median(startup_ms);
    state.counters["ratio_to_oggdec"] = peer_timing::median(ratios);
}

BENCHMARK(BM_VorbisRatioToOggdec)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef QUELVARA_BENCH_VORBISFILE

// ---------------------------------------------------------------------------
// Qualities, channel counts and rates against libvorbisfile

// One encoding of the benchmark set: the same made-up music at every
// quality, channel count and rate, a few seconds long.
struct Encoding {
    int quality;           // oggenc -q, -1 to 10
    std::size_t channels;  // 1 or 2
    std::uint32_t rate;    // Hz

    auto key() const { return std::tuple(quality, channels, rate); }
};

constexpr int kQualities[] = { -1, 0, 5, 10 };
constexpr std::size_t kChannelCounts[] = { 1, 2 };
constexpr std::uint32_t kRates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000 };
constexpr double kSeconds = 6.0;

struct EncodedFile {
    TempDir dir;
    std::vector<std::uint8_t> bytes;
    bool ok = false;
};

EncodedFile const& encoded(Encoding const& e)
{
    static std::map<std::tuple<int, std::size_t, std::uint32_t>, std::unique_ptr<EncodedFile>> files;
    auto& slot = files[e.key()];
    if (!slot) {
        slot = std::make_unique<EncodedFile>();
        auto pcm = vorbis_oracle::make_pcm(e.channels, e.rate, kSeconds, 42);
        if (vorbis_oracle::encode(slot->dir, "music.ogg", pcm, e.channels, e.rate, e.quality)) {
            slot->bytes = read_file(slot->dir / "music.ogg");
            slot->ok = !slot->bytes.empty();
        }
    }
    return *slot;
}

// Processor time of this process, so that time given to the machine's
// other work does not count.
using peer_timing::median;
using peer_timing::process_cpu_seconds;

// Alternating rounds of ours and libvorbisfile on the same bytes; the median
// of the per-round ratios, so that other work on the machine weighs little.
void vorbis_ratio(benchmark::State& state, Encoding e)
{
    auto const& lib = vorbisfile_reference::Library::get();
    auto const& f = encoded(e);
    if (!f.ok || !lib.ok()) {
        state.SkipWithError("oggenc or libvorbisfile.so.3 is missing");
        return;
    }
    std::vector<std::int16_t> theirs_samples;
    std::vector<double> ratios, ours_ms, theirs_ms;
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        peer_timing::alternate(
            15,
            [&](int) {
                double const before = process_cpu_seconds();
                for (int i = 0; i < 3; ++i) {
                    auto sound = quelvara4_data::vorbis::decode(f.bytes);
                    benchmark::DoNotOptimize(sound);
                }
                ours = (process_cpu_seconds() - before) / 3;
            },
            [&](int) {
                double const before = process_cpu_seconds();
                for (int i = 0; i < 3; ++i)
                    benchmark::DoNotOptimize(vorbisfile_reference::decode(f.bytes, theirs_samples));
                theirs = (process_cpu_seconds() - before) / 3;
            },
            [&](int) {
                ours_ms.push_back(ours * 1e3);
                theirs_ms.push_back(theirs * 1e3);
                ratios.push_back(ours / std::max(theirs, 1e-9));
            });
    }
    // Both decoders give the same samples to within one step.
    auto sound = quelvara4_data::vorbis::decode(f.bytes);
    if (!sound || sound->samples.size() != theirs_samples.size()) {
        state.SkipWithError("our output differs in length from libvorbisfile's");
        return;
    }
    int worst = 0;
    for (std::size_t i = 0; i < theirs_samples.size(); ++i)
        worst = std::max(worst, std::abs(int(sound->samples[i]) - int(theirs_samples[i])));
    state.counters["max_sample_difference"] = worst;
    state.counters["kbit_s"] = double(f.bytes.size()) * 8 / kSeconds / 1000;
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libvorbisfile_ms"] = median(theirs_ms);
    state.counters["ratio_vs_libvorbisfile"] = median(ratios);
}

[[maybe_unused]] bool const registered = [] {
    for (int q : kQualities)
        for (std::size_t c : kChannelCounts)
            for (std::uint32_t r : kRates) {
                std::string name = "BM_VorbisRatioToLibvorbisfile/q" + std::string(q < 0 ? "m" : "") + std::to_string(std::abs(q)) +
                    (c == 1 ? "/mono/" : "/stereo/") + std::to_string(r);
                benchmark::RegisterBenchmark(name.c_str(), vorbis_ratio, Encoding { q, c, r })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
    return true;
}();

#endif

} // namespace

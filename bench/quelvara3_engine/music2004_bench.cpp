// The 2004 music's pump of five playlist slots (44.1 kHz stereo tracks),
// beside libvorbisfile decoding the same frames of the same bytes in this
// process: the first pump after five tracks open (each decodes half a second
// ahead) and a steady pump of a 60 Hz frame (goal: ratio at most 1.0, and a
// steady pump under 1 ms).
#include "quelvara3_engine/tidefall2004/music2004.h"

#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_test_support/vorbisfile_reference.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>

#ifdef QUELVARA_BENCH_VORBISFILE
namespace {

using namespace quelvara3_engine;
using Clock = std::chrono::steady_clock;

struct Tracks {
    quelvara_testing::TempDir dir;
    std::vector<std::vector<std::uint8_t>> files;
    bool ok = false;

    Tracks()
    {
        for (std::uint32_t i = 0; i < music2004::kSlots; ++i) {
            auto pcm = vorbis_oracle::make_pcm(2, 44100, 6.0, 10 + i);
            std::string const name = fmt::format("t{}.ogg", i);
            if (!vorbis_oracle::encode(dir, name, pcm, 2, 44100, 4))
                return;
            files.push_back(quelvara_testing::read_file(dir / name));
        }
        ok = true;
    }
};

Tracks& tracks()
{
    static Tracks t;
    return t;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Opening the five tracks and their first pump, against libvorbisfile
// opening the same five files and decoding as many frames.
void music2004_first_pump(benchmark::State& state)
{
    auto& t = tracks();
    if (!t.ok || !vorbisfile_reference::Library::get().ok()) {
        state.SkipWithError("oggenc or libvorbisfile.so.3 is missing");
        return;
    }
    std::vector<double> ours_ms, theirs_ms, ratios;
    std::vector<std::int16_t> scratch;
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            core::Audio audio;
            music2004::OggSlots slots;
            auto start = Clock::now();
            for (std::size_t i = 0; i < music2004::kSlots; ++i)
                slots.open(audio, i, t.files[i]);
            slots.pump(audio);
            double const ours = seconds_since(start);
            std::uint64_t frames = slots.stream(0)->decoded;
            start = Clock::now();
            for (std::size_t i = 0; i < music2004::kSlots; ++i) {
                vorbisfile_reference::Stream stream(t.files[i]);
                scratch.clear();
                stream.read(scratch, std::size_t(frames) * 2);
            }
            double const theirs = seconds_since(start);
            ours_ms.push_back(ours * 1e3);
            theirs_ms.push_back(theirs * 1e3);
            ratios.push_back(ours / std::max(theirs, 1e-9));
        }
    }
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libvorbisfile_ms"] = median(theirs_ms);
    state.counters["ratio_vs_libvorbisfile"] = median(ratios);
}
BENCHMARK(music2004_first_pump)->Unit(benchmark::kMillisecond)->Iterations(1);

// Steady play: each 60 Hz frame the mixer plays 735 frames of every slot and
// the pump tops the five streams up; libvorbisfile decodes the same number
// of frames from five open streams.
void music2004_steady_pump(benchmark::State& state)
{
    auto& t = tracks();
    if (!t.ok || !vorbisfile_reference::Library::get().ok()) {
        state.SkipWithError("oggenc or libvorbisfile.so.3 is missing");
        return;
    }
    constexpr int kFrames = 240; // four seconds of 60 Hz frames
    std::vector<double> ours_ms, theirs_ms, ratios;
    std::vector<float> out(735 * 2);
    std::vector<std::int16_t> scratch;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            core::Audio audio;
            music2004::OggSlots slots;
            for (std::size_t i = 0; i < music2004::kSlots; ++i)
                slots.open(audio, i, t.files[i]);
            slots.pump(audio);
            std::uint64_t const first = slots.stream(0)->decoded;
            double ours = 0.0;
            for (int f = 0; f < kFrames; ++f) {
                audio.fill(out, 44100, 2);
                auto start = Clock::now();
                slots.pump(audio);
                ours += seconds_since(start);
            }
            std::uint64_t const steady = slots.stream(0)->decoded - first;
            std::vector<std::unique_ptr<vorbisfile_reference::Stream>> streams;
            for (std::size_t i = 0; i < music2004::kSlots; ++i) {
                streams.push_back(std::make_unique<vorbisfile_reference::Stream>(t.files[i]));
                scratch.clear();
                streams.back()->read(scratch, std::size_t(first) * 2);
            }
            auto start = Clock::now();
            for (auto& s : streams) {
                scratch.clear();
                s->read(scratch, std::size_t(steady) * 2);
            }
            double const theirs = seconds_since(start);
            ours_ms.push_back(ours * 1e3 / kFrames);
            theirs_ms.push_back(theirs * 1e3 / kFrames);
            ratios.push_back(ours / std::max(theirs, 1e-9));
        }
    }
    state.counters["ours_ms_per_pump"] = median(ours_ms);
    state.counters["libvorbisfile_ms_per_pump"] = median(theirs_ms);
    state.counters["ratio_vs_libvorbisfile"] = median(ratios);
    state.counters["goal_ratio"] = median(ours_ms) / 1.0;
}
BENCHMARK(music2004_steady_pump)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
#endif

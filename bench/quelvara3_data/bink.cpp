// Decode speed of writer-made Bink films (640×480 and 1024×576, every block
// kind, a DCT audio track): frames per second, and the ratio of our time per
// frame to ffmpeg's (-threads 1 -f null) on the same file in the same run
// (ours / theirs; below 1 means faster). ffmpeg's start-up is taken out by
// timing it on one pass and on kLoops passes over the film.
#include "quelvara3_data/bink/file.h"

#include "quelvara_test_support/bink_writer.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <map>

namespace {

namespace bw = bink_writer;
using namespace quelvara3_data::bink;

constexpr int kFrames = 24;
constexpr int kLoops = 20;

struct Film {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    double ffmpeg_seconds_per_frame = 0;
};

std::vector<std::uint8_t> make(std::uint32_t width, std::uint32_t height, int frames)
{
    bw::TrackSpec track{22050, 0x3000};
    bw::FilmWriter writer(width, height, 'i', false, {track}, bw::Style{width, true});
    bw::Random r{height};
    std::vector<int> const first = {bw::kFill, bw::kRaw, bw::kPattern, bw::kRun, bw::kLarge, bw::kIntra};
    std::vector<int> const later = {bw::kSkip,  bw::kSkip, bw::kMotion, bw::kMotion, bw::kResidue, bw::kIntra,
                                    bw::kInter, bw::kFill, bw::kRun,    bw::kPattern, bw::kLarge};
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, f == 0 ? first : later,
                                              {bw::kRun, bw::kIntra, bw::kFill, bw::kPattern, bw::kRaw});
        plan.audio.push_back(bw::write_audio_packet(bw::random_audio_blocks(track, 1, r), true, 1024));
        plan.audio_blocks.push_back(1);
        writer.add_frame(plan);
    }
    return writer.bytes();
}

// ffmpeg's best wall time of five runs over `loops` passes of the film.
double ffmpeg_seconds(std::vector<std::uint8_t> const& bytes, int loops)
{
    quelvara_testing::TempDir dir;
    auto path = dir / "film.bik";
    quelvara_testing::write_file(path, bytes);
    std::string cmd = fmt::format("ffmpeg -v quiet -nostdin -threads 1 -stream_loop {} -i {} -f null - 2>&1", loops - 1,
                                  quelvara_testing::shell_quote(path.string()));
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (quelvara_testing::run(cmd).exit_code != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

Film const& film(std::uint32_t width, std::uint32_t height)
{
    static std::map<std::uint32_t, Film> films;
    auto [it, inserted] = films.try_emplace(width);
    if (inserted) {
        it->second.bytes = std::make_shared<const std::vector<std::uint8_t>>(make(width, height, kFrames));
        if (quelvara_testing::have_tool("ffmpeg")) {
            double all = ffmpeg_seconds(*it->second.bytes, kLoops);
            double one = ffmpeg_seconds(*it->second.bytes, 1);
            it->second.ffmpeg_seconds_per_frame = std::max(all - one, 0.0) / ((kLoops - 1) * kFrames);
        }
    }
    return it->second;
}

void decode_film(benchmark::State& state)
{
    auto width = std::uint32_t(state.range(0)), height = std::uint32_t(state.range(1));
    Film const& f = film(width, height);
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto reader = BinkVideo::open(f.bytes);
        if (!reader) {
            state.SkipWithError("the film does not open");
            return;
        }
        reader->enable_audio(0);
        while (auto frame = reader->next_frame()) {
            if (!*frame) {
                state.SkipWithError("a frame fails");
                return;
            }
            benchmark::DoNotOptimize((*frame)->y.data());
            ++frames;
        }
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    if (f.ffmpeg_seconds_per_frame > 0) {
        state.counters["ffmpeg_fps"] = 1.0 / f.ffmpeg_seconds_per_frame;
        // The ratio of times per frame is ffmpeg's frame rate over ours.
        state.counters["ratio"] = benchmark::Counter(f.ffmpeg_seconds_per_frame * double(frames),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK(decode_film)->Args({640, 480})->Args({1024, 576})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

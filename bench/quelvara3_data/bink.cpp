// Decode speed of writer-made Bink films (640×480 and 1024×576, every block
// kind, a DCT audio track): frames per second, and the ratio of our
// processor time per frame to ffmpeg's on the same file (ours / theirs;
// below 1 means faster). Both sides do the same work: the planes of every
// frame and the audio track's 16-bit samples, one thread each (ffmpeg with
// -threads 1 and -f null, its pictures left in the decoder's own yuv420p).
// ffmpeg's start-up is taken out by timing it on one pass and on kPasses
// passes over the film in the same round; the side that runs first
// alternates from round to round, and the figures are the rounds' medians.
#include "quelvara3_data/bink/file.h"

#include "peer_timing.h"
#include "quelvara_test_support/bink_writer.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

namespace bw = bink_writer;
namespace qt = quelvara_testing;
using namespace quelvara3_data::bink;

constexpr int kFrames = 24;
// Passes over the film in one timing, ours and ffmpeg's.
constexpr int kPasses = 20;
constexpr int kRounds = 5;

struct Film {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    qt::TempDir dir;
    std::string path;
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

Film const& film(std::uint32_t width, std::uint32_t height)
{
    static std::map<std::uint32_t, std::unique_ptr<Film>> films;
    auto& f = films[width];
    if (!f) {
        f = std::make_unique<Film>();
        f->bytes = std::make_shared<const std::vector<std::uint8_t>>(make(width, height, kFrames));
        f->path = (f->dir / "film.bik").string();
        qt::write_file(f->dir / "film.bik", *f->bytes);
    }
    return *f;
}

// Decodes every frame of the film once, with its audio track; the frames
// decoded, or -1 when one fails.
std::int64_t decode_once(Film const& f)
{
    auto reader = BinkVideo::open(f.bytes);
    if (!reader)
        return -1;
    reader->enable_audio(0);
    std::int64_t frames = 0;
    while (auto frame = reader->next_frame()) {
        if (!*frame)
            return -1;
        benchmark::DoNotOptimize((*frame)->y.data());
        ++frames;
    }
    benchmark::DoNotOptimize(reader->audio(0)->samples.data());
    return frames;
}

// Processor seconds of one ffmpeg process making `passes` passes over the
// film: the video and the audio track decoded, one thread, nothing written.
double ffmpeg_seconds(Film const& f, int passes)
{
    return peer_timing::child_cpu_seconds({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-stream_loop",
                                           std::to_string(passes - 1), "-i", f.path, "-map", "0:v:0", "-map", "0:a:0",
                                           "-filter_threads", "1", "-f", "null", "-"});
}

void decode_film(benchmark::State& state)
{
    Film const& f = film(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::int64_t n = decode_once(f);
        if (n < 0) {
            state.SkipWithError("the film does not decode");
            return;
        }
        frames += n;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(decode_film)->Args({640, 480})->Args({1024, 576})->Unit(benchmark::kMillisecond);

// Rounds of ours (kPasses decodes in this process) and of ffmpeg (kPasses
// passes less one pass, over kPasses - 1), processor time per frame on both
// sides. `goal_ratio` is the ratio over the 1.0 it should stay within.
void ratio_to_ffmpeg(benchmark::State& state)
{
    Film const& f = film(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    if (!qt::have_tool("ffmpeg") || ffmpeg_seconds(f, 1) < 0) {
        state.SkipWithError("ffmpeg missing or unable to decode the film");
        return;
    }
    std::vector<double> ratios, ours_ms, theirs_ms;
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        bool failed = false;
        peer_timing::alternate(
            kRounds,
            [&](int) {
                double const before = peer_timing::process_cpu_seconds();
                for (int p = 0; p < kPasses; ++p)
                    failed |= decode_once(f) != kFrames;
                ours = (peer_timing::process_cpu_seconds() - before) / (kPasses * kFrames);
            },
            [&](int round) {
                double one = 0, all = 0;
                if (round % 2 == 0) {
                    one = ffmpeg_seconds(f, 1);
                    all = ffmpeg_seconds(f, kPasses);
                } else {
                    all = ffmpeg_seconds(f, kPasses);
                    one = ffmpeg_seconds(f, 1);
                }
                failed |= one < 0 || all < 0;
                theirs = std::max(all - one, 1e-6) / ((kPasses - 1) * kFrames);
            },
            [&](int) {
                ratios.push_back(ours / theirs);
                ours_ms.push_back(ours * 1e3);
                theirs_ms.push_back(theirs * 1e3);
            });
        if (failed) {
            state.SkipWithError("a decode failed");
            return;
        }
    }
    double const ratio = peer_timing::median(ratios);
    state.counters["ours_ms_per_frame"] = peer_timing::median(ours_ms);
    state.counters["ffmpeg_ms_per_frame"] = peer_timing::median(theirs_ms);
    state.counters["ratio_vs_ffmpeg"] = ratio;
    state.counters["goal_ratio"] = ratio / 1.0;
}
BENCHMARK(ratio_to_ffmpeg)->Args({640, 480})->Args({1024, 576})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Theora with alpha at 1280x720, as the 3D edition's films and video tiles
// are decoded: frames a second through Video::next_rgba (colour, alpha and
// the colour table), the conversion alone, and the ratio to ffmpeg decoding
// the same two files to nothing in the same run. Skipped without ffmpeg.
#include "quelvara4_data/video.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

namespace video = quelvara4_data::video;
namespace qt = quelvara_testing;

constexpr int kFrames = 48;

struct Films {
    qt::TempDir dir;
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> alpha;
    bool ok = false;

    Films()
    {
        if (!qt::have_tool("ffmpeg"))
            return;
        auto make = [&](char const* source, char const* name) {
            return qt::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i " + std::string(source) + "=size=1280x720:rate=24 -frames:v "
                       + std::to_string(kFrames) + " -pix_fmt yuv420p -c:v libtheora -q:v 7 " + qt::shell_quote((dir / name).string())
                       + " 2>&1")
                       .exit_code
                == 0;
        };
        ok = make("testsrc", "film.ogv") && make("life", "film.alpha.ogv");
        if (ok) {
            colour = qt::read_file(dir / "film.ogv");
            alpha = qt::read_file(dir / "film.alpha.ogv");
        }
    }
};

Films const& films()
{
    static std::unique_ptr<Films> const f = std::make_unique<Films>();
    return *f;
}

video::rgb::RgbTable table()
{
    std::array<std::uint32_t, 768> entries {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t v = 512 + (i >> 1);
        entries[i] = v | (v << 11) | (v << 22);
        entries[256 + i] = (i >> 2) << 11;
        entries[512 + i] = i >> 2;
    }
    return video::rgb::RgbTable::from_entries(entries);
}

double decode_all(Films const& f, video::rgb::RgbTable const& t, std::vector<std::uint8_t>& out)
{
    auto start = std::chrono::steady_clock::now();
    auto v = video::Video::open(f.colour, std::span<const std::uint8_t>(f.alpha));
    if (!v)
        return 0;
    int n = 0;
    while (*v->next_rgba(t, out))
        ++n;
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TheoraAlpha720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    for (auto _ : state)
        decode_all(f, t, out);
    state.counters["frames_per_second"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraAlpha720p)->Unit(benchmark::kMillisecond);

void BM_TheoraConversionOnly720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table();
    auto colour = video::theora::Theora::open(f.colour);
    auto alpha = video::theora::Theora::open(f.alpha);
    auto cf = colour->next_frame();
    auto af = alpha->next_frame();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    for (auto _ : state) {
        t.to_rgba(**cf, out);
        video::rgb::apply_alpha(**af, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraConversionOnly720p)->Unit(benchmark::kMillisecond);

// Ours against `ffmpeg -f null` decoding both files (its process start
// included), median of five runs each.
void BM_TheoraRatioToFfmpeg(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            ours.push_back(decode_all(f, t, out));
            auto start = std::chrono::steady_clock::now();
            qt::run("ffmpeg -nostdin -loglevel error -threads 1 -i " + qt::shell_quote((f.dir / "film.ogv").string()) + " -i "
                + qt::shell_quote((f.dir / "film.alpha.ogv").string()) + " -map 0:v -map 1:v -f null - 2>&1");
            theirs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    double o = ours[ours.size() / 2], th = theirs[theirs.size() / 2];
    state.counters["ours_ms"] = o * 1e3;
    state.counters["ffmpeg_ms"] = th * 1e3;
    state.counters["ratio_vs_ffmpeg"] = o / th;
}
BENCHMARK(BM_TheoraRatioToFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

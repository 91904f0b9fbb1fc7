// Loading a 2004-edition cube: six 768×768 JP6 faces cut out and decoded by
// the engine's face loader, against libjpeg-turbo decoding the same six
// JPEG files in this process (the ratio ours / theirs; below 1 is faster).
#include "quelvara3_engine/core/px.h"
#include "quelvara4_data/jpeg.h"

#include "../quelvara4_data/libjpeg_reference.h"
#include "quelvara_test_support/q3_cube_files.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <ctime>
#include <vector>

namespace {

using quelvara_testing::shell_quote;

constexpr int kSide = 768;

struct Cube {
    std::array<std::vector<std::uint8_t>, 6> jpegs;
    std::vector<std::uint8_t> file;
};

// Six cjpeg faces (the shared face picture, each at its own quality and
// sampling) in one JP6 file; empty without cjpeg.
Cube const& cube()
{
    static Cube const c = [] {
        Cube out;
        if (!quelvara_testing::have_tool("cjpeg"))
            return out;
        quelvara_testing::TempDir dir;
        auto const ppm = dir / "face.ppm";
        quelvara_testing::write_file(ppm, quelvara_bench::face_ppm(kSide, kSide));
        for (std::size_t k = 0; k < 6; ++k) {
            auto const jpg = dir / fmt::format("face{}.jpg", k);
            quelvara_testing::run(fmt::format("cjpeg -quality {} -sample {} -outfile {} {}", 80 + 3 * k, k % 2 ? "1x1" : "2x2",
                shell_quote(jpg.string()), shell_quote(ppm.string())));
            out.jpegs[k] = quelvara_testing::read_file(jpg);
            if (out.jpegs[k].empty())
                return Cube {};
        }
        out.file = quelvara_test_support::q3cube::jp6_of_jpegs(kSide, kSide, out.jpegs);
        return out;
    }();
    return c;
}

// This thread's CPU time: the other work on a shared machine does not count.
double now_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_Jp6CubeLoad(benchmark::State& state)
{
    auto const& c = cube();
    if (c.file.empty()) {
        state.SkipWithError("cjpeg is missing");
        return;
    }
    for (auto _ : state) {
        auto faces = quelvara3_engine::core::px::faces_of_jp6(c.file, 32);
        benchmark::DoNotOptimize(faces);
    }
}
BENCHMARK(BM_Jp6CubeLoad)->Unit(benchmark::kMillisecond);

#ifdef QUELVARA_BENCH_LIBJPEG
// Alternating rounds, the medians printed. The loader's figure compares the
// engine's face loader (six new faces a cube, as a game keeps them) with
// libjpeg-turbo decoding the six files into six new buffers; the decoding
// figure compares our decoder with libjpeg-turbo, each into one kept buffer.
// On a virtual machine the page faults of the new buffers weigh heavily in
// the first figure, on both sides.
void BM_Jp6CubeRatioToLibjpegTurbo(benchmark::State& state)
{
    auto const& c = cube();
    auto const& lib = quelvara_bench::LibJpeg::get();
    if (c.file.empty() || !lib.ok()) {
        state.SkipWithError("cjpeg or libjpeg.so.62 is missing");
        return;
    }
    constexpr int kRounds = 9;
    std::vector<double> load_ours, load_theirs, decode_ours, decode_theirs;
    std::vector<std::uint8_t> kept, kept_ours;
    quelvara4_data::jpeg::Decoder decoder;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            double t0 = now_seconds();
            auto faces = quelvara3_engine::core::px::faces_of_jp6(c.file, 32);
            benchmark::DoNotOptimize(faces);
            double t1 = now_seconds();
            {
                std::array<std::vector<std::uint8_t>, 6> fresh;
                for (std::size_t k = 0; k < 6; ++k)
                    benchmark::DoNotOptimize(lib.decode(c.jpegs[k], fresh[k]));
            }
            double t2 = now_seconds();
            for (auto const& jpeg : c.jpegs)
                benchmark::DoNotOptimize(decoder.decode(jpeg, kept_ours));
            double t3 = now_seconds();
            for (auto const& jpeg : c.jpegs)
                benchmark::DoNotOptimize(lib.decode(jpeg, kept));
            double t4 = now_seconds();
            if (!faces) {
                state.SkipWithError("the JP6 faces do not load");
                return;
            }
            load_ours.push_back((t1 - t0) * 1e3);
            load_theirs.push_back((t2 - t1) * 1e3);
            decode_ours.push_back((t3 - t2) * 1e3);
            decode_theirs.push_back((t4 - t3) * 1e3);
        }
    }
    auto median = [](std::vector<double> v) {
        std::ranges::sort(v);
        return v[v.size() / 2];
    };
    double const lo = median(load_ours), lt = median(load_theirs), d_o = median(decode_ours), dt = median(decode_theirs);
    state.counters["load_ours_ms"] = lo;
    state.counters["load_libjpeg_turbo_ms"] = lt;
    state.counters["load_ratio_vs_libjpeg_turbo"] = lo / lt;
    state.counters["decode_ours_ms"] = d_o;
    state.counters["decode_libjpeg_turbo_ms"] = dt;
    state.counters["decode_ratio_vs_libjpeg_turbo"] = d_o / dt;
    fmt::print("six {}x{} JP6 faces: loaded {:.2f} ms, libjpeg-turbo {:.2f} ms, ratio {:.2f}; decoded {:.2f} ms, libjpeg-turbo {:.2f} ms, ratio {:.2f}\n",
        kSide, kSide, lo, lt, lo / lt, d_o, dt, d_o / dt);
}
BENCHMARK(BM_Jp6CubeRatioToLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

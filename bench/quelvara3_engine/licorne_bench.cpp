// One frame of the unicorn board during a run at 1024 × 768: the step of the
// run and the drawing of the background, the three figure scenes and their
// depth test, in RGB565 and in XRGB (the argument: 16 or 32). The goal is
// 8 ms a frame (`goal_ratio` is the time over it). The same frame with the
// figure scenes drawn in plain double arithmetic measures what the
// round-toward-zero arithmetic costs: `BM_LicorneBoardModeCost` prints the
// ratio of the two.
#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/figure/board.h"
#include "quelvara_test_support/licorne_board.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>

namespace {

namespace licorne = quelvara3_engine::licorne;
namespace lb = quelvara_test_support::licorne_board;
namespace camera = quelvara2_engine::camera;

constexpr std::int32_t kW = 1024, kH = 768;

class NoSound : public licorne::Host {
public:
    void load(std::string_view) override { }
    void play(std::string_view) override { }
    void stop(std::string_view) override { }
    bool playing(std::string_view) override { return true; }
    void command(std::string_view) override { }
};

// The small test figure with a body of 24 × 24 squares (1152 triangles)
// on either side, the board seen from behind its near side.
licorne::Board make_board()
{
    lb::Files f = lb::board_files();
    lb::hs::Scene figure = lb::fs::figure();
    auto const materials = figure.meshes[0].materials;
    figure.meshes[0] = lb::hs::grid("bodym", 24, 4);
    figure.meshes[0].materials = materials;
    // The same body turned about, so that one of the two faces the camera
    // whichever way the figure runs.
    figure.objects.push_back({ "bodyback", "bodym", "", { 0, 1, 0, 0 }, { 0, 0, 10 }, 1 });
    for (auto name : { "PL_Licorne.DB", "PL_Tribete.DB" })
        f["mesh/" + std::string(name)] = figure.bytes();
    f["mesh/PL_Balises.db"] = lb::pawns(true).bytes();
    f["mesh/PL_Dum&Cam.DB"] = lb::dummies({ 10, 0.5f, -12 }).bytes();
    f["map/PL_Fond1024.tga"] = lb::fs::texture(kW, kH);
    std::vector<float> depth(static_cast<std::size_t>(kW * kH));
    for (std::size_t i = 0; i < depth.size(); ++i)
        depth[i] = (i / kW) < kH / 2 ? 0.0f : 0.05f;
    f["map/PL_Fond1024.zbf"] = lb::zbf(kW, kH, depth);
    f["map/fig.tga"] = lb::fs::texture(64, 64);
    auto b = licorne::Board::create(lb::files_of(f), kW, kH, 0);
    if (!b)
        throw std::runtime_error("the board's files do not build a board");
    return std::move(*b);
}

struct Run {
    licorne::Board board = make_board();
    NoSound host;
    double now = 0;

    explicit Run(std::uint8_t mode)
    {
        for (auto* s : { &board.unicorn, &board.tribete, &board.balises })
            s->draw_mode = mode;
        // Well into the run: the unicorn galloping, the beast behind it.
        for (int k = 0; k < 60; ++k)
            frame();
    }

    void frame()
    {
        now += 1.0 / 30.0;
        bool const start = !board.running;
        auto const [x, y] = licorne::cell_xy(licorne::kStart.first, licorne::kStart.second, kW, kH);
        board.frame({ x, y, start, false }, host, now);
    }
};

template<class Pixel>
void draw(licorne::Board& b, std::vector<Pixel>& pixels)
{
    if constexpr (sizeof(Pixel) == 2)
        b.draw(pixels);
    else
        b.draw_x888(pixels);
}

template<class Pixel>
double seconds_per_frame(std::uint8_t mode, int frames)
{
    Run run(mode);
    std::vector<Pixel> pixels(static_cast<std::size_t>(kW * kH));
    auto const start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; ++k) {
        run.frame();
        draw(run.board, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

template<class Pixel>
void board_frame(benchmark::State& state, std::uint8_t mode)
{
    Run run(mode);
    std::vector<Pixel> pixels(static_cast<std::size_t>(kW * kH));
    // The triangles a frame hands to the drawing, to show that it draws.
    run.board.poly_logs.emplace();
    draw(run.board, pixels);
    std::uint64_t triangles = 0;
    for (auto const& log : *run.board.poly_logs)
        triangles += log.count;
    run.board.poly_logs.reset();
    state.counters["triangles"] = static_cast<double>(triangles);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        run.frame();
        draw(run.board, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = seconds / static_cast<double>(state.iterations()) / 0.008;
}

void BM_LicorneBoardFrame(benchmark::State& state)
{
    if (state.range(0) == 16)
        board_frame<std::uint16_t>(state, camera::kFpuTowardZero);
    else
        board_frame<std::uint32_t>(state, camera::kFpuTowardZero);
}
BENCHMARK(BM_LicorneBoardFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_LicorneBoardFramePlainDouble(benchmark::State& state)
{
    if (state.range(0) == 16)
        board_frame<std::uint16_t>(state, camera::kFpuDouble);
    else
        board_frame<std::uint32_t>(state, camera::kFpuDouble);
}
BENCHMARK(BM_LicorneBoardFramePlainDouble)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_LicorneBoardModeCost(benchmark::State& state)
{
    for (auto _ : state) {
        for (int depth : { 16, 32 }) {
            double const toward_zero = depth == 16 ? seconds_per_frame<std::uint16_t>(camera::kFpuTowardZero, 200)
                                                   : seconds_per_frame<std::uint32_t>(camera::kFpuTowardZero, 200);
            double const plain = depth == 16 ? seconds_per_frame<std::uint16_t>(camera::kFpuDouble, 200)
                                             : seconds_per_frame<std::uint32_t>(camera::kFpuDouble, 200);
            state.counters[fmt::format("mode2_ratio_{}", depth)] = toward_zero / plain;
            fmt::print("board frame at {}x{} in {} bits: rounded toward zero {:.3f} ms, plain double {:.3f} ms, ratio {:.2f}\n", kW, kH, depth,
                toward_zero * 1e3, plain * 1e3, toward_zero / plain);
        }
    }
}
BENCHMARK(BM_LicorneBoardModeCost)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

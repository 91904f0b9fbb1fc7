// Speed of the HD presentation's pixel work with one worker and with all of
// them: a 2560x1440 compose, a panorama preparation, xBR 2x and 4x.
#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/compositor.h"
#include "quelvara_engine/hd/xbr.h"

#include "quelvara_codecs/panorama_prep.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace hd = quelvara_engine::hd;

namespace {

std::vector<std::uint16_t> picture(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint16_t>(((i % 640) / 8 * 2654435761u + (i / 640) / 8 * 40503u + seed) >> 8);
    return v;
}

// Workers: the benchmark's argument, 0 meaning all the machine has.
std::optional<std::size_t> workers(benchmark::State const& state)
{
    auto const n = static_cast<std::size_t>(state.range(0));
    return n == 0 ? std::optional<std::size_t>(std::max(1u, std::thread::hardware_concurrency())) : n;
}

void BM_Compose2560(benchmark::State& state)
{
    hd::ParallelismOverride use(workers(state));
    auto frame = picture(hd::kFramePixels, 1);
    // A prepared panorama view at t = 48 (e = 4) standing for most of the frame.
    hd::HdLayer layer;
    layer.resize(48, 4);
    for (std::size_t i = 0; i < layer.pixels.size(); ++i)
        layer.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    layer.base = frame;
    for (std::size_t y = 400; y < 480; ++y) // an interface bar at the bottom
        for (std::size_t x = 0; x < 640; ++x)
            frame[y * 640 + x] ^= 0x1111;
    quelvara_engine::HdOptions options;
    options.widescreen = true;
    hd::HdCompositor compositor;
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    auto const rect = hd::picture_rect(2560, 1440);
    // The first call upscales the whole interface; the loop times the frames
    // after it, where the frame and the view stay the same.
    compositor.compose({ frame, {}, &layer, nullptr, false }, options, target, 2560, rect);
    for (auto _ : state) {
        compositor.compose({ frame, {}, &layer, nullptr, false }, options, target, 2560, rect);
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["Mpixels/s"] = benchmark::Counter(2560.0 * 1440.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A 2560x1440 compose without a layer: a film filtered bilinearly from the
// frame (film), or the interface resampled from its 4x upscale (menus).
void compose_without_layer(benchmark::State& state, bool film)
{
    hd::ParallelismOverride use(workers(state));
    auto const frame = picture(hd::kFramePixels, 5);
    quelvara_engine::HdOptions options;
    hd::HdCompositor compositor;
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    auto const rect = hd::picture_rect(2560, 1440);
    compositor.compose({ frame, {}, nullptr, nullptr, film }, options, target, 2560, rect);
    for (auto _ : state) {
        compositor.compose({ frame, {}, nullptr, nullptr, film }, options, target, 2560, rect);
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_ComposeFilm2560(benchmark::State& state) { compose_without_layer(state, true); }
void BM_ComposeMenu2560(benchmark::State& state) { compose_without_layer(state, false); }

// A menu whose pointer (a 24x24 block of the frame) moves 7 pixels across
// and 3 down every frame: the kept interface picture is made again over the
// rows the pointer's old and new places reach.
void BM_ComposeMenuPointer2560(benchmark::State& state)
{
    hd::ParallelismOverride use(workers(state));
    auto const menu = picture(hd::kFramePixels, 5);
    quelvara_engine::HdOptions options;
    hd::HdCompositor compositor;
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    auto const rect = hd::picture_rect(2560, 1440);
    compositor.compose({ menu, {}, nullptr, nullptr, false }, options, target, 2560, rect);
    std::size_t step = 0;
    for (auto _ : state) {
        auto frame = menu;
        std::size_t const px = (step * 7) % 600, py = (step * 3) % 440;
        for (std::size_t y = py; y < py + 24; ++y)
            for (std::size_t x = px; x < px + 24; ++x)
                frame[y * 640 + x] = 0xFFFF;
        ++step;
        compositor.compose({ frame, {}, nullptr, nullptr, false }, options, target, 2560, rect);
        benchmark::DoNotOptimize(target.data());
    }
}

// A transition film's panorama strips at 2560x1440 (a 48-pixel tile), at
// `progress` through the film.
hd::VideoPanorama strips_video(float progress)
{
    hd::VideoPanorama video;
    video.tile = 48;
    video.strip_width = 4 * 48;
    video.strip_rows = 30 * 48;
    video.from_strips.assign(2 * video.strip_width * video.strip_rows, 0x00336699);
    video.to_strips.assign(2 * video.strip_width * video.strip_rows, 0x00996633);
    video.active = true;
    video.progress = progress;
    return video;
}

// A 2560x1440 frame of a film at the start of a zoom transition: the
// panorama strips beside the film, then the whole picture zoomed.
void BM_ComposeZoom2560(benchmark::State& state)
{
    hd::ParallelismOverride use(workers(state));
    auto const frame = picture(hd::kFramePixels, 9);
    auto video = strips_video(0.05f);
    quelvara_engine::HdOptions options;
    options.widescreen = true;
    options.video_sides = quelvara_engine::VideoSides::Zoom;
    hd::HdCompositor compositor;
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    auto const rect = hd::picture_rect(2560, 1440);
    // The first frame of a transition takes the compositor's buffers for it;
    // the loop times the frames after it.
    compositor.compose({ frame, {}, nullptr, &video, true }, options, target, 2560, rect);
    for (auto _ : state) {
        compositor.compose({ frame, {}, nullptr, &video, true }, options, target, 2560, rect);
        benchmark::DoNotOptimize(target.data());
    }
}

// A 2560x1440 film frame with its sides: the blur of the frame's edges
// (argument 0) or the panorama strips cross-faded through it (1).
void BM_ComposeFilmSides2560(benchmark::State& state)
{
    hd::ParallelismOverride use(1);
    auto const frame = picture(hd::kFramePixels, 11);
    auto video = strips_video(0.3f);
    bool const strips = state.range(0) == 1;
    quelvara_engine::HdOptions options;
    options.widescreen = true;
    options.video_sides = strips ? quelvara_engine::VideoSides::Panorama : quelvara_engine::VideoSides::Blur;
    hd::HdCompositor compositor;
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    auto const rect = hd::picture_rect(2560, 1440);
    hd::HdFrame const f { frame, {}, nullptr, strips ? &video : nullptr, true };
    compositor.compose(f, options, target, 2560, rect);
    for (auto _ : state) {
        compositor.compose(f, options, target, 2560, rect);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_ComposeFilmSides2560)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The seam softening of a 2560x1440 zoom transition's rows alone.
void BM_ZoomSeamsRows(benchmark::State& state)
{
    std::vector<std::uint32_t> target(2560 * 1440);
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::size_t const rows = static_cast<std::size_t>(state.range(0));
    hd::ZoomSeams const seams(2560, 237.03f, 2322.96f, 18.0f, 8, 0, 2560);
    hd::ZoomSeams::Scratch scratch;
    for (auto _ : state) {
        for (std::size_t r = 0; r < rows; ++r)
            seams.row(std::span<std::uint32_t>(target).subspan((r % 1440) * 2560, 2560), scratch);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_ZoomSeamsRows)->Arg(1440)->Unit(benchmark::kMillisecond);

// The cost of a band split alone: a 2560x1440 row job whose work is nothing.
void BM_EmptyBandJob(benchmark::State& state)
{
    hd::ParallelismOverride use(workers(state));
    std::vector<std::uint32_t> target(2560 * 1440, 0);
    for (auto _ : state) {
        hd::for_each_band_piece(std::span<std::uint32_t>(target), 2560,
            [](std::size_t, std::span<std::uint32_t> piece) { benchmark::DoNotOptimize(piece.data()); });
    }
}

void BM_PreparePanorama(benchmark::State& state)
{
    hd::ParallelismOverride use(workers(state));
    auto pano = picture(2048 * 768, 7);
    for (auto _ : state) {
        quelvara_codecs::PanoramaPrep prep;
        benchmark::DoNotOptimize(prep.update(pano, 2048, true, 1));
    }
}

void xbr(benchmark::State& state, std::size_t scale)
{
    hd::ParallelismOverride use(workers(state));
    auto frame = picture(hd::kFramePixels, 3);
    for (auto _ : state) {
        hd::InterfaceScaler scaler;
        scaler.update(frame, scale, [](std::size_t, std::size_t) { return true; });
        benchmark::DoNotOptimize(scaler.out().data());
    }
}

void BM_Xbr2x(benchmark::State& state) { xbr(state, 2); }
void BM_Xbr4x(benchmark::State& state) { xbr(state, 4); }

} // namespace

// Argument: workers (1, 2, or 0 for all the machine's): the ratio of the
// lines of each benchmark is the gain of the band split. The compose and the
// empty band job report wall time ("Time") and the CPU time of all threads
// ("CPU"), so that a loaded machine shows how much of the wall time was
// waiting for a core.
BENCHMARK(BM_Compose2560)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComposeFilm2560)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComposeMenu2560)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComposeMenuPointer2560)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComposeZoom2560)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_EmptyBandJob)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PreparePanorama)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xbr2x)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xbr4x)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

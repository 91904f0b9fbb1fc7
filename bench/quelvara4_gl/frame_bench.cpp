// The 3D edition's OpenGL renderer: the content key of a 1365x768 picture
// (what the texture cache hashes once a frame for a film frame), and one
// 1365x768 frame of the same paint (panorama, a stretched film frame, a
// picture and a fill) drawn by Mesa's llvmpipe and read back, beside the
// processor's canvas drawing it; and the generated game's hall
// (tools/g4world: one host step and its paint, the torch running) drawn by
// llvmpipe, against the 16.67 ms frame. EGL is opened at run time (surfaceless);
// without it the card's benchmark reports an error and the others run.
#include "quelvara4_gl/renderer.h"

#include "../quelvara4_engine/g4_played.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace quelvara4_engine;

constexpr std::uint32_t kWidth = 1365;
constexpr std::uint32_t kHeight = 768;

package::Picture film_frame()
{
    package::Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.texels.resize(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < p.texels.size(); ++i)
        p.texels[i] = std::uint8_t((i * 2654435761u) >> 13);
    return p;
}

void ContentKeyOfFilmFrame(benchmark::State& state)
{
    auto const picture = film_frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(quelvara4_gl::content_key(quelvara4_gl::Kind::Plain, picture.width, picture.height,
            picture.texels));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture.texels.size()));
}
BENCHMARK(ContentKeyOfFilmFrame)->Unit(benchmark::kMicrosecond);

// EGL's few entry points, looked up in libEGL at run time.
struct Egl {
    using Display = void*;
    void* (*get_proc)(char const*) = nullptr;
    Display (*get_platform_display)(unsigned, void*, std::intptr_t const*) = nullptr;
    unsigned (*initialize)(Display, int*, int*) = nullptr;
    unsigned (*bind_api)(unsigned) = nullptr;
    unsigned (*choose_config)(Display, int const*, void**, int, int*) = nullptr;
    void* (*create_context)(Display, void*, void*, int const*) = nullptr;
    unsigned (*make_current)(Display, void*, void*, void*) = nullptr;

    // A current OpenGL 3.3 core context on the surfaceless platform.
    static std::optional<Egl> open()
    {
        setenv("EGL_PLATFORM", "surfaceless", 0);
        void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            return std::nullopt;
        Egl e;
        e.get_proc = reinterpret_cast<void* (*)(char const*)>(dlsym(lib, "eglGetProcAddress"));
        e.get_platform_display = reinterpret_cast<decltype(e.get_platform_display)>(dlsym(lib, "eglGetPlatformDisplay"));
        e.initialize = reinterpret_cast<decltype(e.initialize)>(dlsym(lib, "eglInitialize"));
        e.bind_api = reinterpret_cast<decltype(e.bind_api)>(dlsym(lib, "eglBindAPI"));
        e.choose_config = reinterpret_cast<decltype(e.choose_config)>(dlsym(lib, "eglChooseConfig"));
        e.create_context = reinterpret_cast<decltype(e.create_context)>(dlsym(lib, "eglCreateContext"));
        e.make_current = reinterpret_cast<decltype(e.make_current)>(dlsym(lib, "eglMakeCurrent"));
        if (!e.get_proc || !e.get_platform_display || !e.initialize || !e.bind_api || !e.choose_config || !e.create_context
            || !e.make_current)
            return std::nullopt;
        constexpr unsigned kPlatformSurfaceless = 0x31DD, kOpenGlApi = 0x30A2;
        Display d = e.get_platform_display(kPlatformSurfaceless, nullptr, nullptr);
        int major = 0, minor = 0;
        if (!d || !e.initialize(d, &major, &minor) || !e.bind_api(kOpenGlApi))
            return std::nullopt;
        int const config_attributes[] = { 0x3033 /* SURFACE_TYPE */, 0x0001 /* PBUFFER */, 0x3040 /* RENDERABLE_TYPE */,
            0x0008 /* OPENGL_BIT */, 0x3038 };
        void* config = nullptr;
        int count = 0;
        if (!e.choose_config(d, config_attributes, &config, 1, &count) || count < 1)
            return std::nullopt;
        int const context_attributes[] = { 0x3098, 3, 0x30FB, 3, 0x30FD, 0x1, 0x3038 };
        void* context = e.create_context(d, config, nullptr, context_attributes);
        if (!context || !e.make_current(d, nullptr, nullptr, context))
            return std::nullopt;
        return e;
    }
};

// The renderer over the surfaceless context (one for the program); none,
// and the benchmark skipped with the reason, when it cannot be made.
std::optional<quelvara4_gl::Renderer> llvmpipe(benchmark::State& state)
{
    static auto egl = Egl::open();
    if (!egl) {
        state.SkipWithError("no EGL surfaceless context");
        return std::nullopt;
    }
    auto functions = quelvara4_gl::gl::load([](char const* name) { return egl->get_proc(name); });
    if (!functions) {
        state.SkipWithError(("missing " + functions.error()).c_str());
        return std::nullopt;
    }
    auto renderer = quelvara4_gl::Renderer::create(*functions);
    if (!renderer) {
        state.SkipWithError(renderer.error().display().c_str());
        return std::nullopt;
    }
    return std::move(*renderer);
}

struct Paint {
    std::array<std::vector<std::uint32_t>, 6> faces;
    canvas::Faces views;
    package::Picture film = film_frame();
    package::Picture badge;
    camera::Camera camera = camera::Camera::frame(30, 4, kWidth, kHeight, 1.2f);
    Paint()
    {
        for (std::size_t f = 0; f < 6; ++f) {
            faces[f].resize(832 * 832);
            for (std::size_t i = 0; i < faces[f].size(); ++i)
                faces[f][i] = std::uint32_t(i * 2654435761u + f * 977u) & 0xFFFFFF;
            views[f] = faces[f];
        }
        badge.width = 128;
        badge.height = 64;
        badge.texels.assign(128 * 64 * 4, 0xA0);
    }
    // A new revision each frame: the panorama is drawn afresh, as after a turn.
    void draw(canvas::Canvas& c, std::uint64_t revision) const
    {
        c.background(camera, views, revision);
        c.stretched(film, { 200, 100, 800, 450 }, canvas::Blend::Blended, canvas::around::Clamp {}, std::nullopt);
        c.picture(badge, { 20, 20, 256, 128 }, std::nullopt, 0xFFFFFFFFu);
        c.fill({ 0, 700, double(kWidth), 68 }, 0x00202020);
    }
};

void FrameOnLlvmpipe(benchmark::State& state)
{
    auto renderer = llvmpipe(state);
    if (!renderer)
        return;
    Paint const paint;
    std::uint64_t revision = 0;
    for (auto _ : state) {
        auto frame = renderer->begin(kWidth, kHeight);
        paint.draw(frame, ++revision);
        frame.finish();
        benchmark::DoNotOptimize(renderer->read_pixels());
    }
}
BENCHMARK(FrameOnLlvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameOnProcessor(benchmark::State& state)
{
    Paint const paint;
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    canvas::CpuCache cache;
    std::uint64_t revision = 0;
    for (auto _ : state) {
        auto c = canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
        paint.draw(*c, ++revision);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(FrameOnProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();


// One host step of the generated game's hall and its paint (draw_on and
// draw_cursor_on) by llvmpipe, read back; still (arg 0) or turning (arg 1).
void HallStepOnLlvmpipe(benchmark::State& state)
{
    auto renderer = llvmpipe(state);
    if (!renderer)
        return;
    g4_played::Played p;
    if (!p) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    bool const turning = state.range(0) != 0;
    std::array<double, 2> const pointer { 520, 560 };
    auto paint = [&] {
        p.step();
        auto frame = renderer->begin(kWidth, kHeight);
        p.game->draw_on(frame, std::nullopt);
        p.game->draw_cursor_on(frame, pointer);
        frame.finish();
        benchmark::DoNotOptimize(renderer->read_pixels());
    };
    for (int i = 0; i < 5; ++i)
        paint();
    double const cpu = g4_played::process_cpu_ms();
    auto const start = std::chrono::steady_clock::now();
    std::uint64_t n = 0;
    for (auto _ : state) {
        if (turning)
            p.game->view().turn(0.5, 0.0);
        paint();
        ++n;
    }
    if (n == 0)
        return;
    double const wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_a_frame"] = wall / double(n);
    state.counters["share_of_16.67ms"] = wall / double(n) / g4_played::kFrameMs;
    state.counters["cpu_ms"] = (g4_played::process_cpu_ms() - cpu) / double(n);
}
BENCHMARK(HallStepOnLlvmpipe)->Arg(0)->Arg(1)->ArgName("turning")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Decode time of a 1024×1024 cube face: ours against djpeg -dct int on the
// same file, reported as ratios (ours / theirs; below 1 means faster): once
// against the djpeg program (its CPU time, less that of a run on an 8×8
// file), once against the same libjpeg-turbo in this process with the
// accurate integer transform that -dct int selects.
#include "quelvara4_data/jpeg.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>

#if defined(__linux__) && __has_include(<jpeglib.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <jpeglib.h>
#define QUELVARA_BENCH_LIBJPEG 1
#endif

namespace {

namespace fs = std::filesystem;
using quelvara_testing::run;
using quelvara_testing::shell_quote;

struct Face {
    fs::path folder;
    fs::path jpeg_path;
    fs::path tiny_path;
    std::vector<std::uint8_t> jpeg;
};

// A face-like picture: smooth shading, a few hard edges and fine texture, so
// that the file has the mix of coefficients a real panorama face has.
std::vector<std::uint8_t> face_ppm(int width, int height)
{
    std::string header = fmt::format("P6\n{} {}\n255\n", width, height);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    std::uint32_t state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            double shade = 128 + 90 * std::sin(x * 0.011) * std::cos(y * 0.007);
            double texture = 12 * std::sin((x + y) * 0.9) + ((state >> 24) & 15);
            bool window = (x / 128 + y / 96) % 3 == 0;
            out.push_back(static_cast<std::uint8_t>(std::clamp(shade + texture + (window ? 40 : 0), 0.0, 255.0)));
            out.push_back(static_cast<std::uint8_t>(std::clamp(shade * 0.8 + texture, 0.0, 255.0)));
            out.push_back(static_cast<std::uint8_t>(std::clamp(255 - shade + texture * 0.5, 0.0, 255.0)));
        }
    }
    return out;
}

Face const& face()
{
    static Face const f = [] {
        Face face;
        face.folder = fs::temp_directory_path() / fmt::format("quelvara-bench-jpeg-{}", ::getpid());
        fs::create_directories(face.folder);
        auto ppm = face.folder / "face.ppm";
        face.jpeg_path = face.folder / "face.jpg";
        face.tiny_path = face.folder / "tiny.jpg";
        quelvara_testing::write_file(ppm, face_ppm(1024, 1024));
        run(fmt::format("cjpeg -quality 90 -sample 2x2 -outfile {} {}", shell_quote(face.jpeg_path.string()), shell_quote(ppm.string())));
        auto tiny_ppm = face.folder / "tiny.ppm";
        quelvara_testing::write_file(tiny_ppm, face_ppm(8, 8));
        run(fmt::format("cjpeg -outfile {} {}", shell_quote(face.tiny_path.string()), shell_quote(tiny_ppm.string())));
        face.jpeg = quelvara_testing::read_file(face.jpeg_path);
        return face;
    }();
    // Removes the temporary folder when the program ends.
    static struct Cleanup {
        fs::path folder;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } const cleanup { f.folder };
    return f;
}

double children_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Average CPU seconds of one djpeg run over `runs`, started from one shell
// (CPU time rather than wall time, so that other work on the machine does
// not count).
double djpeg_seconds(fs::path const& file, int runs)
{
    double before = children_cpu_seconds();
    run(fmt::format("for i in $(seq {}); do djpeg -dct int -ppm -outfile /dev/null {}; done", runs, shell_quote(file.string())));
    return (children_cpu_seconds() - before) / runs;
}

double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

#ifdef QUELVARA_BENCH_LIBJPEG
// libjpeg-turbo, opened at run time so that the library under test links
// nothing of it.
struct LibJpeg {
    void* handle = nullptr;
    decltype(&jpeg_std_error) std_error = nullptr;
    decltype(&jpeg_CreateDecompress) create = nullptr;
    decltype(&jpeg_mem_src) mem_src = nullptr;
    decltype(&jpeg_read_header) read_header = nullptr;
    decltype(&jpeg_start_decompress) start = nullptr;
    decltype(&jpeg_read_scanlines) read_scanlines = nullptr;
    decltype(&jpeg_finish_decompress) finish = nullptr;
    decltype(&jpeg_destroy_decompress) destroy = nullptr;

    static LibJpeg const& get()
    {
        static LibJpeg const lib = [] {
            LibJpeg l;
            l.handle = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
            if (!l.handle)
                return l;
            auto sym = [&](auto& f, char const* name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(l.handle, name)); };
            sym(l.std_error, "jpeg_std_error");
            sym(l.create, "jpeg_CreateDecompress");
            sym(l.mem_src, "jpeg_mem_src");
            sym(l.read_header, "jpeg_read_header");
            sym(l.start, "jpeg_start_decompress");
            sym(l.read_scanlines, "jpeg_read_scanlines");
            sym(l.finish, "jpeg_finish_decompress");
            sym(l.destroy, "jpeg_destroy_decompress");
            return l;
        }();
        return lib;
    }
    bool ok() const { return handle && std_error && create && mem_src && read_header && start && read_scanlines && finish && destroy; }

    // Decodes to RGB the way djpeg -dct int does.
    std::size_t decode(std::vector<std::uint8_t> const& file, std::vector<std::uint8_t>& out) const
    {
        jpeg_decompress_struct cinfo {};
        jpeg_error_mgr err {};
        cinfo.err = std_error(&err);
        create(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
        mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        start(&cinfo);
        std::size_t line = std::size_t(cinfo.output_width) * cinfo.output_components;
        out.resize(line * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.data() + cinfo.output_scanline * line;
            read_scanlines(&cinfo, &row, 1);
        }
        finish(&cinfo);
        destroy(&cinfo);
        return out.size();
    }
};
#endif

void BM_JpegDecodeFace1024(benchmark::State& state)
{
    auto const& f = face();
    if (f.jpeg.empty()) {
        state.SkipWithError("cjpeg is missing");
        return;
    }
    for (auto _ : state) {
        auto decoded = quelvara4_data::jpeg::decode(f.jpeg);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 3);
}
BENCHMARK(BM_JpegDecodeFace1024)->Unit(benchmark::kMillisecond);

// One iteration times 20 of our decodes and 20 djpeg runs; djpeg's process
// start-up is measured on an 8×8 file and taken off its time.
void BM_JpegFaceRatioToDjpeg(benchmark::State& state)
{
    auto const& f = face();
    if (f.jpeg.empty() || !quelvara_testing::have_tool("djpeg")) {
        state.SkipWithError("cjpeg or djpeg is missing");
        return;
    }
    constexpr int kRuns = 20;
    double ours = 0, theirs = 0, startup = 0;
    for (auto _ : state) {
        double before = process_cpu_seconds();
        for (int i = 0; i < kRuns; ++i) {
            auto decoded = quelvara4_data::jpeg::decode(f.jpeg);
            benchmark::DoNotOptimize(decoded);
        }
        ours = (process_cpu_seconds() - before) / kRuns;
        theirs = djpeg_seconds(f.jpeg_path, kRuns);
        startup = djpeg_seconds(f.tiny_path, kRuns);
    }
    double djpeg_decode = std::max(theirs - startup, 1e-9);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["djpeg_ms"] = djpeg_decode * 1e3;
    state.counters["djpeg_startup_ms"] = startup * 1e3;
    state.counters["ratio_vs_djpeg"] = ours / djpeg_decode;
    state.counters["ratio_vs_djpeg_with_startup"] = ours / theirs;
}

#ifdef QUELVARA_BENCH_LIBJPEG
// The same library djpeg runs, in this process: no start-up, no PPM output.
void BM_JpegFaceRatioToLibjpegTurbo(benchmark::State& state)
{
    auto const& f = face();
    auto const& lib = LibJpeg::get();
    if (f.jpeg.empty() || !lib.ok()) {
        state.SkipWithError("cjpeg or libjpeg.so.62 is missing");
        return;
    }
    constexpr int kRuns = 30;
    std::vector<std::uint8_t> pixels;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double before = process_cpu_seconds();
        for (int i = 0; i < kRuns; ++i) {
            auto decoded = quelvara4_data::jpeg::decode(f.jpeg);
            benchmark::DoNotOptimize(decoded);
        }
        ours = (process_cpu_seconds() - before) / kRuns;
        before = process_cpu_seconds();
        for (int i = 0; i < kRuns; ++i)
            benchmark::DoNotOptimize(lib.decode(f.jpeg, pixels));
        theirs = (process_cpu_seconds() - before) / kRuns;
    }
    // The two must agree byte for byte, or the comparison means nothing.
    auto decoded = quelvara4_data::jpeg::decode(f.jpeg);
    if (!decoded || decoded->pixels != pixels)
        state.SkipWithError("our output differs from libjpeg-turbo's");
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["libjpeg_turbo_ms"] = theirs * 1e3;
    state.counters["ratio_vs_libjpeg_turbo"] = ours / theirs;
}
BENCHMARK(BM_JpegFaceRatioToLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sizes and samplings the speed target names: 640×480 and 2048×2048
// baseline files, 4:2:0 and 4:4:4. Each iteration decodes the same bytes
// with both decoders, alternating, and keeps the median of the per-round
// ratios so that other work on the machine weighs little.
struct Case {
    int width, height;
    char const* sample;
};

std::vector<std::uint8_t> const& case_file(Case const& c)
{
    static std::map<std::string, std::vector<std::uint8_t>> files;
    std::string key = fmt::format("{}x{}-{}", c.width, c.height, c.sample);
    auto [it, fresh] = files.try_emplace(key);
    if (fresh) {
        auto const& f = face();
        auto ppm = f.folder / (key + ".ppm");
        auto jpg = f.folder / (key + ".jpg");
        quelvara_testing::write_file(ppm, face_ppm(c.width, c.height));
        run(fmt::format("cjpeg -quality 90 -baseline -sample {} -outfile {} {}", c.sample, shell_quote(jpg.string()),
            shell_quote(ppm.string())));
        it->second = quelvara_testing::read_file(jpg);
    }
    return it->second;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_JpegRatioToLibjpegTurbo(benchmark::State& state, Case c)
{
    auto const& file = case_file(c);
    auto const& lib = LibJpeg::get();
    if (file.empty() || !lib.ok()) {
        state.SkipWithError("cjpeg or libjpeg.so.62 is missing");
        return;
    }
    int const runs = c.width * c.height > 1000000 ? 3 : 20;
    std::vector<std::uint8_t> pixels;
    std::vector<double> ratios, ours_ms, theirs_ms;
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            double before = process_cpu_seconds();
            for (int i = 0; i < runs; ++i) {
                auto decoded = quelvara4_data::jpeg::decode(file);
                benchmark::DoNotOptimize(decoded);
            }
            double ours = (process_cpu_seconds() - before) / runs;
            before = process_cpu_seconds();
            for (int i = 0; i < runs; ++i)
                benchmark::DoNotOptimize(lib.decode(file, pixels));
            double theirs = (process_cpu_seconds() - before) / runs;
            ours_ms.push_back(ours * 1e3);
            theirs_ms.push_back(theirs * 1e3);
            ratios.push_back(ours / std::max(theirs, 1e-9));
        }
    }
    auto decoded = quelvara4_data::jpeg::decode(file);
    if (!decoded || decoded->pixels != pixels)
        state.SkipWithError("our output differs from libjpeg-turbo's");
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libjpeg_turbo_ms"] = median(theirs_ms);
    state.counters["ratio_vs_libjpeg_turbo"] = median(ratios);
}
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 640x480_420, Case { 640, 480, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 640x480_444, Case { 640, 480, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 2048x2048_420, Case { 2048, 2048, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 2048x2048_444, Case { 2048, 2048, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK(BM_JpegFaceRatioToDjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Decode time of a 1024×1024 cube face: ours against djpeg -dct int on the
// same file, reported as a ratio (ours / djpeg; below 1 means faster).
#include "quelvara4_data/jpeg.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <filesystem>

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
std::vector<std::uint8_t> face_ppm(int size)
{
    std::string header = fmt::format("P6\n{} {}\n255\n", size, size);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    std::uint32_t state = 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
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
        quelvara_testing::write_file(ppm, face_ppm(1024));
        run(fmt::format("cjpeg -quality 90 -sample 2x2 -outfile {} {}", shell_quote(face.jpeg_path.string()), shell_quote(ppm.string())));
        auto tiny_ppm = face.folder / "tiny.ppm";
        quelvara_testing::write_file(tiny_ppm, face_ppm(8));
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

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Average seconds of one djpeg run over `runs`, started from one shell.
double djpeg_seconds(fs::path const& file, int runs)
{
    auto start = std::chrono::steady_clock::now();
    run(fmt::format("for i in $(seq {}); do djpeg -dct int -ppm -outfile /dev/null {}; done", runs, shell_quote(file.string())));
    return seconds_since(start) / runs;
}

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
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i) {
            auto decoded = quelvara4_data::jpeg::decode(f.jpeg);
            benchmark::DoNotOptimize(decoded);
        }
        ours = seconds_since(start) / kRuns;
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
BENCHMARK(BM_JpegFaceRatioToDjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

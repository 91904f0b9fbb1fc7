// Decode time of a 1024×1024 cube face: ours against djpeg -dct int on the
// same file, reported as ratios (ours / theirs; below 1 means faster): once
// against the djpeg program (its CPU time, less that of a run on an 8×8
// file), once against the same libjpeg-turbo in this process with the
// accurate integer transform that -dct int selects. Ours decodes as a game
// does, through one decoder into one buffer kept from file to file. The
// fresh-process figures start this program again for every decode (as a
// game that opens one picture does, with the C library's default memory
// behaviour) and time that one decode and its page faults in the new process.
#include "quelvara4_data/jpeg.h"

#include "libjpeg_reference.h"
#include "peer_timing.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;


namespace {

namespace fs = std::filesystem;
using peer_timing::children_cpu_seconds;
using peer_timing::median;
using peer_timing::process_cpu_seconds;
using quelvara_testing::run;
using quelvara_testing::shell_quote;
using quelvara_bench::face_ppm;
#ifdef QUELVARA_BENCH_LIBJPEG
using quelvara_bench::LibJpeg;
#endif

struct Face {
    fs::path folder;
    fs::path jpeg_path;
    fs::path tiny_path;
    std::vector<std::uint8_t> jpeg;
};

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

// Average CPU seconds of one djpeg run over `runs`, started from one shell
// (CPU time rather than wall time, so that other work on the machine does
// not count).
double djpeg_seconds(fs::path const& file, int runs)
{
    double before = children_cpu_seconds();
    run(fmt::format("for i in $(seq {}); do djpeg -dct int -ppm -outfile /dev/null {}; done", runs, shell_quote(file.string())));
    return (children_cpu_seconds() - before) / runs;
}

long minor_faults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}


void BM_JpegDecodeFace1024(benchmark::State& state)
{
    auto const& f = face();
    if (f.jpeg.empty()) {
        state.SkipWithError("cjpeg is missing");
        return;
    }
    quelvara4_data::jpeg::Decoder decoder;
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        auto decoded = decoder.decode(f.jpeg, pixels);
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
    quelvara4_data::jpeg::Decoder decoder;
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        double before = process_cpu_seconds();
        for (int i = 0; i < kRuns; ++i) {
            auto decoded = decoder.decode(f.jpeg, pixels);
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
    std::vector<std::uint8_t> pixels, ours_pixels;
    quelvara4_data::jpeg::Decoder decoder;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double before = process_cpu_seconds();
        for (int i = 0; i < kRuns; ++i) {
            auto decoded = decoder.decode(f.jpeg, ours_pixels);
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
// with both decoders, the side that runs first alternating from round to
// round, and keeps the median of the per-round ratios so that other work on
// the machine weighs little.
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

void BM_JpegRatioToLibjpegTurbo(benchmark::State& state, Case c)
{
    auto const& file = case_file(c);
    auto const& lib = LibJpeg::get();
    if (file.empty() || !lib.ok()) {
        state.SkipWithError("cjpeg or libjpeg.so.62 is missing");
        return;
    }
    int const runs = c.width * c.height > 1000000 ? 3 : 20;
    std::vector<std::uint8_t> pixels, ours_pixels;
    quelvara4_data::jpeg::Decoder decoder;
    std::vector<double> ratios, ours_ms, theirs_ms;
    long faults = 0;
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        peer_timing::alternate(
            15,
            [&](int round) {
                double const before = process_cpu_seconds();
                long const faults_before = minor_faults();
                for (int i = 0; i < runs; ++i) {
                    auto decoded = decoder.decode(file, ours_pixels);
                    benchmark::DoNotOptimize(decoded);
                }
                // The first round meets each size for the first time.
                if (round > 0)
                    faults += minor_faults() - faults_before;
                ours = (process_cpu_seconds() - before) / runs;
            },
            [&](int) {
                double const before = process_cpu_seconds();
                for (int i = 0; i < runs; ++i)
                    benchmark::DoNotOptimize(lib.decode(file, pixels));
                theirs = (process_cpu_seconds() - before) / runs;
            },
            [&](int) {
                ours_ms.push_back(ours * 1e3);
                theirs_ms.push_back(theirs * 1e3);
                ratios.push_back(ours / std::max(theirs, 1e-9));
            });
    }
    auto decoded = quelvara4_data::jpeg::decode(file);
    if (!decoded || decoded->pixels != pixels)
        state.SkipWithError("our output differs from libjpeg-turbo's");
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libjpeg_turbo_ms"] = median(theirs_ms);
    state.counters["ratio_vs_libjpeg_turbo"] = median(ratios);
    state.counters["ours_faults_per_decode"] = static_cast<double>(faults) / (14.0 * runs);
}
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 640x480_420, Case { 640, 480, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 640x480_444, Case { 640, 480, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 2048x2048_420, Case { 2048, 2048, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegRatioToLibjpegTurbo, 2048x2048_444, Case { 2048, 2048, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// ---------------------------------------------------------------------------
// One decode in a fresh process
//
// The parent starts this program again with QUELVARA_JPEG_ONE_DECODE set to
// "<decoder> <jpeg file> <result file>"; before the benchmarks start, the
// child reads the file, decodes it once with "ours" or "turbo" into a buffer
// of its own, writes the CPU nanoseconds and minor page faults of that
// decode to the result file and ends.

long long process_cpu_ns()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct OneDecode {
    long long ns = 0;
    long faults = 0;
    bool ok = false;
};

[[maybe_unused]] int const kOneDecodeChild = [] {
    char const* request = std::getenv("QUELVARA_JPEG_ONE_DECODE");
    if (!request)
        return 0;
    std::string which, path, result;
    std::istringstream(request) >> which >> path >> result;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> const file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    long long ns = 0;
    long faults = 0;
    if (which == "ours") {
        long const faults_before = minor_faults();
        long long const before = process_cpu_ns();
        quelvara4_data::jpeg::Decoder decoder;
        std::vector<std::uint8_t> pixels;
        ok = decoder.decode(file, pixels).has_value();
        benchmark::DoNotOptimize(pixels.data());
        ns = process_cpu_ns() - before;
        faults = minor_faults() - faults_before;
    }
#ifdef QUELVARA_BENCH_LIBJPEG
    if (which == "turbo" && LibJpeg::get().ok()) {
        long const faults_before = minor_faults();
        long long const before = process_cpu_ns();
        std::vector<std::uint8_t> pixels;
        ok = LibJpeg::get().decode(file, pixels) != 0;
        benchmark::DoNotOptimize(pixels.data());
        ns = process_cpu_ns() - before;
        faults = minor_faults() - faults_before;
    }
#endif
    std::ofstream(result) << (ok ? 1 : 0) << ' ' << ns << ' ' << faults << '\n';
    std::_Exit(0);
}();

// Starts this program for one decode and reads what it measured.
OneDecode decode_in_fresh_process(std::string const& which, fs::path const& jpeg, fs::path const& result)
{
    std::string const request = fmt::format("QUELVARA_JPEG_ONE_DECODE={} {} {}", which, jpeg.string(), result.string());
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 25) != "QUELVARA_JPEG_ONE_DECODE=")
            env.push_back(*e);
    env.push_back(const_cast<char*>(request.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = { self, nullptr };
    pid_t pid = 0;
    OneDecode out;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0)
        return out;
    int status = 0;
    waitpid(pid, &status, 0);
    int ok = 0;
    std::ifstream(result) >> ok >> out.ns >> out.faults;
    out.ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

#ifdef QUELVARA_BENCH_LIBJPEG
// Rounds of one fresh process for ours and one for libjpeg-turbo on the same
// file, alternating; the median of the per-round ratios is reported.
void BM_JpegFreshProcessRatioToLibjpegTurbo(benchmark::State& state, Case c)
{
    auto const& file = case_file(c);
    if (file.empty() || !LibJpeg::get().ok()) {
        state.SkipWithError("cjpeg or libjpeg.so.62 is missing");
        return;
    }
    auto const& f = face();
    fs::path const jpeg = f.folder / fmt::format("fresh-{}x{}-{}.jpg", c.width, c.height, c.sample);
    fs::path const result = f.folder / "fresh-result.txt";
    quelvara_testing::write_file(jpeg, file);
    std::vector<double> ratios, ours_ms, theirs_ms, ours_faults, theirs_faults;
    bool failed = false;
    for (auto _ : state) {
        OneDecode ours, theirs;
        peer_timing::alternate(
            15, [&](int) { ours = decode_in_fresh_process("ours", jpeg, result); },
            [&](int) { theirs = decode_in_fresh_process("turbo", jpeg, result); },
            [&](int) {
                failed = failed || !ours.ok || !theirs.ok;
                ours_ms.push_back(static_cast<double>(ours.ns) * 1e-6);
                theirs_ms.push_back(static_cast<double>(theirs.ns) * 1e-6);
                ours_faults.push_back(static_cast<double>(ours.faults));
                theirs_faults.push_back(static_cast<double>(theirs.faults));
                ratios.push_back(static_cast<double>(ours.ns) / static_cast<double>(std::max(theirs.ns, 1LL)));
            });
    }
    if (failed) {
        state.SkipWithError("a fresh-process decode failed");
        return;
    }
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["libjpeg_turbo_ms"] = median(theirs_ms);
    state.counters["ours_faults"] = median(ours_faults);
    state.counters["libjpeg_turbo_faults"] = median(theirs_faults);
    state.counters["ratio_vs_libjpeg_turbo"] = median(ratios);
    state.counters["goal_ratio"] = median(ratios) / 1.5;
}
BENCHMARK_CAPTURE(BM_JpegFreshProcessRatioToLibjpegTurbo, 640x480_420, Case { 640, 480, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegFreshProcessRatioToLibjpegTurbo, 640x480_444, Case { 640, 480, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegFreshProcessRatioToLibjpegTurbo, 768x768_420, Case { 768, 768, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegFreshProcessRatioToLibjpegTurbo, 2048x2048_420, Case { 2048, 2048, "2x2" })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_JpegFreshProcessRatioToLibjpegTurbo, 2048x2048_444, Case { 2048, 2048, "1x1" })->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

BENCHMARK(BM_JpegFaceRatioToDjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

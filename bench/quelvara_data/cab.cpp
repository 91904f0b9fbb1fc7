// Random-read latency from a large MSZIP cabinet whose blocks refer back into
// earlier blocks, against cabextract and cat over the same cabinet; and the
// extraction of every file of a gcab-made cabinet (compressible text or
// incompressible random bytes) against cabextract, both sides writing the
// files to /dev/null, cabextract's start-up measured on a cabinet of one tiny
// file and taken off (or both sides a whole process).
#include "quelvara_data/cab.h"

#include "peer_timing.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

using namespace quelvara_data;
using namespace quelvara_data::cab;
namespace fs = std::filesystem;

constexpr std::size_t kDataSize = 48u << 20; // 1,536 MSZIP blocks

// A cabinet made once per run in a temporary folder.
struct BigCab {
    quelvara_testing::TempDir dir;
    ByteVec data;
    fs::path cab;

    BigCab()
    {
        std::mt19937 rng(42);
        data.reserve(kDataSize);
        while (data.size() < kDataSize) {
            if (data.size() > 40000 && rng() % 2 == 0) {
                std::size_t from = data.size() - (20000 + rng() % 12000);
                std::size_t n = 50 + rng() % 350;
                for (std::size_t i = 0; i < n; ++i)
                    data.push_back(data[from + i]);
            } else {
                std::size_t n = 20 + rng() % 180;
                for (std::size_t i = 0; i < n; ++i)
                    data.push_back(static_cast<std::uint8_t>("abcdefghijklmnop \n"[rng() % 18]));
            }
        }
        data.resize(kDataSize);
        quelvara_testing::write_file(dir / "in/big.bin", data);
        fs::create_directories(dir / "cabs");
        cab = dir / "cabs/DATAS.cab";
        std::string cmd = "python3 ";
        cmd += quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string());
        cmd += ' ';
        cmd += quelvara_testing::shell_quote(cab.string());
        cmd += ' ';
        cmd += quelvara_testing::shell_quote("big.bin=" + (dir / "in/big.bin").string());
        quelvara_testing::run(cmd);
    }
};

BigCab& big()
{
    static BigCab cab;
    return cab;
}

std::shared_ptr<CabFiles> open_files(std::optional<fs::path> index_dir)
{
    auto cab = Cabinet::open(std::make_shared<StdDir>(big().cab.parent_path()), "DATAS.cab");
    if (!cab)
        return nullptr;
    cab->use_index_dir(std::move(index_dir));
    std::vector<Cabinet> list;
    list.push_back(std::move(*cab));
    return std::make_shared<CabFiles>(std::move(list));
}

// 4 KiB reads at random offsets of a folder already walked once, so every
// read starts at most 64 blocks back at a checkpoint.
void BM_CabRandomRead4K(benchmark::State& state)
{
    auto files = open_files(std::nullopt);
    if (!files || !files->read_at("big.bin", kDataSize - 1, 1)) {
        state.SkipWithError("cannot read the cabinet");
        return;
    }
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto got = files->read_at("big.bin", rng() % (kDataSize - 4096), 4096);
        benchmark::DoNotOptimize(got);
    }
    state.counters["blocks/read"] = benchmark::Counter(
        static_cast<double>(files->cabinets()[0].blocks_inflated()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CabRandomRead4K)->Unit(benchmark::kMicrosecond);

// Sequential 64 KiB reads, served by the last decoded block and the next.
void BM_CabSequentialRead64K(benchmark::State& state)
{
    auto files = open_files(std::nullopt);
    std::uint64_t pos = 0;
    for (auto _ : state) {
        if (pos + 65536 > kDataSize)
            pos = 0;
        auto got = files->read_at("big.bin", pos, 65536);
        benchmark::DoNotOptimize(got);
        pos += 65536;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_CabSequentialRead64K)->Unit(benchmark::kMicrosecond);

// The first read of the last byte in a fresh run, with and without an index
// file from an earlier run.
void BM_CabFirstReadOfTheEnd(benchmark::State& state)
{
    bool with_index = state.range(0) != 0;
    quelvara_testing::TempDir index;
    if (with_index) {
        auto warm = open_files(index.path());
        warm->read_at("big.bin", kDataSize - 1, 1);
    }
    for (auto _ : state) {
        auto files = open_files(with_index ? std::optional<fs::path>(index.path()) : std::nullopt);
        auto got = files->read_at("big.bin", kDataSize - 1, 1);
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_CabFirstReadOfTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Whole-cabinet baselines over the same file.
void BM_CabextractWhole(benchmark::State& state)
{
    auto cmd = "cabextract -q -p " + quelvara_testing::shell_quote(big().cab.string()) + " >/dev/null";
    for (auto _ : state)
        quelvara_testing::run(cmd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_CabextractWhole)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CatWhole(benchmark::State& state)
{
    auto cmd = "cat " + quelvara_testing::shell_quote(big().cab.string()) + " >/dev/null";
    for (auto _ : state)
        quelvara_testing::run(cmd);
}
BENCHMARK(BM_CatWhole)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---------------------------------------------------------------------------
// Whole extraction against cabextract

// What a set's files hold.
enum class SetKind {
    // Text with repeats near and far, and tables of small numbers: several
    // megabytes that compress well.
    Compressible = 0,
    // Random bytes, as pictures and films already compressed are: 20 MB that
    // gcab can only keep in stored deflate blocks.
    Incompressible = 1,
};

// A copy of a cabinet with every data block's checksum zeroed, which tells
// cabextract that there is none to check (we check none); empty when the
// cabinet is not laid out as gcab writes it.
fs::path without_checksums(fs::path const& cab)
{
    auto bytes = quelvara_testing::read_file(cab);
    auto u16 = [&](std::size_t at) { return std::size_t(bytes[at]) | std::size_t(bytes[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // No reserved fields (flag 4), as gcab writes.
    if (bytes.size() < 36 || (u16(30) & 4) != 0)
        return {};
    for (std::size_t folder = 0; folder < u16(26); ++folder) {
        std::size_t const entry = 36 + 8 * folder;
        if (entry + 8 > bytes.size())
            return {};
        std::size_t at = u32(entry);
        for (std::size_t block = 0; block < u16(entry + 4); ++block) {
            if (at + 8 > bytes.size())
                return {};
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, 0);
            at += 8 + u16(at + 4);
        }
    }
    fs::path out = cab;
    out.replace_extension(".nosum.cab");
    quelvara_testing::write_file(out, bytes);
    return out;
}

// Made-up files put in one MSZIP cabinet by gcab, and the same without its
// blocks' checksums; and a cabinet of one 16-byte file, whose extraction is
// cabextract's start-up.
struct GcabSet {
    quelvara_testing::TempDir dir;
    fs::path cab;
    fs::path nosum;
    fs::path tiny;
    std::uint64_t bytes = 0;
    bool ok = false;

    explicit GcabSet(SetKind kind)
    {
        std::mt19937 rng(7);
        std::vector<std::string> names;
        for (int file = 0; file < 6; ++file) {
            ByteVec data;
            std::size_t size = kind == SetKind::Incompressible
                ? (std::size_t(20) << 20) / 6 + rng() % 4096
                : (std::size_t(1) << 20) + (rng() % (std::size_t(1) << 20));
            data.reserve(size);
            while (data.size() < size) {
                if (kind == SetKind::Incompressible) {
                    std::uint32_t v = rng();
                    for (int k = 0; k < 4; ++k)
                        data.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                } else if (file % 3 == 2) {
                    // A table of small numbers.
                    std::uint32_t v = rng() % 4096;
                    for (int k = 0; k < 4; ++k)
                        data.push_back(static_cast<std::uint8_t>(v >> (3 * k)));
                } else if (data.size() > 4000 && rng() % 3 == 0) {
                    std::size_t from = data.size() - (1 + rng() % std::min<std::size_t>(data.size() - 1, 30000));
                    std::size_t n = 4 + rng() % 200;
                    for (std::size_t i = 0; i < n; ++i)
                        data.push_back(data[from + i]);
                } else {
                    std::size_t n = 5 + rng() % 60;
                    for (std::size_t i = 0; i < n; ++i)
                        data.push_back(static_cast<std::uint8_t>("etaoin shrdlu,.\nETAOIN0123456789"[rng() % 33]));
                }
            }
            data.resize(size);
            bytes += size;
            std::string name = "file" + std::to_string(file) + ".dat";
            quelvara_testing::write_file(dir / "in" / name, data);
            names.push_back(name);
        }
        cab = dir / "set.cab";
        tiny = dir / "tiny.cab";
        quelvara_testing::write_file(dir / "in" / "tiny.dat", "sixteen bytes..\n");
        std::string const in = "cd " + quelvara_testing::shell_quote((dir / "in").string()) + " && gcab -c -z ";
        std::string cmd = in + quelvara_testing::shell_quote(cab.string());
        for (auto const& name : names)
            cmd += " " + name;
        ok = quelvara_testing::run(cmd + " 2>&1").exit_code == 0 && fs::exists(cab)
            && quelvara_testing::run(in + quelvara_testing::shell_quote(tiny.string()) + " tiny.dat 2>&1").exit_code == 0;
        if (ok)
            nosum = without_checksums(cab);
    }
};

GcabSet& gcab_set(SetKind kind)
{
    if (kind == SetKind::Compressible) {
        static GcabSet compressible(SetKind::Compressible);
        return compressible;
    }
    static GcabSet incompressible(SetKind::Incompressible);
    return incompressible;
}

double cpu_seconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wall_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `cabextract -q -p` on the cabinet with its output to /dev/null, or
// `cabextract -q -d FOLDER` writing the files into `into`, started directly
// (no shell); the processor seconds of its whole process.
double cabextract_seconds(fs::path const& cab, std::optional<fs::path> const& into = std::nullopt)
{
    if (into)
        return peer_timing::child_cpu_seconds({ "cabextract", "-q", "-d", into->string(), cab.string() });
    return peer_timing::child_cpu_seconds({ "cabextract", "-q", "-p", cab.string() });
}

// A folder in memory (tmpfs) for cabextract's files, so that they end in
// memory as the bytes of a whole-file read do; the set's own folder when
// there is none. Emptied after each run, outside the time.
fs::path memory_folder(GcabSet const& set)
{
    std::error_code ec;
    fs::path const shm = "/dev/shm";
    fs::path const base = fs::is_directory(shm, ec) ? shm : set.dir.path();
    return base / ("quelvara-cab-bench-" + std::to_string(::getpid()));
}

// One round's cabextract: its processor and wall seconds on the set with
// those of the same run on the tiny cabinet (its start-up) taken off, the
// two runs in the round's order.
struct CabextractRound {
    double cpu = 0, wall = 0, startup_cpu = 0, whole_cpu = 0;
};

CabextractRound cabextract_round(GcabSet const& set, int round, std::optional<fs::path> const& into = std::nullopt,
    fs::path const& cab = {})
{
    auto timed = [&](fs::path const& cab) {
        std::error_code ec;
        if (into)
            fs::create_directories(*into, ec);
        double const wall = wall_seconds();
        double const cpu = cabextract_seconds(cab, into);
        double const took = wall_seconds() - wall;
        if (into)
            fs::remove_all(*into, ec);
        return std::pair(cpu, took);
    };
    std::pair<double, double> whole, startup;
    fs::path const& extracted = cab.empty() ? set.cab : cab;
    if (round % 2 == 0) {
        whole = timed(extracted);
        startup = timed(set.tiny);
    } else {
        startup = timed(set.tiny);
        whole = timed(extracted);
    }
    return { std::max(whole.first - startup.first, 1e-6), std::max(whole.second - startup.second, 1e-6), startup.first, whole.first };
}

// Opens the cabinet and reads every file, whole as a game's first start does
// (piece 0) or in pieces of `piece` bytes as an extraction streams them,
// writing them to `out` when it is open and keeping them in `held` when
// given, as a game holds the files it loads; the bytes read.
std::uint64_t extract_all(fs::path const& cab_path, int out = -1, std::uint64_t piece = 0, std::vector<ByteVec>* held = nullptr)
{
    auto cab = Cabinet::open(std::make_shared<StdDir>(cab_path.parent_path()), cab_path.filename().string());
    if (!cab)
        return 0;
    cab->use_index_dir(std::nullopt);
    std::vector<Cabinet> list;
    list.push_back(std::move(*cab));
    CabFiles files(std::move(list));
    std::uint64_t total = 0;
    for (auto const& file : files.cabinets()[0].files()) {
        std::uint64_t step = piece == 0 ? file.size : piece;
        for (std::uint64_t at = 0; at < file.size; at += step) {
            auto got = files.read_at(file.name, at, std::min<std::uint64_t>(step, file.size - at));
            if (!got)
                return 0;
            total += got->size();
            benchmark::DoNotOptimize(got->data());
            if (out >= 0 && ::write(out, got->data(), got->size()) != static_cast<ssize_t>(got->size()))
                return 0;
            if (held)
                held->push_back(std::move(*got));
        }
    }
    return total;
}

long minor_faults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child of a fresh-process round: one extraction to /dev/null, or one
// that holds every file read (`hold` 1), its processor time and page faults
// written to the result file; held files are let go after the time.
[[maybe_unused]] int const kExtractChild = [] {
    char const* request = std::getenv("QUELVARA_CAB_ONE_EXTRACTION");
    if (!request)
        return 0;
    std::string cab, result;
    std::uint64_t piece = 0;
    int hold = 0;
    std::istringstream(request) >> cab >> result >> piece >> hold;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<ByteVec> held;
    long faults = minor_faults();
    double cpu = cpu_seconds(RUSAGE_SELF);
    std::uint64_t bytes = hold ? extract_all(cab, -1, piece, &held) : extract_all(cab, null, piece);
    cpu = cpu_seconds(RUSAGE_SELF) - cpu;
    faults = minor_faults() - faults;
    std::ofstream(result) << bytes << ' ' << cpu << ' ' << faults << '\n';
    std::_Exit(0);
}();

struct OneExtraction {
    std::uint64_t bytes = 0;
    double cpu = 0;       // the extraction's processor seconds
    double process = 0;   // the whole child's, its start included
    long faults = 0;
};

// Starts this program for one extraction and reads what it measured.
OneExtraction extract_in_fresh_process(fs::path const& cab, fs::path const& result, std::uint64_t piece, bool hold = false)
{
    std::string const request = "QUELVARA_CAB_ONE_EXTRACTION=" + cab.string() + " " + result.string() + " "
        + std::to_string(piece) + " " + (hold ? "1" : "0");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("QUELVARA_CAB_ONE_EXTRACTION="))
            env.push_back(*e);
    env.push_back(const_cast<char*>(request.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = { self, nullptr };
    OneExtraction out;
    double before = cpu_seconds(RUSAGE_CHILDREN);
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0)
        return out;
    int status = 0;
    waitpid(pid, &status, 0);
    out.process = cpu_seconds(RUSAGE_CHILDREN) - before;
    std::ifstream(result) >> out.bytes >> out.cpu >> out.faults;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out.bytes = 0;
    return out;
}

// Alternating rounds of ours (in this process) and of `cabextract -p`, both
// writing every file to /dev/null; the medians of the per-round ratios of
// processor time and of wall time, cabextract's start-up taken off both;
// on the compressible set (argument 0) or the incompressible one (1).
void BM_CabExtractAllVsCabextract(benchmark::State& state)
{
    auto& set = gcab_set(static_cast<SetKind>(state.range(0)));
    if (!set.ok) {
        state.SkipWithError("gcab is missing");
        return;
    }
    if (cabextract_seconds(set.cab) < 0) {
        state.SkipWithError("cabextract is missing");
        return;
    }
    if (extract_all(set.cab) != set.bytes) {
        state.SkipWithError("our extraction gives the wrong number of bytes");
        return;
    }
    int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<double> cpu_ratios, wall_ratios, ours_ms, theirs_ms, startup_ms;
    for (auto _ : state) {
        double ours_cpu = 0, ours_wall = 0;
        CabextractRound theirs;
        peer_timing::alternate(
            11,
            [&](int) {
                double const cpu = peer_timing::process_cpu_seconds(), wall = wall_seconds();
                benchmark::DoNotOptimize(extract_all(set.cab, null));
                ours_cpu = peer_timing::process_cpu_seconds() - cpu;
                ours_wall = wall_seconds() - wall;
            },
            [&](int round) { theirs = cabextract_round(set, round); },
            [&](int) {
                cpu_ratios.push_back(ours_cpu / theirs.cpu);
                wall_ratios.push_back(ours_wall / theirs.wall);
                ours_ms.push_back(ours_cpu * 1e3);
                theirs_ms.push_back(theirs.cpu * 1e3);
                startup_ms.push_back(theirs.startup_cpu * 1e3);
            });
    }
    ::close(null);
    state.counters["MB"] = double(set.bytes) / 1e6;
    state.counters["ours_cpu_ms"] = peer_timing::median(ours_ms);
    state.counters["cabextract_cpu_ms"] = peer_timing::median(theirs_ms);
    state.counters["cabextract_startup_ms"] = peer_timing::median(startup_ms);
    state.counters["ratio_to_cabextract"] = peer_timing::median(cpu_ratios);
    state.counters["wall_ratio_to_cabextract"] = peer_timing::median(wall_ratios);
}
BENCHMARK(BM_CabExtractAllVsCabextract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same in a fresh process each time, as a player's first start or an
// extraction tool runs, in 64 KiB pieces as an extraction streams (argument
// 65536) or a whole file at a time as a game reads (0): ours timed from
// opening the cabinet to the last byte written to /dev/null against
// cabextract with its start-up taken off (`ratio_to_cabextract`), and both
// whole processes with their starts (`whole_process_ratio`); the second
// argument is the set, compressible (0) or incompressible (1).
//
// Whole files are read as a game reads them, into memory it keeps: fresh
// memory, each page of which the system clears and maps, a cost that
// `cabextract -p`, streaming through a small buffer, never pays. So whole
// files are also timed with both sides ending with every file in memory
// (`held_ratio_to_cabextract`): ours holding every file read, cabextract
// writing them into a memory folder (tmpfs) with `-d`, its start-up on the
// tiny cabinet, extracted the same way, taken off.
//
// cabextract checks each block's checksum, which we do not (a third of its
// time on the random bytes): `nosum_ratio_to_cabextract` sets ours against
// it on the same cabinet with the checksums zeroed, which it then skips.
void BM_CabFreshProcessVsCabextract(benchmark::State& state)
{
    std::uint64_t piece = static_cast<std::uint64_t>(state.range(0));
    auto& set = gcab_set(static_cast<SetKind>(state.range(1)));
    if (!set.ok) {
        state.SkipWithError("gcab is missing");
        return;
    }
    if (cabextract_seconds(set.cab) < 0) {
        state.SkipWithError("cabextract is missing");
        return;
    }
    fs::path result = set.dir / "fresh-result.txt";
    bool const held = piece == 0;
    fs::path const memory = memory_folder(set);
    std::vector<double> ratios, process_ratios, ours_ms, theirs_ms, faults;
    std::vector<double> held_ratios, held_ms, to_memory_ms, nosum_ratios, nosum_ms;
    bool const nosum = !set.nosum.empty();
    bool failed = false;
    for (auto _ : state) {
        OneExtraction ours, ours_held;
        CabextractRound theirs, theirs_to_memory, theirs_nosum;
        peer_timing::alternate(
            11,
            [&](int) {
                ours = extract_in_fresh_process(set.cab, result, piece);
                failed = failed || ours.bytes != set.bytes;
                faults.push_back(double(ours.faults));
                if (held) {
                    ours_held = extract_in_fresh_process(set.cab, result, piece, true);
                    failed = failed || ours_held.bytes != set.bytes;
                }
            },
            [&](int round) {
                theirs = cabextract_round(set, round);
                if (nosum)
                    theirs_nosum = cabextract_round(set, round, std::nullopt, set.nosum);
                if (held)
                    theirs_to_memory = cabextract_round(set, round, memory);
            },
            [&](int) {
                ratios.push_back(ours.cpu / theirs.cpu);
                if (nosum) {
                    nosum_ratios.push_back(ours.cpu / theirs_nosum.cpu);
                    nosum_ms.push_back(theirs_nosum.cpu * 1e3);
                }
                process_ratios.push_back(ours.process / std::max(theirs.whole_cpu, 1e-6));
                ours_ms.push_back(ours.cpu * 1e3);
                theirs_ms.push_back(theirs.cpu * 1e3);
                if (held) {
                    held_ratios.push_back(ours_held.cpu / theirs_to_memory.cpu);
                    held_ms.push_back(ours_held.cpu * 1e3);
                    to_memory_ms.push_back(theirs_to_memory.cpu * 1e3);
                }
            });
    }
    if (failed) {
        state.SkipWithError("a fresh-process extraction failed");
        return;
    }
    state.counters["ours_cpu_ms"] = peer_timing::median(ours_ms);
    state.counters["cabextract_cpu_ms"] = peer_timing::median(theirs_ms);
    state.counters["ours_faults"] = peer_timing::median(faults);
    state.counters["ratio_to_cabextract"] = peer_timing::median(ratios);
    state.counters["whole_process_ratio"] = peer_timing::median(process_ratios);
    if (nosum) {
        state.counters["cabextract_nosum_cpu_ms"] = peer_timing::median(nosum_ms);
        state.counters["nosum_ratio_to_cabextract"] = peer_timing::median(nosum_ratios);
    }
    if (held) {
        state.counters["held_ours_cpu_ms"] = peer_timing::median(held_ms);
        state.counters["cabextract_to_memory_cpu_ms"] = peer_timing::median(to_memory_ms);
        state.counters["held_ratio_to_cabextract"] = peer_timing::median(held_ratios);
    }
}
BENCHMARK(BM_CabFreshProcessVsCabextract)
    ->Args({ 65536, 0 })
    ->Args({ 0, 0 })
    ->Args({ 65536, 1 })
    ->Args({ 0, 1 })
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

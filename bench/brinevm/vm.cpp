// Interpreter and driver speed against the reference lua5.1 on the same chunks and source files, reported as ratios of time, instructions and peak memory.
#include "brinevm/load.h"
#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"
#include "brinevm/undump.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace brinevm;
namespace fs = std::filesystem;

struct Program {
    char const* name;
    char const* source;
};

constexpr Program kPrograms[] = {
    { "fib", "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
             "local r = fib(30)\n" },
    { "loops", "local s = 0\nfor i = 1, 5000000 do s = s + i % 7 * 2 - 1 end\n"
               "local x = 1.5\nfor i = 1, 2000000 do x = x * 1.0000001 + 0.5 / i end\n" },
    { "tables", "local t = {}\nfor i = 1, 500000 do t[i] = i * 2 end\n"
                "local s = 0\nfor i = 1, 500000 do s = s + t[i] end\n"
                "local h = {}\nfor i = 1, 100000 do h['k' .. (i % 5000)] = i end\n"
                "for r = 1, 20 do for i = 1, 5000 do s = s + (h['k' .. i] or 0) end end\n" },
    { "concat", "local parts = {}\nfor i = 1, 100000 do parts[#parts + 1] = 'item' .. i .. ',' .. i * 2 end\n"
                "local s = ''\nfor i = 1, 3000 do s = s .. i end\n" },
    { "strings", "local s = 0\nfor i = 1, 100000 do\n"
                 "  local t = string.format('%d:%s', i, 'abc')\n"
                 "  s = s + #t:upper() + (t:find(':', 1, true) or 0) + #t:sub(2, 4)\nend\n"
                 "local text = string.rep('hello world ', 2000)\n"
                 "for i = 1, 20 do s = s + select(2, text:gsub('o', '0')) end\n" },
    { "closures", "local function adder(n) return function(x) return x + n end end\n"
                  "local s = 0\nfor i = 1, 500000 do local f = adder(i) s = s + f(1) end\n"
                  "local function counter() local c = 0 return function() c = c + 1 return c end end\n"
                  "local c = counter()\nfor i = 1, 1000000 do c() end\n" },
    { "methods", "local Point = {}\nfunction Point.new(x, y) return {x = x, y = y, move = Point.move, len2 = Point.len2} end\n"
                 "function Point:move(dx, dy) self.x = self.x + dx self.y = self.y + dy end\n"
                 "function Point:len2() return self.x * self.x + self.y * self.y end\n"
                 "local p = Point.new(0, 0)\nlocal s = 0\n"
                 "for i = 1, 1000000 do p:move(1, -1) s = s + p:len2() % 3 end\n" },
    // Objects as scripts usually make them: a class table as the metatable's
    // "__index", a new object each iteration, methods found through it.
    { "methods_meta", "local Point = {}\nPoint.__index = Point\n"
                      "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
                      "function Point:move(dx, dy) self.x = self.x + dx self.y = self.y + dy end\n"
                      "function Point:len2() return self.x * self.x + self.y * self.y end\n"
                      "local s = 0\nfor i = 1, 1000000 do\n"
                      "  local p = Point.new(i, -i) p:move(1, -1) s = s + p:len2() % 3\nend\n" },
};

// The goals every program is held to against lua5.1: at most this share of
// its instructions and of its processor time.
constexpr double kInstrGoal = 0.9;
constexpr double kTimeGoal = 1.0;

struct Compiled {
    quelvara_testing::TempDir dir;
    std::map<std::string, std::vector<std::uint8_t>> chunks;
    bool ok = false;
};

Compiled& compiled()
{
    static Compiled c;
    static bool done = [] {
        c.ok = quelvara_testing::have_tool("luac5.1") && quelvara_testing::have_tool("lua5.1");
        if (!c.ok)
            return false;
        for (auto const& p : kPrograms) {
            quelvara_testing::write_file(c.dir / (std::string(p.name) + ".lua"), p.source);
            auto r = quelvara_testing::run("cd " + quelvara_testing::shell_quote(c.dir.path().string()) + " && luac5.1 -o "
                + p.name + ".luac " + p.name + ".lua");
            c.ok = c.ok && r.exit_code == 0;
            c.chunks[p.name] = quelvara_testing::read_file(c.dir / (std::string(p.name) + ".luac"));
        }
        quelvara_testing::write_file(c.dir / "empty.lua", "");
        quelvara_testing::run("cd " + quelvara_testing::shell_quote(c.dir.path().string()) + " && luac5.1 -o empty.luac empty.lua");
        return true;
    }();
    (void)done;
    return c;
}

struct ChildRun {
    double seconds = 0;
    long maxrss_kb = 0;
};

// Runs a program as a child process: its CPU time and peak memory. With
// `self_chunk` set, the benchmark binary itself runs that chunk (see
// run_child_chunk), so both interpreters are timed the same way.
ChildRun run_child(std::vector<std::string> const& args, std::string const& self_chunk = {})
{
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_store;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    if (!self_chunk.empty()) {
        env_store.push_back("BRINEVM_BENCH_CHUNK=" + self_chunk);
        envp.push_back(env_store.back().data());
    }
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return {};
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    // CPU time of the child: steadier than wall time on a busy machine.
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return { cpu, usage.ru_maxrss };
}

// Peak resident memory (kB) of a command, measured by GNU time; -1 when
// time is missing.
long peak_kb(std::string const& command)
{
    if (!quelvara_testing::have_tool("time") || access("/usr/bin/time", X_OK) != 0)
        return -1;
    auto r = quelvara_testing::run("/usr/bin/time -f '%M' " + command + " 2>&1 >/dev/null");
    return r.exit_code == 0 ? std::atol(r.out.c_str()) : -1;
}

// Instructions a program executes, counted by callgrind, with an optional
// environment setting ahead of it; -1 without valgrind. Instruction counts
// do not depend on how busy the machine is.
long long instructions(std::string const& program, std::string const& env = {})
{
    if (!quelvara_testing::have_tool("valgrind"))
        return -1;
    std::string prefix = env.empty() ? "" : "env " + quelvara_testing::shell_quote(env) + " ";
    auto r = quelvara_testing::run(prefix + "valgrind --tool=callgrind --callgrind-out-file=/dev/null " + program + " 2>&1 >/dev/null");
    auto at = r.out.find("Collected : ");
    if (r.exit_code != 0 || at == std::string::npos)
        return -1;
    return std::atoll(r.out.c_str() + at + 12);
}

// When the benchmark runs itself as a child with BRINEVM_BENCH_CHUNK set, it
// only runs that chunk and leaves, so that its peak memory can be measured
// like the reference's.
[[gnu::constructor]] void run_child_chunk()
{
    char const* path = std::getenv("BRINEVM_BENCH_CHUNK");
    if (!path)
        return;
    // Read with stdio, as the brine driver does: a file stream would set up
    // the C++ library's locales and count them as the interpreter's memory.
    std::vector<std::uint8_t> bytes;
    if (std::FILE* in = std::fopen(path, "rb")) {
        std::uint8_t block[16384];
        while (std::size_t got = std::fread(block, 1, sizeof block, in))
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(in);
    }
    LuaState L;
    // The standard libraries, as lua5.1 opens them before running a chunk.
    if (!stdlib::open_libs(L))
        std::_Exit(1);
    auto f = load_precompiled(L, bytes, "=bench");
    int rc = 1;
    if (f) {
        std::uint64_t slot = L.top;
        L.push(*f);
        rc = L.protected_call(slot, 0) ? 1 : 0;
    }
    std::_Exit(rc);
}

// The best of three child runs.
ChildRun best_of_three(std::vector<std::string> const& args, std::string const& self_chunk = {})
{
    ChildRun best { 1e9, 0 };
    for (int i = 0; i < 3; ++i) {
        ChildRun r = run_child(args, self_chunk);
        if (r.seconds < best.seconds)
            best = r;
    }
    return best;
}

// Our interpreter and lua5.1 on one chunk, run in turns so that a busy
// machine slows both alike: the best time of each over `rounds` turns.
// LuaJIT's interpreter (compiler off) runs the source text, as it cannot
// load 5.1 chunks: the upper anchor, measured in the same turns.
struct PairedRun {
    double ours = 1e9;
    double ref = 1e9;
    double luajit = 1e9;
};
PairedRun paired_best(std::string const& self, std::string const& chunk, std::string const& source, bool luajit, int rounds)
{
    PairedRun best;
    for (int i = 0; i < rounds; ++i) {
        best.ours = std::min(best.ours, run_child({ self }, chunk).seconds);
        best.ref = std::min(best.ref, run_child({ "lua5.1", chunk }).seconds);
        if (luajit)
            best.luajit = std::min(best.luajit, run_child({ "luajit", "-joff", source }).seconds);
    }
    return best;
}

void run_program(benchmark::State& state, char const* name)
{
    Compiled& c = compiled();
    if (!c.ok) {
        state.SkipWithError("lua5.1 and luac5.1 are needed");
        return;
    }
    auto const& chunk = c.chunks[name];
    double ours_total = 0;
    std::uint64_t peak_charge = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        LuaState L;
        if (auto r = stdlib::open_libs(L); !r) {
            state.SkipWithError(r.error().fmt().c_str());
            return;
        }
        auto f = load_precompiled(L, chunk, "=bench");
        if (!f) {
            state.SkipWithError(f.error().fmt().c_str());
            return;
        }
        std::uint64_t slot = L.top;
        L.push(*f);
        if (auto err = L.protected_call(slot, 0)) {
            state.SkipWithError(L.to_display(*err).c_str());
            return;
        }
        ours_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak_charge = std::max(peak_charge, L.gc.high_water());
        ++runs;
    }
    // Both interpreters as child processes on the same chunk, less the cost
    // of starting each on an empty chunk.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string file_name = (c.dir / (std::string(name) + ".luac")).string();
    std::string empty_name = (c.dir / "empty.luac").string();
    bool luajit = quelvara_testing::have_tool("luajit");
    PairedRun full = paired_best(self, file_name, (c.dir / (std::string(name) + ".lua")).string(), luajit, 5);
    PairedRun empty = paired_best(self, empty_name, (c.dir / "empty.lua").string(), luajit, 5);
    double ref_seconds = std::max(full.ref - empty.ref, 1e-6);
    double ours = std::max(full.ours - empty.ours, 1e-6);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["lua51_ms"] = ref_seconds * 1000;
    state.counters["time_ratio"] = ours / ref_seconds;
    state.counters["time_goal"] = kTimeGoal;
    state.counters["time_goal_met"] = ours / ref_seconds <= kTimeGoal ? 1 : 0;
    if (luajit) {
        double jit_seconds = std::max(full.luajit - empty.luajit, 1e-6);
        state.counters["luajit_joff_ms"] = jit_seconds * 1000;
        state.counters["luajit_joff_ratio"] = jit_seconds / ref_seconds;
    }
    state.counters["in_process_ms"] = runs ? ours_total / static_cast<double>(runs) * 1000 : 0;
    fs::path file = c.dir / (std::string(name) + ".luac");
    // Instructions executed on the chunk, less those of an empty chunk.
    auto chunk_env = [](std::string const& chunk) { return "BRINEVM_BENCH_CHUNK=" + chunk; };
    auto ours_command = [&](std::string const& chunk) {
        return "env " + quelvara_testing::shell_quote(chunk_env(chunk)) + " " + quelvara_testing::shell_quote(self);
    };
    long long ref_instr = instructions("lua5.1 " + quelvara_testing::shell_quote(file.string()));
    long long ref_instr_base = instructions("lua5.1 " + quelvara_testing::shell_quote(empty_name));
    long long ours_instr = instructions(quelvara_testing::shell_quote(self), chunk_env(file.string()));
    long long ours_instr_base = instructions(quelvara_testing::shell_quote(self), chunk_env(empty_name));
    if (ref_instr > ref_instr_base && ours_instr > ours_instr_base && ref_instr_base >= 0 && ours_instr_base >= 0) {
        state.counters["ours_minstr"] = static_cast<double>(ours_instr - ours_instr_base) / 1e6;
        state.counters["lua51_minstr"] = static_cast<double>(ref_instr - ref_instr_base) / 1e6;
        double ratio = static_cast<double>(ours_instr - ours_instr_base) / static_cast<double>(ref_instr - ref_instr_base);
        state.counters["instr_ratio"] = ratio;
        state.counters["instr_goal"] = kInstrGoal;
        state.counters["instr_goal_met"] = ratio <= kInstrGoal ? 1 : 0;
    }
    long ref_peak = peak_kb("lua5.1 " + quelvara_testing::shell_quote(file.string()));
    long ours_peak = peak_kb(ours_command(file.string()));
    // Peaks above what each interpreter needs for an empty chunk (our
    // binary also carries the benchmark and test libraries).
    long ref_base = peak_kb("lua5.1 " + quelvara_testing::shell_quote(empty_name));
    long ours_base = peak_kb(ours_command(empty_name));
    state.counters["lua51_peak_kb"] = static_cast<double>(ref_peak);
    state.counters["ours_peak_kb"] = static_cast<double>(ours_peak);
    // Start-up memory: the peaks of the empty chunk.
    state.counters["start_peak_ratio"] = ref_base > 0 ? static_cast<double>(ours_base) / static_cast<double>(ref_base) : 0;
    state.counters["peak_ratio"] = ref_peak > 0 ? static_cast<double>(ours_peak) / static_cast<double>(ref_peak) : 0;
    state.counters["lua51_peak_above_empty_kb"] = static_cast<double>(ref_peak - ref_base);
    state.counters["ours_peak_above_empty_kb"] = static_cast<double>(ours_peak - ours_base);
    state.counters["ours_charged_kb"] = static_cast<double>(peak_charge) / 1024.0;
    // The memory ratio means something only where the program needs memory
    // of its own; below a megabyte it is the noise of two process starts.
    long ref_above = ref_peak - ref_base;
    if (ref_above >= 1024)
        state.counters["peak_above_empty_ratio"] = static_cast<double>(ours_peak - ours_base) / static_cast<double>(ref_above);
}

// The brine driver against lua5.1 on the same source files, each as a child
// process: compilation included, start-up cost of an empty file subtracted.
void run_source(benchmark::State& state, char const* name)
{
    Compiled& c = compiled();
    fs::path brine = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/brine";
    if (!c.ok || !fs::exists(brine)) {
        state.SkipWithError("lua5.1 and the brine driver are needed");
        return;
    }
    std::string file = (c.dir / (std::string(name) + ".lua")).string();
    std::string empty = (c.dir / "empty.lua").string();
    ChildRun ours {}, ref {};
    for (auto _ : state) {
        ours = best_of_three({ brine.string(), file });
        ref = best_of_three({ "lua5.1", file });
    }
    double ours_s = std::max(ours.seconds - best_of_three({ brine.string(), empty }).seconds, 1e-6);
    double ref_s = std::max(ref.seconds - best_of_three({ "lua5.1", empty }).seconds, 1e-6);
    state.counters["brine_ms"] = ours_s * 1000;
    state.counters["lua51_ms"] = ref_s * 1000;
    state.counters["time_ratio"] = ours_s / ref_s;
    long ours_peak = peak_kb(quelvara_testing::shell_quote(brine.string()) + " " + quelvara_testing::shell_quote(file));
    long ref_peak = peak_kb("lua5.1 " + quelvara_testing::shell_quote(file));
    state.counters["brine_peak_kb"] = static_cast<double>(ours_peak);
    state.counters["lua51_peak_kb"] = static_cast<double>(ref_peak);
    state.counters["peak_ratio"] = ref_peak > 0 ? static_cast<double>(ours_peak) / static_cast<double>(ref_peak) : 0;
    // Start-up memory: both drivers on an empty file, the best of three
    // (page faults of a busy machine vary by a few pages).
    auto best_peak = [](std::string const& command) {
        long best = -1;
        for (int k = 0; k < 3; ++k)
            if (long kb = peak_kb(command); kb > 0 && (best < 0 || kb < best))
                best = kb;
        return best;
    };
    long ours_start = best_peak(quelvara_testing::shell_quote(brine.string()) + " " + quelvara_testing::shell_quote(empty));
    long ref_start = best_peak("lua5.1 " + quelvara_testing::shell_quote(empty));
    state.counters["brine_start_kb"] = static_cast<double>(ours_start);
    state.counters["lua51_start_kb"] = static_cast<double>(ref_start);
    state.counters["start_peak_ratio"] = ref_start > 0 ? static_cast<double>(ours_start) / static_cast<double>(ref_start) : 0;
}

// What starting costs: the brine driver and lua5.1 on an empty source file,
// their peak memory (the best of five, as page faults of a busy machine
// vary by a few pages) and the instructions they execute from the first
// one of the dynamic loader to the exit, against the start-up goals.
constexpr double kStartPeakGoal = 1.2;
constexpr double kStartInstrGoal = 1.5;

void start_up(benchmark::State& state)
{
    Compiled& c = compiled();
    fs::path brine = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/brine";
    if (!c.ok || !fs::exists(brine)) {
        state.SkipWithError("lua5.1 and the brine driver are needed");
        return;
    }
    std::string empty = quelvara_testing::shell_quote((c.dir / "empty.lua").string());
    std::string ours = quelvara_testing::shell_quote(brine.string()) + " " + empty;
    std::string ref = "lua5.1 " + empty;
    auto best_peak = [](std::string const& command) {
        long best = -1;
        for (int k = 0; k < 5; ++k)
            if (long kb = peak_kb(command); kb > 0 && (best < 0 || kb < best))
                best = kb;
        return best;
    };
    long ours_kb = -1, ref_kb = -1;
    long long ours_instr = -1, ref_instr = -1;
    for (auto _ : state) {
        ours_kb = best_peak(ours);
        ref_kb = best_peak(ref);
        ours_instr = instructions(ours);
        ref_instr = instructions(ref);
    }
    state.counters["brine_start_kb"] = static_cast<double>(ours_kb);
    state.counters["lua51_start_kb"] = static_cast<double>(ref_kb);
    if (ours_kb > 0 && ref_kb > 0) {
        double ratio = static_cast<double>(ours_kb) / static_cast<double>(ref_kb);
        state.counters["start_peak_ratio"] = ratio;
        state.counters["start_peak_goal"] = kStartPeakGoal;
        state.counters["start_peak_goal_met"] = ratio <= kStartPeakGoal ? 1 : 0;
    }
    if (ours_instr > 0 && ref_instr > 0) {
        double ratio = static_cast<double>(ours_instr) / static_cast<double>(ref_instr);
        state.counters["brine_start_kinstr"] = static_cast<double>(ours_instr) / 1e3;
        state.counters["lua51_start_kinstr"] = static_cast<double>(ref_instr) / 1e3;
        state.counters["start_instr_ratio"] = ratio;
        state.counters["start_instr_goal"] = kStartInstrGoal;
        state.counters["start_instr_goal_met"] = ratio <= kStartInstrGoal ? 1 : 0;
    }
}

// Compiling a large source text in process: the lexer, parser and code
// generator together.
void compile_source(benchmark::State& state)
{
    std::string src;
    for (int i = 0; i < 2000; ++i)
        for (auto const& p : kPrograms)
            src += "do\n" + std::string(p.source) + "end\n";
    std::span<const std::uint8_t> bytes(reinterpret_cast<std::uint8_t const*>(src.data()), src.size());
    for (auto _ : state) {
        auto p = compile_or_undump_in(bytes, "=bench", false);
        if (!p) {
            state.SkipWithError(p.error().fmt().c_str());
            return;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.size()));
}

} // namespace

BENCHMARK(compile_source)->Unit(benchmark::kMillisecond);
BENCHMARK(start_up)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, fib, "fib")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, loops, "loops")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, tables, "tables")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, concat, "concat")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, strings, "strings")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, closures, "closures")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, methods, "methods")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_source, methods_meta, "methods_meta")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(run_program, fib, "fib")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, loops, "loops")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, tables, "tables")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, concat, "concat")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, strings, "strings")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, closures, "closures")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, methods, "methods")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(run_program, methods_meta, "methods_meta")->Unit(benchmark::kMillisecond)->Iterations(3);

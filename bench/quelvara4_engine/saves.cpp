// The autosave of a game with 10,000 script globals: building the save text
// and replacing "save.xml" safely (temporary file, flush, rename), as a
// ratio to a plain flushed write of the same bytes; and reading the
// globals back. Goal: the autosave under 20 ms.
#include "quelvara4_data/xml.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/saves/saves.h"
#include "quelvara4_engine/saves/savexml.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using quelvara4_script::engine::SavedGlobal;
using quelvara4_script::engine::SavedValue;

// The read benchmark also checks its result against this count, so the globals built and the
// globals expected back change together.
constexpr std::size_t kGlobals = 10000;

// Cycles through the three kinds by i % 3, so bools, numbers and texts are mixed evenly: 0 gives a
// bool (true), 1 the number 0.25, 2 a text, 3 a bool again (false, as 3 is odd).
std::vector<SavedGlobal> many_globals()
{
    std::vector<SavedGlobal> globals;
    globals.reserve(kGlobals);
    for (std::size_t i = 0; i < kGlobals; ++i) {
        auto name = fmt::format("global_{}", i);
        switch (i % 3) {
        case 0: globals.push_back({ std::move(name), SavedValue::of_bool(i % 2 == 0) }); break;
        case 1: globals.push_back({ std::move(name), SavedValue::of_number(double(i) * 0.25) }); break;
        // The quotes and the ampersand are special characters in XML, so these values exercise
        // escaping on the way out and unescaping on the way back.
        default: globals.push_back({ std::move(name), SavedValue::of_text(fmt::format("a \"text\" & more {}", i)) }); break;
        }
    }
    return globals;
}

quelvara4_engine::savexml::SaveParts parts()
{
    std::vector<std::size_t> const counts { 8, 8, 8 };
    quelvara4_engine::inventory::Inventory bag(counts);
    for (int i = 0; i < 12; ++i)
        (void)bag.add(fmt::format("object{}", i));
    quelvara4_engine::savexml::SaveParts p;
    p.inventory = bag.to_xml();
    p.warp = "3D\\Harbour\\Quay.wp";
    p.music = "Music/Theme.ogg";
    p.played_time = 1234.5;
    return p;
}

// Writes the bytes over the file in place and flushes them: what a save
// costs at the least.
bool plain_write(std::filesystem::path const& path, std::string_view bytes)
{
    // O_TRUNC empties the old file at once, so a failure after this point leaves no earlier
    // content to fall back on. O_CREAT makes the file but not its folder, which the caller has to
    // create first.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // A short write counts as a failure and is not retried; the flush runs only once all bytes are
    // accepted.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when the write or
    // flush failed.
    return ::close(fd) == 0 && ok;
}

void BM_AutosaveOf10000Globals(benchmark::State& state)
{
    quelvara_testing::TempDir dir;
    auto folder = quelvara4_engine::saves::BackupFolder::on_disk(dir / "Backup");
    auto const globals = many_globals();
    auto const p = parts();
    // Built ahead of the loop from the same parts and globals, so the plain write's time holds no
    // text building.
    auto const bytes = quelvara4_engine::saves::to_disk(quelvara4_engine::savexml::save_text(p, globals));
    std::filesystem::create_directories(dir / "plain");
    double ours = 0, plain = 0, text_time = 0;
    std::size_t runs = 0;
    // Both writes run in every iteration, so the benchmark's own time is their sum; the autosave
    // alone is in the counters.
    for (auto _ : state) {
        auto start = Clock::now();
        auto text = quelvara4_engine::saves::to_disk(quelvara4_engine::savexml::save_text(p, globals));
        // The autosave's clock keeps running from the same start, so text_ms is a share of
        // autosave_ms and not an addition to it.
        text_time += std::chrono::duration<double>(Clock::now() - start).count();
        if (!folder.write("save.xml", text)) {
            state.SkipWithError("the autosave was not written");
            return;
        }
        auto middle = Clock::now();
        if (!plain_write(dir / "plain" / "save.xml", bytes)) {
            state.SkipWithError("the plain write failed");
            return;
        }
        auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
        ++runs;
    }
    state.counters["save_bytes"] = double(bytes.size());
    state.counters["autosave_ms"] = ours / double(runs) * 1e3;
    state.counters["text_ms"] = text_time / double(runs) * 1e3;
    state.counters["plain_write_ms"] = plain / double(runs) * 1e3;
    // Both totals cover the same runs, so their ratio equals that of the averages. The floor
    // prevents a division by zero.
    state.counters["ratio_to_plain_write"] = ours / std::max(plain, 1e-12);
}
BENCHMARK(BM_AutosaveOf10000Globals)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_GlobalsReadOf10000Globals(benchmark::State& state)
{
    auto const text = quelvara4_engine::saves::to_disk(quelvara4_engine::savexml::save_text(parts(), many_globals()));
    // A view into text, which has to outlive it.
    std::span<const std::uint8_t> const bytes(reinterpret_cast<std::uint8_t const*>(text.data()), text.size());
    double parse = 0, read = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto elements = quelvara4_data::xml::parse(bytes);
        if (!elements) {
            state.SkipWithError("the save is not XML");
            return;
        }
        auto middle = Clock::now();
        auto globals = quelvara4_engine::saves::globals(*elements);
        // Only the number of globals is compared, not their names or values.
        if (globals.size() != kGlobals) {
            state.SkipWithError("globals lost");
            return;
        }
        benchmark::DoNotOptimize(globals);
        // The elements and globals are destroyed after this reading, so freeing them counts in the
        // benchmark's own time but in neither counter.
        auto end = Clock::now();
        parse += std::chrono::duration<double>(middle - start).count();
        read += std::chrono::duration<double>(end - middle).count();
        ++runs;
    }
    // The XML reader's share and the globals' own.
    state.counters["parse_ms"] = parse / double(runs) * 1e3;
    state.counters["globals_ms"] = read / double(runs) * 1e3;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_GlobalsReadOf10000Globals)->Unit(benchmark::kMillisecond);

} // namespace

// Game 5's script side: the three follower snippets the play loop runs
// through one_shot every frame, compiled each time and kept by their text;
// and a save of 20,000 database entries written and read back, beside
// xmllint reading the same file.
#include "quelvara5_script/game.h"
#include "quelvara5_script/save.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

namespace engine = quelvara5_script::engine;
namespace script = quelvara5_script::script;
namespace game = quelvara5_script::game;

// Stands in for the disk: a save goes to memory, so the save timings include no file access. The
// slot names are ignored, and a new save replaces the one before.
class QuietStage final : public engine::NullEngine {
public:
    std::optional<engine::Bytes> read_script(std::string_view path) override
    {
        if (path == "./datas/scripts/quelvara.lua") {
            std::string_view text = "function Qvl_Address_GetCurrent() return qvl.address.scene, qvl.address.view end";
            return engine::Bytes(text.begin(), text.end());
        }
        return std::nullopt;
    }
    bool write_save(std::string_view, std::span<const std::uint8_t> bytes) override
    {
        last.assign(bytes.begin(), bytes.end());
        return true;
    }
    // Hands back whatever was saved last under any name; before the first save that is an empty
    // buffer, not nullopt.
    std::optional<engine::Bytes> read_save(std::string_view) override { return last; }
    std::vector<std::uint8_t> last;
};

constexpr char const* kFollowers[] = { "ishtar", "ishtar_mesopotamy", "sing_like_rain" };

// Returns the mean wall time of one frame in microseconds. Creating the script, its database and
// the follower table happens before the clock starts.
double follower_frame_us(benchmark::State& state, bool cache)
{
    auto s = script::Script::create(engine::EngineHandle(std::make_shared<QuietStage>()));
    // Set before the first one_shot, so that every snippet of the run, the set-up one included,
    // goes through the same setting.
    s->set_snippet_cache(cache);
    (void)s->create_database();
    (void)s->one_shot("function Qvl_Hero_HasFollower(name) return qvl.hero.follower[name] end qvl.hero.follower.ishtar = true", std::nullopt, 0);
    // The three calls share one snippet text and differ only in the argument, so a cache keyed by
    // text can serve all of them from a single entry.
    auto frame = [&] {
        for (char const* name : kFollowers) {
            auto r = s->one_shot("return Qvl_Hero_HasFollower", std::vector<engine::Value> { engine::Value::str(name) }, 1);
            benchmark::DoNotOptimize(r);
        }
    };
    std::size_t frames = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    auto end = std::chrono::steady_clock::now();
    // A run that made no frame divides by 1 instead of 0.
    return std::chrono::duration<double, std::micro>(end - begin).count() / static_cast<double>(frames ? frames : 1);
}

void follower_snippets(benchmark::State& state)
{
    bool cache = state.range(0) != 0;
    double us = follower_frame_us(state, cache);
    state.counters["us_a_frame"] = us;
    // 100 is the goal in microseconds: 25 us a frame gives 0.25, and anything above 1 misses it.
    // The uncached run reports the ratio too, for comparison.
    state.counters["goal_ratio"] = us / 100.0; // goal: under 0.1 ms a frame with the cache
}
BENCHMARK(follower_snippets)->Arg(0)->Arg(1)->ArgNames({ "cached" });

// Each of the 10,000 turns of the set-up loop adds one flag and one puzzle entry, which makes the
// 20,000; turn 3 stores f3 = 1.5 and 'piece 3'.
void save_20000_entries(benchmark::State& state)
{
    // Kept as a shared pointer here as well, because the loop and the counters read the saved
    // bytes straight from the stage.
    auto stage = std::make_shared<QuietStage>();
    auto made = game::Game::create(engine::EngineHandle(stage));
    game::Game& g = *made;
    (void)g.script().create_database();
    (void)g.script().one_shot("for i = 1, 10000 do qvl.flags['f' .. i] = i * 0.5 qvl.puzzle[i] = 'piece ' .. i end qvl.address.scene = 'hall' qvl.address.view = 1", std::nullopt, 0);
    double seconds = 0;
    std::size_t rounds = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        bool saved = g.save_now("autoslot");
        bool read = g.read_save(stage->last);
        // Summed by hand around the save and the read alone, so the checks and updates below stay
        // out of the `ms` counter.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++rounds;
        if (!saved || !read)
            state.SkipWithError("the save did not go there and back");
        state.PauseTiming();
        for (int i = 0; i < 4; ++i)
            g.update(0.0); // the load's transition and queued state
        state.ResumeTiming();
    }
    double ms = seconds * 1000.0 / static_cast<double>(rounds ? rounds : 1);
    state.counters["ms"] = ms;
    state.counters["bytes"] = static_cast<double>(stage->last.size());
    if (quelvara_testing::have_tool("xmllint")) {
        quelvara_testing::TempDir dir;
        auto path = dir / "autoslot";
        quelvara_testing::write_file(path, stage->last);
        constexpr int kRuns = 5;
        auto begin = std::chrono::steady_clock::now();
        // Each run starts a new process, so the mean includes xmllint's start-up.
        for (int i = 0; i < kRuns; ++i)
            (void)quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(path.string()));
        double xmllint_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() / kRuns;
        state.counters["xmllint_ms"] = xmllint_ms;
        // Sets a save plus a read against one xmllint run: 30 ms against 60 ms gives 0.5.
        state.counters["ratio"] = ms / xmllint_ms;
    }
}
BENCHMARK(save_20000_entries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

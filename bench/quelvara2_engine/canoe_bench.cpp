// The canoe puzzle's frame over the made-up data set while the canoe runs,
// in precision modes 0 and 2, with its time as a share of a 60 Hz frame
// (16.68 ms; the goal is 4 ms in mode 2 on one core); and the orthographic
// drawing's vertex transform rate for a 4,225-vertex mesh, mode 2 against
// mode 0.
#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara_test_support/canoe_set.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

using namespace quelvara2_engine::canoe;
namespace cs = quelvara_test_support::canoe_set;
namespace hs = quelvara_test_support::head_scene;
namespace ortho = quelvara2_engine::qvl3d::ortho;

// Serves the canoe's files from a set built in memory once per object, so loading reads nothing
// from disk through it.
struct Files : CanoeFiles {
    cs::Set set = cs::make();
    std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) override
    {
        auto it = set.three_d.find(std::string(name));
        return it == set.three_d.end() ? std::nullopt : std::optional(it->second);
    }
    // A name missing from the set makes `at` throw here, unlike in three_d, which answers with
    // nullopt; nullopt from this one means that the bank did not parse.
    std::optional<SprBank> bank(std::string_view name) override
    {
        auto parsed = SprBank::parse(set.banks.at(std::string(name)));
        return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
    }
};

// A host that does no work, so the frame time is the canoe's own. Each variable reads as 1,
// whatever was written to it before.
struct Host : CanoeHost {
    void run_command(std::string_view) override {}
    std::int32_t read_var(std::string_view) override { return 1; }
    void write_var(std::string_view, std::int32_t) override {}
    void scan() override {}
    void music_step() override {}
};

void canoe_frame(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    Files files;
    Host host;
    auto loaded = Canoe::load(fpu, false, files, host);
    if (!loaded) {
        state.SkipWithError("the canoe does not load");
        return;
    }
    // Kept unchanged as the state to go back to: a copy of it restarts the run without loading
    // again.
    Canoe const start = std::move(*loaded);
    std::vector<std::uint16_t> picture(kPixels);
    Canoe canoe = start;
    canoe.running = true;
    for (auto _ : state) {
        // A run can end before the benchmark does. The check comes ahead of the frame so that each
        // timed call starts on a running canoe, and the copy is made with the clock stopped.
        if (!canoe.running || canoe.finished) {
            state.PauseTiming();
            canoe = start;
            canoe.running = true;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(canoe.frame(host, 300, 200, false, false, false, picture));
    }
    // An inverted rate is time divided by value: 1,000 frames in 2 s give 2 / (1,000 * 1e-3) = 2
    // ms a frame.
    state.counters["ms_a_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The same 1,000 frames in 2 s give 2 / 16.68, about 0.12; the 4 ms goal shows as about 0.24.
    state.counters["share_of_16.68ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.68e-3,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(canoe_frame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void ortho_vertices(benchmark::State& state)
{
    auto const fpu = static_cast<std::uint8_t>(state.range(0));
    hs::Scene s;
    // 64 cells a side make 65 x 65 = 4,225 vertices.
    hs::Mesh m = hs::grid("grid", 64, 100);
    m.materials = { "mat" };
    m.face_materials.assign(m.face_count, 0);
    m.half = { 50, 50, 0 };
    s.meshes = { m };
    s.materials = { { "mat", "t.tga", 0 } };
    s.objects = { { "grid", "grid", "", { 0, 0, 0, 1 }, { 0, 0, 1000 }, 1 } };
    auto scene = quelvara2_data::db::Scene::parse(s.bytes());
    ortho::Nodes nodes(fpu);
    ortho::Library library;
    ortho::Camera3 const camera = ortho::Camera3::orthographic(nodes, { 1.52f, 1.52f }, 640, 480);
    // Whatever texture name is asked for, the callback returns the same plain 64 x 64 picture.
    ortho::Database const d = ortho::Database::load(nodes, library, *scene, [](std::string_view) {
        return std::optional(ortho::Texture3 { std::vector<std::uint16_t>(64 * 64, 0x1234), 64, 64 });
    });
    std::vector<std::uint16_t> pixels(kPixels);
    std::vector<std::uint32_t> zbuf(kPixels);
    ortho::Target target { pixels, zbuf, 640, 480 };
    ortho::Corners corners {};
    std::size_t const vertices = library.meshes[0].second.vertices.size();
    for (auto _ : state) {
        nodes.fpu = fpu;
        // Depths left by the last draw would otherwise meet the same mesh again. This clearing is
        // timed too, so the reported vertex rate includes its cost.
        std::fill(zbuf.begin(), zbuf.end(), 0u);
        ortho::draw_database(nodes, camera, library, d, true, target, corners);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * vertices));
}
BENCHMARK(ortho_vertices)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

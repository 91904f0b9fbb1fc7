// The spider web inside the engine, on the generated installation's web
// (tools/g2world --variant web) at view 215, turned toward the creatures,
// with a creature for each of the eleven model slots:
// - `web_draw`: the web's drawing of a 640x480 frame (the goal is 2 ms);
// - `web_draw_hd`: the same with the HD pass for a 2560x1440 window (the
//   models again at window resolution, composed over the HD layer);
// - `web_pass_hd`: the whole frame pass in HD, the HD panorama drawn afresh
//   every frame as it is after the web painted over the layer, on two
//   workers, the creatures put back where they stood before each frame
//   (the goal is 8 ms on two cores).
// Each reports ms a frame, its share of a 60 Hz frame, the CPU time of all
// threads a frame and the allocations a frame once warm.
#include "quelvara2_engine/engine/hd.h"
#include "quelvara2_engine/engine/puzzles/web/models.h"
#include "quelvara2_engine/hd/workers.h"

#include "frame_counters.h"
#include "g2world_engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace quelvara2_engine;
namespace web = engine::web;

constexpr std::uint16_t kBlank = 0x1234;

// Every slot stands on the web around the player, on the views next to 215,
// with the slot models the stage did not load read as the web reads them.
bool all_slots(engine::Engine& e)
{
    auto read = [&](std::string_view name) { return e.files().read(quelvara2_data::Folder::ThreeD, name); };
    for (std::size_t s = 0; s < web::kSlots; ++s) {
        auto& model = e.web_mut().models[s];
        if (!model)
            model = web::load_model(e.camera().fpu, static_cast<web::Slot>(s), read);
        if (!model)
            return false;
    }
    constexpr std::array<std::int32_t, 4> kNear { 214, 216, 231, 199 + 16 };
    std::vector<web::Creature> creatures;
    for (std::size_t s = 0; s < web::kSlots; ++s) {
        web::Creature c;
        auto const slot = static_cast<web::Slot>(s);
        c.kind = s <= 1 ? web::Kind::SmallSpider
            : s == 2    ? web::Kind::Caterpillar
            : s == 3    ? web::Kind::Grasshopper
            : s <= 7    ? web::Kind::BigSpider
            : s == 8    ? web::Kind::Skull
            : s == 9    ? web::Kind::Feather
                        : web::Kind::Sword;
        c.from = c.to = kNear[s % kNear.size()];
        c.slot = slot;
        c.heading = 0.5f * static_cast<float>(s);
        creatures.push_back(c);
    }
    e.web_mut().creatures = std::move(creatures);
    return true;
}

// The heading of view 215 that shows the most of the creatures drawn.
bool face_the_creatures(engine::Engine& e, std::vector<std::uint16_t>& frame)
{
    std::size_t best = 0;
    float best_yaw = 0.0f;
    for (int k = 0; k < 16; ++k) {
        float const yaw = static_cast<float>(k) * 0.3926991f;
        if (!e.enter_view(215, yaw, 0.0f))
            return false;
        std::ranges::fill(frame, kBlank);
        e.web_draw(std::span<std::uint16_t>(frame));
        auto const n = static_cast<std::size_t>(std::ranges::count_if(frame, [](std::uint16_t p) { return p != kBlank; }));
        if (n > best)
            best = n, best_yaw = yaw;
    }
    return best != 0 && e.enter_view(215, best_yaw, 0.0f);
}

std::unique_ptr<engine::Engine> on_the_web(benchmark::State& state, bool hd, std::vector<std::uint16_t>& frame)
{
    auto e = g2world_engine::started(g2world_engine::Generated::once("web"));
    if (!e || !e->enter_view(198, 0.0f, 0.0f) || !e->enter_view(215, 0.0f, 0.0f) || !e->web().active) {
        state.SkipWithError("the generated web does not start (python3 and tools/g2world --variant web)");
        return nullptr;
    }
    if (!all_slots(*e)) {
        state.SkipWithError("a model of the generated web does not load");
        return nullptr;
    }
    if (hd) {
        auto switches = e->enhancements();
        switches.hd = true;
        e->set_enhancements(switches);
        auto const output = engine::hd_output_for(2560, 1440, true);
        e->set_hd_output(output.on, output.scale, output.sides);
    }
    if (!face_the_creatures(*e, frame)) {
        state.SkipWithError("no heading of view 215 shows a creature");
        return nullptr;
    }
    return e;
}

// Two warm-up frames, then the measured ones, with what was drawn.
template<class Frame>
void measure(benchmark::State& state, double goal_ms, engine::Engine const& e, Frame&& frame)
{
    frame();
    frame();
    frame_counters::run(state, goal_ms, frame);
    state.counters["creatures"] = static_cast<double>(e.web().creatures.size());
    if (!e.hd().layer.pixels.empty()) {
        state.counters["layer_width"] = static_cast<double>(e.hd().layer.width);
        state.counters["layer_height"] = static_cast<double>(e.hd().layer.height);
    }
}

void web_draw(benchmark::State& state)
{
    std::vector<std::uint16_t> frame(640 * 480, kBlank);
    auto e = on_the_web(state, false, frame);
    if (!e)
        return;
    measure(state, 2.0, *e, [&] {
        e->web_draw(std::span<std::uint16_t>(frame));
        benchmark::DoNotOptimize(frame.data());
    });
}
BENCHMARK(web_draw)->Unit(benchmark::kMillisecond);

void web_draw_hd(benchmark::State& state)
{
    std::vector<std::uint16_t> frame(640 * 480, kBlank);
    auto e = on_the_web(state, true, frame);
    if (!e)
        return;
    // One pass draws the HD panorama the web's HD pass draws over.
    e->pass(std::span<std::uint16_t>(frame));
    if (!e->hd().frame_has_panorama) {
        state.SkipWithError("the pass drew no HD panorama");
        return;
    }
    measure(state, 8.0, *e, [&] {
        e->web_draw(std::span<std::uint16_t>(frame));
        benchmark::DoNotOptimize(e->hd().layer.pixels.data());
    });
}
BENCHMARK(web_draw_hd)->Unit(benchmark::kMillisecond)->UseRealTime();

void web_pass_hd(benchmark::State& state)
{
    hd::ParallelismOverride const two(2);
    std::vector<std::uint16_t> frame(640 * 480, kBlank);
    auto e = on_the_web(state, true, frame);
    if (!e)
        return;
    // The pass moves the creatures on, and they leave the web within a few
    // hundred frames: each frame starts from the same places.
    auto const seated = e->web().creatures;
    measure(state, 8.0, *e, [&] {
        e->web_mut().creatures = seated;
        e->pass(std::span<std::uint16_t>(frame));
        benchmark::DoNotOptimize(e->hd().layer.pixels.data());
    });
}
BENCHMARK(web_pass_hd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The 3D edition's frame key over its interface panels, with the trees of
// the generated game (tools/g4world): the in-game screens with the menu and
// the inventory open and a notification up, the dialogue panel showing a
// line, and the front end on its main menu. `Q4PanelsKey` times one step's
// key (each panel fed into one SipHash-1-3 hasher) and gives `key_us` and
// `draw_us` (one processor draw of the same trees at 1365x768) and their
// ratio `key_over_draw`; the goal is under 0.02. `Q4PanelsDraw` times that
// draw on its own.
#include "quelvara4_engine/gui/dialog.h"
#include "quelvara4_engine/gui/front.h"
#include "quelvara4_engine/gui/screens.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/sound/sound.h"

#include "quelvara4_data/files.h"
#include "quelvara_base/siphash.h"
#include "quelvara_data/files.h"

#include "quelvara_testing.h"

#include "g4_played.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace canvas = quelvara4_engine::canvas;
namespace dialog = quelvara4_engine::dialog;
namespace menus = quelvara4_engine::menus;
namespace screens = quelvara4_engine::screens;
namespace sound = quelvara4_engine::sound;
using quelvara4_data::files::Q4Files;

using g4_played::folder;
using g4_played::kHeight;
using g4_played::kWidth;

// No saves: the front end's continue button stays off, nothing is written.
struct NoSaves final : quelvara4_engine::saves::SaveStore {
    bool exists(std::string_view) const override { return false; }
    std::optional<double> played_time(std::string_view) const override { return std::nullopt; }
    void delete_save(std::string_view) override { }
    std::optional<std::string> save(quelvara4_script::runtime::Script&, std::string_view) override { return "no saves here"; }
    std::expected<quelvara4_script::runtime::Script, std::string> load(std::string_view) override
    {
        return std::unexpected(std::string("no saves here"));
    }
};

// The three panels as a frame shows them.
struct Panels {
    Q4Files files;
    sound::Sounds sounds;
    screens::Screens hud;
    quelvara4_engine::inventory::Inventory bag;
    dialog::Dialogs dialogs;
    menus::Front front;
    NoSaves store;
    double now = 1000.0;

    explicit Panels(std::filesystem::path const& at)
        : files(std::make_shared<quelvara_data::StdDir>(at))
        , sounds(files.language())
        , hud(screens::Screens::load(files, "en"))
        , bag(hud.slots(screens::Tree::Inventory))
        , front(menus::Front::create(files, {}, "1.0"))
    {
        bag.add("key");
        bag.add("map_torn");
        hud.flags().menu_open = true;
        hud.flags().inventory_open = true;
        hud.push_notification("Key");
        hud.next_notification(now);
        hud.layout(kWidth, kHeight);

        sounds.update(files, now);
        dialogs.init_dialog(ctx(), "Harbour", "");
        dialogs.draw_text(ctx(), "Dlg01", "Dlg01.ogg", 1, "", "");
        for (int i = 0; i < 120 && !dialogs.panel_shown(); ++i)
            frame();
        dialogs.layout(files, kWidth, kHeight);

        front.start(store, 0);
        for (double t = 0; t <= 10000 && (front.state() != menus::FrontState::MainMenu || front.transition()); t += 100)
            front.tick(store, t);
        front.take_actions();
        front.layout(kWidth, kHeight);

        // A few more frames so that the notification and the panel's
        // animations settle into a still picture.
        for (int i = 0; i < 30; ++i)
            frame();
    }

    dialog::Context ctx() { return { files, sounds, now }; }

    void frame()
    {
        now += 1000.0 / 60.0;
        sounds.update(files, now);
        for (auto const& event : sounds.take_events())
            if (event.kind == sound::SoundEvent::Kind::VoiceStopped)
                dialogs.voice_stopped(ctx());
        dialogs.update(ctx());
        dialogs.take_callbacks();
        hud.update(now);
    }

    bool ready() const { return dialogs.panel_shown() && front.state() == menus::FrontState::MainMenu; }

    std::uint64_t key() const
    {
        auto hasher = quelvara_base::SipHasher::frame_key();
        hud.key(hasher);
        dialogs.hash_into(hasher);
        front.hash_into([&](std::span<const std::uint8_t> bytes) { hasher.write(bytes); });
        return hasher.finish();
    }

    void draw(std::vector<std::uint32_t>& pixels, canvas::CpuCache& cache)
    {
        auto made = canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
        if (!made)
            return;
        hud.draw_hud(bag, *made);
        hud.draw_menu(bag, *made, {}, now);
        hud.draw_notify(*made);
        dialogs.draw_on(files, *made);
        front.draw_on(*made);
    }
};

std::unique_ptr<Panels> make_panels(benchmark::State& state)
{
    if (!folder().ok) {
        state.SkipWithError("tools/g4world failed (python3, ffmpeg, oggenc)");
        return nullptr;
    }
    auto panels = std::make_unique<Panels>(folder().folder);
    if (!panels->ready()) {
        state.SkipWithError("the dialogue panel or the main menu did not come up");
        return nullptr;
    }
    return panels;
}

// The median of a few draws in microseconds, for the ratio.
double draw_us(Panels& panels)
{
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    canvas::CpuCache cache;
    panels.draw(pixels, cache); // the pictures load on the first draw
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        auto start = std::chrono::steady_clock::now();
        panels.draw(pixels, cache);
        benchmark::DoNotOptimize(pixels.data());
        runs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(runs.begin(), runs.begin() + 10, runs.end());
    return runs[10];
}

void Q4PanelsKey(benchmark::State& state)
{
    auto panels = make_panels(state);
    if (!panels)
        return;
    double const draw = draw_us(*panels);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(panels->key());
    double const key = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
        / double(state.iterations());
    state.counters["key_us"] = key;
    state.counters["draw_us"] = draw;
    state.counters["key_over_draw"] = key / draw;
}
BENCHMARK(Q4PanelsKey)->Unit(benchmark::kMicrosecond);

void Q4PanelsDraw(benchmark::State& state)
{
    auto panels = make_panels(state);
    if (!panels)
        return;
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0);
    canvas::CpuCache cache;
    panels->draw(pixels, cache);
    // How much of the frame the trees cover (the frame starts black).
    state.counters["covered"] = double(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; }))
        / double(pixels.size());
    for (auto _ : state) {
        panels->draw(pixels, cache);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(Q4PanelsDraw)->Unit(benchmark::kMicrosecond);

} // namespace

// `Menus::frame` of a start page at 1024 × 768, as the menu mode runs it
// each frame: a full-screen background, five game-slot buttons and a quit
// button, the pointer resting on a button with its tooltip shown; once with
// 32-bit pages into a 32-bit screen and once with 16-bit pages into a 16-bit
// screen. The goal is 1 ms a frame (`goal_ratio` is the time over it).
#include "quelvara3_engine/menu/pass.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

namespace menu = quelvara3_engine::menu;
namespace w = quelvara_test_support::q3spr;

constexpr std::int32_t kW = 1024, kH = 768;

// A bank of `count` sprites of w × h in palette colours 10 + k, at (x, y).
std::shared_ptr<const menu::Bank> bank(bool out32, std::uint16_t width, std::uint16_t height, std::uint32_t count, std::int16_t x,
    std::int16_t y)
{
    w::BankSpec spec;
    spec.flags = 120 | 0x800;
    for (std::uint32_t i = 0; i < 256; ++i) {
        spec.palette32[i] = 0x00101010u * (i & 15) + i;
        spec.palette555[i] = static_cast<std::uint16_t>(i * 0x0421u);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        w::Sprite s;
        s.width = width;
        s.origin = { x, y };
        std::vector<w::Run> row;
        for (std::uint16_t c = 0; c < width; c += 8)
            row.push_back(w::colour(std::vector<std::uint32_t>(std::min<std::uint16_t>(8, std::uint16_t(width - c)), 10 + k)));
        for (std::uint16_t r = 0; r < height; ++r)
            s.rows.push_back(row);
        spec.sprites.push_back(s);
    }
    return std::make_shared<const menu::Bank>(*menu::Bank::parse(w::write_bank(spec), out32));
}

menu::Item item(std::string type, std::string name, std::shared_ptr<const menu::Bank> b)
{
    menu::Item it;
    it.element.type_word = std::move(type);
    it.element.nomref = name;
    it.element.nomspr = "bt\\" + name;
    it.element.bulle = true;
    it.element.bulle_text = "Reprendre la partie " + name;
    it.bank = std::move(b);
    it.set_kind_from_element();
    return it;
}

void menu_frame(benchmark::State& state, bool out32)
{
    menu::Page page;
    page.name = "i_debut";
    page.open = true;
    page.items.push_back(item("IMG", "FOND", bank(out32, kW, kH, 1, 0, 0)));
    for (int n = 1; n <= 5; ++n)
        page.items.push_back(item("BT_ANIME", "BT_LOAD" + std::to_string(n), bank(out32, 160, 60, 4, std::int16_t(100 + 150 * (n - 1)), 300)));
    page.items.push_back(item("BT_ANIME2", "BT_QUIT", bank(out32, 160, 60, 4, 800, 600)));
    page.items[0].element.selectable = page.items[0].element.clickable = false;
    menu::Menus menus;
    menus.pages.emplace_back(menu::Start, std::move(page));
    menus.width = kW;
    menus.height = kH;
    menus.true_colour = out32;
    menus.page16.assign(kW * kH, 0);
    menus.page32.assign(out32 ? kW * kH : 0, 0);
    menu::MenuInput input;
    input.x = 110;
    input.y = 310;
    auto screen = quelvara3_engine::core::px::Surface::make(out32, kW * kH);
    menus.frame(input, screen);
    input.clock = 1.0;
    menus.frame(input, screen);
    if (!menus.tooltip_box.shown) {
        state.SkipWithError("the tooltip does not show");
        return;
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        input.clock += 1.0 / 60.0;
        auto events = menus.frame(input, screen);
        benchmark::DoNotOptimize(events);
        benchmark::ClobberMemory();
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / 1.0;
}

void menu_frame_32(benchmark::State& state) { menu_frame(state, true); }
void menu_frame_16(benchmark::State& state) { menu_frame(state, false); }
BENCHMARK(menu_frame_32);
BENCHMARK(menu_frame_16);

} // namespace

// Game 3 without a window: the run and its report.
#include "quelvara_app/game3/q3_headless.h"

#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/version.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_formats/png_writer.h"

#include <cstdio>
#include <fmt/format.h>

namespace quelvara_app::q3 {

namespace {

// One sixtieth of a second of a 22,050 Hz stereo device: 367 frames.
constexpr std::size_t kDrainSamples = 734;
constexpr std::uint32_t kDrainRate = 22050;
constexpr double kFramesPerSecond = 60.0;

void print(std::string const& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

// The player is shown the start page, or a new game starts when there is none.
void start_page_or_new_game(Game& game)
{
    if (!game.show_start_page())
        game.new_game();
}

std::vector<std::uint8_t> screen_png(Game const& game)
{
    auto const& surface = game.surface();
    auto const w = static_cast<std::size_t>(game.view_width());
    auto const h = static_cast<std::size_t>(game.view_height());
    if (auto const* p32 = surface.p32())
        return quelvara_formats::png::encode_xrgb8888(*p32, w, h);
    return quelvara_formats::png::encode_rgb565(*surface.p16(), w, h);
}

std::expected<void, std::string> headless(HeadlessRun const& run)
{
    // The 2004 edition has a run of its own: its logos, its data folder.
    if (quelvara3_data::tidefall2004::holds_tidefall_2004(run.folder))
        return headless_tidefall_2004({ run.folder, tidefall_2004_data_dir(), run.frames, run.screenshot, run.new_game });
    auto opened = open_in_with_discs(run.folder, run.discs, run.data_folder, run.no_fixes, extra_builds::quelvara3_builds());
    if (!opened)
        return std::unexpected(opened.error());
    auto& game = opened->game;
    print(fmt::format("{}, {}\n", opened->label, version_string()));

    bool started = run.new_game;
    if (run.new_game)
        start_page_or_new_game(game);
    else
        game.start_intro();

    std::vector<float> buffer(kDrainSamples, 0.0f);
    auto mixer = game.audio(); // a handle on the game's own mix
    for (std::uint64_t i = 0; i < run.frames; ++i) {
        game.step(static_cast<double>(i) / kFramesPerSecond);
        for (auto const& message : game.take_player_messages())
            print(message + "\n");
        mixer.fill(buffer, kDrainRate, 2);
        if (!started && game.mode() == quelvara3_engine::core::Mode::Idle) {
            started = true;
            start_page_or_new_game(game);
        }
        if (game.quit())
            break;
    }
    print(fmt::format("{} frames, mode {}, {}x{}\n", run.frames, quelvara3_engine::core::name(game.mode()), game.view_width(), game.view_height()));

    if (run.screenshot) {
        if (auto written = quelvara_base::replace_file(*run.screenshot, screen_png(game)); !written)
            return std::unexpected(fmt::format("{}: {}", run.screenshot->string(), written.error().message()));
        print(fmt::format("screenshot: {}\n", run.screenshot->string()));
    }
    return {};
}

} // namespace quelvara_app::q3

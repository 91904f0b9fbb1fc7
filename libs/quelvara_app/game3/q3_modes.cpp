// The entries of game 3 and the 2004 edition in the table of modes.
#include "quelvara_app/game3/q3_modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/game3/q3_window.h"
#include "quelvara_app/setup.h"
#include "quelvara3_data/tidefall2004.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quelvara_app::q3 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// Game 3's refusals, which the 2004 edition's headless run shares.
Refusal quelvara3_refusals(Request const& request)
{
    std::vector<std::string> refused;
    for (auto const& name : game2_only(request.dev.given)) {
        if (name == "--discs" || name == "--no-intro" || (request.headless && name == "--screenshot"))
            continue;
        refused.push_back(name);
    }
    hd_refusals(refused, request.play);
    return { std::move(refused), "Quelvara III's mode" };
}

template <typename T> [[noreturn]] void end_headless(std::expected<T, std::string> const& done)
{
    if (!done)
        fail(1, done.error() + "\n");
    std::fflush(stdout);
    std::exit(0);
}

template <typename T> [[noreturn]] void end_window(std::expected<T, std::string> const& ran)
{
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// ---------------------------------------------------------------- the 2004 edition

// The 2004 edition in a window: an installation without its second disc's
// data is explained before any window opens.
[[noreturn]] void tidefall_2004_window(fs::path const& folder, bool fullscreen) { end_window(run_tidefall_2004(folder, fullscreen)); }

bool holds_tidefall_2004(fs::path const& folder, bool) { return quelvara3_data::tidefall2004::holds_tidefall_2004(folder); }

// In a window the edition is game 4's; headless it runs as game 3 does.
Refusal tidefall_2004_refusals(Request const& request)
{
    if (request.headless)
        return quelvara3_refusals(request);
    auto refused = game2_only(request.dev.given);
    append(refused, game1_only(request.play, request.dev.given));
    hd_refusals(refused, request.play);
    if (request.play.original)
        refused.push_back("--original");
    return { std::move(refused), "Quelvara Tidefall's mode" };
}

int tidefall_2004_command_line(Request const& request) { tidefall_2004_window(request.folder, request.play.fullscreen); }

// The 2004 edition without a window: its logos, skipped with "--no-intro".
int tidefall_2004_headless(Request const& request)
{
    TidefallHeadlessRun run { request.folder, tidefall_2004_data_dir(), frame_count(request.args, 2), std::nullopt, request.dev.given.no_intro };
    if (request.dev.screenshot)
        run.screenshot = *request.dev.screenshot;
    end_headless(headless_tidefall_2004(run));
}

// The 2004 edition chosen in the game library: Shift just after the start leads back there.
int tidefall_2004_from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const&)
{
    auto back = run_tidefall_2004_on(folder, play.fullscreen, shift_grace);
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// "--tidefall2004 <install folder> [--fullscreen]".
void tidefall_2004_one_shot(Args& args, bool show_box)
{
    bool const fullscreen = std::ranges::find(args, std::string("--fullscreen")) != args.end();
    std::erase(args, std::string("--fullscreen"));
    if (args.size() < 2)
        fail(2, "--tidefall2004 <install folder> [--fullscreen]\n");
    desktop::install_panic_hook(show_box);
    tidefall_2004_window(args[1], fullscreen);
}

// ---------------------------------------------------------------- game 3

bool holds_quelvara3(fs::path const& folder, bool) { return setup::holds_quelvara3(folder); }

int quelvara3_command_line(Request const& request)
{
    auto opened = open(request.folder, paths_of(request.dev.disc_folders), request.play.original);
    if (!opened)
        fail_box(1, opened.error());
    end_window(run_window(std::move(opened->game), request.play.fullscreen, request.dev.given.no_intro));
}

int quelvara3_headless(Request const& request)
{
    HeadlessRun run { request.folder, paths_of(request.dev.disc_folders), data_dir(), frame_count(request.args, 2), std::nullopt,
        request.dev.given.no_intro, request.play.original };
    if (request.dev.screenshot)
        run.screenshot = *request.dev.screenshot;
    end_headless(headless(run));
}

// Game 3 chosen in the game library: Shift just after the start leads back there.
int quelvara3_from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev)
{
    auto opened = open(folder, paths_of(dev.disc_folders), play.original);
    if (!opened)
        fail_box(1, opened.error());
    auto back = run_window_on(std::move(opened->game), play.fullscreen, shift_grace);
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

} // namespace

modes::Mode tidefall_2004_mode()
{
    Mode entry;
    entry.recognises = holds_tidefall_2004;
    entry.refusals = tidefall_2004_refusals;
    entry.command_line = tidefall_2004_command_line;
    entry.headless = tidefall_2004_headless;
    entry.from_library = tidefall_2004_from_library;
    return entry;
}

modes::Mode tidefall_2004_one_shot_mode()
{
    Mode entry;
    entry.one_shot = "--tidefall2004";
    entry.run_one_shot = tidefall_2004_one_shot;
    return entry;
}

modes::Mode mode()
{
    Mode entry;
    entry.recognises = holds_quelvara3;
    entry.refusals = quelvara3_refusals;
    entry.command_line = quelvara3_command_line;
    entry.headless = quelvara3_headless;
    entry.from_library = quelvara3_from_library;
    return entry;
}

} // namespace quelvara_app::q3

// The entries of game 3 and the 2004 edition in the table of modes.
#include "quelvara_app/game3/q3_modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/folder_check.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/game3/q3_window.h"
#include "quelvara_app/setup.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara_app::q3 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// The other games' options, but for "--no-intro", the disc folders when the
// game looks for discs, and "--screenshot" in a headless run.
std::vector<std::string> refused_options(Request const& request, bool discs)
{
    auto refused = options_of_other_games(request.play, request.dev.given, "--no-intro");
    std::erase_if(refused, [&](std::string const& name) { return (discs && name == "--discs") || (request.headless && name == "--screenshot"); });
    return refused;
}

Refusal quelvara3_refusals(Request const& request) { return { refused_options(request, true), "Quelvara III's mode" }; }

// ---------------------------------------------------------------- the 2004 edition

// The 2004 edition in a window: an installation without its second disc's
// data is explained before any window opens.
[[noreturn]] void tidefall_2004_window(fs::path const& folder, bool fullscreen, bool skip_logos, bool original)
{
    end_window(run_tidefall_2004(folder, fullscreen, skip_logos, original));
}

bool holds_tidefall_2004(fs::path const& folder, bool) { return quelvara3_data::tidefall2004::holds_tidefall_2004(folder); }

// A folder named after "--tidefall2004" that holds no 2004 edition is told
// as the other editions tell a wrong folder: what it lacks, and which
// folder to choose instead.
std::optional<std::string> holds_no_2004(fs::path const& folder)
{
    namespace tidefall = quelvara3_data::tidefall2004;
    if (tidefall::holds_tidefall_2004(folder))
        return std::nullopt;
    bool const program = quelvara_data::StdDir(folder).resolve(tidefall::kProgramName).has_value();
    return fmt::format("{} does not hold Quelvara Tidefall's 2004 edition ({}): choose the folder where the game is installed, the one "
                       "with {} and cd0 to cd4 (the 2004 CD's).",
        folder.string(), program ? std::string("no cd0/datas/scenar folder") : fmt::format("no {}", tidefall::kProgramName),
        tidefall::kProgramName);
}

// The edition is game 4's: it has no disc folders to look in; "--no-intro"
// skips its logos and "--original" turns every fix switch off, in a window
// and headless.
Refusal tidefall_2004_refusals(Request const& request) { return { refused_options(request, false), "Quelvara Tidefall's mode" }; }

int tidefall_2004_command_line(Request const& request)
{
    tidefall_2004_window(request.folder, request.play.fullscreen, request.dev.given.no_intro, request.play.original);
}

// The 2004 edition without a window: its logos, skipped with "--no-intro".
int tidefall_2004_headless(Request const& request)
{
    TidefallHeadlessRun run { request.folder, tidefall_2004_data_dir(), frame_count(request.args, 2), std::nullopt, request.dev.given.no_intro,
        request.play.original };
    if (request.dev.screenshot)
        run.screenshot = *request.dev.screenshot;
    end_on_terminal(headless_tidefall_2004(run));
}

// The 2004 edition chosen in the game library: Shift just after the start leads back there.
int tidefall_2004_from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const&)
{
    return library_exit(run_tidefall_2004_on(folder, play.fullscreen, shift_grace, play.original));
}

// "--tidefall2004 <install folder> [--fullscreen] [--no-intro] [--original]",
// the options before or after the flag and its folder. An option word is
// never the folder; one the usage does not list is refused by name, and so
// is a folder that holds no 2004 edition.
void tidefall_2004_one_shot(Args& args, bool show_box)
{
    static OneShotForm const form { "--tidefall2004", "--tidefall2004 <install folder> [--fullscreen] [--no-intro] [--original]\n",
        { "--fullscreen", "--no-intro", "--original" }, {} };
    auto const line = take_one_shot(args, form);
    desktop::install_panic_hook(show_box);
    // A path that is no folder is told so, not as a folder without the game.
    if (auto const checked = folder_check::check(line.folder); !checked)
        fail_box(1, fmt::format("{}: {}", line.folder, folder_check::message(checked.error())));
    if (auto const refused = holds_no_2004(line.folder))
        fail_box(1, *refused);
    tidefall_2004_window(line.folder, line.has("--fullscreen"), line.has("--no-intro"), line.has("--original"));
}

// ---------------------------------------------------------------- game 3

bool holds_quelvara3(fs::path const& folder, bool) { return setup::holds_quelvara3(folder); }

int quelvara3_command_line(Request const& request)
{
    auto opened = open(request.folder, disc_folders(request.dev, false), request.play.original);
    if (!opened)
        fail_box(1, opened.error());
    end_window(run_window(std::move(opened->game), request.play.fullscreen, request.dev.given.no_intro));
}

int quelvara3_headless(Request const& request)
{
    HeadlessRun run { request.folder, disc_folders(request.dev, true), data_dir(), frame_count(request.args, 2), std::nullopt,
        request.dev.given.no_intro, request.play.original };
    if (request.dev.screenshot)
        run.screenshot = *request.dev.screenshot;
    end_on_terminal(headless(run));
}

// Game 3 chosen in the game library: Shift just after the start leads back there.
int quelvara3_from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev)
{
    auto opened = open(folder, disc_folders(dev, false), play.original);
    if (!opened)
        fail_box(1, opened.error());
    return library_exit(run_window_on(std::move(opened->game), play.fullscreen, shift_grace));
}

} // namespace

modes::Mode tidefall_2004_mode()
{
    return game_mode(holds_tidefall_2004, tidefall_2004_refusals, tidefall_2004_command_line, tidefall_2004_headless, tidefall_2004_from_library);
}

modes::Mode tidefall_2004_one_shot_mode() { return one_shot_mode("--tidefall2004", tidefall_2004_one_shot); }

modes::Mode mode() { return game_mode(holds_quelvara3, quelvara3_refusals, quelvara3_command_line, quelvara3_headless, quelvara3_from_library); }

} // namespace quelvara_app::q3

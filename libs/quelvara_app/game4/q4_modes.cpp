// The 3D edition's entries in the table of modes.
#include "quelvara_app/game4/q4_modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/game4/host.h"
#include "quelvara_app/setup.h"
#include "quelvara3_data/tidefall2004.h"

#include <fmt/format.h>

namespace quelvara_app::q4 {

namespace fs = std::filesystem;
using namespace modes;

namespace {

// The 2004 edition is the game-3 host's.
bool recognises(fs::path const& folder, bool)
{
    return setup::holds_quelvara4(folder) && !quelvara3_data::tidefall2004::holds_tidefall_2004(folder);
}

Refusal refusals(Request const& request)
{
    return { options_of_other_games(request.play, request.dev.given), "Quelvara Tidefall's mode" };
}

int command_line(Request const& request)
{
    end_window(run_window_on(request.folder, request.play.fullscreen, false, request.play.original));
}

// "--headless" on a 3D-edition folder: a usage error that says how to start it.
int headless_run(Request const& request)
{
    fail(2, fmt::format("Quelvara Tidefall's 3D edition has no headless run; start it in a window: quelvara-brisel {}\n", request.folder));
}

// The 3D edition chosen in the library.
int from_library(fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const&)
{
    return library_exit(run_window_on(folder, play.fullscreen, shift_grace, play.original));
}

// "--quelvara4-view <game folder> ...": the viewer in its own window.
void view(Args& args, bool show_box)
{
    constexpr char kUsage[]
        = "--quelvara4-view <game folder> [--node <node> | --save <file>] [--lang <de|en|es|fr|it>] [--cpu] [--gpu-check] [--fullscreen]\n";
    bool const fullscreen = take_flag(args, "--fullscreen");
    bool const gpu_check = take_flag(args, "--gpu-check");
    bool const cpu = take_flag(args, "--cpu");
    std::string language, node, save;
    auto const lang_taken = take_value(args, "--lang", language);
    auto const node_taken = take_value(args, "--node", node);
    auto const save_taken = take_value(args, "--save", save);
    if (args.size() != 2 || starts_with_double_dash(args[1]) || lang_taken == Taken::Missing || node_taken == Taken::Missing
        || save_taken == Taken::Missing || (node_taken == Taken::Value && save_taken == Taken::Value))
        fail(2, kUsage);
    auto start = Start::menus();
    if (node_taken == Taken::Value)
        start = Start::node(node);
    else if (save_taken == Taken::Value)
        start = Start::save(save);
    desktop::install_panic_hook(show_box);
    // A game that stops on a damaged file ends in the normal start's box.
    end_window(run_view(args[1], std::move(start), cpu, gpu_check,
        lang_taken == Taken::Value ? std::optional<std::string>(language) : std::nullopt, fullscreen));
}

} // namespace

modes::Mode mode() { return game_mode(recognises, refusals, command_line, headless_run, from_library); }

modes::Mode view_mode() { return one_shot_mode("--quelvara4-view", view); }

} // namespace quelvara_app::q4

// Game 1 headless, or the library run (which opens a named game-1 folder
// itself): every run that no other game's entry took.
#include "quelvara_app/game1/game1_modes.h"

#include "quelvara_app/game1/headless.h"
#include "quelvara_app/help_text.h"

#include <algorithm>

#include <fmt/format.h>

namespace quelvara_app {

namespace fs = std::filesystem;
using namespace modes;

namespace {

CommandStart command_start_of(PlayOptions const& play, DevOptions const& dev)
{
    CommandStart start;
    start.mode = dev.given.puzzle ? 2 : play.new_game ? 1 : 0;
    start.puzzle = dev.puzzle.value_or(0);
    start.object = dev.object.value_or(0);
    return start;
}

// The games an option is for, as --help notes them after it ("Quelvara II,
// III" for --discs), so that a refusal and the help agree.
std::string_view games_of_option(std::string_view option)
{
    auto const found = cli::help_line(option);
    if (!found)
        return "Quelvara II";
    auto const line = *found;
    auto open = line.rfind('(');
    auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return "Quelvara II";
    return line.substr(open + 1, close - open - 1);
}

// The other games' options refused, each group told with the games that
// take it.
Refusal refusals(Request const& request)
{
    auto refused = game2_only(request.dev.given);
    // Game 1 writes its last frame in a headless run only, and shows the
    // support screen in a window only.
    if (request.headless)
        std::erase(refused, "--screenshot");
    if (request.headless && request.play.support_screen)
        refused.push_back("--support-screen");
    std::vector<std::pair<std::string_view, std::vector<std::string>>> groups;
    for (auto const& name : refused) {
        auto games = name == "--screenshot" ? std::string_view("with --headless")
            : name == "--support-screen"    ? std::string_view("in a window")
                                            : games_of_option(name);
        auto it = std::ranges::find_if(groups, [&](auto const& g) { return g.first == games; });
        if (it == groups.end())
            groups.push_back({ games, { name } });
        else
            it->second.push_back(name);
    }
    std::vector<std::string> notes;
    for (auto const& [games, names] : groups)
        notes.push_back(groups.size() == 1 ? fmt::format("only {}", games) : fmt::format("{}: only {}", join(names, ", "), games));
    return { std::move(refused), fmt::format("the first game ({})", join(notes, "; ")) };
}

// "--object" is the object in hand for "--puzzle": alone it would be
// passed over.
void check_object(Request const& request)
{
    if (!request.dev.given.object || request.dev.given.puzzle)
        return;
    usage_error("--object goes with --puzzle <n>: the object in hand for that puzzle", request.headless);
}

int headless_run(Request const& request)
{
    check_object(request);
    auto const& args = request.args;
    if (args.size() < 2)
        fail(2, "usage: quelvara-brisel [--original] [--puzzle <n> [--object <id>]] --headless <game dir> [frames] [--screenshot <file.png>]\n");
    Game1Headless run;
    run.folder = args[1];
    run.frames = frame_count(args, 2);
    run.original = request.play.original;
    run.start = command_start_of(request.play, request.dev);
    run.start.mode = request.dev.given.puzzle ? 2 : 1; // a headless run always starts a new game
    if (request.dev.screenshot)
        run.screenshot = fs::path(*request.dev.screenshot);
    return run_game1_headless(run);
}

int command_line(Request const& request)
{
    check_object(request);
    auto const& args = request.args;
    auto const& play = request.play;
    auto const& dev = request.dev;
    if (!(args.empty() || (args.size() == 1 && (args[0].empty() || args[0][0] != '-')))) {
        // A word the help never names as an option is told by name.
        auto const unknown = std::ranges::find_if(args, [](std::string const& a) { return starts_with_double_dash(a) && !cli::known_option(a); });
        if (unknown != args.end())
            usage_box(fmt::format("{}\n\n{}: unknown option", kUsageLine, *unknown));
        usage_box(fmt::format("{}\n\n'{}' not understood", kUsageLine, join(args, " ")));
    }
    LibraryRun run;
    if (!args.empty())
        run.game_folder = args[0];
    run.original = play.original;
    run.hd = play.hd;
    run.widescreen = play.widescreen;
    run.fullscreen = play.fullscreen;
    run.launcher = play.launcher;
    run.support_screen = play.support_screen;
    run.new_game = play.new_game;
    run.puzzle_given = dev.given.puzzle;
    run.start = command_start_of(play, dev);
    // A game of another kind chosen in the library runs as if named here.
    // Games 2 to 5 (both editions of game 4) play in their windows and can
    // lead back to the library.
    run.play_other
        = [&](fs::path const& folder, bool shift_grace) { return run_from_library(request.table, folder, shift_grace, play, dev); };
    return run_library(run);
}

} // namespace

modes::Mode game1_or_library_mode()
{
    // No folder to recognise: it takes every run that reaches it.
    return game_mode(nullptr, refusals, command_line, headless_run, nullptr);
}

} // namespace quelvara_app

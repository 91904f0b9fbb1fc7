// The entry point: command line, data folder, log, one-shot modes, and the
// dispatch of a run to the game its folder holds.
#include "quelvara_app/cli.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/headless.h"
#include "quelvara_app/help_text.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/game2/q2_headless.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game2/q2_start.h"
#include "quelvara_app/game2/q2_window.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_window.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/game4/host.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_app/game5/q5_run.h"
#include "quelvara_app/game5/q5_settings.h"
#include "quelvara_app/setup.h"
#include "quelvara_app/watchdog.h"
#include "quelvara2_data/files.h"
#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_app::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "quelvara_brisel";

using Args = std::vector<std::string>;

[[noreturn]] void fail(int code, std::string const& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    std::exit(code);
}

[[noreturn]] void fail_box(int code, std::string const& text)
{
    desktop::error_box(text);
    std::fflush(stdout);
    std::exit(code);
}

bool contains(Args const& args, std::string_view name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

// Removes the first occurrence of a flag; true when it was there.
bool take_flag(Args& args, std::string_view name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

enum class Taken { Absent, Missing, Value };

// Removes the first occurrence of an option with the argument after it.
// Absent: no such option. Missing: the option was the last argument (it is
// removed all the same).
Taken take_value(Args& args, std::string_view name, std::string& value)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return Taken::Absent;
    auto index = static_cast<std::size_t>(it - args.begin());
    if (index + 1 >= args.size()) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(index));
        return Taken::Missing;
    }
    value = args[index + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(index), args.begin() + static_cast<std::ptrdiff_t>(index + 2));
    return Taken::Value;
}

// An unsigned frame count (an optional '+', then digits); the default when
// absent or not such a number.
std::uint32_t frame_count(Args const& args, std::size_t index)
{
    if (index >= args.size())
        return 600;
    return q2::parse_u32(args[index]).value_or(600);
}

std::string join(std::vector<std::string> const& names, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += separator;
        out += names[i];
    }
    return out;
}

struct PlayOptions {
    bool original = false;
    bool widescreen = false;
    bool hd = false;
    bool new_game = false;
    bool launcher = false;
    bool support_screen = false;
    bool fullscreen = false;
    bool list_games = false;
};

// Which options were given, for the lists of refused options.
struct Given {
    bool discs = false, screenshot = false, dialog = false, view = false, menu = false, take = false, hold = false,
         bag = false, pointer = false, talk = false, intro = false, no_intro = false, size = false,
         resolution = false, options_menu = false, options_keys = false, command = false, seed = false;
    bool puzzle = false, object = false;
};

std::vector<std::string> game1_only(PlayOptions const& play, Given const& given)
{
    std::vector<std::string> names;
    std::pair<char const*, bool> const list[] = {
        { "--new-game", play.new_game },
        { "--launcher", play.launcher },
        { "--support-screen", play.support_screen },
        { "--puzzle", given.puzzle },
        { "--object", given.object },
    };
    for (auto const& [name, on] : list) {
        if (on)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> game2_only(Given const& given)
{
    std::vector<std::string> names;
    std::pair<char const*, bool> const list[] = {
        { "--discs", given.discs },
        { "--screenshot", given.screenshot },
        { "--dialog", given.dialog },
        { "--view", given.view },
        { "--menu", given.menu },
        { "--take", given.take },
        { "--hold", given.hold },
        { "--bag", given.bag },
        { "--pointer", given.pointer },
        { "--talk", given.talk },
        { "--intro", given.intro },
        { "--no-intro", given.no_intro },
        { "--size", given.size },
        { "--resolution", given.resolution },
        { "--options-menu", given.options_menu },
        { "--options-keys", given.options_keys },
        { "--command", given.command },
        { "--seed", given.seed },
    };
    for (auto const& [name, on] : list) {
        if (on)
            names.push_back(name);
    }
    return names;
}

void append(std::vector<std::string>& to, std::vector<std::string> const& more) { to.insert(to.end(), more.begin(), more.end()); }

void hd_refusals(std::vector<std::string>& refused, PlayOptions const& play)
{
    if (play.widescreen)
        refused.push_back("--widescreen");
    else if (play.hd)
        refused.push_back("--hd");
}

// Ends the run with code 2 when the mode refuses given options.
void refuse(std::vector<std::string> const& refused, std::string_view mode, bool headless)
{
    if (refused.empty())
        return;
    auto text = fmt::format("{}: not an option of {}", join(refused, ", "), mode);
    if (headless)
        fail(2, text + "\n");
    fail_box(2, text);
}

std::vector<fs::path> paths_of(std::vector<std::string> const& folders) { return { folders.begin(), folders.end() }; }

// The setup of game 2's window for an opened game.
q2::Q2Setup quelvara2_setup(q2::Booted booted, bool fullscreen, std::optional<q2::Size> size)
{
    q2::Q2Setup setup;
    setup.engine = std::move(booted.engine);
    setup.information = std::move(booted.information);
    setup.fullscreen = fullscreen;
    if (size)
        setup.size = std::pair(size->width, size->height);
    return setup;
}

// Game 2: headless, the game runs for its frames and reports; otherwise it
// plays in a window until the window closes or the game ends.
[[noreturn]] void quelvara2_branch(std::string const& folder, std::vector<std::string> const& discs, bool headless, q2::Q2Start const& start,
    q2::Enhancements const& switches, std::uint64_t frames, std::optional<std::string> const& screenshot, std::optional<q2::Size> size,
    bool fullscreen)
{
    std::optional<fs::path> disc_folder;
    if (!discs.empty())
        disc_folder = discs.front();
    if (headless) {
        q2::HeadlessRun run { folder, disc_folder, frames, {}, start, size, switches };
        if (screenshot)
            run.screenshot = *screenshot;
        auto done = q2::headless(run);
        if (!done)
            fail(1, done.error() + "\n");
        std::fflush(stdout);
        std::exit(0);
    }
    auto opened = q2::open(folder, disc_folder, start, switches);
    if (!opened)
        fail_box(1, opened.error());
    auto ran = q2::run_window(quelvara2_setup(std::move(*opened), fullscreen, size));
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// Game 2 chosen in the game library: its window's overlay leads back there.
int quelvara2_from_library(fs::path const& folder, bool shift_grace, q2::Q2Start const& start, q2::Enhancements const& switches,
    std::vector<std::string> const& discs, bool fullscreen, std::optional<q2::Size> size)
{
    std::optional<fs::path> disc_folder;
    if (!discs.empty())
        disc_folder = discs.front();
    auto opened = q2::open(folder, disc_folder, start, switches);
    if (!opened)
        fail_box(1, opened.error());
    auto setup = quelvara2_setup(std::move(*opened), fullscreen, size);
    setup.shift_grace = shift_grace;
    auto back = q2::run_window_on(std::move(setup));
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// The 2004 edition of game 4 in a window: an installation without its
// second disc's data is explained before any window opens.
[[noreturn]] void tidefall_2004_branch(std::string const& folder, bool fullscreen)
{
    auto ran = q3::run_tidefall_2004(folder, fullscreen);
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// The 2004 edition without a window: its logos, skipped with `skip`.
[[noreturn]] void tidefall_2004_headless(std::string const& folder, std::uint64_t frames, std::optional<std::string> const& screenshot, bool skip)
{
    q3::TidefallHeadlessRun run { folder, q3::tidefall_2004_data_dir(), frames, std::nullopt, skip };
    if (screenshot)
        run.screenshot = *screenshot;
    auto done = q3::headless_tidefall_2004(run);
    if (!done)
        fail(1, done.error() + "\n");
    std::fflush(stdout);
    std::exit(0);
}

// The 2004 edition chosen in the game library: Shift just after the start leads back there.
int tidefall_2004_from_library(fs::path const& folder, bool shift_grace, bool fullscreen)
{
    auto back = q3::run_tidefall_2004_on(folder, fullscreen, shift_grace);
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// What a game-3 run was asked for on the command line.
struct Quelvara3Run {
    std::string folder;
    std::vector<std::string> discs;
    bool headless = false;
    std::uint64_t frames = 600;
    std::optional<std::string> screenshot;
    bool no_intro = false;
    bool original = false;
    bool fullscreen = false;
};

// Game 3 runs headless or in a window. The 2004 edition of game 4 takes its
// own branch.
[[noreturn]] void quelvara3_branch(Quelvara3Run const& run)
{
    auto const& folder = run.folder;
    if (quelvara3_data::tidefall2004::holds_tidefall_2004(folder)) {
        if (run.headless)
            tidefall_2004_headless(folder, run.frames, run.screenshot, run.no_intro);
        tidefall_2004_branch(folder, run.fullscreen);
    }
    if (run.headless) {
        q3::HeadlessRun headless { folder, paths_of(run.discs), q3::data_dir(), run.frames, std::nullopt, run.no_intro, run.original };
        if (run.screenshot)
            headless.screenshot = *run.screenshot;
        auto done = q3::headless(headless);
        if (!done)
            fail(1, done.error() + "\n");
        std::fflush(stdout);
        std::exit(0);
    }
    auto opened = q3::open(folder, paths_of(run.discs), run.original);
    if (!opened)
        fail_box(1, opened.error());
    auto ran = q3::run_window(std::move(opened->game), run.fullscreen, run.no_intro);
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// Game 3 chosen in the game library: Shift just after the start leads back there.
int quelvara3_from_library(fs::path const& folder, bool shift_grace, std::vector<std::string> const& discs, bool original, bool fullscreen)
{
    auto opened = q3::open(folder, paths_of(discs), original);
    if (!opened)
        fail_box(1, opened.error());
    auto back = q3::run_window_on(std::move(opened->game), fullscreen, shift_grace);
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// Game 5 in its window, or without one with a screenshot when asked.
[[noreturn]] void quelvara5_branch(fs::path const& place, bool headless, std::optional<fs::path> const& screenshot, bool fullscreen,
    bool original)
{
    auto const fixes = q5::stored_fixes(original);
    if (headless || screenshot) {
        auto ran = q5::headless(place, screenshot, fixes);
        if (!ran)
            fail(1, ran.error() + "\n");
        std::exit(0);
    }
    auto ran = q5::run(place, fullscreen, fixes);
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// The 3D edition chosen in the library; the 2004 edition is taken before it.
int quelvara4_from_library(fs::path const& folder, bool shift_grace, bool original, bool fullscreen)
{
    auto back = q4::run_window_on(folder, fullscreen, shift_grace, original);
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// Game 5 chosen in the game library: Shift just after the start leads back there.
int quelvara5_from_library(fs::path const& place, bool shift_grace, bool original, bool fullscreen)
{
    auto back = q5::run_window_on(place, fullscreen, shift_grace, q5::stored_fixes(original));
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

bool starts_with_double_dash(std::string const& arg) { return arg.size() >= 2 && arg.starts_with("--"); }

// The one-shot modes: only the first argument selects one; each ends the run.
void one_shot_modes(Args& args, bool show_box)
{
    if (args.empty())
        return;
    auto const& mode = args[0];
    if (mode == "--quelvara5") {
        constexpr char kUsage[] = "--quelvara5 <disc, image or folder> [--fullscreen] [--headless] [--screenshot <file.png>]\n";
        bool const fullscreen = take_flag(args, "--fullscreen");
        bool const headless = take_flag(args, "--headless");
        bool const original = take_flag(args, "--original");
        std::string shot;
        auto const taken = take_value(args, "--screenshot", shot);
        if (taken == Taken::Missing || args.size() != 2 || starts_with_double_dash(args[1]))
            fail(2, kUsage);
        desktop::install_panic_hook(show_box);
        quelvara5_branch(args[1], headless, taken == Taken::Value ? std::optional<fs::path>(shot) : std::nullopt, fullscreen, original);
    }
    if (mode == "--tidefall2004") {
        bool const fullscreen = std::ranges::find(args, std::string("--fullscreen")) != args.end();
        std::erase(args, std::string("--fullscreen"));
        if (args.size() < 2)
            fail(2, "--tidefall2004 <install folder> [--fullscreen]\n");
        desktop::install_panic_hook(show_box);
        auto ran = q3::run_tidefall_2004(args[1], fullscreen);
        if (!ran)
            fail_box(1, ran.error());
        std::exit(0);
    }
    if (mode == "--quelvara4-view") {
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
        auto start = q4::Start::menus();
        if (node_taken == Taken::Value)
            start = q4::Start::node(node);
        else if (save_taken == Taken::Value)
            start = q4::Start::save(save);
        desktop::install_panic_hook(show_box);
        auto ran = q4::run_view(args[1], std::move(start), cpu, gpu_check,
            lang_taken == Taken::Value ? std::optional<std::string>(language) : std::nullopt, fullscreen);
        if (!ran)
            fail(1, ran.error() + "\n");
        std::exit(0);
    }
    if (mode == "--quelvara5-install") {
        if (args.size() < 2 || starts_with_double_dash(args[1]))
            fail(2, "--quelvara5-install <disc or image>\n");
        auto copied = q5_copy::install_cli(args[1]);
        if (!copied)
            fail(1, copied.error() + "\n");
        std::fflush(stdout);
        std::exit(0);
    }
}

} // namespace

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() >= 5 && arg.starts_with("-psn_"))
            continue;
        args.push_back(std::move(arg));
    }
    return args;
}

std::string_view message(Error error)
{
    switch (error) {
    case Error::DataDirWithoutFolder:
        return "--data-dir needs a folder";
    }
    return "command line not understood";
}

std::expected<std::optional<std::string>, Error> take_data_dir(std::vector<std::string>& args)
{
    std::optional<std::string> folder;
    for (;;) {
        auto it = std::find_if(args.begin(), args.end(), [](std::string const& a) { return a == "--data-dir" || a.starts_with("--data-dir="); });
        if (it == args.end())
            break;
        std::string value;
        if (*it == "--data-dir") {
            if (it + 1 == args.end())
                return std::unexpected(Error::DataDirWithoutFolder);
            value = *(it + 1);
            args.erase(it, it + 2);
        } else {
            value = it->substr(std::strlen("--data-dir="));
            args.erase(it);
        }
        if (value.empty())
            return std::unexpected(Error::DataDirWithoutFolder);
        folder = std::move(value);
    }
    return folder;
}

namespace {

// ---------------------------------------------------------------- before the options

bool asks_for_help(Args const& args) { return contains(args, "-h") || contains(args, "--help"); }

// Takes "--data-dir", makes its folder absolute, creates it and hands it to
// the save store's data-folder rules.
void set_up_data_folder(Args& args)
{
    auto data = take_data_dir(args);
    if (!data)
        fail(2, std::string(message(data.error())) + "\n");
    if (!*data)
        return;
    fs::path folder = **data;
    std::error_code ec;
    auto absolute = fs::absolute(folder, ec);
    if (!ec)
        folder = absolute;
    fs::create_directories(folder, ec);
    if (ec)
        fail(2, fmt::format("--data-dir {}: {}\n", folder.string(), ec.message()));
    quelvara_engine::set_data_dir_override(folder);
}

// One running program per data folder, held until the process ends;
// listing the games only reads. A folder that cannot be locked (read-only,
// say) is used as before.
std::optional<quelvara_engine::DataDirLock> hold_data_folder(Args const& args)
{
    if (contains(args, "--list-games"))
        return std::nullopt;
    auto folder = desktop::data_dir();
    auto lock = quelvara_engine::DataDirLock::acquire(folder);
    if (lock)
        return std::move(*lock);
    if (lock.error() == quelvara_engine::DataDirLock::Error::InUse) {
        auto text = quelvara_engine::message(lock.error(), folder);
        // The terminal's modes answer on the terminal.
        bool const terminal = contains(args, "--headless") || (!args.empty() && args[0] == "--quelvara5-install");
        if (terminal)
            fail(1, text + "\n");
        fail_box(1, text);
    }
    return std::nullopt;
}

struct LogSetUp {
    std::optional<fs::path> file;
    // Internal errors also show a box: there is a log file or standard
    // error is no terminal, so the player might not see them otherwise.
    bool show_box = false;
};

LogSetUp start_log(Args const& args)
{
    LogSetUp log;
    log.file = desktop::init_log(contains(args, "--headless"));
    log.show_box = log.file.has_value() || ::isatty(STDERR_FILENO) == 0;
    return log;
}

// The internal-error handler, the watchdog, and where the log and the data
// folder are.
void start_normal_run(LogSetUp const& log)
{
    desktop::install_panic_hook(log.show_box);
    if (auto started = watchdog::start(); !started) {
        // The program runs on without it: it only observes.
        auto text = fmt::format("{}; running without it", watchdog::message(started.error()));
        std::fputs((text + "\n").c_str(), stderr);
        quelvara_base::log::warn(kTarget, "{}", text);
    }
    if (log.file)
        quelvara_base::log::info(kTarget, "log in {}", log.file->string());
    if (auto dir = quelvara_engine::data_dir_and_source())
        quelvara_base::log::info(kTarget, "data folder {} ({})", dir->folder.string(), quelvara_engine::source_name(dir->source));
}

// Tells the player at once when nothing can be saved: in a box, or on
// standard error for a headless run. Listing the games saves nothing.
void check_data_folder(Args const& args)
{
    if (contains(args, "--list-games"))
        return;
    desktop::tell_save_failures_in_box(!contains(args, "--headless"));
    desktop::check_data_folder(desktop::data_dir());
}

// ---------------------------------------------------------------- options

PlayOptions take_play_options(Args& args)
{
    PlayOptions play;
    play.original = take_flag(args, "--original");
    play.widescreen = take_flag(args, "--widescreen");
    play.hd = take_flag(args, "--hd") || play.widescreen;
    play.new_game = take_flag(args, "--new-game");
    play.launcher = take_flag(args, "--launcher");
    play.support_screen = take_flag(args, "--support-screen");
    play.fullscreen = take_flag(args, "--fullscreen");
    play.list_games = take_flag(args, "--list-games");
    return play;
}

int list_games(Args const& args)
{
    if (!args.empty())
        fail(2, "--list-games takes no game folder\n");
    auto found = find_installations();
    for (auto const& folder : found)
        std::fputs(fmt::format("{}: {}\n", describe_line(folder), folder.string()).c_str(), stdout);
    if (found.empty())
        std::fputs("no game found\n", stdout);
    return 0;
}

// The development options and the disc folders, as they were given.
struct DevOptions {
    Given given;
    std::vector<std::string> disc_folders;
    std::optional<std::string> screenshot;
    std::optional<std::int32_t> puzzle, object, dialog;
    q2::Q2Start start;
    std::optional<q2::Size> window_size;
};

// Every "--discs" and "--screenshot" with the argument after it.
void take_discs_and_screenshot(Args& args, DevOptions& dev)
{
    for (;;) {
        auto it = std::find_if(args.begin(), args.end(), [](std::string const& a) { return a == "--screenshot" || a == "--discs"; });
        if (it == args.end())
            return;
        std::string name = *it;
        if (it + 1 == args.end())
            fail(2, fmt::format("{} needs a folder or a file\n", name));
        std::string value = *(it + 1);
        args.erase(it, it + 2);
        if (name == "--discs") {
            dev.disc_folders.push_back(value);
            dev.given.discs = true;
        } else {
            dev.screenshot = value;
            dev.given.screenshot = true;
        }
    }
}

void take_number_options(Args& args, DevOptions& dev)
{
    for (auto [name, slot, flag] : { std::tuple { "--puzzle", &dev.puzzle, &dev.given.puzzle },
             std::tuple { "--object", &dev.object, &dev.given.object }, std::tuple { "--dialog", &dev.dialog, &dev.given.dialog } }) {
        std::string value;
        switch (take_value(args, name, value)) {
        case Taken::Absent:
            break;
        case Taken::Missing:
            fail(2, fmt::format("{} needs a number\n", name));
        case Taken::Value:
            auto number = q2::parse_i32(value);
            if (!number)
                fail(2, fmt::format("{} {}: not a number\n", name, value));
            *slot = *number;
            *flag = true;
            break;
        }
    }
}

void take_view_and_menu(Args& args, DevOptions& dev)
{
    std::string value;
    switch (take_value(args, "--view", value)) {
    case Taken::Absent:
        break;
    case Taken::Missing:
        fail(2, "--view needs a view\n");
    case Taken::Value:
        dev.start.view = q2::Q2Start::parse_view(value);
        if (!dev.start.view)
            fail(2, fmt::format("--view {}: not <id>[,<yaw>,<pitch>]\n", value));
        dev.given.view = true;
        break;
    }
    switch (take_value(args, "--menu", value)) {
    case Taken::Absent:
        break;
    case Taken::Missing:
        fail(2, "--menu needs a page\n");
    case Taken::Value:
        dev.start.menu = q2::Q2Start::parse_menu(value);
        if (!dev.start.menu)
            fail(2, fmt::format("--menu {}: not player, main, options, sound, load or credits\n", value));
        dev.given.menu = true;
        break;
    }
}

// One value option's value, tested as it is taken.
void take_value_option(std::string_view name, std::string const& value, DevOptions& dev)
{
    auto& start = dev.start;
    auto& given = dev.given;
    if (name == "--take") {
        auto names = q2::Q2Start::parse_take(value);
        if (!names)
            fail(2, fmt::format("--take {}: a name may not hold ( or )\n", value));
        start.take = std::move(*names);
        given.take = true;
    } else if (name == "--command") {
        start.command = value;
        given.command = true;
    } else if (name == "--seed") {
        start.seed = q2::parse_u32(value);
        if (!start.seed)
            fail(2, fmt::format("--seed {}: not a number from 0 to 4294967295\n", value));
        given.seed = true;
    } else if (name == "--hold") {
        start.hold = q2::Q2Start::parse_hold(value);
        if (!start.hold)
            fail(2, fmt::format("--hold {}: a name may not hold ( or )\n", value));
        given.hold = true;
    } else if (name == "--size") {
        dev.window_size = q2::Q2Start::parse_size(value);
        if (!dev.window_size)
            fail(2, fmt::format("--size {}: not <width>x<height>\n", value));
        given.size = true;
    } else if (name == "--resolution") {
        start.resolution = q2::Q2Start::parse_resolution(value);
        if (!start.resolution)
            fail(2, fmt::format("--resolution {}: not 640x480 or 800x600\n", value));
        given.resolution = true;
    } else if (name == "--options-keys") {
        auto keys = q2::Q2Start::parse_options_keys(value);
        if (!keys)
            fail(2, fmt::format("--options-keys {}: not up, down, left, right, enter or escape, separated by commas\n", value));
        start.options_keys = *keys;
        given.options_keys = true;
    } else if (name == "--pointer") {
        start.pointer = q2::Q2Start::parse_pointer(value);
        if (!start.pointer)
            fail(2, fmt::format("--pointer {}: not <x>,<y>\n", value));
        given.pointer = true;
    }
}

void take_value_options(Args& args, DevOptions& dev)
{
    for (std::string_view name : { "--take", "--command", "--seed", "--hold", "--size", "--resolution", "--options-keys", "--pointer" }) {
        std::string value;
        auto taken = take_value(args, name, value);
        if (taken == Taken::Absent)
            continue;
        if (taken == Taken::Missing)
            fail(2, fmt::format("{} needs a value\n", name));
        take_value_option(name, value, dev);
    }
}

void take_development_flags(Args& args, DevOptions& dev)
{
    auto& start = dev.start;
    auto& given = dev.given;
    given.bag = start.bag = take_flag(args, "--bag");
    given.talk = start.talk = take_flag(args, "--talk");
    given.options_menu = take_flag(args, "--options-menu");
    start.options_menu = given.options_menu || given.options_keys;
    given.intro = take_flag(args, "--intro");
    given.no_intro = take_flag(args, "--no-intro");
    if (given.intro && given.no_intro)
        fail(2, "--intro and --no-intro together\n");
    start.intro = given.intro ? q2::IntroChoice::Intro : given.no_intro ? q2::IntroChoice::NoIntro : q2::IntroChoice::NotGiven;
    if (dev.dialog)
        start.dialog = std::max(*dev.dialog, 0);
}

DevOptions take_development_options(Args& args)
{
    DevOptions dev;
    take_discs_and_screenshot(args, dev);
    take_number_options(args, dev);
    take_view_and_menu(args, dev);
    take_value_options(args, dev);
    take_development_flags(args, dev);
    return dev;
}

CommandStart command_start_of(PlayOptions const& play, DevOptions const& dev)
{
    CommandStart start;
    start.mode = dev.given.puzzle ? 2 : play.new_game ? 1 : 0;
    start.puzzle = dev.puzzle.value_or(0);
    start.object = dev.object.value_or(0);
    return start;
}

// ---------------------------------------------------------------- dispatch

// Each play_* step ends the run when the leftover arguments name its game
// and returns otherwise.

// The game folder the leftover arguments name: the only one, or the one
// after "--headless".
std::optional<std::string> named_folder(Args const& args, bool headless)
{
    if (headless && args.size() >= 2)
        return args[1];
    if (!headless && args.size() == 1)
        return args[0];
    return std::nullopt;
}

void play_quelvara5_if_named(Args const& args, bool headless, PlayOptions const& play, DevOptions const& dev)
{
    auto folder = named_folder(args, headless);
    if (!folder || setup::kind_of(*folder) != setup::GameKind::Quelvara5)
        return;
    std::vector<std::string> refused;
    for (auto const& name : game2_only(dev.given)) {
        if (headless && name == "--screenshot")
            continue;
        refused.push_back(name);
    }
    append(refused, game1_only(play, dev.given));
    hd_refusals(refused, play);
    refuse(refused, "Hollowmere's mode", headless);
    if (headless && args.size() > 2)
        std::fputs(fmt::format("Hollowmere's headless run shows the first view only: the frame count {} is not used\n", args[2]).c_str(), stderr);
    quelvara5_branch(*folder, headless, headless && dev.screenshot ? std::optional<fs::path>(*dev.screenshot) : std::nullopt, play.fullscreen,
        play.original);
}

// Either edition of game 4; the 2004 edition headless is game 3's branch.
void play_quelvara4_if_named(Args const& args, bool headless, PlayOptions const& play, DevOptions const& dev)
{
    auto folder = named_folder(args, headless);
    if (!folder || !setup::holds_quelvara4(*folder))
        return;
    bool const edition_2004 = quelvara3_data::tidefall2004::holds_tidefall_2004(*folder);
    if (headless && edition_2004)
        return;
    auto refused = game2_only(dev.given);
    append(refused, game1_only(play, dev.given));
    hd_refusals(refused, play);
    if (play.original && edition_2004)
        refused.push_back("--original");
    refuse(refused, "Quelvara Tidefall's mode", headless);
    if (edition_2004)
        tidefall_2004_branch(*folder, play.fullscreen);
    if (headless)
        fail(2, fmt::format("Quelvara Tidefall's 3D edition has no headless run; start it in a window: quelvara-brisel {}\n", *folder));
    auto ran = q4::run_window_on(*folder, play.fullscreen, false, play.original);
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// Game 3 or game 4's 2004 edition, in a window or headless.
void play_quelvara3_if_named(Args const& args, bool headless, PlayOptions const& play, DevOptions const& dev)
{
    std::optional<std::string> folder;
    if (args.size() >= 2 && headless)
        folder = args[1];
    else if (args.size() == 1)
        folder = args[0];
    if (!folder || !(setup::holds_quelvara3(*folder) || quelvara3_data::tidefall2004::holds_tidefall_2004(*folder)))
        return;
    std::vector<std::string> refused;
    for (auto const& name : game2_only(dev.given)) {
        if (name == "--discs" || name == "--no-intro" || (headless && name == "--screenshot"))
            continue;
        refused.push_back(name);
    }
    hd_refusals(refused, play);
    refuse(refused, "Quelvara III's mode", headless);
    Quelvara3Run run { *folder, dev.disc_folders, headless, headless ? frame_count(args, 2) : 600, dev.screenshot, dev.given.no_intro,
        play.original, play.fullscreen };
    quelvara3_branch(run);
}

// The stored game-2 switches with the command line's overrides.
q2::Enhancements quelvara2_switches(PlayOptions const& play)
{
    auto switches = play.original ? q2::Enhancements::original() : q2::stored_settings();
    if (play.hd)
        switches.hd = true;
    if (play.widescreen)
        switches.hd_options.widescreen = true;
    return switches;
}

void play_quelvara2_if_named(Args const& args, bool headless, PlayOptions const& play, DevOptions const& dev)
{
    if (headless && args.size() >= 2 && setup::holds_quelvara2(args[1])) {
        refuse(game1_only(play, dev.given), "Quelvara II's mode", true);
        quelvara2_branch(args[1], dev.disc_folders, true, dev.start, quelvara2_switches(play), frame_count(args, 2), dev.screenshot, dev.window_size,
            play.fullscreen);
    }
    if (args.size() == 1 && setup::holds_quelvara2(args[0])) {
        refuse(game1_only(play, dev.given), "Quelvara II's mode", false);
        quelvara2_branch(args[0], dev.disc_folders, false, dev.start, quelvara2_switches(play), 0, dev.screenshot, dev.window_size,
            play.fullscreen);
    }
}

int dispatch(Args const& args, PlayOptions const& play, DevOptions const& dev);

int play_game1_or_library(Args const& args, bool headless, PlayOptions const& play, DevOptions const& dev)
{
    refuse(game2_only(dev.given), "the first game (Quelvara II only)", headless);
    auto command_start = command_start_of(play, dev);
    if (headless) {
        if (args.size() < 2)
            fail(2, "usage: quelvara-brisel [--original] [--puzzle <n> [--object <id>]] --headless <game dir> [frames]\n");
        Game1Headless run;
        run.folder = args[1];
        run.frames = frame_count(args, 2);
        run.original = play.original;
        run.start = command_start;
        run.start.mode = dev.given.puzzle ? 2 : 1; // a headless run always starts a new game
        return run_game1_headless(run);
    }
    if (args.empty() || (args.size() == 1 && (args[0].empty() || args[0][0] != '-'))) {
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
        run.start = command_start;
        // A game of another kind chosen in the library runs as if named here.
        // Games 2 to 5 (both editions of game 4) play in their windows and
        // can lead back to the library.
        run.play_other = [&](fs::path const& folder, bool shift_grace) {
            if (setup::holds_quelvara2(folder.string()))
                return quelvara2_from_library(folder, shift_grace, dev.start, quelvara2_switches(play), dev.disc_folders, play.fullscreen,
                    dev.window_size);
            if (quelvara3_data::tidefall2004::holds_tidefall_2004(folder))
                return tidefall_2004_from_library(folder, shift_grace, play.fullscreen);
            if (setup::holds_quelvara4(folder.string()))
                return quelvara4_from_library(folder, shift_grace, play.original, play.fullscreen);
            if (setup::holds_quelvara3(folder.string()))
                return quelvara3_from_library(folder, shift_grace, dev.disc_folders, play.original, play.fullscreen);
            if (setup::kind_of(folder.string()) == setup::GameKind::Quelvara5)
                return quelvara5_from_library(folder, shift_grace, play.original, play.fullscreen);
            return dispatch(Args { folder.string() }, play, dev);
        };
        return run_library(run);
    }
    fail_box(2, fmt::format("{}\n\n'{}' not understood",
                    "usage: quelvara-brisel [--original] [--hd] [--widescreen] [--fullscreen] [--launcher] [--support-screen] [--new-game | --puzzle <n> [--object <id>]] [--discs <dir>] [<game dir>]",
                    join(args, " ")));
}

// Hands the run to the game the leftover arguments name, games 5 down to 1.
int dispatch(Args const& args, PlayOptions const& play, DevOptions const& dev)
{
    bool const headless = !args.empty() && args[0] == "--headless";
    play_quelvara5_if_named(args, headless, play, dev);
    play_quelvara4_if_named(args, headless, play, dev);
    play_quelvara3_if_named(args, headless, play, dev);
    play_quelvara2_if_named(args, headless, play, dev);
    return play_game1_or_library(args, headless, play, dev);
}

} // namespace

int main(int argc, char** argv)
{
    auto args = arguments(argc, argv);
    if (asks_for_help(args)) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    set_up_data_folder(args);
    q5_copy::register_cd_copy();
    auto const data_lock = hold_data_folder(args);
    auto log = start_log(args);
    one_shot_modes(args, log.show_box);
    start_normal_run(log);
    check_data_folder(args);
    // Only the folder's holder may take what a killed save left behind.
    if (data_lock)
        quelvara_engine::remove_stale_temporary_files(desktop::data_dir());
    auto play = take_play_options(args);
    if (play.list_games)
        return list_games(args);
    auto dev = take_development_options(args);
    return dispatch(args, play, dev);
}

} // namespace quelvara_app::cli

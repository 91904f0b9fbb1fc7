// The entry point: the command line, the data folder and the log; the run
// is handed to the table of modes.
#include "quelvara_app/cli.h"

#include "quelvara_app/address_space.h"
#include "quelvara_app/desktop.h"
#include "quelvara_app/help_text.h"
#include "quelvara_app/library/installations.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/mode_table.h"
#include "quelvara_app/watchdog.h"
#include "quelvara_app/x_errors.h"
#include "quelvara_base/log.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

namespace quelvara_app::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCliLog = "quelvara_brisel";

using Args = std::vector<std::string>;

using namespace modes;

bool contains(Args const& args, std::string_view name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

// The one-shot modes: the first argument that is a one-shot flag selects
// one, wherever it stands; each ends the run.
void one_shot_modes(Args& args, bool show_box)
{
    if (auto const* mode = one_shot_in(mode_table(), args))
        mode->run_one_shot(args, show_box);
}

// A one-shot mode that answers on the terminal.
bool terminal_mode(Args const& args)
{
    auto const* mode = one_shot_in(mode_table(), args);
    return mode && mode->terminal;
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

// The run's hold on its data folder, let go of before a usage box waits
// for the player.
std::optional<quelvara_engine::DataDirLock> s_data_lock;

void let_go_of_data_folder() { s_data_lock.reset(); }

// One running program per data folder, held until the process ends or a
// usage box is shown (the run ends with it, having touched nothing);
// listing the games only reads. A folder that cannot be locked (read-only,
// say) is used as before. True when the folder is held.
bool hold_data_folder(Args const& args)
{
    if (contains(args, "--list-games"))
        return false;
    auto folder = desktop::data_dir();
    auto lock = quelvara_engine::DataDirLock::acquire(folder);
    if (lock) {
        s_data_lock = std::move(*lock);
        modes::before_usage_box(let_go_of_data_folder);
        return true;
    }
    if (lock.error() == quelvara_engine::DataDirLock::Error::InUse) {
        auto text = quelvara_engine::message(lock.error(), folder);
        // The terminal's modes answer on the terminal.
        bool const terminal = contains(args, "--headless") || terminal_mode(args);
        if (terminal)
            fail(1, text + "\n");
        fail_box(1, text);
    }
    return false;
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
        quelvara_base::log::warn(kCliLog, "{}", text);
    }
    if (log.file)
        quelvara_base::log::info(kCliLog, "log in {}", log.file->string());
    if (auto dir = quelvara_engine::data_dir_and_source())
        quelvara_base::log::info(kCliLog, "data folder {} ({})", dir->folder.string(), quelvara_engine::source_name(dir->source));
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
    if (!args.empty() && starts_with_double_dash(args.front()) && !known_option(args.front()))
        fail(2, fmt::format("{}: unknown option\n", args.front()));
    if (!args.empty())
        fail(2, "--list-games takes no game folder\n");
    auto found = desktop::find_installations();
    for (auto const& folder : found)
        std::fputs(fmt::format("{}: {}\n", desktop::describe(folder).label, folder.string()).c_str(), stdout);
    if (found.empty())
        std::fputs("no game found\n", stdout);
    return 0;
}

// An option of the help still there once the options are taken was given
// more than once (the first was taken): told so, rather than as a word not
// understood.
void refuse_repeated_options(Args const& args)
{
    bool const headless = contains(args, "--headless");
    for (auto const& arg : args) {
        bool const repeated = arg == "--headless" ? std::ranges::count(args, arg) > 1 : help_line(arg).has_value();
        if (repeated)
            usage_error(fmt::format("{}: given more than once", arg), headless);
    }
}

// Every "--discs" and "--screenshot" with the argument after it.
void take_discs_and_screenshot(Args& args, DevOptions& dev)
{
    for (;;) {
        auto it = std::find_if(args.begin(), args.end(), [](std::string const& a) { return a == "--screenshot" || a == "--discs"; });
        if (it == args.end())
            return;
        std::string name = *it;
        if (it + 1 == args.end())
            fail(2, fmt::format("{} needs {}\n", name, name == "--discs" ? "a folder" : "a file"));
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
            fail(2, fmt::format("--size {}: not <width>x<height>, each from 1 to {}\n", value, q2::kMaxSizeSide));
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

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that none reserves more than the limit allows.
    desktop::keep_thread_reservations_small_when_tight();
    auto args = arguments(argc, argv);
    if (asks_for_help(args)) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    // Before any window or box opens the display: an X error (a request on
    // a window the server has already destroyed) is logged from now on
    // instead of ending the run.
    auto const x_handler = x_errors::install();
    set_up_data_folder(args);
    for (auto const& mode : mode_table()) {
        if (mode.at_start)
            mode.at_start();
    }
    bool const data_lock = hold_data_folder(args);
    auto log = start_log(args);
    desktop::keep_opengl_out_when_tight();
    if (!x_handler && x_handler.error() != x_errors::Error::NoXlib)
        quelvara_base::log::warn(kCliLog, "{}: X errors will end the run", x_errors::message(x_handler.error()));
    // Only the folder's holder may take what a killed save left behind, in
    // every mode, the one-shot modes included.
    if (data_lock)
        quelvara_engine::remove_stale_temporary_files(desktop::data_dir());
    // Told before any game starts, the one-shot modes' games included.
    check_data_folder(args);
    one_shot_modes(args, log.show_box);
    start_normal_run(log);
    auto play = take_play_options(args);
    if (play.list_games)
        return list_games(args);
    auto dev = take_development_options(args);
    refuse_repeated_options(args);
    return modes::run(mode_table(), args, play, dev);
}

} // namespace quelvara_app::cli

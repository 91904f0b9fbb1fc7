// The entry point: command line, data folder, log, one-shot modes, dispatch.
#include "quelvara_app/cli.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/headless.h"
#include "quelvara_app/help_text.h"
#include "quelvara_app/q2_start.h"
#include "quelvara_app/setup.h"
#include "quelvara_app/watchdog.h"
#include "quelvara2_data/files.h"
#include "quelvara3_data/files.h"
#include "quelvara_base/log.h"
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

[[noreturn]] void not_built(std::string_view game, bool headless)
{
    auto text = fmt::format("This build of Quelvara Brisel cannot play {} yet.", game);
    if (headless)
        fail(1, text + "\n");
    fail_box(1, text);
}

std::vector<fs::path> paths_of(std::vector<std::string> const& folders) { return { folders.begin(), folders.end() }; }

// Opens game 2's files the way its engine will, so that a folder that does
// not open gets the engine's message; the game itself cannot be played yet.
[[noreturn]] void quelvara2_branch(std::string const& folder, std::vector<std::string> const& discs, bool headless)
{
    auto files = quelvara2_data::Q2Files::open_dir(folder, paths_of(discs));
    if (!files) {
        auto text = fmt::format("{}: {}", folder, quelvara2_data::message(files.error()));
        if (files.error().kind == quelvara2_data::OpenErrorKind::NoDisc)
            text += ", or give their folder with --discs <folder>";
        if (headless)
            fail(1, text + "\n");
        fail_box(1, text);
    }
    quelvara_base::log::info(kTarget, "{}", files->label());
    not_built("Quelvara II", headless);
}

[[noreturn]] void quelvara3_branch(std::string const& folder, std::vector<std::string> const& discs, bool headless)
{
    if (!setup::holds_tidefall_2004(folder)) {
        auto files = quelvara3_data::Q3Files::open_dir(folder);
        auto label = files ? files->edition_label() : std::unexpected(files.error());
        if (!label) {
            auto text = fmt::format("{}: {}", folder, quelvara3_data::message(label.error()));
            if (headless)
                fail(1, text + "\n");
            fail_box(1, text);
        }
        quelvara_base::log::info(kTarget, "{}", *label);
        not_built("Quelvara III", headless);
    }
    not_built("Quelvara Tidefall", headless);
}

bool starts_with_double_dash(std::string const& arg) { return arg.size() >= 2 && arg.starts_with("--"); }

// The one-shot modes: only the first argument selects one; each ends the run.
void one_shot_modes(Args& args, bool show_box)
{
    if (args.empty())
        return;
    auto const& mode = args[0];
    if (mode == "--quelvara5") {
        if (args.size() < 2 || starts_with_double_dash(args[1]))
            fail(2, "--quelvara5 <disc, image or folder> [--fullscreen] [--headless] [--screenshot <file.png>]\n");
        desktop::install_panic_hook(show_box);
        fail_box(1, "This build of Quelvara Brisel cannot play Hollowmere yet.");
    }
    if (mode == "--tidefall2004") {
        std::erase(args, std::string("--fullscreen"));
        if (args.size() < 2)
            fail(2, "--tidefall2004 <install folder> [--fullscreen]\n");
        desktop::install_panic_hook(show_box);
        fail_box(1, "This build of Quelvara Brisel cannot play Quelvara Tidefall yet.");
    }
    if (mode == "--quelvara4-view") {
        std::erase(args, std::string("--fullscreen"));
        std::erase(args, std::string("--gpu-check"));
        std::erase(args, std::string("--cpu"));
        std::string language;
        take_value(args, "--lang", language);
        if (args.size() < 2)
            fail(2, "--quelvara4-view <game folder> [--node <node> | --save <file>] [--lang <de|en|es|fr|it>] [--cpu] [--gpu-check] [--fullscreen]\n");
        fail(1, "This build of Quelvara Brisel has no Quelvara Tidefall viewer yet.\n");
    }
    if (mode == "--quelvara5-install") {
        if (args.size() < 2 || starts_with_double_dash(args[1]))
            fail(2, "--quelvara5-install <disc or image>\n");
        fail(1, "This build of Quelvara Brisel cannot copy Hollowmere yet.\n");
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

std::expected<std::optional<std::string>, std::string> take_data_dir(std::vector<std::string>& args)
{
    std::optional<std::string> folder;
    for (;;) {
        auto it = std::find_if(args.begin(), args.end(), [](std::string const& a) { return a == "--data-dir" || a.starts_with("--data-dir="); });
        if (it == args.end())
            break;
        std::string value;
        if (*it == "--data-dir") {
            if (it + 1 == args.end())
                return std::unexpected(std::string("--data-dir needs a folder"));
            value = *(it + 1);
            args.erase(it, it + 2);
        } else {
            value = it->substr(std::strlen("--data-dir="));
            args.erase(it);
        }
        if (value.empty())
            return std::unexpected(std::string("--data-dir needs a folder"));
        folder = std::move(value);
    }
    return folder;
}

int main(int argc, char** argv)
{
    // 1-2. Arguments and help.
    auto args = arguments(argc, argv);
    if (contains(args, "-h") || contains(args, "--help")) {
        std::fputs(kHelpText, stdout);
        return 0;
    }

    // 3. Data folder.
    auto data = take_data_dir(args);
    if (!data)
        fail(2, data.error() + "\n");
    if (*data) {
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

    // 3.1. One running program per data folder, held until the process
    // ends; listing the games only reads. A folder that cannot be locked
    // (read-only, say) is used as before.
    std::optional<quelvara_engine::DataDirLock> data_lock;
    if (!contains(args, "--list-games")) {
        auto folder = desktop::data_dir();
        auto lock = quelvara_engine::DataDirLock::acquire(folder);
        if (lock) {
            data_lock.emplace(std::move(*lock));
        } else if (lock.error() == quelvara_engine::DataDirLock::Error::InUse) {
            auto text = quelvara_engine::message(lock.error(), folder);
            if (contains(args, "--headless"))
                fail(1, text + "\n");
            fail_box(1, text);
        }
    }

    // 4. Log.
    bool const headless_anywhere = contains(args, "--headless");
    auto log_file = desktop::init_log(headless_anywhere);
    bool const show_box = log_file.has_value() || ::isatty(STDERR_FILENO) == 0;

    // 5. One-shot modes.
    one_shot_modes(args, show_box);

    // 6. Normal run set-up.
    desktop::install_panic_hook(show_box);
    watchdog::start();
    if (log_file)
        quelvara_base::log::info(kTarget, "log in {}", log_file->string());
    if (auto dir = quelvara_engine::data_dir_and_source())
        quelvara_base::log::info(kTarget, "data folder {} ({})", dir->folder.string(), quelvara_engine::source_name(dir->source));

    // 7. Play options.
    PlayOptions play;
    play.original = take_flag(args, "--original");
    play.widescreen = take_flag(args, "--widescreen");
    play.hd = take_flag(args, "--hd") || play.widescreen;
    play.new_game = take_flag(args, "--new-game");
    play.launcher = take_flag(args, "--launcher");
    play.support_screen = take_flag(args, "--support-screen");
    play.fullscreen = take_flag(args, "--fullscreen");
    play.list_games = take_flag(args, "--list-games");

    // 8. Game list mode.
    if (play.list_games) {
        if (!args.empty())
            fail(2, "--list-games takes no game folder\n");
        auto found = find_installations();
        for (auto const& folder : found)
            std::fputs(fmt::format("{}: {}\n", describe_line(folder), folder.string()).c_str(), stdout);
        if (found.empty())
            std::fputs("no game found\n", stdout);
        return 0;
    }

    // 9. Disc folders and screenshot.
    Given given;
    std::vector<std::string> disc_folders;
    std::optional<std::string> screenshot;
    for (;;) {
        auto it = std::find_if(args.begin(), args.end(), [](std::string const& a) { return a == "--screenshot" || a == "--discs"; });
        if (it == args.end())
            break;
        std::string name = *it;
        if (it + 1 == args.end())
            fail(2, fmt::format("{} needs a folder or a file\n", name));
        std::string value = *(it + 1);
        args.erase(it, it + 2);
        if (name == "--discs") {
            disc_folders.push_back(value);
            given.discs = true;
        } else {
            screenshot = value;
            given.screenshot = true;
        }
    }

    // 10.1. Number options.
    std::optional<std::int32_t> puzzle, object, dialog;
    for (auto [name, slot, flag] : { std::tuple { "--puzzle", &puzzle, &given.puzzle }, std::tuple { "--object", &object, &given.object },
             std::tuple { "--dialog", &dialog, &given.dialog } }) {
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

    // 10.2. View and menu page.
    q2::Q2Start start;
    {
        std::string value;
        switch (take_value(args, "--view", value)) {
        case Taken::Absent:
            break;
        case Taken::Missing:
            fail(2, "--view needs a view\n");
        case Taken::Value:
            start.view = q2::Q2Start::parse_view(value);
            if (!start.view)
                fail(2, fmt::format("--view {}: not <id>[,<yaw>,<pitch>]\n", value));
            given.view = true;
            break;
        }
        switch (take_value(args, "--menu", value)) {
        case Taken::Absent:
            break;
        case Taken::Missing:
            fail(2, "--menu needs a page\n");
        case Taken::Value:
            start.menu = q2::Q2Start::parse_menu(value);
            if (!start.menu)
                fail(2, fmt::format("--menu {}: not player, main, options, sound, load or credits\n", value));
            given.menu = true;
            break;
        }
    }

    // 10.3. Value options, each tested as it is taken.
    std::optional<q2::Size> window_size;
    for (std::string_view name : { "--take", "--command", "--seed", "--hold", "--size", "--resolution", "--options-keys", "--pointer" }) {
        std::string value;
        auto taken = take_value(args, name, value);
        if (taken == Taken::Absent)
            continue;
        if (taken == Taken::Missing)
            fail(2, fmt::format("{} needs a value\n", name));
        if (name == "--take") {
            std::string_view rest = value;
            for (;;) {
                auto comma = rest.find(',');
                start.take.emplace_back(rest.substr(0, comma));
                if (comma == std::string_view::npos)
                    break;
                rest.remove_prefix(comma + 1);
            }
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
            start.hold = value;
            given.hold = true;
        } else if (name == "--size") {
            window_size = q2::Q2Start::parse_size(value);
            if (!window_size)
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

    // 10.4. Flags.
    given.bag = start.bag = take_flag(args, "--bag");
    given.talk = start.talk = take_flag(args, "--talk");
    given.options_menu = take_flag(args, "--options-menu");
    start.options_menu = given.options_menu || given.options_keys;
    given.intro = take_flag(args, "--intro");
    given.no_intro = take_flag(args, "--no-intro");
    if (given.intro && given.no_intro)
        fail(2, "--intro and --no-intro together\n");
    start.intro = given.intro ? q2::IntroChoice::Intro : given.no_intro ? q2::IntroChoice::NoIntro : q2::IntroChoice::NotGiven;
    if (dialog)
        start.dialog = std::max(*dialog, 0);

    CommandStart command_start;
    command_start.mode = given.puzzle ? 2 : play.new_game ? 1 : 0;
    command_start.puzzle = puzzle.value_or(0);
    command_start.object = object.value_or(0);

    // 12. Dispatch.
    bool const first_is_headless = !args.empty() && args[0] == "--headless";

    // 12.1. Game 5.
    if (args.size() == 1 && setup::kind_of(args[0]) == setup::GameKind::Quelvara5) {
        auto refused = game2_only(given);
        append(refused, game1_only(play, given));
        hd_refusals(refused, play);
        if (play.original)
            refused.push_back("--original");
        refuse(refused, "Hollowmere' mode", false);
        not_built("Hollowmere", false);
    }

    // 12.2. Game 4, either edition.
    if (args.size() == 1 && setup::holds_quelvara4(args[0])) {
        auto refused = game2_only(given);
        append(refused, game1_only(play, given));
        hd_refusals(refused, play);
        if (play.original && setup::holds_tidefall_2004(args[0]))
            refused.push_back("--original");
        refuse(refused, "Quelvara Tidefall's mode", false);
        not_built("Quelvara Tidefall", false);
    }

    // 12.3. Game 3 or the 2004 edition.
    {
        std::optional<std::string> folder;
        if (args.size() >= 2 && first_is_headless)
            folder = args[1];
        else if (args.size() == 1)
            folder = args[0];
        if (folder && (setup::holds_quelvara3(*folder) || setup::holds_tidefall_2004(*folder))) {
            std::vector<std::string> refused;
            for (auto const& name : game2_only(given)) {
                if (name == "--discs" || name == "--no-intro" || (first_is_headless && name == "--screenshot"))
                    continue;
                refused.push_back(name);
            }
            hd_refusals(refused, play);
            refuse(refused, "Quelvara III's mode", first_is_headless);
            quelvara3_branch(*folder, disc_folders, first_is_headless);
        }
    }

    // 12.4. Game 2 headless.
    if (args.size() >= 2 && first_is_headless && setup::holds_quelvara2(args[1])) {
        refuse(game1_only(play, given), "Quelvara II's mode", true);
        quelvara2_branch(args[1], disc_folders, true);
    }

    // 12.5. Game 2 in a window.
    if (args.size() == 1 && setup::holds_quelvara2(args[0])) {
        refuse(game1_only(play, given), "Quelvara II's mode", false);
        quelvara2_branch(args[0], disc_folders, false);
    }

    // 12.6. Game 1 or the library.
    refuse(game2_only(given), "the first game (Quelvara II only)", first_is_headless);
    if (first_is_headless) {
        if (args.size() < 2)
            fail(2, "usage: quelvara-brisel [--original] [--puzzle <n> [--object <id>]] --headless <game dir> [frames]\n");
        Game1Headless run;
        run.folder = args[1];
        run.frames = frame_count(args, 2);
        run.original = play.original;
        run.start = command_start;
        run.start.mode = given.puzzle ? 2 : 1; // a headless run always starts a new game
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
        run.puzzle_given = given.puzzle;
        run.start = command_start;
        return run_library(run);
    }
    fail_box(2, fmt::format("{}\n\n'{}' not understood",
                    "usage: quelvara-brisel [--original] [--hd] [--widescreen] [--fullscreen] [--launcher] [--support-screen] [--new-game | --puzzle <n> [--object <id>]] [--discs <dir>] [<game dir>]",
                    join(args, " ")));
}

} // namespace quelvara_app::cli

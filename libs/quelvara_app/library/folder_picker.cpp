// The system folder picker and the program runner it uses.
#include "quelvara_app/library/folder_picker.h"

#include "quelvara_app/library/library_window.h"

#include "quelvara_base/log.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Shows the player a folder chooser and turns what comes back into one Picked. pick_folder tries
// the tools in turn and stops at the first that gives an answer, a cancel included; a tool that
// fails to run passes control to the next, and the typed path comes last. Programs are started by
// run_program, which hands back their output and exit status, and from_program reads these as a
// choice or a cancel. The tools arrive through PickerTools, which PickerTools::system binds to the
// real ones.
extern char** environ;

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

constexpr char kFolderPickerLog[] = "quelvara_app::desktop";

// The answer of zenity, kdialog or osascript: one line with the path.
Picked from_program(std::optional<ProgramOutput> const& answer)
{
    // An exit status other than 0 counts as cancelled, and so does the 127 that run_program gives
    // for a program ended by a signal.
    if (!answer || answer->status != 0)
        return { Picked::Kind::Cancelled, {} };
    auto path = answer->out;
    // Only line ends are stripped, since a folder's name may itself end in a space.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    if (path.empty())
        return { Picked::Kind::Cancelled, {} };
    return { Picked::Kind::Chosen, fs::path(path) };
}

} // namespace

std::optional<ProgramOutput> run_program(std::vector<std::string> const& args)
{
    if (args.empty())
        return std::nullopt;
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer. The other entries point
    // into args, which has to outlive the call.
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the reading starts, or read would never
    // report the end of the output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        auto n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // The wait comes after the output is read to its end: a child that fills the pipe blocks until
    // someone reads, so waiting first could hang both.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return ProgramOutput { out, WIFEXITED(status) ? WEXITSTATUS(status) : 127 };
}

bool on_path(std::string_view program)
{
    char const* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        auto dir = rest.substr(0, colon);
        // An empty entry is skipped: with PATH "/usr/bin::/bin" two folders are looked in.
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

PickerTools PickerTools::system()
{
    PickerTools tools;
#if !defined(__APPLE__)
    tools.portal = [](std::string_view title) -> std::expected<fs::path, portal::Error> {
        auto bus = portal::session_bus();
        if (!bus)
            return std::unexpected(bus.error());
        return portal::pick_folder(**bus, title);
    };
#endif
    tools.installed = [](std::string_view program) { return on_path(program); };
    tools.run = [](std::vector<std::string> const& argv) { return run_program(argv); };
    tools.typed = [](std::string_view title) { return library_window::ask_typed_path(title); };
    return tools;
}

namespace {

// No picker runs: the typed path, when the program can show it.
Picked typed_or_none(PickerTools const& tools, std::string_view title)
{
    if (!tools.typed)
        return { Picked::Kind::NoPicker, {} };
    quelvara_base::log::info(kFolderPickerLog, "no folder picker: the path is typed in the library window");
    return tools.typed(title);
}

} // namespace

Picked pick_folder(PickerTools const& tools, std::string_view title)
{
#if defined(__APPLE__)
    // The open panel has a prompt of its own.
    auto answer = tools.run({ "osascript", "-e", "POSIX path of (choose folder with prompt \"Choose the folder of your game\")" });
    if (!answer) {
        quelvara_base::log::warn(kFolderPickerLog, "osascript does not start");
        return typed_or_none(tools, title);
    }
    return from_program(answer);
#else
    if (tools.portal) {
        auto chosen = tools.portal(title);
        if (chosen)
            return { Picked::Kind::Chosen, std::move(*chosen) };
        // A cancel ends the search here, or the player would be shown a second chooser after
        // closing the first.
        switch (chosen.error()) {
        case portal::Error::Cancelled:
            return { Picked::Kind::Cancelled, {} };
        case portal::Error::NotLocal:
            quelvara_base::log::warn(kFolderPickerLog, "desktop portal: {}", portal::message(chosen.error()));
            return { Picked::Kind::NotLocal, {} };
        default:
            // No portal here (or it failed): the next picker.
            quelvara_base::log::info(kFolderPickerLog, "desktop portal: {}", portal::message(chosen.error()));
            break;
        }
    }
    // The title travels inside an argument of its own and no shell reads it, so quotes or spaces
    // in it need no escaping.
    std::string const t(title);
    std::vector<std::vector<std::string>> const programs {
        { "zenity", "--file-selection", "--directory", "--title=" + t },
        { "kdialog", "--getexistingdirectory", ".", "--title", t },
    };
    for (auto const& argv : programs) {
        if (!tools.installed(argv[0]))
            continue;
        auto answer = tools.run(argv);
        if (!answer) {
            quelvara_base::log::warn(kFolderPickerLog, "{} does not start", argv[0]);
            continue;
        }
        // Once a program has started, its answer is final, even a cancel.
        return from_program(answer);
    }
    return typed_or_none(tools, title);
#endif
}

} // namespace quelvara_app::desktop

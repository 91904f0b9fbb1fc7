// Runs the real program quelvara-brisel from the program-level tests.
#pragma once

#include "quelvara_testing.h"

#include <sstream>
#include <string>
#include <vector>

namespace program_run {

using quelvara_testing::read_text;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs quelvara-brisel with the arguments in a fresh folder that is also its
// home folder, with no search roots and no user name (so the game search
// sees nothing of this machine), without a display, with the log on standard
// error switched off unless asked for. `limits` are shell commands run
// before it, such as resource limits.
inline Outcome run_program(std::vector<std::string> const& args, std::string const& env = "QUELVARA_LOG=off", std::string const& limits = "")
{
    TempDir dir;
    std::string command = "cd " + shell_quote(dir.path().string()) + " && " + limits
        + " env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u USER -u QUELVARA_BRISEL_DATA " + env
        + " QUELVARA_BRISEL_SEARCH_ROOTS= HOME=" + shell_quote(dir.path().string()) + " " + shell_quote(QUELVARA_EXECUTABLE);
    for (auto const& a : args) {
        command += ' ';
        command += shell_quote(a);
    }
    command += " >out.txt 2>err.txt";
    auto r = quelvara_testing::run(command);
    // A headless run notes engine steps that took long; how long depends on
    // the machine's load, so those lines are left out of what is compared.
    std::string err;
    std::istringstream lines(read_text(dir / "err.txt"));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("slow engine step: "))
            err += line + "\n";
    return { r.exit_code, read_text(dir / "out.txt"), err };
}

} // namespace program_run

// The game-1 headless run, the library run and the game list.
#include "quelvara_app/headless.h"

#include "quelvara_app/desktop.h"

#include <cstdio>
#include <fmt/format.h>

namespace quelvara_app {

int run_game1_headless(Game1Headless const& run)
{
    std::fputs(fmt::format("{}: this build of Quelvara Brisel cannot open Quelvara yet\n", run.folder).c_str(), stderr);
    return 1;
}

int run_library(LibraryRun const& run)
{
    if (run.game_folder)
        desktop::error_box(fmt::format("This build of Quelvara Brisel cannot play the game in {} yet.", *run.game_folder));
    else
        desktop::error_box("This build of Quelvara Brisel cannot show the game library yet.");
    return 1;
}

std::vector<std::filesystem::path> find_installations() { return {}; }

std::string describe_line(std::filesystem::path const& folder) { return folder.string(); }

} // namespace quelvara_app

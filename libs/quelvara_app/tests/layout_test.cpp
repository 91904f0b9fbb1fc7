// Keeps the program's folder in its shape: the shell shared by every host at
// the top of libs/quelvara_app, one folder per game host (game1/ to game5/),
// and no call circle between them. A host may use the shell; the shell
// reaches a host only through the table of modes.
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace layout_test {

namespace {

namespace fs = std::filesystem;

fs::path app_dir() { return quelvara_testing::source_dir() / "libs" / "quelvara_app"; }

bool source_file(fs::path const& path) { return path.extension() == ".cpp" || path.extension() == ".h"; }

// The game host folders a file includes headers from, as "game<n>/<header>".
std::vector<std::string> host_includes(fs::path const& file)
{
    std::regex const include(R"(#\s*include\s*"(?:quelvara_app/)?(game[0-9]+/[^"]+)\")");
    auto const text = quelvara_testing::read_text(file);
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The shell's only ways into the hosts, each a top-level file and the host
// header it includes (a header ending in "_modes.h" stands for every host's
// entries file).
std::set<std::pair<std::string, std::string>> const kAllowed = {
    // The table of modes lists every host's entries.
    { "mode_table.cpp", "*_modes.h" },
    // The entries' shape carries the command line's start record of game 2,
    // which the shell's parser fills in.
    { "modes.h", "game2/q2_start.h" },
};

bool allowed(std::string const& file, std::string const& header)
{
    if (kAllowed.contains({ file, header }))
        return true;
    return kAllowed.contains({ file, "*_modes.h" }) && header.ends_with("_modes.h");
}

TEST(AppLayout, TheShellReachesTheHostsOnlyThroughTheTableOfModes)
{
    ASSERT_TRUE(fs::is_directory(app_dir())) << app_dir();
    std::vector<std::string> found;
    for (auto const& entry : fs::directory_iterator(app_dir())) {
        if (!entry.is_regular_file() || !source_file(entry.path()))
            continue;
        auto const name = entry.path().filename().string();
        for (auto const& header : host_includes(entry.path()))
            if (!allowed(name, header))
                found.push_back(name + " includes " + header);
    }
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(found.empty()) << "the shell includes a host's header: " << ::testing::PrintToString(found);
}

TEST(AppLayout, EveryGameHasAHostFolderThatTheTableOfModesLists)
{
    std::set<std::string> listed;
    for (auto const& header : host_includes(app_dir() / "mode_table.cpp"))
        listed.insert(header.substr(0, header.find('/')));
    for (std::string const folder : { "game1", "game2", "game3", "game4", "game5" }) {
        EXPECT_TRUE(fs::is_directory(app_dir() / folder)) << folder;
        EXPECT_TRUE(listed.contains(folder)) << folder;
    }
}

TEST(AppLayout, TheCheckSeesAnIncludeOfAHostHeader)
{
    quelvara_testing::TempDir dir;
    auto const file = dir / "shell.cpp";
    quelvara_testing::write_file(file, "// A shell file.\n#include \"quelvara_app/game1/window.h\"\n#include \"quelvara_app/desktop.h\"\n"
                                       "#  include \"game5/q5_modes.h\"\n");
    EXPECT_EQ(host_includes(file), (std::vector<std::string> { "game1/window.h", "game5/q5_modes.h" }));
    EXPECT_FALSE(allowed("shell.cpp", "game1/window.h"));
    EXPECT_FALSE(allowed("mode_table.cpp", "game1/window.h"));
    EXPECT_TRUE(allowed("mode_table.cpp", "game5/q5_modes.h"));
}

} // namespace

} // namespace layout_test

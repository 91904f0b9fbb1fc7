// Game files cut short, in the program's window on a virtual X display: the
// run of each edition whose game stops on a damaged file shows an error box
// that names the file and says what to do, and ends with exit code 1 once
// the box is closed (a table of edition × file → the box's text).
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <regex>

namespace damaged_game_files_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class DamagedGameFilesOnX : public xvfb_display::ProgramsOnX<DamagedGameFilesOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo" };
};

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Cuts a file to its first `keep` bytes, a third of them when none is given
// (a link into a shared copy is replaced, not written through).
void cut(fs::path const& file, std::optional<std::size_t> keep = std::nullopt)
{
    auto bytes = quelvara_testing::read_file(file);
    bytes.resize(std::min(bytes.size(), keep.value_or(bytes.size() / 3)));
    fs::remove(file);
    quelvara_testing::write_file(file, bytes);
}

// The error box: the window titled just with the program's name. (Its name
// is UTF-8 text, which xdotool's search does not read; xwininfo does.)
std::optional<std::string> find_box()
{
    std::string id;
    bool const found = poll_until([&] {
        auto r = sh("xwininfo -root -tree");
        std::smatch m;
        if (r.exit_code != 0 || !std::regex_search(r.out, m, std::regex("(0x[0-9a-f]+) \"Quelvara Brisel\": ")))
            return false;
        id = m[1];
        return true;
    }, 60s);
    return found ? std::optional(id) : std::nullopt;
}

// An edition's game with a file cut, started in a window: its game's folder
// is copied into `dir`/game, the file cut, and the program's arguments and
// variables made.
struct WindowCase {
    char const* name;
    // Makes dir/game and gives the program's arguments after the data
    // folder and the variables before it.
    std::function<std::pair<std::string, std::string>(TempDir const& dir)> start;
    std::vector<std::string> told; // parts of the box's text (written to the log too)
};

std::pair<std::string, std::string> game2_cut_chapter(TempDir const& dir)
{
    auto const& g = g2_world::generated("normal");
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    // Cut inside its start section, whose end is missing.
    cut(dir / "game/scenar/chapi000.con", 60);
    return { "--view 1 " + shell_quote((dir / "game").string()), "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

std::pair<std::string, std::string> tidefall_cut_main_menu(TempDir const& dir)
{
    auto const& g = g4_world::shared();
    EXPECT_TRUE(g.ok) << g.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/GUI/MainMenu.lua");
    // The processor draws: the window opens sooner.
    quelvara_testing::write_file(dir / "data/quelvara4/settings.ini", std::string("renderer = cpu\nfullscreen = false\n"));
    return { shell_quote((dir / "game").string()), "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

constexpr char kWhatToDo[] = "install the game again";

WindowCase const kWindowCases[] = {
    { "Quelvara2ChapterScript", game2_cut_chapter, { "Quelvara II stopped on an error of its game files while its chapter script scenar\\chapi000.con ran: RunInit: no /FININIT.",
        kWhatToDo } },
    { "TidefallMainMenu", tidefall_cut_main_menu, { "Quelvara Tidefall stopped: its file GUI/MainMenu.lua cannot be used (", kWhatToDo } },
};

TEST_F(DamagedGameFilesOnX, EachEditionShowsTheBoxAndEndsWithCodeOne)
{
    for (auto const& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto const [arguments, env] = c.start(dir);
        if (HasFatalFailure())
            return;
        auto const log = dir / "log";
        auto const code = dir / "code";
        auto started = sh("( " + xvfb_display::program_command(dir / "data", arguments, std::nullopt, env + " SDL_RENDER_DRIVER=software")
            + " > " + shell_quote(log.string()) + " 2>&1; echo $? > " + shell_quote(code.string()) + " ) > /dev/null 2>&1 & echo $!");
        auto const pid = started.out.substr(0, started.out.find('\n'));
        auto const text = [&] { return quelvara_testing::read_text(log); };
        auto box = find_box();
        if (!box) {
            sh("kill " + pid);
            ADD_FAILURE() << "no box\n" << text();
            continue;
        }
        for (auto const& part : c.told)
            EXPECT_TRUE(has(text(), part)) << part << "\n" << text();
        sh("xdotool mousemove --window " + *box + " 20 20 windowfocus " + *box + " key Return");
        bool const ended = poll_until([&] { return !quelvara_testing::read_text(code).empty(); }, 30s);
        if (!ended)
            sh("kill " + pid);
        ASSERT_TRUE(ended) << "the program does not end\n" << text();
        EXPECT_EQ(std::atoi(quelvara_testing::read_text(code).c_str()), 1) << text();
    }
}

} // namespace

} // namespace damaged_game_files_xvfb_test

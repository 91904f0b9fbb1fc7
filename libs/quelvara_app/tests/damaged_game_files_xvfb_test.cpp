// Game files cut short, in the program's window on a virtual X display: the
// run of each edition whose game stops on a damaged file shows an error box
// that names the file and says what to do, and ends with exit code 1 once
// the box is closed (a table of edition × file → the box's text), game 2's
// emergency save written first when its script had recorded a view; the 3D
// edition's development viewer ends with the same box; the files the game
// gives up on and goes on (a picture, a save, a script, the language file)
// are told in a box; the 3D edition under a memory limit ends with its box
// or plays.
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

namespace damaged_game_files_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::box_now;
using xvfb_display::poll_until;
using xvfb_display::sh;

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

std::optional<std::string> find_box()
{
    std::optional<std::string> id;
    poll_until([&] { return (id = box_now()).has_value(); }, 60s);
    return id;
}

// An edition's game with a file cut, started in a window.
struct WindowCase {
    char const* name;
    // Copies the game into dir/game, cuts the file, and gives the program's
    // arguments after the data folder and the variables before it.
    std::function<std::pair<std::string, std::string>(TempDir const& dir)> start;
    std::vector<std::string> told; // parts of the box's text (written to the log too)
    // What the player does in the game's window (the pattern of its title)
    // before the game meets the damaged file; nothing when it meets it alone.
    char const* title = nullptr;
    std::function<void(std::string const& window)> act = {};
    // A file the run leaves in its data folder (the emergency save).
    char const* kept = nullptr;
};

// A case is printed as its name in the tests' list.
void PrintTo(WindowCase const& c, std::ostream* out) { *out << c.name; }

class DamagedGameFilesOnX : public xvfb_display::ProgramsOnX<DamagedGameFilesOnX>, public testing::WithParamInterface<WindowCase> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo" };
};

std::pair<std::string, std::string> game2_cut_chapter(TempDir const& dir)
{
    auto const& g = g2_world::generated("normal");
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    // Cut inside its start section, whose end is missing.
    cut(dir / "game/scenar/chapi000.con", 60);
    return { "--view 1 " + shell_quote((dir / "game").string()), "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

// The hostile variant's view 1 holds more animations than the engine: its
// fatal error comes once the script has recorded the view, so the game is
// saved first.
std::pair<std::string, std::string> game2_hostile(TempDir const&)
{
    auto const& g = g2_world::generated("hostile");
    return { "--view 1 " + shell_quote(g.folder.string()), "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

// A name the definitions lack, met once the window plays (as with a damaged
// definitions file): the same fatal error in play.
std::pair<std::string, std::string> game2_unknown_name(TempDir const&)
{
    auto const& g = g2_world::generated("normal");
    return { "--view 1 --command '(sacados=NOSUCH)' " + shell_quote(g.folder.string()),
        "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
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

// The 3D edition's development viewer over a copy with one file cut,
// drawing on the processor.
std::pair<std::string, std::string> tidefall_viewer_cut(TempDir const& dir, char const* file, std::string const& options)
{
    auto const& g = g4_world::shared();
    EXPECT_TRUE(g.ok) << g.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game" / file);
    return { "--quelvara4-view " + shell_quote((dir / "game").string()) + " --cpu" + options,
        "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

std::pair<std::string, std::string> tidefall_viewer_cut_main_menu(TempDir const& dir)
{
    return tidefall_viewer_cut(dir, "GUI/MainMenu.lua", "");
}

// The program cut to a third: the game cannot start, and says so of that
// file.
std::pair<std::string, std::string> tidefall_viewer_cut_program(TempDir const& dir)
{
    return tidefall_viewer_cut(dir, "Quelvara Tidefall.exe", " --node Test/Hall");
}

std::pair<std::string, std::string> hollowmere_cut_main_script(TempDir const& dir)
{
    static generated_folder::Folder const g("g5world/g5world.py");
    EXPECT_TRUE(g.ok) << g.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/datas/scripts/quelvara.lua");
    return { "--quelvara5 " + shell_quote((dir / "game").string()), "" };
}

// The logos skipped until the title page shows (a picture of many colours),
// then a click on "New game" at (270, 261): the pointer is locked to the
// window and the menu cursor follows its motion, so it is pushed into the
// top left corner first. Clicked again until the box comes.
void new_game_on_the_title_page(std::string const& window)
{
    TempDir dir;
    auto const file = dir / "shot.ppm";
    auto const title_page = [&] {
        sh("xdotool key --window " + window + " space");
        if (sh("timeout 10 import -window " + window + " -depth 8 ppm:" + shell_quote(file.string())).exit_code != 0)
            return false;
        auto shot = xvfb_display::read_ppm(quelvara_testing::read_file(file));
        return shot && xvfb_display::colours(*shot) > 16;
    };
    EXPECT_TRUE(poll_until(title_page, 60s)) << "no title page";
    sh("xdotool windowfocus --sync " + window);
    poll_until([&] {
        sh("xdotool mousemove --window " + window + " 512 288");
        sh("xdotool mousemove_relative -- -2000 -2000");
        sh("xdotool mousemove_relative -- 270 261 click 1");
        return poll_until([] { return box_now().has_value(); }, 3s);
    }, 40s);
}

constexpr char kWhatToDo[] = "install the game again";

WindowCase const kWindowCases[] = {
    { "Quelvara2ChapterScript", game2_cut_chapter,
        { "Quelvara II stopped: its file scenar\\chapi000.con cannot be used (cut short: its start section has no /FININIT line).", kWhatToDo } },
    { "Quelvara2Hostile", game2_hostile,
        { "Quelvara II stopped on an error of its game files while its chapter script scenar\\chapi000.con ran: QvlSpw_load(): "
          "n>MAX_SPW_VISIBLES for :CHEVB1001002.SPW.",
            kWhatToDo, "The game was saved just before it stopped, as player 9's save QVL09_08.SAV." },
        nullptr, {}, "quelvara2/save/QVL09_08.SAV" },
    { "Quelvara2InPlay", game2_unknown_name,
        { "Quelvara II stopped on an error of its game files while its chapter script scenar\\chapi000.con ran: #OBJETS#: unknown name "
          "NOSUCH).",
            kWhatToDo, "The game was saved just before it stopped, as player 9's save QVL09_08.SAV." },
        nullptr, {}, "quelvara2/save/QVL09_08.SAV" },
    { "TidefallMainMenu", tidefall_cut_main_menu, { "Quelvara Tidefall stopped: its file GUI/MainMenu.lua cannot be used (", kWhatToDo } },
    // The development viewer ends with the normal start's box.
    { "TidefallViewerMainMenu", tidefall_viewer_cut_main_menu,
        { "Quelvara Tidefall stopped: its file GUI/MainMenu.lua cannot be used (", kWhatToDo } },
    { "TidefallViewerProgram", tidefall_viewer_cut_program,
        { "/game/Quelvara Tidefall.exe: cut short (shorter than its contents say: its sections need ", kWhatToDo } },
    { "HollowmereMainScript", hollowmere_cut_main_script,
        { "Hollowmere stopped: its file datas/scripts/quelvara.lua cannot be used (./datas/scripts/quelvara.lua:", kWhatToDo },
        "^Hollowmere: Embervow \\(2006\\) - Quelvara Brisel$", new_game_on_the_title_page },
};

TEST_P(DamagedGameFilesOnX, TheBoxNamesTheFileAndTheRunEndsWithCodeOne)
{
    auto const& c = GetParam();
    TempDir dir;
    auto const [arguments, env] = c.start(dir);
    if (HasFailure())
        return;
    auto const log = dir / "log";
    auto const code = dir / "code";
    auto started = sh("( " + xvfb_display::program_command(dir / "data", arguments, std::nullopt, env + " SDL_RENDER_DRIVER=software")
        + " > " + shell_quote(log.string()) + " 2>&1; echo $? > " + shell_quote(code.string()) + " ) > /dev/null 2>&1 & echo $!");
    auto const pid = started.out.substr(0, started.out.find('\n'));
    auto const text = [&] { return quelvara_testing::read_text(log); };
    if (c.title) {
        auto window = xvfb_display::find_window(c.title, 40s);
        if (!window) {
            sh("kill " + pid);
            FAIL() << "no game window\n" << text();
        }
        c.act(*window);
    }
    auto box = find_box();
    if (!box) {
        sh("kill " + pid);
        FAIL() << "no box\n" << text();
    }
    for (auto const& part : c.told)
        EXPECT_TRUE(has(text(), part)) << part << "\n" << text();
    EXPECT_TRUE(xvfb_display::press_ok(*box)) << text();
    bool const ended = poll_until([&] { return !quelvara_testing::read_text(code).empty(); }, 30s);
    if (!ended)
        sh("kill " + pid);
    ASSERT_TRUE(ended) << "the program does not end\n" << text();
    EXPECT_EQ(std::atoi(quelvara_testing::read_text(code).c_str()), 1) << text();
    if (c.kept) {
        EXPECT_TRUE(fs::is_regular_file(dir / "data" / c.kept)) << c.kept << "\n" << text();
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, DamagedGameFilesOnX, testing::ValuesIn(kWindowCases),
    [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- told while the game goes on

// An edition's game with a file it gives up on (a picture shown grey, a
// save kept aside): the notice's box names the file and the reason, and
// after its "OK" the game goes on in its window until it is closed.
struct NoticeCase {
    char const* name;
    // Copies the game into dir/game and damages it; gives the arguments
    // after the data folder, the identification rows (none: no file) and
    // the pattern of the game window's title.
    std::function<std::tuple<std::string, std::optional<fs::path>, std::string>(TempDir const& dir)> start;
    char const* told; // the notice's line, in the log too
    std::function<void(std::string const& window)> act = {};
    // True when a page must show once the box is read: a node that cannot
    // be shown gives way to the main menu (its buttons and their words over
    // black), not to a black window.
    bool page_after = false;
};

void PrintTo(NoticeCase const& c, std::ostream* out) { *out << c.name; }

class DamagedFileNoticesOnX : public xvfb_display::ProgramsOnX<DamagedFileNoticesOnX>, public testing::WithParamInterface<NoticeCase> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo" };
};

std::tuple<std::string, std::optional<fs::path>, std::string> game3_cut_panorama(TempDir const& dir)
{
    static g3_world::Generated const g("--variant walk");
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/Datas/warp/Warp512/hoggar/hg0101.hnm");
    return { "--no-intro " + shell_quote((dir / "game").string()), g.builds, "^Quelvara III - Quelvara Brisel$" };
}

std::tuple<std::string, std::optional<fs::path>, std::string> tidefall2004_cut_panorama(TempDir const& dir)
{
    static g3_edition2004::Generated const g;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/cd1/datas/warp/view.jp6");
    return { "--no-intro " + shell_quote((dir / "game").string()), g.dir / "builds.txt", "^Quelvara Tidefall \\(2004\\) - Quelvara Brisel$" };
}

std::tuple<std::string, std::optional<fs::path>, std::string> hollowmere_cut_panorama(TempDir const& dir)
{
    static generated_folder::Folder const g("g5world/g5world.py");
    EXPECT_TRUE(g.ok) << g.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    cut(dir / "game/datas/warps/village_0.jp6");
    return { "--quelvara5 " + shell_quote((dir / "game").string()), std::nullopt, "^Hollowmere: Embervow \\(2006\\) - Quelvara Brisel$" };
}

// The 3D edition's viewer started on the player's save, which `damage`
// changes.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_save_with(TempDir const& dir,
    std::function<void(fs::path const&)> const& damage)
{
    auto const& g = g4_world::shared();
    EXPECT_TRUE(g.ok) << g.output;
    fs::create_directories(dir / "data");
    fs::copy(g.dir / "game.home", dir / "data/quelvara4", fs::copy_options::recursive);
    damage(dir / "data/quelvara4/Documents/Quelvara Tidefall/Backup/save.xml");
    return { "--quelvara4-view " + shell_quote(g.folder.string()) + " --cpu --save save.xml", g.builds, "^Quelvara Tidefall - Quelvara Brisel$" };
}

// Cut to a third.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_cut_save(TempDir const& dir)
{
    return tidefall_save_with(dir, [](fs::path const& path) { cut(path); });
}

// No bytes at all.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_empty_save(TempDir const& dir)
{
    return tidefall_save_with(dir, [](fs::path const& path) { fs::resize_file(path, 0); });
}

// Another program's XML file under the save's name.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_foreign_save(TempDir const& dir)
{
    return tidefall_save_with(dir, [](fs::path const& path) {
        fs::remove(path);
        quelvara_testing::write_file(path, std::string("<?xml version=\"1.0\"?>\n<Settings volume=\"3\"><Music path=\"a.ogg\"/></Settings>\n"));
    });
}

// The 3D edition's viewer on the Hall of a copy whose file `file` (a game
// path) `damage` changes.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_hall_with(TempDir const& dir, char const* file,
    std::function<void(fs::path const&)> const& damage)
{
    auto const& g = g4_world::shared();
    EXPECT_TRUE(g.ok) << g.output;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    damage(dir / "game" / file);
    return { "--quelvara4-view " + shell_quote((dir / "game").string()) + " --cpu --node Test/Hall", g.builds,
        "^Quelvara Tidefall - Quelvara Brisel$" };
}

// The Hall's script raises while its top level runs (its second half
// overwritten by such a line).
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_raising_node_script(TempDir const& dir)
{
    return tidefall_hall_with(dir, "3D/Test/Hall.lua", [](fs::path const& path) {
        auto text = quelvara_testing::read_text(path);
        text.resize(std::min(text.size(), text.find("\nend\n") + 5));
        fs::remove(path);
        quelvara_testing::write_file(path, text + "hallDoor.open = true\n");
    });
}

// The Hall's entry function raises when the game calls it, after its file
// ran whole.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_raising_entry_function(TempDir const& dir)
{
    return tidefall_hall_with(dir, "3D/Test/Hall.lua", [](fs::path const& path) {
        auto text = quelvara_testing::read_text(path);
        auto const at = text.find("  visits = visits + 1\n");
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos)
            text.insert(at, "  error('the hall is shut')\n");
        fs::remove(path);
        quelvara_testing::write_file(path, text);
    });
}

// The Hall's description emptied, or its background package cut: the node
// cannot be shown, and the main menu comes instead of a black window.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_emptied_hall(TempDir const& dir)
{
    return tidefall_hall_with(dir, "3D/Test/Hall.xml", [](fs::path const& path) {
        fs::remove(path);
        quelvara_testing::write_file(path, std::string());
    });
}

std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_cut_background(TempDir const& dir)
{
    return tidefall_hall_with(dir, "3D/Test/Hall/PC-MacOSX/background.wpa", [](fs::path const& path) { cut(path); });
}

// The copy's "lang.ini" names a language it has no texts of: the game
// plays in the fallback's language, and says why.
std::tuple<std::string, std::optional<fs::path>, std::string> tidefall_foreign_lang_ini(TempDir const& dir)
{
    return tidefall_hall_with(dir, "lang.ini", [](fs::path const& path) {
        fs::remove(path);
        quelvara_testing::write_file(path, std::string("[options]\r\nlang = pt\r\n"));
    });
}

NoticeCase const kNoticeCases[] = {
    { "Quelvara3Panorama", game3_cut_panorama, "Datas/warp/Warp512/hoggar/hg0101.hnm: cut short" },
    { "Tidefall2004Panorama", tidefall2004_cut_panorama, "cd1/datas/warp/view.jp6: cut short" },
    { "HollowmerePanorama", hollowmere_cut_panorama, "datas/warps/village_0.jp6: cut short", new_game_on_the_title_page },
    { "TidefallSave", tidefall_cut_save, "Backup/save.xml: not valid data (XML error at byte " },
    { "TidefallEmptySave", tidefall_empty_save, "Backup/save.xml: empty. The save was kept aside as \"" },
    { "TidefallForeignSave", tidefall_foreign_save,
        "Backup/save.xml: not valid data (not a save: its root element is <Settings>). The save was kept aside as \"" },
    { "TidefallNodeScript", tidefall_raising_node_script,
        "3D/Test/Hall.lua: not valid data ([string \"3D/Test/Hall.lua\"]:10: attempt to index global 'hallDoor' (a nil value))" },
    { "TidefallEntryFunction", tidefall_raising_entry_function,
        "3D/Test/Hall.lua: not valid data (OnWarpEnter stopped: [string \"3D/Test/Hall.lua\"]:4: the hall is shut)" },
    { "TidefallEmptiedHall", tidefall_emptied_hall, "3D/Test/Hall.xml: empty (no bytes; the place cannot be shown)", {}, true },
    { "TidefallCutBackground", tidefall_cut_background, "3D/Test/Hall/PC-MacOSX/background.wpa: cut short", {}, true },
    { "TidefallLangIni", tidefall_foreign_lang_ini,
        "lang.ini: not valid data (it names the language pt, whose Texts/pt.xml this copy does not have; the game's language is "
        "chosen without it)" },
};

TEST_P(DamagedFileNoticesOnX, TheBoxNamesTheFileAndTheGameGoesOn)
{
    auto const& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // SDL shows the box from a forked child; the 3D edition's threads are
    // running then, and the address sanitizer's allocator (which has no
    // handler for a fork) can be left locked in the child, which then never
    // draws the box.
    if (std::string_view(c.name).starts_with("Tidefall"))
        GTEST_SKIP() << "a forked box over the 3D edition's threads under the address sanitizer";
#endif
    TempDir dir;
    auto const [arguments, builds, title] = c.start(dir);
    if (HasFailure())
        return;
    xvfb_display::Running game(dir.path(), xvfb_display::program_command(dir / "data", arguments, builds, "SDL_RENDER_DRIVER=software"), title);
    ASSERT_FALSE(game.id.empty()) << "no game window\n" << game.log();
    if (c.act)
        c.act(game.id);
    auto const box = find_box();
    ASSERT_TRUE(box) << "no box\n" << game.log();
    EXPECT_TRUE(has(game.log(), c.told)) << c.told << "\n" << game.log();
    // The box shows its text: more than its background's colour.
    auto const file = dir / "box.ppm";
    ASSERT_EQ(sh("timeout 10 import -window " + *box + " -depth 8 ppm:" + shell_quote(file.string())).exit_code, 0);
    auto const shot = xvfb_display::read_ppm(quelvara_testing::read_file(file));
    ASSERT_TRUE(shot);
    EXPECT_GT(xvfb_display::colours(*shot), 1u);
    // "OK": the box goes and the game goes on in its window.
    EXPECT_TRUE(xvfb_display::press_ok(*box)) << game.log();
    if (c.page_after) {
        auto const page = dir / "page.ppm";
        EXPECT_TRUE(poll_until([&] {
            if (sh("timeout 10 import -window " + game.id + " -depth 8 ppm:" + shell_quote(page.string())).exit_code != 0)
                return false;
            auto const picture = xvfb_display::read_ppm(quelvara_testing::read_file(page));
            return picture && xvfb_display::colours(*picture) > 2;
        }, 30s)) << "no page after the box\n" << game.log();
    }
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(game.ended()) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

INSTANTIATE_TEST_SUITE_P(Editions, DamagedFileNoticesOnX, testing::ValuesIn(kNoticeCases), [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- under a memory limit

// The 3D edition started with its address space held to a number of
// kilobytes, its sound going to a file so that the audio thread runs: from
// what only just loads the program to what lets it play, it ends with the
// "not enough memory" box and exit code 1, or it plays and closes when
// asked; it never aborts.
class TidefallMemoryLimitOnX : public xvfb_display::ProgramsOnX<TidefallMemoryLimitOnX>, public testing::WithParamInterface<int> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo" };
};

TEST_P(TidefallMemoryLimitOnX, EndsWithTheBoxOrPlaysAndNeverAborts)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space at start, so
    // the program cannot start at all within these limits.
    GTEST_SKIP() << "address limits do not apply under the sanitizer";
#endif
    auto const& g = g4_world::shared();
    ASSERT_TRUE(g.ok) << g.output;
    TempDir dir;
    std::string const command = "ulimit -v " + std::to_string(GetParam()) + " && "
        + xvfb_display::program_command(dir / "data", shell_quote(g.folder.string()), g.builds,
            "SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quote((dir / "sound.raw").string()));
    xvfb_display::Running game(dir.path(), command, "");
    std::optional<std::string> box;
    poll_until([&] { return game.ended() || (box = box_now()).has_value(); }, 15s);
    // Short of memory, the system's video driver may fail to connect to the
    // display first: the box then says that no window can be opened.
    auto const told = [&] {
        auto const log = game.log();
        return has(log, "Quelvara Brisel stopped: not enough memory.") || has(log, "No window can be opened: ");
    };
    if (box) {
        EXPECT_TRUE(told()) << game.log();
        EXPECT_TRUE(xvfb_display::press_ok(*box)) << game.log();
        auto const code = game.exit_code();
        ASSERT_TRUE(code) << game.log();
        EXPECT_EQ(*code, 1) << game.log();
        return;
    }
    if (game.ended()) {
        // No display of its own to show the box on: the text alone.
        EXPECT_EQ(game.exit_code(), 1) << game.log();
        EXPECT_TRUE(told()) << game.log();
        return;
    }
    // It plays: its window shows, its sound goes on, and it closes when asked.
    game.id = xvfb_display::find_window("^Quelvara Tidefall - Quelvara Brisel$").value_or("");
    ASSERT_FALSE(game.id.empty()) << game.log();
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(game.ended()) << game.log();
    EXPECT_FALSE(box_now()) << game.log();
    EXPECT_GT(fs::file_size(dir / "sound.raw"), 0u);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

INSTANTIATE_TEST_SUITE_P(Kilobytes, TidefallMemoryLimitOnX, testing::Values(42000, 50000, 60000, 70000, 80000, 120000, 400000));

// The 3D edition's first place under a limit of 400,000 KB, drawn as the
// viewer chooses by default and with --cpu, a few starts of each: every
// start plays, and what the program reserves stays far within the limit.
// Its threads share one malloc arena and have small stacks there; with an
// arena of 64 MiB and a stack of 8 MiB for each thread, which start fitted
// depended on how many threads happened to allocate first.
class TidefallFirstPlaceUnderALimitOnX : public xvfb_display::ProgramsOnX<TidefallFirstPlaceUnderALimitOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "xwininfo" };
};

// The highest address space a program has had, in kilobytes ("VmPeak" of
// the process that owns the window); none when it cannot be read.
std::optional<long> peak_kilobytes(xvfb_display::Running const& game)
{
    auto const pid = sh("xdotool getwindowpid " + game.id).out;
    if (pid.empty() || pid.find_first_not_of("0123456789\n") != std::string::npos)
        return std::nullopt;
    auto const status = quelvara_testing::read_text("/proc/" + pid.substr(0, pid.find('\n')) + "/status");
    constexpr std::string_view kField = "\nVmPeak:";
    auto const at = status.find(kField);
    if (at == std::string::npos)
        return std::nullopt;
    return std::atol(status.c_str() + at + kField.size());
}

TEST_F(TidefallFirstPlaceUnderALimitOnX, EveryStartPlaysFarWithinTheLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address limits do not apply under the sanitizer";
#endif
    constexpr long kLimit = 400000;
    // What a start may reserve: the program plays in about a third of the limit.
    constexpr long kMostReserved = 256 * 1024;
    auto const& g = g4_world::shared();
    ASSERT_TRUE(g.ok) << g.output;
    for (std::string_view const renderer : { "", " --cpu" }) {
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(testing::Message() << "renderer \"" << renderer << "\", start " << start);
            TempDir dir;
            std::string const command = "ulimit -v " + std::to_string(kLimit) + " && "
                + xvfb_display::program_command(dir / "data",
                    "--quelvara4-view " + shell_quote(g.folder.string()) + " --node Test/Hall" + std::string(renderer), g.builds,
                    "SDL_RENDER_DRIVER=software");
            xvfb_display::Running game(dir.path(), command, "^Quelvara Tidefall - Quelvara Brisel$");
            ASSERT_FALSE(game.id.empty()) << game.log();
            EXPECT_TRUE(game.shot_until(xvfb_display::more_colours_than(16))) << "no panorama\n" << game.log();
            // The first statistics come after five seconds of play, the
            // next place made ready by then.
            EXPECT_TRUE(poll_until([&] { return has(game.log(), "frames: "); }, 60s)) << game.log();
            EXPECT_TRUE(has(game.log(), "threads share one malloc arena")) << game.log();
            auto const peak = peak_kilobytes(game);
            ASSERT_TRUE(peak) << game.log();
            EXPECT_LT(*peak, kMostReserved) << game.log();
            EXPECT_FALSE(game.ended()) << game.log();
            EXPECT_FALSE(box_now()) << game.log();
            EXPECT_EQ(game.close_and_wait(), 0) << game.log();
            EXPECT_FALSE(has(game.log(), "not enough memory")) << game.log();
        }
    }
}

} // namespace

} // namespace damaged_game_files_xvfb_test

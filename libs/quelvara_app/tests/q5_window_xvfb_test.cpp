// Game 5 in the program's window on a real (virtual) X display: the made-up
// game of tools/g5world opens a window titled with the game's name and year.
// Without the play loop in the build, the run ends on its error box; with
// it, the window shows the title page, a click starts a new game and F11
// switches to full screen; an autosave of random bytes loaded from the
// title page's rescue entry is kept aside and the window closes cleanly, as
// is a hand-edited one of NaN numbers, told in a box, a new game following;
// the first dialogue (the "guard" variant) shows the guard and his line,
// and the view turns after it without any key.
#include "quelvara_testing.h"
#include "quelvara_test_support/generated_folder.h"
#include "q5_title_page.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace q5_window_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::colours;
using xvfb_display::poll_until;
using xvfb_display::sh;
using xvfb_display::top_band;
using q5_title_page::new_game_from_the_title_page;
using q5_title_page::rescue_from_title_page;

constexpr char kTitle[] = "Hollowmere: Embervow (2006) - Quelvara Brisel";
constexpr char kTitlePattern[] = "^Hollowmere: Embervow \\(2006\\) - Quelvara Brisel$";

class Q5WindowOnX : public xvfb_display::ProgramsOnX<Q5WindowOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3" };
};

// Writes the title of every window mapped on the display to a file, from
// before the program starts: a window that closes again at once is seen too.
constexpr char kTitleWatch[] = R"(import sys
from Xlib import display, X
d = display.Display()
d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()
out = open(sys.argv[1], 'a')
out.write('(listening)\n')
out.flush()
while True:
    e = d.next_event()
    if e.type != X.MapNotify:
        continue
    try:
        name = e.window.get_full_text_property(d.intern_atom('_NET_WM_NAME')) or e.window.get_wm_name()
    except Exception:
        continue
    out.write('%s\n' % name)
    out.flush()
)";

struct TitleWatch {
    std::filesystem::path file;
    std::string pid;
    explicit TitleWatch(std::filesystem::path const& folder) : file(folder / "titles.txt")
    {
        quelvara_testing::write_file(folder / "watch.py", std::string(kTitleWatch));
        quelvara_testing::write_file(file, std::string());
        auto r = sh("/usr/bin/python3 " + shell_quote((folder / "watch.py").string()) + " " + shell_quote(file.string())
            + " > /dev/null 2>&1 & echo $!");
        pid = r.out.substr(0, r.out.find('\n'));
    }
    ~TitleWatch() { sh("kill " + pid); }
    bool saw(std::string const& title) const
    {
        auto text = quelvara_testing::read_text(file);
        return text.find(title + "\n") != std::string::npos;
    }
};

// The made-up game and the folder of the program's data, log and exit code.
struct GameFiles : generated_folder::Folder {
    // `options`: the generator's options (a variant).
    explicit GameFiles(std::string const& options = {}) : Folder("g5world/g5world.py", options) { }
    // `library`: no game is named; the game library holds only the made-up
    // one and starts it.
    std::string command(bool library = false) const
    {
        if (library)
            quelvara_testing::write_file(dir / "data/games.txt", folder.string() + "\n");
        return xvfb_display::program_command(dir / "data", library ? std::string() : "--quelvara5 " + shell_quote(folder.string()));
    }
};

TEST_F(Q5WindowOnX, TheWindowHasTheGamesTitleThenShowsTheTitlePage)
{
    GameFiles files;
    ASSERT_TRUE(files.ok) << files.output;
    TitleWatch titles(files.dir.path());
    ASSERT_TRUE(poll_until([&] { return titles.saw("(listening)"); })) << "the title watcher did not start";
    xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
    EXPECT_TRUE(poll_until([&] { return !game.id.empty() || titles.saw(kTitle); }, 40s))
        << "no window titled " << kTitle << "\n" << quelvara_testing::read_text(titles.file) << game.log();

    auto const log = [&] { return game.log(); };
    (void)poll_until([&] { return !game.id.empty(); }, 40s);
    ASSERT_FALSE(game.id.empty()) << log();
    xvfb_display::Picture title_page;
    ASSERT_TRUE(new_game_from_the_title_page(game, &title_page));
    EXPECT_TRUE(poll_until([&] { return log().find("on_enter_view_village") != std::string::npos; }, 20s)) << log();

    // F11 twice: the window goes full screen and back, and the game goes on.
    // Without a window manager the X server keeps the window's size, so the
    // switch is read from the host's log.
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return log().find("full screen on") != std::string::npos; }, 20s)) << log();
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return log().find("full screen off") != std::string::npos; }, 20s)) << log();
    std::optional<xvfb_display::Picture> shot;
    EXPECT_TRUE(poll_until([&] {
        shot = game.shot();
        return shot && shot->rgb != title_page.rgb;
    }, 20s)) << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

// Dark pixels (text: black on the light panorama) in the picture's lowest
// quarter, where the dialogue's subtitle is drawn.
std::size_t dark_below(xvfb_display::Picture const& p)
{
    std::size_t n = 0;
    for (int y = p.height * 3 / 4; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            auto const c = p.at(x, y);
            n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 150 ? 1 : 0;
        }
    return n;
}

// Pixels of the guard's frames (coloured squares, far from the panorama's
// red face and not its white grid) in the picture's middle. The cursor
// there counts 256 at most.
std::size_t guard_pixels(xvfb_display::Picture const& p)
{
    std::size_t n = 0;
    for (int y = p.height / 4; y < p.height * 3 / 4; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
            auto const c = p.at(x, y);
            int const r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            bool const far_from_red = std::abs(r - 200) + std::abs(g - 40) + std::abs(b - 40) > 120;
            n += far_from_red && std::min({ r, g, b }) < 180 ? 1 : 0;
        }
    return n;
}

TEST_F(Q5WindowOnX, TheFirstDialogueShowsTheGuardAndHisLineThenTheViewTurnsWithoutAKey)
{
    GameFiles files("--variant guard");
    ASSERT_TRUE(files.ok) << files.output;
    xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
    auto const log = [&] { return game.log(); };
    ASSERT_FALSE(game.id.empty()) << log();
    // The village's first entry starts the guard's dialogue.
    ASSERT_TRUE(new_game_from_the_title_page(game));

    // While he talks: the guard in the middle and a line of text below.
    auto const talking = game.shot_until([](auto const& p) { return dark_below(p) > 30 && guard_pixels(p) > 1500; }, 30s);
    ASSERT_TRUE(talking) << "no guard with a subtitle\n" << log();
    // The dialogue ends by itself (both lines are voiced): the subtitle goes
    // and the guard stays.
    auto const after = game.shot_until([](auto const& p) { return dark_below(p) == 0; }, 30s);
    ASSERT_TRUE(after) << "the subtitle stays\n" << log();
    EXPECT_GT(guard_pixels(*after), 1500u);
    // No key: the pointer's motion turns the view (here at once; a build
    // with the sanitizers, many times slower a frame, takes seconds).
    bool const turned = poll_until([&] {
        sh("xdotool mousemove_relative -- 60 0");
        auto const now = game.shot();
        return now && top_band(*now) != top_band(*after);
    }, 20s);
    EXPECT_TRUE(turned) << "the view does not turn after the dialogue\n" << log();
    EXPECT_EQ(log().find("Lua error"), std::string::npos) << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

TEST_F(Q5WindowOnX, ARandomBytesAutosaveFromTheRescueEntryThenClosingEndsCleanly)
{
    GameFiles files;
    ASSERT_TRUE(files.ok) << files.output;
    // What a disk fault may leave of the autosave.
    std::string bytes(8192, '\0');
    std::mt19937 random(5);
    for (auto& c : bytes)
        c = static_cast<char>(random());
    auto const saves = files.dir / "data/quelvara5/saves";
    quelvara_testing::write_file(saves / "autoslot", bytes);
    xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
    auto const log = [&] { return game.log(); };
    ASSERT_FALSE(game.id.empty()) << log();
    rescue_from_title_page(game, "saves/autoslot: not a save of the game; kept as saves/autoslot.damaged");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quelvara_testing::read_text(saves / "autoslot.damaged"), bytes);
    EXPECT_FALSE(std::filesystem::exists(saves / "autoslot"));
    // The player is told in a box (the window titled with the program's
    // name alone), which "OK" closes.
    EXPECT_TRUE(poll_until([&] {
        return log().find("saves/autoslot: not valid data (not a save of the game). The save was kept aside as \"saves/autoslot.damaged\".")
            != std::string::npos;
    }, 20s)) << log();
    std::optional<std::string> box;
    ASSERT_TRUE(poll_until([&] { return (box = xvfb_display::box_now()).has_value(); }, 30s)) << "no box\n" << log();
    std::string const box_id = *box;
    EXPECT_TRUE(xvfb_display::press_ok(box_id));
    // The title page is back; the window then closes with the run's end.
    EXPECT_TRUE(poll_until([&] { return log().find("the save could not be read: its page again") != std::string::npos; }, 20s))
        << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
    EXPECT_EQ(log().find("X error"), std::string::npos) << log();
}

// The made-up game's autosave after a new game, as the game writes it, with
// every number and numeric key hand-edited to NaN.
constexpr char kNanAutosave[] = R"(<QVL_FILE type="quelvara_5_save">
	<LUA_DB>
		<T sk="zones">
			<T sk="PUITS">
				<N v="nan" ik="nan"/>
				<B v="True" ik="nan"/>
			</T>
		</T>
		<T sk="previous_address">
			<N v="nan" sk="view"/>
			<S v="" sk="scene"/>
		</T>
		<T sk="address">
			<N v="nan" sk="view"/>
			<S v="village" sk="scene"/>
		</T>
		<T sk="hero">
			<T sk="inventory">
				<T sk="items"/>
				<N v="nan" sk="nb_items"/>
				<N v="nan" sk="size"/>
			</T>
		</T>
	</LUA_DB>
	<CONFIGURATION res_path="./datas/" screen_size="nan" graphic_quality="nan" master_vol="nan" music_vol="nan" voice_vol="nan" fx_vol="nan" display_crosshair="True" invert_mouse="False" display_subtitle="False"/>
	<CAMERA_MOVER moving_type="nan" moving_time="nan" fx_type="nan" fx_time="nan">
		<MOVING_DATAS camera_speed_x="nan" camera_speed_y="nan" decel_time="nan"/>
	</CAMERA_MOVER>
	<CAMERA pitch="nan" pitch_min="nan" pitch_max="nan" pitch_limited="False" yaw="nan" yaw_min="nan" yaw_max="nan" yaw_limited="False"/>
</QVL_FILE>
)";

// That autosave loaded from the title page's rescue entry: kept aside, told
// in a box that names it with the reason, and the title page goes on to a
// new game.
TEST_F(Q5WindowOnX, ANanAutosaveFromTheRescueEntryIsKeptAsideToldAndANewGameFollows)
{
    GameFiles files;
    ASSERT_TRUE(files.ok) << files.output;
    auto const saves = files.dir / "data/quelvara5/saves";
    quelvara_testing::write_file(saves / "autoslot", std::string(kNanAutosave));
    xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
    auto const log = [&] { return game.log(); };
    ASSERT_FALSE(game.id.empty()) << log();
    rescue_from_title_page(game, "saves/autoslot: its values cannot be restored: table index is NaN; kept as saves/autoslot.damaged");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quelvara_testing::read_text(saves / "autoslot.damaged"), kNanAutosave);
    EXPECT_FALSE(std::filesystem::exists(saves / "autoslot"));
    EXPECT_TRUE(poll_until([&] {
        return log().find("saves/autoslot: not valid data (its values cannot be restored: table index is NaN). The save was kept aside as "
                          "\"saves/autoslot.damaged\".")
            != std::string::npos;
    }, 20s)) << log();
    std::optional<std::string> box;
    ASSERT_TRUE(poll_until([&] { return (box = xvfb_display::box_now()).has_value(); }, 30s)) << "no box\n" << log();
    std::string const box_id = *box;
    // The box shows its text: more than its background's colour. Then "OK".
    auto const picture = files.dir / "box.ppm";
    ASSERT_EQ(sh("timeout 10 import -window " + box_id + " -depth 8 ppm:" + shell_quote(picture.string())).exit_code, 0);
    auto const box_shot = xvfb_display::read_ppm(quelvara_testing::read_file(picture));
    ASSERT_TRUE(box_shot);
    EXPECT_GT(colours(*box_shot), 1u);
    EXPECT_TRUE(xvfb_display::press_ok(box_id));
    EXPECT_TRUE(poll_until([&] { return log().find("the save could not be read: its page again") != std::string::npos; }, 20s))
        << log();
    // The game goes on: a new game from the title page plays its first view.
    ASSERT_TRUE(new_game_from_the_title_page(game));
    EXPECT_TRUE(poll_until([&] { return log().find("on_enter_view_village") != std::string::npos; }, 20s)) << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

TEST_F(Q5WindowOnX, TheGameLibraryStartsAGame5Place)
{
    GameFiles files;
    ASSERT_TRUE(files.ok) << files.output;
    TitleWatch titles(files.dir.path());
    ASSERT_TRUE(poll_until([&] { return titles.saw("(listening)"); })) << "the title watcher did not start";
    xvfb_display::Running game(files.dir.path(), files.command(true), kTitlePattern);
    EXPECT_TRUE(poll_until([&] { return !game.id.empty() || titles.saw(kTitle); }, 40s))
        << "no window titled " << kTitle << "\n" << quelvara_testing::read_text(titles.file) << game.log();
    (void)poll_until([&] { return !game.id.empty(); }, 40s);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace q5_window_xvfb_test

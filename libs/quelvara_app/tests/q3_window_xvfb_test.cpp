// Game 3 in the program's window on a real (virtual) X display: the
// generated game of tools/g3world opens in a window and shows its view,
// mouse motion turns it, F12 writes a screenshot into the data folder, F11
// leaves full screen and the configuration keeps it when the window is
// closed; without `--no-intro` the intro film comes first; the window
// closes cleanly, also when the game library started it; Escape in a view
// opens the menu, and a save made on its save page is listed on its load
// page with its thumbnail; the first dialogue (the talk variant's, which the
// door starts) shows the sage and his lines, waits for a click on its silent
// line, and the view turns and takes clicks after it; after the dialog
// variant's dialogue, which its new game starts, a move is clicked; in full
// screen the menu page draws its pointer where the mouse takes it.
#include "quelvara_testing.h"
#include "quelvara_test_support/g3_world.h"
#include "q3_screen.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

namespace q3_window_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using q3_screen::colours_in;
using q3_screen::point_at;
using q3_screen::window_point;
using xvfb_display::colours;
using xvfb_display::more_colours_than;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Q3WindowOnX : public xvfb_display::ProgramsOnX<Q3WindowOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3" };
};

// The generated game and the folder of the program's data, log and exit
// code.
struct ProgramFiles {
    g3_world::Generated g;
    TempDir dir;

    ProgramFiles(std::string const& world, bool library) : g(world)
    {
        if (library) {
            std::filesystem::create_directories(dir / "data");
            quelvara_testing::write_file(dir / "data/games.txt", g.folder.string() + "\n");
        }
    }
    std::string command(std::string const& arguments, bool library) const
    {
        return xvfb_display::program_command(dir / "data", arguments + (library ? "" : " " + shell_quote(g.folder.string())), g.builds);
    }
};

// The program started in the background on the generated game.
struct Program : ProgramFiles, xvfb_display::Running {
    // `arguments` go after the data folder; `library`: no game folder is
    // named, the library holds only the generated one and starts it.
    explicit Program(std::string const& arguments, bool library = false, std::string const& world = "--variant walk")
        : ProgramFiles(world, library)
        , Running(dir.path(), command(arguments, library), "^Quelvara III - Quelvara Brisel$")
    {
    }
    std::filesystem::path data() const { return dir / "data" / "quelvara3"; }
};

TEST_F(Q3WindowOnX, TheViewIsShownTurnsWithTheMouseF12AndF11AreKeptAndTheWindowClosesCleanly)
{
    Program game("--no-intro");
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto shot = game.shot_until(more_colours_than(16));
    ASSERT_TRUE(shot) << "the view is not shown\n" << game.log();
    auto const start = *shot;

    // The pointer is held by the game: motion turns the view.
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        sh("xdotool mousemove_relative -- 40 0");
        shot = game.shot();
        return shot && shot->width == start.width && shot->height == start.height && shot->rgb != start.rgb;
    }, 40s)) << "the view does not turn\n" << game.log();

    // F12: the game's screen as "screenshots/q3-0.png" in the data folder.
    auto const png = game.data() / "screenshots" / "q3-0.png";
    ASSERT_EQ(sh("xdotool key F12").exit_code, 0);
    ASSERT_TRUE(poll_until([&] { return std::filesystem::exists(png); }, 20s)) << game.log();
    if (quelvara_testing::have_tool("pngcheck")) {
        auto checked = sh("pngcheck " + shell_quote(png.string()));
        EXPECT_EQ(checked.exit_code, 0) << checked.out;
        EXPECT_NE(checked.out.find("(800x600,"), std::string::npos) << checked.out;
    }

    // F11 leaves the configured full screen; the close writes it down.
    EXPECT_FALSE(std::filesystem::exists(game.data() / "Quelvara3.cfg"));
    ASSERT_EQ(sh("xdotool key F11").exit_code, 0);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
    auto const cfg = quelvara_testing::read_text(game.data() / "Quelvara3.cfg");
    EXPECT_NE(cfg.find("FullScreen\t\t= false\r\n"), std::string::npos) << cfg << game.log();
}

// Whether a PNG file shows the intro film: the 320 x 160 film stretched over
// the 800 x 600 screen keeps its shape, with black bands above and below;
// its flat frames have few colours.
bool intro_shown(std::filesystem::path const& png, TempDir const& dir)
{
    auto file = dir / "intro.ppm";
    if (sh("convert " + shell_quote(png.string()) + " -depth 8 ppm:" + shell_quote(file.string())).exit_code != 0)
        return false;
    auto p = xvfb_display::read_ppm(quelvara_testing::read_file(file));
    return p && p->width == 800 && p->height == 600 && p->at(400, 10) == 0 && p->at(400, 590) == 0 && p->at(400, 300) != 0
        && colours(*p) <= 16;
}

TEST_F(Q3WindowOnX, WithoutNoIntroTheWindowShowsTheIntroFirstThenTheView)
{
    // A 30 s intro: F12 photographs it however slowly the window came up,
    // and Space skips it to the view.
    Program game("", false, "--variant walk --intro-frames 450");
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto const shots = game.data() / "screenshots";
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F12").exit_code, 0);
    ASSERT_TRUE(poll_until([&] { return std::filesystem::exists(shots / "q3-0.png"); }, 20s)) << game.log();
    EXPECT_TRUE(intro_shown(shots / "q3-0.png", game.dir)) << game.log();
    ASSERT_EQ(sh("xdotool key --window " + game.id + " space").exit_code, 0);
    EXPECT_TRUE(game.shot_until(more_colours_than(16))) << "the view is not shown after the intro\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Q3WindowOnX, TheLibraryStartsItsOnlyGameWhichClosesCleanly)
{
    Program game("", true);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.shot_until(more_colours_than(16))) << "the view is not shown\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Q3WindowOnX, EscapeOpensTheMenuAndASaveIsListedWithItsThumbnail)
{
    // The menus' buttons, from tools/g3world's menu layouts at 800 x 600.
    struct Spot {
        int x, y;
    };
    constexpr Spot kSlot1 { 60, 77 };   // start page: game slot 1
    constexpr Spot kSave { 716, 77 };   // main page: BT_SAVE
    constexpr Spot kYes { 340, 127 };   // save page: BT_YES
    constexpr Spot kLoad { 622, 77 };   // main page: BT_LOAD
    constexpr Spot kThumb { 187, 156 }; // load page: the first row's 65 x 50 thumbnail

    Program game("--no-intro", false, "--variant menus");
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    // The start page: the menu's flat background, not black (the buttons at
    // rest are drawn in its colour).
    std::optional<xvfb_display::Picture> shot;
    auto const flat_corner = [&] { return shot && colours_in(*shot, 700, 500, 90, 90) == 1; };
    auto const corner = [&] {
        auto const [x, y] = window_point(*shot, 790, 590);
        return shot->at(x, y);
    };
    ASSERT_TRUE(poll_until([&] {
        shot = game.shot();
        return flat_corner() && corner() != 0;
    }, 40s)) << "no start page\n" << game.log();
    std::uint32_t const background = corner();
    auto const menu_shown = [&] { return flat_corner() && corner() == background; };

    // Game slot 1 has no saves: a new game starts in the view.
    ASSERT_TRUE(poll_until([&] {
        point_at(kSlot1.x, kSlot1.y);
        sh("xdotool click 1");
        shot = game.shot();
        return shot && !menu_shown() && colours(*shot) > 16;
    }, 40s)) << "the view is not shown\n" << game.log();

    // Escape: the main page over the view.
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        shot = game.shot();
        return menu_shown();
    }, 40s)) << "Escape opened no menu\n" << game.log();

    // BT_SAVE, then BT_YES once the save page shows after its animation.
    auto const saved = game.data() / "save" / "game1_1.sav";
    point_at(kSave.x, kSave.y);
    sh("xdotool click 1");
    ASSERT_TRUE(poll_until([&] {
        point_at(kYes.x, kYes.y);
        sh("xdotool click 1");
        return std::filesystem::is_regular_file(saved);
    }, 40s)) << "nothing saved\n" << game.log();
    // The thumbnail is written after the save (encoded first): a moment later.
    EXPECT_TRUE(poll_until([&] { return std::filesystem::is_regular_file(game.data() / "save" / "spr_800" / "game1_1.sav.spr"); }, 20s))
        << game.log();

    // BT_LOAD: the save's row shows its thumbnail, a picture of the view.
    ASSERT_TRUE(poll_until([&] {
        point_at(kLoad.x, kLoad.y);
        sh("xdotool click 1");
        shot = game.shot();
        return shot && colours_in(*shot, kThumb.x + 2, kThumb.y + 2, 61, 46) > 2;
    }, 40s)) << "no thumbnail on the load page\n" << game.log();
    // Beside it the page's background is flat.
    EXPECT_EQ(colours_in(*shot, kThumb.x + 80, kThumb.y, 40, 40), 1u);
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// The menu pages' pointer (tools/g3world/g3menus.py: an arrow of light
// fill, 0xEDEBD0, its tip the hot spot): the count of its light pixels and
// the top left of their box, in window pixels.
struct Pointer {
    std::size_t count = 0;
    int left = 0, top = 0;
};

Pointer pointer_in(xvfb_display::Picture const& p)
{
    Pointer found;
    found.left = p.width;
    found.top = p.height;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            auto const c = p.at(x, y);
            int const r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            if (std::abs(r - 0xED) <= 8 && std::abs(g - 0xEB) <= 8 && std::abs(b - 0xD0) <= 8) {
                ++found.count;
                found.left = std::min(found.left, x);
                found.top = std::min(found.top, y);
            }
        }
    return found;
}

// In full screen (the made-up game's configuration asks for it) the start
// page draws its pointer where the mouse has taken it, and the pointer
// follows the mouse to the next place: the player can aim at a row.
TEST_F(Q3WindowOnX, InFullScreenTheMenuPageDrawsItsPointerWhereTheMouseIs)
{
    Program game("--no-intro", false, "--variant menus");
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_TRUE(poll_until([&] { return game.log().find("the window covers the screen itself") != std::string::npos; }, 20s))
        << "not in full screen\n" << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    struct Spot {
        int x, y;
    };
    for (Spot const spot : { Spot { 300, 200 }, Spot { 520, 430 } }) {
        SCOPED_TRACE(spot.x);
        std::optional<xvfb_display::Picture> shot;
        auto const near_the_spot = [&] {
            point_at(spot.x, spot.y);
            shot = game.shot();
            if (!shot || pointer_in(*shot).count < 30)
                return false;
            auto const [x, y] = window_point(*shot, spot.x, spot.y);
            auto const seen = pointer_in(*shot);
            return std::abs(seen.left - x) <= 8 && std::abs(seen.top - y) <= 8;
        };
        ASSERT_TRUE(poll_until(near_the_spot, 40s)) << "no pointer at the mouse\n"
                                                    << (shot ? std::to_string(pointer_in(*shot).count) + " pointer pixels at "
                                                                + std::to_string(pointer_in(*shot).left) + ", "
                                                                + std::to_string(pointer_in(*shot).top) + "\n"
                                                             : std::string())
                                                    << game.log();
        // The whole screen, not a window of the game's size.
        EXPECT_GT(shot->width, 800);
    }
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Q3WindowOnX, TheDoorsDialogueWaitsForAClickThenTheViewTurnsAndTakesClicks)
{
    Program game("--no-intro", false, "--variant talk");
    ASSERT_FALSE(game.id.empty()) << game.log();
    // The world's second speaker has a head cut short on purpose: the
    // player is told in a box first, and no window manager gives the game
    // its focus back after it.
    ASSERT_TRUE(xvfb_display::close_the_box(40s)) << "no box for the damaged head\n" << game.log();
    EXPECT_NE(game.log().find("Datas/mesh/brises1.db: not valid data"), std::string::npos) << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    ASSERT_TRUE(game.shot_until(more_colours_than(16))) << "the view is not shown\n" << game.log();
    // Dialogue 5: the sage's "Listen to the wind." (1 s of voice, its
    // subtitle ends at column 143), then his "Click when you have heard.",
    // without a voice, ending at column 215.
    q3_screen::DoorDialogue seen;
    ASSERT_TRUE(q3_screen::play_the_door_dialogue(game, 215, seen));
    // The sage's head (his textured face of many colours) fills the middle
    // while he talks; the flat cells of the view are back after.
    EXPECT_GT(colours_in(seen.waiting, 340, 240, 120, 120), 20u);
    EXPECT_LT(colours_in(seen.after, 340, 240, 120, 120), 10u);
    EXPECT_EQ(q3_screen::subtitle(seen.after).pixels, 0u);
    ASSERT_TRUE(q3_screen::turn_then_click_the_door(game, seen.after));
    // The dialogue again, up to its silent line, which waits.
    EXPECT_TRUE(game.shot_until([](auto const& p) { return q3_screen::subtitle(p).right == 215; }, 30s)) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

TEST_F(Q3WindowOnX, AfterTheNewGamesOwnDialogueAMovesClickLeadsToTheNextView)
{
    // The dialog variant's new game starts dialogue 3 at once, which ends by
    // itself after its voices (1.7 s); the cross shows the view again, on
    // the door, where the sage's camera left it.
    Program game("--no-intro", false, "--variant dialog");
    ASSERT_FALSE(game.id.empty()) << game.log();
    // Told first: the second speaker's head, cut short on purpose; the game
    // waits for its focus again.
    ASSERT_TRUE(xvfb_display::close_the_box(40s)) << "no box for the damaged head\n" << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    ASSERT_TRUE(game.shot_until(q3_screen::view_shown, 40s)) << "the view is not shown\n" << game.log();
    ASSERT_EQ(sh("xdotool windowfocus --sync " + game.id).exit_code, 0);
    // Onto the door's height (where the view is already), then left to the
    // move to view 2.
    ASSERT_TRUE(q3_screen::look_until(game, 0, -20, q3_screen::kCrossAction, 60, 2)) << "no door\n" << game.log();
    ASSERT_TRUE(q3_screen::look_until(game, -40, 0, q3_screen::kCrossMove, 40, 2)) << "no move\n" << game.log();
    constexpr std::string_view kView2 = "view 2: warp/Warp512/hoggar/hg0102.hnm";
    EXPECT_EQ(xvfb_display::count_of(game.log(), kView2), 0u) << game.log();
    // A click the window missed (on a loaded machine) is given again.
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
        sh("xdotool click 1");
        moved = poll_until([&] { return xvfb_display::count_of(game.log(), kView2) == 1; }, 15s);
    }
    EXPECT_TRUE(moved) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace q3_window_xvfb_test

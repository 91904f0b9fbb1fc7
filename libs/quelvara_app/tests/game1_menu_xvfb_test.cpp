// Game 1's in-game menu and options overlay in the program's window on a
// virtual X display: the pointer's travel over them points at their buttons
// and leaves the view behind them alone, when the overlay closes, when the
// player goes back to the game and when the menu loads the game; the view
// shown afterwards is the one the game had.
#include "quelvara_testing.h"
#include "quelvara_test_support/generated_folder.h"
#include "game1_player_screen.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game1_menu_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using xvfb_display::Picture;
using xvfb_display::poll_until;
using xvfb_display::sh;
using xvfb_display::top_band;

constexpr char kTitlePattern[] = "^Quelvara Brisel - CD, English";
constexpr char kBuild[] = "quelvara-cd-en-687104";

class Game1MenuOnX : public xvfb_display::ProgramsOnX<Game1MenuOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3" };
};

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

struct GameFiles : generated_folder::Folder {
    GameFiles() : Folder("g1world/g1world.py", std::string("--build ") + kBuild) { }
    std::string command() const { return xvfb_display::program_command(dir / "data", shell_quote(folder.string()), std::nullopt, {}, 300); }
};

// Where a point of the 640 x 480 picture lies in the 960 x 720 window (the
// picture scaled by 1.5).
std::string at(int x, int y) { return std::to_string((2 * x + 1) * 3 / 4) + " " + std::to_string((2 * y + 1) * 3 / 4); }

struct Player {
    xvfb_display::Running const& game;

    std::string log() const { return game.log(); }
    bool logged(std::string_view part, std::chrono::seconds limit = 30s) const
    {
        return poll_until([&] { return has(log(), part); }, limit);
    }
    std::size_t count(std::string_view part) const { return xvfb_display::count_of(log(), part); }
    // A press in the frame of a move is taken where the pointer was: the
    // move is given a few frames of its own first.
    void click(int x, int y) const
    {
        sh("xdotool mousemove --window " + game.id + " " + at(x, y) + " sleep 0.4 click 1");
    }
    // A new game in place 1 from the player screen.
    ::testing::AssertionResult new_player() const { return game1_player_screen::new_player(game); }
    // The view's top band once it has stood still for a second (the mouse
    // look slows down over a few frames) and differs from `other`, when
    // given: the panorama alone, whatever the cursor below does.
    std::optional<std::vector<std::uint8_t>> settled(std::optional<std::vector<std::uint8_t>> const& other = std::nullopt) const
    {
        std::optional<std::vector<std::uint8_t>> last;
        auto since = std::chrono::steady_clock::now();
        bool const still = poll_until([&] {
            auto const shot = game.shot();
            if (!shot || shot->width != 960)
                return false;
            auto band = top_band(*shot);
            if (other && band == *other) {
                last.reset();
                return false;
            }
            if (!last || *last != band) {
                last = std::move(band);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since > 1s;
        }, 40s);
        return still ? last : std::nullopt;
    }
    // The pointer's travel over an open menu: wide moves to every side,
    // each one far from where the view's pointer stood.
    void travel() const
    {
        for (auto [x, y] : { std::pair(20, 20), std::pair(620, 40), std::pair(600, 460), std::pair(30, 440), std::pair(630, 240),
                 std::pair(10, 470), std::pair(320, 470) })
            sh("xdotool mousemove --window " + game.id + " " + at(x, y));
    }
};

TEST_F(Game1MenuOnX, PointerTravelOverTheOverlayAndTheMenuLeavesTheViewBackInTheGameAndAfterALoad)
{
    GameFiles files;
    ASSERT_TRUE(files.ok) << files.output;
    xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
    Player player { game };
    ASSERT_FALSE(game.id.empty()) << player.log();
    ASSERT_TRUE(player.new_player());
    // The place's timer section runs inside the view, where the menu opens.
    ASSERT_TRUE(player.logged("Section { chapter: 1, id: 5, kind: \"tim1\" }")) << player.log();
    auto const view = player.settled();
    ASSERT_TRUE(view) << "the view does not stand still\n" << player.log();

    // The options overlay (F10), the travel, Escape: the view as it was.
    ASSERT_EQ(sh("xdotool key F10").exit_code, 0);
    auto const overlay = player.settled(view);
    ASSERT_TRUE(overlay) << "no overlay\n" << player.log();
    player.travel();
    ASSERT_EQ(sh("xdotool key Escape").exit_code, 0);
    auto const after_overlay = player.settled(overlay);
    ASSERT_TRUE(after_overlay) << "the overlay stays\n" << player.log();
    EXPECT_TRUE(*after_overlay == *view) << "the view turned behind the overlay\n" << player.log();

    // Escape, the travel, "BACK TO THE GAME": the view as it was.
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return poll_until([&] { return player.count("Menu(\"MAINMENU.TXT\")") == 1; }, 5s);
    }, 40s)) << "no menu\n" << player.log();
    auto const menu = player.settled(view);
    ASSERT_TRUE(menu) << "no dimmed view behind the menu\n" << player.log();
    player.travel();
    player.click(320, 286);
    auto const back = player.settled(menu);
    ASSERT_TRUE(back) << "the menu stays\n" << player.log();
    EXPECT_TRUE(*back == *view) << "the view turned behind the menu\n" << player.log();

    // Escape, the travel, "LOAD A GAME", the travel over the load list and
    // "CURRENT": the game loaded shows the view it was saved with, the
    // place's start.
    std::size_t const entered = player.count("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }");
    ASSERT_TRUE(poll_until([&] {
        sh("xdotool key Escape");
        return poll_until([&] { return player.count("Menu(\"MAINMENU.TXT\")") == 2; }, 5s);
    }, 40s)) << "no menu\n" << player.log();
    ASSERT_TRUE(player.settled(back)) << player.log();
    player.travel();
    player.click(320, 136);
    ASSERT_TRUE(player.logged("Menu(\"LOADMENU.TXT\")")) << "no load list\n" << player.log();
    player.travel();
    player.click(100, 406);
    ASSERT_TRUE(poll_until([&] { return player.count("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }") > entered; }, 60s))
        << "nothing loaded\n" << player.log();
    auto const loaded = player.settled();
    ASSERT_TRUE(loaded) << "the loaded view does not stand still\n" << player.log();
    EXPECT_TRUE(*loaded == *view) << "the loaded game's view turned toward the menu's pointer\n" << player.log();
    EXPECT_EQ(game.close_and_wait(), 0) << player.log();
}

} // namespace

} // namespace game1_menu_xvfb_test

// Game 1's first dialogue in the program's window on a virtual X display:
// the made-up game of tools/g1world (its "talk" variant, whose line is
// voiced long enough to be watched) is entered as a new player, the view is
// turned with the mouse to the zone whose click starts AGAT's line, the
// talking head and the subtitle show, the line ends (skipped with a click or
// Escape, or over when its voice ends), the section goes on, and then the
// view turns with the mouse again and a click on the exit leads to the next
// place: the input is back.
#include "quelvara_testing.h"
#include "quelvara_test_support/generated_folder.h"
#include "game1_player_screen.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game1_dialogue_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using xvfb_display::Picture;
using xvfb_display::poll_until;
using xvfb_display::sh;
using xvfb_display::top_band;

constexpr char kTitlePattern[] = "^Quelvara Brisel - CD, English";
constexpr char kBuild[] = "quelvara-cd-en-687104";

class Game1DialogueOnX : public xvfb_display::ProgramsOnX<Game1DialogueOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3" };
};

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The made-up game, and a data folder whose settings turn the subtitles on
// (as the options menu does).
struct GameFiles : generated_folder::Folder {
    GameFiles() : Folder("g1world/g1world.py", std::string("--build ") + kBuild + " --variant talk")
    {
        quelvara_testing::write_file(dir / "data" / kBuild / "settings.ini", std::string("subtitles = on\n"));
    }
    // A player's walk takes many steps, each awaited on the screen: on a
    // loaded machine it may outlast the usual limit.
    std::string command() const { return xvfb_display::program_command(dir / "data", shell_quote(folder.string()), std::nullopt, {}, 400); }
};

// Where a pixel of the 640 x 480 picture lies in the 960 x 720 window (the
// picture scaled by 1.5): the middle of its scaled place.
int in_window(int picture_coordinate) { return (2 * picture_coordinate + 1) * 3 / 4; }

// The cursor: the view's pointer stands at the picture's centre, and the
// cursor bank's sprites (9 x 9 squares of black, red, green or white) are
// drawn there only over a zone or a character. The panorama's colours run
// in vertical bands, so the centre differs from a point straight above it
// only under a cursor.
bool cursor_at_centre(Picture const& p)
{
    int const x = in_window(320), y = in_window(240);
    return p.at(x, y) != p.at(x, y - 15);
}

// The talking head's flat half, drawn in one colour (0x4000 + 5000 of the
// game's 16-bit picture), in the picture's middle.
std::size_t head_pixels(Picture const& p)
{
    std::size_t n = 0;
    for (int y = p.height / 6; y < p.height * 5 / 6; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x)
            n += p.at(x, y) == 0x527142 ? 1 : 0;
    return n;
}

// The subtitle's letters (white, outlined in black) in the picture's bottom
// tenth.
std::size_t subtitle_pixels(Picture const& p)
{
    std::size_t n = 0;
    for (int y = p.height * 9 / 10; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += p.at(x, y) == 0xFFFFFF ? 1 : 0;
    return n;
}

// A player's session in the window: turns and clicks whose effect is
// awaited before the next.
struct Player {
    xvfb_display::Running const& game;

    std::string log() const { return game.log(); }
    bool logged(std::string_view part, std::chrono::seconds limit = 30s) const
    {
        return poll_until([&] { return has(log(), part); }, limit);
    }
    // A new game in place 1 from the player screen.
    ::testing::AssertionResult new_player() const { return game1_player_screen::new_player(game); }
    // Moves the mouse by `dx` and waits until the view has turned: false
    // when it does not within `limit`.
    bool turn(int dx, std::chrono::seconds limit = 20s) const
    {
        auto const before = game.shot_until([](Picture const&) { return true; }, 20s);
        if (!before)
            return false;
        sh("xdotool mousemove_relative -- " + std::to_string(dx) + " 0");
        return poll_until([&] {
            auto const now = game.shot();
            return now && top_band(*now) != top_band(*before);
        }, limit);
    }
    // The view once it has stopped turning (the mouse look slows down over
    // a few frames).
    std::optional<Picture> settled() const
    {
        std::optional<std::vector<std::uint8_t>> last;
        std::optional<Picture> shot;
        bool const still = poll_until([&] {
            shot = game.shot();
            if (!shot)
                return false;
            auto band = top_band(*shot);
            bool const same = last && *last == band;
            last = std::move(band);
            return same;
        }, 40s);
        return still ? shot : std::nullopt;
    }
    // Whether a cursor shows at the centre in one of the pictures of the
    // next `limit` (the cursor's animation steps through its colours).
    bool cursor_shown(std::chrono::seconds limit = 5s) const
    {
        return poll_until([&] {
            auto const shot = game.shot();
            return shot && cursor_at_centre(*shot);
        }, limit);
    }
};

// How the player lets the line end.
enum class Ending { Click, Escape, Voice };

struct Case {
    char const* what;
    Ending ending;
};

TEST_F(Game1DialogueOnX, AgatsLineShowsItsHeadAndSubtitleThenTheViewTurnsAndAnExitTakesItsClick)
{
    Case const cases[] = {
        { "the line skipped with a click", Ending::Click },
        { "the line skipped with Escape", Ending::Escape },
        { "the line over when its voice ends", Ending::Voice },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        GameFiles files;
        ASSERT_TRUE(files.ok) << files.output;
        xvfb_display::Running game(files.dir.path(), files.command(), kTitlePattern);
        Player player { game };
        ASSERT_FALSE(game.id.empty()) << player.log();
        ASSERT_TRUE(player.new_player());

        // Place 1 starts at yaw 0; the zone whose click starts the line
        // (zone 50, column 1040 to 1100 of the panorama) lies at yaw 3, a
        // turn of 1800 pixels of the mouse to the left (the mouse look turns
        // 1/600 radian a pixel). The place's timer section runs inside the
        // view, where the pointer is held: from then on the mouse turns it.
        // The host may hold the pointer a frame after that: a first motion
        // sent before is lost, and sent again.
        ASSERT_TRUE(player.logged("Section { chapter: 1, id: 5, kind: \"tim1\" }")) << player.log();
        ASSERT_TRUE(poll_until([&] { return player.turn(-100, 10s); }, 60s)) << "the view does not turn\n" << player.log();
        for (int step = 1; step < 18; ++step)
            ASSERT_TRUE(player.turn(-100)) << "the view does not turn (step " << step << ")\n" << player.log();
        ASSERT_TRUE(player.settled()) << player.log();
        ASSERT_TRUE(player.cursor_shown()) << "no cursor over the zone\n" << player.log();
        EXPECT_EQ(player.log().find("Section { chapter: 1, id: 4"), std::string::npos) << player.log();
        sh("xdotool click 1");
        ASSERT_TRUE(player.logged("Section { chapter: 1, id: 4, kind: \"con\" }")) << player.log();
        ASSERT_TRUE(player.logged("Line { section: 4, letter: 'A', speaker: \"AGAT\" }")) << player.log();

        // While AGAT talks: his head in the middle and "Bonjour." below.
        auto const talking = game.shot_until([](Picture const& p) { return head_pixels(p) > 40'000 && subtitle_pixels(p) > 100; }, 30s);
        ASSERT_TRUE(talking) << "no head with a subtitle\n" << player.log();
        EXPECT_FALSE(has(player.log(), "LinePlayed")) << "the line ended before it was seen\n" << player.log();
        if (c.ending == Ending::Click)
            sh("xdotool click 1");
        if (c.ending == Ending::Escape)
            sh("xdotool key Escape");
        // A click or Escape ends the line at once; else its voice of 8
        // seconds does.
        ASSERT_TRUE(player.logged("LinePlayed { section: 4, letter: 'A', video: Some(\"agatcam.ubb\")", 60s)) << player.log();
        EXPECT_TRUE(has(player.log(), "voice: true, subtitles: 1 }")) << player.log();
        EXPECT_TRUE(player.logged("Set(\"disable=5000\")")) << player.log();

        // The view again, without head or subtitle.
        auto const after = game.shot_until([](Picture const& p) { return head_pixels(p) == 0 && subtitle_pixels(p) == 0; }, 30s);
        ASSERT_TRUE(after) << "the head or the subtitle stays\n" << player.log();

        // The line turned the view half round, next to the exit to place 2
        // (zone 2, columns 0 to 60): the mouse turns the view there in small
        // steps, each seen on the screen, until the cursor shows over the
        // exit; a click there leaves for place 2.
        bool on_exit = false;
        for (int step = 0; step < 30 && !on_exit; ++step) {
            ASSERT_TRUE(player.turn(20)) << "the view does not turn after the line (step " << step << ")\n" << player.log();
            ASSERT_TRUE(player.settled()) << player.log();
            on_exit = player.cursor_shown();
        }
        ASSERT_TRUE(on_exit) << "no cursor over the exit\n" << player.log();
        sh("xdotool click 1");
        EXPECT_TRUE(player.logged("PlaceEntered { wam: \"QUELV1.WAM\", place: 2 }")) << "the click was not taken\n" << player.log();
        EXPECT_EQ(game.close_and_wait(), 0) << player.log();
    }
}

} // namespace

} // namespace game1_dialogue_xvfb_test

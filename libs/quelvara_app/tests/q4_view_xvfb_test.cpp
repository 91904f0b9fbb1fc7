// The 3D edition in the program's window on a virtual X display, over the
// made-up game of tools/g4world: a scene node drawn by the processor, the
// graphics card's picture checked against the processor's, the front-end
// menus, a start from the game library that Shift leads back from, the
// first dialogue (the chest's line, over its background) after which the
// view turns and takes clicks again, and a play from the front page's New game through the
// chest's line, the bag and the diary back to the hall, every control (the
// front page's buttons, the HUD's bag button and arrows among them) shown
// with its word.
#include "quelvara_testing.h"
#include "quelvara_test_support/g4_world.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

namespace q4_view_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::changed;
using xvfb_display::count_of;
using xvfb_display::more_colours_than;
using xvfb_display::poll_until;
using xvfb_display::sh;

constexpr char kTitlePattern[] = "^Quelvara Tidefall - Quelvara Brisel$";

class Q4ViewOnX : public xvfb_display::ProgramsOnX<Q4ViewOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3", "ffmpeg", "oggenc" };
};

// The made-up game (written once per machine) and a data folder per test.
g4_world::Generated const& world() { return g4_world::shared(); }

struct Data {
    TempDir dir;
    std::filesystem::path data = dir / "data";

    // The program with the made-up build known; `args` after the data folder.
    std::string command(std::string const& args, std::string const& env = "SDL_RENDER_DRIVER=software") const
    {
        return xvfb_display::program_command(data, args, world().builds, env);
    }
    std::string view(std::string const& extra) const { return command("--quelvara4-view " + shell_quote(world().folder.string()) + " " + extra); }
};

#define WORLD_OR_FAIL() ASSERT_TRUE(world().ok) << world().output

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(Q4ViewOnX, ASceneNodeIsDrawnByTheProcessor)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--node Test/Hall --cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.shot_until(more_colours_than(16))) << "no panorama\n" << game.log();
    EXPECT_TRUE(poll_until([&] { return has(game.log(), "drawn by the processor"); })) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
    // The node given as "Zone/Scene" runs its warp's script too.
    EXPECT_FALSE(has(game.log(), "missing script")) << game.log();
    EXPECT_FALSE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini"));
    // Closing the window saved the running game (no warp change came before).
    bool saved = false;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(data.data / "quelvara4"))
        saved = saved || entry.path().filename() == "save.xml";
    EXPECT_TRUE(saved) << game.log();
}

TEST_F(Q4ViewOnX, TheCardsPictureIsCheckedAgainstTheProcessors)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--node Test/Hall --gpu-check"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto const log = [&] { return game.log(); };
    ASSERT_TRUE(poll_until([&] { return has(log(), "no OpenGL (") || has(log(), "drawn by the graphics card: "); }, 40s)) << log();
    if (has(log(), "no OpenGL ("))
        GTEST_SKIP() << "no OpenGL on this display: " << log();
    ASSERT_TRUE(poll_until([&] { return has(log(), "GPU check "); }, 40s)) << log();
    // Move the pointer a little so that a few more pictures are drawn and checked.
    sh("xdotool mousemove --window " + game.id + " 200 200 mousemove --window " + game.id + " 300 220");
    EXPECT_EQ(game.close_and_wait(), 0) << log();
    EXPECT_FALSE(has(log(), "(over the tolerance)")) << log();
}

TEST_F(Q4ViewOnX, TheMenusShowAPage)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.shot_until(more_colours_than(1))) << "no page\n" << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

// The pixels within a small tolerance of one colour (0xRRGGBB): their count
// and centre. The chest's tile is one flat brown, 0x8a5a2a, apart from the
// door's browns by more than the tolerance; the harbour's picture, the
// background of the chest's line, one flat blue, 0x285a8c.
struct Found {
    std::size_t count = 0;
    int x = 0, y = 0;
};

constexpr std::uint32_t kChest = 0x8a5a2a;
constexpr std::uint32_t kHarbour = 0x285a8c;

Found pixels_of(xvfb_display::Picture const& p, std::uint32_t colour)
{
    Found found;
    long long sx = 0, sy = 0;
    int const want_r = int((colour >> 16) & 0xFF), want_g = int((colour >> 8) & 0xFF), want_b = int(colour & 0xFF);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            auto const c = p.at(x, y);
            int const r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            if (std::abs(r - want_r) <= 6 && std::abs(g - want_g) <= 6 && std::abs(b - want_b) <= 6) {
                ++found.count;
                sx += x;
                sy += y;
            }
        }
    if (found.count > 0) {
        found.x = int(sx / (long long)found.count);
        found.y = int(sy / (long long)found.count);
    }
    return found;
}

// A game in the window from the front page's "New game" to the hall, and
// the player's hands there: presses in the window's own coordinates.
struct Player {
    xvfb_display::Running const& game;
    int w = 0, h = 0;

    std::string log() const { return game.log(); }
    static std::string at(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); }
    void click(int x, int y) const { sh("xdotool mousemove --window " + game.id + at(x, y) + " click 1"); }
    // A slow drag across the middle row (a turn of the view).
    void drag(int from_x, int to_x) const
    {
        int const y = h / 2;
        sh("xdotool mousemove --window " + game.id + at(from_x, y) + " mousedown 1");
        for (int k = 1; k <= 10; ++k)
            sh("xdotool mousemove --window " + game.id + at(from_x + (to_x - from_x) * k / 10, y) + " sleep 0.05");
        sh("xdotool mouseup 1");
    }
    // "New game", the front page's first button, at a tenth of the height.
    ::testing::AssertionResult new_game() const
    {
        if (!game.shot_until(more_colours_than(1)))
            return ::testing::AssertionFailure() << "no front page\n" << log();
        if (!poll_until([&] {
                click(w / 2, h / 10);
                return poll_until([&] { return has(log(), "entering 3D/Test/Hall.wp"); }, 3s);
            }, 40s))
            return ::testing::AssertionFailure() << "no new game\n" << log();
        return ::testing::AssertionSuccess();
    }
    // The chest stands behind the first view: turn with drags until it
    // shows, click it, and let its line run to its end (the panel slides
    // away by itself).
    ::testing::AssertionResult talk_to_the_chest() const
    {
        Found chest;
        for (int attempt = 0; attempt < 8 && chest.count < 400; ++attempt) {
            std::this_thread::sleep_for(1500ms); // the turn settles
            auto const shot = game.shot();
            if (!shot)
                return ::testing::AssertionFailure() << "no screenshot\n" << log();
            chest = pixels_of(*shot, kChest);
            if (chest.count < 400)
                drag(w * 7 / 10, w * 3 / 10);
        }
        if (chest.count < 400)
            return ::testing::AssertionFailure() << "the chest never showed\n" << log();
        click(chest.x, chest.y);
        if (!poll_until([&] { return has(log(), "Some(\"chest\")"); }, 20s))
            return ::testing::AssertionFailure() << "the chest was not hit\n" << log();
        if (!poll_until([&] { return has(log(), "pushDialog - id: Hall01"); }, 20s))
            return ::testing::AssertionFailure() << "no line\n" << log();
        // The line's background, the harbour's flat blue, fills the window
        // above the panel.
        if (!game.shot_until([&](xvfb_display::Picture const& p) { return pixels_of(p, kHarbour).count > std::size_t(w) * std::size_t(h) / 4; }, 20s))
            return ::testing::AssertionFailure() << "no background behind the line\n" << log();
        if (has(log(), "can't find bg"))
            return ::testing::AssertionFailure() << "the line's background was not found\n" << log();
        if (!poll_until([&] { return has(log(), "onAnimationDownFinished - id: Hall01"); }, 40s))
            return ::testing::AssertionFailure() << "the line did not end\n" << log();
        std::this_thread::sleep_for(1000ms);
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Q4ViewOnX, AfterTheChestsLineTheViewTurnsAndTakesClicks)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto const log = [&] { return game.log(); };
    auto const size = xvfb_display::geometry_of(game.id);
    ASSERT_TRUE(size) << log();
    int const w = size->width, h = size->height;
    Player player { game, w, h };
    ASSERT_TRUE(player.new_game());
    ASSERT_TRUE(player.talk_to_the_chest());

    // A drag turns the view (the torch's film alone changes a few pixels)...
    auto const before = game.shot();
    ASSERT_TRUE(before) << log();
    player.drag(w * 3 / 10, w * 7 / 10);
    std::this_thread::sleep_for(1000ms);
    auto const turned = game.shot();
    ASSERT_TRUE(turned) << log();
    EXPECT_GT(changed(*before, *turned), std::size_t(w) * std::size_t(h) / 4) << "the view did not turn\n" << log();
    // ...and a click reaches the game.
    auto const clicks = count_of(log(), "click at (");
    player.click(w / 2, h / 3);
    EXPECT_TRUE(poll_until([&] { return count_of(log(), "click at (") > clicks; }, 20s)) << "the click was not taken\n" << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

// The light ink of the made-up controls' words (tools/g4world/g4labels.py)
// within a control laid out at (x, y) from the window's centre, w x h: the
// count of its pixels.
std::size_t ink_in(xvfb_display::Picture const& p, int x, int y, int w, int h)
{
    std::size_t n = 0;
    int const left = p.width / 2 + x - w / 2, top = p.height / 2 + y - h / 2;
    for (int py = std::max(top, 0); py < std::min(top + h, p.height); ++py)
        for (int px = std::max(left, 0); px < std::min(left + w, p.width); ++px) {
            auto const c = p.at(px, py);
            int const r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            n += r >= 224 && g >= 220 && b >= 208 ? 1 : 0;
        }
    return n;
}

// A control of the in-game screens: its name, where it is laid out (from
// the window's centre, in pixels, as the made-up screens place it) and its
// size.
struct Control {
    std::string_view name;
    int x, y, w, h;
};

constexpr Control kHudBag { "the HUD's bag button", -360, -260, 64, 64 };
constexpr Control kBand[] = {
    { "the band's inventory", -240, -240, 96, 64 },
    { "the band's documents", -80, -240, 96, 64 },
    { "the band's diary", 80, -240, 96, 64 },
    { "the band's main menu", 240, -240, 96, 64 },
    { "the band's quit", 360, -240, 64, 64 },
};
// The HUD's bag button and arrows, each a box of its colour with its word.
constexpr Control kHud[] = {
    kHudBag,
    { "the HUD's up arrow", 0, -268, 64, 48 },
    { "the HUD's down arrow", 0, 268, 64, 48 },
    { "the HUD's left arrow", -364, 0, 64, 64 },
    { "the HUD's right arrow", 364, 0, 64, 64 },
};
constexpr std::uint32_t kHudBox[] = { 0x3050A0, 0x707028, 0x707028, 0x707028, 0x707028 };
constexpr Control kBag[] = { { "the bag's title", -300, 84, 160, 32 }, { "the bag's close", 360, 100, 48, 48 } };
constexpr Control kDiary[] = {
    { "the diary's title", 0, -250, 160, 36 },
    { "the diary's close", 350, -250, 48, 48 },
    { "the diary's next page", 330, 250, 48, 48 },
    { "the diary's page back", -330, 250, 48, 48 },
};

// The pixels within `w` x `h` at (left, top) that lie within 8 of `rgb` in
// each channel.
std::size_t near_in(xvfb_display::Picture const& p, int left, int top, int w, int h, std::uint32_t rgb)
{
    std::size_t n = 0;
    for (int py = std::max(top, 0); py < std::min(top + h, p.height); ++py)
        for (int px = std::max(left, 0); px < std::min(left + w, p.width); ++px) {
            auto const c = p.at(px, py);
            bool near = true;
            for (int shift : { 16, 8, 0 })
                near = near && std::abs(int((c >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 8;
            n += near ? 1 : 0;
        }
    return n;
}

// The front page's buttons that a new player sees (Continue is disabled
// without a save and shows nothing): 160 x 32 pixels, centred at half the
// window's width and a share of its height, yellow boxes with dark words.
struct FrontButton {
    std::string_view name;
    int tenths; // the centre's height in tenths of the window's
};
constexpr FrontButton kFront[] = { { "New game", 1 }, { "Load game", 3 }, { "Options", 4 }, { "Quit", 5 } };
constexpr std::uint32_t kFrontBox = 0xC8B428, kFrontInk = 0x201808;

// Every front button is drawn: a third of its rectangle is its box, and its
// words' ink is there.
bool front_drawn(xvfb_display::Picture const& p, std::string* why = nullptr)
{
    bool all = true;
    for (auto const& b : kFront) {
        int const left = p.width / 2 - 80, top = p.height * b.tenths / 10 - 16;
        auto const box = near_in(p, left, top, 160, 32, kFrontBox), ink = near_in(p, left, top, 160, 32, kFrontInk);
        bool const drawn = box >= 160 * 32 / 3 && ink >= 25;
        all = all && drawn;
        if (why)
            *why += std::string(b.name) + ": " + std::to_string(box) + " box and " + std::to_string(ink) + " ink pixels\n";
    }
    return all;
}

// Every control of the list shows its word.
template <std::size_t N>
auto all_worded(Control const (&controls)[N])
{
    return [&controls](xvfb_display::Picture const& p) {
        return std::all_of(std::begin(controls), std::end(controls), [&](Control const& c) { return ink_in(p, c.x, c.y, c.w, c.h) >= 25; });
    };
}

// Every HUD control is drawn: a third of its rectangle is its box's colour,
// and its word is there.
bool hud_drawn(xvfb_display::Picture const& p, std::string* why = nullptr)
{
    bool all = true;
    for (std::size_t k = 0; k < std::size(kHud); ++k) {
        auto const& c = kHud[k];
        auto const box = near_in(p, p.width / 2 + c.x - c.w / 2, p.height / 2 + c.y - c.h / 2, c.w, c.h, kHudBox[k]);
        auto const ink = ink_in(p, c.x, c.y, c.w, c.h);
        all = all && box >= std::size_t(c.w * c.h / 3) && ink >= 25;
        if (why)
            *why += std::string(c.name) + ": " + std::to_string(box) + " box and " + std::to_string(ink) + " ink pixels\n";
    }
    return all;
}

template <std::size_t N>
std::string words_of(xvfb_display::Picture const& p, Control const (&controls)[N])
{
    std::string out;
    for (auto const& c : controls)
        out += std::string(c.name) + ": " + std::to_string(ink_in(p, c.x, c.y, c.w, c.h)) + " ink pixels\n";
    return out;
}

TEST_F(Q4ViewOnX, ANewGameGoesThroughTheChestsLineTheBagAndTheDiaryBackToTheHall)
{
    WORLD_OR_FAIL();
    Data data;
    xvfb_display::Running game(data.dir.path(), data.view("--cpu"), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    auto const log = [&] { return game.log(); };
    auto const size = xvfb_display::geometry_of(game.id);
    ASSERT_TRUE(size) << log();
    int const w = size->width, h = size->height;
    Player player { game, w, h };
    auto const press = [&](Control const& c, std::string_view answer) {
        return poll_until([&] {
            auto const before = count_of(log(), answer);
            player.click(w / 2 + c.x, h / 2 + c.y);
            return poll_until([&] { return count_of(log(), answer) > before; }, 3s);
        }, 20s);
    };
    // The front page's buttons show their words before the first press...
    auto const front = game.shot_until([](auto const& p) { return front_drawn(p); });
    if (!front) {
        std::string why;
        if (auto const last = game.shot())
            front_drawn(*last, &why);
        FAIL() << why << log();
    }
    ASSERT_TRUE(player.new_game());
    // ...and in the hall the HUD's bag button and arrows do.
    auto const hud = game.shot_until([](auto const& p) { return hud_drawn(p); }, 20s);
    if (!hud) {
        std::string why;
        if (auto const last = game.shot())
            hud_drawn(*last, &why);
        FAIL() << why << log();
    }
    ASSERT_TRUE(player.talk_to_the_chest());

    // The HUD's bag button opens the menu band over the bag: each of the
    // band's five buttons, the bag's title and its close button show their
    // words.
    ASSERT_TRUE(press(kHudBag, "GUI: OpenMenu")) << log();
    auto const menu = game.shot_until(all_worded(kBand), 20s);
    ASSERT_TRUE(menu) << (game.shot() ? words_of(*game.shot(), kBand) : "") << log();
    EXPECT_TRUE(all_worded(kBag)(*menu)) << words_of(*menu, kBag);

    // The band's diary: its title, close and page buttons show their words.
    ASSERT_TRUE(press(kBand[2], "GUI: ShowDiary")) << log();
    auto const diary = game.shot_until(all_worded(kDiary), 20s);
    ASSERT_TRUE(diary) << (game.shot() ? words_of(*game.shot(), kDiary) : "") << log();

    // Its close button, then the band's quit: back to the hall, no band.
    ASSERT_TRUE(press(kDiary[1], "GUI: HideDiary")) << log();
    ASSERT_TRUE(press(kBand[4], "GUI: CloseMenu")) << log();
    auto const hall = game.shot_until([](auto const& p) { return ink_in(p, kBand[2].x, kBand[2].y, kBand[2].w, kBand[2].h) == 0; }, 20s);
    EXPECT_TRUE(hall) << "the band stays\n" << log();
    // The hall takes clicks again, and every warp's script was found.
    auto const clicks = count_of(log(), "click at (");
    player.click(w / 2, h / 3);
    EXPECT_TRUE(poll_until([&] { return count_of(log(), "click at (") > clicks; }, 20s)) << "the click was not taken\n" << log();
    EXPECT_FALSE(has(log(), "entering 3D/Test/Yard")) << log();
    EXPECT_FALSE(has(log(), "missing script")) << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

TEST_F(Q4ViewOnX, TheLibraryStartsTheGameAndShiftLeadsBack)
{
    WORLD_OR_FAIL();
    Data data;
    quelvara_testing::write_file(data.data / "games.txt", world().folder.string() + "\n");
    // The processor draws: the window opens sooner, well inside the grace.
    quelvara_testing::write_file(data.data / "quelvara4" / "settings.ini", std::string("renderer = cpu\nfullscreen = false\n"));
    auto const launched = std::chrono::steady_clock::now();
    xvfb_display::Running game(data.dir.path(), data.command(""), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    sh("xdotool key shift");
    auto const pressed = std::chrono::steady_clock::now() - launched;
    bool const stopped = poll_until([&] { return has(game.log(), "Quelvara Tidefall stopped: the game library"); }, 20s);
    // The grace runs 2 s from the game's opening, which comes after the
    // launch: a Shift sent later than that on a loaded machine proves nothing.
    if (!stopped && pressed > 2s)
        GTEST_SKIP() << "the window came too late for the grace: " << std::chrono::duration_cast<std::chrono::milliseconds>(pressed).count()
                     << " ms";
    EXPECT_TRUE(stopped) << game.log();
    auto const library = xvfb_display::find_window("^Quelvara Brisel$", 40s);
    EXPECT_TRUE(library) << game.log();
    EXPECT_TRUE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini"));
    if (library)
        sh("xdotool windowclose " + *library);
}

TEST_F(Q4ViewOnX, ALibraryStartWritesTheSettings)
{
    WORLD_OR_FAIL();
    Data data;
    quelvara_testing::write_file(data.data / "games.txt", world().folder.string() + "\n");
    xvfb_display::Running game(data.dir.path(), data.command(""), kTitlePattern);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(std::filesystem::exists(data.data / "quelvara4" / "settings.ini")) << game.log();
    EXPECT_EQ(game.close_and_wait(), 0) << game.log();
}

} // namespace

} // namespace q4_view_xvfb_test

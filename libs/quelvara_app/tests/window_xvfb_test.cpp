// The game-1 window on a real (virtual) X display: a scripted engine is shown,
// gets keys and clicks sent by xdotool, is screenshot with ImageMagick and
// heard through SDL's disk audio driver; and the program itself shows the
// generated game-1 folder's player screen in a window and enters the game.
#include "quelvara_app/sdl_video.h"
#include "quelvara_app/game1/window.h"
#include "quelvara_testing.h"
#include "game1_window_run.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <thread>

namespace window_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_engine::Task;
using quelvara_engine::sys::Input;
using quelvara_engine::sys::Key;
using quelvara_engine::sys::SharedSys;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

class WindowOnX : public xvfb_display::ProgramsOnX<WindowOnX> { };

using xvfb_display::poll_until;
using xvfb_display::sh;

std::optional<xvfb_display::Picture> screenshot(std::string const& window, TempDir const& dir)
{
    auto file = dir / "shot.ppm";
    auto r = sh("import -window " + window + " -depth 8 ppm:" + shell_quote(file.string()));
    if (r.exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

// What the scripted engine saw, read by the test thread.
struct Seen {
    std::atomic<int> a_keys { 0 };
    std::atomic<int> presses { 0 };
    std::atomic<std::int32_t> press_x { -1 }, press_y { -1 };
};

void paint(quelvara_engine::sys::Sys& sys, std::uint16_t left, std::uint16_t right)
{
    for (std::size_t i = 0; i < sys.frame.size(); ++i)
        sys.frame[i] = (i % 640) < 320 ? left : right;
}

// Paints red and blue halves and plays a tone; 'a' paints it green, clicks
// are recorded, Escape ends the task.
Task<void> scripted(SharedSys sys, Seen* seen)
{
    auto tone = std::make_shared<std::vector<std::int16_t>>(22050);
    for (std::size_t i = 0; i < tone->size(); ++i)
        (*tone)[i] = static_cast<std::int16_t>(8000.0 * std::sin(double(i) * 440.0 * 6.283185307179586 / 22050.0));
    sys->mixer.play({ tone, 22050, 1 }, true, 127, 0);
    paint(*sys, 0xF800, 0x001F);
    for (;;) {
        while (auto input = sys->poll_event()) {
            if (input->tag == Input::Tag::Stop)
                co_return;
            if (input->tag == Input::Tag::KeyDown && input->key == Key::of(Key::Tag::Escape))
                co_return;
            if (input->tag == Input::Tag::KeyDown && input->key == Key::character('a')) {
                ++seen->a_keys;
                paint(*sys, 0x07E0, 0x07E0);
            }
            if (input->tag == Input::Tag::Press && input->button == 0) {
                seen->press_x = input->x;
                seen->press_y = input->y;
                ++seen->presses;
            }
        }
        co_await sys->next_frame();
    }
}

TEST_F(WindowOnX, ShowsTheEngineFrameTakesKeysAndClicksAndPlaysSound)
{
    TempDir dir;
    auto audio_file = dir / "audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio_file.string().c_str(), 1);

    Seen seen;
    auto sys = quelvara_engine::sys::Sys::create(quelvara_engine::audio::Mixer());
    quelvara_app::host::GameSetup setup;
    setup.sys = sys;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(sys, scripted(sys, &seen));
    setup.edition = "Scripted engine";
    game1_window_run::WindowRun run(std::move(setup));
    std::string const id = run.id();
    if (id.empty())
        FAIL() << "the window did not appear";

    // The engine's frame fills the 960 x 720 window: red left, blue right.
    std::optional<xvfb_display::Picture> shot;
    ASSERT_TRUE(poll_until([&] {
        shot = screenshot(id, dir);
        return shot && shot->width == 960 && shot->height == 720 && shot->at(100, 360) == 0xFF0000 && shot->at(860, 360) == 0x0000FF;
    })) << (shot ? "unexpected picture" : "no screenshot");
    EXPECT_EQ(shot->at(0, 0), 0xFF0000u);
    EXPECT_EQ(shot->at(959, 719), 0x0000FFu);

    // A key and a click reach the engine; the key turns its frame green.
    EXPECT_EQ(sh("xdotool windowfocus --sync " + id + " key a").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return seen.a_keys.load() == 1; }));
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(id, dir);
        return shot && shot->width == 960 && shot->at(100, 360) == 0x00FF00 && shot->at(860, 360) == 0x00FF00;
    }));
    EXPECT_EQ(sh("xdotool mousemove --window " + id + " 240 180 click 1").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return seen.presses.load() >= 1; }));
    EXPECT_EQ(seen.press_x.load(), 160);
    EXPECT_EQ(seen.press_y.load(), 120);

    // 'o' opens the options overlay over the picture; keys go to it, not to
    // the engine; Escape closes it.
    EXPECT_EQ(sh("xdotool key o").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(id, dir);
        // Picture (119, 240) is the box's border, (122, 240) its background, (50, 240) the game.
        return shot && shot->width == 960 && shot->at(179, 360) == 0xBDBEBD && shot->at(183, 360) == 0x181C18
            && shot->at(75, 360) == 0x00FF00;
    })) << "no overlay";
    EXPECT_EQ(sh("xdotool key a Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(id, dir);
        return shot && shot->width == 960 && shot->at(183, 360) == 0x00FF00;
    })) << "the overlay did not close";
    EXPECT_EQ(seen.a_keys.load(), 1);

    // The tone reached the audio device.
    EXPECT_TRUE(poll_until([&] {
        auto bytes = quelvara_testing::read_file(audio_file);
        return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
    })) << "no sound written";

    // Escape ends the engine, and with it the loop.
    auto const& result = run.end(false);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE((*result)->engine_ended);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

// Paints red and blue halves once and then stands still, counting its
// frames; 'a' paints it green. Escape ends it.
Task<void> standing(SharedSys sys, std::atomic<int>* frames)
{
    paint(*sys, 0xF800, 0x001F);
    for (;;) {
        while (auto input = sys->poll_event()) {
            if (input->tag == Input::Tag::Stop)
                co_return;
            if (input->tag == Input::Tag::KeyDown && input->key == Key::of(Key::Tag::Escape))
                co_return;
            if (input->tag == Input::Tag::KeyDown && input->key == Key::character('a'))
                paint(*sys, 0x07E0, 0x07E0);
        }
        ++*frames;
        co_await sys->next_frame();
    }
}

// A still picture is presented once and not again; the window still shows
// it after a long idle stretch (counted in the engine's frames), again after
// it was unmapped and mapped (its contents lost), and a change after the
// stretch shows at once.
TEST_F(WindowOnX, AStillPictureStaysShownThroughAnIdleStretch)
{
    std::atomic<int> frames { 0 };
    auto sys = quelvara_engine::sys::Sys::create(quelvara_engine::audio::Mixer());
    quelvara_app::host::GameSetup setup;
    setup.sys = sys;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(sys, standing(sys, &frames));
    setup.edition = "Standing engine";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game1_window_run::WindowRun run(std::move(setup));
    std::string const id = run.id();
    if (id.empty()) {
        unsetenv("SDL_AUDIODRIVER");
        FAIL() << "the window did not appear";
    }
    TempDir dir;
    auto red_and_blue = [&] {
        auto shot = screenshot(id, dir);
        return shot && shot->width == 960 && shot->at(100, 360) == 0xFF0000 && shot->at(860, 360) == 0x0000FF;
    };
    EXPECT_TRUE(poll_until(red_and_blue)) << "the picture did not show";
    // Two seconds of the game's frames with nothing changed.
    int const seen = frames.load();
    EXPECT_TRUE(poll_until([&] { return frames.load() >= seen + 120; }, std::chrono::seconds(60)));
    EXPECT_TRUE(red_and_blue()) << "the picture went after the idle stretch";
    // Unmapped and mapped again, the window's contents are drawn anew.
    EXPECT_EQ(sh("xdotool windowunmap --sync " + id).exit_code, 0);
    EXPECT_EQ(sh("xdotool windowmap --sync " + id).exit_code, 0);
    EXPECT_TRUE(poll_until(red_and_blue)) << "the picture did not come back";
    EXPECT_EQ(sh("xdotool windowfocus --sync " + id + " key a").exit_code, 0);
    EXPECT_TRUE(poll_until([&] {
        auto shot = screenshot(id, dir);
        return shot && shot->width == 960 && shot->at(100, 360) == 0x00FF00 && shot->at(860, 360) == 0x00FF00;
    })) << "the change after the stretch did not show";
    auto const& result = run.end(false);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
}

namespace {

constexpr int kBarSteps = 60;

// Red and blue halves with a white bar four rows high that goes down four
// rows a frame for kBarSteps frames, then stands; each frame tells the rows
// it changed (the bar's last place and its new one), as game 1's place loop
// does, so that only they are compared and presented.
Task<void> moving_bar(SharedSys sys, std::atomic<int>* frames)
{
    paint(*sys, 0xF800, 0x001F);
    auto row_of = [](int step) { return std::size_t(100 + 4 * step); };
    for (int step = 0;; ++step) {
        while (auto input = sys->poll_event()) {
            if (input->tag == Input::Tag::Stop || (input->tag == Input::Tag::KeyDown && input->key == Key::of(Key::Tag::Escape)))
                co_return;
        }
        if (step < kBarSteps) {
            quelvara_engine::sys::FrameRows told;
            if (step > 0) {
                for (std::size_t i = row_of(step - 1) * 640; i < (row_of(step - 1) + 4) * 640; ++i)
                    sys->frame[i] = (i % 640) < 320 ? 0xF800 : 0x001F;
                told.add({ row_of(step - 1), row_of(step - 1) + 4 });
            }
            std::fill_n(sys->frame.begin() + static_cast<std::ptrdiff_t>(row_of(step) * 640), 4 * 640, std::uint16_t(0xFFFF));
            told.add({ row_of(step), row_of(step) + 4 });
            if (step > 0)
                sys->note_changed_rows(told);
        }
        ++*frames;
        co_await sys->next_frame();
    }
}

} // namespace

// A picture whose frames change a few rows each is presented in those rows
// alone (SDL's software presenter, which Xvfb's processor-drawn OpenGL
// leaves the program with, copies only them into the window): once it
// stands, the window holds the whole last picture, the bar where it
// stopped and nothing left where it passed.
TEST_F(WindowOnX, RowsPresentedAloneLeaveTheWholeLastPicture)
{
    std::atomic<int> frames { 0 };
    auto sys = quelvara_engine::sys::Sys::create(quelvara_engine::audio::Mixer());
    quelvara_app::host::GameSetup setup;
    setup.sys = sys;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(sys, moving_bar(sys, &frames));
    setup.edition = "Moving bar";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game1_window_run::WindowRun run(std::move(setup));
    std::string const id = run.id();
    if (id.empty()) {
        unsetenv("SDL_AUDIODRIVER");
        FAIL() << "the window did not appear";
    }
    EXPECT_TRUE(poll_until([&] { return frames.load() >= kBarSteps + 30; }, std::chrono::seconds(60)));
    TempDir dir;
    auto const shot = screenshot(id, dir);
    ASSERT_TRUE(shot.has_value());
    ASSERT_EQ(shot->width, 960);
    ASSERT_EQ(shot->height, 720);
    int const bar = 100 + 4 * (kBarSteps - 1);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        int const sy = int((y + 0.5) * 1.5);
        bool const in_bar = y >= bar && y < bar + 4;
        for (int const x : { 10, 300, 340, 630 }) {
            std::uint32_t const expected = in_bar ? 0xFFFFFF : x < 320 ? 0xFF0000 : 0x0000FF;
            if (shot->at(int((x + 0.5) * 1.5), sy) != expected && ++wrong <= 5)
                ADD_FAILURE() << "picture pixel (" << x << ", " << y << ") shows " << std::hex << shot->at(int((x + 0.5) * 1.5), sy);
        }
    }
    EXPECT_EQ(wrong, 0);
    auto const& result = run.end(true);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
}

// Writes the made-up game-1 folder dir/game.
quelvara_testing::RunResult make_game(TempDir const& dir)
{
    return sh("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build quelvara-cd-en-687104 --out " + shell_quote((dir / "game").string()));
}

// Pixels of a screenshot that are near white (the menu letters).
std::size_t white_pixels(xvfb_display::Picture const& p)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += p.rgb[i] > 200 && p.rgb[i + 1] > 200 && p.rgb[i + 2] > 200;
    return n;
}

// The player screen's picture: blue bands, no red or green.
bool player_screen_background(std::uint32_t rgb) { return (rgb >> 8) == 0 && (rgb & 0xFF) > 40; }

// The program, started in the background with its log in a file.
struct Program {
    std::string pid;
    std::filesystem::path log;

    bool running() const { return sh("kill -0 " + pid).exit_code == 0; }
    std::string text() const
    {
        auto bytes = quelvara_testing::read_file(log);
        return std::string(bytes.begin(), bytes.end());
    }
};

Program launch(TempDir const& dir, std::string const& driver, std::string const& name)
{
    Program p;
    p.log = dir / (name + ".log");
    auto r = sh("env QUELVARA_LOG=info SDL_AUDIODRIVER=" + driver + " SDL_DISKAUDIOFILE=" + shell_quote((dir / "audio.raw").string())
        + " timeout 120 " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + shell_quote((dir / "data").string()) + " "
        + shell_quote((dir / "game").string()) + " > " + shell_quote(p.log.string()) + " 2>&1 & echo $!");
    p.pid = r.out.substr(0, r.out.find('\n'));
    return p;
}

std::optional<std::string> find_game_window() { return xvfb_display::find_window("^Quelvara Brisel"); }

// The program's window; none, and the program stopped, when it does not appear.
std::optional<std::string> window_of(Program const& program)
{
    auto id = find_game_window();
    if (!id)
        sh("kill " + program.pid);
    return id;
}

// After the start-up films, the player screen: its picture and its white
// letters (the title and the new-player row).
bool player_screen_shown(std::string const& id, TempDir const& dir)
{
    return poll_until([&] {
        auto shot = screenshot(id, dir);
        return shot && shot->width == 960 && player_screen_background(shot->at(30, 690)) && white_pixels(*shot) > 2000;
    }, 40s);
}

// The window's next picture that differs from `from`, within 40 seconds:
// what an input sent before has done on screen.
std::optional<xvfb_display::Picture> changed_from(xvfb_display::Picture const& from, std::string const& id, TempDir const& dir)
{
    std::optional<xvfb_display::Picture> shot;
    bool const changed = poll_until([&] {
        shot = screenshot(id, dir);
        return shot && shot->width == from.width && shot->height == from.height && shot->rgb != from.rgb;
    }, std::chrono::seconds(40));
    return changed ? shot : std::nullopt;
}

// The window's picture once it stands still (two screenshots alike), after
// it changed from `from` when one is given: what an input has done, shown
// whole.
std::optional<xvfb_display::Picture> still_picture(
    std::string const& id, TempDir const& dir, std::optional<xvfb_display::Picture> const& from = std::nullopt)
{
    return xvfb_display::still_picture([&] { return screenshot(id, dir); }, from);
}

// Ink (near-white pixels) of the 640x480 picture shown scaled in a window
// screenshot: each picture pixel sampled at the middle of its scaled place.
std::vector<std::vector<bool>> picture_ink(xvfb_display::Picture const& shot)
{
    std::vector<std::vector<bool>> ink(480, std::vector<bool>(640, false));
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            int sx = std::min(shot.width - 1, int((x + 0.5) * shot.width / 640));
            int sy = std::min(shot.height - 1, int((y + 0.5) * shot.height / 480));
            auto rgb = shot.at(sx, sy);
            ink[std::size_t(y)][std::size_t(x)] = (rgb >> 16) > 160 && ((rgb >> 8) & 0xFF) > 160 && (rgb & 0xFF) > 160;
        }
    }
    return ink;
}

// A text row as the generator draws it in its big menu font (DejaVu Sans
// Bold letters within the font's widths), rendered apart from the program
// by the generator's own glyph code: '#' ink, '.' none.
std::vector<std::string> expected_row(std::string const& text)
{
    auto tools = quelvara_testing::source_dir() / "tools/g1world";
    auto script = "import sys\n"
                  "sys.path.insert(0, sys.argv[1])\n"
                  "import g1glyphs, g1menus\n"
                  "letters = g1glyphs.Letters()\n"
                  "rows = [''] * 26\n"
                  "for ch in sys.argv[2]:\n"
                  "    w = g1menus.BIG_WIDTHS[ord(ch) - 32]\n"
                  "    g = [[0] * w for _ in range(26)] if ch == ' ' or w <= 3 else [r + [0] for r in letters.glyph(ch, w - 1, 26)]\n"
                  "    rows = [r + ''.join('#' if v else '.' for v in line) for r, line in zip(rows, g)]\n"
                  "print('\\n'.join(rows))\n";
    auto r = sh("/usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(tools.string()) + " " + shell_quote(text));
    std::vector<std::string> rows;
    std::string_view rest = r.out;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        rows.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return rows;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

template<class Inked>
Box ink_box(int width, int top, int bottom, Inked inked)
{
    Box box;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            if (inked(x, y)) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST_F(WindowOnX, ThePlayerScreensTitleReadsInTheScreenshot)
{
    // The title row, found by its ink above the name row, is the text the
    // menu file gives, letter for letter in the generator's glyphs: the
    // menus can be read, not just seen.
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto made = make_game(dir);
    ASSERT_EQ(made.exit_code, 0) << made.out;
    auto expected = expected_row("CHOOSE A PLAYER");
    ASSERT_EQ(expected.size(), 26u);
    int const width = int(expected[0].size());
    auto want = ink_box(width, 0, 26, [&](int x, int y) { return expected[std::size_t(y)][std::size_t(x)] == '#'; });
    ASSERT_FALSE(want.empty());

    auto program = launch(dir, "dummy", "title");
    auto id = window_of(program);
    ASSERT_TRUE(id) << "the window did not appear\n" << program.text();
    ASSERT_TRUE(player_screen_shown(*id, dir)) << "no player screen\n" << program.text();
    auto shot = screenshot(*id, dir);
    sh("xdotool windowclose " + *id);
    ASSERT_TRUE(shot);
    auto ink = picture_ink(*shot);
    // The expected row slid over the top of the picture (above the name row
    // at 150): where it matches best, nearly every pixel agrees.
    int const w = want.right - want.left + 1, h = want.bottom - want.top + 1;
    std::size_t inked = 0;
    for (int y = want.top; y <= want.bottom; ++y)
        for (int x = want.left; x <= want.right; ++x)
            inked += expected[std::size_t(y)][std::size_t(x)] == '#';
    std::size_t best = SIZE_MAX;
    int best_x = 0, best_y = 0;
    for (int top = 20; top + h <= 150; ++top) {
        for (int left = 0; left + w <= 640; ++left) {
            std::size_t wrong = 0;
            for (int y = 0; y < h && wrong < best; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += (expected[std::size_t(want.top + y)][std::size_t(want.left + x)] == '#')
                        != bool(ink[std::size_t(top + y)][std::size_t(left + x)]);
            if (wrong < best)
                best = wrong, best_x = left, best_y = top;
        }
    }
    std::string picture;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            picture += ink[std::size_t(best_y + y)][std::size_t(best_x + x)] ? '#' : '.';
        picture += '\n';
    }
    // A few pixels of the scaled letters' edges may differ; solid blocks or
    // other letters differ by hundreds.
    EXPECT_LT(best * 20, inked) << best << " of " << inked << " differ at " << best_x << "," << best_y << ":\n" << picture;
    // The row is centred on the picture, as "<>" asks.
    EXPECT_NEAR(best_x + w / 2, 320, 4);
    EXPECT_TRUE(poll_until([&] { return !program.running(); })) << program.text();
}

TEST_F(WindowOnX, ProgramShowsThePlayerScreenAndEntersTheGame)
{
    TempDir dir;
    auto made = make_game(dir);
    ASSERT_EQ(made.exit_code, 0) << made.out;

    auto program = launch(dir, "disk", "game");
    auto id = window_of(program);
    ASSERT_TRUE(id) << "the window did not appear\n" << program.text();

    EXPECT_TRUE(player_screen_shown(*id, dir)) << "no player screen\n" << program.text();
    std::optional<xvfb_display::Picture> shot;

    // Choose the new-player row (frame 200, 258): the pointer moves in one
    // frame and presses in a later one, as a player's hand does. Then type
    // a name and accept it.
    // Each input is sent once the window shows what the one before did.
    auto screen = screenshot(*id, dir);
    ASSERT_TRUE(screen);
    EXPECT_EQ(sh("xdotool windowfocus --sync " + *id + " mousemove --window " + *id + " 300 387").exit_code, 0);
    auto hovered = changed_from(*screen, *id, dir);
    ASSERT_TRUE(hovered) << "the row does not light up\n" << program.text();
    EXPECT_EQ(sh("xdotool click 1").exit_code, 0);
    auto typing = changed_from(*hovered, *id, dir);
    ASSERT_TRUE(typing) << "no name entry\n" << program.text();
    EXPECT_EQ(sh("xdotool key a n n a").exit_code, 0);
    ASSERT_TRUE(changed_from(*typing, *id, dir)) << "the name does not show\n" << program.text();
    EXPECT_EQ(sh("xdotool key Return").exit_code, 0);

    // The game: the first place's panorama replaces the player screen.
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(*id, dir);
        return shot && shot->width == 960 && !player_screen_background(shot->at(30, 690)) && !player_screen_background(shot->at(930, 30));
    }, 40s)) << "the game did not start";

    sh("xdotool windowclose " + *id);
    EXPECT_TRUE(poll_until([&] { return !program.running(); }));
    auto log = program.text();
    EXPECT_NE(log.find("player 0: anna"), std::string::npos) << log;
    EXPECT_NE(log.find("PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"), std::string::npos) << log;
    // The game's folder is in the game library, once.
    EXPECT_EQ(quelvara_testing::read_text(dir / "data/games.txt"), (dir / "game").string() + "\n");
    EXPECT_NE(log.find("presenter: "), std::string::npos) << log;
    auto first = log.find("audio output: ");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("audio output: ", first + 1), std::string::npos) << "logged twice:\n" << log;
    EXPECT_EQ(log.find("cannot play"), std::string::npos) << log;
}

// A game started from the library offers the library in its options
// overlay (F10, then Up to the last entry): taken, the library's window
// replaces the game's.
TEST_F(WindowOnX, TheOverlayLeadsBackToTheLibrary)
{
    TempDir dir;
    auto made = make_game(dir);
    ASSERT_EQ(made.exit_code, 0) << made.out;
    auto program = launch(dir, "dummy", "library");
    auto id = window_of(program);
    ASSERT_TRUE(id) << "the window did not appear\n" << program.text();
    ASSERT_TRUE(player_screen_shown(*id, dir)) << "no player screen\n" << program.text();

    // The pointer rests in the window's corner, away from the overlay's
    // entries: the overlay chooses the entry under a moving pointer, and a
    // motion reaching it late would move its choice from the keys' one.
    EXPECT_EQ(sh("xdotool mousemove --window " + *id + " 2 2").exit_code, 0);
    // Each key is sent once the window shows, whole, what the one before did
    // (a picture still changing from the start-up or the pointer's motion is
    // not taken for the key's effect).
    auto screen = still_picture(*id, dir);
    ASSERT_TRUE(screen) << "the player screen does not stand still\n" << program.text();
    EXPECT_EQ(sh("xdotool windowfocus --sync " + *id + " key F10").exit_code, 0);
    auto overlay = still_picture(*id, dir, screen);
    ASSERT_TRUE(overlay) << "no overlay\n" << program.text();
    EXPECT_EQ(sh("xdotool windowfocus --sync " + *id + " key Up").exit_code, 0);
    ASSERT_TRUE(still_picture(*id, dir, overlay)) << "the overlay's choice did not move\n" << program.text();
    EXPECT_EQ(sh("xdotool windowfocus --sync " + *id + " key Return").exit_code, 0);

    std::string const library = xvfb_display::find_window("^Quelvara Brisel$", 60s).value_or("");
    EXPECT_FALSE(library.empty()) << "no library window\n" << program.text();
    // Closed once it has drawn itself: a window destroyed while the
    // library is still setting it up may go unnoticed.
    EXPECT_TRUE(poll_until([&] {
        auto shot = library.empty() ? std::nullopt : screenshot(library, dir);
        return shot && !shot->rgb.empty()
            && std::ranges::any_of(shot->rgb, [&](std::uint8_t v) { return v != shot->rgb.front(); });
    }, 60s)) << "the library window stays blank\n" << program.text();
    if (!library.empty())
        sh("xdotool windowclose " + library);
    EXPECT_TRUE(poll_until([&] { return !program.running(); }, 40s));
    EXPECT_NE(program.text().find("back to the game library"), std::string::npos) << program.text();
}

TEST_F(WindowOnX, ProgramWithoutAudioDeviceStillShowsThePlayerScreen)
{
    TempDir dir;
    auto made = make_game(dir);
    ASSERT_EQ(made.exit_code, 0) << made.out;
    auto program = launch(dir, "no-such-driver", "silent");
    auto id = window_of(program);
    ASSERT_TRUE(id) << "the window did not appear\n" << program.text();
    std::optional<xvfb_display::Picture> shot;
    EXPECT_TRUE(poll_until([&] {
        shot = screenshot(*id, dir);
        return shot && shot->width == 960 && player_screen_background(shot->at(30, 690));
    }, 40s)) << program.text();
    sh("xdotool windowclose " + *id);
    EXPECT_TRUE(poll_until([&] { return !program.running(); }));
    auto log = program.text();
    auto first = log.find("no audio output device");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no audio output device", first + 1), std::string::npos) << "logged twice:\n" << log;
}

} // namespace

namespace {

// With no display, SDL may fall back to a driver that draws off screen; the
// program refuses it as no display, whichever driver SDL would choose.
TEST(WindowWithoutDisplay, ProgramSaysSoAndEnds)
{
    TempDir dir;
    auto made = make_game(dir);
    ASSERT_EQ(made.exit_code, 0) << made.out;
    auto game = (dir / "game").string();
    for (std::string const driver : { "SDL_VIDEODRIVER=x11", "-u SDL_VIDEODRIVER" }) {
        SCOPED_TRACE(driver);
        auto run = sh("env -u DISPLAY -u WAYLAND_DISPLAY " + driver + " SDL_AUDIODRIVER=dummy timeout 60 " + shell_quote(QUELVARA_EXECUTABLE)
            + " --data-dir " + shell_quote((dir / "data").string()) + " " + shell_quote(game));
        EXPECT_EQ(run.exit_code, 1) << run.out;
        EXPECT_NE(run.out.find(game + ": no display to open the game's window on"), std::string::npos) << run.out;
        // The first start, whose boxes cannot be shown either.
        run = sh("env -u DISPLAY -u WAYLAND_DISPLAY " + driver + " HOME=" + shell_quote((dir / "home").string())
            + " XDG_DATA_HOME= SDL_AUDIODRIVER=dummy timeout 60 " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir "
            + shell_quote((dir / "empty").string()));
        EXPECT_EQ(run.exit_code, 1) << run.out;
        EXPECT_NE(run.out.find("No window can be opened: no display"), std::string::npos) << run.out;
    }
}

TEST(WindowWithoutDisplay, OnlyDriversThatShowCountAsADisplay)
{
    using quelvara_app::SdlVideo;
    EXPECT_TRUE(SdlVideo::shows_on_screen("x11", nullptr));
    EXPECT_TRUE(SdlVideo::shows_on_screen("wayland", "x11"));
    EXPECT_FALSE(SdlVideo::shows_on_screen(nullptr, nullptr));
    for (char const* off : { "offscreen", "dummy", "evdev" }) {
        EXPECT_FALSE(SdlVideo::shows_on_screen(off, nullptr)) << off;
        EXPECT_FALSE(SdlVideo::shows_on_screen(off, "x11,wayland")) << off;
        // Asked for by name: a test or a server run that wants no screen.
        EXPECT_TRUE(SdlVideo::shows_on_screen(off, off)) << off;
        EXPECT_TRUE(SdlVideo::shows_on_screen(off, (std::string("x11,") + off).c_str())) << off;
    }
}

// The windows present through SDL's own presenter, not OpenGL, when the
// OpenGL driver rasterises on the processor.
TEST(WindowWithoutDisplay, SoftwareOpenGlDriversAreKnown)
{
    using quelvara_app::SdlPresenter;
    for (char const* name : { "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa DRI swrast", "Software Rasterizer",
             "Gallium 0.4 on SWR", "Microsoft Basic Render Driver", "Apple Software Renderer" })
        EXPECT_TRUE(SdlPresenter::software_rasteriser(name)) << name;
    for (char const* name : { "NVIDIA GeForce RTX 3060/PCIe/SSE2", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
             "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Apple M1", "" })
        EXPECT_FALSE(SdlPresenter::software_rasteriser(name)) << name;
}

} // namespace

} // namespace window_xvfb_test

// Game 3's screen in the program's window (the 2004 edition's too): the
// 800 x 600 screen fitted into the window, the view's centre cross whose
// colour tells what lies under it, and a dialogue's subtitle; the player's
// looks and clicks by relative motion (the game holds the pointer); and the
// first dialogue of the made-up worlds, which the door ahead of view 1
// starts, played through to the view that turns and takes clicks again.
#pragma once

#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace q3_screen {

using xvfb_display::Picture;
using xvfb_display::Running;
using xvfb_display::sh;

// Where the window shows the game's 800 x 600 screen: scaled to its largest
// size of the same shape, centred between black bars (the window may be
// full screen). The window pixel of the screen's (x, y).
inline std::pair<int, int> window_point(Picture const& p, int x, int y)
{
    long const pw = p.width, ph = p.height;
    long const fw = pw * 600 > 800 * ph ? 800 * ph / 600 : pw;
    long const fh = pw * 600 > 800 * ph ? ph : 600 * pw / 800;
    return { static_cast<int>((pw - fw) / 2 + x * fw / 800), static_cast<int>((ph - fh) / 2 + y * fh / 600) };
}

// The screen column of a window column.
inline int screen_column(Picture const& p, int window_x)
{
    int const left = window_point(p, 0, 0).first;
    int const right = window_point(p, 800, 0).first;
    return right > left ? (window_x - left) * 800 / (right - left) : 0;
}

// The number of colours of a rectangle of the game's screen.
inline std::size_t colours_in(Picture const& p, int x, int y, int w, int h)
{
    auto const [x0, y0] = window_point(p, x, y);
    auto const [x1, y1] = window_point(p, x + w, y + h);
    std::set<std::uint32_t> seen;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i)
            seen.insert(p.at(i, j));
    return seen.size();
}

// The game holds the pointer and moves it by relative motion: it is taken
// into the top left corner (where the game keeps it), then to (x, y) of the
// game's 800 x 600 screen.
inline void point_at(int x, int y)
{
    for (int i = 0; i < 10; ++i)
        sh("xdotool mousemove_relative -- -100 -100");
    sh("xdotool mousemove_relative -- " + std::to_string(x) + " " + std::to_string(y));
}

// The view's centre cross: white over nothing, blue over a move, magenta
// over an action zone such as a door.
constexpr std::uint32_t kCrossNothing = 0xFFFFFF;
constexpr std::uint32_t kCrossMove = 0x0000FF;
constexpr std::uint32_t kCrossAction = 0xFF00FF;

// The colour at the screen's centre: the cross's while the view is shown.
inline std::uint32_t centre(Picture const& p)
{
    auto const [x, y] = window_point(p, 400, 300);
    return p.at(x, y);
}

// The view shown: the centre cross in one of its colours, no line of a
// dialogue.
inline bool has_line(Picture const& p);
inline bool view_shown(Picture const& p)
{
    auto const c = centre(p);
    return (c == kCrossNothing || c == kCrossMove || c == kCrossAction) && !has_line(p);
}

// A dialogue's line: its white pixels in the screen's lowest tenth (it is
// drawn 10 pixels from the left and the bottom, over a black shadow) and the
// screen column of the rightmost one, which tells the lines apart; -1 and
// none without a line.
struct Subtitle {
    std::size_t pixels = 0;
    int right = -1;
};

inline Subtitle subtitle(Picture const& p)
{
    Subtitle s;
    auto const [x0, y0] = window_point(p, 0, 540);
    auto const [x1, y1] = window_point(p, 800, 600);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.at(x, y) == 0xFFFFFF) {
                ++s.pixels;
                s.right = std::max(s.right, screen_column(p, x));
            }
    return s;
}

// A line shown: more white than a stray pixel or two (the shortest line,
// "I will.", has some 300).
inline bool has_line(Picture const& p) { return subtitle(p).pixels > 100; }

// Looks with steps of relative motion (dx, dy) until the centre's cross
// has `colour`, at most `steps` of them; then `further` steps more (into the
// zone rather than on its edge). The picture once it shows the cross so,
// or none.
inline std::optional<Picture> look_until(Running const& game, int dx, int dy, std::uint32_t colour, int steps, int further = 0)
{
    std::string const step = "xdotool mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy);
    bool reached = false;
    for (int i = 0; i < steps && !reached; ++i) {
        auto const shot = game.shot();
        reached = shot && centre(*shot) == colour;
        if (!reached)
            sh(step);
    }
    if (!reached)
        return std::nullopt;
    for (int i = 0; i < further; ++i)
        sh(step);
    return game.shot_until([&](Picture const& p) { return centre(p) == colour; }, std::chrono::seconds(20));
}

// What the door's dialogue showed: the line that waits for a click, and the
// view after the dialogue.
struct DoorDialogue {
    Picture waiting;
    Picture after;
};

// A new game looks down at the floor before the door of view 1: the player
// looks up until the door is under the cross and clicks it. The dialogue
// shows its lines until the one without a voice, whose subtitle ends at
// screen column `waiting_right`; that line stays (2 s here) until a click,
// after which the dialogue ends and the view is back with the door under
// the cross.
inline ::testing::AssertionResult play_the_door_dialogue(Running const& game, int waiting_right, DoorDialogue& seen)
{
    using namespace std::chrono_literals;
    if (sh("xdotool windowfocus --sync " + game.id).exit_code != 0)
        return ::testing::AssertionFailure() << "the window takes no focus\n" << game.log();
    if (!look_until(game, 0, -20, kCrossAction, 60, 5))
        return ::testing::AssertionFailure() << "the door never came under the cross\n" << game.log();
    // A click the window missed (on a loaded machine) leaves the door under
    // the cross: it is clicked again.
    std::optional<Picture> shot;
    for (int attempt = 0; attempt < 3 && !shot; ++attempt) {
        sh("xdotool click 1");
        shot = game.shot_until([](Picture const& p) { return has_line(p) || centre(p) != kCrossAction; }, 30s);
        if (shot && !has_line(*shot) && centre(*shot) == kCrossAction)
            shot.reset();
    }
    if (!shot)
        return ::testing::AssertionFailure() << "the door's click started no dialogue\n" << game.log();
    auto const waiting = game.shot_until([&](Picture const& p) { return subtitle(p).right == waiting_right; }, 40s);
    if (!waiting) {
        auto const now = game.shot();
        return ::testing::AssertionFailure() << "the line that waits never showed (the subtitle now ends at "
                                             << (now ? subtitle(*now).right : -2) << ")\n"
                                             << game.log();
    }
    seen.waiting = *waiting;
    std::this_thread::sleep_for(2s);
    auto const still = game.shot();
    if (!still || subtitle(*still).right != waiting_right)
        return ::testing::AssertionFailure() << "the line did not wait for a click\n" << game.log();
    sh("xdotool click 1");
    auto const after = game.shot_until([](Picture const& p) { return !has_line(p) && centre(p) == kCrossAction; }, 40s);
    if (!after)
        return ::testing::AssertionFailure() << "the dialogue did not end on the door's view\n" << game.log();
    seen.after = *after;
    return ::testing::AssertionSuccess();
}

// After the dialogue the pointer's motion turns the view: 400 pixels to the
// right take the door from under the cross (nothing lies there) and change
// most of the picture; as many to the left bring it back, and its click
// starts the dialogue again.
inline ::testing::AssertionResult turn_then_click_the_door(Running const& game, Picture const& after)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 10; ++i)
        sh("xdotool mousemove_relative -- 40 0");
    std::size_t const quarter = after.rgb.size() / 3 / 4;
    std::optional<Picture> last;
    auto const turned = game.shot_until([&](Picture const& p) {
        last = p;
        return centre(p) == kCrossNothing && xvfb_display::changed(after, p) > quarter;
    }, 30s);
    if (!turned)
        return ::testing::AssertionFailure() << "the view did not turn after the dialogue: the cross is 0x" << std::hex
                                             << (last ? centre(*last) : 0u) << std::dec << ", " << (last ? xvfb_display::changed(after, *last) : 0u)
                                             << " pixels changed\n"
                                             << game.log();
    for (int i = 0; i < 10; ++i)
        sh("xdotool mousemove_relative -- -40 0");
    if (!game.shot_until([](Picture const& p) { return centre(p) == kCrossAction; }, 30s))
        return ::testing::AssertionFailure() << "the door did not come back under the cross\n" << game.log();
    sh("xdotool click 1");
    if (!game.shot_until(has_line, 30s))
        return ::testing::AssertionFailure() << "the door's click after the dialogue started nothing\n" << game.log();
    return ::testing::AssertionSuccess();
}

} // namespace q3_screen

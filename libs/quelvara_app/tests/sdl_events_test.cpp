// The SDL events the game hosts read alike: a window's events turned into
// changes and handed to a host (with and without its own redraw and pointer
// answers), other windows' events left alone, and the key and button codes
// of games 2 and 5 by their hosts' names.
#include "quelvara_app/sdl_events.h"

#include "quelvara_app/game2/q2_window.h"
#include "quelvara_app/game5/q5_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelvara_app::WindowChange;

// An event of the window that was never opened (SDL gives it the id 0).
SDL_Event window_event(std::uint8_t what, std::uint32_t id = 0)
{
    // The braces zero the event, so the fields not set here have a known value.
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
}

// Stands in for a game host. Closing reaches it through the close_requested method, while focus,
// redraw and pointer changes arrive through callbacks that the test passes alongside it.
struct Recorder {
    std::vector<std::string> calls;
    void close_requested() { calls.emplace_back("close"); }
};

TEST(SdlEvents, WindowEventsBecomeChanges)
{
    struct Case {
        std::uint8_t event;
        WindowChange change;
    };
    Case const cases[] = {
        { SDL_WINDOWEVENT_CLOSE, WindowChange::Close },
        { SDL_WINDOWEVENT_FOCUS_GAINED, WindowChange::FocusGained },
        { SDL_WINDOWEVENT_FOCUS_LOST, WindowChange::FocusLost },
        { SDL_WINDOWEVENT_EXPOSED, WindowChange::Redraw },
        { SDL_WINDOWEVENT_RESTORED, WindowChange::Redraw },
        { SDL_WINDOWEVENT_SIZE_CHANGED, WindowChange::Redraw },
        { SDL_WINDOWEVENT_ENTER, WindowChange::PointerEntered },
        { SDL_WINDOWEVENT_LEAVE, WindowChange::PointerLeft },
        { SDL_WINDOWEVENT_MOVED, WindowChange::None },
        { SDL_WINDOWEVENT_SHOWN, WindowChange::None },
    };
    quelvara_app::SdlWindow window;
    for (auto const& c : cases) {
        // The event is cast to int for the message because a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(quelvara_app::window_change(window_event(c.event), window), c.change) << int(c.event);
        // Another window's event changes nothing here.
        EXPECT_EQ(quelvara_app::window_change(window_event(c.event, 77), window), WindowChange::None) << int(c.event);
    }
    // SDL_QUIT belongs to the whole program and carries no window id, yet it must read as a
    // request to close this window.
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    EXPECT_EQ(quelvara_app::window_change(quit, window), WindowChange::Close);
    // Events that are neither window events nor a quit give None, which leaves them for the
    // caller's own handling.
    SDL_Event key {};
    key.type = SDL_KEYDOWN;
    EXPECT_EQ(quelvara_app::window_change(key, window), WindowChange::None);
}

TEST(SdlEvents, HandsChangesToTheHost)
{
    // handed is the expected return value. The two lists differ for exposure and pointer crossing,
    // where a host that passes no callbacks is told nothing.
    struct Case {
        std::uint8_t event;
        bool handed;
        std::vector<std::string> full;  // with the host's redraw and pointer answers
        std::vector<std::string> plain; // without them
    };
    Case const cases[] = {
        { SDL_WINDOWEVENT_CLOSE, true, { "close" }, { "close" } },
        { SDL_WINDOWEVENT_FOCUS_GAINED, true, { "focus 1" }, { "focus 1" } },
        { SDL_WINDOWEVENT_FOCUS_LOST, true, { "focus 0" }, { "focus 0" } },
        { SDL_WINDOWEVENT_EXPOSED, true, { "exposed" }, {} },
        { SDL_WINDOWEVENT_ENTER, true, { "crossed 1" }, {} },
        { SDL_WINDOWEVENT_LEAVE, true, { "crossed 0" }, {} },
        { SDL_WINDOWEVENT_MOVED, false, {}, {} },
    };
    // All rows share this window, so a redraw left pending in one row would show up in the next.
    // The ENTER row, right after EXPOSED, checks that take_redraw also cleared the request.
    quelvara_app::SdlWindow window;
    for (auto const& c : cases) {
        Recorder full;
        // The callbacks write into the same list as close_requested, so one comparison shows which
        // answers ran, how often and in what order.
        auto const focus = [&](bool gained) { full.calls.push_back(gained ? "focus 1" : "focus 0"); };
        auto const exposed = [&] { full.calls.emplace_back("exposed"); };
        auto const crossed = [&](bool entered) { full.calls.push_back(entered ? "crossed 1" : "crossed 0"); };
        EXPECT_EQ(quelvara_app::hand_window_change(window_event(c.event), window, full, focus, exposed, crossed), c.handed)
            << int(c.event);
        EXPECT_EQ(full.calls, c.full) << int(c.event);
        EXPECT_EQ(window.take_redraw(), c.event == SDL_WINDOWEVENT_EXPOSED) << int(c.event);

        // The same event is handed over again, this time without the last two callbacks.
        Recorder plain;
        auto const plain_focus = [&](bool gained) { plain.calls.push_back(gained ? "focus 1" : "focus 0"); };
        (void)quelvara_app::hand_window_change(window_event(c.event), window, plain, plain_focus);
        EXPECT_EQ(plain.calls, c.plain) << int(c.event);
        // The request is recorded even when the host gives no redraw callback, so such a host can
        // still learn of it by calling take_redraw.
        EXPECT_EQ(window.take_redraw(), c.event == SDL_WINDOWEVENT_EXPOSED) << int(c.event);
    }
}

// Serves the table test below; GameKeysByName declares a local Name of its own, which hides this
// one.
enum class Name { Other, A, B };

TEST(SdlEvents, NamesCodesByTable)
{
    // Code 5 is listed twice, as A and then as B, to show which row is used. The table is
    // constexpr so that the lookups can be checked while compiling.
    constexpr std::pair<std::int32_t, Name> kTable[] = { { 5, Name::A }, { -3, Name::B }, { 5, Name::B } };
    // The first row of a code wins; a code the table lacks is the other name.
    static_assert(quelvara_app::name_of(5, kTable, Name::Other) == Name::A);
    // Codes are signed, so a negative one must match like any other.
    static_assert(quelvara_app::name_of(-3, kTable, Name::Other) == Name::B);
    static_assert(quelvara_app::name_of(0, kTable, Name::Other) == Name::Other);
    // The same lookup once more at run time, with another code that the table lacks.
    EXPECT_EQ(quelvara_app::name_of(6, kTable, Name::Other), Name::Other);
}

TEST(SdlEvents, GameKeysByName)
{
    using quelvara_app::q5::Q5Key;
    struct Q5Case {
        std::int32_t code;
        Q5Key key;
    };
    // Return and the letter a are real keys without a name in game 5, so they must fall to Other
    // instead of a neighbouring name.
    Q5Case const q5_cases[] = { { SDLK_SPACE, Q5Key::Space }, { SDLK_ESCAPE, Q5Key::Escape }, { SDLK_F11, Q5Key::F11 },
        { SDLK_RETURN, Q5Key::Other }, { SDLK_a, Q5Key::Other } };
    for (auto const& c : q5_cases)
        EXPECT_EQ(quelvara_app::q5::key_of(c.code), c.key) << c.code;

    using Name = quelvara_app::q2::Q2Key::Name;
    struct Q2Case {
        std::int32_t code;
        Name name;
    };
    // Some pairs are kept apart on purpose in the table: Return and the keypad's Enter have
    // separate names, and the left Alt has a name while the right Alt is Other. Space, named in
    // game 5, is Other here.
    Q2Case const q2_cases[] = { { SDLK_RETURN, Name::Enter }, { SDLK_KP_ENTER, Name::KeypadEnter }, { SDLK_LEFT, Name::Left },
        { SDLK_RIGHT, Name::Right }, { SDLK_UP, Name::Up }, { SDLK_DOWN, Name::Down }, { SDLK_ESCAPE, Name::Escape },
        { SDLK_F10, Name::F10 }, { SDLK_F11, Name::F11 }, { SDLK_LALT, Name::LeftAlt }, { SDLK_o, Name::LetterO },
        { SDLK_SPACE, Name::Other }, { SDLK_RALT, Name::Other } };
    // The names are asked for with Shift held, so a modifier must not change which name these
    // codes get.
    for (auto const& c : q2_cases)
        EXPECT_EQ(quelvara_app::q2::key_name(c.code, KMOD_SHIFT), c.name) << c.code;
}

} // namespace

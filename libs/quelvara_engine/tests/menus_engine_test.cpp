// The engine's own screens over the generated game-1 world, stepped frame by
// frame with injected input: the error box, the game-over screen, the
// subject menu and the credits.
#include "g1_world.h"

#include "quelvara_engine/game1/game_over.h"
#include "quelvara_engine/services/settings.h"

namespace menus_engine_test {

using namespace engine_fixture;
using namespace g1_world;

namespace {

// Steps a routine of the engine; `act(frame)` runs before each step.
template<class T>
struct Stepper {
    Stepper(Fixture& f, Task<T> task) : fixture(f), runner(f.sys, wrap(std::move(task))) { }

    Task<void> wrap(Task<T> inner)
    {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
            done = true;
        } else {
            result = co_await std::move(inner);
            done = true;
        }
    }
    // Steps until the routine ends or `limit` frames; gives the frames stepped.
    template<class Act>
    int run(Act act, int limit)
    {
        int frame = 0;
        for (; frame < limit && !done; ++frame) {
            act(frame);
            runner.step(fixture.sys->time + 16);
        }
        return frame;
    }
    int run(int limit) { return run([](int) { }, limit); }

    Fixture& fixture;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result {};
    bool done = false;
    sys::Runner runner;
};

void press_at(sys::Sys& sys, std::int32_t x, std::int32_t y)
{
    sys.push_input(sys::Input::pointer(x, y));
    sys.push_input(sys::Input::press(0, x, y));
    sys.push_input(sys::Input::release(0, x, y));
}

void key(sys::Sys& sys, sys::Key::Tag tag) { sys.push_input(sys::Input::key_down(sys::Key::of(tag))); }

std::uint16_t pixel(sys::Sys const& sys, int x, int y) { return sys.frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]; }

} // namespace

TEST(ErrorBox, DrawsWaitsAndCloses)
{
    Fixture f(open_world("normal"));
    std::fill(f.sys->frame.begin(), f.sys->frame.end(), 0x1234);
    auto g = quelvara_engine::ui::error_box_geometry(10);
    struct Case {
        char const* what;
        std::function<void(sys::Sys&)> act;
        bool closes;
    } const cases[] = {
        { "Enter", [](sys::Sys& s) { key(s, sys::Key::Tag::Enter); }, true },
        { "Space", [](sys::Sys& s) { key(s, sys::Key::Tag::Space); }, true },
        { "a click outside the button", [](sys::Sys& s) { press_at(s, 20, 20); }, false },
        { "a click on the button", [&](sys::Sys& s) { press_at(s, g.button_x + 3, g.button_y + 3); }, true },
        { "Escape", [](sys::Sys& s) { key(s, sys::Key::Tag::Escape); }, false },
    };
    for (auto const& c : cases) {
        Stepper<void> box(f, f.engine.error_box("Hi"));
        box.run(1);
        ASSERT_FALSE(box.done) << c.what;
        EXPECT_EQ(pixel(*f.sys, g.x0, g.y0), 0x0000) << c.what;
        EXPECT_EQ(pixel(*f.sys, g.x0 + 1, g.y0 + 1), 0xC618) << c.what;
        EXPECT_EQ(pixel(*f.sys, g.button_x + 1, g.button_y + 1), 0xDEFB) << c.what;
        c.act(*f.sys);
        box.run(3);
        EXPECT_EQ(box.done, c.closes) << c.what;
        if (!box.done) {
            key(*f.sys, sys::Key::Tag::Enter);
            box.run(3);
        }
        EXPECT_TRUE(box.done) << c.what;
        EXPECT_EQ(pixel(*f.sys, g.x0 + 1, g.y0 + 1), 0x1234) << c.what; // the picture under the box is back
    }
    EXPECT_EQ(texts(*f.events).size(), std::size(cases));
}

TEST(GameOverScreen, PictureTextAndWait)
{
    Fixture f(open_world("normal"));
    // No narrator's text: the picture shows for one frame.
    Stepper<void> silent(f, f.engine.game_over_screen({ std::nullopt, 'A', 12, 1 }));
    EXPECT_EQ(silent.run(10), 2);
    EXPECT_NE(pixel(*f.sys, 10, 10), 0);

    // A text without a voice waits 5 s at most.
    Stepper<void> timed(f, f.engine.game_over_screen({ std::string("THE END"), 'A', 12, 1 }));
    int frames = timed.run(1000);
    EXPECT_TRUE(timed.done);
    EXPECT_GE(frames * 16, 5000);
    EXPECT_LE(frames * 16, 5100);

    // A left press ends it one frame later.
    Stepper<void> pressed(f, f.engine.game_over_screen({ std::string("THE END"), 'A', 12, 1 }));
    pressed.run(5);
    press_at(*f.sys, 100, 100);
    EXPECT_LE(pressed.run(5), 3);
    EXPECT_TRUE(pressed.done);

    // A missing picture: nothing shows.
    std::fill(f.sys->frame.begin(), f.sys->frame.end(), 0x1234);
    Stepper<void> missing(f, f.engine.game_over_screen({ std::string("X"), 'A', 12, 7 }));
    EXPECT_EQ(missing.run(10), 1);
    EXPECT_EQ(pixel(*f.sys, 10, 10), 0x1234);
}

TEST(SubjectMenuScreen, IconsEscapeAndPick)
{
    Fixture f(open_world("normal"));
    Stepper<std::optional<std::int32_t>> menu(f, f.engine.subject_menu(512, { 3, 4 }));
    menu.run(2);
    ASSERT_FALSE(menu.done);
    // Two subjects: the first frame at (450, 230) with its white border.
    EXPECT_EQ(pixel(*f.sys, 450, 230), 0xFFDF);
    EXPECT_EQ(pixel(*f.sys, 460, 240), 0x8410);
    // Escape asks for the game menu but leaves the subject menu open.
    key(*f.sys, sys::Key::Tag::Escape);
    menu.run(3);
    EXPECT_FALSE(menu.done);
    // A click on the second icon picks subject 4.
    f.sys->push_input(sys::Input::pointer(470, 290));
    menu.run(2);
    press_at(*f.sys, 470, 290);
    menu.run(3);
    ASSERT_TRUE(menu.done);
    EXPECT_EQ(*menu.result, std::optional<std::int32_t>(4));
    EXPECT_EQ(texts(*f.events).back(), "SubjectMenu { perso: 512, subjects: [3, 4], chosen: Some(4) }");
    // No subjects: none at once.
    Stepper<std::optional<std::int32_t>> empty(f, f.engine.subject_menu(512, {}));
    EXPECT_EQ(empty.run(3), 1);
    EXPECT_EQ(*empty.result, std::nullopt);
}

TEST(CreditsScreen, PagesInTimeAndEscape)
{
    Fixture f(open_world("normal"));
    {
        Stepper<void> credits(f, f.engine.play_credits(std::nullopt));
        int frames = credits.run(2000);
        EXPECT_TRUE(credits.done);
        // Two pages: the first shows at 26 units of 5 ms, the second 1366
        // units later, and the end comes 1366 units after that.
        EXPECT_GE(frames * 16, 5 * (26 + 2 * 1366));
        EXPECT_LE(frames * 16, 5 * (26 + 2 * 1366) + 200);
        EXPECT_EQ(pixel(*f.sys, 10, 10), 0); // a black frame at the end
    }
    {
        Stepper<void> credits(f, f.engine.play_credits(std::nullopt));
        credits.run(30);
        EXPECT_NE(pixel(*f.sys, 10, 10), 0); // the first page's picture
        f.sys->push_input(sys::Input::press(1, 10, 10)); // the bar flag
        f.sys->push_input(sys::Input::release(1, 10, 10));
        key(*f.sys, sys::Key::Tag::Escape);
        credits.run(3);
        EXPECT_FALSE(credits.done);
        f.sys->push_input(sys::Input::press(1, 10, 10));
        f.sys->push_input(sys::Input::release(1, 10, 10));
        key(*f.sys, sys::Key::Tag::Escape);
        credits.run(3);
        EXPECT_TRUE(credits.done);
    }
}

} // namespace menus_engine_test

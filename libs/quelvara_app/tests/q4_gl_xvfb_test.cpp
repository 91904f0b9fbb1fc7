// The 3D edition's OpenGL window on a virtual X display: the window opens
// with a context, the renderer draws a frame off screen and `present` puts
// it in the window, as a screenshot of the window shows.
#include "quelvara_testing.h"
#include "xvfb_display.h"

#include "quelvara_app/game4/gl.h"

#include <SDL_syswm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace q4_gl_xvfb_test {

namespace {

using xvfb_display::poll_until;

class Q4GlWindow : public xvfb_display::SdlVideoOnX<Q4GlWindow> { };

// The window's X id for the screenshot.
std::string x_window_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
}

std::optional<xvfb_display::Picture> screenshot(std::string const& id)
{
    quelvara_testing::TempDir dir;
    auto file = dir.path() / "shot.ppm";
    if (xvfb_display::sh("timeout 10 import -window " + id + " -depth 8 ppm:" + quelvara_testing::shell_quote(file.string()))
            .exit_code
        != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

TEST_F(Q4GlWindow, PresentShowsTheRenderedFrame)
{
    auto created = quelvara_app::q4_gl::create({ "Q4 GL window test", 200, 150, 0 });
    ASSERT_TRUE(created) << created.error();
    auto& view = created->view;
    // Mesa's GLX on the virtual display offers desktop OpenGL 3.3 core.
    EXPECT_FALSE(view.es()) << view.renderer().description();
    auto const [w, h] = view.drawable_size();
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 150);

    auto draw = [&] {
        auto frame = view.renderer().begin(200, 150);
        frame.clear();
        frame.fill({ 0, 0, 100, 150 }, 0x00E02010);
        frame.fill({ 100, 0, 100, 150 }, 0x001030D0);
        frame.finish();
        return view.present(200, 150);
    };
    auto const id = x_window_of(created->window.get());
    ASSERT_FALSE(id.empty());
    std::optional<xvfb_display::Picture> shot;
    bool shown = poll_until([&] {
        SDL_PumpEvents();
        if (auto presented = draw(); !presented) {
            ADD_FAILURE() << presented.error();
            return true;
        }
        shot = screenshot(id);
        return shot && shot->width == 200 && shot->height == 150 && shot->at(50, 75) == 0xE02010
            && shot->at(150, 75) == 0x1030D0;
    });
    ASSERT_TRUE(shot) << "no screenshot of the window";
    EXPECT_TRUE(shown) << "left " << std::hex << shot->at(50, 75) << ", right " << shot->at(150, 75);
    EXPECT_EQ(shot->at(0, 0), 0xE02010u);
    EXPECT_EQ(shot->at(199, 149), 0x1030D0u);
    EXPECT_EQ(xvfb_display::colours(*shot), 2u);
}

TEST_F(Q4GlWindow, PresentStretchesASmallerFrameOverTheWindow)
{
    auto created = quelvara_app::q4_gl::create({ "Q4 GL window test", 120, 80, 0 });
    ASSERT_TRUE(created) << created.error();
    auto& view = created->view;
    auto const id = x_window_of(created->window.get());
    std::optional<xvfb_display::Picture> shot;
    bool shown = poll_until([&] {
        SDL_PumpEvents();
        // A 2 × 1 frame: its left pixel covers the window's left half.
        auto frame = view.renderer().begin(2, 1);
        frame.fill({ 0, 0, 1, 1 }, 0x0000FF00);
        frame.fill({ 1, 0, 1, 1 }, 0x00FF00FF);
        frame.finish();
        EXPECT_TRUE(view.present(120, 80));
        shot = screenshot(id);
        return shot && shot->width == 120 && shot->at(10, 40) == 0x00FF00 && shot->at(110, 40) == 0xFF00FF;
    });
    EXPECT_TRUE(shown);
}

// Run by the test below in a process of its own, where Mesa offers desktop
// OpenGL 3.0 only: the window falls back to OpenGL ES 3.0.
TEST_F(Q4GlWindow, DISABLED_EsOnlyChild)
{
    auto created = quelvara_app::q4_gl::create({ "Q4 GL ES test", 64, 48, 0 });
    ASSERT_TRUE(created) << created.error();
    EXPECT_TRUE(created->view.es()) << created->view.renderer().description();
    auto frame = created->view.renderer().begin(64, 48);
    frame.fill({ 0, 0, 64, 48 }, 0x00204060);
    frame.finish();
    EXPECT_TRUE(created->view.present(64, 48));
    EXPECT_EQ(created->view.renderer().read_pixels()[0], 0x00204060u);
}

TEST_F(Q4GlWindow, EsWhenNoCoreContext)
{
    auto const run = xvfb_display::sh("MESA_GL_VERSION_OVERRIDE=3.0 /proc/" + std::to_string(getpid())
        + "/exe --gtest_also_run_disabled_tests --gtest_filter=Q4GlWindow.DISABLED_EsOnlyChild");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

} // namespace

} // namespace q4_gl_xvfb_test

// Game 1's window in HD on a real (virtual) X display: a still place whose
// pointer's cursor animates and moves is composed and presented in the
// cursor's rows alone, and the window then holds, pixel for pixel, what a
// whole composition of the last frame over the place's HD view gives.
#include "quelvara_app/game1/game1_rules.h"
#include "quelvara_app/game1/window.h"
#include "quelvara_engine/hd/compositor.h"
#include "quelvara_testing.h"
#include "game1_window_run.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

namespace game1_hd_window_xvfb_test {

namespace {

using namespace std::chrono_literals;
using quelvara_engine::Task;
using quelvara_engine::sys::Input;
using quelvara_engine::sys::Key;
using quelvara_engine::sys::SharedSys;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Game1HdOnX : public xvfb_display::ProgramsOnX<Game1HdOnX> { };

std::optional<xvfb_display::Picture> screenshot(std::string const& window, TempDir const& dir)
{
    auto file = dir / "shot.ppm";
    auto r = sh("import -window " + window + " -depth 8 ppm:" + shell_quote(file.string()));
    if (r.exit_code != 0)
        return std::nullopt;
    return xvfb_display::read_ppm(quelvara_testing::read_file(file));
}

constexpr int kSteps = 60;
constexpr std::uint16_t kGround = 0x07E0;
constexpr std::array<std::uint16_t, 2> kCursorColours { 0xF800, 0xFFE0 };

// The place's view at HD for tile t: made-up pixels, the same each time.
void make_view(quelvara_engine::hd::HdLayer& layer, std::size_t t)
{
    layer.resize(t, 0);
    for (std::size_t k = 0; k < layer.pixels.size(); ++k)
        layer.pixels[k] = static_cast<std::uint32_t>(k * 2654435761u) & 0xFFFFFFu;
    std::fill(layer.base.begin(), layer.base.end(), kGround);
}

struct Cursor {
    std::size_t x, y;
    std::uint16_t colour;
};

// The cursor of step `step`: its picture changes every ten steps, as the
// warp cursor's does, and it moves once.
Cursor cursor_at(int step)
{
    std::size_t const x = step < 40 ? 300 : 100, y = step < 40 ? 200 : 380;
    return { x, y, kCursorColours[static_cast<std::size_t>(step / 10) % 2] };
}

// The frame with the cursor drawn; the frame rows it covers.
quelvara_engine::sys::FrameRows draw_cursor(std::span<std::uint16_t> frame, Cursor const& c, std::uint16_t colour)
{
    for (std::size_t y = c.y; y < c.y + 16; ++y)
        std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(y * 640 + c.x), 16, colour);
    return { c.y, c.y + 16 };
}

// A still place over its HD view with the cursor drawn into the frame for
// kSteps frames, each telling the rows it drew as game 1's place loop does,
// then standing.
Task<void> cursor_over_the_view(SharedSys sys, std::atomic<int>* frames)
{
    std::fill(sys->frame.begin(), sys->frame.end(), kGround);
    std::optional<Cursor> last;
    for (int step = 0;; ++step) {
        while (auto input = sys->poll_event()) {
            if (input->tag == Input::Tag::Stop || (input->tag == Input::Tag::KeyDown && input->key == Key::of(Key::Tag::Escape)))
                co_return;
        }
        if (auto const t = sys->hd_tile(); t && sys->hd_view.tile != *t) {
            make_view(sys->hd_view, *t);
            ++sys->hd_view.revision;
        }
        sys->hd_drawn = true;
        if (step < kSteps) {
            quelvara_engine::sys::FrameRows told;
            if (last)
                told.add(draw_cursor(sys->frame, *last, kGround));
            Cursor const now = cursor_at(step);
            told.add(draw_cursor(sys->frame, now, now.colour));
            if (last)
                sys->note_changed_rows(told);
            last = now;
        }
        ++*frames;
        co_await sys->next_frame();
    }
}

} // namespace

TEST_F(Game1HdOnX, ACursorAnimatingOverAStillViewLeavesTheWholeComposition)
{
    std::atomic<int> frames { 0 };
    auto sys = quelvara_engine::sys::Sys::create(quelvara_engine::audio::Mixer());
    quelvara_app::host::GameSetup setup;
    setup.sys = sys;
    setup.hd = true;
    setup.runner = std::make_unique<quelvara_engine::sys::Runner>(sys, cursor_over_the_view(sys, &frames));
    setup.edition = "Cursor in HD";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game1_window_run::WindowRun run(std::move(setup));
    std::string const id = run.id();
    if (id.empty()) {
        unsetenv("SDL_AUDIODRIVER");
        FAIL() << "the window did not appear";
    }
    EXPECT_TRUE(poll_until([&] { return frames.load() >= kSteps + 30; }, std::chrono::seconds(60)));
    TempDir dir;
    auto const shot = screenshot(id, dir);
    ASSERT_TRUE(shot.has_value());
    auto const width = static_cast<std::size_t>(shot->width), height = static_cast<std::size_t>(shot->height);
    // A 4:3 window, large enough for the HD view: no sides, no border.
    ASSERT_EQ(width * 3, height * 4);
    auto const tile = quelvara_app::host::hd_tile(width, height);
    ASSERT_TRUE(tile.has_value());

    // What a whole composition of the last frame over the view gives.
    namespace hd = quelvara_engine::hd;
    std::vector<std::uint16_t> frame(hd::kFramePixels, kGround);
    Cursor const last = cursor_at(kSteps - 1);
    draw_cursor(frame, last, last.colour);
    hd::HdLayer view;
    make_view(view, *tile);
    std::vector<std::uint32_t> expected(width * height, 0);
    hd::HdCompositor whole;
    whole.compose({ frame, {}, &view, nullptr, false }, quelvara_engine::HdOptions {}, expected, width, hd::picture_rect(width, height));
    int wrong = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            if (shot->at(static_cast<int>(x), static_cast<int>(y)) != (expected[y * width + x] & 0xFFFFFFu) && ++wrong <= 5)
                ADD_FAILURE() << "window pixel (" << x << ", " << y << ") shows " << std::hex << shot->at(static_cast<int>(x), static_cast<int>(y))
                              << " for " << expected[y * width + x];
    EXPECT_EQ(wrong, 0);
    auto const& result = run.end(true);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
}

} // namespace game1_hd_window_xvfb_test

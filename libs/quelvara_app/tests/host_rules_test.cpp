// The game-1 host's window-free rules: placement, HD tile, pacing, key
// rules, relative motion, scaling, and the audio output's 16-bit path.
#include "quelvara_app/audio_out.h"
#include "quelvara_app/game1/game1_rules.h"
#include "quelvara_app/host_rules.h"
#include "quelvara_app/shell_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace host_rules_test {

namespace {

using namespace quelvara_app::host;
using quelvara_engine::sys::Key;

// A window position has the picture's left edge taken off and is divided by the scale, then cut to
// a whole pixel and held inside the picture. In the second row x gives (1379 - 100) / 2 = 639.5,
// so 639, the last column.
TEST(HostViewport, ToScreen)
{
    struct Case {
        // In order: the left offset, the top, the scale and the picture's width. The width sets
        // the limit for x, so 5000 stops at 799 for 800. A width of 0 falls back to 640, and a
        // scale of 0 gives 0, 0 instead of a division. A NaN coordinate becomes 0 without
        // disturbing the other one.
        Viewport view;
        double x, y;
        std::int32_t px, py;
    } const cases[] = {
        { { 100, 0, 2, 640 }, 99, 0, 0, 0 },
        { { 100, 0, 2, 640 }, 1379, 959, 639, 479 },
        { { 100, 0, 2, 640 }, 100000, -5, 639, 0 },
        { { 0, 0, 1, 800 }, 5000, 10, 799, 10 },
        { { 0, 0, 1, 0 }, 5000, 10, 639, 10 },
        { { 0, 0, 0, 640 }, 300, 300, 0, 0 },
        { { 0, 0, 1.5, 640 }, 151.4, 75, 100, 50 },
        { { 0, 0, 1, 640 }, std::numeric_limits<double>::quiet_NaN(), 5, 0, 5 },
    };
    for (auto const& c : cases) {
        auto [px, py] = c.view.to_screen(c.x, c.y);
        EXPECT_EQ(px, c.px) << c.x << "," << c.y;
        EXPECT_EQ(py, c.py) << c.x << "," << c.y;
    }
}

TEST(HostWindowFit, LargestWholeScaleThatFitsTheUsableArea)
{
    struct Case {
        // Picture size, usable area, then the expected window size. With a known area a side never
        // reaches 0 here: 640 x 480 in 1 x 1 would be 0.75 high but is held at 1. Only a picture
        // of 0 x 0 gives 0 x 0.
        std::size_t pw, ph, uw, uh, w, h;
    };
    Case const cases[] = {
        { 640, 480, 1280, 800, 640, 480 },     // 2x would be 960 high
        { 640, 480, 1280, 1024, 1280, 960 },   // 2x fits exactly in width
        { 640, 480, 1920, 1050, 1280, 960 },
        { 640, 480, 2560, 1440, 1920, 1440 },  // 3x
        { 1024, 768, 1280, 800, 1024, 768 },
        { 1024, 768, 1280, 740, 986, 740 },    // not even 1x: the shape kept
        { 1024, 768, 1024, 740, 986, 740 },
        { 800, 600, 700, 1000, 700, 525 },     // the width decides
        { 1024, 576, 1024, 768, 1024, 576 },
        { 1365, 768, 1920, 1040, 1365, 768 },  // the 3D edition's picture
        { 1365, 768, 2800, 1560, 2730, 1536 },
        { 1365, 768, 1280, 800, 1280, 720 },
        { 1365, 768, 1024, 700, 1024, 576 },   // a panel under a 1024 x 768 screen
        { 640, 480, 0, 0, 640, 480 },          // unknown area: the picture's size
        { 0, 0, 1280, 800, 0, 0 },
        { 640, 480, 1, 1, 1, 1 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(window_fit(c.pw, c.ph, c.uw, c.uh), std::pair(c.w, c.h)) << c.pw << "x" << c.ph << " in " << c.uw << "x" << c.uh;
}

// The calls depend on their order, because `changed` compares with what it last kept and also
// keeps what it is given. That is why each true answer is followed by false when the same call is
// repeated.
TEST(HostShownFrame, OnlyAChangedPictureOrPlacingIsNew)
{
    ShownFrame shown;
    std::vector<std::uint16_t> frame(16, 7);
    std::uint64_t const placing[] = { 640, 480 };
    std::uint64_t const other[] = { 320, 240 };
    EXPECT_TRUE(shown.changed(std::span<const std::uint16_t>(frame), placing)) << "nothing shown yet";
    EXPECT_FALSE(shown.changed(std::span<const std::uint16_t>(frame), placing));
    // Changing the very last pixel shows that the comparison reaches the end of the frame.
    frame[15] = 8;
    EXPECT_TRUE(shown.changed(std::span<const std::uint16_t>(frame), placing)) << "one pixel changed";
    EXPECT_FALSE(shown.changed(std::span<const std::uint16_t>(frame), placing));
    EXPECT_TRUE(shown.changed(std::span<const std::uint16_t>(frame), other)) << "placed otherwise";
    // Picture and placing are the same as in the call before, so the true answer that follows can
    // come only from `forget`.
    shown.forget();
    EXPECT_TRUE(shown.changed(std::span<const std::uint16_t>(frame), other)) << "forgotten";
    // Each value holds two 16-bit sevens in either byte order, so these 16 bytes equal the first
    // eight pixels of `frame`. The placing is unchanged too, so a comparison of only the shared
    // bytes would wrongly call the picture old.
    std::vector<std::uint32_t> wide(4, 0x00070007);
    EXPECT_TRUE(shown.changed(std::span<const std::uint32_t>(wide), other)) << "the first half of the same bytes";
}

// The scale is the smaller of width / 640 and height / 480, fractions allowed, and the spare space
// is split evenly. For 1920 x 1080 that is min(3, 2.25) = 2.25, a picture 1440 wide and (1920 -
// 1440) / 2 = 240 on the left.
TEST(HostViewport, Placement)
{
    struct Case {
        std::size_t w, h;
        double scale;
        // The drawn size may be 0: a 1 x 1 window gives a height of 0.75, cut to 0, where
        // `window_fit` would keep 1. Code that draws from a placement has to cope with an empty
        // picture.
        std::size_t dw, dh, left, top;
    } const cases[] = {
        { 1280, 960, 2.0, 1280, 960, 0, 0 },
        { 1920, 1080, 2.25, 1440, 1080, 240, 0 },
        { 960, 720, 1.5, 960, 720, 0, 0 },
        { 1, 1, 1.0 / 640, 1, 0, 0, 0 },
        { 7680, 4320, 9.0, 5760, 4320, 960, 0 },
        { 640, 2000, 1.0, 640, 480, 0, 760 },
    };
    for (auto const& c : cases) {
        auto p = place(c.w, c.h, 640);
        EXPECT_DOUBLE_EQ(p.viewport.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.out_width, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(p.out_height, c.dh) << c.w << "x" << c.h;
        EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
        // The viewport turns mouse positions into picture pixels, so its offset must equal the
        // column where drawing starts, or clicks would land beside what is shown.
        EXPECT_EQ(p.viewport.left, double(c.left));
    }
}

// The width that counts is the smaller of the window's width and 4/3 of its height. The expected
// tiles equal that width over 40: 680 / 40 = 17 and 1280 / 40 = 32. At 640, which would give 16,
// there is no HD tile.
TEST(HostViewport, HdTileAndSideColumns)
{
    EXPECT_EQ(hd_tile(640, 480), std::nullopt);
    EXPECT_EQ(hd_tile(1000, 480), std::nullopt); // 4h/3 = 640 decides
    EXPECT_EQ(hd_tile(680, 600), 17u);
    EXPECT_EQ(hd_tile(1280, 960), 32u);
    // Here 4 * 4320 / 3 = 5760, and 5760 / 40 would be 144, so this row pins the upper limit of
    // 64.
    EXPECT_EQ(hd_tile(7680, 4320), 64u);
    // With a height of 1440 a tile is 36 pixels, and 240 / 36 = 6.67 is expected as 7, so the
    // partly visible column counts. The next two rows pin the limit of 16 and a height of 0, which
    // must not be divided by.
    EXPECT_EQ(side_columns(240, 1440), 7u);
    EXPECT_EQ(side_columns(100000, 1440), 16u);
    EXPECT_EQ(side_columns(240, 0), 0u);
}

TEST(HostViewport, PlaceholderFrame)
{
    auto frame = placeholder_frame();
    // Fatal on purpose: the reads of the first and last pixel below need a frame that is not
    // empty.
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(frame[0], 0);
    auto last = frame.back();
    // The pixel is split as 5 bits of red, 6 of green and 5 of blue, so red may reach 31 and green
    // 63.
    EXPECT_EQ(last >> 11, 30);
    EXPECT_EQ((last >> 5) & 63, 62);
    EXPECT_EQ(last & 31, 0);
}

// Marked corner pixels show where the source's first and last pixels end up, and a fill colour
// that the picture never uses shows which output pixels were left unwritten.
TEST(HostViewport, ScaleIntoDoublesPixelsAndCentres)
{
    std::vector<std::uint16_t> picture(640 * 480, 0);
    picture[0] = 0xF800;               // red at the top left
    picture[640 * 479 + 639] = 0x001F; // blue at the bottom right
    auto p = place(1400, 960, 640);    // scale 2, 60 pixels left and right
    std::vector<std::uint32_t> buffer(1400 * 960, 0x123456);
    ColumnMap map;
    // The 1400 is the length of a buffer row, not of the picture, so one row down is 1400 further
    // on. The map is filled by this call and ends with one entry for each of the 1280 drawn
    // columns.
    scale_into(picture, 640, p, buffer, 1400, map);
    EXPECT_EQ(buffer[0], 0x123456u); // the border is left alone
    EXPECT_EQ(buffer[60], 0xFF0000u);
    EXPECT_EQ(buffer[61], 0xFF0000u);
    EXPECT_EQ(buffer[1400 + 61], 0xFF0000u);
    // Column 62 belongs to the second source pixel, which is black. Reading 0 and not the fill
    // colour proves that black is written too.
    EXPECT_EQ(buffer[62], 0u);
    EXPECT_EQ(buffer[959 * 1400 + 60 + 1279], 0x0000FFu);
    EXPECT_EQ(buffer[959 * 1400 + 60 + 1280], 0x123456u);
    EXPECT_EQ(map.columns.size(), 1280u);
}

// `take` answers whether a step is due and, if so, moves the next due time. The first step is due
// at once, and a time exactly on the deadline already counts.
TEST(HostPacing, StepsOncePerPeriodAndSkipsMissedFrames)
{
    Clock::time_point t0 {};
    FramePacer pacer(t0);
    EXPECT_TRUE(pacer.take(t0));
    EXPECT_EQ(pacer.next(), t0 + kFramePeriod);
    EXPECT_FALSE(pacer.take(t0 + kFramePeriod / 2));
    EXPECT_TRUE(pacer.take(t0 + kFramePeriod));
    EXPECT_EQ(pacer.next(), t0 + 2 * kFramePeriod);
    // Ten frames late: one step, and the next one a period from now.
    EXPECT_TRUE(pacer.take(t0 + 12 * kFramePeriod));
    // The step was due at 2 periods and came at 12. Counting on from the old deadline would give 3
    // and a burst of catch-up steps; counting from now gives 13.
    EXPECT_EQ(pacer.next(), t0 + 13 * kFramePeriod);
    EXPECT_FALSE(pacer.take(t0 + 12 * kFramePeriod + std::chrono::milliseconds(1)));
}

// Without the first flag, or with the second one set, the loop sleeps until an event. Otherwise it
// sleeps until the due time, given third, or redraws when the current time, given fourth, has
// reached it.
TEST(HostPacing, WaitDecision)
{
    Clock::time_point t0 {};
    auto idle = about_to_wait(false, false, t0, t0);
    EXPECT_EQ(idle.kind, Wait::Kind::ForEvent);
    // The frame is a whole period overdue here, yet an open overlay still prevents the redraw.
    auto overlay = about_to_wait(true, true, t0, t0 + kFramePeriod);
    EXPECT_EQ(overlay.kind, Wait::Kind::ForEvent);
    EXPECT_FALSE(overlay.redraw);
    auto early = about_to_wait(true, false, t0 + kFramePeriod, t0);
    EXPECT_EQ(early.kind, Wait::Kind::Until);
    EXPECT_EQ(early.until, t0 + kFramePeriod);
    EXPECT_FALSE(early.redraw);
    EXPECT_TRUE(about_to_wait(true, false, t0, t0).redraw);
    // A start later than the current time gives 0, where an unsigned difference would wrap to a
    // huge number. Part milliseconds are cut off: 2500 microseconds are 2.
    EXPECT_EQ(engine_ms(t0 + std::chrono::seconds(2), t0), 0u);
    EXPECT_EQ(engine_ms(t0, t0 + std::chrono::microseconds(2500)), 2u);
}

// The rows fix an order of precedence. F11 and Alt+Enter win even over the overlay, then the
// overlay takes presses and repeats and drops releases. After that come the f, o and F10
// shortcuts, and what is left goes to the game.
TEST(HostKeys, Rules)
{
    auto ch = [](char c) { return std::optional(Key::character(static_cast<char32_t>(c))); };
    auto named = [](Key::Tag t) { return std::optional(Key::of(t)); };
    auto fn = [](int n) { return std::optional(Key::function(static_cast<std::uint8_t>(n))); };
    // Stands for a key without a mapping, as `map_key` reports for Tab. It is dropped with or
    // without the overlay.
    std::optional<Key> const none;
    struct Case {
        char const* what;
        KeyEvent event;
        // An empty context must count as menus not reading keys, since f and o act as shortcuts
        // with it. Reading 200 ms ago still gives f to the menus and 300 ms ago no longer does, so
        // the limit lies between those two.
        KeyContext context;
        KeyAction action;
    } const cases[] = {
        { "F11 down", { fn(11), true, false }, {}, KeyAction::ToggleFullscreen },
        { "F11 repeat", { fn(11), true, true }, {}, KeyAction::Drop },
        { "F11 up", { fn(11), false, false }, {}, KeyAction::Drop },
        { "F11 over the overlay", { fn(11), true, false }, { .overlay_open = true }, KeyAction::ToggleFullscreen },
        { "Alt+Enter", { named(Key::Tag::Enter), true, false }, { .alt_held = true }, KeyAction::ToggleFullscreen },
        { "Enter", { named(Key::Tag::Enter), true, false }, {}, KeyAction::KeyDown },
        { "f", { ch('f'), true, false }, {}, KeyAction::ToggleFullscreen },
        { "F", { ch('F'), true, false }, {}, KeyAction::ToggleFullscreen },
        { "f while the menus read keys", { ch('f'), true, false }, { .engine_time = 1000, .menus_read_at = 800 }, KeyAction::KeyDown },
        { "f after the menus read keys", { ch('f'), true, false }, { .engine_time = 1000, .menus_read_at = 700 }, KeyAction::ToggleFullscreen },
        { "Alt+f", { ch('f'), true, false }, { .alt_held = true }, KeyAction::KeyDown },
        { "f over the overlay", { ch('f'), true, false }, { .overlay_open = true }, KeyAction::ToOverlay },
        { "arrow repeat over the overlay", { named(Key::Tag::Down), true, true }, { .overlay_open = true }, KeyAction::ToOverlay },
        { "key-up over the overlay", { named(Key::Tag::Down), false, false }, { .overlay_open = true }, KeyAction::Drop },
        { "F10 over the overlay", { fn(10), true, false }, { .overlay_open = true }, KeyAction::ToOverlay },
        { "unmapped over the overlay", { none, true, false }, { .overlay_open = true }, KeyAction::Drop },
        { "o", { ch('o'), true, false }, {}, KeyAction::OpenMenu },
        { "O up", { ch('O'), false, false }, {}, KeyAction::Drop },
        { "o while the menus read keys", { ch('o'), true, false }, { .engine_time = 300, .menus_read_at = 100 }, KeyAction::KeyDown },
        { "Alt+o", { ch('o'), false, false }, { .alt_held = true }, KeyAction::KeyUp },
        { "F10", { fn(10), true, false }, {}, KeyAction::OpenMenu },
        { "F10 up", { fn(10), false, false }, {}, KeyAction::Drop },
        { "Backspace repeat elsewhere", { named(Key::Tag::Backspace), true, true }, {}, KeyAction::Drop },
        { "Backspace repeat on the player screen", { named(Key::Tag::Backspace), true, true },
            { .engine_time = 5000, .player_screen_read_at = 4900 }, KeyAction::KeyDown },
        { "arrow repeat on the player screen", { named(Key::Tag::Left), true, true },
            { .engine_time = 5000, .player_screen_read_at = 4900 }, KeyAction::Drop },
        { "a", { ch('a'), true, false }, {}, KeyAction::KeyDown },
        { "a up", { ch('a'), false, false }, {}, KeyAction::KeyUp },
        { "F3", { fn(3), true, false }, {}, KeyAction::KeyDown },
        { "unmapped", { none, true, false }, {}, KeyAction::Drop },
        // A menu time ahead of the engine's counts as just now.
        { "o with a later menu time", { ch('o'), true, false }, { .engine_time = 10, .menus_read_at = 900 }, KeyAction::KeyDown },
    };
    for (auto const& c : cases)
        EXPECT_EQ(key_action(c.event, c.context), c.action) << c.what;
}

// Fractions are carried over so that slow movement is not lost: three times 0.4 makes 1.2, which
// reports 1 and keeps 0.2. Until an axis has a whole pixel, nothing is returned.
TEST(HostMotion, RelativeRemainder)
{
    RelativeMotion motion;
    EXPECT_EQ(motion.add(0.4, 0), std::nullopt);
    EXPECT_EQ(motion.add(0.4, 0), std::nullopt);
    auto third = motion.add(0.4, 0);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, std::pair(1, 0));
    EXPECT_NEAR(motion.remainder().first, 0.2, 1e-9);
    // The kept 0.2 is added first: -2.5 + 0.2 = -2.3 reports -2 and leaves -0.3. Cutting toward
    // zero keeps the remainder's sign the same as the movement's.
    auto back = motion.add(-2.5, -1.25);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::pair(-2, -1)); // toward zero
    EXPECT_NEAR(motion.remainder().first, -0.3, 1e-9);
    EXPECT_NEAR(motion.remainder().second, -0.25, 1e-9);
}

// Samples are multiplied by 32767, cut toward zero and then limited: 0.5 gives 16383.5, so 16383.
// Full scale down is therefore -32767, and -32768 appears only when the input goes past it, as
// -2.0 does. NaN becomes silence.
TEST(AudioOut, SixteenBitConversion)
{
    using quelvara_app::audio_out::to_i16;
    struct Case {
        float in;
        std::int16_t out;
    } const cases[] = {
        { 0.5f, 16383 }, { -0.5f, -16383 }, { 1.5f, 32767 }, { 1.0f, 32767 }, { -1.0f, -32767 }, { 2.0f, 32767 },
        { -2.0f, -32768 }, { 0.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(to_i16(c.in), c.out) << c.in;
}

// The float buffer belongs to the caller and is reused between calls. Sizes that grow and then
// shrink show that its length follows each request.
TEST(AudioOut, ConversionBufferFollowsTheDevice)
{
    std::vector<std::size_t> asked;
    quelvara_app::audio_out::Fill fill = [&](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) {
        EXPECT_EQ(rate, 22050u);
        EXPECT_EQ(channels, 2);
        asked.push_back(samples);
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = 0.5f;
    };
    std::vector<float> scratch;
    for (std::size_t n : { 512u, 1024u, 256u }) {
        // The 7 is a value the conversion would not give for 0.5, so a sample left unwritten is
        // noticed.
        std::vector<std::int16_t> device(n, 7);
        quelvara_app::audio_out::render_i16(fill, scratch, device, 22050, 2);
        EXPECT_EQ(scratch.size(), n);
        for (auto s : device)
            ASSERT_EQ(s, 16383);
    }
    // One entry per call proves that the fill function runs once for the whole buffer, and that it
    // is asked for samples over both channels, not for frames.
    EXPECT_EQ(asked, (std::vector<std::size_t> { 512, 1024, 256 }));
    // Shrinking to 256 must not give the memory back, so later requests of up to 1024 samples need
    // no new allocation.
    EXPECT_GE(scratch.capacity(), 1024u);
}

} // namespace

namespace {

// Shift and Caps Lock cancel each other for letters, and Shift leaves digits alone, so Shift+1
// stays 1. Delete and Tab have small codes like characters do, so they have to be ruled out
// explicitly.
TEST(HostKeys, SdlKeyMapping)
{
    using quelvara_app::window::map_key;
    using quelvara_engine::sys::Key;
    struct Case {
        std::int32_t code;
        std::uint16_t mod;
        std::optional<Key> key;
    } const cases[] = {
        { SDLK_ESCAPE, 0, Key::of(Key::Tag::Escape) },
        { SDLK_RETURN, 0, Key::of(Key::Tag::Enter) },
        { SDLK_KP_ENTER, 0, Key::of(Key::Tag::Enter) },
        { SDLK_SPACE, 0, Key::of(Key::Tag::Space) },
        { SDLK_BACKSPACE, 0, Key::of(Key::Tag::Backspace) },
        { SDLK_UP, 0, Key::of(Key::Tag::Up) },
        { SDLK_F1, 0, Key::function(1) },
        { SDLK_F12, 0, Key::function(12) },
        { SDLK_F13, 0, std::nullopt },
        { SDLK_a, 0, Key::character('a') },
        { SDLK_a, KMOD_LSHIFT, Key::character('A') },
        { SDLK_a, KMOD_CAPS, Key::character('A') },
        { SDLK_a, KMOD_CAPS | KMOD_RSHIFT, Key::character('a') },
        { SDLK_1, KMOD_LSHIFT, Key::character('1') },
        { 0xE9, 0, Key::character(U'\u00e9') },
        { SDLK_DELETE, 0, std::nullopt },
        { SDLK_TAB, 0, std::nullopt },
        { SDLK_HOME, 0, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(map_key(c.code, c.mod), c.key) << c.code << " " << c.mod;
}

// True needs three things together: a key event, a modifier key as its cause, and Shift still in
// the modifier state. Letting Control go with Shift held counts, while letting Shift itself go
// does not, because the state is then empty.
TEST(HostKeys, ShiftModifierChanges)
{
    using quelvara_app::window::shift_modifier_change;
    struct Case {
        std::uint32_t type;
        std::int32_t code;
        std::uint16_t mod;
        bool shift_change;
    } const cases[] = {
        { SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT, true },
        { SDL_KEYDOWN, SDLK_RSHIFT, KMOD_RSHIFT, true },
        { SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL | KMOD_RSHIFT, true }, // Shift held while Control goes down
        { SDL_KEYUP, SDLK_LCTRL, KMOD_LSHIFT, true },
        { SDL_KEYUP, SDLK_LSHIFT, 0, false }, // Shift let go
        { SDL_KEYDOWN, SDLK_LALT, KMOD_LALT, false },
        { SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, false }, // a character typed with Shift
        { SDL_MOUSEBUTTONDOWN, SDLK_LSHIFT, KMOD_LSHIFT, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shift_modifier_change(c.type, c.code, c.mod), c.shift_change) << c.code << " " << c.mod;
}

// Told rows over another placing: the change is new, and the rows told
// are kept, so that the next call over the same placing compares with them.
TEST(HostShownFrame, ToldRowsOverAnotherPlacingAreNewAndKept)
{
    ShownFrame shown;
    std::vector<std::uint16_t> frame(4 * 3, 7);
    std::uint64_t const placing[] = { 640, 480, 1 };
    std::uint64_t const next[] = { 640, 480, 2 };
    // One flag for each of the three rows of four pixels, nonzero where the caller says the row
    // may have changed.
    std::vector<std::uint8_t> const middle { 0, 1, 0 };
    std::vector<std::uint8_t> const none { 0, 0, 0 };
    EXPECT_TRUE(shown.changed(std::span<const std::uint16_t>(frame), placing));
    // A told row is still compared, so naming it without a changed pixel is not a change.
    EXPECT_FALSE(shown.changed_rows(std::span<const std::uint16_t>(frame), placing, 4, middle));
    EXPECT_TRUE(shown.changed_rows(std::span<const std::uint16_t>(frame), next, 4, none)) << "another placing";
    EXPECT_FALSE(shown.changed_rows(std::span<const std::uint16_t>(frame), next, 4, middle));
    // Pixel 5 is in row 5 / 4 = 1, the one row that `middle` tells.
    frame[5] = 9;
    // The placing differs from the last call's, so this is new in any case. What matters is that
    // the told row is stored as well, which the next two calls check.
    EXPECT_TRUE(shown.changed_rows(std::span<const std::uint16_t>(frame), placing, 4, middle));
    EXPECT_FALSE(shown.changed_rows(std::span<const std::uint16_t>(frame), placing, 4, middle)) << "the told row was kept";
    EXPECT_FALSE(shown.changed(std::span<const std::uint16_t>(frame), placing)) << "the whole source is the one kept";
}

} // namespace

} // namespace host_rules_test

// Dialogue playback on the generated dialog world (tools/g3world's
// g3dlgplay): lines ending with their voices, clicks skipping lines, the
// view turning by π around the player's lines, a voice-over, heads and body
// films, damaged heads, films and voices, and the starts that fail.
#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dialog_playback_test {

namespace {

using namespace quelvara3_engine;
using core::Game;
using core::Mode;
using core::test_world::World;

constexpr double kFrame = 1.0 / 60.0;

std::size_t count(Game const& g, std::string_view line)
{
    return g.trace() ? static_cast<std::size_t>(std::ranges::count(*g.trace(), std::string(line))) : 0u;
}

bool logged(Game const& g, std::string_view text)
{
    return std::ranges::any_of(g.events(), [&](core::Logged const& l) { return l.text == text; });
}

std::int32_t line_of(Game const& g) { return g.dialog_play().running ? g.dialog_play().running->line : -1; }

// The game at rest, its trace on, a dialogue started at `now`; `t` keeps the clock.
struct Played {
    World w { "--variant dialog" };
    Game g = w.game();
    Mode before = Mode::Idle;
    double t = 0.0;

    explicit Played(std::int32_t dialogue, bool voice_over = false)
    {
        g.step(t);
        before = g.mode();
        g.start_trace();
        g.start_dialog(dialogue, voice_over);
    }
    // Steps at 60 frames a second until `until`.
    void run_to(double until)
    {
        while (t + kFrame <= until) {
            t += kFrame;
            g.step(t);
        }
    }
};

TEST(Q3DialogFlow, LinesEndWithTheirVoicesAndThePlayerTurnsTheView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Played p(3);
    auto& g = p.g;
    EXPECT_EQ(g.mode(), Mode::Dialog);
    EXPECT_EQ(line_of(g), 1);
    EXPECT_EQ(count(g, "LoadSfx(loc\\voix\\eng\\hoggar\\sage01.apc)"), 1u);
    EXPECT_EQ(count(g, "VideoOpen(hnmdial\\HNM640\\hoggar\\sages1c1.hnm)"), 1u);
    // The sage's focal angle 50 (column 1 of kind 1) and its head camera.
    EXPECT_GE(count(g, "SetFov(42480000)"), 1u);
    EXPECT_GE(count(g, "Orient"), 1u);
    ASSERT_TRUE(g.dialog_play().running);
    EXPECT_EQ(g.dialog_play().running->width, 640u);
    EXPECT_EQ(g.dialog_play().running->height, 480u);
    ASSERT_TRUE(g.dialog_play().running->lip_sync);
    EXPECT_TRUE(g.dialog_play().running->lip_sync->valid());
    float const saved = g.dialog_play().running->saved_fov;

    // The voice of line 1 lasts 1 s.
    p.run_to(0.95);
    EXPECT_EQ(line_of(g), 1);
    EXPECT_EQ(g.dialog_play().running->speaker, "sage");
    EXPECT_EQ(count(g, "Turn"), 0u);
    p.run_to(1.1);
    EXPECT_EQ(line_of(g), 2);
    // The player's line turns the view by π, and it shows its body film.
    EXPECT_EQ(count(g, "Turn"), 1u);
    EXPECT_EQ(g.dialog_play().running->speaker, "vol");
    ASSERT_TRUE(g.dialog_play().running->body);
    EXPECT_TRUE(g.dialog_play().running->lip_sync);
    p.run_to(1.7);
    EXPECT_EQ(line_of(g), 3);
    // Back to the sage: the view turns back.
    EXPECT_EQ(count(g, "Turn"), 2u);
    p.run_to(3.0);
    EXPECT_FALSE(g.dialog_play().running);
    EXPECT_EQ(g.mode(), p.before);
    EXPECT_EQ(g.dialog_play().fov, saved);
    EXPECT_EQ(count(g, "CloseInterrupt"), 1u);
    // The last speaker was not the player: no turn at the close.
    EXPECT_EQ(count(g, "Turn"), 2u);
}

TEST(Q3DialogFlow, AClickSkipsALineAndALineWithoutVoiceWaitsForOne)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Played p(5);
    auto& g = p.g;
    p.run_to(0.2);
    EXPECT_EQ(line_of(g), 1);
    g.left_click(p.t);
    p.run_to(0.3);
    EXPECT_EQ(line_of(g), 2);
    EXPECT_FALSE(g.click_flag());
    // Line 2 has no voice file: it stays until a click.
    p.run_to(5.0);
    EXPECT_EQ(line_of(g), 2);
    EXPECT_FALSE(g.dialog_play().running->voice_playing);
    g.left_click(p.t);
    p.run_to(5.1);
    EXPECT_EQ(line_of(g), 3);
    p.run_to(6.0);
    EXPECT_FALSE(g.dialog_play().running);
    EXPECT_EQ(g.mode(), p.before);
}

TEST(Q3DialogFlow, AVoiceOverKeepsTheCameraAndShowsNoHead)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant dialog");
    auto g = w.game();
    g.step(0.0);
    auto const orientation = g.camera().orientation;
    g.start_trace();
    g.start_dialog(4, true);
    ASSERT_TRUE(g.dialog_play().running);
    EXPECT_EQ(g.dialog_play().running->width, g.view_width());
    EXPECT_EQ(g.dialog_play().running->height, g.view_height());
    EXPECT_FALSE(g.dialog_play().running->body);
    EXPECT_FALSE(g.dialog_play().running->lip_sync);
    for (int i = 1; i <= 90; ++i)
        g.step(i * kFrame);
    EXPECT_FALSE(g.dialog_play().running);
    for (auto const* line : { "Orient", "Horizontalize", "Turn", "VideoOpen(hnmdial\\HNM640\\hoggar\\sages1c1.hnm)" })
        EXPECT_EQ(count(g, line), 0u) << line;
    EXPECT_TRUE(g.dialog_play().heads.heads.empty());
    EXPECT_EQ(g.camera().orientation.x, orientation.x);
    EXPECT_EQ(g.camera().orientation.y, orientation.y);
    EXPECT_EQ(g.camera().orientation.w, orientation.w);
}

// The frame is the dialogue picture scaled to the view, with the head drawn
// over its middle (the subtitle lies at the bottom): the pixels that differ.
template<class Pixel>
std::pair<std::size_t, std::size_t> head_pixels(Game const& g, std::vector<Pixel> const& background, std::vector<Pixel> const& frame)
{
    auto const& run = *g.dialog_play().running;
    std::uint64_t const w = g.view_width();
    std::uint64_t const h = g.view_height();
    std::vector<Pixel> scaled(frame.size());
    dialog::scale_nearest<Pixel>(background, run.width, run.height, scaled, w, h);
    std::size_t head = 0, elsewhere = 0;
    for (std::uint64_t y = 0; y < h / 2; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            (x > w / 4 && x < 3 * w / 4 && y > h / 4 ? head : elsewhere) += scaled[y * w + x] != frame[y * w + x];
    return { head, elsewhere };
}

TEST(Q3DialogFlow, TheSpeakersHeadIsBuiltOnceAndDrawnInBothDepths)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    for (bool const deep : { true, false }) {
        World w("--variant dialog");
        if (!deep)
            quelvara_testing::write_file(w.datas("Quelvara3.cfg"), "PixelFormat\t\t= 16bits\r\nTime\t\t0 0 0 0 0\r\n");
        auto g = w.game(deep ? core::kAllFixes : 0);
        ASSERT_EQ(g.surface().is32(), deep);
        g.step(0.0);
        g.start_trace();
        g.start_dialog(3, false);
        for (int i = 1; i <= 30; ++i)
            g.step(i * kFrame);
        auto const& heads = g.dialog_play().heads.heads;
        auto const found = heads.find(std::pair { std::string("sage"), 1 });
        ASSERT_NE(found, heads.end());
        ASSERT_TRUE(found->second);
        EXPECT_EQ(found->second->cameras.size(), 1u);
        // The 32-bit textures are installed for 32-bit frames only.
        EXPECT_EQ(found->second->x888.has_value(), deep);
        EXPECT_GE(count(g, "Render"), 5u);
        EXPECT_GE(count(g, "HeadStep(7)"), 1u);
        auto const& run = *g.dialog_play().running;
        auto const [head, elsewhere] = deep ? head_pixels(g, *run.surface.p32(), *g.surface().p32())
                                            : head_pixels(g, *run.surface.p16(), *g.surface().p16());
        EXPECT_GT(head, 1000u) << deep;
        EXPECT_EQ(elsewhere, 0u) << deep;
    }
}

TEST(Q3DialogFlow, DamagedHeadsFilmsAndTinyVoicesEndCleanly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Played p(6);
    auto& g = p.g;
    ASSERT_TRUE(g.dialog_play().running);
    // The voice of 300 samples still gets its lip sync.
    EXPECT_TRUE(g.dialog_play().running->lip_sync);
    p.run_to(2.0);
    EXPECT_FALSE(g.dialog_play().running);
    EXPECT_EQ(g.mode(), p.before);
    auto const& heads = g.dialog_play().heads.heads;
    auto const found = heads.find(std::pair { std::string("brise"), 1 });
    ASSERT_NE(found, heads.end());
    EXPECT_FALSE(found->second);
    EXPECT_EQ(count(g, "LoadSfx(loc\\voix\\eng\\hoggar\\brise02.apc)"), 1u);
}

TEST(Q3DialogFlow, StartsThatCannotRun)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Played p(5);
    auto& g = p.g;
    g.start_dialog(3, false);
    EXPECT_TRUE(logged(g, "QvlDial_Start(3) : dialogue deja initialise"));
    EXPECT_EQ(g.dialog_play().running->dialog, 5);
    g.close_dialog();
    EXPECT_EQ(g.mode(), p.before);

    // A dialogue the tables lack starts, then closes at the next step frame.
    g.start_dialog(99, false);
    EXPECT_TRUE(logged(g, "CDialogue::Open() : le dialogue 99 n'existe pas"));
    EXPECT_EQ(g.mode(), Mode::Dialog);
    p.run_to(p.t + 0.1);
    EXPECT_EQ(g.mode(), p.before);
    EXPECT_FALSE(g.dialog_play().running);
    // The script's own answers while a dialogue runs.
    g.start_dialog(5, false);
    EXPECT_FALSE(g.dialog_running());
    EXPECT_FALSE(g.dial_start_q3(3, false));
    EXPECT_EQ(g.dialog_play().running->dialog, 5);
}

TEST(Q3DialogFlow, TheScriptsDialogueCommandStartsItAndTheCloseHandsBack)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant dialog");
    auto g = w.game();
    g.step(0.0);
    g.run_command("(DIAL=3)");
    EXPECT_EQ(g.mode(), Mode::Dialog);
    ASSERT_TRUE(g.dialog_play().running);
    EXPECT_EQ(g.dialog_play().running->dialog, 3);
    for (int i = 1; i <= 240; ++i)
        g.step(i * kFrame);
    EXPECT_FALSE(g.dialog_play().running);
    EXPECT_NE(g.mode(), Mode::Dialog);
}

TEST(Q3DialogFlow, StagedCamerasTurnTheViewAtOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant dialog");
    auto g = w.game();
    g.step(0.0);
    g.set_staged_cameras({ .dame_angle = 90.7f, .dame_focal = 60.0f, .mons_angle = 10.0f, .mons_focal = 20.0f });
    auto expected = g.camera();
    expected.horizontalize();
    expected.set_yaw(quelvara2_engine::script::q3::deg_to_rad_q3(expected.fpu, 90));
    g.start_trace();
    // The script's dialogue command has the script lent out: the game turns
    // the view itself, at once.
    g.run_command("(DIAL=7)");
    ASSERT_TRUE(g.dialog_play().running);
    EXPECT_EQ(count(g, "SetFov(42700000)"), 1u);
    EXPECT_EQ(count(g, "Horizontalize"), 1u);
    EXPECT_EQ(count(g, "RunOneCommand((AngleWarpXNow=90), now=1)"), 1u);
    EXPECT_EQ(g.dialog_play().fov, dialog::dialog_fov(g.camera().fpu, 60.0f));
    // A pure turn about the vertical axis (the camera's own precision mode
    // may round the last bit differently).
    EXPECT_NEAR(g.camera().orientation.x, expected.orientation.x, 1e-6);
    EXPECT_NEAR(g.camera().orientation.y, expected.orientation.y, 1e-6);
    EXPECT_NEAR(g.camera().orientation.z, expected.orientation.z, 1e-6);
    EXPECT_NEAR(g.camera().orientation.w, expected.orientation.w, 1e-6);
    g.close_dialog();

    // Started while the game holds its script: the script runs the command
    // as its own (AngleWarpXNow=90) line.
    auto const before = g.camera().orientation;
    g.start_dialog(7, false);
    EXPECT_EQ(count(g, "RunOneCommand((AngleWarpXNow=90), now=1)"), 2u);
    EXPECT_FALSE(logged(g, "RunOneCommand((AngleWarpXNow=90)): no script"));
    auto const after = g.camera().orientation;
    EXPECT_FALSE(after.x == before.x && after.y == before.y && after.z == before.z && after.w == before.w);
}

} // namespace

} // namespace dialog_playback_test

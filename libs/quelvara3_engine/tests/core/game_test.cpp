// The game object on folders written by tools/g3world: construction with its
// fixes and configuration variants, why it cannot be built, the script it
// hosts, the host's answers, the frame step's clocks and the cube reader.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/exe.h"
#include "quelvara_base/file_notice.h"
#include "quelvara3_data/files.h"

#include "quelvara_test_support/g3_world.h"
#include "game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace core_game_test {

namespace {

using namespace quelvara3_engine::core;
namespace fs = std::filesystem;
using quelvara_base::log::Level;

using test_world::World;

// The match is exact in level and text, and the line must occur exactly once. A false answer
// therefore means either absent or repeated, so a test that needs to tell those apart should use
// count_logged.
bool logged(Game const& g, Level level, std::string_view text)
{
    return std::ranges::count(g.events(), Logged { level, std::string(text) }) == 1;
}

// Counts whole-text matches at any level, which suits the tests on how often a line is repeated.
std::size_t count_logged(Game const& g, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count_if(g.events(), [&](Logged const& l) { return l.text == text; }));
}

TEST(Game, ViewSizeAndDepthByConfigurationAndFixes)
{
    // The tool check stands before the first World, because the folder is written by a Python
    // generator.
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* options;
        std::uint32_t fixes;
        std::uint64_t w, h;
        bool is32;
    };
    // The same folder is built under both fix sets where the depth depends on the fixes; an
    // explicit 32bits setting gives 32 bits even with the default ones.
    Case const cases[] = {
        { "--cfg absent", kAllFixes, 800, 600, true },     // no PixelFormat: 32 bits by the fix
        { "--cfg absent", kDefaultFixes, 800, 600, false }, // as sold: RGB565
        { "--cfg 640x480", kAllFixes, 640, 480, true },
        { "--cfg 640x480", kDefaultFixes, 640, 480, false },
        { "--cfg 32bits", kDefaultFixes, 800, 600, true },
        { "--variant hostile", kDefaultFixes, 800, 600, false }, // 4096 x 4096 refused
    };
    for (auto const& c : cases) {
        World w(c.options);
        auto g = w.game(c.fixes);
        EXPECT_EQ(g.view_width(), c.w) << c.options;
        EXPECT_EQ(g.view_height(), c.h) << c.options;
        EXPECT_EQ(g.surface().is32(), c.is32) << c.options;
        EXPECT_EQ(g.surface().size(), c.w * c.h) << c.options;
        // The camera centre follows the view width, so 800 gives 400 and 640 gives 320.
        EXPECT_EQ(g.camera().cx, float(c.w) / 2.0f) << c.options;
        EXPECT_EQ(g.mode(), Mode::Idle);
        EXPECT_FALSE(g.is_2004());
        EXPECT_EQ(g.face_edge(), 512u);
        // The fix bits must come back from the game unchanged.
        EXPECT_EQ(g.fixes().packed(), c.fixes);
    }
}

TEST(Game, BuiltFromTheWalk)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    EXPECT_EQ(g.edition_variant(), 2);
    EXPECT_TRUE(g.thumbnail_straight());
    EXPECT_TRUE(g.has_interface_bank());
    ASSERT_NE(g.script(), nullptr);
    // The message after << is evaluated only when the check fails, so the empty error is not
    // dereferenced on the normal path.
    EXPECT_FALSE(g.script()->error) << *g.script()->error;
    EXPECT_EQ(g.world(), 1);
    EXPECT_FALSE(g.quit());
    EXPECT_EQ(g.startup().language, "eng");
    // Every surface pixel starts at zero.
    auto const* p = g.surface().p32();
    // This must be an ASSERT: the next check dereferences p, and p32 can answer null.
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::ranges::all_of(*p, [](std::uint32_t v) { return v == 0; }));
}

TEST(Game, WhyItCannotBeBuilt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        // The change edits the files on disk after they are generated and before the game is
        // built; the World object itself stays const.
        std::function<void(World const&)> change;
        GameError::Kind kind;
        char const* message; // its start
    };
    Case const cases[] = {
        { "no definitions", [](World const& w) { fs::remove(w.datas("scenar/defnames.con")); }, GameError::Kind::NotFound,
            "scenar\\defnames.con: not found" },
        { "definitions without sections",
            [](World const& w) { quelvara_testing::write_file(w.datas("scenar/defnames.con"), std::string_view("nothing here\r\n")); },
            GameError::Kind::Script, "script: " },
        { "no first chapter", [](World const& w) { fs::remove(w.datas("scenar/chapi000.con")); }, GameError::Kind::Script,
            "script: " },
    };
    for (auto const& c : cases) {
        // Each case gets a new folder, so the damage done by one does not reach the next.
        World w("--variant walk");
        c.change(w);
        auto g = Game::with_fixes(w.files(), kAllFixes);
        // Leaves the test if a game was built after all, since the error read below exists only on
        // failure.
        ASSERT_FALSE(g) << c.what;
        EXPECT_EQ(g.error().kind, c.kind) << c.what;
        EXPECT_TRUE(g.error().message().starts_with(c.message)) << c.what << ": " << g.error().message();
    }
}

TEST(Game, StartsWithoutACursorBank)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // Covers both ways to lose the bank: the file removed, and the file reduced to the three bytes
    // "SPR". Both must give the same warning and still a working game.
    for (bool cut : { false, true }) {
        World w("--variant walk");
        if (cut)
            quelvara_testing::write_file(w.datas("spr/Interface.spr"), "SPR");
        else
            fs::remove(w.datas("spr/Interface.spr"));
        auto g = w.game();
        EXPECT_FALSE(g.has_interface_bank());
        EXPECT_TRUE(logged(g, Level::Warn, "spr\\Interface.spr missing or unreadable: no cursor")) << cut;
    }
}

// A cursor bank cut past its header is kept and told: its pointers draw as
// far as their rows go, rather than no pointer at all.
TEST(Game, KeepsACursorBankCutPastItsHeaderAndTellsIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto bytes = quelvara_testing::read_file(w.datas("spr/Interface.spr"));
    // Guards the resize below: size() is unsigned, so subtracting 2 from a bank of less than two
    // bytes would wrap to a huge size.
    ASSERT_GT(bytes.size(), 100u);
    // Its last byte is an end code after a whole row: two bytes cut reach
    // into that row.
    bytes.resize(bytes.size() - 2);
    quelvara_testing::write_file(w.datas("spr/Interface.spr"), bytes);
    // Notices are kept outside the game object, so one left from earlier work would be taken below
    // in place of the one this build gives.
    quelvara_base::clear_notices();
    auto g = w.game();
    EXPECT_TRUE(g.has_interface_bank());
    EXPECT_FALSE(logged(g, Level::Warn, "spr\\Interface.spr missing or unreadable: no cursor"));
    auto notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->file.ends_with("spr/Interface.spr")) << notice->file;
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
    EXPECT_TRUE(notice->detail.ends_with(": its rows lie past the end of the bank; the pointers are shown as far as it goes"))
        << notice->detail;
    // The first take removed the notice, so an empty answer here shows that the build gave just
    // one.
    EXPECT_FALSE(quelvara_base::take_notice());
    quelvara_base::clear_notices();
}

TEST(Game, ConfigurationFileNameAndZeroSides)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    // The build row names Quelvara3.cfg; a zero side gives one pixel.
    quelvara_testing::write_file(w.datas("Quelvara3.cfg"), "Resolution\t= 0 600\r\nPixelFormat = 16bits\r\n");
    // The configuration has to be on disk before this call. With width 0 raised to 1, the surface
    // holds 1 x 600 = 600 pixels.
    auto g = w.game(kDefaultFixes);
    EXPECT_EQ(g.view_width(), 1u);
    EXPECT_EQ(g.view_height(), 600u);
    EXPECT_EQ(g.surface().size(), 600u);
}

TEST(Game, ScriptRandomValues)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    // The trace starts after the boot, so it holds only the two draws made below and not the three
    // the boot took.
    g.start_trace();
    // The world's dialogue tables took the sequence's first three values
    // (38, 7719, 21238: two stands and a clip) when the boot set the world.
    EXPECT_EQ(g.script_rand(), 2437);
    EXPECT_EQ(g.script_rand(), 8855);
    ASSERT_TRUE(g.trace());
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "rand 2437", "rand 8855" }));
}

TEST(Game, NewGameLoadsTheWorldAndEntersWarp)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    EXPECT_TRUE(g.new_game());
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.wam_name(), "hoggar.wam");
    ASSERT_NE(g.wam(), nullptr);
    EXPECT_TRUE(g.has_view(1));
    EXPECT_TRUE(g.has_view(2));
    EXPECT_FALSE(g.has_view(3));
    EXPECT_FALSE(g.has_view(-1));
    ASSERT_TRUE(g.coords());
    // The place list has two entries, in step with views 1 and 2 being the ones found above.
    EXPECT_EQ(g.coords()->warps.size(), 2u);
}

TEST(Game, HostAnswers)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    // The first chapter's start loaded the world; -1 never asks it.
    EXPECT_EQ(g.wam_name(), "hoggar.wam");
    EXPECT_TRUE(g.has_view(1));
    EXPECT_FALSE(g.has_view(-1));

    EXPECT_FALSE(g.load_wam("JARDIN.WAM"));
    EXPECT_TRUE(logged(g, Level::Error, "Can't load WAM JARDIN.WAM"));
    // A successful load keeps the name as the caller spelled it, which is why the check after the
    // failed load expects capitals and not the earlier hoggar.wam.
    EXPECT_TRUE(g.load_wam("HOGGAR.WAM")); // the files ignore letter case
    EXPECT_TRUE(g.has_view(1));
    quelvara_testing::write_file(w.datas("wam/bad.wam"), std::string_view("not a world"));
    EXPECT_FALSE(g.load_wam("bad.wam"));
    EXPECT_TRUE(logged(g, Level::Error, "bad.wam: " + std::string(quelvara2_data::wam::message(quelvara2_data::wam::WamError::Truncated))));
    EXPECT_EQ(g.wam_name(), "HOGGAR.WAM"); // the previous world stays

    EXPECT_TRUE(g.read_chapter(0));
    EXPECT_FALSE(g.read_chapter(7));
    EXPECT_TRUE(g.set_monde(3));
    EXPECT_EQ(g.world(), 3);

    // Both requests are logged, but 0 does not replace the current disc: it stays 2.
    g.change_cd_q3(2);
    g.change_cd_q3(0);
    EXPECT_EQ(g.current_cd(), 2);
    EXPECT_TRUE(logged(g, Level::Info, "Menu_TestChangeCD : 2"));
    EXPECT_TRUE(logged(g, Level::Info, "Menu_TestChangeCD : 0"));

    // The identity rotation enters the angles 0 and 0.
    g.turn_now(0, 1.0f);
    g.set_camera_quaternion({ 0.0f, 0.0f, 0.0f, 1.0f });
    // The expected angles come from a second camera of the same view size, taken through the same
    // yaw and then the same entry, rather than from written-out constants.
    quelvara2_engine::camera::Camera entered(0, 800, 600);
    entered.set_yaw(1.0f);
    entered.enter(0.0f, 0.0f);
    EXPECT_EQ(g.camera().angles(), entered.angles());
    // Turning away again must change the angles; otherwise the equality above could hold for a
    // camera that does not move at all.
    g.turn_now(0, 1.0f);
    EXPECT_NE(g.camera().angles(), entered.angles());

    EXPECT_FALSE(g.recalage_running());
    EXPECT_FALSE(g.anim_frame(1));
    EXPECT_EQ(g.slot_frame(1, 2), 0);
    EXPECT_FALSE(g.take_fatal());
    EXPECT_TRUE(g.change_cd(1));
    EXPECT_TRUE(g.anim_ended(1, 2, 3));
    EXPECT_FALSE(g.hideperso_hides_object());

    g.start_trace();
    g.scenar_in_called();
    EXPECT_EQ(*g.trace(), std::vector<std::string> { "scan" });
}

TEST(Game, LaterWorkWarnsOncePerOperation)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    // The command is sent twice with the same tag and must leave one line; the line names the
    // operation, not the call.
    g.anim({ .tag = 9 });
    g.anim({ .tag = 9 });
    EXPECT_EQ(count_logged(g, "not ported yet: the animation command ChangeAnimGotoPerso"), 1u);
    g.not_ported("TGA faces");
    g.not_ported("TGA faces");
    // A different text is a different operation and gets its own line, even after the first one
    // has been silenced.
    g.not_ported("JP6 sizes");
    EXPECT_EQ(count_logged(g, "not ported yet: TGA faces"), 1u);
    EXPECT_EQ(count_logged(g, "not ported yet: JP6 sizes"), 1u);
}

TEST(Game, TraceLinesOnlyWhenAsked)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    // Without a trace the line is dropped, not stored: "lost" is missing from the list checked at
    // the end.
    g.tr("lost");
    g.tr_entity("GUIDE", 1, 0, 1, 2, 3);
    EXPECT_FALSE(g.trace());
    g.start_trace();
    // A named entity is traced by its name and the last three numbers, so the 1 and 0 after GUIDE
    // do not appear. With an empty name those two numbers identify it instead: 2 and 7 become 2#7.
    g.tr_entity("GUIDE", 1, 0, 1, 2, 3);
    g.tr_entity("", 2, 7, 0, -1, 4);
    g.tr("cmd x");
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "anim GUIDE 1 2 3", "anim 2#7 0 -1 4", "cmd x" }));
}

TEST(Game, AScriptErrorIsLoggedOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.script());
    // The error stays in the script across the calls that follow.
    const_cast<Script*>(g.script())->error = "a broken line";
    for (int i = 0; i < 3; ++i)
        g.run_command("/set (VISITE=1)");
    EXPECT_EQ(count_logged(g, "script: a broken line"), 1u);
    // Clearing the error and running a command without one ends the first episode. The same text
    // planted again then counts as new, which brings the total to 2.
    const_cast<Script*>(g.script())->error.reset();
    g.run_command("/set (VISITE=1)");
    const_cast<Script*>(g.script())->error = "a broken line";
    g.run_command("/set (VISITE=1)");
    EXPECT_EQ(count_logged(g, "script: a broken line"), 2u);
}

TEST(Game, ScriptClockCatchesUp)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    struct Case {
        std::vector<double> steps;
        std::uint32_t ticks;
    };
    // Ticks are 1/15 s apart, and the count is the number of whole ticks in the time reached: 0.05
    // s is short of the first, 0.0667 s just past it, and 2.5 s x 15 = 37.5 gives 37. Unlike the
    // camera's time, a long gap is not cut short here.
    Case const cases[] = {
        { { 0.05 }, 0 },
        { { 0.0667 }, 1 },
        { { 0.0, 2.0 }, 30 },
        { { 2.0 }, 30 },   // a first step long after start runs every tick since 0
        { { 0.5, 2.5 }, 37 },
    };
    for (auto const& c : cases) {
        // A new game for each case, because ticks and clock carry over from step to step.
        auto g = w.game();
        for (double t : c.steps)
            g.step(t);
        EXPECT_EQ(g.ticks(), c.ticks) << c.steps.back();
        // The comparison is exact, so the expected clock is summed tick by tick. 1/15 has no exact
        // binary form, and a single multiplication could differ in the last bits.
        EXPECT_EQ(g.script_clock(), [&] {
            double clock = 0.0;
            for (std::uint32_t i = 0; i < c.ticks; ++i)
                clock += 1.0 / 15.0;
            return clock;
        }());
    }
    // Steps every 1/60 s: one tick about every fourth step.
    auto g = w.game();
    std::vector<std::uint32_t> after;
    for (int frame = 1; frame <= 12; ++frame) {
        g.step(frame / 60.0);
        after.push_back(g.ticks());
    }
    // Frames 4, 8 and 12 fall on 1/15, 2/15 and 3/15 s, and a tick due at exactly the time of the
    // step already counts in that step.
    EXPECT_EQ(after, (std::vector<std::uint32_t> { 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3 }));
}

TEST(Game, CameraStepsAtMostHalfASecond)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.new_game());
    g.step(1.0);
    // The first step leaves nothing in the accumulator, so the half step found below comes from
    // the second step alone. At 25 camera steps a second, 0.5 s gives 12.5.
    EXPECT_EQ(g.camera_accumulator(), 0.0f);
    g.step(4.0); // 3 s: only 0.5 s counts, 12.5 steps, twelve run
    EXPECT_EQ(g.camera_accumulator(), 0.5f);
    EXPECT_EQ(g.mode(), Mode::Warp);
}

TEST(Game, ScriptedTurnRunsToItsEnd)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    auto g = w.game();
    ASSERT_TRUE(g.new_game());
    // Already there: no turn is needed.
    auto const [yaw0, pitch0] = g.camera().angles();
    // A target equal to the present angles is answered with false and starts nothing, so a false
    // answer here is not a failure.
    EXPECT_FALSE(g.init_recalage(yaw0, pitch0));
    EXPECT_FALSE(g.recalage_running());

    ASSERT_TRUE(g.init_recalage(1.0f, 0.0f));
    EXPECT_TRUE(g.recalage_running());
    int frame = 0;
    // The limit of 600 frames, ten seconds of game time, makes a turn that does not end fail the
    // test instead of hanging it.
    for (; frame < 600 && g.recalage_running(); ++frame)
        g.step(frame / 60.0);
    EXPECT_FALSE(g.recalage_running());
    // More than two frames shows that the turn is spread over time and is not a jump to the
    // target.
    EXPECT_GT(frame, 2);
    EXPECT_NEAR(g.camera().angles().first, 1.0f, 0.01f);
}

TEST(Game, ReadsCubes)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant walk");
    for (std::uint32_t fixes : { kAllFixes, kDefaultFixes }) {
        auto g = w.game(fixes);
        // In this folder the fixes alone decide the depth, and the cube must come in the same
        // depth as the surface it is drawn to.
        bool const deep = fixes == kAllFixes;
        auto faces = g.read_cube("hg0101.hnm");
        ASSERT_TRUE(faces);
        EXPECT_TRUE(px::complete(*faces));
        EXPECT_EQ(px::is32(*faces), deep);

        auto missing = g.read_cube("zz0909.hnm");
        // A missing cube is not an empty answer: the caller gets a full set of faces in the debug
        // colours.
        ASSERT_TRUE(missing);
        if (deep) {
            auto const& f = std::get<px::Faces32>(*missing);
            EXPECT_EQ(f[0].size(), 512u * 512u);
            // The same colour is checked in both depths: red 0x80 keeps its top five bits, 16,
            // which shifted up by 11 gives the 0x8000 expected in RGB565 below.
            EXPECT_EQ(f[1][0], 0xFF800000u);
        } else {
            auto const& f = std::get<px::Faces16>(*missing);
            EXPECT_EQ(f[0][0], 0x0010);
            EXPECT_EQ(f[1][0], 0x8000);
        }
    }
    // A TGA face beside a missing cube is named once; a cube that does not
    // decode answers a flat grey cube, and the warning names it.
    quelvara_testing::write_file(w.datas("warp/Warp512/hoggar/hgft0303.tga"), "tga");
    quelvara_testing::write_file(w.datas("warp/Warp512/hoggar/broken.hnm"), "HNM6 but nothing more");
    auto g = w.game(kDefaultFixes);
    // Declared outside the lambdas, because warnings_while returns the captured text and the cubes
    // have to be carried out separately.
    std::optional<px::Faces> tga, broken;
    auto const logged_tga = quelvara_testing::warnings_while([&] { tga = g.read_cube("hg0303.hnm"); });
    EXPECT_TRUE(tga);
    EXPECT_NE(logged_tga.find("warp/Warp512/hoggar/hgft0303.tga: the cube's TGA faces are not ported"), std::string::npos) << logged_tga;
    auto const logged_broken = quelvara_testing::warnings_while([&] { broken = g.read_cube("broken.hnm"); });
    ASSERT_TRUE(broken);
    EXPECT_TRUE(px::complete(*broken));
    // Accepts either depth and compares the last of the six faces with the grey in that depth, so
    // a fill that stops early would show.
    if (auto const* f16 = std::get_if<px::Faces16>(&*broken))
        EXPECT_EQ((*f16)[5][0], px::rgb565_of(px::kUndecodableGrey));
    else
        EXPECT_EQ(std::get<px::Faces32>(*broken)[5][0], px::kUndecodableGrey);
    EXPECT_NE(logged_broken.find("warp/Warp512/hoggar/broken.hnm: "), std::string::npos) << logged_broken;
    EXPECT_NE(logged_broken.find(": the panorama cannot be decoded and is shown grey"), std::string::npos) << logged_broken;
}

TEST(Game, HostileFolderEndsCleanly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant hostile");
    auto g = w.game();
    EXPECT_EQ(g.view_width(), 800u);
    // The cube name that climbs out of its folder finds nothing: the debug
    // colours, never the file it points at.
    auto faces = g.read_cube("..\\..\\escape.hnm");
    ASSERT_TRUE(faces);
    // std::get throws if the cube is in 16 bits, so this line also relies on the game being built
    // with the 32-bit fix.
    EXPECT_EQ(std::get<px::Faces32>(*faces)[0][0], px::kDebugColours[0]);
    // The result is not looked at here; the mode checked after the frames shows that the game did
    // start.
    g.new_game();
    // Just under two seconds at 60 frames a second, enough for script ticks, camera steps and view
    // frames to run on the hostile data.
    for (int frame = 0; frame < 120; ++frame)
        g.step(frame / 60.0);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.quit());
}

} // namespace

} // namespace core_game_test

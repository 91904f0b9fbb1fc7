// The game-2 engine over a made-up installation in memory: boot and its
// errors, the first view, the clock and input, frame passes that draw the
// panorama, clicks on zones, moves and their arrivals, script lending and
// fatal errors with their emergency saves.
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara2_data/save.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace engine_engine_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
using quelvara_data::MemFiles;

// This is the yaw that view 2's destination asks for. A test that enters view 2 at this angle can
// therefore move on without a turn.
constexpr float kAhead = std::numbers::pi_v<float> / 2.0f;

// The installation: definitions, a chapter whose start loads "chine.wam"
// and enters view 1, and one disc with the panorama films.
struct Game : Installation {
    Game()
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        defs.variables.emplace_back("UDADA");
        defs.variables.emplace_back("FRAMECHEVAL");
        install["scenar/defnames.con"] = defs.bytes();
        // The block "/1" sets MYVAR to 7 when CLICZONE holds WINDOW, which is how the tests see
        // that a click reached the script. The block "/2" waits for MYVAR to be 99, so a click on
        // the window does not run it.
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT",
            "/1", "/con (CLICZONE=WINDOW)", "/set (MYVAR=7)", "/2", "/con (MYVAR=99)", "/set (OTHER=1)" });
        auto& w = world;
        // View 1: a click zone (WINDOW, id 2) over the whole sphere; view 2:
        // a move zone back to view 1 everywhere, with a destination that
        // needs no turn.
        w.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        // The film "trans.hnm" is named here but is not put on the disc, so a move that asks for
        // it still arrives, by a cut.
        w.views.push_back({ "v2.hnm", 2, { fx::WamDestination { "trans.hnm", 1, 0, kAhead, 0.0f, kAhead, 0.0f, {} } },
            { fx::WamZone { 1, 1, "", {} } } });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
        disc["datas_q2/warp/v2.hnm"] = fx::warp_film({ 20, 10, 0, -10, -20, -30 });
    }
};

// A frame to pick the zone under the centre, a click, and the frame that
// takes it.
void click_in_view(Engine& e, double when = 1.0)
{
    // A click acts on the zone that an earlier pass found under the centre. Without this first
    // pass there would be no hovered zone for the click to use.
    e.pass(std::nullopt);
    e.click(when);
    e.pass(std::nullopt);
}

// A variable the script does not know reads as -9999, so that it cannot be mistaken for one that
// holds 0. The engine must have a script, since the pointer is not checked.
std::int32_t var(Engine const& e, std::string_view name) { return e.script()->var(name).value_or(-9999); }

// ---- Boot ----

TEST(Q2Engine, BootErrorsNameTheirCause)
{
    // Each case either removes a file or replaces one, and the unused name is left empty. An empty
    // text means that only the kind of the error is compared.
    struct Case {
        std::string_view what;
        std::string_view remove;
        std::string_view replace;
        fx::Bytes with;
        EngineErrorKind kind;
        std::string_view text;
    };
    Case const cases[] = {
        { "no definitions", "scenar/defnames.con", "", {}, EngineErrorKind::DefnamesMissing, "scenar\\defnames.con not found" },
        { "no first chapter", "scenar/chapi000.con", "", {}, EngineErrorKind::ScriptFailed, "script: chapitre 0 introuvable" },
        { "definitions without the script's variables", "", "scenar/defnames.con", fx::bytes_of("#PERSONNAGES#\r\n#END_OF_FILE#\r\n"),
            EngineErrorKind::ScriptFailed, "" },
        // A first chapter cut short is the file the game stops on.
        { "a first chapter cut inside its start section", "", "scenar/chapi000.con", fx::bytes_of("/INIT\r\n/set (CHANGEWAM=chine.wam)\r\n"),
            EngineErrorKind::GameFile, "scenar\\chapi000.con: cut short: its start section has no /FININIT line" },
        { "a first chapter cut inside a command", "", "scenar/chapi000.con",
            fx::bytes_of("/INIT\r\n/set (CHANGEWAM=chine.wam)\r\n/FININIT\r\n/1\r\n/con (CLICZ"), EngineErrorKind::GameFile,
            "scenar\\chapi000.con: cut short: its last line stops inside a command's parentheses" },
    };
    for (auto const& c : cases) {
        Game g;
        if (!c.remove.empty())
            g.install.erase(std::string(c.remove));
        if (!c.replace.empty())
            g.install[std::string(c.replace)] = c.with;
        // The engine is booted directly here, because the fixture's boot expects success and takes
        // the engine out of the result.
        auto e = Engine::boot(g.files(), 0, 640, 480);
        ASSERT_FALSE(e.has_value()) << c.what;
        EXPECT_EQ(e.error().kind, c.kind) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(message(e.error()), c.text) << c.what;
        }
    }
}

TEST(Q2Engine, ErrorTexts)
{
    struct Case {
        EngineError error;
        std::string_view text;
    };
    // The message adds the folder and the backslashes for most kinds, so "a.wam" becomes
    // "wam\a.wam". GameFile is the exception: its name already holds the folder and is printed as
    // it is.
    Case const cases[] = {
        { { EngineErrorKind::ChapterMissing }, "scenar\\chapi000.con missing or without a start" },
        { { .kind = EngineErrorKind::WamMissing, .name = "a.wam" }, "wam\\a.wam not found" },
        { { .kind = EngineErrorKind::WamInvalid, .name = "a.wam", .reason = "not a WAM file" }, "wam\\a.wam: not a WAM file" },
        { { .kind = EngineErrorKind::NoView, .name = "a.wam", .view = 4 }, "wam\\a.wam has no view 4" },
        { { .kind = EngineErrorKind::WarpMissing, .name = "v.hnm" }, "datas_q2\\warp\\v.hnm not found on the discs" },
        { { .kind = EngineErrorKind::WarpInvalid, .name = "v.hnm", .reason = "x" }, "datas_q2\\warp\\v.hnm: x" },
        { { .kind = EngineErrorKind::GameFile, .name = "wam\\a.wam", .reason = "it has no view 4" }, "wam\\a.wam: it has no view 4" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(message(c.error), c.text);
}

TEST(Q2Engine, BootsWithoutOptionalResources)
{
    // The installation has no sprite banks and no object names. Boot has to succeed without them
    // and report them as absent.
    Game g;
    auto e = g.boot();
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_FALSE(e->has_interface_bank());
    EXPECT_FALSE(e->has_objects_bank());
    EXPECT_TRUE(e->object_names().entries.empty());
    EXPECT_EQ(e->precision(), 0);
    // Booting alone enters no view; that is left to start_new_game.
    EXPECT_FALSE(e->world().entered_view.has_value());
    EXPECT_FALSE(e->quit_requested());
}

TEST(Q2Engine, ObjectsBanksOutsideTheWorldsAreNone)
{
    Game g;
    auto files = g.files();
    // Worlds 0 and 7 are out of range. Worlds 1 and 6 come back empty too, as this installation
    // holds no bank file.
    for (std::uint8_t world : { 0, 7, 1, 6 })
        EXPECT_FALSE(load_objects_bank(files, world).has_value()) << int(world);
}

TEST(Q2Engine, NewGameEntersTheFirstView)
{
    Game g;
    auto e = g.started();
    ASSERT_TRUE(e->world().entered_view.has_value());
    EXPECT_EQ(*e->world().entered_view, 1u);
    EXPECT_EQ(e->world().world_name, "chine.wam");
    auto entered = events_of<event::ViewEntered>(*e);
    // The start section sets both CHANGEWAM and VUE, and together they must lead to a single view
    // entry and not to one for each command.
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(debug_text(entered[0]), "ViewEntered { view: 1, warp: \"v1.hnm\", disc: 1 }");
    EXPECT_EQ(events_of<event::WorldLoaded>(*e).size(), 1u);
}

TEST(Q2Engine, NewGameWithoutScriptDoesNothing)
{
    Game g;
    // A blank engine has no script, so there is no chapter to start. That counts as success and
    // not as an error.
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    EXPECT_TRUE(e->start_new_game().has_value());
    EXPECT_FALSE(e->world().entered_view.has_value());
}

TEST(Q2Engine, EnterViewErrors)
{
    Game g;
    // View 2 stays in the world file and only its film is gone, so the two errors can be told
    // apart: view 2 lacks a film, while view 9 does not exist at all.
    g.disc.erase("datas_q2/warp/v2.hnm");
    auto e = g.started();
    auto missing = e->enter_view(2, 0.0f, 0.0f);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(message(missing.error()), "datas_q2\\warp\\v2.hnm not found on the discs");
    auto none = e->enter_view(9, 0.0f, 0.0f);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(message(none.error()), "wam\\chine.wam has no view 9");
    // A failed entry leaves the player in the view where he stood.
    EXPECT_EQ(*e->world().entered_view, 1u);
}

// ---- Clock and input ----

TEST(Q2Engine, TicksAtMostOncePerFrame)
{
    Game g;
    auto e = g.started();
    e->set_clock(0.01);
    EXPECT_TRUE(e->clock().tick_due);
    e->pass(std::nullopt);
    EXPECT_EQ(e->clock().tick_count, 1u);
    // The next tick is counted from the clock of the tick that ran, not from a fixed grid. The odd
    // step is 1/15 s as a float, widened to double.
    EXPECT_EQ(e->clock().next_tick, 0.01 + 0.06666667014360428);
    // A slow host: one tick per frame, not a catch-up.
    e->set_clock(1.0);
    // Between 0.077 and 1.0 more than thirteen tick lengths have gone by, yet the count rises only
    // from 1 to 2. The next tick is then due at about 1.067, so the pass at 1.01 runs none.
    e->pass(std::nullopt);
    EXPECT_EQ(e->clock().tick_count, 2u);
    e->set_clock(1.01);
    e->pass(std::nullopt);
    EXPECT_EQ(e->clock().tick_count, 2u);
}

TEST(Q2Engine, NextTickFollowsThePrecisionMode)
{
    Game g;
    constexpr double kStep = 0.06666667014360428;
    for (std::uint8_t mode : { 0, 1, 2 }) {
        auto e = Engine::blank(g.files(), mode, 640, 480, 1);
        e->set_clock(0.01);
        e->set_clock(0.02); // runs the tick found due, schedules the next
        double const next = e->clock().next_tick;
        // This is the sum in the widest type at hand, used as the bound that mode 2 must not
        // exceed.
        long double const exact = 0.01L + static_cast<long double>(kStep);
        switch (mode) {
        case 0:
            EXPECT_EQ(next, 0.01 + kStep);
            break;
        case 1:
            // In mode 1 the result has been rounded to single precision, so a cast to float and
            // back does not change it.
            EXPECT_EQ(next, static_cast<double>(static_cast<float>(next)));
            break;
        default:
            // Mode 2 must not round up, so the result may lie at or below the exact sum but never
            // above it.
            EXPECT_LE(static_cast<long double>(next), exact);
            break;
        }
        EXPECT_EQ(e->clock().tick_count, 1u) << int(mode);
    }
}

TEST(Q2Engine, MouseMotionTurnsTheView)
{
    Game g;
    auto e = g.started();
    // The first pass settles the view, so that the difference measured afterwards comes from the
    // mouse alone.
    e->pass(std::nullopt);
    auto before = e->angles_deg();
    e->mouse_motion(200, 0);
    e->pass(std::nullopt);
    auto after = e->angles_deg();
    EXPECT_NE(before.first, after.first);
    EXPECT_EQ(e->input().pointer_x, 200);
}

TEST(Q2Engine, DoubleClicks)
{
    // A click is double when it comes less than 0.2 s after the click before it: 0.19 counts and
    // 0.2 does not. Each click is measured against the previous one and not against the first of a
    // series, so in the third case the click at 2.2 is 0.1 after 2.1 and is double again.
    struct Case {
        std::vector<double> times;
        std::vector<bool> doubles;
    };
    Case const cases[] = {
        { { 2.0, 2.19 }, { false, true } },
        { { 2.0, 2.2 }, { false, false } },
        { { 2.0, 2.1, 2.2 }, { false, true, true } },
    };
    Game g;
    for (auto const& c : cases) {
        auto e = Engine::blank(g.files(), 0, 640, 480, 1);
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            e->click(c.times[i]);
            EXPECT_EQ(e->input().double_click, c.doubles[i]) << i;
            EXPECT_TRUE(e->input().click_pending);
        }
    }
}

TEST(Q2Engine, RightClickTogglesTheBag)
{
    Game g;
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    // The pointer is held inside the screen, from 0 to one below the size. The large motion to the
    // right therefore ends at 639 on a screen 640 wide.
    e->mouse_motion(-10000, -10000);
    EXPECT_EQ(e->input().pointer_x, 0);
    EXPECT_EQ(e->input().pointer_y, 0);
    e->mouse_motion(100000, 5);
    EXPECT_EQ(e->input().pointer_x, 639);
    e->right_click();
    EXPECT_TRUE(e->input().bag_open);
    EXPECT_TRUE(e->interface().cursor.shown);
    EXPECT_EQ(e->interface().cursor.frame, 40);
    // Opening the bag puts the pointer at the middle of the screen, wherever it was before; here
    // it comes from the right edge.
    EXPECT_EQ(e->input().pointer_x, 320);
    EXPECT_EQ(e->input().pointer_y, 240);
    e->right_click();
    EXPECT_FALSE(e->input().bag_open);
    EXPECT_FALSE(e->interface().cursor.shown);
    EXPECT_FALSE(e->interface().hand.shown);
}

TEST(Q2Engine, NamesOfDefinitions)
{
    Game g;
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    EXPECT_EQ(e->name_of(1, 2), "TORCH");
    // An id without a name gives the number itself as text, so callers get something to print for
    // unknown and negative ids too.
    EXPECT_EQ(e->name_of(1, 9999), "9999");
    EXPECT_EQ(e->name_of(0, -3), "-3");
}

// ---- Frames ----

TEST(Q2Engine, PassDrawsThePanoramaAndLeavesModeTwo)
{
    Game g;
    auto e = g.started();
    EXPECT_EQ(e->precision(), 0);
    // The fill value marks pixels that were not drawn. None may be left after the pass, which
    // shows that the panorama covers the whole frame.
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    e->set_clock(0.02);
    e->pass(frame);
    EXPECT_EQ(e->precision(), 2);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), std::uint16_t(0x1234)), 0);
    // The redraw gives the same picture.
    std::vector<std::uint16_t> again(640 * 480, 0);
    // The first picture was drawn in precision mode 0 and this one in mode 2, and the two must
    // still match pixel for pixel.
    e->render(again);
    EXPECT_EQ(again, frame);
}

TEST(Q2Engine, AStillViewIsPutBackWithoutDrawingTheCube)
{
    Game g;
    auto e = g.started();
    double clock = 0.0;
    auto pass = [&] {
        // Every pass gets a new frame filled with the marker value, so a pass that put back only
        // part of the kept pixels would not equal the first picture.
        std::vector<std::uint16_t> frame(640 * 480, 0x1234);
        clock += 0.02;
        e->set_clock(clock);
        e->pass(frame);
        return frame;
    };
    auto const first = pass();
    EXPECT_EQ(e->cube_drawings(), 1u);
    // The first drawing in the precision mode the engine starts in, then two
    // in mode 2, the second of them kept: every later pass puts its pixels
    // back.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pass(), first) << i;
    // The count is one drawing in the starting mode and two in mode 2, and the other passes of the
    // loop add nothing to it.
    EXPECT_EQ(e->cube_drawings(), 3u);
    EXPECT_EQ(e->precision(), 2);
    // A turning view is drawn again each pass.
    e->mouse_motion(200, 0);
    (void)pass();
    (void)pass();
    // Two passes follow the mouse motion and both draw, which takes the count from 3 to 5.
    EXPECT_EQ(e->cube_drawings(), 5u);
}

TEST(Q2Engine, FramelessPassAlsoLeavesModeTwo)
{
    Game g;
    auto e = g.started();
    // No frame is given, so nothing can be drawn, but the change to mode 2 must still happen.
    // Otherwise the game's arithmetic would depend on whether a picture was wanted.
    e->pass(std::nullopt);
    EXPECT_EQ(e->precision(), 2);
}

TEST(Q2Engine, ShortFrameIsNotDrawn)
{
    Game g;
    auto e = g.started();
    // One row is missing from the frame. It must be left as it is, since drawing a full picture
    // would write past its end.
    std::vector<std::uint16_t> frame(640 * 479, 0x1234);
    e->pass(frame);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), std::uint16_t(0x1234)), std::ptrdiff_t(frame.size()));
}

TEST(Q2Engine, FramesBeforeAnyViewAreBlack)
{
    Game g;
    auto e = g.boot();
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    e->pass(frame);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), std::uint16_t(0)), std::ptrdiff_t(frame.size()));
}

TEST(Q2Engine, CentreCrossTellsTheZoneKind)
{
    struct Case {
        std::uint32_t view;
        std::uint32_t colour;
        std::uint16_t pixel;
    };
    // View 1's zone is a plain click zone (kind 3), view 2's a move.
    for (auto c : { Case { 1, 0xffffffffu, 0xFFFF }, Case { 2, 0xff0000ffu, 0x001F } }) {
        Game g;
        auto e = g.started();
        auto options = e->options();
        options.cross_hair = true;
        e->set_options(options);
        ASSERT_TRUE(e->enter_view(c.view, kAhead, 0.0f).has_value());
        std::vector<std::uint16_t> frame(640 * 480, 0);
        e->pass(frame);
        // The cross is two lines of five pixels through the centre (320, 240), each reaching two
        // pixels to either side. The two pixels read below are the upper end and the left end.
        EXPECT_EQ(e->plan(), (std::vector<CentreDraw> { CentreLine { c.colour, 320, 238, 320, 242 }, CentreLine { c.colour, 318, 240, 322, 240 } }));
        EXPECT_EQ(frame[238 * 640 + 320], c.pixel);
        EXPECT_EQ(frame[240 * 640 + 318], c.pixel);
    }
}

// ---- Clicks ----

TEST(Q2Engine, ClickOnAClickZoneReachesTheScript)
{
    Game g;
    auto e = g.started();
    e->pass(std::nullopt);
    ASSERT_TRUE(e->world().hovered_zone.has_value());
    e->click(1.0);
    e->pass(std::nullopt);
    auto zones = events_of<event::ZoneClicked>(*e);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].kind, 3);
    EXPECT_EQ(zones[0].value, 2);
    // CLICZONE held WINDOW during the click scan and is 0 after the pass.
    EXPECT_EQ(var(*e, "MYVAR"), 7);
    // The variable has to be cleared after the scan, or the script's condition on it would hold
    // again at the next scan without a new click.
    EXPECT_EQ(var(*e, "CLICZONE"), 0);
    EXPECT_EQ(e->copies().cliczone, 0);
    EXPECT_FALSE(e->input().click_pending);
}

TEST(Q2Engine, NoClickNoScan)
{
    Game g;
    auto e = g.started();
    // The zone is under the centre in both passes, so it is the missing click that keeps the
    // script's condition from being met.
    e->pass(std::nullopt);
    e->pass(std::nullopt);
    EXPECT_EQ(var(*e, "MYVAR"), 0);
    EXPECT_TRUE(events_of<event::ZoneClicked>(*e).empty());
}

TEST(Q2Engine, MovesCompleteWhenTheirTurnEnds)
{
    struct Case {
        std::string_view what;
        std::int32_t mode;
        float turn_yaw;
        bool turn;
    };
    // A destination that needs no turn completes in the pass of its click,
    // whatever its flag; one that needs a turn completes when the turn ends.
    Case const cases[] = {
        { "flag 0, no turn", 0, kAhead, false },
        { "flag 1, no turn", 1, kAhead, false },
        { "flag 1, a turn", 1, kAhead + 1.0f, true },
        { "flag 0, a turn", 0, kAhead - 1.0f, true },
    };
    for (auto const& c : cases) {
        Game g;
        // The destination has to be changed before started() is called, since that is where the
        // world is turned into bytes for the engine.
        g.world.views[1].destinations[0].mode = c.mode;
        g.world.views[1].destinations[0].turn_yaw = c.turn_yaw;
        auto e = g.started();
        // The view is entered at kAhead, so a destination with that same yaw needs no turn, while
        // one that is 1 radian to either side does.
        ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
        click_in_view(*e);
        auto moves = events_of<event::MoveStarted>(*e);
        ASSERT_EQ(moves.size(), 1u) << c.what;
        EXPECT_EQ(moves[0].turn, c.turn) << c.what;
        int passes = 0;
        // The limit of 500 passes ends the loop if a turn never finishes, and the check for one
        // arrival then fails.
        while (events_of<event::Arrival>(*e).empty() && passes < 500) {
            e->pass(std::nullopt);
            ++passes;
        }
        EXPECT_EQ(events_of<event::Arrival>(*e).size(), 1u) << c.what;
        // No extra pass means that the arrival already came in the pass of the click. A turn needs
        // at least one more.
        EXPECT_EQ(passes > 0, c.turn) << c.what;
        EXPECT_EQ(*e->world().entered_view, 1u) << c.what;
    }
}

TEST(Q2Engine, MoveWithoutTurnCompletesAtOnce)
{
    Game g;
    auto e = g.started();
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    click_in_view(*e);
    auto moves = events_of<event::MoveStarted>(*e);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FALSE(moves[0].turn);
    auto arrivals = events_of<event::Arrival>(*e);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].from, 2u);
    EXPECT_EQ(arrivals[0].view, 1u);
    EXPECT_EQ(*e->world().entered_view, 1u);
    EXPECT_EQ(var(*e, "VUE"), 1);
    EXPECT_EQ(var(*e, "ARRIVEEVUE"), 1);
    // The view that was left is remembered, so a script can tell where the player came from.
    EXPECT_EQ(e->copies().lastvue, 2);
    // The transition film is asked for; this game has none, so it is a cut.
    auto films = events_of<event::Film>(*e);
    ASSERT_EQ(films.size(), 1u);
    EXPECT_EQ(films[0].name, "trans.hnm");
}

TEST(Q2Engine, DoubleClickSkipsTheTransitionFilm)
{
    Game g;
    auto e = g.started();
    ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
    e->pass(std::nullopt);
    e->click(1.0);
    // The second click comes 0.1 s after the first and before any pass, so the pass that starts
    // the move already sees a double click.
    e->click(1.1);
    e->pass(std::nullopt);
    EXPECT_EQ(events_of<event::Arrival>(*e).size(), 1u);
    EXPECT_TRUE(events_of<event::Film>(*e).empty());
}

TEST(Q2Engine, LinksToWorldsOutsideTheTableStayHere)
{
    Game g;
    // The zone's 5 is the number that the link below carries, which is how a click on the zone
    // finds the world to go to.
    g.world.views[0].zones = { fx::WamZone { 2, 5, "", {} } };
    g.world.links = { fx::WamLink { 1, 5, "nowhere.wam" } };
    auto e = g.started();
    click_in_view(*e);
    EXPECT_EQ(e->world().world_name, "chine.wam");
    // The world's name is not one the engine knows, so the click is dropped: the world stays and
    // no move is begun.
    EXPECT_TRUE(events_of<event::MoveStarted>(*e).empty());
}

TEST(Q2Engine, LinkWithoutDestinationJumpsToTheOtherWorld)
{
    Game g;
    g.world.views[0].zones = { fx::WamZone { 2, 5, "", {} } };
    g.world.links = { fx::WamLink { 1, 5, "Tibet.wam" } };
    fx::WamWriter tibet;
    tibet.views.push_back({ "t5.hnm", 5, {}, {} });
    // The file name is in lower case while the link says "Tibet.wam". The file must be found all
    // the same, and the world keeps the link's spelling as its name.
    g.install["wam/tibet.wam"] = tibet.bytes();
    g.disc["datas_q2/warp/t5.hnm"] = fx::warp_film();
    auto e = g.started();
    click_in_view(*e);
    EXPECT_EQ(e->world().world_name, "Tibet.wam");
    ASSERT_TRUE(e->world().entered_view.has_value());
    EXPECT_EQ(*e->world().entered_view, 5u);
    EXPECT_EQ(var(*e, "VUE"), 5);
    // A view number means nothing in another world, so the last view is 0 after the jump and not
    // 1.
    EXPECT_EQ(var(*e, "LASTVUE"), 0);
    EXPECT_EQ(e->copies().lastvue, 0);
}

TEST(Q2Engine, ViewAnimationsLoadFromTheEntities)
{
    Game g;
    fx::WamEntity horse { "horse", "hor", 2, 2, {} };
    // The file name comes from the entity's prefix and the state: "hor", the letter A, number 1,
    // view 001 and then 000 give horA1001000.SPW. One array serves for all three states, because
    // push_back copies it each time.
    std::array<std::uint32_t, 12> state {};
    state[0] = 'A';
    state[1] = 1;
    state[2] = 1; // view 1
    state[6] = 1; // an object to take
    state[10] = 1;
    state[11] = 1;
    horse.states.push_back(state);
    state[1] = 2;
    horse.states.push_back(state); // its file is missing: skipped
    state[1] = 3;
    state[2] = 2;
    horse.states.push_back(state); // another view
    g.world.entities.push_back(horse);
    // A picture over the whole of every face: the centre is on it.
    g.disc["datas_q2/spw/horA1001000.spw"] = fx::spw_bytes(3, std::array<std::uint16_t, 4> { 512, 512, 0, 0 }, 0x3F);
    // The third state does have its file, so it is only its view number, 2, that keeps it out of
    // view 1.
    g.disc["datas_q2/spw/horA3002000.spw"] = fx::spw_bytes(3);
    auto e = g.started();
    ASSERT_EQ(e->anims().slots.size(), 1u);
    EXPECT_EQ(e->anims().slots[0].name, "horA1001000.SPW");
    EXPECT_EQ(e->anims().slots[0].sprite, 7); // TORCH's parameter
    // The pair is the entity's index and the state's index, both counted from 0.
    EXPECT_EQ(e->anims().slots[0].origin, (RecordRef { 0, 0 }));

    // Taking it: a click with the sprite under the centre.
    click_in_view(*e);
    auto clicked = events_of<event::SpriteClicked>(*e);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].id, 2);
    EXPECT_FALSE(e->anims().slots[0].visible);
    // The record holds the id 2, the state 0 for hidden and the kind 2 for an object. It is what
    // remembers that the object is gone, apart from the slot itself.
    EXPECT_EQ(e->anims().show_states, (std::vector<ShowState> { { 2, 0, 2 } }));
    EXPECT_EQ(e->interface().taken_objects, (std::vector<std::int32_t> { 2 }));
    EXPECT_EQ(var(*e, "OBJETENMAIN"), 2);
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.frame, 7);
    EXPECT_EQ(e->copies().objetenmain, 2);
    // A sprite click never moves: no zone move, and CLICZONE is back to 0.
    EXPECT_EQ(var(*e, "CLICZONE"), 0);
}

TEST(Q2Engine, StatesHandOverToTheirSuccessor)
{
    Game g;
    fx::WamEntity horse { "horse", "hor", 3, 1, {} };
    auto state = [](char letter, std::uint32_t visible, std::string_view next) {
        std::array<std::uint32_t, 12> s {};
        s[0] = std::uint8_t(letter);
        s[1] = 1;
        s[2] = 1;
        // The successor's name is packed four letters to a word, lowest byte first, from word 4
        // on. For "B1" the word is 0x42 plus 0x31 << 8, so 0x3142. More than eight letters would
        // run into word 6, the flag for objects to take.
        for (std::size_t b = 0; b < next.size(); ++b)
            s[4 + b / 4] |= std::uint32_t(std::uint8_t(next[b])) << (8 * (b % 4));
        s[10] = visible;
        s[11] = 1;
        return s;
    };
    horse.states = { state('A', 1, "B1"), state('B', 0, "") };
    g.world.entities.push_back(horse);
    g.disc["datas_q2/spw/horA1001000.spw"] = fx::spw_bytes(2);
    g.disc["datas_q2/spw/horB1001000.spw"] = fx::spw_bytes(2);
    auto e = g.started();
    ASSERT_EQ(e->anims().slots.size(), 2u);
    // The successor is given twice: as entity 0 and state 1 in the world file, and as slot 1 among
    // the loaded animations.
    EXPECT_EQ(e->anims().slots[0].successor, (RecordRef { 0, 1 }));
    EXPECT_EQ(e->anims().slots[0].link, 1);
    EXPECT_FALSE(e->anims().slots[1].visible);
    double t = 0.01;
    for (int i = 0; i < 6 && e->anims().slots[0].visible; ++i) {
        e->set_clock(t);
        e->pass(std::nullopt);
        // A step of 0.07 s is a little longer than a tick, so each round runs one. Six rounds are
        // more than enough for an animation of two pictures.
        t += 0.07;
    }
    EXPECT_FALSE(e->anims().slots[0].visible);
    EXPECT_TRUE(e->anims().slots[1].visible);
}

TEST(Q2Engine, NamesThatLeaveTheirFolderAreNotRead)
{
    // A name is refused when one of its parts is exactly "..", with either kind of slash, even
    // where the path would end up inside again as in "a/../b". Three dots are an ordinary name.
    struct Case {
        std::string_view name;
        bool stays;
    };
    for (auto c : { Case { "v1.hnm", true }, Case { "..\\escape.hnm", false }, Case { "a/../b", false }, Case { "..", false },
             Case { "...", true }, Case { "sub\\v.hnm", true } })
        EXPECT_EQ(stays_in_folder(c.name), c.stays) << c.name;

    Game g;
    g.world.views[1].warp = "..\\escape.hnm";
    // The film does exist at the place the name leads to, so the error shows that the name was
    // refused and not that a file was missing.
    g.disc["datas_q2/escape.hnm"] = fx::warp_film();
    auto e = g.started();
    auto r = e->enter_view(2, 0.0f, 0.0f);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, EngineErrorKind::WarpMissing);
}

TEST(Q2Engine, ShowStatesTellWhoIsHidden)
{
    // A record holds the id, the state and the kind, 1 for characters and 2 for objects. States 0
    // and -1 hide, 1 and 2 show, and without a matching record the thing is shown.
    struct Case {
        std::string_view name;
        ShowState record;
        bool hidden;
    };
    // KEY is both a character (4) and an object (1): the object counts.
    Case const cases[] = {
        { "KEY", { 1, 0, 2 }, true },
        { "KEY", { 4, 0, 1 }, false },
        { "HERO", { 1, 0, 1 }, true },
        { "HERO", { 1, 1, 1 }, false },
        { "HERO", { 1, 2, 1 }, false },
        { "TORCH", { 2, -1, 2 }, true },
        { "NOBODY", { 0, 0, 1 }, true }, // neither: character 0
        { "HERO", { 7, 0, 1 }, false },  // no record: shown
    };
    Game g;
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    for (auto const& c : cases) {
        // The list is replaced for each case, so only one record can decide the answer.
        e->anims_mut().show_states = { c.record };
        EXPECT_EQ(e->perso_hidden(c.name), c.hidden) << c.name << " " << c.record.id << "," << c.record.state;
    }
}

TEST(Q2Engine, ATakenObjectShowsInTheHand)
{
    Game g;
    fx::WamEntity horse { "horse", "hor", 2, 2, {} };
    std::array<std::uint32_t, 12> state {};
    state[0] = 'A';
    state[1] = 1;
    state[2] = 1;
    state[6] = 1;
    state[10] = 1;
    state[11] = 1;
    horse.states.push_back(state);
    g.world.entities.push_back(horse);
    g.disc["datas_q2/spw/horA1001000.spw"] = fx::spw_bytes(3, std::array<std::uint16_t, 4> { 512, 512, 0, 0 }, 0x3F);
    std::array<std::uint16_t, 256> palette {};
    palette[1] = 0x7FFF;
    // TORCH uses frame 7, so the bank needs eight sprites, 0 to 7, for that frame to exist.
    g.install["spr/objeire.spr"] = fx::spr_bank_bytes(std::vector<fx::BankSprite>(8, fx::BankSprite { 4, 4, 1, 0, 0 }), palette);
    auto e = g.started();
    ASSERT_TRUE(e->has_objects_bank());
    auto options = e->options();
    options.cross_hair = false; // the plan holds the sprites only
    e->set_options(options);
    std::vector<std::uint16_t> frame(640 * 480, 0);
    e->pass(frame);
    // The animation is already drawn here, so the later difference at this pixel comes from taking
    // the object.
    std::uint16_t const before = frame[241 * 640 + 321];
    e->click(1.0);
    e->pass(frame);
    e->pass(frame);
    // The hand, and the cursor showing the object too.
    EXPECT_EQ(e->plan(), (std::vector<CentreDraw> { CentreSprite { 1, 7, 320, 240 }, CentreSprite { 1, 7, 320, 240 } }));
    EXPECT_NE(frame[241 * 640 + 321], before);
    // The palette's 0x7FFF has five bits for each colour. The frame has six for green, and 31
    // becomes 62 there, which gives 0xFFDF and not 0xFFFF.
    EXPECT_EQ(frame[241 * 640 + 321], 0xFFDF);
}

TEST(Q2Engine, TransitionSpritesStopAtTen)
{
    struct Case {
        std::size_t loadable;
        bool fails;
    };
    for (auto c : { Case { 10, false }, Case { 11, true } }) {
        Game g;
        auto& dest = g.world.views[1].destinations[0];
        // A hidden one and one without its file never count.
        for (std::size_t k = 0; k <= c.loadable; ++k) {
            std::string name = "thing" + std::to_string(k);
            dest.texts.push_back(name);
            g.world.entities.push_back(fx::WamEntity { name, "c" + std::to_string(k), 1, 1, {} });
            // The last thing gets no file. With ten loadable ones the destination names eleven
            // things and HERO, and still only ten banks are loaded, which just fits.
            if (k < c.loadable)
                g.disc[fmt::format("datas_q2/spf/c{}002001.spr", k)] = fx::spr_bank_bytes({ fx::BankSprite {} });
        }
        dest.texts.insert(dest.texts.begin() + 1, "HERO");
        g.disc["datas_q2/spf/h002001.spr"] = fx::spr_bank_bytes({ fx::BankSprite {} });
        g.world.entities.push_back(fx::WamEntity { "HERO", "h", 1, 1, {} });
        auto e = g.started();
        // HERO has a file and would be the eleventh bank in the first case, so that case passes
        // only if hidden characters are left out before counting.
        e->anims_mut().show_states = { { 1, 0, 1 } }; // HERO hidden
        ASSERT_TRUE(e->enter_view(2, kAhead, 0.0f).has_value());
        click_in_view(*e);
        EXPECT_EQ(e->quit_requested(), c.fails) << c.loadable;
        if (c.fails) {
            EXPECT_EQ(*e->script()->error, "QvlSpr_init_spf() : nb_spf>=MAX_SPF!!");
            // The ten banks loaded before the error stay loaded, and the eleventh is not added.
            EXPECT_EQ(e->transition_banks(), 10u);
        } else {
            EXPECT_EQ(e->transition_banks(), c.loadable);
        }
    }
}

TEST(Q2Engine, TooManyAnimationsEndTheGame)
{
    Game g;
    for (std::uint32_t i = 0; i < 35; ++i) {
        // Each entity has one state in view 1 and its number makes the file name unique, so all 35
        // files exist and only the limit can stop the loading.
        fx::WamEntity thing { "thing", "e", 1, 1, {} };
        std::array<std::uint32_t, 12> state {};
        state[0] = 'A';
        state[1] = i;
        state[2] = 1;
        state[10] = 1;
        state[11] = 1;
        thing.states.push_back(state);
        g.world.entities.push_back(thing);
        g.disc[fmt::format("datas_q2/spw/eA{}001000.spw", i)] = fx::spw_bytes(2);
    }
    // The fixture's started() cannot be used, since it expects the new game to succeed.
    auto e = g.boot();
    EXPECT_FALSE(e->start_new_game().has_value());
    EXPECT_TRUE(e->quit_requested());
    // The numbers begin at 0, so eA34 is the 35th animation. The 34 before it are loaded and stay
    // in their slots.
    EXPECT_EQ(*e->script()->error, "QvlSpw_load(): n>MAX_SPW_VISIBLES for :eA34001000.SPW");
    EXPECT_EQ(e->anims().slots.size(), kMaxAnims);
}

TEST(Q2Engine, LargeScreenDrawsTheViewAt800)
{
    Game g;
    auto e = g.started();
    e->set_screen_800(true);
    // The frame must have the size of the large screen. One of 640x480 would be too short for it.
    std::vector<std::uint16_t> frame(800 * 600, 0x1234);
    e->pass(frame);
    EXPECT_EQ(e->screen_w(), 800u);
    EXPECT_EQ(e->screen_h(), 600u);
    EXPECT_EQ(e->camera().cx, 400.0f);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), std::uint16_t(0x1234)), 0);
}

// ---- Lending and fatal errors ----

TEST(Q2Engine, LoanWithoutScriptRunsNothing)
{
    Game g;
    auto e = Engine::blank(g.files(), 0, 640, 480, 1);
    bool ran = false;
    // Without a script there is nothing to lend, so the function is not called and the result is
    // empty. Callers have to check it before they use the value.
    auto r = e->with_script([&](quelvara2_engine::script::Script&, quelvara2_engine::script::host::Host&) {
        ran = true;
        return 1;
    });
    EXPECT_FALSE(r.has_value());
    EXPECT_FALSE(ran);
    e->run_command("(MYVAR=3)");
    EXPECT_FALSE(e->quit_requested());
}

TEST(Q2Engine, LoanCopiesTheSharedStateBack)
{
    Game g;
    auto e = g.started();
    auto r = e->with_script([](quelvara2_engine::script::Script& s, quelvara2_engine::script::host::Host&) {
        // The engine lends its precision mode along with the script; it is still 0 because no pass
        // has been made.
        EXPECT_EQ(s.precision, 0);
        s.set_key(quelvara2_engine::script::key::ClicZone, 5);
        s.set_key(quelvara2_engine::script::key::ObjetEnMain, 2);
        // The sprite is set together with the flag that says the hand changed, and after the loan
        // both the hand and the copy of OBJETENMAIN must follow.
        s.hand_changed = true;
        s.hand_sprite = 7;
        s.click_pending = true;
        return 42;
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 42);
    EXPECT_EQ(e->copies().cliczone, 5);
    EXPECT_EQ(e->copies().objetenmain, 2);
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.frame, 7);
    EXPECT_TRUE(e->input().click_pending);
    EXPECT_TRUE(e->has_script());
}

TEST(Q2Engine, RunCommandSetsAVariable)
{
    Game g;
    auto e = g.started();
    e->run_command("(MYVAR=3)");
    EXPECT_EQ(var(*e, "MYVAR"), 3);
}

TEST(Q2Engine, EngineErrorDuringALoanEndsTheGameAtTheEndOfTheLoan)
{
    Game g;
    auto e = g.started();
    e->with_script([&](quelvara2_engine::script::Script&, quelvara2_engine::script::host::Host&) {
        // No animation command runs, yet the error is not left behind.
        e->engine_fatal("boom");
        // The script is on loan at this point, so the error waits in pending_fatal. It is written
        // to the script, and the game ended, once the loan is over.
        EXPECT_TRUE(e->pending_fatal().has_value());
    });
    EXPECT_FALSE(e->pending_fatal().has_value());
    EXPECT_TRUE(e->quit_requested());
    EXPECT_EQ(*e->script()->error, "boom");
}

TEST(Q2Engine, FatalBeforeAnyViewQuitsWithoutSave)
{
    Game g;
    auto e = g.boot();
    auto store = std::make_shared<quelvara_engine::MemStore>();
    e->set_store(store);
    e->engine_fatal("early");
    EXPECT_TRUE(e->quit_requested());
    // No view has been entered, so there is no place in the game to save and the store stays
    // empty.
    EXPECT_TRUE(store->list().empty());
    EXPECT_EQ(e->player_number(), 0);
}

TEST(Q2Engine, EmergencySavesTakeTheLowestFreeSlot)
{
    Game g;
    auto store = std::make_shared<quelvara_engine::MemStore>();
    std::vector<std::string> written;
    // Every round is a new game over the same store, so the saves of earlier rounds take up slots
    // and the next one has to find a free one.
    for (int round = 0; round < 3; ++round) {
        auto e = g.started();
        e->set_store(store);
        e->engine_fatal("first");
        // The second error comes after the game has already ended. It must add neither an event
        // nor a save, and the text of the first one is kept.
        e->engine_fatal("second");
        EXPECT_TRUE(e->quit_requested());
        EXPECT_EQ(e->player_number(), 9);
        auto fatal = events_of<event::Fatal>(*e);
        ASSERT_EQ(fatal.size(), 1u);
        EXPECT_EQ(fatal[0].text, "first");
        ASSERT_TRUE(fatal[0].save.has_value());
        written.push_back(*fatal[0].save);
    }
    // Under "save/", where the menu's save pages list them.
    EXPECT_EQ(written, (std::vector<std::string> { "save/QVL09_08.SAV", "save/QVL09_09.SAV", "save/QVL09_10.SAV" }));
    auto saved = store->read("save/QVL09_08.SAV");
    ASSERT_TRUE(saved.has_value());
    // The save is read back to show that it is a complete record of the place where the game
    // stopped, and not just a file with the right name.
    auto record = quelvara2_data::save::read_save(*saved);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->first.header().wam, "chine.wam");
    EXPECT_EQ(record->first.header().view, 1);
}

} // namespace

} // namespace engine_engine_test

// The game-2 engine's dialogue mode over a made-up world: the script's world
// change loads the dialogue script, dialogues open and fail with their texts,
// voices end lines by the clock, clicks skip lines, the end gives the mode
// back and tells the script, the full-screen dialogues of the 800x600
// screen, and the characters a dialogue hides while it runs.
#include "quelvara2_engine/engine/engine.h"

#include "../dialog/dialog_fixture.h"
#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
namespace dfx = dialog_fixture;

// One pass lasts this many seconds in the voice test, close to a sixtieth of a second. Its 400
// passes cover about 6.7 s, well beyond the 2 s that the voice lasts.
constexpr double kFrame = 0.016683217477656404;

// A chapter that enters world 5 (dialogue files "TI") and view 1 of
// "chine.wam"; dialogue 1: the monk (a 44,100-sample voice), then the hero;
// dialogue 3 fails on its mood; dialogues 44 and 45 are one voice-over each.
struct DialogGame : Installation {
    // Without scripts the world still loads and view 1 can be entered. Only the dialogue files and
    // the voice are left out, so start_dialog has nothing to open.
    explicit DialogGame(bool with_scripts = true)
    {
        auto defs = quelvara2_engine::script::testing::definitions(false);
        defs.variables.emplace_back("FRAMECHEVAL");
        install["scenar/defnames.con"] = defs.bytes();
        install["scenar/chapi000.con"]
            = fx::chapter_script({ "/INIT", "/set (MONDE=5)", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT" });
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
        if (!with_scripts)
            return;
        // Each key is the dialogue number and the line number, and it has to appear in the command
        // file below as well. Dialogue 9 is in neither file, which the tests use as the unknown
        // dialogue.
        install["loc/dialTI.txt"] = dfx::text("1_1\tMoine\tHello.\r\n1_2\tHeros\tHello to you.\r\n3_1\tMoine\tx\r\n3_2\tMoine\ty\r\n"
                                               "44_1\tMoine\tfull\r\n45_1\tMoine\thalf\r\n2_1\tMoine\tbells\r\n");
        // The mood that makes dialogue 3 fail is on its second line, so the error names 3_2 and
        // not 3_1. Dialogue 2 has a range from 1 to 3 instead of a voice, for the test of
        // dialogues over films.
        install["scenar/comTI.txt"] = dfx::text("1_1\tMoine,voixoff\r\n1_2\tHeros,stand1\r\n3_1\tMoine\r\n3_2\tMoine,humeur0\r\n"
                                                "44_1\tMoine,voixoff\r\n45_1\tMoine,voixoff\r\n2_1\tMoine,from1,to3,cinema\r\n");
        install["scenar/infoTI.txt"] = dfx::text("[Perso]Moine\n[Mesh]moine\n[FinPerso]\n[Perso]Heros\n[Mesh]heros\n[FinPerso]\n");
        disc["datas_q2/apc/dial/1_1.apc"] = dfx::voice(44100);
    }
};

TEST(Q2EngineDialog, TheWorldChangeLoadsTheScriptAndADialogueOpens)
{
    DialogGame g;
    auto e = g.started();
    ASSERT_TRUE(e->dialogs().scripts);
    // The script's MONDE=5 ends up as the pair "TI" and 4, so the number kept here is one below
    // the script's.
    EXPECT_EQ(e->dialogs().scripts->world, (quelvara2_engine::dialog::DialogWorld { "TI", 4 }));
    ASSERT_TRUE(e->start_dialog(1));
    // The mode changes within start_dialog itself, before any tick has run.
    EXPECT_EQ(e->mode(), LoopType::Dialog);
    ASSERT_TRUE(e->dialogs().dialog);
    EXPECT_FALSE(e->dialogs().dialog->running()) << "the first tick starts line 0";
    EXPECT_EQ(e->dialogs().mode_before_dialog, 0);
}

TEST(Q2EngineDialog, OpeningErrorsKeepTheMode)
{
    // The flag goes to DialogGame's constructor: false gives an installation without dialogue
    // files, true one where only the number can be wrong.
    struct Case {
        bool scripts;
        std::int32_t number;
        std::string text;
    };
    Case const cases[] = {
        { false, 1, "the world's dialog scripts not found" },
        { true, 3, "dialog script error: dial 3: 3_2: humeur0" },
        { true, 9, "dialog 9 is in no line of the script" },
    };
    for (auto const& c : cases) {
        // Each case boots its own game, so an error from one case cannot leave state behind for
        // the next.
        DialogGame g(c.scripts);
        auto e = g.started();
        auto opened = e->start_dialog(c.number);
        ASSERT_FALSE(opened);
        EXPECT_EQ(quelvara2_engine::dialog::message(opened.error()), c.text);
        EXPECT_EQ(e->mode(), LoopType::Warp);
        EXPECT_FALSE(e->dialogs().dialog);
    }
    // The script's operation logs the error and goes on.
    DialogGame g;
    auto e = g.started();
    // run_command hands back no result to check, so the warning and the unchanged mode are what
    // show that the dialogue was refused.
    std::string log = quelvara_testing::warnings_while([&] { e->run_command("(DIAL=3)"); });
    EXPECT_NE(log.find("QvlDial_start(3): dialog script error: dial 3: 3_2: humeur0"), std::string::npos) << log;
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

TEST(Q2EngineDialog, AVoiceOf44100SamplesEndsItsLineTwoSecondsLaterHeadless)
{
    DialogGame g;
    auto e = g.started();
    ASSERT_TRUE(e->start_dialog(1));
    std::optional<double> started, next_line;
    // The limit of 400 passes keeps the test from hanging if the line never ends. In that case
    // next_line stays empty and the assertion after the loop fails.
    for (std::uint64_t i = 0; i < 400 && !next_line; ++i) {
        e->set_clock(double(i) * kFrame);
        e->pass(std::nullopt);
        auto const& d = e->dialogs().dialog;
        ASSERT_TRUE(d);
        if (!started && d->running())
            started = d->voice_start();
        if (d->running() && d->line_index() == 1)
            next_line = e->clock().clock;
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(next_line);
    // The line is over at the first tick at or after +2.0 s; the next tick
    // starts the next line.
    EXPECT_GE(*next_line - *started, 2.0);
    // The upper bound allows two ticks of 1/15 s, one to end the line and one to start the next,
    // plus one pass, because ticks run only when a pass or clock change comes. That is 2.0 + 0.133
    // + 0.017, about 2.15 s.
    EXPECT_LT(*next_line - *started, 2.0 + 2.0 / 15 + kFrame);
}

// Opens dialogue 1 and skips the monk's line with a click: the hero speaks.
void to_heros_line(Engine& e)
{
    ASSERT_TRUE(e.start_dialog(1));
    e.set_clock(0.1);
    e.pass(std::nullopt);
    ASSERT_TRUE(e.dialogs().dialog->running());
    e.click(0.2);
    // The skip is noted at the click itself, before the next tick acts on it.
    EXPECT_TRUE(e.dialogs().dialog->skip());
    EXPECT_FALSE(e.input().click_pending) << "the click goes to the dialogue";
    e.set_clock(0.2);
    e.pass(std::nullopt);
    e.set_clock(0.3);
    e.pass(std::nullopt);
    ASSERT_EQ(e.dialogs().dialog->line_index(), 1u);
}

TEST(Q2EngineDialog, AClickSkipsALineAndTheEndGivesTheModeBackAndTellsTheScript)
{
    DialogGame g;
    auto e = g.started();
    auto const orientation = e->camera().orientation;
    to_heros_line(*e);
    EXPECT_NE(e->camera().orientation, orientation) << "the hero's line turns the camera";
    // A value other than 0 is put in first, so that the 0 read after the dialogue can only come
    // from its end.
    e->script_mut()->set_var("CLICPERSO", 5);
    // The hero's line is the last one. As with the monk's line, the click is followed by two
    // ticks, at 0.4 and 0.5, and after them the dialogue is gone.
    e->click(0.4);
    e->set_clock(0.4);
    e->pass(std::nullopt);
    e->set_clock(0.5);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->dialogs().dialog);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_EQ(e->script()->var("CLICPERSO"), 0) << "the script was told";
    EXPECT_EQ(e->script()->var("SUJET"), -2);
}

// A dialogue tick runs the music's fade, then the music pass, then the
// dialogue: a fade that reaches its end in the tick opens the next piece in
// the same tick (state 1, and then 0 here since no piece is installed), also
// in the tick whose dialogue step ends the dialogue.
TEST(Q2EngineDialog, ADialogueTickFadesThenFeedsTheMusicThenStepsTheDialogue)
{
    DialogGame g;
    auto e = g.started();
    to_heros_line(*e);
    e->click(0.4);
    double now = 0.4;
    int ticks = 0;
    for (; ticks < 10 && e->dialogs().dialog; ++ticks) {
        ASSERT_EQ(e->mode(), LoopType::Dialog);
        e->set_clock(now);
        now += 0.1;
        auto& music = e->audio_mut().music;
        // Level and target are equal, so the fade is already at its end when the tick runs. It is
        // armed again before every tick, so that each one has a fade to finish, including the tick
        // that closes the dialogue.
        music.level = 0;
        music.target = 0;
        music.then = 1;
        music.arm();
        e->tick();
        EXPECT_EQ(e->audio().music.state, 0) << "tick " << ticks;
    }
    EXPECT_FALSE(e->dialogs().dialog);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_GT(ticks, 0);
    // Outside the dialogue mode the tick runs the fade only.
    auto& music = e->audio_mut().music;
    music.then = 1;
    music.arm();
    e->tick();
    // The state stays at 1 here because no music pass follows the fade. In the dialogue mode that
    // pass would have found no piece and set it to 0 within the same tick.
    EXPECT_EQ(e->audio().music.state, 1);
}

TEST(Q2EngineDialog, StoppingOnTheHerosLineTurnsTheCameraBack)
{
    DialogGame g;
    auto e = g.started();
    auto const orientation = e->camera().orientation;
    to_heros_line(*e);
    // A second dialogue from the command line stops the first.
    std::string log = quelvara_testing::warnings_while([&] { ASSERT_TRUE(e->start_dialog(44)); });
    EXPECT_NE(log.find("SetVariables : QvlDial_start : a dialog is running"), std::string::npos);
    EXPECT_EQ(e->dialogs().dialog->number(), 44u);
    quelvara2_engine::camera::Camera back = e->camera();
    back.orientation = orientation;
    // The expected camera gets the same two turns, one for the start of the hero's line and one
    // for leaving it. Comparing with the saved orientation would not do, because the equality is
    // exact and the rounding of two float turns need not cancel out.
    back.yaw(quelvara2_engine::camera::kPi32);
    back.yaw(quelvara2_engine::camera::kPi32);
    EXPECT_EQ(e->camera().orientation, back.orientation);
    e->stop_dialog();
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

TEST(Q2EngineDialog, FullScreenDialoguesOfThe800Screen)
{
    struct Case {
        std::int32_t number;
        float centre_x;
    };
    // Dialogue 44 is centred on the 800 wide screen, 800 / 2 = 400, and dialogue 45 on a 640 wide
    // picture, 640 / 2 = 320.
    Case const cases[] = { { 44, 400.0f }, { 45, 320.0f } };
    for (auto const& c : cases) {
        DialogGame g;
        auto e = g.started();
        e->set_screen_800(true);
        e->pass(std::nullopt);
        ASSERT_EQ(e->screen_w(), 800u);
        ASSERT_TRUE(e->start_dialog(c.number));
        EXPECT_EQ(e->camera().cx, c.centre_x) << c.number;
        e->stop_dialog();
        EXPECT_EQ(e->camera().cx, 400.0f) << "the view draws at 800x600 again";
    }
}

TEST(Q2EngineDialog, EscapeEndsTheDialogue)
{
    DialogGame g;
    auto e = g.started();
    ASSERT_TRUE(e->start_dialog(1));
    // No clock step or pass follows, so escape has to end the dialogue and restore the mode by
    // itself.
    e->escape();
    EXPECT_FALSE(e->dialogs().dialog);
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

TEST(Q2EngineDialog, DialoguesOverFilmsStepOncePerFilmFrame)
{
    DialogGame g;
    auto e = g.started();
    // Dialogue 9 is in no line of the script. The refusal is a warning and leaves film_dialog
    // empty, so the film can go on without it.
    std::string log = quelvara_testing::warnings_while([&] { e->film_dialog_open(9); });
    EXPECT_NE(log.find("cinema: dialog 9 cannot be played over the film"), std::string::npos) << log;
    EXPECT_FALSE(e->dialogs().film_dialog);
    e->film_dialog_open(2);
    ASSERT_TRUE(e->dialogs().film_dialog);
    EXPECT_EQ(e->mode(), LoopType::Warp) << "a film dialogue changes no mode";
    std::vector<std::uint16_t> frame(640 * 480, 0);
    std::vector<std::int32_t> counts;
    for (int i = 0; i < 6; ++i) {
        e->film_dialog_pass(std::span<std::uint16_t>(frame));
        auto const& d = e->dialogs().film_dialog;
        ASSERT_TRUE(d);
        // The -9 marks a step after which no line is running; it differs from the -1 that the
        // count starts with. The dialogue object is still there after the sixth step, although its
        // line is over.
        counts.push_back(d->running() ? d->cinema_frames() : -9);
    }
    // The line starts at the first step and lasts until its count passes 3.
    EXPECT_EQ(counts, (std::vector<std::int32_t> { -1, 0, 1, 2, 3, -9 }));
}

// In HD the hero's spoken line leaves its capture and is composed at window
// resolution over the view's HD picture, which stays aside until the view
// is drawn again; without HD nothing is captured.
TEST(Q2EngineDialog, TheSpokenLineIsComposedAtWindowResolutionInHd)
{
    for (bool hd : { false, true }) {
        DialogGame g;
        auto e = g.started();
        auto switches = e->enhancements();
        switches.hd = hd;
        e->set_enhancements(switches);
        e->set_hd_output(true, 24, 1);
        to_heros_line(*e);
        std::vector<std::uint16_t> frame(640 * 480);
        // The last tick ran at 0.3 and the next is due at about 0.367, so this pass draws the
        // hero's line without stepping the dialogue.
        e->set_clock(0.35);
        e->pass(std::span<std::uint16_t>(frame));
        ASSERT_EQ(e->mode(), LoopType::Dialog) << hd;
        auto const& state = e->hd();
        EXPECT_EQ(state.published_panorama, hd);
        EXPECT_EQ(!state.dialog_capture.after_head.empty(), hd) << "captured";
        if (!hd)
            continue;
        EXPECT_FALSE(state.layer_current) << "the dialogue's picture is in the layer";
        // The 24 given to set_hd_output scales both sides: 24 * 42 = 1008 wide and 24 * 30 = 720
        // high, so 725,760 pixels are kept.
        EXPECT_EQ(state.kept_picture.size(), 24u * 42u * 24u * 30u) << "the view's HD picture aside";
        EXPECT_EQ(state.layer.width, 24u * 42u);
        EXPECT_TRUE(state.layer.base == state.dialog_capture.after_head);
        EXPECT_FALSE(state.dialog_capture.valid) << "used up";
    }
}

} // namespace

// ---- characters hidden while a dialogue runs

// A character slot (kind 1) of the definitions' character `name`, or an
// object slot (kind 2) with that id.
AnimSlot character(Engine const& e, std::string_view name, bool visible, std::int32_t kind = 1)
{
    AnimSlot s;
    s.kind = kind;
    // The name is looked up among the characters for object slots too, so both kinds can carry the
    // same id. A name that is not in the definitions makes value() throw.
    s.id = static_cast<std::int32_t>(e.defnames().id(quelvara2_data::defnames::kCharacters, name).value());
    s.visible = visible;
    s.running = false;
    return s;
}

std::vector<bool> visibility(Engine const& e)
{
    std::vector<bool> out;
    for (auto const& s : e.anims().slots)
        out.push_back(s.visible);
    return out;
}

TEST(Q2EngineDialog, TheDialoguesListHidesTheFirstVisibleCharacterItNames)
{
    struct Slot {
        std::string name;
        bool visible;
        std::int32_t kind;
    };
    struct Case {
        std::string what;
        std::vector<Slot> slots;
        std::vector<std::string> list;
        std::vector<bool> after;
        std::optional<std::size_t> hidden;
    };
    // In the first case NOBODY matches no slot and CHAC comes before HERO in the list, so slot 1
    // is hidden although HERO stands in slot 0. The order of the list decides, not the order of
    // the slots.
    Case const cases[] = {
        { "names in list order", { { "HERO", true, 1 }, { "CHAC", true, 1 } }, { "NOBODY", "CHAC", "HERO" }, { true, false }, 1 },
        { "one slot only", { { "HERO", true, 1 }, { "HERO", true, 1 } }, { "HERO" }, { false, true }, 0 },
        { "a hidden one is passed over", { { "HERO", false, 1 }, { "CHAC", true, 1 } }, { "HERO", "CHAC" }, { false, false }, 1 },
        { "objects are not characters", { { "HERO", true, 2 } }, { "HERO" }, { true }, std::nullopt },
        { "nobody visible is named", { { "CHAC", true, 1 } }, { "HERO" }, { true }, std::nullopt },
        { "an empty list", { { "CHAC", true, 1 } }, {}, { true }, std::nullopt },
    };
    for (auto const& c : cases) {
        DialogGame g;
        auto e = g.started();
        ASSERT_TRUE(e->start_dialog(1));
        e->anims_mut().slots.clear();
        for (auto const& s : c.slots)
            e->anims_mut().slots.push_back(character(*e, s.name, s.visible, s.kind));
        e->dialogs_mut().dialog->set_hidden(c.list);
        e->sync_hidden();
        EXPECT_EQ(visibility(*e), c.after) << c.what;
        // The list is remembered even when no slot was hidden, with an empty index, so a list
        // without a match also counts as applied.
        EXPECT_EQ(e->dialogs().hidden_sync, (HiddenSync { c.hidden, c.list, true })) << c.what;
    }
}

TEST(Q2EngineDialog, TheHiddenListIsAppliedOnceAgainAfterAViewEntryAndUndoneAtTheEnd)
{
    DialogGame g;
    auto e = g.started();
    ASSERT_TRUE(e->start_dialog(1));
    // Slot 0 is HERO and slot 1 is CHAC. There are only two names, so at most two flags may be
    // passed.
    auto place = [&](std::vector<bool> visible) {
        e->anims_mut().slots.clear();
        std::string const names[] = { "HERO", "CHAC" };
        for (std::size_t i = 0; i < visible.size(); ++i)
            e->anims_mut().slots.push_back(character(*e, names[i], visible[i]));
    };
    // Only the clock moves here, without a pass. A call to set_clock runs the tick that the call
    // before it found due, so three calls are enough to get at least one tick run.
    auto ticks = [&](double from) {
        for (int i = 0; i < 3; ++i)
            e->set_clock(from + 0.1 * i);
    };
    place({ true, true });
    ticks(0.1);
    EXPECT_EQ(visibility(*e), (std::vector<bool> { true, true })) << "no list: nothing changes";
    EXPECT_FALSE(e->dialogs().hidden_sync);

    // The steps build on each other: each one starts from the slots and the list that the step
    // before it left, so their order matters.
    struct Step {
        std::string what;
        std::function<void()> act;
        std::vector<bool> after;
    };
    Step const steps[] = {
        { "the tick hides the character named",
            [&] {
                e->dialogs_mut().dialog->set_hidden(std::vector<std::string> { "HERO" });
                ticks(0.5);
            },
            { false, true } },
        { "an unchanged list is not applied again",
            [&] {
                // The slot is made visible by hand behind the engine's back. It stays visible
                // through the ticks because the list is the same as the one already applied.
                e->anims_mut().slots[0].visible = true;
                ticks(1.0);
            },
            { true, true } },
        { "a new list shows the one hidden and hides the next",
            [&] {
                // The step before left HERO visible, so it is hidden again here. Otherwise the
                // test could not see that the new list shows it.
                e->anims_mut().slots[0].visible = false;
                e->dialogs_mut().dialog->set_hidden(std::vector<std::string> { "CHAC" });
                e->sync_hidden();
            },
            { true, false } },
        { "a view entry applies the list again to the characters loaded",
            [&] {
                ASSERT_TRUE(e->enter_view(1, 0.0f, 0.0f));
                // Entering a view replaces the slots, so an index kept from the old view could
                // show the wrong character. The index is dropped while the dialogue and its list
                // stay.
                EXPECT_EQ(e->dialogs().hidden_sync->hidden, std::nullopt) << "the old slot is forgotten";
                place({ true, true });
                e->sync_hidden();
            },
            { true, false } },
        { "stopping the dialogue shows the character again",
            [&] {
                e->stop_dialog();
                EXPECT_FALSE(e->dialogs().hidden_sync);
            },
            { true, true } },
    };
    for (auto const& s : steps) {
        s.act();
        EXPECT_EQ(visibility(*e), s.after) << s.what;
    }
}

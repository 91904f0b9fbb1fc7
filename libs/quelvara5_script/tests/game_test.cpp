// The game manager over a recording stage: a new game to its first view with
// each transition, clicks, timers, and saving and loading games.
#include "fake_engine.h"

#include "quelvara5_script/game.h"
#include "quelvara5_script/saves.h"

#include <cmath>
#include <cstring>

namespace quelvara5_script_test {
namespace {

namespace game = quelvara5_script::game;
namespace save = quelvara5_script::save;
using engine::Value;

constexpr double kFrame = 1.0 / 60.0;

// The game's main script: the chapter start goes to a view with the effect
// the test names, and the address comes back from the database.
std::string main_script(std::string const& fx)
{
    return "function InitChapter(path, n) chapter_path = path chapter = n Qvl_Address_Go('hall', 1, '" + fx + "') arrived = true end\n"
           "function Qvl_Address_GetCurrent() return qvl.address.scene, qvl.address.view end\n";
}

struct Manager {
    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    engine::EngineHandle handle { fake };
    game::Game g = make();

    game::Game make()
    {
        auto made = game::Game::create(handle);
        EXPECT_TRUE(made);
        return std::move(*made);
    }
    explicit Manager(std::string const& fx = "no_fx")
    {
        fake->scripts["./datas/scripts/quelvara.lua"] = main_script(fx);
        fake->scripts["./datas/scripts/on_new_game.lua"] = "Qvl_InitChapter(1)";
        fake->scripts["./datas/scripts/on_click_hall.lua"] = "clicks = (clicks or 0) + 1 last_timer = qvl.event.timer.name";
    }
    Value eval(std::string const& code)
    {
        auto r = g.script().one_shot(code, std::nullopt, 1);
        EXPECT_TRUE(r) << r.error();
        return r ? r->front() : Value::nil();
    }
    // Frames until the game plays in its first view with no transition left.
    void start()
    {
        g.new_game();
        for (int i = 0; i < 200 && !(g.state() == game::kPlaying && g.transitions().empty() && g.runs().empty()); ++i)
            g.update(kFrame);
        ASSERT_EQ(g.state(), game::kPlaying);
        ASSERT_TRUE(g.transitions().empty());
        fake->log.clear();
        fake->requests.clear();
    }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        for (auto const& r : fake->requests)
            out.push_back(FakeEngine::request_text(r));
        return out;
    }
    std::vector<std::string> log_lines(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (auto const& l : fake->log)
            if (l.starts_with(prefix))
                out.push_back(l);
        return out;
    }
};

TEST(quelvara5_script_game, NewGameToTheFirstViewWithoutEffect)
{
    Manager m("no_fx");
    m.g.new_game();
    EXPECT_EQ(m.g.state(), game::kNext);
    EXPECT_EQ(m.g.states(), (std::deque<std::uint32_t> { game::kInitChapter, game::kPlaying }));
    EXPECT_EQ(m.requests(), (std::vector<std::string> { "DeleteAutosave" }));
    m.g.update(kFrame); // Next -> InitChapter
    EXPECT_EQ(m.g.state(), game::kInitChapter);
    m.g.update(kFrame); // the chapter starts, the view changes at once
    EXPECT_EQ(m.requests(), (std::vector<std::string> { "DeleteAutosave", "LoadView hall 1", "TransitionEnd" }));
    EXPECT_EQ(m.g.state(), game::kPlaying);
    ASSERT_EQ(m.g.runs().size(), 1u);
    EXPECT_EQ(m.g.runs()[0].state, game::Run::State::OnTransition);
    m.g.update(kFrame); // removed once finished and untouched; the run goes on
    EXPECT_TRUE(m.g.runs().empty());
    EXPECT_TRUE(m.g.transitions().empty());
    EXPECT_EQ(m.eval("return tostring(arrived) .. chapter_path .. chapter"), Value::str("true./datas/scripts/1"));
    EXPECT_EQ(m.g.chapter(), 0u);
    EXPECT_EQ(m.g.script().address(), (std::pair<std::string, std::int32_t> { "hall", 1 }));
    EXPECT_EQ(m.log_lines("Log game manager"), (std::vector<std::string> {
        "Log game manager: state 0 -> 1", "Log game manager: state 1 -> 4" }));
}

TEST(quelvara5_script_game, CentringTurnsTheCameraFirst)
{
    Manager m("centring");
    m.fake->camera_steps_left = 3;
    m.g.new_game();
    m.g.update(kFrame);
    m.g.update(kFrame); // start: centring_start and the first camera step
    std::vector<std::string> frames;
    for (int i = 0; i < 8 && !m.g.transitions().empty(); ++i) {
        m.fake->log.clear();
        m.g.update(kFrame);
        std::string line;
        for (auto const& l : m.fake->log)
            if (!l.starts_with("Log") && !l.starts_with("Resuming") && !l.starts_with("Finished") && !l.starts_with("ScriptMissing"))
                line += l + "; ";
        frames.push_back(line);
    }
    EXPECT_EQ(frames, (std::vector<std::string> {
        "", "", "", // the camera turns
        // Restored and changed; without an enter script it goes on at once.
        "camera_restore 7; request LoadView hall 1; request TransitionEnd; ",
        "", // removed: the run goes on
    }));
}

TEST(quelvara5_script_game, ZoomAndFadeAtSixtyFramesASecond)
{
    Manager m("zoom_and_fade");
    m.g.fov = 1.0f;
    m.g.new_game();
    m.g.update(kFrame);
    int frame = 0;
    int load_frame = -1, end_frame = -1;
    std::vector<std::pair<int, engine::requests::TransitionFov>> fovs;
    m.fake->requests.clear();
    m.g.update(kFrame); // the chapter starts the transition
    for (; frame < 60 && !m.g.transitions().empty(); ++frame) {
        for (auto const& r : m.fake->requests) {
            if (auto const* f = std::get_if<engine::requests::TransitionFov>(&r))
                fovs.emplace_back(frame, *f);
            if (std::holds_alternative<engine::requests::LoadView>(r))
                load_frame = frame;
            if (std::holds_alternative<engine::requests::TransitionEnd>(r))
                end_frame = frame;
        }
        m.fake->requests.clear();
        m.g.update(kFrame);
    }
    ASSERT_GE(load_frame, 0);
    ASSERT_GE(end_frame, 0);
    // Darkening over 0.25 s: fade 1 reached before the view changes.
    EXPECT_EQ(fovs.front().second.fade, 0.0f);
    EXPECT_EQ(fovs.front().second.radians, 1.0f);
    float last_before = 0;
    for (auto const& [f, fov] : fovs)
        if (f < load_frame)
            last_before = fov.fade;
    EXPECT_EQ(last_before, 1.0f);
    EXPECT_EQ(load_frame, 17); // 16 steps past 0.25 s, one frame in phase 1
    // About 0.35 s later the last field of view is the start one, fade 0.
    EXPECT_EQ(end_frame - load_frame, 21);
    EXPECT_EQ(fovs.back().first, end_frame);
    EXPECT_EQ(fovs.back().second.radians, 1.0f);
    EXPECT_EQ(fovs.back().second.fade, 0.0f);
    EXPECT_EQ(m.eval("return arrived"), Value::of_bool(true));
}

TEST(quelvara5_script_game, EnterScriptsAndAFailedViewLoad)
{
    Manager m;
    m.fake->scripts["./datas/scripts/on_enter_view_hall.lua"] = "entered = (entered or 0) + 1";
    m.start();
    EXPECT_EQ(m.eval("return entered"), Value::num(1));
    // Fault: a view that did not load still moved qvl.address there.
    m.fake->broken_views.insert("cellar");
    m.fake->scripts["./datas/scripts/on_enter_view_cellar.lua"] = "cellar_entered = true";
    m.fake->asked.clear();
    ASSERT_TRUE(m.g.run_one_shot("Qvl_Address_Go('cellar', 2, 'no_fx') went_on = true", std::nullopt));
    for (int i = 0; i < 5; ++i)
        m.g.update(kFrame);
    EXPECT_EQ(m.g.script().address(), (std::pair<std::string, std::int32_t> { "hall", 1 }));
    EXPECT_EQ(m.eval("return cellar_entered"), Value::nil());
    EXPECT_EQ(m.eval("return went_on"), Value::of_bool(true));
    EXPECT_EQ(m.log_lines("Log LoadView"), (std::vector<std::string> {
        "Log LoadView: the view 2 of cellar did not load; the game stays where it was" }));
    EXPECT_TRUE(m.g.transitions().empty());
}

TEST(quelvara5_script_game, AnEnterScriptThatMovesOnAndTheSpriteStep)
{
    Manager m("zoom_and_fade");
    m.fake->scripts["./datas/scripts/on_enter_view_hall.lua"] = "Qvl_Address_Go('cellar', 2, 'no_fx') hall_done = true";
    m.g.new_game();
    std::vector<std::string> loads;
    bool stepped_sprites = false, held_sprites = false;
    for (int i = 0; i < 120 && !(m.g.transitions().empty() && m.g.runs().empty() && i > 2); ++i) {
        m.g.update(kFrame);
        if (m.g.sprite_step) {
            (m.g.sprite_step->first ? stepped_sprites : held_sprites) = true;
            m.g.sprite_step.reset(); // as the play loop takes it
        }
    }
    for (auto const& r : m.requests())
        if (r.starts_with("LoadView"))
            loads.push_back(r);
    // The new transition completes first; the frozen one goes on after it.
    EXPECT_EQ(loads, (std::vector<std::string> { "LoadView hall 1", "LoadView cellar 2" }));
    EXPECT_EQ(m.g.script().address(), (std::pair<std::string, std::int32_t> { "cellar", 2 }));
    EXPECT_EQ(m.eval("return tostring(hall_done) .. tostring(arrived)"), Value::str("truetrue"));
    EXPECT_TRUE(stepped_sprites);
    EXPECT_TRUE(held_sprites);
}

TEST(quelvara5_script_game, AnEngineCalledBackIntoIsCaught)
{
#ifdef NDEBUG
    struct Reentrant final : engine::NullEngine {
        engine::EngineHandle* handle = nullptr;
        void event(engine::Event const&) override { handle->borrow()->request(engine::requests::TransitionEnd {}); }
    };
    auto stage = std::make_shared<Reentrant>();
    engine::EngineHandle handle(stage);
    stage->handle = &handle;
    handle.log("x");
    EXPECT_EQ(handle.reentries(), 1u);
    handle.borrow()->request(engine::requests::TransitionEnd {}); // the guard was released
    EXPECT_EQ(handle.reentries(), 1u);
#else
    GTEST_SKIP() << "debug builds stop at the call";
#endif
}

TEST(quelvara5_script_game, ClicksAreTakenOnlyWhenIdle)
{
    Manager m;
    m.start();
    m.eval("qvl.objects.bob = { semantic = 'character' } qvl.objects.key = { semantic = 'item' }");
    EXPECT_TRUE(m.g.click_zone(3, "door"));
    EXPECT_EQ(m.eval("return clicks"), Value::num(1));
    EXPECT_EQ(m.eval("return qvl.event.click.zone.name"), Value::str("door"));
    EXPECT_TRUE(m.g.click_sprite("key", "idle"));
    EXPECT_EQ(m.eval("return qvl.event.click.sprite.name"), Value::str("key"));
    // An object without its data: the error is told and the click still
    // reaches the scene's click script, as a plain object's.
    EXPECT_TRUE(m.g.click_sprite("ghost", "idle"));
    EXPECT_EQ(m.log_lines("ScriptFailed").back(), "ScriptFailed String(CLuaDatabaseManipulator): GetSemantic: no qvl.objects.ghost.semantic");
    EXPECT_EQ(m.eval("return qvl.event.click.sprite.name"), Value::str("ghost"));
    EXPECT_EQ(m.eval("return clicks"), Value::num(3));
    m.eval("function Qvl_Character_GetSubjects() return { { 'hello', true, 1 } } end");
    EXPECT_TRUE(m.g.click_sprite("bob", "idle"));
    EXPECT_EQ(m.g.state(), game::kMenu);
    EXPECT_EQ(m.requests().back(), "SubjectMenu bob");
    EXPECT_FALSE(m.g.click_zone(1, "x")); // in the menu
    // Inventory: picking up, putting down, using on a filled slot.
    m.eval("qvl.hero.inventory.items[2] = 'rope' qvl.hero.inventory.nb_items = 1");
    EXPECT_TRUE(m.g.click_inventory(1));
    EXPECT_EQ(m.g.script().handled_item(), std::string("rope"));
    EXPECT_TRUE(m.g.click_inventory(4));
    EXPECT_EQ(m.eval("return qvl.hero.inventory.items[5]"), Value::str("rope"));
    m.g.script().set_handled_item("knife");
    EXPECT_TRUE(m.g.click_inventory(4));
    EXPECT_EQ(m.eval("return qvl.event.type .. qvl.event.click.inventory.num_slot"), Value::str("compound_inventory_object5"));
    m.g.open_menu();
    m.g.menu_closed();
    EXPECT_EQ(m.g.state(), game::kPlaying);
    EXPECT_FALSE(m.g.click_inventory(0)); // only in the menu
    // The cursor over sprites.
    m.eval("qvl.objects.bob.warp_reachable = { 1 } qvl.objects.key.warp_reachable = { 2 } qvl.hero.handled_item = nil");
    EXPECT_EQ(m.g.sprite_cursor("bob", 1), (std::pair<bool, std::uint8_t> { true, 3 }));
    EXPECT_EQ(m.g.sprite_cursor("key", 1), (std::pair<bool, std::uint8_t> { false, 0 }));
    EXPECT_EQ(m.g.sprite_cursor("key", 2), (std::pair<bool, std::uint8_t> { true, 2 }));
    // The pointer resting on an object whose data is faulty: its check runs
    // every frame, and its error is told once, a new one again. The object
    // is pointed at as a plain one, so that clicks on it are still taken.
    auto const told = m.log_lines("ScriptFailed").size();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(m.g.sprite_cursor("ghost", 1), (std::pair<bool, std::uint8_t> { true, 2 }));
    }
    m.eval("qvl.objects.wisp = { semantic = 7 }");
    EXPECT_EQ(m.g.sprite_cursor("wisp", 1), (std::pair<bool, std::uint8_t> { true, 2 }));
    EXPECT_EQ(m.g.sprite_cursor("ghost", 1), (std::pair<bool, std::uint8_t> { true, 2 }));
    auto const lines = m.log_lines("ScriptFailed");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(told), lines.end()), (std::vector<std::string> {
        "ScriptFailed String(CLuaDatabaseManipulator): GetSemantic: no qvl.objects.ghost.semantic",
        "ScriptFailed String(CLuaDatabaseManipulator): GetSemantic: unknown semantic of wisp" }));
}

// A click whose handling meets a script error (the scene's click script
// failing once, an object without its data) ends only that call: the
// manager is idle again and the next clicks are handled.
struct FailingClick {
    char const* name;
    char const* click_script; // the hall's click script
    char const* objects;      // run before the clicks
    bool on_sprite;           // the clicks are on the sprite "ghost", else on a zone
    char const* told;         // the error told for the first click
};

class ClickErrors : public ::testing::TestWithParam<FailingClick> { };

TEST_P(ClickErrors, TheNextClickIsStillHandled)
{
    auto const& c = GetParam();
    Manager m;
    m.fake->scripts["./datas/scripts/on_click_hall.lua"] = c.click_script;
    m.start();
    m.eval(c.objects);
    auto const click = [&] { return c.on_sprite ? m.g.click_sprite("ghost", "idle") : m.g.click_zone(3, "door"); };
    EXPECT_TRUE(click());
    auto const failed = m.log_lines("ScriptFailed");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.front(), c.told);
    EXPECT_TRUE(m.g.runs().empty());
    EXPECT_EQ(m.g.state(), game::kPlaying);
    EXPECT_TRUE(click());
    EXPECT_TRUE(click());
    EXPECT_EQ(m.eval("return clicks"), Value::num(3));
    EXPECT_EQ(m.g.state(), game::kPlaying);
}

INSTANTIATE_TEST_SUITE_P(quelvara5_script_game, ClickErrors,
    ::testing::Values(
        FailingClick { "ClickScriptFailingOnce",
            "clicks = (clicks or 0) + 1 if clicks == 1 then error('the first click fails', 0) end", "", false,
            "ScriptFailed File(./datas/scripts/on_click_hall.lua): the first click fails" },
        FailingClick { "ObjectWithoutSemantic", "clicks = (clicks or 0) + 1", "qvl.objects.ghost = { warp_reachable = { 1 } }", true,
            "ScriptFailed String(CLuaDatabaseManipulator): GetSemantic: no qvl.objects.ghost.semantic" },
        FailingClick { "CharacterWhoseSubjectsFail", "clicks = (clicks or 0) + 1",
            "qvl.objects.ghost = { semantic = 'character' } function Qvl_Character_GetSubjects() error('no subjects', 0) end", true,
            "ScriptFailed String(CLuaDatabaseManipulator): GetSubjects: no subjects" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(quelvara5_script_game, ErrorsInTheNewGameStopTheManager)
{
    Manager m;
    m.fake->scripts.erase("./datas/scripts/quelvara.lua");
    m.g.new_game();
    EXPECT_EQ(m.g.state(), game::kStopped);
    EXPECT_EQ(m.log_lines("ScriptMissing"), (std::vector<std::string> { "ScriptMissing ./datas/scripts/quelvara.lua" }));
    EXPECT_EQ(m.log_lines("Log CGameManager"), (std::vector<std::string> {
        "Log CGameManager::NewGame() : EvaluateScriptFile (./datas/scripts/quelvara.lua) threw" }));
    Manager raising;
    raising.fake->scripts["./datas/scripts/on_new_game.lua"] = "Qvl_InitChapter(1) error('broken', 0)";
    raising.g.new_game();
    EXPECT_EQ(raising.g.state(), game::kStopped);
    EXPECT_EQ(raising.g.errors(), 1u);
    EXPECT_TRUE(raising.g.runs().empty());
    EXPECT_EQ(raising.log_lines("ScriptFailed"), (std::vector<std::string> { "ScriptFailed File(./datas/scripts/on_new_game.lua): broken" }));
}

// ---------------------------------------------------------------------------
// Timers

TEST(quelvara5_script_game, TimerPausedInAMenu)
{
    Manager m;
    m.start();
    double t0 = m.g.clock();
    ASSERT_TRUE(m.g.run_one_shot("Qvl_Timer_Create('t', 10, 1)", std::nullopt));
    auto advance_to = [&](double t) {
        while (m.g.clock() - t0 < t - 1e-9)
            m.g.update(0.5);
    };
    advance_to(2);
    m.g.open_menu();
    advance_to(7);
    m.g.menu_closed();
    advance_to(14.5);
    EXPECT_EQ(m.eval("return clicks"), Value::nil());
    advance_to(15);
    EXPECT_EQ(m.eval("return clicks"), Value::num(1));
    EXPECT_EQ(m.eval("return last_timer"), Value::str("t"));
    EXPECT_TRUE(m.g.timer_map().empty());
}

TEST(quelvara5_script_game, TimerRepeats)
{
    struct Case {
        char const* create;
        double until;
        int fired;
        bool left;
    } const cases[] = {
        { "Qvl_Timer_Create('t', 1, 2)", 10.1, 2, false },
        // The clock's frames of 1/60 s leave the second firing a hair short
        // of due at 2 s; found due at 2.25, the next period starts later by
        // that overshoot (at 2.5), so 9 firings fit into 10 s.
        { "Qvl_Timer_Create('t', 1)", 10.1, 9, true },
        { "Qvl_Timer_Create('t', 1, 0)", 10.1, 0, false },
        { "Qvl_Timer_Create('t', 0, 0)", 10.1, 1, false },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.create);
        Manager m;
        m.start();
        ASSERT_TRUE(m.g.run_one_shot(k.create, std::nullopt));
        double t0 = m.g.clock();
        while (m.g.clock() - t0 < k.until - 1e-9)
            m.g.update(0.25);
        m.g.update(0);
        Value fired = m.eval("return clicks");
        EXPECT_EQ(fired, k.fired ? Value::num(k.fired) : Value::nil());
        EXPECT_EQ(!m.g.timer_map().empty(), k.left);
    }
}

TEST(quelvara5_script_game, TimerMessagesAndOrder)
{
    Manager m;
    m.fake->scripts["./datas/scripts/on_click_hall.lua"] = "order = (order or '') .. qvl.event.timer.name";
    m.start();
    ASSERT_TRUE(m.g.run_one_shot("Qvl_Timer_Create('b', 1, 1) Qvl_Timer_Create('a', 1, 1) Qvl_Timer_Create('a', 5) Qvl_Timer_SetDuration('zz', 1)", std::nullopt));
    EXPECT_EQ(m.log_lines("Log Qvl_Timer"), (std::vector<std::string> {
        "Log Qvl_Timer_Create: a timer named a exists already", "Log Qvl_Timer_SetDuration: no timer zz" }));
    m.g.update(1);
    EXPECT_EQ(m.eval("return order"), Value::str("ab"));
}

// ---------------------------------------------------------------------------
// Saves

TEST(quelvara5_script_game, TwoSavesWriteTheAutoslotTwiceOldestFirst)
{
    Manager m;
    m.start();
    ASSERT_TRUE(m.g.run_one_shot("qvl.flags.n = 1 Qvl_Save() qvl.flags.n = 2 Qvl_Save() Qvl_Timer_Create('t\\233', 10)", std::nullopt));
    ASSERT_EQ(m.fake->writes, (std::vector<std::string> { "autoslot", "autoslot" }));
    EXPECT_NE(text_of(m.fake->written[0]).find("<N v=\"1\" sk=\"n\"/>"), std::string::npos);
    EXPECT_NE(text_of(m.fake->written[1]).find("<N v=\"2\" sk=\"n\"/>"), std::string::npos);
    for (auto const& w : m.fake->written)
        expect_well_formed(w);
    // Timers are those of the moment of writing: the timer came after.
    EXPECT_EQ(text_of(m.fake->written[1]).find("CALLBACK_SHOOTER"), std::string::npos);
    m.g.update(2.5);
    EXPECT_TRUE(m.g.save_now("slot_1"));
    std::string text = text_of(m.fake->saves["slot_1"]);
    EXPECT_NE(text.find("\t<CALLBACK_SHOOTER_MANAGER>\r\n\t\t<CALLBACK_SHOOTER name=\"t\xC3\xA9\" duration=\"10\" remaining_time=\"7.5\" repeat=\"-1\">\r\n"
                        "\t\t\t<CALLBACK name=\"OnTimeOut\"/>\r\n"), std::string::npos) << text;
    expect_well_formed(m.fake->saves["slot_1"]);
}

TEST(quelvara5_script_game, SaveAndLoadAGame)
{
    Manager m;
    m.start();
    m.eval("qvl.flags.door = 'open'");
    ASSERT_TRUE(m.g.run_one_shot("Qvl_Timer_Create('t', 10)", std::nullopt));
    m.g.update(2.5);
    ASSERT_TRUE(m.g.save_now("slot_0"));
    m.eval("qvl.flags.door = 'shut'");
    m.fake->log.clear();
    m.fake->requests.clear();
    ASSERT_TRUE(m.g.load_file("slot_0"));
    EXPECT_EQ(m.eval("return qvl.flags.door"), Value::str("open"));
    EXPECT_EQ(m.requests(), (std::vector<std::string> { "LoadView hall 1", "TransitionEnd" }));
    EXPECT_EQ(m.log_lines("load_sections").size(), 1u);
    ASSERT_EQ(m.g.timer_map().size(), 1u);
    EXPECT_EQ(m.g.timer_map().begin()->second.remaining(m.g.clock()), 7.5);
    EXPECT_FALSE(m.g.load_file("slot_9"));
    EXPECT_EQ(m.log_lines("Log Qvl_Load"), (std::vector<std::string> { "Log Qvl_Load: the file saves/slot_9 is missing" }));
    // A database holding a function writes nothing and reports once.
    m.eval("qvl.flags.f = print");
    m.fake->log.clear();
    EXPECT_FALSE(m.g.save_now("slot_2"));
    EXPECT_EQ(m.log_lines("ScriptFailed"), (std::vector<std::string> {
        "ScriptFailed String(CLuaDatabaseManipulator): CSerialisableLuaDB :: WriteTable: a value of an unknown type" }));
    EXPECT_FALSE(m.fake->saves.contains("slot_2"));
    m.eval("qvl.flags.f = nil");
    m.fake->refuse_writes = true;
    EXPECT_FALSE(m.g.save_now("slot_3"));
    EXPECT_EQ(m.log_lines("Log Qvl_Save"), (std::vector<std::string> { "Log Qvl_Save: the save could not be written" }));
}

// A save whose place's view is no number a game writes (NaN, 1e18) is
// refused as damaged before the view is looked for; one in range loads.
TEST(quelvara5_script_game, ASavedViewOutOfRangeIsTheSavesDamage)
{
    // The views as Lua writes them.
    for (char const* view : { "0/0", "1e18", "-1e18", "1/0", "2147483648" }) {
        SCOPED_TRACE(view);
        Manager m;
        m.start();
        m.eval(std::string("qvl.address.view = ") + view);
        ASSERT_TRUE(m.g.save_now("autoslot"));
        m.fake->requests.clear();
        m.fake->log.clear();
        EXPECT_FALSE(m.g.load_file("autoslot"));
        EXPECT_TRUE(m.g.last_load_damaged());
        for (auto const& r : m.requests())
            EXPECT_FALSE(r.starts_with("LoadView")) << r;
        EXPECT_EQ(m.log_lines("Log CSaveFileReader").size(), 1u);
    }
    Manager m;
    m.start();
    ASSERT_TRUE(m.g.save_now("autoslot"));
    EXPECT_TRUE(m.g.load_file("autoslot"));
    EXPECT_FALSE(m.g.last_load_damaged());
}

// A save whose values the script side refuses before the view is range
// checked is the save's damage too, each with its reason: a numeric key of
// NaN (Lua's tables take none), and a place that is no table, which the
// main script's Qvl_Address_GetCurrent raises on. A main script that
// raises before the values are read is the game's fault, not the save's.
TEST(quelvara5_script_game, SavedValuesTheScriptRefusesAreTheSavesDamage)
{
    struct Case {
        char const* label;
        char const* before;                // Lua run before the save
        char const* from;                  // then replaced in the file's text
        char const* to;
        char const* main_script;           // quelvara.lua on load; none: as it is
        std::optional<std::string> damage; // the reason; none: not the save's damage
    } const cases[] = {
        { "a key of NaN", "qvl.flags[7] = true", "ik=\"7\"", "ik=\"nan\"", nullptr,
            "its values cannot be restored: table index is NaN" },
        { "a number of NaN for the place", "qvl.address = 0", "<N v=\"0\" sk=\"address\"/>", "<N v=\"nan\" sk=\"address\"/>",
            nullptr, "its place cannot be read: Qvl_Address_GetCurrent: " },
        { "a number of 1e18 for the place", "qvl.address = 0", "<N v=\"0\" sk=\"address\"/>", "<N v=\"1e18\" sk=\"address\"/>",
            nullptr, "its place cannot be read: Qvl_Address_GetCurrent: " },
        { "a main script that raises", "", "", "", "error('broken', 0)", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Manager m;
        m.start();
        if (*c.before)
            m.eval(c.before);
        ASSERT_TRUE(m.g.save_now("autoslot"));
        auto text = text_of(m.fake->saves["autoslot"]);
        if (*c.from) {
            auto const at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, std::strlen(c.from), c.to);
        }
        m.fake->saves["autoslot"] = std::vector<std::uint8_t>(text.begin(), text.end());
        if (c.main_script)
            m.fake->scripts["./datas/scripts/quelvara.lua"] = c.main_script;
        m.fake->requests.clear();
        EXPECT_FALSE(m.g.load_file("autoslot"));
        EXPECT_EQ(m.g.last_load_damaged(), c.damage.has_value());
        if (c.damage) {
            ASSERT_TRUE(m.g.last_load_damage());
            EXPECT_TRUE(m.g.last_load_damage()->starts_with(*c.damage)) << *m.g.last_load_damage();
        }
        for (auto const& r : m.requests())
            EXPECT_FALSE(r.starts_with("LoadView")) << r;
    }
}

TEST(quelvara5_script_game, SaveNowWritesItsOwnSnapshot)
{
    // Fault: a Qvl_Save run where the manager does not perform it left its
    // snapshot first in line, and the menu's save wrote that older game.
    Manager m;
    m.start();
    m.eval("qvl.flags.n = 1 Qvl_Save() qvl.flags.n = 2");
    ASSERT_TRUE(m.g.save_now("slot_0"));
    EXPECT_NE(text_of(m.fake->saves["slot_0"]).find("<N v=\"2\" sk=\"n\"/>"), std::string::npos);
    // The script's own save still goes to the autoslot at the next run.
    ASSERT_TRUE(m.g.run_one_shot("x = 1", std::nullopt));
    ASSERT_EQ(m.fake->writes, (std::vector<std::string> { "slot_0", "autoslot" }));
    EXPECT_NE(text_of(m.fake->saves["autoslot"]).find("<N v=\"1\" sk=\"n\"/>"), std::string::npos);
    EXPECT_TRUE(m.g.script().shared().saves.empty());
}

TEST(quelvara5_script_game, ABrokenAutoslotChangesNothing)
{
    // Fault: the game was ended and the stage reset before the file was
    // found not to be a save.
    for (std::string bad : { "not xml", "<OTHER/>", "<QVL_FILE type=\"quelvara_5_save\"/>" }) {
        SCOPED_TRACE(bad);
        Manager m;
        m.start();
        ASSERT_TRUE(m.g.run_one_shot("Qvl_Timer_Create('t', 10)", std::nullopt));
        m.fake->saves["autoslot"] = std::vector<std::uint8_t>(bad.begin(), bad.end());
        m.fake->requests.clear();
        m.g.load();
        EXPECT_EQ(m.g.state(), game::kPlaying);
        EXPECT_EQ(m.g.timer_map().size(), 1u);
        EXPECT_TRUE(m.requests().empty());
    }
    // A failure past those checks ends the game cleanly.
    Manager m;
    m.start();
    ASSERT_TRUE(m.g.save_now("autoslot"));
    m.fake->scripts["./datas/scripts/quelvara.lua"] = "error('gone', 0)";
    m.fake->requests.clear();
    m.g.load();
    EXPECT_EQ(m.requests(), (std::vector<std::string> { "GameReset", "GameEnded" }));
    EXPECT_EQ(m.g.state(), game::kMenu);
    EXPECT_TRUE(m.g.runs().empty());
    EXPECT_TRUE(m.g.transitions().empty());
    EXPECT_EQ(m.log_lines("Log CSaveFileReader"), (std::vector<std::string> { "Log CSaveFileReader :: Read -> quelvara.lua raised" }));
}

// ---------------------------------------------------------------------------
// The save folder

TEST(quelvara5_script_saves, FolderWritesReadsAndCopies)
{
    quelvara_testing::TempDir dir;
    quelvara5_script::saves::DirSaves saves(dir / "quelvara5" / "saves");
    EXPECT_EQ(saves.read("autoslot"), std::nullopt);
    EXPECT_EQ(saves.modified("slot_0"), std::nullopt);
    std::string doc = "<QVL_FILE/>\r\n";
    std::vector<std::uint8_t> bytes(doc.begin(), doc.end());
    ASSERT_TRUE(saves.write("autoslot", bytes)); // the folder is made
    EXPECT_TRUE(saves.exists("autoslot"));
    EXPECT_EQ(saves.read("autoslot"), bytes);
    auto when = saves.modified("autoslot");
    ASSERT_TRUE(when);
    EXPECT_GT(*when, 1'600'000'000);
    // A stale temporary file of an interrupted write changes nothing.
    quelvara_testing::write_file(dir / "quelvara5" / "saves" / "autoslot.tmp", std::string_view("<broken"));
    EXPECT_EQ(saves.read("autoslot"), bytes);
    ASSERT_TRUE(saves.write("autoslot", bytes));
    // Fault: a copy whose write failed was reported as nothing at all.
    EXPECT_TRUE(saves.copy("autoslot", "autoslot_3"));
    EXPECT_EQ(saves.read("autoslot_3"), bytes);
    EXPECT_FALSE(saves.copy("autoslot", "../outside"));
    EXPECT_FALSE(saves.copy("slot_9", "autoslot_9"));
    EXPECT_FALSE(saves.exists("autoslot_9"));
    EXPECT_FALSE(saves.write("../escape", bytes));
    EXPECT_FALSE(std::filesystem::exists(dir / "quelvara5" / "escape"));
    saves.remove("autoslot_3");
    EXPECT_FALSE(saves.exists("autoslot_3"));
    saves.remove("autoslot_3");
}

// A write that fails (a folder where the save should be, a file where the
// folder should be) reaches the report with the file and the reason; the
// file in the way is left as it was.
TEST(quelvara5_script_saves, FailedWritesAreReported)
{
    quelvara_testing::TempDir dir;
    std::vector<std::pair<std::filesystem::path, std::string>> reported;
    auto const report = [&](std::filesystem::path const& file, std::string_view reason) { reported.emplace_back(file, std::string(reason)); };
    std::vector<std::uint8_t> const bytes { '<', 'Q', '/', '>' };
    quelvara5_script::saves::DirSaves saves(dir / "saves", report);
    ASSERT_TRUE(saves.write("slot_1", bytes));
    EXPECT_TRUE(reported.empty());
    quelvara_testing::write_file(dir / "saves" / "autoslot" / "in the way", std::string_view("x"));
    quelvara_testing::warnings_while([&] { EXPECT_FALSE(saves.write("autoslot", bytes)); });
    quelvara_testing::write_file(dir / "file", std::string_view("x"));
    quelvara5_script::saves::DirSaves blocked(dir / "file" / "saves", report);
    quelvara_testing::warnings_while([&] { EXPECT_FALSE(blocked.write("autoslot", bytes)); });
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, dir / "saves" / "autoslot");
    EXPECT_EQ(reported[1].first, dir / "file" / "saves" / "autoslot");
    for (auto const& [file, reason] : reported)
        EXPECT_FALSE(reason.empty()) << file;
    EXPECT_EQ(quelvara_testing::read_text(dir / "saves" / "autoslot" / "in the way"), "x");
}

} // namespace
} // namespace quelvara5_script_test

// The Qvl_ functions: the call each form builds, the messages of each wrong
// form, the trace first, the queue of the game manager; number texts and
// value traces.
#include "fake_engine.h"

#include <cmath>

namespace quelvara5_script_test {
namespace {

using engine::Call;
using engine::Value;
namespace c = engine::calls;

// Runs one snippet as a task and gives the engine's lines and calls.
struct Ran {
    // Messages and traces in the order they came, each line led by its kind, such as
    // "BindingMessage " or "CallTrace ".
    std::vector<std::string> log;
    // What reached the fake engine, whether or not the call is also queued.
    std::vector<Call> calls;
    // Only the calls kept in shared().calls, such as TimerCreate and InitChapter.
    std::vector<Call> queued;
};

// Builds a new Fixture for each snippet, so no globals, calls or messages carry over from one case
// to the next. The three lists are copied into the result before the Fixture is destroyed. The
// outcome of the resume is dropped: a snippet that stops on a Lua error shows only through what is
// absent from the lists.
Ran run(std::string const& code)
{
    Fixture f;
    auto t = f.s.chunk_task(code);
    EXPECT_TRUE(t);
    if (t)
        f.s.resume(*t, {});
    return { f.fake->log, f.fake->calls, f.s.shared().calls };
}

TEST(quelvara5_script_bindings, FormsBuildTheirCalls)
{
    // The rows also fix the conversions. In Video_Play '3' becomes 3 and 4.9 is cut to 4, and
    // Sprite_Stop(12) names the sprite "12". LimitYaw(90, 60) gives 60 to 120, which is 90 less
    // and plus half of 60. Volumes are held within 0 to 1, so 1.5 gives 1 and -1 gives 0.
    // InitChapter(-1) wraps to 0xFFFFFFFF, and a timer without a third argument gets -1. SetFOV
    // carries the angle in degrees and in radians.
    struct Case {
        char const* code;
        Call call;
    } const cases[] = {
        { "Qvl_Video_Play('intro')", c::VideoPlay { "intro", std::nullopt } },
        { "Qvl_Video_Play('f', 1, 2, '3', 4.9)", c::VideoPlay { "f", std::array { 1, 2, 3, 4 } } },
        { "Qvl_Sprite_Play('door', 'open', 'loop')", c::SpritePlay { "door", "open", engine::PlayType::Loop, 0 } },
        { "Qvl_Sprite_Play('door', 'open', 'stay', 5)", c::SpritePlay { "door", "open", engine::PlayType::Stay, 5 } },
        { "Qvl_Sprite_PlayRebound('a', 'b', 'loop', 1, 2, 3)", c::SpritePlayRebound { "a", "b", true, 1, 2, 3 } },
        { "Qvl_Sprite_PlayRebound('a', 'b', 'stop')", c::SpritePlayRebound { "a", "b", false, 0, 0, 0 } },
        { "Qvl_Sprite_Stop(12)", c::SpriteStop { "12" } },
        { "Qvl_Sprite_GetFrame('a', 'b')", c::SpriteGetFrame { "a", "b" } },
        { "Qvl_Sprite_Randomize('a', 1.5)", c::SpriteRandomize { "a", 1.5f, 0.0f } },
        { "Qvl_Sprite_SetPriority('a', 3)", c::SpriteSetPriority { "a", 3 } },
        { "Qvl_PersistantSprite_Play('a')", c::PersistantSpritePlay { "a", 0 } },
        { "Qvl_PersistantSprite_Stop('a')", c::PersistantSpriteStop { "a" } },
        { "Qvl_PersistantSprite_StopAll()", c::PersistantSpriteStopAll {} },
        { "Qvl_Camera_LimitYaw(90, 60)", c::CameraLimitYaw { engine::Limit { true, 60.0f, 120.0f } } },
        { "Qvl_Camera_LimitPitch('NO_LIMIT')", c::CameraLimitPitch { engine::Limit {} } },
        { "Qvl_Camera_LookAt(1, 2)", c::CameraLookAt { 1.0f, 2.0f, false } },
        { "Qvl_Camera_SetFOV(90)", c::CameraSetFov { 90.0f, 90.0f * 3.1415927f * 0.0055555557f } },
        { "Qvl_Camera_ActivateFx('BoatFx', 0, 1, 0)", c::CameraActivateFx { engine::CameraFx { true, 0, 1, 0 } } },
        { "Qvl_Camera_ActivateFx('NoFx')", c::CameraActivateFx { engine::CameraFx {} } },
        { "Qvl_Dialog_Play(12)", c::DialogPlay { 12 } },
        { "Qvl_Music_Play('theme', 2)", c::MusicPlay { "theme", 2 } },
        { "Qvl_Music_Stop(1, 0.5)", c::MusicStop { 1, 0.5f } },
        { "Qvl_Music_StopAll(2)", c::MusicStopAll { 2.0f } },
        { "Qvl_Music_Fade(1, 0.5, 3)", c::MusicFade { 1, 0.5f, 3.0f } },
        { "Qvl_Sound_Play('door')", c::SoundPlay { "door", "fx/door.ogg", 1.0f } },
        { "Qvl_Sound_Play('door', 1.5)", c::SoundPlay { "door", "fx/door.ogg", 1.0f } },
        { "Qvl_Sound_Play('door', -1)", c::SoundPlay { "door", "fx/door.ogg", 0.0f } },
        { "Qvl_Sound_Stop('door')", c::SoundStop { "door", "fx/door.ogg" } },
        { "Qvl_Timer_Create('t', 2)", c::TimerCreate { "t", 2.0, -1 } },
        { "Qvl_Timer_Create('t', 2, -3)", c::TimerCreate { "t", 2.0, -3 } },
        { "Qvl_Timer_Destroy('t')", c::TimerDestroy { "t" } },
        { "Qvl_Timer_ClearAll()", c::TimerClearAll {} },
        { "Qvl_Timer_SetDuration('t', 4)", c::TimerSetDuration { "t", 4.0 } },
        { "Qvl_InitChapter(-1)", c::InitChapter { 0xFFFFFFFFu } },
        { "Qvl_PuzzlePoker_Start(1, {}, 'x')", c::PuzzlePokerStart {} },
        { "Qvl_TerminateDialog()", c::TerminateDialog {} },
        { "Qvl_ExamineItem('key')", c::ExamineItem { "key" } },
        { "Qvl_GameOver('drowned')", c::GameOver { "drowned" } },
        { "Qvl_Load()", c::Load {} },
        { "Qvl_TerminateGame()", c::TerminateGame {} },
        { "Qvl_PrintMessage('a', 1, nil)", c::Print { engine::Binding::PrintMessage, { Value::str("a"), Value::num(1), Value::nil() } } },
        { "Qvl_Display_GetScreenSize()", c::DisplayGetScreenSize {} },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.code);
        Ran r = run(k.code);
        // This must be an ASSERT because calls[0] is read next. It leaves the whole test, so the
        // rows after the first wrong count are not tried.
        ASSERT_EQ(r.calls.size(), 1u);
        // Calls are compared with == inside EXPECT_TRUE, so a failure shows no values. The variant
        // index tells at least which kind of call was built.
        EXPECT_TRUE(r.calls[0] == k.call) << "call number " << r.calls[0].index();
    }
}

TEST(quelvara5_script_bindings, WrongFormsGiveTheirMessages)
{
    // The rows pin down which fault is reported when there are several. Address_Go('a', 'x',
    // 'fade') names the transition and not argument 2, and PlayRebound with tables as arguments 5
    // and 6 names 6. Music_Fade and Sound_Play give two messages, the volume first. A number
    // passes as a string, so transition 5 is "unknown" while {} is "not a string". The prefixes
    // are part of the texts: both camera limits say Qvl_Camera_Limit, Dialog_Play says
    // LUA_Dialog_Play and Save gives no name.
    struct Case {
        char const* code;
        std::vector<std::string> messages;
    } const cases[] = {
        { "Qvl_Video_Play()", { "Qvl_Video_Play: usage" } },
        { "Qvl_Video_Play({})", { "Qvl_Video_Play: argument 1 is not a string" } },
        { "Qvl_Address_Go('a', 'x', 'fade')", { "Qvl_Address_Go: unknown transition" } },
        { "Qvl_Address_Go('a', 1, 5)", { "Qvl_Address_Go: unknown transition" } },
        { "Qvl_Address_Go('a', 1, {})", { "Qvl_Address_Go: argument 3 is not a string" } },
        { "Qvl_Address_Go('a', 'x')", { "Qvl_Address_Go: argument 2 is not a number" } },
        { "Qvl_Address_Go({}, 1)", { "Qvl_Address_Go: argument 1 is not a string" } },
        { "Qvl_Sprite_Play('a', 'b', 'pause')", { "Qvl_Sprite_Play: bad play type" } },
        { "Qvl_Sprite_Play('a', 'b', 'loop', 'x')", { "Qvl_Sprite_Play: argument 4 is not a number" } },
        { "Qvl_Sprite_Play('a', {}, 'loop')", { "Qvl_Sprite_Play: argument 2 is not a string" } },
        { "Qvl_Sprite_PlayRebound('a', 'b', 'stay')", { "Qvl_Sprite_PlayRebound: argument 3 is not \"stop\" or \"loop\"" } },
        { "Qvl_Sprite_PlayRebound('a', 'b', 'loop', 1, 2)", { "Qvl_Sprite_PlayRebound: usage" } },
        { "Qvl_Sprite_PlayRebound('a', 'b', 'loop', 1, {}, {})", { "Qvl_Sprite_PlayRebound: argument 6 is not a number" } },
        { "Qvl_Sprite_Stop()", { "Qvl_Sprite_Stop: usage" } },
        { "Qvl_Camera_LimitYaw('no_limit')", { "Qvl_Camera_Limit: bad argument" } },
        { "Qvl_Camera_LimitYaw(1, 2, 3)", { "Qvl_Camera_Limit: bad number of arguments" } },
        { "Qvl_Camera_LimitPitch(1, 'x')", { "Qvl_Camera_Limit: argument 2 is not a number" } },
        { "Qvl_Camera_LookAt(1, 2, 1)", { "Qvl_Camera_LookAt: argument 3 is not a boolean" } },
        { "Qvl_Camera_SetFOV()", { "Qvl_Camera_SetFOV: bad number of arguments" } },
        { "Qvl_Camera_ActivateFx('BoatFx', 0, 0, 0)", { "Qvl_Camera_ActivateFx: null vector" } },
        { "Qvl_Camera_ActivateFx('NoFx', 0, 0, 0)", { "Qvl_Camera_ActivateFx: bad type" } },
        { "Qvl_Dialog_Play('x')", { "LUA_Dialog_Play: argument 1 is not a NUMBER" } },
        { "Qvl_Music_Fade('1', 2)", { "Qvl_Music_Fade: the volume must be within 0..1", "Qvl_Music_Fade: argument 1 is not a number" } },
        { "Qvl_Sound_Play({}, 2)", { "Qvl_Sound_Play: the volume must be at most 1", "Qvl_Sound_Play: argument 1 is not a string" } },
        { "Qvl_Timer_Create('t', 1, 3e9)", { "Qvl_Timer_Create: argument 3 is too big" } },
        { "Qvl_Timer_Create('t')", { "Qvl_Timer_Create: usage" } },
        { "Qvl_InitChapter('x')", { "Qvl_InitChapter: argument 1 is not a number" } },
        { "Qvl_Save(1)", { "usage: no argument" } },
        { "Qvl_TerminateDialog(1)", { "Qvl_TerminateDialog: bad number of arguments" } },
        { "Qvl_ExamineItem()", { "Qvl_ExamineItem: bad number of arguments" } },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.code);
        Ran r = run(k.code);
        std::vector<std::string> expected;
        // The table holds the bare messages; the fake engine's log puts this word before each of
        // them.
        for (auto const& m : k.messages)
            expected.push_back("BindingMessage " + m);
        // The whole log is compared, so an extra message or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(r.log, expected);
        // A wrong form must stop at its messages: nothing may reach the stage or the queue.
        EXPECT_TRUE(r.calls.empty());
        EXPECT_TRUE(r.queued.empty());
    }
}

TEST(quelvara5_script_bindings, TraceComesFirstAndUsageOfAddressGoStillGoes)
{
    Fixture f;
    // Has to be set before the resume. The Fixture in run() leaves it alone, which is why the logs
    // expected there hold no CallTrace lines.
    f.fake->keep_traces = true;
    auto t = f.s.chunk_task("Qvl_Music_Fade('1', 2) Qvl_Address_Go('hall')");
    ASSERT_TRUE(t);
    auto o = f.s.resume(*t, {});
    // With the view and the transition left out, the address change still takes place, with 0 and
    // Centring in their stead. The usage message is only a report here, unlike in the forms of the
    // test above.
    EXPECT_EQ(o, script::Outcome::go("hall", 0, engine::Fx::Centring));
    // Each trace stands directly before the messages of its own call. The quotes in the trace keep
    // the string "1" apart from the number 2, which explains the message about argument 1.
    EXPECT_EQ(f.fake->log, (std::vector<std::string> {
        "CallTrace Qvl_Music_Fade(\"1\", 2)",
        "BindingMessage Qvl_Music_Fade: the volume must be within 0..1",
        "BindingMessage Qvl_Music_Fade: argument 1 is not a number",
        "CallTrace Qvl_Address_Go(\"hall\")",
        "BindingMessage Qvl_Address_Go: usage",
    }));
    EXPECT_TRUE(f.fake->calls.empty()); // the change of address never reaches the stage
}

TEST(quelvara5_script_bindings, ManagerCallsAreQueuedAndNumbersReturned)
{
    Fixture f;
    // w and h are left global on purpose: the eval at the end runs as another chunk and could not
    // see locals of this one.
    auto t = f.s.chunk_task("Qvl_Timer_Create('t', 1) Qvl_InitChapter(2) Qvl_Sprite_Stop('x') w, h = Qvl_Display_GetScreenSize()");
    ASSERT_TRUE(t);
    f.s.resume(*t, {});
    // Two of the four calls are queued, in script order; Sprite_Stop and GetScreenSize go to the
    // stage alone.
    ASSERT_EQ(f.s.shared().calls.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<c::TimerCreate>(f.s.shared().calls[0]));
    EXPECT_TRUE(std::holds_alternative<c::InitChapter>(f.s.shared().calls[1]));
    EXPECT_EQ(f.fake->calls.size(), 4u); // the stage sees every call
    // Packs both results into one number, as 1024 * 1000 + 576 = 1024576, so a swapped or lost
    // result changes the sum.
    EXPECT_EQ(f.eval("return w * 1000 + h"), Value::num(1024576));
}

TEST(quelvara5_script_bindings, SaveTakesASnapshot)
{
    Fixture f;
    ASSERT_TRUE(f.s.create_database());
    f.eval("qvl.flags.door = true");
    // The flag is changed after the save within the same task, so the two states can be told apart
    // when the saves are read afterwards.
    auto t = f.s.chunk_task("Qvl_Save() qvl.flags.door = false");
    ASSERT_TRUE(t);
    f.s.resume(*t, {});
    ASSERT_EQ(f.s.shared().saves.size(), 1u);
    ASSERT_EQ(f.s.shared().calls.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<c::Save>(f.s.shared().calls[0]));
    // The database of a save is either a tree or an error text; std::get throws if this one holds
    // the text.
    auto const& db = std::get<script::Element>(f.s.shared().saves[0].database);
    std::vector<std::uint8_t> out;
    quelvara5_script::save::write(db, 0, out);
    // "True" is the value from before the assignment that follows Qvl_Save(), so the tree was
    // taken during the call and not when the queue is read.
    EXPECT_NE(text_of(out).find("<B v=\"True\" sk=\"door\"/>"), std::string::npos) << text_of(out);
    // Without qvl the snapshot carries the text.
    f.eval("qvl = nil");
    f.run_task("Qvl_Save()");
    // The first save is still in the list, so the new one stands at index 1.
    ASSERT_EQ(f.s.shared().saves.size(), 2u);
    // A database that cannot be read does not cancel the save: it is recorded with the error text
    // in place of the tree.
    EXPECT_EQ(std::get<std::string>(f.s.shared().saves[1].database), "CSerialisableLuaDB :: Serialize -> impossible de recuperer la table : qvl");
}

TEST(quelvara5_script_bindings, AClosureWithoutItsIndexFails)
{
    Fixture f;
    auto& L = f.s.lua();
    // The closure carries a string where binding_entry expects the index of its binding, so the
    // entry cannot know which function to run.
    L.set_global("broken", brinevm::stdlib::new_closure(L, script::binding_entry, "broken", { L.new_string("x") }));
    // This is raised as a Lua error, while wrong arguments from a script only give messages.
    EXPECT_NE(f.error_of("broken()").find("binding without its index"), std::string::npos);
}

TEST(quelvara5_script_bindings, EveryBindingTakesEveryTypeOfArgument)
{
    // Every binding with up to six arguments of every kind, from a task and
    // from code that cannot wait: messages or calls, never a Lua error.
    Fixture f;
    ASSERT_TRUE(f.s.create_database());
    // Leaves every call unanswered, which drives the paths where a task is suspended and those
    // where code that cannot wait meets a call that wants to.
    f.fake->answer = [](engine::Call const&) { return engine::Answer::wait(); };
    // -1e300 and 0/0 matter most for integer arguments: neither fits an integer, and a plain C++
    // cast of them is undefined. 'x' and '3' separate ordinary text from text that reads as a
    // number.
    char const* kinds[] = { "nil", "true", "1.5", "-1e300", "0/0", "'x'", "'3'", "{}", "print", "coroutine.create(function() end)" };
    for (std::size_t b = 0; b < engine::kBindingCount; ++b) {
        std::string name(engine::binding_name(static_cast<engine::Binding>(b)));
        for (int n = 0; n <= 6; ++n) {
            for (char const* kind : kinds) {
                std::string args;
                // Repeats one kind in all places, so n = 2 with nil gives "name(nil, nil)". Kinds
                // are not mixed within a call.
                for (int i = 0; i < n; ++i)
                    args += std::string(i ? ", " : "") + kind;
                std::string code = name + "(" + args + ")";
                auto r = f.s.one_shot(code, std::nullopt, 1);
                EXPECT_TRUE(r) << code << ": " << r.error();
                auto t = f.s.chunk_task(code);
                ASSERT_TRUE(t);
                auto o = f.s.resume(*t, {});
                // Only Error is refused. Waiting, finishing and a change of address are all good
                // outcomes here.
                EXPECT_NE(o.kind, script::Outcome::Kind::Error) << code << ": " << o.message;
                // A task may still be waiting for its answer at this point. Without the drop such
                // tasks would pile up and the count at the end would not be 0.
                f.s.drop_task(*t);
            }
        }
    }
    EXPECT_EQ(f.s.task_count(), 0u);
}

TEST(quelvara5_script_values, NumberTexts)
{
    // The texts keep 14 significant digits and write exponents with at least three. 99999999999999
    // has 14 digits and stays plain, while 1e14 needs 15 and becomes "1e+014". On the small side
    // 0.0001 stays plain and 1e-5 turns to "1e-005". 0.1f widened to double is
    // 0.100000001490116..., which rounds to "0.10000000149012".
    struct Case {
        double x;
        char const* text;
    } const cases[] = {
        { 3, "3" }, { -7, "-7" }, { 0, "0" }, { 0.5, "0.5" }, { 1.0 / 3, "0.33333333333333" }, { 123.456, "123.456" },
        { 1e14, "1e+014" }, { 2.5e20, "2.5e+020" }, { 1e100, "1e+100" }, { 1e-5, "1e-005" }, { 0.0001, "0.0001" },
        { -0.0, "-0" }, { std::nan(""), "nan" }, { HUGE_VAL, "inf" }, { -HUGE_VAL, "-inf" },
        { 1.2345678901234e100, "1.2345678901234e+100" }, { 1.5e-5, "1.5e-005" }, { 99999999999999.0, "99999999999999" },
        { static_cast<double>(0.1f), "0.10000000149012" }, { 1e300 * 10, "1e+301" },
    };
    for (auto const& k : cases)
        EXPECT_EQ(engine::number_text(k.x), k.text) << k.text;
}

TEST(quelvara5_script_values, Traces)
{
    EXPECT_EQ(Value::nil().trace(), "nil");
    EXPECT_EQ(Value::of_bool(false).trace(), "false");
    EXPECT_EQ(Value::num(2.5).trace(), "2.5");
    EXPECT_EQ(Value::other("table").trace(), "{...}");
    EXPECT_EQ(Value::other("function").trace(), "function: ?");
    // The length 12 is given because the text holds a zero byte, where a constructor without it
    // would stop. In the trace a line feed becomes a backslash and a real line feed, a carriage
    // return the letters \r, the zero byte \000, and byte E9 its two UTF-8 bytes C3 A9.
    EXPECT_EQ(Value::str(std::string("a\"b\nc\rd\\e\0f\xE9", 12)).trace(), "\"a\\\"b\\\nc\\rd\\\\e\\000f\xC3\xA9\"");
    EXPECT_EQ(engine::binding_name(static_cast<engine::Binding>(200)), "Qvl_PrintMessage");
    EXPECT_EQ(engine::binding_name(engine::Binding::CameraSetFov), "Qvl_Camera_SetFOV");
}

} // namespace
} // namespace quelvara5_script_test

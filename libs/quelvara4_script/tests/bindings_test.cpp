// The binding globals: tolua++ argument tests, fallbacks, conversions, the
// replies, and the bindings the runtime finishes itself.
#include "fake_engine.h"

namespace quelvara4_script_test {
namespace {

using brinevm::Tag;
using brinevm::Val;
using engine::Arg;
using tolua::Binding;

// Builds the text expected for a refused argument, with `found` named before `expected` and
// positions counted from 1. For ("ShowPuzzle", 2, "number", "[no object]") the second line reads
// "argument #2 is 'number'; '[no object]' expected." The tests search for this text inside a
// notice, so its spaces and line breaks must match exactly.
std::string arg_error(std::string_view function, int position, std::string_view found, std::string_view expected)
{
    return "error in function '" + std::string(function) + "'.\n     argument #" + std::to_string(position) + " is '" + std::string(found)
        + "'; '" + std::string(expected) + "' expected.\n";
}

// One script statement and the single engine call it must cause. `args` holds what the engine
// receives, after defaults are filled in and values converted, not what the script wrote.
struct Case {
    char const* code;
    Binding binding;
    std::vector<Arg> args;
};

TEST(Q4ScriptBindings, CallsReachTheEngineConverted)
{
    using A = Arg;
    // A left-out argument and an explicit nil are different cases: PushAnswer('yes') gets the
    // default "GUI/answer.lua", but PushAnswer('yes', nil) passes an absent text; PutObject('o')
    // gives true, but PutObject('o', nil) gives false. Numbers and numeric strings convert both
    // ways, so '2' arrives as 2 and 5 as "5". One global can also lead to two bindings, as
    // RemoveFromBag does with and without an argument.
    Case const cases[] = {
        { "RemoveFromBag()", Binding::RemoveSelectedFromBag, {} },
        { "RemoveFromBag('key')", Binding::RemoveFromBag, { A::of_text("key") } },
        { "ShowPuzzle(4)", Binding::ShowPuzzle, { A::of_number(4) } },
        { "ShowPuzzle(1, 2, 3)", Binding::ShowPuzzle3, { A::of_number(1), A::of_number(2), A::of_number(3) } },
        { "PushAnswer('yes')", Binding::PushAnswer, { A::of_text("yes"), A::of_text("GUI/answer.lua") } },
        { "PushAnswer('yes', nil)", Binding::PushAnswer, { A::of_text("yes"), A::of_text(std::nullopt) } },
        { "PlaySound('s', '2')", Binding::PlaySound, { A::of_text("s"), A::of_number(2) } },
        { "Selected(5)", Binding::Selected, { A::of_text("5") } },
        { "PutObject('o')", Binding::PutObject, { A::of_text("o"), A::of_flag(true) } },
        { "PutObject('o', nil)", Binding::PutObject, { A::of_text("o"), A::of_flag(false) } },
        { "PutObject('o', false)", Binding::PutObject, { A::of_text("o"), A::of_flag(false) } },
        { "StartAnimation('a')", Binding::StartAnimation, { A::of_text("a"), A::of_number(-1), A::of_flag(false) } },
        { "DrawText('a', 'b')", Binding::DrawText, { A::of_text("a"), A::of_text("b"), A::of_number(0), A::of_text(""), A::of_text("") } },
        { "SetFOV(45)", Binding::SetFov, { A::of_number(45) } },
        { "OpenURL('u')", Binding::OpenUrl, { A::of_text("u") } },
        { "Selected(nil)", Binding::Selected, { A::of_text(std::nullopt) } },
        { "FinishGame()", Binding::FinishGame, {} },
    };
    for (Case const& c : cases) {
        // Each case gets its own engine and state, so calls[0] can only come from this statement.
        Rig rig;
        auto s = rig.script();
        rig.run(s.lua(), c.code);
        auto log = rig.take();
        // The log is printed on failure because a refused argument makes no call and shows up only
        // as a notice. The assertion also guards the reads of calls[0] below.
        ASSERT_EQ(rig.fake->calls.size(), 1u) << c.code << testing::PrintToString(log);
        EXPECT_EQ(rig.fake->calls[0].binding, c.binding) << c.code;
        EXPECT_EQ(rig.fake->calls[0].args, c.args) << c.code;
    }
}

// PutObject(o, 0): any value but nil and false is true (a number passes the
// boolean test only as an argument that is left out, so it is refused).
TEST(Q4ScriptBindings, ArgumentErrors)
{
    struct ErrorCase {
        char const* code;
        std::string message;
    };
    // "[no object]" as the found type means the argument is missing; as the expected type it means
    // that no argument may stand there. A global with several forms reports one of them:
    // RemoveFromBag({}) complains in the terms of the form without arguments, and ShowPuzzle(1,
    // 2), which fits neither one nor three numbers, in those of the form with one.
    ErrorCase const cases[] = {
        { "RemoveFromBag({})", arg_error("RemoveFromBag", 1, "table", "[no object]") },
        { "ShowPuzzle(1, 2)", arg_error("ShowPuzzle", 2, "number", "[no object]") },
        { "PlaySound('s')", arg_error("PlaySound", 2, "[no object]", "number") },
        { "PlaySound('s', 'x')", arg_error("PlaySound", 2, "string", "number") },
        { "Selected()", arg_error("Selected", 1, "[no object]", "string") },
        { "Selected(true)", arg_error("Selected", 1, "boolean", "string") },
        { "FinishGame(1)", arg_error("FinishGame", 1, "number", "[no object]") },
        { "PushAnswer({})", arg_error("PushAnswer", 1, "table", "const TeString") },
        { "PutObject('o', 0)", arg_error("PutObject", 2, "number", "boolean") },
    };
    for (ErrorCase const& c : cases) {
        Rig rig;
        auto s = rig.script();
        rig.run(s.lua(), c.code);
        auto log = rig.take();
        // The only line is the failure notice of the chunk. A call that got through to the engine
        // would have added a "call" line of its own.
        ASSERT_EQ(log.size(), 1u) << c.code;
        EXPECT_NE(log[0].find(c.message), std::string::npos)
            << c.code << "\n" << log[0];
        EXPECT_TRUE(rig.fake->calls.empty()) << c.code;
    }
}

TEST(Q4ScriptBindings, RepliesOfTheWrongKindGiveFalseOrZero)
{
    Rig rig;
    auto s = rig.script();
    // Selected and Wait both get the number 1 here, which is the wrong kind for Selected, while
    // TestObjectLimit and ObjectCount get the kind they return.
    rig.fake->answer = [](engine::Call const& c) {
        if (c.binding == Binding::TestObjectLimit)
            return engine::Reply::of_bool(true);
        if (c.binding == Binding::ObjectCount)
            return engine::Reply::of_number(7);
        return engine::Reply::of_number(1);
    };
    rig.run(s.lua(), "a = Selected('x') b = TestObjectLimit('x', 1) c = ObjectCount('x') d = Wait(1)");
    // A number is not read as a truth value, so the reply 1 still gives false.
    EXPECT_EQ(global_text(s.lua(), "a"), "false");
    EXPECT_EQ(global_text(s.lua(), "b"), "true");
    EXPECT_EQ(global_text(s.lua(), "c"), "7");
    // Wait hands nothing back to the script, so its number is dropped and d stays nil.
    EXPECT_EQ(global_text(s.lua(), "d"), "nil");
    // Now the mismatch is the other way round: a boolean reply to ObjectCount gives 0, not 1 and
    // not the 7 from before.
    rig.fake->answer = [](engine::Call const&) { return engine::Reply::of_bool(true); };
    rig.run(s.lua(), "c = ObjectCount('x')");
    EXPECT_EQ(global_text(s.lua(), "c"), "0");
}

TEST(Q4ScriptBindings, ConditionsSetTheirGlobal)
{
    Rig rig;
    auto s = rig.script();
    // The fake engine answers with no reply, so the globals can only have been written by the
    // runtime. The new value is visible to the very next statement, and UnsetCondition stores
    // false instead of removing the global, which would read as "nil".
    rig.run(s.lua(), "SetCondition('door_open') a = door_open UnsetCondition('door_open') b = door_open");
    EXPECT_EQ(global_text(s.lua(), "a"), "true");
    EXPECT_EQ(global_text(s.lua(), "b"), "false");
}

TEST(Q4ScriptBindings, QueuedCallbacksRunAfterTheCall)
{
    Rig rig;
    auto s = rig.script();
    rig.run(s.lua(), "function OnSoundStopped(name) heard = name end");
    // The engine does not run the script function itself. It leaves the callback in its queue
    // during the call, and the runtime collects it through take_callbacks.
    rig.fake->answer = [&](engine::Call const&) {
        rig.fake->queued.push_back({ "OnSoundStopped", { engine::Value::of_text("wave") } });
        return engine::Reply::none();
    };
    rig.take();
    rig.run(s.lua(), "StopSound('wave')");
    // The order matters: the callback starts after the "call" line, once the engine has answered.
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "call StopSound", "CallbackStarted(\"OnSoundStopped\", [Text(\"wave\")])" }));
    EXPECT_EQ(global_text(s.lua(), "heard"), "wave");
    EXPECT_EQ(rig.handle.reentries(), 0u);
}

TEST(Q4ScriptBindings, SaveGameWritesTheSavableGlobals)
{
    Rig rig;
    auto s = rig.script();
    rig.run(s.lua(), "score = 3 SaveGame('1.xml')");
    ASSERT_EQ(rig.fake->saves.size(), 1u);
    // The list is searched instead of compared whole, because a state may hold other savable
    // globals and the order of a Lua table walk is not fixed.
    bool found = false;
    for (auto const& g : rig.fake->saves[0])
        found = found || (g.name == "score" && g.value == engine::SavedValue::of_number(3));
    EXPECT_TRUE(found);
}

TEST(Q4ScriptBindings, ChangeWarpOnlyOnAWarpReply)
{
    Rig rig;
    rig.fake->scripts["Zone/Next.lua"] = "function OnWarpEnter() entered = warpName end";
    auto s = rig.script();
    // Without a warp reply the script of the target is not run, so OnWarpEnter never sets
    // `entered`.
    rig.run(s.lua(), "ChangeWarp('Zone/Next')");
    EXPECT_EQ(global_text(s.lua(), "entered"), "nil");
    rig.fake->answer = [](engine::Call const& c) { return c.binding == Binding::ChangeWarp ? engine::Reply::warp() : engine::Reply::none(); };
    // After C++ and Lua have each removed one level of escaping, the path is Zone\Next. It is
    // normalised before use: the script is found under "Zone/Next.lua", and warpName holds the
    // form with the slash.
    rig.run(s.lua(), "ChangeWarp('Zone\\\\Next')");
    EXPECT_EQ(global_text(s.lua(), "entered"), "Zone/Next");
}

TEST(Q4ScriptBindings, RegisteredGlobalsAreTheLaterEntries)
{
    EXPECT_EQ(tolua::table().size(), 54u);
    // Fallbacks are pinned by number, so moving entries within the table can break these checks
    // even when every binding still works.
    EXPECT_EQ(*tolua::entry(Binding::RemoveFromBag).fallback, 17);
    EXPECT_EQ(*tolua::entry(Binding::ShowPuzzle3).fallback, 26);
    EXPECT_EQ(*tolua::entry(Binding::PushAnswer).fallback, 32);
    EXPECT_EQ(tolua::entry(Binding::OpenUrl).name, "OpenURL");
}

} // namespace
} // namespace quelvara4_script_test

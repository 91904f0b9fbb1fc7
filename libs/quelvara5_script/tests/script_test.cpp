// The Lua state of game 5: the random generator, require, dofile and
// LUA_PATH, the argument conversions, tasks and the synchronous runs.
#include "fake_engine.h"

#include "brinevm/alloc_refusal.h"

#include <cmath>

namespace quelvara5_script_test {
namespace {

using engine::Value;
using script::Outcome;

// The expected seeds follow the C run-time generator: each draw steps the seed to seed * 214013 +
// 2531011, modulo 2^32, and returns bits 16 to 30 of it. From seed 1 the first step gives 2745024,
// and 2745024 >> 16 is 41. The second seed, 3357800067, gives 51235 after the shift, and without
// its top bit that is 18467.
TEST(quelvara5_script_state, RandomFollowsTheRunTimeLibraryGenerator)
{
    Fixture f;
    EXPECT_EQ(f.eval("return math.random()"), Value::num(41.0 / 32767.0));
    EXPECT_EQ(f.s.shared().seed, 2745024u);
    EXPECT_EQ(f.eval("return math.random()"), Value::num(18467.0 / 32767.0));
    EXPECT_EQ(f.s.shared().seed, 3357800067u);
    EXPECT_EQ(f.eval("return math.random()"), Value::num(6334.0 / 32767.0));
    EXPECT_EQ(f.s.shared().seed, 415139642u);
    // Equal bounds are a valid interval holding one number; only a low bound above the high one is
    // refused, as the error cases below show.
    EXPECT_EQ(f.eval("return math.random(3, 3)"), Value::num(3));
    // Seeding with 1 brings back the first draw, 41. Scaled to ten it is 41 / 32767 * 10 = 0.0125,
    // whose floor is 0, so the result is 1.
    EXPECT_EQ(f.eval("math.randomseed(1) return math.random(10)"), Value::num(std::floor(41.0 / 32767.0 * 10) + 1));
    // A string that reads as a number is accepted as the bound; only the kind is checked because
    // the draw depends on the seed left by the line before.
    EXPECT_EQ(f.eval("return math.random('3')").kind, Value::Kind::Num);
    // A negative seed wraps to unsigned 32 bits, so -1 is stored with all bits set.
    f.eval("math.randomseed(-1)");
    EXPECT_EQ(f.s.shared().seed, 0xFFFFFFFFu);
}

TEST(quelvara5_script_state, RandomArgumentErrors)
{
    struct Case {
        char const* code;
        char const* error;
    } const cases[] = {
        { "math.random(0)", "bad argument #1 to `random' (interval is empty)" },
        { "math.random(5, 4)", "bad argument #2 to `random' (interval is empty)" },
        { "math.random(1, 2, 3)", "wrong number of arguments" },
        { "math.random({})", "bad argument #1 to `random' (number expected)" },
        { "math.randomseed('x')", "bad argument #1 to `randomseed' (number expected)" },
    };
    for (auto const& c : cases) {
        Fixture f;
        // The expected text is searched for rather than compared whole, so a position or chunk
        // name around it does not fail the case.
        std::string e = f.error_of(c.code);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.code << " gave " << e;
    }
}

TEST(quelvara5_script_state, RequireDofileAndThePath)
{
    Fixture f;
    // The global count records how often the file body runs, and the return value shows that
    // _REQUIREDNAME is set while it does.
    f.fake->scripts["./datas/scripts/a"] = "count = (count or 0) + 1 return _REQUIREDNAME";
    f.fake->scripts["./datas/scripts/b"] = "x = 1";
    f.fake->scripts["./datas/scripts/bad"] = "x = = 1";
    f.fake->scripts["./datas/scripts/multi.lua"] = "return 1, 2, 3";
    EXPECT_EQ(f.eval("return require('a')"), Value::str("a"));
    EXPECT_EQ(f.eval("require('a') return count"), Value::num(1)); // loaded once
    EXPECT_EQ(f.eval("return require('b')"), Value::of_bool(true)); // nothing returned: true
    // A false entry in _LOADED counts as not loaded, so the body runs a second time and count goes
    // from 1 to 2.
    EXPECT_EQ(f.eval("_LOADED.a = false require('a') return count"), Value::num(2));
    // The name is visible only while the required file runs; afterwards the global is nil again.
    EXPECT_EQ(f.eval("return _REQUIREDNAME"), Value::nil());
    std::string e = f.error_of("require('bad')");
    EXPECT_NE(e.find("error loading package `bad' ("), std::string::npos) << e;
    // The record of asked files is emptied so that the next check sees the lookups of this one
    // require and no earlier ones.
    f.fake->asked.clear();
    e = f.error_of("require('zz')");
    EXPECT_NE(e.find("could not load package `zz' from path `./datas/scripts/?;'"), std::string::npos) << e;
    // The path ends in a semicolon, but the empty template after it leads to no lookup: exactly
    // one file is asked for.
    EXPECT_EQ(f.fake->asked, (std::vector<std::string> { "./datas/scripts/zz" }));
    f.fake->asked.clear();
    // Without LUA_PATH the search falls back to the plain name and then the name with .lua. The
    // global stays nil from here on, which does not matter to dofile, since it is given whole file
    // names.
    f.error_of("LUA_PATH = nil require('zz')");
    EXPECT_EQ(f.fake->asked, (std::vector<std::string> { "zz", "zz.lua" }));
    // Every value the file returns comes through dofile, so select counts three.
    EXPECT_EQ(f.eval("return select('#', dofile('./datas/scripts/multi.lua'))"), Value::num(3));
    EXPECT_NE(f.error_of("dofile('nothing.lua')").find("cannot read nothing.lua"), std::string::npos);
    // Caught inside the script, the message is compared whole: it carries no position in front.
    EXPECT_EQ(f.eval("local ok, m = pcall(dofile, 'nothing.lua') return m"), Value::str("cannot read nothing.lua"));
}

// A refused allocation while a required or loaded file runs is the script's
// catchable "not enough memory", never an exception out of the state.
TEST(quelvara5_script_state, RefusedAllocationsInRequireAndDofileAreErrors)
{
    namespace refusal = brinevm::alloc_refusal;
    // The destructor disarms at the end of the test even if it is left early, so an armed refusal
    // cannot reach the tests that run after it.
    struct Disarm {
        ~Disarm() { refusal::disarm(); }
    } disarm;
    for (char const* code : { "local ok, m = pcall(require, 'big') return tostring(ok) .. ':' .. tostring(m)",
             "local ok, m = pcall(dofile, './datas/scripts/big') return tostring(ok) .. ':' .. tostring(m)" }) {
        bool refused_seen = false;
        // Each round uses a new fixture and a larger granted count, so the refusal falls on a
        // later allocation each time and visits many points of compiling, loading and running.
        for (std::uint64_t granted = 0; granted < 200; ++granted) {
            Fixture f;
            f.fake->scripts["./datas/scripts/big"] = "local t = {} for i = 1, 30 do t['k' .. i] = {i} end return 'done'";
            // Arming comes after the fixture and the file text exist, so that their own
            // allocations are not the ones refused.
            refusal::arm(granted, 1);
            std::string result;
            EXPECT_NO_THROW({
                auto r = f.s.one_shot(code, std::nullopt, 1);
                result = r ? (r->front().kind == Value::Kind::Str ? r->front().text : std::string("?")) : r.error();
            }) << code << " granted " << granted;
            // The refusal is switched off before the result is searched and before the next
            // fixture is built, so it touches only the run under test.
            refusal::disarm();
            if (result.find("not enough memory") != std::string::npos)
                refused_seen = true;
        }
        // A round may also end in success or in another error text. This check keeps the loop from
        // passing when no round ever showed the out-of-memory message.
        EXPECT_TRUE(refused_seen) << code;
    }
}

// A script that runs out of memory inside pcall gets false and "not enough
// memory" and goes on; the memory it filled comes back once it lets go.
TEST(quelvara5_script_state, CaughtOutOfMemoryStaysCaught)
{
    Fixture f;
    // Far below the game's own limit, so that the test fills it quickly.
    f.s.lua().gc.memory_limit = 20u << 20;
    // An array whose next doubling was refused leaves room below the limit;
    // other kept data is let go first, as a script must do when memory is
    // full.
    struct Case {
        // The fill code runs inside the pcall, while the text in then runs after the error was
        // caught and before anything new is allocated.
        char const* fill;
        char const* then;
    } const cases[] = {
        { "for i = 1, 1e9 do keep[i] = i end", "" },
        { "local t = {} for i = 1, 1e9 do t[i] = {i} end", "" },
        { "for i = 1, 1e9 do keep['key ' .. i] = {} end", "keep = nil " },
    };
    for (auto const& [fill, then] : cases) {
        // The hundred small tables and strings made after the failure show that the state can
        // still allocate. A good run yields false, the message and the count 100 in one string.
        EXPECT_EQ(f.eval(std::string("keep = {} local ok, e = pcall(function() ") + fill + " end) " + then
                      + "local after, n = {}, 0 for i = 1, 100 do after[i] = {i, 'a little ' .. i} n = n + 1 end "
                        "return tostring(ok) .. ' ' .. tostring(e) .. ' ' .. n"),
            Value::str("false not enough memory 100"))
            << fill;
        // Dropping keep must make its memory collectable: the 200000 elements have to fit under
        // the same lowered limit that the fill had just reached.
        EXPECT_EQ(f.eval("keep = nil local t = {} for i = 1, 200000 do t[i] = i end return t[200000]"), Value::num(200000)) << fill;
    }
}

// Standard input is closed to game scripts; their temporary files are made
// in the save folder, and refused when there is none.
TEST(quelvara5_script_state, StandardInputAndTemporaryFiles)
{
    Fixture f;
    // Reading, iterating, the stdin handle and the default input are separate ways to the same
    // stream, and each must give the same refusal.
    for (char const* code : { "io.read()", "io.read('*n')", "io.lines()", "io.stdin:read()", "io.stdin:lines()", "io.input():read()" })
        EXPECT_NE(f.error_of(code).find("standard input is not available to game scripts"), std::string::npos) << code << ": " << f.error_of(code);
    EXPECT_NE(f.error_of("io.tmpfile()").find("cannot make a temporary file: game scripts have no save folder"), std::string::npos)
        << f.error_of("io.tmpfile()");

    quelvara_testing::TempDir tmp;
    // This second script state uses the same engine handle but has a save folder, unlike the one
    // inside the fixture.
    auto saving = script::Script::create(f.handle, tmp / "save");
    ASSERT_TRUE(saving.has_value());
    // The save folder is not made yet: the temporary file cannot be either,
    // wherever else there would be room for it.
    auto r = saving->one_shot("local h, e = io.tmpfile() return tostring(h) .. ' ' .. e", std::nullopt, 1);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_NE(r->front().text.find("nil No such file or directory (os error 2)"), std::string::npos) << r->front().text;
    // The same state is used again once the folder exists, so the folder is looked for at each
    // call and not only when the state is created.
    std::filesystem::create_directories(tmp / "save");
    // Seeking back to the start before reading is what lets the handle read its own text; without
    // it the read would begin after the written bytes.
    r = saving->one_shot("local h = io.tmpfile() h:write('temporary') h:seek('set') local s = h:read('*a') h:close() return s", std::nullopt, 1);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->front(), Value::str("temporary"));
    // The temporary file leaves no entry behind in the save folder once it has been closed.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "save"));
}

TEST(quelvara5_script_state, StateIsLua50WithTheChosenLibraries)
{
    Fixture f;
    EXPECT_EQ(f.eval("return LUA_PATH"), Value::str("./datas/scripts/?;"));
    // The table and package libraries are absent, so scripts written for this state cannot count
    // on either global.
    EXPECT_EQ(f.eval("return type(table)"), Value::str("nil"));
    EXPECT_EQ(f.eval("return type(package)"), Value::str("nil"));
    EXPECT_EQ(f.eval("return type(coroutine.create)"), Value::str("function"));
    EXPECT_EQ(f.eval("return type(Qvl_PrintMessage)"), Value::str("function"));
    // The function stays in place although it does nothing but fail: a script that calls it gets a
    // message naming the reason, not a complaint about calling nil.
    EXPECT_EQ(f.eval("return type(os.execute)"), Value::str("function"));
    // No commands, no files outside a save folder.
    EXPECT_NE(f.error_of("os.execute('true')").find("os.execute is not available to game scripts"), std::string::npos);
    EXPECT_NE(f.error_of("io.open('/etc/passwd')").find("game scripts have no save folder"), std::string::npos);
    EXPECT_EQ(f.s.lua().gc.max_size_exp, 24);
    // The limit is 805306368 bytes, which is 768 MiB.
    EXPECT_EQ(f.s.lua().gc.memory_limit, 0x30000000u);
}

TEST(quelvara5_script_state, ArgumentConversions)
{
    Fixture f;
    auto& L = f.s.lua();
    // Imitates the frame of a native function with one argument: base moves to the old top, so
    // index 1 is the pushed value. The conversion must run before top is put back, and base
    // returns to 1 rather than to a saved value, so this fits only a state at rest.
    auto with = [&](brinevm::Val v, auto fn) {
        L.base = L.top;
        L.push(v);
        auto r = fn();
        L.top = L.base;
        L.base = 1;
        return r;
    };
    EXPECT_EQ(with(brinevm::Val::number(3.9), [&] { return script::to_int(L, 1); }), 3);
    EXPECT_EQ(with(brinevm::Val::number(-3.9), [&] { return script::to_int(L, 1); }), -3);
    // Fractions are cut toward zero, so -3.9 gave -3 above, while a number beyond the 32-bit range
    // stops at its end.
    EXPECT_EQ(with(brinevm::Val::number(1e10), [&] { return script::to_int(L, 1); }), 2147483647);
    // The two conversions differ on NaN: to_int gives the lowest 32-bit integer and check_int
    // gives 0.
    EXPECT_EQ(with(brinevm::Val::number(std::nan("")), [&] { return script::to_int(L, 1); }), -2147483647 - 1);
    EXPECT_EQ(with(brinevm::Val::number(std::nan("")), [&] { return *script::check_int(L, 1, "f"); }), 0);
    EXPECT_EQ(with(L.new_string(" 12 "), [&] { return script::to_int(L, 1); }), 12);
    EXPECT_EQ(with(L.new_string("x"), [&] { return script::check_int(L, 1, "f").error().fmt(); }), "bad argument #1 to `f' (number expected)");
    // Index 2 lies past the only argument, and to_int reads a missing argument as 0 instead of
    // raising an error.
    EXPECT_EQ(with(L.new_string("x"), [&] { return script::to_int(L, 2); }), 0);
    EXPECT_EQ(script::sound_path("door"), "fx/door.ogg");
    // Values that have no plain form outside Lua are reported by the name of their type alone.
    EXPECT_EQ(f.eval("return coroutine.create(function() end)"), Value::other("thread"));
    EXPECT_EQ(f.eval("return {}"), Value::other("table"));
}

TEST(quelvara5_script_state, BuiltInsOfAStrangeStateFindNoGame)
{
    auto L = brinevm::Lua::new_empty();
    // Setting base to top gives the call an empty argument list, so the error can come only from
    // the missing game.
    L->base = L->top;
    auto r = script::lua_random(*L);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "no game in this state");
}

// ---------------------------------------------------------------------------
// Tasks

TEST(quelvara5_script_tasks, IdsOutcomesAndTheTasksTable)
{
    Fixture f;
    f.fake->scripts["./datas/scripts/ok.lua"] = "x = 1";
    f.fake->scripts["./datas/scripts/broken.lua"] = "x = = 1";
    EXPECT_FALSE(f.s.file_task("./datas/scripts/none.lua"));
    EXPECT_FALSE(f.s.file_task("./datas/scripts/broken.lua"));
    // A string task must be code that returns a function. Returning 42 and raising an error both
    // leave none, and both are logged as "not a function".
    EXPECT_FALSE(f.s.string_task("return 42", {}));
    EXPECT_FALSE(f.s.string_task("error('x')", {}));
    auto t = f.s.file_task("./datas/scripts/ok.lua");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 1.0); // failed makers used no id
    EXPECT_EQ(f.s.task_count(), 1u);
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::finished());
    // A finished task leaves the table by itself; the caller does not have to remove it.
    EXPECT_EQ(f.s.task_count(), 0u);
    // One line for each of the four failed makers, in the order they were called; the task that
    // ran to its end added none.
    ASSERT_EQ(f.fake->log.size(), 4u);
    EXPECT_EQ(f.fake->log[0], "ScriptMissing ./datas/scripts/none.lua");
    EXPECT_TRUE(f.fake->log[1].starts_with("ScriptFailed Load(./datas/scripts/broken.lua): ")) << f.fake->log[1];
    EXPECT_EQ(f.fake->log[2], "ScriptFailed String(return 42): not a function");
    EXPECT_EQ(f.fake->log[3], "ScriptFailed String(error('x')): not a function");
    auto second = f.s.chunk_task("y = 2");
    ASSERT_TRUE(second);
    // The first task has finished by now, yet its id is not given out again.
    EXPECT_EQ(second->id, 2.0);
}

TEST(quelvara5_script_tasks, ErrorsYieldsAndArguments)
{
    Fixture f;
    EXPECT_EQ(f.run_task("error({})"), Outcome::error("(non-string error)"));
    // Level 0 keeps the position out of the message, so the outcome can be compared whole; a
    // number used as an error becomes its text.
    EXPECT_EQ(f.run_task("error(42, 0)"), Outcome::error("42"));
    EXPECT_EQ(f.run_task("error('boom', 0)"), Outcome::error("boom"));
    auto t = f.s.chunk_task("coroutine.yield() done = true");
    ASSERT_TRUE(t);
    // A bare yield from the script itself, with no binding behind it, is reported as a wait on
    // PrintMessage, and the task stays in the table until it is resumed to its end.
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::wait(engine::Binding::PrintMessage));
    EXPECT_EQ(f.s.task_count(), 1u);
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::finished());
    EXPECT_EQ(f.eval("return done"), Value::of_bool(true));
    // The table argument cannot be handed over and arrives as nil, which makes the joined text "x"
    // .. 2 .. "nil".
    auto st = f.s.string_task("return function(a, b, c) got = a .. b .. tostring(c) end", { Value::str("x"), Value::num(2), Value::other("table") });
    ASSERT_TRUE(st);
    EXPECT_EQ(f.s.resume(st->first, st->second), Outcome::finished());
    EXPECT_EQ(f.eval("return got"), Value::str("x2nil"));
}

TEST(quelvara5_script_tasks, BindingsThatWait)
{
    Fixture f;
    // Only the video call is answered with a wait; the other calls that reach the engine get an
    // empty answer and let the script run on.
    f.fake->answer = [](engine::Call const& c) {
        return std::holds_alternative<engine::calls::VideoPlay>(c) ? engine::Answer::wait() : engine::Answer::nothing();
    };
    auto t = f.s.chunk_task("Qvl_Video_Play('intro') Qvl_Address_Go('hall', 2, 'no_fx') after = 1");
    ASSERT_TRUE(t);
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::wait(engine::Binding::VideoPlay));
    // The second resume continues after the video and stops at the address change, whose place and
    // effect travel in the outcome. The third resume runs what follows it.
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::go("hall", 2, engine::Fx::NoFx));
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::finished());
    // Where the script cannot wait, it goes on and the change comes after it.
    auto r = f.s.one_shot("Qvl_Video_Play('x') Qvl_Address_Go('cellar', 1) return 5", std::nullopt, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->front(), Value::num(5));
    ASSERT_TRUE(f.s.shared().after);
    // The change is kept for later instead of stopping the script. No effect was named in this
    // call, so it defaults to Centring.
    EXPECT_EQ(*f.s.shared().after, Outcome::go("cellar", 1, engine::Fx::Centring));
    auto const& log = f.fake->log;
    // Guards the index below, since size() - 2 would wrap round on a shorter log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Log Qvl_Video_Play: called where the script cannot wait; it runs after the script");
    EXPECT_EQ(log.back(), "Log Qvl_Address_Go: called where the script cannot wait; it runs after the script");
}

TEST(quelvara5_script_tasks, SynchronousRuns)
{
    Fixture f;
    // The last argument fixes the number of results: extra ones are dropped, and missing ones are
    // filled with nil, as the run asking for three shows.
    auto one = f.s.one_shot("return 1, 2", std::nullopt, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (std::vector<Value> { Value::num(1) }));
    auto three = f.s.one_shot("return 1, 2", std::nullopt, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<Value> { Value::num(1), Value::num(2), Value::nil() }));
    // With an argument list, even an empty one in principle differing from none, the snippet must
    // return a function, which is then called with the values: 2 + 3 gives 5.
    auto with_args = f.s.one_shot("return function(a, b) return a + b end", std::vector<Value> { Value::num(2), Value::num(3) }, 1);
    ASSERT_TRUE(with_args);
    EXPECT_EQ(with_args->front(), Value::num(5));
    // Errors begin with the text of the snippet, or for call_global with the name of the function;
    // nine characters cover that prefix in both checks.
    EXPECT_EQ(f.s.one_shot("x = = 1", std::nullopt, 1).error().substr(0, 9), "x = = 1: ");
    EXPECT_EQ(f.s.one_shot("error('e', 0)", std::nullopt, 1).error(), "error('e', 0): e");
    f.eval("function twice(x) return x * 2, 'two' end");
    Value arg = Value::num(4);
    auto g = f.s.call_global("twice", std::span(&arg, 1), 2);
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)[0].n, 8);
    EXPECT_TRUE((*g)[1].is_string());
    EXPECT_EQ(f.s.call_global("missing", {}, 1).error().substr(0, 9), "missing: ");
    auto top = f.s.lua().top;
    f.s.one_shot("error('again')", std::nullopt, 2);
    // A failed run must leave the stack as high as it found it, or repeated errors would slowly
    // fill it.
    EXPECT_EQ(f.s.lua().top, top);
}

TEST(quelvara5_script_tasks, SnippetsAreKeptByTheirText)
{
    for (bool cache : { false, true }) {
        Fixture f;
        f.s.set_snippet_cache(cache);
        f.eval("n = 0");
        // The same text must run anew each time, giving 1, 2 and 3; keeping results instead of
        // compiled code would repeat the 1.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.eval("n = n + 1 return n"), Value::num(i + 1.0)) << cache;
        for (int i = 0; i < 600; ++i) // more distinct snippets than the cache keeps
            EXPECT_EQ(f.eval("return " + std::to_string(i)), Value::num(i));
        // The early snippet comes back after 600 others and still works on the live global, so n
        // goes from 3 to 4.
        EXPECT_EQ(f.eval("n = n + 1 return n"), Value::num(4));
        auto r = f.s.one_shot("return function(a) return a .. '!' end", std::vector<Value> { Value::str("x") }, 1);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->front(), Value::str("x!"));
    }
}

TEST(quelvara5_script_tasks, CodeThatNeverReturnsEndsOnTheBudget)
{
    Fixture f;
    auto r = f.s.one_shot("while true do end", std::nullopt, 1);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("instruction budget"), std::string::npos) << r.error();
    // The budget has to hold for functions called by name as well as for snippets.
    f.eval("function spin() while true do end end");
    auto g = f.s.call_global("spin", {}, 1);
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().find("instruction budget"), std::string::npos) << g.error();
    // The state goes on afterwards, without the budget's hook.
    EXPECT_EQ(f.eval("return 1 + 1"), Value::num(2));
    // A hook left behind would go on counting against later runs that have nothing to do with the
    // endless one.
    EXPECT_EQ(f.s.lua().hook_mask, 0);
}

TEST(quelvara5_script_tasks, PrecompiledLua51ChunksLoad)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    quelvara_testing::TempDir dir;
    quelvara_testing::write_file(dir / "c.lua", std::string_view("answer = 6 * 7"));
    auto r = quelvara_testing::run("cd " + quelvara_testing::shell_quote(dir.path().string()) + " && luac5.1 -o c.luac c.lua 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto bytes = quelvara_testing::read_file(dir / "c.luac");
    Fixture f;
    // The string is built from the whole byte range because a precompiled chunk can hold zero
    // bytes, which would cut off a C string.
    f.fake->scripts["./datas/scripts/c.lua"] = std::string(bytes.begin(), bytes.end());
    auto t = f.s.file_task("./datas/scripts/c.lua");
    ASSERT_TRUE(t);
    EXPECT_EQ(f.s.resume(*t, {}), Outcome::finished());
    EXPECT_EQ(f.eval("return answer"), Value::num(42));
}

} // namespace
} // namespace quelvara5_script_test

// Host-side tests of coroutine threads, the state switch, embedding operations and loading into a state.
#include "lua_host.h"

#include "brinevm/state.h"

#include "quelvara_testing.h"

namespace coroutine_test {

namespace {

using namespace brinevm;

// The span points into s and owns nothing, so the string must outlive its use. In load the source
// is a parameter and lives until load_bytes returns.
std::span<const std::uint8_t> as_bytes(std::string const& s)
{
    return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() };
}

// A load failure is recorded without ending the test, and the caller then gets nil instead of a
// function. Chunk name "=t" is why messages expected further down start with "t:".
Val load(LuaState& L, std::string const& src)
{
    auto f = L.load_bytes(as_bytes(src), "=t");
    EXPECT_TRUE(f) << (f ? "" : f.error().fmt());
    return f ? Val::object(Tag::Function, *f) : Val();
}

// Slot 0 holds the function, so arguments and registers begin at slot 1, which is both base and
// top while nothing has been passed. The first frame's top of 21 lies 20 slots above that base and
// within the 40 allocated.
TEST(brinevm_coroutines, FreshThreadHoldsItsFunctionInSlotZero)
{
    LuaState L;
    Val f = load(L, "return 1");
    LuaThread t = LuaThread::make(f, L.globals);
    EXPECT_EQ(t.stack.size(), 40u);
    EXPECT_TRUE(t.stack[0].eq(f));
    EXPECT_EQ(t.top, 1u);
    EXPECT_EQ(t.base, 1u);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0].top, 21u);
    EXPECT_EQ(t.status, kThreadCreated);
}

// The hook itself does nothing and returns no values; hook_yields is what turns a count event into
// a suspension. The script contains no yield of its own, so each return with status suspended
// comes from the hook.
TEST(brinevm_coroutines, HookThatYieldsRunsTheCoroutineInSteps)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    Val f = load(L, "local s = 0 for i = 1, 10 do s = s + i end return s");
    GcRef co = L.gc.alloc_thread(LuaThread::make(f, L.globals));
    LuaThread* t = L.gc.threads.get(co);
    t->hook = L.new_host_function([](LuaState&) -> LuaResult<std::uint32_t> { return 0; }, "hook");
    t->hook_mask = kHookCount;
    // The period and the running countdown are set together, so the first event also comes after a
    // full period of 5.
    t->hook_count = t->hook_count_left = 5;
    t->hook_yields = true;
    int steps = 0;
    ResumeOutcome r;
    std::uint64_t top = L.top;
    do {
        // Whatever the previous resume left on the resumer's stack is dropped first, so repeated
        // steps don't pile up values.
        L.top = top;
        r = L.resume_coroutine(co, 0);
        ASSERT_TRUE(r.ok) << L.to_display(L.stack_get(L.top - 1));
        ++steps;
    } while (L.gc.threads.get(co)->status == kThreadSuspended && steps < 1000);
    // steps counts resumes, so a value above 5 means at least five suspensions came before the
    // end. The limit of 1000 stops a coroutine that would not finish.
    EXPECT_GT(steps, 5);
    EXPECT_EQ(L.gc.threads.get(co)->status, kThreadDead);
    ASSERT_EQ(r.count, 1u);
    // 1 + 2 + ... + 10 = 55, so the loop variable and the sum survived the suspensions.
    EXPECT_EQ(L.stack_get(L.top - 1).n, 55);
}

// A runtime error inside the coroutine must come back as one value on the resumer's stack, with
// the resumer's call position, frame count and older stack slots unchanged.
TEST(brinevm_coroutines, FailedCoroutineLeavesTheResumerAsItWas)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    Val f = load(L, "local a = ... return a.x");
    GcRef co = L.gc.alloc_thread(LuaThread::make(f, L.globals));
    L.push(L.new_string("keep"));
    // Taken before the argument is pushed. The resume consumes the nil and leaves the message in
    // its place, hence top + 1 afterwards, with "keep" still just below.
    std::uint64_t top = L.top, ci = L.ci, frames = L.frames.size();
    L.push(Val());
    auto r = L.resume_coroutine(co, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(L.to_display(L.stack_get(L.top - 1)), "t:1: attempt to index local 'a' (a nil value)");
    EXPECT_EQ(L.top, top + 1);
    EXPECT_EQ(L.ci, ci);
    EXPECT_EQ(L.frames.size(), frames);
    EXPECT_EQ(L.string_bytes(L.stack_get(top - 1)), "keep");
    EXPECT_EQ(L.gc.threads.get(co)->status, kThreadDead);
    L.top = top;
    // A second resume of the failed thread reports an error value again; it doesn't run the
    // function anew.
    auto again = L.resume_coroutine(co, 0);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(L.string_bytes(L.stack_get(L.top - 1)), "cannot resume dead coroutine");
    EXPECT_TRUE(L.verify_heap().empty());
}

TEST(brinevm_coroutines, MainThreadCannotYield)
{
    LuaState L;
    EXPECT_FALSE(L.can_yield());
    // yield_values hands back a LuaError directly, not a result that might succeed, so a refusal
    // can be formatted on the spot.
    EXPECT_EQ(L.yield_values(1).fmt(), "attempt to yield across metamethod/C-call boundary");
}

TEST(brinevm_coroutines, SuspendedThreadsSurviveCollections)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    Val f = load(L, "local t = {} for i = 1, 100 do t[i] = {i} coroutine.yield(#t) end return t[50][1]");
    GcRef co = L.gc.alloc_thread(LuaThread::make(f, L.globals));
    // The stack slot keeps the thread reachable during the full collections; co is a plain
    // reference in a C++ local. top is recorded above this slot, so resetting to it leaves the
    // thread in place.
    L.push(Val::object(Tag::Thread, co));
    std::uint64_t top = L.top;
    // The script yields 100 times and then returns, which takes 101 resumes. The last one delivers
    // t[50][1], which is 50, from a table that lived through the collections on the suspended
    // thread's stack.
    for (int i = 0; i < 101; ++i) {
        L.top = top;
        auto r = L.resume_coroutine(co, 0);
        ASSERT_TRUE(r.ok) << L.to_display(L.stack_get(L.top - 1));
        ASSERT_TRUE(L.full_gc());
        ASSERT_TRUE(L.verify_heap().empty());
    }
    EXPECT_EQ(L.stack_get(L.top - 1).n, 50);
}

// ---- Embedding operations ----

TEST(brinevm_embedding, LoadedChunksRunThroughTheProtectedCallProtocol)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    auto bad = L.load_bytes(as_bytes("x = = 1"), "=bad");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, LuaError::Kind::Syntax);
    EXPECT_EQ(bad.error().fmt(), "bad:1: unexpected symbol near '='");
    // bump captures the local up and is stored as a global before the error on the third line, so
    // it outlives the failed call.
    Val f = load(L, "local up = 0\nfunction bump() up = up + 1 return up end\nerror('boom')");
    // A call names its function by stack index, with arguments above it. The index is taken before
    // the push, and results start at the same slot.
    std::uint64_t func = L.top;
    std::uint64_t ci = L.ci;
    L.push(f);
    auto err = L.protected_call(func, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(L.to_display(*err), "t:3: boom");
    EXPECT_EQ(L.top, func);
    EXPECT_EQ(L.ci, ci);
    // Unwinding must close up's upvalue, since the stack slot it referred to is gone once top
    // returns to func.
    EXPECT_TRUE(L.open_upvalues.empty());
    // The closure made before the error still works on its closed upvalue.
    Val bump = L.gettable(Val::object(Tag::Table, L.globals), L.new_string("bump")).value();
    // top equals func again after the failed call, so bump lands in the slot that call_function is
    // told to use.
    L.push(bump);
    ASSERT_TRUE(L.call_function(func, 1));
    EXPECT_EQ(L.stack_get(func).n, 1);
}

TEST(brinevm_embedding, IndexChainsStopAtOneHundred)
{
    LuaState L;
    // Builds n tables where table i has a metatable whose __index is table i + 1. A last_index
    // that isn't nil adds one more link after the last table.
    auto chain = [&](int n, Val last_index) {
        std::vector<Val> ts;
        for (int i = 0; i < n; ++i)
            ts.push_back(L.new_table());
        for (int i = 0; i + 1 < n; ++i) {
            Val mt = L.new_table();
            EXPECT_TRUE(L.settable(mt, L.new_string("__index"), ts[static_cast<std::size_t>(i + 1)]));
            L.gc.table(ts[static_cast<std::size_t>(i)])->metatable = mt.r;
        }
        if (!last_index.is_nil()) {
            Val mt = L.new_table();
            EXPECT_TRUE(L.settable(mt, L.new_string("__index"), last_index));
            L.gc.table(ts.back())->metatable = mt.r;
        }
        return ts;
    };
    // With 100 tables the key is found in the last one after 99 __index steps, which is still
    // allowed.
    auto ts = chain(100, Val());
    EXPECT_TRUE(L.settable(ts.back(), L.new_string("k"), Val::number(7)));
    EXPECT_EQ(L.gettable(ts.front(), L.new_string("k")).value().n, 7);
    // The extra table makes this chain 101 long. It has no cycle; the lookup gives up purely on
    // length and reports a loop.
    auto loop = chain(100, L.new_table());
    auto r = L.gettable(loop.front(), L.new_string("k"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "loop in gettable");
    // Reading a key of a plain number yields nil here, while writing one is an error.
    EXPECT_TRUE(L.gettable(Val::number(1), L.new_string("k")).value().is_nil());
    auto s = L.settable(Val::number(1), L.new_string("k"), Val());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().fmt(), "attempt to index a number value");
}

} // namespace

} // namespace coroutine_test

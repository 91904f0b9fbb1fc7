// Allocations the system refuses, made to happen on demand: every allocation of a script's run is refused in turn, and each refusal must end in the catchable "not enough memory" with the state still usable.
#include "lua_host.h"

#include "brinevm/alloc_refusal.h"
#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

// This test binary's operator new asks the refusal countdown first, so that
// the C++ containers of the runtime (stacks, strings, hash parts, arenas)
// fail as they would when the system has no memory left.
namespace {

void* take(std::size_t n)
{
    if (brinevm::alloc_refusal::refuse_now())
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

void* take_or_throw(std::size_t n)
{
    void* p = take(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t n) { return take_or_throw(n); }
void* operator new[](std::size_t n) { return take_or_throw(n); }
void* operator new(std::size_t n, std::nothrow_t const&) noexcept { return take(n); }
void* operator new[](std::size_t n, std::nothrow_t const&) noexcept { return take(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { std::free(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { std::free(p); }

namespace {

using namespace brinevm;
namespace refusal = brinevm::alloc_refusal;

// Disarms the countdown whatever happens in the test.
struct Disarm {
    ~Disarm() { refusal::disarm(); }
};

// A script that allocates in many ways: table growth (array and hash),
// strings built by concatenation and by the string library, closures and
// upvalues, coroutines, error values, metatables and sorting.
constexpr char const* kBusyScript = R"(
-- A refusal that a protected call of the script caught is raised again.
local function pass(ok, ...)
  if not ok and ... == 'not enough memory' then error('not enough memory', 0) end
  return ok, ...
end
local t = {}
for i = 1, 40 do t[i] = i * 2 end
local h = {}
for i = 1, 40 do h['k' .. i] = {i, tostring(i)} end
local s = ''
for i = 1, 20 do s = s .. i .. ',' end
local parts = {}
for w in string.gmatch('alpha beta gamma delta', '%a+') do parts[#parts + 1] = w:upper() end
table.sort(parts)
local joined = table.concat(parts, '-') .. string.format('%5.2f|%s', 3.25, s:sub(1, 10))
local function counter() local c = 0 return function() c = c + 1 return c end end
local c = counter() for i = 1, 10 do c() end
local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b .. '!' end)
local _, y = pass(coroutine.resume(co, 1))
local _, z = pass(coroutine.resume(co, 'done'))
local mt = setmetatable({}, { __index = function(_, k) return k .. '?' end })
local ok, e = pass(pcall(error, { code = 7 }))
local ok2, e2 = pass(pcall(function() local x = nil; return x.y end))
return #t + #joined + c() + y + #z + #mt.key + e.code + #s + select('#', string.byte(s, 1, -1))
)";

// What the script returns when nothing is refused.
constexpr char const* kBusyResult = "209";

// A script that keeps the collector at work while it allocates: small
// pauses, weak tables, finalizers of proxies, and the string and table
// libraries' buffers.
constexpr char const* kCollectingScript = R"(
local function pass(ok, ...)
  if not ok and ... == 'not enough memory' then error('not enough memory', 0) end
  return ok, ...
end
collectgarbage('setpause', 50)
collectgarbage('setstepmul', 400)
local weak = setmetatable({}, { __mode = 'k' })
local finalized = 0
local mt = getmetatable(newproxy(true))
mt.__gc = function() finalized = finalized + 1 end
local keep = {}
for i = 1, 120 do
  getmetatable(newproxy(true)).__gc = mt.__gc
  weak[{}] = i
  keep[#keep + 1] = string.rep('ab', i % 17) .. i
  if i % 20 == 0 then collectgarbage('step', 4) end
end
local s = table.concat(keep, ';')
local n = select(2, s:gsub('%d+', function(d) return '<' .. d .. '>' end))
local words = {}
for w in s:gmatch('[^;]+') do words[#words + 1] = w end
table.sort(words, function(a, b) return #a < #b or (#a == #b and a < b) end)
table.insert(words, 1, string.format('%q', words[1]))
local ok = pass(pcall(collectgarbage))
return n + #words + #table.remove(words) + (ok and 1 or 0)
)";
constexpr char const* kCollectingResult = "277";

// A script of the loaders and the file library: chunks compiled and dumped
// while running, a file written, read back by lines and removed.
constexpr char const* kLoadingScript = R"(
local function pass(ok, ...)
  if not ok and ... == 'not enough memory' then error('not enough memory', 0) end
  return ok, ...
end
local f = assert(loadstring('local a, b = ... return a * b, "x" .. a'))
local g = assert(loadstring(string.dump(f)))
local parts, i = { 'return ', '6', ' * 7' }, 0
local h = assert(load(function() i = i + 1 return parts[i] end))
local name = os.tmpname()
local out = assert(io.open(name, 'w'))
for k = 1, 30 do out:write(k, ' ', string.rep('z', k), '\n') end
out:close()
local total = 0
for line in io.lines(name) do total = total + #line end
local inp = assert(io.open(name))
local all = inp:read('*a')
inp:close()
os.remove(name)
local ok, e = pass(pcall(loadstring, 'return +'))
return (f(2, 3)) + #select(2, g(4, 5)) + h() + total + #all
)";
constexpr char const* kLoadingResult = "1172";

// Whether the last armed run reached a refusal.
bool g_reached = false;

// Runs a chunk as the embedders do, armed only for the load and the
// protected call: the first result's display text, or the error's.
std::string run_armed(LuaState& L, std::string_view source, std::uint64_t granted, std::uint64_t refusals, bool arm_load = true)
{
    std::span<const std::uint8_t> bytes(reinterpret_cast<std::uint8_t const*>(source.data()), source.size());
    if (arm_load)
        refusal::arm(granted, refusals);
    auto f = L.load_bytes(bytes, "=test");
    std::optional<Val> err;
    std::uint64_t func = L.top;
    if (f) {
        L.push(Val::object(Tag::Function, *f));
        if (!arm_load)
            refusal::arm(granted, refusals);
        err = L.protected_call(func, 1);
    }
    g_reached = refusal::g_granted == refusal::kDisarmed || refusal::g_refusals < refusals;
    refusal::disarm();
    if (!f)
        return "load error: " + f.error().fmt();
    if (err)
        return "error: " + L.to_display(*err);
    std::string out = L.to_display(L.stack_get(func));
    L.top = func;
    return out;
}

// A state with every library, as game 4's 3D edition opens them, its
// files kept in the save folder.
std::unique_ptr<LuaState> new_game_state()
{
    static quelvara_testing::TempDir const save;
    auto L = Lua::new_empty();
    stdlib::LibPolicy policy;
    policy.save_folder = save.path();
    EXPECT_TRUE(stdlib::open_libs(*L, policy).has_value());
    return L;
}

// Refuses the n-th allocation of a run (and `refusals` - 1 more after it),
// for every n until the run no longer reaches a refusal. Each refused run
// ends in "not enough memory" (or succeeds when a refused allocation was
// one the runtime could do without), the heap stays sound and the same
// state runs the script again afterwards.
void sweep_refusals(char const* script, char const* expected, std::uint64_t refusals)
{
    Disarm disarm;
    ASSERT_EQ(brinevm_test::eval(*new_game_state(), script), expected);
    std::uint64_t refused_runs = 0;
    for (std::uint64_t n = 0;; ++n) {
        auto L = new_game_state();
        std::string result = run_armed(*L, script, n, refusals);
        if (!g_reached) {
            EXPECT_EQ(result, expected) << "allocation " << n;
            break;
        }
        ++refused_runs;
        if (result != expected) {
            EXPECT_TRUE(result == "error: not enough memory" || result == "load error: not enough memory")
                << "allocation " << n << ": " << result;
        }
        EXPECT_TRUE(L->verify_heap().empty()) << "allocation " << n;
        ASSERT_EQ(brinevm_test::eval(*L, script), expected) << "allocation " << n;
        ASSERT_TRUE(L->full_gc().has_value());
        EXPECT_TRUE(L->verify_heap().empty()) << "allocation " << n;
        ASSERT_LT(n, 100000u) << "the script never stops allocating";
    }
    EXPECT_GT(refused_runs, 100u);
}

TEST(brinevm_alloc_refusal, EachRefusedAllocationIsCaught) { sweep_refusals(kBusyScript, kBusyResult, 1); }

TEST(brinevm_alloc_refusal, RefusalsWhileCollectingAreCaught) { sweep_refusals(kCollectingScript, kCollectingResult, 1); }

TEST(brinevm_alloc_refusal, RefusalsWhileLoadingAndFilingAreCaught) { sweep_refusals(kLoadingScript, kLoadingResult, 1); }

// The system goes on refusing for a while: the unwinding and the protected
// call's error value must not need memory of their own.
TEST(brinevm_alloc_refusal, RefusalsInARowAreCaught)
{
    sweep_refusals(kBusyScript, kBusyResult, 64);
    sweep_refusals(kCollectingScript, kCollectingResult, 64);
}

// The refusal inside a protected call of the script is caught there, the
// script goes on, and a coroutine that met it is dead with the error.
TEST(brinevm_alloc_refusal, ScriptCatchesTheRefusal)
{
    Disarm disarm;
    auto L = new_game_state();
    brinevm_test::eval(*L, "function grow() local t = {} for i = 1, 1e6 do t[i] = i end return #t end "
                           "co = coroutine.create(function() coroutine.yield(1) return grow() end) coroutine.resume(co)");
    // The array part doubles: its growth to a few hundred slots is refused.
    EXPECT_EQ(run_armed(*L, "return tostring(select(2, pcall(grow)))", 8, 1, false), "not enough memory");
    EXPECT_EQ(run_armed(*L, "local ok, e = coroutine.resume(co) return tostring(ok) .. ' ' .. e .. ' ' .. coroutine.status(co)", 8, 1, false),
        "false not enough memory dead");
    EXPECT_EQ(brinevm_test::eval(*L, "return grow()"), "1000000");
    EXPECT_TRUE(L->verify_heap().empty());
}

// The garbage of a call that the system refused memory is collected at the
// next collector check, without the script asking: the state has room to
// go on at once (lua5.1 fails the next allocation until the script collects).
TEST(brinevm_alloc_refusal, GarbageOfTheRefusedCallIsCollectedAtOnce)
{
    Disarm disarm;
    auto L = new_game_state();
    brinevm_test::eval(*L, "function build() local t = {} for i = 1, 1e6 do t[i] = {i} end end");
    double before = std::stod(brinevm_test::eval(*L, "collectgarbage() return collectgarbage('count')"));
    EXPECT_EQ(run_armed(*L, "return tostring(select(2, pcall(build)))", 20000, 1, false), "not enough memory");
    double after = std::stod(brinevm_test::eval(*L, "local x = {} return collectgarbage('count')"));
    EXPECT_LT(after, before + 16);
}

} // namespace

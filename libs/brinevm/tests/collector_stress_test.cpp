// The collector against the mutator and against the system: keys and values that stores add survive the marking in every stress mode, the stress mode's setting, and collections that complete when the system refuses their lists room.
#include "lua_host.h"

#include "brinevm/alloc_refusal.h"
#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace collector_stress_test {

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using brinevm_test::eval;
namespace refusal = brinevm::alloc_refusal;

// Disarms the refusal countdown whatever happens in the test.
struct Disarm {
    ~Disarm() { refusal::disarm(); }
};

std::unique_ptr<LuaState> new_state(GcStress mode)
{
    auto L = Lua::new_empty();
    EXPECT_TRUE(stdlib::open_libs(*L).has_value());
    L->set_gc_stress(mode);
    return L;
}

char const* mode_name(GcStress mode)
{
    switch (mode) {
    case GcStress::Off: return "off";
    case GcStress::Step: return "step";
    case GcStress::Full: return "full";
    }
    return "?";
}

// ---- Stores against the marking ----

// Each script stores `n` fresh keys or values one way and returns how many
// of them no longer read back. A key or value that only the table holds and
// that the store added without the barrier is freed while the table still
// names it: it reads back wrong (or the stress mode's heap check stops the
// test program).
TEST(brinevm_gc_barrier, AddedKeysAndValuesSurviveTheMarking)
{
    struct Case {
        char const* what;
        char const* script;
    } const cases[] = {
        { "string keys into one table (the reported program)",
            "local t = {} for i = 1, n do t['key' .. i] = i end "
            "local bad = 0 for i = 1, n do if t['key' .. i] ~= i then bad = bad + 1 end end return bad" },
        { "number keys in the hash part, fresh string values",
            "local t = {} for i = 1, n do t[i + 0.5] = 'v' .. i end "
            "local bad = 0 for i = 1, n do if t[i + 0.5] ~= 'v' .. i then bad = bad + 1 end end return bad" },
        { "boolean keys, fresh table values",
            "local all = {} for i = 1, n do local t = {} t[true] = {i} t[false] = {-i} all[i] = t end "
            "local bad = 0 for i = 1, n do local t = all[i] if t[true][1] ~= i or t[false][1] ~= -i then bad = bad + 1 end end return bad" },
        { "string keys, closure values",
            "local t = {} for i = 1, n do t['f' .. i] = function() return i end end "
            "local bad = 0 for i = 1, n do if t['f' .. i]() ~= i then bad = bad + 1 end end return bad" },
        { "fresh tables as keys",
            "local t = {} for i = 1, n do t[{i}] = i end "
            "local bad, seen = 0, 0 for k, v in pairs(t) do seen = seen + 1 if k[1] ~= v then bad = bad + 1 end end return bad + n - seen" },
        { "constructor fields with fresh keys and values",
            "local all = {} for i = 1, n do all[i] = { name = 'n' .. i, ['k' .. i] = i, list = { 'a' .. i, {i} } } end "
            "local bad = 0 for i = 1, n do local o = all[i] "
            "if o.name ~= 'n' .. i or o['k' .. i] ~= i or o.list[1] ~= 'a' .. i or o.list[2][1] ~= i then bad = bad + 1 end end return bad" },
        { "rawset and table.insert",
            "local t, l = {}, {} for i = 1, n do rawset(t, 'r' .. i, 'v' .. i) table.insert(l, 'w' .. i) end "
            "local bad = 0 for i = 1, n do if t['r' .. i] ~= 'v' .. i or l[i] ~= 'w' .. i then bad = bad + 1 end end return bad" },
        { "dead entries revived",
            "local t = {} for i = 1, n do t['d' .. i] = i end for i = 1, n do t['d' .. i] = nil end "
            "for i = 1, n do t['d' .. i] = i end "
            "local bad = 0 for i = 1, n do if t['d' .. i] ~= i then bad = bad + 1 end end return bad" },
        { "fields of objects with a metatable",
            "local C = {} C.__index = C local all = {} "
            "for i = 1, n do local o = setmetatable({}, C) o['p' .. i] = 's' .. i all[i] = o end "
            "local bad = 0 for i = 1, n do if all[i]['p' .. i] ~= 's' .. i then bad = bad + 1 end end return bad" },
    };
    for (GcStress mode : { GcStress::Off, GcStress::Step, GcStress::Full }) {
        // The stress modes make the stores quadratic: fewer keys there,
        // still more than the 521 of which the reported program lost one.
        std::string const n = mode == GcStress::Full ? "600" : mode == GcStress::Step ? "2000" : "5000";
        for (auto const& c : cases) {
            auto L = new_state(mode);
            EXPECT_EQ(eval(*L, "n = " + n + " " + c.script), "0") << c.what << ", stress " << mode_name(mode);
            EXPECT_TRUE(L->verify_heap().empty()) << c.what << ", stress " << mode_name(mode);
        }
    }
}

// ---- The count of memory in use ----

// A block the test library makes counts with its bytes while it lives,
// through every cycle in every stress mode, and stops counting once freed;
// the full stress mode's cycle at its own allocation once dropped it from
// the count at once (the official api.lua's check after newuserdata).
TEST(brinevm_gc_count, AUserdatasBytesCountWhileItLives)
{
    for (GcStress mode : { GcStress::Off, GcStress::Step, GcStress::Full }) {
        auto L = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs_selective(*L, stdlib::kLibAll | stdlib::kLibTest).has_value());
        L->set_gc_stress(mode);
        EXPECT_EQ(eval(*L,
                      "collectgarbage() collectgarbage() local x = collectgarbage('count') "
                      "local a = T.newuserdata(5001) local made = collectgarbage('count') - x "
                      "collectgarbage() local kept = collectgarbage('count') - x "
                      "a = nil collectgarbage() local freed = collectgarbage('count') - x "
                      "return tostring(made >= 4.9 and made < 6) .. tostring(kept >= 4.9 and kept < 6) .. tostring(freed < 1)"),
            "truetruetrue")
            << "stress " << mode_name(mode);
    }
}

// What the collector counted when the finalizer below ran.
std::uint64_t g_estimate_in_finalizer = 0;
std::uint64_t g_count_in_finalizer = 0;

LuaResult<std::uint32_t> note_the_counts(LuaState& L)
{
    g_estimate_in_finalizer = L.gc.estimate;
    g_count_in_finalizer = L.gc.alloc_count;
    return 0;
}

// A block being finalized is still allocated, but the estimate the
// collector paces by leaves its bytes out already, its payload with them,
// as it leaves out every separated block.
TEST(brinevm_gc_count, AFinalizedUserdatasPayloadLeavesTheEstimate)
{
    auto L = Lua::new_empty();
    ASSERT_TRUE(stdlib::open_libs_selective(*L, stdlib::kLibAll | stdlib::kLibTest).has_value());
    L->set_global("note_the_counts", L->new_host_function(note_the_counts, "note_the_counts"));
    g_count_in_finalizer = 0;
    EXPECT_EQ(eval(*L,
                  "local u = T.newuserdata(100000) "
                  "debug.setmetatable(u, { __gc = function() note_the_counts() end }) "
                  "u = nil collectgarbage() return 'done'"),
        "done");
    ASSERT_GT(g_count_in_finalizer, 100000u) << "the finalizer did not run while the block was allocated";
    EXPECT_LE(g_estimate_in_finalizer + 100000, g_count_in_finalizer);
}

// ---- The stress mode's setting ----

// New states take the mode from BRINEVM_GC_STRESS; anything but "step" and
// "full" is off. The stress mode keeps every collector check stepping.
TEST(brinevm_gc_stress, ModeComesFromTheEnvironment)
{
    char const* was = std::getenv("BRINEVM_GC_STRESS");
    std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    struct Case {
        char const* value; // null: unset
        GcStress expected;
    } const cases[] = {
        { nullptr, GcStress::Off },
        { "off", GcStress::Off },
        { "step", GcStress::Step },
        { "full", GcStress::Full },
        { "STEP", GcStress::Off },
        { "", GcStress::Off },
    };
    for (auto const& c : cases) {
        if (c.value)
            setenv("BRINEVM_GC_STRESS", c.value, 1);
        else
            unsetenv("BRINEVM_GC_STRESS");
        auto L = Lua::new_empty();
        EXPECT_EQ(L->gc_stress(), c.expected) << (c.value ? c.value : "unset");
        if (c.expected != GcStress::Off) {
            EXPECT_EQ(L->gc.threshold, 0u) << c.value;
            ASSERT_TRUE(L->full_gc().has_value());
            EXPECT_EQ(L->gc.threshold, 0u) << c.value << " after a cycle";
        }
    }
    if (saved)
        setenv("BRINEVM_GC_STRESS", saved->c_str(), 1);
    else
        unsetenv("BRINEVM_GC_STRESS");
    // Turned off again, the state paces its collections as usual.
    auto L = Lua::new_empty();
    L->set_gc_stress(GcStress::Step);
    L->set_gc_stress(GcStress::Off);
    ASSERT_TRUE(L->full_gc().has_value());
    EXPECT_GE(L->gc.threshold, 4096u);
}

// ---- Collections the system refuses memory ----

// A heap of every kind of object built with the collector stopped, so that
// no cycle has given the collector's lists their room yet: tables, Lua and
// host closures, coroutines, userdata, weak tables with dead and live
// entries, and a table written while a cycle is half done.
constexpr char const* kBuild = R"(
collectgarbage('stop')
root = {}
for i = 1, 2000 do
  local w = setmetatable({}, { __mode = 'k' })
  w[{}] = i
  w[root] = i
  root[i] = { name = 'n' .. i, f = function() return i end, co = coroutine.create(function() return i end),
              u = newproxy(false), w = w, s = string.rep('s', i % 7) .. i }
end
)";

// What must hold after the collection: every live entry there, the weak
// tables without their dead keys.
constexpr char const* kCheck = R"(
local bad = 0
for i = 1, 2000 do
  local o = root[i]
  local n = 0
  for k, v in pairs(o.w) do n = n + 1 if k ~= root or v ~= i then bad = bad + 1 end end
  if n ~= 1 or o.name ~= 'n' .. i or o.f() ~= i or select(2, coroutine.resume(o.co)) ~= i
     or type(o.u) ~= 'userdata' or o.s ~= string.rep('s', i % 7) .. i then bad = bad + 1 end
end
return bad
)";

// The system refuses every allocation from the n-th of a full collection
// on: the collection completes all the same, finds everything live and
// clears the weak tables, and the state goes on. The first case refuses
// the collector's very first list growth.
TEST(brinevm_gc_refusal, CollectionCompletesWhenItsListsCannotGrow)
{
    Disarm disarm;
    std::uint64_t reached = 0;
    for (std::uint64_t n = 0;; ++n) {
        auto L = new_state(GcStress::Off);
        ASSERT_EQ(eval(*L, kBuild), "nil");
        // Half a cycle first, for some cases: tables already black are
        // written, and the full collection abandons that marking.
        if (n % 2 == 1) {
            ASSERT_TRUE(L->gc_step(4000).has_value());
            ASSERT_EQ(eval(*L, "for i = 1, 2000, 3 do root[i].extra = { 'x' .. i } end"), "nil");
        }
        refusal::arm(n, 1'000'000'000);
        auto r = L->full_gc();
        bool const refused = refusal::g_granted == refusal::kDisarmed || refusal::g_refusals < 1'000'000'000;
        refusal::disarm();
        if (!refused)
            break;
        ++reached;
        ASSERT_LT(n, 10000u) << "the collection never stops asking for memory";
        EXPECT_TRUE(r.has_value()) << "allocation " << n << ": " << (r ? "" : r.error().fmt());
        EXPECT_TRUE(L->verify_heap().empty()) << "allocation " << n;
        EXPECT_EQ(eval(*L, kCheck), "0") << "allocation " << n;
        if (n % 2 == 1) {
            EXPECT_EQ(eval(*L, "local bad = 0 for i = 1, 2000, 3 do if root[i].extra[1] ~= 'x' .. i then bad = bad + 1 end end return bad"), "0")
                << "allocation " << n;
        }
        ASSERT_TRUE(L->full_gc().has_value());
        EXPECT_TRUE(L->verify_heap().empty()) << "allocation " << n;
    }
    // The lists double as they grow: a few growths for this heap, the
    // first of them refused in the first case.
    EXPECT_GE(reached, 4u);
}

// A finalizer that the system refuses memory fails with "not enough
// memory", which the collection returns; the heap stays sound, and the
// next collection finishes the others.
TEST(brinevm_gc_refusal, RefusedFinalizerIsTheCollectionsError)
{
    Disarm disarm;
    auto L = new_state(GcStress::Off);
    ASSERT_EQ(eval(*L, "collectgarbage('stop') done = 0 for i = 1, 20 do "
                       "getmetatable(newproxy(true)).__gc = function() local t = {} for k = 1, 100 do t[k] = 'x' .. k end done = done + 1 end end"),
        "nil");
    std::optional<LuaError> error;
    for (std::uint64_t n = 0; n < 4000 && !error; n += 7) {
        refusal::arm(n, 1'000'000'000);
        auto r = L->full_gc();
        refusal::disarm();
        if (!r)
            error = r.error();
        EXPECT_TRUE(L->verify_heap().empty()) << "allocation " << n;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, LuaError::Kind::OutOfMemory);
    EXPECT_FALSE(L->gc.running);
    ASSERT_TRUE(L->full_gc().has_value());
    EXPECT_EQ(eval(*L, "return done <= 20 and done > 0"), "true");
    EXPECT_TRUE(L->verify_heap().empty());
}

// ---- The driver when the system runs out ----

// The address sanitizer reserves terabytes of address space: a limit on it
// means nothing in such a build.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address limits do not apply under the sanitizer"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// Runs brine on `script` with its address space limited to `limit` bytes
// (and the stress mode off, which would make the filling take hours): its
// standard output and error, and its exit status.
std::pair<std::string, int> run_brine_limited(fs::path const& script, rlim_t limit)
{
    std::string const prog = (fs::path(QUELVARA_BINARY_DIR) / "tools/brine").string();
    std::string const file = script.string();
    int fds[2];
    if (pipe(fds) != 0)
        return { "pipe failed", -1 };
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        struct rlimit rl { limit, limit };
        setrlimit(RLIMIT_AS, &rl);
        unsetenv("BRINEVM_GC_STRESS");
        execl(prog.c_str(), prog.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return { out, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status) };
}

// The reported program: the pcall catches the refusal, the collection that
// follows the host call frees the garbage without memory of its own, and
// the script goes on.
TEST(brinevm_gc_refusal, DriverCatchesTheSystemsRefusal)
{
    SKIP_UNDER_SANITIZER();
    fs::path const script = fs::temp_directory_path() / ("brinevm_refusal_" + std::to_string(getpid()) + ".lua");
    std::ofstream(script) << "local ok, e = pcall(function() local t = {} for i = 1, 1e9 do t[i] = {i} end end) "
                             "print(ok, e) print('alive')\n";
    auto [out, status] = run_brine_limited(script, rlim_t { 1500000 } * 1024);
    fs::remove(script);
    EXPECT_EQ(out, "false\tnot enough memory\nalive\n");
    EXPECT_EQ(status, 0);
}

} // namespace

} // namespace collector_stress_test

// Tests of runtime faults found by running programs: collector accounting, host allocations, Lua 5.0 tables, hooks that yield and string conversion.
#include "lua_host.h"

#include "brinevm/execute.h"
#include "brinevm/opcodes.h"
#include "brinevm/undump.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <map>
#include <random>

namespace runtime_fault_test {

namespace {

using namespace brinevm;
using namespace quelvara_testing;

// Runs the reference compiler on the source and returns the bytes of the binary chunk. The folder
// lives only as long as this call, so the chunk is read into memory before it returns. A failed
// compile is recorded without ending the test, and the read is still tried. The tests that reach
// this name luac5.1 as a required tool first.
std::vector<std::uint8_t> reference_compile(std::string const& source)
{
    TempDir tmp;
    write_file(tmp / "t.lua", source);
    // Changing into the folder lets luac see the bare name t.lua, so the chunk's recorded source
    // name does not depend on where the temporary folder lies. Its messages are merged into the
    // output so that a failed compile shows them.
    auto r = run("cd " + shell_quote(tmp.path().string()) + " && luac5.1 -o t.luac t.lua 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_file(tmp / "t.luac");
}

// Runs in the caller's state rather than a fresh one: tests set limits or flags on it beforehand
// and read its collector figures and heap afterwards.
brinevm_test::RunOutcome run_reference_compiled(std::string const& source, LuaState& L)
{
    auto chunk = reference_compile(source);
    return brinevm_test::run_chunk(chunk, "=?", &L);
}

// ---- Collector accounting ----

// Short-lived objects must be credited back what they were charged, so loops
// that make them keep the charged size bounded.
TEST(brinevm_faults, ShortLivedObjectsKeepTheChargeBounded)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    struct Case {
        char const* name;
        char const* source;
    } const cases[] = {
        { "preset tables", "for i = 1, 300000 do local t = {1, 2, 3, 4, 5, 6, 7, 8} end" },
        { "hash tables", "for i = 1, 200000 do local t = {a = 1, b = 2, c = 3, d = i} end" },
        { "long strings", "for i = 1, 100000 do local x = i .. '0123456789012345678901234567890123456789' end" },
    };
    for (auto const& c : cases) {
        // A new state for each case, because the high-water mark would otherwise carry over from
        // the case before.
        LuaState L;
        auto out = run_reference_compiled(c.source, L);
        EXPECT_TRUE(out.ok) << c.name << ": " << out.error;
        // The loops are long enough to pass this bound if nothing were credited back. The last one
        // makes 100000 strings of at least 41 characters, over 4 million bytes, and the first
        // fills 2.4 million table slots.
        EXPECT_LT(L.gc.high_water(), 2'000'000u) << c.name;
    }
}

// Strings made by a host function (print's and tostring's conversions) must
// start collections like the interpreter's own allocations.
TEST(brinevm_faults, HostFunctionAllocationsStartCollections)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    struct Case {
        char const* name;
        char const* source;
    } const cases[] = {
        { "strings", "for i = 1, 200000 do local s = tostring(i + 0.5) end" },
        { "userdata", "for i = 1, 200000 do local u = newproxy(false) end" },
    };
    for (auto const& c : cases) {
        LuaState L;
        auto out = run_reference_compiled(c.source, L);
        EXPECT_TRUE(out.ok) << c.name << ": " << out.error;
        // With 200000 objects made, a charge of just 10 bytes each would reach the bound if no
        // collection ran during the loop.
        EXPECT_LT(L.gc.high_water(), 2'000'000u) << c.name;
        EXPECT_TRUE(L.verify_heap().empty()) << c.name;
    }
}

// The memory limit is applied at every collector check, so allocations that
// never grow a table (strings stored into preset array slots) stop too.
TEST(brinevm_faults, MemoryLimitAppliesWithoutTableGrowth)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    // The constructor gives the table its 6000 slots up front, so the loops below only overwrite
    // existing slots and no table growth can be what meets the limit.
    std::string preset = "local t = {";
    for (int i = 0; i < 6000; ++i)
        preset += "false,";
    preset += "}\n";
    struct Case {
        char const* name;
        char const* loop;
    } const cases[] = {
        { "concatenation", "for i = 1, 6000 do t[i] = i .. '0123456789012345678901234567890123456789' end" },
        { "host strings", "for i = 1, 6000 do t[i] = tostring(i + 0.123456789) end" },
    };
    for (auto const& c : cases) {
        LuaState L;
        // Set before the chunk is loaded and run. The concatenation loop alone would keep 6000
        // strings of 41 to 44 characters, roughly 260,000 bytes, well past this figure.
        L.gc.memory_limit = 100'000;
        auto out = run_reference_compiled(preset + c.loop, L);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.error, "not enough memory") << c.name;
        EXPECT_TRUE(L.verify_heap().empty()) << c.name;
    }
}

// The end of a collection cycle leaves string bytes and table slots out of
// the allocation count; the memory limit still counts them, so a program
// that keeps ever more large tables or strings alive stops at the limit
// instead of growing without bound. Short-lived large objects stay within it.
TEST(brinevm_faults, MemoryLimitCountsWhatSurvivedACycle)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    struct Case {
        char const* name;
        char const* source;
        // True where the script keeps everything it makes and so must end in the memory error. The
        // kept strings, for example, are 400 copies of 2^16 characters and a number, about 26 MB
        // against a limit of 4 MB.
        bool fails;
    } const cases[] = {
        { "kept tables", "local keep = {} for i = 1, 400 do local t = {} for j = 1, 4096 do t[j] = j end keep[i] = t end", true },
        { "kept strings", "local s = 'x' for k = 1, 16 do s = s .. s end local keep = {} for i = 1, 400 do keep[i] = s .. i end", true },
        { "dropped tables", "for i = 1, 400 do local t = {} for j = 1, 4096 do t[j] = j end end", false },
    };
    for (auto const& c : cases) {
        LuaState L;
        L.gc.memory_limit = 4'000'000;
        auto out = run_reference_compiled(c.source, L);
        EXPECT_EQ(out.ok, !c.fails) << c.name << ": " << out.error;
        if (c.fails) {
            EXPECT_EQ(out.error, "not enough memory") << c.name;
        }
        // The two figures are added because the count alone no longer holds what survived a cycle.
        // The factor of two leaves room for a last large allocation while still ruling out
        // unbounded growth.
        EXPECT_LT(L.gc.alloc_count + L.gc.uncounted, 2 * L.gc.memory_limit) << c.name;
        EXPECT_TRUE(L.verify_heap().empty()) << c.name;
    }
}

// ---- String conversion ----

TEST(brinevm_faults, ZeroByteEndsTheNumberText)
{
    using execute::string_to_number;
    // The lengths are given explicitly because a view made from a plain literal would end at the
    // zero byte and the test would never pass it on.
    EXPECT_EQ(string_to_number(std::string_view("1\0", 2)), 1.0);
    EXPECT_EQ(string_to_number(std::string_view(" 2.5\0garbage", 12)), 2.5);
    EXPECT_EQ(string_to_number(std::string_view("0x10\0z", 6)), 16.0);
    // The literal is split because "\01" would be read as a single octal escape. With nothing
    // before the zero byte there is no number to read, so the result is empty.
    EXPECT_FALSE(string_to_number(std::string_view("\0" "1", 2)));
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    // The doubled backslashes leave the escapes for Lua to read, so the zero bytes arise in the
    // script's own strings and reach the conversion through arithmetic: '7\0x' counts as 7 and
    // gives 14.
    auto out = run_reference_compiled("print('1\\0' + 0, '7\\0x' * 2)", L);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.output, "1\t14\n");
}

// ---- Lua 5.0 tables ----

Table lua50_table()
{
    // The flag is set while the table is still empty, so even the first store follows the 5.0
    // sizing rules.
    Table t;
    t.lua50 = true;
    return t;
}

// A boolean key can never go into the array part, so one store shows the smallest hash part under
// each set of rules.
TEST(brinevm_lua50_tables, FirstHashKeyGetsTwoNodes)
{
    Table t50 = lua50_table();
    ASSERT_TRUE(t50.raw_set(Val::boolean(true), Val::number(1)));
    EXPECT_EQ(t50.nodes.size(), 2u);
    Table t51;
    ASSERT_TRUE(t51.raw_set(Val::boolean(true), Val::number(1)));
    EXPECT_EQ(t51.nodes.size(), 1u);
}

// The node count is the smallest power of two strictly above the number of entries: 3 entries fit
// in 4 nodes, but 4 entries need 8. At least one node therefore stays free after each rehash.
TEST(brinevm_lua50_tables, RehashLeavesMoreNodesThanEntries)
{
    LuaState L;
    struct Case {
        int entries;
        std::size_t nodes;
    } const cases[] = { { 1, 2 }, { 2, 4 }, { 3, 4 }, { 4, 8 }, { 7, 8 }, { 8, 16 } };
    for (auto const& c : cases) {
        Table t = lua50_table();
        for (int i = 0; i < c.entries; ++i)
            ASSERT_TRUE(t.raw_set(L.new_string(fmt::format("k{}", i)), Val::number(i)));
        EXPECT_EQ(t.nodes.size(), c.nodes) << c.entries;
        // The keys are made anew from the same text, so a lookup has to find an entry by an equal
        // string.
        for (int i = 0; i < c.entries; ++i)
            EXPECT_EQ(t.get(L.new_string(fmt::format("k{}", i))).n, i);
    }
}

// Keys 1 and 4 fill two of four slots. The 5.0 rule accepts an array that is exactly half full and
// takes size 4; the 5.1 rule wants more than half, so only key 1 stays in the array and 4 goes to
// the hash part.
TEST(brinevm_lua50_tables, HalfFullArrayIsEnough)
{
    Table t50 = lua50_table();
    ASSERT_TRUE(t50.raw_set(Val::number(1), Val::boolean(true)));
    ASSERT_TRUE(t50.raw_set(Val::number(4), Val::boolean(true)));
    ASSERT_TRUE(t50.raw_set(Val::number(2.5), Val::boolean(true))); // forces a rehash
    EXPECT_EQ(t50.array.size(), 4u);
    Table t51;
    ASSERT_TRUE(t51.raw_set(Val::number(1), Val::boolean(true)));
    ASSERT_TRUE(t51.raw_set(Val::number(4), Val::boolean(true)));
    ASSERT_TRUE(t51.raw_set(Val::number(2.5), Val::boolean(true)));
    EXPECT_EQ(t51.array.size(), 1u);
}

TEST(brinevm_lua50_tables, LargestExponentEndsInTableOverflow)
{
    Table t = lua50_table();
    t.max_exp = 2;
    LuaResult<> r;
    int i = 0;
    // Fractional keys all land in the hash part. The result starts as a success so that the loop
    // is entered, and the counter is raised once more after the failing store: that store has i =
    // 3, and the loop ends with 4.
    for (; i < 10 && r; ++i)
        r = t.raw_set(Val::number(0.5 + i), Val::number(i));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().runtime.message, "table overflow");
    EXPECT_EQ(i, 4); // three entries fit in 4 nodes; the fourth needs 8
}

TEST(brinevm_lua50_tables, RandomStoresAgreeWithAMap)
{
    // A fixed seed makes a failure repeat with the same stores.
    std::mt19937 rng(7);
    Table t = lua50_table();
    std::map<int, int> ref;
    for (int step = 0; step < 20000; ++step) {
        int k = static_cast<int>(rng() % 300) - 50;
        int v = static_cast<int>(rng() % 4);
        // Multiples of three become fractional keys, so array and hash entries mix: 7 stays 7
        // while 6 becomes 6.25. No two values of k share a key, which lets the map use k itself.
        // The check loop below must build its keys the same way.
        Val key = (k % 3 == 0) ? Val::number(k + 0.25) : Val::number(k);
        if (k == 0)
            continue;
        // About one store in four is a nil, which removes the entry and leaves gaps for later
        // stores and rehashes to deal with.
        if (v == 0) {
            ASSERT_TRUE(t.raw_set(key, Val()));
            ref.erase(k);
        } else {
            ASSERT_TRUE(t.raw_set(key, Val::number(v)));
            ref[k] = v;
        }
    }
    for (int k = -50; k < 250; ++k) {
        if (k == 0)
            continue;
        Val key = (k % 3 == 0) ? Val::number(k + 0.25) : Val::number(k);
        Val got = t.get(key);
        auto it = ref.find(k);
        if (it == ref.end())
            EXPECT_TRUE(got.is_nil()) << k;
        else
            EXPECT_EQ(got.n, it->second) << k;
    }
    // Iteration visits every entry once.
    std::size_t seen = 0;
    // A nil key starts the iteration, and each call replaces key and value with the next pair.
    // Removed entries must be passed over, or the count would exceed the map's size.
    Val key, value;
    for (;;) {
        auto more = t.next(key, value);
        ASSERT_TRUE(more);
        if (!*more)
            break;
        ++seen;
    }
    EXPECT_EQ(seen, ref.size());
}

TEST(brinevm_lua50_tables, FlagMarksNewTablesOnly)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    // Set once the state exists, so its globals table was already made without the flag, as the
    // last check confirms; the script's own table is made afterwards.
    L.gc.lua50_tables = true;
    auto out = run_reference_compiled("local t = {} t.x = 1 t.y = 2 t.z = 3 n = 0 for k in pairs(t) do n = n + 1 end print(n)", L);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.output, "3\n");
    EXPECT_FALSE(L.gc.tables.get(L.globals)->lua50);
}

// ---- Hooks that yield ----

LuaResult<std::uint32_t> never_hook(LuaState&) { return std::unexpected(LuaError::rt("hook called")); }

// The count hook is due after two instructions, so the Move finds it due. The hook function itself
// returns a runtime error, so a yield as the error kind shows that it was not called.
TEST(brinevm_faults, DueHookYieldsInsteadOfCalling)
{
    LuaState L;
    auto p = Proto::make("=c");
    p->max_stack = 2;
    p->code = { encode_abc(Op::LoadNil, 0, 1, 0), encode_abc(Op::Move, 1, 0, 0), encode_abc(Op::Return, 0, 1, 0) };
    p->lineinfo = { 1, 2, 3 };
    Closure c;
    c.is_lua = true;
    c.proto = p;
    c.env = L.globals;
    // The function's stack index is taken before the push, when the top is the slot it will fill.
    std::uint64_t f = L.top;
    L.push(Val::object(Tag::Function, L.gc.alloc_closure(std::move(c))));
    L.hook = L.new_host_function(never_hook, "hook");
    L.hook_mask = kHookCount;
    L.hook_count = L.hook_count_left = 2;
    L.hook_yields = true;
    auto r = L.call_function(f, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LuaError::Kind::Yield);
    EXPECT_TRUE(L.hook_yielded);
    // The second instruction was due: it runs again on resumption.
    EXPECT_EQ(L.frames[L.ci].saved_pc, 1u);
}

// ---- List stores ----

TEST(brinevm_faults, ListStoreErrorsCarryThePosition)
{
    LuaState L;
    L.gc.lua50_tables = true;
    // Caps a table's hash part at 2^1 nodes, so six list items cannot fit.
    L.gc.max_size_exp = 1;
    auto p = Proto::make("=c");
    p->max_stack = 12;
    // A table without an array part: SETLIST50 stores keys 1..6 into the hash
    // part, which may hold at most 2 nodes.
    p->code = { encode_abc(Op::NewTable50, 0, 0, 0) };
    for (unsigned r = 1; r <= 6; ++r)
        p->code.push_back(encode_abc(Op::LoadBool, r, 1, 0));
    // The operand is one less than the number of items, so 5 stores the six registers filled
    // above.
    p->code.push_back(encode_abx(Op::SetList50, 0, 5));
    p->code.push_back(encode_abc(Op::Return, 0, 1, 0));
    p->lineinfo = { 4, 4, 4, 4, 4, 4, 4, 5, 6 };
    Closure c;
    c.is_lua = true;
    c.proto = p;
    c.env = L.globals;
    std::uint64_t f = L.top;
    L.push(Val::object(Tag::Function, L.gc.alloc_closure(std::move(c))));
    auto r = L.call_function(f, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "c:5: table overflow");
}

} // namespace

} // namespace runtime_fault_test

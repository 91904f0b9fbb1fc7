// Unit tests of the runtime: values, strings, tables, chunk ids, chunk checks, the collector, calls and hooks.
#include "lua_host.h"

#include "brinevm/debug_info.h"
#include "brinevm/dump.h"
#include "brinevm/execute.h"
#include "brinevm/opcodes.h"
#include "brinevm/undump.h"

#include "quelvara_testing.h"

#include <cmath>
#include <fmt/format.h>
#include <random>

namespace vm_test {

namespace {

using namespace brinevm;
using namespace quelvara_testing;

// Compiles Lua source with the reference compiler.
std::vector<std::uint8_t> luac(std::string const& source, bool strip = false)
{
    // luac records the file name it is given, so changing into the directory first and naming
    // plain t.lua makes messages read "t.lua:3:" whatever the temporary directory is called.
    TempDir tmp;
    write_file(tmp / "t.lua", source);
    // 2>&1 folds the compiler's complaints into r.out, so that a failed compile shows its reason
    // next to the exit code.
    auto r = run("cd " + shell_quote(tmp.path().string()) + " && luac5.1 " + (strip ? "-s " : "") + "-o t.luac t.lua 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_file(tmp / "t.luac");
}

// The messages expected further down start with "t.lua:", the name luac stored in the chunk, and
// not with the "=?" passed here. Give L to prepare globals or limits before the run, or to inspect
// the state after it.
brinevm_test::RunOutcome run_source(std::string const& source, LuaState* L = nullptr)
{
    auto chunk = luac(source);
    return brinevm_test::run_chunk(chunk, "=?", L);
}

// ---- Values ----

TEST(brinevm_value, NumbersPrintAsPercent14g)
{
    // The rows sit on the edges of the %.14g rule: fixed form for decimal exponents from -4 to 13,
    // exponent form outside. So 0.0001 stays fixed and 0.00001 does not, 99999999999999 stays
    // fixed and 1e14 does not. 123456789012345 has 15 digits and is an exact tie at the 14th,
    // which rounds to the even digit 4. Both signs of NaN are expected as "-nan".
    struct Case {
        double x;
        char const* text;
    } const cases[] = {
        { 0.1, "0.1" }, { 100, "100" }, { 1e14, "1e+14" }, { 0.0001, "0.0001" }, { 0.00001, "1e-05" },
        { 1.5e-7, "1.5e-07" }, { 9223372036854775808.0, "9.2233720368548e+18" }, { 1e308, "1e+308" },
        { -0.0, "-0" }, { 0.0, "0" }, { INFINITY, "inf" }, { -INFINITY, "-inf" }, { NAN, "-nan" },
        { -NAN, "-nan" }, { 1.0 / 3, "0.33333333333333" }, { 123456789012345.0, "1.2345678901234e+14" },
        { -2.5e-10, "-2.5e-10" }, { 12345.678, "12345.678" }, { 99999999999999.0, "99999999999999" },
        { -99999999999999.0, "-99999999999999" }, { -7, "-7" }, { 9007199254740992.0, "9.007199254741e+15" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(format_number(c.x), c.text) << c.x;
}

TEST(brinevm_value, ObjectsPrintTheirSlot)
{
    // Slot 26 is 0x1a, padded to eight hex digits. Generation 3 leaves no trace in the text, so
    // two objects that used the same slot one after the other print alike.
    EXPECT_EQ(Val::object(Tag::Table, GcRef { 26, 3 }).fmt(), "table: 0x0000001a");
    EXPECT_EQ(Val::light(0x1234).fmt(), "userdata: 0x00001234");
    EXPECT_EQ(Val::boolean(true).fmt(), "true");
    EXPECT_EQ(Val().fmt(), "nil");
}

TEST(brinevm_value, RawEquality)
{
    // Raw equality follows IEEE for numbers: NaN differs from itself, and the two zeros are equal
    // although their bits differ.
    EXPECT_FALSE(Val::number(NAN).eq(Val::number(NAN)));
    EXPECT_TRUE(Val::number(0.0).eq(Val::number(-0.0)));
    // Same slot, other generation: a reference to an object that is gone must not equal one to the
    // slot's next tenant.
    EXPECT_FALSE(Val::object(Tag::Table, { 1, 0 }).eq(Val::object(Tag::Table, { 1, 1 })));
    LuaState L;
    // There is no conversion between types here, so the number 1 and the string "1" are different
    // values, and different table keys.
    EXPECT_FALSE(Val::number(1).eq(L.new_string("1")));
}

// Two references are equal only when slot and generation both are: the
// compare of the whole reference must never look at one half alone.
TEST(brinevm_value, ReferencesAreEqualOnlyWhenSlotAndGenerationAre)
{
    // The pair {1, 2} and {2, 1} would pass a compare that merely combined the halves, by a sum
    // for example. The pairs with 0xFFFFFFFF and 0x80000000 differ in the top bit alone, which a
    // compare that dropped or sign-folded that bit would miss.
    struct Case {
        GcRef a, b;
        bool equal;
    } const cases[] = {
        { { 1, 0 }, { 1, 0 }, true },
        { { 1, 0 }, { 1, 1 }, false },
        { { 1, 0 }, { 2, 0 }, false },
        { { 1, 2 }, { 2, 1 }, false },
        { { 0xFFFFFFFF, 7 }, { 0xFFFFFFFF, 7 }, true },
        { { 0xFFFFFFFF, 7 }, { 0x7FFFFFFF, 7 }, false },
        { { 5, 0x80000000 }, { 5, 0 }, false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.index << "/" << c.a.gen << " " << c.b.index << "/" << c.b.gen;
        // The same pair is compared again as values under each object tag, so that the compare of
        // tagged values cannot drift from the compare of bare references.
        for (Tag tag : { Tag::String, Tag::Table, Tag::Function, Tag::Userdata, Tag::Thread })
            EXPECT_EQ(Val::object(tag, c.a).eq(Val::object(tag, c.b)), c.equal);
    }
    // Tables and functions live in arenas of their own, so equal slot and generation under
    // different tags name different objects. The tag has to take part in the compare.
    EXPECT_FALSE(Val::object(Tag::Table, { 1, 0 }).eq(Val::object(Tag::Function, { 1, 0 })));
    EXPECT_TRUE(Val::light(0x1234).eq(Val::light(0x1234)));
    EXPECT_FALSE(Val::light(0x1234).eq(Val::light(0x1235)));
}

TEST(brinevm_arena, FreedSlotsRaiseTheirGeneration)
{
    Arena<int> a;
    // The second argument becomes the slot's mark: the 1 given to the later alloc reads back as
    // kMarkWhite1.
    GcRef r0 = a.alloc(1, 0);
    EXPECT_EQ(r0.gen, 0u);
    a.free_slot(r0.index);
    // Freeing raised the slot's generation to 1 while r0 still carries 0. The lookup notices the
    // mismatch and returns null, which is how stale references are found out.
    EXPECT_EQ(a.get(r0), nullptr);
    GcRef r1 = a.alloc(2, 1);
    // The freed slot is handed out again before a new one is made. Index equal and generation
    // different is the very case the generation exists for.
    EXPECT_EQ(r1.index, r0.index);
    EXPECT_EQ(r1.gen, 1u);
    EXPECT_EQ(*a.get(r1), 2);
    EXPECT_EQ(a.mark(r1.index), kMarkWhite1);
}

// ---- Strings ----

TEST(brinevm_strings, InterningChargesOnce)
{
    LuaState L;
    // A new state may already carry charges of its own, so the test measures the growth from here
    // and not an absolute count.
    std::uint64_t before = L.gc.alloc_count;
    Val a = L.new_string("hello");
    // A new string is charged its length plus a fixed 48, which makes 5 + 48 = 53 for "hello".
    EXPECT_EQ(L.gc.alloc_count, before + 5 + 48);
    // Interning finds the first "hello" and returns the same reference. Nothing is allocated, so
    // the charge must stay where it was.
    Val b = L.new_string("hello");
    EXPECT_TRUE(a.eq(b));
    EXPECT_EQ(L.gc.alloc_count, before + 5 + 48);
    EXPECT_EQ(string_hash(""), 0u);
}

TEST(brinevm_strings, TableDoublesPastItsBucketCount)
{
    LuaState L;
    // The state may have interned strings already. Starting the loop at that count makes the total
    // exactly 32, provided none of the names "s0", "s1" and so on existed before.
    std::size_t base_count = L.gc.string_table.count();
    for (std::size_t i = base_count; i < 32; ++i)
        L.new_string(fmt::format("s{}", i));
    EXPECT_EQ(L.gc.string_table.bucket_count(), 32u);
    // String 33 is the first to exceed the 32 buckets. A full table alone does not grow it; the
    // doubling to 64 comes when the count passes the bucket count.
    L.new_string("one more");
    EXPECT_EQ(L.gc.string_table.bucket_count(), 64u);
}

TEST(brinevm_strings, LongStringsWithEqualHashesStayApart)
{
    std::string a(64, 'a'), b(64, 'a');
    b[1] = 'b'; // skipped by the sampling hash
    // This is checked first because it is what gives the next check its point: with equal hashes,
    // only a compare of the bytes can keep the two strings apart.
    EXPECT_EQ(string_hash(a), string_hash(b));
    LuaState L;
    EXPECT_FALSE(L.new_string(a).eq(L.new_string(b)));
}

// Removing strings from the middle of runs of equal or nearby hashes must
// leave every other string findable, and removed ones made anew.
TEST(brinevm_strings, RemovalKeepsTheOthersFindable)
{
    // The arena and the table are used without a state, so no collector can free a string behind
    // the test's back and the stored references stay comparable.
    Arena<LuaString> arena;
    StringTable table;
    std::vector<std::string> texts;
    std::vector<GcRef> refs;
    for (int i = 0; i < 3000; ++i) {
        // Every fourth is a 64-byte string that differs from the others of
        // its kind only in bytes the hash skips (1, 2, 4 and 5): one hash.
        std::string t = fmt::format("k{}", i);
        if (i % 4 == 0) {
            // For i = 2468 the digits 2, 4, 6 and 8 go to bytes 1, 2, 4 and 5. In this way 750
            // different strings share one hash and form a long run of collisions.
            std::string digits = fmt::format("{:04}", i);
            t = std::string(64, 'x');
            t[1] = digits[0], t[2] = digits[1], t[4] = digits[2], t[5] = digits[3];
        }
        // intern reports through created whether it made the string or found it. The second pass
        // below relies on that to tell survivors from strings made anew.
        bool created = false;
        refs.push_back(table.intern(t, string_hash(t), arena, 0, created));
        texts.push_back(t);
    }
    // This removes 1000 of the 3000 strings, among them 250 of the 750 with the shared hash (every
    // i divisible by 12), so gaps open in the middle of the long run.
    for (std::size_t i = 0; i < texts.size(); i += 3) {
        // The table entry goes first and the slot second. In the other order the table would, for
        // a moment, hold a reference to a slot already freed.
        table.remove(refs[i], string_hash(texts[i]));
        arena.free_slot(refs[i].index);
    }
    // Interning each text again works as a lookup. A survivor must come back under its old
    // reference; a removed one must be reported as created, and it may sit in a slot freed above
    // under a newer generation.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        bool created = false;
        GcRef r = table.intern(texts[i], string_hash(texts[i]), arena, 0, created);
        LuaString const* s = arena.get(r);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bytes, texts[i]);
        if (i % 3 == 0) {
            EXPECT_TRUE(created) << i;
        } else {
            EXPECT_FALSE(created) << i;
            EXPECT_EQ(r, refs[i]) << i;
        }
    }
    // With the removed strings made anew both counts are 3000 again. A table entry without its
    // slot, or a slot without its entry, would drive them apart.
    EXPECT_EQ(table.count(), arena.live_count());
}

// ---- Tables ----

TEST(brinevm_tables, SequentialStoresGrowTheArray)
{
    // Key 3 finds the array full at 2 and the array goes to 4, key 5 takes it to 8 and key 9 to
    // 16. As in Lua 5.1, a size is chosen when more than half of its slots would be used: 3 of 4,
    // 5 of 8, 9 of 16.
    Table t;
    std::vector<std::size_t> sizes;
    for (int i = 1; i <= 9; ++i) {
        ASSERT_TRUE(t.raw_set(Val::number(i), Val::number(i)));
        sizes.push_back(t.array.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 1, 2, 4, 4, 8, 8, 8, 8, 16 }));
    EXPECT_TRUE(t.nodes.empty());
    // The array has 16 slots by now, so the length cannot be read off its size; it has to be the
    // border between the last value and the nil slots after it.
    EXPECT_EQ(t.len(), 9u);
}

TEST(brinevm_tables, BadKeysAndBorders)
{
    Table t;
    // Writing under nil or NaN is refused with an error in the result, while reading under nil,
    // checked below, simply gives nil.
    auto r = t.raw_set(Val(), Val::number(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "table index is nil");
    r = t.raw_set(Val::number(NAN), Val::number(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "table index is NaN");
    EXPECT_TRUE(t.get(Val()).is_nil());

    // Three array slots with the third left nil: the length is the border, 2, not the allocated
    // size.
    Table a = Table::with_sizes(3, 0);
    a.array[0] = Val::number(1);
    a.array[1] = Val::number(2);
    EXPECT_EQ(a.len(), 2u);

    // All five keys fit into the eight nodes, so no rehash moves them to an array. The length must
    // then be found by probing the hash part for 1, 2 and so on.
    Table h = Table::with_sizes(0, 8);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(h.raw_set(Val::number(i), Val::boolean(true)));
    EXPECT_EQ(h.array.size(), 0u);
    EXPECT_EQ(h.len(), 5u);

    // next continues from the key it is given, so a key the table does not hold has no successor.
    // That is an error, distinct from the end of the iteration.
    Val k = Val::number(42), v;
    auto n = h.next(k, v);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().fmt(), "invalid key to 'next'");
}

TEST(brinevm_tables, NilStoresLeaveDeadEntriesThatIterationSkips)
{
    LuaState L;
    Table t;
    Val key = L.new_string("gone");
    // The key is stored with nil as its value, which counts as absent for every reader of the
    // table.
    ASSERT_TRUE(t.raw_set(key, Val()));
    Val k, v;
    // The result has two layers: n itself fails for an unknown key, and *n is false once no pair
    // is left. A nil key asks for the first pair, and here there is none to give.
    auto n = t.next(k, v);
    ASSERT_TRUE(n);
    EXPECT_FALSE(*n);
    EXPECT_EQ(t.len(), 0u);
}

TEST(brinevm_tables, NumberKeysUseTheIntegralRule)
{
    // Integral keys and others may be kept in different parts of a table, so the lookup must sort
    // a key the same way as the store did. Zero is the delicate one: -0.0 has other bits than 0
    // and must still find the value 2. The key 1.5 has no array slot at all.
    Table t;
    ASSERT_TRUE(t.raw_set(Val::number(3), Val::number(1)));
    EXPECT_EQ(t.get(Val::number(3.0)).n, 1);
    ASSERT_TRUE(t.raw_set(Val::number(0), Val::number(2)));
    EXPECT_EQ(t.get(Val::number(-0.0)).n, 2);
    ASSERT_TRUE(t.raw_set(Val::number(1.5), Val::number(3)));
    EXPECT_EQ(t.get(Val::number(1.5)).n, 3);
}

TEST(brinevm_tables, LargestExponentBoundsTheHashPart)
{
    Table t = Table::with_sizes(0, 4);
    // An exponent of 2 caps the hash part at 2^2 = 4 nodes, which with_sizes has already given it.
    t.max_exp = 2;
    LuaState L;
    LuaResult<> last;
    // The store happens in the loop condition, so the loop ends at the first failure and last
    // keeps its error. k0 to k3 fill the four nodes; k4 would need eight, beyond the cap.
    for (int i = 0; i < 5 && (last = t.raw_set(L.new_string(fmt::format("k{}", i)), Val::number(i))); ++i) { }
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().fmt(), "table overflow");
}

// ---- Chunk ids ----

TEST(brinevm_chunk_id, Forms)
{
    // After "=" the name is used as it stands, without the sign and cut to 59 characters from the
    // front: of the 100 x's below, 59 remain.
    EXPECT_EQ(chunkid("=stdin"), "stdin");
    std::string long_name(101, 'x');
    long_name[0] = '=';
    EXPECT_EQ(chunkid(long_name), std::string(59, 'x'));
    // A file name that is too long loses its beginning, since the end tells files apart better. Of
    // 60 characters the last 52 stay behind the dots, while a name of exactly 52, the next case,
    // is shown whole.
    std::string path60(61, 'p');
    path60[0] = '@';
    EXPECT_EQ(chunkid(path60), "..." + std::string(52, 'p'));
    std::string path52(53, 'q');
    path52[0] = '@';
    EXPECT_EQ(chunkid(path52), std::string(52, 'q'));
    // Source text is shown by its first line only, and the dots say that more followed.
    EXPECT_EQ(chunkid("print(1)\nprint(2)"), "[string \"print(1)...\"]");
    // One long line is cut to 43 characters. With the 9 of the opening and the 5 of the closing
    // part the result is 57 long.
    EXPECT_EQ(chunkid(std::string(100, 'a')), "[string \"" + std::string(43, 'a') + "...\"]");
    EXPECT_EQ(chunkid(""), "[string \"\"]");
    EXPECT_EQ(chunkid("x=1"), "[string \"x=1\"]");
}

// ---- Bad chunks ----

std::string load_error(std::span<const std::uint8_t> bytes)
{
    // An empty result means that the chunk was accepted. Tests compare with "" for success and
    // with a message for refusal.
    LuaState L;
    auto f = load_precompiled(L, bytes, "=bad");
    return f ? std::string() : f.error().fmt();
}

// With the default maxstack of 2 only registers 0 and 1 are valid, which lets the bad code cases
// go out of range with small operands. The value is narrowed to a byte, so keep it at 255 or less.
ProtoRef tiny_proto(std::vector<std::uint32_t> code, unsigned maxstack = 2)
{
    auto p = Proto::make("=t");
    p->code = std::move(code);
    p->max_stack = static_cast<std::uint8_t>(maxstack);
    return p;
}

TEST(brinevm_bad_chunks, HeaderErrors)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    auto good = luac("return 1");
    // Each variant changes one byte of a chunk that is otherwise good, so the message can be
    // blamed on that byte: 1 lies in the signature, 4 is the version (0x51 for Lua 5.1) and 8 is
    // the width of a size field.
    std::vector<std::uint8_t> wrong_sig = good;
    wrong_sig[1] = 'X';
    std::vector<std::uint8_t> v52 = good;
    v52[4] = 0x52;
    std::vector<std::uint8_t> sizes = good;
    sizes[8] = 4;
    // The four-byte row has a correct signature and still counts as truncated. The chunk name
    // appears twice in each message, once shortened to "bad" as the position and once raw as
    // "=bad".
    struct Case {
        std::vector<std::uint8_t> bytes;
        char const* message;
    } const cases[] = {
        { {}, "bad:0: =bad: truncated in precompiled chunk" },
        { { 0x1B, 'L', 'u', 'a' }, "bad:0: =bad: truncated in precompiled chunk" },
        { wrong_sig, "bad:0: =bad: not a precompiled chunk in precompiled chunk" },
        { v52, "bad:0: =bad: incompatible precompiled chunk in precompiled chunk" },
        { sizes, "bad:0: =bad: incompatible precompiled chunk in precompiled chunk" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(load_error(c.bytes), c.message);
}

TEST(brinevm_bad_chunks, EveryTruncationIsRefused)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    // The source mixes numbers, strings, a boolean, a loop and a nested function, and debug
    // information is kept, so the cuts below fall into many different parts of the format.
    auto good = luac("local t = {1, 2, 'x', y = true}\nfor i = 1, 3 do t[i] = function() return i end end\nreturn t");
    // Without this check a loader that refused everything would pass the loop below.
    ASSERT_EQ(load_error(good), "");
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::span<const std::uint8_t> part(good.data(), n);
        EXPECT_NE(load_error(part), "") << n;
    }
    // Extra bytes after the main function are ignored.
    auto longer = good;
    longer.push_back(0x99);
    EXPECT_EQ(load_error(longer), "");
}

TEST(brinevm_bad_chunks, BadConstantTypeAndHugeCounts)
{
    // A single Return keeps the layout short enough for the byte offsets below to be counted by
    // hand.
    auto p = tiny_proto({ encode_abc(Op::Return, 0, 1, 0) });
    p->source.clear(); // written as size 0
    p->constants.push_back(Val::number(1));
    auto bytes = dump(*p, nullptr, false);
    // Header, source size, two lines, four bytes, code count, one word, constant count.
    std::size_t type_at = 12 + 8 + 4 + 4 + 4 + 4 + 4 + 4;
    // The sum comes to 44, where the type byte of the number constant, 3, must stand. If the
    // layout changed, this would stop the test before the next line overwrote some other byte.
    ASSERT_EQ(bytes[type_at], 3);
    bytes[type_at] = 7;
    EXPECT_EQ(load_error(bytes), "bad:0: =bad: bad constant type in precompiled chunk");
    // A code count far beyond the bytes left.
    auto huge = dump(*p, nullptr, false);
    std::size_t count_at = 12 + 8 + 4 + 4 + 4;
    // Counts are stored low byte first on the usual hosts, so the count 1 becomes 0x7F000001,
    // about two thousand million words. The loader must compare it with the bytes left before it
    // reserves room for it.
    huge[count_at + 3] = 0x7F;
    EXPECT_EQ(load_error(huge), "bad:0: =bad: truncated in precompiled chunk");
    // Read as a signed number, 0xFF000001 is -16777215. It must end in the same error and not slip
    // under an upper bound check.
    huge[count_at + 3] = 0xFF; // negative
    EXPECT_EQ(load_error(huge), "bad:0: =bad: truncated in precompiled chunk");
}

TEST(brinevm_bad_chunks, CodeIsCheckedBeforeItRuns)
{
    // Most rows end in this valid Return so that the named flaw is the only one in the code.
    auto ret = encode_abc(Op::Return, 0, 1, 0);
    // Jumps count from the next instruction: at index 0 an offset of 5 leads to 6 and one of -3
    // leads to -2. A numeric loop needs four registers, and tiny_proto gives two. LoadBool with C
    // set skips the Return and so runs off the end.
    struct Case {
        char const* what;
        // SetList with C = 0 takes the following word as its batch number. A Return standing there
        // is data, so the code has no final return; and in the last row the jump from 0 leads to
        // 2, the batch word, which must not be run as an instruction.
        std::vector<std::uint32_t> code;
        unsigned constants;
    } const cases[] = {
        { "jump past the end", { encode_asbx(Op::Jmp, 0, 5), ret }, 0 },
        { "jump before the start", { encode_asbx(Op::Jmp, 0, -3), ret }, 0 },
        { "register out of range", { encode_abc(Op::Move, 200, 0, 0), ret }, 0 },
        { "constant out of range", { encode_abx(Op::LoadK, 0, 3), ret }, 1 },
        { "RK constant out of range", { encode_abc(Op::Add, 0, kBitRK + 9, 0), ret }, 1 },
        { "test without jump", { encode_abc(Op::Eq, 0, 0, 1), ret }, 0 },
        { "global name not a string", { encode_abx(Op::GetGlobal, 0, 0), ret }, 1 },
        { "upvalue out of range", { encode_abc(Op::GetUpval, 0, 0, 0), ret }, 0 },
        { "no final return", { encode_abc(Op::Move, 0, 1, 0) }, 0 },
        { "empty code", {}, 0 },
        { "5.0 opcode", { encode_abc(Op::NewTable50, 0, 0, 0), ret }, 0 },
        { "setlist batch missing", { encode_abc(Op::SetList, 0, 1, 0) }, 0 },
        { "for loop registers", { encode_asbx(Op::ForPrep, 0, 0), encode_asbx(Op::ForLoop, 0, -1), ret }, 0 },
        { "closure out of range", { encode_abx(Op::Closure, 0, 0), ret }, 0 },
        { "skip past the end", { encode_abc(Op::LoadBool, 0, 1, 1), ret }, 0 },
        { "batch word as the final return", { encode_abc(Op::SetList, 0, 1, 0), ret }, 0 },
        { "jump into a batch word", { encode_asbx(Op::Jmp, 0, 1), encode_abc(Op::SetList, 0, 1, 0), 0, ret }, 0 },
    };
    for (auto const& c : cases) {
        auto p = tiny_proto(c.code);
        // The constants are plain numbers, so the global name row fails for the type of constant 0
        // and not because the constant is absent.
        for (unsigned i = 0; i < c.constants; ++i)
            p->constants.push_back(Val::number(i));
        auto bytes = dump(*p, nullptr, false);
        std::string msg = load_error(bytes);
        // Only the common part of the message is required. The detail that follows it may be
        // reworded without touching this test.
        EXPECT_TRUE(msg.find("bad code") != std::string::npos) << c.what << ": " << msg;
    }
}

TEST(brinevm_bad_chunks, DeepNestingIsRefusedWithoutRecursingAway)
{
    ProtoRef p = tiny_proto({ encode_abc(Op::Return, 0, 1, 0) });
    // Each round wraps the function so far as the only child of a new one, which gives 301 levels
    // in the end. The loader must answer with an error before its own recursion uses up the native
    // stack.
    for (int i = 0; i < 300; ++i) {
        auto outer = tiny_proto({ encode_abc(Op::Return, 0, 1, 0) });
        outer->protos.push_back(p);
        p = outer;
    }
    EXPECT_NE(load_error(dump(*p, nullptr, false)), "");
}

// A count hook that stops runaway code.
LuaResult<std::uint32_t> stop_hook(LuaState&) { return std::unexpected(LuaError::rt("budget")); }

TEST(brinevm_bad_chunks, MutatedChunksNeverCrash)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    auto good = luac(
        "local t = setmetatable({}, {__index = function(t, k) return k end})\n"
        "local s = 0\nfor i = 1, 10 do s = s + i .. '' end\n"
        "local function f(...) return select('#', ...), t.x end\n"
        "for k, v in pairs({a = 1, 2, 3}) do s = s .. k end\n"
        "return f(1, 2, 3), s, #t, {f(4)}\n");
    // The fixed seed makes every run try the same 400 mutations, so a failing round can be
    // reproduced.
    std::mt19937 rng(1234);
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        auto bytes = good;
        int flips = 1 + static_cast<int>(rng() % 4);
        // The first 12 bytes, the header, are left alone, or most rounds would end at the header
        // check. Since C++17 the right side of the assignment is evaluated first, so the order of
        // the two draws is fixed as well.
        for (int f = 0; f < flips; ++f)
            bytes[12 + rng() % (bytes.size() - 12)] = static_cast<std::uint8_t>(rng());
        LuaState L;
        std::string out;
        brinevm_test::open_test_base(L, &out);
        auto fn = load_precompiled(L, bytes, "=fuzz");
        // Refusal is a good outcome here. Only chunks that pass the loader's checks go on to be
        // run.
        if (!fn)
            continue;
        ++loaded;
        // Accepted code may still loop or allocate without end. The limit of 64 MiB bounds the
        // memory and the count hook ends the run after 100000 instructions.
        L.gc.memory_limit = 64 << 20;
        L.hook = L.new_host_function(stop_hook, "stop");
        L.hook_mask = kHookCount;
        L.hook_count = L.hook_count_left = 100000;
        // The slot is noted before the push, so it is where the function will stand; calls name
        // their function by this stack position.
        std::uint64_t func = L.top;
        L.push(*fn);
        (void)L.protected_call(func, 0);
        // Whether the call failed does not matter, and its result is dropped. What counts is that
        // the heap is consistent afterwards.
        EXPECT_TRUE(L.verify_heap().empty());
    }
    // If every mutation were refused, the runtime would never have been exercised and the rounds
    // above would show nothing.
    EXPECT_GT(loaded, 0);
}

// ---- Collector ----

LuaResult<std::uint32_t> check_heap(LuaState& L)
{
    // The first problem found becomes a Lua error, so a script that calls this fails at the moment
    // the heap went wrong and not at some later symptom.
    auto faults = L.verify_heap();
    if (!faults.empty())
        return std::unexpected(LuaError::rt("heap fault: " + faults.front()));
    return 0;
}

TEST(brinevm_collector, ThresholdAfterALeanCycle)
{
    LuaState L;
    ASSERT_TRUE(L.full_gc());
    EXPECT_EQ(L.gc.threshold, 4096u);
    // The phase shows that the full collection ran to its end and left no cycle half done.
    EXPECT_EQ(L.gc.phase, GcPhase::Pause);
}

TEST(brinevm_collector, IncrementalCyclesKeepEveryReachableObject)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    L.gc.stepmul = 1; // tiny steps: many cycles interleave with the program
    L.set_global("checkheap", L.new_host_function(check_heap, "checkheap"));
    // Only 97 slots of keep are reused for 4000 entries, so old entries keep turning into garbage
    // while closures, weak values, upvalues and metatables change under the collector. The heap is
    // checked 160 times inside the loop. The closing sum calls each surviving closure, which would
    // fail if a captured table had been freed too early.
    auto out = run_source(R"(
        local keep, weak = {}, setmetatable({}, {__mode = "v"})
        local up = {}
        local function mk(i) local c = {i} return function(d) c[1] = c[1] + d up[#up + 1] = {c[1]} return c[1] end end
        for i = 1, 4000 do
          keep[i % 97 + 1] = {i, "s" .. i, mk(i)}
          weak[i] = {}
          local f = keep[i % 97 + 1][3]
          f(1)
          if #up > 50 then up = {} end
          if i % 25 == 0 then checkheap() end
          if i % 7 == 0 then setmetatable(keep[i % 97 + 1], {__index = {i}}) end
        end
        local sum = 0
        for i = 1, 97 do if keep[i] then sum = sum + keep[i][3](0) end end
        collectgarbage("collect")
        checkheap()
        print(sum)
    )", &L);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_FALSE(out.output.empty());
    EXPECT_TRUE(L.verify_heap().empty());
}

// sample_charge receives only the state, so it leaves its highest reading here. It sees the charge
// at single moments, which makes this a lower bound for the true peak. A test must reset it before
// use.
std::uint64_t g_sampled_peak = 0;
LuaResult<std::uint32_t> sample_charge(LuaState& L)
{
    g_sampled_peak = std::max(g_sampled_peak, L.gc.alloc_count);
    return 0;
}

// The peak charge is the most the state ever held at once: collections
// that free memory leave it where it stood, whether the peak fell in a
// pause or in the middle of an incremental cycle, and it never runs
// behind what was charged.
TEST(brinevm_collector, ThePeakChargeOutlivesCollections)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    L.set_global("sample", L.new_host_function(sample_charge, "sample"));
    g_sampled_peak = 0;
    // Nothing has been freed yet, so the peak and the current charge are the same number. From the
    // first collection on they may part.
    EXPECT_EQ(L.gc.high_water(), L.gc.alloc_count);
    // Garbage made and freed in steps: the count rises and falls many
    // times while the collector runs.
    EXPECT_EQ(brinevm_test::eval(L, "for r = 1, 20 do local t = {} for i = 1, 2000 * r do t[i] = {} if i % 97 == 0 then sample() end end "
                                    "t = nil end return 'done'"),
        "done");
    std::uint64_t const peak = L.gc.high_water();
    EXPECT_GE(peak, g_sampled_peak);
    EXPECT_GE(peak, L.gc.alloc_count);
    // A large table held, then let go and collected.
    EXPECT_EQ(brinevm_test::eval(L, "big = {} for i = 1, 200000 do big[i] = {} end sample() return #big"), "200000");
    // This is the largest reading from both scripts, and the second one sets it: it holds 200000
    // tables at once, while the first peaks at 40000 per round.
    std::uint64_t const held = g_sampled_peak;
    // The inner tables alone account for the right side; big and its array come on top, hence
    // strictly greater.
    EXPECT_GT(held, 200000u * kTableCharge);
    EXPECT_GE(L.gc.high_water(), held);
    EXPECT_EQ(brinevm_test::eval(L, "big = nil collectgarbage() collectgarbage() return 'freed'"), "freed");
    // A fall below a quarter proves that the tables really went. Without it, the next check would
    // hold even if nothing had been collected.
    EXPECT_LT(L.gc.alloc_count, held / 4);
    EXPECT_GE(L.gc.high_water(), held);
    std::uint64_t const after = L.gc.high_water();
    // Small work after the collection moves the peak no more.
    EXPECT_EQ(brinevm_test::eval(L, "local t = {} for i = 1, 100 do t[i] = {} end return #t"), "100");
    EXPECT_EQ(L.gc.high_water(), after);
}

TEST(brinevm_collector, MemoryLimitEndsInNotEnoughMemory)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    // The loop would need a million tables, far more than two million units of charge can hold, so
    // the run has to stop at the limit.
    L.gc.memory_limit = 2'000'000;
    auto out = run_source("local t = {}\nfor i = 1, 1e6 do t[i] = {i} end\n", &L);
    EXPECT_FALSE(out.ok);
    // The message carries no "t.lua:2:" in front, unlike ordinary runtime errors.
    EXPECT_EQ(out.error, "not enough memory");
    // The state stays usable once the data is gone.
    L.gc.memory_limit = kNoLimit;
    auto again = run_source("print('fine')", &L);
    EXPECT_TRUE(again.ok) << again.error;
}

TEST(brinevm_collector, InjectedAllocationFailuresAreCaught)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    // The counts make the allocation fail at different stages of the run, 0 being the earliest.
    // Wherever it strikes, the outcome must be the same error and an intact heap.
    for (std::uint64_t n : { 0u, 1u, 5u, 20u }) {
        LuaState L;
        // This is set once the state is built, so the state's own construction is not counted.
        L.gc.inject_oom_after = n;
        auto out = run_source("local t = {}\nfor i = 1, 100 do t[i] = {i .. ''} end\nprint(#t)", &L);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, "not enough memory");
        EXPECT_TRUE(L.verify_heap().empty());
        // The injection is lifted before the collection, which then has to complete on the state
        // the failure left behind.
        L.gc.inject_oom_after = kNoLimit;
        ASSERT_TRUE(L.full_gc());
    }
}

TEST(brinevm_collector, UnreachableObjectsAreFreedAndStaleReferencesDie)
{
    LuaState L;
    Val t = L.new_table();
    // The reference is kept in a C++ variable, which the collector does not look at, so the table
    // counts as unreachable.
    GcRef r = t.r;
    ASSERT_TRUE(L.full_gc());
    EXPECT_EQ(L.gc.tables.get(r), nullptr);
    Val kept = L.new_table();
    // The stack is a root: this push is the only difference between the table that survives and
    // the one above that does not.
    L.push(kept);
    ASSERT_TRUE(L.full_gc());
    EXPECT_NE(L.gc.tables.get(kept.r), nullptr);
}

// ---- Calls ----

LuaResult<std::uint32_t> recurse_host(LuaState& L)
{
    // The running function finds itself through the func slot of the current frame and calls
    // itself again, with no end of its own. The error of the innermost call is handed up
    // unchanged.
    std::uint64_t f = L.top;
    L.push(L.stack_get(L.frames[L.ci].func));
    if (auto r = L.call_function(f, 0); !r)
        return std::unexpected(r.error());
    return 0;
}

TEST(brinevm_calls, HostRecursionStopsAtTheDepthLimit)
{
    LuaState L;
    Val f = L.new_host_function(recurse_host, "r");
    std::uint64_t slot = L.top;
    L.push(f);
    auto err = L.protected_call(slot, 0);
    // protected_call returns an optional error: a value means that the call failed, an empty
    // result that it succeeded.
    ASSERT_TRUE(err);
    EXPECT_EQ(L.to_display(*err), "stack overflow");
    // Unwinding has to give back every level it took. A depth left above zero would make later
    // calls hit the limit too soon.
    EXPECT_EQ(L.call_depth, 0);
    EXPECT_EQ(L.ci, 0u);
}

LuaResult<std::uint32_t> fail_boom(LuaState&) { return std::unexpected(LuaError::rt("boom")); }
// Unlike "boom", a message that begins this way comes out of the test below without a position in
// front.
LuaResult<std::uint32_t> fail_attempt(LuaState&) { return std::unexpected(LuaError::rt("attempt to x")); }
LuaResult<std::uint32_t> needs_number(LuaState& L)
{
    // Argument 2 is checked and not 1, so that a method call, where the object itself is argument
    // 1, shows how the numbering shifts.
    auto n = L.check_number(2);
    if (!n)
        return std::unexpected(n.error());
    return 0;
}

TEST(brinevm_calls, HostErrorsGetTheCallersPosition)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    L.set_global("boom", L.new_host_function(fail_boom, "boom"));
    L.set_global("attempt", L.new_host_function(fail_attempt, "attempt"));
    L.set_global("num", L.new_host_function(needs_number, "num"));
    auto out = run_source("print(pcall(function()\n\nboom() end))\nprint(pcall(function() attempt() end))\n"
                          "local o = {m = num}\nprint(pcall(function() o:m() end))\nprint(pcall(function() num(1, {}) end))\n"
                          "print(pcall(function() o.m(1, 2) end))",
        &L);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.output, "false\tt.lua:3: boom\nfalse\tattempt to x\n"
                          "false\tt.lua:6: bad argument #1 to 'm' (number expected, got no value)\n"
                          "false\tt.lua:7: bad argument #2 to 'num' (number expected, got table)\n"
                          "true\n");
}

// A host function pushes its results and returns how many there are. The last one here is nil, so
// the count is the only sign that it exists.
LuaResult<std::uint32_t> three_results(LuaState& L)
{
    L.push(Val::number(1));
    L.push(L.new_string("two"));
    L.push(Val());
    return 3;
}
LuaResult<std::uint32_t> no_results(LuaState&) { return 0; }

// A host function called as `return f(...)` gives its caller what the same
// call gives as the last argument of another call: every result, and the
// same error, positioned at the same line and named alike.
TEST(brinevm_calls, HostFunctionsInTailPositionReturnAndFailAlike)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    L.set_global("three", L.new_host_function(three_results, "three"));
    L.set_global("none", L.new_host_function(no_results, "none"));
    L.set_global("boom", L.new_host_function(fail_boom, "boom"));
    L.set_global("num", L.new_host_function(needs_number, "num"));
    // Results as "count:v1,v2,...", an error as "error:" and its text.
    constexpr char const* kShow = "local function show(ok, ...) if not ok then return 'error:' .. tostring((...)) end "
                                  "local s = select('#', ...) .. ':' for i = 1, select('#', ...) do "
                                  "s = s .. (i > 1 and ',' or '') .. tostring((select(i, ...))) end return s end ";
    // The calls run inside a function that got 'x' and 'y', hence 2 for select('#', ...) and "x"
    // for tostring(...). The row with 22 results checks that a longer list arrives whole.
    struct Case {
        char const* call;
        char const* expected;
    } const cases[] = {
        { "three()", "3:1,two,nil" },
        { "none()", "0:" },
        { "select(2, 'a', 'b', 'c')", "2:b,c" },
        { "unpack({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})",
            "22:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22" },
        { "select('#', ...)", "1:2" },
        { "tostring(...)", "1:x" },
        { "boom()", "error:test:1: boom" },
        { "num(1, {})", "error:test:1: bad argument #2 to 'num' (number expected, got table)" },
        { "num(1)", "error:test:1: bad argument #2 to 'num' (number expected, got no value)" },
        { "error('raised')", "error:test:1: raised" },
        { "error('bare', 0)", "error:bare" },
        { "setmetatable(1, {})", "error:test:1: bad argument #1 to 'setmetatable' (table expected, got number)" },
    };
    for (auto const& c : cases) {
        // The first form makes the call the whole return expression, a tail call. The second
        // passes it as last argument to a function that returns its arguments, an ordinary call
        // with an open number of results. Both must match the same expected text.
        std::string const tail = std::string(kShow) + "return show(pcall(function(...) return " + c.call + " end, 'x', 'y'))";
        std::string const plain = std::string(kShow) + "return show(pcall(function(...) return (function(...) return ... end)(" + c.call
            + ") end, 'x', 'y'))";
        EXPECT_EQ(brinevm_test::eval(L, tail), c.expected) << c.call;
        EXPECT_EQ(brinevm_test::eval(L, plain), c.expected) << c.call;
        // Back at frame 0: neither the results nor the errors may leave a frame behind for the
        // next case, which uses the same state.
        EXPECT_EQ(L.ci, 0u) << c.call;
    }
}

// A Lua function called in tail position takes its caller's frame over:
// the recursion needs no frame per call, the arguments are adjusted to the
// parameters, its registers start nil whatever the caller left there, and
// the caller's variables that closures hold are closed first.
TEST(brinevm_calls, LuaFunctionsInTailPositionTakeTheFrameOver)
{
    LuaState L;
    std::string out;
    brinevm_test::open_test_base(L, &out);
    // The 100000 calls of the first row would overflow the frames if each kept one. In the
    // callable table row the table is slipped in as self, so x arrives as a and 21 * 2 = 42. In
    // "all results" the count 3 and the third value 3 join to "33".
    struct Case {
        char const* what;
        char const* source;
        char const* expected;
    } const cases[] = {
        { "deep recursion", "local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 1) end return loop(100000, 0)",
            "100000" },
        { "extra arguments", "local function f(a, b, c) return tostring(a) .. tostring(b) .. tostring(c) end "
                             "local function g() return f(1, 2, 3, 4, 5) end return g()",
            "123" },
        { "missing arguments", "local function f(a, b, c) return tostring(a) .. tostring(b) .. tostring(c) end "
                               "local function g(x, y, z) return f(1) end return g('p', 'q', 'r')",
            "1nilnil" },
        { "registers start nil", "local function f(a) local x, y, z return tostring(x) .. tostring(y) .. tostring(z) .. a end "
                                 "local function g(p, q, r, s, t) local u, v, w = 6, 7, 8 return f('!') end return g(1, 2, 3, 4, 5)",
            "nilnilnil!" },
        { "captured variables closed", "local function g(c) local junk = 'junk' return c() end "
                                       "local function f() local v = 'kept' local c = function() return v end return g(c) end return f()",
            "kept" },
        { "vararg callee", "local function va(...) return select('#', ...) end local function t() return va(1, nil, 3) end return t()", "3" },
        { "callable table", "local o = setmetatable({}, {__call = function(self, a) return a * 2 end}) "
                            "local function t(x) return o(x) end return t(21)",
            "42" },
        { "all results", "local function three() return 1, 2, 3 end local function t() return three() end "
                         "return select('#', t()) .. select(3, t())",
            "33" },
        { "error inside", "local function bad(x) return x.y end local function t() return bad(nil) end return select(2, pcall(t))",
            "test:1: attempt to index local 'x' (a nil value)" },
    };
    for (auto const& c : cases) {
        // All cases share one state, so registers or frames left over from one row can disturb the
        // next and be noticed.
        EXPECT_EQ(brinevm_test::eval(L, c.source), c.expected) << c.what;
        EXPECT_EQ(L.ci, 0u) << c.what;
    }
}

TEST(brinevm_calls, DeepLuaRecursionHitsTheFrameLimit)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    // The addition still has to be done after r() returns, so this is no tail call and each level
    // keeps its frame. The second pcall shows that the first overflow has been fully unwound.
    auto out = run_source("local function r() return 1 + r() end\nprint(pcall(r))\nprint(pcall(r))", &L);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.output, "false\tt.lua:1: stack overflow\nfalse\tt.lua:1: stack overflow\n");
    // The flag must be cleared once the error is handled; left set, it would mark a state that has
    // its frames back.
    EXPECT_FALSE(L.frame_overflow);
}

// ---- Hooks ----

std::vector<int>* g_lines = nullptr;
LuaResult<std::uint32_t> line_hook(LuaState& L)
{
    // The hook gets the event name and the line as arguments 1 and 2. With g_lines null it records
    // nothing.
    if (g_lines && L.string_bytes(L.arg(1)) == "line")
        g_lines->push_back(static_cast<int>(L.arg(2).n));
    return 0;
}

TEST(brinevm_hooks, LineHookReportsEachNewLineAndLoops)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    auto chunk = luac("local a = 1\nlocal b = 2\nfor i = 1, 2 do a = a + i end\nreturn a");
    LuaState L;
    auto fn = load_precompiled(L, chunk, "=t");
    ASSERT_TRUE(fn);
    std::vector<int> lines;
    g_lines = &lines;
    L.hook = L.new_host_function(line_hook, "hook");
    L.hook_mask = kHookLine;
    std::uint64_t f = L.top;
    L.push(*fn);
    EXPECT_FALSE(L.protected_call(f, 0));
    // lines is about to go out of scope, so the global must not keep pointing at it.
    g_lines = nullptr;
    // The same sequence lua5.1 reports for this code.
    EXPECT_EQ(lines, (std::vector<int> { 1, 2, 3, 3, 3, 4 }));
}

} // namespace

namespace {

// ---- Embedding operations ----

TEST(brinevm_api, ConcatCompareAndEqual)
{
    LuaState L;
    L.push(L.new_string("x"));
    L.push(Val::number(2));
    L.push(L.new_string("y"));
    // The three operands are replaced by one result on top of the stack, and the number 2 is
    // turned into text on the way.
    ASSERT_TRUE(L.api_concat(3));
    EXPECT_EQ(L.to_display(L.stack_get(L.top - 1)), "x2y");
    L.push(Val::number(1.5));
    L.push(L.new_string("x"));
    ASSERT_TRUE(L.api_concat(2));
    EXPECT_EQ(L.to_display(L.stack_get(L.top - 1)), "1.5x");
    // Joining zero values still pushes one result, so callers can count on exactly one value
    // whatever the count was.
    std::uint64_t before = L.top;
    ASSERT_TRUE(L.api_concat(0));
    EXPECT_EQ(L.top, before + 1);
    EXPECT_EQ(L.to_display(L.stack_get(L.top - 1)), "");
    L.push(L.new_string("a"));
    L.push(L.new_table());
    // The string is acceptable and the table is not; the message names the type of the operand at
    // fault, not that of the first one.
    auto bad = L.api_concat(2);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().fmt(), "attempt to concatenate a table value");

    // Order never converts: 1 and "2" cannot be compared although the string looks like a number.
    // Different types are both named, while two values of one type, as below, give the "two nil
    // values" form.
    auto lt = L.api_lessthan(Val::number(1), L.new_string("2"));
    ASSERT_FALSE(lt);
    EXPECT_EQ(lt.error().fmt(), "attempt to compare number with string");
    auto same = L.api_lessthan(Val(), Val());
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().fmt(), "attempt to compare two nil values");
    EXPECT_TRUE(*L.api_lessthan(L.new_string("a"), L.new_string("b")));
    Val t = L.new_table();
    Val u = Val::object(Tag::Userdata, L.gc.alloc_userdata(Userdata {}));
    EXPECT_FALSE(*L.api_equal(t, u));
    EXPECT_TRUE(*L.api_equal(t, t));
}

TEST(brinevm_api, GettableAndSettableWithoutMetatables)
{
    LuaState L;
    // Reading a field of a number gives nil here, but writing one is an error. Callers of gettable
    // cannot rely on a failure to learn that the value was no table.
    auto v = L.gettable(Val::number(1), L.new_string("x"));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->is_nil());
    auto s = L.settable(Val::number(1), L.new_string("x"), Val::number(2));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().fmt(), "attempt to index a number value");
    Val t = L.new_table();
    ASSERT_TRUE(L.settable(t, L.new_string("k"), Val::number(7)));
    EXPECT_EQ(L.gettable(t, L.new_string("k"))->n, 7);
}

TEST(brinevm_api, ArgumentChecks)
{
    LuaState L;
    L.push(L.new_string("0x10"));
    L.push(Val::number(3));
    // Argument 1 sits at base, which is 1 in a fresh state.
    EXPECT_EQ(*L.check_number(1), 16);
    EXPECT_EQ(*L.check_string(2), "3");
    // The text "3" was made for the caller only. Slot 2 must still hold the number, or reading an
    // argument would change it.
    EXPECT_TRUE(L.stack_get(2).is_number());
    auto missing = L.check_number(3);
    ASSERT_FALSE(missing);
    // No function is being called in a fresh state, so there is no name to report and '?' stands
    // in for it.
    EXPECT_EQ(missing.error().fmt(), "bad argument #3 to '?' (number expected, got no value)");
}

TEST(brinevm_state, StackAndUpvalueBasics)
{
    LuaState L;
    EXPECT_EQ(L.stack.size(), 40u);
    EXPECT_EQ(L.top, 1u);
    // top starts at 1, so 40 pushes fill slots 1 to 40 and need 41 slots, one more than the stack
    // began with.
    for (int i = 0; i < 40; ++i)
        L.push(Val::number(i));
    EXPECT_EQ(L.stack.size(), 41u);
    LuaState M;
    // Writing past the end grows the stack just far enough, to 101 slots for index 100, and leaves
    // top alone. Reading past the end gives nil and grows nothing.
    M.stack_set(100, Val::number(1));
    EXPECT_EQ(M.stack.size(), 101u);
    EXPECT_EQ(M.top, 1u);
    EXPECT_TRUE(M.stack_get(500).is_nil());
    EXPECT_EQ(M.stack.size(), 101u);

    // The upvalues are asked for in the order 5, 9, 7, but the open list is kept from the highest
    // slot down, so that closing can take them from the front.
    GcRef u5 = M.find_upvalue(5);
    GcRef u9 = M.find_upvalue(9);
    GcRef u7 = M.find_upvalue(7);
    // Asking again for an open slot returns the existing upvalue. That is how two closures come to
    // share one variable.
    EXPECT_EQ(M.find_upvalue(9), u9);
    EXPECT_EQ(M.open_upvalues, (std::vector<GcRef> { u9, u7, u5 }));
    M.stack_set(9, Val::number(90));
    M.stack_set(7, Val::number(70));
    // Closing at 7 covers that slot and all above it, so 9 and 7 go and 5 stays open.
    M.close_upvalues(7);
    EXPECT_EQ(M.open_upvalues, (std::vector<GcRef> { u5 }));
    EXPECT_EQ(M.upvalue_get(u9).n, 90);
    // The closed upvalue took its own copy of 90, so this write to the old slot must not reach it.
    M.stack_set(9, Val::number(0));
    EXPECT_EQ(M.upvalue_get(u9).n, 90);
}

TEST(brinevm_state, NamesForMessages)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    auto chunk = luac("local f = nil\nf()\nlocal t = {}\nt.x()\nt:m()\ng()\nlocal h = g\nh()\n");
    auto p = undump(chunk, "=t");
    ASSERT_TRUE(p);
    LuaState L;
    ProtoRef proto = *p;
    // undump works without a state, so the string constants still have to be made strings of L.
    // getobjname reads names through L.gc and therefore has to come after this.
    patch_string_constants(L, proto);
    std::vector<std::string> names;
    // Each call instruction is asked how the value in its register A got there. The five calls of
    // the source cover a local, a field, a method, a global and a local copied from a global.
    for (std::uint64_t pc = 0; pc < proto->code.size(); ++pc) {
        std::uint32_t i = proto->code[pc];
        if (get_op(i) == Op::Call)
            if (auto n = getobjname(L.gc, *proto, pc, get_a(i)))
                names.push_back(n->kind + " " + n->name);
    }
    EXPECT_EQ(names, (std::vector<std::string> { "local f", "field x", "method m", "global g", "local h" }));
}

} // namespace

namespace {

// Wraps a hand-made prototype for calling without passing through the loader. No root holds the
// new closure yet, so push it before anything can trigger a collection.
Val lua_function(LuaState& L, ProtoRef p)
{
    Closure c;
    c.is_lua = true;
    c.proto = std::move(p);
    c.env = L.globals;
    return Val::object(Tag::Function, L.gc.alloc_closure(std::move(c)));
}

TEST(brinevm_calls, VarargFramesKeepTheExtraArgumentsBelowTheBase)
{
    LuaState L;
    auto p = Proto::make("=v");
    p->num_params = 1;
    // These flags ask for the old style as well, where the extra arguments are also collected in a
    // table named arg.
    p->is_vararg = kVarargIsVararg | kVarargHasArg | kVarargNeedsArg;
    p->max_stack = 4;
    p->code = { encode_abc(Op::Return, 0, 1, 0) };
    std::uint64_t f = L.top;
    L.push(lua_function(L, p));
    L.push(L.new_string("a"));
    L.push(L.new_string("b"));
    L.push(L.new_string("c"));
    // precall only enters the function: false says that a Lua frame is set up and still has to be
    // executed. The -1 asks for all results.
    auto pre = L.precall(f, -1);
    ASSERT_TRUE(pre);
    EXPECT_FALSE(*pre);
    // The function sits at f and its arguments at f + 1 to f + 3, so the registers start at f + 4.
    // The one fixed parameter moves up to the base and leaves nil behind, while "b" and "c" stay
    // where they were for later use by the vararg instruction.
    EXPECT_EQ(L.base, f + 4);
    EXPECT_EQ(L.to_display(L.stack_get(L.base)), "a");
    EXPECT_TRUE(L.stack_get(f + 1).is_nil());
    EXPECT_EQ(L.to_display(L.stack_get(f + 2)), "b");
    // Register 1, the first after the single parameter, holds the arg table: "b" and "c" under 1
    // and 2, and the count 2 under "n".
    Table* arg = L.gc.table(L.stack_get(L.base + 1));
    ASSERT_NE(arg, nullptr);
    EXPECT_EQ(L.to_display(arg->get_int(1)), "b");
    EXPECT_EQ(L.to_display(arg->get_int(2)), "c");
    EXPECT_EQ(arg->get(L.new_string("n")).n, 2);
}

TEST(brinevm_calls, FixedParametersAreAdjusted)
{
    LuaState L;
    auto p = Proto::make("=f");
    p->num_params = 2;
    p->max_stack = 3;
    p->code = { encode_abc(Op::Return, 0, 3, 0) };
    // Zero arguments must be filled up with nil to the two parameters, and five must be cut to
    // two. The Return with B = 3 hands back B - 1 = 2 registers.
    for (int nargs : { 0, 5 }) {
        std::uint64_t f = L.top;
        L.push(lua_function(L, p));
        for (int i = 0; i < nargs; ++i)
            L.push(Val::number(i + 1));
        ASSERT_TRUE(L.call_function(f, -1));
        // Results replace the function and its arguments, starting at f itself, so two results
        // leave top at f + 2.
        EXPECT_EQ(L.top, f + 2);
        if (nargs == 0) {
            EXPECT_TRUE(L.stack_get(f).is_nil());
            EXPECT_TRUE(L.stack_get(f + 1).is_nil());
        } else {
            EXPECT_EQ(L.stack_get(f).n, 1);
            EXPECT_EQ(L.stack_get(f + 1).n, 2);
        }
        // Dropping the results lets the next round start from the same slot.
        L.top = f;
    }
}

int g_counts = 0;
LuaResult<std::uint32_t> count_hook(LuaState&)
{
    ++g_counts;
    return 0;
}

TEST(brinevm_hooks, CountHookEveryInstruction)
{
    LuaState L;
    auto p = Proto::make("=c");
    p->max_stack = 2;
    p->code = { encode_abc(Op::LoadNil, 0, 1, 0), encode_abc(Op::Move, 1, 0, 0), encode_abc(Op::Return, 0, 1, 0) };
    std::uint64_t f = L.top;
    L.push(lua_function(L, p));
    L.hook = L.new_host_function(count_hook, "count");
    L.hook_mask = kHookCount;
    // hook_count is the interval and hook_count_left the running remainder. Setting both to 1
    // makes the first instruction count already; the three instructions then give three calls.
    L.hook_count = L.hook_count_left = 1;
    g_counts = 0;
    ASSERT_TRUE(L.call_function(f, 0));
    EXPECT_EQ(g_counts, 3);
}

} // namespace

namespace {

// Runs hand-made code (no loader checks) with the given registers.
LuaState* run_code(LuaState& L, std::vector<std::uint32_t> code, std::vector<Val> regs, unsigned maxstack = 12)
{
    auto p = Proto::make("=c");
    p->max_stack = static_cast<std::uint8_t>(maxstack);
    p->code = std::move(code);
    p->lineinfo.assign(p->code.size(), 1);
    std::uint64_t f = L.top;
    L.push(lua_function(L, p));
    // The registers can be filled only now, because precall decides where the base lies and
    // prepares the frame. execute follows as a separate step.
    auto pre = L.precall(f, 0);
    EXPECT_TRUE(pre && !*pre);
    // These writes go straight into the stack, so regs must not be longer than maxstack.
    for (std::size_t i = 0; i < regs.size(); ++i)
        L.stack[L.base + i] = regs[i];
    auto r = L.execute();
    EXPECT_TRUE(r) << (r ? "" : r.error().fmt());
    return &L;
}

TEST(brinevm_lua50, SetList50StoresLastKeyFirst)
{
    LuaState L;
    Val t = L.new_table();
    std::vector<Val> regs { t };
    for (int i = 1; i <= 6; ++i)
        regs.push_back(Val::number(i * 10));
    // The operand 37 is 32 + 5: six values go to keys 33 to 38. Register 1 with 10 lands on key 33
    // and register 6 with 60 on key 38, and key 39 must stay nil.
    run_code(L, { encode_abx(Op::SetList50, 0, 37), encode_abc(Op::Return, 0, 1, 0) }, regs);
    Table* tab = L.gc.table(t);
    for (int k = 33; k <= 38; ++k)
        EXPECT_EQ(tab->get_int(k).n, (k - 32) * 10) << k;
    EXPECT_TRUE(tab->get_int(39).is_nil());
}

TEST(brinevm_lua50, NewTable50AndForLoop50)
{
    LuaState L;
    // NEWTABLE50 B = 9: (9 AND 7) << 1 = 2 array slots; C = 30: 2^26 nodes asked, capped.
    run_code(L, { encode_abc(Op::NewTable50, 0, 9, 3), encode_abc(Op::Return, 0, 2, 0) }, {});
    // The call has returned, but its record in frames[1] still tells the base, and the register
    // there still holds the table.
    Table* t = L.gc.table(L.stack_get(L.frames[1].base));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->array.size(), 2u);
    // Operand C is 3 in the code above and is taken as an exponent: 2^3 = 8 nodes.
    EXPECT_EQ(t->nodes.size(), 8u);

    LuaState M;
    // R0 = index 0 (already less the step), R1 = limit "10", R2 = step 5.
    run_code(M, { encode_asbx(Op::ForLoop50, 0, 0), encode_abc(Op::Return, 0, 1, 0) },
        { Val::number(0), M.new_string("10"), Val::number(5) });
    // The limit came in as the string "10" and must have been replaced in its register by the
    // number, so later rounds need not convert it again.
    EXPECT_EQ(M.stack_get(M.frames[1].base + 1).tag, Tag::Number);
    EXPECT_EQ(M.stack_get(M.frames[1].base + 1).n, 10);
    // One step was taken: 0 + 5 = 5, which is within the limit of 10. The jump of 0 leads to the
    // Return, so the loop does not run a second time.
    EXPECT_EQ(M.stack_get(M.frames[1].base).n, 5);
}

TEST(brinevm_lua50, TForPrep50OnlyJumpsForNonTables)
{
    LuaState L;
    run_code(L, { encode_asbx(Op::TForPrep50, 0, 0), encode_abc(Op::Return, 0, 1, 0) }, { Val::number(7), Val::number(8) });
    // Register 0 holds a number and not a table, so register 1 must still contain the 8 it was
    // given.
    EXPECT_EQ(L.stack_get(L.frames[1].base + 1).n, 8);
}

} // namespace

namespace {

TEST(brinevm_value, StringToNumberCorners)
{
    using execute::string_to_number;
    // White space is treated unevenly: a vertical tab is accepted before the digits and refused
    // after them. The sign is uneven too, since "0x+1F" is 31 and "0x-1F" is no number, while
    // "-0x10" with the sign in front is -16.
    struct Case {
        char const* text;
        std::optional<double> value;
    } const cases[] = {
        { "10", 10 }, { " 0x1A ", 26 }, { "0x", std::nullopt }, { "1e", std::nullopt }, { "\v10", 10 },
        { "10\v", std::nullopt }, { "0x+1F", 31 }, { "0x-1F", std::nullopt }, { "-0x10", -16 }, { "", std::nullopt },
        { "  ", std::nullopt }, { "1 2", std::nullopt }, { ".5", 0.5 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(string_to_number(c.text), c.value) << c.text;
    // The word "inf" is accepted as a number, so text that reads like a name may convert.
    auto inf = string_to_number("inf");
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(*inf));
    // The notation follows the unrounded exponent: fixed form gains a digit.
    EXPECT_EQ(format_number(99999999999999.5), "100000000000000");
}

TEST(brinevm_value, ModuloAndOrder)
{
    // The result takes the sign of the divisor because the quotient is rounded down: -5 / 3 goes
    // to -2 and -5 + 6 = 1, while 5 / -3 goes to -2 and 5 - 6 = -1. fma rounds once at the end.
    // For a divisor of 0 the infinite quotient times 0 gives NaN.
    auto mod = [](double a, double b) { return std::fma(-std::floor(a / b), b, a); };
    EXPECT_EQ(mod(5.5, 2), 1.5);
    EXPECT_EQ(mod(-5, 3), 1);
    EXPECT_EQ(mod(5, -3), -1);
    EXPECT_TRUE(std::isnan(mod(5, 0)));
    using execute::l_strcmp;
    EXPECT_EQ(l_strcmp("a", "b"), -1);
    // The explicit lengths keep the zero byte and what follows it, which a plain literal would
    // lose. The strings differ only after that byte, so the compare must go on past it; and in the
    // next line the shorter of two strings with a common start comes first.
    EXPECT_EQ(l_strcmp(std::string_view("a\0b", 3), std::string_view("a\0c", 3)), -1);
    EXPECT_EQ(l_strcmp("a", std::string_view("a\0", 2)), -1);
    EXPECT_EQ(l_strcmp("abc", "abc"), 0);
}

} // namespace

namespace {

TEST(brinevm_calls, MetamethodRecursionStopsAtTheDepthLimit)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    LuaState L;
    // Three kinds of recursion are run into the limit: an __index handler, pcall calling itself
    // through nest, and an __lt handler. Each pcall that returns adds a true in front, so r is a
    // long row of true values that ends in false and the message.
    auto out = run_source("local t = setmetatable({}, {__index = function(t, k) return t[k] end})\n"
                          "print(pcall(function() return t.x end))\n"
                          "local function nest(n) return pcall(nest, n + 1) end\n"
                          "local r = {nest(1)}\nprint(#r > 100, r[#r - 1], r[#r])\n"
                          "local lt = setmetatable({}, {__lt = function(a, b) return a < b end})\n"
                          "print(pcall(function() return lt < lt end))\n",
        &L);
    EXPECT_TRUE(out.ok) << out.error;
    // Each protected call catches; the innermost fails in a host frame.
    EXPECT_EQ(out.output, "false\tt.lua:1: stack overflow\ntrue\tfalse\tstack overflow\nfalse\tt.lua:6: stack overflow\n");
    // Both depth counters must be back at zero after three overflows in one run, or the next call
    // would start with less room.
    EXPECT_EQ(L.call_depth, 0);
    EXPECT_EQ(L.host_call_depth, 0);
}

} // namespace

namespace {

// Once let one instruction reserve gigabytes: a table-creating instruction
// whose size operands ask for the largest sizes the byte form can express.
TEST(brinevm_bad_chunks, HugeTableSizeHintsAreCapped)
{
    // 511 is the largest value the nine-bit operands B and C can hold. The Return hands the new
    // table back so that its real sizes can be read.
    auto p = tiny_proto({ encode_abc(Op::NewTable, 0, 511, 511), encode_abc(Op::Return, 0, 2, 0) });
    auto bytes = dump(*p, nullptr, false);
    LuaState L;
    auto fn = load_precompiled(L, bytes, "=huge");
    ASSERT_TRUE(fn) << fn.error().fmt();
    std::uint64_t f = L.top;
    L.push(*fn);
    // One result is asked for, and it takes the place of the function at slot f. An empty return
    // value means success: an exaggerated hint is cut down, not refused.
    ASSERT_FALSE(L.protected_call(f, 1));
    Table* t = L.gc.table(L.stack_get(f));
    ASSERT_NE(t, nullptr);
    // The caps allow at most 2^20 = 1048576 slots in each part. The hint only saves regrowing, so
    // a smaller start changes nothing a program can see.
    EXPECT_LE(t->array.size(), 1u << 20);
    EXPECT_LE(t->nodes.size(), 1u << 20);
}

} // namespace

} // namespace vm_test

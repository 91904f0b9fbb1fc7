// Lua 5.0 binary chunks: a test-side chunk writer, the header and format error table, constant ordering, opcode translation and running translated code.
#include "lua_host.h"

#include "brinevm/load.h"
#include "brinevm/opcodes.h"
#include "brinevm/state.h"
#include "brinevm/undump50.h"

#include "quelvara_testing.h"

#include <cstring>

namespace lua50_chunk_test {

namespace {

using namespace brinevm;

// Lua 5.0 instruction words: opcode bits 0-5, C 6-14, B 15-23, A 24-31, Bx 6-23.
constexpr std::uint32_t abc50(unsigned op, unsigned a, unsigned b, unsigned c) { return op | (c << 6) | (b << 15) | (a << 24); }
// Bx covers the C and B fields together, 18 bits. The operands aren't masked, so a value too wide
// for its field would spill into the next one.
constexpr std::uint32_t abx50(unsigned op, unsigned a, unsigned bx) { return op | (bx << 6) | (a << 24); }
// Signed offsets are stored with 131071 added: -2 becomes 131069 and 1 becomes 131072.
constexpr std::uint32_t asbx50(unsigned op, unsigned a, int sbx) { return abx50(op, a, static_cast<unsigned>(sbx + 131071)); }
enum Op50 : unsigned {
    MOVE50 = 0, LOADK50 = 1, GETGLOBAL50 = 5, ADD50 = 12, SUB50 = 13, JMP50 = 20, CALL50 = 25, RETURN50 = 27, FORLOOP50 = 28,
};

// The type selects which member is written. Other types, such as 0 or the 1 used for a fault,
// produce the tag byte alone.
struct Konst50 {
    std::uint8_t type = 0; // 0 nil, 3 number, 4 string
    double number = 0;
    std::string text;
};

// One function as the writer sees it, with nested functions held by value in protos. The counts in
// the chunk are taken from the vectors, so a wrong count has to be patched into the bytes
// afterwards.
struct Function50 {
    std::string source;
    std::int32_t line = 0;
    std::uint8_t nups = 0, nparams = 0, vararg = 0, maxstack = 2;
    std::vector<std::int32_t> lines;
    std::vector<Konst50> constants;
    std::vector<Function50> protos;
    std::vector<std::uint32_t> code;
};

// Writes a chunk in the documented Lua 5.0 layout; each field can be
// changed by a test to produce one specific fault.
struct Writer50 {
    // size_width and slot_width also control how many bytes are written for string sizes and code
    // words. int_size and num_size change the header byte alone; counts stay 4 bytes and numbers
    // 8.
    std::uint8_t version = 0x50, endian = 1, int_size = 4, size_width = 4, slot_width = 4, num_size = 8;
    std::uint8_t widths[4] = { 6, 8, 9, 9 };
    double test_number = 31415926.0;
    std::vector<std::uint8_t> out;

    // Writes the low n bytes of v, lowest first: 1000 in four bytes is E8 03 00 00.
    void u(std::uint64_t v, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Copies the bit pattern of the double, so the value round-trips exactly.
    void num(double d)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u(bits, 8);
    }
    // The stored size includes the closing zero byte: "print" is written as 6, its five letters
    // and 0. An absent string is size 0 with nothing after it, while a present empty one is size 1
    // and the zero byte.
    void str(std::string const& s, bool present = true)
    {
        if (!present) {
            u(0, size_width);
            return;
        }
        u(s.size() + 1, size_width);
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // The order of the fields is the format, and nothing in the bytes labels them, so moving one
    // line would shift everything after it. Nested functions are written in full by recursion
    // before the outer function's code.
    void function(Function50 const& f)
    {
        str(f.source, !f.source.empty());
        u(static_cast<std::uint32_t>(f.line), 4);
        out.push_back(f.nups);
        out.push_back(f.nparams);
        out.push_back(f.vararg);
        out.push_back(f.maxstack);
        u(f.lines.size(), 4);
        for (auto l : f.lines)
            u(static_cast<std::uint32_t>(l), 4);
        // Both debug lists are written as empty, so a translated function has no local or upvalue
        // names.
        u(0, 4); // locals
        u(0, 4); // upvalue names
        u(f.constants.size(), 4);
        for (auto const& k : f.constants) {
            out.push_back(k.type);
            if (k.type == 3)
                num(k.number);
            else if (k.type == 4)
                str(k.text);
        }
        u(f.protos.size(), 4);
        for (auto const& p : f.protos)
            function(p);
        u(f.code.size(), 4);
        for (auto w : f.code)
            u(w, slot_width);
    }
    // The assignment to out discards an earlier chunk, so one writer can be used repeatedly. The
    // header takes 14 bytes and the test number 8, so the main function starts at byte 22.
    std::vector<std::uint8_t> chunk(Function50 const& main)
    {
        out = { 0x1B, 'L', 'u', 'a', version, endian, int_size, size_width, slot_width, widths[0], widths[1], widths[2], widths[3], num_size };
        num(test_number);
        function(main);
        return out;
    }
};

Function50 program()
{
    // s = 0; for i = 1, 3 do s = s + i end; print(s + 100)
    Function50 f;
    f.source = "@prog.lua";
    f.maxstack = 6;
    f.constants = { { 3, 0, {} }, { 3, 1, {} }, { 3, 3, {} }, { 4, 0, "print" }, { 3, 100, {} } };
    // Register 3 is s and registers 0 to 2 are index, limit and step. SUB lowers the index to 0
    // and the jump skips ADD, so FORLOOP raises it to 1 before the first pass. FORLOOP sits at 7
    // and its -2 counts from 8, returning to ADD at 6. Operands from 250 upwards name constants,
    // so 250 + 4 is the constant 100, giving 6 + 100 = 106. The error cases patch entries 2 and 9
    // by position.
    f.code = {
        abx50(LOADK50, 3, 0), abx50(LOADK50, 0, 1), abx50(LOADK50, 1, 2), abx50(LOADK50, 2, 1), abc50(SUB50, 0, 0, 2),
        asbx50(JMP50, 0, 1), abc50(ADD50, 3, 3, 0), asbx50(FORLOOP50, 0, -2), abx50(GETGLOBAL50, 4, 3),
        abc50(ADD50, 5, 3, 250 + 4), abc50(CALL50, 4, 2, 1), abc50(RETURN50, 0, 1, 0),
    };
    // One line entry per instruction; the count of 12 is also what the byte-patching test
    // overwrites.
    f.lines.assign(f.code.size(), 1);
    return f;
}

// Cuts a loader message to its distinctive middle: "c: bad count in precompiled chunk" becomes
// "bad count". A chunk that is accepted gives "loaded", so good and bad cases share one
// comparison.
std::string reason(std::vector<std::uint8_t> const& chunk)
{
    auto r = undump50(chunk, "c");
    if (r)
        return "loaded";
    std::string m = r.error().syntax.message;
    std::string prefix = "c: ", suffix = " in precompiled chunk";
    EXPECT_TRUE(m.starts_with(prefix) && m.ends_with(suffix)) << m;
    EXPECT_EQ(r.error().syntax.line, 0u);
    return m.substr(prefix.size(), m.size() - prefix.size() - suffix.size());
}

TEST(brinevm_lua50_chunks, TranslatedProgramRuns)
{
    // String sizes and code words are written as 4 bytes, then as 8, covering chunks from hosts
    // with either width.
    for (std::uint8_t widths : { 4, 8 }) {
        Writer50 w;
        w.size_width = widths;
        w.slot_width = widths;
        auto bytes = w.chunk(program());
        std::string out;
        LuaState L;
        brinevm_test::open_test_base(L, &out);
        auto f = L.load_bytes(bytes, "=c");
        ASSERT_TRUE(f) << f.error().fmt();
        std::uint64_t func = L.top;
        L.push(Val::object(Tag::Function, *f));
        auto err = L.protected_call(func, 0);
        EXPECT_FALSE(err) << (err ? L.to_display(*err) : "");
        EXPECT_EQ(out, "106\n") << int(widths);
    }
}

TEST(brinevm_lua50_chunks, HeaderAndFormatErrors)
{
    // Each entry alters a sound writer or program and names the result. The test number is
    // compared by its whole part: 31415926.9 still loads, 31415927 doesn't. Constants are numbered
    // 0 to 4, so index 5 is the first bad one. That message counts instructions from 1, so code[2]
    // is instruction 3, while the register message counts from 0.
    struct Case {
        char const* name;
        void (*change)(Writer50&, Function50&);
        char const* reason;
    } const cases[] = {
        { "sound", [](Writer50&, Function50&) {}, "loaded" },
        { "big endian", [](Writer50& w, Function50&) { w.endian = 0; }, "big-endian chunk" },
        { "int size", [](Writer50& w, Function50&) { w.int_size = 8; }, "virtual machine mismatch" },
        { "size width", [](Writer50& w, Function50&) { w.size_width = 2; }, "virtual machine mismatch" },
        { "slot width", [](Writer50& w, Function50&) { w.slot_width = 2; }, "virtual machine mismatch" },
        { "field widths", [](Writer50& w, Function50&) { w.widths[2] = 8; }, "virtual machine mismatch" },
        { "number size", [](Writer50& w, Function50&) { w.num_size = 4; }, "virtual machine mismatch" },
        { "test number cut", [](Writer50& w, Function50&) { w.test_number = 31415926.9; }, "loaded" },
        { "test number", [](Writer50& w, Function50&) { w.test_number = 31415927; }, "unknown number format" },
        { "boolean constant", [](Writer50&, Function50& f) { f.constants[0].type = 1; }, "bad constant type (1)" },
        { "opcode", [](Writer50&, Function50& f) { f.code[2] = 35; }, "bad code" },
        { "rk constant", [](Writer50&, Function50& f) { f.code[9] = abc50(ADD50, 5, 3, 250 + 5); }, "bad constant index" },
        { "loadk constant", [](Writer50&, Function50& f) { f.code[2] = abx50(LOADK50, 1, 5); }, "bad constant index at instruction 3" },
        { "register", [](Writer50&, Function50& f) { f.maxstack = 3; }, "bad code (register A out of range of LOADK at 0)" },
    };
    // Writer and program are rebuilt for each case, so a change can't carry over to the next.
    for (auto const& c : cases) {
        Writer50 w;
        Function50 f = program();
        c.change(w, f);
        auto bytes = w.chunk(f);
        // With maxstack 3 the valid registers are 0 to 2, and the first LOADK writes register 3.
        // This case therefore goes through compile_or_undump_in instead of undump50 alone.
        if (std::string_view(c.name) == "register") {
            // Out-of-range registers are refused by the check before running.
            auto r = compile_or_undump_in(bytes, "c", false);
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().syntax.message, std::string("c: ") + c.reason + " in precompiled chunk") << c.name;
            continue;
        }
        EXPECT_EQ(reason(bytes), c.reason) << c.name;
    }
    // A bare signature has no version byte, so it counts as cut short. With the fifth byte present
    // but different, the version is reported even though the rest of the header is absent.
    std::vector<std::uint8_t> four { 0x1B, 'L', 'u', 'a' };
    EXPECT_EQ(reason(four), "truncated");
    std::vector<std::uint8_t> wrong { 0x1B, 'L', 'u', 'a', 0x51 };
    EXPECT_EQ(reason(wrong), "not a Lua 5.0 chunk");
    // Every truncation is refused.
    Writer50 w;
    auto full = w.chunk(program());
    // Starts where signature and version are complete and stops one byte short of the whole chunk.
    for (std::size_t n = 5; n < full.size(); ++n)
        EXPECT_EQ(reason(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), "truncated") << n;
}

TEST(brinevm_lua50_chunks, CountsAndLines)
{
    Writer50 w;
    Function50 f = program();
    // A negative line must come out as 0 instead of wrapping to a huge unsigned value. A vararg
    // byte of 2 becomes the flag value 7, and the source stored in the chunk wins over the name
    // passed in.
    f.line = -5;
    f.vararg = 2;
    auto p = undump50(w.chunk(f), "=c");
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)->line_defined, 0u);
    EXPECT_EQ((*p)->last_line_defined, 0u);
    EXPECT_EQ((*p)->is_vararg, 7u);
    EXPECT_EQ((*p)->source, "@prog.lua");
    // A count of -1, and a count beyond the bytes left.
    auto bytes = w.chunk(program());
    // 22 bytes of header and test number, 4 + 10 for the sized source "@prog.lua" with its zero
    // byte, 4 for the line and 4 single bytes put the line count at byte 44. A change to program's
    // source moves it.
    std::size_t lines_at = 14 + 8 + 4 + 10 + 4 + 4; // header, test number, source, line, four bytes
    auto negative = bytes;
    for (int i = 0; i < 4; ++i)
        negative[lines_at + static_cast<std::size_t>(i)] = 0xFF;
    EXPECT_EQ(reason(negative), "bad count");
    auto huge = bytes;
    // The count becomes 0x03E8 = 1000 entries, 4000 bytes, while just 10 bytes follow it. The two
    // upper bytes are already zero because the true count is 12.
    huge[lines_at] = 0xE8;
    huge[lines_at + 1] = 0x03;
    huge.resize(lines_at + 4 + 10);
    EXPECT_EQ(reason(huge), "truncated");
}

TEST(brinevm_lua50_chunks, WideConstantOperandsMoveTheirConstantsFirst)
{
    // A 5.0 operand can name constant 260 as 250 + 260 = 510, but a 5.1 operand reaches no further
    // than 255. Constant 260 therefore moves to index 0 and is addressed as 256 + 0. Constants 0
    // to 259 shift up by one, so the LOADK of 5 must become 6, and 261 onwards stay put.
    Function50 f;
    f.maxstack = 4;
    for (int i = 0; i < 300; ++i)
        f.constants.push_back({ 3, static_cast<double>(i), {} });
    f.code = { abc50(ADD50, 0, 0, 250 + 260), abx50(LOADK50, 1, 5), abc50(RETURN50, 0, 1, 0) };
    Writer50 w;
    auto p = undump50(w.chunk(f), "=c");
    ASSERT_TRUE(p) << p.error().fmt();
    EXPECT_EQ((*p)->constants[0].n, 260);
    EXPECT_EQ((*p)->constants[1].n, 0);
    EXPECT_EQ((*p)->constants[261].n, 261);
    EXPECT_EQ(get_op((*p)->code[0]), Op::Add);
    EXPECT_EQ(get_c((*p)->code[0]), 256u);
    EXPECT_EQ(get_bx((*p)->code[1]), 6u);
    // Operands that stay below 256 keep the order.
    f.code[0] = abc50(ADD50, 0, 0, 250 + 200);
    auto q = undump50(w.chunk(f), "=c");
    ASSERT_TRUE(q);
    EXPECT_EQ((*q)->constants[0].n, 0);
    EXPECT_EQ(get_c((*q)->code[0]), 256u + 200);
}

TEST(brinevm_lua50_chunks, OpcodeTranslationTable)
{
    std::vector<std::uint32_t> pos { 0, 1, 2 };
    struct Case {
        std::uint32_t word;
        Op op;
    } const cases[] = {
        { abc50(10, 1, 2, 3), Op::NewTable50 }, { abc50(16, 1, 2, 3), Op::Pow }, { abc50(17, 1, 2, 0), Op::Unm },
        { abc50(19, 1, 2, 3), Op::Concat }, { abc50(24, 1, 2, 1), Op::TestSet }, { asbx50(28, 0, -3), Op::ForLoop50 },
        { abc50(29, 0, 0, 1), Op::TForLoop50 }, { asbx50(30, 0, 4), Op::TForPrep50 }, { abx50(31, 0, 37), Op::SetList50 },
        { abx50(32, 0, 5), Op::SetListO50 }, { abc50(33, 2, 0, 0), Op::Close }, { abx50(34, 0, 1), Op::Closure },
    };
    for (auto const& c : cases) {
        auto w = translate50(c.word, pos);
        ASSERT_TRUE(w);
        EXPECT_EQ(get_op(*w), c.op) << kOpNames[static_cast<unsigned>(c.op)];
        // A sits in the top byte of a 5.0 word but elsewhere in the translated one, so it must be
        // moved, not merely copied along.
        EXPECT_EQ(get_a(*w), (c.word >> 24) & 0xFF);
    }
    // The offset has to survive unchanged: -7 is stored as 131064 in the 5.0 word and must read
    // back as -7 after translation.
    auto jmp = translate50(asbx50(JMP50, 0, -7), pos);
    ASSERT_TRUE(jmp);
    EXPECT_EQ(get_sbx(*jmp), -7);
}

} // namespace

} // namespace lua50_chunk_test

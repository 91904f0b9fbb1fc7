// The Lua 5.1 binary chunk reader, its code checker and the loading of chunks as closures.
#include "brinevm/undump.h"

#include "brinevm/opcodes.h"
#include "brinevm/state.h"

#include "quelvara_base/text.h"
#include "quelvara_base/try.h"

#include <cstring>
#include <fmt/format.h>

namespace brinevm {

namespace {

// Turns a byte span holding a precompiled chunk into a callable closure, in passes that must run
// in order. undump compares the header, then load_function reads the prototype tree by recursion
// through one shared Reader; no LuaState is involved yet, so string constants are parked as index
// and bytes in pending_strings. check_code then walks the instructions of one prototype, and the
// tree variants repeat it for the nested ones. patch_string_constants finally creates the strings
// in the state. load_precompiled chains these passes and wraps the root prototype in a closure.
constexpr std::uint8_t kSignature[4] = { 0x1B, 'L', 'u', 'a' };
// Compared as one block, with no field negotiated: Reader has its byte order and widths built in,
// so a chunk with another layout has to be turned away before load_function runs.
constexpr std::uint8_t kHeaderRest[8] = { 0x51, 0, 1, 4, 8, 4, 8, 0 };
// The main function has depth 0, so 201 levels are accepted. load_function uses one host stack
// frame per level, and this limit also bounds the recursive walks over its result.
constexpr unsigned kMaxNesting = 200;
// Registers must lie below max_stack, so with this cap no register above 249 passes check_code.
constexpr unsigned kMaxStack = 250;

// Holds a pointer and does not own the text, so a reason must be a string literal or otherwise
// outlive the Fail. undump copies it into the final message.
struct Fail {
    char const* reason;
};

// A forward-only cursor over borrowed bytes, which must outlive it. The reads all end in take, the
// one place that tests the bounds and moves the position.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }

    std::size_t left() const { return m_bytes.size() - m_pos; }

    std::expected<std::span<const std::uint8_t>, Fail> take(std::uint64_t n)
    {
        // Compares with what is left instead of adding n to m_pos, because a 64-bit length from
        // the chunk could wrap that sum and pass the test. A failed take leaves the position
        // unchanged.
        if (n > left())
            return std::unexpected(Fail { "truncated" });
        auto s = m_bytes.subspan(m_pos, static_cast<std::size_t>(n));
        m_pos += static_cast<std::size_t>(n);
        return s;
    }
    std::expected<std::uint8_t, Fail> byte()
    {
        auto s = take(1);
        if (!s)
            return std::unexpected(s.error());
        return (*s)[0];
    }
    std::expected<std::int32_t, Fail> int32()
    {
        auto s = take(4);
        if (!s)
            return std::unexpected(s.error());
        // Low byte first: 02 01 00 00 gives 258. The bytes are widened to unsigned before the
        // shift, since a byte of 0x80 or more shifted by 24 would not fit an int.
        std::uint32_t v = std::uint32_t((*s)[0]) | std::uint32_t((*s)[1]) << 8 | std::uint32_t((*s)[2]) << 16 | std::uint32_t((*s)[3]) << 24;
        return static_cast<std::int32_t>(v);
    }
    std::expected<std::uint64_t, Fail> size()
    {
        auto s = take(8);
        if (!s)
            return std::unexpected(s.error());
        std::uint64_t v = 0;
        // Starts at the most significant byte, so each shift by 8 makes room for the next lower
        // one and byte 0 ends up in the low bits.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | (*s)[static_cast<std::size_t>(i)];
        return v;
    }
    std::expected<double, Fail> number()
    {
        auto s = size();
        if (!s)
            return std::unexpected(s.error());
        double d;
        std::uint64_t bits = *s;
        // Copies the bit pattern; a numeric cast would convert the integer's value instead.
        // 0x3FF0000000000000 becomes 1.0.
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A string: nothing for size 0, else size - 1 bytes and a terminator.
    std::expected<std::optional<std::string>, Fail> string()
    {
        auto n = size();
        if (!n)
            return std::unexpected(n.error());
        // Has to return before the subtraction below, where an empty view would wrap. Size 0 means
        // absent, while size 1 is a present but empty string.
        if (*n == 0)
            return std::optional<std::string>();
        auto s = take(*n);
        if (!s)
            return std::unexpected(s.error());
        // The length is passed explicitly, so zero bytes inside the string survive. A stored size
        // of 4 gives 3 characters.
        return std::optional<std::string>(std::string(reinterpret_cast<char const*>(s->data()), s->size() - 1));
    }
    // A count that must fit the bytes left at `unit` bytes per entry.
    std::expected<std::uint32_t, Fail> count(std::uint64_t unit)
    {
        auto n = int32();
        if (!n)
            return std::unexpected(n.error());
        // Bounds the count before a caller resizes a list with it, so a short chunk cannot ask for
        // a huge allocation. The product cannot overflow, as the count is below 2^31 and the
        // largest unit in use is 44. With 100 bytes left and a unit of 16, 6 entries pass and 7
        // fail.
        if (*n < 0 || static_cast<std::uint64_t>(*n) * unit > left())
            return std::unexpected(Fail { "truncated" });
        return static_cast<std::uint32_t>(*n);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// Reads one prototype and, by recursion, its children. The fields carry no tags or offsets, so the
// reads must keep exactly this order; a skipped or swapped one would shift everything after it.
std::expected<ProtoRef, Fail> load_function(Reader& in, std::string const& parent_source, unsigned depth)
{
    if (depth > kMaxNesting)
        return std::unexpected(Fail { "bad code" });
    auto p = Proto::make();
    QUELVARA_TRY_ASSIGN(source, in.string());
    // The resolved name is what gets handed to the children below, so a function without a source
    // takes that of its nearest named ancestor, and the root falls back to the chunk name.
    p->source = source ? quelvara_base::utf8_lossy(*source) : parent_source;
    QUELVARA_TRY_ASSIGN(line_defined, in.int32());
    QUELVARA_TRY_ASSIGN(last_line, in.int32());
    p->line_defined = static_cast<std::uint32_t>(line_defined);
    p->last_line_defined = static_cast<std::uint32_t>(last_line);
    QUELVARA_TRY_ASSIGN(nups, in.byte());
    QUELVARA_TRY_ASSIGN(nparams, in.byte());
    QUELVARA_TRY_ASSIGN(vararg, in.byte());
    QUELVARA_TRY_ASSIGN(maxstack, in.byte());
    p->num_upvalues = nups;
    p->num_params = nparams;
    p->is_vararg = vararg;
    p->max_stack = maxstack;

    QUELVARA_TRY_ASSIGN(ncode, in.count(4));
    p->code.resize(ncode);
    for (auto& w : p->code) {
        QUELVARA_TRY_ASSIGN(v, in.int32());
        w = static_cast<std::uint32_t>(v);
    }
    // The unit is 1 because a constant of type 0 is a lone type byte, which leaves its slot as
    // resize made it.
    QUELVARA_TRY_ASSIGN(nk, in.count(1));
    p->constants.resize(nk);
    for (std::uint32_t i = 0; i < nk; ++i) {
        QUELVARA_TRY_ASSIGN(t, in.byte());
        switch (t) {
        case 0: break;
        case 1: {
            QUELVARA_TRY_ASSIGN(b, in.byte());
            p->constants[i] = Val::boolean(b != 0);
            break;
        }
        case 3: {
            QUELVARA_TRY_ASSIGN(d, in.number());
            p->constants[i] = Val::number(d);
            break;
        }
        case 4: {
            QUELVARA_TRY_ASSIGN(s, in.string());
            // The slot keeps its default value until patch_string_constants fills it, and i ties
            // the bytes to it. The bytes stay raw, without utf8_lossy, because Lua strings may
            // hold arbitrary data.
            p->pending_strings.emplace_back(i, s ? *s : std::string());
            break;
        }
        default: return std::unexpected(Fail { "bad constant type" });
        }
    }
    // 44 is the smallest size of a nested function: 8 for the source size, 8 for the two line
    // numbers, 4 single bytes and 24 for six zero counts. It keeps the reserve below in proportion
    // to the input.
    QUELVARA_TRY_ASSIGN(np, in.count(44));
    p->protos.reserve(np);
    for (std::uint32_t i = 0; i < np; ++i) {
        auto sub = load_function(in, p->source, depth + 1);
        if (!sub)
            return std::unexpected(sub.error());
        p->protos.push_back(std::move(*sub));
    }
    QUELVARA_TRY_ASSIGN(nlines, in.count(4));
    p->lineinfo.resize(nlines);
    for (auto& l : p->lineinfo) {
        QUELVARA_TRY_ASSIGN(v, in.int32());
        l = static_cast<std::uint32_t>(v);
    }
    // The smallest entry is 16 bytes: 8 for the size of an absent name and 4 for each position.
    QUELVARA_TRY_ASSIGN(nlocals, in.count(16));
    p->locals.resize(nlocals);
    for (auto& lv : p->locals) {
        QUELVARA_TRY_ASSIGN(name, in.string());
        lv.name = name ? quelvara_base::utf8_lossy(*name) : std::string();
        QUELVARA_TRY_ASSIGN(start, in.int32());
        QUELVARA_TRY_ASSIGN(end, in.int32());
        lv.start_pc = static_cast<std::uint32_t>(start);
        lv.end_pc = static_cast<std::uint32_t>(end);
    }
    QUELVARA_TRY_ASSIGN(nupnames, in.count(8));
    p->upvalue_names.resize(nupnames);
    for (auto& u : p->upvalue_names) {
        QUELVARA_TRY_ASSIGN(name, in.string());
        u = name ? quelvara_base::utf8_lossy(*name) : std::string();
    }
    return p;
}


LuaError load_error(std::string_view chunk_name, std::string_view reason)
{
    SyntaxError e;
    e.chunk_name = std::string(chunk_name);
    e.line = 0;
    e.message = fmt::format("{}: {} in precompiled chunk", chunk_name, reason);
    return LuaError::syn(std::move(e));
}

// Uses the strict form of check_code, so Lua 5.0 instructions are refused at every level. A parent
// is checked before its children, and the first reason found ends the walk.
std::optional<std::string> check_tree(Proto const& p, unsigned depth)
{
    if (auto r = check_code(p))
        return r;
    for (auto const& sub : p.protos)
        if (auto r = check_tree(*sub, depth + 1))
            return r;
    return std::nullopt;
}

} // namespace

LuaResult<ProtoRef> undump(std::span<const std::uint8_t> bytes, std::string_view chunk_name)
{
    Reader in(bytes);
    auto sig = in.take(4);
    if (!sig)
        return std::unexpected(load_error(chunk_name, "truncated"));
    // Tested apart from the rest of the header so that data of another kind and a chunk of another
    // layout get different messages.
    if (std::memcmp(sig->data(), kSignature, 4) != 0)
        return std::unexpected(load_error(chunk_name, "not a precompiled chunk"));
    auto rest = in.take(8);
    if (!rest)
        return std::unexpected(load_error(chunk_name, "truncated"));
    if (std::memcmp(rest->data(), kHeaderRest, 8) != 0)
        return std::unexpected(load_error(chunk_name, "incompatible precompiled chunk"));
    auto p = load_function(in, std::string(chunk_name), 0);
    if (!p)
        return std::unexpected(load_error(chunk_name, p.error().reason));
    return *p;
}

std::optional<std::string> check_code(Proto const& p)
{
    return check_code(p, false);
}

// Checks operands in one pass over the words and collects jump targets for a second look at the
// end. Returns at the first failure; the positions in its messages count from 0.
std::optional<std::string> check_code(Proto const& p, bool lua50_opcodes)
{
    std::uint64_t n = p.code.size();
    unsigned maxstack = p.max_stack;
    auto fail = [](std::string why) { return std::optional<std::string>(std::move(why)); };
    if (maxstack > kMaxStack)
        return fail("stack size too large");
    if (p.num_params > maxstack)
        return fail("too many parameters for the stack size");
    // The final return keeps straight-line execution from running past the last word. Testing n
    // first matters, as n - 1 would wrap for empty code.
    if (n == 0 || get_op(p.code[n - 1]) != Op::Return)
        return fail("code does not end with a return");
    // An empty list means the debug data was stripped and is accepted; otherwise there must be one
    // line per word.
    if (!p.lineinfo.empty() && p.lineinfo.size() != n)
        return fail("line information does not match the code");
    if (!p.upvalue_names.empty() && p.upvalue_names.size() != p.num_upvalues)
        return fail("upvalue names do not match the upvalues");

    // A string constant is known by its pending entry before patch_string_constants and by its tag
    // afterwards. Both are consulted, so the check gives the same answer at either stage.
    std::vector<bool> is_string(p.constants.size());
    for (auto const& [idx, bytes] : p.pending_strings)
        if (idx < is_string.size())
            is_string[idx] = true;
    for (std::size_t k = 0; k < p.constants.size(); ++k)
        if (p.constants[k].tag == Tag::String)
            is_string[k] = true;

    // Words that are data (SETLIST batch numbers, CLOSURE upvalue words):
    // no jump may land on them.
    std::vector<bool> data(n);
    auto reg_ok = [&](std::uint64_t r) { return r < maxstack; };
    // An operand is either a constant index offset by kBitRK or a plain register, and each kind
    // has its own limit.
    auto rk_ok = [&](unsigned x) { return is_k(x) ? (x - kBitRK) < p.constants.size() : reg_ok(x); };
    std::vector<std::uint64_t> targets;

    for (std::uint64_t pc = 0; pc < n; ++pc) {
        std::uint32_t i = p.code[pc];
        unsigned raw = i & 0x3F;
        // The Lua 5.0 loop, list and table instructions come only from
        // translated Lua 5.0 chunks.
        if (raw >= kNumOpcodes || (!lua50_opcodes && raw > static_cast<unsigned>(Op::VarArg)))
            return fail(fmt::format("invalid opcode {} at {}", raw, pc));
        Op op = static_cast<Op>(raw);
        unsigned a = get_a(i), b = get_b(i), c = get_c(i), bx = get_bx(i);
        auto bad = [&](char const* what) { return fail(fmt::format("{} of {} at {}", what, kOpNames[raw], pc)); };
        // Tests and iterator loops work together with the jump that follows them. As the last word
        // is a return, a Jmp at pc + 1 also proves that word pc + 2 exists for the path that skips
        // it.
        auto needs_jmp = [&]() { return pc + 1 < n && get_op(p.code[pc + 1]) == Op::Jmp; };
        // Register A is settled here once, so the cases below test just the registers beyond it.
        // Jmp is exempt because it does not use A.
        if (!reg_ok(a) && op != Op::Jmp)
            return bad("register A out of range");
        switch (op) {
        case Op::Move: if (!reg_ok(b)) return bad("register B out of range"); break;
        case Op::LoadK: if (bx >= p.constants.size()) return bad("constant out of range"); break;
        case Op::LoadBool:
            // The skipped word is never the last: the interpreter does not
            // test the instruction counter against the end.
            if (c) {
                if (pc + 2 >= n)
                    return bad("jump outside the code");
                targets.push_back(pc + 2);
            }
            break;
        case Op::LoadNil: if (!reg_ok(b)) return bad("register B out of range"); break;
        case Op::GetUpval: case Op::SetUpval: if (b >= p.num_upvalues) return bad("upvalue out of range"); break;
        case Op::GetGlobal: case Op::SetGlobal:
            if (bx >= p.constants.size() || !is_string[bx])
                return bad("global name is not a string constant");
            break;
        case Op::GetTable: if (!reg_ok(b) || !rk_ok(c)) return bad("operand out of range"); break;
        case Op::SetTable: if (!rk_ok(b) || !rk_ok(c)) return bad("operand out of range"); break;
        case Op::NewTable: break;
        // Self fills two registers, a with the method and a + 1 with the object.
        case Op::Self: if (!reg_ok(a + 1) || !reg_ok(b) || !rk_ok(c)) return bad("operand out of range"); break;
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
            if (!rk_ok(b) || !rk_ok(c)) return bad("operand out of range");
            break;
        case Op::Unm: case Op::Not: case Op::Len: if (!reg_ok(b)) return bad("register B out of range"); break;
        // Requires a range of at least two registers. With b below c, testing c covers b too.
        case Op::Concat: if (b >= c || !reg_ok(c)) return bad("operand out of range"); break;
        case Op::Jmp: case Op::ForLoop: case Op::ForPrep: {
            // Jumps count from the following word and may go backwards, hence the signed type: at
            // pc 4 a distance of -3 leads to 4 + 1 - 3 = 2.
            std::int64_t dest = static_cast<std::int64_t>(pc) + 1 + get_sbx(i);
            if (dest < 0 || static_cast<std::uint64_t>(dest) >= n)
                return bad("jump outside the code");
            // Numeric loops keep index, limit, step and the visible loop variable in a to a + 3.
            if (op != Op::Jmp && !reg_ok(a + 3))
                return bad("loop registers out of range");
            targets.push_back(static_cast<std::uint64_t>(dest));
            break;
        }
        case Op::Eq: case Op::Lt: case Op::Le:
            if (!rk_ok(b) || !rk_ok(c)) return bad("operand out of range");
            if (!needs_jmp()) return bad("missing jump after a test");
            break;
        case Op::Test: if (!needs_jmp()) return bad("missing jump after a test"); break;
        case Op::TestSet: if (!reg_ok(b) || !needs_jmp()) return bad("operand out of range"); break;
        case Op::Call: case Op::TailCall:
            // b counts the function and its arguments: a = 2 and b = 3 occupy registers 2 to 4, so
            // the highest is a + b - 1. With b = 0 the arguments reach up to the stack top, which
            // is known only at run time.
            if (b != 0 && !reg_ok(a + b - 1)) return bad("arguments out of range");
            // c is the number of results plus one, stored from a upwards, so c = 3 ends at a + 1.
            // A c of 0 leaves the number open and 1 means no results.
            if (c > 1 && !reg_ok(a + c - 2)) return bad("results out of range");
            break;
        case Op::Return: if (b > 1 && !reg_ok(a + b - 2)) return bad("results out of range"); break;
        case Op::TForLoop:
            // Results go to a + 3 up to a + 2 + c. The iterator call itself is set up in a + 3 to
            // a + 5, so a + 5 must exist even when c is 1.
            if (c == 0 || !reg_ok(a + 2 + c) || !reg_ok(a + 5)) return bad("loop registers out of range");
            if (!needs_jmp()) return bad("missing jump after a loop");
            break;
        case Op::SetList:
            if (b != 0 && !reg_ok(a + b)) return bad("values out of range");
            if (c == 0) {
                if (pc + 2 >= n) return bad("missing batch number");
                // Marks the batch number and steps over it, as the loop would otherwise decode a
                // plain number as an instruction.
                data[++pc] = true;
            }
            break;
        case Op::ForLoop50: case Op::TForPrep50: {
            // The Lua 5.0 loops of translated chunks.
            std::int64_t dest = static_cast<std::int64_t>(pc) + 1 + get_sbx(i);
            if (dest < 0 || static_cast<std::uint64_t>(dest) >= n)
                return bad("jump outside the code");
            // Here ForLoop50 needs registers up to a + 2, one fewer than the Lua 5.1 loops above,
            // and TForPrep50 up to a + 1.
            if (!reg_ok(a + (op == Op::ForLoop50 ? 2 : 1)))
                return bad("loop registers out of range");
            targets.push_back(static_cast<std::uint64_t>(dest));
            break;
        }
        case Op::TForLoop50:
            if (!reg_ok(a + 2 + c)) return bad("loop registers out of range");
            if (!needs_jmp()) return bad("missing jump after a loop");
            break;
        // The low five bits of bx give the number of values less one: bx = 37 leaves 5, so six
        // values sit in a + 1 to a + 6.
        case Op::SetList50: if (!reg_ok(a + (bx & 31) + 1)) return bad("values out of range"); break;
        case Op::SetListO50: case Op::NewTable50: break;
        case Op::Close: break;
        case Op::Closure: {
            if (bx >= p.protos.size() || !p.protos[bx]) return bad("prototype out of range");
            unsigned nup = p.protos[bx]->num_upvalues;
            // One word per upvalue follows the instruction. With pc = 3 and two upvalues, words 4
            // and 5 must exist, so n has to be at least 6.
            if (pc + nup >= n) return bad("missing upvalue words");
            for (unsigned j = 1; j <= nup; ++j) {
                std::uint32_t w = p.code[pc + j];
                Op wop = static_cast<Op>(w & 0x3F);
                // Move captures a register of the enclosing function and GetUpval passes on one of
                // its own upvalues, so b is held to a different limit in each.
                if ((w & 0x3F) == static_cast<unsigned>(Op::Move)) {
                    if (!reg_ok(get_b(w))) return bad("upvalue register out of range");
                } else if (wop == Op::GetUpval && (w & 0x3F) == static_cast<unsigned>(Op::GetUpval)) {
                    if (get_b(w) >= p.num_upvalues) return bad("upvalue out of range");
                } else {
                    return bad("invalid upvalue word");
                }
                data[pc + j] = true;
            }
            // Skips the words just checked; the loop's own increment then reaches the next real
            // instruction.
            pc += nup;
            break;
        }
        case Op::VarArg:
            if (!(p.is_vararg & kVarargIsVararg)) return bad("vararg in a fixed function");
            if (b > 1 && !reg_ok(a + b - 2)) return bad("values out of range");
            break;
        default: return bad("invalid opcode");
        }
    }
    // Waits until the whole code is classified, because a forward jump may aim at a word not yet
    // marked as data. The targets were held below n when collected, so the index is in range.
    for (std::uint64_t t : targets)
        if (data[t])
            return fail(fmt::format("jump into data at {}", t));
    return std::nullopt;
}

// Takes the handle by reference so that a clone replaces it in the caller or in the parent's list.
// Until this has run, string constants have no value in the constants list.
void patch_string_constants(LuaState& L, ProtoRef& p)
{
    // A prototype that another holder shares is copied before it changes.
    if (p.use_count() > 1)
        p = p->clone();
    for (auto& [idx, bytes] : p->pending_strings)
        if (idx < p->constants.size())
            p->constants[idx] = L.new_string(bytes);
    // Cleared so that a second call on the same tree creates no strings again.
    p->pending_strings.clear();
    for (auto& sub : p->protos)
        if (sub)
            patch_string_constants(L, sub);
}

LuaResult<Val> load_precompiled(LuaState& L, std::span<const std::uint8_t> bytes, std::string_view chunk_name)
{
    auto p = undump(bytes, chunk_name);
    if (!p)
        return std::unexpected(std::move(p.error()));
    // A value here means failure. The check comes before patching, so a refused chunk has created
    // no strings in the state.
    if (auto why = check_tree(**p, 0)) {
        return std::unexpected(load_error(chunk_name, fmt::format("bad code ({})", *why)));
    }
    ProtoRef proto = *p;
    patch_string_constants(L, proto);
    Closure c;
    c.is_lua = true;
    c.proto = proto;
    c.env = L.globals;
    // check_code accepts upvalue indexes below num_upvalues, so the closure must hold exactly that
    // many entries.
    for (unsigned i = 0; i < proto->num_upvalues; ++i)
        c.upvals.push_back(L.gc.new_upvalue(false));
    return Val::object(Tag::Function, L.gc.alloc_closure(std::move(c)));
}

// Same walk as check_tree, but the caller chooses whether translated Lua 5.0 instructions pass.
std::optional<std::string> check_code_tree(Proto const& p, bool lua50_opcodes)
{
    if (auto r = check_code(p, lua50_opcodes))
        return r;
    for (auto const& sub : p.protos)
        if (auto r = check_code_tree(*sub, lua50_opcodes))
            return r;
    return std::nullopt;
}

} // namespace brinevm

// Lua 5.0 binary chunks: header checks, the function layout, constant ordering and opcode translation.
#include "brinevm/undump50.h"
#include "quelvara_base/try.h"

#include "brinevm/opcodes.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace brinevm {

namespace {

// Lua 5.0 B or C operands of 250 and above name a constant.
constexpr unsigned kK50 = 250;
// Both the row count of the translation table and the limit tested before indexing it, so the two
// cannot drift apart.
constexpr unsigned kNumOpcodes50 = 35;

// A constant as read, before its final position is known. function() keeps these aside until the
// code, which comes later in the chunk, has decided the order.
struct Konst {
    enum class Kind : std::uint8_t { Nil, Number, String } kind = Kind::Nil;
    double number = 0;
    std::string bytes;
};

// A reason of failure, turned into the loader's message by the caller.
struct Fail {
    std::string reason;
};

// Result of a reading step inside this file; undump50 turns the Fail into a LuaError that carries
// the chunk name.
template <class T = void>
using Step = std::expected<T, Fail>;

std::unexpected<Fail> fail(std::string reason) { return std::unexpected(Fail { std::move(reason) }); }

// A cursor over borrowed bytes that must outlive it. Unlike sizes and instruction slots, whose
// width the header chooses, ints and numbers have a fixed width, which undump50 enforces before
// loading.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b)
        : m_b(b)
    {
    }
    std::size_t left() const { return m_b.size() - m_pos; }
    Step<std::span<const std::uint8_t>> take(std::uint64_t n)
    {
        if (n > left())
            return fail("truncated");
        auto s = m_b.subspan(m_pos, static_cast<std::size_t>(n));
        m_pos += static_cast<std::size_t>(n);
        return s;
    }
    Step<std::uint8_t> byte()
    {
        auto s = take(1);
        if (!s)
            return std::unexpected(s.error());
        return (*s)[0];
    }
    // Reads low byte first. width must not exceed 8, or the upper bytes would be shifted out of
    // the result.
    Step<std::uint64_t> unsigned_le(unsigned width)
    {
        auto s = take(width);
        if (!s)
            return std::unexpected(s.error());
        std::uint64_t v = 0;
        // The test happens before the decrement, so the unsigned index runs from width - 1 down to
        // 0 without wrapping.
        for (unsigned i = width; i-- > 0;)
            v = (v << 8) | (*s)[i];
        return v;
    }
    Step<std::int32_t> int32()
    {
        auto v = unsigned_le(4);
        if (!v)
            return std::unexpected(v.error());
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
    }
    Step<double> number()
    {
        auto v = unsigned_le(8);
        if (!v)
            return std::unexpected(v.error());
        double d;
        std::uint64_t bits = *v;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A count: not negative and not beyond the bytes left.
    Step<std::uint32_t> count()
    {
        auto n = int32();
        if (!n)
            return std::unexpected(n.error());
        if (*n < 0)
            return fail("bad count");
        // Assumes at least one byte per entry, which is enough to keep the callers' resize within
        // the size of the input. Larger entries may still run out later and fail as truncated.
        if (static_cast<std::uint64_t>(*n) > left())
            return fail("truncated");
        return static_cast<std::uint32_t>(*n);
    }

private:
    std::span<const std::uint8_t> m_b;
    std::size_t m_pos = 0;
};

// Reads the prototype tree once the header has fixed the two variable widths. The Reader is held
// by reference and must outlive the Loader; the recursion shares its position, so each child
// continues where the previous read stopped.
class Loader {
public:
    Loader(Reader& in, unsigned size_width, unsigned slot_width)
        : m_in(in)
        , m_size_width(size_width)
        , m_slot_width(slot_width)
    {
    }

    // A string: nothing for size 0, else the bytes without the terminator.
    Step<std::optional<std::string>> string()
    {
        QUELVARA_TRY_ASSIGN(n, m_in.unsigned_le(m_size_width));
        // Size 0 must leave early, as the subtraction below would wrap on an empty view.
        if (n == 0)
            return std::optional<std::string>();
        QUELVARA_TRY_ASSIGN(s, m_in.take(n));
        return std::optional<std::string>(std::string(reinterpret_cast<char const*>(s.data()), s.size() - 1));
    }

    // Reads the fields in the order of the Lua 5.0 layout, where the code comes last. Constants
    // are therefore read first, ordered by what the code needs, and then both are stored in their
    // final form.
    Step<ProtoRef> function(std::string const& parent_source, unsigned depth)
    {
        // Nested prototypes recurse; a chunk nesting deeper than any compiler
        // produces is refused before the host stack runs out.
        if (depth > 200)
            return fail("too many nested functions");
        QUELVARA_TRY_ASSIGN(source, string());
        auto p = Proto::make(source ? quelvara_base::utf8_lossy(*source) : parent_source);
        QUELVARA_TRY_ASSIGN(line, m_in.int32());
        // This layout holds one line number per function, so it serves for both fields; a negative
        // one becomes 0.
        p->line_defined = p->last_line_defined = line < 0 ? 0 : static_cast<std::uint32_t>(line);
        QUELVARA_TRY_ASSIGN(nups, m_in.byte());
        QUELVARA_TRY_ASSIGN(nparams, m_in.byte());
        QUELVARA_TRY_ASSIGN(vararg, m_in.byte());
        QUELVARA_TRY_ASSIGN(maxstack, m_in.byte());
        p->num_upvalues = nups;
        p->num_params = nparams;
        // Any nonzero byte sets all three flags, since a Lua 5.0 vararg function receives its
        // extra arguments in the arg table.
        p->is_vararg = vararg ? (kVarargHasArg | kVarargIsVararg | kVarargNeedsArg) : 0;
        p->max_stack = maxstack;
        QUELVARA_TRY_ASSIGN(nlines, m_in.count());
        p->lineinfo.resize(nlines);
        for (auto& l : p->lineinfo) {
            QUELVARA_TRY_ASSIGN(v, m_in.int32());
            l = v < 0 ? 0 : static_cast<std::uint32_t>(v);
        }
        QUELVARA_TRY_ASSIGN(nlocals, m_in.count());
        p->locals.resize(nlocals);
        for (auto& l : p->locals) {
            QUELVARA_TRY_ASSIGN(name, string());
            QUELVARA_TRY_ASSIGN(start, m_in.int32());
            QUELVARA_TRY_ASSIGN(end, m_in.int32());
            l.name = name ? quelvara_base::utf8_lossy(*name) : std::string();
            l.start_pc = start < 0 ? 0 : static_cast<std::uint32_t>(start);
            l.end_pc = end < 0 ? 0 : static_cast<std::uint32_t>(end);
        }
        QUELVARA_TRY_ASSIGN(nupnames, m_in.count());
        p->upvalue_names.resize(nupnames);
        for (auto& u : p->upvalue_names) {
            QUELVARA_TRY_ASSIGN(name, string());
            u = name ? quelvara_base::utf8_lossy(*name) : std::string();
        }
        QUELVARA_TRY_ASSIGN(nk, m_in.count());
        std::vector<Konst> ks(nk);
        for (auto& k : ks) {
            QUELVARA_TRY_ASSIGN(type, m_in.byte());
            switch (type) {
            case 0: break;
            case 3: {
                QUELVARA_TRY_ASSIGN(n, m_in.number());
                k.kind = Konst::Kind::Number;
                k.number = n;
                break;
            }
            case 4: {
                QUELVARA_TRY_ASSIGN(s, string());
                k.kind = Konst::Kind::String;
                k.bytes = s ? *s : std::string();
                break;
            }
            default: return fail(fmt::format("bad constant type ({})", type));
            }
        }
        QUELVARA_TRY_ASSIGN(nprotos, m_in.count());
        for (std::uint32_t i = 0; i < nprotos; ++i) {
            // The name already resolved for this function is passed on, so a child without a
            // source inherits it.
            QUELVARA_TRY_ASSIGN(sub, function(p->source, depth + 1));
            p->protos.push_back(std::move(sub));
        }
        QUELVARA_TRY_ASSIGN(ncode, m_in.count());
        std::vector<std::uint32_t> words(ncode);
        for (auto& w : words) {
            QUELVARA_TRY_ASSIGN(slot, m_in.unsigned_le(m_slot_width));
            // A slot may be 8 bytes wide, but an instruction occupies just its low 32 bits.
            w = static_cast<std::uint32_t>(slot);
        }
        // Comes before translation because it decides the index each constant operand is rewritten
        // to. It also rejects unknown opcodes.
        QUELVARA_TRY_ASSIGN(order, constant_order(words, nk));
        std::vector<std::uint32_t> new_position(ks.size());
        // Inverts the list: order maps new to old, new_position old to new. An order of {1, 2, 0}
        // gives new_position {2, 0, 1}.
        for (std::size_t m = 0; m < order.size(); ++m)
            new_position[order[m]] = static_cast<std::uint32_t>(m);
        for (std::size_t m = 0; m < order.size(); ++m) {
            Konst const& k = ks[order[m]];
            switch (k.kind) {
            case Konst::Kind::Nil: p->constants.push_back(Val()); break;
            case Konst::Kind::Number: p->constants.push_back(Val::number(k.number)); break;
            case Konst::Kind::String:
                // A placeholder keeps the list in step with the new positions. The pending entry
                // uses m, the new index, so patch_string_constants fills the right slot.
                p->constants.push_back(Val());
                p->pending_strings.emplace_back(static_cast<std::uint32_t>(m), k.bytes);
                break;
            }
        }
        p->code.reserve(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            // One word becomes exactly one word, so relative jumps stay valid without adjustment.
            // The words after a closure instruction pass through here too and keep their operand
            // b.
            auto w = translate50(words[i], new_position);
            if (!w) {
                std::string reason = w.error().fmt();
                // Instructions are numbered from 1 in this message.
                return fail(fmt::format("{} at instruction {}", reason, i + 1));
            }
            p->code.push_back(*w);
        }
        return p;
    }

private:
    // Returns the old constant indexes in their new order. Lua 5.0 operands can name constants 0
    // to 261, but the translated form reaches just 0 to 255, so constants used in such operands
    // are moved to the front when an index would not fit.
    static Step<std::vector<std::uint32_t>> constant_order(std::vector<std::uint32_t> const& words, std::uint32_t nk)
    {
        std::vector<bool> used(nk, false);
        bool reorder = false;
        for (std::uint32_t w : words) {
            unsigned op = w & 63;
            if (op >= kNumOpcodes50)
                return fail("bad code");
            unsigned b = (w >> 15) & 0x1FF, c = (w >> 6) & 0x1FF;
            std::vector<unsigned> operands;
            // These opcodes must match the RkBC and RkC rows of the table in translate50. One
            // missing here could leave its constant at a position that its operand cannot express.
            switch (op) {
            case 9: case 12: case 13: case 14: case 15: case 16: case 21: case 22: case 23: operands = { b, c }; break;
            case 6: case 11: operands = { c }; break;
            default: break;
            }
            for (unsigned x : operands) {
                if (x < kK50)
                    continue;
                unsigned k = x - kK50;
                if (k >= nk)
                    return fail("bad constant index");
                used[k] = true;
                // 505 names constant 255, the last one that fits. 506 names constant 256 and
                // forces the reordering.
                if (x > 505)
                    reorder = true;
            }
        }
        // Starts as the identity, so a function whose operands already fit keeps its constants
        // where they were.
        std::vector<std::uint32_t> order(nk);
        for (std::uint32_t i = 0; i < nk; ++i)
            order[i] = i;
        if (reorder) {
            // Beyond 256 used constants, even the best order would leave one out of reach.
            if (std::count(used.begin(), used.end(), true) > 256)
                return fail("too many constants in RK operands");
            // Puts used constants first and keeps the relative order within both groups. With just
            // constants 1 and 2 of three in use, the result is {1, 2, 0}. Constants moved back
            // remain reachable through the wider bx field.
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return used[a] && !used[b]; });
        }
        return order;
    }

    Reader& m_in;
    unsigned m_size_width;
    unsigned m_slot_width;
};

LuaError load_error50(std::string_view chunk_name, std::string_view reason)
{
    SyntaxError e;
    e.chunk_name = std::string(chunk_name);
    e.line = 0;
    e.message = fmt::format("{}: {} in precompiled chunk", chunk_name, reason);
    return LuaError::syn(std::move(e));
}

} // namespace

// Converts one instruction: unpacks the Lua 5.0 fields, rewrites constant operands through
// new_position, which must have one entry per constant, and packs them in our layout. For opcode
// 12 with b = 2 and c = 251, b stays register 2 and c becomes new_position[1] + kBitRK.
LuaResult<std::uint32_t> translate50(std::uint32_t w, std::vector<std::uint32_t> const& new_position)
{
    unsigned op = w & 63;
    unsigned c = (w >> 6) & 0x1FF, b = (w >> 15) & 0x1FF, a = (w >> 24) & 0xFF, bx = (w >> 6) & 0x3FFFF;
    auto bad = [] { return std::unexpected(LuaError::rt("bad constant index")); };
    // Converts an operand that may be a register or a constant. On false, out is not set and must
    // not be read.
    auto rk = [&](unsigned x, unsigned& out) {
        if (x < kK50) {
            out = x;
            return true;
        }
        if (x - kK50 >= new_position.size())
            return false;
        out = new_position[x - kK50] + kBitRK;
        return true;
    };
    // For operands that always name a constant: there is no offset of 250 to remove and no kBitRK
    // to add.
    auto k = [&](unsigned x, unsigned& out) {
        if (x >= new_position.size())
            return false;
        out = new_position[x];
        return true;
    };
    // Lua 5.0 opcode -> ours, and how the operands convert.
    enum class Form : std::uint8_t { ABC, ABx, RkC, RkBC, AK };
    // The target instruction and the conversion of its operands, so that most opcodes need no code
    // of their own.
    struct Row {
        Op op;
        Form form;
    };
    // Indexed by the Lua 5.0 opcode, so the order of the rows is part of the format. Instructions
    // whose behaviour differs from Lua 5.1 map to the variants with 50 in their name.
    static constexpr Row kRows[kNumOpcodes50] = {
        { Op::Move, Form::ABC }, { Op::LoadK, Form::AK }, { Op::LoadBool, Form::ABC }, { Op::LoadNil, Form::ABC },
        { Op::GetUpval, Form::ABC }, { Op::GetGlobal, Form::AK }, { Op::GetTable, Form::RkC }, { Op::SetGlobal, Form::AK },
        { Op::SetUpval, Form::ABC }, { Op::SetTable, Form::RkBC }, { Op::NewTable50, Form::ABC }, { Op::Self, Form::RkC },
        { Op::Add, Form::RkBC }, { Op::Sub, Form::RkBC }, { Op::Mul, Form::RkBC }, { Op::Div, Form::RkBC }, { Op::Pow, Form::RkBC },
        { Op::Unm, Form::ABC }, { Op::Not, Form::ABC }, { Op::Concat, Form::ABC }, { Op::Jmp, Form::ABx }, { Op::Eq, Form::RkBC },
        { Op::Lt, Form::RkBC }, { Op::Le, Form::RkBC }, { Op::TestSet, Form::ABC }, { Op::Call, Form::ABC },
        { Op::TailCall, Form::ABC }, { Op::Return, Form::ABC }, { Op::ForLoop50, Form::ABx }, { Op::TForLoop50, Form::ABC },
        { Op::TForPrep50, Form::ABx }, { Op::SetList50, Form::ABx }, { Op::SetListO50, Form::ABx }, { Op::Close, Form::ABC },
        { Op::Closure, Form::ABx },
    };
    if (op >= kNumOpcodes50)
        return std::unexpected(LuaError::rt("bad code"));
    Row const& row = kRows[op];
    switch (row.form) {
    case Form::ABC: return encode_abc(row.op, a, b, c);
    // bx is copied bit for bit, so a jump distance keeps its encoded form and a prototype index
    // its value.
    case Form::ABx: return encode_abx(row.op, a, bx);
    case Form::AK: {
        unsigned nk;
        if (!k(bx, nk))
            return bad();
        return encode_abx(row.op, a, nk);
    }
    case Form::RkC: {
        unsigned nc;
        if (!rk(c, nc))
            return bad();
        return encode_abc(row.op, a, b, nc);
    }
    case Form::RkBC: {
        unsigned nb, nc;
        // Both operands are converted before encoding, so one bad index rejects the whole
        // instruction.
        if (!rk(b, nb) || !rk(c, nc))
            return bad();
        return encode_abc(row.op, a, nb, nc);
    }
    }
    // Every form returns above; this gives the function a result on the path after the switch.
    return std::unexpected(LuaError::rt("bad code"));
}

// Checks the header field by field, then lets Loader read the tree. String constants are still
// pending in the result, and registers and jump targets have not been examined. check_code_tree
// with lua50_opcodes set is the check that accepts the translated instructions.
LuaResult<ProtoRef> undump50(std::span<const std::uint8_t> bytes, std::string_view chunk_name)
{
    auto error = [&](std::string_view reason) { return std::unexpected(load_error50(chunk_name, reason)); };
    // Guards the comparison below, which reads five bytes without a test of its own.
    if (bytes.size() < 5)
        return error("truncated");
    static constexpr std::uint8_t kHead[5] = { 0x1B, 'L', 'u', 'a', 0x50 };
    if (!std::equal(bytes.begin(), bytes.begin() + 5, kHead))
        return error("not a Lua 5.0 chunk");
    Reader in(bytes.subspan(5));
    auto read_byte = [&]() -> Step<std::uint8_t> { return in.byte(); };
    auto endian = read_byte();
    if (!endian)
        return error(endian.error().reason);
    // The readers assemble values low byte first, so no other byte order can be loaded.
    if (*endian != 1)
        return error("big-endian chunk");
    std::uint8_t sizes[7];
    for (auto& s : sizes) {
        auto b = read_byte();
        if (!b)
            return error(b.error().reason);
        s = *b;
    }
    // int, size, instruction slot, the four field widths, number.
    std::uint8_t const int_size = sizes[0], size_width = sizes[1], slot_width = sizes[2];
    // These widths match the masks in translate50: 63 for the opcode, 0xFF for a and 0x1FF for b
    // and c.
    bool fields_ok = sizes[3] == 6 && sizes[4] == 8 && sizes[5] == 9 && sizes[6] == 9;
    auto num_size = read_byte();
    if (!num_size)
        return error(num_size.error().reason);
    if (int_size != 4 || (size_width != 4 && size_width != 8) || (slot_width != 4 && slot_width != 8) || !fields_ok || *num_size != 8)
        return error("virtual machine mismatch");
    // A sample number follows the header fields. Reading it with the same routine as the constants
    // shows whether doubles are stored as expected.
    auto test = in.number();
    if (!test)
        return error(test.error().reason);
    double t = std::trunc(*test);
    // Converting NaN or a value outside the 64-bit range to an integer is undefined, so those
    // become 0 and fail the comparison. The fraction is ignored: 31415926.5 passes.
    std::int64_t ti = std::isnan(t) ? 0 : (t >= 9.2e18 || t <= -9.2e18) ? 0 : static_cast<std::int64_t>(t);
    if (ti != 31415926)
        return error("unknown number format");
    Loader loader(in, size_width, slot_width);
    // The chunk name stands in as the parent source, so a main function without a source of its
    // own still has a name.
    auto p = loader.function(std::string(chunk_name), 0);
    if (!p)
        return error(p.error().reason);
    return *p;
}


} // namespace brinevm

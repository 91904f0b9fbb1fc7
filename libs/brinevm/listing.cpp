// Listing of prototypes: headers, instructions with operands and constant comments.
#include "brinevm/listing.h"

#include "brinevm/opcodes.h"

#include <cctype>
#include <fmt/format.h>

namespace brinevm {

namespace {

// Operand use per opcode: 'N' unused, 'U' used as is, 'R' register, 'K' register or constant.
struct OpMode {
    // When printing, code() tests b and c only against 'N' in the 'A' form, and b only against 'K'
    // in the 'X' form. The 'S' form reads neither.
    char b, c;
    char form; // 'A' iABC, 'X' iABx, 'S' iAsBx
};

// Rows are found by opcode number alone, so their order must follow Op and kOpNames. A row missing
// at the end still compiles, filled with zeros, and would print through the default branch as a
// and sbx.
constexpr OpMode kModes[kNumOpcodes] = {
    { 'R', 'N', 'A' }, { 'K', 'N', 'X' }, { 'U', 'U', 'A' }, { 'R', 'N', 'A' }, { 'U', 'N', 'A' }, // MOVE..GETUPVAL
    { 'K', 'N', 'X' }, { 'R', 'K', 'A' }, { 'K', 'N', 'X' }, { 'U', 'N', 'A' }, { 'K', 'K', 'A' }, // GETGLOBAL..SETTABLE
    { 'U', 'U', 'A' }, { 'R', 'K', 'A' }, { 'K', 'K', 'A' }, { 'K', 'K', 'A' }, { 'K', 'K', 'A' }, // NEWTABLE..MUL
    { 'K', 'K', 'A' }, { 'K', 'K', 'A' }, { 'K', 'K', 'A' }, { 'R', 'N', 'A' }, { 'R', 'N', 'A' }, // DIV..NOT
    { 'R', 'N', 'A' }, { 'R', 'R', 'A' }, { 'R', 'N', 'S' }, { 'K', 'K', 'A' }, { 'K', 'K', 'A' }, // LEN..LT
    { 'K', 'K', 'A' }, { 'R', 'U', 'A' }, { 'R', 'U', 'A' }, { 'U', 'U', 'A' }, { 'U', 'U', 'A' }, // LE..TAILCALL
    { 'U', 'N', 'A' }, { 'R', 'N', 'S' }, { 'R', 'N', 'S' }, { 'N', 'U', 'A' }, { 'U', 'U', 'A' }, // RETURN..SETLIST
    { 'N', 'N', 'A' }, { 'U', 'N', 'X' }, { 'U', 'N', 'A' },                                        // CLOSE..VARARG
    { 'R', 'N', 'S' }, { 'N', 'U', 'A' }, { 'R', 'N', 'S' }, { 'U', 'N', 'X' }, { 'U', 'N', 'X' }, // 5.0 loops and lists
    { 'U', 'U', 'A' },
};

// Builds the listing by appending to `out`: function() writes a prototype's header, then its code,
// then recurses into its children, so a parent is listed in full before the first nested function.
class Lister {
public:
    Lister(Gc const* gc)
        : m_gc(gc)
    {
    }

    void function(Proto const& f)
    {
        header(f);
        code(f);
        for (auto const& p : f.protos)
            function(*p);
    }

    std::string out;

private:
    // Asks the collector first, then the pending entries, which match by index even where
    // `constants` has no slot k. Null means that k is no known string. The pointer refers to
    // storage of the collector or of `f`, so use it before either changes.
    std::string const* string_at(Proto const& f, std::uint32_t k) const
    {
        if (k < f.constants.size() && m_gc)
            if (LuaString* s = m_gc->str(f.constants[k]))
                return &s->bytes;
        for (auto const& [idx, bytes] : f.pending_strings)
            if (idx == k)
                return &bytes;
        return nullptr;
    }

    // Gives the constant as a quoted Lua literal. A string of the bytes a, quote and line feed
    // comes out as "a\"\n", on one row.
    std::string constant(Proto const& f, std::uint32_t k) const
    {
        if (std::string const* s = string_at(f, k)) {
            std::string r = "\"";
            // Unsigned, so that bytes from 128 up keep their value in the range test and in the
            // escape: byte 0xE9 prints as \233, not as a negative number.
            for (unsigned char c : *s) {
                switch (c) {
                case '"': r += "\\\""; break;
                case '\\': r += "\\\\"; break;
                case '\a': r += "\\a"; break;
                case '\b': r += "\\b"; break;
                case '\f': r += "\\f"; break;
                case '\n': r += "\\n"; break;
                case '\r': r += "\\r"; break;
                case '\t': r += "\\t"; break;
                case '\v': r += "\\v"; break;
                default:
                    // Other bytes get three digits with leading zeros, so that a digit following
                    // in the string can't be read as part of the escape: a zero byte before "7"
                    // gives \0007.
                    if (c >= 32 && c < 127)
                        r += static_cast<char>(c);
                    else
                        r += fmt::format("\\{:03}", c);
                }
            }
            return r + "\"";
        }
        // Tested only after string_at, because a pending string may be found at an index past the
        // end of `constants`.
        if (k >= f.constants.size())
            return "?";
        Val const& v = f.constants[k];
        switch (v.tag) {
        case Tag::Nil: return "nil";
        case Tag::Boolean: return v.b ? "true" : "false";
        case Tag::Number: return format_number(v.n);
        // A string constant also ends here when string_at found no bytes for it, for example
        // without a collector and without a pending entry.
        default: return "?";
        }
    }

    void header(Proto const& f)
    {
        std::string_view s = f.source;
        std::string name;
        // The first character tells the kind of source: "@a.lua" prints as a.lua and "=stdin" as
        // stdin. Other text, the empty source included, prints as (string) instead of being copied
        // into the header.
        if (!s.empty() && (s[0] == '@' || s[0] == '='))
            name = std::string(s.substr(1));
        else if (!s.empty() && s[0] == '\x1b')
            name = "(bstring)";
        else
            name = "(string)";
        auto plural = [](std::size_t n) { return n == 1 ? "" : "s"; };
        std::size_t n = f.code.size();
        out += fmt::format("\n{} <{}:{},{}> ({} instruction{}, {} bytes at {})\n", f.line_defined == 0 ? "main" : "function",
            name, f.line_defined, f.last_line_defined, n, plural(n), n * 4, fmt::ptr(&f));
        out += fmt::format("{}{} param{}, {} slot{}, {} upvalue{}, ", f.num_params, f.is_vararg ? "+" : "", plural(f.num_params),
            f.max_stack, plural(f.max_stack), f.num_upvalues, plural(f.num_upvalues));
        out += fmt::format("{} local{}, {} constant{}, {} function{}\n", f.locals.size(), plural(f.locals.size()),
            f.constants.size(), plural(f.constants.size()), f.protos.size(), plural(f.protos.size()));
    }

    void code(Proto const& f)
    {
        for (std::size_t pc = 0; pc < f.code.size(); ++pc) {
            std::uint32_t i = f.code[pc];
            unsigned op = i & 0x3F;
            // The low six bits give 0 to 63. Numbers from kNumOpcodes up have no row in kModes or
            // kOpNames, so they are printed raw and skipped before either table is indexed.
            if (op >= kNumOpcodes) {
                out += fmt::format("\t{}\t[-]\t?{}\n", pc + 1, op);
                continue;
            }
            OpMode m = kModes[op];
            unsigned a = get_a(i), b = get_b(i), c = get_c(i), bx = get_bx(i);
            int sbx = get_sbx(i);
            std::uint32_t line = pc < f.lineinfo.size() ? f.lineinfo[pc] : 0;
            out += fmt::format("\t{}\t", pc + 1);
            out += line > 0 ? fmt::format("[{}]\t", line) : std::string("[-]\t");
            out += fmt::format("{:<9}\t", kOpNames[op]);
            // Constants print as -1 - index, which keeps constant 0 (-1) apart from register 0
            // (0). Constant 5 prints as -6.
            auto rk = [](unsigned x) { return is_k(x) ? -1 - static_cast<int>(x & 0xFF) : static_cast<int>(x); };
            switch (m.form) {
            case 'A':
                out += fmt::format("{}", a);
                if (m.b != 'N')
                    out += fmt::format(" {}", rk(b));
                if (m.c != 'N')
                    out += fmt::format(" {}", rk(c));
                break;
            case 'X':
                // Bx has no flag bit for constants, so the table decides here: LoadK with bx 0
                // prints -1, while Closure with bx 0 prints 0.
                if (m.b == 'K')
                    out += fmt::format("{} {}", a, -1 - static_cast<int>(bx));
                else
                    out += fmt::format("{} {}", a, bx);
                break;
            default:
                if (static_cast<Op>(op) == Op::Jmp)
                    out += fmt::format("{}", sbx);
                else
                    out += fmt::format("{} {}", a, sbx);
                break;
            }
            switch (static_cast<Op>(op)) {
            case Op::LoadK: out += "\t; " + constant(f, bx); break;
            case Op::GetUpval:
            case Op::SetUpval:
                out += "\t; ";
                out += b < f.upvalue_names.size() ? f.upvalue_names[b] : std::string("-");
                break;
            case Op::GetGlobal:
            case Op::SetGlobal:
                // The global's name goes out without quotes or escapes, unlike the strings from
                // constant().
                if (std::string const* s = string_at(f, bx))
                    out += "\t; " + *s;
                break;
            case Op::GetTable:
            case Op::Self:
                if (is_k(c))
                    out += "\t; " + constant(f, c & 0xFF);
                break;
            case Op::SetTable: case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
            case Op::Eq: case Op::Lt: case Op::Le:
                // Both operands keep their place: a register shows as "-" beside the other's
                // constant. With two registers there is no remark at all.
                if (is_k(b) || is_k(c)) {
                    out += "\t; ";
                    out += is_k(b) ? constant(f, b & 0xFF) : std::string("-");
                    out += " ";
                    out += is_k(c) ? constant(f, c & 0xFF) : std::string("-");
                }
                break;
            case Op::Jmp:
            case Op::ForLoop:
            // Offsets count from the following instruction and rows are numbered from 1, hence the
            // 2: at pc 4, shown as row 5, an offset of 3 leads to row 9.
            case Op::ForPrep: out += fmt::format("\t; to {}", sbx + static_cast<int>(pc) + 2); break;
            case Op::Closure:
                // The same address stands in the nested prototype's own header, which ties this
                // row to its listing.
                out += fmt::format("\t; {}", bx < f.protos.size() ? fmt::ptr(f.protos[bx].get()) : nullptr);
                break;
            case Op::SetList:
                // With c at 0 the next code word holds the number itself. Stepping pc over it
                // keeps the loop from decoding data as an instruction, so row numbers skip one
                // here.
                if (c == 0 && pc + 1 < f.code.size())
                    out += fmt::format("\t; {}", f.code[++pc]);
                else
                    out += fmt::format("\t; {}", c);
                break;
            default: break;
            }
            out += '\n';
        }
    }

    // Not owned and may be null; it must outlive the lister.
    Gc const* m_gc;
};

} // namespace

std::string list_chunk(Proto const& main, Gc const* gc)
{
    Lister l(gc);
    l.function(main);
    return l.out;
}

} // namespace brinevm

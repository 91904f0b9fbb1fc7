// The test library's "testC": a small command language that drives a state's stack and embedding operations word by word.
#include "brinevm/stdlib/testlib.h"

#include "brinevm/execute.h"
#include "brinevm/load.h"
#include "brinevm/table.h"

#include <cerrno>
#include <cstdio>
#include <limits>

namespace brinevm::stdlib::testlib {

namespace {

// Commands that grow the stack by a count ("settop", "replace", result
// counts of calls) stop here rather than ask for gigabytes of slots.
constexpr std::uint64_t kMaxTestcSlots = std::uint64_t { 1 } << 20;

// Commas and semicolons count as blanks, so "pushnum 1, pop 1; gettop" splits into five words.
// There is no quoting, so a string operand cannot contain any of these characters.
bool is_delimit(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';'; }

// Each word is copied out of the text, so the program string itself is not needed once this
// returns. Leading, trailing and repeated delimiters give no empty words.
std::vector<std::string> tokenize_testc(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delimit(text[i]))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !is_delimit(text[i]))
            ++i;
        // Text that ends in delimiters leaves start at the very end, which would otherwise add an
        // empty word that fails as an unknown command.
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// The words of a program and the one cursor every command reads from.
struct Words {
    // Must not grow or change while a program runs: the runner and the operand readers hold
    // references into it.
    std::vector<std::string> words;
    std::size_t pos = 0;

    bool done() const { return pos >= words.size(); }
    // The next word, or "0" when none is left (operands default to 0).
    std::string const& operand()
    {
        // Static because the function returns a reference, which has to outlive the call. The
        // cursor stays put when the words run out, so further reads give "0" again.
        static std::string const zero = "0";
        return pos < words.size() ? words[pos++] : zero;
    }
};

// A signed 32-bit decimal integer with an optional sign, or nothing.
std::optional<std::int32_t> parse_i32(std::string_view w)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-'))
        negative = w[i++] == '-';
    // Catches the empty word as well as a lone sign.
    if (i == w.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9')
            return std::nullopt;
        v = v * 10 + (w[i] - '0');
        // Tested after every digit, so a long run of digits is refused long before 64 bits could
        // overflow. The bound itself, 2147483648, passes here because "-2147483648" is a valid
        // 32-bit value.
        if (v > std::int64_t { 1 } << 31)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    // The same magnitude without a minus sign is one too large, so "2147483648" is refused here.
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Takes the top value off the whole stack; nil when the stack is empty.
Val pop(LuaState& L)
{
    if (L.top == 0)
        return Val();
    // Only the top moves; the slot keeps its old value, which is why it can still be read on the
    // next line and why code that raises the top has to clear slots.
    --L.top;
    return L.stack_get(L.top);
}

// Reads an integer operand. The word "." takes it off the stack instead, before the command does
// its own work: with three values on the stack, "pushnum 2 pop ." raises the top to 4, the operand
// brings it back to 3, and the pop leaves 1. A word that is no integer, or a popped value that is
// no number, counts as 0.
std::int32_t next_num(Words& w, LuaState& L)
{
    std::string const& word = w.operand();
    if (word == ".") {
        Val v = pop(L);
        return v.is_number() ? to_i32(v.n) : 0;
    }
    return parse_i32(word).value_or(0);
}

// A decoded index operand. The kind says which other field counts: n for Stack, k for Upvalue, and
// neither for the three table kinds.
struct TestcIndex {
    enum class Kind : std::uint8_t { Stack, Globals, Environment, Registry, Upvalue } kind = Kind::Stack;
    std::int32_t n = 0;  // stack index
    // Counted from 1, so upvalue k sits at position k - 1 of the host closure's vector.
    std::uint64_t k = 0; // upvalue number
};

// Decodes an index operand: "G", "E" and "R" name tables, "U" with digits names an upvalue, and
// the rest is a stack index, written out or taken from the stack with ".". A word that fits none
// of these, such as "U" alone or "Ux", ends as stack index 0, which names no slot.
TestcIndex next_index(Words& w, LuaState& L)
{
    std::string const& word = w.operand();
    TestcIndex idx;
    if (word == "G") {
        idx.kind = TestcIndex::Kind::Globals;
    } else if (word == "E") {
        idx.kind = TestcIndex::Kind::Environment;
    } else if (word == "R") {
        idx.kind = TestcIndex::Kind::Registry;
    } else if (word.size() >= 2 && word[0] == 'U') {
        // The length test above ensures that at least one character follows the "U", so rest[0]
        // exists.
        std::string_view rest = std::string_view(word).substr(1);
        if (rest[0] == '+')
            rest.remove_prefix(1);
        std::uint64_t k = 0;
        // "U+" has nothing left after the sign and is not a number.
        bool ok = !rest.empty();
        for (char c : rest) {
            // The overflow test comes before the multiplication, because unsigned arithmetic would
            // wrap silently. k * 10 + digit fits exactly when k is at most (max - digit) / 10.
            if (c < '0' || c > '9' || k > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(c - '0')) / 10) {
                ok = false;
                break;
            }
            k = k * 10 + static_cast<unsigned>(c - '0');
        }
        // Upvalue 0 is the globals' index, as in the C interface.
        if (ok && k == 0)
            idx.kind = TestcIndex::Kind::Globals;
        else if (ok) {
            idx.kind = TestcIndex::Kind::Upvalue;
            idx.k = k;
        }
    } else if (word == ".") {
        Val v = pop(L);
        idx.n = v.is_number() ? to_i32(v.n) : 0;
    } else {
        idx.n = parse_i32(word).value_or(0);
    }
    return idx;
}

// The slot a stack index names when it is valid (inside the stack, below the top).
std::optional<std::uint64_t> valid_slot(LuaState const& L, std::uint64_t base, std::int32_t n)
{
    // Positive indexes count from the base: with base 5, index 2 is slot 6.
    if (n > 0) {
        std::uint64_t s = base + static_cast<std::uint64_t>(n) - 1;
        return s < L.top ? std::optional(s) : std::nullopt;
    }
    if (n < 0) {
        // Widened to 64 bits before the sign is turned, since the negation of the smallest 32-bit
        // integer does not fit in 32 bits. With the top at 9, index -1 gives slot 8.
        auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(n));
        return back <= L.top ? std::optional(L.top - back) : std::nullopt;
    }
    // Index 0 names no slot.
    return std::nullopt;
}

// Only stack indexes can be invalid here. The table kinds and upvalues pass unchecked, even an
// upvalue number past the last one, which get_special then reads as nil.
bool is_valid(LuaState const& L, std::uint64_t base, TestcIndex const& i)
{
    return i.kind != TestcIndex::Kind::Stack || valid_slot(L, base, i.n).has_value();
}

// Null when the program runs without a function, as it does in a remote state, so each caller has
// to test the result before using it.
Closure* live_closure(LuaState& L, std::optional<Val> const& running)
{
    return running ? L.gc.closure(*running) : nullptr;
}

// The environment of the running function, the globals when there is none.
Val running_env(LuaState& L, std::optional<Val> const& running)
{
    Closure* c = live_closure(L, running);
    // A Lua closure has its own environment, while a host closure's is optional. Without one, the
    // lookup drops through to the globals.
    if (c && c->is_lua)
        return Val::object(Tag::Table, c->env);
    if (c && c->host->env)
        return Val::object(Tag::Table, *c->host->env);
    return Val::object(Tag::Table, L.globals);
}

// Reads the value an index names and gives nil where there is none. It does not report failure, so
// a command that must tell a nil value from a missing slot asks is_valid as well.
Val get_special(LuaState& L, std::uint64_t base, TestcIndex const& i, std::optional<Val> const& running)
{
    switch (i.kind) {
    case TestcIndex::Kind::Stack: {
        auto s = valid_slot(L, base, i.n);
        return s ? L.stack_get(*s) : Val();
    }
    case TestcIndex::Kind::Globals: return Val::object(Tag::Table, L.globals);
    case TestcIndex::Kind::Environment: return running_env(L, running);
    case TestcIndex::Kind::Registry: return Val::object(Tag::Table, L.registry);
    case TestcIndex::Kind::Upvalue: {
        Closure* c = live_closure(L, running);
        // Only host closures keep their upvalues as plain values in c->host, so a Lua closure is
        // ruled out before that field is touched. The zero test keeps k - 1 from wrapping.
        if (i.k == 0 || !c || c->is_lua || i.k > c->host->upvals.size())
            return Val();
        return c->host->upvals[static_cast<std::size_t>(i.k - 1)];
    }
    }
    return Val();
}

// Popping can take the top below the base, and the unsigned difference would then wrap to a huge
// count. With the top at 3 and the base at 5 this gives 0.
std::uint64_t frame_count(LuaState const& L, std::uint64_t base) { return L.top > base ? L.top - base : 0; }

// The code points that Unicode gives the White_Space property. The zero width space U+200B is not
// among them.
bool is_space(char32_t c)
{
    return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code points of valid UTF-8 text.
std::vector<char32_t> code_points(std::string_view s)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone decides the length, which is enough only because the input is valid
        // UTF-8. Bytes E2 80 83 give length 3 and start from 2; the two steps below make 0x80 and
        // then 0x2003, which is_space accepts.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // The size test keeps a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Only a is folded, so b has to be given in lower-case letters. Setting bit 0x20 turns 'I' (0x49)
// into 'i' (0x69) and leaves lower-case letters alone.
bool equals_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != b[i])
            return false;
    return true;
}

// A string that reads as a decimal number (or inf, infinity, nan) with white
// space around it; hexadecimal forms do not read.
std::optional<double> reads_as_number(std::string_view bytes)
{
    std::vector<char32_t> cps = code_points(lossy(bytes));
    std::size_t b = 0, e = cps.size();
    while (b < e && is_space(cps[b]))
        ++b;
    while (e > b && is_space(cps[e - 1]))
        --e;
    std::string text;
    for (std::size_t i = b; i < e; ++i) {
        // White space is already trimmed, so what is left must be plain ASCII to be a number. This
        // also means the cast to char below loses nothing.
        if (cps[i] >= 0x80)
            return std::nullopt;
        text.push_back(static_cast<char>(cps[i]));
    }
    std::string_view t = text;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::string_view body = t.substr(i);
    // These words are matched whole and before the scan below, which insists on at least one
    // digit.
    if (equals_nocase(body, "inf") || equals_nocase(body, "infinity") || equals_nocase(body, "nan")) {
        double v = equals_nocase(body, "nan") ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        // One of the words matched, so t is not empty and t[0] exists.
        return t[0] == '-' ? -v : v;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." alone is
    // refused.
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        // An exponent mark needs digits of its own: "1e" and "1e+" do not read.
        std::size_t exp_digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    // Anything left over rules the text out. "0x10" stops here, since the scan reads the 0 and
    // halts at the x, before a strtod that may know hexadecimal gets to see it.
    if (i != t.size())
        return std::nullopt;
    // The form is settled by now, so this only supplies the value. It must still consume the whole
    // text.
    auto r = execute::libc_strtod(t);
    if (!r || r->second != t.size())
        return std::nullopt;
    return r->first;
}

// The one conversion behind both "isnumber" and "tonumber", so the two agree on which strings are
// numbers. Values other than numbers and strings give nothing.
std::optional<double> number_of(LuaState& L, Val const& v)
{
    if (v.is_number())
        return v.n;
    if (v.is_string())
        if (LuaString* s = L.gc.str(v))
            return reads_as_number(s->bytes);
    return std::nullopt;
}

std::unexpected<LuaError> below_frame(std::string_view command)
{
    return std::unexpected(LuaError::rt("testC: '" + std::string(command) + "' reaches below the frame"));
}

std::unexpected<LuaError> too_large(std::string_view command)
{
    return std::unexpected(LuaError::rt("testC: '" + std::string(command) + "' count too large"));
}

// Tests push the number 1 or 0, not a boolean. "equal", "lessthan" and "pushbool" use push_bool
// instead.
void push_flag(LuaState& L, bool f) { push_num(L, f ? 1 : 0); }

// The slot of a call's function, with its argument count checked against the frame.
LuaResult<std::uint64_t> call_slot(LuaState& L, std::uint64_t base, std::string_view command, std::int32_t na, std::int32_t nr)
{
    // The extra 1 is the function itself, which lies under its arguments. The sign is tested
    // first, because a negative count cast to unsigned would turn into a huge one.
    if (na < 0 || static_cast<std::uint64_t>(na) + 1 > frame_count(L, base))
        return below_frame(command);
    // A result count of -1 asks for all results and is the only negative value let through.
    if (nr < -1)
        return std::unexpected(LuaError::rt("testC: '" + std::string(command) + "' with an invalid result count"));
    if (nr > 0 && static_cast<std::uint64_t>(nr) > kMaxTestcSlots)
        return too_large(command);
    // With the top at 8 and two arguments, the function is at slot 5 and the arguments at 6 and 7.
    return L.top - static_cast<std::uint64_t>(na) - 1;
}

// The slot that "loadstring" and "loadfile" read: counted from the base or
// the top, never below slot 0; the base itself for 0.
std::uint64_t load_slot(LuaState const& L, std::uint64_t base, std::int32_t n)
{
    // Not compared with the top here. The caller does that and pushes a message when the slot is
    // past it.
    if (n > 0)
        return base + static_cast<std::uint64_t>(n) - 1;
    if (n < 0) {
        auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(n));
        return back <= L.top ? L.top - back : base;
    }
    return base;
}

// Loads chunk bytes and pushes the function, or pushes the error's text.
void push_loaded(LuaState& L, std::string const& bytes, std::string const& name)
{
    auto p = compile_or_undump_in({ reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size() }, name, false);
    if (!p) {
        // A load failure becomes an ordinary string on the stack, so the program goes on and can
        // examine it. Syntax errors have their own byte rendering; other kinds use the general
        // one.
        push_str(L, p.error().kind == LuaError::Kind::Syntax ? p.error().syntax.to_lua_bytes() : p.error().fmt());
        return;
    }
    // Moving the prototype hands over this reference to it, so make_function can use it without a
    // clone when nobody else holds one.
    L.push(make_function(L, std::move(*p)));
}

// The whole of a file, or the system's error number.
struct FileBytes {
    // May hold the part read so far when read_error is set. The two error numbers are kept apart
    // because "loadfile" words the failures differently, and 0 in both means success.
    std::string bytes;
    int open_error = 0;
    int read_error = 0;
};

FileBytes read_whole_file(std::string const& name)
{
    FileBytes out;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        // Falls back to EIO when errno was not set, because a 0 here would read as success.
        out.open_error = errno != 0 ? errno : EIO;
        return out;
    }
    char buf[8192];
    while (true) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.bytes.append(buf, n);
        // A short read means either the end of the file or a failure, and only ferror tells them
        // apart.
        if (n < sizeof buf) {
            if (std::ferror(f))
                out.read_error = errno != 0 ? errno : EIO;
            break;
        }
        // Stops a source with no end, such as a device, from filling memory.
        if (out.bytes.size() > kMaxBuiltString) {
            out.read_error = EFBIG;
            break;
        }
    }
    std::fclose(f);
    return out;
}

// One command; gives the result count when it was "return".
LuaResult<std::optional<std::uint32_t>> run_command(
    LuaState& L, Words& w, std::string const& cmd, std::uint64_t base, std::optional<Val> const& running)
{
    using Kind = TestcIndex::Kind;
    // The operations called below have result types of their own. This carries their error over
    // into the result type of this function.
    auto fail = [](LuaError e) -> LuaResult<std::optional<std::uint32_t>> { return std::unexpected(std::move(e)); };
    // Left empty by every command but "return". An empty optional means go on with the next word,
    // which keeps it distinct from a "return" with 0 results.
    std::optional<std::uint32_t> go_on;

    if (cmd == "gettop") {
        push_num(L, static_cast<double>(frame_count(L, base)));
    } else if (cmd == "settop") {
        std::int32_t n = next_num(w, L);
        if (n >= 0) {
            // Checked before the stack is enlarged, so an oversized count fails the program
            // without allocating for it.
            if (static_cast<std::uint64_t>(n) > kMaxTestcSlots)
                return too_large(cmd);
            std::uint64_t new_top = base + static_cast<std::uint64_t>(n);
            L.ensure_size(new_top);
            // Slots above the old top can still hold values that were popped earlier, so the newly
            // exposed ones have to be set to nil.
            for (std::uint64_t s = L.top; s < new_top; ++s)
                L.stack[s] = Val();
            L.top = new_top;
        } else {
            auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(n));
            // A negative count drops that many values but stops at the base. With base 5 and top
            // 8, -1 gives 7, while -4 would give 4 and is held at 5.
            L.top = back <= L.top && L.top - back >= base ? L.top - back : base;
        }
    } else if (cmd == "pop") {
        std::int32_t n = next_num(w, L);
        // A negative count, or one larger than the frame, empties the frame instead of failing.
        if (n < 0 || static_cast<std::uint64_t>(n) > frame_count(L, base))
            L.top = base;
        else
            L.top -= static_cast<std::uint64_t>(n);
    } else if (cmd == "pushvalue") {
        L.push(get_special(L, base, next_index(w, L), running));
    } else if (cmd == "remove") {
        // An index that names no slot leaves the stack as it is. Otherwise the values above the
        // slot move down by one and the top follows.
        if (auto s = valid_slot(L, base, next_num(w, L))) {
            for (std::uint64_t i = *s; i + 1 < L.top; ++i)
                L.stack[i] = L.stack[i + 1];
            --L.top;
        }
    } else if (cmd == "insert") {
        if (auto s = valid_slot(L, base, next_num(w, L))) {
            // A valid slot implies at least one value on the stack, so top - 1 cannot wrap. The
            // loop then copies from the top downwards, so that no value is overwritten before it
            // has moved: a b c with "insert 1" becomes c a b.
            Val v = L.stack[L.top - 1];
            for (std::uint64_t i = L.top - 1; i > *s; --i)
                L.stack[i] = L.stack[i - 1];
            L.stack[*s] = v;
        }
    } else if (cmd == "replace") {
        TestcIndex i = next_index(w, L);
        switch (i.kind) {
        case Kind::Stack: {
            // The slot is worked out before the value is popped, so a negative index still counts
            // that value. With the top at 8, "replace -2" means slot 6: the value leaves slot 7
            // and lands in slot 6, which is then the top one.
            std::optional<std::uint64_t> slot;
            if (i.n > 0) {
                if (static_cast<std::uint64_t>(i.n) > kMaxTestcSlots)
                    return too_large(cmd);
                slot = base + static_cast<std::uint64_t>(i.n) - 1;
            } else if (i.n < 0) {
                auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(i.n));
                if (back <= L.top)
                    slot = L.top - back;
            }
            Val v = pop(L);
            if (slot)
                L.stack_set(*slot, v);
            break;
        }
        case Kind::Upvalue:
            if (i.k != 0) {
                Val v = pop(L);
                Closure* c = live_closure(L, running);
                if (c && !c->is_lua && i.k <= c->host->upvals.size()) {
                    c->host->upvals[static_cast<std::size_t>(i.k - 1)] = v;
                    // The collector may have marked this closure already. The barrier tells it
                    // about the new value, which could otherwise be freed while the upvalue still
                    // refers to it.
                    L.gc.barrier_forward_val(L.gc.closures.mark(running->r.index), v);
                }
                break;
            }
            [[fallthrough]];
        case Kind::Globals: {
            // The value is popped whatever it is, but only a table becomes the new globals.
            // Functions loaded afterwards take it as their environment.
            Val v = pop(L);
            if (v.is_table())
                L.globals = v.r;
            break;
        }
        case Kind::Environment: {
            Val v = pop(L);
            Closure* c = live_closure(L, running);
            // Needs both a table and a running function. In a remote state there is no such
            // function, so the value is popped and nothing else changes.
            if (v.is_table() && c) {
                if (c->is_lua)
                    c->env = v.r;
                else
                    c->host->env = v.r;
                L.gc.barrier_forward_val(L.gc.closures.mark(running->r.index), v);
            }
            break;
        }
        case Kind::Registry:
            // The registry cannot be replaced. The value is still popped, so the stack comes out
            // the same as for the other targets.
            pop(L);
            break;
        }
    } else if (cmd == "pushnum") {
        // Integers only, since the operand goes through parse_i32: "pushnum 1.5" pushes 0.
        push_num(L, next_num(w, L));
    } else if (cmd == "pushbool") {
        push_bool(L, next_num(w, L) != 0);
    } else if (cmd == "pushnil") {
        push_nil(L);
    } else if (cmd == "pushstring") {
        // Asks done() first because operand() would supply "0" at the end of the program, while a
        // missing string has to be the empty one.
        push_str(L, w.done() ? std::string() : w.operand());
    } else if (cmd == "pushupvalueindex") {
        std::int32_t n = next_num(w, L);
        // Zero and negative numbers become upvalue 0, which get_special reads as nil. This differs
        // from the operand "U0", which next_index turns into the globals.
        TestcIndex i { Kind::Upvalue, 0, n > 0 ? static_cast<std::uint64_t>(n) : 0 };
        L.push(get_special(L, base, i, running));
    } else if (cmd == "isnil") {
        TestcIndex i = next_index(w, L);
        // A slot holding nil gives 1 and an index that names no slot gives 0; for the latter,
        // "isnull" gives 1.
        push_flag(L, is_valid(L, base, i) && get_special(L, base, i, running).is_nil());
    } else if (cmd == "isnull") {
        TestcIndex i = next_index(w, L);
        push_flag(L, !is_valid(L, base, i));
    } else if (cmd == "isnumber") {
        push_flag(L, number_of(L, get_special(L, base, next_index(w, L), running)).has_value());
    } else if (cmd == "isstring") {
        Val v = get_special(L, base, next_index(w, L), running);
        // Numbers count as strings because "tostring" can convert them.
        push_flag(L, v.is_string() || v.is_number());
    } else if (cmd == "istable") {
        push_flag(L, get_special(L, base, next_index(w, L), running).is_table());
    } else if (cmd == "isfunction") {
        push_flag(L, get_special(L, base, next_index(w, L), running).is_function());
    } else if (cmd == "iscfunction") {
        Closure* c = L.gc.closure(get_special(L, base, next_index(w, L), running));
        push_flag(L, c && !c->is_lua);
    } else if (cmd == "isuserdata") {
        Val v = get_special(L, base, next_index(w, L), running);
        push_flag(L, v.tag == Tag::Userdata || v.tag == Tag::LightUserdata);
    } else if (cmd == "isudataval") {
        push_flag(L, get_special(L, base, next_index(w, L), running).tag == Tag::LightUserdata);
    } else if (cmd == "tobool") {
        push_flag(L, get_special(L, base, next_index(w, L), running).truthy());
    } else if (cmd == "type") {
        // Takes a stack index only. "G" or "U1" reads as 0 here and gives "nil".
        std::int32_t n = next_num(w, L);
        char const* name = "nil";
        std::optional<std::uint64_t> slot;
        if (n > 0) {
            slot = base + static_cast<std::uint64_t>(n) - 1;
        } else if (n < 0) {
            auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(n));
            if (back <= L.top)
                slot = L.top - back;
        }
        // A slot at or above the top is "no value". Index 0, or a negative index past the bottom
        // of the stack, leaves slot empty and keeps "nil".
        if (slot)
            name = *slot >= L.top ? "no value" : type_name(L.stack_get(*slot).tag);
        push_str(L, name);
    } else if (cmd == "tonumber") {
        push_num(L, number_of(L, get_special(L, base, next_index(w, L), running)).value_or(0));
    } else if (cmd == "tostring") {
        // Pushes the converted value and leaves the original slot alone. Booleans become text too,
        // while tables, functions and the like give nil.
        Val v = get_special(L, base, next_index(w, L), running);
        if (v.is_string())
            L.push(v);
        else if (v.is_number() || v.tag == Tag::Boolean)
            push_str(L, L.to_display(v));
        else
            push_nil(L);
    } else if (cmd == "objsize") {
        Val v = get_special(L, base, next_index(w, L), running);
        // Bytes for a string, the length of the displayed text for a number, the table length for
        // a table, and the requested size for test userdata. Other values stay at 0, including
        // userdata with a different payload.
        std::uint64_t size = 0;
        if (v.is_string()) {
            LuaString* s = L.gc.str(v);
            size = s ? s->bytes.size() : 0;
        } else if (v.is_number()) {
            size = L.to_display(v).size();
        } else if (Table* t = L.gc.table(v)) {
            size = t->len();
        } else if (Userdata* u = L.gc.udata(v)) {
            if (auto* td = std::any_cast<TestUserdata>(&u->payload))
                size = td->size;
        }
        push_num(L, static_cast<double>(size));
    } else if (cmd == "gettable") {
        // The index is resolved before the key is popped, so it has to count the key: with a table
        // and then a key on the stack, "gettable -2" finds the table. The result takes the key's
        // place.
        Val t = get_special(L, base, next_index(w, L), running);
        Val k = pop(L);
        auto r = L.gettable(t, k);
        if (!r)
            return fail(std::move(r.error()));
        L.push(*r);
    } else if (cmd == "settable") {
        // Resolved while key and value are still on the stack, so a table just below them is -3.
        // The value is on top and comes off first.
        Val t = get_special(L, base, next_index(w, L), running);
        Val v = pop(L);
        Val k = pop(L);
        if (auto r = L.settable(t, k, v); !r)
            return fail(std::move(r.error()));
    } else if (cmd == "next") {
        if (L.top == 0)
            return rt("table expected for next");
        // Expects the previous key on top and the table right under it, and takes no operand. The
        // table stays where it is, ready for the next step of a traversal.
        Val k = pop(L);
        Val tv = L.top > 0 ? L.stack_get(L.top - 1) : Val();
        if (!tv.is_table())
            return rt("table expected for next");
        Table* t = L.gc.table(tv);
        if (!t)
            return rt("invalid table");
        Val v;
        // Both arguments are passed by reference: k goes in as the previous key and comes out as
        // the next one, with v as its value.
        auto more = t->next(k, v);
        if (!more)
            return fail(std::move(more.error()));
        if (*more) {
            L.push(k);
            L.push(v);
        } else {
            // At the end a single nil replaces the key, where an ordinary step leaves two values.
            push_nil(L);
        }
    } else if (cmd == "getn") {
        Table* t = L.gc.table(get_special(L, base, next_index(w, L), running));
        push_num(L, t ? static_cast<double>(t->len()) : 0.0);
    } else if (cmd == "getmetatable") {
        Val v = get_special(L, base, next_index(w, L), running);
        // Only tables and userdata are looked at here; for other values the result is nil.
        std::optional<GcRef> mt;
        if (Table* t = L.gc.table(v))
            mt = t->metatable;
        else if (Userdata* u = L.gc.udata(v))
            mt = u->metatable;
        L.push(mt ? Val::object(Tag::Table, *mt) : Val());
    } else if (cmd == "setmetatable") {
        Val x = get_special(L, base, next_index(w, L), running);
        Val m = pop(L);
        // Any value but a table removes the metatable. It is popped even when the target can take
        // no metatable.
        std::optional<GcRef> mt = m.is_table() ? std::optional(m.r) : std::nullopt;
        if (Table* t = L.gc.table(x)) {
            t->metatable = mt;
            t->absent_flags = 0;
            L.gc.barrier_back(x.r);
        } else if (Userdata* u = L.gc.udata(x)) {
            u->metatable = mt;
            if (mt)
                L.gc.barrier_forward_val(L.gc.userdata.mark(x.r.index), m);
        }
    } else if (cmd == "equal") {
        // The operands are read in statements of their own because C++ does not fix the order in
        // which arguments are evaluated, and each read moves the cursor.
        TestcIndex i1 = next_index(w, L);
        TestcIndex i2 = next_index(w, L);
        bool result = false;
        // An index that names no slot makes the result false without a comparison, so two missing
        // slots do not count as equal nils.
        if (is_valid(L, base, i1) && is_valid(L, base, i2)) {
            auto r = L.api_equal(get_special(L, base, i1, running), get_special(L, base, i2, running));
            if (!r)
                return fail(std::move(r.error()));
            result = *r;
        }
        push_bool(L, result);
    } else if (cmd == "lessthan") {
        TestcIndex i1 = next_index(w, L);
        TestcIndex i2 = next_index(w, L);
        // There is no validity test here: a missing slot goes into the comparison as nil.
        auto r = L.api_lessthan(get_special(L, base, i1, running), get_special(L, base, i2, running));
        if (!r)
            return fail(std::move(r.error()));
        push_bool(L, *r);
    } else if (cmd == "concat") {
        std::int32_t n = next_num(w, L);
        if (n < 0 || static_cast<std::uint64_t>(n) > frame_count(L, base))
            return below_frame(cmd);
        if (auto r = L.api_concat(static_cast<std::uint32_t>(n)); !r)
            return fail(std::move(r.error()));
    } else if (cmd == "call" || cmd == "pcall") {
        std::int32_t na = next_num(w, L);
        std::int32_t nr = next_num(w, L);
        auto f = call_slot(L, base, cmd, na, nr);
        if (!f)
            return fail(std::move(f.error()));
        // Both commands run protected, and a value returned here is the error. The program then
        // goes on with the next command. On success only "pcall" adds something, a 0 on top of the
        // results.
        if (auto err = L.protected_call(*f, nr)) {
            // The error value takes the place of the function; no status.
            L.top = *f;
            L.push(*err);
        } else if (cmd == "pcall") {
            push_num(L, 0);
        }
    } else if (cmd == "rawcall") {
        std::int32_t na = next_num(w, L);
        std::int32_t nr = next_num(w, L);
        auto f = call_slot(L, base, cmd, na, nr);
        if (!f)
            return fail(std::move(f.error()));
        // Unprotected: an error ends this program and passes to whoever ran it.
        if (auto r = L.call_function(*f, nr); !r)
            return fail(std::move(r.error()));
    } else if (cmd == "loadstring" || cmd == "loadfile") {
        bool from_file = cmd == "loadfile";
        std::uint64_t slot = load_slot(L, base, next_num(w, L));
        // An empty slot gives a message on the stack, but a value there that is not a string fails
        // the whole program below.
        if (slot >= L.top) {
            push_str(L, from_file ? "cannot read file" : "no string to load");
        } else if (!from_file) {
            auto bytes = get_string_bytes(L, slot);
            if (!bytes)
                return fail(std::move(bytes.error()));
            // The chunk is loaded from the exact bytes, as it may be binary; only its name is made
            // into valid text. By Lua's convention "=" marks a name to show as it stands, and "@"
            // below marks a file name.
            push_loaded(L, *bytes, "=" + lossy(*bytes));
        } else {
            auto name = get_string(L, slot);
            if (!name)
                return fail(std::move(name.error()));
            FileBytes file = read_whole_file(*name);
            if (file.open_error != 0)
                push_str(L, "cannot open " + *name + ": " + os_error_text(file.open_error));
            else if (file.read_error != 0)
                push_str(L, "cannot read " + *name + ": " + os_error_text(file.read_error));
            else
                push_loaded(L, file.bytes, "@" + *name);
        }
    } else if (cmd == "pushcclosure") {
        std::int32_t n = std::max(next_num(w, L), 0);
        if (static_cast<std::uint64_t>(n) > frame_count(L, base))
            return below_frame(cmd);
        // Copied in stack order before the top is lowered: with a and then b on top and a count of
        // 2, upvalue 1 is a and upvalue 2 is b.
        std::vector<Val> upvalues(L.stack.begin() + static_cast<std::ptrdiff_t>(L.top - static_cast<std::uint64_t>(n)),
            L.stack.begin() + static_cast<std::ptrdiff_t>(L.top));
        L.top -= static_cast<std::uint64_t>(n);
        // The new function is testC itself. A call passes it a program, and "U1" in that program
        // reads the first value captured here.
        Closure c = Closure::make_host(t_testc, "testC_closure", std::move(upvalues));
        c.host->env = running_env(L, running).r;
        L.push(Val::object(Tag::Function, L.gc.alloc_closure(std::move(c))));
    } else if (cmd == "tocfunction") {
        Closure* c = L.gc.closure(get_special(L, base, next_index(w, L), running));
        if (c && !c->is_lua) {
            // A new closure around the same host function and name, made without handing over the
            // upvalues. It is a different object from the one at the index.
            L.push(Val::object(Tag::Function, L.gc.alloc_closure(Closure::make_host(c->fn, c->host->name))));
        } else {
            push_nil(L);
        }
    } else if (cmd == "newuserdata") {
        std::int32_t n = std::max(next_num(w, L), 0);
        auto u = create_test_userdata(L, static_cast<std::uint64_t>(n));
        if (!u)
            return fail(std::move(u.error()));
        // Without a running function the environment is left as create_test_userdata made it.
        if (live_closure(L, running))
            if (Userdata* ud = L.gc.udata(*u))
                ud->env = running_env(L, running).r;
        L.push(*u);
    } else if (cmd == "return") {
        std::int32_t n = next_num(w, L);
        std::uint64_t count = frame_count(L, base);
        // A negative count, or one larger than the frame, returns the whole frame.
        std::uint64_t s = n < 0 || static_cast<std::uint64_t>(n) > count ? base : L.top - static_cast<std::uint64_t>(n);
        std::uint64_t c = L.top > s ? L.top - s : 0;
        // Results move down to the base, where the caller expects them. With base 5, top 9 and
        // "return 2", slots 7 and 8 go to 5 and 6 and the top becomes 7. Copying upwards from the
        // lowest slot is right for the overlap, since s is not below base here when there is
        // something to copy.
        for (std::uint64_t i = 0; i < c; ++i)
            L.stack[base + i] = L.stack[s + i];
        L.top = base + c;
        return std::optional(static_cast<std::uint32_t>(c));
    } else {
        // A surplus operand ends up here too: "pop 1 2" pops one value and then fails on "2".
        return rt("unknown testC instruction: " + cmd);
    }
    return go_on;
}

} // namespace

// Runs the commands in order until "return", an error or the end of the words. After a "return"
// the results lie from base upwards and the words behind it are not run. On an error the stack is
// left as the failing command had it, so cleaning up is the caller's job.
Ret run_testc_program(LuaState& L, std::string_view program, std::uint64_t base, std::optional<Val> running)
{
    Words w { tokenize_testc(program), 0 };
    while (!w.done()) {
        // The cursor moves past the command before it runs, so the command finds its operands at
        // the cursor.
        std::string const& cmd = w.words[w.pos++];
        auto r = run_command(L, w, cmd, base, running);
        if (!r)
            return std::unexpected(std::move(r.error()));
        if (*r)
            return **r;
    }
    // A program that ends without "return" drops its whole frame and gives no results.
    L.top = base;
    return 0;
}

// Takes either a program to run in this state, or a userdata holding a remote state followed by a
// program to run there. In the first form the frame starts at the program string, so index 1 is
// the program and further arguments start at 2.
Ret t_testc(LuaState& L)
{
    std::uint64_t b = L.base;
    if (b >= L.top)
        return rt("testC: missing program string");
    if (L.stack_get(b).tag == Tag::Userdata) {
        if (b + 1 >= L.top)
            return rt("testC: missing program string for remote state");
        auto program = get_string(L, b + 1);
        if (!program)
            return std::unexpected(program.error());
        Userdata* u = L.gc.udata(L.stack_get(b));
        auto* rs = u ? std::any_cast<RemoteState>(&u->payload) : nullptr;
        if (!rs || !rs->state)
            return rt("testC: invalid remote state");
        // Keep the state alive while its program runs, even if the program
        // somehow reaches the userdata that holds it.
        std::shared_ptr<LuaState> remote = rs->state;
        LuaState& R = *remote;
        // Saved before the program starts, as these are what a failed program's abandoned calls
        // would leave changed.
        std::uint64_t saved_ci = R.ci;
        std::uint16_t saved_host = R.host_call_depth, saved_depth = R.call_depth;
        // No running function is passed, so in a remote program "E" means the globals and upvalues
        // read as nil.
        auto r = run_testc_program(R, *program, R.base, std::nullopt);
        if (!r) {
            // Nothing above the remote state catches an unprotected call's
            // error: put its frames back as a protected call would.
            if (R.ci > saved_ci)
                R.close_upvalues(R.frames[saved_ci + 1].func);
            // Restored before the base, which is read from the frame this index names.
            R.ci = saved_ci;
            R.base = R.frames[R.ci].base;
            R.host_call_depth = saved_host;
            R.call_depth = saved_depth;
            if (R.ci < kMaxFrames)
                R.frame_overflow = false;
            R.error_value.reset();
            // Commands that pop can go down to slot 0, so a failed program may leave the top under
            // the base.
            if (R.top < R.base)
                R.top = R.base;
            return std::unexpected(r.error());
        }
        // Results are not carried over from the remote state, so this form returns nothing.
        L.top = b;
        return 0;
    }
    auto program = get_string(L, b);
    if (!program)
        return std::unexpected(program.error());
    // The function in this frame is the testC closure being called. Passing it on is what gives
    // "E" and "U1" their meaning in the program.
    Val f = L.stack_get(L.frames[L.ci].func);
    std::optional<Val> running = f.is_function() ? std::optional(f) : std::nullopt;
    return run_testc_program(L, *program, b, running);
}

} // namespace brinevm::stdlib::testlib

// The string library's simple functions (length, pieces, case, repetition, bytes, dump) and its opening.
#include "brinevm/stdlib/lib.h"
#include "brinevm/stdlib/string_lib.h"

#include "brinevm/dump.h"

#include <algorithm>
#include <cctype>

namespace brinevm::stdlib {

namespace {

// A negative position counts from the end.
std::int64_t adjust(std::int64_t pos, std::size_t len)
{
    // With a length of 5, -1 becomes 5 and -5 becomes 1, while 0 stays 0. The result can still lie
    // outside the string (-10 gives -4, and 9 stays 9), so callers clamp it before indexing.
    return pos < 0 ? pos + static_cast<std::int64_t>(len) + 1 : pos;
}

Ret str_len(LuaState& L)
{
    // The view may point into scratch, so scratch has to stay alive as long as the view is used.
    std::string scratch;
    auto s = check_str_view(L, 1, scratch);
    if (!s)
        return std::unexpected(s.error());
    push_num(L, static_cast<double>(s->size()));
    return 1;
}

Ret str_sub(LuaState& L)
{
    std::string scratch;
    auto s = check_str_view(L, 1, scratch);
    if (!s)
        return std::unexpected(s.error());
    auto i = check_int(L, 2);
    if (!i)
        return std::unexpected(i.error());
    auto j = opt_int(L, 3, -1);
    if (!j)
        return std::unexpected(j.error());
    std::int64_t len = static_cast<std::int64_t>(s->size());
    // Clamping to 1 and to the length turns far positions into the nearest end instead of an
    // error. For "hello" with -3 and -2, start is 3 and end is 4, so substr(2, 2) gives "ll".
    std::int64_t start = std::max<std::int64_t>(adjust(*i, s->size()), 1);
    std::int64_t end = std::min<std::int64_t>(adjust(*j, s->size()), len);
    if (start > end)
        push_str(L, "");
    else
        push_str(L, s->substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start + 1)));
    return 1;
}

// The bytes of string argument 1 mapped one by one through the C locale's
// case table (`upper` or lower), as a new string.
Ret change_case(LuaState& L, bool upper)
{
    std::string scratch;
    auto s = check_str_view(L, 1, scratch);
    if (!s)
        return std::unexpected(s.error());
    // Strings of up to 64 bytes are mapped in this stack buffer and need no heap buffer here. Once
    // out points into large, large must not be resized again.
    char small[64];
    std::string large;
    char* out = small;
    if (s->size() > sizeof small) {
        large.resize(s->size());
        out = large.data();
    }
#ifdef __GLIBC__
    // The table that toupper and tolower read, without a call per byte.
    std::int32_t const* table = upper ? *__ctype_toupper_loc() : *__ctype_tolower_loc();
    // The cast to unsigned char keeps bytes from 128 up from becoming negative indexes where char
    // is signed.
    for (std::size_t k = 0; k < s->size(); ++k)
        out[k] = static_cast<char>(table[static_cast<unsigned char>((*s)[k])]);
#else
    for (std::size_t k = 0; k < s->size(); ++k) {
        int c = static_cast<unsigned char>((*s)[k]);
        out[k] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
#endif
    push_str(L, std::string_view(out, s->size()));
    return 1;
}

Ret str_lower(LuaState& L) { return change_case(L, false); }
Ret str_upper(LuaState& L) { return change_case(L, true); }

// The longest string that string.rep builds.
constexpr std::uint64_t kMaxRep = 4294967293ull;

Ret str_rep(LuaState& L)
{
    auto s = check_str(L, 1);
    if (!s)
        return std::unexpected(s.error());
    auto n = check_int(L, 2);
    if (!n)
        return std::unexpected(n.error());
    // This has to come before the division below, since an empty string would divide by zero and a
    // negative count would turn huge as unsigned.
    if (*n < 1 || s->empty()) {
        push_str(L, "");
        return 1;
    }
    auto count = static_cast<std::uint64_t>(*n);
    // Dividing instead of multiplying keeps the test itself from wrapping. For a 3-byte string the
    // largest accepted count is 1431655764; one more is a length overflow.
    if (count > kMaxRep / s->size())
        return rt("string length overflow");
    // The product is at most kMaxRep here, so it cannot wrap. Lengths between the two limits
    // report memory exhaustion rather than a length overflow.
    if (count * s->size() > kMaxBuiltString)
        return out_of_memory();
    std::string out;
    out.reserve(s->size() * count);
    for (std::uint64_t k = 0; k < count; ++k)
        out += *s;
    push_str(L, out);
    return 1;
}

Ret str_reverse(LuaState& L)
{
    auto s = check_str(L, 1);
    if (!s)
        return std::unexpected(s.error());
    // The order is reversed by bytes, not characters, so a multibyte UTF-8 sequence comes out
    // scrambled.
    std::reverse(s->begin(), s->end());
    push_str(L, *s);
    return 1;
}

Ret str_byte(LuaState& L)
{
    auto s = check_str(L, 1);
    if (!s)
        return std::unexpected(s.error());
    auto i = opt_int(L, 2, 1);
    if (!i)
        return std::unexpected(i.error());
    std::int64_t ai = adjust(*i, s->size());
    // The end defaults to the start after adjustment, so for "abc" and -1 both are 3 and the one
    // result is 99.
    auto j = opt_int(L, 3, ai);
    if (!j)
        return std::unexpected(j.error());
    std::int64_t start = std::max<std::int64_t>(ai, 1);
    std::int64_t end = std::min<std::int64_t>(adjust(*j, s->size()), static_cast<std::int64_t>(s->size()));
    if (end < start)
        return 0;
    // One number is pushed per byte, so the number of results grows with the string and the stack
    // must have room before the loop starts.
    L.ensure_stack(static_cast<std::uint64_t>(end - start + 1));
    for (std::int64_t k = start; k <= end; ++k)
        push_num(L, static_cast<unsigned char>((*s)[static_cast<std::size_t>(k - 1)]));
    return static_cast<std::uint32_t>(end - start + 1);
}

Ret str_char(LuaState& L)
{
    std::uint32_t n = L.nargs();
    std::string out;
    for (std::uint32_t k = 1; k <= n; ++k) {
        auto d = check_num(L, static_cast<int>(k));
        if (!d)
            return std::unexpected(d.error());
        // Arguments are converted in order, and the first one above 255 fails the call under its
        // own argument number, with nothing pushed.
        std::uint32_t c = to_u32(*d);
        if (c > 255)
            return arg_err(L, static_cast<int>(k), "invalid value");
        out += static_cast<char>(c);
    }
    push_str(L, out);
    return 1;
}

Ret str_dump(LuaState& L)
{
    Val f = L.arg(1);
    if (is_absent(L, 1) || !f.is_function())
        return type_err(L, 1, "function");
    // A function without a Lua prototype, such as a host function, has no bytecode to write and
    // gets the runtime error rather than a type error.
    Closure* c = L.gc.closure(f);
    if (!c || !c->is_lua || !c->proto)
        return rt("unable to dump given function");
    auto bytes = dump(*c->proto, &L.gc.strings, false);
    push_str(L, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    return 1;
}

} // namespace

LuaResult<> open_string(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "len", str_len }, { "byte", str_byte }, { "char", str_char }, { "sub", str_sub }, { "rep", str_rep },
        { "reverse", str_reverse }, { "lower", str_lower }, { "upper", str_upper }, { "format", str_format },
        { "find", str_find }, { "match", str_match }, { "gmatch", str_gmatch }, { "gsub", str_gsub }, { "dump", str_dump },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    // Both names hold the same function value, read back from the finished table, so this must
    // follow new_lib.
    if (auto r = raw_set_str(L, *t, "gfind", raw_get_str(L, *t, "gmatch")); !r)
        return r;
    if (auto r = register_global_val(L, "string", *t); !r)
        return r;
    Val meta = L.new_table();
    if (auto r = raw_set_str(L, meta, "__index", *t); !r)
        return r;
    // The string type shares this one metatable. Its __index is the library table, which is what
    // lets a script write s:upper() for string.upper(s).
    L.gc.type_metatables[static_cast<unsigned>(Tag::String)] = meta.r;
    return {};
}

} // namespace brinevm::stdlib

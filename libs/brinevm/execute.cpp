// The value semantics behind the interpreter's instructions: coercion, metamethod calls, indexing, comparison and the error builders.
#include "brinevm/execute.h"

#include "brinevm/debug_info.h"
#include "brinevm/opcodes.h"
#include "brinevm/state.h"

#include "quelvara_base/text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

namespace brinevm::execute {

// ---- Conversions ----

namespace {

// Gives instructions and embedding calls one set of rules for values: text becomes numbers, tables
// are read and written through metatables, and operands are compared. A raw lookup or comparison
// comes first; failing that, a metamethod is found and called from the slots at L.top. Slots are
// named by index, because a call can move the stack. Failures come back as LuaError values, and a
// Site tells the error builders which prototype and instruction to name.
bool is_lua_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

std::optional<std::pair<double, std::size_t>> libc_strtod(std::string_view s)
{
    // The copy gives strtod the zero terminator that a view may lack. No bytes read means no
    // number, while an overflowing text such as "1e999" still returns a value, infinity.
    std::string buf(s);
    char* end = nullptr;
    double d = std::strtod(buf.c_str(), &end);
    if (end == buf.c_str())
        return std::nullopt;
    return std::pair { d, static_cast<std::size_t>(end - buf.c_str()) };
}

namespace {

std::optional<double> hex_number(std::string_view s)
{
    std::string text = quelvara_base::utf8_lossy(s);
    if (text != s)
        return std::nullopt;
    s = quelvara_base::trim_ascii(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return std::nullopt;
    s.remove_prefix(2);
    // One plus sign may follow the prefix, so 0x+1F reads as 31, while a minus there fails as a
    // bad digit.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Checked before the shift, since a larger v would lose its top four bits. Leading zeros
        // keep v at 0, so the limit is sixteen significant digits. For 1F, v goes from 0 to 1,
        // then to 16 + 15 = 31.
        if (v > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        v = (v << 4) | d;
    }
    double r = static_cast<double>(v);
    return neg ? -r : r;
}

} // namespace

std::optional<double> string_to_number(std::string_view s)
{
    // The conversion reads the string as the C library sees it: a zero byte
    // ends it, whatever follows.
    if (auto z = s.find('\0'); z != std::string_view::npos)
        s = s.substr(0, z);
    std::size_t i = 0;
    while (i < s.size() && is_lua_space(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == s.size())
        return std::nullopt;
    std::string_view rest = s.substr(i);
    auto r = libc_strtod(rest);
    if (!r)
        return std::nullopt;
    std::size_t j = r->second;
    // strtod may read just the 0 of a hexadecimal text and stop at the x. The whole of rest, sign
    // included, is then parsed again.
    if (j < rest.size() && (rest[j] == 'x' || rest[j] == 'X'))
        return hex_number(rest);
    // Spaces may trail the number but nothing else may: "12 " gives 12 and "12a" gives no value.
    for (; j < rest.size(); ++j)
        if (!is_lua_space(static_cast<unsigned char>(rest[j])))
            return std::nullopt;
    return r->first;
}

std::optional<double> coerce_to_number(Gc const& gc, Val const& v)
{
    if (v.tag == Tag::Number)
        return v.n;
    if (LuaString* s = gc.str(v))
        return string_to_number(s->bytes);
    return std::nullopt;
}

int l_strcmp(std::string_view a, std::string_view b)
{
    for (;;) {
        std::size_t la = a.find('\0');
        std::size_t lb = b.find('\0');
        std::string pa(a.substr(0, la));
        std::string pb(b.substr(0, lb));
        int t = std::strcoll(pa.c_str(), pb.c_str());
        if (t != 0)
            return t < 0 ? -1 : 1;
        // The pieces tie, so a string that ends here first is the smaller: for "x" and "x\0", len
        // is 1, which equals only a.size(), giving -1. If both go on, the piece and its zero byte
        // are dropped, so "a\0b" and "a\0c" next compare "b" with "c".
        std::size_t len = pa.size();
        if (len == b.size())
            return len == a.size() ? 0 : 1;
        if (len == a.size())
            return -1;
        ++len;
        a.remove_prefix(len);
        b.remove_prefix(len);
    }
}

// ---- Error builders ----

LuaError runtime_error(Proto const& p, std::uint64_t pc, std::string_view message)
{
    std::uint64_t n = p.lineinfo.size();
    std::uint32_t line = 0;
    if (pc >= 1 && pc <= n)
        line = p.lineinfo[pc - 1];
    else if (n > 0)
        line = p.lineinfo[0];
    return LuaError::rt(fmt::format("{}:{}: {}", chunkid(p.source), line, message));
}

LuaError type_error(LuaState& L, Proto const& p, std::uint64_t pc, std::uint64_t base, unsigned reg, std::string_view verb)
{
    // The offending value must still be in slot base + reg, since its type is read there.
    // getobjname takes a zero-based instruction, hence pc - 1, held at 0 so that the unsigned
    // value cannot wrap.
    char const* t = type_name(L.stack_get(base + reg).tag);
    auto name = getobjname(L.gc, p, pc == 0 ? 0 : pc - 1, reg);
    if (name)
        return runtime_error(p, pc, fmt::format("attempt to {} {} '{}' (a {} value)", verb, name->kind, name->name, t));
    return runtime_error(p, pc, fmt::format("attempt to {} a {} value", verb, t));
}

LuaError compare_error(Proto const& p, std::uint64_t pc, Tag a, Tag b)
{
    std::string_view n1 = type_name(a), n2 = type_name(b);
    if (n1 == n2)
        return runtime_error(p, pc, fmt::format("attempt to compare two {} values", n1));
    return runtime_error(p, pc, fmt::format("attempt to compare {} with {}", n1, n2));
}

namespace {

LuaError plain_or_positioned(Site const& site, std::string message)
{
    if (site.proto)
        return runtime_error(*site.proto, site.pc, message);
    return LuaError::rt(std::move(message));
}

} // namespace

// ---- Metamethod calls ----

LuaResult<> call_tm_res(LuaState& L, Val tm, Val a, Val b, std::uint64_t dest)
{
    // func is the first free slot and receives the handler, with a and b just above it. The single
    // result asked of precall is read back from that same slot.
    std::uint64_t func = L.top;
    L.ensure_stack(3 + kMinHostStack);
    L.push(tm);
    L.push(a);
    L.push(b);
    ++L.call_depth;
    ++L.host_call_depth;
    LuaResult<> r = L.check_stack_overflow();
    if (r) {
        // A false from precall leaves the callee for execute to run; after a true, the result is
        // already in place.
        auto pre = L.precall(func, 1);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = L.execute();
    }
    // Both counters drop before an error is returned, so a failed call leaves them balanced.
    --L.call_depth;
    --L.host_call_depth;
    if (!r)
        return r;
    Val v = L.stack_get(func);
    L.top = func;
    L.stack_set(dest, v);
    return {};
}

LuaResult<> call_tm_void(LuaState& L, Val tm, Val t, Val k, Val v)
{
    std::uint64_t func = L.top;
    L.ensure_stack(4 + kMinHostStack);
    L.push(tm);
    L.push(t);
    L.push(k);
    L.push(v);
    ++L.call_depth;
    ++L.host_call_depth;
    LuaResult<> r = L.check_stack_overflow();
    if (r) {
        auto pre = L.precall(func, 0);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = L.execute();
    }
    --L.call_depth;
    --L.host_call_depth;
    if (!r)
        return r;
    L.top = func;
    return {};
}

namespace {

// Calls an ordering metamethod with only the call depth raised.
LuaResult<std::optional<bool>> call_order_tm(LuaState& L, Val a, Val b, Tm event)
{
    // Both operands must offer the handler, and the two must be raw-equal. If not, the empty
    // optional says that no call was made, which less_than turns into an error and less_equal
    // first answers with a second try.
    auto tm1 = gettmbyobj(L.gc, a, event);
    if (!tm1)
        return std::optional<bool>();
    auto tm2 = gettmbyobj(L.gc, b, event);
    if (!tm2 || !val_raw_equal(L.gc, *tm1, *tm2))
        return std::optional<bool>();
    std::uint64_t func = L.top;
    L.ensure_stack(3 + kMinHostStack);
    L.push(*tm1);
    L.push(a);
    L.push(b);
    ++L.call_depth;
    LuaResult<> r = L.check_stack_overflow();
    if (r) {
        auto pre = L.precall(func, 1);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = L.execute();
    }
    --L.call_depth;
    if (!r)
        return std::unexpected(std::move(r.error()));
    bool res = L.stack_get(func).truthy();
    L.top = func;
    return std::optional<bool>(res);
}

} // namespace

// ---- Indexing ----

LuaResult<> vm_gettable(LuaState& L, Val t, Val k, std::uint64_t dest, Site const& site, std::optional<unsigned> reg)
{
    // A handler that is not a function becomes the next t, with the same key. If t lacks "x" and
    // its __index is a table holding x = 5, the first pass picks that table and the second stores
    // 5 in dest. The bound of 100 passes ends circular chains.
    for (int loop = 0; loop < 100; ++loop) {
        std::optional<Val> tm;
        if (t.tag == Tag::Table) {
            Table* h = L.gc.tables.get(t.r);
            if (!h)
                return rt_error("invalid table reference");
            Val v = h->get(k);
            if (!v.is_nil() || !h->metatable) {
                L.stack_set(dest, v);
                return {};
            }
            tm = fasttm(L.gc, *h->metatable, Tm::Index);
            if (!tm) {
                L.stack_set(dest, Val());
                return {};
            }
        } else {
            tm = gettmbyobj(L.gc, t, Tm::Index);
            if (!tm) {
                // Only on the first pass is t still the register's value. Later it is a handler,
                // so the error gives its type alone.
                if (reg && loop == 0 && site.proto)
                    return std::unexpected(type_error(L, *site.proto, site.pc, site.base, *reg, "index"));
                return std::unexpected(plain_or_positioned(site, fmt::format("attempt to index a {} value", type_name(t.tag))));
            }
        }
        if (tm->tag == Tag::Function)
            return call_tm_res(L, *tm, t, k, dest);
        t = *tm;
    }
    // Lua 5.1 positions this message like every error raised by an
    // instruction; the embedding operations leave it bare.
    return std::unexpected(plain_or_positioned(site, "loop in gettable"));
}

LuaResult<> vm_settable(LuaState& L, Val t, Val k, Val v, Site const& site, std::optional<unsigned> reg)
{
    for (int loop = 0; loop < 100; ++loop) {
        std::optional<Val> tm;
        if (t.tag == Tag::Table) {
            Table* h = L.gc.tables.get(t.r);
            if (!h)
                return rt_error("invalid table reference");
            Val old = h->get(k);
            // A key that already holds a value is overwritten without asking for __newindex, and
            // no growth is charged. table_store runs the collector's barrier.
            if (!old.is_nil()) {
                if (auto r = L.gc.table_store(t.r, *h, k, v); !r)
                    return std::unexpected(plain_or_positioned(site, r.error().runtime.message));
                return {};
            }
            if (h->metatable)
                tm = fasttm(L.gc, *h->metatable, Tm::NewIndex);
            if (!tm) {
                // raw_set_limited does not charge the table's growth itself, so the size is taken
                // before and after, and the difference charged.
                std::uint64_t before = h->charged_size();
                if (auto r = L.raw_set_limited(t.r, k, v); !r) {
                    if (r.error().kind == LuaError::Kind::OutOfMemory)
                        return r;
                    return std::unexpected(plain_or_positioned(site, r.error().runtime.message));
                }
                // The table is looked up again because raw_set_limited may run a full collection,
                // finalizers included.
                h = L.gc.tables.get(t.r);
                std::uint64_t after = h ? h->charged_size() : before;
                if (after > before)
                    L.gc.charge(after - before);
                auto over = L.over_alloc_limit();
                if (!over)
                    return std::unexpected(std::move(over.error()));
                if (*over)
                    return std::unexpected(LuaError::oom());
                return {};
            }
        } else {
            tm = gettmbyobj(L.gc, t, Tm::NewIndex);
            if (!tm) {
                if (reg && loop == 0 && site.proto)
                    return std::unexpected(type_error(L, *site.proto, site.pc, site.base, *reg, "index"));
                return std::unexpected(plain_or_positioned(site, fmt::format("attempt to index a {} value", type_name(t.tag))));
            }
        }
        if (tm->tag == Tag::Function)
            return call_tm_void(L, *tm, t, k, v);
        t = *tm;
    }
    return std::unexpected(plain_or_positioned(site, "loop in settable"));
}

// ---- Comparison ----

LuaResult<bool> equal_values(LuaState& L, Val a, Val b)
{
    if (a.tag != b.tag)
        return false;
    if (a.eq(b))
        return true;
    if (a.tag != Tag::Table && a.tag != Tag::Userdata)
        return false;
    auto tm = get_comp_tm(L.gc, own_metatable(L.gc, a), own_metatable(L.gc, b), Tm::Eq);
    if (!tm)
        return false;
    // The result lands in the slot at the current top, which call_tm_res leaves just above the
    // stack in use. It is read at once, before a later push can overwrite it.
    std::uint64_t dest = L.top;
    if (auto r = call_tm_res(L, *tm, a, b, dest); !r)
        return std::unexpected(std::move(r.error()));
    return L.stack_get(dest).truthy();
}

LuaResult<bool> less_than(LuaState& L, Val a, Val b, Site const& site)
{
    // The site must carry a prototype here, because the error builder reads it.
    if (a.tag != b.tag)
        return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
    if (a.tag == Tag::Number)
        return a.n < b.n;
    if (a.tag == Tag::String) {
        LuaString* x = L.gc.str(a);
        LuaString* y = L.gc.str(b);
        if (!x || !y)
            return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
        return l_strcmp(x->bytes, y->bytes) < 0;
    }
    auto r = call_order_tm(L, a, b, Tm::Lt);
    if (!r)
        return std::unexpected(std::move(r.error()));
    if (!*r)
        return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
    return **r;
}

LuaResult<bool> less_equal(LuaState& L, Val a, Val b, Site const& site)
{
    if (a.tag != b.tag)
        return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
    if (a.tag == Tag::Number)
        return a.n <= b.n;
    if (a.tag == Tag::String) {
        LuaString* x = L.gc.str(a);
        LuaString* y = L.gc.str(b);
        if (!x || !y)
            return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
        return l_strcmp(x->bytes, y->bytes) <= 0;
    }
    auto r = call_order_tm(L, a, b, Tm::Le);
    if (!r)
        return std::unexpected(std::move(r.error()));
    if (*r)
        return **r;
    // Without a shared __le, a <= b is worked out as not (b < a) through __lt, so the operands are
    // swapped and the answer negated: if b < a gives false, the result is true.
    auto r2 = call_order_tm(L, b, a, Tm::Lt);
    if (!r2)
        return std::unexpected(std::move(r2.error()));
    if (!*r2)
        return std::unexpected(compare_error(*site.proto, site.pc, a.tag, b.tag));
    return !**r2;
}

} // namespace brinevm::execute

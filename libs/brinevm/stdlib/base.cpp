// The base library: values, tables, metatables, collector control, chunk loading, errors and environments.
#include "brinevm/stdlib/lib.h"

#include "brinevm/compiler/codegen.h"
#include "brinevm/execute.h"
#include "brinevm/load.h"
#include "brinevm/metatable.h"
#include "brinevm/undump.h"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <iterator>
#include <mutex>

namespace brinevm::stdlib {

namespace {

// ---- Values ----

Ret b_assert(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("assert", 1, "value expected");
    // Every argument is already at the top of the stack, so returning the argument count hands
    // them all back: assert(v, "msg") yields both v and "msg".
    if (L.arg(1).truthy())
        return L.nargs();
    Val m = L.arg(2);
    if (m.is_string())
        return rt(lossy(L.string_bytes(m)));
    // A nil message counts as no message and falls through to the default text, while a number or
    // table is rendered by to_display.
    if (!is_absent(L, 2) && !m.is_nil())
        return rt(L.to_display(m));
    return rt("assertion failed!");
}

Ret b_type(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("type", 1, "value expected");
    push_str(L, type_name(L.arg(1).tag));
    return 1;
}

Ret b_tostring(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("tostring", 1, "value expected");
    auto v = tostring_value(L, L.arg(1));
    if (!v)
        return std::unexpected(v.error());
    L.push(*v);
    return 1;
}

// Reads an unsigned whole number in the given base, ignoring blanks at both ends and one leading
// "+". The caller must have limited base to 2..36, since the digit values stop at 35 for "z".
std::optional<double> parse_in_base(std::string_view text, int base)
{
    std::string s = lossy(text);
    std::size_t b = 0, e = s.size();
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    if (b < e && s[b] == '+')
        ++b;
    // Empty text, blanks alone and a lone "+" have no digit to read, so they give no number rather
    // than 0.
    if (b == e)
        return std::nullopt;
    std::uint64_t acc = 0;
    for (std::size_t i = b; i < e; ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // A character can be a digit in general and still be too large for this base: "8" in base
        // 8 makes the whole text invalid.
        if (d >= base)
            return std::nullopt;
        // Checked before multiplying, because unsigned arithmetic would wrap silently. acc * base
        // + d fits exactly when acc is at most (UINT64_MAX - d) / base. For "ff" in base 16, acc
        // goes from 0 to 15 and then to 15 * 16 + 15 = 255.
        if (acc > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        acc = acc * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // A double holds whole numbers exactly up to 2^53; a larger accumulator is rounded here.
    return static_cast<double>(acc);
}

Ret b_tonumber(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("tonumber", 1, "value expected");
    Val bv = L.arg(2);
    // An explicit base of 10 takes the same route as no base or a nil one, so there the first
    // argument need not be a string. Text that cannot be converted gives nil, not an error.
    bool ten = is_none_or_nil(L, 2) || (bv.is_number() && to_i64(bv.n) == 10);
    if (ten) {
        auto n = execute::coerce_to_number(L.gc, L.arg(1));
        L.push(n ? Val::number(*n) : Val());
        return 1;
    }
    if (!bv.is_number())
        return bad_arg("tonumber", 2, "number expected, got non-number");
    std::int64_t base = to_i64(bv.n);
    if (base < 2 || base > 36)
        return bad_arg("tonumber", 2, "base out of range");
    if (!L.arg(1).is_string())
        return bad_arg("tonumber", 1, "string expected");
    auto n = parse_in_base(L.string_bytes(L.arg(1)), static_cast<int>(base));
    L.push(n ? Val::number(*n) : Val());
    return 1;
}

// One lock for the whole process, shared by every LuaState, so lines printed from different
// threads do not mix.
std::mutex g_print_lock;

Ret b_print(LuaState& L)
{
    std::lock_guard lock(g_print_lock);
    std::uint32_t n = L.nargs();
    std::string line;
    for (std::uint32_t i = 1; i <= n; ++i) {
        if (i > 1)
            line += '\t';
        line += L.to_display(L.arg(static_cast<int>(i)));
    }
    line += '\n';
    // The line goes out in one write with its length given, so zero bytes inside a string do not
    // cut it short.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
}

Ret b_rawequal(LuaState& L)
{
    if (L.nargs() < 2)
        return bad_arg("rawequal", 2, "value expected");
    push_bool(L, val_raw_equal(L.gc, L.arg(1), L.arg(2)));
    return 1;
}

Ret b_rawget(LuaState& L)
{
    if (L.nargs() < 2)
        return bad_arg("rawget", 2, "value expected");
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return bad_arg("rawget", 1, "table expected");
    L.push(t->get(L.arg(2)));
    return 1;
}

Ret b_rawset(LuaState& L)
{
    if (L.nargs() < 3)
        return bad_arg("rawset", 3, "value expected");
    Val tv = L.arg(1);
    if (!tv.is_table())
        return bad_arg("rawset", 1, "table expected");
    if (!L.gc.table(tv))
        return bad_arg("rawset", 1, "invalid table");
    // The store can fail, and its error is passed on as it is; the table is pushed as the result
    // only after the store succeeded.
    if (auto r = L.raw_set_charged(tv.r, L.arg(2), L.arg(3)); !r)
        return std::unexpected(r.error());
    L.push(tv);
    return 1;
}

Ret b_next(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("next", 1, "value expected");
    if (!L.arg(1).is_table())
        return bad_arg("next", 1, "table expected");
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return bad_arg("next", 1, "invalid table");
    Val k = L.arg(2), v;
    // k is both input and output: it enters as the key to continue after, nil meaning the start,
    // and leaves as the following key with its value in v. An error is distinct from the plain
    // false that marks the end.
    auto more = t->next(k, v);
    if (!more)
        return std::unexpected(more.error());
    if (!*more) {
        // A single nil key is what ends a generic for loop.
        push_nil(L);
        return 1;
    }
    L.push(k);
    L.push(v);
    return 2;
}

Ret b_pairs(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("pairs", 1, "value expected");
    if (!L.arg(1).is_table())
        return bad_arg("pairs", 1, "table expected");
    Val t = L.arg(1);
    // The iterator is whatever the thread's globals hold under "next" at this moment, so a script
    // that replaces that global changes what pairs returns. The three results are the iterator,
    // the table and the nil starting key.
    L.push(raw_get_str(L, Val::object(Tag::Table, L.globals), "next"));
    L.push(t);
    push_nil(L);
    return 3;
}

// One step of an ipairs loop: takes the table and the last index, and returns the following index
// with its value. Returning no values at the first nil ends the loop, so { 10, 20, nil, 40 } gives
// indexes 1 and 2.
Ret b_ipairs_aux(LuaState& L)
{
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return bad_arg("ipairs", 1, "table expected");
    if (!L.arg(2).is_number())
        return bad_arg("ipairs", 2, "number expected");
    double i = L.arg(2).n + 1;
    Val v = t->get(Val::number(i));
    if (v.is_nil())
        return 0;
    push_num(L, i);
    L.push(v);
    return 2;
}

Ret b_ipairs(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("ipairs", 1, "value expected");
    if (!L.arg(1).is_table())
        return bad_arg("ipairs", 1, "table expected");
    Val t = L.arg(1);
    L.push(L.new_host_function(b_ipairs_aux, "ipairs_aux"));
    L.push(t);
    // Counting starts from 0 because ipairs_aux adds one before it reads, which makes index 1 the
    // first one fetched.
    push_num(L, 0);
    return 3;
}

// The most values unpack hands back at once.
constexpr std::int64_t kMaxUnpack = 8000000;

Ret b_unpack(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("unpack", 1, "value expected");
    if (!L.arg(1).is_table())
        return bad_arg("unpack", 1, "table expected");
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return bad_arg("unpack", 1, "invalid table");
    std::int64_t i = 1, j;
    if (!is_none_or_nil(L, 2)) {
        if (!L.arg(2).is_number())
            return bad_arg("unpack", 2, "number expected");
        i = to_i64(L.arg(2).n);
    }
    if (!is_none_or_nil(L, 3)) {
        if (!L.arg(3).is_number())
            return bad_arg("unpack", 3, "number expected");
        j = to_i64(L.arg(3).n);
    } else {
        j = static_cast<std::int64_t>(t->len());
    }
    if (i > j)
        return 0;
    // The subtraction is unsigned because j - i can overflow a signed 64-bit value when the bounds
    // are far apart. The difference is one less than the count, hence >=: from 1 to 8000000 it is
    // 7999999 and passes, while 8000001 as the end is refused.
    if (static_cast<std::uint64_t>(j) - static_cast<std::uint64_t>(i) >= static_cast<std::uint64_t>(kMaxUnpack))
        return rt("too many results to unpack");
    std::int64_t n = j - i + 1;
    // Room for all the results is made once, before the first push. This must stay behind the
    // limit check, or a huge range would ask for a huge stack.
    L.ensure_stack(static_cast<std::uint64_t>(n));
    for (std::int64_t k = i; k <= j; ++k) {
        // The table is looked up anew for each element instead of keeping a pointer across pushes.
        // If the lookup fails, nil is pushed, so the number of values still matches the returned
        // count.
        t = L.gc.table(L.arg(1));
        L.push(t ? t->get(Val::number(static_cast<double>(k))) : Val());
    }
    return static_cast<std::uint32_t>(n);
}

Ret b_select(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("select", 1, "value expected");
    // The count includes the selector itself, which is why "#" reports c - 1.
    std::int64_t c = L.nargs();
    Val n = L.arg(1);
    if (n.is_string() && L.string_bytes(n) == "#") {
        push_num(L, static_cast<double>(c - 1));
        return 1;
    }
    if (!n.is_number())
        return bad_arg("select", 1, "number or string expected");
    std::int64_t m = to_i64(n.n);
    // After this, m is how many leading arguments to skip, the selector included. With select(n,
    // a, b, c), c is 4: n = 2 returns 4 - 2 = 2 values, b and c; n = -1 becomes 3 and returns the
    // last one; n = 9 is cut to 4 and returns none.
    if (m < 0)
        m = c + m;
    else if (m > c)
        m = c;
    // Catches a selector of 0 as well as a negative one that reaches too far back: -4 with three
    // values becomes 0.
    if (m < 1)
        return bad_arg("select", 1, "index out of range");
    return static_cast<std::uint32_t>(c - m);
}

Ret b_getmetatable(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("getmetatable", 1, "value expected");
    Val v = L.arg(1);
    auto mt = metatable_of(L, v);
    if (!mt || !L.gc.tables.get(*mt)) {
        push_nil(L);
        return 1;
    }
    // A "__metatable" field stands in for the real metatable, so scripts see the field's value and
    // cannot reach the table behind it.
    if (auto p = get_metafield(L, v, "__metatable"))
        L.push(*p);
    else
        L.push(Val::object(Tag::Table, *mt));
    return 1;
}

Ret b_setmetatable(LuaState& L)
{
    if (L.nargs() < 2)
        return bad_arg("setmetatable", 2, "value expected");
    Val t = L.arg(1);
    Table* tab = L.gc.table(t);
    if (!tab)
        return bad_arg("setmetatable", 1, "table expected");
    Val mt = L.arg(2);
    if (!mt.is_nil() && !mt.is_table())
        return bad_arg("setmetatable", 2, "nil or table expected");
    // A table without a metatable (a new object, most often) has no
    // "__metatable" field to look for.
    if (tab->metatable && get_metafield(L, t, "__metatable"))
        return rt("cannot change a protected metatable");
    // Fetched again because the metafield lookup ran since the pointer was first taken.
    tab = L.gc.table(t);
    tab->metatable = mt.is_nil() ? std::nullopt : std::optional<GcRef>(mt.r);
    // Cleared together with the change of metatable, so that nothing recorded under the old one
    // carries over to the new one.
    tab->absent_flags = 0;
    // The table may already have been visited in the current collection cycle; the barrier makes
    // the collector look at it again, otherwise the new metatable could be missed and freed while
    // in use.
    L.gc.barrier_back(t.r);
    // The result is the first argument, where it already is.
    L.top = L.base + 1;
    return 1;
}

// ---- Collector ----

Ret b_collectgarbage(LuaState& L)
{
    std::string opt = "collect";
    Val o = L.arg(1);
    if (!is_none_or_nil(L, 1)) {
        if (!o.is_string())
            return bad_arg("collectgarbage", 1, "string expected");
        opt = lossy(L.string_bytes(o));
    }
    Gc& gc = L.gc;
    // The value for setpause and setstepmul: a missing or non-numeric second argument gives 200.
    auto u32_arg = [&]() -> std::uint32_t {
        Val a = L.arg(2);
        return !is_absent(L, 2) && a.is_number() ? to_u32(a.n) : 200u;
    };
    if (opt == "stop") {
        gc.threshold = kNoLimit;
        push_num(L, 0);
        return 1;
    }
    if (opt == "restart") {
        // Setting the threshold to the current allocation count makes collection due again at
        // once, in contrast to "stop", which puts it out of reach.
        gc.threshold = gc.alloc_count;
        push_num(L, 0);
        return 1;
    }
    if (opt == "collect") {
        if (auto r = L.full_gc(); !r)
            return std::unexpected(r.error());
        push_num(L, 0);
        return 1;
    }
    if (opt == "count") {
        // The figure the memory limit counts.
        push_num(L, static_cast<double>(gc.counted_bytes()) / 1024.0);
        push_num(L, static_cast<double>(gc.counted_bytes() % 1024));
        return 2;
    }
    if (opt == "step") {
        Val a = L.arg(2);
        // The step size is given in kilobytes, so 10 means 10240 bytes; without a number it is 0.
        std::uint64_t amount = !is_absent(L, 2) && a.is_number() ? to_u64(a.n) * 1024u : 0;
        // Lowers the threshold by the step size, stopping at 0 so that the unsigned subtraction
        // cannot wrap. With 50000 allocated and a step of 10240 it becomes 39760.
        gc.threshold = amount > gc.alloc_count ? 0 : gc.alloc_count - amount;
        // The threshold never starts above the allocation count, so at least one step runs, even
        // for size 0. The loop body changes neither value, so apart from the break it depends on
        // gc_step to move them and end the loop.
        while (gc.threshold <= gc.alloc_count) {
            gc.debt += gc.alloc_count - gc.threshold;
            // A multiplier of 0 means a practically unlimited step; otherwise 200, for example,
            // gives a limit of 2000.
            std::uint64_t limit = gc.stepmul == 0 ? 0x3FFFFFFFFFFFFFFFull : std::uint64_t { gc.stepmul } * 10;
            auto r = L.gc_step(limit);
            if (!r)
                return std::unexpected(r.error());
            if (*r)
                break;
        }
        // True tells the script that the collector is at rest between cycles, not partway through
        // one.
        push_bool(L, gc.phase == GcPhase::Pause);
        return 1;
    }
    if (opt == "setpause") {
        std::uint32_t old = gc.pause;
        gc.pause = u32_arg();
        push_num(L, old);
        return 1;
    }
    if (opt == "setstepmul") {
        std::uint32_t old = gc.stepmul;
        gc.stepmul = u32_arg();
        push_num(L, old);
        return 1;
    }
    return bad_arg("collectgarbage", 1, "invalid option '" + opt + "'");
}

Ret b_gcinfo(LuaState& L)
{
    Gc& gc = L.gc;
    // An estimate from the number of live objects at a fixed weight per kind, unlike the "count"
    // option, which reports the collector's own byte count. 100 strings and 10 tables make 4800 +
    // 640 = 5440 bytes, reported as 5 since the division drops the rest.
    std::uint64_t bytes = 48ull * (gc.strings.live_count() + gc.closures.live_count() + gc.userdata.live_count())
        + 64ull * gc.tables.live_count() + 24ull * gc.upvalues.live_count() + 256ull * gc.threads.live_count();
    push_num(L, static_cast<double>(bytes / 1024));
    return 1;
}

Ret b_newproxy(LuaState& L)
{
    Userdata u;
    Val a = L.arg(1);
    // newproxy(true) gets a new metatable of its own, while passing an existing userdata makes
    // both share one metatable, so a later change to it shows through both.
    if (!is_absent(L, 1) && a.tag == Tag::Boolean && a.b)
        u.metatable = L.new_table().r;
    else if (Userdata* other = is_absent(L, 1) ? nullptr : L.gc.udata(a))
        u.metatable = other->metatable;
    L.push(Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(u))));
    return 1;
}

// ---- Loading ----

// A Lua function over a loaded prototype: the running thread's globals as
// environment and a fresh nil upvalue per declared upvalue.
Val make_function(LuaState& L, ProtoRef p)
{
    // Patching the constants ties the prototype to this state, so it must not touch one that
    // somebody else also holds. A sole reference is taken over as it is; a shared prototype is
    // cloned first.
    ProtoRef proto = p.use_count() == 1 ? std::move(p) : p->clone();
    patch_string_constants(L, proto);
    Closure c;
    c.is_lua = true;
    c.proto = proto;
    c.env = L.globals;
    for (unsigned i = 0; i < proto->num_upvalues; ++i)
        c.upvals.push_back(L.gc.new_upvalue(false));
    return Val::object(Tag::Function, L.gc.alloc_closure(std::move(c)));
}

std::string load_error_text(LuaError const& e) { return e.kind == LuaError::Kind::Syntax ? e.syntax.to_lua_bytes() : e.fmt(); }

// Turns a load result into Lua values: the function alone, or nil and the message. A load error
// passed in here is returned to the script and not raised, so a caller that wants it raised must
// catch it beforehand, as b_loadfile does when memory runs out.
std::uint32_t push_load_result(LuaState& L, LuaResult<ProtoRef> p)
{
    if (!p) {
        push_nil(L);
        push_str(L, load_error_text(p.error()));
        return 2;
    }
    L.push(make_function(L, std::move(*p)));
    return 1;
}

std::uint32_t load_string_impl(LuaState& L, std::string_view bytes, std::string_view name)
{
    std::span<const std::uint8_t> b(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    return push_load_result(L, compile_or_undump_in(b, name, L.gc.lua50_for));
}

// The most bytes of a chunk that load collects from a reader.
constexpr std::size_t kMaxBinaryChunk = 10485760;

Ret b_load(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("load", 1, "value expected");
    if (!L.arg(1).is_function())
        return bad_arg("load", 1, "function expected");
    std::string name = L.arg(2).is_string() ? lossy(L.string_bytes(L.arg(2))) : "=(load)";
    Val reader = L.arg(1);
    // Noted before the reader runs, because a failing reader can leave extra frames, a higher call
    // depth and leftover stack values behind. The fail lambda below puts these back.
    std::uint64_t old_top = L.top, old_ci = L.ci;
    std::uint16_t old_host = L.host_call_depth, old_depth = L.call_depth;
    // One reader call: a piece, the end (empty), or an error.
    auto read = [&]() -> LuaResult<std::optional<std::string>> {
        // The reader is pushed at the current top and its single result lands in the same slot.
        // Resetting top to that slot leaves the stack as it was, however many pieces are read.
        std::uint64_t func = L.top;
        L.push(reader);
        if (auto r = L.call_function(func, 1); !r)
            return std::unexpected(std::move(r.error()));
        Val v = L.stack_get(func);
        L.top = func;
        if (v.is_nil())
            return std::optional<std::string>();
        if (!v.is_string())
            return std::unexpected(LuaError::rt("reader function must return a string"));
        // Copied because the slot has just been given up; the piece must outlast later reader
        // calls, which may run the collector.
        std::string s(L.string_bytes(v));
        if (s.empty())
            return std::optional<std::string>();
        return std::optional<std::string>(std::move(s));
    };
    auto fail = [&](LuaError const& e) -> Ret {
        // The frame index comes first, since the base is read from that frame. The pending error
        // value is cleared too, because the error is handed to the script as an ordinary nil and
        // message.
        L.ci = old_ci;
        L.base = L.frames[L.ci].base;
        L.host_call_depth = old_host;
        L.call_depth = old_depth;
        if (old_ci < kMaxFrames)
            L.frame_overflow = false;
        L.top = old_top;
        L.error_value.reset();
        push_nil(L);
        push_str(L, e.fmt());
        return 2;
    };
    auto first = read();
    if (!first)
        return fail(first.error());
    // An empty first piece is source text whose lexer asks again, as the
    // reference does.
    std::string all = *first ? std::move(**first) : std::string();
    // Byte 0x1B, the escape character, opens a precompiled Lua chunk. Such a chunk is gathered
    // into one buffer before loading, unlike source, which is compiled piece by piece.
    if (!all.empty() && static_cast<unsigned char>(all[0]) == 0x1B) {
        // The size is tested between pieces, so the last one may carry the buffer past the limit;
        // after that the reader is not called again.
        while (all.size() <= kMaxBinaryChunk) {
            auto piece = read();
            if (!piece)
                return fail(piece.error());
            if (!*piece)
                break;
            all += **piece;
        }
        return load_string_impl(L, all, name);
    }
    // Source is compiled as it is read, so the reader is asked only until
    // the first error. Source read from a reader always follows the Lua 5.1
    // loop rules and keeps a first "#" line.
    bool reader_failed = false;
    auto counted_read = [&]() -> LuaResult<std::optional<std::string>> {
        auto piece = read();
        // Remembers whether the latest reader call failed. The compiler hands back reader errors
        // and syntax errors in the same form, but the former need the state restored by fail,
        // while the latter go to push_load_result.
        reader_failed = !piece;
        return piece;
    };
    compiler::Lexer lexer(std::move(all), counted_read, name, false);
    auto p = compiler::compile_with_lexer(lexer, false);
    if (!p && reader_failed)
        return fail(p.error());
    return push_load_result(L, std::move(p));
}

Ret b_loadstring(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("loadstring", 1, "value expected");
    if (!L.arg(1).is_string())
        return bad_arg("loadstring", 1, "string expected");
    // Copied because the text is still needed while the chunk loads, and it also serves as the
    // chunk name when no name is given.
    std::string text(L.string_bytes(L.arg(1)));
    std::string name = L.arg(2).is_string() ? lossy(L.string_bytes(L.arg(2))) : text;
    return load_string_impl(L, text, name);
}

// The chunk of loadfile and dofile: a named file (inside the game's folders
// for game states) or standard input (refused to game states); a failure to
// open is an error with `cannot_open`'s text.
struct ChunkFile {
    std::FILE* stream = nullptr;
    bool owned = false;
    std::string chunk_name;
    std::string read_error;
    // Standard input is borrowed, so owned stays false for it and the process keeps it open.
    ~ChunkFile()
    {
        if (owned && stream)
            std::fclose(stream);
    }
};

// Opens the chunk's file: nothing when open, the message when the file
// cannot be opened; refusals of game states are errors.
LuaResult<std::optional<std::string>> open_chunk_file(LuaState& L, char const* fname, ChunkFile& out)
{
    if (is_none_or_nil(L, 1)) {
        if (!unrestricted(L))
            return not_for_games(std::string(fname) + " from standard input");
        out.stream = stdin;
        out.chunk_name = "=stdin";
        out.read_error = "cannot read stdin: ";
        return std::nullopt;
    }
    std::string_view name = L.string_bytes(L.arg(1));
    std::string cannot = "cannot open " + lossy(name) + ": ";
    auto opened = open_script_for_loading(L, name);
    if (!opened)
        return std::unexpected(opened.error());
    // A file that cannot be opened is an ordinary result carrying text, not an error: loadfile
    // turns it into nil and the message, dofile raises it.
    if (!opened->fd.valid())
        return cannot + os_error_text(opened->err);
    out.stream = ::fdopen(opened->fd.get(), "rb");
    if (!out.stream)
        return cannot + os_error_text(errno);
    // fclose closes the descriptor from here on, so the opened object has to give it up. This must
    // come after the fdopen check, because a failed fdopen leaves the descriptor with its previous
    // owner.
    opened->fd.release();
    out.owned = true;
    // In Lua chunk names, "@" marks a file name and "=" marks text to be shown as it stands, as in
    // "=stdin" above.
    out.chunk_name = "@" + lossy(name);
    out.read_error = cannot;
    return std::nullopt;
}

Ret b_loadfile(LuaState& L)
{
    if (!is_none_or_nil(L, 1) && !L.arg(1).is_string())
        return bad_arg("loadfile", 1, "string expected");
    ChunkFile file;
    auto opened = open_chunk_file(L, "loadfile", file);
    if (!opened)
        return std::unexpected(opened.error());
    if (*opened) {
        push_nil(L);
        push_str(L, **opened);
        return 2;
    }
    auto p = load_chunk_from_stream(L, file.stream, file.chunk_name, file.read_error);
    // Running out of memory is raised as an error; other failures become nil and a message for the
    // script to test.
    if (!p && p.error().kind == LuaError::Kind::OutOfMemory)
        return std::unexpected(p.error());
    return push_load_result(L, std::move(p));
}

Ret b_dofile(LuaState& L)
{
    if (!is_none_or_nil(L, 1) && !L.arg(1).is_string())
        return bad_arg("dofile", 1, "string expected");
    ChunkFile file;
    auto opened = open_chunk_file(L, "dofile", file);
    if (!opened)
        return std::unexpected(opened.error());
    if (*opened)
        return rt(std::move(**opened));
    auto p = load_chunk_from_stream(L, file.stream, file.chunk_name, file.read_error);
    if (!p)
        return std::unexpected(std::move(p.error()));
    std::uint64_t func = L.top;
    L.push(make_function(L, std::move(*p)));
    // With -1 the call keeps all the chunk's results, which start in the slot where the function
    // was; results_from gets that slot to work out what to return.
    if (auto r = L.call_function(func, -1); !r)
        return std::unexpected(std::move(r.error()));
    return results_from(L, func);
}

// ---- Errors and protected calls ----

Ret b_error(LuaState& L)
{
    Val v = L.arg(1);
    std::uint32_t level = 1;
    if (!is_absent(L, 2) && L.arg(2).is_number())
        level = to_u32(L.arg(2).n);
    std::string text;
    // Position text is added to strings and numbers unless the level is 0. So error(5) raises a
    // string, while error(5, 0) raises the number itself; a table is raised unchanged at any
    // level.
    if ((v.is_string() || v.is_number()) && level != 0) {
        text = L.get_where(level) + (v.is_string() ? lossy(L.string_bytes(v)) : L.to_display(v));
        v = L.new_string(text);
    } else if (v.is_string()) {
        text = lossy(L.string_bytes(v));
    } else {
        text = L.to_display(v);
    }
    // The error travels in two forms: the Lua value, which protected calls hand to the script, and
    // the text inside LuaError for host code.
    L.error_value = v;
    LuaError e = LuaError::rt(std::move(text));
    e.runtime.level = level;
    return std::unexpected(std::move(e));
}

Ret b_pcall(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("pcall", 1, "value expected");
    std::uint64_t b = L.base;
    // The function already sits in the first argument slot with its arguments after it, so it is
    // called in place and its results replace them from b on.
    if (auto err = L.protected_call(b, -1)) {
        L.stack_set(b, Val::boolean(false));
        L.stack_set(b + 1, *err);
        L.top = b + 2;
        return 2;
    }
    std::uint64_t n = L.top - b;
    L.ensure_stack(1);
    // Shifts the results up one slot to make room for true in front. It runs from the last to the
    // first so that no value is overwritten before it is moved: x, y becomes true, x, y and the
    // count goes from 2 to 3.
    for (std::uint64_t i = n; i > 0; --i)
        L.stack[b + i] = L.stack[b + i - 1];
    L.stack[b] = Val::boolean(true);
    ++L.top;
    return static_cast<std::uint32_t>(n + 1);
}

Ret b_xpcall(LuaState& L)
{
    if (L.nargs() < 2)
        return bad_arg("xpcall", 2, "value expected");
    std::uint64_t b = L.base;
    std::uint64_t old_ci = L.ci;
    std::uint16_t old_host = L.host_call_depth, old_depth = L.call_depth;
    L.error_value.reset();
    // Both are read before the slots are rewritten, because the swap below reuses the same two
    // slots. Afterwards the function is on top with no arguments, its results start at b + 1, and
    // slot b is free to receive true without shifting anything.
    Val f = L.arg(1), h = L.arg(2);
    L.stack_set(b, h);
    L.stack_set(b + 1, f);
    L.top = b + 2;
    auto r = L.call_protected_alloc(b + 1, -1);
    if (r) {
        L.stack[b] = Val::boolean(true);
        return static_cast<std::uint32_t>(L.top - b);
    }
    if (r.error().kind == LuaError::Kind::OutOfMemory)
        ++L.gc.refusals_caught;
    Val ev;
    // A value raised by Lua code is passed to the handler as it is; an error without one is turned
    // into a string. The stored value is cleared so that it does not linger while the handler
    // runs.
    if (L.error_value) {
        ev = *L.error_value;
        L.error_value.reset();
    } else {
        ev = L.new_string(r.error().fmt());
    }
    // Variables that closures captured from the failed call are detached from the stack before
    // their slots are reused or cleared.
    L.close_upvalues(b);
    std::uint64_t t = L.top;
    L.push(h);
    L.push(ev);
    Val result;
    // The handler is itself called under protection. If it fails, a fixed message takes the place
    // of its result and it is not called a second time.
    if (auto hr = L.call_protected_alloc(t, 1); hr) {
        result = L.stack_get(t);
    } else {
        result = L.new_string("error in error handling");
        L.error_value.reset();
    }
    // Must run before ci is restored, since it needs both the old frame index and the current one.
    // The base is then read from the restored frame.
    L.clear_unwound_slots(b, old_ci, L.ci);
    L.ci = old_ci;
    L.base = L.frames[L.ci].base;
    L.host_call_depth = old_host;
    L.call_depth = old_depth;
    if (old_ci < kMaxFrames)
        L.frame_overflow = false;
    L.stack_set(b, Val::boolean(false));
    L.stack_set(b + 1, result);
    L.top = b + 2;
    return 2;
}

// ---- Environments ----

LuaResult<Val> func_at_level(LuaState& L, char const* name, std::uint32_t level)
{
    auto lv = resolve_stack_level(L, level);
    if (lv.kind != LevelResult::Kind::Found)
        return std::unexpected(LuaError::rt(fmt::format("bad argument #1 to '{}' (invalid level {})", name, level)));
    // Gives the function running at that level, taken from the slot its frame recorded.
    return L.stack_get(L.frames[lv.frame].func);
}

Ret b_getfenv(LuaState& L)
{
    Val a = L.arg(1);
    Val subject;
    if (is_none_or_nil(L, 1) || a.is_number()) {
        std::int64_t lv = is_none_or_nil(L, 1) ? 1 : to_i64(a.n);
        if (lv == 0) {
            L.push(Val::object(Tag::Table, L.globals));
            return 1;
        }
        auto f = func_at_level(L, "getfenv", static_cast<std::uint32_t>(static_cast<std::uint64_t>(lv)));
        if (!f)
            return std::unexpected(f.error());
        subject = *f;
    } else if (a.is_function()) {
        subject = a;
    } else {
        return bad_arg("getfenv", 1, "number or function expected");
    }
    // Lua functions carry their own environment; for a host function the thread's globals are
    // reported instead.
    Closure* c = L.gc.closure(subject);
    if (c && c->is_lua)
        L.push(Val::object(Tag::Table, c->env));
    else
        L.push(Val::object(Tag::Table, L.globals));
    return 1;
}

Ret b_setfenv(LuaState& L)
{
    if (L.nargs() < 2)
        return bad_arg("setfenv", 2, "value expected");
    Val t = L.arg(2);
    if (!t.is_table())
        return bad_arg("setfenv", 2, "table expected");
    Val a = L.arg(1);
    Val subject;
    if (a.is_number()) {
        std::int64_t lv = to_i64(a.n);
        if (lv == 0) {
            // Level 0 replaces the globals of the running thread and returns nothing. Functions
            // loaded later take the new table as their environment, while existing closures keep
            // the one they have.
            L.globals = t.r;
            return 0;
        }
        auto f = func_at_level(L, "setfenv", static_cast<std::uint32_t>(static_cast<std::uint64_t>(lv)));
        if (!f)
            return std::unexpected(f.error());
        subject = *f;
    } else if (a.is_function()) {
        subject = a;
    } else {
        return bad_arg("setfenv", 1, "number or function expected");
    }
    Closure* c = L.gc.closure(subject);
    if (!c || !c->is_lua)
        return rt("'setfenv' cannot change environment of given object");
    c->env = t.r;
    // The closure may already be marked in the current collection, so the new environment is
    // reported to the collector, which could otherwise miss this reference.
    L.gc.barrier_forward_val(L.gc.closures.mark(subject.r.index), t);
    L.push(subject);
    return 1;
}

} // namespace

LuaResult<> open_base(LuaState& L)
{
    // "_G" is an ordinary field holding the table that is global at this moment; setfenv(0, t)
    // does not update it.
    if (auto r = register_global_val(L, "_G", Val::object(Tag::Table, L.globals)); !r)
        return r;
    static constexpr FnEntry fns[] = {
        { "assert", b_assert }, { "collectgarbage", b_collectgarbage }, { "dofile", b_dofile }, { "error", b_error },
        { "gcinfo", b_gcinfo }, { "getfenv", b_getfenv }, { "getmetatable", b_getmetatable }, { "loadfile", b_loadfile },
        { "load", b_load }, { "loadstring", b_loadstring }, { "next", b_next }, { "pcall", b_pcall }, { "print", b_print },
        { "rawequal", b_rawequal }, { "rawget", b_rawget }, { "rawset", b_rawset }, { "select", b_select },
        { "setfenv", b_setfenv }, { "setmetatable", b_setmetatable }, { "tonumber", b_tonumber },
        { "tostring", b_tostring }, { "type", b_type }, { "unpack", b_unpack }, { "xpcall", b_xpcall },
    };
    // Registration stops at the first failure and returns it, so the functions entered before that
    // stay in place. The "next" entry is the one b_pairs looks up by name.
    for (auto const& e : fns)
        if (auto r = register_table_fn(L, L.globals, e.name, e.fn); !r)
            return r;
    if (auto r = register_global_val(L, "_VERSION", L.new_string("Lua 5.1")); !r)
        return r;
    static constexpr FnEntry more[] = { { "ipairs", b_ipairs }, { "pairs", b_pairs }, { "newproxy", b_newproxy } };
    for (auto const& e : more)
        if (auto r = register_table_fn(L, L.globals, e.name, e.fn); !r)
            return r;
    return {};
}

} // namespace brinevm::stdlib

// Library opening by mask, the registration helpers and the argument helpers every library shares.
#include "brinevm/stdlib/lib.h"

#include "brinevm/execute.h"
#include "brinevm/metatable.h"

#include "quelvara_base/text.h"

#include <cstring>
#include <fmt/format.h>

namespace brinevm::stdlib {

// Created on first use and then kept by the state, so the returned reference outlives the
// temporary pointer made by the cast.
LibData& lib_data(LuaState& L)
{
    if (!L.library_data)
        L.library_data = std::make_shared<LibData>();
    return *std::static_pointer_cast<LibData>(L.library_data);
}

// ---- Opening ----

[[gnu::cold]] LuaResult<> open_libs_selective(LuaState& L, std::uint16_t mask, LibPolicy policy)
{
    // Stored before any library opens, so that the openers run with the policy already in place.
    lib_data(L).policy = std::move(policy);
    struct Step {
        std::uint16_t bit;
        LuaResult<> (*open)(LuaState&);
    };
    // The order matters, and kLibPackage stands in it twice: open_package runs early, and
    // refresh_package_loaded runs once the libraries from base to debug are open. The test library
    // comes after that refresh.
    static constexpr Step steps[] = {
        { kLibBase, open_base }, { kLibCoroutine, open_coroutine }, { kLibPackage, open_package },
        { kLibTable, open_table }, { kLibIo, open_io }, { kLibOs, open_os }, { kLibString, open_string },
        { kLibMath, open_math }, { kLibDebug, open_debug }, { kLibPackage, refresh_package_loaded },
        { kLibTest, open_test },
    };
    for (auto const& s : steps)
        if (mask & s.bit)
            if (auto r = s.open(L); !r)
                return r;
    return {};
}

LuaResult<> open_libs(LuaState& L, LibPolicy policy) { return open_libs_selective(L, kLibAll, std::move(policy)); }

// ---- Registration ----

LuaResult<> register_table_fn(LuaState& L, GcRef table, std::string_view name, HostFunction fn)
{
    Val f = L.new_host_function(fn, std::string(name));
    Val key = L.new_string(name);
    // Looked up after the function and the key are allocated, so the table pointer is not held
    // across those allocations.
    Table* t = L.gc.tables.get(table);
    if (!t)
        return rt_error("table not found for function registration");
    return L.gc.table_store(table, *t, key, f);
}

LuaResult<> register_global_val(LuaState& L, std::string_view name, Val v)
{
    Val key = L.new_string(name);
    Table* g = L.gc.tables.get(L.globals);
    if (!g)
        return rt_error("global table not found");
    return L.gc.table_store(L.globals, *g, key, v);
}

// A missing entry and an entry that is not a table both give nullopt, so callers need only one
// test.
std::optional<GcRef> get_registry_metatable(LuaState& L, std::string_view name)
{
    Val key = L.new_string(name);
    Table* reg = L.gc.tables.get(L.registry);
    if (!reg)
        return std::nullopt;
    Val v = reg->get(key);
    if (v.tag != Tag::Table)
        return std::nullopt;
    return v.r;
}

// Returns the table already registered under the name, or makes and registers an empty one.
// Repeated calls give the same table, which the file handles rely on for their identity test.
LuaResult<GcRef> new_metatable(LuaState& L, std::string_view name)
{
    if (auto mt = get_registry_metatable(L, name))
        return *mt;
    Val t = L.new_table();
    Val key = L.new_string(name);
    Table* reg = L.gc.tables.get(L.registry);
    if (!reg)
        return std::unexpected(LuaError::rt("registry not found"));
    if (auto r = L.gc.table_store(L.registry, *reg, key, t); !r)
        return std::unexpected(r.error());
    return t.r;
}

LuaResult<Val> new_lib(LuaState& L, std::span<const FnEntry> fns)
{
    Val t = L.new_table();
    for (auto const& e : fns)
        if (auto r = register_table_fn(L, t.r, e.name, e.fn); !r)
            return std::unexpected(r.error());
    return t;
}

// ---- Arguments ----

LuaResult<double> check_num(LuaState& L, int n)
{
    if (!is_absent(L, n)) {
        Val v = L.arg(n);
        if (v.is_number())
            return v.n;
        if (auto d = execute::coerce_to_number(L.gc, v))
            return *d;
    }
    return std::unexpected(L.type_error(n, "number"));
}

// The default covers nil as well as a missing argument; a value that is present but wrong still
// raises the error of check_num.
LuaResult<double> opt_num(LuaState& L, int n, double def)
{
    if (is_none_or_nil(L, n))
        return def;
    return check_num(L, n);
}

LuaResult<std::int64_t> check_int_any(LuaState& L, int n)
{
    auto d = check_num(L, n);
    if (!d)
        return std::unexpected(d.error());
    return to_i64(*d);
}

LuaResult<std::string> check_str(LuaState& L, int n)
{
    if (!is_absent(L, n)) {
        Val v = L.arg(n);
        if (v.is_number())
            return format_number(v.n);
        if (LuaString* s = L.gc.str(v))
            return s->bytes;
    }
    return std::unexpected(L.type_error(n, "string"));
}

// Avoids copying a string argument: the view points into the string itself, so it holds only while
// that string lives. A number is formatted into scratch, which the caller must keep alive and
// unchanged as long as the view is used.
LuaResult<std::string_view> check_str_view_any(LuaState& L, int n, std::string& scratch)
{
    if (!is_absent(L, n)) {
        Val v = L.arg(n);
        if (v.is_number()) {
            scratch = format_number(v.n);
            return std::string_view(scratch);
        }
        if (LuaString* s = L.gc.str(v))
            return std::string_view(s->bytes);
    }
    return std::unexpected(L.type_error(n, "string"));
}

LuaResult<std::string> opt_str(LuaState& L, int n, std::string_view def)
{
    if (is_none_or_nil(L, n))
        return std::string(def);
    return check_str(L, n);
}

LuaResult<Table*> check_table(LuaState& L, int n)
{
    Table* t = is_absent(L, n) ? nullptr : L.gc.table(L.arg(n));
    if (!t)
        return std::unexpected(L.type_error(n, "table"));
    return t;
}

LuaResult<> check_any(LuaState& L, int n)
{
    if (is_absent(L, n))
        return std::unexpected(L.arg_error(n, "value expected"));
    return {};
}

// ---- Values ----

std::string lossy(std::string_view s) { return quelvara_base::utf8_lossy(s); }

// Tables and userdata each carry their own metatable. Every other type has one shared by all its
// values, found by using the tag as an index.
std::optional<GcRef> metatable_of(LuaState& L, Val const& v)
{
    if (v.tag == Tag::Table || v.tag == Tag::Userdata)
        return own_metatable(L.gc, v);
    return L.gc.type_metatables[static_cast<unsigned>(v.tag)];
}

// The lookup is raw, so a metatable of the metatable plays no part. A nil field counts as missing,
// which lets callers use one test.
std::optional<Val> get_metafield(LuaState& L, Val const& v, std::string_view event)
{
    auto mt = metatable_of(L, v);
    if (!mt)
        return std::nullopt;
    Table* m = L.gc.tables.get(*mt);
    if (!m)
        return std::nullopt;
    Val f = m->get(L.new_string(event));
    if (f.is_nil())
        return std::nullopt;
    return f;
}

// A __tostring metamethod comes first, even for strings. Its result is returned as it is, without
// a check that it is a string.
LuaResult<Val> tostring_value(LuaState& L, Val v)
{
    if (auto tm = get_metafield(L, v, "__tostring")) {
        // Remembers the slot the function goes into. The call leaves its one result there; it is
        // read, and then the top is set back so the stack ends as it began.
        std::uint64_t func = L.top;
        L.push(*tm);
        L.push(v);
        if (auto r = L.call_function(func, 1); !r)
            return std::unexpected(std::move(r.error()));
        Val res = L.stack_get(func);
        L.top = func;
        return res;
    }
    if (v.is_string())
        return v;
    return L.new_string(L.to_display(v));
}

// A value that is not a table gives a default Val instead of an error, so a caller must test the
// tag of what it gets.
Val raw_get_str(LuaState& L, Val t, std::string_view key)
{
    Table* tab = L.gc.table(t);
    return tab ? tab->get(L.new_string(key)) : Val();
}

LuaResult<> raw_set_str(LuaState& L, Val t, std::string_view key, Val v)
{
    Val k = L.new_string(key);
    Table* tab = L.gc.table(t);
    if (!tab)
        return rt_error("table not found");
    return L.gc.table_store(t.r, *tab, k, v);
}

// Reads an upvalue of the host function now running. A Lua closure or an index past the end gives
// a default Val.
Val self_upvalue(LuaState& L, std::size_t i)
{
    Closure* c = L.gc.closure(L.stack_get(L.frames[L.ci].func));
    return c && !c->is_lua && i < c->host->upvals.size() ? c->host->upvals[i] : Val();
}

void set_self_upvalue(LuaState& L, std::size_t i, Val v)
{
    Closure* c = L.gc.closure(L.stack_get(L.frames[L.ci].func));
    if (c && !c->is_lua && i < c->host->upvals.size()) {
        c->host->upvals[i] = v;
        // The collector may already have marked this closure in the current cycle, so it has to be
        // told of the new value, which it could otherwise miss and free.
        L.gc.barrier_forward_val(L.gc.closures.mark(L.stack_get(L.frames[L.ci].func).r.index), v);
    }
}

Val new_closure(LuaState& L, HostFunction fn, std::string name, std::vector<Val> upvalues)
{
    return Val::object(Tag::Function, L.gc.alloc_closure(Closure::make_host(fn, std::move(name), std::move(upvalues))));
}

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// Pushes nil, a message and the number, and returns 3 as the result count. With error 2 and the
// name save.txt, Linux gives "save.txt: No such file or directory (os error 2)".
std::uint32_t push_os_failure(LuaState& L, int err, std::string const& name)
{
    push_nil(L);
    push_str(L, name.empty() ? os_error_text(err) : name + ": " + os_error_text(err));
    push_num(L, err);
    return 3;
}

// Turns a call level, 0 being the running function, into a frame index. Tail calls left no frames
// but still count as levels, so each Lua frame passed takes off its tailcalls as well.
LevelResult resolve_stack_level(LuaState& L, std::int64_t level)
{
    std::uint64_t c = L.ci;
    while (level > 0 && c > 0) {
        --level;
        if (L.frames[c].is_lua)
            level -= L.frames[c].tailcalls;
        --c;
    }
    if (level == 0 && c > 0)
        return { LevelResult::Kind::Found, c };
    if (level < 0)
        return { LevelResult::Kind::TailCall, 0 };
    if (level > 0)
        return { LevelResult::Kind::OutOfRange, 0 };
    // Here the level ran out exactly at frame 0, which counts as found only if its function slot
    // holds nil.
    if (L.stack_get(L.frames[0].func).is_nil())
        return { LevelResult::Kind::Found, 0 };
    return { LevelResult::Kind::OutOfRange, 0 };
}

} // namespace brinevm::stdlib

namespace brinevm::stdlib {

std::unexpected<LuaError> not_for_games(std::string_view what)
{
    return std::unexpected(LuaError::rt(std::string(what) + " is not available to game scripts"));
}

} // namespace brinevm::stdlib

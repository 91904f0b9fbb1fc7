// Test support: base functions for the differential corpus and a chunk runner.
#include "lua_host.h"

#include "brinevm/execute.h"
#include "brinevm/undump.h"

#include <cmath>

namespace brinevm_test {

using namespace brinevm;

namespace {

// Where print writes, shared by all states in the process. The latest open_test_base call decides
// the target, so that string must live as long as scripts may print. While this is null, printed
// text is dropped.
std::string* g_out = nullptr;

// Finds the running host function through the current frame's function slot. The result is nil if
// that slot holds a Lua function or the index is past the stored upvalues.
Val self_upvalue(LuaState& L, std::size_t i)
{
    Closure* c = L.gc.closure(L.stack_get(L.frames[L.ci].func));
    return c && !c->is_lua && i < c->host->upvals.size() ? c->host->upvals[i] : Val();
}

// Honours __tostring by calling back into the interpreter, so it can fail or run arbitrary Lua
// code. Without such a field the plain display form is used.
LuaResult<std::string> tostring_value(LuaState& L, Val v)
{
    if (auto tm = own_metatable(L.gc, v)) {
        if (Table* mt = L.gc.tables.get(*tm)) {
            Val f = mt->get(L.new_string("__tostring"));
            if (!f.is_nil()) {
                // The function goes in the first free slot with the value as its one argument, and
                // the single result replaces it there. Setting top back to func afterwards leaves
                // the caller's arguments as they were.
                std::uint64_t func = L.top;
                L.push(f);
                L.push(v);
                if (auto r = L.call_function(func, 1); !r)
                    return std::unexpected(r.error());
                Val res = L.stack_get(func);
                L.top = func;
                // A number is accepted as the result and formatted; anything else that isn't a
                // string is an error.
                if (res.tag == Tag::Number)
                    return format_number(res.n);
                if (res.tag != Tag::String)
                    return std::unexpected(LuaError::rt("'tostring' must return a string to 'print'"));
                return L.to_display(res);
            }
        }
    }
    return L.to_display(v);
}

// The line is put together before any of it is written, so a failing __tostring on a later
// argument leaves no partial output behind.
LuaResult<std::uint32_t> l_print(LuaState& L)
{
    std::uint32_t n = L.nargs();
    std::string line;
    for (std::uint32_t i = 1; i <= n; ++i) {
        auto s = tostring_value(L, L.arg(static_cast<int>(i)));
        if (!s)
            return std::unexpected(s.error());
        if (i > 1)
            line += '\t';
        line += *s;
    }
    line += '\n';
    if (g_out)
        *g_out += line;
    return 0;
}

LuaResult<std::uint32_t> l_tostring(LuaState& L)
{
    if (L.nargs() < 1)
        return std::unexpected(L.arg_error(1, "value expected"));
    auto s = tostring_value(L, L.arg(1));
    if (!s)
        return std::unexpected(s.error());
    L.push(L.new_string(*s));
    return 1;
}

LuaResult<std::uint32_t> l_type(LuaState& L)
{
    if (L.nargs() < 1)
        return std::unexpected(L.arg_error(1, "value expected"));
    L.push(L.new_string(type_name(L.arg(1).tag)));
    return 1;
}

LuaResult<std::uint32_t> l_next(LuaState& L)
{
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return std::unexpected(L.type_error(1, "table"));
    // Table::next reads k as the previous key and replaces it with the following one. Passing nil
    // starts the traversal, and the end is signalled by a single nil result.
    Val k = L.arg(2), v;
    auto more = t->next(k, v);
    if (!more)
        return std::unexpected(more.error());
    if (!*more) {
        L.push(Val());
        return 1;
    }
    L.push(k);
    L.push(v);
    return 2;
}

// Gives the generic for its three values: iterator, table and a nil starting key. The iterator
// comes from upvalue 0, so a script that reassigns the global next doesn't affect pairs.
LuaResult<std::uint32_t> l_pairs(LuaState& L)
{
    if (!L.gc.table(L.arg(1)))
        return std::unexpected(L.type_error(1, "table"));
    Val t = L.arg(1);
    L.push(self_upvalue(L, 0));
    L.push(t);
    L.push(Val());
    return 3;
}

// One step of ipairs: from index i it returns i + 1 and the value there. At the first nil it
// returns nothing, which the for loop sees as nil and stops. For { 5, nil, 7 } it delivers just
// index 1.
LuaResult<std::uint32_t> l_ipairs_aux(LuaState& L)
{
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return std::unexpected(L.type_error(1, "table"));
    double i = L.arg(2).n + 1;
    Val v = t->get(Val::number(i));
    if (v.is_nil())
        return 0;
    L.push(Val::number(i));
    L.push(v);
    return 2;
}

LuaResult<std::uint32_t> l_ipairs(LuaState& L)
{
    if (!L.gc.table(L.arg(1)))
        return std::unexpected(L.type_error(1, "table"));
    Val t = L.arg(1);
    L.push(self_upvalue(L, 0));
    L.push(t);
    L.push(Val::number(0));
    return 3;
}

// A table whose current metatable has a __metatable field refuses the change. A nil second
// argument removes the metatable, and the table itself is returned.
LuaResult<std::uint32_t> l_setmetatable(LuaState& L)
{
    Val t = L.arg(1);
    Table* tab = L.gc.table(t);
    if (!tab)
        return std::unexpected(L.type_error(1, "table"));
    Val mt = L.arg(2);
    if (!mt.is_nil() && mt.tag != Tag::Table)
        return std::unexpected(L.arg_error(2, "nil or table expected"));
    if (tab->metatable)
        if (Table* old = L.gc.tables.get(*tab->metatable); old && !old->get(L.new_string("__metatable")).is_nil())
            return std::unexpected(LuaError::rt("cannot change a protected metatable"));
    tab->metatable = mt.is_nil() ? std::nullopt : std::optional<GcRef>(mt.r);
    tab->absent_flags = 0;
    // The table may already have been visited by an unfinished collection, so the collector has to
    // be told that it now refers to something new.
    L.gc.barrier_back(t.r);
    L.push(t);
    return 1;
}

// Tables and userdata carry their own metatable, while other types share one per type, indexed by
// tag. A __metatable field is returned in place of the real metatable, which hides it from
// scripts.
LuaResult<std::uint32_t> l_getmetatable(LuaState& L)
{
    Val v = L.arg(1);
    std::optional<GcRef> mt;
    if (v.tag == Tag::Table || v.tag == Tag::Userdata)
        mt = own_metatable(L.gc, v);
    else
        mt = L.gc.type_metatables[static_cast<unsigned>(v.tag)];
    Table* m = mt ? L.gc.tables.get(*mt) : nullptr;
    if (!m) {
        L.push(Val());
        return 1;
    }
    Val protect = m->get(L.new_string("__metatable"));
    L.push(protect.is_nil() ? Val::object(Tag::Table, *mt) : protect);
    return 1;
}

LuaResult<std::uint32_t> l_rawget(LuaState& L)
{
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return std::unexpected(L.type_error(1, "table"));
    L.push(t->get(L.arg(2)));
    return 1;
}

// Stores through the collector's table_store without consulting metamethods. An invalid key comes
// back as an error from there, and on success the table is the result.
LuaResult<std::uint32_t> l_rawset(LuaState& L)
{
    Val tv = L.arg(1);
    Table* t = L.gc.table(tv);
    if (!t)
        return std::unexpected(L.type_error(1, "table"));
    Val k = L.arg(2);
    if (auto r = L.gc.table_store(tv.r, *t, k, L.arg(3)); !r)
        return std::unexpected(r.error());
    L.push(tv);
    return 1;
}

LuaResult<std::uint32_t> l_rawequal(LuaState& L)
{
    L.push(Val::boolean(val_raw_equal(L.gc, L.arg(1), L.arg(2))));
    return 1;
}

// The function to call is the first argument, so it already sits at base with its own arguments
// above it and can be called in place. The count of -1 asks for all its results.
LuaResult<std::uint32_t> l_pcall(LuaState& L)
{
    if (L.nargs() < 1)
        return std::unexpected(L.arg_error(1, "value expected"));
    std::uint64_t func = L.base;
    auto err = L.protected_call(func, -1);
    // The failed call has set top back to func, so false and the error value take the place of the
    // function and its arguments.
    if (err) {
        L.push(Val::boolean(false));
        L.push(*err);
        return 2;
    }
    std::uint64_t n = L.top - func;
    // Room for one more value is made before the shift writes past the old top. Slots are
    // addressed by index afterwards, which stays valid if the stack was reallocated.
    L.ensure_stack(1);
    // Works from the top down so that no result is overwritten before it is moved. Results a, b at
    // func become a at func + 1 and b at func + 2, with true placed at func and 3 values returned.
    for (std::uint64_t i = n; i > 0; --i)
        L.stack[func + i] = L.stack[func + i - 1];
    L.stack[func] = Val::boolean(true);
    ++L.top;
    return static_cast<std::uint32_t>(n + 1);
}

LuaResult<std::uint32_t> l_error(LuaState& L)
{
    Val msg = L.arg(1);
    int level = 1;
    if (L.nargs() >= 2) {
        auto lv = L.check_number(2);
        if (!lv)
            return std::unexpected(lv.error());
        level = static_cast<int>(*lv);
    }
    // Strings and numbers get the position of the caller at that level as a prefix. Level 0 and
    // other value types leave the message as it is.
    if ((msg.tag == Tag::String || msg.tag == Tag::Number) && level > 0)
        msg = L.new_string(L.get_where(static_cast<std::uint32_t>(level)) + L.to_display(msg));
    // Holds the thrown value itself, since the LuaError built next carries only text; a thrown
    // table would otherwise be reduced to its display form.
    L.error_value = msg;
    LuaError e = LuaError::rt(L.to_display(msg));
    e.runtime.level = static_cast<std::uint32_t>(level < 0 ? 0 : level);
    return std::unexpected(std::move(e));
}

// n counts the selector too, hence n - 1 for "#". The chosen values are already the topmost
// arguments, so nothing is pushed and returning their count is enough.
LuaResult<std::uint32_t> l_select(LuaState& L)
{
    std::uint32_t n = L.nargs();
    Val first = L.arg(1);
    if (first.tag == Tag::String && L.string_bytes(first) == "#") {
        L.push(Val::number(n - 1));
        return 1;
    }
    auto i = L.check_number(1);
    if (!i)
        return std::unexpected(i.error());
    auto k = static_cast<std::int64_t>(*i);
    // A negative selector counts from the end: select(-1, 'a', 'b') has n = 3, so k = 2 and one
    // value, 'b', is returned. A selector beyond n is lowered to n and yields no values, and -3 in
    // the same call gives k = 0, an error.
    if (k < 0)
        k = static_cast<std::int64_t>(n) + k;
    else if (k > static_cast<std::int64_t>(n))
        k = static_cast<std::int64_t>(n);
    if (k < 1)
        return std::unexpected(L.arg_error(1, "index out of range"));
    return static_cast<std::uint32_t>(n - static_cast<std::uint32_t>(k));
}

LuaResult<std::uint32_t> l_unpack(LuaState& L)
{
    Table* t = L.gc.table(L.arg(1));
    if (!t)
        return std::unexpected(L.type_error(1, "table"));
    // The range defaults to 1 up to the table's length, and a given bound replaces its default.
    std::int64_t i = 1, e = static_cast<std::int64_t>(t->len());
    if (!L.arg(2).is_nil())
        i = static_cast<std::int64_t>(L.arg(2).n);
    if (!L.arg(3).is_nil())
        e = static_cast<std::int64_t>(L.arg(3).n);
    if (i > e)
        return 0;
    // The range holds e - i + 1 values, so exactly 100000 are still allowed. The check comes
    // before the pushes, so an oversized range leaves the stack untouched.
    if (e - i >= 100000)
        return std::unexpected(LuaError::rt("too many results to unpack"));
    for (std::int64_t k = i; k <= e; ++k)
        L.push(t->get_int(k));
    return static_cast<std::uint32_t>(e - i + 1);
}

// On success the arguments are still in place on the stack, so returning their count passes them
// all through. On failure the message is used as text, without a position prefix.
LuaResult<std::uint32_t> l_assert(LuaState& L)
{
    if (!L.arg(1).truthy()) {
        std::string msg = L.nargs() >= 2 ? L.to_display(L.arg(2)) : "assertion failed!";
        return std::unexpected(LuaError::rt(msg));
    }
    return L.nargs();
}

LuaResult<std::uint32_t> l_tonumber(LuaState& L)
{
    auto n = execute::coerce_to_number(L.gc, L.arg(1));
    L.push(n ? Val::number(*n) : Val());
    return 1;
}

// With true the userdata gets a fresh metatable, and with another userdata it shares that one's.
// Any other argument gives it none.
LuaResult<std::uint32_t> l_newproxy(LuaState& L)
{
    Userdata u;
    Val arg = L.arg(1);
    if (arg.tag == Tag::Boolean && arg.b) {
        u.metatable = L.new_table().r;
    } else if (Userdata* other = L.gc.udata(arg)) {
        u.metatable = other->metatable;
    }
    L.push(Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(u))));
    return 1;
}

LuaResult<std::uint32_t> l_collectgarbage(LuaState& L)
{
    std::string opt = L.nargs() >= 1 ? std::string(L.string_bytes(L.arg(1))) : "collect";
    if (opt == "collect") {
        if (auto r = L.full_gc(); !r)
            return std::unexpected(r.error());
        L.push(Val::number(0));
        return 1;
    }
    if (opt == "count") {
        L.push(Val::number(static_cast<double>(L.gc.alloc_count) / 1024.0));
        return 1;
    }
    if (opt == "step") {
        auto r = L.gc_step(1);
        if (!r)
            return std::unexpected(r.error());
        L.push(Val::boolean(*r));
        return 1;
    }
    return std::unexpected(L.arg_error(1, "invalid option '" + opt + "'"));
}

// ---- A minimal coroutine table, enough to drive the resume protocol ----

LuaResult<std::uint32_t> l_co_create(LuaState& L)
{
    // Host functions are refused here as coroutine bodies; just Lua closures are accepted.
    Val f = L.arg(1);
    Closure* c = L.gc.closure(f);
    if (!c || !c->is_lua)
        return std::unexpected(L.arg_error(1, "Lua function expected"));
    L.push(Val::object(Tag::Thread, L.gc.alloc_thread(LuaThread::make(f, L.globals))));
    return 1;
}

LuaResult<std::uint32_t> l_co_resume(LuaState& L)
{
    Val co = L.arg(1);
    if (co.tag != Tag::Thread)
        return std::unexpected(L.type_error(1, "coroutine"));
    // The coroutine is itself argument 1, so it isn't counted among the values passed on.
    std::uint32_t nargs = L.nargs() - 1;
    // Like the reference library, name the status of a coroutine that cannot run.
    LuaThread* t = L.gc.threads.get(co.r);
    // Created, suspended and dead threads go on to resume_coroutine, which supplies its own
    // message for a dead one.
    if (t && t->status != kThreadCreated && t->status != kThreadSuspended && t->status != kThreadDead) {
        bool running = L.current_thread && *L.current_thread == co.r;
        L.top = L.base;
        L.push(Val::boolean(false));
        L.push(L.new_string(running ? "cannot resume running coroutine" : "cannot resume normal coroutine"));
        return 2;
    }
    auto out = L.resume_coroutine(co.r, nargs);
    // The resume leaves out.count values on top of the stack, whether they are results, yielded
    // values or an error message.
    std::uint64_t first = L.top - out.count;
    // true or false first, then the values.
    L.push(Val());
    // The nil just pushed opens a slot at the top, and moving the values up from there frees the
    // first one for the flag. With x, y the stack becomes ok, x, y and 3 values are returned.
    for (std::uint64_t i = L.top - 1; i > first; --i)
        L.stack[i] = L.stack[i - 1];
    L.stack[first] = Val::boolean(out.ok);
    return out.count + 1;
}

// A yield leaves a host function through the error path, so the same return carries both a real
// suspension and a refused one.
LuaResult<std::uint32_t> l_co_yield(LuaState& L) { return std::unexpected(L.yield_values(L.nargs())); }

LuaResult<std::uint32_t> l_co_status(LuaState& L)
{
    Val co = L.arg(1);
    LuaThread* t = co.tag == Tag::Thread ? L.gc.threads.get(co.r) : nullptr;
    // A thread object keeps status 1 while it waits for a coroutine it resumed.
    char const* names[] = { "suspended", "normal", "suspended", "normal", "dead" };
    // Dead is the answer for a thread that can't be found and for a status outside the table. The
    // running thread is tested first, because the table has no entry for it.
    char const* name = "dead";
    if (L.current_thread && co.tag == Tag::Thread && *L.current_thread == co.r)
        name = "running";
    else if (t)
        name = names[t->status < 5 ? t->status : 4];
    L.push(L.new_string(name));
    return 1;
}

} // namespace

// Must run before scripts that use these globals, and running it again redirects print for every
// state. A null out is allowed and discards what is printed.
void open_test_base(LuaState& L, std::string* out)
{
    g_out = out;
    struct Entry {
        char const* name;
        HostFunction fn;
    };
    static constexpr Entry entries[] = {
        { "print", l_print }, { "tostring", l_tostring }, { "type", l_type }, { "next", l_next },
        { "setmetatable", l_setmetatable }, { "getmetatable", l_getmetatable }, { "rawget", l_rawget },
        { "rawset", l_rawset }, { "rawequal", l_rawequal }, { "pcall", l_pcall }, { "error", l_error },
        { "select", l_select }, { "unpack", l_unpack }, { "assert", l_assert }, { "tonumber", l_tonumber },
        { "newproxy", l_newproxy }, { "collectgarbage", l_collectgarbage },
    };
    for (auto const& e : entries)
        L.set_global(e.name, L.new_host_function(e.fn, e.name));
    Val next = L.new_host_function(l_next, "next");
    Val pairs = L.new_host_function(l_pairs, "pairs");
    // The position in upvals matters, because l_pairs reads its iterator from index 0. ipairs
    // relies on the same arrangement.
    L.gc.closure(pairs)->host->upvals.push_back(next);
    L.set_global("pairs", pairs);
    Val aux = L.new_host_function(l_ipairs_aux, "ipairs_aux");
    Val ipairs = L.new_host_function(l_ipairs, "ipairs");
    L.gc.closure(ipairs)->host->upvals.push_back(aux);
    L.set_global("ipairs", ipairs);
    Val co = L.new_table();
    static constexpr Entry co_entries[] = {
        { "create", l_co_create }, { "resume", l_co_resume }, { "yield", l_co_yield }, { "status", l_co_status },
    };
    for (auto const& e : co_entries)
        (void)L.settable(co, L.new_string(e.name), L.new_host_function(e.fn, e.name));
    L.set_global("coroutine", co);
}

// Without a state it creates one that ends with the call; a given state keeps its globals
// afterwards. The outcome distinguishes a chunk that didn't load, one that loaded but failed, and
// one that ran; output printed before an error is kept.
RunOutcome run_chunk(std::span<const std::uint8_t> chunk, std::string_view chunk_name, LuaState* state)
{
    RunOutcome out;
    std::unique_ptr<LuaState> own;
    if (!state) {
        own = std::make_unique<LuaState>();
        state = own.get();
    }
    LuaState& L = *state;
    open_test_base(L, &out.output);
    auto f = load_precompiled(L, chunk, chunk_name);
    if (!f) {
        out.error = f.error().fmt();
        // print holds the address of this function's own result, so it is detached on both ways
        // out.
        g_out = nullptr;
        return out;
    }
    out.loaded = true;
    std::uint64_t func = L.top;
    L.push(*f);
    auto err = L.protected_call(func, 0);
    if (err) {
        out.error = L.to_display(*err);
    } else {
        out.ok = true;
    }
    g_out = nullptr;
    return out;
}

// Compiles and runs a source text and returns its first result in display form, or nil's form if
// there is none. Load and run failures come back as text with different prefixes, so a test can
// compare one string. The base functions aren't installed here, so the caller must have done that
// if the source uses them.
std::string eval(brinevm::LuaState& L, std::string const& source)
{
    using namespace brinevm;
    std::span<const std::uint8_t> bytes(reinterpret_cast<std::uint8_t const*>(source.data()), source.size());
    auto f = L.load_bytes(bytes, "=test");
    if (!f)
        return "load error: " + f.error().fmt();
    std::uint64_t func = L.top;
    L.push(Val::object(Tag::Function, *f));
    if (auto err = L.protected_call(func, 1))
        return "error: " + L.to_display(*err);
    std::string out = L.to_display(L.stack_get(func));
    // Removes the result so that repeated calls on one state leave the stack at the same height.
    L.top = func;
    return out;
}

} // namespace brinevm_test

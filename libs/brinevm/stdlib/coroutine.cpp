// The coroutine library and the resume step that embedders share.
#include "brinevm/stdlib/lib.h"

namespace brinevm::stdlib {

// Moves the arguments onto the caller's stack, resumes the thread and takes the outcome off again,
// so top ends where it was before the arguments. When ok is false, values carries what the failed
// coroutine raised.
AuxResume auxresume(LuaState& L, GcRef thread, std::span<const Val> args)
{
    L.ensure_stack(args.size() + kMinHostStack);
    for (Val const& v : args)
        L.push(v);
    auto out = L.resume_coroutine(thread, static_cast<std::uint32_t>(args.size()));
    AuxResume res;
    res.ok = out.ok;
    // The results are the last out.count slots. With top at 12 and a count of 2, slots 10 and 11
    // are copied and top becomes 10.
    std::uint64_t first = L.top - out.count;
    res.values.assign(L.stack.begin() + static_cast<std::ptrdiff_t>(first), L.stack.begin() + static_cast<std::ptrdiff_t>(L.top));
    L.top = first;
    return res;
}

namespace {

// Accepts Lua functions alone: a host function such as print is refused with the same message as a
// value that is no function.
LuaResult<Val> check_lua_function(LuaState& L, char const* name)
{
    Val f = L.arg(1);
    if (!is_absent(L, 1) && f.is_function()) {
        Closure* c = L.gc.closure(f);
        if (!c)
            return std::unexpected(LuaError::rt("invalid function reference"));
        if (c->is_lua)
            return f;
    }
    return std::unexpected(LuaError::rt(std::string("bad argument #1 to '") + name + "' (Lua function expected)"));
}

Val new_thread(LuaState& L, Val f)
{
    return Val::object(Tag::Thread, L.gc.alloc_thread(LuaThread::make(f, L.globals)));
}

Ret co_create(LuaState& L)
{
    auto f = check_lua_function(L, "create");
    if (!f)
        return std::unexpected(f.error());
    L.push(new_thread(L, *f));
    return 1;
}

std::vector<Val> args_from(LuaState& L, int first)
{
    std::vector<Val> args;
    // Argument numbers start at 1, so argument 2 is at base + 1. If there are fewer arguments, the
    // loop does not run and the list is empty.
    for (std::uint64_t s = L.base + static_cast<std::uint64_t>(first) - 1; s < L.top; ++s)
        args.push_back(L.stack_get(s));
    return args;
}

Ret co_resume(LuaState& L)
{
    if (is_absent(L, 1) || L.arg(1).tag != Tag::Thread)
        return bad_arg("resume", 1, "coroutine expected");
    GcRef co = L.arg(1).r;
    auto args = args_from(L, 2);
    auto out = auxresume(L, co, args);
    std::uint64_t b = L.base;
    // Drops the original arguments so that the status and the values start at the base. A failure
    // inside the coroutine is returned as false and the error value, not raised.
    L.top = b;
    L.ensure_stack(out.values.size() + 1);
    L.push(Val::boolean(out.ok));
    for (Val const& v : out.values)
        L.push(v);
    return static_cast<std::uint32_t>(out.values.size() + 1);
}

// A yield leaves through the error channel of Ret, so the host call ends at once instead of
// returning a count.
Ret co_yield_values(LuaState& L) { return std::unexpected(L.yield_values(L.nargs())); }

Ret wrap_aux(LuaState& L)
{
    // The running closure is found through its own frame, because the coroutine is stored in it as
    // an upvalue and is not among the arguments.
    Val self = L.stack_get(L.frames[L.ci].func);
    if (!self.is_function())
        return rt("invalid wrap closure");
    Closure* c = L.gc.closure(self);
    if (!c)
        return rt("invalid closure reference");
    if (c->is_lua)
        return rt("internal error: a built-in closure was expected");
    if (c->host->upvals.empty() || c->host->upvals[0].tag != Tag::Thread)
        return rt("wrap: missing thread upvalue");
    GcRef co = c->host->upvals[0].r;
    auto args = args_from(L, 1);
    auto out = auxresume(L, co, args);
    if (out.ok) {
        std::uint64_t b = L.base;
        L.top = b;
        L.ensure_stack(out.values.size());
        for (Val const& v : out.values)
            L.push(v);
        return static_cast<std::uint32_t>(out.values.size());
    }
    // Unlike resume, a wrapped coroutine raises its failure in the caller. A string gets the
    // caller's position in front when one is known; other values are raised unchanged.
    Val v = out.values.empty() ? Val() : out.values[0];
    std::string text;
    if (v.is_string()) {
        text = lossy(L.string_bytes(v));
        std::string where = L.get_where(1);
        if (!where.empty()) {
            text = where + text;
            v = L.new_string(text);
        }
    } else {
        text = L.to_display(v);
    }
    L.error_value = v;
    return rt(std::move(text));
}

Ret co_wrap(LuaState& L)
{
    auto f = check_lua_function(L, "wrap");
    if (!f)
        return std::unexpected(f.error());
    Val th = new_thread(L, *f);
    // Keeps the new thread on the stack, where the collector can find it, while the closure is
    // allocated. The returned count of 1 covers just the closure above it.
    L.push(th);
    L.push(new_closure(L, wrap_aux, "wrap_aux", { th }));
    return 1;
}

Ret co_status(LuaState& L)
{
    if (is_absent(L, 1) || L.arg(1).tag != Tag::Thread)
        return bad_arg("status", 1, "coroutine expected");
    Val co = L.arg(1);
    char const* name = "dead";
    // Tested first, because the table of names below would call the running thread "normal".
    if (L.current_thread && *L.current_thread == co.r) {
        name = "running";
    } else if (LuaThread* t = L.gc.threads.get(co.r)) {
        // A thread that resumed another keeps its running mark in the
        // object while the one it resumed runs: it is waiting, "normal".
        static char const* const names[] = { "suspended", "normal", "suspended", "normal", "dead" };
        // A status outside the table is treated as "dead", and so is a thread that can no longer
        // be found.
        name = names[t->status < 5 ? t->status : 4];
    }
    push_str(L, name);
    return 1;
}

Ret co_running(LuaState& L)
{
    // Outside any coroutine there is no thread to report, so no value is returned.
    if (!L.current_thread)
        return 0;
    L.push(Val::object(Tag::Thread, *L.current_thread));
    return 1;
}

} // namespace

LuaResult<> open_coroutine(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "create", co_create }, { "resume", co_resume }, { "yield", co_yield_values },
        { "wrap", co_wrap }, { "status", co_status }, { "running", co_running },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    return register_global_val(L, "coroutine", *t);
}

} // namespace brinevm::stdlib

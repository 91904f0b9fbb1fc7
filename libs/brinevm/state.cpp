// State creation, the value stack, open upvalues, calls, returns, hooks and the embedding operations.
#include "brinevm/state.h"

#include "brinevm/debug_info.h"
#include "brinevm/execute.h"

#include <fmt/format.h>

namespace brinevm {

// ---- Creation ----

LuaState::LuaState()
{
    globals = gc.alloc_table(Table::with_sizes(0, 2));
    registry = gc.alloc_table(Table::with_sizes(0, 0));
    stack.resize(40);
    base = 1;
    top = 1;
    frames.reserve(8);
    CallInfo base_frame;
    base_frame.func = 0;
    base_frame.base = 1;
    base_frame.top = 21;
    frames.push_back(base_frame);
    ci = 0;
}

Val LuaState::new_table(std::uint32_t narray, std::uint32_t nhash)
{
    return Val::object(Tag::Table, gc.alloc_table(Table::with_sizes(narray, nhash)));
}

Val LuaState::new_host_function(HostFunction fn, std::string name)
{
    Closure c;
    c.is_lua = false;
    c.fn = fn;
    c.name = std::move(name);
    return Val::object(Tag::Function, gc.alloc_closure(std::move(c)));
}

std::string LuaState::to_display(Val const& v) const
{
    if (LuaString* s = gc.str(v))
        return s->bytes;
    return v.fmt();
}

void LuaState::set_global(std::string_view name, Val const& v)
{
    Val key = new_string(name);
    if (Table* g = gc.tables.get(globals)) {
        (void)g->raw_set(key, v);
        gc.barrier_back(globals);
    }
}

// ---- Upvalues ----

GcRef LuaState::find_upvalue(std::uint64_t level)
{
    std::size_t pos = 0;
    for (; pos < open_upvalues.size(); ++pos) {
        Upvalue* u = gc.upvalues.get(open_upvalues[pos]);
        if (!u || !u->open)
            continue;
        if (u->slot == level)
            return open_upvalues[pos];
        if (u->slot < level)
            break;
    }
    Upvalue u;
    u.open = true;
    u.slot = level;
    GcRef r = gc.alloc_upvalue(u);
    open_upvalues.insert(open_upvalues.begin() + static_cast<std::ptrdiff_t>(pos), r);
    return r;
}

void LuaState::close_upvalues(std::uint64_t level)
{
    std::size_t n = 0;
    while (n < open_upvalues.size()) {
        GcRef r = open_upvalues[n];
        Upvalue* u = gc.upvalues.get(r);
        if (!u || !u->open || u->slot < level)
            break;
        u->value = stack_get(u->slot);
        u->open = false;
        gc.barrier_forward_val(gc.upvalues.mark(r.index), u->value);
        ++n;
    }
    open_upvalues.erase(open_upvalues.begin(), open_upvalues.begin() + static_cast<std::ptrdiff_t>(n));
}

void LuaState::upvalue_set(GcRef ref, Val const& v)
{
    Upvalue* u = gc.upvalues.get(ref);
    if (!u)
        return;
    if (u->open) {
        stack_set(u->slot, v);
    } else {
        u->value = v;
        gc.barrier_forward_val(gc.upvalues.mark(ref.index), v);
    }
}

// ---- Calls ----

// The position of the running function for the limit errors: like the
// interpreter's own errors, a Lua function always gets one (line 0 when its
// line information was stripped), a host function none.
std::string LuaState::current_position()
{
    Closure* c = gc.closure(stack_get(frames[ci].func));
    if (!c || !c->is_lua || !c->proto)
        return {};
    Proto const& p = *c->proto;
    std::uint64_t pc = frames[ci].saved_pc;
    std::uint32_t line = 0;
    if (pc >= 1 && pc <= p.lineinfo.size())
        line = p.lineinfo[pc - 1];
    else if (!p.lineinfo.empty())
        line = p.lineinfo[0];
    return fmt::format("{}:{}: ", chunkid(p.source), line);
}

LuaResult<> LuaState::check_stack_overflow()
{
    if (call_depth < kMaxHostCalls)
        return {};
    if (call_depth == kMaxHostCalls)
        return rt_error(current_position() + "stack overflow");
    if (call_depth >= kMaxHostCallsHard)
        return rt_error("stack overflow");
    return {};
}

LuaResult<> LuaState::call_function(std::uint64_t func, int nresults)
{
    ++host_call_depth;
    ++call_depth;
    LuaResult<> r = check_stack_overflow();
    if (r) {
        auto pre = precall(func, nresults);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = execute();
    }
    --call_depth;
    --host_call_depth;
    return r;
}

LuaResult<bool> LuaState::precall(std::uint64_t func, int nresults)
{
    std::uint64_t in_use = ci + 1;
    if (!frame_overflow && in_use >= kMaxFrames) {
        frame_overflow = true;
        return rt_error(current_position() + "stack overflow");
    }
    if (frame_overflow && in_use >= kMaxFramesOverflow)
        return rt_error("stack overflow");

    Val fv = stack_get(func);
    if (fv.tag != Tag::Function) {
        auto tm = gettmbyobj(gc, fv, Tm::Call);
        if (!tm || tm->tag != Tag::Function) {
            CallInfo const& cur = frames[ci];
            Closure* cc = cur.is_lua ? gc.closure(stack_get(cur.func)) : nullptr;
            if (cc && cc->is_lua && func >= cur.base)
                return std::unexpected(execute::type_error(*this, *cc->proto, cur.saved_pc, cur.base, static_cast<unsigned>(func - cur.base), "call"));
            return rt_error(fmt::format("attempt to call a {} value", type_name(fv.tag)));
        }
        ensure_size(top + 1);
        for (std::uint64_t i = top; i > func; --i)
            stack[i] = stack[i - 1];
        ++top;
        stack[func] = *tm;
        fv = *tm;
    }
    Closure* cl = gc.closures.get(fv.r);
    if (!cl)
        return rt_error("invalid function reference");

    if (!cl->is_lua) {
        ensure_stack(kMinHostStack);
        CallInfo nci;
        nci.func = func;
        nci.base = func + 1;
        nci.top = top + kMinHostStack;
        nci.nresults = nresults;
        nci.is_lua = false;
        if (ci + 1 < frames.size())
            frames[ci + 1] = nci;
        else
            frames.push_back(nci);
        ++ci;
        base = func + 1;
        if (hook_mask & kHookCall)
            if (auto h = callhook("call", -1); !h)
                return std::unexpected(std::move(h.error()));
        HostFunction fn = cl->fn;
        auto n = fn(*this);
        if (!n) {
            LuaError e = std::move(n.error());
            if (!error_value && e.is_runtime() && frames[ci].func == func && !frames[ci].is_lua) {
                std::string& m = e.runtime.message;
                if (!m.starts_with("attempt to ") && !m.starts_with("loop in ")) {
                    std::string where = get_where(1);
                    if (!where.empty() && !m.starts_with(where))
                        m = where + m;
                }
            }
            return std::unexpected(std::move(e));
        }
        std::uint64_t count = *n;
        poscall(top >= count ? top - count : 0);
        return true;
    }

    Proto const& p = *cl->proto;
    std::uint64_t nargs = top > func + 1 ? top - func - 1 : 0;
    std::uint64_t np = p.num_params;
    std::uint64_t new_base;
    if (!(p.is_vararg & kVarargIsVararg)) {
        if (nargs > np)
            top = func + 1 + np;
        ensure_size(func + 1 + np + p.max_stack + kMinHostStack);
        for (; nargs < np; ++nargs)
            stack[top++] = Val();
        new_base = func + 1;
    } else {
        ensure_size(top + np + p.max_stack + kMinHostStack + 1);
        for (; nargs < np; ++nargs)
            stack[top++] = Val();
        std::optional<Val> arg_table;
        if (p.is_vararg & kVarargNeedsArg) {
            std::uint64_t nvar = nargs - np;
            Table t;
            t.lua50 = gc.lua50_tables;
            for (std::uint64_t i = 0; i < nvar; ++i)
                (void)t.raw_set_impl(Val::number(static_cast<double>(i + 1)), stack[func + 1 + np + i]);
            (void)t.raw_set_impl(new_string("n"), Val::number(static_cast<double>(nvar)));
            arg_table = Val::object(Tag::Table, gc.alloc_table(std::move(t)));
        }
        std::uint64_t fixed = func + 1;
        new_base = top;
        for (std::uint64_t i = 0; i < np; ++i) {
            stack[top++] = stack[fixed + i];
            stack[fixed + i] = Val();
        }
        if (arg_table)
            stack[top++] = *arg_table;
    }
    std::uint64_t frame_top = new_base + p.max_stack;
    ensure_size(frame_top + kMinHostStack);
    for (; top < frame_top; ++top)
        stack[top] = Val();
    top = frame_top;
    CallInfo nci;
    nci.func = func;
    nci.base = new_base;
    nci.top = frame_top;
    nci.saved_pc = 0;
    nci.nresults = nresults;
    nci.is_lua = true;
    nci.closure = cl;
    if (ci + 1 < frames.size())
        frames[ci + 1] = nci;
    else
        frames.push_back(nci);
    ++ci;
    base = new_base;
    if (hook_mask & kHookCall) {
        frames[ci].saved_pc = 1;
        if (auto h = callhook("call", -1); !h)
            return std::unexpected(std::move(h.error()));
        if (frames[ci].saved_pc > 0)
            --frames[ci].saved_pc;
    }
    return false;
}

bool LuaState::poscall(std::uint64_t first)
{
    if (hook_mask & kHookReturn) {
        (void)callhook("return", -1);
        for (std::int32_t i = 0; i < frames[ci].tailcalls; ++i)
            (void)callhook("tail return", -1);
    }
    std::uint64_t res = frames[ci].func;
    int wanted = frames[ci].nresults;
    if (ci > 0)
        --ci;
    base = frames[ci].base;
    if (wanted == -1) {
        std::uint64_t n = top > first ? top - first : 0;
        for (std::uint64_t i = 0; i < n; ++i)
            stack[res + i] = stack[first + i];
        top = res + n;
        return false;
    }
    auto w = static_cast<std::uint64_t>(wanted);
    std::uint64_t avail = top > first ? top - first : 0;
    ensure_size(res + w);
    std::uint64_t i = 0;
    for (; i < w && i < avail; ++i)
        stack[res + i] = stack[first + i];
    for (; i < w; ++i)
        stack[res + i] = Val();
    top = res + w;
    return true;
}

LuaResult<> LuaState::callhook(char const* event, int line)
{
    if (!allow_hook || hook.is_nil())
        return {};
    std::uint64_t old_frame_top = frames[ci].top;
    std::uint64_t old_top = top;
    ensure_stack(kMinHostStack);
    frames[ci].top = top + kMinHostStack;
    allow_hook = false;
    std::uint64_t func = top;
    push(hook);
    push(new_string(event));
    push(line >= 0 ? Val::number(line) : Val());
    ++call_depth;
    ++host_call_depth;
    LuaResult<> r = check_stack_overflow();
    if (r) {
        auto pre = precall(func, 0);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = execute();
    }
    --call_depth;
    --host_call_depth;
    allow_hook = true;
    frames[ci].top = old_frame_top;
    top = old_top;
    return r;
}

std::optional<Val> LuaState::protected_call(std::uint64_t func, int nresults)
{
    std::uint64_t old_ci = ci;
    std::uint16_t old_host = host_call_depth;
    std::uint16_t old_depth = call_depth;
    error_value.reset();
    auto r = call_function(func, nresults);
    if (r)
        return std::nullopt;
    ci = old_ci;
    base = frames[ci].base;
    host_call_depth = old_host;
    call_depth = old_depth;
    if (ci < kMaxFrames)
        frame_overflow = false;
    close_upvalues(func);
    Val v;
    if (error_value) {
        v = *error_value;
        error_value.reset();
    } else {
        v = new_string(r.error().fmt());
    }
    top = func;
    return v;
}

// ---- Embedding operations ----

LuaResult<Val> LuaState::gettable(Val t, Val const& k)
{
    for (int pass = 0; pass < 100; ++pass) {
        if (Table* tab = gc.table(t)) {
            Val v = tab->get(k);
            if (!v.is_nil())
                return v;
        }
        auto tm = gettmbyobj(gc, t, Tm::Index);
        if (!tm)
            return Val();
        if (tm->tag == Tag::Function) {
            std::uint64_t func = top;
            ensure_stack(3);
            push(*tm);
            push(t);
            push(k);
            if (auto r = call_function(func, 1); !r)
                return std::unexpected(std::move(r.error()));
            Val v = stack_get(func);
            top = func;
            return v;
        }
        t = *tm;
    }
    return rt_error("loop in gettable");
}

LuaResult<> LuaState::settable(Val t, Val const& k, Val const& v)
{
    for (int pass = 0; pass < 100; ++pass) {
        std::optional<Val> tm;
        if (t.tag == Tag::Table) {
            Table* tab = gc.table(t);
            if (!tab)
                return rt_error("invalid table reference");
            if (!tab->get(k).is_nil()) {
                if (auto r = tab->raw_set(k, v); !r)
                    return r;
                gc.barrier_back(t.r);
                return {};
            }
            if (tab->metatable)
                tm = fasttm(gc, *tab->metatable, Tm::NewIndex);
            if (!tm) {
                if (auto r = tab->raw_set(k, v); !r)
                    return r;
                gc.barrier_back(t.r);
                return {};
            }
        } else {
            tm = gettmbyobj(gc, t, Tm::NewIndex);
            if (!tm)
                return rt_error(fmt::format("attempt to index a {} value", type_name(t.tag)));
        }
        if (tm->tag == Tag::Function) {
            std::uint64_t func = top;
            ensure_stack(4);
            push(*tm);
            push(t);
            push(k);
            push(v);
            if (auto r = call_function(func, 0); !r)
                return r;
            top = func;
            return {};
        }
        t = *tm;
    }
    return rt_error("loop in settable");
}

LuaError compare_error(Tag a, Tag b)
{
    return LuaError::rt(fmt::format("attempt to compare {} with {}", type_name(a), type_name(b)));
}

LuaResult<bool> LuaState::api_equal(Val const& a, Val const& b)
{
    if (val_raw_equal(gc, a, b))
        return true;
    if (a.tag != b.tag || (a.tag != Tag::Table && a.tag != Tag::Userdata))
        return false;
    auto tm1 = gettmbyobj(gc, a, Tm::Eq);
    if (!tm1)
        return false;
    auto tm2 = gettmbyobj(gc, b, Tm::Eq);
    if (!val_raw_equal(gc, *tm1, tm2 ? *tm2 : Val()))
        return false;
    std::uint64_t func = top;
    if (auto r = execute::call_tm_res(*this, *tm1, a, b, func); !r)
        return std::unexpected(std::move(r.error()));
    bool res = stack_get(func).truthy();
    top = func;
    return res;
}

LuaResult<bool> LuaState::api_lessthan(Val const& a, Val const& b)
{
    if (a.tag == Tag::Number && b.tag == Tag::Number)
        return a.n < b.n;
    if (a.tag == Tag::String && b.tag == Tag::String) {
        LuaString* x = gc.str(a);
        LuaString* y = gc.str(b);
        if (!x || !y)
            return std::unexpected(compare_error(Tag::String, Tag::String));
        return execute::l_strcmp(x->bytes, y->bytes) < 0;
    }
    if (a.tag == b.tag) {
        auto tm1 = gettmbyobj(gc, a, Tm::Lt);
        if (tm1) {
            auto tm2 = gettmbyobj(gc, b, Tm::Lt);
            if (val_raw_equal(gc, *tm1, tm2 ? *tm2 : Val())) {
                std::uint64_t func = top;
                if (auto r = execute::call_tm_res(*this, *tm1, a, b, func); !r)
                    return std::unexpected(std::move(r.error()));
                bool res = stack_get(func).truthy();
                top = func;
                return res;
            }
        }
    }
    return std::unexpected(compare_error(a.tag, b.tag));
}

LuaResult<> LuaState::api_concat(std::uint32_t n)
{
    if (n == 0) {
        push(new_string(""));
        return {};
    }
    auto is_strnum = [&](Val const& v) { return v.tag == Tag::Number || (v.tag == Tag::String && gc.str(v)); };
    while (n > 1) {
        Val upper = stack_get(top - 1);
        Val lower = stack_get(top - 2);
        if (is_strnum(upper) && is_strnum(lower)) {
            std::uint32_t run = 2;
            while (run < n && is_strnum(stack_get(top - run - 1)))
                ++run;
            std::string joined;
            for (std::uint32_t i = run; i > 0; --i)
                joined += to_display(stack_get(top - i));
            std::uint64_t first = top - run;
            stack_set(first, new_string(joined));
            top = first + 1;
            n -= run - 1;
            continue;
        }
        auto tm = gettmbyobj(gc, lower, Tm::Concat);
        if (!tm)
            tm = gettmbyobj(gc, upper, Tm::Concat);
        if (!tm)
            return rt_error(fmt::format("attempt to concatenate a {} value", type_name(is_strnum(lower) ? upper.tag : lower.tag)));
        std::uint64_t dest = top - 2;
        if (auto r = execute::call_tm_res(*this, *tm, lower, upper, dest); !r)
            return r;
        top = dest + 1;
        --n;
    }
    return {};
}

LuaResult<double> LuaState::check_number(int n)
{
    std::uint64_t slot = base + static_cast<std::uint64_t>(n) - 1;
    if (slot < top && slot < stack.size()) {
        Val v = stack[slot];
        if (v.is_number())
            return v.n;
        if (auto d = execute::coerce_to_number(gc, v))
            return *d;
    }
    return std::unexpected(type_error(n, "number"));
}

LuaResult<std::string> LuaState::check_string(int n)
{
    std::uint64_t slot = base + static_cast<std::uint64_t>(n) - 1;
    if (slot < top && slot < stack.size()) {
        Val v = stack[slot];
        if (v.is_number())
            return format_number(v.n);
        if (LuaString* s = gc.str(v))
            return s->bytes;
    }
    return std::unexpected(type_error(n, "string"));
}

LuaError LuaState::type_error(int n, std::string_view expected)
{
    std::uint64_t slot = base + static_cast<std::uint64_t>(n) - 1;
    std::string actual;
    if (slot >= top)
        actual = "no value";
    else if (slot >= stack.size())
        actual = "nil";
    else
        actual = type_name(stack[slot].tag);
    return arg_error(n, fmt::format("{} expected, got {}", expected, actual));
}

LuaError LuaState::arg_error(int n, std::string_view message)
{
    auto name = getfuncname(*this, ci);
    if (!name)
        return LuaError::rt(fmt::format("bad argument #{} to '?' ({})", n, message));
    if (name->kind == "method") {
        if (n == 0 || n == 1)
            return LuaError::rt(fmt::format("calling '{}' on bad self ({})", name->name, message));
        return LuaError::rt(fmt::format("bad argument #{} to '{}' ({})", n - 1, name->name, message));
    }
    return LuaError::rt(fmt::format("bad argument #{} to '{}' ({})", n, name->name, message));
}

std::string LuaState::get_where(std::uint32_t level)
{
    if (level > ci)
        return {};
    CallInfo const& f = frames[ci - level];
    Closure* c = gc.closure(stack_get(f.func));
    if (!c || !c->is_lua || !c->proto)
        return {};
    Proto const& p = *c->proto;
    std::uint64_t n = p.lineinfo.size();
    if (n == 0)
        return {};
    std::uint64_t pc = f.saved_pc;
    std::uint32_t line = (pc >= 1 && pc <= n) ? p.lineinfo[pc - 1] : p.lineinfo[0];
    return fmt::format("{}:{}: ", chunkid(p.source), line);
}

} // namespace brinevm

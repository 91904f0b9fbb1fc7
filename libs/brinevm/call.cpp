// Calls, returns, the nesting limits, debug hooks and the protected-call boundary.
#include "brinevm/state.h"

#include "brinevm/execute.h"
#include "quelvara_base/try.h"

#include <fmt/format.h>

namespace brinevm {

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
    // An embedder calls here outside any protected call as well: memory
    // the system refuses inside is the call's "not enough memory" error,
    // never an exception out of the runtime. The depths are restored as
    // they were, since a refusal skips the frames that would lower them.
    std::uint16_t const old_host_depth = host_call_depth;
    std::uint16_t const old_depth = call_depth;
    LuaResult<> r = catching_alloc_failure([&]() -> LuaResult<> {
        ++host_call_depth;
        ++call_depth;
        QUELVARA_TRY(check_stack_overflow());
        auto pre = precall(func, nresults);
        if (!pre)
            return std::unexpected(std::move(pre.error()));
        if (!*pre)
            return execute();
        return {};
    });
    call_depth = old_depth;
    host_call_depth = old_host_depth;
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
        QUELVARA_TRY(call_host(cl, func, nresults));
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
    nci.code = p.code.data();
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

namespace {

// The return of the current frame without its hooks: the results from
// `first` up to the top moved to the frame's function slot (as many as the
// caller wants, nil-padded; all of them when it wants -1), and the caller
// current again. True when the caller wanted a fixed count. Inlined into
// both of its callers, poscall and call_host.
[[gnu::always_inline]] inline bool move_results(LuaState& L, std::uint64_t first)
{
    CallInfo const& done = L.frames[L.ci];
    std::uint64_t const res = done.func;
    int const wanted = done.nresults;
    if (L.ci > 0)
        --L.ci;
    L.base = L.frames[L.ci].base;
    std::uint64_t const top = L.top;
    std::uint64_t const avail = top > first ? top - first : 0;
    if (wanted == -1) {
        Val* st = L.stack.data();
        for (std::uint64_t i = 0; i < avail; ++i)
            st[res + i] = st[first + i];
        L.top = res + avail;
        return false;
    }
    auto w = static_cast<std::uint64_t>(wanted);
    L.ensure_size(res + w);
    Val* st = L.stack.data();
    std::uint64_t i = 0;
    for (; i < w && i < avail; ++i)
        st[res + i] = st[first + i];
    for (; i < w; ++i)
        st[res + i] = Val();
    L.top = res + w;
    return true;
}

} // namespace

LuaResult<> LuaState::call_host(Closure* cl, std::uint64_t func, int nresults)
{
    ensure_stack(kMinHostStack);
    // The frame is written field by field in place: most calls reuse a
    // record that an earlier call left.
    std::uint64_t const nci = ci + 1;
    if (nci < frames.size()) {
        CallInfo& f = frames[nci];
        f.func = func;
        f.base = func + 1;
        f.top = top + kMinHostStack;
        f.saved_pc = 0;
        f.nresults = nresults;
        f.tailcalls = 0;
        f.is_lua = false;
        f.closure = nullptr;
        f.code = nullptr;
    } else {
        frames.push_back(CallInfo { func, func + 1, top + kMinHostStack, 0, nresults, 0, false, nullptr, nullptr });
    }
    ci = nci;
    base = func + 1;
    if (hook_mask & kHookCall)
        if (auto h = callhook("call", -1); !h)
            return std::unexpected(std::move(h.error()));
    HostFunction fn = cl->fn;
    std::uint64_t const used_before = gc.counted_bytes();
    std::uint64_t const caught_before = gc.refusals_caught;
    auto n = fn(*this);
    if (!n) [[unlikely]] {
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
    // The collector's turn for what the function allocated, while its
    // frame is still current: the results lie below `top`, so the
    // collector sees them, and an error is the host function's own,
    // never raised in its caller's frame.
    if (gc.alloc_count >= gc.threshold || gc.collect_after_refusal || gc.over_memory_limit()) [[unlikely]]
        if (auto r = host_allocations_check(used_before, caught_before); !r)
            return std::unexpected(std::move(r.error()));
    std::uint64_t const first = top >= count ? top - count : 0;
    if (hook_mask & kHookReturn) [[unlikely]]
        poscall(first);
    else
        move_results(*this, first);
    return {};
}

bool LuaState::poscall(std::uint64_t first)
{
    if (hook_mask & kHookReturn) {
        (void)callhook("return", -1);
        for (std::int32_t i = 0; i < frames[ci].tailcalls; ++i)
            (void)callhook("tail return", -1);
    }
    return move_results(*this, first);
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

void LuaState::recover_from_alloc_failure(bool old_allow_hook, bool old_running)
{
    // The system refused memory somewhere inside: every structure grows only
    // after its new storage is in hand, so the state stays sound; what the
    // unwinding skipped is reset here. A refusal caught inside a finalizer
    // leaves the collection that runs it marked as running.
    gc.running = old_running;
    allow_hook = old_allow_hook;
    error_value.reset();
    gc.collect_after_refusal = true;
    gc.threshold = 0;
    // A refusal while marking (a gray list or a barrier that could not
    // grow) may have left a gray object off the lists, whose contents would
    // then never be marked: the marking starts over. The sweep that comes
    // first frees nothing that was live, as when a full collection begins.
    if (gc.phase == GcPhase::Propagate) {
        gc.gray.clear();
        gc.gray_again.clear();
        gc.weak.clear();
        gc.phase = GcPhase::SweepStrings;
        gc.sweep_pos = 0;
        gc.sweep_arena = 0;
    }
}

LuaResult<> LuaState::call_protected_alloc(std::uint64_t func, int nresults)
{
    return catching_alloc_failure([&] { return call_function(func, nresults); });
}

void LuaState::clear_unwound_slots(std::uint64_t from, std::uint64_t caller_ci, std::uint64_t error_ci)
{
    std::uint64_t end = top;
    for (std::uint64_t i = caller_ci > 0 ? caller_ci - 1 : 0; i <= error_ci && i < frames.size(); ++i)
        end = std::max(end, frames[i].top);
    end = std::min<std::uint64_t>(end, stack.size());
    for (std::uint64_t i = from; i < end; ++i)
        stack[i].set_nil();
}

std::optional<Val> LuaState::protected_call(std::uint64_t func, int nresults)
{
    std::uint64_t old_ci = ci;
    std::uint16_t old_host = host_call_depth;
    std::uint16_t old_depth = call_depth;
    error_value.reset();
    auto r = call_protected_alloc(func, nresults);
    if (r)
        return std::nullopt;
    std::uint64_t const error_ci = ci;
    ci = old_ci;
    base = frames[ci].base;
    host_call_depth = old_host;
    call_depth = old_depth;
    if (ci < kMaxFrames)
        frame_overflow = false;
    close_upvalues(func);
    clear_unwound_slots(func, old_ci, error_ci);
    if (r.error().kind == LuaError::Kind::OutOfMemory)
        ++gc.refusals_caught;
    Val v;
    if (error_value) {
        v = *error_value;
        error_value.reset();
    } else if (r.error().kind == LuaError::Kind::OutOfMemory) {
        v = gc.oom_text;
    } else {
        v = new_string(r.error().fmt());
    }
    top = func;
    return v;
}

} // namespace brinevm

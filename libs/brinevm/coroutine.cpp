// Coroutine threads: creation, the two state switches and the resume protocol.
#include "brinevm/state.h"

#include <algorithm>

namespace brinevm {

// Runs coroutines by swapping the fields of one LuaState: the running thread's stack, frames and
// hook settings live in the state, while other threads wait in records. resume_coroutine parks the
// resumer in resumers, loads the coroutine, runs it until it returns, yields or fails, then stores
// it and brings the resumer back. Open upvalues refer to stack slots, so they are closed before a
// stack leaves the state and reopened once it is back. A new thread has its function in slot 0 and
// a base frame from slot 1, where the first resume pushes its arguments.
LuaThread LuaThread::make(Val fn, GcRef globals)
{
    LuaThread t;
    t.stack.assign(40, Val());
    t.stack[0] = fn;
    t.base = 1;
    t.top = 1;
    t.frames.reserve(8);
    CallInfo base_frame;
    base_frame.func = 0;
    base_frame.base = 1;
    base_frame.top = 21;
    base_frame.nresults = -1;
    t.frames.push_back(base_frame);
    t.ci = 0;
    t.globals = globals;
    return t;
}

// ---- Switching ----

namespace {

// Moves the per-thread fields between a state and a record, in either direction.
template <class From, class To>
void move_part(From& from, To& to)
{
    to.stack = std::move(from.stack);
    to.frames = std::move(from.frames);
    to.open_upvalues = std::move(from.open_upvalues);
    // Move assignment leaves the source vectors with unspecified contents, so they are emptied
    // explicitly.
    from.stack.clear();
    from.frames.clear();
    from.open_upvalues.clear();
    // Compiled only for a target that has this field, which lets one template serve both
    // directions.
    if constexpr (requires { to.open_upvalue_bound; })
        to.open_upvalue_bound = LuaState::kAnyUpvalueSlot;
    to.base = from.base;
    to.top = from.top;
    to.ci = from.ci;
    to.host_call_depth = from.host_call_depth;
    to.call_depth = from.call_depth;
    to.frame_overflow = from.frame_overflow;
    to.hook_yielded = from.hook_yielded;
    to.error_value = std::move(from.error_value);
    from.error_value.reset();
    to.hook = from.hook;
    to.hook_count = from.hook_count;
    to.hook_count_left = from.hook_count_left;
    to.hook_mask = from.hook_mask;
    to.allow_hook = from.allow_hook;
    to.hook_yields = from.hook_yields;
    // Hook settings belong to the thread, so the source goes back to having no hook.
    from.hook = Val();
    from.hook_count = 0;
    from.hook_count_left = 0;
    from.hook_mask = 0;
    from.allow_hook = true;
    from.hook_yields = false;
}

} // namespace

// Copies the stack value of each open upvalue into the upvalue itself, so closures can go on using
// the variable while its stack is away. With keep, the returned pairs let reopen_upvalues link
// them to their slots again; without it the list is empty.
std::vector<std::pair<GcRef, std::uint64_t>> LuaState::close_open_upvalues_for_switch(bool keep)
{
    // Upvalues name stack slots by index, so those of a thread that stops
    // running are closed until it runs again (a dead thread's for good).
    // The list's room is taken before any upvalue changes.
    std::vector<std::pair<GcRef, std::uint64_t>> saved;
    if (keep)
        saved.reserve(open_upvalues.size());
    for (GcRef r : open_upvalues) {
        Upvalue* u = gc.upvalues.get(r);
        if (!u || !u->open)
            continue;
        if (keep)
            saved.emplace_back(r, u->slot);
        u->value = stack_get(u->slot);
        u->open = false;
        // The upvalue now holds the value itself, so the collector must be told of this new
        // reference.
        gc.barrier_forward_val(gc.upvalues.mark(r.index), u->value);
    }
    open_upvalues.clear();
    return saved;
}

// Undoes the closing once the thread's stack is back in the state. The stack must be loaded first,
// since slots are written here.
void LuaState::reopen_upvalues(std::vector<std::pair<GcRef, std::uint64_t>> saved)
{
    for (auto const& [r, slot] : saved) {
        Upvalue* u = gc.upvalues.get(r);
        if (!u)
            continue;
        // Another thread's closure may have assigned the variable meanwhile, so the upvalue's
        // value wins. If slot 5 held 1 at the yield and a closure stored 2 since, slot 5 becomes
        // 2.
        if (!u->open && slot < stack.size())
            stack[slot] = u->value;
        u->open = true;
        u->slot = slot;
        if (std::find(open_upvalues.begin(), open_upvalues.end(), r) == open_upvalues.end())
            open_upvalues.push_back(r);
    }
    auto slot_of = [&](GcRef r) -> std::uint64_t {
        Upvalue* u = gc.upvalues.get(r);
        return u && u->open ? u->slot : 0;
    };
    // Highest slot first; entries that are gone or closed count as slot 0 and go last.
    std::stable_sort(open_upvalues.begin(), open_upvalues.end(), [&](GcRef a, GcRef b) { return slot_of(a) > slot_of(b); });
    open_upvalue_bound = kAnyUpvalueSlot;
}

// Overwrites the state's fields, so the caller must have moved its own out first, as
// resume_coroutine does. If the reference finds no thread, the state is left as it was.
void LuaState::load_thread_by_ref(GcRef thread, std::uint8_t status)
{
    LuaThread* t = gc.threads.get(thread);
    if (!t)
        return;
    t->status = status;
    move_part(*t, *this);
    if (t->globals)
        globals = *t->globals;
    // The exchange empties the record's list, so the same pairs are not applied twice.
    reopen_upvalues(std::exchange(t->saved_upvalues, {}));
}

void LuaState::save_and_restore_by_ref(GcRef thread, std::uint8_t status, LuaThread& record)
{
    // Must come before move_part, because closing reads values from the stack that is about to
    // leave.
    auto saved = close_open_upvalues_for_switch(status != kThreadDead);
    if (LuaThread* t = gc.threads.get(thread)) {
        move_part(*this, *t);
        t->saved_upvalues = std::move(saved);
        t->globals = globals;
        t->status = status;
    } else {
        LuaThread dropped;
        // With no record to store into, the fields still have to leave the state before the
        // resumer's come in.
        move_part(*this, dropped);
    }
    move_part(record, *this);
    if (record.globals)
        globals = *record.globals;
    reopen_upvalues(std::exchange(record.saved_upvalues, {}));
}

// ---- Resume and yield ----

ResumeOutcome LuaState::resume_coroutine(GcRef co, std::uint32_t nargs)
{
    nargs = static_cast<std::uint32_t>(std::min<std::uint64_t>(nargs, top > base ? top - base : 0));
    // The arguments are copied out because the stack holding them is parked with the resumer.
    std::vector<Val> args(stack.begin() + static_cast<std::ptrdiff_t>(top - nargs), stack.begin() + static_cast<std::ptrdiff_t>(top));
    top -= nargs;
    auto refuse = [&](char const* message) {
        push(new_string(message));
        return ResumeOutcome { false, 1 };
    };
    LuaThread* t = gc.threads.get(co);
    if (!t || t->status == kThreadDead)
        return refuse("cannot resume dead coroutine");
    if (t->status != kThreadCreated && t->status != kThreadSuspended)
        return refuse("cannot resume non-suspended coroutine");
    // Each resume nests the interpreter on the host stack.
    if (call_depth >= kMaxHostCalls || resumers.size() >= kMaxHostCalls)
        return refuse("C stack overflow");
    // Loading sets the status to running, so whether this is a first resume is noted beforehand.
    std::uint8_t start = t->status;
    std::uint16_t outer_depth = call_depth;
    std::uint16_t outer_base = m_coroutine_depth;

    // What the switches need of memory is taken before the state changes:
    // from here to the switch back nothing may be refused half-way.
    std::vector<Val> results;
    results.reserve(1);
    resumers.reserve(resumers.size() + 1);
    LuaThread record;
    record.saved_upvalues = close_open_upvalues_for_switch(true);
    move_part(*this, record);
    // move_part does not carry globals, so they are saved separately.
    record.globals = globals;
    record.status = kThreadNormal;
    std::optional<GcRef> outer_thread = current_thread;
    resumers.push_back(std::move(record));
    current_thread = co;

    LuaResult<> r = catching_alloc_failure([&]() -> LuaResult<> {
        load_thread_by_ref(co, kThreadRunning);
        // Must follow the load, which brings in the depth stored with the thread. Counting on from
        // the resumer makes nested resumes add up towards kMaxHostCalls.
        call_depth = static_cast<std::uint16_t>(outer_depth + 1);
        m_coroutine_depth = call_depth;
        if (start == kThreadCreated) {
            for (Val const& a : args)
                push(a);
            // Calls the function in slot 0 with what was pushed after it: two arguments lie in
            // slots 1 and 2. A true result means there is no Lua code left to execute.
            auto pre = precall(0, -1);
            if (!pre)
                return std::unexpected(std::move(pre.error()));
            if (!*pre)
                return execute();
            return {};
        }
        if (hook_yielded) {
            // Yielded by a hook: the interrupted instruction runs again.
            hook_yielded = false;
            return execute_from(ci);
        }
        // The host function that yielded returns the resume arguments.
        for (Val const& a : args)
            push(a);
        // The argument is the slot of the first pushed value: with top at 10 and two arguments,
        // top becomes 12 and poscall gets 10.
        if (poscall(top - args.size()))
            top = frames[ci].top;
        // Frame 0 is the base frame set up by make and has no bytecode to continue. What is on the
        // stack then counts as the coroutine's results.
        if (ci > 0)
            return execute_from(ci);
        return {};
    });

    bool ok = true;
    std::uint8_t status = kThreadDead;
    try {
        if (r) {
            // The function started in slot 0, so on a normal return everything from there up to
            // top is a result.
            results.assign(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(top, stack.size())));
        } else if (r.error().kind == LuaError::Kind::Yield) {
            // Yielded values are the topmost ones: with top 12 and a count of 2, slots 10 and 11
            // are taken.
            std::uint64_t n = std::min<std::uint64_t>(r.error().yield_count, top);
            results.assign(stack.begin() + static_cast<std::ptrdiff_t>(top - n), stack.begin() + static_cast<std::ptrdiff_t>(top));
            status = kThreadSuspended;
        } else {
            ok = false;
            if (r.error().kind == LuaError::Kind::OutOfMemory)
                ++gc.refusals_caught;
            // A Lua error value takes precedence over the message text. It is taken now because
            // the switch back would move it into the coroutine's record.
            if (error_value) {
                results.push_back(*error_value);
                error_value.reset();
            } else if (r.error().kind == LuaError::Kind::OutOfMemory) {
                results.push_back(gc.oom_text);
            } else {
                results.push_back(new_string(r.error().fmt()));
            }
        }
    } catch (std::bad_alloc const&) {
        // Refused while taking the results: the coroutine dies with the
        // out-of-memory error (the room for one result was taken earlier).
        recover_from_alloc_failure(allow_hook, gc.running);
        ++gc.refusals_caught;
        ok = false;
        status = kThreadDead;
        // clear keeps the capacity, so the next push_back needs no memory.
        results.clear();
        results.push_back(gc.oom_text);
    }
    LuaThread back = std::move(resumers.back());
    resumers.pop_back();
    try {
        save_and_restore_by_ref(co, status, back);
    } catch (std::bad_alloc const&) {
        // No room to list a suspended thread's upvalues (taken before the
        // switch changes anything): it dies with the out-of-memory error.
        recover_from_alloc_failure(allow_hook, gc.running);
        ++gc.refusals_caught;
        ok = false;
        status = kThreadDead;
        results.clear();
        results.push_back(gc.oom_text);
        // With the dead status no upvalue list is reserved, so the step that was refused is not
        // repeated.
        save_and_restore_by_ref(co, status, back);
    }
    current_thread = outer_thread;
    m_coroutine_depth = outer_base;
    // Done after the switch back, so the values land on the resumer's stack.
    ensure_stack(results.size() + kMinHostStack);
    for (Val const& v : results)
        push(v);
    return ResumeOutcome { ok, static_cast<std::uint32_t>(results.size()) };
}

// A yield travels as an error of its own kind, which resume_coroutine tells apart from a failure.
// The n values stay on top of the stack, where it collects them.
LuaError LuaState::yield_values(std::uint32_t n)
{
    if (!can_yield())
        return LuaError::rt("attempt to yield across metamethod/C-call boundary");
    return LuaError::yield(n);
}

} // namespace brinevm

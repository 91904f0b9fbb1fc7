// The Lua state: value stack, call frames, open upvalues, globals, registry and the collector.
#pragma once

#include "brinevm/error.h"
#include "brinevm/gc.h"
#include "brinevm/object.h"
#include "brinevm/value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brinevm {

class LuaState;

// What a resume handed back: the yielded or returned values, or (not ok)
// one error value, pushed on the resumer's stack.
struct ResumeOutcome {
    bool ok = false;
    std::uint32_t count = 0;
};

// "attempt to compare <type> with <type>", the embedding form.
LuaError compare_error(Tag a, Tag b);


// Hook event bits.
inline constexpr std::uint8_t kHookCall = 1;
inline constexpr std::uint8_t kHookReturn = 2;
inline constexpr std::uint8_t kHookLine = 4;
inline constexpr std::uint8_t kHookCount = 8;

// The hook mask of a running state, and the instruction table that the
// interpreter dispatches through: while a line or count hook is set, every
// entry leads to the hook check, so that the interpreter tests nothing
// between instructions otherwise. Every assignment of the mask picks the
// table; the interpreter publishes its two tables when it first runs and
// picks again on entry.
class HookMask {
public:
    HookMask() = default;
    HookMask& operator=(std::uint8_t mask)
    {
        m_mask = mask;
        pick_table();
        return *this;
    }
    operator std::uint8_t() const { return m_mask; }

    void* const* table() const { return m_table; }
    void pick_table()
    {
        m_table = s_tables[(m_mask & (kHookLine | kHookCount)) != 0 ? 1 : 0].load(std::memory_order_relaxed);
    }
    // The interpreter's plain and hooked tables.
    static void publish(void* const* plain, void* const* hooked)
    {
        s_tables[0].store(plain, std::memory_order_relaxed);
        s_tables[1].store(hooked, std::memory_order_relaxed);
    }

private:
    static inline std::atomic<void* const*> s_tables[2] {};
    void* const* m_table = nullptr;
    std::uint8_t m_mask = 0;
};

// Limits of nesting.
inline constexpr std::uint16_t kMaxHostCalls = 200;
inline constexpr std::uint16_t kMaxHostCallsHard = 225;
inline constexpr std::uint64_t kMaxFrames = 20000;
inline constexpr std::uint64_t kMaxFramesOverflow = 40000;
inline constexpr std::uint64_t kMinHostStack = 20;

class LuaState {
public:
    LuaState();
    LuaState(LuaState const&) = delete;
    LuaState& operator=(LuaState const&) = delete;

    // Per-thread part.
    std::vector<Val> stack;
    std::vector<CallInfo> frames;
    std::vector<GcRef> open_upvalues; // decreasing slot order
    // No open upvalue names a slot above this one (a bound, not always the
    // highest slot): a return from a frame whose base lies above it has no
    // upvalue to close. Anything that replaces the list wholesale sets it to
    // kAnyUpvalueSlot.
    std::uint64_t open_upvalue_bound = 0;
    static constexpr std::uint64_t kAnyUpvalueSlot = ~std::uint64_t(0);
    Val hook;
    std::uint32_t hook_count = 0;
    std::uint32_t hook_count_left = 0;
    HookMask hook_mask;
    bool allow_hook = true;
    bool hook_yields = false;
    std::optional<Val> error_value;
    std::uint64_t base = 1;
    std::uint64_t top = 1;
    std::uint64_t ci = 0;
    GcRef globals {};
    std::uint16_t host_call_depth = 0;
    std::uint16_t call_depth = 0;
    bool frame_overflow = false;
    bool hook_yielded = false;

    // Shared part.
    Gc gc;
    GcRef registry {};
    // One saved per-thread part for every coroutine resume in progress.
    std::vector<LuaThread> resumers;
    std::optional<GcRef> current_thread;
    std::uint64_t random_state = 1;
    // The standard library's own per-state data (its policy and shared values).
    std::shared_ptr<void> library_data;

    // Stack.
    // Both take the value by copy: it may be a slot of the stack they grow.
    void push(Val v)
    {
        if (top >= stack.size())
            stack.resize(top + 1);
        stack[top++] = v;
    }
    void stack_set(std::uint64_t slot, Val v)
    {
        if (slot >= stack.size())
            stack.resize(slot + 1);
        stack[slot] = v;
    }
    Val stack_get(std::uint64_t slot) const { return slot < stack.size() ? stack[slot] : Val(); }
    void ensure_stack(std::uint64_t n)
    {
        if (stack.size() < top + n)
            stack.resize(top + n);
    }
    // Makes the storage reach slot `end` - 1.
    void ensure_size(std::uint64_t end)
    {
        if (stack.size() < end)
            stack.resize(end);
    }
    CallInfo& frame() { return frames[ci]; }

    // Upvalues.
    UpvalRef find_upvalue(std::uint64_t level);
    void close_upvalues(std::uint64_t level);
    Val upvalue_get(GcRef ref) const
    {
        Upvalue* u = gc.upvalues.get(ref);
        if (!u)
            return Val();
        return u->open ? stack_get(u->slot) : u->value;
    }
    // Closes the open upvalues at or above `level`, when there are any.
    // Always inlined: every return asks, and mostly there are none.
    [[gnu::always_inline]] void close_upvalues_if_any(std::uint64_t level)
    {
        if (open_upvalue_bound < level || open_upvalues.empty())
            return;
        Upvalue* u = gc.upvalues.get(open_upvalues.front());
        if (u && u->open && u->slot < level)
            return;
        close_upvalues(level);
    }
    void upvalue_set(GcRef ref, Val v)
    {
        Upvalue* u = gc.upvalues.get(ref);
        if (!u)
            return;
        if (u->open) {
            stack_set(u->slot, v);
        } else {
            u->value = v;
            if (v.is_collectable())
                gc.barrier_forward_val(gc.upvalues.mark(ref.index), v);
        }
    }

    // Calls.
    LuaResult<> call_function(std::uint64_t func, int nresults);
    LuaResult<bool> precall(std::uint64_t func, int nresults);
    // Runs host function `cl`, whose value is at `func`, on the values
    // above it: its frame, the call hook, the collector's turn after it,
    // and its results moved to `func` as the caller wants them (poscall).
    // Every call of a host function comes here: precall for the general
    // path, the interpreter's CALL and TAILCALL for a direct one.
    LuaResult<> call_host(Closure* cl, std::uint64_t func, int nresults);
    bool poscall(std::uint64_t first_result);
    LuaResult<> check_stack_overflow();
    LuaResult<> callhook(char const* event, int line);
    LuaResult<> execute();
    // Protected call: runs the function at `func` with the values above it;
    // on error unwinds and returns the error value (top then = func).
    std::optional<Val> protected_call(std::uint64_t func, int nresults);
    // After an error unwound the frames from `caller_ci` + 1 to `error_ci`
    // (still in `frames`): the stack slots from `from` up to the highest
    // top those frames and their caller had are dead, and are cleared, so
    // that the collector does not keep what the failed call left in them
    // (a script that lets go of its data after a caught "not enough memory"
    // has the memory back).
    void clear_unwound_slots(std::uint64_t from, std::uint64_t caller_ci, std::uint64_t error_ci);
    // call_function at a protected boundary: an allocation the system
    // refuses anywhere inside becomes the "not enough memory" error.
    LuaResult<> call_protected_alloc(std::uint64_t func, int nresults);
    // Runs `body` the same way (the caller restores frames and stack).
    template <class F>
    LuaResult<> catching_alloc_failure(F&& body)
    {
        bool old_allow = allow_hook;
        bool old_running = gc.running;
        try {
            return body();
        } catch (std::bad_alloc const&) {
            recover_from_alloc_failure(old_allow, old_running);
            return std::unexpected(LuaError::oom());
        }
    }
    // What the unwinding skipped, reset: the hook permission and the
    // collector's running flag as they were where the refusal was caught.
    void recover_from_alloc_failure(bool old_allow_hook, bool old_running);

    // Loads source text or a precompiled chunk and makes a closure over the
    // globals (not pushed), or gives the syntax error.
    LuaResult<GcRef> load_bytes(std::span<const std::uint8_t> bytes, std::string_view chunk_name);

    // Embedding operations.
    LuaResult<Val> gettable(Val t, Val k);
    LuaResult<> settable(Val t, Val k, Val v);
    // Equality with "__eq", order with "__lt", concatenation of the n top
    // values with "__concat" (the embedding forms: errors carry no position).
    LuaResult<bool> api_equal(Val a, Val b);
    LuaResult<bool> api_lessthan(Val a, Val b);
    LuaResult<> api_concat(std::uint32_t n);
    LuaResult<double> check_number(int arg);
    LuaResult<std::string> check_string(int arg);
    LuaError type_error(int arg, std::string_view expected);
    LuaError arg_error(int arg, std::string_view message);
    std::string get_where(std::uint32_t level);
    std::string current_position();
    std::uint32_t nargs() const { return top > base ? static_cast<std::uint32_t>(top - base) : 0; }
    Val arg(int n) const { auto s = base + static_cast<std::uint64_t>(n) - 1; return s < top ? stack_get(s) : Val(); }

    // Values.
    Val new_string(std::string_view bytes) { return gc.intern_string(bytes); }
    std::string_view string_bytes(Val const& v) const
    {
        LuaString* s = gc.str(v);
        return s ? std::string_view(s->bytes) : std::string_view();
    }
    Val new_table(std::uint32_t narray = 0, std::uint32_t nhash = 0);
    Val new_host_function(HostFunction fn, std::string name);
    // The display text of any value, as tostring gives it without metamethods.
    std::string to_display(Val const& v) const;
    // Stores a global by name.
    void set_global(std::string_view name, Val const& v);

    // Coroutines. The running thread's part lives in the state; switching
    // moves it into the thread object and a resumer's record back.
    void load_thread_by_ref(GcRef thread, std::uint8_t status);
    void save_and_restore_by_ref(GcRef thread, std::uint8_t status, LuaThread& record);
    // Resumes a coroutine with the `nargs` values on top of the stack (they
    // are taken off) and pushes what it yields or returns, or its error.
    ResumeOutcome resume_coroutine(GcRef co, std::uint32_t nargs);
    // The error a host function returns to yield its `n` top values, or the
    // refusal when no coroutine runs or a host call lies in between.
    LuaError yield_values(std::uint32_t n);
    bool can_yield() const { return current_thread.has_value() && host_call_depth == 0 && call_depth == m_coroutine_depth; }
    // Runs the current frame and the `entered` Lua frames below it that one
    // invocation of the interpreter had entered (resuming a coroutine).
    LuaResult<> execute_from(std::uint64_t entered);

    // Collector.
    LuaResult<> gc_step_auto();
    LuaResult<bool> gc_step(std::uint64_t work_limit);
    LuaResult<> full_gc();
    LuaResult<bool> over_alloc_limit();
    // Before a growth of `bytes`: whether it stays under the memory limit
    // beside what is charged (after a full collection when it does not at
    // first), else "not enough memory". Checked before the memory is taken,
    // so the process never holds much more than the limit.
    LuaResult<> check_growth(std::uint64_t bytes);
    // The bytes a growth may still take under the memory limit.
    std::uint64_t growth_allowance() const
    {
        if (gc.memory_limit == kNoLimit)
            return kAnyGrowth;
        std::uint64_t used = gc.counted_bytes();
        return used >= gc.memory_limit ? 0 : gc.memory_limit - used;
    }
    // A raw store under the memory limit, barriered (Gc::table_store): a
    // growth past the limit runs a full collection and tries once more
    // before it fails.
    LuaResult<> raw_set_limited(GcRef table, Val key, Val value);
    // After a raw store made a table's storage grow from `before` charged
    // bytes: the growth is charged, a state still over its memory limit
    // after a full collection fails with "not enough memory", and the
    // table's barrier is run.
    LuaResult<> charge_table_growth(GcRef table, std::uint64_t before);
    // raw_set_limited followed by charge_table_growth: the raw stores of the
    // libraries (rawset, table.insert), charged as the interpreter's are.
    LuaResult<> raw_set_charged(GcRef table, Val key, Val value);
    LuaResult<std::uint64_t> gc_singlestep();
    void mark_roots();
    // The collector check run before instructions that allocate.
    LuaResult<> gc_check();
    // The same two steps without the test builds' injected failures: the
    // collector step below, then the memory limit ("not enough memory" when
    // a full collection leaves the state over it).
    LuaResult<> collector_check();
    // The automatic step when the count reached the threshold (after the
    // full collection a refused allocation asked for), never an error of
    // the memory limit. Run after host functions, whose allocations
    // (strings, userdata, tables) would otherwise never start a collection.
    LuaResult<> collector_step();
    // After a host function returned, its frame still current: the
    // collector step, then the memory limit for what the function made
    // without a check of its own (strings, userdata): when the state grew
    // from `used_before` counted bytes and is still over the limit after a
    // full collection, the function fails with "not enough memory". A
    // function that caught an out-of-memory error meanwhile (the count of
    // caught refusals moved from `caught_before`: pcall, xpcall, resume)
    // returns what it caught, and the script goes on.
    LuaResult<> host_allocations_check(std::uint64_t used_before, std::uint64_t caught_before);
    // The collector's stress mode (GcStress); a new state takes it from the
    // environment variable BRINEVM_GC_STRESS.
    void set_gc_stress(GcStress mode);
    GcStress gc_stress() const { return gc.stress; }
    // Walks every object reachable from the roots and reports references
    // that no longer resolve (a collector fault). Empty when sound.
    std::vector<std::string> verify_heap();

private:
    // Closes the open upvalues for a switch; with `keep`, lists them (and
    // their slots) for reopening.
    std::vector<std::pair<GcRef, std::uint64_t>> close_open_upvalues_for_switch(bool keep);
    void reopen_upvalues(std::vector<std::pair<GcRef, std::uint64_t>> saved);
    // The call depth at which the running coroutine's own frames run.
    std::uint16_t m_coroutine_depth = 0;

    void set_threshold();
    void apply_debt();
    // Keeps the threshold at 0 in the stress mode, so that every collector
    // check steps.
    void hold_threshold_for_stress();
    // The collector check's step in the stress mode.
    LuaResult<> stress_step();
    // The stress mode's heap check (verify_heap): a fault found is reported
    // on the standard error and ends the process.
    void check_heap_for_stress(char const* when);
    std::uint64_t traverse_table(GcRef r);
    std::uint64_t traverse_closure(GcRef r);
    // With `queue_again`, the thread goes on the gray-again list for the
    // atomic part, which traverses it again without queueing it.
    std::uint64_t traverse_thread(GcRef r, bool queue_again);
    // The walk that finds the gray objects left off the lists (Gc::lost_gray).
    std::uint64_t traverse_lost_gray();
    std::uint64_t traverse_running();
    std::uint64_t traverse_item(GrayItem const& item);
    void propagate_all();
    void atomic();
    LuaResult<std::uint64_t> finalize_one();
};

// An embedder's Lua world is exactly one state.
struct Lua {
    static std::unique_ptr<LuaState> new_empty() { return std::make_unique<LuaState>(); }
};

} // namespace brinevm

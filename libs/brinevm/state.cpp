// State creation, the value stack, open upvalues and the embedding operations.
#include "brinevm/state.h"

#include "brinevm/debug_info.h"
#include "brinevm/execute.h"

#include <cstdlib>
#include <fmt/format.h>
#include <string_view>

namespace brinevm {

// ---- Creation ----

namespace {

// The stress mode a new state starts in, from BRINEVM_GC_STRESS: the
// driver and every embedding (game 5, the 3D edition's script states) can
// be run under it unchanged.
GcStress stress_from_environment()
{
    char const* v = std::getenv("BRINEVM_GC_STRESS");
    if (!v)
        return GcStress::Off;
    std::string_view mode(v);
    // The match is exact and case-sensitive; an unset variable or another word leaves the mode
    // off.
    if (mode == "step")
        return GcStress::Step;
    if (mode == "full")
        return GcStress::Full;
    return GcStress::Off;
}

} // namespace

LuaState::LuaState()
{
    globals = gc.alloc_table(Table::with_sizes(0, 2));
    registry = gc.alloc_table(Table::with_sizes(0, 0));
    stack.resize(40);
    base = 1;
    top = 1;
    frames.reserve(8);
    // Frame 0 has no caller: its function slot is 0 and its values start at slot 1, with 20 slots
    // up to its top. It makes `frame()` valid before a call is made.
    CallInfo base_frame;
    base_frame.func = 0;
    base_frame.base = 1;
    base_frame.top = 21;
    frames.push_back(base_frame);
    ci = 0;
    if (GcStress mode = stress_from_environment(); mode != GcStress::Off)
        set_gc_stress(mode);
}

Val LuaState::new_table(std::uint32_t narray, std::uint32_t nhash)
{
    return Val::object(Tag::Table, gc.alloc_table(Table::with_sizes(narray, nhash)));
}

Val LuaState::new_host_function(HostFunction fn, std::string name)
{
    return Val::object(Tag::Function, gc.alloc_closure(Closure::make_host(fn, std::move(name))));
}

std::string LuaState::to_display(Val const& v) const
{
    if (LuaString* s = gc.str(v))
        return s->bytes;
    return v.fmt();
}

// A raw store into the globals table, so a "__newindex" handler there is not called. A failed
// store is not reported to the caller.
void LuaState::set_global(std::string_view name, Val const& v)
{
    Val key = new_string(name);
    if (Table* g = gc.tables.get(globals))
        (void)gc.table_store(globals, *g, key, v);
}

// ---- Upvalues ----

UpvalRef LuaState::find_upvalue(std::uint64_t level)
{
    // The list is in decreasing slot order, so the walk can stop at the first open entry below
    // `level`. With slots 9, 6 and 3 open, level 5 stops at position 2, and inserting there gives
    // 9, 6, 5, 3. An existing entry is returned as it is, which lets closures over one slot share
    // the variable.
    std::size_t pos = 0;
    for (; pos < open_upvalues.size(); ++pos) {
        Upvalue* u = gc.upvalues.get(open_upvalues[pos]);
        if (!u || !u->open)
            continue;
        if (u->slot == level)
            return UpvalRef { open_upvalues[pos], u };
        if (u->slot < level)
            break;
    }
    UpvalRef made = gc.new_upvalue(true, level);
    // The bound must cover the new slot, or `close_upvalues_if_any` would skip closing it on
    // return.
    open_upvalue_bound = std::max(open_upvalue_bound, level);
    open_upvalues.insert(open_upvalues.begin() + static_cast<std::ptrdiff_t>(pos), made.ref);
    return made;
}

// Works from the front, where the highest slots are. With 9, 6 and 3 open, level 5 closes 9 and 6,
// keeps 3 and lowers the bound to 3.
void LuaState::close_upvalues(std::uint64_t level)
{
    std::size_t n = 0;
    while (n < open_upvalues.size()) {
        GcRef r = open_upvalues[n];
        Upvalue* u = gc.upvalues.get(r);
        if (!u || !u->open || u->slot < level)
            break;
        // The value moves from the stack into the upvalue, so it outlives the slot, which may then
        // be reused.
        u->value = stack_get(u->slot);
        u->open = false;
        // The upvalue now holds the value itself, so the collector is told of the new reference in
        // case it has already marked the upvalue.
        gc.barrier_forward_val(gc.upvalues.mark(r.index), u->value);
        ++n;
    }
    if (n == open_upvalues.size())
        open_upvalues.clear();
    else
        open_upvalues.erase(open_upvalues.begin(), open_upvalues.begin() + static_cast<std::ptrdiff_t>(n));
    // What stays open lies below `level`, unless the list begins with an
    // entry that stopped the loop early.
    if (open_upvalues.empty())
        open_upvalue_bound = 0;
    else if (Upvalue* u = gc.upvalues.get(open_upvalues.front()); u && u->open && u->slot < level)
        open_upvalue_bound = u->slot;
}

// ---- Embedding operations ----

LuaResult<Val> LuaState::gettable(Val t, Val k)
{
    // Each pass follows one "__index" link. The cap of 100 turns a cycle of handlers into an error
    // instead of an endless loop.
    for (int pass = 0; pass < 100; ++pass) {
        if (Table* tab = gc.table(t)) {
            Val v = tab->get(k);
            if (!v.is_nil())
                return v;
        }
        auto tm = gettmbyobj(gc, t, Tm::Index);
        // A missing handler gives nil even when `t` is not a table, whereas `settable` reports an
        // error for such a value.
        if (!tm)
            return Val();
        if (tm->tag == Tag::Function) {
            // The handler goes at the old top with its two arguments above it. Its one result
            // comes back in that same slot, and top is then put back, so the caller's stack looks
            // untouched.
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
        // A handler that is not a function becomes the next value to index, with the same key.
        t = *tm;
    }
    return rt_error("loop in gettable");
}

LuaResult<> LuaState::settable(Val t, Val k, Val v)
{
    for (int pass = 0; pass < 100; ++pass) {
        std::optional<Val> tm;
        if (t.tag == Tag::Table) {
            Table* tab = gc.table(t);
            if (!tab)
                return rt_error("invalid table reference");
            // A key that already has a non-nil value is overwritten directly; "__newindex" is
            // consulted just for absent keys.
            if (!tab->get(k).is_nil()) {
                return gc.table_store(t.r, *tab, k, v);
            }
            if (tab->metatable)
                tm = fasttm(gc, *tab->metatable, Tm::NewIndex);
            if (!tm) {
                return gc.table_store(t.r, *tab, k, v);
            }
        } else {
            // A value that is not a table has nowhere to store, so without a handler this is an
            // error.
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
            // No results were asked for, so restoring top is enough to drop the call.
            top = func;
            return {};
        }
        t = *tm;
    }
    return rt_error("loop in settable");
}

LuaError compare_error(Tag a, Tag b)
{
    std::string_view n1 = type_name(a), n2 = type_name(b);
    // The names are compared, not the tags, so the wording follows what the reader of the message
    // sees.
    if (n1 == n2)
        return LuaError::rt(fmt::format("attempt to compare two {} values", n1));
    return LuaError::rt(fmt::format("attempt to compare {} with {}", n1, n2));
}

LuaResult<bool> LuaState::api_equal(Val a, Val b)
{
    if (val_raw_equal(gc, a, b))
        return true;
    // Handlers are tried just for two tables or two userdata; other values that are not raw equal
    // are unequal.
    if (a.tag != b.tag || (a.tag != Tag::Table && a.tag != Tag::Userdata))
        return false;
    auto tm1 = gettmbyobj(gc, a, Tm::Eq);
    if (!tm1)
        return false;
    auto tm2 = gettmbyobj(gc, b, Tm::Eq);
    // Both operands must carry the same handler. A missing second one stands as nil in this
    // comparison.
    if (!val_raw_equal(gc, *tm1, tm2 ? *tm2 : Val()))
        return false;
    std::uint64_t func = top;
    if (auto r = execute::call_tm_res(*this, *tm1, a, b, func); !r)
        return std::unexpected(std::move(r.error()));
    // The handler may return any value; its truth is the answer.
    bool res = stack_get(func).truthy();
    top = func;
    return res;
}

LuaResult<bool> LuaState::api_lessthan(Val a, Val b)
{
    // Numbers and strings are not converted to each other here: 1 against "2" ends in the
    // comparison error. A NaN on either side gives false.
    if (a.tag == Tag::Number && b.tag == Tag::Number)
        return a.n < b.n;
    if (a.tag == Tag::String && b.tag == Tag::String) {
        LuaString* x = gc.str(a);
        LuaString* y = gc.str(b);
        if (!x || !y)
            return std::unexpected(compare_error(Tag::String, Tag::String));
        return execute::l_strcmp(x->bytes, y->bytes) < 0;
    }
    // Operands of different types skip "__lt" and go straight to the error.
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

// Replaces the `n` values on top of the stack with one, working from the top down. The caller must
// have pushed at least `n`. A single value is left as it is, whatever its type.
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
            // Neighbouring strings and numbers are joined in one go, which avoids interning a
            // string for each pair. For "a", a table, "b", 1 the run is 2 and makes "b1"; the
            // table then meets "b1" through "__concat".
            std::uint32_t run = 2;
            while (run < n && is_strnum(stack_get(top - run - 1)))
                ++run;
            std::string joined;
            // Counting `i` down starts at the deepest slot of the run, which keeps the text in
            // stack order.
            for (std::uint32_t i = run; i > 0; --i)
                joined += to_display(stack_get(top - i));
            std::uint64_t first = top - run;
            stack_set(first, new_string(joined));
            top = first + 1;
            // A run of 3 values becomes 1, so `n` drops by 2.
            n -= run - 1;
            continue;
        }
        // The left operand's handler takes precedence over the right one's.
        auto tm = gettmbyobj(gc, lower, Tm::Concat);
        if (!tm)
            tm = gettmbyobj(gc, upper, Tm::Concat);
        if (!tm)
            return rt_error(fmt::format("attempt to concatenate a {} value", type_name(is_strnum(lower) ? upper.tag : lower.tag)));
        // The result lands in the lower operand's slot, so two values become one and the loop can
        // go on with it.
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
    // Arguments count from 1, so argument 1 is the slot at `base`.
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
        // A number is formatted into the returned text; the argument on the stack stays a number.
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
    // An argument at or past top was not passed. One below top but beyond the storage reads as
    // nil, as in `stack_get`.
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
    // A method call passes the object as argument 1, which the script did not write in its list.
    // So argument 2 is reported as #1, and argument 1 as a bad self.
    if (name->kind == "method") {
        if (n == 0 || n == 1)
            return LuaError::rt(fmt::format("calling '{}' on bad self ({})", name->name, message));
        return LuaError::rt(fmt::format("bad argument #{} to '{}' ({})", n - 1, name->name, message));
    }
    return LuaError::rt(fmt::format("bad argument #{} to '{}' ({})", n, name->name, message));
}

std::string LuaState::get_where(std::uint32_t level)
{
    // Level 0 is the current frame and level 1 its caller. Levels past frame 0 give no position;
    // without this test the unsigned subtraction below would wrap.
    if (level > ci)
        return {};
    CallInfo const& f = frames[ci - level];
    Closure* c = gc.closure(stack_get(f.func));
    // Host functions have no source lines, so they give an empty prefix.
    if (!c || !c->is_lua || !c->proto)
        return {};
    Proto const& p = *c->proto;
    std::uint64_t n = p.lineinfo.size();
    if (n == 0)
        return {};
    std::uint64_t pc = f.saved_pc;
    // The saved counter is one past the instruction being run: a value of 5 reads entry 4. A
    // counter outside the table falls back to the first line.
    std::uint32_t line = (pc >= 1 && pc <= n) ? p.lineinfo[pc - 1] : p.lineinfo[0];
    return fmt::format("{}:{}: ", chunkid(p.source), line);
}

} // namespace brinevm

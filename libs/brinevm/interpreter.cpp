// The interpreter loop: one dispatch loop per invocation, Lua-to-Lua calls without recursion.
#include "brinevm/debug_info.h"
#include "brinevm/execute.h"
#include "brinevm/opcodes.h"
#include "brinevm/state.h"
#include "quelvara_base/try.h"

#include <cassert>
#include <cmath>
#include <fmt/format.h>

// Threaded dispatch through a table of label addresses where the compiler
// has it (GCC and Clang); a plain switch elsewhere, or when asked for.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(BRINEVM_SWITCH_DISPATCH)
#define BRINEVM_THREADED_DISPATCH 1
#else
#define BRINEVM_THREADED_DISPATCH 0
#endif

namespace brinevm {

using namespace execute;

namespace {

// The nil that instructions copy from when a value is missing.
constexpr Val kNilValue {};

// Slots a Lua-to-Lua call clears unconditionally above the arguments it
// got (most functions need no more).
constexpr unsigned kCallNilRun = 4;

// The A register of an instruction: its field is bits 6 to 13, and a
// register is 16 bytes, so the byte offset is one shift and one mask.
static_assert(sizeof(Val) == 16);
inline Val* reg_a(Val* R, std::uint32_t i)
{
    return reinterpret_cast<Val*>(reinterpret_cast<char*>(R) + ((i >> 2) & 0xFF0));
}

// The B and C operands as register or constant, from the instruction word
// alone: the field shifted into place is already the byte offset (16 per
// value), and a constant's offset carries the constant bit (256 values, 4096
// bytes) to take off.
static_assert(kBitRK * sizeof(Val) == 0x1000);
// The base is chosen first and the offset added once: one select and one
// add rather than two candidate addresses.
// `kb` is the constants' address less the constant bit's offset.
inline Val const* rk_b(Val const* R, std::uintptr_t kb, std::uint32_t i)
{
    std::uintptr_t off = (i >> 19) & 0x1FF0;
    std::uintptr_t base = (i & (kBitRK << 23)) ? kb : reinterpret_cast<std::uintptr_t>(R);
    return reinterpret_cast<Val const*>(base + off);
}
inline Val const* rk_c(Val const* R, std::uintptr_t kb, std::uint32_t i)
{
    std::uintptr_t off = (i >> 10) & 0x1FF0;
    std::uintptr_t base = (i & (kBitRK << 14)) ? kb : reinterpret_cast<std::uintptr_t>(R);
    return reinterpret_cast<Val const*>(base + off);
}

// Largest array or hash size that a table-creating instruction reserves.
constexpr std::uint64_t kMaxSizeHint = std::uint64_t(1) << 20;

double arith_op(Op op, double a, double b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Mod: return std::fma(-std::floor(a / b), b, a);
    case Op::Pow: return std::pow(a, b);
    default: return 0;
    }
}

Tm arith_event(Op op)
{
    switch (op) {
    case Op::Add: return Tm::Add;
    case Op::Sub: return Tm::Sub;
    case Op::Mul: return Tm::Mul;
    case Op::Div: return Tm::Div;
    case Op::Mod: return Tm::Mod;
    default: return Tm::Pow;
    }
}

// Arithmetic on operands that are not both numbers: coercion, then the
// metamethods of the first and second operand.
[[gnu::noinline]] LuaResult<> arith_slow(LuaState& L, Op op, Val rb, Val rc, std::uint64_t dest, Site const& site, unsigned b, unsigned c)
{
    auto nb = coerce_to_number(L.gc, rb);
    auto nc = coerce_to_number(L.gc, rc);
    if (nb && nc) {
        L.stack_set(dest, Val::number(arith_op(op, *nb, *nc)));
        return {};
    }
    Tm ev = arith_event(op);
    auto tm = gettmbyobj(L.gc, rb, ev);
    if (!tm)
        tm = gettmbyobj(L.gc, rc, ev);
    if (tm)
        return call_tm_res(L, *tm, rb, rc, dest);
    bool second = nb.has_value();
    Val const& culprit = second ? rc : rb;
    unsigned field = second ? c : b;
    if (!is_k(field))
        return std::unexpected(type_error(L, *site.proto, site.pc, site.base, field, "perform arithmetic on"));
    return std::unexpected(runtime_error(*site.proto, site.pc, fmt::format("attempt to perform arithmetic on a {} value", type_name(culprit.tag))));
}

// CONCAT of registers first..last into `first`.
[[gnu::noinline]] LuaResult<> concat(LuaState& L, std::uint64_t total, std::uint64_t last, Site const& site)
{
    auto is_strnum = [&](Val const& v) { return v.tag == Tag::Number || (v.tag == Tag::String && L.gc.str(v)); };
    do {
        std::uint64_t top = last + 1; // one past the last remaining value
        Val top2 = L.stack_get(top - 2);
        Val top1 = L.stack_get(top - 1);
        std::uint64_t n = 2;
        if (is_strnum(top2) && is_strnum(top1)) {
            while (n < total && is_strnum(L.stack_get(top - n - 1)))
                ++n;
            std::uint64_t tl = 0;
            std::string buf;
            std::vector<std::string> nums(n);
            for (std::uint64_t i = n; i > 0; --i) {
                Val v = L.stack_get(top - i);
                std::uint64_t l;
                if (v.tag == Tag::Number) {
                    nums[i - 1] = format_number(v.n);
                    l = nums[i - 1].size();
                } else {
                    l = L.gc.str(v)->bytes.size();
                }
                if (l >= 0xFFFFFFFDull - tl)
                    return std::unexpected(runtime_error(*site.proto, site.pc, "string length overflow"));
                tl += l;
            }
            // The text is built, then copied into its string.
            if (L.gc.memory_limit != kNoLimit)
                QUELVARA_TRY(L.check_growth(2 * tl + kStringCharge));
            buf.reserve(tl);
            for (std::uint64_t i = n; i > 0; --i) {
                Val v = L.stack_get(top - i);
                if (v.tag == Tag::Number)
                    buf += nums[i - 1];
                else
                    buf += L.gc.str(v)->bytes;
            }
            L.stack_set(top - n, L.new_string(buf));
        } else {
            auto tm = gettmbyobj(L.gc, top2, Tm::Concat);
            if (!tm)
                tm = gettmbyobj(L.gc, top1, Tm::Concat);
            if (!tm) {
                std::uint64_t bad = is_strnum(top2) ? top - 1 : top - 2;
                return std::unexpected(type_error(L, *site.proto, site.pc, site.base, static_cast<unsigned>(bad - site.base), "concatenate"));
            }
            if (auto r = call_tm_res(L, *tm, top2, top1, top - 2); !r)
                return r;
        }
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
    return {};
}

[[gnu::noinline]] LuaResult<> len_slow(LuaState& L, Val rb, std::uint64_t dest, Site const& site, unsigned b)
{
    if (rb.tag == Tag::String) {
        LuaString* s = L.gc.str(rb);
        if (!s)
            return rt_error("invalid string reference");
        L.stack_set(dest, Val::number(static_cast<double>(s->bytes.size())));
        return {};
    }
    if (rb.tag == Tag::Table) {
        Table* t = L.gc.table(rb);
        if (!t)
            return rt_error("invalid table reference");
        L.stack_set(dest, Val::number(static_cast<double>(t->len())));
        return {};
    }
    auto tm = gettmbyobj(L.gc, rb, Tm::Len);
    if (!tm)
        return std::unexpected(type_error(L, *site.proto, site.pc, site.base, b, "get length of"));
    return call_tm_res(L, *tm, rb, Val(), dest);
}

[[gnu::noinline]] LuaResult<> unm_slow(LuaState& L, Val rb, std::uint64_t dest, Site const& site, unsigned b)
{
    if (auto n = coerce_to_number(L.gc, rb)) {
        L.stack_set(dest, Val::number(-*n));
        return {};
    }
    auto tm = gettmbyobj(L.gc, rb, Tm::Unm);
    if (!tm)
        return std::unexpected(type_error(L, *site.proto, site.pc, site.base, b, "perform arithmetic on"));
    return call_tm_res(L, *tm, rb, rb, dest);
}

// The slot of a new string key in a table whose hash part has room for it
// without a rehash (its main position free, or a free node left below the
// free position), or null: the general store then grows the table. The
// fields of a table constructor and of a new object take this way. The
// key is added through the collector's barrier like every other new key.
Val* new_string_slot_in_place(Gc& gc, GcRef tref, Table& t, Val const& key)
{
    if (t.lua50 || t.nodes.empty() || key.tag != Tag::String)
        return nullptr;
    if (t.free_pos == 0) {
        Node const& m = t.nodes[t.main_position(key)];
        if (!m.key.is_nil() && !m.val.is_nil())
            return nullptr;
    }
    return gc.table_add_key(tref, t, key);
}

// The store used by list stores: raw, charged, limit-checked, barriered.
LuaResult<> table_set(LuaState& L, GcRef tref, Val k, Val v, Site const& site)
{
    Table* t = L.gc.tables.get(tref);
    if (!t)
        return rt_error("invalid table reference");
    std::uint64_t before = t->charged_size();
    if (auto r = L.raw_set_limited(tref, k, v); !r) {
        if (r.error().kind == LuaError::Kind::OutOfMemory)
            return r;
        return std::unexpected(runtime_error(*site.proto, site.pc, r.error().runtime.message));
    }
    return L.charge_table_growth(tref, before);
}

// The call of a generic for's iterator function, one interpreter level
// deeper: its results land from slot `cb` on.
LuaResult<> call_iterator(LuaState& L, std::uint64_t cb, int nresults)
{
    ++L.call_depth;
    LuaResult<> r = L.check_stack_overflow();
    if (r) {
        auto pre = L.precall(cb, nresults);
        if (!pre)
            r = std::unexpected(std::move(pre.error()));
        else if (!*pre)
            r = L.execute();
    }
    --L.call_depth;
    return r;
}

} // namespace

LuaResult<> LuaState::execute()
{
    return execute_from(1);
}

LuaResult<> LuaState::execute_from(std::uint64_t entered)
{
    // The frame whose return ends this invocation: every frame above it up
    // to the current one was entered by it, and Lua-to-Lua calls and
    // returns move `ci` without leaving the loop.
    std::uint64_t const bottom_ci = ci + 1 - entered;
    {
        Val f = stack_get(frames[ci].func);
        if (f.tag != Tag::Function)
            return rt_error("not a function");
        Closure* c = gc.closures.get(f.r);
        if (!c)
            return rt_error("invalid closure");
        if (!c->is_lua)
            return rt_error("expected Lua closure in execute");
    }
    Closure* cl;
    Proto const* p;
    std::uint32_t const* code;
    // The constants' address less the offset that the constant bit adds
    // to an operand, so that a constant operand needs no subtraction.
    std::uintptr_t Kb;
    Table* env_table;
    GcRef env_ref;
    std::uint64_t bs;
    // The instruction being run; its index is PC().
    std::uint32_t const* ip;
    Val* R;
    // The environment table of the last global access and its reference:
    // the address holds as long as the reference is the running closure's
    // environment (the closure keeps it alive, and arena objects never
    // move), so it is fetched again only when a frame's closure has another
    // environment (setfenv, module, a function from elsewhere).
    env_table = nullptr;
    env_ref = {};
    // The Lua function of the last fast call, its reference and prototype.
    // Calling it again (recursion, a loop over one function) takes them from
    // here: the call then waits on no arena lookup, and the generation test
    // that proves the reference still names it is a branch the processor
    // predicts rather than a load the call must wait for.
    GcRef callee_ref { kNoSlot, 0 };
    Closure* callee_cl = nullptr;
    Proto const* callee_proto = nullptr;
reentry:
    // Re-entered after every tail call and return: the frame, the stack
    // storage and the closure may all be different now.
    cl = frames[ci].closure;
    if (!cl) {
        cl = gc.closures.get(stack_get(frames[ci].func).r);
        if (!cl || !cl->is_lua)
            return rt_error("invalid closure");
        frames[ci].closure = cl;
        frames[ci].code = cl->proto->code.data();
    }
    bs = frames[ci].base;
    base = bs;
    p = cl->proto.get();
    code = p->code.data();
    Kb = reinterpret_cast<std::uintptr_t>(p->constants.data()) - 0x1000;
    ip = code + frames[ci].saved_pc;
    // Registers: re-derived after anything that may grow the stack storage
    // (calls, metamethods, finalizers run by the collector, VARARG), since
    // growing the vector moves it.
    R = stack.data() + bs;

#define RELOAD() (R = stack.data() + bs)
// The collector check before an allocating instruction, called only when
// it has something to do.
#define GC_CHECK()                                                                                   \
    do {                                                                                             \
        if (gc.alloc_count >= gc.threshold || gc.over_memory_limit() || gc.inject_oom_after != kNoLimit) \
            QUELVARA_TRY(gc_check());                                                                \
    } while (0)
#define PC() (static_cast<std::uint64_t>(ip - code))
#define SAVEPC() (frames[ci].saved_pc = PC() + 1)
#define SITE() (Site { p, PC() + 1, bs })
#define RKB() (*rk_b(R, Kb, i))
#define RKC() (*rk_c(R, Kb, i))
    // A string key found directly in the table that a metatable gives as
    // "__index": the value that the general lookup would find first, or
    // null to take the general lookup. It serves the strings' metatable
    // (s:upper() and the like) and the metatables of objects whose class
    // table is their "__index" (the usual way of making objects). The
    // metatable's cached absence of "__index" spares the search when it has
    // none.
    auto index_table_value = [this](std::optional<GcRef> const& meta, Val const& key) -> Val const* {
        if (!meta || key.tag != Tag::String)
            return nullptr;
        Table const* mt = gc.tables.get(*meta);
        if (!mt || (mt->absent_flags & (1u << static_cast<unsigned>(Tm::Index))))
            return nullptr;
        Val const* index = mt->find_string_inline(gc.tm_names[static_cast<unsigned>(Tm::Index)]);
        if (!index || index->tag != Tag::Table)
            return nullptr;
        Table const* methods = gc.tables.get(index->r);
        if (!methods)
            return nullptr;
        Val const* v = methods->find_string_inline(key);
        return v && !v->is_nil() ? v : nullptr;
    };
    auto string_method = [&](Val const& key) { return index_table_value(gc.type_metatables[static_cast<unsigned>(Tag::String)], key); };

    // Only the instruction word and its A register live from one
    // instruction to the next: a handler that needs A's number takes it from
    // the word, which leaves a machine register free for `ip`, `R` and `Kb`.
    std::uint32_t i;
    Val* ra;
#if BRINEVM_THREADED_DISPATCH
    // One indirect jump at the end of every instruction: the branch
    // predictor learns each instruction's likely successor.
    static void* const kDispatch[64] = {
        &&op_Move, &&op_LoadK, &&op_LoadBool, &&op_LoadNil, &&op_GetUpval, &&op_GetGlobal, &&op_GetTable,
        &&op_SetGlobal, &&op_SetUpval, &&op_SetTable, &&op_NewTable, &&op_Self, &&op_Add, &&op_Sub, &&op_Mul,
        &&op_Div, &&op_Mod, &&op_Pow, &&op_Unm, &&op_Not, &&op_Len, &&op_Concat, &&op_Jmp, &&op_Eq, &&op_Lt,
        &&op_Le, &&op_Test, &&op_TestSet, &&op_Call, &&op_TailCall, &&op_Return, &&op_ForLoop, &&op_ForPrep,
        &&op_TForLoop, &&op_SetList, &&op_Close, &&op_Closure, &&op_VarArg, &&op_ForLoop50, &&op_TForLoop50,
        &&op_TForPrep50, &&op_SetList50, &&op_SetListO50, &&op_NewTable50,
        // Opcodes 44 to 63 run as MOVE.
        &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move,
        &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move, &&op_Move,
    };
    static_assert(kNumOpcodes == 44);
    // While a line or count hook is set, the state's mask dispatches
    // through this table instead: every instruction goes by the hooks first.
    static void* const kHookedDispatch[64] = {
#define HOOKED8 &&hooks, &&hooks, &&hooks, &&hooks, &&hooks, &&hooks, &&hooks, &&hooks
        HOOKED8, HOOKED8, HOOKED8, HOOKED8, HOOKED8, HOOKED8, HOOKED8, HOOKED8,
#undef HOOKED8
    };
    HookMask::publish(kDispatch, kHookedDispatch);
    hook_mask.pick_table();
#define OP(name) case Op::name: op_##name:
#define DISPATCH()                                                      \
    do {                                                                \
        i = *ip;                                                        \
        ra = reg_a(R, i);                                               \
        goto* hook_mask.table()[i & 0x3F];                              \
    } while (0)
#define NEXT()      \
    do {            \
        ++ip;       \
        DISPATCH(); \
    } while (0)
#else
#define OP(name) case Op::name:
#define DISPATCH() goto dispatch
#define NEXT()         \
    do {               \
        ++ip;          \
        goto dispatch; \
    } while (0)
#endif

    // The loader has checked every chunk from outside (registers, constants
    // and jumps in range, the code ends with a return that nothing jumps or
    // skips past) and the compiler's own code holds the same rules, so the
    // instruction counter needs no bounds test here.
    goto dispatch;
dispatch:
    assert(PC() < p->code.size());
    i = *ip;
    if (hook_mask & (kHookLine | kHookCount)) [[unlikely]]
        goto hooks;
decoded:
    ra = reg_a(R, i);
#if BRINEVM_THREADED_DISPATCH
    goto* kDispatch[i & 0x3F];
#endif
    switch (get_op(i)) {
        OP(Move) *ra = R[get_b(i)]; NEXT();
        OP(LoadK) *ra = reinterpret_cast<Val const*>(Kb + 0x1000)[get_bx(i)]; NEXT();
        OP(LoadBool)
            *ra = Val::boolean(get_b(i) != 0);
            if (get_c(i))
                ++ip;
            NEXT();
        OP(LoadNil) {
            unsigned b = get_b(i);
            for (unsigned r = get_a(i); r <= b; ++r)
                R[r] = Val();
            NEXT();
        }
        OP(GetUpval) {
            // The value is chosen by address and copied once, as one block.
            unsigned b = get_b(i);
            Val const* v = &kNilValue;
            if (b < cl->upvals.size()) {
                UpvalRef const& ur = cl->upvals[b];
                Upvalue const* u = ur.ptr ? ur.ptr : gc.upvalues.get(ur.ref);
                if (u && !u->open)
                    v = &u->value;
                else if (u && u->slot < stack.size())
                    v = &stack[u->slot];
            }
            copy_val_by_words(*ra, *v);
            NEXT();
        }
        OP(GetGlobal) {
            Val const& key = reinterpret_cast<Val const*>(Kb + 0x1000)[get_bx(i)];
            if (!env_table || env_ref != cl->env) {
                env_table = gc.tables.get(cl->env);
                env_ref = cl->env;
            }
            if (Table* env = env_table) {
                Val v = key.tag == Tag::String ? env->get_string(key) : env->get(key);
                if (!v.is_nil() || !env->metatable) {
                    *ra = v;
                    NEXT();
                }
            }
            SAVEPC();
            QUELVARA_TRY(vm_gettable(*this, Val::object(Tag::Table, cl->env), key, bs + get_a(i), SITE(), std::nullopt));
            RELOAD();
            NEXT();
        }
        OP(GetTable) {
            unsigned b = get_b(i);
            Val const& rb = R[b];
            Val const& key = RKC();
            if (rb.tag == Tag::Table) {
                if (Table* t = gc.tables.get(rb.r)) {
                    if (key.tag == Tag::String) {
                        // A field by name: found with a value, or absent
                        // (or nil) with no metatable to ask.
                        Val const* v = t->find_string_inline(key);
                        if (v && !v->is_nil()) {
                            *ra = *v;
                            NEXT();
                        }
                        if (!t->metatable) {
                            ra->set_nil();
                            NEXT();
                        }
                    } else {
                        Val v = t->get(key);
                        if (!v.is_nil() || !t->metatable) {
                            *ra = v;
                            NEXT();
                        }
                    }
                }
            } else if (rb.tag == Tag::String) {
                if (Val const* v = string_method(key)) {
                    *ra = *v;
                    NEXT();
                }
            }
            SAVEPC();
            QUELVARA_TRY(vm_gettable(*this, rb, key, bs + get_a(i), SITE(), b));
            RELOAD();
            NEXT();
        }
        OP(SetGlobal) {
            Val const& key = reinterpret_cast<Val const*>(Kb + 0x1000)[get_bx(i)];
            SAVEPC();
            QUELVARA_TRY(vm_settable(*this, Val::object(Tag::Table, cl->env), key, *ra, SITE(), std::nullopt));
            RELOAD();
            NEXT();
        }
        OP(SetUpval) {
            unsigned b = get_b(i);
            if (b < cl->upvals.size()) {
                UpvalRef const& ur = cl->upvals[b];
                if (Upvalue* u = ur.ptr) {
                    if (u->open) {
                        stack_set(u->slot, *ra);
                    } else {
                        copy_val_by_words(u->value, *ra);
                        if (u->value.is_collectable())
                            gc.barrier_forward_val(gc.upvalues.mark(ur.ref.index), u->value);
                    }
                } else {
                    upvalue_set(ur.ref, *ra);
                }
            }
            NEXT();
        }
        OP(SetTable) {
            Val const& key = RKB();
            Val const& val = RKC();
            if (ra->tag == Tag::Table) {
                // A key already present with a value, or a free slot of a
                // table without metatable (nothing to consult, nothing grows):
                // a plain raw store.
                if (Table* t = gc.tables.get(ra->r)) {
                    Val* slot = t->find_slot(key);
                    if (!slot && !t->metatable && !gc.over_memory_limit())
                        slot = new_string_slot_in_place(gc, ra->r, *t, key);
                    if (slot && (!slot->is_nil() || (!t->metatable && !gc.over_memory_limit()))) {
                        if (key.is_dunder_string())
                            t->absent_flags = 0;
                        // A nil slot is a new entry or a dead one revived:
                        // the table's traversal skips the keys of dead
                        // entries, so a revived key needs the barrier as a
                        // new one does.
                        bool revived = slot->is_nil();
                        *slot = val;
                        if (val.is_collectable() || (revived && key.is_collectable()))
                            gc.barrier_back(ra->r);
                        NEXT();
                    }
                }
            }
            SAVEPC();
            QUELVARA_TRY(vm_settable(*this, *ra, key, val, SITE(), get_a(i)));
            RELOAD();
            NEXT();
        }
        OP(NewTable) {
            SAVEPC();
            GC_CHECK();
            RELOAD();
            // The sizes come from the chunk and are only a hint: a hostile
            // chunk must not reserve gigabytes with one instruction, so the
            // hint is capped and the table grows as it is filled.
            std::uint64_t na = std::min<std::uint64_t>(fb2int(get_b(i)), kMaxSizeHint);
            std::uint64_t nh = std::min<std::uint64_t>(fb2int(get_c(i)), kMaxSizeHint);
            R[get_a(i)] = Val::object(Tag::Table, gc.alloc_table(Table::with_sizes(static_cast<std::uint32_t>(na), static_cast<std::uint32_t>(nh))));
            NEXT();
        }
        OP(Self) {
            unsigned a = get_a(i);
            unsigned b = get_b(i);
            Val rb = R[b];
            Val key = RKC();
            R[a + 1] = rb;
            if (rb.tag == Tag::Table) {
                if (Table* t = gc.tables.get(rb.r)) {
                    if (key.tag == Tag::String) {
                        // A method by name, as GETTABLE looks up a field.
                        Val const* v = t->find_string_inline(key);
                        if (v && !v->is_nil()) {
                            R[a] = *v;
                            NEXT();
                        }
                        if (!t->metatable) {
                            R[a].set_nil();
                            NEXT();
                        }
                        if (Val const* m = index_table_value(t->metatable, key)) {
                            R[a] = *m;
                            NEXT();
                        }
                    } else {
                        Val v = t->get(key);
                        if (!v.is_nil() || !t->metatable) {
                            R[a] = v;
                            NEXT();
                        }
                    }
                }
            } else if (rb.tag == Tag::String) {
                if (Val const* v = string_method(key)) {
                    R[a] = *v;
                    NEXT();
                }
            }
            SAVEPC();
            QUELVARA_TRY(vm_gettable(*this, rb, key, bs + a, SITE(), b));
            RELOAD();
            NEXT();
        }
#define ARITH(name, expr)                                                                     \
        OP(name) {                                                                            \
            Val const& rb = RKB();                                                            \
            Val const& rc = RKC();                                                            \
            if (rb.tag == Tag::Number && rc.tag == Tag::Number) [[likely]] {                  \
                double x = rb.n, y = rc.n;                                                    \
                *ra = Val::number(expr);                                                      \
                NEXT();                                                                       \
            }                                                                                 \
            SAVEPC();                                                                         \
            QUELVARA_TRY(arith_slow(*this, Op::name, Val(rb), Val(rc), bs + get_a(i), SITE(), get_b(i), get_c(i))); \
            RELOAD();                                                                         \
            NEXT();                                                                           \
        }
        ARITH(Add, x + y)
        ARITH(Sub, x - y)
        ARITH(Mul, x * y)
        ARITH(Div, x / y)
        ARITH(Mod, std::fma(-std::floor(x / y), y, x))
        ARITH(Pow, std::pow(x, y))
#undef ARITH
        OP(Unm) {
            unsigned b = get_b(i);
            if (R[b].tag == Tag::Number) {
                *ra = Val::number(-R[b].n);
                NEXT();
            }
            SAVEPC();
            QUELVARA_TRY(unm_slow(*this, Val(R[b]), bs + get_a(i), SITE(), b));
            RELOAD();
            NEXT();
        }
        OP(Not) *ra = Val::boolean(!R[get_b(i)].truthy()); NEXT();
        OP(Len) {
            unsigned b = get_b(i);
            // Strings and tables have their length whatever their
            // metatables say; only other values look for "__len".
            Val const& rb = R[b];
            if (rb.tag == Tag::String) {
                if (LuaString const* s = gc.strings.get(rb.r)) {
                    *ra = Val::number(static_cast<double>(s->bytes.size()));
                    NEXT();
                }
            } else if (rb.tag == Tag::Table) {
                if (Table const* t = gc.tables.get(rb.r)) {
                    *ra = Val::number(static_cast<double>(t->len()));
                    NEXT();
                }
            }
            SAVEPC();
            QUELVARA_TRY(len_slow(*this, Val(R[b]), bs + get_a(i), SITE(), b));
            RELOAD();
            NEXT();
        }
        OP(Concat) {
            unsigned a = get_a(i);
            unsigned b = get_b(i), c = get_c(i);
            SAVEPC();
            GC_CHECK();
            QUELVARA_TRY(concat(*this, c - b + 1, bs + c, SITE()));
            RELOAD();
            if (a != b)
                R[a] = R[b];
            NEXT();
        }
        OP(Jmp) ip += get_sbx(i); NEXT();
#define COMPARE(name, numeric, general)                                                       \
        OP(name) {                                                                            \
            Val const& x = RKB();                                                             \
            Val const& y = RKC();                                                             \
            bool res;                                                                         \
            if (x.tag == Tag::Number && y.tag == Tag::Number) [[likely]] {                    \
                res = (numeric);                                                              \
            } else {                                                                          \
                general                                                                       \
            }                                                                                 \
            if (res == (get_a(i) != 0))                                                              \
                ip += 1 + get_sbx(ip[1]); \
            else                                                                              \
                ++ip;                                                                         \
            NEXT();                                                                           \
        }
#define COMPARE_SLOW(call)                                                                    \
        SAVEPC();                                                                             \
        LuaResult<bool> r = (call);                                                           \
        if (!r)                                                                               \
            return std::unexpected(std::move(r.error()));                                     \
        res = *r;                                                                             \
        RELOAD();
        COMPARE(Eq, x.n == y.n,
            if (x.tag != y.tag || (x.tag != Tag::Table && x.tag != Tag::Userdata)) {
                res = x.eq(y);
            } else {
                COMPARE_SLOW(equal_values(*this, Val(x), Val(y)))
            })
        COMPARE(Lt, x.n < y.n, COMPARE_SLOW(less_than(*this, Val(x), Val(y), SITE())))
        COMPARE(Le, x.n <= y.n, COMPARE_SLOW(less_equal(*this, Val(x), Val(y), SITE())))
#undef COMPARE_SLOW
#undef COMPARE
        OP(Test)
            if (ra->truthy() == (get_c(i) != 0))
                ip += 1 + get_sbx(ip[1]);
            else
                ++ip;
            NEXT();
        OP(TestSet) {
            Val const& rb = R[get_b(i)];
            if (rb.truthy() == (get_c(i) != 0)) {
                *ra = rb;
                ip += 1 + get_sbx(ip[1]);
            } else {
                ++ip;
            }
            NEXT();
        }
        OP(Call) {
            unsigned b = get_b(i), c = get_c(i);
            std::uint64_t func = bs + get_a(i);
            std::uint64_t args_end = b != 0 ? func + b : top;
            top = args_end;
            SAVEPC();
            // Fast entry into a Lua function with fixed parameters when no
            // hook is set and the frame limit is far; everything else takes
            // the general path through precall.
            if (ra->tag == Tag::Function && hook_mask == 0 && ci + 2 < kMaxFrames) {
                // Another function than last time becomes the remembered one
                // when it qualifies.
                bool fast = ra->r == callee_ref && gc.closures.is_still_live(callee_ref);
                if (!fast) {
                    Closure* other = gc.closures.get(ra->r);
                    if (other && !other->is_lua) {
                        // A host function: straight to its call, without
                        // precall's checks (the frame limit is far and the
                        // value is a function).
                        QUELVARA_TRY(call_host(other, func, static_cast<int>(c) - 1));
                        if (c != 0)
                            top = frames[ci].top;
                        RELOAD();
                        NEXT();
                    }
                    if (other && other->is_lua && !(other->proto->is_vararg & kVarargIsVararg)) {
                        callee_ref = ra->r;
                        callee_cl = other;
                        callee_proto = other->proto.get();
                        fast = true;
                    }
                }
                if (fast) {
                    Closure* ncl = callee_cl;
                    Proto const* np = callee_proto;
                    std::uint64_t nbase = func + 1;
                    std::uint64_t nargs = args_end > nbase ? args_end - nbase : 0;
                    std::uint64_t ftop = nbase + np->max_stack;
                    ensure_size(ftop + kMinHostStack);
                    // Missing parameters and the rest of the frame start nil.
                    // The first kCallNilRun slots are cleared whatever the
                    // frame's size, with no loop whose trip count changes from
                    // callee to callee: slots past the frame's top are free
                    // (this frame is the newest) and the storage reaches
                    // kMinHostStack slots past it.
                    static_assert(kCallNilRun <= kMinHostStack);
                    Val* st = stack.data();
                    Val* s = st + nbase + std::min<std::uint64_t>(nargs, np->num_params);
                    Val* e = st + ftop;
                    for (unsigned k = 0; k < kCallNilRun; ++k)
                        s[k].set_nil();
                    for (s += kCallNilRun; s < e; ++s)
                        s->set_nil();
                    std::uint32_t const* ncode = np->code.data();
                    std::uint64_t nci = ci + 1;
                    if (nci < frames.size()) {
                        CallInfo& f = frames[nci];
                        f.func = func;
                        f.base = nbase;
                        f.top = ftop;
                        f.saved_pc = 0;
                        f.nresults = static_cast<std::int32_t>(c) - 1;
                        f.tailcalls = 0;
                        f.is_lua = true;
                        f.closure = ncl;
                        f.code = ncode;
                    } else {
                        frames.push_back(CallInfo { func, nbase, ftop, 0, static_cast<std::int32_t>(c) - 1, 0, true, ncl, ncode });
                    }
                    ci = nci;
                    base = nbase;
                    top = ftop;
                    // The callee's state, from what is at hand: the first
                    // instruction depends only on the prototype just read.
                    cl = ncl;
                    p = np;
                    code = ncode;
                    Kb = reinterpret_cast<std::uintptr_t>(np->constants.data()) - 0x1000;
                    bs = nbase;
                    R = st + nbase;
                    ip = ncode;
                    DISPATCH();
                }
            }
            {
                // Scoped so that the indirect jump of NEXT() leaves no
                // object with a destructor behind (Clang refuses that).
                auto pre = precall(func, static_cast<int>(c) - 1);
                if (!pre)
                    return std::unexpected(std::move(pre.error()));
                if (!*pre)
                    goto reentry;
            }
            if (c != 0)
                top = frames[ci].top;
            RELOAD();
            NEXT();
        }
        OP(TailCall) {
            unsigned a = get_a(i);
            unsigned b = get_b(i);
            if (b != 0)
                top = bs + a + b;
            SAVEPC();
            if (ra->tag == Tag::Function && ci + 2 < kMaxFrames) {
                Closure* tcl = gc.closures.get(ra->r);
                // A host function in tail position runs as in a plain call,
                // its results left for the RETURN that follows.
                if (tcl && !tcl->is_lua) {
                    QUELVARA_TRY(call_host(tcl, bs + a, -1));
                    RELOAD();
                    NEXT();
                }
                // A Lua function with fixed parameters, without hooks: it
                // takes this frame over in place. The function and the
                // arguments it keeps move down to this frame's function
                // slot (upward slots to lower ones, so front to back), and
                // the rest of its frame starts nil, as precall would leave
                // it.
                if (tcl && hook_mask == 0 && !(tcl->proto->is_vararg & kVarargIsVararg)) {
                    Proto const* np = tcl->proto.get();
                    close_upvalues_if_any(bs);
                    std::uint64_t const func = frames[ci].func;
                    std::uint64_t const nfunc = bs + a;
                    std::uint64_t const nargs = top > nfunc + 1 ? top - nfunc - 1 : 0;
                    std::uint64_t const kept = std::min<std::uint64_t>(nargs, np->num_params);
                    std::uint64_t const nbase = func + 1;
                    std::uint64_t const ftop = nbase + np->max_stack;
                    ensure_size(ftop + kMinHostStack);
                    Val* st = stack.data();
                    for (std::uint64_t k = 0; k <= kept; ++k)
                        st[func + k] = st[nfunc + k];
                    for (Val* s = st + nbase + kept; s < st + ftop; ++s)
                        s->set_nil();
                    std::uint32_t const* ncode = np->code.data();
                    CallInfo& f = frames[ci];
                    f.base = nbase;
                    f.top = ftop;
                    f.saved_pc = 0;
                    f.tailcalls += 1;
                    f.is_lua = true;
                    f.closure = tcl;
                    f.code = ncode;
                    base = nbase;
                    top = ftop;
                    cl = tcl;
                    p = np;
                    code = ncode;
                    Kb = reinterpret_cast<std::uintptr_t>(np->constants.data()) - 0x1000;
                    bs = nbase;
                    R = st + nbase;
                    ip = ncode;
                    DISPATCH();
                }
            }
            bool returned;
            {
                auto pre = precall(bs + a, -1);
                if (!pre)
                    return std::unexpected(std::move(pre.error()));
                returned = *pre;
            }
            if (returned) {
                bs = frames[ci].base;
                base = bs;
                RELOAD();
                NEXT();
            }
            // Replace the calling frame by the new one.
            CallInfo& callee = frames[ci];
            CallInfo& caller = frames[ci - 1];
            close_upvalues_if_any(caller.base);
            std::uint64_t func = caller.func;
            std::uint64_t nfunc = callee.func;
            caller.base = func + (callee.base - nfunc);
            base = caller.base;
            std::uint64_t aux = 0;
            for (; nfunc + aux < top; ++aux)
                stack[func + aux] = stack[nfunc + aux];
            top = func + aux;
            caller.top = top;
            caller.saved_pc = callee.saved_pc;
            caller.tailcalls += 1;
            caller.closure = callee.closure;
            caller.code = callee.code;
            caller.is_lua = true;
            --ci;
            goto reentry;
        }
        OP(Return) {
            unsigned a = get_a(i);
            unsigned b = get_b(i);
            close_upvalues_if_any(bs);
            std::uint64_t first = bs + a;
            if (hook_mask != 0) {
                if (b != 0)
                    top = first + b - 1;
                SAVEPC();
                std::uint64_t returning = ci;
                bool fixed = poscall(first);
                if (returning == bottom_ci)
                    return {};
                if (fixed)
                    top = frames[ci].top;
                goto reentry;
            }
            // poscall without hooks, inline. The frame state is worked out in
            // locals and stored once: the value copies could otherwise
            // overwrite it as far as the compiler knows.
            std::uint64_t last = b != 0 ? first + b - 1 : top;
            std::uint64_t avail = last > first ? last - first : 0;
            std::uint64_t callee_ci = ci;
            CallInfo const& callee = frames[callee_ci];
            std::uint64_t res = callee.func;
            int wanted = callee.nresults;
            std::uint64_t caller_ci = callee_ci > 0 ? callee_ci - 1 : 0;
            CallInfo const& caller = frames[caller_ci];
            std::uint64_t caller_base = caller.base;
            std::uint64_t new_top;
            bool fixed = true;
            if (wanted == 1) {
                // One result: its slot is the function's, below this
                // frame's base, so the storage holds it already.
                Val* st = stack.data();
                if (avail > 0)
                    st[res] = st[first];
                else
                    st[res].set_nil();
                new_top = res + 1;
            } else if (wanted == 0) {
                // A call made as a statement keeps nothing.
                new_top = res;
            } else if (wanted < 0) {
                Val* st = stack.data();
                for (std::uint64_t k = 0; k < avail; ++k)
                    st[res + k] = st[first + k];
                new_top = res + avail;
                fixed = false;
            } else {
                auto w = static_cast<std::uint64_t>(wanted);
                ensure_size(res + w);
                Val* st = stack.data();
                std::uint64_t k = 0;
                for (; k < w && k < avail; ++k)
                    st[res + k] = st[first + k];
                for (; k < w; ++k)
                    st[res + k] = Val();
                new_top = res + w;
            }
            ci = caller_ci;
            base = caller_base;
            if (callee_ci == bottom_ci) {
                top = new_top;
                return {};
            }
            // Back in the caller, a Lua frame that this loop entered: its
            // state comes straight from its frame record, the next
            // instruction from the cached code and saved position.
            CallInfo const& back = frames[caller_ci];
            top = fixed ? back.top : new_top;
            if (Closure* ccl = back.closure) {
                cl = ccl;
                bs = back.base;
                code = back.code;
                ip = code + back.saved_pc;
                p = ccl->proto.get();
                Kb = reinterpret_cast<std::uintptr_t>(p->constants.data()) - 0x1000;
                R = stack.data() + bs;
                DISPATCH();
            }
            goto reentry;
        }
        OP(ForLoop) {
            Val& idx = ra[0];
            Val const& lim = ra[1];
            Val const& step = ra[2];
            // A debugger may have stored something else there.
            if (step.tag != Tag::Number) [[unlikely]]
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' step is not a number"));
            if (idx.tag != Tag::Number) [[unlikely]]
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' index is not a number"));
            if (lim.tag != Tag::Number) [[unlikely]]
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' limit is not a number"));
            double st = step.n;
            double ni = idx.n + st;
            // The loop goes on, the likely case, without a taken branch.
            if (st > 0 ? ni <= lim.n : lim.n <= ni) [[likely]] {
                idx.n = ni;
                ra[3] = Val::number(ni);
                ip += get_sbx(i);
            }
            NEXT();
        }
        OP(ForPrep) {
            auto init = coerce_to_number(gc, ra[0]);
            if (!init)
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' initial value must be a number"));
            auto lim = coerce_to_number(gc, ra[1]);
            if (!lim)
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' limit must be a number"));
            auto st = coerce_to_number(gc, ra[2]);
            if (!st)
                return std::unexpected(runtime_error(*p, PC() + 1, "'for' step must be a number"));
            ra[1] = Val::number(*lim);
            ra[2] = Val::number(*st);
            ra[0] = Val::number(*init - *st);
            ip += get_sbx(i);
            NEXT();
        }
        OP(TForLoop) {
            unsigned a = get_a(i);
            unsigned c = get_c(i);
            std::uint64_t cb = bs + a + 3;
            R[a + 5] = R[a + 2];
            R[a + 4] = R[a + 1];
            R[a + 3] = R[a];
            top = cb + 3;
            SAVEPC();
            if (auto r = call_iterator(*this, cb, static_cast<int>(c)); !r)
                return r;
            top = frames[ci].top;
            RELOAD();
            if (!R[a + 3].is_nil()) {
                R[a + 2] = R[a + 3];
                ip += 1 + get_sbx(ip[1]);
            } else {
                ++ip;
            }
            NEXT();
        }
        OP(SetList) {
            unsigned a = get_a(i);
            std::uint64_t n = get_b(i);
            std::uint64_t c = get_c(i);
            if (n == 0) {
                n = top > bs + a + 1 ? top - (bs + a) - 1 : 0;
                top = frames[ci].top;
            }
            SAVEPC();
            if (c == 0) {
                c = ip[1];
                ++ip;
                SAVEPC();
            }
            if (ra->tag != Tag::Table)
                return std::unexpected(execute::type_error(*this, *p, PC() + 1, bs, a, "index"));
            Table* t = gc.tables.get(ra->r);
            if (!t)
                return rt_error("invalid table reference");
            GcRef tref = ra->r;
            std::uint64_t first = (c - 1) * kFieldsPerFlush;
            std::uint64_t last = first + n;
            if (c >= 1 && last <= kMaxSizeHint && t->array.size() < last) {
                std::uint64_t before = t->charged_size();
                QUELVARA_TRY(check_growth(16 * last));
                t = gc.tables.get(tref);
                if (auto r = t->ensure_array_capacity(static_cast<std::uint32_t>(last)); !r)
                    return std::unexpected(runtime_error(*p, PC() + 1, r.error().runtime.message));
                QUELVARA_TRY(charge_table_growth(tref, before));
                RELOAD();
            }
            for (std::uint64_t j = 1; j <= n; ++j) {
                QUELVARA_TRY(table_set(*this, tref, Val::number(static_cast<double>(first + j)), R[a + j], SITE()));
                RELOAD();
            }
            NEXT();
        }
        OP(Close)
            close_upvalues_if_any(bs + get_a(i));
            NEXT();
        OP(Closure) {
            SAVEPC();
            GC_CHECK();
            RELOAD();
            unsigned bx = get_bx(i);
            if (bx >= p->protos.size() || !p->protos[bx])
                return std::unexpected(runtime_error(*p, PC() + 1, "invalid prototype index"));
            Proto const* np = p->protos[bx].get();
            // Built in its slot; the new value is stored before anything can
            // run the collector, and a bad pseudo-instruction leaves only
            // garbage behind.
            auto [nref, ncl] = gc.new_lua_closure(p->protos[bx], cl->env);
            ncl->upvals.reserve(np->num_upvalues);
            for (unsigned j = 0; j < np->num_upvalues; ++j) {
                ++ip;
                if (PC() >= p->code.size())
                    return std::unexpected(runtime_error(*p, PC(), "bytecode overrun"));
                std::uint32_t pi = *ip;
                Op pop = get_op(pi);
                if (pop == Op::Move)
                    ncl->upvals.push_back(find_upvalue(bs + get_b(pi)));
                else if (pop == Op::GetUpval) {
                    if (get_b(pi) < cl->upvals.size())
                        ncl->upvals.push_back(cl->upvals[get_b(pi)]);
                } else
                    return std::unexpected(runtime_error(*p, PC() + 1, "invalid pseudo-instruction after CLOSURE"));
            }
            R[get_a(i)] = Val::object(Tag::Function, nref);
            NEXT();
        }
        OP(VarArg) {
            unsigned a = get_a(i);
            unsigned b = get_b(i);
            std::uint64_t func = frames[ci].func;
            std::int64_t nx = static_cast<std::int64_t>(bs) - static_cast<std::int64_t>(func) - 1 - p->num_params;
            std::uint64_t n = nx > 0 ? static_cast<std::uint64_t>(nx) : 0;
            std::uint64_t wanted = b == 0 ? n : b - 1;
            ensure_size(bs + a + wanted + 1);
            RELOAD();
            for (std::uint64_t j = 0; j < wanted; ++j)
                R[a + j] = j < n ? stack[func + 1 + p->num_params + j] : Val();
            if (b == 0)
                top = bs + a + n;
            NEXT();
        }
        OP(ForLoop50) {
            if (ra[0].tag != Tag::Number)
                return std::unexpected(runtime_error(*p, PC() + 1, "`for' initial value must be a number"));
            auto lim = coerce_to_number(gc, ra[1]);
            if (!lim)
                return std::unexpected(runtime_error(*p, PC() + 1, "`for' limit must be a number"));
            ra[1] = Val::number(*lim);
            auto st = coerce_to_number(gc, ra[2]);
            if (!st)
                return std::unexpected(runtime_error(*p, PC() + 1, "`for' step must be a number"));
            ra[2] = Val::number(*st);
            double ni = ra[0].n + *st;
            if (*st > 0 ? ni <= *lim : ni >= *lim) {
                ra[0] = Val::number(ni);
                ip += get_sbx(i);
            }
            NEXT();
        }
        OP(TForLoop50) {
            unsigned a = get_a(i);
            unsigned c = get_c(i);
            std::uint64_t cb = bs + a + c + 3;
            ensure_size(cb + 3 + kMinHostStack);
            RELOAD();
            stack[cb] = R[a];
            stack[cb + 1] = R[a + 1];
            stack[cb + 2] = R[a + 2];
            top = cb + 3;
            SAVEPC();
            if (auto r = call_iterator(*this, cb, static_cast<int>(c) + 1); !r)
                return r;
            top = frames[ci].top;
            RELOAD();
            for (unsigned j = 0; j <= c; ++j)
                R[a + 2 + j] = stack_get(cb + j);
            if (R[a + 2].is_nil())
                ++ip;
            else
                ip += 1 + get_sbx(ip[1]);
            NEXT();
        }
        OP(TForPrep50) {
            unsigned a = get_a(i);
            if (ra->tag == Tag::Table) {
                R[a + 1] = *ra;
                Val v;
                if (Table* g = gc.tables.get(globals))
                    v = g->get_string(new_string("next"));
                R[a] = v;
            }
            ip += get_sbx(i);
            NEXT();
        }
        OP(SetList50) OP(SetListO50) {
            unsigned a = get_a(i);
            unsigned bx = get_bx(i);
            std::uint64_t n;
            if (get_op(i) == Op::SetList50) {
                n = (bx & 31) + 1;
            } else {
                n = top > bs + a + 1 ? top - (bs + a) - 1 : 0;
                top = frames[ci].top;
            }
            SAVEPC();
            if (ra->tag != Tag::Table)
                return std::unexpected(execute::type_error(*this, *p, PC() + 1, bs, a, "index"));
            GcRef tref = ra->r;
            for (std::uint64_t j = n; j >= 1; --j) {
                QUELVARA_TRY(table_set(*this, tref, Val::number(static_cast<double>((bx & ~31u) + j)), R[a + j], SITE()));
                RELOAD();
            }
            NEXT();
        }
        OP(NewTable50) {
            SAVEPC();
            GC_CHECK();
            RELOAD();
            unsigned b = get_b(i), c = get_c(i);
            std::uint64_t na = std::min<std::uint64_t>(static_cast<std::uint64_t>(b & 7) << ((b >> 3) % 32), kMaxSizeHint);
            std::uint64_t nh = c == 0 ? 0 : std::min<std::uint64_t>(std::uint64_t(1) << std::min(c, 26u), kMaxSizeHint);
            R[get_a(i)] = Val::object(Tag::Table, gc.alloc_table(Table::with_sizes(static_cast<std::uint32_t>(na), static_cast<std::uint32_t>(nh))));
            NEXT();
        }
    }
    // Unreachable: every instruction ends by dispatching the next one.
    return std::unexpected(runtime_error(*p, PC(), "bytecode overrun"));

hooks:
    {
    --hook_count_left;
    if ((hook_mask & kHookLine) || hook_count_left == 0) {
        std::uint64_t old = frames[ci].saved_pc;
        frames[ci].saved_pc = PC() + 1;
        bool count_due = (hook_mask & kHookCount) && hook_count_left == 0;
        if (count_due)
            hook_count_left = hook_count;
        bool line_due = false;
        std::int64_t nl = 0;
        if (hook_mask & kHookLine) {
            auto line_at = [&](std::uint64_t at) -> std::int64_t { return at < p->lineinfo.size() ? p->lineinfo[at] : 0; };
            nl = line_at(PC());
            std::int64_t prev = old >= 1 ? line_at(old - 1) : 0;
            line_due = PC() == 0 || PC() < old || nl != prev;
        }
        if (hook_yields && (count_due || line_due) && (!current_thread || can_yield())) {
            // The instruction runs again when the coroutine resumes.
            frames[ci].saved_pc = PC();
            hook_yielded = true;
            return std::unexpected(LuaError::yield(0));
        }
        if (count_due)
            QUELVARA_TRY(callhook("count", -1));
        if (line_due)
            QUELVARA_TRY(callhook("line", static_cast<int>(nl)));
        RELOAD();
    }
    }
    goto decoded;
#undef OP
#undef NEXT
#undef DISPATCH
#undef RELOAD
#undef GC_CHECK
#undef SAVEPC
#undef PC
#undef SITE
#undef RKB
#undef RKC
}

} // namespace brinevm

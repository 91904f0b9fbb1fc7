// Allocation accounting, marking and barriers, and the incremental mark-and-sweep collector.
#include "brinevm/gc.h"

#include "brinevm/state.h"

#include "quelvara_base/try.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace brinevm {

namespace {

constexpr char const* kTmNames[kNumTm] = {
    "__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub", "__mul", "__div",
    "__mod", "__pow", "__unm", "__len", "__lt", "__le", "__concat", "__call",
};

bool is_white(std::uint8_t m) { return m == kMarkWhite0 || m == kMarkWhite1; }

} // namespace

// ---- Record and allocation ----

Gc::Gc()
{
    for (unsigned i = 0; i < kNumTm; ++i)
        tm_names[i] = intern_string(kTmNames[i]);
    oom_text = intern_string("not enough memory");
}

Val Gc::intern_string(std::string_view bytes)
{
    std::uint32_t h = string_hash(bytes);
    bool created = false;
    GcRef r = string_table.intern(bytes, h, strings, current_white, created);
    if (created)
        charge(bytes.size() + kStringCharge);
    return Val::string(r, h, bytes.size() >= 2 && bytes[0] == '_' && bytes[1] == '_');
}

std::optional<GcRef> Gc::find_interned_string(std::string_view bytes) const
{
    for (Val const& name : tm_names) {
        if (LuaString* s = str(name); s && s->bytes == bytes)
            return name.r;
    }
    for (std::uint32_t i = 0; i < strings.slot_count(); ++i) {
        if (strings.mark(i) != kMarkFree && strings.at(i)->bytes == bytes)
            return strings.ref_at(i);
    }
    return std::nullopt;
}

GcRef Gc::alloc_table(Table t)
{
    t.max_exp = std::min<std::uint8_t>(kDefaultMaxSizeExponent, max_size_exp);
    if (lua50_tables && !t.lua50) {
        t.lua50 = true;
        t.free_pos = t.nodes.empty() ? 0 : static_cast<std::uint32_t>(t.nodes.size() - 1);
    }
    charge(kTableCharge + t.charged_size());
    return tables.alloc(std::move(t), current_white);
}

GcRef Gc::alloc_closure(Closure c)
{
    charge(kClosureCharge);
    return closures.alloc(std::move(c), current_white);
}

std::pair<GcRef, Closure*> Gc::new_lua_closure(ProtoRef const& proto, GcRef env)
{
    charge(kClosureCharge);
    // Built by its constructor: assigning the fields of a default-made
    // closure would release an (empty) old prototype reference first, a
    // possible call that made the compiler spill the new slot's reference
    // to memory and read it back half-forwarded.
    return closures.emplace(current_white, proto, env);
}

UpvalRef Gc::new_upvalue(bool open, std::uint64_t slot)
{
    charge(kUpvalueCharge);
    // Built in its slot rather than copied in: a by-value upvalue argument
    // was assembled on the stack with narrow stores and read back with wide
    // loads, which stall.
    auto [ref, u] = upvalues.emplace(current_white);
    u->open = open;
    u->slot = slot;
    return UpvalRef { ref, u };
}

GcRef Gc::alloc_userdata(Userdata u)
{
    u.serial = udata_counter++;
    charge(kUserdataCharge + u.payload_bytes);
    return userdata.alloc(std::move(u), current_white);
}

GcRef Gc::alloc_thread(LuaThread t)
{
    charge(kThreadCharge);
    return threads.alloc(std::move(t), current_white);
}

// ---- Marking and barriers ----

std::uint8_t Gc::mark_of(Val const& v) const
{
    switch (v.tag) {
    case Tag::String: return strings.is_live(v.r) ? strings.mark(v.r.index) : kMarkFree;
    case Tag::Table: return tables.is_live(v.r) ? tables.mark(v.r.index) : kMarkFree;
    case Tag::Function: return closures.is_live(v.r) ? closures.mark(v.r.index) : kMarkFree;
    case Tag::Userdata: return userdata.is_live(v.r) ? userdata.mark(v.r.index) : kMarkFree;
    case Tag::Thread: return threads.is_live(v.r) ? threads.mark(v.r.index) : kMarkFree;
    default: return kMarkFree;
    }
}

void Gc::mark_string(GcRef r)
{
    if (strings.is_live(r) && is_white(strings.mark(r.index)))
        strings.set_mark(r.index, kMarkBlack);
}

void Gc::mark_table(GcRef r)
{
    if (tables.is_live(r) && is_white(tables.mark(r.index))) {
        tables.set_mark(r.index, kMarkGray);
        push_gray(GrayItem { GrayItem::Kind::Table, r });
    }
}

void Gc::mark_closure(GcRef r)
{
    if (closures.is_live(r) && is_white(closures.mark(r.index))) {
        closures.set_mark(r.index, kMarkGray);
        push_gray(GrayItem { GrayItem::Kind::Closure, r });
    }
}

void Gc::mark_thread(GcRef r)
{
    if (threads.is_live(r) && is_white(threads.mark(r.index))) {
        threads.set_mark(r.index, kMarkGray);
        push_gray(GrayItem { GrayItem::Kind::Thread, r });
    }
}

void Gc::mark_userdata(GcRef r)
{
    if (!userdata.is_live(r) || !is_white(userdata.mark(r.index)))
        return;
    userdata.set_mark(r.index, kMarkBlack);
    Userdata* u = userdata.get(r);
    if (u->metatable)
        mark_table(*u->metatable);
    if (u->env)
        mark_table(*u->env);
}

void Gc::mark_upvalue(GcRef r)
{
    if (!upvalues.is_live(r))
        return;
    if (upvalues.mark(r.index) == kMarkBlack)
        return;
    upvalues.set_mark(r.index, kMarkBlack);
    Upvalue* u = upvalues.get(r);
    if (!u->open)
        mark_value(u->value);
}

void Gc::mark_value(Val const& v)
{
    switch (v.tag) {
    case Tag::String: mark_string(v.r); break;
    case Tag::Table: mark_table(v.r); break;
    case Tag::Function: mark_closure(v.r); break;
    case Tag::Userdata: mark_userdata(v.r); break;
    case Tag::Thread: mark_thread(v.r); break;
    default: break;
    }
}

void Gc::mark_proto_constants(Proto const& p)
{
    for (Val const& k : p.constants)
        mark_value(k);
    for (auto const& sub : p.protos)
        if (sub)
            mark_proto_constants(*sub);
}

void Gc::barrier_back(GcRef t)
{
    if (phase == GcPhase::Propagate && tables.is_live(t) && tables.mark(t.index) == kMarkBlack) {
        tables.set_mark(t.index, kMarkGray);
        push_gray_again(GrayItem { GrayItem::Kind::Table, t });
    }
}

// The mutator's barriers and the traversals grow the lists as any vector
// grows; the collector itself must not fail for want of memory, so a
// refused growth leaves the item off its list and a flag that makes the
// marking find it again by a walk (a gray object keeps its gray mark, which
// the walk looks for).
void Gc::push_gray(GrayItem item)
{
    try {
        gray.push_back(item);
    } catch (std::bad_alloc const&) {
        lost_gray = true;
    }
}

void Gc::push_gray_again(GrayItem item)
{
    try {
        gray_again.push_back(item);
    } catch (std::bad_alloc const&) {
        // A table is gray again and found by the walk for gray objects; a
        // thread is black and found by the atomic part's walk of threads;
        // the running thread is traversed by the atomic part in any case.
        if (item.kind == GrayItem::Kind::Thread)
            lost_thread = true;
        else if (item.kind != GrayItem::Kind::Running)
            lost_gray = true;
    }
}

void Gc::push_weak(GcRef table)
{
    try {
        weak.push_back(table);
    } catch (std::bad_alloc const&) {
        lost_weak = true;
    }
}

LuaResult<> Gc::table_store(GcRef table, Table& t, Val const& key, Val const& value, std::uint64_t allowance)
{
    auto r = t.raw_set(key, value, allowance);
    // Also after a failure: a store refused half-way (a rehash that ran out
    // of room) may have placed the key already.
    barrier_store(table, key, value);
    return r;
}

Val* Gc::table_add_key(GcRef table, Table& t, Val const& key)
{
    auto node = t.new_key(key);
    if (!node)
        return nullptr;
    if (key.is_collectable() && phase == GcPhase::Propagate)
        barrier_back(table);
    return &t.nodes[*node].val;
}

// ---- Traversals ----

namespace {

// The slots from `top` up to the highest frame top hold nothing live (the
// registers above a call's function belong to the call), but what an
// earlier instruction left there is not marked: cleared, as Lua 5.1 clears
// them, so that no slot of a stack ever names a freed object.
void clear_dead_slots(std::vector<Val>& stack, std::uint64_t top, std::vector<CallInfo> const& frames, std::uint64_t ci)
{
    std::uint64_t end = top;
    for (std::uint64_t i = 0; i <= ci && i < frames.size(); ++i)
        end = std::max(end, frames[i].top);
    end = std::min<std::uint64_t>(end, stack.size());
    for (std::uint64_t i = top; i < end; ++i)
        stack[i].set_nil();
}

} // namespace

std::uint64_t LuaState::traverse_table(GcRef r)
{
    Table* t = gc.tables.get(r);
    if (!t)
        return 0;
    gc.tables.set_mark(r.index, kMarkBlack);
    bool weak_keys = false, weak_values = false;
    if (t->metatable) {
        gc.mark_table(*t->metatable);
        if (Table* mt = gc.tables.get(*t->metatable)) {
            Val mode = mt->get_string(gc.tm_names[static_cast<unsigned>(Tm::Mode)]);
            if (LuaString* s = gc.str(mode)) {
                weak_keys = s->bytes.find('k') != std::string::npos;
                weak_values = s->bytes.find('v') != std::string::npos;
            }
        }
    }
    if (weak_keys || weak_values)
        gc.push_weak(r);
    if (!weak_values)
        for (Val const& v : t->array)
            gc.mark_value(v);
    if (!(weak_keys && weak_values)) {
        for (Node const& n : t->nodes) {
            if (n.val.is_nil())
                continue;
            if (!weak_keys)
                gc.mark_value(n.key);
            if (!weak_values)
                gc.mark_value(n.val);
        }
    }
    return kTableCharge + t->charged_size();
}

std::uint64_t LuaState::traverse_closure(GcRef r)
{
    Closure* c = gc.closures.get(r);
    if (!c)
        return 0;
    gc.closures.set_mark(r.index, kMarkBlack);
    if (c->is_lua) {
        gc.mark_table(c->env);
        for (GcRef u : c->upvals)
            gc.mark_upvalue(u);
        if (c->proto)
            gc.mark_proto_constants(*c->proto);
        return kClosureCharge + 8 * c->upvals.size();
    }
    if (!c->host)
        return kClosureCharge;
    if (c->host->env)
        gc.mark_table(*c->host->env);
    for (Val const& v : c->host->upvals)
        gc.mark_value(v);
    return kClosureCharge + 16 * c->host->upvals.size();
}

std::uint64_t LuaState::traverse_thread(GcRef r, bool queue_again)
{
    LuaThread* t = gc.threads.get(r);
    if (!t)
        return 0;
    gc.threads.set_mark(r.index, kMarkBlack);
    if (t->globals)
        gc.mark_table(*t->globals);
    gc.mark_value(t->hook);
    for (std::uint64_t i = 0; i < t->top && i < t->stack.size(); ++i)
        gc.mark_value(t->stack[i]);
    clear_dead_slots(t->stack, t->top, t->frames, t->ci);
    for (GcRef u : t->open_upvalues)
        gc.mark_upvalue(u);
    for (auto const& saved : t->saved_upvalues)
        gc.mark_upvalue(saved.first);
    if (t->error_value)
        gc.mark_value(*t->error_value);
    if (queue_again)
        gc.push_gray_again(GrayItem { GrayItem::Kind::Thread, r });
    return kThreadCharge + 16 * t->stack.size();
}

std::uint64_t LuaState::traverse_running()
{
    for (std::uint64_t i = 0; i < top && i < stack.size(); ++i)
        gc.mark_value(stack[i]);
    clear_dead_slots(stack, top, frames, ci);
    for (GcRef u : open_upvalues)
        gc.mark_upvalue(u);
    if (error_value)
        gc.mark_value(*error_value);
    gc.mark_value(hook);
    gc.mark_table(globals);
    for (std::uint64_t i = 0; i <= ci && i < frames.size(); ++i)
        gc.mark_value(stack_get(frames[i].func));
    for (LuaThread& saved : resumers) {
        for (std::uint64_t i = 0; i < saved.top && i < saved.stack.size(); ++i)
            gc.mark_value(saved.stack[i]);
        clear_dead_slots(saved.stack, saved.top, saved.frames, saved.ci);
        for (GcRef u : saved.open_upvalues)
            gc.mark_upvalue(u);
        for (auto const& up : saved.saved_upvalues)
            gc.mark_upvalue(up.first);
        if (saved.error_value)
            gc.mark_value(*saved.error_value);
        for (std::uint64_t i = 0; i <= saved.ci && i < saved.frames.size(); ++i)
            if (saved.frames[i].func < saved.stack.size())
                gc.mark_value(saved.stack[saved.frames[i].func]);
        if (saved.globals)
            gc.mark_table(*saved.globals);
        gc.mark_value(saved.hook);
    }
    gc.push_gray_again(GrayItem { GrayItem::Kind::Running, {} });
    return kThreadCharge + 16 * stack.size() + 40 * (ci + 1);
}

std::uint64_t LuaState::traverse_item(GrayItem const& item)
{
    switch (item.kind) {
    case GrayItem::Kind::Table: return traverse_table(item.ref);
    case GrayItem::Kind::Closure: return traverse_closure(item.ref);
    case GrayItem::Kind::Thread: return traverse_thread(item.ref, true);
    case GrayItem::Kind::Running: return traverse_running();
    }
    return 0;
}

void LuaState::mark_roots()
{
    gc.push_gray(GrayItem { GrayItem::Kind::Running, {} });
    gc.mark_table(globals);
    gc.mark_table(registry);
    for (auto const& mt : gc.type_metatables)
        if (mt)
            gc.mark_table(*mt);
    for (Val const& name : gc.tm_names)
        gc.mark_string(name.r);
    gc.mark_string(gc.oom_text.r);
}

namespace {

// Takes the last gray item off the list. Its fields are read one by one: a
// copy of the whole item went through the stack as an 8-byte and a 4-byte
// store, and reading the reference back across the two stalled the load.
GrayItem pop_gray(Gc& gc)
{
    GrayItem::Kind kind = gc.gray.back().kind;
    GcRef ref = gc.gray.back().ref;
    gc.gray.pop_back();
    return GrayItem { kind, ref };
}

} // namespace

void LuaState::propagate_all()
{
    for (;;) {
        while (!gc.gray.empty())
            traverse_item(pop_gray(gc));
        if (!gc.lost_gray)
            return;
        traverse_lost_gray();
    }
}

std::uint64_t LuaState::traverse_lost_gray()
{
    // Objects that turn gray during the walk and cannot be listed either
    // raise the flag again, for another walk; each walk blackens every gray
    // object it meets, so the walks end.
    gc.lost_gray = false;
    std::uint64_t work = 0;
    for (std::uint32_t i = 0; i < gc.tables.slot_count(); ++i)
        if (gc.tables.mark(i) == kMarkGray)
            work += traverse_table(gc.tables.ref_at(i));
    for (std::uint32_t i = 0; i < gc.closures.slot_count(); ++i)
        if (gc.closures.mark(i) == kMarkGray)
            work += traverse_closure(gc.closures.ref_at(i));
    for (std::uint32_t i = 0; i < gc.threads.slot_count(); ++i)
        if (gc.threads.mark(i) == kMarkGray)
            work += traverse_thread(gc.threads.ref_at(i), true);
    return work;
}

namespace {

// Dead after the white flip: still carrying the old white.
bool is_dead_object(Gc const& gc, Val const& v, bool as_value, std::uint8_t old_white)
{
    switch (v.tag) {
    case Tag::Table:
    case Tag::Function:
    case Tag::Thread:
        return gc.mark_of(v) == old_white;
    case Tag::Userdata: {
        if (gc.mark_of(v) == old_white)
            return true;
        if (as_value)
            if (Userdata* u = gc.udata(v))
                return u->finalized;
        return false;
    }
    default: return false;
    }
}

} // namespace

namespace {

// The weak modes of a table, from its metatable's "__mode" string.
std::pair<bool, bool> weak_modes(Gc const& gc, Table const& t)
{
    if (!t.metatable)
        return { false, false };
    Table const* mt = gc.tables.get(*t.metatable);
    if (!mt)
        return { false, false };
    LuaString const* s = gc.str(mt->get_string(gc.tm_names[static_cast<unsigned>(Tm::Mode)]));
    if (!s)
        return { false, false };
    return { s->bytes.find('k') != std::string::npos, s->bytes.find('v') != std::string::npos };
}

// After the white flip: the strings of a weak table survive (they get the
// new white), and the entries whose weak part is dead are cleared.
void clear_weak_table(Gc& gc, Table& t, std::uint8_t old_white)
{
    auto keep_string = [&](Val const& v) {
        if (v.tag == Tag::String && gc.strings.is_live(v.r))
            gc.strings.set_mark(v.r.index, gc.white_mark());
    };
    for (Val const& v : t.array)
        keep_string(v);
    for (Node const& n : t.nodes) {
        if (n.key.is_nil())
            continue;
        keep_string(n.key);
        keep_string(n.val);
    }
    auto [weak_keys, weak_values] = weak_modes(gc, t);
    if (weak_values) {
        for (Val& v : t.array)
            if (is_dead_object(gc, v, true, old_white))
                v = Val();
    }
    for (Node& n : t.nodes) {
        if (n.key.is_nil())
            continue;
        if (weak_values && is_dead_object(gc, n.val, true, old_white))
            n.val = Val();
        if (weak_keys && is_dead_object(gc, n.key, false, old_white))
            n.val = Val();
    }
}

} // namespace

void LuaState::atomic()
{
    if (gc.stress != GcStress::Off)
        check_heap_for_stress("before the atomic part");
    traverse_running();
    // The per-type metatables are roots that scripts may replace while
    // marking (debug.setmetatable on a string or a number) with no barrier:
    // marked again here, as Lua 5.1's atomic step does.
    for (auto const& mt : gc.type_metatables)
        if (mt)
            gc.mark_table(*mt);
    // The gray-again list is walked in place and emptied after, keeping its
    // storage for the next cycle: nothing below adds to it (threads are
    // traversed again without being queued again).
    for (std::size_t k = 0; k < gc.gray_again.size(); ++k) {
        GrayItem const item = gc.gray_again[k];
        switch (item.kind) {
        case GrayItem::Kind::Table:
            if (gc.tables.is_live(item.ref)) {
                gc.tables.set_mark(item.ref.index, kMarkGray);
                traverse_table(item.ref);
            }
            break;
        case GrayItem::Kind::Closure:
            if (gc.closures.is_live(item.ref)) {
                gc.closures.set_mark(item.ref.index, kMarkGray);
                traverse_closure(item.ref);
            }
            break;
        case GrayItem::Kind::Thread: traverse_thread(item.ref, false); break;
        case GrayItem::Kind::Running: break;
        }
    }
    gc.gray_again.clear();
    if (gc.lost_thread) {
        gc.lost_thread = false;
        for (std::uint32_t i = 0; i < gc.threads.slot_count(); ++i)
            if (gc.threads.mark(i) == kMarkBlack)
                traverse_thread(gc.threads.ref_at(i), false);
    }
    propagate_all();

    // Separate the unreachable userdata with finalizers, straight onto the
    // to-be-finalized list: counted first, so that the room is taken before
    // any is marked finalized.
    Val const gc_name = gc.tm_names[static_cast<unsigned>(Tm::Gc)];
    auto to_finalize = [&](std::uint32_t i) {
        if (gc.userdata.mark(i) != gc.white_mark())
            return false;
        Userdata const* u = gc.userdata.at(i);
        if (u->finalized || !u->metatable)
            return false;
        Table const* mt = gc.tables.get(*u->metatable);
        return mt && !mt->get_string(gc_name).is_nil();
    };
    std::size_t found = 0;
    for (std::uint32_t i = 0; i < gc.userdata.slot_count(); ++i)
        found += to_finalize(i) ? 1 : 0;
    bool room = true;
    try {
        gc.to_be_finalized.reserve(gc.to_be_finalized.size() + found);
    } catch (std::bad_alloc const&) {
        room = false;
    }
    std::size_t const first_found = gc.to_be_finalized.size();
    for (std::uint32_t i = 0; i < gc.userdata.slot_count() && found > 0; ++i) {
        if (!to_finalize(i))
            continue;
        if (room) {
            gc.userdata.at(i)->finalized = true;
            gc.to_be_finalized.push_back(gc.userdata.ref_at(i));
        } else {
            // No room to list it: it stays alive unfinalized this cycle, and
            // a later cycle finds it again.
            gc.mark_userdata(gc.userdata.ref_at(i));
        }
    }
    // In ascending serial order (serials are unique, so any sort is stable).
    std::sort(gc.to_be_finalized.begin() + static_cast<std::ptrdiff_t>(first_found), gc.to_be_finalized.end(),
        [&](GcRef a, GcRef b) { return gc.userdata.get(a)->serial < gc.userdata.get(b)->serial; });
    // What the userdata listed now were charged, payloads included: the
    // estimate leaves them out until they are freed.
    std::uint64_t separated_bytes = 0;
    for (std::size_t k = first_found; k < gc.to_be_finalized.size(); ++k)
        if (Userdata const* u = gc.userdata.get(gc.to_be_finalized[k]))
            separated_bytes += kUserdataCharge + u->payload_bytes;
    for (GcRef ref : gc.to_be_finalized) {
        Userdata* u = gc.userdata.get(ref);
        if (!u)
            continue;
        gc.userdata.set_mark(ref.index, kMarkBlack);
        if (u->metatable)
            gc.mark_table(*u->metatable);
        if (u->env)
            gc.mark_table(*u->env);
    }
    propagate_all();

    std::uint8_t old_white = gc.white_mark();
    gc.current_white ^= 1;

    // The weak list is walked in place too; a weak table that could not be
    // listed is found by a walk of the marked tables.
    for (GcRef r : gc.weak)
        if (Table* t = gc.tables.get(r))
            clear_weak_table(gc, *t, old_white);
    gc.weak.clear();
    if (gc.lost_weak) {
        gc.lost_weak = false;
        for (std::uint32_t i = 0; i < gc.tables.slot_count(); ++i) {
            if (gc.tables.mark(i) != kMarkBlack)
                continue;
            Table* t = gc.tables.at(i);
            auto [weak_keys, weak_values] = weak_modes(gc, *t);
            if (weak_keys || weak_values)
                clear_weak_table(gc, *t, old_white);
        }
    }

    gc.estimate = gc.alloc_count > separated_bytes ? gc.alloc_count - separated_bytes : 0;
    gc.sweep_pos = 0;
    gc.sweep_arena = 0;
    gc.survivor_bytes = 0;
    gc.phase = GcPhase::SweepStrings;
}

namespace {

// Sweeps up to 80 occupied slots of one arena; true when it reached the end.
template <class T>
bool sweep_arena(Gc& gc, Arena<T>& arena, std::uint64_t charge_back)
{
    std::uint8_t other = gc.other_white_mark();
    std::uint8_t white = gc.white_mark();
    unsigned looked = 0;
    std::uint32_t i = gc.sweep_pos;
    std::uint32_t n = arena.slot_count();
    for (; i < n && looked < 80; ++i) {
        std::uint8_t m = arena.mark(i);
        if (m == kMarkFree)
            continue;
        ++looked;
        // What the object was charged, sizes included: credited back when it
        // is freed, so that a loop making short-lived tables or strings
        // leaves neither the count nor the estimate growing; added to the
        // survivors' total when it stays.
        std::uint64_t charged = charge_back;
        if constexpr (std::is_same_v<T, LuaString>)
            charged = kStringCharge + arena.at(i)->bytes.size();
        else if constexpr (std::is_same_v<T, Table>)
            charged = kTableCharge + arena.at(i)->charged_size();
        else if constexpr (std::is_same_v<T, Userdata>)
            charged = kUserdataCharge + arena.at(i)->payload_bytes;
        if (m == other) {
            // Out of the string table before the slot can be reused, so
            // that the table never holds a reference to a freed string.
            if constexpr (std::is_same_v<T, LuaString>)
                gc.string_table.remove(arena.ref_at(i), arena.at(i)->hash);
            arena.free_slot(i);
            gc.uncharge(charged);
            gc.estimate = charged > gc.estimate ? 0 : gc.estimate - charged;
        } else {
            arena.set_mark(i, white);
            gc.survivor_bytes += charged;
        }
    }
    gc.sweep_pos = i;
    return i >= n;
}

} // namespace

LuaResult<std::uint64_t> LuaState::gc_singlestep()
{
    switch (gc.phase) {
    case GcPhase::Pause:
        gc.gray.clear();
        gc.gray_again.clear();
        gc.weak.clear();
        mark_roots();
        gc.phase = GcPhase::Propagate;
        return 0;
    case GcPhase::Propagate:
        if (!gc.gray.empty())
            return traverse_item(pop_gray(gc));
        atomic();
        return 0;
    case GcPhase::SweepStrings:
        if (sweep_arena(gc, gc.strings, kStringCharge)) {
            gc.phase = GcPhase::Sweep;
            gc.sweep_arena = 0;
            gc.sweep_pos = 0;
        }
        return 10;
    case GcPhase::Sweep: {
        bool done = false;
        switch (gc.sweep_arena) {
        case 0: done = sweep_arena(gc, gc.tables, kTableCharge); break;
        case 1: done = sweep_arena(gc, gc.closures, kClosureCharge); break;
        case 2: done = sweep_arena(gc, gc.upvalues, kUpvalueCharge); break;
        case 3: done = sweep_arena(gc, gc.userdata, kUserdataCharge); break;
        default: done = sweep_arena(gc, gc.threads, kThreadCharge); break;
        }
        if (done) {
            gc.sweep_pos = 0;
            if (++gc.sweep_arena > 4)
                gc.phase = GcPhase::Finalize;
        }
        return 800;
    }
    case GcPhase::Finalize:
        if (gc.to_be_finalized.empty()) {
            gc.phase = GcPhase::Pause;
            gc.debt = 0;
            return 0;
        }
        return finalize_one();
    }
    return 0;
}

LuaResult<std::uint64_t> LuaState::finalize_one()
{
    GcRef ref = gc.to_be_finalized.back();
    gc.to_be_finalized.pop_back();
    auto finish = [&] {
        if (gc.estimate > 100)
            gc.estimate -= 100;
    };
    Userdata* u = gc.userdata.get(ref);
    Table* mt = u && u->metatable ? gc.tables.get(*u->metatable) : nullptr;
    Val tm = mt ? mt->get_string(gc.tm_names[static_cast<unsigned>(Tm::Gc)]) : Val();
    if (tm.is_nil()) {
        finish();
        return 100;
    }
    gc.threshold = gc.alloc_count > kNoLimit - 1024 ? kNoLimit : gc.alloc_count + 1024;
    std::uint64_t old_top = top;
    std::uint64_t old_ci = ci;
    std::uint16_t const old_host_depth = host_call_depth;
    std::uint16_t const old_depth = call_depth;
    bool old_allow = allow_hook;
    // Memory the system refuses to the finalizer (its stack, what it makes)
    // is its "not enough memory" error, which reaches whoever drove the
    // collector like any error of the finalizer.
    LuaResult<> r = catching_alloc_failure([&]() -> LuaResult<> {
        std::uint64_t func = top;
        push(tm);
        push(Val::object(Tag::Userdata, ref));
        ++host_call_depth;
        ++call_depth;
        allow_hook = false;
        QUELVARA_TRY(check_stack_overflow());
        auto pre = precall(func, 0);
        if (!pre)
            return std::unexpected(std::move(pre.error()));
        if (!*pre)
            return execute();
        return {};
    });
    allow_hook = old_allow;
    call_depth = old_depth;
    host_call_depth = old_host_depth;
    if (!r) {
        ci = old_ci;
        base = frames[ci].base;
        top = old_top;
        finish();
        hold_threshold_for_stress();
        return std::unexpected(r.error());
    }
    top = old_top;
    gc.threshold = gc.alloc_count / 100 * gc.pause;
    hold_threshold_for_stress();
    finish();
    return 100;
}

// ---- Pacing ----

void LuaState::set_threshold()
{
    gc.recount(kStringCharge * (gc.strings.live_count() + gc.closures.live_count() + gc.userdata.live_count())
        + kTableCharge * gc.tables.live_count() + kUpvalueCharge * gc.upvalues.live_count()
        + kThreadCharge * gc.threads.live_count());
    gc.uncounted = gc.survivor_bytes > gc.alloc_count ? gc.survivor_bytes - gc.alloc_count : 0;
    std::uint64_t base_amount = std::max(gc.alloc_count, gc.estimate) / 100;
    std::uint64_t t;
    if (gc.pause != 0 && base_amount > kNoLimit / gc.pause)
        t = kNoLimit;
    else
        t = base_amount * gc.pause;
    gc.threshold = t <= 4096 ? 4096 : t;
    // The end of every cycle: in the stress mode, nothing may name a freed
    // object now.
    if (gc.stress != GcStress::Off)
        check_heap_for_stress("after a cycle");
    hold_threshold_for_stress();
}

void LuaState::hold_threshold_for_stress()
{
    if (gc.stress == GcStress::Off)
        return;
    // Held already (a paced step that ended its cycle holds the threshold
    // it set): the pacing's figure stays. Taking the 0 for it would make
    // every allocation a paced step and run the cycles back to back.
    if (gc.threshold != 0)
        gc.paced_threshold = gc.threshold;
    gc.threshold = 0;
}

void LuaState::set_gc_stress(GcStress mode)
{
    if (mode != GcStress::Off && gc.stress == GcStress::Off) {
        gc.stress = mode;
        hold_threshold_for_stress();
        return;
    }
    if (mode == GcStress::Off && gc.stress != GcStress::Off && gc.threshold == 0)
        gc.threshold = gc.paced_threshold;
    gc.stress = mode;
}

LuaResult<> LuaState::stress_step()
{
    // A step the pacing takes anyway runs as it would without the stress
    // mode, finalizers and all.
    if (gc.alloc_count >= gc.paced_threshold) {
        // With the pacing's own threshold back, so that the step's debt is
        // the pacing's too.
        gc.threshold = gc.paced_threshold;
        auto r = gc.stress == GcStress::Full ? full_gc() : gc_step_auto();
        hold_threshold_for_stress();
        return r;
    }
    // The others never run a finalizer, so that finalizers (and their
    // errors) come where they would come without the stress mode. The full
    // mode completes the cycle under way and a whole new one, up to its
    // finalizers. The step mode does one step's work of a marking under
    // way (the phase where the mutator's stores race the collector): the
    // cycles start and sweep at the paced steps, so that the charged memory
    // rises and falls as it does without the stress mode (scripts wait for
    // that fall).
    if (gc.running)
        return {};
    gc.running = true;
    auto must_stop = [&] {
        if (gc.stress == GcStress::Step)
            return gc.phase != GcPhase::Propagate;
        return gc.phase == GcPhase::Finalize && !gc.to_be_finalized.empty();
    };
    int cycles_left = gc.stress == GcStress::Full ? 2 : 1;
    std::int64_t budget = gc.stress == GcStress::Full || gc.stepmul == 0 ? std::numeric_limits<std::int64_t>::max()
                                                                         : static_cast<std::int64_t>(gc.stepmul) * 10;
    while (!must_stop() && budget > 0) {
        auto w = gc_singlestep();
        if (!w) {
            gc.running = false;
            return std::unexpected(w.error());
        }
        budget -= static_cast<std::int64_t>(std::max<std::uint64_t>(*w, 1));
        if (gc.phase == GcPhase::Pause) {
            set_threshold();
            if (--cycles_left == 0)
                break;
        }
    }
    gc.running = false;
    gc.threshold = 0;
    return {};
}

void LuaState::check_heap_for_stress(char const* when)
{
    std::vector<std::string> faults;
    try {
        faults = verify_heap();
    } catch (std::bad_alloc const&) {
        // The walk needs memory of its own: with none left, this check is
        // skipped rather than made to fail the collection.
        return;
    }
    if (faults.empty())
        return;
    std::fprintf(stderr, "brinevm: the collector's heap check failed %s:\n", when);
    for (std::string const& f : faults)
        std::fprintf(stderr, "  %s\n", f.c_str());
    std::abort();
}

void LuaState::apply_debt()
{
    if (gc.debt > 1023) {
        gc.debt -= 1024;
        gc.threshold = gc.alloc_count;
    } else {
        gc.threshold = gc.alloc_count > kNoLimit - 1024 ? kNoLimit : gc.alloc_count + 1024;
    }
    hold_threshold_for_stress();
}

LuaResult<> LuaState::gc_step_auto()
{
    if (gc.alloc_count > gc.threshold)
        gc.debt += gc.alloc_count - gc.threshold;
    if (gc.running)
        return {};
    gc.running = true;
    std::int64_t budget = gc.stepmul == 0 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(gc.stepmul) * 10;
    for (;;) {
        auto w = gc_singlestep();
        if (!w) {
            gc.running = false;
            return std::unexpected(w.error());
        }
        if (gc.phase == GcPhase::Pause) {
            set_threshold();
            break;
        }
        budget -= static_cast<std::int64_t>(*w);
        if (budget < 1) {
            apply_debt();
            break;
        }
    }
    gc.running = false;
    return {};
}

LuaResult<bool> LuaState::gc_step(std::uint64_t limit)
{
    if (gc.running)
        return false;
    gc.running = true;
    auto left = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max()));
    bool ended = false;
    for (;;) {
        auto w = gc_singlestep();
        if (!w) {
            gc.running = false;
            return std::unexpected(w.error());
        }
        if (gc.phase == GcPhase::Pause) {
            set_threshold();
            ended = true;
            break;
        }
        left -= static_cast<std::int64_t>(*w);
        if (left <= 0) {
            apply_debt();
            break;
        }
    }
    gc.running = false;
    // A step the script asked for leaves the threshold the pacing sets, in
    // the stress mode too: the script repeats its steps by that figure.
    // The stress steps take over again at the next paced step.
    if (gc.stress != GcStress::Off && gc.threshold == 0)
        gc.threshold = gc.paced_threshold;
    return ended;
}

LuaResult<> LuaState::full_gc()
{
    if (gc.running)
        return {};
    // Finalizers started by a full collection run with the flag set, so they
    // cannot drive the collector again.
    gc.running = true;
    auto fail = [&](LuaError e) -> LuaResult<> {
        gc.running = false;
        return std::unexpected(std::move(e));
    };
    if (gc.phase == GcPhase::Pause || gc.phase == GcPhase::Propagate) {
        gc.gray.clear();
        gc.gray_again.clear();
        gc.weak.clear();
        gc.phase = GcPhase::SweepStrings;
        gc.sweep_pos = 0;
        gc.sweep_arena = 0;
    }
    while (gc.phase != GcPhase::Pause)
        if (auto w = gc_singlestep(); !w)
            return fail(w.error());
    gc.gray.clear();
    gc.gray_again.clear();
    gc.weak.clear();
    mark_roots();
    gc.phase = GcPhase::Propagate;
    while (gc.phase != GcPhase::Pause)
        if (auto w = gc_singlestep(); !w)
            return fail(w.error());
    set_threshold();
    gc.running = false;
    return {};
}

LuaResult<bool> LuaState::over_alloc_limit()
{
    if (!gc.over_memory_limit())
        return false;
    if (gc.running)
        return true;
    if (auto r = full_gc(); !r)
        return std::unexpected(r.error());
    return gc.over_memory_limit();
}

LuaResult<> LuaState::check_growth(std::uint64_t bytes)
{
    if (gc.memory_limit == kNoLimit || bytes <= growth_allowance())
        return {};
    if (!gc.running)
        if (auto r = full_gc(); !r)
            return r;
    if (bytes <= growth_allowance())
        return {};
    return std::unexpected(LuaError::oom());
}

LuaResult<> LuaState::raw_set_limited(GcRef tref, Val key, Val value)
{
    Table* t = gc.tables.get(tref);
    if (!t)
        return std::unexpected(LuaError::rt("invalid table reference"));
    auto r = gc.table_store(tref, *t, key, value, growth_allowance());
    if (r || r.error().kind != LuaError::Kind::OutOfMemory || gc.running)
        return r;
    if (auto c = full_gc(); !c)
        return c;
    t = gc.tables.get(tref);
    if (!t)
        return std::unexpected(LuaError::rt("invalid table reference"));
    return gc.table_store(tref, *t, key, value, growth_allowance());
}

LuaResult<> LuaState::charge_table_growth(GcRef tref, std::uint64_t before)
{
    Table* t = gc.tables.get(tref);
    std::uint64_t after = t ? t->charged_size() : before;
    if (after > before) {
        gc.charge(after - before);
        auto over = over_alloc_limit();
        if (!over)
            return std::unexpected(std::move(over.error()));
        if (*over)
            return std::unexpected(LuaError::oom());
    }
    gc.barrier_back(tref);
    return {};
}

LuaResult<> LuaState::raw_set_charged(GcRef tref, Val key, Val value)
{
    Table* t = gc.tables.get(tref);
    if (!t)
        return std::unexpected(LuaError::rt("invalid table reference"));
    std::uint64_t before = t->charged_size();
    if (auto r = raw_set_limited(tref, key, value); !r)
        return r;
    return charge_table_growth(tref, before);
}

LuaResult<> LuaState::gc_check()
{
    if (gc.inject_oom_after != kNoLimit) {
        if (gc.inject_oom_after == 0)
            return std::unexpected(LuaError::oom());
        --gc.inject_oom_after;
    }
    return collector_check();
}

LuaResult<> LuaState::collector_step()
{
    if (gc.running)
        return {};
    if (gc.collect_after_refusal) {
        gc.collect_after_refusal = false;
        if (auto r = full_gc(); !r)
            return r;
    }
    if (gc.alloc_count >= gc.threshold)
        return gc.stress == GcStress::Off ? gc_step_auto() : stress_step();
    return {};
}

LuaResult<> LuaState::host_allocations_check(std::uint64_t used_before, std::uint64_t caught_before)
{
    if (auto r = collector_step(); !r)
        return r;
    if (gc.counted_bytes() <= used_before || gc.refusals_caught != caught_before)
        return {};
    auto over = over_alloc_limit();
    if (!over)
        return std::unexpected(std::move(over.error()));
    if (*over)
        return std::unexpected(LuaError::oom());
    return {};
}

LuaResult<> LuaState::collector_check()
{
    if (auto r = collector_step(); !r)
        return r;
    if (gc.over_memory_limit()) {
        if (gc.running)
            return std::unexpected(LuaError::oom());
        if (auto r = full_gc(); !r)
            return r;
        if (gc.over_memory_limit())
            return std::unexpected(LuaError::oom());
    }
    return {};
}

// ---- Heap check for tests ----

std::vector<std::string> LuaState::verify_heap()
{
    std::vector<std::string> faults;
    std::vector<Val> work;
    std::vector<std::uint8_t> seen_t(gc.tables.slot_count()), seen_c(gc.closures.slot_count()), seen_u(gc.userdata.slot_count());
    auto check = [&](Val const& v, char const* where) {
        if (!v.is_collectable())
            return;
        if (gc.mark_of(v) == kMarkFree) {
            faults.push_back(fmt::format("dangling {} reference in {}", type_name(v.tag), where));
            return;
        }
        work.push_back(v);
    };
    for (std::uint64_t i = 0; i < top && i < stack.size(); ++i)
        check(stack[i], "stack");
    check(Val::object(Tag::Table, globals), "globals");
    check(Val::object(Tag::Table, registry), "registry");
    for (auto const& mt : gc.type_metatables)
        if (mt)
            check(Val::object(Tag::Table, *mt), "type metatables");
    for (GcRef u : open_upvalues)
        if (!gc.upvalues.is_live(u))
            faults.push_back("dangling open upvalue");
    // While marking, a black object may not refer to an object of the
    // current white: the barriers must have caught every such store.
    bool marking = gc.phase == GcPhase::Propagate;
    auto check_black = [&](std::uint8_t holder, Val const& v, char const* where) {
        if (marking && holder == kMarkBlack && v.is_collectable() && gc.mark_of(v) == gc.white_mark())
            faults.push_back(fmt::format("black {} refers to a white {}", where, type_name(v.tag)));
    };
    while (!work.empty()) {
        Val v = work.back();
        work.pop_back();
        std::uint8_t holder = gc.mark_of(v);
        if (Table* t = gc.table(v)) {
            if (seen_t[v.r.index]++)
                continue;
            bool weak_keys = false, weak_values = false;
            if (t->metatable) {
                check(Val::object(Tag::Table, *t->metatable), "metatable");
                check_black(holder, Val::object(Tag::Table, *t->metatable), "table's metatable");
                if (Table* mt = gc.tables.get(*t->metatable))
                    if (LuaString* s = gc.str(mt->get_string(gc.tm_names[static_cast<unsigned>(Tm::Mode)]))) {
                        weak_keys = s->bytes.find('k') != std::string::npos;
                        weak_values = s->bytes.find('v') != std::string::npos;
                    }
            }
            for (Val const& x : t->array) {
                check(x, "table array");
                if (!weak_values)
                    check_black(holder, x, "table");
            }
            for (Node const& n : t->nodes) {
                if (n.val.is_nil())
                    continue;
                check(n.val, "table value");
                if (!weak_values)
                    check_black(holder, n.val, "table");
                if (!weak_keys) {
                    check(n.key, "table key");
                    check_black(holder, n.key, "table");
                }
            }
        } else if (Closure* c = gc.closure(v)) {
            if (seen_c[v.r.index]++)
                continue;
            if (c->is_lua) {
                check(Val::object(Tag::Table, c->env), "closure environment");
                for (GcRef u : c->upvals) {
                    Upvalue* up = gc.upvalues.get(u);
                    if (!up) {
                        faults.push_back("dangling upvalue of a closure");
                        continue;
                    }
                    if (marking && holder == kMarkBlack && gc.upvalues.mark(u.index) == gc.white_mark())
                        faults.push_back("black closure refers to a white upvalue");
                    if (!up->open) {
                        check(up->value, "closed upvalue");
                        if (gc.upvalues.mark(u.index) == kMarkBlack)
                            check_black(kMarkBlack, up->value, "upvalue");
                    }
                }
                std::vector<Proto const*> protos { c->proto.get() };
                while (!protos.empty()) {
                    Proto const* p = protos.back();
                    protos.pop_back();
                    for (Val const& k : p->constants)
                        check(k, "constant");
                    for (auto const& s : p->protos)
                        protos.push_back(s.get());
                }
            } else if (c->host) {
                for (Val const& x : c->host->upvals)
                    check(x, "host upvalue");
            }
        } else if (Userdata* u = gc.udata(v)) {
            if (seen_u[v.r.index]++)
                continue;
            if (u->metatable)
                check(Val::object(Tag::Table, *u->metatable), "userdata metatable");
        }
    }
    return faults;
}

} // namespace brinevm

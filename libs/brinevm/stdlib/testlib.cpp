// The test library "T": internals inspection, separate states, references and test userdata, for our own conformance tests (no game opens it).
#include "brinevm/stdlib/testlib.h"

#include "brinevm/load.h"
#include "brinevm/opcodes.h"
#include "brinevm/undump.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace brinevm::stdlib {

namespace testlib {

namespace {
// Shared by the whole process and atomic, so states on different threads draw different ids.
// T.pushuserdata bypasses it with an id chosen by the script.
std::atomic<std::uint64_t> userdata_next_id { 0 };
} // namespace

// Copies the bytes of a string in a stack slot. A number is refused, not converted. The copy stays
// usable after the stack changes or the string is collected. Chunks are read this way because they
// may be binary.
LuaResult<std::string> get_string_bytes(LuaState& L, std::uint64_t slot)
{
    if (slot >= L.top || slot >= L.stack.size() || !L.stack[slot].is_string())
        return std::unexpected(LuaError::rt("string expected"));
    LuaString* s = L.gc.str(L.stack[slot]);
    if (!s)
        return std::unexpected(LuaError::rt("invalid string"));
    return s->bytes;
}

// The variant for text such as programs and file names: the bytes pass through lossy, so they may
// differ from those in the slot.
LuaResult<std::string> get_string(LuaState& L, std::uint64_t slot)
{
    auto b = get_string_bytes(L, slot);
    if (!b)
        return b;
    return lossy(*b);
}

// The size is checked before anything is allocated, and an excessive one is reported as out of
// memory. The data starts zero-filled, and the id comes from the shared counter. The new object is
// not on the stack yet, so the caller has to push it.
LuaResult<Val> create_test_userdata(LuaState& L, std::uint64_t size)
{
    if (size > kMaxTestUserdata)
        return std::unexpected(LuaError::oom());
    TestUserdata td;
    td.id = userdata_next_id.fetch_add(1);
    td.size = size;
    td.data.assign(static_cast<std::size_t>(size), 0);
    Userdata u;
    u.payload = std::move(td);
    u.payload_bytes = size;
    GcRef r = L.gc.alloc_userdata(std::move(u));
    return Val::object(Tag::Userdata, r);
}

Val make_function(LuaState& L, ProtoRef p)
{
    // The constants are about to be set up for this one state, so a prototype that others hold is
    // cloned first. The parameter is taken by value: a caller that keeps its own reference forces
    // the clone, while one that moves it in can avoid it.
    ProtoRef proto = p.use_count() == 1 ? std::move(p) : p->clone();
    patch_string_constants(L, proto);
    Closure c;
    c.is_lua = true;
    c.proto = proto;
    c.env = L.globals;
    // The closure needs an upvalue object for each one its prototype counts, since the code refers
    // to them by position.
    for (unsigned i = 0; i < proto->num_upvalues; ++i)
        c.upvals.push_back(L.gc.new_upvalue(false));
    return Val::object(Tag::Function, L.gc.alloc_closure(std::move(c)));
}

} // namespace testlib

namespace {

using namespace testlib;

// Strict: a string that reads as a number does not count.
bool is_num(LuaState& L, int n) { return !is_absent(L, n) && L.arg(n).is_number(); }

// ---- Internals inspection ----

Ret t_querytab(LuaState& L)
{
    Table* t = is_absent(L, 1) ? nullptr : L.gc.table(L.arg(1));
    if (!t)
        return type_err(L, 1, "table");
    // Without an index this is -1, which asks for the sizes of both parts and the free position.
    std::int64_t i = is_num(L, 2) ? to_i32(L.arg(2).n) : -1;
    auto a = static_cast<std::int64_t>(t->array.size());
    auto h = static_cast<std::int64_t>(t->nodes.size());
    if (i == -1) {
        push_num(L, static_cast<double>(a));
        push_num(L, static_cast<double>(h));
        push_num(L, t->free_pos);
        return 3;
    }
    if (i >= 0 && i < a) {
        push_num(L, static_cast<double>(i));
        L.push(t->array[static_cast<std::size_t>(i)]);
        push_nil(L);
        return 3;
    }
    // Node positions continue after the array. With 4 array slots and 8 nodes, 0 to 3 are array
    // slots, 4 to 11 are nodes, and 12 gives three nils.
    if (i >= a && i < a + h) {
        Node const& nd = t->nodes[static_cast<std::size_t>(i - a)];
        // A node whose value is nil may keep a key whose object has been collected, so a text is
        // pushed in its place. Number keys refer to no object and are shown as they are.
        bool dead = nd.val.is_nil() && !nd.key.is_nil() && !nd.key.is_number();
        if (dead)
            push_str(L, "<undef>");
        else
            L.push(nd.key);
        L.push(nd.val);
        // A negative link marks the end of a collision chain.
        if (nd.next >= 0)
            push_num(L, nd.next);
        else
            push_nil(L);
        return 3;
    }
    push_nil(L);
    push_nil(L);
    push_nil(L);
    return 3;
}

Ret t_hash(LuaState& L)
{
    if (is_absent(L, 1))
        return type_err(L, 1, "value");
    if (!is_absent(L, 2)) {
        Table* t = L.gc.table(L.arg(2));
        if (!t)
            return type_err(L, 2, "table");
        // With a table the result is the key's main position in it. A table without nodes has no
        // positions, so it gives 0.
        push_num(L, t->nodes.empty() ? 0 : t->main_position(L.arg(1)));
        return 1;
    }
    // Without a table only strings can be asked about, since the stored hash of the string object
    // is what is returned.
    if (!L.arg(1).is_string())
        return arg_err(L, 1, "string expected");
    LuaString* s = L.gc.str(L.arg(1));
    push_num(L, s ? s->hash : 0);
    return 1;
}

LuaResult<std::uint32_t> u32_number(LuaState& L)
{
    if (!is_num(L, 1))
        return std::unexpected(L.type_error(1, "number"));
    return to_u32(L.arg(1).n);
}

// Converts a number to Lua's "floating point byte" and back: three low bits of mantissa with an
// implied 8, and the exponent above them. Returns both the byte and the value it stands for, so a
// script can see the rounding.
Ret t_int2fb(LuaState& L)
{
    auto x = u32_number(L);
    if (!x)
        return std::unexpected(x.error());
    std::uint32_t v = *x, b;
    if (v <= 7) {
        b = v;
    } else {
        std::uint32_t e = 8;
        // Each halving rounds up and adds one to the exponent field. 100 goes to 50, 25 and 13
        // while e goes from 8 to 32, so b is 32 | 5 = 37. Decoded below, that is 13 << 3 = 104.
        while (v > 15) {
            v = (v + 1) >> 1;
            e += 8;
        }
        b = e | (v - 8);
    }
    // Bytes below 8 have exponent 0 and stand for themselves. They are split off because the shift
    // count would be -1.
    std::uint64_t value = b < 8 ? b : (std::uint64_t { (b & 7) | 8 } << ((b >> 3) - 1));
    push_num(L, b);
    push_num(L, static_cast<double>(value));
    return 2;
}

// The logarithm rounded down. For 300 the loop runs once, leaving l = 7 and v = 1, and the bit
// width 1 makes 8. Zero has bit width 0 and gives -1.
Ret t_log2(LuaState& L)
{
    auto x = u32_number(L);
    if (!x)
        return std::unexpected(x.error());
    std::uint32_t v = *x;
    int l = -1;
    while (v > 255) {
        l += 8;
        v >>= 8;
    }
    push_num(L, l + static_cast<int>(std::bit_width(v)));
    return 1;
}

// Gives the eight bytes of the double in the machine's own order, so the text differs between byte
// orders.
Ret t_d2s(LuaState& L)
{
    if (!is_num(L, 1))
        return type_err(L, 1, "number");
    double d = L.arg(1).n;
    char b[8];
    std::memcpy(b, &d, 8);
    push_str(L, std::string_view(b, 8));
    return 1;
}

// The reverse of d2s on a machine with the same byte order. Bytes after the eighth are ignored.
// memcpy is used because string data need not be aligned for a double.
Ret t_s2d(LuaState& L)
{
    if (is_absent(L, 1) || !L.arg(1).is_string())
        return type_err(L, 1, "string");
    LuaString* s = L.gc.str(L.arg(1));
    if (!s || s->bytes.size() < 8)
        return arg_err(L, 1, "string must be at least 8 bytes");
    double d;
    std::memcpy(&d, s->bytes.data(), 8);
    push_num(L, d);
    return 1;
}

Ret t_listcode(LuaState& L)
{
    Closure* c = is_absent(L, 1) ? nullptr : L.gc.closure(L.arg(1));
    if (!c || !c->is_lua || !c->proto)
        return arg_err(L, 1, "Lua function expected");
    // A counted reference of its own, so the prototype stays alive while the listing allocates.
    ProtoRef p = c->proto;
    Val t = L.new_table();
    // On the stack the collector can reach the table; the strings made below could otherwise
    // trigger a collection that frees it.
    L.push(t);
    if (auto r = raw_set_str(L, t, "maxstack", Val::number(p->max_stack)); !r)
        return std::unexpected(r.error());
    if (auto r = raw_set_str(L, t, "numparams", Val::number(p->num_params)); !r)
        return std::unexpected(r.error());
    for (std::size_t pc = 0; pc < p->code.size(); ++pc) {
        std::uint32_t i = p->code[pc];
        Op op = get_op(i);
        unsigned line = pc < p->lineinfo.size() ? p->lineinfo[pc] : 0;
        std::string text = fmt::format("({:4}) {:4} - {:<12}", line, pc, kOpNames[static_cast<unsigned>(op)]);
        // Grouped by operand layout: A with an unsigned Bx, A with a signed sBx for jumps, and A,
        // B and C for the rest. An opcode in the wrong group would still print, but with its
        // fields misread.
        switch (op) {
        case Op::LoadK: case Op::GetGlobal: case Op::SetGlobal: case Op::Closure: case Op::SetList50: case Op::SetListO50:
            text += fmt::format("{:4} {:4}", get_a(i), get_bx(i));
            break;
        case Op::Jmp: case Op::ForLoop: case Op::ForPrep: case Op::ForLoop50: case Op::TForPrep50:
            text += fmt::format("{:4} {:4}", get_a(i), get_sbx(i));
            break;
        default:
            text += fmt::format("{:4} {:4} {:4}", get_a(i), get_b(i), get_c(i));
            break;
        }
        Table* tab = L.gc.table(t);
        if (!tab)
            return rt("table not found");
        // Table keys start at 1 while the instruction number in the text starts at 0, so entry 1
        // describes instruction 0.
        if (auto r = L.gc.table_store(t.r, *tab, Val::number(static_cast<double>(pc + 1)), L.new_string(text)); !r)
            return std::unexpected(r.error());
    }
    L.push(t);
    return 1;
}

Ret t_setyhook(LuaState& L)
{
    // No argument, or nil, turns the hook off.
    if (is_none_or_nil(L, 1)) {
        L.hook_mask = 0;
        L.hook_yields = false;
        return 0;
    }
    // A mask that is not a string counts as empty, so only the count can still switch the hook on.
    std::string m = L.arg(1).is_string() ? lossy(L.string_bytes(L.arg(1))) : std::string();
    std::int32_t count = is_num(L, 2) ? to_i32(L.arg(2).n) : 0;
    std::uint8_t mask = 0;
    if (m.find('l') != std::string::npos)
        mask |= kHookLine;
    if (count > 0)
        mask |= kHookCount;
    L.hook_mask = mask;
    L.hook_count = static_cast<std::uint32_t>(count);
    L.hook_count_left = static_cast<std::uint32_t>(count);
    // The hook yields only when at least one event is selected. T.setyhook("", 0) thus leaves it
    // off.
    L.hook_yields = mask != 0;
    return 0;
}

Ret t_upvalue(LuaState& L)
{
    if (is_absent(L, 1) || !L.arg(1).is_function())
        return arg_err(L, 1, "function expected");
    Val f = L.arg(1);
    Closure* c = L.gc.closure(f);
    if (!c)
        return arg_err(L, 1, "invalid function");
    std::uint64_t n = is_num(L, 2) ? to_u64(L.arg(2).n) : 1;
    // Tests for a missing argument, not for nil, so T.upvalue(f, 1, nil) stores nil while
    // T.upvalue(f, 1) only reads.
    bool assign = !is_absent(L, 3);
    Val v = L.arg(3);
    Val old;
    // Upvalues count from 1; number 0 is ruled out because n - 1 would wrap.
    if (n >= 1) {
        std::uint64_t idx = n - 1;
        if (!c->is_lua && idx < c->host->upvals.size()) {
            old = c->host->upvals[idx];
            if (assign) {
                // A host closure holds the value itself, so the store has to be reported to the
                // collector here. A Lua closure holds upvalue objects, which are read and written
                // through the state's own functions.
                c->host->upvals[idx] = v;
                L.gc.barrier_forward_val(L.gc.closures.mark(f.r.index), v);
            }
        } else if (c->is_lua && idx < c->upvals.size()) {
            old = L.upvalue_get(c->upvals[idx]);
            if (assign)
                L.upvalue_set(c->upvals[idx], v);
        }
    }
    // The value from before the assignment, or nil when there is no such upvalue.
    L.push(old);
    return 1;
}

// Replaces plain text, without Lua patterns: T.gsub("a.b.c", ".", "-") gives "a-b-c". A missing
// argument fails as "string expected", because get_string refuses slots past the top.
Ret t_gsub(LuaState& L)
{
    std::string args[3];
    for (int k = 0; k < 3; ++k) {
        auto s = get_string(L, L.base + static_cast<std::uint64_t>(k));
        if (!s)
            return std::unexpected(s.error());
        args[k] = std::move(*s);
    }
    auto const& [s, p, r] = args;
    // An empty search text would match at the same position over and over, and the loop would not
    // end.
    if (p.empty()) {
        push_str(L, s);
        return 1;
    }
    std::string out;
    std::size_t pos = 0;
    while (true) {
        auto k = s.find(p, pos);
        if (k == std::string::npos)
            break;
        out.append(s, pos, k - pos).append(r);
        // Checked after each replacement, as a long replacement text can make the result far
        // larger than the input.
        if (out.size() > kMaxBuiltString)
            return out_of_memory();
        pos = k + p.size();
    }
    out.append(s, pos);
    push_str(L, out);
    return 1;
}

Ret t_totalmem(LuaState& L)
{
    Gc& gc = L.gc;
    // Without an argument it reports three numbers: counted bytes, live objects over all arenas,
    // and the high-water mark.
    if (is_absent(L, 1)) {
        push_num(L, static_cast<double>(gc.counted_bytes()));
        push_num(L, static_cast<double>(gc.strings.live_count()) + gc.tables.live_count() + gc.closures.live_count()
                + gc.upvalues.live_count() + gc.userdata.live_count() + gc.threads.live_count());
        push_num(L, static_cast<double>(gc.high_water()));
        return 3;
    }
    if (L.arg(1).is_number()) {
        gc.memory_limit = to_u64(L.arg(1).n);
        // The threshold must not lie above the new limit, or the limit would be met before a
        // collection came due.
        if (gc.memory_limit < gc.threshold)
            gc.threshold = gc.memory_limit;
    } else {
        // Any argument that is not a number lifts the limit. The threshold stays as it is.
        gc.memory_limit = kNoLimit;
    }
    return 0;
}

Ret t_checkmemory(LuaState&) { return 0; }

// ---- Coroutines ----

LuaResult<ProtoRef> compile(std::string const& code, char const* name)
{
    return compile_or_undump_in({ reinterpret_cast<std::uint8_t const*>(code.data()), code.size() }, name, false);
}

// Compiles a chunk and runs it in a new coroutine. Returns 0 on success, or 1 and the error; a
// chunk that does not compile gives the same status as one that fails while running.
Ret t_doonnewstack(LuaState& L)
{
    auto code = get_string_bytes(L, L.base);
    if (!code)
        return std::unexpected(code.error());
    auto p = compile(*code, "=doonnewstack");
    if (!p) {
        push_num(L, 1);
        push_str(L, p.error().kind == LuaError::Kind::Syntax ? p.error().syntax.to_lua_bytes() : p.error().fmt());
        return 2;
    }
    Val f = make_function(L, std::move(*p));
    // The function is pushed before the thread is allocated, and the thread before it runs, so
    // that the collector can reach both.
    L.push(f);
    Val th = Val::object(Tag::Thread, L.gc.alloc_thread(LuaThread::make(f, L.globals)));
    L.push(th);
    auto out = auxresume(L, th.r, {});
    if (!out.ok) {
        push_num(L, 1);
        L.push(out.values.empty() ? Val() : out.values[0]);
        return 2;
    }
    push_num(L, 0);
    return 1;
}

// Resumes a thread without passing arguments. On success only true is returned, not the values the
// thread gave; on failure false and the error.
Ret t_resume(LuaState& L)
{
    if (is_absent(L, 1) || L.arg(1).tag != Tag::Thread)
        return type_err(L, 1, "thread");
    auto out = auxresume(L, L.arg(1).r, {});
    if (!out.ok) {
        push_bool(L, false);
        L.push(out.values.empty() ? Val() : out.values[0]);
        return 2;
    }
    push_bool(L, true);
    return 1;
}

// ---- References ----

Ret t_ref(LuaState& L)
{
    // Nil takes no slot in the registry. It gets the reference -1, which getref turns back into
    // nil.
    if (is_none_or_nil(L, 1)) {
        push_num(L, -1);
        return 1;
    }
    Val reg = Val::object(Tag::Table, L.registry);
    Table* t = L.gc.table(reg);
    if (!t)
        return rt("registry not found");
    // The registry keeps the highest reference handed out under "n" and the head of a list of
    // freed ones at 0. Each freed slot holds the number of the next. After unref(2) and unref(1),
    // slot 0 holds 1 and slot 1 holds 2, so the next two calls give 1 and then 2.
    Val n = t->get(L.new_string("n"));
    Val f = t->get(Val::number(0));
    std::int64_t r;
    if (f.is_number() && to_i32(f.n) >= 1) {
        r = to_i32(f.n);
        Val next = t->get(Val::number(static_cast<double>(r)));
        // The head moves on to the next free slot before the value is stored, since that store
        // overwrites the link.
        if (auto s = L.gc.table_store(L.registry, *t, Val::number(0), next); !s)
            return std::unexpected(s.error());
    } else {
        // The sum is made in 64 bits, so adding one to the largest 32-bit integer does not
        // overflow.
        r = n.is_number() ? to_i32(n.n) + std::int64_t { 1 } : 1;
        if (auto s = raw_set_str(L, reg, "n", Val::number(static_cast<double>(r))); !s)
            return std::unexpected(s.error());
    }
    t = L.gc.table(reg);
    if (auto s = L.gc.table_store(L.registry, *t, Val::number(static_cast<double>(r)), L.arg(1)); !s)
        return std::unexpected(s.error());
    push_num(L, static_cast<double>(r));
    return 1;
}

Ret t_unref(LuaState& L)
{
    // References below 1 are ignored, among them the -1 that ref gives for nil.
    if (!is_num(L, 1) || to_i32(L.arg(1).n) < 1)
        return 0;
    double r = to_i32(L.arg(1).n);
    Table* t = L.gc.tables.get(L.registry);
    if (!t)
        return rt("registry not found");
    // The old head goes into the freed slot before the head is replaced. In the other order the
    // slot would point to itself.
    if (auto s = L.gc.table_store(L.registry, *t, Val::number(r), t->get(Val::number(0))); !s)
        return std::unexpected(s.error());
    if (auto s = L.gc.table_store(L.registry, *t, Val::number(0), Val::number(r)); !s)
        return std::unexpected(s.error());
    return 0;
}

Ret t_getref(LuaState& L)
{
    Val out;
    if (is_num(L, 1)) {
        std::int32_t r = to_i32(L.arg(1).n);
        Table* t = L.gc.tables.get(L.registry);
        if (r != -1 && t)
            out = t->get(Val::number(r));
    }
    L.push(out);
    return 1;
}

// ---- Test userdata ----

Ret t_newuserdata(LuaState& L)
{
    // Anything but a number means size 0. Unlike testC's "newuserdata", no environment is set
    // here.
    std::uint64_t size = is_num(L, 1) ? to_u64(L.arg(1).n) : 0;
    auto u = create_test_userdata(L, size);
    if (!u)
        return std::unexpected(u.error());
    L.push(*u);
    return 1;
}

// Pushes the userdata that carries the given id, so a script gets the same object back while it is
// still there. If the search over the arena finds none, a new one is made with that id.
Ret t_pushuserdata(LuaState& L)
{
    std::uint64_t id = is_num(L, 1) ? to_u64(L.arg(1).n) : 0;
    auto& arena = L.gc.userdata;
    for (std::uint32_t i = 0; i < arena.slot_count(); ++i) {
        std::uint8_t m = arena.mark(i);
        if (m < 1 || m > 4)
            continue;
        Userdata* u = arena.at(i);
        auto* td = u ? std::any_cast<TestUserdata>(&u->payload) : nullptr;
        if (td && td->id == id) {
            L.push(Val::object(Tag::Userdata, arena.ref_at(i)));
            return 1;
        }
    }
    TestUserdata td;
    td.id = id;
    Userdata u;
    u.payload = std::move(td);
    L.push(Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(u))));
    return 1;
}

// Returns the id of a test userdata, and 0 for userdata with another payload, such as a remote
// state.
Ret t_udataval(LuaState& L)
{
    if (is_absent(L, 1) || L.arg(1).tag != Tag::Userdata)
        return type_err(L, 1, "userdata");
    Userdata* u = L.gc.udata(L.arg(1));
    auto* td = u ? std::any_cast<TestUserdata>(&u->payload) : nullptr;
    push_num(L, td ? static_cast<double>(td->id) : 0.0);
    return 1;
}

// ---- Separate states ----

Ret t_newstate(LuaState& L)
{
    Userdata u;
    // The payload owns the state through a shared pointer, so the state ends with the last holder:
    // this userdata, or a testC program still running in it.
    u.payload = RemoteState { std::make_shared<LuaState>() };
    L.push(Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(u))));
    return 1;
}

// The argument checks shared by the functions that work on a remote state. The code argument is
// read only when the caller passes a place for it. The returned pointer is borrowed: it stays good
// only while something else, normally the userdata, holds the state.
LuaResult<LuaState*> remote(LuaState& L, char const* name, std::uint32_t needed, std::string* code)
{
    if (L.nargs() < needed)
        return std::unexpected(LuaError::rt(std::string(name) + (needed == 2 ? ": missing arguments" : ": missing state argument")));
    if (L.arg(1).tag != Tag::Userdata)
        return std::unexpected(LuaError::rt(std::string(name) + ": userdata expected"));
    if (code) {
        auto c = get_string_bytes(L, L.base + 1);
        if (!c)
            return std::unexpected(c.error());
        *code = std::move(*c);
    }
    Userdata* u = L.gc.udata(L.arg(1));
    auto* rs = u ? std::any_cast<RemoteState>(&u->payload) : nullptr;
    if (!rs || !rs->state)
        return std::unexpected(LuaError::rt(std::string(name) + ": invalid remote state"));
    return rs->state.get();
}

Ret t_closestate(LuaState& L)
{
    auto r = remote(L, "closestate", 1, nullptr);
    if (!r)
        return std::unexpected(r.error());
    Userdata* u = L.gc.udata(L.arg(1));
    // The cast needs no test because remote has just accepted the same userdata. Dropping the
    // pointer leaves the userdata in place, and later calls with it report an invalid remote
    // state.
    std::any_cast<RemoteState>(&u->payload)->state.reset();
    return 0;
}

// Compiles and runs a chunk in the remote state and returns its results as strings, since its
// values belong to the other state's heap. Failure gives nil, a status and a message: 3 when the
// chunk does not compile, 2 when it fails while running.
Ret t_doremote(LuaState& L)
{
    std::string code;
    auto r = remote(L, "doremote", 2, &code);
    if (!r)
        return std::unexpected(r.error());
    LuaState& R = **r;
    auto fail = [&](int status, std::string text) -> Ret {
        push_nil(L);
        push_num(L, status);
        push_str(L, text);
        return 3;
    };
    auto p = compile(code, "=doremote");
    if (!p)
        return fail(3, p.error().kind == LuaError::Kind::Syntax ? p.error().syntax.to_lua_bytes() : p.error().fmt());
    std::uint64_t j = R.top;
    R.push(make_function(R, std::move(*p)));
    // With -1 all results are kept, and they replace the function from slot j upwards.
    if (auto c = R.protected_call(j, -1))
        return fail(2, R.to_display(*c));
    // Converted to C++ strings first, so the remote stack can be put back before anything is
    // pushed here.
    std::vector<std::string> results;
    for (std::uint64_t s = j; s < R.top; ++s)
        results.push_back(R.to_display(R.stack_get(s)));
    R.top = j;
    // The number of results is up to the remote chunk, so room for all of them is made before the
    // first push.
    L.ensure_stack(results.size());
    for (auto const& s : results)
        push_str(L, s);
    return static_cast<std::uint32_t>(results.size());
}

// Enters a library in the registry's "_LOADED" table, and does nothing when there is no such
// table. A failed store is ignored and does not stop the opener.
void set_package_loaded(LuaState& L, std::string_view name, Val v)
{
    Val loaded = raw_get_str(L, Val::object(Tag::Table, L.registry), "_LOADED");
    if (loaded.is_table())
        (void)raw_set_str(L, loaded, name, v);
}

template <std::uint16_t Mask>
Ret lib_open_named(LuaState& L, char const* name)
{
    // Opens under the policy stored in the state, so that policy has to be set before an opener
    // runs; t_loadlib does this.
    if (auto r = open_libs_selective(L, Mask, lib_data(L).policy); !r)
        return std::unexpected(r.error());
    // Opening reports only success or failure, so the library table is read back from the globals.
    Val v = raw_get_str(L, Val::object(Tag::Table, L.globals), name);
    set_package_loaded(L, name, v);
    L.push(v);
    return 1;
}

Ret lib_open_base(LuaState& L)
{
    if (auto r = open_libs_selective(L, kLibBase, lib_data(L).policy); !r)
        return std::unexpected(r.error());
    // The base library has no table of its own. The globals take that part and are entered as
    // "_G".
    Val g = Val::object(Tag::Table, L.globals);
    set_package_loaded(L, "_G", g);
    L.push(g);
    return 1;
}
// The registration table holds plain functions that take only a state, so each library has a
// wrapper that fixes its mask and global name.
Ret lib_open_string(LuaState& L) { return lib_open_named<kLibString>(L, "string"); }
Ret lib_open_table(LuaState& L) { return lib_open_named<kLibTable>(L, "table"); }
Ret lib_open_io(LuaState& L) { return lib_open_named<kLibIo>(L, "io"); }
Ret lib_open_math(LuaState& L) { return lib_open_named<kLibMath>(L, "math"); }
Ret lib_open_debug(LuaState& L) { return lib_open_named<kLibDebug>(L, "debug"); }
// Returns the global "package" and, unlike the openers above, makes no "_LOADED" entry itself.
Ret lib_open_package(LuaState& L)
{
    if (auto r = open_libs_selective(L, kLibPackage, lib_data(L).policy); !r)
        return std::unexpected(r.error());
    L.push(raw_get_str(L, Val::object(Tag::Table, L.globals), "package"));
    return 1;
}

// Gives the remote state global functions that open its libraries. Nothing is opened here: a
// remote chunk has to call them, as in T.doremote(s, "strlibopen()").
Ret t_loadlib(LuaState& L)
{
    auto r = remote(L, "loadlib", 1, nullptr);
    if (!r)
        return std::unexpected(r.error());
    LuaState& R = **r;
    // The remote state inherits the caller's policy: a test state stays a test state.
    lib_data(R).policy = lib_data(L).policy;
    static constexpr FnEntry openers[] = {
        { "baselibopen", lib_open_base }, { "strlibopen", lib_open_string }, { "tablibopen", lib_open_table },
        { "iolibopen", lib_open_io }, { "mathlibopen", lib_open_math }, { "dblibopen", lib_open_debug },
        { "packageopen", lib_open_package },
    };
    for (auto const& o : openers)
        if (auto s = register_global_val(R, o.name, R.new_host_function(o.fn, o.name)); !s)
            return std::unexpected(s.error());
    return 0;
}

} // namespace

// Builds the table of test functions and stores it as the global "T". A new function becomes
// visible to scripts only once it is listed here.
LuaResult<> open_test(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "querytab", t_querytab }, { "hash", t_hash }, { "int2fb", t_int2fb }, { "log2", t_log2 },
        { "listcode", t_listcode }, { "setyhook", t_setyhook }, { "resume", t_resume }, { "d2s", t_d2s },
        { "s2d", t_s2d }, { "testC", t_testc }, { "newuserdata", t_newuserdata }, { "udataval", t_udataval },
        { "pushuserdata", t_pushuserdata }, { "ref", t_ref }, { "unref", t_unref }, { "getref", t_getref },
        { "upvalue", t_upvalue }, { "checkmemory", t_checkmemory }, { "gsub", t_gsub }, { "doonnewstack", t_doonnewstack },
        { "newstate", t_newstate }, { "closestate", t_closestate }, { "doremote", t_doremote }, { "loadlib", t_loadlib },
        { "totalmem", t_totalmem },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    return register_global_val(L, "T", *t);
}

} // namespace brinevm::stdlib

// The debug library: frames, locals, upvalues, environments, metatables, hooks and tracebacks.
#include "brinevm/stdlib/lib.h"

#include "brinevm/debug_info.h"

#include <fmt/format.h>

namespace brinevm::stdlib {

namespace {

// The frames of one stack: the running one, or a suspended coroutine's.
struct Frames {
    std::vector<CallInfo>* frames;
    std::vector<Val>* stack;
    // The vectors are reached by pointer, but ci and top are copies taken when the struct is made.
    // Values pushed afterwards do not move top, so find_local measures the running frame as it was
    // when target ran.
    std::uint64_t ci;
    std::uint64_t top;
    bool running;
};

Frames running_frames(LuaState& L) { return { &L.frames, &L.stack, L.ci, L.top, true }; }

// The thread argument, when argument 1 is one: the offset of the other
// arguments and the frames to look at.
struct Target {
    // Added to each argument index, so a function reads its own first argument as a + 1 with or
    // without a thread before it.
    int a = 0;
    Frames frames;
    LuaThread* thread = nullptr; // a suspended coroutine named by argument 1
};

Target target(LuaState& L)
{
    Target t { 0, running_frames(L), nullptr };
    Val v = L.arg(1);
    if (is_absent(L, 1) || v.tag != Tag::Thread)
        return t;
    t.a = 1;
    // A coroutine that names itself gets the offset but keeps thread null and L's frames, because
    // its live state is in L while it runs.
    if (L.current_thread && *L.current_thread == v.r)
        return t;
    if (LuaThread* th = L.gc.threads.get(v.r)) {
        t.thread = th;
        t.frames = { &th->frames, &th->stack, th->ci, th->top, false };
    }
    return t;
}

// Turns a script's level into a frame index by walking from ci towards frame 0. A Lua frame also
// uses up one level for each tail call it replaced. With ci 3 and one tail call in frame 3, level
// 0 is frame 3, level 1 is TailCall and level 2 is frame 2.
LevelResult resolve(Frames const& f, std::uint64_t level)
{
    if (f.frames->empty())
        return { LevelResult::Kind::OutOfRange, 0 };
    std::uint64_t c = f.ci;
    // The cap at 2^40 keeps a huge unsigned level positive once signed, and a signed count can
    // drop below zero when tail calls are subtracted.
    auto lv = static_cast<std::int64_t>(std::min<std::uint64_t>(level, std::uint64_t { 1 } << 40));
    while (lv > 0 && c > 0) {
        --lv;
        if ((*f.frames)[c].is_lua)
            lv -= (*f.frames)[c].tailcalls;
        --c;
    }
    if (lv == 0 && c > 0)
        return { LevelResult::Kind::Found, c };
    if (lv < 0)
        return { LevelResult::Kind::TailCall, 0 };
    if (lv > 0)
        return { LevelResult::Kind::OutOfRange, 0 };
    // Both lv and c are 0 here. Frame 0 counts as a level only when its function slot holds nil or
    // the stack is empty.
    Val f0 = f.stack->empty() ? Val() : (*f.stack)[(*f.frames)[0].func];
    if (f0.is_nil())
        return { LevelResult::Kind::Found, 0 };
    return { LevelResult::Kind::OutOfRange, 0 };
}

// A slot past the end of the stack reads as nil, so reading needs no bounds check by the caller;
// writing does.
Val slot(Frames const& f, std::uint64_t s) { return s < f.stack->size() ? (*f.stack)[s] : Val(); }

// A level or index argument: a number or numeral string, as unsigned.
LuaResult<std::uint64_t> count_arg(LuaState& L, int n)
{
    auto d = check_num(L, n);
    if (!d)
        return std::unexpected(d.error());
    return to_u64(*d);
}

// The saved counter is one past the instruction being run, so 5 picks lines[4]. A counter of 0 or
// beyond the list falls back to the first line, and -1 means a host function or no line data.
std::int64_t current_line(Frames const& f, std::uint64_t frame, Closure* c)
{
    if (!c || !c->is_lua || !c->proto)
        return -1;
    auto const& lines = c->proto->lineinfo;
    std::uint64_t p = (*f.frames)[frame].saved_pc;
    if (p >= 1 && p <= lines.size())
        return lines[p - 1];
    if (!lines.empty())
        return lines[0];
    return -1;
}

// Counts the locals whose range holds the current instruction, in list order, and returns the
// n-th, counted from 1. With ranges a [0, 10), b [2, 5) and c [3, 10) and a saved_pc of 8, pc is
// 7, b has ended and n = 2 gives c.
std::optional<std::string> local_name(LuaState& L, Frames const& f, std::uint64_t frame, std::uint64_t n)
{
    Closure* c = L.gc.closure(slot(f, (*f.frames)[frame].func));
    if (!c || !c->is_lua || !c->proto || n == 0)
        return std::nullopt;
    std::uint64_t p = (*f.frames)[frame].saved_pc;
    std::uint64_t pc = p == 0 ? 0 : p - 1;
    std::uint64_t k = 0;
    for (LocalVar const& v : c->proto->locals) {
        if (v.start_pc <= pc && pc < v.end_pc)
            if (++k == n)
                return v.name;
    }
    return std::nullopt;
}

Ret db_debug(LuaState&) { return 0; }

// The script gets a reference to the registry table itself, not a copy, so its writes change the
// table that L uses.
Ret db_getregistry(LuaState& L)
{
    L.push(Val::object(Tag::Table, L.registry));
    return 1;
}

LuaResult<> set_field(LuaState& L, Val t, std::string_view key, Val v) { return raw_set_str(L, t, key, v); }

// Describes a level or a function value in a new table, with a group of fields for each option
// letter; unknown letters are ignored. A level outside the stack gives nil, and a subject that is
// neither a number nor a function is an argument error.
Ret db_getinfo(LuaState& L)
{
    Target tg = target(L);
    int a = tg.a;
    std::string opts = "flnSu";
    if (!is_absent(L, a + 2) && L.arg(a + 2).is_string())
        opts = L.string_bytes(L.arg(a + 2));
    Val subject = L.arg(a + 1);
    std::optional<std::uint64_t> frame;
    Val fn;
    bool tail = false;
    if (!is_absent(L, a + 1) && subject.is_number()) {
        auto lv = resolve(tg.frames, to_u64(subject.n));
        if (lv.kind == LevelResult::Kind::OutOfRange) {
            push_nil(L);
            return 1;
        }
        if (lv.kind == LevelResult::Kind::TailCall) {
            tail = true;
        } else {
            frame = lv.frame;
            Val v = slot(tg.frames, (*tg.frames.frames)[lv.frame].func);
            if (v.is_function())
                fn = v;
        }
    } else if (!is_absent(L, a + 1) && subject.is_function()) {
        fn = subject;
    } else {
        return bad_arg("getinfo", a + 1, "function or level expected");
    }
    Val t = L.new_table();
    // Pushed before it is filled, so the early returns of 1 below already hand it back, and it
    // stays on the stack while new strings are made.
    L.push(t);
    auto has = [&](char c) { return opts.find(c) != std::string::npos; };
    auto num = [&](std::string_view k, double x) { return set_field(L, t, k, Val::number(x)); };
    auto str = [&](std::string_view k, std::string_view s) { return set_field(L, t, k, L.new_string(s)); };
    if (tail) {
        if (has('S')) {
            (void)str("source", "=(tail call)");
            (void)str("short_src", "(tail call)");
            (void)num("linedefined", -1);
            (void)num("lastlinedefined", -1);
            (void)str("what", "tail");
        }
        if (has('l'))
            (void)num("currentline", -1);
        if (has('u'))
            (void)num("nups", 0);
        if (has('n')) {
            (void)str("name", "");
            (void)str("namewhat", "");
        }
        return 1;
    }
    Closure* c = L.gc.closure(fn);
    if (!c)
        return 1;
    bool lua = c->is_lua && c->proto;
    if (has('S')) {
        if (lua) {
            Proto const& p = *c->proto;
            (void)str("source", p.source);
            (void)str("short_src", chunkid(p.source));
            (void)num("linedefined", p.line_defined);
            (void)num("lastlinedefined", p.last_line_defined);
            (void)str("what", p.line_defined == 0 ? "main" : "Lua");
        } else {
            (void)str("source", "=[C]");
            (void)str("short_src", "[C]");
            (void)num("linedefined", -1);
            (void)num("lastlinedefined", -1);
            (void)str("what", "C");
        }
    }
    if (has('l'))
        (void)num("currentline", frame ? static_cast<double>(current_line(tg.frames, *frame, c)) : -1.0);
    if (has('u'))
        (void)num("nups", lua ? c->proto->num_upvalues : static_cast<double>(c->host->upvals.size()));
    if (has('n')) {
        std::string name, what;
        // A level asks getfuncname_raw first, and a host function without an answer there falls
        // back to its own name with an empty namewhat. A host function passed by value is reported
        // as global, and a Lua function passed by value gets no name field.
        if (frame) {
            auto n = getfuncname_raw(*tg.frames.frames, *frame, *tg.frames.stack, L.gc);
            if (n) {
                name = n->name;
                what = n->kind;
            } else if (!lua) {
                name = c->host->name;
            }
        } else if (!lua && !c->host->name.empty()) {
            name = c->host->name;
            what = "global";
        }
        if (!name.empty())
            (void)str("name", name);
        (void)str("namewhat", what);
    }
    if (has('f'))
        (void)set_field(L, t, "func", fn);
    if (has('L') && lua) {
        // The set is stored in t before it fills, so it can be reached from the stack meanwhile.
        // Lines are keys, so repeats fold together: 3, 3, 4 gives the keys 3 and 4.
        Val lines = L.new_table();
        (void)set_field(L, t, "activelines", lines);
        for (std::uint32_t line : c->proto->lineinfo) {
            Table* lt = L.gc.table(lines);
            if (!lt)
                return rt("lines table not found");
            (void)L.gc.table_store(lines.r, *lt, Val::number(line), Val::boolean(true));
        }
    }
    L.push(t);
    return 1;
}

struct LocalSlot {
    bool found = false;
    std::string name;
    std::uint64_t slot = 0;
};

// Reads level and index for getlocal and setlocal and finds the stack slot and its name. An empty
// optional means no such frame, found left false means no such local; both callers treat the two
// alike.
LuaResult<std::optional<LocalSlot>> find_local(LuaState& L, Target const& tg)
{
    auto level = count_arg(L, tg.a + 1);
    if (!level)
        return std::unexpected(level.error());
    auto n = count_arg(L, tg.a + 2);
    if (!n)
        return std::unexpected(n.error());
    auto lv = resolve(tg.frames, *level);
    if (lv.kind != LevelResult::Kind::Found)
        return std::optional<LocalSlot>();
    CallInfo const& ci = (*tg.frames.frames)[lv.frame];
    // Index 1 is the slot at base, so base 10 and index 3 give slot 12. Index 0 would name the
    // slot before base, but neither branch below accepts it.
    std::uint64_t s = ci.base + *n - 1;
    // A frame's slots end at the function slot of the next frame, and the innermost frame's at
    // top. A slot within that limit but without a named local is reported as a temporary.
    std::uint64_t limit = lv.frame != tg.frames.ci && lv.frame + 1 < tg.frames.frames->size() ? (*tg.frames.frames)[lv.frame + 1].func : tg.frames.top;
    LocalSlot out;
    out.slot = s;
    if (auto name = local_name(L, tg.frames, lv.frame, *n)) {
        out.found = true;
        out.name = *name;
    } else if (*n >= 1 && s < limit) {
        out.found = true;
        out.name = "(*temporary)";
    }
    return std::optional<LocalSlot>(out);
}

Ret db_getlocal(LuaState& L)
{
    Target tg = target(L);
    auto r = find_local(L, tg);
    if (!r)
        return std::unexpected(r.error());
    if (!*r || !(*r)->found) {
        push_nil(L);
        return 1;
    }
    Val v = slot(tg.frames, (*r)->slot);
    push_str(L, (*r)->name);
    L.push(v);
    return 2;
}

Ret db_setlocal(LuaState& L)
{
    Target tg = target(L);
    auto r = find_local(L, tg);
    if (!r)
        return std::unexpected(r.error());
    if (!*r || !(*r)->found)
        return 0;
    Val v = L.arg(tg.a + 3);
    // A named local is accepted without comparing its slot with limit, so the write needs its own
    // bounds check.
    if ((*r)->slot < tg.frames.stack->size())
        (*tg.frames.stack)[(*r)->slot] = v;
    push_str(L, (*r)->name);
    return 1;
}

// Checks the function before the index, so a call with both wrong reports argument 1. The index is
// not checked against the upvalue count; the callers do that.
LuaResult<std::pair<Closure*, std::uint64_t>> upvalue_args(LuaState& L, char const* name)
{
    if (is_absent(L, 1) || !L.arg(1).is_function())
        return std::unexpected(bad_arg(name, 1, "function expected").error());
    auto n = count_arg(L, 2);
    if (!n)
        return std::unexpected(n.error());
    Closure* c = L.gc.closure(L.arg(1));
    if (!c)
        return std::unexpected(LuaError::rt("closure not found"));
    return std::pair { c, *n };
}

// Needs n of at least 1 and a closure with a proto, which both callers check first. A chunk with
// fewer names than upvalues gives an empty name.
std::string upvalue_name(Closure const* c, std::uint64_t n)
{
    auto const& names = c->proto->upvalue_names;
    return n <= names.size() ? names[n - 1] : std::string();
}

Ret db_getupvalue(LuaState& L)
{
    auto r = upvalue_args(L, "getupvalue");
    if (!r)
        return std::unexpected(r.error());
    auto [c, n] = *r;
    if (!c->is_lua || !c->proto || n == 0 || n > c->upvals.size())
        return 0;
    Val v = L.upvalue_get(c->upvals[n - 1]);
    push_str(L, upvalue_name(c, n));
    L.push(v);
    return 2;
}

Ret db_setupvalue(LuaState& L)
{
    auto r = upvalue_args(L, "setupvalue");
    if (!r)
        return std::unexpected(r.error());
    auto [c, n] = *r;
    if (!c->is_lua || !c->proto || n == 0 || n > c->upvals.size())
        return 0;
    Val v = L.arg(3);
    std::string name = upvalue_name(c, n);
    L.upvalue_set(c->upvals[n - 1], v);
    push_str(L, name);
    return 1;
}

Ret db_getfenv(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("getfenv", 1, "value expected");
    Val o = L.arg(1);
    Val g = Val::object(Tag::Table, L.globals);
    // The global table is the answer for whatever has no environment of its own: plain values,
    // host functions and userdata without env, and the running coroutine.
    Val res = g;
    if (Closure* c = L.gc.closure(o)) {
        if (c->is_lua)
            res = Val::object(Tag::Table, c->env);
        else if (c->host->env)
            res = Val::object(Tag::Table, *c->host->env);
    } else if (Userdata* u = L.gc.udata(o)) {
        if (u->env)
            res = Val::object(Tag::Table, *u->env);
    } else if (o.tag == Tag::Thread && !(L.current_thread && *L.current_thread == o.r)) {
        LuaThread* th = L.gc.threads.get(o.r);
        if (th && th->globals)
            res = Val::object(Tag::Table, *th->globals);
    }
    L.push(res);
    return 1;
}

Ret db_setfenv(LuaState& L)
{
    if (L.nargs() < 2 || !L.arg(2).is_table())
        return bad_arg("setfenv", 2, "table expected");
    Val o = L.arg(1), t = L.arg(2);
    bool done = false;
    if (Closure* c = L.gc.closure(o)) {
        if (c->is_lua)
            c->env = t.r;
        else
            c->host->env = t.r;
        // The collector must learn of a reference stored into an existing object, or a mark phase
        // in progress could miss the new environment. Userdata and suspended coroutines below need
        // the same, each with the mark of its own pool.
        L.gc.barrier_forward_val(L.gc.closures.mark(o.r.index), t);
        done = true;
    } else if (Userdata* u = L.gc.udata(o)) {
        u->env = t.r;
        L.gc.barrier_forward_val(L.gc.userdata.mark(o.r.index), t);
        done = true;
    } else if (o.tag == Tag::Thread) {
        if (L.current_thread && *L.current_thread == o.r) {
            // The running coroutine's globals live in L, so the change goes there; a suspended one
            // keeps them in its LuaThread.
            L.globals = t.r;
            done = true;
        } else if (LuaThread* th = L.gc.threads.get(o.r)) {
            th->globals = t.r;
            L.gc.barrier_forward_val(L.gc.threads.mark(o.r.index), t);
            done = true;
        }
    }
    if (!done)
        return rt("'setfenv' cannot change environment of given object");
    L.push(o);
    return 1;
}

Ret db_getmetatable(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("getmetatable", 1, "value expected");
    auto mt = metatable_of(L, L.arg(1));
    // Nothing here looks at a __metatable field, unlike the base library's getmetatable. A
    // reference the table pool cannot resolve gives nil.
    if (mt && L.gc.tables.get(*mt))
        L.push(Val::object(Tag::Table, *mt));
    else
        push_nil(L);
    return 1;
}

// Sets the metatable of a value, or removes it when given nil. Tables and userdata carry their
// own; the other types share one slot per type tag, so setting it on one number changes it for
// every number.
Ret db_setmetatable(LuaState& L)
{
    if (L.nargs() < 2 || !(L.arg(2).is_nil() || L.arg(2).is_table()))
        return bad_arg("setmetatable", 2, "nil or table expected");
    Val o = L.arg(1), mtv = L.arg(2);
    std::optional<GcRef> mt = mtv.is_nil() ? std::nullopt : std::optional<GcRef>(mtv.r);
    if (o.is_table()) {
        Table* t = L.gc.table(o);
        if (!t)
            return rt("table not found");
        t->metatable = mt;
        t->absent_flags = 0;
        L.gc.barrier_back(o.r);
    } else if (o.tag == Tag::Userdata) {
        Userdata* u = L.gc.udata(o);
        if (!u)
            return rt("userdata not found");
        u->metatable = mt;
        L.gc.barrier_forward_val(L.gc.userdata.mark(o.r.index), mtv);
    } else {
        L.gc.type_metatables[static_cast<unsigned>(o.tag)] = mt;
    }
    push_bool(L, true);
    return 1;
}

// ---- Hooks ----

Ret db_sethook(LuaState& L)
{
    Target tg = target(L);
    int a = tg.a;
    // Without a hook argument these stay nil, 0 and 0, and storing them below removes the hook.
    Val hook;
    std::uint8_t mask = 0;
    std::int32_t count = 0;
    if (!is_none_or_nil(L, a + 1)) {
        if (is_absent(L, a + 2) || !L.arg(a + 2).is_string())
            return bad_arg("sethook", a + 2, "string expected");
        std::string m = lossy(L.string_bytes(L.arg(a + 2)));
        // The count is optional, and a value that is not a number leaves it at 0. Mask text "cr"
        // with count 100 sets the call, return and count bits.
        if (!is_absent(L, a + 3) && L.arg(a + 3).is_number())
            count = to_i32(L.arg(a + 3).n);
        if (!L.arg(a + 1).is_function())
            return bad_arg("sethook", a + 1, "function expected");
        hook = L.arg(a + 1);
        if (m.find('c') != std::string::npos)
            mask |= kHookCall;
        if (m.find('r') != std::string::npos)
            mask |= kHookReturn;
        if (m.find('l') != std::string::npos)
            mask |= kHookLine;
        if (count > 0)
            mask |= kHookCount;
    }
    // A negative count sets no count bit but is still stored: -1 becomes 4294967295 here, and
    // db_gethook casts it back to -1.
    auto c = static_cast<std::uint32_t>(count);
    if (tg.thread) {
        tg.thread->hook = hook;
        tg.thread->hook_mask = mask;
        tg.thread->hook_count = c;
        tg.thread->hook_count_left = c;
        L.gc.barrier_forward_val(L.gc.threads.mark(L.arg(1).r.index), hook);
    } else if (tg.a == 0 || (L.current_thread && *L.current_thread == L.arg(1).r)) {
        L.hook = hook;
        L.hook_mask = mask;
        L.hook_count = c;
        L.hook_count_left = c;
    }
    return 0;
}

Ret db_gethook(LuaState& L)
{
    Target tg = target(L);
    Val hook;
    std::uint8_t mask = 0;
    std::uint32_t count = 0;
    if (tg.thread) {
        hook = tg.thread->hook;
        mask = tg.thread->hook_mask;
        count = tg.thread->hook_count;
    } else if (tg.a == 0 || (L.current_thread && *L.current_thread == L.arg(1).r)) {
        hook = L.hook;
        mask = L.hook_mask;
        count = L.hook_count;
    }
    std::string m;
    if (mask & kHookCall)
        m += 'c';
    if (mask & kHookReturn)
        m += 'r';
    if (mask & kHookLine)
        m += 'l';
    // A hook stored with an empty mask is reported as nil, like no hook at all. The count bit has
    // no letter in the mask text; the count returned last stands for it.
    L.push(!hook.is_nil() && mask != 0 ? hook : Val());
    push_str(L, m);
    push_num(L, static_cast<std::int32_t>(count));
    return 3;
}

// ---- Traceback ----

std::string frame_line(LuaState& L, Frames const& f, LevelResult const& lv)
{
    if (lv.kind == LevelResult::Kind::TailCall)
        return "(tail call): ?";
    Val fv = slot(f, (*f.frames)[lv.frame].func);
    Closure* c = L.gc.closure(fv);
    if (!c)
        return "[C]: ?";
    // A name found here comes first. Without one, a Lua function is shown by where it was defined,
    // as in "in function <game.lua:10>", and a host function by the name in its host data.
    auto name = getfuncname_raw(*f.frames, lv.frame, *f.stack, L.gc);
    if (c->is_lua && c->proto) {
        Proto const& p = *c->proto;
        std::string out = chunkid(p.source) + ":";
        std::int64_t line = current_line(f, lv.frame, c);
        if (line > 0)
            out += std::to_string(line) + ":";
        if (name)
            out += " in function '" + name->name + "'";
        else if (p.line_defined == 0)
            out += " in main chunk";
        else
            out += " in function <" + chunkid(p.source) + ":" + std::to_string(p.line_defined) + ">";
        return out;
    }
    if (name)
        return "[C]: in function '" + name->name + "'";
    if (c->host && !c->host->name.empty())
        return "[C]: in function '" + c->host->name + "'";
    return "[C]: ?";
}

// Lists the levels from the given one outwards, one to a line. A deep stack keeps only its two
// ends: starting at 1 with 40 as the last level, it prints 1 to 12, dots, then 31 to 40.
std::string traceback(LuaState& L, Frames const& f, std::string const& message, std::uint64_t level)
{
    std::string out = message.empty() ? std::string() : message + "\n";
    out += "stack traceback:";
    bool first_part = true;
    while (true) {
        auto lv = resolve(f, level);
        if (lv.kind == LevelResult::Kind::OutOfRange)
            break;
        if (level > 12 && first_part) {
            first_part = false;
            // At level 13 this asks whether level 23 exists, so a stack that ends at 22 is still
            // printed whole.
            if (resolve(f, level + 10).kind != LevelResult::Kind::OutOfRange) {
                out += "\n\t...";
                // Ends as the first level past the stack, 41 in the case above, which makes level
                // 31. It is at least level + 11, so level moves forward, and first_part is already
                // false, so the skip happens at most once.
                std::uint64_t m = level + 10;
                while (resolve(f, m).kind != LevelResult::Kind::OutOfRange)
                    ++m;
                level = m - 10;
                continue;
            }
        }
        out += "\n\t" + frame_line(L, f, lv);
        ++level;
    }
    return out;
}

Ret db_traceback(LuaState& L)
{
    Target tg = target(L);
    int a = tg.a;
    // Level 0 of the running stack is traceback itself, so the default there is 1. With a thread
    // argument the list starts at the innermost frame.
    std::uint64_t level = a == 1 ? 0 : 1;
    if (!is_absent(L, a + 2))
        level = L.arg(a + 2).is_number() ? to_u64(L.arg(a + 2).n) : 1;
    std::string message;
    if (!is_absent(L, a + 1)) {
        Val m = L.arg(a + 1);
        if (m.is_number()) {
            message = format_number(m.n);
        } else if (m.is_string()) {
            message = lossy(L.string_bytes(m));
        } else {
            // A message that is neither string nor number comes back unchanged, so an error object
            // passes through a handler built on traceback.
            L.push(m);
            return 1;
        }
    }
    push_str(L, traceback(L, tg.frames, message, level));
    return 1;
}

} // namespace

LuaResult<> open_debug(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "debug", db_debug }, { "getfenv", db_getfenv }, { "gethook", db_gethook }, { "getinfo", db_getinfo },
        { "getlocal", db_getlocal }, { "getregistry", db_getregistry }, { "getmetatable", db_getmetatable },
        { "getupvalue", db_getupvalue }, { "setfenv", db_setfenv }, { "sethook", db_sethook },
        { "setlocal", db_setlocal }, { "setmetatable", db_setmetatable }, { "setupvalue", db_setupvalue },
        { "traceback", db_traceback },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    return register_global_val(L, "debug", *t);
}

} // namespace brinevm::stdlib

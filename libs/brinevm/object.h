// Closures, upvalues, full userdata and threads as collectable objects.
#pragma once

#include "brinevm/error.h"
#include "brinevm/proto.h"
#include "brinevm/value.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brinevm {

class LuaState;
struct Upvalue;

// A host function: reads its arguments between base and top, pushes its
// results and returns their count, or fails.
using HostFunction = LuaResult<std::uint32_t> (*)(LuaState&);

// One upvalue reference of a Lua closure, with the upvalue's address when
// it was known at creation: the closure keeps the upvalue alive and arena
// objects never move, so the address holds as long as the closure lives.
struct UpvalRef {
    GcRef ref {};
    Upvalue* ptr = nullptr;
    operator GcRef() const { return ref; }
};

// The upvalue references of a Lua closure: most closures capture one or
// two variables, which sit in the closure itself; more go to the heap.
class UpvalRefs {
public:
    UpvalRefs() = default;
    UpvalRefs(UpvalRefs const& o) { assign(o); }
    UpvalRefs(UpvalRefs&& o) noexcept { take(o); }
    UpvalRefs& operator=(UpvalRefs const& o)
    {
        if (this != &o) {
            release();
            assign(o);
        }
        return *this;
    }
    UpvalRefs& operator=(UpvalRefs&& o) noexcept
    {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~UpvalRefs() { release(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    UpvalRef& operator[](std::size_t i) { return m_data[i]; }
    UpvalRef const& operator[](std::size_t i) const { return m_data[i]; }
    UpvalRef* begin() { return m_data; }
    UpvalRef* end() { return m_data + m_size; }
    UpvalRef const* begin() const { return m_data; }
    UpvalRef const* end() const { return m_data + m_size; }

    void reserve(std::size_t n)
    {
        if (n <= m_capacity)
            return;
        auto* fresh = new UpvalRef[n];
        std::copy(m_data, m_data + m_size, fresh);
        if (m_data != m_inline)
            delete[] m_data;
        m_data = fresh;
        m_capacity = static_cast<std::uint32_t>(n);
    }
    void push_back(UpvalRef r)
    {
        if (m_size == m_capacity)
            reserve(std::size_t(m_capacity) * 2);
        m_data[m_size++] = r;
    }
    void push_back(GcRef r) { push_back(UpvalRef { r, nullptr }); }

private:
    static constexpr std::uint32_t kInline = 2;

    void release()
    {
        if (m_data != m_inline)
            delete[] m_data;
        m_data = m_inline;
        m_size = 0;
        m_capacity = kInline;
    }
    void assign(UpvalRefs const& o)
    {
        reserve(o.m_size);
        std::copy(o.m_data, o.m_data + o.m_size, m_data);
        m_size = o.m_size;
    }
    void take(UpvalRefs& o)
    {
        if (o.m_data == o.m_inline) {
            std::copy(o.m_inline, o.m_inline + o.m_size, m_inline);
            m_data = m_inline;
        } else {
            m_data = o.m_data;
        }
        m_size = o.m_size;
        m_capacity = o.m_capacity;
        o.m_data = o.m_inline;
        o.m_size = 0;
        o.m_capacity = kInline;
    }

    UpvalRef* m_data = m_inline;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = kInline;
    UpvalRef m_inline[kInline] {};
};

// What only a host closure has. It lives out of line so that a Lua
// closure, which scripts make by the hundred thousand, stays small.
struct HostClosureData {
    std::vector<Val> upvals;
    std::string name;
    std::optional<GcRef> env;
};

// The object behind a function value: a Lua closure or a host closure.
struct Closure {
    // Written out so that a new closure in its arena slot gets only its
    // fields set, not a zeroing of the whole object first.
    Closure() { }
    Closure(Closure&&) = default;
    Closure& operator=(Closure&&) = default;

    // A Lua closure over `proto` with environment `env`, no upvalues yet.
    Closure(ProtoRef const& proto_, GcRef env_) : env(env_), proto(proto_) { }

    // A host closure over `fn`, with its host part in place.
    static Closure make_host(HostFunction fn, std::string name, std::vector<Val> upvals = {})
    {
        Closure c;
        c.is_lua = false;
        c.fn = fn;
        c.host = std::make_unique<HostClosureData>();
        c.host->name = std::move(name);
        c.host->upvals = std::move(upvals);
        return c;
    }

    bool is_lua = true;
    // Lua closure.
    GcRef env {};
    ProtoRef proto;
    UpvalRefs upvals;
    // Host closure: the function is kept here for the call path; the rest
    // is in `host`, which every host closure has (see make_host).
    HostFunction fn = nullptr;
    std::unique_ptr<HostClosureData> host;
};

// Copies a value as two 8-byte words. Values are often stored as two
// separate words (the tag word, then the payload); a 16-byte load that
// follows such stores closely cannot take its bytes from the pending stores
// and stalls until they reach the cache. Upvalue reads and writes, which
// typically follow an arithmetic result or another upvalue write by a few
// instructions, copy word by word for that reason. The empty asm statement
// keeps the compiler from merging the two loads back into one.
inline void copy_val_by_words(Val& dst, Val const& src)
{
    static_assert(sizeof(Val) == 16);
    std::uint64_t w[2];
    std::memcpy(w, &src, sizeof w);
#if defined(__GNUC__)
    asm("" : "+r"(w[0]), "+r"(w[1]));
#endif
    std::memcpy(static_cast<void*>(&dst), w, sizeof w);
}

// A variable captured by closures: open while its stack slot lives.
struct Upvalue {
    bool open = true;
    std::uint64_t slot = 0;
    Val value;
};

struct Userdata {
    std::any payload;
    // The payload's bytes that the collector counts beside the object's own
    // charge (the test library's blocks): charged when it is made, credited
    // when it is freed and counted among the survivors of every cycle.
    std::uint64_t payload_bytes = 0;
    std::uint64_t serial = 0;
    std::optional<GcRef> metatable;
    std::optional<GcRef> env;
    bool finalized = false;
};

// One call frame.
struct CallInfo {
    std::uint64_t func = 0;     // slot of the called function value
    std::uint64_t base = 0;     // first argument / register slot
    std::uint64_t top = 0;      // slot limit of the frame
    std::uint64_t saved_pc = 0; // next instruction of a Lua frame
    std::int32_t nresults = -1; // wanted results, -1 for all
    std::int32_t tailcalls = 0; // tail calls made in this frame
    bool is_lua = false;
    // The running Lua closure, cached while the frame is current: it sits in
    // the frame's function slot, so the collector keeps it alive.
    Closure* closure = nullptr;
    // Its prototype's code, set with `closure` (a prototype's code never
    // changes once loaded): a return resumes the caller at code + saved_pc
    // without first walking closure and prototype.
    std::uint32_t const* code = nullptr;
};

// Thread status values.
inline constexpr std::uint8_t kThreadCreated = 0;
inline constexpr std::uint8_t kThreadRunning = 1;
inline constexpr std::uint8_t kThreadSuspended = 2;
inline constexpr std::uint8_t kThreadNormal = 3; // waiting for a coroutine it resumed
inline constexpr std::uint8_t kThreadDead = 4;

// The per-thread part of a state: a coroutine's own while it does not run,
// or a resumer's, saved while the coroutine it resumed runs.
struct LuaThread {
    std::uint8_t status = kThreadCreated;
    std::vector<Val> stack;
    std::vector<CallInfo> frames;
    std::vector<GcRef> open_upvalues;
    // Upvalues that were open when the thread was switched out, with their
    // slots; they stay closed while it waits.
    std::vector<std::pair<GcRef, std::uint64_t>> saved_upvalues;
    Val hook;
    std::uint32_t hook_count = 0;
    std::uint32_t hook_count_left = 0;
    std::uint8_t hook_mask = 0;
    bool allow_hook = true;
    bool hook_yields = false;
    std::optional<Val> error_value;
    std::uint64_t base = 1;
    std::uint64_t top = 1;
    std::uint64_t ci = 0;
    std::optional<GcRef> globals;
    std::uint16_t host_call_depth = 0;
    std::uint16_t call_depth = 0;
    bool frame_overflow = false;
    bool hook_yielded = false;

    // A new coroutine over a function: the function in slot 0, a host base
    // frame, nothing run yet.
    static LuaThread make(Val fn, GcRef globals);
};

} // namespace brinevm

// Function prototypes: compiled code shared by the closures made from it.
#pragma once

#include "brinevm/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brinevm {

struct LocalVar {
    std::string name;
    std::uint32_t start_pc = 0; // first instruction where the local is active
    std::uint32_t end_pc = 0;   // first instruction where it is no longer active
};

struct Proto;

// An owning reference to a prototype, counted in the prototype itself.
//
// The count is a plain integer, not an atomic one: every closure creation
// and every freed closure moves it, and a prototype is only ever reached
// from one state on one thread. Its constants name strings of that state's
// own arena (`patch_string_constants` copies a prototype that another holder
// still shares before binding it), so a prototype handed to a second state
// or thread would already be wrong for that reason alone. Keep it so: a
// prototype must not be shared across threads, nor across states.
class ProtoRef {
public:
    ProtoRef() = default;
    ProtoRef(std::nullptr_t) { }
    // Takes a new reference to `p` (null allowed).
    explicit ProtoRef(Proto* p);
    ProtoRef(ProtoRef const& o);
    ProtoRef(ProtoRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) { }
    ProtoRef& operator=(ProtoRef const& o);
    ProtoRef& operator=(ProtoRef&& o) noexcept;
    ~ProtoRef();

    Proto* get() const { return m_p; }
    Proto* operator->() const { return m_p; }
    Proto& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The number of references to the prototype (0 for a null reference).
    std::uint32_t use_count() const;

    friend bool operator==(ProtoRef const& a, ProtoRef const& b) { return a.m_p == b.m_p; }

private:
    void release();

    Proto* m_p = nullptr;
};

// Vararg flag bits of a prototype.
inline constexpr std::uint8_t kVarargHasArg = 1;
inline constexpr std::uint8_t kVarargIsVararg = 2;
inline constexpr std::uint8_t kVarargNeedsArg = 4;

struct Proto {
    std::vector<std::uint32_t> code;
    std::vector<Val> constants;
    std::vector<ProtoRef> protos;
    std::vector<std::uint32_t> lineinfo;
    std::vector<LocalVar> locals;
    std::vector<std::string> upvalue_names;
    std::string source;
    // String constants not yet interned: (constant index, bytes).
    std::vector<std::pair<std::uint32_t, std::string>> pending_strings;
    std::uint32_t line_defined = 0;
    std::uint32_t last_line_defined = 0;
    std::uint8_t num_upvalues = 0;
    std::uint8_t num_params = 0;
    std::uint8_t is_vararg = 0;
    std::uint8_t max_stack = 2;

    static ProtoRef make() { return ProtoRef(new Proto()); }
    static ProtoRef make(std::string source)
    {
        ProtoRef p = make();
        p->source = std::move(source);
        return p;
    }
    ProtoRef clone() const { return ProtoRef(new Proto(*this)); }

private:
    friend class ProtoRef;
    // The reference count. A copied prototype is a new object that no
    // reference holds yet, so copying never carries the count over.
    struct RefCount {
        std::uint32_t n = 0;
        RefCount() = default;
        RefCount(RefCount const&) { }
        RefCount& operator=(RefCount const&) { return *this; }
    };
    RefCount m_refs;
};

inline ProtoRef::ProtoRef(Proto* p) : m_p(p)
{
    if (m_p)
        ++m_p->m_refs.n;
}

inline ProtoRef::ProtoRef(ProtoRef const& o) : m_p(o.m_p)
{
    if (m_p)
        ++m_p->m_refs.n;
}

inline ProtoRef& ProtoRef::operator=(ProtoRef const& o)
{
    // Taken before the release, so that assigning a reference to itself (or
    // to one the old prototype owns) keeps the prototype alive.
    if (o.m_p)
        ++o.m_p->m_refs.n;
    release();
    m_p = o.m_p;
    return *this;
}

inline ProtoRef& ProtoRef::operator=(ProtoRef&& o) noexcept
{
    if (this != &o) {
        Proto* taken = std::exchange(o.m_p, nullptr);
        release();
        m_p = taken;
    }
    return *this;
}

inline ProtoRef::~ProtoRef() { release(); }

inline std::uint32_t ProtoRef::use_count() const { return m_p ? m_p->m_refs.n : 0; }

inline void ProtoRef::release()
{
    Proto* p = std::exchange(m_p, nullptr);
    if (p && --p->m_refs.n == 0)
        delete p;
}

} // namespace brinevm

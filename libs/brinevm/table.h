// Lua tables: an array part for keys 1..n and a chained hash part, by the Lua 5.1 rules.
#pragma once

#include "brinevm/alloc_refusal.h"
#include "brinevm/error.h"
#include "brinevm/value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace brinevm {

// One node of the hash part. A nil key marks a free node; a set key with a
// nil value is a dead entry that stays in its chain.
struct Node {
    Val key;
    Val val;
    std::int32_t next = -1; // next node of the chain, -1 for none
};

inline constexpr std::uint8_t kDefaultMaxSizeExponent = 26;
// No bound on the storage a store may allocate.
inline constexpr std::uint64_t kAnyGrowth = ~std::uint64_t { 0 };

// The storage of a table's array part: one block resized with realloc, so
// that a large array grows in place (or by remapping its pages) rather than
// being copied into a second block while the first is still held.
class ValArray {
    static_assert(std::is_trivially_copyable_v<Val>);

public:
    ValArray() = default;
    ValArray(ValArray const& o) { assign(o); }
    ValArray(ValArray&& o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)) { }
    ValArray& operator=(ValArray const& o)
    {
        if (this != &o)
            assign(o);
        return *this;
    }
    ValArray& operator=(ValArray&& o) noexcept
    {
        if (this != &o) {
            std::free(m_data);
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
        }
        return *this;
    }
    ~ValArray() { std::free(m_data); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Val& operator[](std::size_t i) { return m_data[i]; }
    Val const& operator[](std::size_t i) const { return m_data[i]; }
    Val* data() { return m_data; }
    Val const* data() const { return m_data; }
    Val* begin() { return m_data; }
    Val* end() { return m_data + m_size; }
    Val const* begin() const { return m_data; }
    Val const* end() const { return m_data + m_size; }

    // New slots hold nil; a shrink drops the values past `n`.
    void resize(std::size_t n)
    {
        if (n == m_size)
            return;
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_size = 0;
            return;
        }
        alloc_refusal::check();
        void* p = std::realloc(static_cast<void*>(m_data), n * sizeof(Val));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<Val*>(p);
        for (std::size_t i = m_size; i < n; ++i)
            new (&m_data[i]) Val();
        m_size = n;
    }

private:
    void assign(ValArray const& o)
    {
        resize(0);
        if (o.m_size == 0)
            return;
        alloc_refusal::check();
        m_data = static_cast<Val*>(std::malloc(o.m_size * sizeof(Val)));
        if (!m_data)
            throw std::bad_alloc();
        std::memcpy(static_cast<void*>(m_data), o.m_data, o.m_size * sizeof(Val));
        m_size = o.m_size;
    }

    Val* m_data = nullptr;
    std::size_t m_size = 0;
};

class Table {
public:
    ValArray array;                  // slot i holds key i + 1
    std::vector<Node> nodes;         // empty or 2^lsize nodes
    std::uint8_t lsize = 0;          // size exponent of the hash part
    std::uint32_t free_pos = 0;      // free-node search resumes below this
    std::optional<GcRef> metatable;
    std::uint8_t absent_flags = 0;   // cached absence of events 0..4
    bool lua50 = false;
    std::uint8_t max_exp = kDefaultMaxSizeExponent;

    static Table with_sizes(std::uint32_t narray, std::uint32_t nhash);

    Val get(Val const& key) const;
    Val get_str(Val const& key) const { return get_string(key); }
    Val get_int(std::int64_t k) const;
    // A string key's lookup by reference.
    Val get_string(Val const& key) const
    {
        Val const* v = find_string(key);
        return v ? *v : Val();
    }
    // The value slot of a string key that is present (dead entries
    // included), or null.
    Val* find_string(Val const& key)
    {
        return const_cast<Val*>(static_cast<Table const*>(this)->find_string(key));
    }
    Val const* find_string(Val const& key) const { return find_string_inline(key); }
    // The same, always inlined: for the interpreter's field and method
    // lookups, where the call would cost as much as the search.
    [[gnu::always_inline]] Val const* find_string_inline(Val const& key) const
    {
        if (nodes.empty())
            return nullptr;
        std::int32_t i = static_cast<std::int32_t>(key.hash & ((1u << lsize) - 1));
        do {
            Node const& n = nodes[static_cast<std::size_t>(i)];
            if (n.key.tag == Tag::String && n.key.r == key.r)
                return &n.val;
            i = n.next;
        } while (i >= 0);
        return nullptr;
    }

    // The raw store used by everyone: clears the absence flags for "__" keys.
    // `allowance` bounds the bytes of new storage that a growth may ask for
    // (checked before anything moves); past it the store fails with "not
    // enough memory" and the table stays as it was.
    LuaResult<> raw_set(Val const& key, Val const& value, std::uint64_t allowance = kAnyGrowth);
    LuaResult<> raw_set_impl(Val const& key, Val const& value, bool may_rehash = true, std::uint64_t allowance = kAnyGrowth);
    // Index of the node that holds the new key, or "table overflow".
    LuaResult<std::uint32_t> new_key(Val const& key);
    std::uint32_t main_position(Val const& key) const;
    LuaResult<> resize(std::uint32_t narray, std::uint32_t nhash, std::uint64_t allowance = kAnyGrowth);
    LuaResult<> ensure_array_capacity(std::uint32_t n, std::uint64_t allowance = kAnyGrowth);
    // The Lua 5.0 store of a key (nil and NaN keys already refused) and the
    // Lua 5.0 resize to `na` array slots and 2^e nodes (none for e = 0).
    LuaResult<> raw_set50(Val const& key, Val const& value, std::uint64_t allowance = kAnyGrowth);
    LuaResult<> resize50(std::uint32_t na, std::uint8_t e, std::uint64_t allowance = kAnyGrowth);
    std::uint64_t len() const;
    // Iteration position of a key: -1 for nil, else array index or array size + node index.
    LuaResult<std::int64_t> find_index(Val const& key) const;
    // The entry after `key` (next), or nothing at the end.
    LuaResult<bool> next(Val& key, Val& value) const;

    // Charged size: 16 per array slot, 32 per node.
    std::uint64_t charged_size() const { return 16ull * array.size() + 32ull * nodes.size(); }

    // The value slot of a key that is present (dead entries included), or null.
    Val* find_slot(Val const& key) { return key.tag == Tag::String ? find_string(key) : find_other_slot(key); }

private:
    Val* find_other_slot(Val const& key);
    LuaResult<> rehash_for(Val const& key, std::uint64_t allowance);
    // Whether new storage of na array slots and nh nodes stays within the
    // allowance (only what is allocated anew counts).
    bool growth_fits(std::uint64_t na, std::uint64_t nh, std::uint64_t allowance) const
    {
        if (allowance == kAnyGrowth)
            return true;
        std::uint64_t fresh = 32 * nh + (na > array.size() ? 16 * na : 0);
        return fresh <= allowance;
    }
    // The Lua 5.0 rehash sizes: array size and hash exponent.
    std::pair<std::uint32_t, std::uint8_t> sizes50() const;
    std::uint64_t unbound_search(std::uint64_t j) const;
};

// Integral number test of table keys.
inline bool number_to_index(double x, std::int64_t& k)
{
    if (!(x >= -9.2233720368547758e18 && x < 9.2233720368547758e18))
        return false;
    k = static_cast<std::int64_t>(x);
    return static_cast<double>(k) == x;
}

} // namespace brinevm

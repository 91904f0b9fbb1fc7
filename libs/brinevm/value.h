// Lua values, checked object references and the per-kind slot arenas that own objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace brinevm {

// Value tags; the numbering is the type-name table's index.
enum class Tag : std::uint8_t {
    Nil = 0,
    Boolean = 1,
    Number = 2,
    String = 3,
    Table = 4,
    Function = 5,
    Userdata = 6,
    Thread = 7,
    LightUserdata = 8,
};

// The type name of a tag, as scripts see it ("userdata" for both kinds).
char const* type_name(Tag tag);

// A reference to a collectable object: slot index and the slot's generation
// when the object was placed there. A freed slot raises its generation, so
// older references stop resolving.
struct GcRef {
    std::uint32_t index = 0;
    std::uint32_t gen = 0;
    // Both fields at once, as one 64-bit word: the compiler would otherwise
    // compare them one after the other, with a branch between.
    friend bool operator==(GcRef a, GcRef b) { return a.word() == b.word(); }
    std::uint64_t word() const
    {
        std::uint64_t w;
        std::memcpy(&w, this, sizeof w);
        return w;
    }
};
static_assert(sizeof(GcRef) == sizeof(std::uint64_t));

// One Lua value. Strings also carry their hash in the spare bytes so that
// table lookups need not visit the string object.
struct Val {
    Tag tag = Tag::Nil;
    std::uint8_t b = 0;      // boolean payload; for strings, 1 when the bytes begin with "__"
    std::uint16_t spare = 0; // always 0: the first eight bytes are written as one word
    std::uint32_t hash = 0;  // string hash (strings only)
    union {
        double n;
        GcRef r;
        std::uint64_t p;     // light userdata address
    };

    constexpr Val() : n(0) { }

    static Val nil() { return Val(); }
    // Makes this value nil with two word stores.
    void set_nil()
    {
        std::uint64_t const zero = 0;
        std::memcpy(static_cast<void*>(this), &zero, sizeof zero);
        p = 0;
    }
    static Val boolean(bool v) { Val x; x.tag = Tag::Boolean; x.b = v ? 1 : 0; return x; }
    static Val number(double v) { Val x; x.tag = Tag::Number; x.n = v; return x; }
    static Val light(std::uint64_t addr) { Val x; x.tag = Tag::LightUserdata; x.p = addr; return x; }
    static Val object(Tag tag, GcRef ref) { Val x; x.tag = tag; x.r = ref; return x; }
    static Val string(GcRef ref, std::uint32_t hash, bool dunder)
    {
        Val x;
        x.tag = Tag::String;
        x.r = ref;
        x.hash = hash;
        x.b = dunder ? 1 : 0;
        return x;
    }
    // A string key that begins with "__" (a metamethod name, perhaps).
    bool is_dunder_string() const { return tag == Tag::String && b != 0; }

    bool is_nil() const { return tag == Tag::Nil; }
    bool is_number() const { return tag == Tag::Number; }
    bool is_string() const { return tag == Tag::String; }
    bool is_table() const { return tag == Tag::Table; }
    bool is_function() const { return tag == Tag::Function; }
    bool is_collectable() const { return tag >= Tag::String && tag <= Tag::Thread; }
    // nil and false are false, everything else true.
    bool truthy() const { return !(tag == Tag::Nil || (tag == Tag::Boolean && b == 0)); }

    // Raw equality: no metamethods, strings by reference (they are interned).
    bool eq(Val const& o) const
    {
        if (tag != o.tag)
            return false;
        switch (tag) {
        case Tag::Nil: return true;
        case Tag::Boolean: return b == o.b;
        case Tag::Number: return n == o.n;
        case Tag::LightUserdata: return p == o.p;
        default: return r == o.r; // one 64-bit compare
        }
    }

    // The text form: numbers as "%.14g", objects as type and slot index.
    std::string fmt() const;
};

// A number rendered as C's "%.14g" does it for Lua.
std::string format_number(double x);

// Mark bytes of arena slots. The collector's current white is 0 or 1; the
// mark of an object of white w is w + 1.
inline constexpr std::uint8_t kMarkFree = 0;   // no object in the slot
inline constexpr std::uint8_t kMarkWhite0 = 1; // white of white index 0
inline constexpr std::uint8_t kMarkWhite1 = 2; // white of white index 1
inline constexpr std::uint8_t kMarkGray = 3;   // reached, contents not yet traversed
inline constexpr std::uint8_t kMarkBlack = 4;  // reached and traversed

inline constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

// The slots of one object kind. Objects live in blocks of slots that are
// never given back while the arena lives, so that an object's address stays
// put while the arena grows and a freed slot's storage serves the next object
// placed there without a trip through the allocator. Only a sweep frees
// objects (their destructors release what they own).
template <class T>
class Arena {
public:
    struct Entry {
        T* obj = nullptr; // the object in the slot, null when the slot is free
        std::uint32_t gen = 0;
        std::uint32_t next_free = kNoSlot;
    };

    Arena() = default;
    Arena(Arena const&) = delete;
    Arena& operator=(Arena const&) = delete;
    ~Arena()
    {
        for (Entry& e : m_entries)
            if (e.obj)
                e.obj->~T();
    }

    GcRef alloc(T&& obj, std::uint8_t current_white) { return emplace(current_white, std::move(obj)).first; }

    // Builds a new object in a slot from `args`: its reference and address.
    // What may fail (storage for a new slot, the object's own construction)
    // comes before the bookkeeping changes, so memory the system refuses
    // leaves the arena as it was.
    template <class... Args>
    std::pair<GcRef, T*> emplace(std::uint8_t current_white, Args&&... args)
    {
        std::uint32_t index = m_free_head;
        bool const fresh = index == kNoSlot;
        if (fresh) {
            index = static_cast<std::uint32_t>(m_entries.size());
            if (m_blocks.size() <= (index >> kBlockShift))
                m_blocks.push_back(std::make_unique<Storage[]>(kBlockSize));
            m_entries.push_back(Entry {});
            try {
                m_marks.push_back(0);
            } catch (...) {
                m_entries.pop_back();
                throw;
            }
        }
        T* obj = nullptr;
        try {
            obj = new (m_blocks[index >> kBlockShift][index & kBlockMask].bytes) T(std::forward<Args>(args)...);
        } catch (...) {
            if (fresh) {
                m_entries.pop_back();
                m_marks.pop_back();
            }
            throw;
        }
        Entry& e = m_entries[index];
        if (fresh) {
            m_count = index + 1;
        } else {
            m_free_head = e.next_free;
            e.next_free = kNoSlot;
        }
        ++m_live;
        e.obj = obj;
        m_marks[index] = static_cast<std::uint8_t>(current_white + 1);
        return { GcRef { index, e.gen }, obj };
    }

    // Freeing a slot raises its generation, so a matching generation alone
    // tells a live object.
    bool is_live(GcRef r) const { return r.index < m_count && m_entries[r.index].gen == r.gen; }
    T* get(GcRef r) const { return is_live(r) ? m_entries[r.index].obj : nullptr; }
    // The same test for a reference that was live once: slots are never
    // given back, so its index is still in range and only the generation
    // needs a look.
    bool is_still_live(GcRef r) const { return m_entries[r.index].gen == r.gen; }

    // Frees slot i: the object is destroyed, the slot heads the free list
    // and its generation goes up so that old references no longer match.
    void free_slot(std::uint32_t i)
    {
        Entry& e = m_entries[i];
        if (e.obj) {
            e.obj->~T();
            e.obj = nullptr;
        }
        ++e.gen;
        e.next_free = m_free_head;
        m_free_head = i;
        m_marks[i] = kMarkFree;
        if (m_live > 0)
            --m_live;
    }

    std::uint32_t slot_count() const { return static_cast<std::uint32_t>(m_entries.size()); }
    std::uint32_t live_count() const { return m_live; }
    std::uint8_t mark(std::uint32_t i) const { return m_marks[i]; }
    void set_mark(std::uint32_t i, std::uint8_t m) { m_marks[i] = m; }
    T* at(std::uint32_t i) const { return m_entries[i].obj; }
    GcRef ref_at(std::uint32_t i) const { return GcRef { i, m_entries[i].gen }; }

private:
    static constexpr std::uint32_t kBlockShift = 6;
    static constexpr std::uint32_t kBlockSize = 1u << kBlockShift;
    static constexpr std::uint32_t kBlockMask = kBlockSize - 1;
    struct Storage {
        alignas(T) unsigned char bytes[sizeof(T)];
    };

    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_marks;
    std::vector<std::unique_ptr<Storage[]>> m_blocks;
    std::uint32_t m_free_head = kNoSlot;
    std::uint32_t m_live = 0;
    // The number of slots, m_entries.size() without the division.
    std::uint32_t m_count = 0;
};

} // namespace brinevm

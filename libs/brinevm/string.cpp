// String hashing and interning.
#include "brinevm/string.h"

#include <cstring>

namespace brinevm {

std::uint32_t string_hash(std::string_view s)
{
    std::size_t n = s.size();
    auto h = static_cast<std::uint32_t>(n);
    std::size_t step = (n >> 5) + 1;
    for (std::size_t i = n; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<std::uint8_t>(s[i - 1]));
    return h;
}

namespace {

constexpr std::size_t kFirstEntries = 64; // 32 strings before the first doubling
constexpr unsigned kFirstShift = 32 - 6;

} // namespace

StringTable::StringTable() : m_entries(kFirstEntries), m_shift(kFirstShift) { }

GcRef StringTable::intern(std::string_view bytes, std::uint32_t h, Arena<LuaString>& arena, std::uint8_t current_white, bool& created)
{
    created = false;
    std::size_t mask = m_entries.size() - 1;
    std::size_t i = home(h);
    for (;; i = (i + 1) & mask) {
        Entry e = m_entries[i];
        if (e.slot == 0)
            break;
        if (e.hash != h)
            continue;
        std::uint32_t index = e.slot - 1;
        LuaString const* s = arena.at(index);
        if (s->bytes.size() == bytes.size() && (bytes.empty() || std::memcmp(s->bytes.data(), bytes.data(), bytes.size()) == 0)) {
            std::uint8_t m = arena.mark(index);
            std::uint8_t white = static_cast<std::uint8_t>(current_white + 1);
            // Found dead by the last mark phase but not swept yet: revive it.
            if ((m == kMarkWhite0 || m == kMarkWhite1) && m != white)
                arena.set_mark(index, white);
            return arena.ref_at(index);
        }
    }
    // The bytes are copied before the slot is taken: memory the system
    // refuses leaves no half-made string behind.
    LuaString fresh { std::string(bytes), h };
    GcRef r = arena.emplace(current_white, std::move(fresh)).first;
    m_entries[i] = Entry { h, r.index + 1 };
    created = true;
    ++m_count;
    if (m_count > bucket_count())
        grow();
    return r;
}

void StringTable::grow()
{
    // The larger table is in hand before the old one goes.
    std::vector<Entry> old(m_entries.size() * 2, Entry {});
    old.swap(m_entries);
    --m_shift;
    std::size_t mask = m_entries.size() - 1;
    for (Entry e : old) {
        if (e.slot == 0)
            continue;
        std::size_t i = home(e.hash);
        while (m_entries[i].slot != 0)
            i = (i + 1) & mask;
        m_entries[i] = e;
    }
}

void StringTable::remove(GcRef r, std::uint32_t hash)
{
    std::size_t mask = m_entries.size() - 1;
    std::size_t i = home(hash);
    for (;; i = (i + 1) & mask) {
        if (m_entries[i].slot == 0)
            return; // not in the table
        if (m_entries[i].slot == r.index + 1)
            break;
    }
    if (m_count > 0)
        --m_count;
    // Close the gap: move back every later entry of the run whose home does
    // not lie between the gap and itself, so that no lookup stops short.
    std::size_t gap = i;
    for (std::size_t j = (gap + 1) & mask; m_entries[j].slot != 0; j = (j + 1) & mask) {
        std::size_t k = home(m_entries[j].hash);
        bool stays = gap <= j ? (gap < k && k <= j) : (gap < k || k <= j);
        if (!stays) {
            m_entries[gap] = m_entries[j];
            gap = j;
        }
    }
    m_entries[gap] = Entry {};
}

std::uint32_t StringTable::drop_dead(Arena<LuaString> const& arena)
{
    std::vector<Entry> old(m_entries.size(), Entry {});
    old.swap(m_entries);
    std::size_t mask = m_entries.size() - 1;
    std::uint32_t removed = 0;
    for (Entry e : old) {
        if (e.slot == 0)
            continue;
        if (e.slot - 1 >= arena.slot_count() || !arena.at(e.slot - 1)) {
            ++removed;
            continue;
        }
        std::size_t i = home(e.hash);
        while (m_entries[i].slot != 0)
            i = (i + 1) & mask;
        m_entries[i] = e;
    }
    m_count = removed > m_count ? 0 : m_count - removed;
    return removed;
}

} // namespace brinevm

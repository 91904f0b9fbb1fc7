// String hashing and interning.
#include "brinevm/string.h"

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

StringTable::StringTable() : m_buckets(32) { }

GcRef StringTable::intern(std::string_view bytes, std::uint32_t h, Arena<LuaString>& arena, std::uint8_t current_white, bool& created)
{
    created = false;
    auto& bucket = m_buckets[h & (m_buckets.size() - 1)];
    for (GcRef r : bucket) {
        LuaString* s = arena.get(r);
        if (s && s->hash == h && s->bytes.size() == bytes.size() && std::string_view(s->bytes) == bytes) {
            std::uint8_t m = arena.mark(r.index);
            std::uint8_t white = static_cast<std::uint8_t>(current_white + 1);
            // Found dead by the last mark phase but not swept yet: revive it.
            if ((m == kMarkWhite0 || m == kMarkWhite1) && m != white)
                arena.set_mark(r.index, white);
            return r;
        }
    }
    GcRef r = arena.alloc(LuaString { std::string(bytes), h }, current_white);
    bucket.push_back(r);
    created = true;
    ++m_count;
    if (m_count > m_buckets.size())
        rehash(m_buckets.size() * 2, arena);
    return r;
}

void StringTable::rehash(std::size_t m, Arena<LuaString> const& arena)
{
    std::vector<std::vector<GcRef>> fresh(m);
    for (auto const& bucket : m_buckets)
        for (GcRef r : bucket)
            if (LuaString* s = arena.get(r))
                fresh[s->hash & (m - 1)].push_back(r);
    m_buckets = std::move(fresh);
}

void StringTable::remove(GcRef r, std::uint32_t hash)
{
    auto& bucket = m_buckets[hash & (m_buckets.size() - 1)];
    for (std::size_t k = 0; k < bucket.size(); ++k) {
        if (bucket[k] == r) {
            // Order within a bucket does not matter: every string is there once.
            bucket[k] = bucket.back();
            bucket.pop_back();
            if (m_count > 0)
                --m_count;
            return;
        }
    }
}

std::uint32_t StringTable::drop_dead(Arena<LuaString> const& arena)
{
    std::uint32_t removed = 0;
    for (auto& bucket : m_buckets) {
        std::size_t keep = 0;
        for (GcRef r : bucket) {
            if (arena.is_live(r))
                bucket[keep++] = r;
            else
                ++removed;
        }
        bucket.resize(keep);
    }
    m_count = removed > m_count ? 0 : m_count - removed;
    return removed;
}

} // namespace brinevm

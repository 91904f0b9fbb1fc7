// Lua strings and the string table that interns one object per byte sequence.
#pragma once

#include "brinevm/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brinevm {

// A string object: its bytes (any content) and its hash.
struct LuaString {
    std::string bytes;
    std::uint32_t hash = 0;
};

// The Lua 5.1 string hash: every byte of short strings, every step-th byte
// counted back from the end of longer ones.
std::uint32_t string_hash(std::string_view s);

// The interned strings by hash. Entries hold each string's hash beside its
// arena slot, so that a lookup reads one run of the table and visits only
// the strings whose hash matches. The table holds `bucket_count()` strings
// before it doubles (at twice that many entries, so that runs stay short);
// it only grows.
class StringTable {
public:
    StringTable();
    // Finds or creates the string for `bytes`; `created` tells which.
    GcRef intern(std::string_view bytes, std::uint32_t hash, Arena<LuaString>& arena, std::uint8_t current_white, bool& created);
    // Forgets string `r` of hash `hash`, which the collector is freeing.
    void remove(GcRef r, std::uint32_t hash);
    // Drops entries whose string is gone; returns how many went.
    std::uint32_t drop_dead(Arena<LuaString> const& arena);
    std::size_t bucket_count() const { return m_entries.size() / 2; }
    std::size_t count() const { return m_count; }

private:
    // A string's slot in the arena plus one (0 marks an empty entry) and
    // its hash.
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t slot = 0;
    };

    // Where the run of hash `h` starts: the hash's high bits after a
    // multiplication, which spreads hashes that differ only in low bits.
    std::size_t home(std::uint32_t h) const { return static_cast<std::uint32_t>(h * 2654435769u) >> m_shift; }
    void grow();

    std::vector<Entry> m_entries;
    std::size_t m_count = 0;
    unsigned m_shift = 0;
};

} // namespace brinevm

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

// Buckets of string references keyed by hash; the table only grows.
class StringTable {
public:
    StringTable();
    // Finds or creates the string for `bytes`; `created` tells which.
    GcRef intern(std::string_view bytes, std::uint32_t hash, Arena<LuaString>& arena, std::uint8_t current_white, bool& created);
    // Forgets string `r` of hash `hash`, which the collector is freeing.
    void remove(GcRef r, std::uint32_t hash);
    // Drops references that no longer resolve; returns how many went.
    std::uint32_t drop_dead(Arena<LuaString> const& arena);
    std::size_t bucket_count() const { return m_buckets.size(); }
    std::size_t count() const { return m_count; }

private:
    void rehash(std::size_t m, Arena<LuaString> const& arena);

    std::vector<std::vector<GcRef>> m_buckets;
    std::size_t m_count = 0;
};

} // namespace brinevm

// The Bink bit reader (least significant bit first over whole 32-bit words),
// the sixteen fixed prefix codes and the tree descriptors that remap them.
#pragma once

#include "quelvara3_data/bink/error.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <cstring>

namespace quelvara3_data::bink {

// Reads the bits of one packet. Only whole little-endian 32-bit words count;
// bits at or past the limit read as 0, so a truncated packet never fails:
// it decodes as if padded with zero bits. The position saturates at
// 0xFFFFFFFF.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data);

    // The next n bits (0 ≤ n ≤ 32), the first one read being the least
    // significant.
    std::uint32_t get_bits(unsigned n)
    {
        std::uint32_t value = peek(n);
        skip(n);
        return value;
    }
    // get_bits(1) in short: a position below the limit lies in a whole word.
    std::uint32_t get_bit()
    {
        std::uint32_t const p = m_position;
        std::uint32_t bit = 0;
        if (p < m_limit) {
            std::uint32_t w;
            std::memcpy(&w, m_data.data() + std::size_t(p >> 5) * 4, 4);
            if constexpr (std::endian::native == std::endian::big)
                w = std::byteswap(w);
            bit = (w >> (p & 31)) & 1;
        }
        m_position = p + (p != 0xFFFFFFFFu ? 1u : 0u);
        return bit;
    }

    // The next n bits without consuming them.
    std::uint32_t peek(unsigned n) const
    {
        std::uint32_t k = m_position >> 5;
        std::uint64_t both;
        if (std::uint64_t(k) * 32 + 64 <= m_limit) {
            // Both words count: one unaligned load of two little-endian words.
            std::uint64_t v;
            std::memcpy(&v, m_data.data() + std::size_t(k) * 4, 8);
            if constexpr (std::endian::native == std::endian::big)
                v = std::byteswap(v);
            both = v;
        } else {
            both = pair_near_limit(k);
        }
        return std::uint32_t((both >> (m_position & 31)) & ((std::uint64_t(1) << n) - 1));
    }
    void skip(std::uint32_t n)
    {
        m_position = m_position > 0xFFFFFFFFu - n ? 0xFFFFFFFFu : m_position + n;
    }
    // Moves the position up to the next multiple of 32 (saturating).
    void align32();

    std::uint32_t position() const { return m_position; }
    std::uint32_t limit() const { return m_limit; }

private:
    std::uint32_t word(std::uint32_t k) const;
    std::uint64_t pair_near_limit(std::uint32_t k) const;

    std::span<const std::uint8_t> m_data;
    std::uint32_t m_limit = 0;
    std::uint32_t m_position = 0;
};

// One of the sixteen fixed prefix codes: (symbol, length) for every 8-bit
// look-ahead.
struct TreeEntry {
    std::uint8_t symbol = 0;
    std::uint8_t length = 0;
};

class Trees {
public:
    Trees();
    // Decodes one symbol of tree `tree` (0 to 15).
    std::uint8_t symbol(unsigned tree, BitReader& reader) const
    {
        TreeEntry e = m_tables[tree][reader.peek(8)];
        reader.skip(e.length);
        return e.symbol;
    }
    // The symbol and length of the code at the low bits of `bits` (of which
    // the low 8 are looked at; no code is longer than 7).
    TreeEntry entry(unsigned tree, std::uint32_t bits) const { return m_tables[tree][bits & 255]; }

private:
    std::array<std::array<TreeEntry, 256>, 16> m_tables{};
};

// The code values and lengths of the sixteen trees, by tree and symbol.
struct TreeCode {
    std::uint8_t code;
    std::uint8_t length;
};
extern const std::array<std::array<TreeCode, 16>, 16> kTreeCodes;

// A tree index and the map from its symbols to values.
struct TreeDescriptor {
    std::uint8_t tree = 0;
    std::array<std::uint8_t, 16> map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

    std::uint8_t decode(Trees const& trees, BitReader& reader) const
    {
        return map[trees.symbol(tree, reader)];
    }
    // The value of the code at the low bits of `bits`, and its length.
    std::uint8_t decode(Trees const& trees, std::uint32_t bits, unsigned& length) const
    {
        TreeEntry const e = trees.entry(tree, bits);
        length = e.length;
        return map[e.symbol];
    }
};

// Reads a tree descriptor; fails only on a symbol listed twice.
std::expected<void, Error> read_huffman(BitReader& reader, TreeDescriptor& descriptor);

} // namespace quelvara3_data::bink

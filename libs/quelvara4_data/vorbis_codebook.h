// Vorbis packet bit reader and codebooks: reading a codebook from the set-up header, decoding codewords and value vectors.
#pragma once

#include "quelvara4_data/vorbis_error.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <vector>

namespace quelvara4_data::vorbis {

namespace bits {

// Reads a packet least significant bit first. A read past the end returns
// -1 and still moves the position, so every later read fails too (the
// overrun is sticky by position; callers test each result).
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> data)
        : m_data(data)
        , m_size_bits(std::uint64_t(data.size()) * 8)
    {
    }

    // A reader only views its bytes: a temporary buffer would be gone at once.
    explicit Bits(std::vector<std::uint8_t>&&) = delete;

    // n from 0 to 32: the value, or -1 when fewer than n bits remain.
    std::int64_t read(unsigned n)
    {
        if (n == 0)
            return 0;
        if (m_position >= m_size_bits || m_size_bits - m_position < n) {
            m_position += n;
            return -1;
        }
        std::uint64_t value = peek_raw(n);
        m_position += n;
        return std::int64_t(value);
    }

    // The next n bits (n up to 32) without moving; bits past the end are 0.
    std::uint32_t peek(unsigned n) const { return std::uint32_t(peek_raw(n)); }

    void skip(std::uint64_t n) { m_position += n; }
    std::uint64_t remaining() const { return m_position >= m_size_bits ? 0 : m_size_bits - m_position; }
    std::uint64_t position() const { return m_position; }

private:
    std::uint64_t peek_raw(unsigned n) const
    {
        if (n == 0 || m_position >= m_size_bits)
            return 0;
        std::size_t byte = std::size_t(m_position >> 3);
        std::uint64_t word = 0;
        std::size_t available = m_data.size() - byte;
        if (available >= 8) {
            // One little-endian load of the eight bytes.
            std::uint8_t b[8];
            std::memcpy(b, m_data.data() + byte, 8);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&word, b, 8);
            } else {
                for (int i = 7; i >= 0; --i)
                    word = (word << 8) | b[i];
            }
        } else {
            for (std::size_t i = available; i-- > 0;)
                word = (word << 8) | m_data[byte + i];
        }
        word >>= (m_position & 7);
        if (n < 64)
            word &= (std::uint64_t(1) << n) - 1;
        return word;
    }

    std::span<const std::uint8_t> m_data;
    std::uint64_t m_size_bits = 0;
    std::uint64_t m_position = 0;
};

} // namespace bits

using bits::Bits;

// Number of significant bits of x (0 for 0).
constexpr unsigned ilog(std::int64_t x)
{
    unsigned n = 0;
    while (x > 0) {
        ++n;
        x >>= 1;
    }
    return n;
}

namespace book {

class Book {
public:
    // Reads one codebook; "Vorbis: bad codebook" on any refusal. With a
    // budget, a book whose tables would take more bytes than it holds is
    // refused before they are sized, and the budget shrinks by what it takes.
    static std::expected<Book, Error> unpack(Bits& bits, std::size_t* budget = nullptr);

    // The sorted position of the next codeword, or -1.
    std::int32_t decode_packed(Bits& bits) const;

    // Residue type 0: n values added at `out` as dimension-interleaved runs.
    bool decodevs_add(std::span<float> out, Bits& bits, std::size_t n) const;

    // Residue type 2: n values from the interleaved offset across `ch` channels.
    bool decodevv_add(std::span<std::vector<float>* const> channels, std::size_t offset, std::size_t ch, Bits& bits,
                      std::size_t n) const;

    std::size_t dimensions() const { return m_dimensions; }
    std::size_t used_entries() const { return m_used; }
    std::uint32_t entry(std::size_t position) const { return m_entry_map[position]; }
    std::span<const float> values() const { return m_values; }
    // The value vector of a sorted position, or an empty span when there is none.
    std::span<const float> vector(std::size_t position) const
    {
        std::size_t start = position * m_dimensions;
        if (m_dimensions == 0 || start >= m_values.size() || m_values.size() - start < m_dimensions)
            return {};
        return std::span<const float>(m_values).subspan(start, m_dimensions);
    }

private:
    std::vector<float> m_values;          // dimensions values per used entry, sorted order
    std::vector<std::uint32_t> m_codes;   // codewords, first bit at bit 31, ascending
    std::vector<std::uint32_t> m_entry_map; // entry number of each sorted position
    std::vector<std::uint8_t> m_lengths;  // codeword length of each sorted position
    std::vector<std::uint32_t> m_first_table; // 2^k direct lookups
    std::size_t m_dimensions = 0;
    std::size_t m_used = 0;
    unsigned m_k = 0;
    unsigned m_longest = 0;
};

// Fills the value vectors of a book with lookup type 1 or 2 (exposed for tests).
std::vector<float> unquantize(int lookup_type, std::uint32_t minimum_field, std::uint32_t delta_field, bool sequence,
                              std::span<const std::uint32_t> multiplicands, std::size_t value_count,
                              std::span<const std::uint32_t> used_entries_in_order,
                              std::span<const std::uint32_t> sorted_position_of, std::size_t dimensions);

// The float of a codebook's 32-bit minimum or delta field.
float unpack_float32(std::uint32_t field);

} // namespace book

using book::Book;

} // namespace quelvara4_data::vorbis

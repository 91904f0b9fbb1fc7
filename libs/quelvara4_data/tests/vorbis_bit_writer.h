// Packs values least significant bit first, as Vorbis packets and headers store them, for building test fixtures.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorbis_fixture {

class BitWriter {
public:
    BitWriter& put(std::uint64_t value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= std::uint8_t(1u << m_bit);
            m_bit = (m_bit + 1) & 7;
        }
        return *this;
    }
    // A codeword of `length` bits, first bit the most significant.
    BitWriter& code(std::uint32_t codeword, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            put((codeword >> i) & 1, 1);
        return *this;
    }
    BitWriter& text(std::string_view s)
    {
        for (char c : s)
            put(std::uint8_t(c), 8);
        return *this;
    }
    std::vector<std::uint8_t> const& bytes() const { return m_bytes; }
    std::size_t bit_count() const { return m_bytes.size() * 8 - (m_bit == 0 ? 0 : 8 - m_bit); }

private:
    std::vector<std::uint8_t> m_bytes;
    unsigned m_bit = 0;
};

} // namespace vorbis_fixture

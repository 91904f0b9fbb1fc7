// SipHash: four 64-bit words, SipRounds of add, rotate and xor.
#include "quelvara_base/siphash.h"

namespace quelvara_base {

namespace {

// Holds references, so the rounds change the caller's words in place: the hasher's members in
// compress(), local copies in finish().
struct State {
    std::uint64_t& v0;
    std::uint64_t& v1;
    std::uint64_t& v2;
    std::uint64_t& v3;

    void rounds(unsigned count)
    {
        // Each statement reads words changed by those above it, so reordering them changes every
        // digest.
        for (unsigned i = 0; i < count; ++i) {
            v0 += v1;
            v1 = std::rotl(v1, 13);
            v1 ^= v0;
            v0 = std::rotl(v0, 32);
            v2 += v3;
            v3 = std::rotl(v3, 16);
            v3 ^= v2;
            v0 += v3;
            v3 = std::rotl(v3, 21);
            v3 ^= v0;
            v2 += v1;
            v1 = std::rotl(v1, 17);
            v1 ^= v2;
            v2 = std::rotl(v2, 32);
        }
    }
};

} // namespace

SipHasher::SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1)
    : m_v0(k0 ^ 0x736f6d6570736575ULL)
    , m_v1(k1 ^ 0x646f72616e646f6dULL)
    , m_v2(k0 ^ 0x6c7967656e657261ULL)
    , m_v3(k1 ^ 0x7465646279746573ULL)
    , m_c_rounds(c_rounds)
    , m_d_rounds(d_rounds)
{
}

void SipHasher::compress(std::uint64_t block)
{
    // The block enters v3 before the rounds and v0 after them; both steps belong to the algorithm.
    m_v3 ^= block;
    State { m_v0, m_v1, m_v2, m_v3 }.rounds(m_c_rounds);
    m_v0 ^= block;
}

void SipHasher::write(std::span<const std::uint8_t> bytes)
{
    m_length += bytes.size();
    std::size_t i = 0;
    // Fill the pending block first.
    while (m_tail_size != 0 && i < bytes.size()) {
        // Bytes fill the tail from the low end: with 3 pending, the next lands in bits 24 to 31.
        m_tail |= std::uint64_t(bytes[i++]) << (8 * m_tail_size);
        if (++m_tail_size == 8) {
            compress(m_tail);
            m_tail = 0;
            m_tail_size = 0;
        }
    }
    // Whole blocks straight from the input.
    for (; bytes.size() - i >= 8; i += 8) {
        // Assembled by shifts, so neither the machine's byte order nor the input's alignment
        // matters.
        std::uint64_t block = 0;
        for (unsigned b = 0; b < 8; ++b)
            block |= std::uint64_t(bytes[i + b]) << (8 * b);
        compress(block);
    }
    // Bytes left here number at most 7 and find the tail empty, so no block can fill up.
    for (; i < bytes.size(); ++i)
        m_tail |= std::uint64_t(bytes[i]) << (8 * m_tail_size++);
}

void SipHasher::write(std::string_view bytes)
{
    write(std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

// `v` holds exactly `size` bytes (1 to 8); higher bytes are zero.
void SipHasher::write_le(std::uint64_t v, unsigned size)
{
    m_length += size;
    unsigned const room = 8 - m_tail_size;
    if (size < room) {
        m_tail |= v << (8 * m_tail_size);
        m_tail_size += size;
        return;
    }
    // With 6 bytes pending and a 4-byte value, room is 2: its low two bytes complete the block,
    // and v >> 16 stays as a 2-byte tail.
    compress(m_tail | (v << (8 * m_tail_size)));
    // Room is 8 when the tail was empty; shifting by 64 would be undefined, and nothing is left
    // over anyway.
    m_tail = room < 8 ? v >> (8 * room) : 0;
    m_tail_size = size - room;
}

void SipHasher::write_str(std::string_view text)
{
    write(text);
    write_u8(0xff);
}

std::uint64_t SipHasher::finish() const
{
    // Working on copies leaves the hasher unchanged, so writing can continue afterwards.
    std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
    State state { v0, v1, v2, v3 };
    // The tail has at most 7 bytes, leaving the top byte for the length modulo 256: 300 bytes give
    // a 4-byte tail and 44. Without it, "a" with and without a trailing zero byte would share this
    // block.
    std::uint64_t const last = m_tail | ((m_length & 0xff) << 56);
    v3 ^= last;
    state.rounds(m_c_rounds);
    v0 ^= last;
    v2 ^= 0xff;
    state.rounds(m_d_rounds);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes)
{
    SipHasher hasher(c_rounds, d_rounds, k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

} // namespace quelvara_base

// SipHash with any number of compression and finalisation rounds, fed
// incrementally. The frame key of the 3D edition (every panel's `hash_into`
// and `key`) uses one SipHash-1-3 hasher with both key words zero:
// `SipHasher::frame_key()`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quelvara_base {

class SipHasher {
public:
    // `c_rounds` SipRounds per 8-byte block, `d_rounds` at the end; the key
    // as its two little-endian words (bytes 0-7, then 8-15).
    SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1);

    // SipHash-1-3 with a zero key: the frame key's hasher.
    static SipHasher frame_key() { return SipHasher(1, 3, 0, 0); }
    // SipHash-2-4, the reference variant.
    static SipHasher sip24(std::uint64_t k0, std::uint64_t k1) { return SipHasher(2, 4, k0, k1); }

    // Appends bytes to the message; split writes hash as one write of the
    // same bytes.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);

    // Typed values: their bytes (floats: their bit patterns), little-endian.
    void write_u8(std::uint8_t v) { write_le(v, 1); }
    void write_u16(std::uint16_t v) { write_le(v, 2); }
    void write_u32(std::uint32_t v) { write_le(v, 4); }
    void write_u64(std::uint64_t v) { write_le(v, 8); }
    void write_i8(std::int8_t v) { write_u8(static_cast<std::uint8_t>(v)); }
    void write_i16(std::int16_t v) { write_u16(static_cast<std::uint16_t>(v)); }
    void write_i32(std::int32_t v) { write_u32(static_cast<std::uint32_t>(v)); }
    void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
    void write_bool(bool v) { write_u8(v ? 1 : 0); }
    void write_f32(float v) { write_u32(std::bit_cast<std::uint32_t>(v)); }
    void write_f64(double v) { write_u64(std::bit_cast<std::uint64_t>(v)); }
    // A length or count, always as 8 bytes whatever the platform's size_t.
    void write_size(std::size_t v) { write_u64(static_cast<std::uint64_t>(v)); }
    // A text as a field: its bytes, then 0xFF, so that "ab" + "c" and
    // "a" + "bc" hash differently.
    void write_str(std::string_view text);

    // The digest of everything written so far; the hasher can go on.
    std::uint64_t finish() const;

private:
    void write_le(std::uint64_t v, unsigned size);
    void compress(std::uint64_t block);

    std::uint64_t m_v0, m_v1, m_v2, m_v3;
    std::uint64_t m_tail = 0;      // bytes not yet making up a block, little-endian
    unsigned m_tail_size = 0;      // 0..7
    std::uint64_t m_length = 0;    // bytes written
    unsigned m_c_rounds, m_d_rounds;
};

// One-shot SipHash of `bytes`.
std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

} // namespace quelvara_base

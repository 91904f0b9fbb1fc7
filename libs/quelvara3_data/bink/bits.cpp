// The Bink bit reader, prefix-code tables and tree descriptors.
#include "quelvara3_data/bink/bits.h"

namespace quelvara3_data::bink {

// ---- Bit reader ----

BitReader::BitReader(std::span<const std::uint8_t> data) : m_data(data)
{
    // Counted in 64 bits so that a huge packet cannot wrap, then cut to whole words: 10 bytes are
    // 80 bits and give a limit of 64, so the last two bytes are not read. The cap 0xFFFFFFE0 is
    // the largest multiple of 32 that fits.
    std::uint64_t bits = std::uint64_t(data.size()) * 8;
    m_limit = bits > 0xFFFFFFFFu ? 0xFFFFFFE0u : std::uint32_t(bits) & ~31u;
}

std::uint32_t BitReader::word(std::uint32_t k) const
{
    // The sum is widened because the highest word index, 2^27 - 1, would make (k + 1) * 32 wrap to
    // 0 in 32 bits and pass the test.
    if ((std::uint64_t(k) + 1) * 32 > m_limit)
        return 0;
    std::uint8_t const* p = m_data.data() + std::size_t(k) * 4;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Words k and k + 1 when at least one of them lies at or past the limit.
std::uint64_t BitReader::pair_near_limit(std::uint32_t k) const
{
    std::uint64_t both = word(k);
    // At the last word a 32-bit position can reach there is no next one, and the upper half stays
    // 0.
    if (k != 0xFFFFFFFFu >> 5)
        both |= std::uint64_t(word(k + 1)) << 32;
    return both;
}

// An aligned position does not move; position 40 has a rest of 8 and skips 24 bits to 64.
void BitReader::align32()
{
    std::uint32_t rest = m_position & 31;
    if (rest != 0)
        skip(32 - rest);
}

// ---- Trees ----

const std::array<std::array<TreeCode, 16>, 16> kTreeCodes = {{
    {{{0x0, 4}, {0x1, 4}, {0x2, 4}, {0x3, 4}, {0x4, 4}, {0x5, 4}, {0x6, 4}, {0x7, 4},
      {0x8, 4}, {0x9, 4}, {0xA, 4}, {0xB, 4}, {0xC, 4}, {0xD, 4}, {0xE, 4}, {0xF, 4}}},
    {{{0x0, 1}, {0x1, 4}, {0x3, 5}, {0x5, 5}, {0x7, 5}, {0x9, 5}, {0xB, 5}, {0xD, 5},
      {0xF, 5}, {0x13, 5}, {0x15, 5}, {0x17, 5}, {0x19, 5}, {0x1B, 5}, {0x1D, 5}, {0x1F, 5}}},
    {{{0x0, 2}, {0x2, 2}, {0x1, 4}, {0x9, 4}, {0x5, 5}, {0x15, 5}, {0xD, 5}, {0x1D, 5},
      {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}}},
    {{{0x0, 2}, {0x2, 3}, {0x6, 3}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 5}, {0x1D, 5},
      {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}}},
    {{{0x0, 3}, {0x4, 3}, {0x2, 3}, {0x6, 3}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 4},
      {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}}},
    {{{0x0, 3}, {0x4, 3}, {0x2, 4}, {0xA, 4}, {0x6, 4}, {0xE, 4}, {0x1, 4}, {0x9, 4},
      {0x5, 4}, {0xD, 4}, {0x3, 4}, {0xB, 4}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}}},
    {{{0x0, 2}, {0x2, 4}, {0xA, 4}, {0x6, 4}, {0xE, 4}, {0x1, 4}, {0x9, 4}, {0x5, 4},
      {0xD, 4}, {0x3, 4}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}}},
    {{{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 6}, {0x3B, 6},
      {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 1}, {0x1, 2}, {0x3, 5}, {0x13, 5}, {0xB, 6}, {0x2B, 6}, {0x1B, 6}, {0x3B, 6},
      {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 1}, {0x1, 3}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5},
      {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 2}, {0x2, 2}, {0x1, 3}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5},
      {0x1B, 5}, {0x7, 5}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 1}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5},
      {0x1B, 5}, {0x7, 5}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 2}, {0x2, 2}, {0x1, 2}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 6}, {0x3B, 6},
      {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}}},
    {{{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6},
      {0xF, 7}, {0x4F, 7}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}}},
    {{{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 5}, {0x17, 6}, {0x37, 7}, {0x77, 7},
      {0xF, 7}, {0x4F, 7}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}}},
    {{{0x0, 2}, {0x2, 2}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 6}, {0x27, 6}, {0x17, 6},
      {0x37, 6}, {0xF, 6}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}}},
}};

// Fills the look-ahead tables so that symbol needs one lookup. Bits arrive lowest first, so a code
// of length L owns each index whose low L bits equal it: code 0x1 of length 4 takes 1, 17, 33 up
// to 241. An index covered by no code would keep length 0 and consume nothing, so a changed code
// set must still cover all 256.
Trees::Trees()
{
    for (unsigned t = 0; t < 16; ++t) {
        for (unsigned s = 0; s < 16; ++s) {
            TreeCode c = kTreeCodes[t][s];
            unsigned step = 1u << c.length;
            for (unsigned i = c.code; i < 256; i += step)
                m_tables[t][i] = TreeEntry{std::uint8_t(s), c.length};
        }
    }
}

// ---- Tree descriptors ----

std::expected<void, Error> read_huffman(BitReader& reader, TreeDescriptor& descriptor)
{
    // The map is reset to identity first, so nothing of a reused descriptor survives. Tree 0 ends
    // here with that identity map, and no further bits are read for it.
    descriptor.tree = std::uint8_t(reader.get_bits(4));
    for (unsigned i = 0; i < 16; ++i)
        descriptor.map[i] = std::uint8_t(i);
    if (descriptor.tree == 0)
        return {};
    if (reader.get_bit() != 0) {
        // An explicit list of the first n + 1 symbols, the others appended in order.
        unsigned n = reader.get_bits(3) + 1;
        // Repeats must be refused before the map is filled: with n = 2 and symbol 5 twice, the
        // loop below would append 15 more and write 17 entries into 16. Listing 5 and 3 gives 5,
        // 3, 0, 1, 2, 4, 6 and so on. After an error the map is only partly rewritten.
        bool listed[16] = {};
        unsigned size = 0;
        for (unsigned i = 0; i < n; ++i) {
            unsigned s = reader.get_bits(4);
            if (listed[s])
                return std::unexpected(Error::RepeatedHuffmanSymbol);
            listed[s] = true;
            descriptor.map[size++] = std::uint8_t(s);
        }
        for (unsigned s = 0; s < 16; ++s)
            if (!listed[s])
                descriptor.map[size++] = std::uint8_t(s);
        return {};
    }
    // A merge shuffle: runs of 1, 2, 4 … entries merged pairwise, one bit per choice.
    unsigned depth = reader.get_bits(2);
    std::array<std::uint8_t, 16> in = descriptor.map;
    std::array<std::uint8_t, 16> out{};
    // Depth 0 to 3 means one to four passes, with runs of 1, 2, 4 and 8. Each pass reads the
    // result of the one before, so `out` is copied back into `in` at its end.
    for (unsigned i = 0; i <= depth; ++i) {
        unsigned size = 1u << i;
        unsigned o = 0;
        for (unsigned start = 0; start < 16; start += 2 * size) {
            unsigned a = start, a_end = start + size;
            unsigned b = a_end, b_end = b + size;
            // A 0 bit takes the next entry of the first run, a 1 bit that of the second. In the
            // first pass a 1 turns the pair 0, 1 into 1, 0. Zero bits past the end of the packet
            // therefore leave the order as it is.
            while (a < a_end && b < b_end)
                out[o++] = reader.get_bit() == 0 ? in[a++] : in[b++];
            // Once one run is used up, the rest of the other follows without reading bits; reading
            // any here would shift everything decoded afterwards.
            while (a < a_end)
                out[o++] = in[a++];
            while (b < b_end)
                out[o++] = in[b++];
        }
        in = out;
    }
    descriptor.map = in;
    return {};
}

} // namespace quelvara3_data::bink

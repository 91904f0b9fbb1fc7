// Tests of the Vorbis bit reader and codebooks: header reading, refusals, codeword assignment and decoding.
#include "quelvara4_data/vorbis_codebook.h"

#include "vorbis_bit_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vorbis_codebook_test {

namespace {

using vorbis_fixture::BitWriter;

using namespace quelvara4_data::vorbis;

// A codebook header with explicit lengths (0 = unused, written sparse when any is 0).
BitWriter book_header(std::vector<unsigned> const& lengths, unsigned dimensions, int lookup = 0)
{
    BitWriter w;
    w.put(0x564342, 24).put(dimensions, 16).put(lengths.size(), 24).put(0, 1);
    bool sparse = std::find(lengths.begin(), lengths.end(), 0u) != lengths.end();
    w.put(sparse, 1);
    for (unsigned l : lengths) {
        if (sparse)
            w.put(l != 0, 1);
        if (l != 0)
            w.put(l - 1, 5);
    }
    w.put(unsigned(lookup), 4);
    return w;
}

// The float field of a codebook minimum or delta.
std::uint32_t float_field(bool negative, std::uint32_t mantissa, std::uint32_t exponent)
{
    return (negative ? 0x80000000u : 0) | (exponent << 21) | mantissa;
}

// Canonical codewords worked out independently: each used entry, in order,
// takes the numerically lowest codeword of its length that is not a prefix
// of, nor prefixed by, any codeword taken before.
std::vector<std::uint32_t> reference_codewords(std::vector<unsigned> const& lengths)
{
    std::vector<std::pair<std::uint32_t, unsigned>> taken;
    std::vector<std::uint32_t> out;
    for (unsigned l : lengths) {
        if (l == 0) {
            out.push_back(0);
            continue;
        }
        for (std::uint64_t c = 0; c < (std::uint64_t(1) << l); ++c) {
            bool clash = false;
            for (auto [tc, tl] : taken) {
                unsigned shorter = std::min(tl, l);
                if ((tc >> (tl - shorter)) == (c >> (l - shorter))) {
                    clash = true;
                    break;
                }
            }
            if (!clash) {
                taken.emplace_back(std::uint32_t(c), l);
                out.push_back(std::uint32_t(c));
                break;
            }
        }
    }
    return out;
}

TEST(VorbisBits, ReadsLeastSignificantBitFirstAndFailsForGood)
{
    std::vector<std::uint8_t> data = { 0xA5, 0x0F };
    Bits bits(data);
    EXPECT_EQ(bits.read(0), 0);
    EXPECT_EQ(bits.read(4), 0x5);
    EXPECT_EQ(bits.read(8), 0xFA);
    EXPECT_EQ(bits.read(5), -1);
    EXPECT_EQ(bits.position(), 17u);
    EXPECT_EQ(bits.read(1), -1);
    std::vector<std::uint8_t> wide = { 0x78, 0x56, 0x34, 0x12, 0xFF };
    Bits b32(wide);
    EXPECT_EQ(b32.read(32), 0x12345678);
}

TEST(VorbisCodebook, SparseBookKeepsOnlyUsedEntries)
{
    auto w = book_header({ 0, 0, 0, 2, 0, 0, 0, 1 }, 1);
    Bits bits(w.bytes());
    auto book = Book::unpack(bits);
    ASSERT_TRUE(book.has_value());
    ASSERT_EQ(book->used_entries(), 2u);
    // Entry 3 takes codeword 00, entry 7 takes 1: in code order [3, 7].
    EXPECT_EQ(book->entry(0), 3u);
    EXPECT_EQ(book->entry(1), 7u);
    EXPECT_TRUE(book->values().empty());
}

TEST(VorbisCodebook, OrderedLengthsMayAskForMoreThanIsLeft)
{
    BitWriter w;
    w.put(0x564342, 24).put(1, 16).put(5, 24).put(1, 1);
    w.put(1, 5);          // first length 2
    w.put(3, ilog(5));    // three entries of length 2
    w.put(7, ilog(2));    // asks for 7 with 2 left: cut
    w.put(0, 4);
    Bits bits(w.bytes());
    auto book = Book::unpack(bits);
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ(book->used_entries(), 5u);
}

TEST(VorbisCodebook, RefusesBadHeaders)
{
    struct Case {
        char const* name;
        BitWriter header;
    };
    std::vector<Case> cases;
    cases.push_back({ "over-full code", book_header({ 1, 1, 1 }, 1) });
    {
        BitWriter w;
        w.put(0x564343, 24).put(1, 16).put(1, 24);
        cases.push_back({ "sync", w });
    }
    {
        // Huge entries x dimensions: refused before any table is sized.
        BitWriter w;
        w.put(0x564342, 24).put(65535, 16).put(0xFFFFFF, 24).put(1, 1).put(0, 5).put(0xFFFFFF, 24).put(0, 4);
        cases.push_back({ "huge entries x dimensions", w });
    }
    {
        // Lookup type 2 whose multiplicands the packet cannot hold.
        auto w = book_header({ 1, 1 }, 4000, 2);
        w.put(0, 32).put(0, 32).put(15, 4).put(0, 1);
        cases.push_back({ "multiplicands past the end", w });
    }
    {
        auto w = book_header({ 1, 1 }, 0, 1);
        w.put(0, 32).put(0, 32).put(3, 4).put(0, 1);
        cases.push_back({ "type 1 without dimensions", w });
    }
    {
        // Ordered lengths that climb past 32 with entries left.
        BitWriter w;
        w.put(0x564342, 24).put(1, 16).put(3, 24).put(1, 1).put(30, 5);
        for (int i = 0; i < 5; ++i)
            w.put(0, 2);
        w.put(3, 2).put(0, 4);
        cases.push_back({ "lengths past 32", w });
    }
    cases.push_back({ "lookup type 3", book_header({ 1, 1 }, 1, 3) });
    {
        auto w = book_header({ 1, 1 }, 1);
        std::vector<std::uint8_t> cut(w.bytes().begin(), w.bytes().begin() + 5);
        BitWriter c;
        for (auto b : cut)
            c.put(b, 8);
        cases.push_back({ "cut short", c });
    }
    for (auto& c : cases) {
        Bits bits(c.header.bytes());
        auto book = Book::unpack(bits);
        ASSERT_FALSE(book.has_value()) << c.name;
        EXPECT_EQ(message(book.error()), "Vorbis: bad codebook") << c.name;
    }
}

TEST(VorbisCodebook, LookupType1ValueCounts)
{
    struct Case {
        unsigned entries, dimensions, per_dimension;
    };
    for (auto c : { Case { 8, 3, 2 }, Case { 9, 2, 3 }, Case { 10, 2, 3 }, Case { 81, 4, 3 }, Case { 1, 5, 1 } }) {
        std::vector<unsigned> lengths(c.entries, 0);
        // A complete code: lengths from a balanced tree.
        unsigned depth = ilog(c.entries - 1);
        unsigned short_ones = (1u << depth) - c.entries;
        for (unsigned e = 0; e < c.entries; ++e)
            lengths[e] = c.entries == 1 ? 1 : (e < short_ones ? depth - 1 : depth);
        auto w = book_header(lengths, c.dimensions, 1);
        // minimum 0, delta 1, 4-bit multiplicands equal to their index.
        w.put(float_field(false, 0, 0), 32).put(float_field(false, 1, 788), 32).put(3, 4).put(0, 1);
        for (unsigned i = 0; i < c.per_dimension; ++i)
            w.put(i, 4);
        w.put(0xFFFF, 16); // whatever follows
        Bits bits(w.bytes());
        auto book = Book::unpack(bits);
        ASSERT_TRUE(book.has_value()) << c.entries;
        EXPECT_EQ(bits.position(), w.bit_count() - 16) << c.entries;
        // Entry e's vector is the digits of e in base per_dimension, least significant first.
        for (std::size_t p = 0; p < book->used_entries(); ++p) {
            std::uint32_t e = book->entry(p);
            auto v = book->vector(p);
            ASSERT_EQ(v.size(), c.dimensions);
            std::uint32_t rest = e;
            for (unsigned j = 0; j < c.dimensions; ++j) {
                EXPECT_EQ(v[j], float(rest % c.per_dimension)) << e << " " << j;
                rest /= c.per_dimension;
            }
        }
    }
}

TEST(VorbisCodebook, ValueFieldsAndSequenceFlag)
{
    EXPECT_EQ(book::unpack_float32(float_field(false, 1, 788)), 1.0f);
    EXPECT_EQ(book::unpack_float32(float_field(true, 3, 787)), -1.5f);
    // Lookup type 2, sequence flag set: each value adds the previous one.
    auto w = book_header({ 1, 1 }, 2, 2);
    w.put(float_field(true, 1, 788), 32).put(float_field(false, 1, 787), 32).put(2, 4).put(1, 1);
    for (unsigned m : { 1, 2, 3, 4 })
        w.put(m, 3);
    Bits bits(w.bytes());
    auto book = Book::unpack(bits);
    ASSERT_TRUE(book.has_value());
    // entry 0: -1 + 0.5 = -0.5, then -0.5 + (1 - 1) ... = value(1)= 2*0.5-1+(-0.5) = -0.5
    auto v0 = book->vector(0);
    EXPECT_FLOAT_EQ(v0[0], -0.5f);
    EXPECT_FLOAT_EQ(v0[1], -0.5f);
    auto v1 = book->vector(1);
    EXPECT_FLOAT_EQ(v1[0], 0.5f);
    EXPECT_FLOAT_EQ(v1[1], 1.5f);
}

TEST(VorbisCodebook, DecodesRandomCodesLikeTheReferenceAssignment)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        // Random complete code: split leaves of a binary tree at random.
        std::vector<unsigned> leaves = { 1, 1 };
        std::size_t target = 2 + rng() % 300;
        while (leaves.size() < target) {
            std::size_t i = rng() % leaves.size();
            if (leaves[i] >= 12)
                continue;
            unsigned l = ++leaves[i];
            leaves.insert(leaves.begin() + std::ptrdiff_t(i) + 1, l);
        }
        std::shuffle(leaves.begin(), leaves.end(), rng);
        if (round % 3 == 0) // some unused entries too
            for (int k = 0; k < 5; ++k)
                leaves.insert(leaves.begin() + std::ptrdiff_t(rng() % leaves.size()), 0);
        auto codes = reference_codewords(leaves);
        auto header = book_header(leaves, 1);
        Bits hb(header.bytes());
        auto book = Book::unpack(hb);
        ASSERT_TRUE(book.has_value());

        BitWriter packet;
        std::vector<std::uint32_t> sent;
        for (int k = 0; k < 500; ++k) {
            std::uint32_t e = rng() % leaves.size();
            if (leaves[e] == 0)
                continue;
            sent.push_back(e);
            packet.code(codes[e], leaves[e]);
        }
        Bits bits(packet.bytes());
        for (std::uint32_t e : sent) {
            std::int32_t p = book->decode_packed(bits);
            ASSERT_GE(p, 0);
            ASSERT_EQ(book->entry(std::size_t(p)), e) << "round " << round;
        }
        EXPECT_EQ(bits.position(), packet.bit_count());
    }
}

TEST(VorbisCodebook, IncompleteCodesAndPacketEnds)
{
    // One entry of length 2 and two of length 3: codes 00, 010, 011; 1xx is free.
    auto header = book_header({ 2, 3, 3 }, 1);
    Bits hb(header.bytes());
    auto book = Book::unpack(hb);
    ASSERT_TRUE(book.has_value());
    BitWriter packet;
    packet.code(0b111, 3).code(0b01, 2);
    Bits bits(packet.bytes());
    // 111 falls above every code: the nearest code below is 011 (entry 2).
    EXPECT_EQ(book->entry(std::size_t(book->decode_packed(bits))), 2u);

    // A packet that ends inside a codeword: -1, and every later read fails.
    std::vector<std::uint8_t> one = { 0x80 }; // seven 0 bits then 1
    Bits tail(one);
    tail.skip(6);
    EXPECT_EQ(book->decode_packed(tail), -1);
    EXPECT_EQ(tail.position(), 8u);
    EXPECT_EQ(tail.read(1), -1);

    // A single entry of length 1 answers to either bit.
    auto single = book_header({ 0, 1 }, 1);
    Bits sb(single.bytes());
    auto lone = Book::unpack(sb);
    ASSERT_TRUE(lone.has_value());
    std::vector<std::uint8_t> bitsdata = { 0x02 };
    Bits lb(bitsdata);
    EXPECT_EQ(lone->decode_packed(lb), 0);
    EXPECT_EQ(lone->decode_packed(lb), 0);
    EXPECT_EQ(lb.position(), 2u);
}

} // namespace

namespace {

// The same codewords as reference_codewords, found fast enough for books of
// thousands of entries: the next free codeword of each length is kept up to
// date as entries take theirs.
std::vector<std::uint32_t> marker_codewords(std::vector<unsigned> const& lengths)
{
    std::uint32_t marker[33] = {};
    std::vector<std::uint32_t> out;
    for (unsigned l : lengths) {
        if (l == 0) {
            out.push_back(0);
            continue;
        }
        std::uint32_t entry = marker[l];
        out.push_back(entry);
        for (unsigned j = l; j > 0; --j) {
            if (marker[j] & 1) {
                marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
                break;
            }
            ++marker[j];
        }
        for (unsigned j = l + 1; j < 33; ++j) {
            if ((marker[j] >> 1) != entry)
                break;
            entry = marker[j];
            marker[j] = marker[j - 1] << 1;
        }
    }
    return out;
}

// The codeword search without the direct lookup table: the largest code at
// or below the next bits (as many as the longest code, or what is left),
// taken when it fits in them. The table only makes this faster, so the two
// must agree on every book and every stream, to the last bit of a packet.
struct ReferenceSearch {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted; // top-aligned code, entry
    std::vector<unsigned> lengths;
    unsigned longest = 0;

    explicit ReferenceSearch(std::vector<unsigned> const& code_lengths)
        : lengths(code_lengths)
    {
        auto codes = marker_codewords(code_lengths);
        for (std::uint32_t e = 0; e < code_lengths.size(); ++e) {
            if (code_lengths[e] != 0) {
                sorted.emplace_back(codes[e] << (32 - code_lengths[e]), e);
                longest = std::max(longest, code_lengths[e]);
            }
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a.first < b.first; });
    }

    // The entry decoded at `position` of `data` and the bits taken; -1 for none.
    std::pair<std::int64_t, unsigned> decode(std::vector<std::uint8_t> const& data, std::uint64_t position) const
    {
        std::uint64_t total = std::uint64_t(data.size()) * 8;
        if (sorted.empty() || position >= total)
            return { -1, 0 };
        unsigned read = unsigned(std::min<std::uint64_t>(longest, total - position));
        std::uint32_t word = 0;
        for (unsigned i = 0; i < read; ++i) {
            std::uint64_t at = position + i;
            word |= std::uint32_t((data[at >> 3] >> (at & 7)) & 1) << (31 - i);
        }
        std::size_t p = 0;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i].first <= word)
                p = i;
        unsigned length = lengths[sorted[p].second];
        if (length <= read)
            return { sorted[p].second, length };
        return { -1, read };
    }
};

} // namespace

TEST(VorbisCodebook, TableLookupAgreesWithPlainSearchOnAnyBits)
{
    std::mt19937 rng(2027);
    int compared = 0;
    for (int round = 0; round < 120; ++round) {
        // A random code, complete or (with entries dropped) incomplete, with
        // codes longer and shorter than the lookup table's bits.
        std::vector<unsigned> leaves = { 1, 1 };
        unsigned deepest = 4 + rng() % 16;
        std::size_t target = std::min<std::size_t>(2 + rng() % (round % 2 ? 2000 : 40), std::size_t(1) << deepest);
        while (leaves.size() < target) {
            std::size_t i = rng() % leaves.size();
            if (leaves[i] >= deepest)
                continue;
            unsigned l = ++leaves[i];
            leaves.insert(leaves.begin() + std::ptrdiff_t(i) + 1, l);
        }
        std::shuffle(leaves.begin(), leaves.end(), rng);
        if (round % 3 != 0) {
            for (int k = 0, drop = int(rng() % 6); k < drop && leaves.size() > 2; ++k)
                leaves[rng() % leaves.size()] = 0;
        }
        if (std::count(leaves.begin(), leaves.end(), 0u) == std::ptrdiff_t(leaves.size()))
            leaves[0] = 1;
        auto header = book_header(leaves, 1);
        Bits hb(header.bytes());
        auto book = Book::unpack(hb);
        if (!book)
            continue; // a code the reader refuses has nothing to compare
        if (leaves.size() <= 40) {
            ASSERT_EQ(marker_codewords(leaves), reference_codewords(leaves));
        }
        ReferenceSearch reference(leaves);
        ++compared;
        // Random bytes, not made of codewords, read to their very end.
        std::vector<std::uint8_t> data(1 + rng() % 64);
        for (auto& b : data)
            b = std::uint8_t(rng());
        Bits bits(data);
        std::uint64_t position = 0;
        for (;;) {
            auto [entry, taken] = reference.decode(data, position);
            std::int32_t p = book->decode_packed(bits);
            if (entry < 0) {
                ASSERT_EQ(p, -1) << "round " << round << ", bit " << position;
                ASSERT_EQ(bits.position(), position + taken);
                break;
            }
            ASSERT_GE(p, 0) << "round " << round << ", bit " << position;
            ASSERT_EQ(book->entry(std::size_t(p)), std::uint32_t(entry)) << "round " << round << ", bit " << position;
            position += taken;
            ASSERT_EQ(bits.position(), position);
        }
    }
    EXPECT_GT(compared, 100);
}

} // namespace vorbis_codebook_test

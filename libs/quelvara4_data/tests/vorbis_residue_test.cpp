// Tests of the Vorbis residue decoder's ranges, class words and partition layouts.
#include "quelvara4_data/vorbis_residue.h"

#include "vorbis_bit_writer.h"

#include <gtest/gtest.h>

namespace vorbis_residue_test {

namespace {

using vorbis_fixture::BitWriter;

using namespace quelvara4_data::vorbis;

// A book of `entries` entries of equal length (a power of two), `dims`
// dimensions, values 1, 2, ... per entry (lookup type 1 when dims > 0 and values wanted).
Book make_book(unsigned entries, unsigned dims, bool values)
{
    unsigned length = 0;
    while ((1u << length) < entries)
        ++length;
    BitWriter w;
    w.put(0x564342, 24).put(dims, 16).put(entries, 24).put(0, 1).put(0, 1);
    for (unsigned e = 0; e < entries; ++e)
        w.put(std::max(length, 1u) - 1, 5);
    if (!values) {
        w.put(0, 4);
    } else {
        // Lookup type 2: entry e, dimension j has value e + 1.
        w.put(2, 4).put((788u << 21) | 1, 32).put((788u << 21) | 1, 32).put(3, 4).put(0, 1);
        for (unsigned e = 0; e < entries; ++e)
            for (unsigned j = 0; j < dims; ++j)
                w.put(e, 4);
    }
    Bits bits(w.bytes());
    auto book = Book::unpack(bits);
    EXPECT_TRUE(book.has_value());
    return *book;
}

struct Layout {
    unsigned kind = 1;
    unsigned begin = 0;
    unsigned end = 64;
    unsigned partition_size = 16;
    unsigned classifications = 2;
    std::uint32_t cascade1 = 1; // class 1's cascade; class 0 has none
};

Residue make_residue(Layout const& l, std::span<const Book> books)
{
    BitWriter w;
    w.put(l.begin, 24).put(l.end, 24).put(l.partition_size - 1, 24).put(l.classifications - 1, 6).put(0, 8);
    for (unsigned c = 0; c < l.classifications; ++c) {
        std::uint32_t cascade = c == 1 ? l.cascade1 : 0;
        w.put(cascade & 7, 3).put(cascade > 7, 1);
        if (cascade > 7)
            w.put(cascade >> 3, 5);
    }
    for (unsigned c = 0; c < l.classifications; ++c) {
        std::uint32_t cascade = c == 1 ? l.cascade1 : 0;
        for (int s = 0; s < 8; ++s)
            if (cascade & (1u << s))
                w.put(1, 8);
    }
    Bits bits(w.bytes());
    auto r = Residue::unpack(l.kind, bits, books);
    EXPECT_TRUE(r.has_value());
    return *r;
}

TEST(VorbisResidueLayout, WholePartitionsOnlyAndTheLimit)
{
    // Class book: 2 entries, 1 dimension; value book: 2 entries, 1 dimension (values 1, 2).
    std::vector<Book> books = { make_book(2, 1, false), make_book(2, 1, true) };
    // 100 values in partitions of 32: 3 partitions, the last 4 values stay zero.
    Layout l;
    l.end = 100;
    l.partition_size = 32;
    auto r = make_residue(l, books);
    BitWriter p;
    for (int part = 0; part < 3; ++part) {
        p.put(1, 1);
        for (int i = 0; i < 32; ++i)
            p.put(1, 1);
    }
    std::vector<float> spectrum(512, 0.0f);
    std::vector<std::vector<float>*> spectra = { &spectrum };
    bool decode[] = { true };
    Bits bits(p.bytes());
    r.inverse(bits, books, spectra, decode, 512);
    EXPECT_EQ(spectrum[95], 2.0f);
    EXPECT_EQ(spectrum[96], 0.0f);
    EXPECT_EQ(spectrum[99], 0.0f);
    EXPECT_EQ(bits.position(), 3u * 33u);

    // An end beyond n/2 decodes up to n/2; a begin at n/2 reads nothing.
    Layout far;
    far.end = 100000;
    far.partition_size = 32;
    auto wide = make_residue(far, books);
    std::vector<float> small(64, 0.0f);
    std::vector<std::vector<float>*> one = { &small };
    std::vector<std::uint8_t> ones(64, 0xFF);
    Bits all_ones(ones);
    wide.inverse(all_ones, books, one, decode, 64);
    EXPECT_EQ(all_ones.position(), 33u); // one partition of 32 = n/2
    Layout late;
    late.begin = 32;
    late.end = 1000;
    auto none = make_residue(late, books);
    Bits untouched(ones);
    none.inverse(untouched, books, one, decode, 64);
    EXPECT_EQ(untouched.position(), 0u);
}

TEST(VorbisResidueLayout, CascadesOfZeroReadNoClassWords)
{
    std::vector<Book> books = { make_book(2, 1, false), make_book(2, 1, true) };
    Layout l;
    l.cascade1 = 0;
    auto r = make_residue(l, books);
    EXPECT_EQ(r.passes, 0u);
    std::vector<float> spectrum(128, 0.0f);
    std::vector<std::vector<float>*> spectra = { &spectrum };
    bool decode[] = { true };
    std::vector<std::uint8_t> ones(8, 0xFF);
    Bits bits(ones);
    r.inverse(bits, books, spectra, decode, 256);
    EXPECT_EQ(bits.position(), 0u);
}

TEST(VorbisResidueLayout, ClassWordPastTheTableStops)
{
    // Class book of 4 entries for 2 classes in 1 dimension: entries 2 and 3 name no row.
    std::vector<Book> books = { make_book(4, 1, false), make_book(2, 1, true) };
    auto r = make_residue(Layout {}, books);
    BitWriter p;
    p.put(0b11, 2); // entry 3 (code 11)
    for (int i = 0; i < 16; ++i)
        p.put(1, 1);
    std::vector<float> spectrum(128, 0.0f);
    std::vector<std::vector<float>*> spectra = { &spectrum };
    bool decode[] = { true };
    Bits bits(p.bytes());
    r.inverse(bits, books, spectra, decode, 256);
    EXPECT_EQ(bits.position(), 2u);
    EXPECT_EQ(spectrum[0], 0.0f);
}

TEST(VorbisResidueLayout, TypeOneSpillsIntoTheNextPartition)
{
    // Partitions of 6 values read with a 4-dimensional book: two entries per
    // partition, the second adding 2 values past the partition's end.
    std::vector<Book> books = { make_book(2, 1, false), make_book(2, 4, true) };
    Layout l;
    l.partition_size = 6;
    l.end = 12;
    auto r = make_residue(l, books);
    BitWriter p;
    p.put(1, 1).put(1, 1).put(1, 1); // class 1, entries 1 and 1 (values 2)
    p.put(0, 1);                     // class 0: nothing
    std::vector<float> spectrum(128, 0.0f);
    std::vector<std::vector<float>*> spectra = { &spectrum };
    bool decode[] = { true };
    Bits bits(p.bytes());
    r.inverse(bits, books, spectra, decode, 256);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(spectrum[i], 2.0f) << i;
    EXPECT_EQ(spectrum[8], 0.0f);
}

TEST(VorbisResidueLayout, TooManyClassRowsAreRefused)
{
    // 64 classes over a class book of 5 dimensions: 64^5 rows.
    std::vector<Book> books = { make_book(2, 5, false) };
    BitWriter w;
    w.put(0, 24).put(64, 24).put(7, 24).put(63, 6).put(0, 8);
    for (int c = 0; c < 64; ++c)
        w.put(0, 3).put(0, 1);
    Bits bits(w.bytes());
    auto r = Residue::unpack(1, bits, books);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(message(r.error()), "Vorbis: bad residue");
}

} // namespace

} // namespace vorbis_residue_test

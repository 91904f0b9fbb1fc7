// Tests of the Vorbis floors: set-up limits, post prediction and the curves they apply.
#include "quelvara4_data/vorbis_floor.h"
#include "quelvara4_data/vorbis_tables.h"

#include "vorbis_bit_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorbis_floor_test {

namespace {

using vorbis_fixture::BitWriter;

using namespace quelvara4_data::vorbis;

// Four entries of length 2 (codes 00, 01, 10, 11), one dimension, no values.
std::vector<Book> four_entry_books(std::size_t count = 1)
{
    std::vector<Book> books;
    for (std::size_t i = 0; i < count; ++i) {
        BitWriter w;
        w.put(0x564342, 24).put(1, 16).put(4, 24).put(0, 1).put(0, 1);
        // Lengths are stored less one, so 1 means 2 bits. Four codewords of 2 bits fill the code
        // exactly, and each codeword equals its entry number, which lets tests pass an entry
        // straight to `code`.
        for (int e = 0; e < 4; ++e)
            w.put(1, 5);
        w.put(0, 4);
        Bits bits(w.bytes());
        books.push_back(*Book::unpack(bits));
    }
    return books;
}

// Floor 1 with `partitions` partitions of class 0 (dimensions `dims`, book 0).
BitWriter floor1_header(unsigned partitions, unsigned dims, unsigned range_bits, std::vector<unsigned> const& xs)
{
    BitWriter w;
    w.put(partitions, 5);
    // Every partition names class 0, so one class description is enough below. With no partitions
    // there is no class at all, and writing a description would shift every later field.
    for (unsigned p = 0; p < partitions; ++p)
        w.put(0, 4);
    // Dimensions are stored less one and the book number plus one, so 1 selects book 0. Zero
    // subclass bits mean that packets carry no class codeword.
    if (partitions > 0)
        w.put(dims - 1, 3).put(0, 2).put(1, 8);
    // The multiplier is also stored less one: 0 gives multiplier 1, whose Y range is 256 and whose
    // end posts take 8 bits each.
    w.put(0, 2).put(range_bits, 4);
    for (unsigned x : xs)
        w.put(x, range_bits);
    return w;
}

TEST(VorbisFloor1, PointLimit)
{
    // 7 partitions of 8 dimensions and one of 7: 63 X values, 65 in all.
    for (auto [partitions, dims, accepted] : { std::tuple { 8u, 8u, false }, std::tuple { 9u, 7u, true } }) {
        std::vector<unsigned> xs;
        // 8 * 8 = 64 values plus the two implied end posts make 66, one over the limit of 65; 9 *
        // 7 = 63 values reach it exactly.
        std::size_t count = partitions * dims;
        if (accepted) {
            // 9 partitions of 7 = 63 values.
            count = 63;
        }
        // The X values are distinct, fit in 8 bits and start at 2, so they never meet the end
        // posts at 0 and 256. That leaves the count as the only reason for a refusal.
        for (std::size_t i = 0; i < count; ++i)
            xs.push_back(unsigned(i + 2));
        auto w = floor1_header(partitions, dims, 8, xs);
        Bits bits(w.bytes());
        auto floor = Floor1::unpack(bits, 1);
        EXPECT_EQ(floor.has_value(), accepted) << count;
        if (!floor) {
            EXPECT_EQ(message(floor.error()), "Vorbis: bad floor 1");
        } else {
            EXPECT_EQ(floor->x_list.size(), 65u);
        }
    }
}

TEST(VorbisFloor1, RangeBitsZeroReadsNoXValues)
{
    auto w = floor1_header(2, 2, 0, {});
    w.put(0x5, 3); // what follows must not be consumed
    Bits bits(w.bytes());
    auto floor = Floor1::unpack(bits, 1);
    ASSERT_TRUE(floor.has_value());
    // The end posts come first, 0 and 1 << 0 = 1, then 2 * 2 values of zero bits each. The
    // repeated zeros are accepted here.
    EXPECT_EQ(floor->x_list, (std::vector<std::int32_t> { 0, 1, 0, 0, 0, 0 }));
    EXPECT_EQ(bits.read(3), 0x5);
}

struct Curve {
    std::optional<FloorMemo> memo;
    std::vector<float> spectrum;
};

Curve decode_floor1(unsigned y0, unsigned y1, unsigned entry, std::size_t n = 128)
{
    auto books = four_entry_books();
    // Seven range bits put the end posts at X 0 and 128, with the single coded post halfway
    // between them.
    auto header = floor1_header(1, 1, 7, { 64 });
    Bits hb(header.bytes());
    auto floor = Floor1::unpack(hb, books.size());
    // EXPECT is used because gtest's ASSERT macros only compile in functions that return void.
    EXPECT_TRUE(floor.has_value());
    BitWriter packet;
    // The packet holds the "channel used" flag, the two end posts, then the middle post's
    // codeword.
    packet.put(1, 1).put(y0, 8).put(y1, 8).code(entry, 2);
    Bits bits(packet.bytes());
    Curve c;
    c.memo = floor->inverse1(bits, books);
    // Starting from 1.0 lets the applied curve be read back directly, and the second half shows
    // whether anything past `n` is written.
    c.spectrum.assign(n * 2, 1.0f);
    floor->inverse2(c.memo, c.spectrum, n);
    return c;
}

TEST(VorbisFloor1, PredictedPostsAreMarkedAndNotDrawn)
{
    // Post at X 64 between (0, 100) and (128, 50) is predicted as 75.
    auto c = decode_floor1(100, 50, 0);
    ASSERT_TRUE(c.memo.has_value());
    // The prediction is 100 - 50 * 64 / 128 = 75. A coded value of 0 keeps it and sets 0x8000,
    // which leaves the post out of the drawing.
    EXPECT_EQ(c.memo->posts[2], 75 | 0x8000);
    EXPECT_EQ(c.spectrum[0], kFloor1InverseDb[100]);
    EXPECT_EQ(c.spectrum[64], kFloor1InverseDb[75]);
    EXPECT_EQ(c.spectrum[127], kFloor1InverseDb[51]); // 127 * 50 / 128 = 49 steps down
    EXPECT_EQ(c.spectrum[128], 1.0f); // beyond n: untouched

    // Value 2 (even) moves the post up by 1 and it is drawn through.
    auto d = decode_floor1(100, 50, 2);
    // Comparing with plain 76 also checks that the 0x8000 mark is absent.
    EXPECT_EQ(d.memo->posts[2], 76);
    EXPECT_EQ(d.spectrum[64], kFloor1InverseDb[76]);
    // Value 1 (odd) moves it down by 1.
    auto e = decode_floor1(100, 50, 1);
    EXPECT_EQ(e.memo->posts[2], 74);
}

TEST(VorbisFloor1, UnusedChannelIsCleared)
{
    auto books = four_entry_books();
    auto header = floor1_header(1, 1, 7, { 64 });
    Bits hb(header.bytes());
    auto floor = Floor1::unpack(hb, books.size());
    ASSERT_TRUE(floor.has_value());
    // The first bit is the "channel used" flag; at 0 nothing more is read and the memo stays
    // empty.
    std::vector<std::uint8_t> zero = { 0x00 };
    Bits bits(zero);
    auto memo = floor->inverse1(bits, books);
    EXPECT_FALSE(memo.has_value());
    std::vector<float> spectrum(256, 3.0f);
    floor->inverse2(memo, spectrum, 128);
    EXPECT_EQ(spectrum[127], 0.0f);
    EXPECT_EQ(spectrum[128], 3.0f);
}

TEST(VorbisFloor1, ValuesAboveTheTableUseItsTop)
{
    // Multiplier 4 (range 64): Y 70 * 4 = 280 lies above the table and takes its top entry.
    auto books = four_entry_books();
    BitWriter header;
    // No partitions, multiplier 3 + 1 = 4 and 6 range bits: only the end posts at X 0 and 64
    // exist.
    header.put(0, 5).put(3, 2).put(6, 4);
    Bits hb(header.bytes());
    auto floor = Floor1::unpack(hb, books.size());
    ASSERT_TRUE(floor.has_value());
    EXPECT_EQ(floor->range, 64u);
    FloorMemo memo;
    // The memo is filled by hand because a range of 64 gives 6-bit posts, which cannot carry 70 in
    // a packet.
    memo.posts = { 70, 63 };
    std::vector<float> spectrum(64, 1.0f);
    floor->inverse2(memo, spectrum, 64);
    EXPECT_EQ(spectrum[0], kFloor1InverseDb[255]);
    EXPECT_EQ(spectrum[63], kFloor1InverseDb[253]); // 280 - 63 * 28 / 64 = 253
}

// Floor 0 of the given order over codebook 0, which must have value vectors.
Floor0 floor0(unsigned order)
{
    BitWriter w;
    // The amplitude takes 6 bits, so its maximum is 63, and its offset is 60. The book count is
    // stored less one: 0 means one book, number 0.
    w.put(order, 8).put(22050, 16).put(256, 16).put(6, 6).put(60, 8).put(0, 4).put(0, 8);
    Bits bits(w.bytes());
    return *Floor0::unpack(bits, 1);
}

Book lsp_book()
{
    // Two entries (0.25 and 0.5) in one dimension, lookup type 1.
    BitWriter w;
    w.put(0x564342, 24).put(1, 16).put(2, 24).put(0, 1).put(0, 1).put(0, 5).put(0, 5).put(1, 4);
    // Minimum and delta are both 1 * 2^(786 - 788) = 0.25. The 1-bit multiplicands 0 and 1 then
    // give 0.25 + 0 = 0.25 and 0.25 + 0.25 = 0.5.
    w.put((786u << 21) | 1, 32).put((786u << 21) | 1, 32).put(0, 4).put(0, 1).put(0, 1).put(1, 1);
    Bits bits(w.bytes());
    return *Book::unpack(bits);
}

TEST(VorbisFloor0, AmplitudeZeroClearsTheChannel)
{
    std::vector<Book> books = { lsp_book() };
    auto f = floor0(4);
    std::vector<std::uint8_t> zero = { 0x00, 0x00 };
    Bits bits(zero);
    auto memo = f.inverse1(bits, books);
    EXPECT_FALSE(memo.has_value());
    std::vector<float> spectrum(256, 1.0f);
    f.inverse2(memo, spectrum, 128);
    EXPECT_EQ(spectrum[0], 0.0f);
    EXPECT_EQ(spectrum[128], 1.0f);
}

TEST(VorbisFloor0, CurvesOfOddAndEvenOrderStayWithinRange)
{
    std::vector<Book> books = { lsp_book() };
    // Odd and even orders follow different curve formulas, so both kinds are needed.
    for (unsigned order : { 3u, 4u, 5u }) {
        auto f = floor0(order);
        BitWriter packet;
        // Amplitude 40, then the book number, which takes one bit even with a single book.
        packet.put(40, 6).put(0, 1);
        // Entries alternate between 0.25 and 0.5, so the running sums are 0.25, 0.75, 1.0, 1.5 and
        // 1.75.
        for (unsigned i = 0; i < order; ++i)
            packet.put(i & 1, 1);
        Bits bits(packet.bytes());
        auto memo = f.inverse1(bits, books);
        ASSERT_TRUE(memo.has_value()) << order;
        ASSERT_EQ(memo->coefficients.size(), order + 1);
        // Coefficients accumulate: 0.25, then each previous value added.
        EXPECT_FLOAT_EQ(memo->coefficients[0], 0.25f);
        // The extra last slot holds the amplitude scaled by its maximum and the offset, about
        // 38.1.
        EXPECT_FLOAT_EQ(memo->coefficients[order], float(40.0 / 63.0 * 60.0));
        std::vector<float> spectrum(256, 1.0f);
        f.inverse2(memo, spectrum, 128);
        for (std::size_t i = 0; i < 128; ++i) {
            EXPECT_TRUE(std::isfinite(spectrum[i])) << order << " " << i;
            EXPECT_GE(spectrum[i], 0.0f);
            EXPECT_LE(spectrum[i], 1.0f);
        }
        EXPECT_EQ(spectrum[200], 1.0f);
    }
}

} // namespace

} // namespace vorbis_floor_test

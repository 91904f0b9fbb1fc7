// Bink video coefficients: quantiser tables, worked blocks and the inverse DCT.
#include "quelvara3_data/bink/dct.h"
#include "quelvara3_data/bink/quant_tables.h"

#include "quelvara_test_support/bink_writer.h"

#include <gtest/gtest.h>

namespace bink_dct_test {

namespace {

using namespace quelvara3_data::bink;
namespace bw = bink_writer;

// Row 0 is compared in full. Three entries of row 15 pin the top of the table, and the loop at the
// end ties the other rows to row 0, so a slip in one entry shows up with its row and index.
TEST(BinkQuant, RowZeroAndRowFifteen)
{
    std::array<std::uint32_t, 64> const intra0 = {
        65536, 90901, 124989, 173365, 85627, 91511, 192998, 160332, 65536, 61146, 147714, 98203, 48768, 24862, 67644, 42322,
        139144, 121939, 163757, 128663, 83993, 42819, 88625, 38536, 144495, 200421, 130042, 180374, 118784, 164758, 102983, 129450,
        144495, 130042, 121939, 143800, 77586, 122988, 51984, 72104, 115852, 104264, 85638, 74415, 181800, 163616, 169909, 147250,
        151552, 109419, 119074, 88499, 75369, 36163, 60959, 30189, 84236, 66184, 63285, 61265, 57585, 29357, 42200, 25879};
    std::array<std::uint32_t, 64> const inter0 = {
        65536, 96582, 107945, 149724, 90979, 86695, 148460, 133610, 73728, 57928, 113626, 89276, 42118, 21472, 61494, 32917,
        112385, 92505, 110777, 87037, 63719, 32484, 59952, 30563, 112385, 155883, 105961, 146971, 94208, 130670, 77237, 107131,
        123089, 110777, 100915, 94605, 55418, 83017, 31642, 43889, 78200, 70378, 44296, 39865, 146839, 132151, 138444, 124596,
        98304, 77237, 83673, 65742, 53202, 28252, 45284, 23085, 59852, 47025, 33903, 27525, 33591, 17125, 18960, 10289};
    EXPECT_EQ(kIntraQuant[0], intra0);
    EXPECT_EQ(kInterQuant[0], inter0);
    // 65536 × 44 = 2883584 exactly, but 90901 × 44 is 3999644 while the table holds 3999646: each
    // row is rounded from an unrounded base, so multiplying row 0 does not reproduce the others
    // exactly.
    EXPECT_EQ(kIntraQuant[15][0], 2883584u);
    EXPECT_EQ(kIntraQuant[15][1], 3999646u);
    EXPECT_EQ(kIntraQuant[15][2], 5499513u);
    EXPECT_EQ(kInterQuant[15][0], 2883584u);
    EXPECT_EQ(kInterQuant[15][1], 4249624u);
    EXPECT_EQ(kInterQuant[15][2], 4749580u);
    // Every row scales row 0 (within half the scale, from rounding the unrounded base).
    double const scales[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
    // Row 0 may be off its base by one half, which the scale multiplies, and the extra 1 covers
    // the rounding of the entry itself. For row 15 that allows 44 / 2 + 1 = 23; the inter entry
    // 4249624 is 16 away from 96582 × 44.
    for (auto const* table : {&kIntraQuant, &kInterQuant})
        for (unsigned q = 0; q < 16; ++q)
            for (unsigned i = 0; i < 64; ++i)
                EXPECT_NEAR(double((*table)[q][i]), double((*table)[0][i]) * scales[q], scales[q] / 2 + 1) << q << " " << i;
}

// The writer comes in by value, so the caller's copy keeps its own bit count for comparing with
// the reader's position. That count, not the size of the padded vector, is the end of the data.
std::vector<std::uint8_t> bytes_of(bw::BitWriter w)
{
    auto b = w.bytes();
    // Eight zero bytes follow the written bits so that a reader which loads more than it consumes
    // still has bytes to load.
    b.resize(b.size() + 8, 0);
    return b;
}

TEST(BinkDct, DcOnlyBlocks)
{
    struct Case {
        std::int32_t dc;
        std::int32_t pixel;
    };
    // With quantiser 0 the DC factor is 65536, and 64 × 65536 >> 11 is 2048. The transform then
    // gives (2048 + 127) >> 8 = 8 in every pixel. For −1 the scaled DC is −32, and (−32 + 127) >>
    // 8 is 0.
    for (Case c : {Case{64, 8}, Case{-1, 0}}) {
        bw::BitWriter w;
        w.put(0, 4); // no coefficient planes
        w.put(0, 4); // quantiser 0
        auto bytes = bytes_of(w);
        BitReader r(bytes);
        std::array<std::int32_t, 64> block{};
        // The caller puts the DC in the block before the read. read_dct_coeffs scales it in place,
        // even when no coefficient planes follow.
        block[0] = c.dc;
        read_dct_coeffs(r, block, true);
        EXPECT_EQ(r.position(), 8u);
        EXPECT_EQ(block[0], c.dc == 64 ? 2048 : -32);
        idct(block);
        for (std::int32_t v : block)
            EXPECT_EQ(v, c.pixel);
    }
}

TEST(BinkDct, OneCoefficientReadsTheWorkedBits)
{
    // n = 1; three mode-0 entries pass (0, 0, 0), (1, 3) is taken (1) with
    // its sign (0), (2, 3) and (3, 3) pass; quantiser 0.
    bw::BitWriter w;
    w.put(1, 4);
    for (int bit : {0, 0, 0, 1, 0, 0, 0})
        w.put_bit(bit != 0);
    w.put(0, 4);
    auto bytes = bytes_of(w);
    BitReader r(bytes);
    std::array<std::int32_t, 64> block{};
    read_dct_coeffs(r, block, true);
    // 4 bits of plane count, 7 of coefficient coding and 4 of quantiser make 15.
    EXPECT_EQ(r.position(), 15u);
    // The quantiser is looked up by coefficient order, the block by scan position. 90901 >> 11 is
    // 44.
    EXPECT_EQ(block[kCoefficientScan[1]], (1 * 90901) >> 11);
}

// The writer's coefficient coding reads back to the values it meant.
TEST(BinkDct, WriterCoefficientsReadBack)
{
    bw::Random r{42};
    for (int n = 0; n < 300; ++n) {
        std::array<std::int32_t, 64> coeffs{};
        unsigned count = r.below(20);
        for (unsigned i = 0; i < count; ++i) {
            // The bit width is drawn first, then the value, so small magnitudes come up often
            // while the largest reaches 16384.
            std::int32_t v = std::int32_t(1 + r.below(1u << (1 + r.below(14))));
            // Index 0 is left out because the DC does not travel in this coding. Two draws may hit
            // the same index, so count is only an upper limit.
            coeffs[1 + r.below(63)] = r.below(2) ? -v : v;
        }
        unsigned q = r.below(16);
        bool intra = r.below(2) != 0;
        bw::BitWriter w;
        bw::write_coeffs(w, coeffs, q);
        std::size_t bits = w.size();
        auto bytes = bytes_of(w);
        BitReader reader(bytes);
        std::array<std::int32_t, 64> block{};
        block[0] = 100;
        read_dct_coeffs(reader, block, intra);
        // The reader must stop on the writer's last bit; stopping early or late would put whatever
        // follows the block out of step.
        EXPECT_EQ(reader.position(), bits);
        auto const& row = (intra ? kIntraQuant : kInterQuant)[q];
        EXPECT_EQ(block[0], std::int32_t(100u * row[0]) >> 11);
        // The product is taken in unsigned arithmetic because it may pass 32 bits: at quantiser
        // 15, 537 × 3999646 already exceeds the signed range. It wraps, is reinterpreted as signed
        // and only then shifted, and the reader has to give the same wrapped value.
        for (unsigned c = 1; c < 64; ++c)
            EXPECT_EQ(block[kCoefficientScan[c]], std::int32_t(std::uint32_t(coeffs[c]) * row[c]) >> 11) << c;
    }
}

TEST(BinkDct, ResiduesReadBack)
{
    bw::Random r{9};
    for (int n = 0; n < 300; ++n) {
        std::array<std::int16_t, 64> want{};
        unsigned count = r.below(10);
        for (unsigned i = 0; i < count; ++i) {
            auto v = std::int16_t(1 + r.below(1u << (1 + r.below(7))));
            want[r.below(64)] = r.below(2) ? std::int16_t(-v) : v;
        }
        // The mask count has 7 bits and a count of n allows n + 1 changes, so 128 is the most a
        // block can carry. Denser blocks are passed over.
        if (bw::residue_events(want) > 128)
            continue;
        bw::BitWriter w;
        bw::write_residue(w, want);
        auto bytes = bytes_of(w);
        BitReader reader(bytes);
        std::array<std::int16_t, 64> got;
        // Filling with 7 shows that read_residue writes all 64 entries, zeros included; a caller
        // need not clear the array.
        got.fill(7);
        // The 7-bit mask count is read by the caller and handed over, so it must be taken from the
        // reader before the call.
        read_residue(reader, got, int(reader.get_bits(7)));
        EXPECT_EQ(got, want);
        EXPECT_EQ(reader.position(), w.size());
    }
    // +8 then corrected by 4, 2 and 1 is 15; −8 likewise −15.
    std::array<std::int16_t, 64> fifteen{};
    fifteen[0] = 15;
    fifteen[9] = -15;
    bw::BitWriter w;
    bw::write_residue(w, fifteen);
    auto bytes = bytes_of(w);
    BitReader reader(bytes);
    std::array<std::int16_t, 64> got;
    read_residue(reader, got, int(reader.get_bits(7)));
    EXPECT_EQ(got, fifteen);
}

TEST(BinkDct, ResidueMaskCountZeroEndsAfterTheFirstChange)
{
    std::array<std::int16_t, 64> two{};
    // Both values have the same magnitude, so they come due in the same pass and only the count
    // decides whether the second is read.
    two[0] = 4;
    two[1] = 4;
    bw::BitWriter w;
    bw::write_residue(w, two);
    auto bytes = bytes_of(w);
    // Bits are taken from the low end of each byte, so the count is the low 7 bits of the first
    // one. The top bit already belongs to the residue data and has to stay.
    bytes[0] &= 0x80; // mask count 0
    BitReader reader(bytes);
    std::array<std::int16_t, 64> got;
    read_residue(reader, got, int(reader.get_bits(7)));
    int set = 0;
    for (auto v : got)
        set += v != 0;
    EXPECT_EQ(set, 1);
}

// The column pass's shortcut and the whole transform agree with the
// unshortened transform on random blocks.
TEST(BinkDct, InverseTransformIsSeparable)
{
    bw::Random r{3};
    for (int n = 0; n < 200; ++n) {
        std::array<std::int32_t, 64> block{};
        // About one entry in four is set, so some columns have nothing below their first entry and
        // others are full; both ways through the column pass get exercised.
        for (int i = 0; i < 64; ++i)
            if (r.below(4) == 0)
                block[std::size_t(i)] = std::int32_t(r.below(4001)) - 2000;
        // idct works in place, so the input is copied to leave block for the separate passes.
        auto whole = block;
        idct(whole);
        std::array<std::int32_t, 64> cols;
        idct_cols(cols, block);
        // Rows by hand: each row of the column output goes through the same
        // pass as column 0 of a block, then the final rounding.
        std::array<std::int32_t, 64> rows{};
        for (int y = 0; y < 8; ++y) {
            std::array<std::int32_t, 64> one{}, out;
            // Row y is laid out as column 0 of an empty block: for y = 2, x = 3, cols[19] goes to
            // one[24], and the result returns from out[24] to rows[19].
            for (int x = 0; x < 8; ++x)
                one[std::size_t(x * 8)] = cols[std::size_t(y * 8 + x)];
            idct_cols(out, one);
            for (int x = 0; x < 8; ++x)
                rows[std::size_t(y * 8 + x)] = (out[std::size_t(x * 8)] + 127) >> 8;
        }
        EXPECT_EQ(whole, rows);
    }
}

// The AVX2 transform stores and adds the plain form's bytes: random blocks
// of small coefficients, of DC alone, and of values large enough for the
// 32-bit arithmetic to wrap, into random pixels with a stride past the block.
TEST(BinkDct, Avx2FormsGiveThePlainBytes)
{
#ifdef QUELVARA_BINK_AVX2
    if (!kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    bw::Random r{17};
    // The block starts 3 bytes in, so each row has 3 bytes before it and 10 after. Comparing the
    // whole buffer therefore also catches a write outside the 8 columns. The last row ends at 3 +
    // 7 × 21 + 8 = 158 of 168 bytes.
    constexpr std::size_t kStride = 21;
    for (int n = 0; n < 600; ++n) {
        std::array<std::int32_t, 64> block{};
        int const kind = n % 3;
        for (int i = 0; i < 64; ++i) {
            if (kind == 0 && r.below(3) == 0)
                block[std::size_t(i)] = std::int32_t(r.below(8001)) - 4000;
            // The shift binds tighter than the exclusive or, so two draws are mixed into values
            // that spread over the high bits.
            if (kind == 2)
                block[std::size_t(i)] = std::int32_t(r.next() << 8 ^ r.next());
        }
        if (kind == 1)
            block[0] = std::int32_t(r.below(1 << 20)) - (1 << 19);
        std::vector<std::uint8_t> pixels(8 * kStride);
        for (auto& p : pixels)
            p = std::uint8_t(r.next());
        for (bool adding : {false, true}) {
            // Each form gets its own copy of block and pixels, so neither can see what the other
            // left behind.
            auto plain_block = block, avx2_block = block;
            auto plain = pixels, avx2 = pixels;
            if (adding) {
                kernels::idct_add_plain(plain_block, plain.data() + 3, kStride);
                kernels::idct_add_avx2(avx2_block, avx2.data() + 3, kStride);
            } else {
                kernels::idct_put_plain(plain_block, plain.data() + 3, kStride);
                kernels::idct_put_avx2(avx2_block, avx2.data() + 3, kStride);
            }
            ASSERT_EQ(plain, avx2) << "block " << n << (adding ? ", added" : ", stored");
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form in this build";
#endif
}

} // namespace

} // namespace bink_dct_test

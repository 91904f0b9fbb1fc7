// Tests of the HNM6 frame decoder: header checks, stream readers, code
// trees, key blocks against a double-precision IDCT and JPEG's tables, and
// the motion copies in all orientations.
#include "quelvara_base/byte_reader.h"
#include "quelvara_codecs/hnm6.h"
#include "quelvara_codecs/hnm6_tables.h"
#include "quelvara_testing.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace hnm6_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::hnm6;
using namespace hnm6_writer;

namespace {

// Builds a decoder with no starting pixels and unwraps it. The check is EXPECT_TRUE because
// gtest's ASSERT macros return without a value, which a function returning a decoder cannot do.
// Frames passed to the result must not be longer than `largest`.
template<class Pixel>
Hnm6Decoder<Pixel> make(std::uint32_t w, std::uint32_t h, bool film, std::uint32_t largest = 4096)
{
    auto d = Hnm6Decoder<Pixel>::create(w, h, largest, film, {});
    EXPECT_TRUE(d.has_value());
    return std::move(*d);
}

// Shortens the expected error in the comparisons below, which check the message text as well as
// the kind of error.
DecodeError bitstream(std::string_view s) { return DecodeError::bitstream(s); }

// Independent JPEG-style quantiser step: the IJG scaling rule, clamped to 8 … 255.
int jpeg_step(int quality, int base)
{
    int s = std::clamp(quality, 1, 100);
    // Quality 50 gives scale 100 and leaves the base step unchanged: (16 * 100 + 50) / 100 = 16.
    // Quality 100 gives scale 0, so each step falls to the floor of 8. Quality 1 gives scale 5000,
    // which takes base 16 to 800 and then to the ceiling of 255.
    int scale = s < 50 ? 5000 / s : 200 - 2 * s;
    int c = (base * scale + 50) / 100;
    return std::clamp(c, 8, 255);
}

// Factor for one axis of the AAN transform, which expects its input already multiplied by the row
// factor times the column factor. It is 1 for k = 0 and also for k = 4, since sqrt(2) * cos(pi /
// 4) = 1.
double aan_scale(int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); }

// Straightforward 2-D inverse DCT with JPEG normalisation.
std::array<double, 64> reference_idct(std::array<double, 64> const& coef)
{
    // Coefficients are indexed by v * 8 + u in natural order, not zigzag, and are plain
    // dequantised values without the AAN factors. A lone DC of 256 gives 256 * 1/2 / 4 = 32 at
    // every pixel, that is DC / 8. The level shift of 128 is left to the caller.
    std::array<double, 64> out {};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double cu = u == 0 ? M_SQRT1_2 : 1.0, cv = v == 0 ? M_SQRT1_2 : 1.0;
                    sum += cu * cv * coef[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                }
            out[y * 8 + x] = sum / 4;
        }
    return out;
}

} // namespace

// ---- Quantisation ----

TEST(Hnm6Quant, SpotValuesAtFifty)
{
    // At quality 50 the steps are the base steps, and the entries run in zigzag order. Entry 0 is
    // 16 * 16384 >> 13 = 32. Entry 1 is base step 11 with AAN scale 22725, and 249975 >> 13 = 30.
    // Entry 2 belongs to row 1, column 0, not to row 0, column 2.
    auto t = quant_tables(50);
    std::array<int, 8> luma = { 32, 30, 33, 36, 46, 26, 37, 50 };
    std::array<int, 8> chroma = { 34, 49, 49, 62, 80, 62, 110, 94 };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.luma[i], luma[i]) << i;
        EXPECT_EQ(t.chroma[i], chroma[i]) << i;
    }
}

TEST(Hnm6Quant, EqualQualities)
{
    auto same = [](QuantTables const& a, QuantTables const& b) { return a.luma == b.luma && a.chroma == b.chroma; };
    // Only the magnitude of the quality counts, and it is brought into 1 to 100.
    EXPECT_TRUE(same(quant_tables(-50), quant_tables(50)));
    EXPECT_TRUE(same(quant_tables(0), quant_tables(1)));
    EXPECT_TRUE(same(quant_tables(100), quant_tables(1000)));
    // The smallest 32-bit integer has no positive counterpart in 32 bits, so a plain negation
    // would overflow. Its magnitude must still end up as quality 100.
    EXPECT_TRUE(same(quant_tables(100), quant_tables(std::numeric_limits<std::int32_t>::min())));
    // With every step at the floor of 8, the difference between the luma and chroma base tables
    // disappears and only the shared AAN scales remain.
    auto hundred = quant_tables(100);
    EXPECT_EQ(hundred.luma, hundred.chroma);
}

TEST(Hnm6Quant, ScaleFactorsMatchTheirDefinition)
{
    // The scales are fixed point with 14 fraction bits, so 16384 stands for 1.0. Rounding each
    // product once matters: multiplying two factors that were already rounded could differ in the
    // last unit.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(kAanScales[r * 8 + c], std::lround(16384 * aan_scale(r) * aan_scale(c))) << r << "," << c;
}

// The scaled tables against the DQT segments cjpeg writes for the same quality.
TEST(Hnm6Quant, MatchesCjpegForEveryQuality)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    quelvara_testing::TempDir dir;
    auto ppm = dir / "grey.ppm";
    // The picture content does not matter, as only the quantisation tables are read back. The P6
    // colour format makes cjpeg write both a luma and a chroma table.
    std::string file = "P6\n8 8\n255\n" + std::string(8 * 8 * 3, char(128));
    quelvara_testing::write_file(ppm, file);
    for (int q = 1; q <= 100; ++q) {
        auto jpg = dir / "out.jpg";
        // The baseline switch limits the steps to 255 so that they fit in eight bits, which agrees
        // with the upper clamp used in the comparison below.
        auto result = quelvara_testing::run("cjpeg -baseline -quality " + std::to_string(q) + " -outfile "
            + quelvara_testing::shell_quote(jpg.string()) + " " + quelvara_testing::shell_quote(ppm.string()));
        ASSERT_EQ(result.exit_code, 0);
        auto bytes = quelvara_testing::read_file(jpg);
        std::array<std::array<int, 64>, 2> dqt {};
        int found = 0;
        // Walks the JPEG segments, starting after the two-byte start marker. A segment's
        // big-endian length counts its own two bytes but not the two marker bytes, so the next
        // segment starts at i + 2 + len.
        for (std::size_t i = 2; i + 4 < bytes.size();) {
            if (bytes[i] != 0xFF)
                break;
            int marker = bytes[i + 1];
            std::size_t len = std::size_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (marker == 0xDB) {
                std::size_t p = i + 4, end = i + 2 + len;
                // One segment may hold several tables, so this reads until the segment ends. A
                // single 8-bit table has length 67: one byte for precision and table number, then
                // 64 steps, which takes p from i + 4 to i + 69, exactly `end`.
                while (p < end) {
                    int pq = bytes[p] >> 4, tq = bytes[p] & 15;
                    ++p;
                    for (int k = 0; k < 64; ++k) {
                        int v = pq ? (bytes[p] << 8 | bytes[p + 1]) : bytes[p];
                        p += pq ? 2 : 1;
                        if (tq < 2)
                            dqt[std::size_t(tq)][std::size_t(k)] = v;
                    }
                    ++found;
                }
            }
            // Entropy-coded data without a length field follows the start-of-scan header, so the
            // walk cannot go further.
            if (marker == 0xDA)
                break;
            i += 2 + len;
        }
        ASSERT_EQ(found, 2) << q;
        auto t = quant_tables(q);
        for (int k = 0; k < 64; ++k) {
            // Both the file's steps and the decoder's tables are in zigzag order, while kAanScales
            // is in natural order. Only the scale therefore needs its index translated.
            int n = kZigzag[std::size_t(k)];
            // Shifting by 13 instead of 14 keeps one fraction bit, so a step of 16 with scale 1.0
            // becomes 32. Steps that cjpeg writes below 8 at high qualities are raised to 8 first.
            int luma = (std::clamp(dqt[0][std::size_t(k)], 8, 255) * kAanScales[std::size_t(n)]) >> 13;
            int chroma = (std::clamp(dqt[1][std::size_t(k)], 8, 255) * kAanScales[std::size_t(n)]) >> 13;
            ASSERT_EQ(t.luma[std::size_t(k)], luma) << "quality " << q << " position " << k;
            ASSERT_EQ(t.chroma[std::size_t(k)], chroma) << "quality " << q << " position " << k;
        }
    }
}

// ---- Key blocks ----

namespace {

// A warp picture of `blocks` 8×8 key blocks side by side, each given by its
// three planes.
struct KeyPlanes {
    // Each function appends one complete plane, including its end, to the coefficient stream. A
    // plane left open would make the decoder take the start of the next one as its continuation.
    std::function<void(NibbleWriter&)> y, cb, cr;
};

// The decoder that reads this frame must be 8 rows high and 8 * blocks.size() columns wide,
// because the bit stream holds exactly one code per block.
std::vector<std::uint8_t> warp_of_keyblocks(std::vector<KeyPlanes> const& blocks, std::int32_t quality)
{
    FrameWriter f;
    f.quality = quality;
    for (auto const& b : blocks) {
        f.bits.code("11");
        b.y(f.coeffs);
        b.cb(f.coeffs);
        b.cr(f.coeffs);
    }
    return f.finish();
}

// The value is captured by copy, so the returned writer stays valid after this call has ended.
auto dc(int v) { return [v](NibbleWriter& w) { w.dc_only(v); }; }

} // namespace

// At quality 50 the scaled DC step is 32, so luma is (16 * 32 >> 4) + 128 = 160 in all three
// channels. In 565 that is 20 << 11 | 40 << 5 | 20 = 0xA514.
TEST(Hnm6KeyBlock, DcOnlySpotValue)
{
    auto d = make<std::uint16_t>(8, 8, false);
    auto frame = warp_of_keyblocks({ { dc(16), dc(0), dc(0) } }, 50);
    ASSERT_TRUE(d.decode_frame(frame, true));
    for (auto p : d.current_frame())
        EXPECT_EQ(p, 0xA514);
}

// At quality 1 the step is 255, so luma is far above 255 and clamps. The 16-bit form caps green at
// 251, and 251 >> 2 = 62 instead of 63 gives 0xFFDF. The 32-bit form lets green reach 255.
TEST(Hnm6KeyBlock, BrightLumaClampsGreenIn565)
{
    auto d16 = make<std::uint16_t>(8, 8, false);
    auto d32 = make<std::uint32_t>(8, 8, false);
    auto frame = warp_of_keyblocks({ { dc(127), dc(0), dc(0) } }, 1);
    ASSERT_TRUE(d16.decode_frame(frame, true));
    ASSERT_TRUE(d32.decode_frame(frame, true));
    EXPECT_EQ(d16.current_frame()[0], 0xFFDF);
    EXPECT_EQ(d32.current_frame()[0], 0x00FFFFFFu);
}

// DC-only blocks decode exactly: every pixel is the DC colour by the
// conversion rule, for random DC values of all three planes.
TEST(Hnm6KeyBlock, DcOnlyBlocksAreExact)
{
    std::mt19937 rng(7);
    for (int quality : { -90, 30, 75 }) {
        std::vector<KeyPlanes> blocks;
        std::vector<std::array<int, 3>> dcs;
        for (int i = 0; i < 6; ++i) {
            // The seed is fixed and a braced list evaluates its items from left to right, so each
            // run draws the same colours in the same order.
            std::array<int, 3> v = { int(rng() % 256) - 128, int(rng() % 256) - 128, int(rng() % 256) - 128 };
            dcs.push_back(v);
            blocks.push_back({ dc(v[0]), dc(v[1]), dc(v[2]) });
        }
        // A warp with a quality of zero or less is refused, so the negative entry is passed by its
        // magnitude.
        auto frame = warp_of_keyblocks(blocks, std::abs(quality));
        auto d = make<std::uint32_t>(48, 8, false);
        ASSERT_TRUE(d.decode_frame(frame, true));
        auto d16 = make<std::uint16_t>(48, 8, false);
        ASSERT_TRUE(d16.decode_frame(frame, true));
        // 16 and 17 are the DC base steps for luma and chroma, and the DC scale is 1.0. At quality
        // 30 the luma step is 27, so ql is 54.
        int ql = (jpeg_step(std::abs(quality), 16) * 16384) >> 13;
        int qc = (jpeg_step(std::abs(quality), 17) * 16384) >> 13;
        for (int b = 0; b < 6; ++b) {
            // The shift rounds down where a division would round towards zero. With ql = 54, a DC
            // of -1 gives -54 >> 4 = -4, so luma is 124, not 125.
            int yv = ((dcs[b][0] * ql) >> 4) + 128;
            int cbv = dcs[b][1] * qc, crv = dcs[b][2] * qc;
            // Red gains about 1.6 times the scaled Cr, and green loses half of that gain. At
            // quality 30 qc is 56, so a Cr of 10 gives 560 >> 4 = 35 and r = 568 / 10 = 56. With
            // luma 128 and no Cb, red is 184, green 100 and blue 128.
            int r = ((crv >> 4) * 16 + 8) / 10;
            int R = std::clamp(yv + r, 0, 255);
            int G = std::clamp(yv - (cbv >> 4) / 3 - (r >> 1), 0, 255);
            // Green is clamped before it is cut to six bits, so the 251 limit changes bright
            // pixels only. This is why the 565 value cannot be derived from G.
            int G565 = std::clamp(yv - (cbv >> 4) / 3 - (r >> 1), 0, 251);
            int B = std::clamp(yv + (cbv >> 3), 0, 255);
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col) {
                    std::size_t i = std::size_t(row * 48 + b * 8 + col);
                    ASSERT_EQ(d.current_frame()[i], std::uint32_t(R << 16 | G << 8 | B)) << b;
                    ASSERT_EQ(d16.current_frame()[i], std::uint16_t((R >> 3) << 11 | (G565 >> 2) << 5 | (B >> 3))) << b;
                }
        }
    }
}

// Sparse blocks against a straightforward double-precision IDCT, within ±2.
TEST(Hnm6KeyBlock, SparseBlocksFollowTheDct)
{
    std::mt19937 rng(11);
    // The transform's integer multipliers are coarse, so its error grows
    // with the coefficients: sparse blocks of small values, as the films'
    // detail blocks are, stay within ±2.
    for (int round = 0; round < 200; ++round) {
        // Qualities 95 to 100 keep the luma steps between 8 and 12, which holds the coefficients
        // small enough for the tolerance.
        int quality = 95 + int(rng() % 6);
        std::vector<std::pair<int, int>> values;
        int pos = 0;
        for (int n = 1 + int(rng() % 3); n > 0; --n) {
            // Advancing by at least one makes the positions strictly rising and keeps them off 0,
            // which belongs to the DC value.
            pos += 1 + int(rng() % 16);
            if (pos > 63)
                break;
            int v = 1 + int(rng() % 2);
            values.push_back({ pos, rng() % 2 ? v : -v });
        }
        int dcv = int(rng() % 61) - 30;
        auto frame = warp_of_keyblocks({ { [&](NibbleWriter& w) { w.sparse(dcv, values); }, dc(0), dc(0) } }, quality);
        auto d = make<std::uint32_t>(8, 8, false);
        ASSERT_TRUE(d.decode_frame(frame, true));
        std::array<double, 64> coef {};
        // The reference takes the plain step, while the decoder's own tables also carry the AAN
        // scale. Comparing the pixels therefore checks the scaling and the transform together.
        coef[0] = dcv * jpeg_step(quality, kBaseLuma[0]);
        for (auto [p, v] : values) {
            // Position in the stream is zigzag order. Position 2, for example, is natural index 8,
            // the first column of row 1.
            int n = kZigzag[std::size_t(p)];
            coef[std::size_t(n)] = v * jpeg_step(quality, kBaseLuma[std::size_t(n)]);
        }
        auto ref = reference_idct(coef);
        for (int i = 0; i < 64; ++i) {
            double expect = std::clamp(ref[std::size_t(i)] + 128, 0.0, 255.0);
            int got = int(d.current_frame()[std::size_t(i)] & 0xFF); // blue = luma with no colour difference
            ASSERT_NEAR(got, expect, 2.0) << "round " << round << " pixel " << i;
        }
    }
}

TEST(Hnm6KeyBlock, TransformOrderFollowsSignedSets)
{
    // The values lie in rows 0 and 7 and columns 0 and 1. The argument 0x8103 carries the row set
    // 0x81 in its high byte and the column set 0x03 in its low byte, one bit for each line that
    // holds a value.
    std::array<std::int32_t, 64> block {};
    block[0] = 1000;
    block[1] = 333;
    block[56] = -517;
    block[57] = 291;
    auto rows_first = block, cols_first = block, idct = block;
    // With step 1 inside a line and 8 between lines this pass transforms rows, limited to the two
    // in the set. After it any column may hold values, so the second pass takes the full set 0xFF.
    aan_stride(rows_first.data(), 1, 8, 0x81);
    aan_stride(rows_first.data(), 8, 1, 0xFF);
    aan_stride(cols_first.data(), 8, 1, 0x03);
    aan_stride(cols_first.data(), 1, 8, 0xFF);
    // Integer rounding makes the result depend on the pass order. If both orders agreed on this
    // input, the next comparison would prove nothing.
    ASSERT_NE(rows_first, cols_first);
    // Read as a signed byte, 0x81 is -127 and lies below 3, and the rows go first. An unsigned
    // comparison would order the two sets the other way round.
    aan_idct(idct, 0x8103);
    EXPECT_EQ(idct, rows_first);

    // Here the row set is 0x07 and the column set 0x03. Neither has its top bit set, 7 is above 3,
    // and the columns go first.
    std::array<std::int32_t, 64> b2 {};
    b2[0] = 900;
    b2[1] = -77;
    b2[8] = 311;
    b2[17] = 123;
    auto c2 = b2, i2 = b2;
    aan_stride(c2.data(), 8, 1, 0x03);
    aan_stride(c2.data(), 1, 8, 0xFF);
    aan_idct(i2, 0x0703);
    EXPECT_EQ(i2, c2);
}

namespace {

// One luma plane given as raw nibbles after a DC of 0, then empty colour planes.
std::expected<void, DecodeError> decode_luma_nibbles(std::vector<unsigned> const& nibbles, int extra_blocks = 0)
{
    // The given nibbles must finish the luma plane themselves, either with an end code or by
    // filling it to position 63. Otherwise the decoder reads on into the two colour planes written
    // after them.
    FrameWriter f;
    f.quality = 50;
    f.bits.code("11");
    f.coeffs.signed_byte(0);
    for (unsigned n : nibbles)
        f.coeffs.nibble(n);
    f.coeffs.dc_only(0);
    f.coeffs.dc_only(0);
    for (int i = 0; i < extra_blocks; ++i) {
        f.bits.code("11");
        for (int p = 0; p < 3; ++p)
            f.coeffs.dc_only(0);
    }
    auto d = make<std::uint16_t>(8 * (1 + extra_blocks), 8, false);
    return d.decode_frame(f.finish(), true);
}

// Nibbles that walk a block to position `k` with codes 1 (five zeros) and 14.
std::vector<unsigned> walk_to(int k)
{
    std::vector<unsigned> out;
    // Position 0 is the DC value, so the walk starts at 1. For k = 62, twelve codes 1 lead to 61
    // and one code 14 adds the last step.
    int pos = 1;
    while (pos + 5 <= k) {
        out.push_back(1);
        pos += 5;
    }
    while (pos < k) {
        out.push_back(14);
        ++pos;
    }
    return out;
}

std::vector<unsigned> operator+(std::vector<unsigned> a, std::vector<unsigned> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Hnm6KeyBlock, CoefficientLimits)
{
    // Code 1 at 62 ends the block without an end code.
    EXPECT_TRUE(decode_luma_nibbles(walk_to(62) + std::vector<unsigned> { 1 }));
    // Code 14 at 63 ends the block.
    EXPECT_TRUE(decode_luma_nibbles(walk_to(63) + std::vector<unsigned> { 14 }));
    // Code 2 at 63 puts a value at 64.
    EXPECT_EQ(decode_luma_nibbles(walk_to(63) + std::vector<unsigned> { 2 }).error(), bitstream("too many coefficients in a block"));
    // Code 8 with P = 0b0011: one zero, two pairs and a single: six positions.
    EXPECT_TRUE(decode_luma_nibbles(walk_to(58) + std::vector<unsigned> { 8, 3, 0, 0, 0 }));
    // Six positions starting at 59 reach 64, one too many, while the same nibbles starting at 58
    // end exactly on 63.
    EXPECT_EQ(decode_luma_nibbles(walk_to(59) + std::vector<unsigned> { 8, 3, 0, 0, 0 }).error(), bitstream("too many coefficients in a block"));
    // Code 15 at 63 writes the last position.
    EXPECT_TRUE(decode_luma_nibbles(walk_to(63) + std::vector<unsigned> { 15, 0, 5 }));
}

TEST(Hnm6KeyBlock, CoefficientStreamEnd)
{
    // Three DC-only planes take nine nibbles: five bytes, the last end code
    // in the low nibble of the fifth.
    FrameWriter f;
    f.quality = 50;
    f.bits.code("11");
    for (int p = 0; p < 3; ++p)
        f.coeffs.dc_only(1);
    auto frame = f.finish();
    // The limit equals the frame size, so this also shows that a frame exactly as long as
    // `largest` is accepted.
    auto d = make<std::uint16_t>(8, 8, false, std::uint32_t(frame.size()));
    EXPECT_TRUE(d.decode_frame(frame, true));

    // One byte short: the byte after the frame (0 past the buffer) is read.
    auto shorter = frame;
    shorter.pop_back();
    // The length field at byte 20 must follow the cut, or the frame would be refused as truncated
    // before any coefficient is read. Removing the last byte shortens the coefficient stream
    // because that stream comes last.
    set_u32(shorter, 20, std::uint32_t(shorter.size()));
    auto d2 = make<std::uint16_t>(8, 8, false, std::uint32_t(shorter.size()));
    EXPECT_TRUE(d2.decode_frame(shorter, true));

    // Two bytes short fails.
    auto shortest = shorter;
    shortest.pop_back();
    set_u32(shortest, 20, std::uint32_t(shortest.size()));
    auto d3 = make<std::uint16_t>(8, 8, false, std::uint32_t(shortest.size()));
    EXPECT_EQ(d3.decode_frame(shortest, true).error(), bitstream("coefficient buffer exhausted"));
}

// ---- Frame header ----

namespace {

std::vector<std::uint8_t> header(std::int32_t quality, std::uint32_t o0, std::uint32_t o1, std::uint32_t o2, std::uint32_t o3, std::uint32_t len, std::size_t size)
{
    std::vector<std::uint8_t> out;
    // A negative quality is stored as its 32-bit two's complement pattern.
    put_u32(out, std::uint32_t(quality));
    for (auto v : { o0, o1, o2, o3, len })
        put_u32(out, v);
    // The payload is padded with zeros to `size` but never cut below the 24 header bytes. A `size`
    // below `len` therefore gives a payload shorter than it claims to be, as in the truncated
    // cases.
    out.resize(std::max<std::size_t>(size, out.size()), 0);
    return out;
}

} // namespace

TEST(Hnm6Frame, HeaderChecks)
{
    struct Case {
        char const* name;
        bool film;
        // Passed to decode_frame as the frame kind: true for an IW frame, false for an IX frame.
        bool warp;
        std::vector<std::uint8_t> payload;
        DecodeError error;
    };
    // Some cases break two rules at once and so fix the order of the checks. A short IW payload in
    // a film reports its size and not its kind, and a short payload with unordered offsets reports
    // the truncation.
    std::vector<Case> cases = {
        { "short payload", false, true, std::vector<std::uint8_t>(20, 0), DecodeErrorKind::InvalidFrameHeader },
        { "short IW payload in a film", true, true, std::vector<std::uint8_t>(20, 0), DecodeErrorKind::InvalidFrameHeader },
        { "offset beyond length", false, true, header(5, 24, 24, 24, 40, 30, 64), DecodeErrorKind::InvalidFrameHeader },
        { "length below header", false, true, header(5, 20, 20, 20, 20, 20, 64), DecodeErrorKind::InvalidFrameHeader },
        { "length above largest", false, true, header(5, 24, 24, 24, 24, 5000, 6000), DecodeErrorKind::InvalidFrameHeader },
        { "payload shorter than length", false, true, header(5, 24, 24, 24, 24, 40, 30), DecodeErrorKind::Truncated },
        { "out of order", false, true, header(5, 24, 30, 28, 30, 40, 40), DecodeErrorKind::InvalidFrameHeader },
        { "out of order, payload short", false, true, header(5, 24, 30, 28, 30, 40, 30), DecodeErrorKind::Truncated },
        { "warp quality 0", false, true, header(0, 24, 24, 24, 24, 24, 24), DecodeErrorKind::InvalidFrameHeader },
        { "warp quality negative", false, true, header(-3, 24, 24, 24, 24, 24, 24), DecodeErrorKind::InvalidFrameHeader },
        { "IW in a film", true, true, header(5, 24, 24, 24, 24, 24, 24), bitstream("IW frame in a video file") },
        { "IX in a warp", false, false, header(5, 24, 24, 24, 24, 24, 24), bitstream("IX frame in a warp file") },
    };
    for (auto const& c : cases) {
        // Each case gets its own decoder, so an earlier failure cannot influence a later result.
        auto d = make<std::uint16_t>(8, 8, c.film);
        auto r = d.decode_frame(c.payload, c.warp);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error().message();
    }
}

TEST(Hnm6Frame, CreateCapsSizes)
{
    EXPECT_TRUE((Hnm6Decoder<std::uint16_t>::create(640, 480, 100000, true, {})));
    EXPECT_TRUE((Hnm6Decoder<std::uint16_t>::create(2048, 768, 100000, false, {})));
    // The accepted and refused sizes together place the frame limit at four bytes per pixel or 1
    // MiB, whichever is larger. For 640 by 480 that is 1228800 bytes; an 8 by 8 picture would get
    // only 256 by the first rule, so the second applies.
    EXPECT_TRUE((Hnm6Decoder<std::uint16_t>::create(640, 480, 4 * 640 * 480, true, {})));
    EXPECT_TRUE((Hnm6Decoder<std::uint16_t>::create(8, 8, 1024 * 1024, true, {})));
    EXPECT_TRUE((Hnm6Decoder<std::uint16_t>::create(2048, 1024, 8 * 1024 * 1024, false, {})));
    // 644 is not a multiple of 8, and a largest frame of 23 bytes cannot hold the 24-byte header.
    // 4104 by 8 has few pixels, so its refusal comes from the width and not from the area.
    for (auto [w, h, largest] : std::vector<std::array<std::uint32_t, 3>> {
             { 65528, 65528, 100000 }, { 0, 8, 100 }, { 644, 480, 100 }, { 640, 480, 23 }, { 640, 480, 0xFFFFFFFFu },
             // More than any game's picture, or a frame far past its picture.
             { 4096, 2048, 100000 }, { 2048, 2048, 100000 }, { 4104, 8, 100 }, { 640, 480, 4 * 640 * 480 + 1 }, { 8, 8, 1024 * 1024 + 1 },
             { 2048, 1024, 8 * 1024 * 1024 + 1 } }) {
        auto d = Hnm6Decoder<std::uint16_t>::create(w, h, largest, true, {});
        ASSERT_FALSE(d) << w << "x" << h << ", " << largest;
        EXPECT_EQ(d.error().kind, DecodeErrorKind::InvalidFileHeader);
    }
}

TEST(Hnm6Frame, PlanesGrowAndKeep)
{
    std::vector<std::uint16_t> shorter = { 1, 2, 3 };
    auto d = Hnm6Decoder<std::uint16_t>::create(8, 8, 100, true, shorter);
    ASSERT_TRUE(d);
    // A film keeps two pictures of 64 pixels. Missing start pixels are filled with zeros, and a
    // longer start buffer keeps its full length without moving the second picture from offset 64.
    ASSERT_EQ(d->planes().size(), 128u);
    EXPECT_EQ(d->planes()[2], 3);
    EXPECT_EQ(d->planes()[3], 0);
    std::vector<std::uint16_t> longer(300, 9);
    auto d2 = Hnm6Decoder<std::uint16_t>::create(8, 8, 100, true, longer);
    EXPECT_EQ(d2->planes().size(), 300u);
    EXPECT_EQ(d2->previous_offset(), 64u);
}

TEST(Hnm6Frame, FailedFilmFrameStillExchangesFrames)
{
    auto d = make<std::uint16_t>(8, 8, true);
    EXPECT_EQ(d.current_offset(), 0u);
    // Three bytes cannot hold a header, so nothing is decoded, yet the two halves still change
    // roles. A caller that goes on after an error must therefore read the offsets again.
    EXPECT_FALSE(d.decode_frame(std::vector<std::uint8_t>(3, 0), false));
    EXPECT_EQ(d.current_offset(), 64u);
    EXPECT_EQ(d.previous_offset(), 0u);
}

// ---- Stream readers ----

TEST(Hnm6Streams, BitBufferGivesWholeWordsOnly)
{
    // 17 key blocks of code 11 need 34 bits; a 6-byte bit stream holds 32
    // readable bits, so the 17th block fails and the first 16 are decoded.
    FrameWriter f;
    f.quality = 50;
    for (int i = 0; i < 16; ++i) {
        f.bits.code("11");
        f.coeffs.dc_only(16);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    auto bits = f.bits.finish();
    // Sixteen codes of two bits fill one 32-bit word exactly. The two bytes added below hold
    // enough bits for the 17th code, but they do not make up a second word.
    ASSERT_EQ(bits.size(), 4u);
    f.bits = BitWriter {};
    f.bits.bytes = bits;
    f.bits.bytes.push_back(0xFF);
    f.bits.bytes.push_back(0xFF);
    auto d = make<std::uint16_t>(17 * 8, 8, false);
    EXPECT_EQ(d.decode_frame(f.finish(), true).error(), bitstream("bit buffer exhausted"));
    EXPECT_EQ(d.current_frame()[15 * 8], 0xA514);
    // The missing code is noticed before the block is drawn, so its pixels keep the zeros the
    // decoder started with, while block 15 holds its finished colour.
    EXPECT_EQ(d.current_frame()[16 * 8], 0);
}

TEST(Hnm6Streams, ShortMotionValuesAndSpiral)
{
    std::vector<std::pair<int, int>> first = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 2, 0 }, { 2, -1 }, { 1, -1 }, { 0, -1 } };
    // The spiral is centred on (1, 0), not on the block itself. Value 0 is the centre, and value 1
    // is the zero vector, a copy from the same place.
    EXPECT_EQ(short_motion_vector(0).dx, 1);
    EXPECT_EQ(short_motion_vector(0).dy, 0);
    for (std::uint32_t v = 1; v <= 8; ++v) {
        EXPECT_EQ(short_motion_vector(v).dx, first[v - 1].first) << v;
        EXPECT_EQ(short_motion_vector(v).dy, first[v - 1].second) << v;
    }
    EXPECT_EQ(short_motion_vector(9).dx, -1);
    EXPECT_EQ(short_motion_vector(9).dy, -1);
    // The largest 12-bit value. The first 31 rings use the values up to 4 * 31 * 32 = 3968, so
    // 4095 lies in the ring at distance 32.
    EXPECT_EQ(short_motion_vector(4095).dx, 32);
    EXPECT_EQ(short_motion_vector(4095).dy, 32);
    // Ring k holds 8 (k + 1) distinct vectors at distance k + 1 from (1, 0).
    std::set<std::pair<int, int>> seen;
    for (std::uint32_t v = 1; v <= 8 + 16 + 24; ++v) {
        auto [dx, dy] = short_motion_vector(v);
        EXPECT_TRUE(seen.insert({ dx, dy }).second) << v;
    }
}

namespace {

// A film interframe of `blocks` 8×8 short-motion blocks (code 00) with a
// raw short-motion stream.
std::vector<std::uint8_t> shortmo_frame(int blocks, std::vector<std::uint8_t> stream)
{
    FrameWriter f;
    f.quality = 10;
    for (int i = 0; i < blocks; ++i)
        f.bits.code("00");
    auto frame = f.finish();
    // Insert the raw stream before the (empty) coefficient stream.
    std::uint32_t o2 = *quelvara_base::read_u32le(frame, 12);
    // Inserting at the third offset leaves the bit and motion streams where they are. Only the
    // start of the coefficients and the total length move, and both are patched below.
    frame.insert(frame.begin() + o2, stream.begin(), stream.end());
    set_u32(frame, 16, o2 + std::uint32_t(stream.size()));
    set_u32(frame, 20, std::uint32_t(frame.size()));
    return frame;
}

} // namespace

TEST(Hnm6Streams, FiveShortMotionBytesGiveThreeValues)
{
    // Values 1, 1, 1 (copy unchanged): 3 bytes for two, 2 bytes for the last.
    std::vector<std::uint8_t> stream = { 0x01, 0x10, 0x00, 0x01, 0x00 };
    // Three blocks take three values. The first three bytes form the little-endian number
    // 0x001001, which splits into two 12-bit ones. The last two bytes give the third, and as the
    // zero vector it keeps the source inside the frame.
    auto d = make<std::uint16_t>(24, 8, true);
    EXPECT_TRUE(d.decode_frame(shortmo_frame(3, stream), false));
    // A fourth block would need another 12 bits, but only four are left after the third value.
    auto d2 = make<std::uint16_t>(32, 8, true);
    EXPECT_EQ(d2.decode_frame(shortmo_frame(4, stream), false).error(), bitstream("short motion buffer exhausted"));
}

} // namespace hnm6_test

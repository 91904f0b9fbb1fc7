// Film colour conversion kernels: the AVX2 rows (alone, in pairs that share
// their chroma, with and without the alpha bytes) give the plain rows' bytes
// for every width up to a few vector widths past the first (odd ones too),
// unaligned rows, tables with every guard bit set somewhere, and both alpha
// ranges.
#include "quelvara4_data/video_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace video_kernels_test {

namespace {

using namespace quelvara4_data::video;
using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::mt19937& rng, std::size_t n)
{
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

// Entries whose fields sum past their guard bits in some pixels and not in
// others: random 10-bit contributions per field, some near the top.
std::array<std::uint32_t, 768> random_table(std::mt19937& rng)
{
    std::array<std::uint32_t, 768> t {};
    for (auto& e : t) {
        auto field = [&] { return (rng() % 4 == 0) ? 0x300u + rng() % 0x100u : rng() % 0x200u; };
        e = field() | field() << 11 | field() << 22;
    }
    return t;
}

#ifdef QUELVARA_VIDEO_AVX2
TEST(quelvara4_data_video_kernels, Avx2RowsGiveThePlainRowsBytes)
{
    if (!kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(82);
    for (int table_round = 0; table_round < 4; ++table_round) {
        auto const table = random_table(rng);
        for (std::size_t width = 1; width <= 67; ++width) {
            for (std::size_t offset : { 0u, 1u, 3u }) {
                Bytes const luma = random_bytes(rng, width + offset), cb = random_bytes(rng, width / 2 + 1 + offset),
                            cr = random_bytes(rng, width / 2 + 1 + offset);
                Bytes const before = random_bytes(rng, 4 * width + 8);
                Bytes plain = before, avx2 = before;
                kernels::rgba_row_plain(table.data(), luma.data() + offset, cb.data() + offset, cr.data() + offset, plain.data() + 1, width);
                kernels::rgba_row_avx2(table.data(), luma.data() + offset, cb.data() + offset, cr.data() + offset, avx2.data() + 1, width);
                ASSERT_EQ(plain, avx2) << "colour, " << width << " pixels, offset " << offset;
                // A second row under the first, sharing its chroma.
                Bytes const luma1 = random_bytes(rng, width + offset);
                Bytes plain1 = before, avx2_0 = before, avx2_1 = before;
                kernels::rgba_row_plain(table.data(), luma1.data() + offset, cb.data() + offset, cr.data() + offset, plain1.data() + 1, width);
                kernels::rgba_row_pair_avx2(table.data(), luma.data() + offset, luma1.data() + offset, cb.data() + offset, cr.data() + offset,
                    avx2_0.data() + 1, avx2_1.data() + 1, width);
                ASSERT_EQ(plain, avx2_0) << "pair's first row, " << width << " pixels, offset " << offset;
                ASSERT_EQ(plain1, avx2_1) << "pair's second row, " << width << " pixels, offset " << offset;
                // The pair with the alpha film's two rows and Cr row.
                Bytes const alpha0 = random_bytes(rng, width + offset), alpha1 = random_bytes(rng, width + offset),
                            alpha_cr = random_bytes(rng, width / 2 + 1 + offset);
                for (bool full : { false, true }) {
                    Bytes p0 = before, p1 = before, v0 = before, v1 = before;
                    kernels::rgba_alpha_row_pair_plain(table.data(), luma.data() + offset, luma1.data() + offset, cb.data() + offset,
                        cr.data() + offset, alpha0.data() + offset, alpha1.data() + offset, alpha_cr.data() + offset, full, p0.data() + 1,
                        p1.data() + 1, width);
                    kernels::rgba_alpha_row_pair_avx2(table.data(), luma.data() + offset, luma1.data() + offset, cb.data() + offset,
                        cr.data() + offset, alpha0.data() + offset, alpha1.data() + offset, alpha_cr.data() + offset, full, v0.data() + 1,
                        v1.data() + 1, width);
                    ASSERT_EQ(p0, v0) << "pair with alpha, first row, " << width << " pixels, full range " << full;
                    ASSERT_EQ(p1, v1) << "pair with alpha, second row, " << width << " pixels, full range " << full;
                }
                for (bool full : { false, true }) {
                    Bytes a_plain = before, a_avx2 = before;
                    kernels::alpha_row_plain(luma.data() + offset, cr.data() + offset, full, a_plain.data() + 1, width);
                    kernels::alpha_row_avx2(luma.data() + offset, cr.data() + offset, full, a_avx2.data() + 1, width);
                    ASSERT_EQ(a_plain, a_avx2) << "alpha, " << width << " pixels, full range " << full;
                }
            }
        }
    }
}

// Every luma and Cr pair through the video-range alpha formula, where it
// clamps at both ends.
TEST(quelvara4_data_video_kernels, Avx2AlphaMatchesOverEveryLumaAndCr)
{
    if (!kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    Bytes luma(512), cr(256);
    for (std::size_t c = 0; c < 256; ++c) {
        for (std::size_t x = 0; x < 512; ++x) {
            luma[x] = static_cast<std::uint8_t>(x / 2);
            cr[x / 2] = static_cast<std::uint8_t>(c);
        }
        Bytes plain(4 * 512, 0x5A), avx2(4 * 512, 0x5A);
        kernels::alpha_row_plain(luma.data(), cr.data(), false, plain.data(), 512);
        kernels::alpha_row_avx2(luma.data(), cr.data(), false, avx2.data(), 512);
        ASSERT_EQ(plain, avx2) << "Cr " << c;
    }
}
#endif

} // namespace

} // namespace video_kernels_test

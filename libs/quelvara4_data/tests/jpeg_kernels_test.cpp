// JPEG kernels: the vector forms give the plain forms' bytes on generated
// blocks and lines, and whole decodes agree on a cjpeg corpus and on
// corrupted copies of it.
#include "quelvara4_data/jpeg_kernels.h"

#include "pnm_support.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

namespace jpeg_kernels_test {

namespace {

using namespace quelvara4_data::jpeg;
using Bytes = std::vector<std::uint8_t>;

// How a generated block's coefficients and quantisers are drawn.
enum class Draw {
    Small,        // few non-zero coefficients of ordinary size
    DcOnly,       // only the DC coefficient: the transform's shortcut
    FirstRowOnly, // no vertical frequency
    FirstColumn,  // no horizontal frequency
    Extreme,      // any 16-bit values, so that products and sums wrap and saturate
    Dense,        // every coefficient set, moderate size
};

struct BlockCase {
    kernels::Block c {};
    kernels::QuantTable q {};
};

BlockCase draw_block(std::mt19937& rng, Draw draw)
{
    BlockCase b;
    std::uniform_int_distribution<int> any16(-32768, 32767);
    std::uniform_int_distribution<int> small(-60, 60);
    std::uniform_int_distribution<int> position(0, 63);
    std::uniform_int_distribution<int> quant(1, 99);
    std::uniform_int_distribution<int> quant_any(0, 65535);
    for (auto& v : b.q)
        v = static_cast<std::uint16_t>(draw == Draw::Extreme ? quant_any(rng) : quant(rng));
    switch (draw) {
    case Draw::Small:
        for (int i = 0, n = position(rng) % 12; i < n; ++i)
            b.c[static_cast<std::size_t>(position(rng))] = static_cast<std::int16_t>(small(rng));
        b.c[0] = static_cast<std::int16_t>(small(rng) * 8);
        break;
    case Draw::DcOnly:
        b.c[0] = static_cast<std::int16_t>(any16(rng));
        break;
    case Draw::FirstRowOnly:
        for (int i = 0; i < 8; ++i)
            b.c[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(small(rng) * 4);
        break;
    case Draw::FirstColumn:
        for (int i = 0; i < 8; ++i)
            b.c[static_cast<std::size_t>(8 * i)] = static_cast<std::int16_t>(small(rng) * 4);
        break;
    case Draw::Extreme:
        for (auto& v : b.c)
            v = static_cast<std::int16_t>(position(rng) < 16 ? any16(rng) : small(rng));
        break;
    case Draw::Dense:
        for (auto& v : b.c)
            v = static_cast<std::int16_t>(small(rng));
        break;
    }
    return b;
}

TEST(quelvara4_data_jpeg_kernels, InverseDctVectorMatchesPlain)
{
    std::mt19937 rng(27);
    constexpr std::size_t kStride = 13; // lines wider than a block, unaligned
    for (Draw draw : { Draw::Small, Draw::DcOnly, Draw::FirstRowOnly, Draw::FirstColumn, Draw::Extreme, Draw::Dense }) {
        SCOPED_TRACE(static_cast<int>(draw));
        for (int n = 0; n < 20000; ++n) {
            BlockCase b = draw_block(rng, draw);
            Bytes plain(8 * kStride, 0xAA), vector(8 * kStride, 0xAA);
            kernels::idct_plain(b.c, b.q, plain.data(), kStride);
            kernels::idct_vector(b.c, b.q, vector.data(), kStride);
            ASSERT_EQ(plain, vector) << "block " << n;
        }
    }
}

Bytes random_line(std::mt19937& rng, std::size_t n)
{
    Bytes line(n);
    std::uniform_int_distribution<int> byte(0, 255);
    // Half the lines are smooth (neighbours close), half are noise.
    bool smooth = rng() & 1;
    int v = byte(rng);
    for (auto& s : line) {
        v = smooth ? std::clamp(v + byte(rng) / 16 - 8, 0, 255) : byte(rng);
        s = static_cast<std::uint8_t>(v);
    }
    return line;
}

TEST(quelvara4_data_jpeg_kernels, UpsamplingVectorMatchesPlain)
{
    std::mt19937 rng(4);
    for (std::size_t cw = 3; cw < 90; ++cw) {
        for (int n = 0; n < 40; ++n) {
            Bytes near = random_line(rng, cw), far = random_line(rng, cw);
            Bytes plain(2 * cw + 1, 0x55), vector(2 * cw + 1, 0x55);
            kernels::upsample_h2v1_plain(near.data(), cw, plain.data());
            kernels::upsample_h2v1_vector(near.data(), cw, vector.data());
            ASSERT_EQ(plain, vector) << "h2v1, " << cw << " samples";
            kernels::upsample_h2v2_plain(near.data(), far.data(), cw, plain.data());
            kernels::upsample_h2v2_vector(near.data(), far.data(), cw, vector.data());
            ASSERT_EQ(plain, vector) << "h2v2, " << cw << " samples";
#ifdef QUELVARA_JPEG_AVX2
            if (kernels::has_avx2()) {
                Bytes avx2(2 * cw + 1, 0x55);
                kernels::upsample_h2v2_avx2(near.data(), far.data(), cw, avx2.data());
                ASSERT_EQ(plain, avx2) << "h2v2 AVX2, " << cw << " samples";
            }
#endif
        }
    }
}

TEST(quelvara4_data_jpeg_kernels, ColourConversionVectorMatchesPlain)
{
    // Every (Cb, Cr) pair with the lowest, middle and highest luma and a
    // random one, on one long line; then short lines of every width for the
    // tail handling.
    Bytes y(65536), cb(65536), cr(65536);
    std::mt19937 rng(9);
    for (int luma : { 0, 128, 255, -1 }) {
        for (std::size_t i = 0; i < 65536; ++i) {
            y[i] = static_cast<std::uint8_t>(luma < 0 ? rng() & 255 : unsigned(luma));
            cb[i] = static_cast<std::uint8_t>(i & 255);
            cr[i] = static_cast<std::uint8_t>(i >> 8);
        }
        Bytes plain(3 * 65536), vector(3 * 65536);
        kernels::ycc_to_rgb_plain(y.data(), cb.data(), cr.data(), plain.data(), 65536);
        kernels::ycc_to_rgb_vector(y.data(), cb.data(), cr.data(), vector.data(), 65536);
        ASSERT_EQ(plain, vector) << "luma " << luma;
#ifdef QUELVARA_JPEG_AVX2
        if (kernels::has_avx2()) {
            Bytes avx2(3 * 65536);
            kernels::ycc_to_rgb_avx2(y.data(), cb.data(), cr.data(), avx2.data(), 65536);
            ASSERT_EQ(plain, avx2) << "AVX2, luma " << luma;
        }
#endif
    }
    for (std::size_t width = 1; width < 40; ++width) {
        Bytes ly = random_line(rng, width), lb = random_line(rng, width), lr = random_line(rng, width);
        Bytes plain(3 * width + 4, 0x11), vector(3 * width + 4, 0x11);
        kernels::ycc_to_rgb_plain(ly.data(), lb.data(), lr.data(), plain.data(), width);
        kernels::ycc_to_rgb_vector(ly.data(), lb.data(), lr.data(), vector.data(), width);
        ASSERT_EQ(plain, vector) << width << " pixels";
#ifdef QUELVARA_JPEG_AVX2
        if (kernels::has_avx2()) {
            Bytes avx2(3 * width + 4, 0x11);
            kernels::ycc_to_rgb_avx2(ly.data(), lb.data(), lr.data(), avx2.data(), width);
            ASSERT_EQ(plain, avx2) << "AVX2, " << width << " pixels";
        }
#endif
    }
}

// Whole files: cjpeg's output at several sizes, samplings and qualities,
// and copies with bytes of the entropy-coded data changed, which drive the
// coefficients to values no encoder writes.
TEST(quelvara4_data_jpeg_kernels, WholeDecodesAgreeOnCorpusAndCorruptedCopies)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    quelvara_testing::TempDir dir;
    struct FileCase {
        char const* args;
        std::uint32_t width, height;
    };
    constexpr FileCase cases[] = {
        { "-sample 2x2 -quality 90", 97, 61 },
        { "-sample 1x1 -quality 75", 64, 40 },
        { "-sample 2x1 -quality 100", 45, 33 },
        { "-sample 2x2 -quality 5 -restart 1B", 71, 23 },
        { "-grayscale -quality 50", 50, 50 },
        { "-sample 1x1 -quality 100 -restart 2", 129, 17 },
    };
    std::mt19937 rng(1);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args);
        auto ppm = dir / "in.ppm";
        auto jpg = dir / "out.jpg";
        quelvara_testing::write_file(ppm, quelvara4_data_test::make_ppm(c.width, c.height, c.width * 7 + c.height));
        auto r = quelvara_testing::run(fmt::format("cjpeg {} -outfile {} {} 2>&1", c.args,
            quelvara_testing::shell_quote(jpg.string()), quelvara_testing::shell_quote(ppm.string())));
        ASSERT_EQ(r.exit_code, 0) << r.out;
        Bytes file = quelvara_testing::read_file(jpg);
        auto expect_agree = [](Bytes const& f) {
            auto vector = decode(f);
            auto plain = kernels::decode_plain(f);
            ASSERT_EQ(vector.has_value(), plain.has_value());
            if (vector)
                ASSERT_EQ(vector->pixels, plain->pixels);
            else
                ASSERT_EQ(vector.error(), plain.error());
        };
        expect_agree(file);
        // The entropy-coded data starts some way in; change bytes in the
        // second half of the file.
        std::uniform_int_distribution<std::size_t> where(file.size() / 2, file.size() - 3);
        for (int n = 0; n < 60; ++n) {
            Bytes copy = file;
            for (int k = 0; k < 4; ++k)
                copy[where(rng)] = static_cast<std::uint8_t>(rng());
            expect_agree(copy);
        }
    }
}

} // namespace

} // namespace jpeg_kernels_test

// HNM6 fast paths: the vector kernels (inverse transform, colour
// conversion) give the plain forms' values on generated blocks, and the
// decoder gives the reference decoding's pixels and errors on generated films.
#include "quelvara_codecs/hnm6.h"
#include "quelvara_codecs/hnm6_kernels.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace hnm6_vector_test {

namespace {

using namespace quelvara_codecs;
using namespace quelvara_codecs::hnm6;
using namespace hnm6_writer;

// A block with values in some rows and columns only, as the coefficient
// reader leaves it, of a magnitude chosen by `range`.
Plane sparse_block(std::mt19937& rng, std::int32_t range, std::uint16_t& mask)
{
    Plane b {};
    std::uniform_int_distribution<std::int32_t> value(-range, range);
    std::uniform_int_distribution<int> pos(0, 63);
    mask = 0x0101;
    b[0] = value(rng);
    for (int n = 0, count = pos(rng) % 20; n < count; ++n) {
        int p = pos(rng);
        b[std::size_t(p)] = value(rng);
        mask |= std::uint16_t((1u << (p & 7)) | (1u << (8 + (p >> 3))));
    }
    return b;
}

TEST(Hnm6Vector, InverseTransformMatchesPlain)
{
    std::mt19937 rng(6);
    for (std::int32_t range : { 64, 2000, 1 << 20, 0x7FFFFFFF }) {
        for (int n = 0; n < 20000; ++n) {
            std::uint16_t mask = 0;
            Plane b = sparse_block(rng, range, mask);
            // Also masks that leave out lines holding values, which the
            // passes must leave untouched.
            if (n % 5 == 0)
                mask = std::uint16_t(rng());
            Plane plain = b, vector = b;
            aan_idct_plain(plain, mask);
            aan_idct_vector(vector, mask);
            ASSERT_EQ(plain, vector) << "range " << range << ", block " << n << ", mask " << mask;
        }
    }
}

template<class Pixel>
void expect_colour_agrees()
{
    std::mt19937 rng(sizeof(Pixel));
    // Values inside the vector path's ±2^14, at its edges, and beyond it
    // (the plain fallback), up to the whole 32-bit range.
    for (std::int32_t range : { 300, 4000, 16383, 16384, 20000, 0x7FFFFFFF }) {
        std::uniform_int_distribution<std::int32_t> value(-range, range);
        for (int n = 0; n < 3000; ++n) {
            Plane l, b, r;
            for (std::size_t i = 0; i < 64; ++i) {
                l[i] = value(rng);
                b[i] = value(rng);
                r[i] = value(rng);
            }
            if (n % 7 == 0) {
                l.fill(range == 0x7FFFFFFF ? -range - 1 : -range);
                r.fill(range);
            }
            constexpr std::size_t kStride = 11;
            std::vector<Pixel> plain(8 * kStride, Pixel(0x5A5A)), vector(8 * kStride, Pixel(0x5A5A));
            keyblock_pixels_plain<Pixel>(l, b, r, plain.data(), kStride);
            keyblock_pixels_vector<Pixel>(l, b, r, vector.data(), kStride);
            ASSERT_EQ(plain, vector) << "range " << range << ", block " << n;
#ifndef QUELVARA_NO_VECTOR
            if (range < 16384 && n % 7 != 0) {
                std::vector<Pixel> narrow(8 * kStride, Pixel(0x5A5A));
                keyblock_pixels_narrow<Pixel>(l, b, r, narrow.data(), kStride);
                ASSERT_EQ(plain, narrow) << "range " << range << ", block " << n;
#ifdef QUELVARA_HNM6_AVX2
                if (has_avx2()) {
                    std::vector<Pixel> wide(8 * kStride, Pixel(0x5A5A));
                    keyblock_pixels_narrow_avx2<Pixel>(l, b, r, wide.data(), kStride);
                    ASSERT_EQ(plain, wide) << "AVX2, range " << range << ", block " << n;
                }
#endif
            }
#endif
        }
    }
}

TEST(Hnm6Vector, KeyBlockColourMatchesPlain)
{
    expect_colour_agrees<std::uint16_t>();
    expect_colour_agrees<std::uint32_t>();
}

// A plane as the coefficient reader leaves it: values in some rows and
// columns, zero elsewhere, with the exact written-position mask.
Plane exact_block(std::mt19937& rng, std::int32_t range, std::uint16_t& mask)
{
    Plane b {};
    std::uniform_int_distribution<std::int32_t> value(-range, range);
    mask = 0x0101;
    b[0] = value(rng);
    // Few positions, often in one row or one column only, to reach the
    // single-line shortcuts.
    unsigned shape = rng() % 4;
    for (int n = 0, count = int(rng() % 12); n < count; ++n) {
        int p = int(rng() % 64);
        if (shape == 0)
            p &= 7; // row 0
        else if (shape == 1)
            p &= 56; // column 0
        b[std::size_t(p)] = value(rng);
        mask |= std::uint16_t((1u << (p & 7)) | (1u << (8 + (p >> 3))));
    }
    return b;
}

TEST(Hnm6Vector, PlaneTransformMatchesPlainAndClearsItsInput)
{
    std::mt19937 rng(11);
    for (std::int32_t range : { 64, 5000, 1 << 22, 0x7FFFFFFF }) {
        for (int n = 0; n < 20000; ++n) {
            std::uint16_t mask = 0;
            Plane b = exact_block(rng, range, mask);
            Plane expected = b;
            aan_idct_plain(expected, mask);
            Plane in_plain = b, in_vector = b, plain {}, vector {};
            bool fits_plain = plane_idct_plain(in_plain.data(), mask, plain);
            bool fits_vector = plane_idct_vector(in_vector.data(), mask, vector);
            bool fits = std::all_of(expected.begin(), expected.end(), [](std::int32_t v) { return v >= -16384 && v <= 16383; });
            ASSERT_EQ(fits_plain, fits);
            ASSERT_EQ(fits_vector, fits);
            ASSERT_EQ(plain, expected) << "range " << range << ", block " << n << ", mask " << mask;
            ASSERT_EQ(vector, expected) << "range " << range << ", block " << n << ", mask " << mask;
            ASSERT_EQ(in_plain, Plane {});
            ASSERT_EQ(in_vector, Plane {});
#ifdef QUELVARA_HNM6_AVX2
            if (has_avx2()) {
                Plane in_wide = b, wide {};
                ASSERT_EQ(plane_idct_avx2(in_wide.data(), mask, wide), fits);
                ASSERT_EQ(wide, expected) << "AVX2, range " << range << ", block " << n << ", mask " << mask;
                ASSERT_EQ(in_wide, Plane {});
            }
#endif
        }
    }
}

#ifdef QUELVARA_HNM6_AVX2
// The whole-block AVX2 kernel gives the plain transforms' planes and the
// plain colour conversion's pixels, or leaves the pixels alone and says so
// when a plane leaves the 16-bit lanes.
template<class Pixel>
void expect_key_blocks_agree()
{
    std::mt19937 rng(17);
    for (std::int32_t range : { 64, 3000, 1 << 16, 0x7FFFFFFF }) {
        for (int n = 0; n < 5000; ++n) {
            std::array<std::int32_t, 3 * kCoefficientStride> coefficients {};
            std::array<Plane, 3> expected;
            std::uint16_t masks[3];
            bool fits = true;
            for (std::size_t p = 0; p < 3; ++p) {
                Plane b = exact_block(rng, range, masks[p]);
                std::copy(b.begin(), b.end(), coefficients.begin() + std::ptrdiff_t(kCoefficientStride * p));
                Plane in = b;
                fits &= plane_idct_plain(in.data(), masks[p], expected[p]);
            }
            constexpr std::size_t kStride = 13;
            std::vector<Pixel> plain(8 * kStride, Pixel(0x5A5A)), wide(8 * kStride, Pixel(0x5A5A));
            keyblock_pixels_plain<Pixel>(expected[0], expected[1], expected[2], plain.data(), kStride);
            std::array<Plane, 3> planes {};
            ASSERT_EQ(keyblock_avx2<Pixel>(coefficients.data(), masks, planes.data(), wide.data(), kStride), fits);
            ASSERT_EQ(planes, expected) << "range " << range << ", block " << n;
            for (std::size_t p = 0; p < 3; ++p)
                for (std::size_t i = 0; i < 64; ++i)
                    ASSERT_EQ(coefficients[kCoefficientStride * p + i], 0);
            if (fits)
                ASSERT_EQ(wide, plain) << "range " << range << ", block " << n;
            else
                ASSERT_EQ(wide, std::vector<Pixel>(8 * kStride, Pixel(0x5A5A)));
        }
    }
}

TEST(Hnm6Vector, WholeKeyBlockKernelMatchesPlain)
{
    if (!has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    expect_key_blocks_agree<std::uint16_t>();
    expect_key_blocks_agree<std::uint32_t>();
}
#endif

// Coefficient nibbles of one plane: any code, biased towards ending the
// block, so that most planes decode and some overrun position 63.
void random_plane(NibbleWriter& c, std::mt19937& rng)
{
    c.signed_byte(int(rng() % 256) - 128);
    for (int codes = 0; codes < 40; ++codes) {
        unsigned code = rng() % 20;
        if (code >= 16 || (code == 0 && codes < 3)) {
            code = 14 + rng() % 2; // runs of single zeros and literal bytes
        }
        // Now and then a long run of single zeros before the code, which
        // the reader takes at once.
        if (rng() % 16 == 0)
            for (unsigned run = 8 + rng() % 8; run > 0; --run)
                c.nibble(14);
        c.nibble(code);
        if (code == 0)
            return;
        unsigned extra = 0;
        if (code == 8) {
            unsigned p = rng() % 16;
            c.nibble(p);
            extra = 1 + ((p >> 1) & 1) + (p & 1);
        } else if (code == 9) {
            unsigned p = rng() % 16;
            c.nibble(p);
            extra = (p & 3) + 1;
        } else if (code >= 10 && code <= 13) {
            extra = code == 10 ? 1 : code - 10;
        } else if (code == 15) {
            extra = 2;
        }
        for (unsigned i = 0; i < extra; ++i)
            c.nibble(rng() % 16);
    }
    c.nibble(0);
}

// A frame of random streams: bits, motion bytes pointing mostly near the
// block (and sometimes onto it or outside the picture), short-motion values
// and key-block planes.
std::vector<std::uint8_t> random_frame(std::mt19937& rng, std::int32_t quality, std::size_t blocks)
{
    FrameWriter f;
    f.quality = quality;
    for (std::size_t i = 0; i < blocks * 24; ++i)
        f.bits.bit(rng() % 3 == 0 ? 0u : rng() % 2);
    for (std::size_t i = 0; i < blocks * 6; ++i) {
        unsigned b0 = rng() % 4 == 0 ? unsigned(rng() % 256) : ((rng() % 2) << 7) | unsigned(rng() % 12);
        unsigned b1 = rng() % 256;
        f.motion_bytes(b0, b1);
    }
    for (std::size_t i = 0; i < blocks * 6; ++i)
        f.shorts.value(rng() % 8 == 0 ? std::uint32_t(rng() % 4096) : std::uint32_t(rng() % 40));
    for (std::size_t i = 0; i < blocks * 3; ++i)
        random_plane(f.coeffs, rng);
    return f.finish();
}

// The bench's kind of film frame: key blocks and copies of neighbours.
std::vector<std::uint8_t> structured_key_frame(int w, int h, std::mt19937& rng)
{
    FrameWriter f;
    f.quality = -int(1 + rng() % 100);
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            if (x == 0 || rng() % 3 != 0) {
                f.bits.code("110");
                for (int plane = 0; plane < 3; ++plane)
                    random_plane(f.coeffs, rng);
            } else {
                f.bits.code("111");
                // From one to eight columns to the left: overlapping copies
                // and plain ones, in every orientation.
                auto [b0, b1] = long_motion(x, y, x - 1 - int(rng() % 8), y, 0, rng() & 1);
                f.motion_bytes(b0, b1);
                f.bits.bit(rng() % 2);
                f.bits.bit(rng() % 2);
            }
        }
    return f.finish();
}

template<class Pixel>
void expect_same_film_with(Kernels kernels, std::uint32_t w, std::uint32_t h, bool warp, std::vector<std::vector<std::uint8_t>> const& frames, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<Pixel> start(std::size_t(w) * h * 2);
    for (auto& p : start)
        p = Pixel(rng());
    std::uint32_t largest = 24;
    for (auto const& f : frames)
        largest = std::max<std::uint32_t>(largest, std::uint32_t(f.size()));
    auto fast = Hnm6Decoder<Pixel>::create(w, h, largest, !warp, start);
    auto reference = Hnm6Decoder<Pixel>::create(w, h, largest, !warp, start);
    ASSERT_TRUE(fast && reference);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto a = fast->decode_frame_with(kernels, frames[i], warp);
        auto b = reference->decode_frame_reference(frames[i], warp);
        auto where = ::testing::Message() << "kernels " << int(kernels) << ", seed " << seed << ", frame " << i;
        ASSERT_EQ(a.has_value(), b.has_value()) << where;
        if (!a) {
            ASSERT_EQ(a.error(), b.error()) << where;
        }
        ASSERT_EQ(fast->planes(), reference->planes()) << where;
    }
}

// Each kernel set the processor runs decodes the film as the reference does.
template<class Pixel>
void expect_same_film(std::uint32_t w, std::uint32_t h, bool warp, std::vector<std::vector<std::uint8_t>> const& frames, std::uint32_t seed)
{
    for (Kernels kernels : available_kernels())
        expect_same_film_with<Pixel>(kernels, w, h, warp, frames, seed);
}

template<class Pixel>
void expect_films_agree()
{
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        // Widths below 16 take the ordered copy always; others may copy directly.
        std::uint32_t w = seed % 5 == 0 ? 8 : 16 + 8 * (rng() % 6);
        std::uint32_t h = 8 + 8 * (rng() % 5);
        std::size_t blocks = std::size_t(w / 8) * (h / 8);
        std::vector<std::vector<std::uint8_t>> film;
        film.push_back(structured_key_frame(int(w), int(h), rng));
        for (int i = 0; i < 4; ++i)
            film.push_back(random_frame(rng, i == 1 ? -int(rng() % 120) - 1 : int(rng() % 120), blocks));
        expect_same_film<Pixel>(w, h, false, film, seed);
        std::vector<std::vector<std::uint8_t>> warps;
        for (int i = 0; i < 3; ++i)
            warps.push_back(random_frame(rng, 1 + int(rng() % 120), blocks));
        expect_same_film<Pixel>(w, h, true, warps, seed);
    }
}

TEST(Hnm6Vector, KernelSetsFollowTheProcessor)
{
    auto kernels = available_kernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), Kernels::Portable);
#ifdef QUELVARA_HNM6_AVX2
    EXPECT_EQ(kernels.size(), has_avx2() ? 2u : 1u);
#else
    EXPECT_EQ(kernels.size(), 1u);
#endif
}

TEST(Hnm6Vector, GeneratedFilmsDecodeAsTheReference)
{
    expect_films_agree<std::uint16_t>();
    expect_films_agree<std::uint32_t>();
}

} // namespace

} // namespace hnm6_vector_test

// HNM6 vector kernels: the inverse transform and the key-block colour
// conversion give the plain forms' values on generated blocks.
#include "quelvara_codecs/hnm6.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace quelvara_codecs::hnm6;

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
        }
    }
}

TEST(Hnm6Vector, KeyBlockColourMatchesPlain)
{
    expect_colour_agrees<std::uint16_t>();
    expect_colour_agrees<std::uint32_t>();
}

} // namespace

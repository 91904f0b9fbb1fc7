// Film colour conversion kernels: the AVX2 rows (alone, in pairs that share
// their chroma, with and without the alpha bytes) give the plain rows' bytes
// for every width up to a few vector widths past the first (odd ones too),
// unaligned rows, tables with every guard bit set somewhere, and both alpha
// ranges.
#include "quelvara4_data/video_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

// Entries packed from signed contributions per field (R at bit 0, B at 11,
// G at 22), a negative one borrowing from the field above as a table built
// by adding shifted values does.
using Contribution = std::array<std::int64_t, 3>; // R, G, B
template<class Y, class Cb, class Cr>
std::array<std::uint32_t, 768> packed_table(Y y, Cb cb, Cr cr)
{
    std::array<std::uint32_t, 768> t {};
    auto pack = [](Contribution c) { return static_cast<std::uint32_t>((c[0] + (c[2] << 11) + (c[1] << 22)) & 0xFFFFFFFF); };
    for (std::int64_t i = 0; i < 256; ++i) {
        t[std::size_t(i)] = pack(y(i));
        t[std::size_t(256 + i)] = pack(cb(i));
        t[std::size_t(512 + i)] = pack(cr(i));
    }
    return t;
}

// The made-up games' table (tools/g4world): luma halves with the bias,
// chroma quarters, nothing ever saturating.
std::array<std::uint32_t, 768> made_up_games_table()
{
    return packed_table([](std::int64_t i) { return Contribution { 512 + (i >> 1), 512 + (i >> 1), 512 + (i >> 1) }; },
        [](std::int64_t i) { return Contribution { 0, 0, i >> 2 }; }, [](std::int64_t i) { return Contribution { i >> 2, 0, 0 }; });
}

// A video-range table rounded from real coefficients: luma stretched from
// 16-235, chroma pulling each channel both ways, sums that clamp at 0 and
// at 255 in each channel.
std::array<std::uint32_t, 768> video_range_table()
{
    auto f = [](double v) { return static_cast<std::int64_t>(std::floor(v)); };
    return packed_table(
        [&](std::int64_t i) {
            std::int64_t const y = 512 + f(1.164 * double(i - 16));
            return Contribution { y, y, y };
        },
        [&](std::int64_t i) { return Contribution { 0, f(-0.391 * double(i - 128)), f(0.9 * double(i - 128) + 0.5) }; },
        [&](std::int64_t i) { return Contribution { f(1.0 * double(i - 128)), f(-0.813 * double(i - 128)), 0 }; });
}

// Distinct lines for the three luma channels, a negative luma slope, an
// offset that is not a whole number, and both clamps reached.
std::array<std::uint32_t, 768> crossed_table()
{
    auto f = [](double v) { return static_cast<std::int64_t>(std::floor(v)); };
    return packed_table([&](std::int64_t i) { return Contribution { 400 + f(1.3 * double(i)), 900 - f(1.25 * double(i)), 520 + f(0.7 * double(i) + 0.37) }; },
        [&](std::int64_t i) { return Contribution { 0, f(-0.3 * double(i) + 40.5), f(0.45 * double(i) - 60.25) }; },
        [&](std::int64_t i) { return Contribution { f(-0.5 * double(i) + 64), 0, 0 }; });
}

// The made-up games' table with one luma entry's red one above its line.
std::array<std::uint32_t, 768> bumped_table()
{
    auto t = made_up_games_table();
    t[100] += 1;
    return t;
}

// The video-range table with entries off their lines in every plane: single
// entries and runs, up and down, in one channel of an entry or several.
std::array<std::uint32_t, 768> corrected_table()
{
    auto t = video_range_table();
    t[0] -= 2;                              // Y 0: red two below
    for (std::size_t i = 17; i <= 20; ++i)  // Y 17 to 20: green one above
        t[i] += 1u << 22;
    t[256 + 255] -= 1u << 11;               // Cb 255: blue one below
    t[512 + 128] += 3;                      // Cr 128: red three above
    for (std::size_t i = 3; i <= 9; ++i)    // Cr 3 to 9: green one below
        t[512 + i] -= 1u << 22;
    return t;
}

// Lines in eighths, which 16-bit lanes compute: Cb to green and blue, Cr to
// red and green (and with `all`, Cb to red and Cr to blue too), sums that
// clamp at 0 and at 255.
std::array<std::uint32_t, 768> eighths_table(bool all)
{
    return packed_table([](std::int64_t i) { std::int64_t const y = 400 + ((i * 7) >> 2); return Contribution { y, y, y }; },
        [all](std::int64_t i) { return Contribution { all ? (i >> 3) - 16 : 0, 48 - ((i * 3) >> 3), ((i * 5) >> 3) - 80 }; },
        [all](std::int64_t i) { return Contribution { ((i * 3) >> 2) - 96, 32 - (i >> 2), all ? 16 - (i >> 3) : 0 }; });
}

// The same with a line per luma channel and two runs corrected.
std::array<std::uint32_t, 768> distinct_eighths_table()
{
    auto t = packed_table([](std::int64_t i) { return Contribution { 400 + ((i * 7) >> 2), 380 + ((i * 6) >> 2), 420 + ((i * 5) >> 2) }; },
        [](std::int64_t i) { return Contribution { 0, 48 - ((i * 3) >> 3), ((i * 5) >> 3) - 80 }; },
        [](std::int64_t i) { return Contribution { ((i * 3) >> 2) - 96, 32 - (i >> 2), 0 }; });
    t[30] += 1u << 11;      // Y 30: blue one above
    t[512 + 200] -= 2;      // Cr 200: red two below
    return t;
}

TEST(quelvara4_data_video_kernels, TablesOnLinesHaveALinearFormOthersNone)
{
    struct Case {
        char const* name;
        std::array<std::uint32_t, 768> table;
        bool linear;
        bool same_luma;
        std::size_t corrections = 0;
        bool short_lines = false;
    };
    std::mt19937 rng(7);
    // Cb's blue tripled: sums reach past 1023 and below 256, where saturating
    // is no longer clamping.
    auto const beyond = packed_table(
        [](std::int64_t i) { return Contribution { 512 + i, 512 + i, 512 + i }; }, [](std::int64_t i) { return Contribution { 0, 0, 3 * (i - 128) }; },
        [](std::int64_t) { return Contribution { 0, 0, 0 }; });
    // Nine entries off in places apart: one run more than is corrected.
    auto scattered = made_up_games_table();
    for (std::size_t i = 0; i < 9; ++i)
        scattered[10 + 20 * i] += 1;
    auto eight = made_up_games_table();
    for (std::size_t i = 0; i < 8; ++i)
        eight[256 + 10 + 20 * i] += 1u << 11;
    Case const cases[] = {
        { "made-up games", made_up_games_table(), true, true, 0, true },
        { "video range", video_range_table(), true, true },
        { "crossed", crossed_table(), true, false },
        { "random", random_table(rng), false, false },
        { "sums beyond clamping", beyond, false, false },
        { "one entry off its line", bumped_table(), true, true, 1, true },
        { "entries off in every plane", corrected_table(), true, true, 5 },
        { "eight entries off", eight, true, true, 8, true },
        { "nine entries off", scattered, false, false },
        { "eighths, video form", eighths_table(false), true, true, 0, true },
        { "eighths, all chroma lines", eighths_table(true), true, true, 0, true },
        { "eighths, distinct lumas, corrected", distinct_eighths_table(), true, false, 2, true },
    };
    for (auto const& c : cases) {
        auto const form = kernels::linear_form(c.table.data());
        ASSERT_EQ(form.has_value(), c.linear) << c.name;
        if (form) {
            EXPECT_EQ(form->same_luma, c.same_luma) << c.name;
            EXPECT_EQ(form->correction_count, c.corrections) << c.name;
            EXPECT_EQ(form->short_lines.has_value(), c.short_lines) << c.name;
        }
    }
    auto const bumped = kernels::linear_form(bumped_table().data());
    ASSERT_TRUE(bumped);
    EXPECT_EQ(bumped->corrections[0], (kernels::LinearTable::Correction { 0, 0, 100, 100, 1 }));
}

#ifdef QUELVARA_VIDEO_AVX2
// Every luma, Cb and Cr triple through the linear form of each table that
// has one, both rows of a pair, against the table looked up.
TEST(quelvara4_data_video_kernels, LinearFormGivesTheTablesBytesForEveryTriple)
{
    if (!kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (auto const& table : { made_up_games_table(), video_range_table(), crossed_table(), bumped_table(), corrected_table(), eighths_table(false),
             eighths_table(true), distinct_eighths_table() }) {
        auto const form = kernels::linear_form(table.data());
        ASSERT_TRUE(form);
        Bytes luma0(256), luma1(256), cb(128), cr(128);
        for (std::size_t x = 0; x < 256; ++x) {
            luma0[x] = static_cast<std::uint8_t>(x);
            luma1[x] = static_cast<std::uint8_t>(255 - x);
        }
        Bytes plain0(1024), plain1(1024), linear0(1024), linear1(1024);
        for (int b = 0; b < 256; ++b) {
            for (int r = 0; r < 256; ++r) {
                std::fill(cb.begin(), cb.end(), static_cast<std::uint8_t>(b));
                std::fill(cr.begin(), cr.end(), static_cast<std::uint8_t>(r));
                kernels::rgba_row_pair_plain(table.data(), luma0.data(), luma1.data(), cb.data(), cr.data(), plain0.data(), plain1.data(), 256);
                kernels::rgba_row_pair_linear_avx2(*form, table.data(), luma0.data(), luma1.data(), cb.data(), cr.data(), linear0.data(),
                    linear1.data(), 256);
                ASSERT_EQ(plain0, linear0) << "Cb " << b << ", Cr " << r;
                ASSERT_EQ(plain1, linear1) << "Cb " << b << ", Cr " << r;
            }
        }
    }
}

// Widths up to a few vectors past the first (odd ones, tails), unaligned
// rows, chroma varying along the row and both alpha ranges.
TEST(quelvara4_data_video_kernels, LinearPairsGiveThePlainPairsBytesAtEveryWidth)
{
    if (!kernels::has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(83);
    for (auto const& table : { made_up_games_table(), video_range_table(), crossed_table(), bumped_table(), corrected_table(), eighths_table(false),
             eighths_table(true), distinct_eighths_table() }) {
        auto const form = kernels::linear_form(table.data());
        ASSERT_TRUE(form);
        for (std::size_t width = 1; width <= 83; ++width) {
            for (std::size_t offset : { 0u, 1u, 5u }) {
                Bytes const luma0 = random_bytes(rng, width + offset), luma1 = random_bytes(rng, width + offset),
                            cb = random_bytes(rng, width / 2 + 1 + offset), cr = random_bytes(rng, width / 2 + 1 + offset),
                            alpha0 = random_bytes(rng, width + offset), alpha1 = random_bytes(rng, width + offset),
                            alpha_cr = random_bytes(rng, width / 2 + 1 + offset);
                Bytes const before = random_bytes(rng, 4 * width + 8);
                Bytes p0 = before, p1 = before, v0 = before, v1 = before;
                kernels::rgba_row_pair_plain(table.data(), luma0.data() + offset, luma1.data() + offset, cb.data() + offset, cr.data() + offset,
                    p0.data() + 1, p1.data() + 1, width);
                kernels::rgba_row_pair_linear_avx2(*form, table.data(), luma0.data() + offset, luma1.data() + offset, cb.data() + offset,
                    cr.data() + offset, v0.data() + 1, v1.data() + 1, width);
                ASSERT_EQ(p0, v0) << "first row, " << width << " pixels, offset " << offset;
                ASSERT_EQ(p1, v1) << "second row, " << width << " pixels, offset " << offset;
                for (bool full : { false, true }) {
                    Bytes a0 = before, a1 = before, l0 = before, l1 = before;
                    kernels::rgba_alpha_row_pair_plain(table.data(), luma0.data() + offset, luma1.data() + offset, cb.data() + offset,
                        cr.data() + offset, alpha0.data() + offset, alpha1.data() + offset, alpha_cr.data() + offset, full, a0.data() + 1,
                        a1.data() + 1, width);
                    kernels::rgba_alpha_row_pair_linear_avx2(*form, table.data(), luma0.data() + offset, luma1.data() + offset,
                        cb.data() + offset, cr.data() + offset, alpha0.data() + offset, alpha1.data() + offset, alpha_cr.data() + offset, full,
                        l0.data() + 1, l1.data() + 1, width);
                    ASSERT_EQ(a0, l0) << "with alpha, first row, " << width << " pixels, full range " << full;
                    ASSERT_EQ(a1, l1) << "with alpha, second row, " << width << " pixels, full range " << full;
                }
            }
        }
    }
}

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

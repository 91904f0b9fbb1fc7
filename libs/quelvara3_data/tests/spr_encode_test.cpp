// Save thumbnails: the palette of the median cut, the row codes in both
// transparency scans, and the banks read back and drawn by the sprite bank
// reader, which must give the palette-mapped picture.
#include "quelvara3_data/spr_encode.h"

#include "quelvara3_data/spr.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <random>

namespace spr_encode_test {

namespace {

using namespace quelvara3_data;
using spr_encode::ThumbEncoder;

constexpr std::uint32_t kW = spr_encode::kThumbWidth;
constexpr std::uint32_t kH = spr_encode::kThumbHeight;

// The encoder of the game sold: the mended mask switched off.
ThumbEncoder sold(bool straight)
{
    ThumbEncoder encoder;
    encoder.set_fix_thumbnail_mask(false);
    encoder.set_straight(straight);
    return encoder;
}

std::uint32_t read_u32(std::vector<std::uint8_t> const& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// The rows of an encoded bank (after its magic), each the bytes from its
// table entry to the next.
std::vector<std::vector<std::uint8_t>> rows_of(std::vector<std::uint8_t> const& bank, std::uint32_t height)
{
    std::size_t const table = 4 + 1024 + 4 + 4 + 8;
    std::size_t const base = table + 4 * height;
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::size_t const from = base + read_u32(bank, table + 4 * r);
        std::size_t const to = r + 1 < height ? base + read_u32(bank, table + 4 * (r + 1)) : bank.size();
        rows.emplace_back(bank.begin() + from, bank.begin() + to);
    }
    return rows;
}

// A row's codes with the palette indices dropped: a copy code's pixels
// follow it.
std::vector<std::uint8_t> codes_of(std::vector<std::uint8_t> const& row)
{
    std::vector<std::uint8_t> codes;
    bool after_opaque = false;
    bool first = true;
    for (std::size_t i = 0; i < row.size();) {
        std::uint8_t const code = row[i++];
        codes.push_back(code);
        if (code == 0)
            break;
        // Which codes copy and how many pixels they cover depends on the
        // run before them.
        bool opaque;
        std::uint32_t count;
        if (first) {
            opaque = (code & 3) == 2;
            count = opaque ? (code >> 2) + 1 : (code >> 1) + 1;
        } else if (!after_opaque) {
            opaque = (code & 1) == 1;
            count = (code >> 1) + 1;
        } else {
            opaque = (code & 1) == 1;
            count = opaque ? (code >> 1) + 1 : (code >> 2) + 1;
        }
        if (opaque)
            i += count;
        after_opaque = opaque;
        first = false;
    }
    return codes;
}

std::vector<std::uint32_t> flat(std::uint32_t colour) { return std::vector<std::uint32_t>(kW * kH, colour); }

TEST(Q3Thumb, OneColourRows)
{
    auto const picture = flat(0x808080);
    for (bool straight : { true, false }) {
        ThumbEncoder encoder = sold(straight);
        auto const bank = encoder.encode(picture, kW, kH, kW);
        ASSERT_FALSE(bank.empty());
        EXPECT_EQ(encoder.boxes().size(), 1u);
        EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 0x80, 0x80, 0x80 }));
        EXPECT_EQ(read_u32(bank, 0), 0x68u);
        EXPECT_EQ(read_u32(bank, 1028), 1u);
        EXPECT_EQ(read_u32(bank, 1032), 4u);
        auto const rows = rows_of(bank, kH);
        for (std::uint32_t r = 0; r < kH; ++r) {
            std::vector<std::uint8_t> expected;
            if (straight)
                expected = { 0xFE, 0x29, 0x00 };
            else if (r < kH - 1)
                expected = { 0xFE, 0x27, 0x00 };
            else
                expected = { 0x4E, 0x00 };
            EXPECT_EQ(codes_of(rows[r]), expected) << "row " << r << (straight ? " straight" : " skewed");
            std::size_t const pixels = straight ? 85 : r < kH - 1 ? 84 : 20;
            EXPECT_EQ(rows[r].size(), expected.size() + pixels) << r;
        }
    }
}

TEST(Q3Thumb, PaletteSizes)
{
    struct Case {
        std::uint32_t colours;
        std::size_t boxes;
    };
    for (auto c : { Case { 1, 1 }, Case { 3, 3 }, Case { 255, 255 }, Case { 256, 256 }, Case { 300, 256 }, Case { 5000, 256 } }) {
        std::vector<std::uint32_t> picture(kW * kH);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            std::uint32_t const k = static_cast<std::uint32_t>(i % c.colours);
            picture[i] = ((k & 0x1F) << 3) | (((k >> 5) & 0x1F) << 11) | (((k >> 10) & 0x1F) << 19);
        }
        ThumbEncoder encoder;
        ASSERT_FALSE(encoder.encode(picture, kW, kH, kW).empty());
        EXPECT_EQ(encoder.boxes().size(), c.boxes) << c.colours;
        // Exact colours: every entry of a one-colour box is that colour.
        if (c.colours <= 256) {
            for (auto const& box : encoder.boxes())
                EXPECT_EQ(box.first, box.last);
        }
    }
}

TEST(Q3Thumb, TooSmallPicturesKeepTheirPalette)
{
    ThumbEncoder encoder;
    std::vector<std::uint32_t> const column(65, 0x10F020);
    EXPECT_TRUE(encoder.encode(column, 1, 65, 1).empty());
    EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 0x20, 0xF0, 0x10 }));
    std::vector<std::uint32_t> const row(85, 0x404040);
    EXPECT_TRUE(encoder.encode(row, 85, 1, 85).empty());
    EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 0x40, 0x40, 0x40 }));
    // Empty pictures, short slices and strides below the width give nothing
    // and leave the palette.
    EXPECT_TRUE(encoder.encode({}, 0, 0, 0).empty());
    EXPECT_TRUE(encoder.encode(row, 85, 2, 85).empty());
    EXPECT_TRUE(encoder.encode(row, 10, 2, 5).empty());
    EXPECT_TRUE(encoder.encode(row, 70000, 1, 70000).empty());
    EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 0x40, 0x40, 0x40 }));
    // A black thumbnail is whole: the magic, the bank's head and rows of
    // two copy codes, 85 indices and the end code.
    std::array<std::uint32_t, kW * kH> picture {};
    EXPECT_EQ(encoder.thumbnail(picture).size(), 8u + 4 + 1024 + 4 + 4 + 8 + 4 * kH + kH * 88);
}

TEST(Q3Thumb, LaterEntriesStay)
{
    ThumbEncoder encoder;
    std::vector<std::uint32_t> many(kW * kH);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xF8F8F8;
    ASSERT_FALSE(encoder.encode(many, kW, kH, kW).empty());
    auto const before = encoder.palette();
    auto const bank = encoder.encode(flat(0x808080), kW, kH, kW);
    EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 0x80, 0x80, 0x80 }));
    for (std::size_t k = 1; k < 256; ++k) {
        EXPECT_EQ(encoder.palette()[k], before[k]) << k;
        EXPECT_EQ(bank[4 + 4 * k], before[k][0]) << k; // written to the file as well
    }
}

// A picture with transparent pixels (black in the game sold's tested bits)
// in a few places.
std::vector<std::uint32_t> with_holes(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> picture(kW * kH);
    for (auto& p : picture)
        p = rng() % 5 == 0 ? 0 : (rng() & 0xFFFFFF) | 0x080808;
    for (std::uint32_t c = kW - 10; c < kW; ++c)
        picture[7 * kW + c] = 0; // row 7 ends in ten transparent pixels
    for (std::uint32_t c = 0; c < kW; ++c)
        picture[9 * kW + c] = 0; // row 9 is all transparent
    for (std::uint32_t c = 0; c < 70; ++c)
        picture[11 * kW + c] = 0x123456; // row 11 starts with a long opaque run
    return picture;
}

TEST(Q3Thumb, StraightRowsEndAfterTheirLastOpaqueRun)
{
    auto const picture = with_holes(1);
    ThumbEncoder encoder = sold(true);
    auto const rows = rows_of(encoder.encode(picture, kW, kH, kW), kH);
    EXPECT_EQ(rows[9], (std::vector<std::uint8_t> { 0 }));
    auto const codes = codes_of(rows[7]);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.back(), 0);
    EXPECT_EQ(codes[codes.size() - 2] & 1, 1) << "the code before the end is a copy";
}

// Draws a bank and compares it with the palette-mapped picture, given which
// pixels the encoder tested transparent.
template<class P>
void expect_drawn(std::vector<std::uint8_t> const& file, std::vector<std::uint32_t> const& picture, ThumbEncoder const& encoder,
    auto&& transparent_at)
{
    auto const bank = spr::Bank::parse(file, sizeof(P) == 4);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->count(), 1u);
    auto const info = bank->info(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, kW);
    EXPECT_EQ(info->height, kH);
    P const background = P(0x5A5A5A5A);
    std::vector<P> drawn(kW * kH, background);
    ASSERT_TRUE(bank->draw_with(spr::BlitTarget<P> { drawn, kW, 0, std::int32_t(kH), 0, std::int32_t(kW) }, true, 0, 0, 0));
    // The palette index of each pixel: its colour's nearest entry.
    auto const index_of = [&](std::uint32_t p) {
        std::uint32_t const b = (p & 0xF8), g = (p >> 8) & 0xF8, r = (p >> 16) & 0xF8;
        std::size_t best = 0;
        std::int32_t best_d = INT32_MAX;
        for (std::size_t k = 0; k < encoder.boxes().size(); ++k) {
            auto const& e = encoder.palette()[k];
            std::int32_t const d = (std::int32_t(b) - e[0]) * (std::int32_t(b) - e[0]) + (std::int32_t(g) - e[1]) * (std::int32_t(g) - e[1])
                + (std::int32_t(r) - e[2]) * (std::int32_t(r) - e[2]);
            if (d < best_d) {
                best_d = d;
                best = k;
            }
        }
        return best;
    };
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < kH; ++r)
        for (std::uint32_t c = 0; c < kW; ++c) {
            P const expected = transparent_at(r, c) ? background : P(bank->palette()[index_of(picture[r * kW + c])]);
            wrong += drawn[r * kW + c] != expected;
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(Q3Thumb, DrawsBackAsThePaletteMappedPicture)
{
    for (std::uint32_t seed : { 1u, 2u, 3u }) {
        auto const picture = with_holes(seed);
        auto const tested = [&](std::uint64_t i) { return i < picture.size() ? picture[i] : 0u; };
        auto const sold_clear = [](std::uint32_t p) { return ((p >> 14) & 31) == 0 && ((p >> 9) & 31) == 0 && ((p >> 3) & 31) == 0; };
        auto const mended_clear = [](std::uint32_t p) { return (p & 0xF8F8F8) == 0; };
        struct Mode {
            bool straight;
            bool fix;
        };
        for (auto mode : { Mode { true, false }, Mode { false, false }, Mode { false, true }, Mode { true, true } }) {
            ThumbEncoder encoder;
            encoder.set_straight(mode.straight);
            encoder.set_fix_thumbnail_mask(mode.fix);
            auto const bank = encoder.encode(picture, kW, kH, kW);
            std::vector<std::uint8_t> file(spr_encode::kMagic.begin(), spr_encode::kMagic.end());
            file.insert(file.end(), bank.begin(), bank.end());
            auto const transparent_at = [&](std::uint32_t r, std::uint32_t c) {
                if (mode.fix)
                    return mended_clear(picture[r * kW + c]);
                if (mode.straight)
                    return sold_clear(picture[r * kW + c]);
                // Skewed: position c tests the pixel one further per row, and
                // the last column is never coded.
                return c == kW - 1 || sold_clear(tested(std::uint64_t(r) * (kW + 1) + 1 + c));
            };
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " straight " << mode.straight << " fix " << mode.fix);
            expect_drawn<std::uint32_t>(file, picture, encoder, transparent_at);
            expect_drawn<std::uint16_t>(file, picture, encoder, transparent_at);
        }
    }
}

// The game sold reads other bits for transparency than for colour: a dark
// red whose bits 14-18, 9-13 and 3-7 are zero is a hole; the mended mask
// draws it.
TEST(Q3Thumb, MendedMaskKeepsDarkReds)
{
    auto picture = flat(0x808080);
    picture[3 * kW + 40] = 0x200000;
    std::array<std::uint32_t, kW * kH> fixed {};
    std::copy(picture.begin(), picture.end(), fixed.begin());
    for (bool fix : { false, true }) {
        ThumbEncoder encoder;
        encoder.set_straight(true);
        encoder.set_fix_thumbnail_mask(fix);
        auto const file = encoder.thumbnail(fixed);
        auto const bank = spr::Bank::parse(file, true);
        ASSERT_TRUE(bank);
        std::vector<std::uint32_t> drawn(kW * kH, 0x5A5A5A);
        ASSERT_TRUE(bank->draw_with(spr::BlitTarget<std::uint32_t> { drawn, kW, 0, std::int32_t(kH), 0, std::int32_t(kW) }, true, 0, 0, 0));
        EXPECT_EQ(drawn[3 * kW + 40] == 0x5A5A5A, !fix) << fix;
        EXPECT_EQ(drawn[3 * kW + 41], 0x808080u);
    }
    EXPECT_TRUE(ThumbEncoder().fix_thumbnail_mask()); // mended unless switched off
    // Black becomes 0x080808 before the coding, so no thumbnail has holes.
    ThumbEncoder encoder = sold(true);
    std::array<std::uint32_t, kW * kH> black {};
    auto const file = encoder.thumbnail(black);
    EXPECT_TRUE(std::equal(spr_encode::kMagic.begin(), spr_encode::kMagic.end(), file.begin()));
    EXPECT_EQ(encoder.palette()[0], (std::array<std::uint8_t, 3> { 8, 8, 8 }));
}

TEST(Q3Thumb, TailPixels)
{
    // Skewed rows read the last row's far positions from the tail.
    ThumbEncoder encoder = sold(false);
    std::vector<std::uint8_t> tail(4 * 64, 0x80);
    auto const rows = rows_of(encoder.encode(flat(0x808080), kW, kH, kW, tail), kH);
    EXPECT_EQ(codes_of(rows[kH - 1]), (std::vector<std::uint8_t> { 0xFE, 0x27, 0x00 }));
    // A tail of three bytes: the first pixel past the picture is 0x00808080
    // with its high byte missing, then zeros.
    std::vector<std::uint8_t> const short_tail { 0x80, 0x80, 0x80 };
    auto const short_rows = rows_of(encoder.encode(flat(0x808080), kW, kH, kW, short_tail), kH);
    EXPECT_EQ(codes_of(short_rows[kH - 1]), (std::vector<std::uint8_t> { 0x52, 0x00 }));
}

} // namespace

} // namespace spr_encode_test

// Tests of the panorama preparation: weights, axes, dirty tiles, change
// records, value ranges, a whole-picture reference written here, the band
// split, and identical output for 1 and N workers.
#include "quelvara_codecs/panorama_prep.h"

#include "quelvara_base/parallelism.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace panorama_prep_test {

using namespace quelvara_codecs;
using quelvara_base::ParallelismOverride;

namespace {

// RGB565 to 0x00RRGGBB, each channel's top bits repeated below it.
std::uint32_t rgb888(std::uint16_t p)
{
    std::uint32_t const r = p >> 11, g = p >> 5 & 63, b = p & 31;
    return (r * 8 + r / 4) << 16 | (g * 4 + g / 16) << 8 | (b * 8 + b / 4);
}

std::vector<std::uint16_t> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint16_t> v(n);
    for (auto& p : v) {
        seed = seed * 1103515245u + 12345u;
        p = static_cast<std::uint16_t>(seed >> 16);
    }
    return v;
}

} // namespace

TEST(CatmullRom, WeightRows)
{
    auto const& w = catmull_rom_weights();
    using Row = std::array<std::int32_t, 4>;
    EXPECT_EQ(w[0], (Row { 0, 128, 0, 0 }));
    EXPECT_EQ(w[32], (Row { -6, 123, 12, -1 }));
    EXPECT_EQ(w[64], (Row { -9, 111, 29, -3 }));
    EXPECT_EQ(w[128], (Row { -8, 72, 72, -8 }));
    EXPECT_EQ(w[192], (Row { -3, 29, 111, -9 }));
    EXPECT_EQ(w[255], (Row { 0, 0, 128, 0 }));
    for (auto const& row : w)
        EXPECT_EQ(std::accumulate(row.begin(), row.end(), 0), 128);
}

TEST(Axes, Examples)
{
    auto a = Axis::make(640, 1280);
    EXPECT_EQ(a.nearest[0], 0u);
    EXPECT_EQ(a.nearest[3], 1u);
    EXPECT_EQ(a.taps[0], (Tap { 0, 1, 0 }));
    EXPECT_EQ(a.taps[1], (Tap { 0, 1, 64 }));
    EXPECT_EQ(a.taps[2], (Tap { 0, 1, 192 }));
    EXPECT_EQ(a.taps[3], (Tap { 1, 2, 64 }));
    EXPECT_EQ(a.taps[4], (Tap { 1, 2, 192 }));
    EXPECT_EQ(a.taps[1278], (Tap { 638, 639, 192 }));
    EXPECT_EQ(a.taps[1279], (Tap { 639, 639, 64 }));
    auto b = Axis::make(640, 1920);
    EXPECT_EQ(b.taps[0], (Tap { 0, 1, 0 }));
    EXPECT_EQ(b.taps[1], (Tap { 0, 1, 0 }));
    EXPECT_EQ(b.taps[2], (Tap { 0, 1, 85 }));
    EXPECT_EQ(b.taps[3], (Tap { 0, 1, 170 }));
    EXPECT_EQ(b.taps[4], (Tap { 1, 2, 0 }));
    auto c = Axis::make(4, 1);
    EXPECT_EQ(c.nearest, std::vector<std::size_t> { 0 });
    EXPECT_EQ(c.taps[0], (Tap { 1, 2, 128 }));
    EXPECT_TRUE(Axis::make(640, 0).taps.empty());
}

TEST(PanoramaPrep, DirtyTiles)
{
    auto picture = noise(2048 * 130, 7); // 32 x 3 tiles
    PanoramaPrep prep(true);
    EXPECT_EQ(prep.update(picture, 2048, false, 0), 96u);
    EXPECT_EQ(prep.take_changes().kind, PanoChanges::Kind::Everything);
    EXPECT_EQ(prep.update(picture, 2048, false, 0), 0u);
    EXPECT_EQ(prep.changes().kind, PanoChanges::Kind::Nothing);
    struct Case {
        std::size_t x, y;
        std::size_t tiles;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    };
    Case const cases[] = {
        { 0, 10, 2, { { 0, 0 }, { 31, 0 } } },           // wraps to column 2,045
        { 0, 61, 4, { { 0, 0 }, { 31, 0 }, { 0, 1 }, { 31, 1 } } },
        { 100, 66, 2, { { 1, 0 }, { 1, 1 } } }, // row 66 is read by tiles of rows 63..69
        { 2047, 129, 4, { { 0, 1 }, { 31, 1 }, { 0, 2 }, { 31, 2 } } }, // the last row, repeated below
    };
    for (auto const& c : cases) {
        picture[c.y * 2048 + c.x] ^= 0xFFFF;
        EXPECT_EQ(prep.update(picture, 2048, false, 0), c.tiles) << c.x << "," << c.y;
        auto changes = prep.take_changes();
        EXPECT_EQ(changes.kind, PanoChanges::Kind::Tiles);
        std::sort(changes.tiles.begin(), changes.tiles.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        auto expected = c.listed;
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(changes.tiles, expected) << c.x << "," << c.y;
    }
    // New settings prepare everything again.
    EXPECT_EQ(prep.update(picture, 2048, true, 0), 96u);
    EXPECT_EQ(prep.update(picture, 2048, true, 1), 96u);
    EXPECT_EQ(prep.out().size(), 4096u * 260u);
    // A short picture gives nothing.
    EXPECT_EQ(prep.update(std::span(picture).first(100), 2048, true, 1), 0u);
    EXPECT_TRUE(prep.out().empty());
    // The picture that comes after it is prepared whole (not left empty
    // because it equals the one before the short one).
    EXPECT_EQ(prep.update(picture, 2048, true, 1), 96u);
    EXPECT_EQ(prep.out().size(), 4096u * 260u);
    PanoramaPrep fresh;
    fresh.update(picture, 2048, true, 1);
    EXPECT_TRUE(std::ranges::equal(prep.out(), fresh.out()));
}

TEST(PanoramaPrep, PlainOutputIsTheTable)
{
    auto picture = noise(100 * 50 + 10, 3); // the last 10 values are ignored
    PanoramaPrep prep;
    EXPECT_EQ(prep.update(picture, 100, false, 0), 2u); // columns of 64 and 36
    ASSERT_EQ(prep.out().size(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i)
        ASSERT_EQ(prep.out()[i], rgb888(picture[i])) << i;
}

TEST(PanoramaPrep, RangesOfSharpeningAndEnlargement)
{
    std::size_t const w = 130, h = 70;
    auto picture = noise(w * h, 11);
    auto channel = [&](std::size_t x, std::size_t y, int c) {
        std::uint32_t v = rgb888(picture[std::min(y, h - 1) * w + x % w]);
        return static_cast<int>((v >> (16 - 8 * c)) & 255);
    };
    PanoramaPrep sharp;
    sharp.update(picture, w, true, 0);
    PanoramaPrep big;
    big.update(picture, w, false, 1);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        std::size_t const yy = static_cast<std::size_t>(std::clamp<int>(static_cast<int>(y) + dy, 0, static_cast<int>(h) - 1));
                        int const v = channel((x + w + static_cast<std::size_t>(dx)) % w, yy, c);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                int const v = static_cast<int>((sharp.out()[y * w + x] >> (16 - 8 * c)) & 255);
                ASSERT_GE(v, lo);
                ASSERT_LE(v, hi);
                // Output pixel (2x + 1, 2y + 1) samples (x + 0.25, y + 0.25):
                // within the range of its 2 x 2 nearest values.
                int const b = static_cast<int>((big.out()[(2 * y + 1) * 2 * w + 2 * x + 1] >> (16 - 8 * c)) & 255);
                int const n[4] = { channel(x, y, c), channel(x + 1, y, c), channel(x, y + 1, c), channel(x + 1, y + 1, c) };
                ASSERT_GE(b, *std::min_element(n, n + 4));
                ASSERT_LE(b, *std::max_element(n, n + 4));
            }
        }
    }
}

TEST(PanoramaPrep, SameOutputForOneAndManyWorkers)
{
    auto picture = noise(2048 * 512, 5);
    std::vector<std::uint32_t> outputs[4];
    std::size_t const threads[4] = { 1, 2, 7, 8 };
    for (int k = 0; k < 4; ++k) {
        ParallelismOverride use(threads[k]);
        PanoramaPrep prep;
        prep.update(picture, 2048, true, 1);
        outputs[k].assign(prep.out().begin(), prep.out().end());
    }
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(outputs[0] == outputs[k]) << threads[k];
}

TEST(PanoramaPrep, BandSplitTable)
{
    EXPECT_EQ(pano_band_height(3, 8, 1, 8), std::nullopt);
    EXPECT_EQ(pano_band_height(61, 8, 0, 8), std::nullopt);
    EXPECT_EQ(pano_band_height(62, 8, 0, 8), 1u);
    EXPECT_EQ(pano_band_height(15, 8, 1, 8), std::nullopt);
    EXPECT_EQ(pano_band_height(16, 8, 1, 3), 3u);
}

namespace {

// The preparation of a whole picture computed here without tiles: channel
// planes read with the columns wrapping around and the rows clamped, the
// unsharp mask of each value against its 3 x 3 neighbourhood, then the 2x
// Catmull-Rom passes with each value held between its two nearest.
class Reference {
public:
    Reference(std::vector<std::uint16_t> const& picture, std::size_t w, std::size_t h, bool sharpen, unsigned s)
        : m_w(w)
        , m_h(h)
    {
        for (int c = 0; c < 3; ++c) {
            m_plane[c].resize(w * h);
            for (std::size_t i = 0; i < w * h; ++i)
                m_plane[c][i] = static_cast<int>(rgb888(picture[i]) >> (16 - 8 * c) & 255);
            if (sharpen)
                m_plane[c] = sharpened(m_plane[c]);
        }
        m_out.assign((w << s) * (h << s), 0);
        for (int c = 0; c < 3; ++c) {
            for (std::size_t y = 0; y < (h << s); ++y)
                for (std::size_t x = 0; x < (w << s); ++x)
                    m_out[y * (w << s) + x] |= static_cast<std::uint32_t>(s == 0 ? at(m_plane[c], x, y) : doubled(c, x, y)) << (16 - 8 * c);
        }
    }

    std::vector<std::uint32_t> const& out() const { return m_out; }

private:
    int at(std::vector<int> const& plane, std::int64_t x, std::int64_t y) const
    {
        auto const w = static_cast<std::int64_t>(m_w), h = static_cast<std::int64_t>(m_h);
        std::int64_t const col = ((x % w) + w) % w;
        std::int64_t const row = std::clamp<std::int64_t>(y, 0, h - 1);
        return plane[static_cast<std::size_t>(row * w + col)];
    }

    std::vector<int> sharpened(std::vector<int> const& plane) const
    {
        std::vector<int> out(plane.size());
        for (std::int64_t y = 0; y < static_cast<std::int64_t>(m_h); ++y) {
            for (std::int64_t x = 0; x < static_cast<std::int64_t>(m_w); ++x) {
                int const c = at(plane, x, y);
                int lo = c, hi = c, diag = 0, side = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int const v = at(plane, x + dx, y + dy);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                        if (dx != 0 && dy != 0)
                            diag += v;
                        else if (dx != 0 || dy != 0)
                            side += v;
                    }
                out[static_cast<std::size_t>(y) * m_w + static_cast<std::size_t>(x)] = std::clamp(c + (((12 * c - diag - 2 * side) * 160 + 2048) >> 12), lo, hi);
            }
        }
        return out;
    }

    // Output position 2k samples k - 0.25 (weights of phase 192 from k - 2),
    // 2k + 1 samples k + 0.25 (phase 64 from k - 1).
    static int tap(std::array<int, 5> const& v, bool odd)
    {
        auto const& w = catmull_rom_weights()[odd ? 64 : 192];
        std::size_t const o = odd ? 1 : 0;
        int const sum = w[0] * v[o] + w[1] * v[o + 1] + w[2] * v[o + 2] + w[3] * v[o + 3];
        return std::clamp((sum + 64) >> 7, std::min(v[o + 1], v[o + 2]), std::max(v[o + 1], v[o + 2]));
    }

    int horizontal(int c, std::int64_t x, std::int64_t y) const
    {
        std::int64_t const k = x / 2;
        std::array<int, 5> v;
        for (std::int64_t i = 0; i < 5; ++i)
            v[static_cast<std::size_t>(i)] = at(m_plane[c], k - 2 + i, y);
        return tap(v, x % 2 == 1);
    }

    int doubled(int c, std::size_t x, std::size_t y) const
    {
        auto const m = static_cast<std::int64_t>(y / 2);
        std::array<int, 5> v;
        for (std::int64_t i = 0; i < 5; ++i)
            v[static_cast<std::size_t>(i)] = horizontal(c, static_cast<std::int64_t>(x), std::clamp<std::int64_t>(m - 2 + i, 0, static_cast<std::int64_t>(m_h) - 1));
        return tap(v, y % 2 == 1);
    }

    std::size_t m_w, m_h;
    std::array<std::vector<int>, 3> m_plane;
    std::vector<std::uint32_t> m_out;
};

} // namespace

TEST(PanoramaPrep, MatchesAWholePictureReference)
{
    struct Case {
        std::size_t w, h;
    };
    // 130: a last tile column of 2 pixels, which the reach of a change at
    // column 0 covers and passes; 5 x 3: narrower and lower than the reach.
    Case const cases[] = { { 130, 70 }, { 64, 64 }, { 100, 50 }, { 5, 3 }, { 70, 1 } };
    for (auto const& c : cases) {
        for (unsigned s : { 0u, 1u }) {
            for (bool sharpen : { false, true }) {
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " s " << s << " sharpen " << sharpen);
                auto picture = noise(c.w * c.h, static_cast<std::uint32_t>(c.w * 31 + c.h));
                PanoramaPrep prep;
                ASSERT_GT(prep.update(picture, c.w, sharpen, s), 0u);
                ASSERT_TRUE(std::ranges::equal(prep.out(), Reference(picture, c.w, c.h, sharpen, s).out()));
                // A few pixels change: the tiles redone by the change test give
                // the same picture as a fresh preparation.
                for (std::size_t i : { std::size_t(0), c.w - 1, c.w * (c.h - 1), c.w * c.h / 2 })
                    picture[i] = static_cast<std::uint16_t>(~picture[i]);
                ASSERT_GT(prep.update(picture, c.w, sharpen, s), 0u);
                ASSERT_TRUE(std::ranges::equal(prep.out(), Reference(picture, c.w, c.h, sharpen, s).out()));
            }
        }
    }
}

namespace {

std::uint64_t digest(std::span<const std::uint32_t> pixels)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : pixels)
        for (int b = 0; b < 4; ++b) {
            h ^= (p >> (8 * b)) & 255;
            h *= 1099511628211ull;
        }
    return h;
}

// Noise over broad ramps: smooth stretches (where the clamps rarely act) and
// hard edges (where they do).
std::vector<std::uint16_t> ramps_and_noise(std::size_t w, std::size_t h)
{
    auto v = noise(w * h, 77);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            if ((x / 97 + y / 41) % 3 != 0)
                v[y * w + x] = static_cast<std::uint16_t>(((x * 3 / 7) & 31) << 11 | ((y / 5) & 63) << 5 | ((x + y) / 9 & 31));
    return v;
}

} // namespace

// Digests of whole preparations of a game-sized panorama (2048 columns, a
// last tile row of 16 rows), taken before the tile kernels were rewritten in
// vector form: both lane widths give these bytes.
TEST(PanoramaPrep, GameSizedDigests)
{
    struct Case {
        bool sharpen;
        unsigned s;
        std::uint64_t digest;
    };
    Case const cases[] = {
        { false, 0, 1556699725817835853ull },
        { true, 0, 5817632051491269648ull },
        { false, 1, 12484708651871106382ull },
        { true, 1, 18142924599755179121ull },
    };
    auto const picture = ramps_and_noise(2048, 720);
    for (auto const& c : cases) {
        PanoramaPrep prep;
        prep.update(picture, 2048, c.sharpen, c.s);
        EXPECT_EQ(digest(prep.out()), c.digest) << c.sharpen << " " << c.s;
    }
}

// Every tile of pictures whose last tile column and row are narrow, in the
// baseline vectors and in the processor's widest: the same slices. The last
// columns' widths put the vector loops' ends everywhere: rows of fewer than
// sixteen pixels, exactly sixteen, one more, and a wide column's tail.
TEST(PanoramaPrep, BothLaneWidthsGiveTheSameTiles)
{
    std::size_t const h = 64 * 2 + 5;
    for (std::size_t last : { 37u, 1u, 11u, 12u, 13u, 16u, 63u }) {
        std::size_t const w = 2048 + last;
        auto const picture = ramps_and_noise(w, h);
        for (unsigned s : { 0u, 1u }) {
            for (bool sharpen : { false, true }) {
                std::size_t const slice_size = (w << s) * (64u << s);
                for (std::size_t ty = 0; ty < 3; ++ty) {
                    for (std::size_t tx : { std::size_t(0), std::size_t(5), std::size_t(31), std::size_t(32) }) {
                        std::vector<std::uint32_t> base(slice_size, 0x01020304), wide(slice_size, 0x01020304);
                        prep_tile(picture, w, h, tx, ty, sharpen, s, base, false);
                        prep_tile(picture, w, h, tx, ty, sharpen, s, wide, true);
                        EXPECT_TRUE(base == wide) << "last " << last << " s " << s << " sharpen " << sharpen << " tile " << tx << "," << ty;
                    }
                }
            }
        }
    }
}

// Prepared in parts, a few tile rows a call, the output is that of one
// update of the newest picture: also when the picture changes between the
// parts (the tiles left to prepare and the changed ones are both prepared
// from it) and when only some tile rows hold changed tiles.
TEST(PanoramaPrep, InPartsGivesTheSameOutput)
{
    struct Case {
        char const* name;
        std::size_t width, height;
        bool sharpen;
        unsigned shift;
        std::size_t rows_a_call;
        std::size_t change_after; // calls before the picture changes (0: never)
        bool fresh;               // a new picture of a new size, not a change
        std::size_t calls;        // calls that prepared something
    };
    Case const cases[] = {
        { "one row a call", 2048, 488, false, 0, 1, 0, true, 8 },
        { "three rows a call, doubled", 2048, 488, true, 1, 3, 0, true, 3 },
        { "all at once", 300, 130, true, 1, 100, 0, true, 1 },
        { "a change on the way", 2048, 488, true, 1, 3, 1, true, 4 },
        { "a change after the last part", 2048, 488, false, 0, 2, 4, true, 5 },
        { "few changed rows", 2048, 488, true, 0, 1, 0, false, 1 },
    };
    for (auto const& c : cases) {
        auto picture = noise(c.width * c.height, 7);
        PanoramaPrep parts(true);
        if (!c.fresh) {
            parts.update(picture, c.width, c.sharpen, c.shift);
            parts.take_changes();
            for (std::size_t y = 100; y < 120; ++y)
                for (std::size_t x = 30; x < 90; ++x)
                    picture[y * c.width + x] ^= 0x0F0F;
        }
        std::size_t const tiles = parts.begin_update(picture, c.width, c.sharpen, c.shift);
        EXPECT_GT(tiles, 0u) << c.name;
        EXPECT_TRUE(parts.pending()) << c.name;
        std::size_t calls = 0;
        while (parts.pending()) {
            EXPECT_GT(parts.prepare_rows(c.rows_a_call), 0u) << c.name;
            ++calls;
            if (calls == c.change_after) {
                for (std::size_t y = 60; y < 75; ++y)
                    for (std::size_t x = c.width - 20; x < c.width; ++x)
                        picture[y * c.width + x] ^= 0x3333;
                parts.begin_update(picture, c.width, c.sharpen, c.shift);
            }
            ASSERT_LT(calls, 50u) << c.name;
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(parts.prepare_rows(1), 0u) << c.name;
        PanoramaPrep whole;
        whole.update(picture, c.width, c.sharpen, c.shift);
        ASSERT_EQ(parts.out().size(), whole.out().size()) << c.name;
        EXPECT_TRUE(std::ranges::equal(parts.out(), whole.out())) << c.name;
        EXPECT_EQ(parts.changes().kind, c.fresh ? PanoChanges::Kind::Everything : PanoChanges::Kind::Tiles) << c.name;
    }
}

TEST(PanoramaPrep, MemoryTakenAheadChangesNothing)
{
    struct Case {
        char const* name;
        std::size_t reserved_width, reserved_height; // the memory taken ahead
        unsigned reserved_shift;
        std::size_t width, height;                   // the picture prepared
        unsigned shift;
        bool prepared_before;                        // a picture prepared before the reserve
        bool stopped;                                // the writing stopped at once
    };
    Case const cases[] = {
        { "the same size", 300, 130, 1, 300, 130, 1, false, false },
        { "a smaller picture", 300, 130, 1, 200, 100, 0, false, false },
        { "a larger picture", 200, 100, 0, 300, 130, 1, false, false },
        { "after a picture", 300, 130, 1, 300, 130, 1, true, false },
        { "the writing stopped", 700, 800, 1, 700, 800, 1, false, true },
    };
    for (auto const& c : cases) {
        auto const first = noise(c.width * c.height, 3);
        auto const picture = noise(c.width * c.height, 11);
        PanoramaPrep ahead(true);
        PanoramaPrep plain(true);
        if (c.prepared_before) {
            ahead.update(first, c.width, true, c.shift);
            plain.update(first, c.width, true, c.shift);
            ahead.take_changes();
            plain.take_changes();
        }
        auto const shown = std::vector<std::uint32_t>(ahead.out().begin(), ahead.out().end());
        std::atomic<bool> const stop { c.stopped };
        ahead.reserve(c.reserved_width, c.reserved_height, c.reserved_shift, &stop);
        EXPECT_TRUE(std::ranges::equal(ahead.out(), shown)) << c.name;
        EXPECT_FALSE(ahead.pending()) << c.name;
        EXPECT_EQ(ahead.update(picture, c.width, true, c.shift), plain.update(picture, c.width, true, c.shift)) << c.name;
        EXPECT_EQ(ahead.changes(), plain.changes()) << c.name;
        ASSERT_EQ(ahead.out().size(), (c.width * c.height) << (2 * c.shift)) << c.name;
        EXPECT_TRUE(std::ranges::equal(ahead.out(), plain.out())) << c.name;
    }
}

// Rows told changed in several ranges: changes inside any range are found
// (and prepared as a whole preparation does), those outside every range
// are not looked for.
TEST(PanoramaPrep, ChangedRowsInRanges)
{
    auto picture = noise(256 * 640, 3); // 4 x 10 tiles
    PanoramaPrep prep;
    ASSERT_EQ(prep.update(picture, 256, true, 0), 40u);
    std::vector<PanoramaPrep::Rows> const ranges { { 10, 20 }, { 300, 310 }, { 630, 700 } };
    struct Case {
        std::size_t x, y;
        std::size_t tiles; // found and prepared again
    };
    for (auto const c : { Case { 100, 15, 1 }, Case { 2, 305, 2 }, Case { 200, 639, 1 }, Case { 100, 150, 0 }, Case { 100, 20, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        picture[c.y * 256 + c.x] ^= 0x1234;
        std::size_t const tiles = prep.begin_update(picture, 256, true, 0, ranges);
        EXPECT_EQ(tiles, c.tiles);
        while (prep.pending())
            prep.prepare_rows(SIZE_MAX);
        if (c.tiles == 0) {
            picture[c.y * 256 + c.x] ^= 0x1234; // left as the preparation took it
            continue;
        }
        PanoramaPrep fresh;
        fresh.update(picture, 256, true, 0);
        EXPECT_TRUE(std::ranges::equal(prep.out(), fresh.out()));
    }
}

} // namespace panorama_prep_test

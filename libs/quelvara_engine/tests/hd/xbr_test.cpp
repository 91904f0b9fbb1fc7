// Tests of the xBR upscaler and of the interface scaler's tile bookkeeping.
#include "quelvara_engine/hd/xbr.h"

#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/hd.h"

#include <gtest/gtest.h>

namespace hd_xbr_test {

using namespace quelvara_engine::hd;

namespace {

std::vector<std::uint16_t> interface_frame()
{
    // Diagonal stripes and a few rectangles: edges in every direction.
    std::vector<std::uint16_t> f(640 * 480);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x)
            f[y * 640 + x] = ((x + y) / 7) % 3 == 0 ? 0xF800 : ((x * 3 + y) / 11) % 2 ? 0x07E0 : 0x001F;
    return f;
}

auto const every_tile = [](std::size_t, std::size_t) { return true; };

} // namespace

TEST(Xbr, FlatAreasDoublePixels)
{
    std::vector<std::uint32_t> source(8 * 6);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = i < 24 ? 0x112233 : 0x445566; // two flat halves: E = H or E = F everywhere but the seam
    std::vector<std::uint32_t> out(16 * 12, 0xDEAD);
    xbr2x(source, 8, 6, 0, 0, 8, 6, out, 0);
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            EXPECT_EQ(out[y * 16 + x], source[(y / 2) * 8 + x / 2]) << x << "," << y;
}

TEST(Xbr, DiagonalEdgesAreSmoothedWithinTheirColours)
{
    // A staircase: black above the diagonal, white below it.
    std::vector<std::uint32_t> source(16 * 16);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            source[y * 16 + x] = x > y ? 0 : 0xFFFFFF;
    std::vector<std::uint32_t> out(32 * 32, 0);
    xbr2x(source, 16, 16, 0, 0, 16, 16, out, 0);
    int blended = 0;
    for (auto p : out) {
        std::uint32_t const r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        EXPECT_EQ(p >> 24, 0u);
        blended += (p != 0 && p != 0xFFFFFF);
    }
    EXPECT_GT(blended, 10);
    // A rectangle that reaches past the picture is clipped; one that writes
    // into a slice starting lower is placed by the first row.
    std::vector<std::uint32_t> lower(32 * 4, 0);
    xbr2x(source, 16, 16, 0, 14, 40, 40, lower, 28);
    for (std::size_t x = 0; x < 32; ++x)
        EXPECT_EQ(lower[x], out[28 * 32 + x]);
}

TEST(Xbr, SamePixels)
{
    std::vector<std::uint16_t> a { 1, 2, 3 }, b { 1, 2, 3 }, c { 1, 2 };
    EXPECT_TRUE(same_pixels(a, b));
    EXPECT_FALSE(same_pixels(a, c));
}

TEST(InterfaceScaler, RedoesOnlyWhatChanged)
{
    auto frame = interface_frame();
    InterfaceScaler scaler(true);
    scaler.update(frame, 2, every_tile);
    EXPECT_EQ(scaler.last_first_pass(), 1200u);
    EXPECT_EQ(scaler.take_changes().kind, PanoChanges::Kind::Everything);
    scaler.update(frame, 2, every_tile);
    EXPECT_EQ(scaler.last_first_pass(), 0u);
    frame[100 * 640 + 100] ^= 0xFFFF; // tile (6, 6)
    scaler.update(frame, 2, every_tile);
    EXPECT_EQ(scaler.last_first_pass(), 9u);
    auto changes = scaler.take_changes();
    EXPECT_EQ(changes.kind, PanoChanges::Kind::Tiles);
    EXPECT_EQ(changes.tiles.size(), 9u);
    frame[0] ^= 0xFFFF; // a corner tile has four neighbours with itself
    scaler.update(frame, 2, every_tile);
    EXPECT_EQ(scaler.last_first_pass(), 4u);
    // The result equals a fresh upscale of the changed frame.
    InterfaceScaler fresh;
    fresh.update(frame, 2, every_tile);
    EXPECT_TRUE(std::equal(fresh.out().begin(), fresh.out().end(), scaler.out().begin()));
    // Switching to 4x rebuilds everything.
    scaler.update(frame, 4, every_tile);
    EXPECT_EQ(scaler.factor(), 4u);
    EXPECT_EQ(scaler.out().size(), 2560u * 1920u);
    EXPECT_EQ(scaler.last_first_pass(), 1200u);
}

TEST(InterfaceScaler, OnlyNeededTilesAndTheirLaterTurn)
{
    auto frame = interface_frame();
    InterfaceScaler scaler;
    scaler.update(frame, 2, [](std::size_t tx, std::size_t) { return tx < 2; });
    EXPECT_EQ(scaler.last_first_pass(), 60u);
    EXPECT_EQ(scaler.out()[0 * 1280 + 1000], 0u); // tile 31 was not needed: still black
    scaler.update(frame, 2, every_tile);
    EXPECT_EQ(scaler.last_first_pass(), 1140u);
}

TEST(InterfaceScaler, SameOutputForOneAndManyWorkers)
{
    auto frame = interface_frame();
    std::vector<std::uint32_t> results[4];
    std::size_t const threads[4] = { 1, 2, 7, 8 };
    for (int k = 0; k < 4; ++k) {
        ParallelismOverride use(threads[k]);
        InterfaceScaler scaler;
        scaler.update(frame, 4, every_tile);
        results[k].assign(scaler.out().begin(), scaler.out().end());
    }
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(results[0] == results[k]) << threads[k];
}

} // namespace hd_xbr_test

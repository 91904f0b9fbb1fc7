// The RGB565 widening tables: bit replication and scaling to the byte.
#include "quelvara_formats/rgb565.h"
#include "quelvara_formats/rgb565_pixel.h"

#include <gtest/gtest.h>

namespace rgb565_test {

namespace rgb565 = quelvara_formats::rgb565;

TEST(Rgb565, ReplicatedValues)
{
    struct Case {
        std::uint16_t rgb565;
        std::uint32_t rgb888;
    };
    Case const cases[] = {
        { 0x0000, 0x00000000 },
        { 0xFFFF, 0x00FFFFFF },
        { 0xF800, 0x00FF0000 },
        { 0x07E0, 0x0000FF00 },
        { 0x001F, 0x000000FF },
        { 0x0801, 0x00080008 }, // lowest red and blue: 8, low bits from the top bits (0)
        { 0x8410, 0x00848284 }, // r5 16, g6 32, b5 16
        { 0x0020, 0x00000400 }, // lowest green
    };
    auto const& table = rgb565::replicated();
    for (auto const& c : cases)
        EXPECT_EQ(table[c.rgb565], c.rgb888) << std::hex << c.rgb565;
    EXPECT_EQ(&rgb565::replicated(), &table); // one shared table
    for (std::uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(table[v] >> 24, 0u) << v;
}

TEST(Rgb565, ScaledValues)
{
    struct Case {
        std::uint16_t rgb565;
        std::uint32_t xrgb;
    };
    Case const cases[] = {
        { 0x0000, 0x00000000 },
        { 0xFFFF, 0x00FFFFFF },
        { 0xF800, 0x00FF0000 },
        { 0x07E0, 0x0000FF00 },
        { 0x001F, 0x000000FF },
        { 0x0841, 0x00080808 }, // r 1, g 2, b 1
        { 0x8410, 0x00838183 }, // r 16 -> 131, g 32 -> 129, b 16 -> 131
    };
    auto const& table = rgb565::scaled();
    for (auto const& c : cases)
        EXPECT_EQ(table[c.rgb565], c.xrgb) << std::hex << c.rgb565;
    EXPECT_EQ(&rgb565::scaled(), &table);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        auto const p = static_cast<std::uint16_t>(v);
        ASSERT_EQ(table[v], (rgb565::red5(p) * 255 / 31) << 16 | (rgb565::green6(p) * 255 / 63) << 8 | rgb565::blue5(p) * 255 / 31);
    }
}

// The per-pixel widening gives the table's value for every pixel, and works
// at compile time.
TEST(Rgb565, ScaledPixelMatchesTheScaledTableEverywhere)
{
    static_assert(rgb565::scaled_pixel(0xFFFF) == 0x00FFFFFF);
    static_assert(rgb565::scaled_pixel(0x8410) == 0x00838183);
    auto const& table = rgb565::scaled();
    for (std::uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(rgb565::scaled_pixel(static_cast<std::uint16_t>(v)), table[v]) << std::hex << v;
}

} // namespace rgb565_test

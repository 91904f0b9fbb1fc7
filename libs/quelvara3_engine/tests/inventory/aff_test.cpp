// The sprite helpers with opacity: the record of each drawing (copied,
// blended at its level, nothing, unplaced) and the pixels drawn, in 16 and
// 32 bits; a bank of the other depth is refused though the record says
// copied; a sprite without position goes to its stored one or nowhere.
#include "quelvara3_engine/inventory/aff.h"

#include "sprite_banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace inventory_aff_test {

namespace {

using namespace quelvara3_engine::inventory;
using inventory_test::ink;
using inventory_test::solid_bank;
using D = Aff::Drawing;

template<class P>
void check_opacity_rule(bool out32)
{
    auto const bank = solid_bank(out32, { std::pair { 4, 3 } });
    struct Case {
        float opacity;
        D drawing;
        std::uint8_t level;
    };
    Case const cases[] = { { 0.0f, D::Nothing, 0 }, { -1.0f, D::Nothing, 0 }, { 1.0f, D::Copied, 0 }, { 7.5f, D::Copied, 0 },
        { 0.5f, D::Blended, 15 }, { 0.99f, D::Blended, 30 }, { 0.01f, D::Blended, 0 } };
    for (auto const& c : cases) {
        std::vector<P> pixels(10 * 8, P(0));
        auto const record = aff(std::span(pixels), 10, 8, "bank", bank, 0, c.opacity, 2, 3);
        EXPECT_EQ(record, (Aff { "bank", 0, 2, 3, c.opacity, c.drawing, c.level })) << c.opacity;
        P const expected = c.drawing == D::Copied ? P(ink(bank, 0)) : P(0);
        if (c.drawing != D::Blended) {
            EXPECT_EQ(pixels[3 * 10 + 2], expected) << c.opacity; // the top-left corner
            EXPECT_EQ(pixels[5 * 10 + 5], expected) << c.opacity; // the bottom-right one
        }
        EXPECT_EQ(pixels[2 * 10 + 2], P(0)) << c.opacity;
        EXPECT_EQ(pixels[3 * 10 + 6], P(0)) << c.opacity;
        if (c.drawing == D::Blended) {
            // The same as the bank's translucent drawing at that level.
            std::vector<P> blended(10 * 8, P(0));
            bank.draw_trs(quelvara3_data::spr::BlitTarget<P> { blended, 10, 0, 8, 0, 10 }, true, 2, 3, 0, c.level);
            EXPECT_EQ(pixels, blended) << c.opacity;
        }
    }
}

TEST(Aff, OpacityRuleIn16And32Bits)
{
    check_opacity_rule<std::uint16_t>(false);
    check_opacity_rule<std::uint32_t>(true);
}

TEST(Aff, OtherDepthIsRefusedButRecordedAsCopied)
{
    auto const bank16 = solid_bank(false, { std::pair { 4, 3 } });
    std::vector<std::uint32_t> pixels(10 * 8, 7);
    auto const record = aff(std::span(pixels), 10, 8, "b", bank16, 0, 1.0f, 0, 0);
    EXPECT_EQ(record.drawing, D::Copied);
    EXPECT_TRUE(std::ranges::all_of(pixels, [](std::uint32_t p) { return p == 7; }));
    // A frame that does not hold its size is not touched either.
    auto const bank32 = solid_bank(true, { std::pair { 4, 3 } });
    std::vector<std::uint32_t> tiny(5, 7);
    EXPECT_EQ(aff(std::span(tiny), 10, 8, "b", bank32, 0, 1.0f, 0, 0).drawing, D::Copied);
    EXPECT_TRUE(std::ranges::all_of(tiny, [](std::uint32_t p) { return p == 7; }));
}

TEST(Aff, WithoutXTheStoredPositionOrNowhere)
{
    auto const placed = solid_bank(true, { std::pair { 2, 2 } }, std::array<std::int16_t, 2> { 5, 4 });
    std::vector<std::uint32_t> pixels(10 * 8, 0);
    auto const record = aff_at(std::span(pixels), 10, 8, "p", placed, 0, 1.0f, std::nullopt, 1);
    EXPECT_EQ(record.x, kNoX);
    EXPECT_EQ(record.y, 1);
    EXPECT_EQ(pixels[4 * 10 + 5], ink(placed, 0));
    EXPECT_EQ(pixels[1 * 10 + 0], 0u);

    // Without a stored position the sprite lands outside the frame.
    auto const loose = solid_bank(true, { std::pair { 2, 2 } });
    std::vector<std::uint32_t> clear(10 * 8, 0);
    EXPECT_EQ(aff_at(std::span(clear), 10, 8, "l", loose, 0, 1.0f, std::nullopt, 1).drawing, D::Copied);
    EXPECT_TRUE(std::ranges::all_of(clear, [](std::uint32_t p) { return p == 0; }));
}

TEST(Aff, CentredWithIntegerHalvesOrUnplaced)
{
    auto const bank = solid_bank(false, { std::pair { 5, 3 }, std::nullopt });
    std::vector<std::uint16_t> pixels(20 * 10, 0);
    auto const record = aff_centre(std::span(pixels), 20, 10, "c", bank, 0, 1.0f, 10, 5);
    // 5 × 3 around (10, 5): top-left (10 − 2, 5 − 1).
    EXPECT_EQ(record, (Aff { "c", 0, 8, 4, 1.0f, D::Copied, 0 }));
    EXPECT_EQ(pixels[4 * 20 + 8], ink(bank, 0));
    EXPECT_EQ(pixels[4 * 20 + 7], 0);
    Aff const unplaced { {}, 0, 0, 0, 0.0f, D::Unplaced, 0 };
    EXPECT_EQ(aff_centre(std::span(pixels), 20, 10, "c", bank, 1, 1.0f, 10, 5), unplaced); // an empty entry
    EXPECT_EQ(aff_centre(std::span(pixels), 20, 10, "c", bank, 9, 1.0f, 10, 5), unplaced); // past the bank
    EXPECT_EQ(aff_centre(std::span(pixels), 20, 10, "c", bank, 0, 0.0f, 10, 5), unplaced);
}

} // namespace

} // namespace inventory_aff_test

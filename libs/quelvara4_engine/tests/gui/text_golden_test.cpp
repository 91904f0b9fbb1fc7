// Text drawn into a small frame, compared with a picture a person has looked at.
#include "../golden.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

namespace gui_text_golden_test {

namespace {

namespace text = quelvara4_engine::gui::text;
namespace fx = q4_text_fixtures;

TEST(Q4TextGolden, ColouredAlignedLines)
{
    std::vector<std::uint32_t> frame(64 * 48, 0x00F0E8D0);
    auto font = fx::font();
    // Centred red and blue words on two lines, then a right-aligned line
    // two line heights lower, at half strength.
    auto centred = text::build(font, text::parse_markup("<section style='center'><color r='200'>QUELVARA<br><color b='180' g='60'>4 LEVEL"), { 60, false, 0 });
    text::draw(frame, 64, 48, font, centred, 2, 1, std::nullopt, 0xFFFFFFFF);
    auto right = text::build(font, text::parse_markup("<section style='right'>VALUE"), { 60, false, 0 });
    text::draw(frame, 64, 48, font, right, 2, 34, std::nullopt, 0x90FFFFFF);
    q4_golden::expect_golden("text_64x48.png", frame, 64, 48);
}

} // namespace

} // namespace gui_text_golden_test

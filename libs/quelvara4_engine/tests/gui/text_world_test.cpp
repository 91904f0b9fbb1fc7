// The font of the generated 3D edition (tools/g4world) through the font
// cache: read by game path from the folder, laid out with its kerning pair
// and drawn; names that leave the folder are never read.
#include "quelvara4_engine/gui/text.h"

#include "quelvara4_data/files.h"

#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

namespace gui_text_world_test {

namespace {

namespace text = quelvara4_engine::gui::text;

TEST(Q4TextWorld, GeneratedFontLaysOutAndDraws)
{
    G4_WORLD_OR_SKIP();
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    text::FontCache cache;
    auto font = cache.get(files, "fonts/SMALL.tef"); // game paths in any case
    ASSERT_TRUE(font);
    EXPECT_EQ(font->ascent(), 12.0f);
    EXPECT_EQ(font->line_height(), 16.0f);
    // A (width 2, bearing 0.5, advance 3) then V (advance 8) pulled back by
    // the file's pair (A, V, -1.5): 3 + 8 - 1.5 less A's bearing.
    auto layout = text::build(*font, text::parse_markup("AV"), { 100, false, 0 });
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].width, 9.0f);
    // The grey atlas is all ink: the A's quad comes out solid.
    std::vector<std::uint32_t> frame(16 * 16, 0x00FFFFFF);
    text::draw(frame, 16, 16, *font, layout, 0, 0, std::nullopt, 0xFFFFFFFF);
    auto quads = text::line_quads(*font, layout, layout.lines[0]);
    ASSERT_EQ(quads.size(), 2u);
    for (std::int32_t y = quads[0].top; y < quads[0].bottom; ++y)
        for (std::int32_t x = quads[0].left; x < quads[0].right; ++x)
            EXPECT_EQ(frame[static_cast<std::size_t>(y * 16 + x)], 0u) << x << "," << y;
}

TEST(Q4TextWorld, FontNamesStayInTheGameFolder)
{
    G4_WORLD_OR_SKIP();
    // A font file beside the game folder, named from inside it.
    quelvara_testing::write_file(world.folder.parent_path() / "outside.tef", world.read("Fonts/Small.tef"));
    quelvara4_data::files::Q4Files files(std::make_shared<quelvara_data::StdDir>(world.folder));
    text::FontCache cache;
    std::string warnings = quelvara_testing::warnings_while([&] {
        EXPECT_FALSE(cache.get(files, "../outside.tef"));
        EXPECT_FALSE(cache.get(files, "Fonts/../../outside.tef"));
        EXPECT_FALSE(cache.get(files, "..\\outside.tef"));
    });
    EXPECT_NE(warnings.find("TeFont2::load: can't load ../outside.tef"), std::string::npos) << warnings;
}

} // namespace

} // namespace gui_text_world_test

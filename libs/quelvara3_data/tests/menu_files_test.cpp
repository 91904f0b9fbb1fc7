// The generated installation's menu page files (tools/g3world/g3saves.py):
// the main menu's layout and tooltips read through the game's files, the
// tooltips attached, the background bank found at its menu path; the
// hostile variant's climbing bank name refused and its open blocks kept.
#include "quelvara3_data/qvl.h"
#include "quelvara3_data/spr.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace menu_files_test {

namespace {

using namespace quelvara3_data;

// A game path without its "Datas/", as the game's files take it.
std::string in_datas(std::string const& path) { return path.substr(std::string_view("Datas/").size()); }

qvl::Layout main_menu(Q3Files const& files)
{
    auto const path = qvl::layout_path("i_princ");
    EXPECT_TRUE(path);
    auto const bytes = files.read(in_datas(*path));
    EXPECT_TRUE(bytes);
    qvl::Layout layout = qvl::Layout::parse(bytes ? tokens::Bytes(*bytes) : tokens::Bytes(), 800, 600);
    auto const tips_path = qvl::tooltip_path("eng", "i_princ");
    auto const tips = files.read(in_datas(*tips_path));
    EXPECT_TRUE(tips);
    auto const unmatched = layout.apply_tooltips(qvl::parse_tooltips(tips ? tokens::Bytes(*tips) : tokens::Bytes()));
    EXPECT_THAT(unmatched, ::testing::ElementsAre("bt_none"));
    return layout;
}

TEST(Q3MenuFiles, MainMenuOfTheWalk)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto const files = w.files();
    qvl::Layout const layout = main_menu(files);
    EXPECT_THAT(layout.errors, ::testing::IsEmpty());
    EXPECT_EQ(layout.sound_when_opened, "menu_open");
    ASSERT_EQ(layout.elements.size(), 3u);
    auto const& button = layout.elements[1];
    EXPECT_EQ(button.element_type().kind, qvl::ElementKind::BtAnime);
    EXPECT_EQ(button.pos, (std::array { 100, 200, 0, 0 }));
    EXPECT_EQ(button.frame_time, 0.04f);
    EXPECT_EQ(button.bulle_text, "Charger une partie");
    EXPECT_EQ(button.texte, "  Reprendre une partie\n\nsauvegard\xE9" "e");
    EXPECT_EQ(layout.elements[2].color, (std::array { 255, 224, 0 })); // carried from the button
    EXPECT_FALSE(layout.elements[0].clickable);

    // The background bank at its menu path, drawn at 32 bits.
    auto const bank_path = qvl::menu_sprite_path(800, *layout.elements[0].nomspr);
    ASSERT_TRUE(bank_path);
    EXPECT_EQ(*bank_path, "Datas/menu/spr_800/32bits/fond/menu.spr");
    auto const bytes = files.read(in_datas(*bank_path));
    ASSERT_TRUE(bytes);
    auto const bank = spr::Bank::parse(*bytes, true);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->info(0)->width, 64);
}

TEST(Q3MenuFiles, HostileMainMenu)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant hostile");
    qvl::Layout const layout = main_menu(w.files());
    EXPECT_EQ(layout.errors, (std::vector<qvl::LayoutError> { { qvl::LayoutError::Kind::Unclosed } }));
    ASSERT_EQ(layout.elements.size(), 3u);
    EXPECT_EQ(qvl::menu_sprite_path(800, *layout.elements[0].nomspr), std::unexpected(qvl::PathError::UnsafeName));
    EXPECT_EQ(layout.elements[2].color, (std::array { 1, 2, 3 }));
    EXPECT_EQ(layout.elements[2].texte, "never closed");
}

} // namespace

} // namespace menu_files_test

// The menu of the generated game-2 installation (tools/g2world/g2menu.py):
// every page builds and draws from its files without a warning, and
// ImageMagick reads the page backgrounds as the menu does.
#include "menu_fixture.h"

#include "quelvara2_data/edition.h"
#include "quelvara2_data/tga.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace menu_g2world_menu_test {

namespace {

using namespace q2menu_test;
using quelvara_testing::shell_quote;
using quelvara_testing::warnings_while;

quelvara2_data::Q2Files generated_files()
{
    auto const& g = g2_world::generated("normal");
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    EXPECT_TRUE(rows);
    if (rows) {
        EXPECT_TRUE(quelvara2_data::add_rows(editions, *rows));
    }
    auto files = quelvara2_data::Q2Files::open_dir(g.folder, {}, editions);
    EXPECT_TRUE(files) << (files ? "" : quelvara2_data::message(files.error()));
    return std::move(*files);
}

TEST(MenuG2World, EveryPageBuildsAndDrawsFromTheGeneratedFiles)
{
    FakeHost host(generated_files());
    host.saves_in({ 0, 2 });
    std::unique_ptr<Menu> menu;
    std::vector<std::uint16_t> frame(kPixels, 0);
    auto const log = warnings_while([&] {
        menu = Menu::create(host.files());
        for (std::uint8_t k = 0; k <= 9; ++k) {
            menu->build(host, *page_kind(k), 2);
            menu->frame(host, std::span<std::uint16_t>(frame));
        }
    });
    // The made-up font name falls back to the program's own face.
    EXPECT_EQ(log.find("quelvara2_engine::menu"), std::string::npos) << log;
    EXPECT_EQ(menu->page()->kind, PageKind::Credits);
    EXPECT_EQ(menu->page()->credits->pages(), 1u);
    EXPECT_EQ(menu->texts().line(quelvara2_data::menu_txt::kOptionsMenu, 9).size(), std::string_view("OptionsMenu 9").size());
}

TEST(MenuG2World, ImageMagickReadsTheBackgroundsAsTheMenuDoes)
{
    ASSERT_TRUE(quelvara_testing::have_tool("identify")) << "install imagemagick (tools/deps/q2engine.test.debian)";
    auto const& g = g2_world::generated("normal");
    auto files = generated_files();
    for (auto name : { "f_player.tga", "f_main.tga", "f_option.tga", "f_son.tga", "f_load.tga", "f_cred07.tga" }) {
        auto const path = g.folder / "spr" / "menu" / name;
        auto const seen = quelvara_testing::run("identify -format '%w %h %[fx:int(255*p{5,7}.r)] %[fx:int(255*p{5,7}.g)] %[fx:int(255*p{5,7}.b)]' "
            + shell_quote(path.string()) + " 2>&1");
        ASSERT_EQ(seen.exit_code, 0) << seen.out;
        auto const bytes = files.read(quelvara2_data::Folder::SprMenu, name);
        ASSERT_TRUE(bytes) << name;
        auto const bgr = quelvara2_data::tga::Bgr24::parse(*bytes);
        ASSERT_TRUE(bgr) << name;
        std::size_t const at = 3 * (7 * 640 + 5);
        EXPECT_EQ(seen.out, fmt::format("{} {} {} {} {}", bgr->width, bgr->height, bgr->pixels[at + 2], bgr->pixels[at + 1], bgr->pixels[at]))
            << name;
        std::vector<std::uint16_t> picture(3, 1);
        Menu::tga_into(files, name, picture);
        EXPECT_EQ(picture.size(), kPixels);
    }
}

// A page whose background cannot be shown (the player page's picture
// emptied) is told to the player with the file and the true reason, and
// names the file at its top over the black that stands in for it.
TEST(MenuG2World, APageWhosePictureIsEmptiedNamesItOnScreenAndInTheNotice)
{
    namespace fs = std::filesystem;
    auto const& g = g2_world::generated("normal");
    quelvara_testing::TempDir dir;
    fs::copy(g.folder, dir / "game", fs::copy_options::recursive);
    fs::remove(dir / "game" / "spr" / "menu" / "f_player.tga");
    quelvara_testing::write_file(dir / "game" / "spr" / "menu" / "f_player.tga", std::string());
    quelvara2_data::Editions editions;
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(quelvara_testing::read_text(g.builds));
    ASSERT_TRUE(rows && quelvara2_data::add_rows(editions, *rows));
    auto files = quelvara2_data::Q2Files::open_dir(dir / "game", {}, editions);
    ASSERT_TRUE(files);
    quelvara_base::clear_notices();
    FakeHost host(std::move(*files));
    auto menu = Menu::create(host.files());
    std::vector<std::uint16_t> frame(kPixels, 0);
    warnings_while([&] {
        menu->build(host, PageKind::Player, 0);
        menu->frame(host, std::span<std::uint16_t>(frame));
    });
    EXPECT_EQ(menu->page()->missing_picture, "spr\\menu\\f_player.tga: empty");
    auto notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "spr\\menu\\f_player.tga");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Empty);
    quelvara_base::clear_notices();
    // The line is drawn in white at the top of the black page.
    auto const white = std::count(frame.begin(), frame.begin() + 30 * 640, std::uint16_t(0xFFFF));
    EXPECT_GT(white, 20);
}

} // namespace

} // namespace menu_g2world_menu_test

// Drawing game 5's menu pages: goldens of the generated game's pages,
// hidden parents, buttons by their mode, the scrolling text box, clipping,
// hit tests and the picture cache's key.
#include "g5world_fixture.h"
#include "menu_fixture.h"

#include "quelvara_formats/png_writer.h"

#include <cstdlib>

namespace quelvara5_menu_draw_test {

namespace {

using namespace q5menu;
using menu::MenuOptions;
using menu::Menus;

std::uint64_t fnv(std::span<const std::uint32_t> pixels)
{
    std::uint64_t h = 1469598103934665603ull;
    for (auto p : pixels)
        for (int i = 0; i < 3; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// Writes the frame as a PNG into the folder that QUELVARA_MENU_PNGS names,
// for a person to look at.
void dump(std::vector<std::uint32_t> const& frame, std::string const& name)
{
    char const* folder = std::getenv("QUELVARA_MENU_PNGS");
    if (!folder)
        return;
    auto png = quelvara_formats::png::encode_xrgb8888(frame, std::size_t(menu::kWidth), std::size_t(menu::kHeight));
    quelvara_testing::write_file(fs::path(folder) / (name + ".png"), png);
}

std::uint32_t pixel(std::vector<std::uint32_t> const& frame, std::int32_t x, std::int32_t y)
{
    return frame[std::size_t(y) * std::size_t(menu::kWidth) + std::size_t(x)] & 0xFFFFFF;
}

// The generated game's menus in "de", with a rescue save.
struct Generated {
    quelvara_data::SharedSource source = std::make_shared<quelvara_data::StdDir>(g5world::generated().folder);
    Fonts fonts = Fonts::load_with(*source, "de", [](std::string_view name) {
        std::vector<fs::path> folders { kLiberation };
        return quelvara_data::system_fonts::font_in(folders, name);
    });
    Menus menus { source, "de" };
    std::shared_ptr<MemSaves> saves = std::make_shared<MemSaves>();
    MenuOptions options;

    Generated()
    {
        saves->write("autoslot", bytes_of("saved autoslot"));
        menus.set_saves(saves);
    }
    std::vector<std::uint32_t> frame()
    {
        std::vector<std::uint32_t> out(menu::kPixels, 0xABCDEF);
        menus.render(out, fonts);
        return out;
    }
};

// Pictures a person has looked at (QUELVARA_MENU_PNGS=<folder> writes them):
// the title page (blue, five black entries, "Neues Spiel" red under the
// pointer, the arrow cursor), the death page (dark red, the text in the
// middle, the green focus frame of the button at the bottom right) and the
// examine page (the lantern's description scrolled by three lines between
// the two arrows, the orange lantern on the right; the text's light fringes
// are its anti-aliasing against the white box, which only pure white hides).
TEST(Q5MenuDraw, GeneratedPagesGolden)
{
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    Generated g;
    ASSERT_TRUE(g.menus.has_cursor_bank());
    g.menus.request(menu::kEnter);
    g.menus.step(g.fonts, g.options, 0.0);
    g.menus.set_cursor(200, 255);
    g.menus.step(g.fonts, g.options, 0.0);
    auto title = g.frame();
    dump(title, "title");
    EXPECT_EQ(pixel(title, 0, 0), 0x000000u);       // the border
    EXPECT_EQ(pixel(title, 10, 10), 0x283C6Eu);     // enter's colour
    EXPECT_EQ(pixel(title, 10, 50), 0x6478AAu);     // a stripe
    EXPECT_EQ(pixel(title, 201, 257), 0xFFFFFFu);   // inside the cursor
    EXPECT_EQ(pixel(title, 200, 255), 0x000000u);   // its edge
    std::size_t red = 0;
    for (std::int32_t y = 250; y < 280; ++y)
        for (std::int32_t x = 100; x < 450; ++x)
            red += pixel(title, x, y) == 0xFF0000u;
    EXPECT_GT(red, 50u); // the focused entry
    EXPECT_EQ(fnv(title), 0x0dd222ed10a485b7ull) << std::hex << fnv(title);

    g.menus.set_death_text("Du bist gest\xC3\xBCrzt.");
    g.menus.request(menu::kDeath);
    g.menus.menu()->closing = true;
    g.menus.step(g.fonts, g.options, 0.0);
    g.menus.step(g.fonts, g.options, 0.0);
    ASSERT_EQ(g.menus.menu()->page, menu::kDeath);
    g.menus.set_cursor(930, 480);
    g.menus.step(g.fonts, g.options, 0.1);
    auto death = g.frame();
    dump(death, "death");
    EXPECT_EQ(pixel(death, 10, 10), 0x780A0Au);
    EXPECT_EQ(pixel(death, 1000, 550), 0x20E020u); // focus frame 1 (of 3) after 0.1 s
    EXPECT_EQ(fnv(death), 0x7317050df2809665ull) << std::hex << fnv(death);

    g.menus.set_examine_item("lantern");
    g.menus.request(menu::kExamine);
    g.menus.menu()->closing = true;
    g.menus.step(g.fonts, g.options, 0.0);
    g.menus.step(g.fonts, g.options, 0.0);
    ASSERT_EQ(g.menus.menu()->page, menu::kExamine);
    for (int i = 0; i < 3; ++i)
        g.menus.handle(*g.menus.menu(), "down", g.options, g.fonts);
    g.menus.set_cursor(225, 495); // over the down arrow
    g.menus.step(g.fonts, g.options, 0.0);
    auto examine = g.frame();
    dump(examine, "examine");
    EXPECT_EQ(pixel(examine, 800, 400), 0xFF9020u); // the lantern at (730, 288)
    EXPECT_EQ(pixel(examine, 240, 60), 0xE02020u);  // the up arrow, idle: its first frame
    EXPECT_EQ(fnv(examine), 0xda71cea74e923dadull) << std::hex << fnv(examine);
}

// A page of one parent text and one button child, built by hand.
struct HandPage {
    MenuFiles files;
    Fonts fonts = files.fonts();
    Menus menus = files.menus();

    explicit HandPage(std::vector<menu::Element> elements)
    {
        files.add("datas/sprites2d/menu/cursor.spr", solid_bank(2, 2, 0xFFFFFF));
        menus = files.menus();
        menus.request(menu::kCredits); // any page; its elements are replaced
        MenuOptions options;
        menus.step(fonts, options, 0.0);
        menus.menu()->credits.reset();
        menus.menu()->elements = std::move(elements);
        menus.menu()->background = std::vector<std::uint32_t>(menu::kPixels, 0x000000);
        menus.set_cursor(2000, 2000); // out of the frame: the cursor draws nothing
    }
};

menu::Element button(std::optional<Bytes> normal, std::optional<Bytes> focus, std::int32_t x, std::int32_t y)
{
    menu::SpriteElement s;
    if (normal)
        s.normal = *menu::Bank::parse(*normal, true);
    if (focus)
        s.focus = *menu::Bank::parse(*focus, true);
    return menu::Element { std::nullopt, std::move(s), "button", x, y, true };
}

TEST(Q5MenuDraw, HiddenParentHidesItsChildren)
{
    menu::Element parent = button(solid_bank(10, 10, 0x0000FF), std::nullopt, 100, 100);
    parent.name = "parent";
    menu::Element child = button(solid_bank(10, 10, 0x00FF00), std::nullopt, 50, 0);
    child.parent = 0;
    HandPage page({ parent, child });
    auto& m = *page.menus.menu();
    std::vector<std::uint32_t> frame(menu::kPixels);
    page.menus.render(frame, page.fonts);
    EXPECT_EQ(pixel(frame, 155, 105), 0x00FF00u);
    EXPECT_EQ(m.walk(), (std::vector<std::size_t> { 1, 0 }));
    EXPECT_TRUE(m.inside_cached(1, 160, 110)); // both ends count
    EXPECT_FALSE(m.inside_cached(1, 161, 110));

    m.elements[0].visible = false;
    page.menus.render(frame, page.fonts);
    EXPECT_EQ(pixel(frame, 155, 105), 0x000000u);
    EXPECT_EQ(pixel(frame, 105, 105), 0x000000u);
    EXPECT_TRUE(m.walk().empty());
    EXPECT_FALSE(m.chain_visible(1));
    EXPECT_TRUE(page.menus.picture().empty());
}

TEST(Q5MenuDraw, ButtonsByTheirMode)
{
    HandPage page({ button(solid_bank(10, 10, 0x0000FF, 5), std::nullopt, 0, 0) });
    auto& s = std::get<menu::SpriteElement>(page.menus.menu()->elements[0].content);
    auto shown = [&] { return std::get<menu::SpritePicture>(page.menus.picture().at(0)); };
    std::vector<std::uint32_t> frame(menu::kPixels);
    page.menus.render(frame, page.fonts);
    EXPECT_EQ(pixel(frame, 5, 5), 0x0000FFu);
    // Hovered without a focus bank: nothing drawn.
    s.mode = 1;
    EXPECT_EQ(shown().bank, menu::BankInUse::None);
    std::fill(frame.begin(), frame.end(), 0u);
    page.menus.render(frame, page.fonts);
    EXPECT_EQ(pixel(frame, 5, 5), 0x000000u);
    // Pressed: frames 0 to 4, then 4.
    s.mode = 2;
    std::vector<std::uint32_t> frames;
    for (double t : { 0.0, 0.07, 0.14, 0.2, 0.27, 0.34, 5.0, 1e300 }) {
        s.time = t;
        EXPECT_EQ(shown().bank, menu::BankInUse::Normal);
        frames.push_back(shown().frame);
    }
    EXPECT_EQ(frames, (std::vector<std::uint32_t> { 0, 1, 2, 3, 4, 5 - 1, 4, 4 }));
    s.mode = 0;
    s.time = 3.0;
    EXPECT_EQ(shown().frame, 0u);
}

TEST(Q5MenuDraw, ScrollingTextBoxShowsItsWindowWithoutWhite)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    menu::TextElement t;
    t.font = "QvlFont_ExamineDescription";
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += i ? "\nW" : "W";
    t.text = text;
    t.width = 320;
    t.fixed_height = 360;
    t.colour = 0x000001;
    t.focus_colour.reset();
    HandPage page({ menu::Element { std::nullopt, t, "description", 80, 120, true } });
    page.files.texts();
    page.fonts = page.files.fonts();
    ASSERT_EQ(page.fonts.text_height(t.font, text, 320), 1000);
    auto& box = std::get<menu::TextElement>(page.menus.menu()->elements[0].content);
    for (std::int32_t scroll : { 0, 640 }) {
        box.scroll = scroll;
        std::vector<std::uint32_t> frame(menu::kPixels, 0);
        page.menus.menu()->background.reset();
        std::fill(frame.begin(), frame.end(), 0xFFFFFFu); // white under the box stays white
        page.menus.render(frame, page.fonts);
        std::size_t ink = 0;
        std::int32_t top = 1000;
        std::int32_t bottom = -1;
        for (std::int32_t y = 0; y < menu::kHeight; ++y)
            for (std::int32_t x = 0; x < menu::kWidth; ++x)
                if (pixel(frame, x, y) != 0xFFFFFFu) {
                    ++ink;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    EXPECT_TRUE(x >= 80 && x < 400) << x;
                }
        EXPECT_GT(ink, 100u);
        EXPECT_GE(top, 120);
        EXPECT_LT(bottom, 480) << scroll; // rows past the window are not shown
    }
}

TEST(Q5MenuDraw, ClippedAtTheFrameEdges)
{
    HandPage page({ button(solid_bank(20, 20, 0x00FF00), std::nullopt, -10, -10),
        button(solid_bank(20, 20, 0x0000FF), std::nullopt, 1014, 566),
        button(solid_bank(20, 20, 0xFF0000), std::nullopt, -30, 5), button(solid_bank(20, 20, 0xFF0000), std::nullopt, 1024, 5) });
    std::vector<std::uint32_t> frame(menu::kPixels);
    page.menus.render(frame, page.fonts);
    EXPECT_EQ(pixel(frame, 0, 0), 0x00FF00u);
    EXPECT_EQ(pixel(frame, 9, 9), 0x00FF00u);
    EXPECT_EQ(pixel(frame, 10, 10), 0x000000u);
    EXPECT_EQ(pixel(frame, 1023, 575), 0x0000FFu);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF0000u), 0); // wholly outside
    EXPECT_FALSE(page.menus.menu()->inside_cached(2, 0, 5));
    EXPECT_TRUE(page.menus.menu()->inside_cached(2, -10, 25));
}

TEST(Q5MenuDraw, FramesOfAnotherSizeAreLeftAlone)
{
    HandPage page({ button(solid_bank(20, 20, 0x00FF00), std::nullopt, 0, 0) });
    for (std::size_t size : { std::size_t(0), std::size_t(1), menu::kPixels - 1, menu::kPixels + 1 }) {
        std::vector<std::uint32_t> frame(size, 0x777777);
        page.menus.render(frame, page.fonts);
        EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x777777u), std::ptrdiff_t(size)) << size;
        page.menus.draw_cursor(frame);
        page.menus.draw_cursor_at(frame, 0, 0);
        EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x777777u), std::ptrdiff_t(size)) << size;
    }
}

TEST(Q5MenuDraw, TextHitAreaWaitsForItsMeasuredHeight)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    MenuFiles files;
    files.texts();
    Fonts fonts = files.fonts();
    Menus menus = files.menus();
    MenuOptions options;
    // A page just built: no heights yet, so its texts have no height to hit.
    auto built = menus.build(menu::kEnter, options);
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->heights.empty());
    EXPECT_TRUE(built->inside_cached(1, 110, 250));
    EXPECT_FALSE(built->inside_cached(1, 110, 251));
    // The first step measures them at its end, for the next step's hit tests.
    menus.request(menu::kEnter);
    menus.step(fonts, options, 0.0);
    std::size_t const load = index_of(menus, "load_game");
    EXPECT_EQ(menus.menu()->heights.at(load), 30);
    EXPECT_TRUE(menus.menu()->inside_cached(load, 110, 305));
    EXPECT_TRUE(menus.menu()->inside_cached(load, 450, 330));
    EXPECT_FALSE(menus.menu()->inside_cached(load, 451, 330));
}

TEST(Q5MenuDraw, PictureKeyFollowsWhatChangesThePicture)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    MenuFiles files;
    files.texts();
    Fonts fonts = files.fonts();
    Menus menus = files.menus();
    MenuOptions options;
    menus.request(menu::kEnter);
    menus.step(fonts, options, 0.0);
    auto const first = menus.picture_key();
    menus.step(fonts, options, 0.0);
    EXPECT_EQ(menus.picture_key(), first); // a still page
    menus.set_cursor(101, 251);
    menus.step(fonts, options, 0.0);
    auto const hovered = menus.picture_key();
    EXPECT_NE(hovered, first);
    auto const& text = std::get<menu::TextPicture>(hovered.elements.at(0));
    EXPECT_EQ(text.colour, menu::kRed);
    EXPECT_EQ(text.x, 100);
    EXPECT_EQ(text.y, 250);
    // The same page built again is another picture.
    menus.menu()->closing = true;
    menus.request(menu::kEnter);
    menus.step(fonts, options, 0.0);
    menus.step(fonts, options, 0.0);
    EXPECT_NE(menus.picture_key().opened, first.opened);
}

} // namespace

} // namespace quelvara5_menu_draw_test

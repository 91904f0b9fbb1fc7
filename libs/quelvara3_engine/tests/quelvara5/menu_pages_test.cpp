// Game 5's menu pages: the title page's layout, slot names and dates,
// option labels, backgrounds of every size, and pages built without their
// files.
#include "menu_fixture.h"

#include <limits>

namespace quelvara5_menu_pages_test {

namespace {

using namespace q5menu;
using menu::MenuOptions;
using menu::Menus;

// Needs an open page: menu() is dereferenced here, so a caller asserts it is not null first. An
// unknown name records a test failure in index_of and then yields the position of element 0.
std::pair<std::int32_t, std::int32_t> at(Menus const& menus, std::string_view name)
{
    return menus.menu()->abs(index_of(menus, name));
}

TEST(Q5MenuPages, TitlePagePositionsWithAndWithoutTheRescueSave)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    MenuFiles files;
    files.texts();
    Fonts fonts = files.fonts();
    // The positions below hold for entries one line of 30 pixels high. If the face measured
    // otherwise they would mean nothing, so this stops the test instead of merely noting a
    // failure.
    ASSERT_EQ(fonts.text_height("QvlFont_Default", "Rescue", 350), 30);
    MenuOptions options;
    for (bool rescue : { true, false }) {
        SCOPED_TRACE(rescue);
        Menus menus = files.menus();
        auto saves = std::make_shared<MemSaves>();
        // The file "autoslot" alone decides whether the rescue entry shows. The storage is handed
        // over before the step that opens the page.
        if (rescue)
            saves->write("autoslot", bytes_of("saved autoslot"));
        menus.set_saves(saves);
        menus.request(menu::kEnter);
        EXPECT_FALSE(menus.step(fonts, options, 0.0));
        ASSERT_NE(menus.menu(), nullptr);
        EXPECT_EQ(at(menus, "new_game"), std::make_pair(100, 250));
        EXPECT_EQ(at(menus, "load_game"), std::make_pair(100, 300));
        // Without the save the entry is hidden, not left out of the list, so index_of finds it in
        // both rounds.
        auto const& rescue_game = menus.menu()->elements[index_of(menus, "rescue_game")];
        EXPECT_EQ(rescue_game.visible, rescue);
        if (rescue) {
            // The hidden entry gives up its row: "quit_game" moves from 400 to 350 and "credits"
            // from 470 to 420, 50 pixels each, with the gap of 70 between them unchanged.
            EXPECT_EQ(at(menus, "rescue_game"), std::make_pair(100, 350));
            EXPECT_EQ(at(menus, "quit_game"), std::make_pair(100, 400));
            EXPECT_EQ(at(menus, "credits"), std::make_pair(100, 470));
        } else {
            EXPECT_EQ(at(menus, "quit_game"), std::make_pair(100, 350));
            EXPECT_EQ(at(menus, "credits"), std::make_pair(100, 420));
        }
        // The element's name is not its string's key: "quit_game" shows the string "quit_quelvara"
        // ("Quit"), while the string "quit_game" is "Leave".
        EXPECT_EQ(text_of(menus, "quit_game"), "Quit");
    }
}

TEST(Q5MenuPages, SlotNames)
{
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> slot;
    };
    // After "save_" come digits to the very end, with one plus sign allowed before them.
    // 4294967295 is the largest 32-bit number and still a slot; one more gives none instead of
    // wrapping to 0, and so does a number too long even for 64 bits.
    Case const cases[] = {
        { "save_", std::nullopt }, { "save_+", std::nullopt }, { "save_-", std::nullopt }, { "save_+7", 7u },
        { "save_12", 12u }, { "save_0", 0u }, { "load_3", std::nullopt }, { "save_3a", std::nullopt },
        { "save_4294967295", 4294967295u }, { "save_4294967296", std::nullopt }, { "save_99999999999999999999", std::nullopt },
        { "save_-1", std::nullopt }, { "back", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Menus::slot_of(c.name), c.slot) << c.name;
}

TEST(Q5MenuPages, SlotDates)
{
    MenuFiles files;
    Menus menus = files.menus();
    struct Case {
        std::int64_t seconds;
        std::int64_t offset;
        std::string_view label;
    };
    // The offset is added before the date is split up: 951868799 is the last second of 29 February
    // 2000, so 900 more reach 00:14:59 on 1 March. At the two ends of the 64-bit range the sum
    // would overflow, and the label stays at the last second of year 9999 or the first of year 0,
    // whose year is written without padding.
    Case const cases[] = {
        { 951868799, 0, "29/02/2000 (23:59:59)" },
        { 0, 0, "01/01/1970 (00:00:00)" },
        { 951868799, 900, "01/03/2000 (00:14:59)" },   // a quarter of an hour east
        { 951868799, -3600, "29/02/2000 (22:59:59)" },
        { 951782400, 0, "29/02/2000 (00:00:00)" },
        { 4102444800, 0, "01/01/2100 (00:00:00)" },
        { std::numeric_limits<std::int64_t>::max(), 3600, "31/12/9999 (23:59:59)" }, // no overflow, no wrapped year
        { std::numeric_limits<std::int64_t>::min(), -3600, "01/01/0 (00:00:00)" },
    };
    for (auto const& c : cases) {
        // The offset is captured by value because the function stays set in the menus after this
        // round's lambda object is gone. It ignores the time it is asked about, so each case has
        // one fixed offset.
        menus.set_time_offset([offset = c.offset](std::int64_t) { return offset; });
        EXPECT_EQ(menus.slot_date(c.seconds), c.label) << c.seconds << " " << c.offset;
    }
    // The last case left an offset of -3600 in place, which would make the next label 22:59:59.
    menus.set_time_offset(Menus::no_offset);
    EXPECT_EQ(menus.slot_date(951868799), "29/02/2000 (23:59:59)");
}

TEST(Q5MenuPages, SlotLabelsFromTheSaveTimes)
{
    MenuFiles files;
    files.texts();
    Menus menus = files.menus();
    MenuOptions options;
    // Without storage every slot is empty.
    auto page = menus.build(menu::kLoad, options);
    ASSERT_TRUE(page);
    // Ten slots and "back". The element's index is the slot's number, which the lookups by index
    // below rely on.
    ASSERT_EQ(page->elements.size(), 11u);
    EXPECT_EQ(std::get<menu::TextElement>(page->elements[4].content).text, "Slot 4 : empty");
    auto saves = std::make_shared<MemSaves>();
    // MemSaves stamps a file with the value of now at the moment of the write, so the time has to
    // be set before each write.
    saves->now = 951868799;
    saves->write("slot_3", bytes_of("saved slot_3"));
    saves->now = 0;
    saves->write("slot_9", bytes_of("saved slot_9"));
    saves->write("slot_10", bytes_of("saved slot_10")); // no element for it
    menus.set_saves(saves);
    // The host's offset is a whole number of quarter hours.
    menus.set_utc_offset(2 * 900);
    // Labels are made when a page is built, so the new storage and offset need a new page. With
    // 1800 seconds added, slot 3 passes midnight into 1 March and slot 9 shows half past midnight.
    page = menus.build(menu::kSave, options);
    ASSERT_TRUE(page);
    auto label = [&](std::size_t n) { return std::get<menu::TextElement>(page->elements[n].content).text; };
    EXPECT_EQ(label(0), "Slot 0 : empty");
    EXPECT_EQ(label(3), "Slot 3 : 01/03/2000 (00:29:59)");
    EXPECT_EQ(label(9), "Slot 9 : 01/01/1970 (00:30:00)");
    EXPECT_EQ(page->elements[10].name, "back");
    EXPECT_EQ(std::get<menu::TextElement>(page->elements[10].content).text, "Back");
}

TEST(Q5MenuPages, OptionLabels)
{
    EXPECT_EQ(menu::volume_label(1.0f), "100%");
    // The float nearest to a step may lie slightly above it; the label must still say 90%, not
    // 91%.
    EXPECT_EQ(menu::volume_label(0.90000004f), "90%");
    EXPECT_EQ(menu::volume_label(1.087e-6f), "0%");
    EXPECT_EQ(menu::volume_label(0.0f), "0%");

    MenuFiles files;
    files.texts();
    Menus menus = files.menus();
    MenuOptions options;
    // Both options are numbers with their own meaning: screen size 2 is 16/9 and 0 is 4/3, quality
    // 2 is low and 1 is high. The element that shows the quality is named "depth".
    options.screen_size = 2;
    options.graphic_quality = 2;
    auto graphic = menus.build(menu::kOptionGraphic, options);
    ASSERT_TRUE(graphic);
    EXPECT_EQ(std::get<menu::TextElement>(graphic->find("screen_size")->content).text, "Screen 16/9");
    EXPECT_EQ(std::get<menu::TextElement>(graphic->find("depth")->content).text, "Quality : low");
    options.screen_size = 0;
    options.graphic_quality = 1;
    graphic = menus.build(menu::kOptionGraphic, options);
    EXPECT_EQ(std::get<menu::TextElement>(graphic->find("screen_size")->content).text, "Screen 4/3");
    EXPECT_EQ(std::get<menu::TextElement>(graphic->find("depth")->content).text, "Quality : high");

    // Only the mouse option is set here; the crosshair's "Yes" and the subtitles' "No" come from
    // the defaults of MenuOptions.
    options.invert_mouse = 1;
    auto control = menus.build(menu::kOptionControl, options);
    ASSERT_TRUE(control);
    EXPECT_EQ(std::get<menu::TextElement>(control->find("crosshair")->content).text, "Crosshair : Yes");
    EXPECT_EQ(std::get<menu::TextElement>(control->find("invert_pitch")->content).text, "Invert : Yes");
    EXPECT_EQ(std::get<menu::TextElement>(control->find("subtitle")->content).text, "Subtitles : No");

    options.music_vol = 0.5f;
    auto sound = menus.build(menu::kOptionSound, options);
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->elements.size(), 17u);
    EXPECT_EQ(std::get<menu::TextElement>(sound->find("music_level")->content).text, "50%");
    // The percentage only displays a value, so it has no colour for focus; the "music_sub" entry
    // beside it does.
    EXPECT_FALSE(std::get<menu::TextElement>(sound->find("music_level")->content).focus_colour);
    EXPECT_TRUE(std::get<menu::TextElement>(sound->find("music_sub")->content).focus_colour);
}

TEST(Q5MenuPages, PagesThatAreNotBuilt)
{
    MenuFiles files;
    Menus menus = files.menus();
    MenuOptions options;
    for (std::uint32_t page : { 8u, 9u, 12u, 13u, 0xFFFFFFFFu })
        EXPECT_FALSE(menus.build(page, options)) << page;
    // No files were added, so building a page must not depend on its strings or pictures.
    for (std::uint32_t page = 0; page <= 11; ++page)
        if (page != 8 && page != 9) {
            EXPECT_TRUE(menus.build(page, options)) << page;
        }
}

// Backgrounds of other sizes are cropped or padded with black; a missing,
// undecodable or outside file gives none.
TEST(Q5MenuPages, BackgroundsOfEverySize)
{
    // The constant red part keeps each picture pixel different from the black padding. Green and
    // blue hold the low bytes of x and y, so (1023, 575) gives 0x80FF3F.
    auto colour = [](std::uint32_t x, std::uint32_t y) { return 0x800000u | (x & 0xFF) << 8 | (y & 0xFF); };
    MenuFiles files;
    files.add("small.tga", tga(3, 2, colour))
        .add("wide.tga", tga(1100, 1, colour))
        .add("tall.tga", tga(1, 700, colour))
        .add("exact.tga", tga(1024, 576, colour))
        .add("empty.tga", tga(0, 0, colour))
        .add("text.tga", bytes_of("not a picture at all"))
        .add("cut.tga", [&] {
            // The header still promises 1024 by 576 pixels while half the bytes are gone. Such a
            // file must give no picture, not the upper half of one.
            Bytes b = tga(1024, 576, colour);
            b.resize(b.size() / 2);
            return b;
        }());
    Menus menus = files.menus();

    auto small = menus.tga("small.tga");
    ASSERT_TRUE(small);
    // Whatever the file's size, the result is a full frame in rows of 1024. For the 3 by 2
    // picture, index 3 is the first pixel to its right and 2 * 1024 the first below it.
    ASSERT_EQ(small->size(), menu::kPixels);
    EXPECT_EQ((*small)[0], colour(0, 0));
    EXPECT_EQ((*small)[2], colour(2, 0));
    EXPECT_EQ((*small)[3], 0u);
    EXPECT_EQ((*small)[1024 + 1], colour(1, 1));
    EXPECT_EQ((*small)[2 * 1024], 0u);

    auto wide = menus.tga("wide.tga");
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)[1023], colour(1023, 0));
    // The 76 columns past the frame are dropped; if they ran on into the next row, this pixel
    // would not be black.
    EXPECT_EQ((*wide)[1024], 0u);
    auto tall = menus.tga("tall.tga");
    ASSERT_TRUE(tall);
    EXPECT_EQ((*tall)[575 * 1024], colour(0, 575));
    auto exact = menus.tga("exact.tga");
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)[575 * 1024 + 1023], colour(1023, 575));
    auto empty = menus.tga("empty.tga");
    // A picture of no size may give none or a wholly black frame; both are accepted.
    if (empty) {
        EXPECT_EQ(std::count(empty->begin(), empty->end(), 0u), std::ptrdiff_t(menu::kPixels));
    }

    EXPECT_FALSE(menus.tga("text.tga"));
    EXPECT_FALSE(menus.tga("cut.tga"));
    EXPECT_FALSE(menus.tga("missing.tga"));
    // "exact.tga" exists, so dropping the leading part of the path would wrongly find it.
    EXPECT_FALSE(menus.tga("../exact.tga"));
    EXPECT_FALSE(menus.tga("/exact.tga"));
}

// Without strings, fonts, pictures or banks every page is still built,
// stepped, drawn and clicked: empty texts, no background, buttons of no size.
TEST(Q5MenuPages, EveryPageWithoutItsFiles)
{
    MenuFiles files;
    Fonts fonts = files.fonts();
    Menus menus = files.menus();
    EXPECT_EQ(menus.string("new_game"), "");
    EXPECT_FALSE(menus.has_cursor_bank());
    MenuOptions options;
    // An unusual fill colour, so that even black drawn by a page would show up in the count at the
    // end.
    std::vector<std::uint32_t> frame(menu::kPixels, 0x123456);
    for (std::uint32_t page = 0; page <= 12; ++page) {
        SCOPED_TRACE(page);
        menus.set_examine_item("..\\..\\secret");
        menus.request(page);
        menus.step(fonts, options, 0.1);
        // The range includes numbers that build() refuses, and those leave no page open.
        if (!menus.menu())
            continue;
        EXPECT_FALSE(menus.menu()->background);
        menus.add_clicks(3);
        menus.set_cursor(-5, 100000);
        menus.step(fonts, options, 0.1);
        menus.render(frame, fonts);
        // A page closes during a step, not when closing is set, and a waiting request may open
        // another. All are used up here because the next round uses the same Menus.
        while (menus.menu() || !menus.requests().empty()) {
            if (menus.menu())
                menus.menu()->closing = true;
            menus.step(fonts, options, 0.1);
        }
    }
    // All pages drew into the same frame, so one count covers them all.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x123456u), std::ptrdiff_t(menu::kPixels));
}

TEST(Q5MenuPages, ExaminePageFallsBackToTheProxyPicture)
{
    MenuFiles files;
    files.texts({ { "_desc_lantern", "A lantern." } });
    // The sprites differ in width so that it tells which bank was loaded: 20 is the proxy, 30 the
    // lantern. "broken" exists but holds just eight bytes, too few for a bank.
    files.add("datas/sprites2d/objects_detailed/proxy.spr", solid_bank(20, 10, 0x00FF00))
        .add("datas/sprites2d/objects_detailed/lantern.spr", solid_bank(30, 40, 0xFF0000))
        .add("datas/sprites2d/objects_detailed/broken.spr", bytes_of("SPRZELK1"));
    Menus menus = files.menus();
    MenuOptions options;
    struct Case {
        std::string item;
        std::uint16_t width; // of the picture's first sprite, 0 for none
    };
    // The last path would lead back to the existing lantern if it were followed; a width of 20
    // shows that it is not.
    Case const cases[] = { { "lantern", 30 }, { "missing", 20 }, { "broken", 20 }, { "../objects_detailed/lantern", 20 } };
    for (auto const& c : cases) {
        menus.set_examine_item(c.item);
        auto page = menus.build(menu::kExamine, options);
        ASSERT_TRUE(page);
        auto const& picture = std::get<menu::PictureElement>(page->find("object")->content);
        ASSERT_TRUE(picture.bank) << c.item;
        EXPECT_EQ(picture.bank->info(0)->width, c.width) << c.item;
        auto const& description = std::get<menu::TextElement>(page->find("description")->content);
        EXPECT_EQ(description.fixed_height, 360);
        // The text is looked up by the item's own name, apart from the picture: an item shown by
        // the proxy gets an empty description here, as only the lantern has a string.
        EXPECT_EQ(description.text, c.item == "lantern" ? "A lantern." : "");
        EXPECT_EQ(page->abs(2), std::make_pair(220, 56));  // up
        EXPECT_EQ(page->abs(3), std::make_pair(220, 490)); // down
    }
}

} // namespace

} // namespace quelvara5_menu_pages_test

// The menu's pages as drawn: key pixels of the main, player, sound and load
// pages, animations, blinking, labels, the darkened game picture, the
// slider positions and texts, and what missing or wrong files give.
#include "menu_fixture.h"

#include "../subtitle/font_maker.h"

#include "quelvara2_data/tga.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace menu_pages_test {

namespace {

using namespace q2menu_test;
using quelvara_testing::warnings_while;

// The frame is stored row by row, 640 pixels to a row, so (5, 5) is index 3205. There is no range
// check: x = 640 would read the first pixel of the next row, so callers keep x within 0..639.
std::uint16_t at(std::vector<std::uint16_t> const& frame, std::int32_t x, std::int32_t y)
{
    return frame[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
}

// Drawing is also a step of the menu: a click set beforehand is taken and a tick is counted, so
// two calls in a row are two frames of the state machine, not two looks at one picture.
std::vector<std::uint16_t> drawn(FakeHost& host, Menu& menu)
{
    // The buffer starts white, so a pixel the menu leaves unwritten does not pass for black.
    std::vector<std::uint16_t> frame(kPixels, 0xFFFF);
    menu.frame(host, std::span<std::uint16_t>(frame));
    return frame;
}

// The picture is read from a fresh set of fixture files, not from the host's, so it does not
// follow a test that swaps its own background. Pixel 0 stands for the whole picture, which needs
// the fixture's backgrounds to be of one colour.
std::uint16_t background_of(std::string const& name)
{
    auto const files = menu_files();
    auto const picture = quelvara2_data::tga::Tga::parse(files.at("spr/menu/" + name));
    // EXPECT does not end the function, so the return below still has to cope with a picture that
    // did not parse.
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->pixels[0] : 0;
}

TEST(MenuPages, TheMainPageShowsItsBackgroundPanelsAndVisibleWidgetsOnly)
{
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    // The pointer rests on bare background, so no hover changes a sprite or moves an animation
    // while pixels are compared.
    menu->input().x = 5, menu->input().y = 5;
    auto const frame = drawn(host, *menu);
    EXPECT_EQ(at(frame, 5, 5), background_of("f_main.tga"));
    EXPECT_EQ(at(frame, 600, 440), ink(colour_of("a_exit.spr", 0)));
    EXPECT_EQ(at(frame, 320, 240), ink(colour_of("c_load.spr", 0)));
    EXPECT_EQ(at(frame, 550, 80), ink(colour_of("a_toolbx.spr", 0)));
    // "a_load.spr" (100..139) is hidden: only "a_disc.spr" (110..149) shows.
    EXPECT_EQ(at(frame, 105, 270), background_of("f_main.tga"));
    // Both sprites would cover x = 112, while 105 belongs to "a_load.spr" alone; the pair of
    // pixels tells the two apart.
    EXPECT_EQ(at(frame, 112, 270), ink(colour_of("a_disc.spr", 0)));
    // The question box is hidden; its "b_oui.spr" would cover (290, 212).
    EXPECT_EQ(at(frame, 290, 212), background_of("f_main.tga"));
    // A sprite's edge: 40 pixels from x − 20 to x + 19.
    EXPECT_EQ(at(frame, 580, 440), ink(colour_of("a_exit.spr", 0)));
    EXPECT_EQ(at(frame, 619, 440), ink(colour_of("a_exit.spr", 0)));
    EXPECT_EQ(at(frame, 620, 440), background_of("f_main.tga"));
    // Right and bottom are one past the last drawn pixel: 580 + 40 = 620, and column 619 is the
    // last one in the sprite's colour.
    EXPECT_EQ(find(*menu, "a_exit.spr").rect, (Rect { 580, 420, 620, 460 }));
}

TEST(MenuPages, TheOwnPointerIsDrawnWhenAsked)
{
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    // The same pixel is read before and after the flag is set, so the pointer's own sprite is the
    // one thing that can change it.
    menu->input().x = 30, menu->input().y = 30;
    EXPECT_EQ(at(drawn(host, *menu), 30, 30), background_of("f_main.tga"));
    menu->input().own_pointer = true;
    EXPECT_EQ(at(drawn(host, *menu), 30, 30), ink(colour_of("curseur.spr", 0)));
}

// The pixel read stays at the button's centre and the pointer alone moves. The rectangle runs from
// 257 to 297 and both edges count as outside, so 258 hovers while 257 and 297 do not.
TEST(MenuPages, AHoverButtonShowsSpriteOneWhileThePointerIsStrictlyInside)
{
    FakeHost host;
    auto menu = open(host, PageKind::Player);
    std::vector<std::pair<std::int32_t, std::uint32_t>> const cases = { { 277, 1 }, { 258, 1 }, { 257, 0 }, { 297, 0 } };
    for (auto const& [x, sprite] : cases) {
        menu->input().x = x, menu->input().y = 146;
        EXPECT_EQ(at(drawn(host, *menu), 277, 146), ink(colour_of("b_gala.spr", sprite))) << x;
    }
}

TEST(MenuPages, AnimatedWidgetsStepOnTicksWhileHoveredOrPressed)
{
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    // The widget is looked up anew on each call, so the value read is the one the last frame left.
    auto frame_of = [&] { return std::get<widget::Animated>(find(*menu, "a_exit.spr").kind).frame; };
    // Runs one frame without a picture and returns the frame number after it. Tick and button are
    // set on every call, so nothing carries over from the step before except the widget's own
    // state.
    auto step = [&](std::int32_t x, std::int32_t y, bool tick, bool down) {
        menu->input().x = x, menu->input().y = y;
        menu->input().tick = tick;
        menu->input().button_down = down;
        menu->frame(host, std::nullopt);
        return frame_of();
    };
    // Hovering alone does not advance the animation; it takes a frame that carries a tick.
    EXPECT_EQ(step(600, 440, false, false), 0);
    EXPECT_EQ(step(600, 440, true, false), 1);
    EXPECT_EQ(step(600, 440, false, false), 1);
    EXPECT_EQ(step(600, 440, true, false), 2);
    EXPECT_EQ(step(10, 10, true, false), 0); // left: back to frame 0
    // The reset above left frame 0, so the loop counts 1 to 19 and the twentieth tick is the one
    // that wraps.
    for (int k = 1; k < 20; ++k)
        ASSERT_EQ(step(600, 440, true, false), k);
    EXPECT_EQ(step(600, 440, true, false), 0); // 20 frames wrap
    // Pressed (a click inside) it keeps animating while the button is down.
    menu->input().click = false;
    // The result is not checked: this only runs a frame with the button down and no click, before
    // the state is set by hand below.
    step(600, 440, true, true);
    auto& w = *menu->page_mut()->find("a_exit.spr");
    // The pressed state is written directly because a real click on this widget would open the
    // quit question and end the animation test.
    std::get<widget::Animated>(w.kind).pressed = true;
    std::get<widget::Animated>(w.kind).frame = 3;
    // The pointer is far outside, so going from 3 to 4 comes from the pressed state and the held
    // button alone. Once the button is up, the next step falls back to frame 0.
    EXPECT_EQ(step(10, 10, true, true), 4);
    EXPECT_EQ(step(10, 10, true, false), 0);
}

// One cycle is eleven ticks. From tick 100 the sprite is hidden for 100 to 105, shown for 106 to
// 110, and 111 begins the next hidden run; 33 ticks cover three whole cycles.
TEST(MenuPages, ABlinkingWidgetIsHiddenSixTicksAndShownFiveInEveryEleven)
{
    FakeHost host;
    host.saves_in({ 1 });
    auto menu = open(host, PageKind::Load);
    // The tick is set before the click, so the blinking is switched on at tick 100 and the
    // expected string can start with a full hidden run.
    host.tick_count = 100;
    click_at(*menu, 590, 65);
    drawn(host, *menu);
    ASSERT_TRUE(std::get<widget::Blinking>(find(*menu, "b_erase.spr").kind).on);
    // The pointer leaves the button, so hovering has no part in whether it is seen.
    menu->input().x = 5, menu->input().y = 5;
    std::string seen;
    for (host.tick_count = 100; host.tick_count < 133; ++host.tick_count) {
        drawn(host, *menu); // the first frame of a tick renews the stamp
        seen += at(drawn(host, *menu), 590, 65) == ink(colour_of("b_erase.spr", 0)) ? '#' : '.';
    }
    EXPECT_EQ(seen, "......#####......#####......#####");
}

// The knob's centre is x − 55 + 115 × value. The pixels read lie under the knob but outside the
// gauge, which is 40 wide: with the knob on 370 it covers 350 to 389, while the gauge on 425
// covers 405 to 444.
TEST(MenuPages, SliderKnobsRunFromXMinus55ToXPlus60)
{
    FakeHost host;
    auto menu = open(host, PageKind::Sound);
    menu->input().x = 5, menu->input().y = 5;
    // The order is master, music, dialogue, effects. Master at 0 and music at 1 put the two knobs
    // at opposite ends of their tracks.
    menu->set_sliders({ 0.0f, 1.0f, 0.5f, 1.0f });
    auto frame = drawn(host, *menu);
    // Master at (425, 140): knob centred on 370, gauge on 425.
    EXPECT_EQ(at(frame, 355, 140), ink(colour_of("m_son.spr", 0)));
    EXPECT_EQ(at(frame, 425, 140), ink(colour_of("g_son.spr", 0)));
    // Music at (300, 215), value 1: the knob on 360.
    EXPECT_EQ(at(frame, 375, 215), ink(colour_of("m_son.spr", 0)));
    EXPECT_EQ(at(frame, 300, 215), ink(colour_of("g_son.spr", 0)));
    // The decorations keep their sprite but take the table's rectangles.
    EXPECT_EQ(find(*menu, "a_harpe.spr").rect, (Rect { 210, 175, 450, 235 }));
    // The sprite's centre and the rectangle are separate values: x stays 425 although the
    // rectangle's middle is 330.
    EXPECT_EQ(find(*menu, "a_harpe.spr").x, 425);
}

TEST(MenuPages, SevenSavesShowFiveAndTheBarReachesTheLastTwo)
{
    FakeHost host;
    // The day grows with the slot, from 1 to 7, so the highest slot is the newest save and the
    // list order is the reverse of the listing order.
    for (std::uint8_t s = 0; s < 7; ++s)
        host.listing.emplace_back(s, header(2000, 1, static_cast<std::uint16_t>(1 + s), 0, 0, 0, s));
    auto menu = open(host, PageKind::Load);
    menu->input().x = 5, menu->input().y = 5;
    // This refers to the box inside the page, so setting its scroll acts on the menu itself. It is
    // valid only while this page lives, and is not used after the load at the end.
    auto& box = std::get<widget::List>(menu->page_mut()->find("Listbox")->kind).box;
    EXPECT_EQ(box.first(), 0u);
    auto frame = drawn(host, *menu);
    // Newest first: slot 6 (picture 6, sprite 2's colour) on the first row.
    EXPECT_EQ(at(frame, 138, 159), ink(colour_of("save.spr", 6)));
    EXPECT_EQ(at(frame, 528, 179), ink(colour_of("m_load.spr", 0)));
    // Seven entries with five rows leave first values of 0 to 2: scroll 1 gives 2 and scroll 0.5
    // gives 1.
    box.scroll = 1.0f;
    EXPECT_EQ(box.first(), 2u);
    frame = drawn(host, *menu);
    EXPECT_EQ(at(frame, 528, 379), ink(colour_of("m_load.spr", 0)));
    // Dragging the bar to its middle shows from entry 1.
    click_at(*menu, 518, 273);
    // The button is held down for the frame that takes the click, as it would be at the start of a
    // real drag.
    menu->input().button_down = true;
    drawn(host, *menu);
    EXPECT_EQ(box.scroll, 0.5f);
    EXPECT_EQ(box.first(), 1u);
    // A pick on the third row takes entry first + 2 = slot 3.
    menu->input().button_down = false;
    // Rows are 60 pixels high from y = 129, so the third begins at 249 and one more pixel is well
    // inside it. Newest first the entries are slots 6, 5, 4, 3, and so on, and entry 1 + 2 is slot
    // 3.
    click_at(*menu, 150, 129 + 120 + 1);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(host.calls.back(), "load(3)");
}

TEST(MenuPages, TheLoadPageWithoutSavesHasNoEraseButton)
{
    FakeHost host;
    auto menu = open(host, PageKind::Load);
    // The button is not built at all, rather than built and hidden, so code that looks it up must
    // expect a null pointer. The empty list keeps its full rectangle.
    EXPECT_EQ(menu->page_mut()->find("b_erase.spr"), nullptr);
    EXPECT_TRUE(std::get<widget::List>(find(*menu, "Listbox").kind).box.entries.empty());
    EXPECT_EQ(find(*menu, "Listbox").rect, (Rect { 108, 129, 528, 429 }));
}

// Darkening halves each 5-6-5 channel: the shift moves all bits down one and the mask 0x7BEF drops
// those that crossed into the next channel. 0x0841 has channels 1, 2, 1 and becomes 0, 1, 0, which
// is 0x0020; white becomes 0x7BEF.
TEST(MenuPages, PagesOverTheGameShowItDarkened)
{
    FakeHost host;
    host.screen.assign(kPixels, 0xFFFF);
    host.screen[0] = 0x0841;
    host.screen.resize(100); // a short picture leaves the rest black
    for (auto kind : { PageKind::Cd, PageKind::PleaseWait, PageKind::DiskFull, PageKind::DiskError }) {
        auto menu = open(host, kind, 1);
        auto const& bg = menu->page()->background;
        ASSERT_EQ(bg.size(), kPixels);
        EXPECT_EQ(bg[0], 0x0000 | ((0x0841 >> 1) & 0x7BEF));
        EXPECT_EQ(bg[1], 0x7BEF);
        // Index 100 is the first pixel the shortened picture does not have.
        EXPECT_EQ(bg[100], 0);
    }
    // The credits page starts from black and not from the game's picture, although the host still
    // has one.
    auto credits = open(host, PageKind::Credits);
    EXPECT_EQ(credits->page()->background, std::vector<std::uint16_t>(kPixels, 0));
    EXPECT_TRUE(credits->page()->widgets.empty());
}

// The label's number is the disc's number less one, held at 0: disc 3 gives 2, disc 1 gives 0, and
// disc 0 also gives 0. The bank's name uses the disc's number as it is.
TEST(MenuPages, TheDiscPageNamesItsDiscAndTheWaitPageLoops)
{
    std::vector<std::tuple<std::uint8_t, std::string, std::string>> const cases = {
        { 0, "b_cd0.spr", "CDMenu 0" }, { 1, "b_cd1.spr", "CDMenu 0" }, { 3, "b_cd3.spr", "CDMenu 2" } };
    for (auto const& [disc, bank, label] : cases) {
        FakeHost host;
        std::unique_ptr<Menu> menu;
        warnings_while([&] { menu = open(host, PageKind::Cd, disc); });
        EXPECT_EQ(find(*menu, bank).text, label);
    }
    FakeHost host;
    auto menu = open(host, PageKind::PleaseWait);
    menu->input().x = 5, menu->input().y = 5;
    menu->input().tick = true;
    menu->frame(host, std::nullopt);
    // The pointer is elsewhere and nothing is pressed, yet one tick moves the waiting animation
    // on, unlike the hover animations of the main page.
    EXPECT_EQ(std::get<widget::Animated>(find(*menu, "a_wait.spr").kind).frame, 1);
    // Closing a waiting page does not leave menu mode.
    menu->stop(host);
    EXPECT_TRUE(host.calls.empty());
}

TEST(MenuPages, LabelsShowAfterTenTicksOfHoverInsideTheScreen)
{
    auto font = q2font_test::latin_font();
    ASSERT_TRUE(font);
    FakeHost host;
    auto menu = open(host, PageKind::Main);
    menu->set_font(std::move(font));
    // Lends the menu an empty text layer for one frame at the given tick and takes it back, so the
    // result holds the texts of that frame only. The runs are copied because the layer ends with
    // the lambda.
    auto runs_at = [&](std::uint32_t tick) {
        host.tick_count = tick;
        quelvara2_engine::hd::HdTexts layer;
        layer.begin(true);
        menu->lend_texts(std::move(layer));
        drawn(host, *menu);
        auto back = menu->take_texts();
        EXPECT_TRUE(back);
        return back ? std::vector<quelvara2_engine::hd::HdTextRun>(back->runs().begin(), back->runs().end())
                    : std::vector<quelvara2_engine::hd::HdTextRun> {};
    };
    menu->input().x = 600, menu->input().y = 440;
    EXPECT_TRUE(runs_at(50).empty()); // the hover starts at 50
    // Exactly ten ticks after the start is still too early; the label comes when the difference
    // exceeds ten, at 61.
    EXPECT_TRUE(runs_at(60).empty());
    auto const runs = runs_at(61);
    // The label is two runs of the same text: a black one shifted by one pixel right and down,
    // then the white one. The order matters, since the later run lies on top.
    ASSERT_EQ(runs.size(), 2u);
    std::int32_t const w = menu->font()->extent(text_bytes("MainMenu 1")).first;
    // The label is centred on 600 unless that would push it past the right edge, in which case it
    // ends at 640.
    std::int32_t const tx = std::min(600 - w / 2, 640 - w);
    EXPECT_EQ(runs[0].bytes, "MainMenu 1");
    EXPECT_EQ(runs[0].x, tx + 1);
    EXPECT_EQ(runs[0].y, 421);
    EXPECT_EQ(runs[0].colour, 0x000000u);
    EXPECT_EQ(runs[1].x, tx);
    EXPECT_EQ(runs[1].y, 420);
    EXPECT_EQ(runs[1].colour, 0xFFFFFFu);
    EXPECT_LE(runs[1].x + w, 640);
    // The save list shows its dates with the formatter.
    FakeHost load_host;
    load_host.listing = { { 4, header(1999, 3, 7, 18, 5, 9) } };
    auto load = open(load_host, PageKind::Load);
    load->set_font(q2font_test::latin_font());
    load->input().x = 5, load->input().y = 5;
    quelvara2_engine::hd::HdTexts layer;
    layer.begin(true);
    load->lend_texts(std::move(layer));
    drawn(load_host, *load);
    auto back = load->take_texts();
    ASSERT_TRUE(back);
    ASSERT_FALSE(back->runs().empty());
    EXPECT_EQ(back->runs()[0].bytes, "07/03/1999 18:05:09");
    // The date starts 100 pixels right of the list's left edge at 108, and y = 159 is the middle
    // of the first row, which spans 129 to 189.
    EXPECT_EQ(back->runs()[0].x, 208);
    EXPECT_EQ(back->runs()[0].y, 159);
}

// ---- Missing and wrong files ----

TEST(MenuFiles, AMissingBankIsLoggedOnceAndItsWidgetIsNeitherDrawnNorClickable)
{
    auto files = menu_files();
    files.erase("spr/menu/a_exit.spr");
    files.erase("spr/menu/a_disc.spr");
    FakeHost host(files);
    std::unique_ptr<Menu> menu;
    auto const log = warnings_while([&] {
        menu = open(host, PageKind::Main);
        // The page is built a second time so that a repeated warning would show up in the same
        // log.
        menu->build(host, PageKind::Main, 0);
    });
    std::string const warning = "spr\\menu\\a_exit.spr missing or unreadable";
    auto const first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
    // Without a bank there is no size, so the rectangle shrinks to the widget's centre. As edges
    // count as outside, no point can hit it.
    EXPECT_EQ(find(*menu, "a_exit.spr").rect, (Rect { 600, 440, 600, 440 }));
    menu->input().x = 5, menu->input().y = 5;
    auto frame = drawn(host, *menu);
    EXPECT_EQ(at(frame, 600, 440), background_of("f_main.tga"));
    click_at(*menu, 600, 440);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(menu->run_state(), state::Idle);
    // The click is used up even though it hit nothing, so it cannot fire later on another page.
    EXPECT_FALSE(menu->input().click);
    // "a_disc.spr" keeps its replaced rectangle: invisible but clickable.
    click_at(*menu, 100, 280);
    menu->frame(host, std::nullopt);
    EXPECT_EQ(menu->run_state(), state::DrawerOpening);
}

// Equal pointers show that both spellings share one cached bank. A failed load is remembered in
// the same way: the second spelling logs nothing, and the one warning keeps the spelling that was
// asked for first.
TEST(MenuFiles, BanksAreCachedByLowerCaseNameFailuresIncluded)
{
    FakeHost host;
    auto menu = Menu::create(host.files());
    auto a = menu->bank(host.files(), "a_exit.spr");
    auto b = menu->bank(host.files(), "A_EXIT.SPR");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    auto const log = warnings_while([&] {
        EXPECT_FALSE(menu->bank(host.files(), "Nothing.spr"));
        EXPECT_FALSE(menu->bank(host.files(), "nothing.SPR"));
    });
    EXPECT_NE(log.find("spr\\menu\\Nothing.spr missing or unreadable"), std::string::npos) << log;
    EXPECT_EQ(log.find("nothing.SPR"), std::string::npos) << log;
}

TEST(MenuFiles, ABackgroundThatIsMissingWrongOrOfAnotherSizeIsBlack)
{
    // An empty file means that the picture is removed from the host's files; otherwise its bytes
    // replace the good picture.
    struct Case {
        std::string what;
        std::optional<fx::Bytes> file;
        std::string warning;
    };
    std::vector<Case> const cases = {
        { "missing", std::nullopt, "spr\\menu\\f_main.tga: not found" },
        { "320x240", tga_bytes(320, 240, { 1, 2, 3 }), "spr\\menu\\f_main.tga: size" },
        { "641x480", tga_bytes(641, 480, { 1, 2, 3 }), "spr\\menu\\f_main.tga: size" },
        { "cut", fx::Bytes { 0, 0, 10, 0 }, "spr\\menu\\f_main.tga: " + quelvara2_data::tga::message({}) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = menu_files();
        if (c.file)
            files["spr/menu/f_main.tga"] = *c.file;
        else
            files.erase("spr/menu/f_main.tga");
        FakeHost host(files);
        std::unique_ptr<Menu> menu;
        auto const log = warnings_while([&] { menu = open(host, PageKind::Main); });
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        EXPECT_EQ(menu->page()->background, std::vector<std::uint16_t>(kPixels, 0));
        // The page is still laid out in full: a bad background costs the picture, not the widgets.
        EXPECT_EQ(find(*menu, "a_exit.spr").rect, (Rect { 580, 420, 620, 460 }));
    }
}

TEST(MenuFiles, WithoutMenuTxtOrFontTheLabelsAreEmptyAndNothingBreaks)
{
    auto files = menu_files();
    files.erase("loc/Menu.txt");
    files.erase("loc/Credits.txt");
    files.erase("spr/menu/f_cred03.tga");
    files["spr/menu/f_cred04.tga"] = tga_bytes(10, 10, { 1, 2, 3 });
    FakeHost host(files);
    std::unique_ptr<Menu> menu;
    auto const log = warnings_while([&] {
        menu = open(host, PageKind::Main);
        menu->build(host, PageKind::Credits, 0);
    });
    for (auto warning : { "loc\\Menu.txt not found: the menus have no texts", "loc\\Font.txt not found: the menus draw no text",
             "loc\\Credits.txt not found: no credits page", "spr\\menu\\f_cred03.tga: not found", "spr\\menu\\f_cred04.tga: size" })
        EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
    // The credits object exists even without its text file; it just has no pages.
    EXPECT_EQ(menu->page()->credits->pages(), 0u);
    menu->build(host, PageKind::Main, 0);
    EXPECT_EQ(find(*menu, "a_exit.spr").text, "");
    // Twenty ticks of hovering go past the ten-tick label delay, so the label code runs with
    // neither a font nor a text.
    menu->input().x = 600, menu->input().y = 440;
    for (host.tick_count = 0; host.tick_count < 20; ++host.tick_count)
        drawn(host, *menu);
}

// ---- Values and texts ----

TEST(MenuValues, SliderValuesInTheThreeModes)
{
    struct Case {
        std::uint8_t mode;
        MenuSettings s;
        SliderValues values;
    };
    // The stored music level already contains the master level, so the slider shows music / 127
    // divided by scale / 256. With 50 and 128 that is 0.394 / 0.5 = 0.787. Dialogue and effects
    // are not divided. With scale 0 the music slider is 0 instead of a division by zero.
    MenuSettings full;
    full.scale = 256, full.music = 127, full.effects = 0, full.dialogue = 127;
    MenuSettings silent = full;
    silent.scale = 0;
    MenuSettings half = full;
    half.scale = 128, half.music = 50, half.effects = 100;
    float const c = 1.0f / 127.0f;
    std::vector<Case> const cases = {
        { 0, full, { 1.0f, 1.0f, 1.0f, 0.0f } },
        { 1, full, { 1.0f, 1.0f, 1.0f, 0.0f } },
        // 127 × c lies just below 1: toward zero it is the float below 1.
        { 2, full, { 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 0.0f), 0.0f } },
        { 0, silent, { 0.0f, 0.0f, 1.0f, 0.0f } },
        { 0, half, { 0.5f, static_cast<float>(50.0 * static_cast<double>(c) / 0.5), 1.0f, static_cast<float>(100.0 * static_cast<double>(c)) } },
        { 1, half, { 0.5f, static_cast<float>(50.0 * static_cast<double>(c)) / 0.5f, 1.0f, static_cast<float>(100.0 * static_cast<double>(c)) } },
    };
    for (auto const& k : cases)
        EXPECT_EQ(slider_values(k.mode, k.s), k.values) << int(k.mode) << " " << k.s.scale;
    // Mode 2 rounds toward zero: never above mode 0's value.
    auto const tz = slider_values(2, half);
    auto const near = slider_values(0, half);
    // Only the direction of rounding may differ, so the two values must lie within a tiny distance
    // of each other.
    EXPECT_LE(tz[1], near[1]);
    EXPECT_LE(tz[3], near[3]);
    EXPECT_GT(tz[3], near[3] - 1e-6f);
}

TEST(MenuValues, DateTimeAndMainMenuLines)
{
    // The third field is the day of the week and does not appear in the text. Years are padded to
    // four digits, as 0999 shows.
    EXPECT_EQ(date_time({ 1999, 3, 0, 7, 18, 5, 9, 0 }), "07/03/1999 18:05:09");
    EXPECT_EQ(date_time({ 999, 12, 0, 31, 0, 0, 0, 0 }), "31/12/0999 00:00:00");
    auto const texts = MenuTxt::parse(menu_txt());
    EXPECT_EQ(t(texts, 9), "MainMenu 9");
    EXPECT_EQ(t(MenuTxt::parse({}), 9), "");
    EXPECT_EQ(page_name(PageKind::Main), "Main");
    EXPECT_EQ(page_kind(5), PageKind::Cd);
    // Ten is past the last page number and gives an empty result instead of a page.
    EXPECT_FALSE(page_kind(10));
}

TEST(MenuWidgets, EdgesAreOutsideAndTogglesFlipTheirLabel)
{
    FakeHost host;
    auto menu = Menu::create(host.files());
    SliderValues sliders {};
    std::optional<ListEntry> selection;
    Widget w = menu->widget(host, "b_oui.spr", widget::Button {}, 100, 100, "yes", 25);
    EXPECT_EQ(w.rect, (Rect { 80, 80, 120, 120 }));
    struct Case {
        std::int32_t x, y;
        std::uint32_t action;
    };
    // The rectangle is 80 to 120 both ways: 81 hits, while a point on any of the four edge lines
    // returns 0, which means no action.
    for (auto const& c : std::vector<Case> { { 100, 100, 25 }, { 81, 81, 25 }, { 80, 100, 0 }, { 120, 100, 0 }, { 100, 80, 0 }, { 100, 120, 0 } })
        EXPECT_EQ(w.input({ c.x, c.y, true, false }, 0, sliders, selection, 0), c.action) << c.x << "," << c.y;
    EXPECT_EQ(w.input({ 100, 100, false, false }, 0, sliders, selection, 0), 0u);
    w.enabled = false;
    EXPECT_EQ(w.input({ 100, 100, true, false }, 0, sliders, selection, 0), 0u);

    std::vector<Widget> ws;
    menu->toggle(host, ws, "s_sub.spr", "off", "on", 50, 50, false, 12);
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].text, "off");
    // One click does both things at once: it flips the state together with the label and returns
    // the action number.
    EXPECT_EQ(ws[0].input({ 50, 50, true, false }, 0, sliders, selection, 0), 12u);
    EXPECT_EQ(ws[0].text, "on");
    EXPECT_TRUE(std::get<widget::Toggle>(ws[0].kind).on);
}

} // namespace

} // namespace menu_pages_test

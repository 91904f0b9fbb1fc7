// The options box and the options overlay: geometry, drawing, keys, pointer,
// clicks, pages and the actions they give.
#include "quelvara_engine/services/options_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace options_menu_test {

namespace {

using namespace quelvara_engine;
using namespace quelvara_engine::options_menu;

// Labels run from "Row 0" up, with no value and every row selectable. A test then changes just the
// rows it is about, so a row that is grey or holds a value is always set by hand in that test.
std::vector<Row> plain_rows(std::size_t n)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({ "Row " + std::to_string(i), std::nullopt, true });
    return rows;
}

// For 5 rows in a 640 by 480 frame, the box is 400 wide and 240 high and is centred on both axes:
// (640 - 400) / 2 = 120 and (480 - 240) / 2 = 120. The first row starts 34 pixels under the top,
// at 154, and each row takes 24, so the rows cover y 154 to 273 and the foot takes the rest down
// to 359.
TEST(MenuBox, DefaultGeometryAndClicks)
{
    BoxLayout layout;
    EXPECT_EQ(layout.box_height(5), 240);
    EXPECT_EQ(layout.left(640), 120);
    EXPECT_EQ(layout.top(5, 480), 120);
    EXPECT_EQ(layout.row_top(5, 0, 480), 154);
    // The points sit on the edges of the ranges: x 519 is the last column inside the box, and y
    // 178 is the first line of row 1 (154 + 24). A click inside the box but on no row must leave
    // it open.
    struct Case {
        std::int32_t x, y;
        BoxAction action;
        bool open_after;
    } const cases[] = {
        { 121, 160, BoxAction::activate(0), true },
        { 121, 140, BoxAction::nothing(), true }, // the title
        { 519, 178, BoxAction::activate(1), true },
        { 520, 178, BoxAction::close(), false },  // one past the right edge
        { 100, 200, BoxAction::close(), false },
        { 300, 300, BoxAction::nothing(), true }, // the foot area
    };
    for (auto const& c : cases) {
        // A click outside closes the box, so each case needs a fresh, opened one. With a shared
        // box the cases after a close would start from the wrong state.
        MenuBox box;
        box.open();
        EXPECT_EQ(box.click(5, c.x, c.y, 640, 480), c.action) << c.x << "," << c.y;
        EXPECT_EQ(box.is_open(), c.open_after) << c.x << "," << c.y;
    }
}

TEST(MenuBox, GapsMoveTheRowsDown)
{
    BoxLayout layout;
    // A gap is named by the index of the row it comes before. Two gaps of 8 pixels add 16 to the
    // height. Row 1 is still 24 under row 0, but row 2 is 24 + 8 = 32 under row 1.
    layout.gaps = { 2, 4 };
    EXPECT_EQ(layout.box_height(5), 240 + 16);
    EXPECT_EQ(layout.row_top(5, 1, 480) - layout.row_top(5, 0, 480), 24);
    EXPECT_EQ(layout.row_top(5, 2, 480) - layout.row_top(5, 1, 480), 32);
    // A gap belongs to no row, so a point one pixel above row 2 finds nothing, not row 1.
    EXPECT_EQ(layout.row_at(5, 200, layout.row_top(5, 2, 480) - 1, 640, 480), std::nullopt); // inside the gap
}

TEST(MenuBox, KeysSkipUnselectableRowsAndWrap)
{
    // Rows 0, 2 and 3 stay selectable, and row 3 alone has a value. That one list covers skipping
    // a grey row in the middle, wrapping past a grey last row, and Left or Right on rows with and
    // without a value.
    auto rows = plain_rows(5);
    rows[1].selectable = false;
    rows[4].selectable = false;
    rows[3].value = "On";
    MenuBox box;
    box.open();
    // The steps run in order on one box, so each expected selection builds on the step before, and
    // a new step in the middle shifts those after it. Left on row 3 gives the same action as Enter
    // would, because the row has a value; Right on row 2 gives nothing.
    struct Step {
        Key key;
        std::size_t selected;
        BoxAction action;
    } const steps[] = {
        { Key::of(Key::Tag::Down), 2, BoxAction::nothing() },
        { Key::of(Key::Tag::Down), 3, BoxAction::nothing() },
        { Key::of(Key::Tag::Left), 3, BoxAction::activate(3) },
        { Key::of(Key::Tag::Down), 0, BoxAction::nothing() }, // wraps past the grey last row
        { Key::of(Key::Tag::Up), 3, BoxAction::nothing() },   // up from the first selectable: the last selectable
        { Key::of(Key::Tag::Up), 2, BoxAction::nothing() },
        { Key::of(Key::Tag::Right), 2, BoxAction::nothing() }, // no value
        { Key::of(Key::Tag::Enter), 2, BoxAction::activate(2) },
        { Key::of(Key::Tag::Space), 2, BoxAction::activate(2) },
        { Key::of(Key::Tag::Backspace), 2, BoxAction::nothing() },
        { Key::function(3), 2, BoxAction::nothing() },
        { Key::character('x'), 2, BoxAction::nothing() },
    };
    for (auto const& s : steps) {
        EXPECT_EQ(box.key(s.key, rows), s.action);
        EXPECT_EQ(box.selected(), s.selected);
    }
    EXPECT_TRUE(box.is_open());
    for (Key closing : { Key::of(Key::Tag::Escape), Key::function(10), Key::character('o'), Key::character('O') }) {
        // Each closing key shuts the box, so it has to be opened again before the next one is
        // tried.
        box.open();
        EXPECT_EQ(box.key(closing, rows), BoxAction::close());
        EXPECT_FALSE(box.is_open());
    }
}

// With every row grey, the search for the next selectable row must come to an end and leave the
// selection alone, even though row 1 itself is not selectable.
TEST(MenuBox, NoSelectableRowKeepsTheSelection)
{
    auto rows = plain_rows(3);
    for (auto& r : rows)
        r.selectable = false;
    MenuBox box;
    box.select(1);
    box.key(Key::of(Key::Tag::Down), rows);
    EXPECT_EQ(box.selected(), 1u);
    box.key(Key::of(Key::Tag::Up), rows);
    EXPECT_EQ(box.selected(), 1u);
    // The selection is still 1 while the list is empty. Enter must therefore check the index
    // against the rows it is given, or it would activate a row that is not there.
    std::vector<Row> none;
    EXPECT_EQ(box.key(Key::of(Key::Tag::Enter), none), BoxAction::nothing());
}

TEST(MenuBox, PointerSelectsAnyRowUnderIt)
{
    auto rows = plain_rows(5);
    MenuBox box;
    // Row 3 starts at 154 + 72 = 226, so this point is 5 pixels inside it.
    box.pointer(5, 200, 154 + 24 * 3 + 5, 640, 480);
    EXPECT_EQ(box.selected(), 3u);
    // x 119 is one pixel left of the box. A pointer that leaves the box keeps the last selection
    // and does not clear it.
    box.pointer(5, 119, 154, 640, 480); // left of the box
    EXPECT_EQ(box.selected(), 3u);
}

TEST(MenuBox, DrawsBorderBackgroundBarAndTexts)
{
    // The fill 0x1234 marks pixels nobody has drawn on. It must differ from the box's colours, or
    // the check just outside the border would prove nothing.
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    auto rows = plain_rows(5);
    rows[0].value = "HD";
    MenuBox box;
    box.select(1);
    BoxFont font;
    HdRecording recording;
    // Only the first two information lines are drawn. The third is there to show that a longer
    // list is cut and does not run into the status line.
    std::vector<std::string> info { "Game: Test", "Version", "never shown" };
    box.draw_recording(frame, 640, 480, font, rows, info, "Status", &recording);
    // The border lies one pixel outside the box's own rectangle: the background covers 120 to 519
    // across and 120 to 359 down, the border is at 119 and 360 or 520, and the pixel after that is
    // untouched.
    EXPECT_EQ(frame[119 * 640 + 119], kBorder);
    EXPECT_EQ(frame[120 * 640 + 120], kBackground);
    EXPECT_EQ(frame[359 * 640 + 519], kBackground);
    EXPECT_EQ(frame[360 * 640 + 520], kBorder);
    EXPECT_EQ(frame[361 * 640 + 521], 0x1234);
    EXPECT_EQ(frame[178 * 640 + 127], kSelectionBar); // row 1's bar starts 6 pixels in
    EXPECT_EQ(frame[178 * 640 + 125], kBackground);
    // Texts: the title and row 0's label in white, row 1's in yellow.
    auto count = [&](std::uint16_t colour, std::int32_t y0, std::int32_t y1) {
        std::size_t n = 0;
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = 120; x < 520; ++x)
                n += frame[static_cast<std::size_t>(y * 640 + x)] == colour;
        return n;
    };
    EXPECT_GT(count(kWhite, 130, 150), 20u);
    EXPECT_GT(count(kSelected, 178, 202), 20u);
    // Recorded: title, 5 labels, one value, 2 information lines, status, help.
    ASSERT_EQ(recording.items.size(), 11u);
    EXPECT_EQ(recording.items[0].text, "Quelvara Brisel options");
    EXPECT_EQ(recording.items[2].text, "< HD >");
    // Values are aligned to the right: the text, brackets included, ends 16 pixels before the
    // box's right edge, at x 504, whatever its width.
    EXPECT_EQ(recording.items[2].x + font.width("< HD >"), 120 + 400 - 16);
    EXPECT_EQ(recording.items.back().text, kHelpLine);
    EXPECT_EQ(recording.items.back().y, 120 + 240 - 22);
    EXPECT_EQ(recording.items[7].text, "Game: Test");
    EXPECT_EQ(recording.items[7].y, 120 + 240 - 82);
    EXPECT_EQ(recording.cover[130 * 640 + 300], kBackground); // before the texts
    EXPECT_EQ(recording.finished, frame);
}

// Thirty rows of 24 pixels need 720, more than the frame's 480, so parts of the box fall outside.
// Drawing has to clip them and not write past the end of the frame. The null recording also shows
// that recording is optional.
TEST(MenuBox, TallBoxIsClipped)
{
    std::vector<std::uint16_t> frame(640 * 480, 0);
    auto rows = plain_rows(30);
    MenuBox box;
    box.select(29);
    BoxFont font;
    box.draw_recording(frame, 640, 480, font, rows, {}, "", nullptr);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kSelectionBar), 0); // below the frame
    EXPECT_EQ(frame[0 * 640 + 300], kBackground);
}

// Every fix is on and all else is at its default, which means the original graphics. Tests that
// need the HD entries selectable set hd_graphics themselves.
OverlayValues values()
{
    OverlayValues v;
    v.enhancements.fixes = BugFixes::all();
    return v;
}

TEST(OptionsMenu, EntriesFollowTheFlags)
{
    OptionsMenu menu;
    auto codes = [&] {
        std::vector<int> out;
        for (auto e : menu.entries())
            out.push_back(static_cast<int>(e));
        return out;
    };
    // Codes 7 and 14 are absent until the fullscreen and library flags add them. A row's index is
    // therefore not its entry code: by default, index 7 holds code 8.
    EXPECT_EQ(codes(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13 }));
    menu.set_fullscreen_entry(true);
    menu.set_library(true);
    EXPECT_EQ(menu.entries().size(), 15u);
    EXPECT_EQ(menu.main_layout().row_height, 20);
    // Hiding the selected last entry moves the selection to the new last one.
    menu.open();
    // In the original graphics the HD rows are grey and Down would skip them. With HD on, 14
    // presses from row 0 land exactly on row 14, the last of the 15.
    auto hd = values();
    hd.hd_graphics = true;
    for (int i = 0; i < 14; ++i)
        menu.key(Key::of(Key::Tag::Down), hd);
    EXPECT_EQ(menu.main_selection(), 14u);
    menu.set_library(false);
    EXPECT_EQ(menu.main_selection(), 13u);
    EXPECT_EQ(menu.main_layout().row_height, 24);
}

TEST(OptionsMenu, FixesValueAndAllOnAllOff)
{
    OptionsMenu menu;
    std::vector<BugFix> twelve;
    for (unsigned b = 0; b < 12; ++b)
        twelve.push_back(static_cast<BugFix>(b));
    // Six bits are set, but bit 15 is not among the twelve listed fixes, so the value counts 5 of
    // 12. The same stray bit shows below that switching all on or off touches listed fixes alone.
    BugFixes bits { 0b11111 | (1u << 15) };
    EXPECT_EQ(OptionsMenu::fixes_value(twelve, bits), "Custom (5/12)");
    EXPECT_EQ(OptionsMenu::fixes_value(twelve, BugFixes::all()), "On");
    EXPECT_EQ(OptionsMenu::fixes_value(twelve, BugFixes::none()), "Off");
    // An empty list has nothing switched on, so it reads "Off" even when every bit is set.
    EXPECT_EQ(OptionsMenu::fixes_value({}, BugFixes::all()), "Off");

    menu.open();
    auto v = values();
    v.enhancements.fixes = bits;
    auto hd = values();
    hd.hd_graphics = true;
    for (int i = 0; i < 7; ++i) // Graphics ... Video sides, then "Fix original bugs"
        menu.key(Key::of(Key::Tag::Down), hd);
    // A partly set list counts as not on, so the first Enter switches all twelve on: 0xFFF plus
    // the untouched bit 15. A second Enter, now with all twelve on, clears them.
    auto on = menu.key(Key::of(Key::Tag::Enter), v);
    ASSERT_EQ(on.kind, MenuAction::Kind::SetEnhancements);
    EXPECT_EQ(on.enhancements.fixes.bits, 0xFFFu | (1u << 15));
    // The menu does not keep the new settings; it returns them in the action and works from the
    // values passed with each call. Without this line the second Enter would see the old bits and
    // switch everything on again.
    v.enhancements = on.enhancements;
    auto off = menu.key(Key::of(Key::Tag::Enter), v);
    EXPECT_EQ(off.enhancements.fixes.bits, 1u << 15); // bits 12 to 20 as they were
}

TEST(OptionsMenu, HdEntriesOnlyInHd)
{
    OptionsMenu menu;
    menu.open();
    auto v = values();
    auto rows = menu.rows(v, "On");
    EXPECT_FALSE(rows[1].selectable);
    EXPECT_EQ(OptionsMenu::description(Entry::PanoramaFilter, false), "An option of the HD graphics");
    // Original graphics: Enter and a click on "Panorama filter" do nothing.
    EXPECT_EQ(menu.act(BoxAction::activate(1), v), MenuAction::of(MenuAction::Kind::Nothing));
    auto row1 = menu.main_layout().row_top(menu.entries().size(), 1, 480);
    EXPECT_EQ(menu.click(v, 200, row1 + 3), MenuAction::of(MenuAction::Kind::Nothing));
    // The click on the grey row gave no action but still moved the selection there, so the pointer
    // can select a row that the arrow keys skip.
    EXPECT_EQ(menu.main_selection(), 1u);
    // Video sides at panorama: Left goes round to black.
    v.hd_graphics = true;
    v.hd.video_sides = VideoSides::Panorama;
    auto sides = menu.act(BoxAction::activate(6), v);
    ASSERT_EQ(sides.kind, MenuAction::Kind::SetHd);
    EXPECT_EQ(sides.hd.video_sides, VideoSides::Black);
    auto graphics = menu.act(BoxAction::activate(0), v);
    EXPECT_EQ(graphics.kind, MenuAction::Kind::SetGraphics);
    EXPECT_FALSE(graphics.on);
}

TEST(OptionsMenu, FixPageLayouts)
{
    // The page has three rows more than there are fixes: two ahead of them for all on and all off,
    // and "Back" after them. That puts the gaps before rows 2 and fixes + 2. As the list grows the
    // rows get lower first, from 24 to 20 to 17, and then the gaps shrink from 8 to 4.
    struct Case {
        std::size_t fixes;
        std::int32_t row_height, gap_height;
    } const cases[] = { { 12, 20, 8 }, { 15, 17, 8 }, { 21, 17, 4 }, { 3, 24, 8 } };
    for (auto const& c : cases) {
        OptionsMenu menu;
        std::vector<BugFix> list;
        for (unsigned b = 0; b < c.fixes; ++b)
            list.push_back(static_cast<BugFix>(b));
        menu.set_game(std::string("CD, English"), list);
        EXPECT_EQ(menu.fix_rows().size(), c.fixes + 3);
        auto layout = menu.fix_layout();
        EXPECT_EQ(layout.row_height, c.row_height) << c.fixes;
        EXPECT_EQ(layout.gap_height, c.gap_height) << c.fixes;
        EXPECT_EQ(layout.gaps, (std::vector<std::size_t> { 2, c.fixes + 2 }));
        EXPECT_EQ(menu.fix_title(), "Bug fixes: CD, English");
    }
    OptionsMenu plain;
    EXPECT_EQ(plain.fix_title(), "Original bug fixes");
    // With no game set, the menu falls back to a list of twelve fixes: 12 + 3 = 15 rows.
    EXPECT_EQ(plain.fix_rows().size(), 15u);
}

TEST(OptionsMenu, FixPageKeysAndActions)
{
    OptionsMenu menu;
    menu.open();
    auto v = values();
    EXPECT_EQ(menu.act(BoxAction::activate(8), v), MenuAction::of(MenuAction::Kind::Nothing)); // "Choose the bug fixes..."
    ASSERT_TRUE(menu.fix_page_shown());
    // "All off", then the first fix switched on again.
    menu.key(Key::of(Key::Tag::Down), v);
    auto off = menu.key(Key::of(Key::Tag::Enter), v);
    ASSERT_EQ(off.kind, MenuAction::Kind::SetEnhancements);
    EXPECT_EQ(off.enhancements.fixes.bits, kAllBugFixBits & ~0xFFFu);
    v.enhancements = off.enhancements;
    menu.key(Key::of(Key::Tag::Down), v);
    // Right switches a single fix just as Enter would. Bit 0 comes back while the other eleven
    // listed bits stay clear and the bits above them stay set.
    auto one = menu.key(Key::of(Key::Tag::Right), v);
    EXPECT_EQ(one.enhancements.fixes.bits, (kAllBugFixBits & ~0xFFFu) | 1u);
    // Escape goes back to the main page only.
    EXPECT_EQ(menu.key(Key::of(Key::Tag::Escape), v), MenuAction::of(MenuAction::Kind::Nothing));
    EXPECT_FALSE(menu.fix_page_shown());
    EXPECT_TRUE(menu.is_open());
    // F10 on the fix page closes everything.
    menu.act(BoxAction::activate(8), v);
    // Closing from the fix page must also leave that page, or the next open would show it in place
    // of the main page.
    EXPECT_EQ(menu.key(Key::function(10), v), MenuAction::of(MenuAction::Kind::Close));
    EXPECT_FALSE(menu.is_open());
    EXPECT_FALSE(menu.fix_page_shown());
    // A click outside the fix box closes the fix page.
    menu.open();
    menu.act(BoxAction::activate(8), v);
    EXPECT_EQ(menu.click(v, 5, 5), MenuAction::of(MenuAction::Kind::Nothing));
    EXPECT_FALSE(menu.fix_page_shown());
    EXPECT_TRUE(menu.is_open());
    // "Back".
    menu.act(BoxAction::activate(8), v);
    // Rows 0 and 1 are the all on and all off rows, and 2 to 13 the twelve fixes, so "Back" is row
    // 14.
    EXPECT_EQ(menu.act_fix(BoxAction::activate(14), v.enhancements), MenuAction::of(MenuAction::Kind::Nothing));
    EXPECT_FALSE(menu.fix_page_shown());
}

TEST(OptionsMenu, CloseLibrarySupportAndOutsideClick)
{
    OptionsMenu menu;
    menu.set_library(true);
    auto v = values();
    menu.open();
    // The library entry is present and the fullscreen one is not, so indexes 11, 12 and 13 hold
    // codes 12, 13 and 14. Turning on the fullscreen entry would move all three down by one.
    EXPECT_EQ(menu.act(BoxAction::activate(11), v), MenuAction::of(MenuAction::Kind::Support));
    EXPECT_EQ(menu.act(BoxAction::activate(12), v), MenuAction::of(MenuAction::Kind::Close));
    EXPECT_FALSE(menu.is_open());
    menu.open();
    EXPECT_EQ(menu.act(BoxAction::activate(13), v), MenuAction::of(MenuAction::Kind::BackToLibrary));
    EXPECT_FALSE(menu.is_open());
    menu.open();
    EXPECT_EQ(menu.click(v, 5, 5), MenuAction::of(MenuAction::Kind::Close));
    EXPECT_FALSE(menu.is_open());
    menu.open();
    EXPECT_EQ(menu.key(Key::character('O'), v), MenuAction::of(MenuAction::Kind::Close));
}

TEST(OptionsMenu, DrawsBothPages)
{
    OptionsMenu menu;
    menu.set_info({ "Game: Test", "Quelvara Brisel" });
    menu.open();
    BoxFont font;
    std::vector<std::uint16_t> frame(640 * 480, 0);
    HdRecording rec;
    menu.draw_recording(frame, font, values(), &rec);
    EXPECT_EQ(rec.items.front().text, "Quelvara Brisel options");
    // The lambda holds rec by reference, so after the second draw it searches the fix page's
    // texts. That draw replaces the recorded items and does not add to them, as the new first item
    // shows.
    auto has = [&](std::string const& t) {
        return std::any_of(rec.items.begin(), rec.items.end(), [&](TextItem const& i) { return i.text == t; });
    };
    EXPECT_TRUE(has("< Original >"));
    EXPECT_TRUE(has("HD: the panorama and the faces at the window's resolution"));
    EXPECT_TRUE(has("Game: Test"));
    menu.act(BoxAction::activate(8), values());
    menu.draw_recording(frame, font, values(), &rec);
    EXPECT_EQ(rec.items.front().text, "Original bug fixes");
    EXPECT_TRUE(has("Every fix on (the default)"));
    EXPECT_TRUE(has(kFixHelpLine));
}

TEST(OptionsMenu, HdTextHoldsTheDrawnTextsOverTheBox)
{
    OptionsMenu menu;
    menu.open();
    BoxFont font;
    std::vector<std::uint16_t> recorded(640 * 480, 0x1234);
    HdRecording rec;
    menu.draw_recording(recorded, font, values(), &rec);
    // Both frames start from the same fill, so the whole pictures can be compared, the part
    // outside the box included.
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    quelvara_engine::hd::HdText text;
    menu.draw_hd(frame, font, values(), text);
    // The same picture, and one sharp item per text drawn, in order, with
    // its place, width limit and colour.
    EXPECT_EQ(frame, recorded);
    ASSERT_EQ(text.items.size(), rec.items.size());
    for (std::size_t i = 0; i < rec.items.size(); ++i) {
        EXPECT_EQ(text.items[i].text, rec.items[i].text);
        EXPECT_EQ(text.items[i].x, rec.items[i].x);
        EXPECT_EQ(text.items[i].y, rec.items[i].y);
        EXPECT_EQ(text.items[i].max_width, rec.items[i].max_width);
        EXPECT_EQ(text.items[i].colour, rec.items[i].colour);
        EXPECT_FALSE(text.items[i].face);
        EXPECT_FALSE(text.items[i].bitmap);
    }
    // Under: the box without its texts; over: the finished picture.
    EXPECT_EQ(text.over, frame);
    EXPECT_EQ(text.under, rec.cover);
    // This keeps the two checks above from passing on a picture without any text in it.
    EXPECT_NE(text.under, text.over);
    EXPECT_EQ(text.under[0], 0x1234); // the frame outside the box is untouched
}

TEST(BoxFont, WidthsAndClipping)
{
    BoxFont font;
    EXPECT_GT(font.width("W"), font.width("i"));
    EXPECT_EQ(font.width("AW"), font.width("A") + font.width("W"));
    // A byte outside ASCII is measured as a question mark, so such a text still gets a sensible
    // width.
    EXPECT_EQ(font.width("\xe9"), font.width("?"));
    std::vector<std::uint16_t> frame(40 * 20, 0);
    // The text starts 3 pixels left of the frame and 5 above it, with a width limit of 20, so
    // nothing may appear right of x 17.
    font.draw(frame, 40, 20, "HHHHHHHHHH", -3, -5, 20, 0xFFFF); // partly outside: no write outside
    // Starting at -1 makes an empty frame fail the first check below. A pixel written at a
    // negative x would land at the right end of the line above, near column 39, and so break the
    // second check.
    std::int32_t rightmost = -1;
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            if (frame[static_cast<std::size_t>(y * 40 + x)])
                rightmost = std::max(rightmost, x);
    EXPECT_GE(rightmost, 0);
    EXPECT_LE(rightmost, -3 + 20);
}

} // namespace

} // namespace options_menu_test

// Game 2's options overlay: the rows and their values, which rows the keys
// reach with and without the HD graphics, what each row does, the fix page,
// pointer and clicks in both layouts, and the drawing.
#include "quelvara2_engine/settings/options_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace settings_options_menu_test {

using namespace quelvara2_engine::options_menu;
using quelvara2_engine::enhancements::BugFix;
using quelvara2_engine::enhancements::BugFixes;
using quelvara_engine::PanoFilter;
using quelvara_engine::VideoSides;
using quelvara_engine::options_menu::BoxFont;

namespace {

// Wraps a bare tag for the arrow, Enter and Escape keys; the function and letter keys in these
// tests come from Key::function and Key::character.
Key key(Key::Tag tag) { return Key::of(tag); }
Key const kDown = key(Key::Tag::Down);
Key const kUp = key(Key::Tag::Up);
Key const kEnter = key(Key::Tag::Enter);
Key const kEscape = key(Key::Tag::Escape);

// Default switches with just the graphics changed, so the HD options keep their defaults and an
// expected action differs from these switches by one edit.
Switches hd_on()
{
    Switches s;
    s.enhancements.hd = true;
    return s;
}

// The overlay opened, with the main selection moved to `row` by Down keys.
OptionsMenu opened_at(std::size_t row, Switches const& s, bool library = false)
{
    OptionsMenu m;
    // The library row must exist before the walk starts, because it changes where Down wraps: from
    // row 11 the selection goes to 12 with it and to 0 without.
    m.set_library(library);
    m.open();
    // Down skips rows that cannot be chosen, so asking for one of them (row 7 with HD on) would
    // loop for ever without the guard. Twenty presses are more than a full lap of the longest main
    // page, which has thirteen rows.
    for (std::size_t guard = 0; m.main_selection() != row && guard < 20; ++guard)
        m.key(kDown, s);
    // A row that was not reached is reported here, but EXPECT does not stop the test, so the
    // caller still gets a menu standing on some other row.
    EXPECT_EQ(m.main_selection(), row);
    return m;
}

} // namespace

TEST(Q2OptionsMenu, MainRowsShowTheSwitches)
{
    Switches s;
    // Two of the eleven counted fixes are off, which gives the "Custom (9/11)" expected below.
    s.enhancements.fixes.music_mark = false;
    s.enhancements.fixes.wooden_girl = false;
    s.enhancements.hd_options.video_sides = VideoSides::Zoom;
    s.enhancements.hd_options.panorama = PanoFilter::Bilinear;
    s.screen_800 = true;
    OptionsMenu m;
    auto rows = m.main_rows(s);
    struct Expect {
        char const* label;
        // nullopt marks a row that is a plain button. It matters beyond the drawing: Left and
        // Right do nothing on a row without a value.
        std::optional<std::string> value;
        bool selectable;
    } const expected[] = {
        { "Graphics", "Original", true },
        { "Panorama filter", "Bilinear", false },
        { "Panorama sharpening", "On", false },
        { "Interface", "Smooth", false },
        { "Sharp subtitles", "On", false },
        { "Widescreen", "Off", false },
        { "Video sides", "Black", false }, // zoom shows as black
        { "Screen", "800 x 600", true },
        { "Fix original bugs", "Custom (9/11)", true },
        { "Choose the bug fixes...", std::nullopt, true },
        { "Arrow keys turn", "On", true },
        { "Close", std::nullopt, true },
    };
    // Has to stop the test on a mismatch: the loop below indexes `expected` by the number of rows
    // returned and would read past the table if there were more.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].label) << i;
        EXPECT_EQ(rows[i].value, expected[i].value) << i;
        EXPECT_EQ(rows[i].selectable, expected[i].selectable) << i;
    }
    // With HD on the HD rows open and the screen row closes.
    s.enhancements.hd = true;
    rows = m.main_rows(s);
    EXPECT_EQ(rows[0].value, "HD");
    // Rows 1 to 6 are the HD options. They stay in the list with their values while HD is off and
    // just cannot be chosen, so row numbers do not depend on the graphics mode.
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_TRUE(rows[i].selectable) << i;
    EXPECT_FALSE(rows[7].selectable);
    m.set_library(true);
    rows = m.main_rows(s);
    // The library row is added after Close, so rows 0 to 11 keep their numbers whether or not it
    // is there.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[12].label, "Game library...");
}

TEST(Q2OptionsMenu, FixesValueAndExplanations)
{
    struct Case {
        // Filled by position in the cases below, so a fix added or moved in BugFixes shifts the
        // meaning of these lists. In the one with 10/11 and two false entries, the first is a
        // counted fix and the eighth is not: eleven less one is ten.
        BugFixes fixes;
        char const* value;
    } const cases[] = {
        { BugFixes::all(), "On" },
        { BugFixes {}, "On" }, // every fix is on by default
        { BugFixes::none(), "Off" },
        // The page counts its eleven fixes: the cube seams' switch (the
        // eighth) is not among them and changes nothing of the value.
        { { true, true, true, false, false, false, false, false, false, false, false, false }, "Custom (3/11)" },
        { { false, true, true, true, true, true, true, false, true, true, true, true }, "Custom (10/11)" },
        { { true, true, true, true, true, true, true, false, true, true, true, true }, "On" },
        { { false, false, false, false, false, false, false, true, false, false, false, false }, "Off" },
        { { true, true, true, true, true, true, true, true, true, true, true, false }, "Custom (10/11)" }, // the messages' wrap off
    };
    // "On" and "Off" stand for the counted fixes alone. With just the cube seams' switch off the
    // value is still "On", and with just that switch on it is still "Off", never "Custom".
    for (auto const& c : cases) {
        Switches s;
        s.enhancements.fixes = c.fixes;
        EXPECT_EQ(fixes_value(s), c.value);
    }
    // The second argument tells whether HD is on. A row that cannot be chosen in that mode
    // explains which graphics it belongs to instead of what it does, and Widescreen and Screen do
    // so in opposite modes.
    EXPECT_EQ(explanation(Entry::Widescreen, false), "An option of the HD graphics");
    EXPECT_EQ(explanation(Entry::Widescreen, true), "The panorama fills the sides of a wide window");
    EXPECT_EQ(explanation(Entry::Screen, false), "The original's screen sizes (its options page)");
    EXPECT_EQ(explanation(Entry::Screen, true), "An option of the original graphics");
    // The argument is a row of the fix page, not the position of a fix. Rows 0 and 1 switch all
    // the fixes together, so the fourth fix is row 5; after the seventh fix (row 8) the cube seams
    // are passed over, and the ninth fix is row 9.
    EXPECT_EQ(fix_explanation(5).size(), 4u); // Ireland's four lines
    EXPECT_EQ(fix_explanation(8)[0], "After the goddess speaks of the statue or the");
    EXPECT_EQ(fix_explanation(9)[0], "Resetting the third marble grid of Yucatan,");
    EXPECT_EQ(fix_explanation(10)[0], "The original plays the sound of a laid marble");
    EXPECT_EQ(fix_explanation(11)[0], "When the canoe passes into the next scene, the");
    EXPECT_EQ(fix_explanation(12)[0], "The original cuts a long message in two at its");
    EXPECT_EQ(fix_explanation(13)[0], "Back to the options");
    // Row 13 is the last one. A number past it gives an empty list, so a caller may ask without
    // checking the range first.
    EXPECT_TRUE(fix_explanation(14).empty());
}

TEST(Q2OptionsMenu, KeysSkipTheRowsThatCannotBeChosen)
{
    struct Case {
        Switches switches;
        bool library;
        // Must be a row that can be chosen with these switches, since opened_at reaches it by Down
        // presses.
        std::size_t from;
        Key key;
        std::size_t to;
    } const cases[] = {
        { Switches {}, false, 0, kDown, 7 },  // HD off: rows 1 to 6 are skipped
        { Switches {}, false, 7, kUp, 0 },
        { hd_on(), false, 6, kDown, 8 },       // HD on: the screen row is skipped
        { hd_on(), false, 8, kUp, 6 },
        { Switches {}, false, 11, kDown, 0 }, // twelve rows wrap from Close
        { Switches {}, true, 11, kDown, 12 },
        { Switches {}, true, 12, kDown, 0 },
        { Switches {}, false, 0, kUp, 11 },
    };
    for (auto const& c : cases) {
        auto m = opened_at(c.from, c.switches, c.library);
        // Moving the selection is the menu's own state, so there is no action for the caller to
        // carry out.
        EXPECT_EQ(m.key(c.key, c.switches), OptionsAction::nothing());
        EXPECT_EQ(m.main_selection(), c.to) << c.from;
    }
}

TEST(Q2OptionsMenu, EachMainRowDoesItsOneChange)
{
    // Takes the switches by value, so the edit works on a copy. The expected action carries the
    // whole set of enhancements, not just the changed field, and so also proves that the other
    // fields were left as they were.
    auto changed = [](Switches s, auto&& edit) {
        edit(s.enhancements);
        return OptionsAction::with(s.enhancements);
    };
    Switches off;
    Switches hd = hd_on();
    // One fix off out of eleven. Row 8 then turns everything on; it turns everything off only when
    // the value already reads "On".
    Switches ten = off;
    ten.enhancements.fixes.film_language = false;
    Switches none = off;
    none.enhancements.fixes = BugFixes::none();
    // Zoom is shown as "Black", so one activation must lead to Blur, the value after black, just
    // as it does from Black itself.
    Switches zoom = hd;
    zoom.enhancements.hd_options.video_sides = VideoSides::Zoom;
    Switches big = off;
    big.screen_800 = true;
    using E = quelvara2_engine::enhancements::Enhancements;
    struct Case {
        char const* name;
        Switches switches;
        std::size_t row;
        OptionsAction action;
    } const cases[] = {
        { "graphics on", off, 0, changed(off, [](E& e) { e.hd = true; }) },
        { "graphics off", hd, 0, changed(hd, [](E& e) { e.hd = false; }) },
        { "filter without hd", off, 1, OptionsAction::nothing() },
        { "filter", hd, 1, changed(hd, [](E& e) { e.hd_options.panorama = PanoFilter::Bilinear; }) },
        { "sharpen", hd, 2, changed(hd, [](E& e) { e.hd_options.sharpen = false; }) },
        { "interface", hd, 3, changed(hd, [](E& e) { e.hd_options.smooth_interface = false; }) },
        { "subtitles", hd, 4, changed(hd, [](E& e) { e.hd_options.sharp_subtitles = false; }) },
        { "widescreen", hd, 5, changed(hd, [](E& e) { e.hd_options.widescreen = true; }) },
        { "sides black", hd, 6, changed(hd, [](E& e) { e.hd_options.video_sides = VideoSides::Blur; }) },
        { "sides zoom", zoom, 6, changed(zoom, [](E& e) { e.hd_options.video_sides = VideoSides::Blur; }) },
        { "sides without hd", off, 6, OptionsAction::nothing() },
        { "screen 640", off, 7, OptionsAction::screen(true) },
        { "screen 800", big, 7, OptionsAction::screen(false) },
        { "screen with hd", hd, 7, OptionsAction::nothing() },
        { "all eleven on", off, 8, changed(off, [](E& e) { e.fixes = BugFixes::none(); }) },
        { "ten on", ten, 8, changed(ten, [](E& e) { e.fixes = BugFixes {}; }) },
        { "none on", none, 8, changed(none, [](E& e) { e.fixes = BugFixes::all(); }) },
        { "choose", off, 9, OptionsAction::nothing() },
        { "arrows", off, 10, changed(off, [](E& e) { e.ui_ux = false; }) },
        { "close", off, 11, OptionsAction::close() },
        { "library", off, 12, OptionsAction::library() },
    };
    for (auto const& c : cases) {
        // A new menu for each case, because some rows close the overlay or open the fix page and
        // would leave the next case in the wrong state.
        OptionsMenu m;
        m.set_library(true);
        m.open();
        // Activates the row directly, without the keys' skipping of rows. A row that cannot be
        // chosen must therefore refuse by itself: the filter and the video sides without HD, and
        // the screen with it, all give nothing.
        EXPECT_EQ(m.act(BoxAction::activate(c.row), c.switches), c.action) << c.name;
        // Choosing the library closes the overlay as Close does, although its action is a
        // different one.
        bool const closes = c.row == 11 || c.row == 12;
        EXPECT_EQ(m.is_open(), !closes) << c.name;
        // Row 9 returns nothing, like a refused row; what tells them apart is that the fix page
        // now shows.
        EXPECT_EQ(m.fix_page_shown(), c.row == 9) << c.name;
    }
}

TEST(Q2OptionsMenu, LeftAndRightFlipAValueAndEnterActs)
{
    Switches s;
    auto m = opened_at(10, s);
    auto flipped = s.enhancements;
    flipped.ui_ux = false;
    EXPECT_EQ(m.key(key(Key::Tag::Left), s), OptionsAction::with(flipped));
    // The same result as for Left, not the value flipped back. The menu works out the new value
    // from the switches it is given and does not keep it, and `s` has not changed between the two
    // presses. The caller has to apply the action.
    EXPECT_EQ(m.key(key(Key::Tag::Right), s), OptionsAction::with(flipped));
    auto close_row = opened_at(11, s);
    EXPECT_EQ(close_row.key(key(Key::Tag::Left), s), OptionsAction::nothing()); // no value: Left does not act
    EXPECT_EQ(close_row.key(kEnter, s), OptionsAction::close());
    EXPECT_FALSE(close_row.is_open());
    for (Key k : { kEscape, Key::function(10), Key::character('o'), Key::character('O') }) {
        // Each key closes the menu, so each needs a fresh one.
        OptionsMenu m2;
        m2.open();
        EXPECT_EQ(m2.key(k, s), OptionsAction::close());
        EXPECT_FALSE(m2.is_open());
    }
}

TEST(Q2OptionsMenu, FixPageRowsAndKeys)
{
    Switches s;
    // One fix is off from the start, so the page has an "Off" to show at row 5 and "All on" has
    // something to change.
    s.enhancements.fixes.ireland_clicks = false;
    auto m = opened_at(9, s);
    EXPECT_EQ(m.key(kEnter, s), OptionsAction::nothing());
    ASSERT_TRUE(m.fix_page_shown());
    // The fix page has a selection of its own that starts at its first row, whatever row the main
    // page stands on.
    EXPECT_EQ(m.fix_selection(), 0u);
    auto rows = m.fix_rows(s);
    // Stops the test if the count is wrong, since rows up to 13 are read by number below.
    ASSERT_EQ(rows.size(), kFixPageRows);
    EXPECT_EQ(rows[0].label, "All on");
    EXPECT_EQ(rows[5].label, "Ireland: cross and ogham clicks");
    EXPECT_EQ(rows[5].value, "Off");
    EXPECT_EQ(rows[2].value, "On");
    EXPECT_EQ(rows[8].label, "Ireland: the wooden girl leaves the book");
    EXPECT_EQ(rows[9].label, "Yucatan: the third grid's own reset");
    EXPECT_EQ(rows[10].label, "Yucatan: the first marble laid is heard");
    EXPECT_EQ(rows[11].label, "Canoe: the ride goes on after a scene change");
    EXPECT_EQ(rows[11].value, "On");
    EXPECT_EQ(rows[12].label, "Messages: wrapped to the screen's width");
    EXPECT_EQ(rows[12].value, "On");
    EXPECT_EQ(rows[13].label, "Back");
    EXPECT_EQ(rows[13].value, std::nullopt);
    // The cube seams' switch, which game 2's frames never show, has no row.
    for (auto const& row : rows)
        EXPECT_EQ(row.label.find("cube"), std::string::npos) << row.label;

    // Edits a copy of the page's switches, so ireland_clicks stays off in an expected action
    // unless the edit sets it. Row 2, for example, must return music_end and ireland_clicks both
    // off.
    auto with = [&](auto&& edit) {
        auto e = s.enhancements;
        edit(e);
        return OptionsAction::with(e);
    };
    using E = quelvara2_engine::enhancements::Enhancements;
    struct Case {
        std::size_t row;
        OptionsAction action;
    } const cases[] = {
        { 0, with([](E& e) { e.fixes = BugFixes::all(); }) },
        { 1, with([](E& e) { e.fixes = BugFixes::none(); }) },
        { 2, with([](E& e) { e.fixes.music_end = false; }) },
        { 5, with([](E& e) { e.fixes.ireland_clicks = true; }) },
        { 8, with([](E& e) { e.fixes.wooden_girl = false; }) },
        { 9, with([](E& e) { e.fixes.grid_reset = false; }) },
        { 10, with([](E& e) { e.fixes.first_marble_sound = false; }) },
        { 11, with([](E& e) { e.fixes.canoe_scene = false; }) },
        { 12, with([](E& e) { e.fixes.message_wrap = false; }) },
        { 13, OptionsAction::nothing() },
        { 14, OptionsAction::nothing() }, // past the page
    };
    for (auto const& c : cases) {
        auto page = opened_at(9, s);
        page.key(kEnter, s);
        EXPECT_EQ(page.act_fix(BoxAction::activate(c.row), s), c.action) << c.row;
        // Back (row 13) is the one case that leaves the page. Row 14 gives the same empty action
        // but keeps the page open, so a number past the end is ignored and not taken for Back.
        EXPECT_EQ(page.fix_page_shown(), c.row != 13) << c.row;
        EXPECT_TRUE(page.is_open());
    }

    // Escape goes back to the main page with its selection; F10 and O close all.
    auto back = opened_at(9, s);
    back.key(kEnter, s);
    // Moves the fix page's selection to row 1, so that the main selection still being 9 afterwards
    // shows the two are kept apart.
    back.key(kDown, s);
    EXPECT_EQ(back.key(kEscape, s), OptionsAction::nothing());
    EXPECT_FALSE(back.fix_page_shown());
    EXPECT_TRUE(back.is_open());
    EXPECT_EQ(back.main_selection(), 9u);
    for (Key k : { Key::function(10), Key::character('O') }) {
        auto page = opened_at(9, s);
        page.key(kEnter, s);
        EXPECT_EQ(page.key(k, s), OptionsAction::close());
        EXPECT_FALSE(page.is_open());
        // Closing from the fix page clears the page as well as the overlay, so the two flags do
        // not disagree afterwards.
        EXPECT_FALSE(page.fix_page_shown());
    }
    // A fix row flips on Left; "All on" has no value and does not.
    auto page = opened_at(9, s);
    page.key(kEnter, s);
    EXPECT_EQ(page.key(key(Key::Tag::Left), s), OptionsAction::nothing());
    // Two presses lead from "All on" (0) over the row that turns all off (1) to the first single
    // fix (2).
    page.key(kDown, s);
    page.key(kDown, s);
    EXPECT_EQ(page.key(key(Key::Tag::Left), s), with([](E& e) { e.fixes.music_end = false; }));
}

TEST(Q2OptionsMenu, PointerAndClicksUseEachPagesLayout)
{
    Switches s;
    BoxLayout main;
    OptionsMenu m;
    m.open();
    // Main page: default layout, 12 rows.
    std::int32_t const row10 = main.row_top(12, 10, 480) + 5;
    m.pointer(320, row10, 640, 480);
    EXPECT_EQ(m.main_selection(), 10u);
    // The 400-pixel box covers columns 120 to 519 of a 640-pixel frame, so column 10 is beside it.
    // Moving off the box keeps the last selection.
    m.pointer(10, 10, 640, 480); // outside: nothing changes
    EXPECT_EQ(m.main_selection(), 10u);
    auto flipped = s.enhancements;
    flipped.ui_ux = false;
    EXPECT_EQ(m.click(320, row10, 640, 480, s), OptionsAction::with(flipped));
    // The box is centred in the frame: in 800 x 600 the same point lies on row 7.
    EXPECT_EQ(m.click(320, row10, 800, 600, s), OptionsAction::screen(true));
    std::int32_t const row9 = main.row_top(12, 9, 480) + 5;
    EXPECT_EQ(m.click(320, row9, 640, 480, s), OptionsAction::nothing());
    ASSERT_TRUE(m.fix_page_shown());

    // Fix page: 520 wide, rows of 20, gaps before rows 2 and 13, 116 for
    // the foot: within a 480-line screen.
    auto const fix = OptionsMenu::fix_layout();
    // Comes to 446 lines, 34 short of the smaller screen's height. Another row of 20 would still
    // fit; two would not.
    EXPECT_EQ(fix.box_height(kFixPageRows), 34 + 14 * 20 + 16 + 116);
    EXPECT_LE(fix.box_height(kFixPageRows), 480);
    std::int32_t const fix_row2 = fix.row_top(kFixPageRows, 2, 480) + 3;
    // The wide box covers columns 60 to 579 and the default one 120 to 519. Column 70 is hit only
    // if the menu changes layout together with the page.
    m.pointer(70, fix_row2, 640, 480); // inside the 520-pixel box, outside a 400-pixel one
    EXPECT_EQ(m.fix_selection(), 2u);
    auto expected = s.enhancements;
    expected.fixes.music_end = false;
    EXPECT_EQ(m.click(70, fix_row2, 640, 480, s), OptionsAction::with(expected));
    // Four lines above row 2 lies between two rows but inside the box, so the click hits no row
    // and must not count as outside. If it closed the page, the next click would close the overlay
    // and return close instead of nothing.
    EXPECT_EQ(m.click(320, fix.row_top(kFixPageRows, 2, 480) - 4, 640, 480, s), OptionsAction::nothing()); // the gap
    // A click outside the fix box closes that page only.
    EXPECT_EQ(m.click(2, 2, 640, 480, s), OptionsAction::nothing());
    EXPECT_FALSE(m.fix_page_shown());
    EXPECT_TRUE(m.is_open());
    // Outside the main box: the overlay closes.
    EXPECT_EQ(m.click(2, 2, 640, 480, s), OptionsAction::close());
    EXPECT_FALSE(m.is_open());
}

TEST(Q2OptionsMenu, DrawsThePageThatShows)
{
    Switches s;
    BoxFont font;
    OptionsMenu m;
    m.set_info({ "Game: Quelvara II", "Quelvara Brisel 1.0" });
    m.open();
    // Zeroed so that a pixel the drawing did not touch can be told from the border's colour.
    std::vector<std::uint16_t> frame(640 * 480, 0);
    quelvara_engine::options_menu::HdRecording rec;
    // Paints the frame and notes the texts in one call, so the pixel checks and the text checks
    // below look at the same drawing.
    m.draw_recording(frame, 640, 480, font, s, &rec);
    auto texts = [&] {
        std::vector<std::string> out;
        for (auto const& item : rec.items)
            out.push_back(item.text);
        return out;
    };
    auto drawn = texts();
    auto has = [&](std::string const& t) { return std::find(drawn.begin(), drawn.end(), t) != drawn.end(); };
    EXPECT_TRUE(has("Quelvara Brisel options"));
    EXPECT_TRUE(has("Game: Quelvara II"));
    // The drawn form of the Screen row's value, which stands between angle brackets; it reads 640
    // x 480 because screen_800 is off by default.
    EXPECT_TRUE(has("< 640 x 480 >"));
    EXPECT_TRUE(has("HD: the panorama at the window's resolution")); // the first row's explanation
    // The default box: 400 wide, centred; its border colour at its left edge.
    BoxLayout main;
    std::int32_t const top = main.top(12, 480);
    // The box starts at column (640 - 400) / 2 = 120, so its border is the single column just
    // outside, 119, and column 118 is still untouched.
    EXPECT_EQ(frame[std::size_t(top + 5) * 640 + 119], quelvara_engine::options_menu::kBorder);
    EXPECT_EQ(frame[std::size_t(top + 5) * 640 + 118], 0);

    // The fix page: its title, the four Ireland lines and the help line.
    m.act(BoxAction::activate(9), s);
    // The page opens on row 0, so five presses select row 5, whose explanation is the one with
    // four lines.
    for (int i = 0; i < 5; ++i)
        m.key(kDown, s);
    // Wipes the main page's pixels, so the border found below comes from the second drawing.
    std::fill(frame.begin(), frame.end(), 0);
    m.draw_recording(frame, 640, 480, font, s, &rec);
    // `has` searches `drawn` by reference. Without this refill it would go on looking at the main
    // page's texts.
    drawn = texts();
    EXPECT_TRUE(has(kFixTitle));
    EXPECT_TRUE(has("Ireland: cross and ogham clicks"));
    EXPECT_TRUE(has("water's film from the 9th with the horse (ch. 14)."));
    EXPECT_TRUE(has(kFixHelp));
    auto const fix = OptionsMenu::fix_layout();
    // The same sum for the wide box: (640 - 520) / 2 = 60, so the border is at column 59.
    EXPECT_EQ(frame[std::size_t(fix.top(kFixPageRows, 480) + 5) * 640 + 59], quelvara_engine::options_menu::kBorder);
    auto help = std::find_if(rec.items.begin(), rec.items.end(), [](auto const& i) { return i.text == kFixHelp; });
    // Must stop the test when the text was not drawn, as the iterator is dereferenced next.
    ASSERT_NE(help, rec.items.end());
    EXPECT_EQ(help->colour, quelvara_engine::options_menu::kHelp);
    EXPECT_EQ(help->y, fix.top(kFixPageRows, 480) + fix.box_height(kFixPageRows) - 22);
    auto top_line = std::find_if(rec.items.begin(), rec.items.end(), [](auto const& i) { return i.text == "On Brigid's cross and the ogham stones, the"; });
    ASSERT_NE(top_line, rec.items.end());
    // The foot takes 116 lines, so the explanation starts 12 lines into it. The help line is 82
    // lines further down, which leaves the room for four lines of explanation.
    EXPECT_EQ(top_line->y, fix.top(kFixPageRows, 480) + fix.box_height(kFixPageRows) - 104);
    EXPECT_EQ(top_line->colour, 0xFFFF);
}

} // namespace settings_options_menu_test

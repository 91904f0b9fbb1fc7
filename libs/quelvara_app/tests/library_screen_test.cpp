// Tests of the library screen: the button bar's layout with the library
// fonts, the focus rule, keys, clicks and double clicks, the row texts, the
// copy label, the modal copy state and the drawn page.
#include "quelvara_app/library/library_screen.h"

#include "library_fonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace library_screen_test {

using namespace quelvara_app::launcher;
using quelvara_app::setup::GameKind;
namespace art = quelvara_app::launcher_art;

namespace {

// The screen is driven here without a window: a test sets the entries, sends key codes, clicks
// with a time in milliseconds or wheel steps, and compares the action that comes back. The screen
// only reports what the user asked for; playing, copying or removing is left to its caller. What
// is shown is checked through the list of items that draw_scene returns, searched by exact text,
// and in a few places through the pixels. The fixture supplies the library fonts, since button
// widths and text positions depend on them.
class LibraryScreen : public launcher_test::TestFonts { };

// By default a game that was found and cannot be copied, so a test names only what it varies.
LauncherEntry row(std::string label, bool found = true, std::optional<GameKind> kind = GameKind::Driftlore,
    bool copyable = false)
{
    // The braces evaluate from left to right, so the folder is built from the label before the
    // label is moved away.
    return LauncherEntry { "/games/" + label, std::move(label), found, copyable, kind };
}

std::vector<LauncherEntry> rows(std::size_t n)
{
    std::vector<LauncherEntry> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(row("Game " + std::to_string(i)));
    return out;
}

// Actions that concern no row carry row 0, which is why the default also fits Quit or AddFolder.
Action act(Action::Kind kind, std::size_t row = 0) { return Action { kind, row }; }

std::vector<art::TextItem> texts(std::vector<Item> const& items)
{
    std::vector<art::TextItem> out;
    for (auto const& item : items)
        if (auto const* t = std::get_if<art::TextItem>(&item))
            out.push_back(*t);
    return out;
}

// Compares the whole text and returns the first match, so a title still joined to its details, or
// a text cut to fit, is not found.
std::optional<art::TextItem> text_of(std::vector<Item> const& items, std::string_view text)
{
    for (auto const& t : texts(items))
        if (t.text == text)
            return t;
    return std::nullopt;
}

// The frame must hold picture_width by 480 pixels. Its contents are thrown away, as callers want
// just the items.
std::vector<Item> scene(Launcher const& l)
{
    std::vector<std::uint16_t> frame(std::size_t(l.picture_width()) * 480);
    return l.draw_scene(frame);
}

std::size_t stars(std::vector<Item> const& items)
{
    return std::size_t(std::count_if(items.begin(), items.end(), [](Item const& i) { return std::holds_alternative<art::StarItem>(i); }));
}

} // namespace

TEST_F(LibraryScreen, ButtonBarWithTheLibraryFonts)
{
    struct Expected {
        std::int32_t x, w;
    };
    // Neighbours are 4 pixels apart: 26 + 90 = 116, and the next starts at 120. The last ends at
    // 614, which leaves 26 on the right as on the left.
    constexpr Expected kBar[] = { { 26, 90 }, { 120, 178 }, { 302, 166 }, { 472, 80 }, { 556, 58 } };
    // Widths below 640, even 0, give the same bar as 640.
    for (std::uint32_t width : { 0u, 500u, 640u }) {
        auto rects = button_rects(width);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(rects[i].first.x, kBar[i].x) << i;
            EXPECT_EQ(rects[i].first.w, kBar[i].w) << i;
            EXPECT_EQ(rects[i].first.y, 372);
            EXPECT_EQ(rects[i].first.h, 26);
        }
    }
    EXPECT_EQ(Launcher::button_at(640, 26, 372), Button::Play);
    // The last pixel inside Play: 26 + 90 - 1 = 115 and 372 + 26 - 1 = 397.
    EXPECT_EQ(Launcher::button_at(640, 115, 397), Button::Play);
    EXPECT_EQ(Launcher::button_at(640, 116, 380), std::nullopt); // the gap
    EXPECT_EQ(Launcher::button_at(640, 600, 398), std::nullopt);
    EXPECT_EQ(Launcher::button_at(800, 26, 380), std::nullopt); // wider: centred further right
}

TEST_F(LibraryScreen, FocusRuleAndScrolling)
{
    Launcher l;
    // The second argument is the row to focus. Six rows are visible, so focus 9 puts row 4 at the
    // top.
    l.set_entries(rows(10), 9);
    EXPECT_EQ(l.focus(), 9u);
    EXPECT_EQ(l.first(), 4u);
    l.set_entries(rows(10), 0);
    EXPECT_EQ(l.first(), 0u);
    // A focus past the end falls back to the last row.
    l.set_entries(rows(3), 7);
    EXPECT_EQ(l.focus(), 2u);
    struct Step {
        Key key;
        std::size_t focus, first;
    };
    l.set_entries(rows(20), 0);
    // The list scrolls just far enough to keep the focus visible. A page is five rows: PageDown
    // reaches 5 with row 0 still on top, Down to 6 pushes the top to 1, and Up from 19 to 18 moves
    // nothing because 14 to 19 are in view.
    for (auto s : { Step { Key::PageDown, 5, 0 }, Step { Key::Down, 6, 1 }, Step { Key::End, 19, 14 }, Step { Key::Up, 18, 14 },
             Step { Key::PageUp, 13, 13 }, Step { Key::Home, 0, 0 }, Step { Key::Up, 0, 0 } }) {
        EXPECT_EQ(l.key(code(s.key)), Action {});
        EXPECT_EQ(l.focus(), s.focus) << code(s.key);
        EXPECT_EQ(l.first(), s.first) << code(s.key);
    }
    l.scroll(3);
    EXPECT_EQ(l.first(), 3u);
    EXPECT_EQ(l.focus(), 0u); // the wheel does not move the focus
    l.scroll(-10);
    EXPECT_EQ(l.first(), 0u);
    // Four rows fit into the six places, so the wheel has nothing to scroll.
    l.set_entries(rows(4), 0);
    l.scroll(3);
    EXPECT_EQ(l.first(), 0u);
}

TEST_F(LibraryScreen, KeysGiveActions)
{
    Launcher l;
    // One playable row, one missing and one that can be copied, so that the same key can give
    // different actions.
    l.set_entries({ row("A"), row("B", false), row("C", true, GameKind::Driftlore, true) }, 0);
    struct Case {
        std::uint32_t code;
        Action expected;
    };
    // None of these keys moves the focus from row 0, and Delete merely reports Remove: the list
    // keeps its three rows. Letters work in both cases, and 'c' does nothing here because row A
    // cannot be copied.
    for (auto c : { Case { code(Key::Activate), act(Action::Kind::Play, 0) }, Case { code(Key::Delete), act(Action::Kind::Remove, 0) },
             Case { code(Key::Escape), act(Action::Kind::Quit) }, Case { 'a', act(Action::Kind::AddFolder) },
             Case { 'F', act(Action::Kind::FindInstallations) }, Case { 'q', act(Action::Kind::Quit) },
             Case { 'c', Action {} }, Case { 'z', Action {} }, Case { 0xE9, Action {} } })
        EXPECT_EQ(l.key(c.code), c.expected) << c.code;
    l.key(code(Key::Down));
    // Activate on a missing game asks for its folder instead of playing.
    EXPECT_EQ(l.key(code(Key::Activate)), act(Action::Kind::Locate, 1));
    l.key(code(Key::Down));
    EXPECT_EQ(l.key('c'), act(Action::Kind::Copy, 2));
    EXPECT_EQ(l.key('C'), act(Action::Kind::Copy, 2));
    // The button focus: Activate follows the focused button.
    l.key(code(Key::Tab));
    EXPECT_EQ(l.focused_button, Button::Play);
    l.key(code(Key::Right));
    // Row 2 has the list's focus, yet the action carries row 0, since adding a folder concerns no
    // row.
    EXPECT_EQ(l.key(code(Key::Activate)), act(Action::Kind::AddFolder));
    // Tab inside the bar goes on to the next button, as Right does.
    l.key(code(Key::Tab));
    EXPECT_EQ(l.key(code(Key::Activate)), act(Action::Kind::FindInstallations));
    // From FindInstallations the three steps are AddFolder, Play and, round the end, Quit.
    l.key(code(Key::Left));
    l.key(code(Key::Left));
    l.key(code(Key::Left));
    EXPECT_EQ(l.focused_button, Button::Quit); // wrapped backward
    EXPECT_EQ(l.key(code(Key::Activate)), act(Action::Kind::Quit));
}

TEST_F(LibraryScreen, EmptyLibrary)
{
    Launcher l;
    l.set_entries({}, 0);
    EXPECT_FALSE(l.enabled(Button::Play));
    EXPECT_FALSE(l.enabled(Button::Remove));
    EXPECT_EQ(l.key(code(Key::Activate)), Action {});
    EXPECT_EQ(l.key(code(Key::Delete)), Action {});
    auto rects = button_rects(640);
    // Rectangles follow the button order, so 0 is Play and 3 is Remove; both are disabled and
    // ignore the click.
    EXPECT_EQ(l.click(rects[0].first.x + 5, 380, 0), Action {});
    EXPECT_EQ(l.click(rects[3].first.x + 5, 380, 0), Action {});
    // Play is disabled without rows, so the first Tab passes over it.
    l.key(code(Key::Tab));
    EXPECT_EQ(l.focused_button, Button::AddFolder);
    l.key(code(Key::Tab));
    l.key(code(Key::Tab));
    EXPECT_EQ(l.focused_button, Button::Quit); // Remove skipped
    auto items = scene(l);
    EXPECT_TRUE(text_of(items, "No game in the list yet."));
    EXPECT_TRUE(text_of(items, "Add the folder of your game, or let Quelvara Brisel find it."));
}

TEST_F(LibraryScreen, DoubleClicks)
{
    Launcher l;
    l.set_entries({ row("A"), row("B", false) }, 0);
    // Heights 120 and 150 lie in the first row, 165 in the second.
    EXPECT_EQ(l.click(100, 120, 1000), Action {});
    EXPECT_EQ(l.click(100, 150, 1500), act(Action::Kind::Play, 0)); // same row, 500 ms
    // This is exactly 500 ms after the last click, but that pair was used up by playing, so it
    // counts as a first click again.
    EXPECT_EQ(l.click(100, 120, 2000), Action {});
    EXPECT_EQ(l.click(100, 120, 2501), Action {}); // 501 ms: a new first click
    // Only 99 ms after the last click: the row has to match as well as the time.
    EXPECT_EQ(l.click(100, 165, 2600), Action {}); // another row: never plays
    EXPECT_EQ(l.focus(), 1u);
    EXPECT_EQ(l.click(100, 165, 2700), act(Action::Kind::Locate, 1));
    // Below the last row inside the list: the pending click is cleared.
    EXPECT_EQ(l.click(100, 165, 3000), Action {});
    EXPECT_EQ(l.click(100, 300, 3100), Action {});
    // 200 ms after the click at 3000 on the same row, which would be a double click had the one
    // between not cleared it.
    EXPECT_EQ(l.click(100, 165, 3200), Action {});
    // A row click takes the focus from the buttons.
    l.key(code(Key::Tab));
    l.click(100, 120, 5000);
    EXPECT_EQ(l.focused_button, std::nullopt);
    // Buttons and the support line.
    auto rects = button_rects(640);
    // Buttons and the support line act on a single click.
    EXPECT_EQ(l.click(rects[4].first.x + 2, 375, 6000), act(Action::Kind::Quit));
    EXPECT_EQ(l.click(320, 445, 6000), act(Action::Kind::Support));
    // Same height as the support line, but left of its text.
    EXPECT_EQ(l.click(2, 445, 6000), Action {});
}

TEST_F(LibraryScreen, RowTitleAndDetail)
{
    struct Case {
        std::string label;
        bool found;
        std::string title, detail;
    };
    // A title counts only where it ends as a word, so "Quelvara IIx" is not split. If the game is
    // found, that label stands alone as the detail; if it is missing, the title of its kind is
    // shown and the whole label becomes the detail.
    Case const cases[] = {
        { "Quelvara II, German CD edition", true, "Quelvara II", "German CD edition" },
        { "Quelvara II (2000)", true, "Quelvara II", "(2000)" },
        { "Quelvara IIx", true, "", "Quelvara IIx" },
        { "Quelvara IIx", false, "Quelvara II", "Quelvara IIx" },
        { "Quelvara II", true, "Quelvara II", "" },
    };
    for (auto const& c : cases) {
        Launcher l;
        // Wide enough for the details to be shown whole, which text_of needs to find them.
        l.width = 900;
        // The tested label goes into the second row, away from the focus.
        l.set_entries({ row("first"), row(c.label, c.found, GameKind::Quelvara2) }, 0);
        auto items = scene(l);
        auto title = c.title.empty() ? std::nullopt : text_of(items, c.title);
        if (!c.title.empty()) {
            ASSERT_TRUE(title) << c.label;
            EXPECT_TRUE(title->style.capitals);
            EXPECT_EQ(title->x, 64.0f);
            EXPECT_EQ(title->y, 173.0f);
        } else {
            EXPECT_FALSE(text_of(items, "Quelvara II")) << c.label;
        }
        if (!c.detail.empty()) {
            auto detail = text_of(items, c.detail);
            ASSERT_TRUE(detail) << c.label;
            // The red byte tells the two inks apart: 0xCD for a found game, 0xFF for a missing
            // one.
            EXPECT_EQ(detail->style.ink.r, c.found ? 0xCD : 0xFF) << c.label;
        }
    }
}

// Game 5's labels begin with the title of their release: each is split
// from its details, as the other games' are.
TEST_F(LibraryScreen, Game5RowsSplitTheirTitleOfEveryRelease)
{
    struct Case {
        std::string label;
        bool found;
        std::string title, detail;
    };
    // The longest title has to win: taking "Hollowmere" from the first label would leave ":
    // Embervow" in the details. The space before a colon is part of the title. The missing row's
    // label holds no title, so it gets one from its kind.
    Case const cases[] = {
        { "Hollowmere: Embervow (2006), DVD, installed, German", true, "Hollowmere: Embervow", "(2006), DVD, installed, German" },
        { "Hollowmere : Braisevow (2006), DVD image, French", true, "Hollowmere : Braisevow", "(2006), DVD image, French" },
        { "Hollowmere (2007), 3 CDs, English", true, "Hollowmere", "(2007), 3 CDs, English" },
        { "Hollowmere (2007), a CD: copy the three CDs to play (CD 2 still needed)", true, "Hollowmere",
            "(2007), a CD: copy the three CDs to play (CD 2 still needed)" },
        { "Not found: this folder no longer holds the game", false, "Hollowmere : Braisevow",
            "Not found: this folder no longer holds the game" },
    };
    for (auto const& c : cases) {
        Launcher l;
        l.width = 1200;
        l.set_entries({ row("first"), row(c.label, c.found, GameKind::Quelvara5) }, 0);
        auto items = scene(l);
        auto title = text_of(items, c.title);
        ASSERT_TRUE(title) << c.label;
        EXPECT_TRUE(title->style.capitals) << c.label;
        EXPECT_EQ(title->x, 64.0f) << c.label;
        EXPECT_EQ(title->y, 173.0f) << c.label;
        auto detail = text_of(items, c.detail);
        ASSERT_TRUE(detail) << c.label;
        // The detail sits further right than the title's left edge.
        EXPECT_GT(detail->x, 64.0f) << c.label;
        EXPECT_EQ(detail->style.ink.r, c.found ? 0xCD : 0xFF) << c.label;
    }
}

TEST_F(LibraryScreen, LastPlayedCopyLabelAndMissingGames)
{
    Launcher l;
    l.set_entries({ row("A", true, GameKind::Driftlore, true), row("B", false, GameKind::Driftlore, true) }, 0);
    auto items = scene(l);
    auto last = text_of(items, "last played");
    ASSERT_TRUE(last);
    // The text is set flush right: its start moves with its width so that it ends at 604.
    EXPECT_FLOAT_EQ(last->x + art::width(last->style, "last played"), 604.0f);
    auto copy = text_of(items, "Copy to this computer");
    ASSERT_TRUE(copy);
    auto r = l.copy_rect();
    ASSERT_TRUE(r);
    // The clickable rectangle starts where the label's text starts.
    EXPECT_EQ(float(r->x), copy->x);
    EXPECT_EQ(r->y, 138);
    EXPECT_TRUE(text_of(items, "Arrows choose · Enter plays · C copies to this computer · Esc quits"));
    EXPECT_EQ(l.click(r->x + 1, r->y + 1, 0), act(Action::Kind::Copy, 0));

    // Row B is marked copyable too; being missing is what takes the label away.
    l.key(code(Key::Down)); // the missing game: no copy label, "Locate…"
    items = scene(l);
    EXPECT_FALSE(l.copy_rect());
    EXPECT_FALSE(text_of(items, "Copy to this computer"));
    EXPECT_TRUE(text_of(items, "Locate…"));
    EXPECT_FALSE(text_of(items, "Play"));
    EXPECT_TRUE(text_of(items, "Arrows choose · Enter or double-click plays · Del removes · Esc quits"));

    // A missing game at the top of the list is not called last played.
    l.set_entries({ row("B", false) }, 0);
    EXPECT_FALSE(text_of(scene(l), "last played"));
}

TEST_F(LibraryScreen, ScrollBarAndRightEdge)
{
    Launcher l;
    // Seven rows are one more than fit, so a scroll bar appears and the right edge moves in by 6,
    // from 604 to 598.
    l.set_entries(rows(7), 0);
    auto last = text_of(scene(l), "last played");
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->x + art::width(last->style, "last played"), 598.0f);

    // With 100 rows the thumb is 16 pixels high: at the top, then at the bottom.
    l.set_entries(rows(100), 0);
    std::vector<std::uint16_t> a(640 * 480), b(640 * 480);
    l.draw_scene(a);
    l.set_entries(rows(100), 99);
    l.draw_scene(b);
    auto bg = art::background_for(640);
    // Column 607 runs through the scroll bar; the pixel is compared with the bare background.
    auto lit = [&](std::vector<std::uint16_t> const& f, std::int32_t y) { return f[std::size_t(y * 640 + 607)] != (*bg)[std::size_t(y * 640 + 607)]; };
    EXPECT_TRUE(lit(a, 120));
    EXPECT_NE(a[135 * 640 + 607], a[136 * 640 + 607]); // thumb ends after 16 rows
    // At the bottom the thumb starts at row 336, so its 16 rows end at 351.
    EXPECT_NE(b[335 * 640 + 607], b[336 * 640 + 607]);
    EXPECT_EQ(a[200 * 640 + 607], b[200 * 640 + 607]); // the track alone in between
}

TEST_F(LibraryScreen, CopyingIsModal)
{
    Launcher l;
    l.set_entries({ row("A", true, GameKind::Driftlore, true) }, 0);
    // The caller sets and clears this flag; the screen reads it before acting on input.
    l.copying = true;
    EXPECT_FALSE(l.copy_rect());
    for (std::uint32_t c : { code(Key::Activate), code(Key::Delete), std::uint32_t('q'), code(Key::Down) })
        EXPECT_EQ(l.key(c), Action {});
    // Escape stops the copy here, where it would otherwise quit.
    EXPECT_EQ(l.key(code(Key::Escape)), act(Action::Kind::CancelCopy));
    EXPECT_EQ(l.click(100, 120, 0), Action {});
    // 10 ms after the first click on the same row: without the copy this would play.
    EXPECT_EQ(l.click(100, 120, 10), Action {});
    // New entries are still taken during a copy; with 20 rows the list could scroll, so the wheel
    // is ignored because of the copy alone.
    l.set_entries(rows(20), 0);
    l.scroll(5);
    EXPECT_EQ(l.first(), 0u);
    auto items = scene(l);
    EXPECT_TRUE(text_of(items, "Esc cancels the copy (what is copied already is kept)"));
    EXPECT_EQ(stars(items), 1u); // the focused row's, no button's
}

TEST_F(LibraryScreen, DrawnPage)
{
    Launcher l;
    l.status = "Added: Quelvara: Driftlore";
    l.set_entries({ row("Quelvara: Driftlore"), row("Quelvara: Driftlore, German") }, 0);
    l.hover = Button::Quit;
    std::vector<std::uint16_t> frame(640 * 480);
    auto items = l.draw_scene(frame);
    EXPECT_EQ(stars(items), 2u); // the focused row and the hovered button
    auto title = text_of(items, "Quelvara");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->y, 62.0f);
    // Centred on the middle of the 640 wide picture, so half the text's width lies left of 320.
    EXPECT_FLOAT_EQ(title->x, 320.0f - art::width(title->style, "Quelvara") / 2);
    EXPECT_TRUE(text_of(items, "Added: Quelvara: Driftlore"));
    EXPECT_TRUE(text_of(items, std::string(kSupportLine)));
    auto folder = text_of(items, "/games/Quelvara: Driftlore, German");
    ASSERT_TRUE(folder);
    // The folder line of the second row, 17 below that row's title baseline of 173.
    EXPECT_EQ(folder->y, 190.0f);

    // Everything drawn into the frame: the title's silver lands near its
    // baseline, the panel darkens the sky behind the list.
    std::vector<std::uint16_t> full(640 * 480);
    l.draw(full);
    auto bg = art::background_for(640);
    // The region is 240 by 44, or 10560 pixels, and the letters with their glow must change more
    // than 2000 of them.
    std::size_t title_pixels = 0;
    for (std::int32_t y = 20; y < 64; ++y)
        for (std::int32_t x = 200; x < 440; ++x)
            title_pixels += full[std::size_t(y * 640 + x)] != (*bg)[std::size_t(y * 640 + x)];
    EXPECT_GT(title_pixels, 2000u);
    // No text falls on this spot, so both ways of drawing must agree there, while the panel still
    // sets it apart from the sky.
    EXPECT_EQ(full[300 * 640 + 600], frame[300 * 640 + 600]); // empty panel: same in both
    EXPECT_NE(frame[300 * 640 + 600], (*bg)[300 * 640 + 600]);
}

} // namespace library_screen_test

// Game 1's menus: the menu text walk, the small font, names typed on the
// player screen, the subject menu's layout, the credits' events, the
// game-over wait, the error box's geometry, the debug lines and the load order.
#include "engine_fixture.h"

#include "quelvara_engine/game1/credits.h"
#include "quelvara_engine/game1/game_over.h"
#include "quelvara_engine/game1/menu_text.h"
#include "quelvara_engine/game1/overlays.h"
#include "quelvara_engine/game1/player_screen.h"
#include "quelvara_engine/game1/subject_menu.h"

namespace menus_test {

using namespace engine_fixture;
using namespace quelvara_engine::ui;

namespace {

std::vector<std::uint8_t> text_of(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Only the letter widths are filled in; the other rules keep their defaults, so a test that needs
// another rule changes its own copy.
MenuRules default_rules()
{
    MenuRules rules;
    rules.widths = default_big_font_widths();
    return rules;
}

// The three results of one walk: items are the letters and pictures to draw, records the packed
// rectangles, and lines the count the walk returns. The records and lines need not agree in
// number.
struct Walked {
    std::vector<MenuItem> items;
    std::vector<std::uint64_t> records;
    std::size_t lines = 0;
};

// With no table passed, the records come back only in the walk's own list, so each call starts
// afresh. A test of records that last from one walk to the next has to pass the same table to both
// calls.
Walked walk(std::string_view text, std::uint8_t menu = kUnnumberedMenu, std::optional<std::size_t> selected = std::nullopt,
    std::int32_t t1 = 1, std::int32_t t2 = 1, MenuRules rules = default_rules(), MenuRecordTable* table = nullptr)
{
    Walked w;
    auto bytes = text_of(text);
    w.lines = walk_menu_text_in(bytes, menu, selected, t1, t2, rules, w.items, w.records, table);
    return w;
}

// Turns the drawn letters back into text. A letter's sprite is its character code less 32, so
// adding 32 restores it; pictures are left out because their sprite is a picture number and would
// come out as a stray character.
std::string letters(Walked const& w)
{
    std::string out;
    for (auto const& i : w.items)
        if (!i.picture)
            out += static_cast<char>(i.sprite + 32);
    return out;
}

} // namespace

TEST(MenuText, NumbersOfMenuFiles)
{
    struct Case {
        char const* name;
        std::optional<std::uint8_t> number;
    } const cases[] = {
        { "LoadMenu.txt", 1 }, { "MAINMENU.TXT", 0 }, { "selemenu", 4 }, { "error3.txt", 14 }, { "WAIT.TXT", 11 },
        { "CREDITS.TXT", std::nullopt }, { "", std::nullopt }, { "MAINMENUX.TXT", std::nullopt },
    };
    // Letter case makes no difference and the extension may be missing, as "selemenu" shows, but
    // the whole name has to match: "MAINMENUX.TXT" does not pass for the main menu.
    for (auto const& c : cases)
        EXPECT_EQ(menu_number(c.name), c.number) << c.name;
}

TEST(MenuText, CentredAndPlacedLinesAndPictures)
{
    // "KKKKK" is 100 pixels wide in the default big font.
    auto centred = walk("<>,100>KKKKK\r\n");
    // The size is asserted, not just expected, because the lines below index into the list; a
    // wrong count has to stop the test before it reads past the end.
    ASSERT_EQ(centred.records.size(), 1u);
    // The line starts at (640 - 100) / 2 = 270. Its record begins 11 pixels to the left of that
    // and 28 above the line's y, so 270 and 100 give 259 and 72, while the width stays that of the
    // text.
    EXPECT_EQ(unpack_menu_record(centred.records[0]), (MenuRect { 259, 72, 100, 28 }));
    ASSERT_EQ(centred.items.size(), 5u);
    EXPECT_EQ(centred.items[0].x, 270);
    EXPECT_EQ(centred.items[0].y, 100);
    EXPECT_EQ(centred.items[1].x, 290);
    EXPECT_EQ(centred.items[0].sprite, 'K' - 32);

    auto placed = walk("<50,60>ABC\r\n/fin\r\nXYZ");
    ASSERT_EQ(placed.records.size(), 1u);
    // The same margins apply to a placed line: 50 - 11 = 39 and 60 - 28 = 32. The width of 66 is
    // the sum of the advances, 21 for A, 23 for B and 22 for C.
    EXPECT_EQ(unpack_menu_record(placed.records[0]), (MenuRect { 39, 32, 66, 28 }));
    ASSERT_EQ(placed.items.size(), 3u); // nothing after "/fin"
    EXPECT_EQ(placed.items[1].x, 50 + 21);
    EXPECT_EQ(placed.items[2].x, 50 + 21 + 23);

    // A picture puts its record; the blank line after it ends its line.
    auto picture = walk("/spr=3,10,20,30,40\r\n\r\n<50,60>A\r\n");
    ASSERT_EQ(picture.records.size(), 2u);
    // A picture's record holds the four numbers after the sprite just as written, without the
    // margins that a text line gets.
    EXPECT_EQ(unpack_menu_record(picture.records[0]), (MenuRect { 10, 20, 30, 40 }));
    ASSERT_EQ(picture.items.size(), 2u);
    EXPECT_TRUE(picture.items[0].picture);
    EXPECT_FALSE(picture.items[0].build_bank);
    EXPECT_EQ(picture.items[0].sprite, 3);
    // Three lines are counted for two records, because the blank line counts too. Code that pairs
    // lines with records by index has to allow for this.
    EXPECT_EQ(picture.lines, 3u);

    // Without the blank line, the next line's first byte is passed over.
    auto eaten = walk("/sprj=1,10,20,30,40\r\n<50,60>AB\r\n");
    EXPECT_TRUE(eaten.items[0].build_bank);
    // The byte lost is the "<", so the rest of the position is no longer read as one and is drawn
    // as ordinary letters. The "/sprj" form also differs from "/spr" in setting build_bank.
    EXPECT_EQ(letters(eaten), "50,60>AB");
}

TEST(MenuText, HighlightedLines)
{
    struct Case {
        std::uint8_t menu;
        std::size_t selected;
        // Each line of the text below is a single letter, so item i is also line i and can be
        // compared with lit[i] directly.
        std::vector<bool> lit; // per line 0..5
    } const cases[] = {
        { kMainMenu, 0, { true, false, false, false, false, false } },
        { kPlayersMenu, 0, { false, false, false, false, false, false } }, // line 0 only in the main menu
        { kPlayersMenu, 2, { false, false, true, false, false, false } },
        { kOptionsMenu, 2, { false, false, false, false, false, false } }, // lines 2 and 4 never in the options
        { kOptionsMenu, 3, { false, false, false, true, false, false } },
    };
    for (auto const& c : cases) {
        auto w = walk("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\n", c.menu, c.selected);
        ASSERT_EQ(w.items.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(w.items[i].highlighted, c.lit[i]) << int(c.menu) << " line " << i;
    }
}

TEST(MenuText, OptionVariantsFollowTheToggles)
{
    // The two variant lines are numbers 3 and 5, counted from 0. The first toggle governs the
    // first of them and the second toggle the other; a 1 shows the words before "&&" and a 0 those
    // after it. With 0 and 1 the letters read ABC, OFF, P, YES, Z.
    std::string const text = "A\r\nB\r\nC\r\n//ON&&OFF\r\nP\r\n//YES&&NO\r\nZ\r\n";
    struct Case {
        std::int32_t t1, t2;
        char const* shown;
    } const cases[] = {
        { 1, 1, "ABCONPYESZ" },
        { 0, 1, "ABCOFFPYESZ" },
        { 1, 0, "ABCONPNOZ" },
        { 0, 0, "ABCOFFPNOZ" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(letters(walk(text, kOptionsMenu, std::nullopt, c.t1, c.t2)), c.shown) << c.t1 << c.t2;
    // Outside the options "//" is passed over and "&&" is text.
    EXPECT_EQ(letters(walk("//ON&&OFF\r\n", kMainMenu)), "ON&&OFF");
}

TEST(MenuText, LastingTableKeepsAMovedRecord)
{
    MenuRecordTable table(1 + 8 * 20);
    std::string const text = "<>,50>T\r\n/spr=1,566,123,12,24\r\n\r\n";
    // The text line makes record 0 and the picture record 1, which is why the index 1 is used for
    // the knob from here on.
    auto first = walk(text, kLoadMenu, std::nullopt, 1, 1, default_rules(), &table);
    ASSERT_EQ(first.records.size(), 2u);
    EXPECT_EQ(table.count(kLoadMenu), 2u);
    // A short list hides the knob; the next walk keeps it hidden.
    table.set_record(kLoadMenu, 1, pack_menu_rect({ -50, 123, 12, 24 }));
    auto again = walk(text, kLoadMenu, std::nullopt, 1, 1, default_rules(), &table);
    // A record's x is unpacked as an unsigned 16-bit number, so -50 reads back as 65536 - 50 =
    // 0xFFCE. The item's x is signed again, which keeps the picture off the left of the screen.
    EXPECT_EQ(unpack_menu_record(again.records[1]).x, 0xFFCE);
    EXPECT_EQ(again.items[1].x, -50);
    // A menu of its own keeps its records in its own list.
    auto own = walk(text, kUnnumberedMenu, std::nullopt, 1, 1, default_rules(), &table);
    // The x of 566 comes straight from the text although the same table was passed, so the moved
    // record of the load menu does not leak into a menu without a number.
    EXPECT_EQ(unpack_menu_record(own.records[1]).x, 566);
}

TEST(MenuText, HostileTextsStayInBounds)
{
    // Positions cut short, a number too large for an integer, pictures with numbers missing, a
    // variant line with no words, very long lines and loose line ends. The last string is given
    // its length of 7 so that it does not depend on a terminator.
    std::string const texts[] = { "<", "<>", "<>,", "<>,99999999999999999999>A", "/spr=", "/sprj=1,2", "//&&",
        std::string(600, 'A'), "<1,2>" + std::string(5000, 'B'), std::string("\r\r\r\n\n\xFF\xE1", 7) };
    for (auto const& t : texts) {
        for (std::uint8_t menu : { kMainMenu, kOptionsMenu, kUnnumberedMenu }) {
            MenuRecordTable table(1 + 8 * 20);
            auto w = walk(t, menu, 0, 0, 0, default_rules(), &table);
            EXPECT_LE(w.records.size(), kMaxWalkRecords);
        }
    }
}

TEST(MenuText, SharpSAndNameKeys)
{
    // The literal is split before the "e" because a hex escape in C++ takes in every hex digit
    // that follows; unsplit, "\xE1e" would be one escape too large for a char.
    EXPECT_EQ(spell_sharp_s("Stra\xE1" "e", true), "Strasse");
    EXPECT_EQ(spell_sharp_s("Stra\xE1" "e", false), "Stra\xE1" "e");
    MenuRules rules = default_rules();
    rules.spell_sharp_s = true;
    auto w = walk("\xE1\r\n", kUnnumberedMenu, std::nullopt, 1, 1, rules);
    // With the rule switched on, the walk itself does the spelling, so one byte of text gives two
    // items.
    EXPECT_EQ(letters(w), "ss");

    // The expected codes match Windows-1252, or Windows-1250 when code_page_2 is set: the euro
    // sign is 128 in the first, and U+010D is 0xE8 in the second. A character with no code gives
    // 0.
    struct Case {
        char32_t c;
        bool code_page_2;
        std::uint8_t code;
    } const cases[] = {
        { U'a', false, 97 }, { U'\u00E9', false, 0xE9 }, { U'\u20AC', false, 128 }, { U'\u0081', false, 0x81 },
        { U'\u0178', false, 159 }, { U'\u4E2D', false, 0 }, { U'\u010D', true, 0xE8 }, { U'\u00E9', true, 0xE9 },
        { U'\u4E2D', true, 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(name_key_code(c.c, c.code_page_2), c.code) << std::uint32_t(c.c);
}

TEST(MenuText, SmallFontModes)
{
    FontMinAdvances widths;
    // Every glyph is 10 wide, so any other distance between blits comes from the mode's own
    // handling of a character. In mode 0 the "#" takes no room and the space advances 20, which
    // puts C at 20 + 20 = 40.
    widths.widths.fill(10);
    struct Case {
        int mode;
        char const* text;
        std::vector<Blit> blits;
    } const cases[] = {
        { 0, "A#B C", { { 0, 5, 'A' - 32 }, { 10, 5, 'B' - 32 }, { 20, 5, 0 }, { 40, 5, 'C' - 32 } } },
        { 1, "# A", { { 0, 5, '#' - 32 }, { 10, 5, 0 }, { 30, 5, 'A' - 32 } } },
        { 2, "N A", { { 0, 5, 'N' - 32 }, { 40, 5, 'A' - 32 } } },
        { 3, "\x01@A", { { 12, 5, 'A' - 32 } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(font_min_blits(c.mode, c.text, 0, 5, widths), c.blits) << c.mode;
    // The two leading characters take 12 pixels, the same offset at which mode 3 draws its first
    // letter, and A and B add 10 each: 12 + 10 + 10 = 32. The measured width and the drawing have
    // to agree on this.
    EXPECT_EQ(font_min_load_list_width("\x01@AB", widths), 32);
}

TEST(MenuText, KnobVolumes)
{
    // The volume grows with the knob's x and is rounded down, so 517 still gives 126 and only 518
    // reaches 127. Positions beyond either end are held at 0 and 127.
    std::pair<std::int32_t, int> const cases[] = { { 200, 0 }, { 305, 0 }, { 306, 0 }, { 412, 63 }, { 517, 126 },
        { 518, 127 }, { 900, 127 } };
    for (auto [x, v] : cases)
        EXPECT_EQ(menu_volume_from_knob(x), v) << x;
}

TEST(PlayerScreen, RowsUnderThePointer)
{
    // The count matters as much as the position: y 293 finds row 2 when there are three rows. The
    // x values 174 and 495 lie just outside the list on either side, and y 247 lies above its
    // first row.
    struct Case {
        std::int32_t x, y;
        std::size_t count;
        std::optional<std::size_t> row;
    } const cases[] = {
        { 200, 250, 1, 0 }, { 200, 271, 1, std::nullopt }, { 200, 293, 3, 2 }, { 174, 250, 3, std::nullopt },
        { 495, 250, 3, std::nullopt }, { 300, 247, 3, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(player_row_at(c.x, c.y, c.count), c.row) << c.x << "," << c.y;
}

TEST(PlayerScreen, NameEntry)
{
    // Sends all the keys in one call to a row that starts empty, so the keys are handled in order
    // within a single frame. The state is returned by value and can be given further frames, as
    // the caret check does.
    auto typed = [](std::string const& keys, NameRules rules = {}) {
        PlayerScreenState s;
        s.set_chosen(0);
        s.load_row(0, "", true);
        std::vector<std::uint8_t> codes(keys.begin(), keys.end());
        s.name_entry(codes, rules, true);
        return s;
    };
    EXPECT_EQ(typed("ABCDEFGHIJKLMNOPQ").typed_name(), "ABCDEFGHIJKLMNOP"); // 17 letters keep 16
    EXPECT_EQ(typed("\b").typed_name(), "");
    EXPECT_EQ(typed("AB\b").typed_name(), "A");
    EXPECT_EQ(typed("\r").exit_before_draw(), ScreenExit::Stay);           // nothing typed
    EXPECT_EQ(typed(" A\r").typed_name(), "A");                            // a first space is ignored
    EXPECT_EQ(typed("ANNA\r").exit_before_draw(), ScreenExit::Entered);
    EXPECT_EQ(typed("anna", { true, false }).typed_name(), "ANNA");
    // "{" is the code right after "z", so it checks the upper end of the range turned into
    // capitals; it is dropped, not changed into another character.
    EXPECT_EQ(typed("a{b", { true, false }).typed_name(), "AB");
    // The second rule turns Windows codes into DOS ones, 0xC4 into 0x8E and 0xF6 into 0x94. This
    // has to come before the upper limit of 167 is applied, since 0xC4 is 196 and would otherwise
    // be refused.
    EXPECT_EQ(typed("\xC4\xF6", { false, true }).typed_name(), "\x8E\x94");
    EXPECT_EQ(typed("\xE9").typed_name(), "");                             // above 167
    // The caret shows after the typed letters.
    auto caret = typed("AB");
    // A frame without keys only redraws the row. The buffer is always 16 long here: two letters,
    // one place for the caret and 13 dots. The caret is itself a dot, so just its place changes,
    // to a space, when it is off.
    caret.name_entry({}, {}, true);
    EXPECT_EQ(caret.shown_buffer(), "AB." + std::string(13, '.'));
    caret.name_entry({}, {}, false);
    EXPECT_EQ(caret.shown_buffer(), "AB " + std::string(13, '.'));
}

TEST(SubjectMenu, LayoutAndHits)
{
    std::vector<std::uint32_t> one { 7 };
    auto l1 = menu_draws(one);
    EXPECT_EQ(l1.top, 280);
    // Each subject gives two draws, first sprite 0 at the cell's corner and then the subject's own
    // sprite 25 pixels right and down. Subject i therefore starts at draws[2 * i].
    EXPECT_EQ(l1.draws, (std::vector<SubjectDraw> { { 450, 280, 0 }, { 475, 305, 7 } }));
    EXPECT_EQ(subject_at(one, l1.top, 460, 290), 7u);
    EXPECT_EQ(subject_at(one, l1.top, 460, 340), std::nullopt);

    std::vector<std::uint32_t> six { 1, 2, 3, 4, 5, 6 };
    auto l6 = menu_draws(six);
    // Columns hold four subjects, so the fifth (i = 4) opens the second column, 50 pixels to the
    // right, back at the top row.
    EXPECT_EQ(l6.draws[8], (SubjectDraw { 500, 180, 0 }));
    EXPECT_EQ(l6.draws[10], (SubjectDraw { 500, 230, 0 }));

    std::vector<std::uint32_t> fifteen(15, 1);
    auto l15 = menu_draws(fifteen);
    // Subject 12 is at column 12 / 4 = 3, so x is 450 + 3 * 50 = 600, and subject 14 is two rows
    // further down at 180 + 2 * 50 = 280.
    EXPECT_EQ(l15.draws[2 * 12], (SubjectDraw { 600, 180, 0 }));
    EXPECT_EQ(l15.draws[2 * 14], (SubjectDraw { 600, 280, 0 }));

    std::vector<std::uint32_t> five { 1, 2, 3, 4, 5 };
    EXPECT_EQ(subject_at(five, 180, 510, 185), 5u);
    std::vector<std::uint32_t> nine { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    EXPECT_EQ(subject_at(nine, 180, 560, 190), std::nullopt);
    EXPECT_EQ(subject_at(nine, 180, 550, 190), 9u);
    std::vector<std::uint32_t> two { 4, 5 };
    // The y lies (330 - 230) / 50 = 2 rows down, one past the last subject. The answer is then
    // subject 0, not an empty result, so callers have to tell the two apart.
    EXPECT_EQ(subject_at(two, 230, 455, 330), 0u); // the bottom edge counts as the row below
    EXPECT_TRUE(menu_draws(std::vector<std::uint32_t> {}).draws.empty());
}

TEST(Credits, Events)
{
    std::array<std::uint8_t, 256> widths {};
    widths.fill(10);
    using E = CreditEvent;
    // The text's first three bytes draw nothing, so a text shorter than that gives just the
    // opening picture and the end.
    EXPECT_EQ(credits_events(text_of("ab"), widths), (std::vector<E> { E::picture(1), E::end(26) }));
    // "$3." closes the page and calls up picture 3. Each further page ends 1366 later than the one
    // before: 26, 1392, 2758.
    EXPECT_EQ(credits_events(text_of("abc$3.$4."), widths),
        (std::vector<E> { E::picture(1), E::page(26), E::picture(3), E::page(1392), E::picture(4), E::end(2758) }));
    // A centred line: its width (a space counts 6) centred on x 480; "\" makes it blue.
    EXPECT_EQ(credits_events(text_of("abc<>A B\r\nC"), widths),
        (std::vector<E> { E::picture(1), E::letter(false, 467, 0, 'A' - 33), E::letter(false, 483, 0, 'B' - 33),
            E::letter(false, 326, 16, 'C' - 33), E::end(26) }));
    EXPECT_EQ(credits_events(text_of("abc<>\\A\r\nC"), widths),
        (std::vector<E> { E::picture(1), E::letter(true, 475, 0, 'A' - 33), E::letter(false, 326, 16, 'C' - 33), E::end(26) }));
}

TEST(Credits, RightPressesAndEscape)
{
    CreditFlags flags;
    // A right press flips the bar flag and Escape leaves it as it is. The order of the four calls
    // shows this: Escape does nothing after the first right press and ends the credits after the
    // second.
    EXPECT_FALSE(credits_input_ends(flags, false, { true, false }));
    EXPECT_FALSE(credits_input_ends(flags, false, { false, true })); // the bar flag is set
    EXPECT_FALSE(credits_input_ends(flags, false, { true, false }));
    EXPECT_TRUE(credits_input_ends(flags, false, { false, true }));
    EXPECT_TRUE(flags.menu_request);
    CreditFlags bow;
    EXPECT_FALSE(credits_input_ends(bow, true, { false, true }));
    CreditFlags off;
    off.escape_off = true;
    EXPECT_FALSE(credits_input_ends(off, false, { false, true }));
}

TEST(GameOver, WaitRules)
{
    struct Case {
        char const* what;
        // The defaults describe a quiet wait with no bar, no object in hand and no bow mode, so
        // each case sets only the flag it is about.
        GameOverWait flags;
        bool voice, finished;
        std::uint64_t elapsed;
        bool left, right, escape;
        bool ends;
    } const cases[] = {
        { "voice playing", {}, true, false, 0, false, false, false, false },
        { "voice finished", {}, true, true, 0, false, false, false, true },
        { "left press", {}, true, false, 0, true, false, false, true },
        { "escape", {}, true, false, 0, false, false, true, true },
        { "escape with the bar open", { .bar = true }, true, false, 0, false, false, true, false },
        { "escape holding an object", { .holding = true }, true, false, 0, false, false, true, false },
        { "escape in bow mode", { .bow = true }, true, false, 0, false, false, true, false },
        { "right then escape", {}, true, false, 0, false, true, true, false },
        { "a request pending", { .calm = false }, true, false, 0, false, false, false, true },
        { "no voice, waiting", {}, false, false, 4999, false, false, false, false },
        { "no voice, time up", {}, false, false, 5000, false, false, false, true },
        { "no voice, left press", {}, false, false, 10, true, false, false, false },
        { "no voice, escape", {}, false, false, 10, false, false, true, false },
    };
    for (auto const& c : cases) {
        // The wait keeps state between calls, so every case works on its own copy of its flags. In
        // "right then escape" both arrive in one call and the right press is handled first, which
        // is why Escape no longer ends the wait.
        GameOverWait w = c.flags;
        EXPECT_EQ(game_over_wait_ends(w, c.voice, c.finished, c.elapsed, c.left, c.right, c.escape), c.ends) << c.what;
    }
    GameOverWait w;
    // Without a voice, a left press does not end the wait at once but is remembered: pressed at 10
    // ms, it takes effect in the call at 26 ms, although no button is down by then.
    EXPECT_FALSE(game_over_wait_ends(w, false, false, 10, true, false, false));
    EXPECT_TRUE(game_over_wait_ends(w, false, false, 26, false, false, false)); // one frame after the press
    EXPECT_EQ(game_over_picture(3), "IMAGES\\GOVER03.TGA");
    EXPECT_EQ(game_over_voice(42, 'C'), "WAV\\QVA0042C.APC");
}

TEST(GameOver, ErrorBoxGeometry)
{
    auto wide = error_box_geometry(600);
    // The width is kept between 160 and 620, and the box is centred on a screen 640 wide: (640 -
    // 620) / 2 = 10 and (640 - 160) / 2 = 240.
    EXPECT_EQ(wide.width, 620);
    EXPECT_EQ(wide.x0, 10);
    auto narrow = error_box_geometry(30);
    EXPECT_EQ(narrow.width, 160);
    EXPECT_EQ(narrow.x0, 240);
    EXPECT_EQ(narrow.button_x, 284);
    EXPECT_EQ(error_box_geometry(5000).width, 620);
}

TEST(DebugOverlay, Lines)
{
    DebugValues v;
    v.world = "QUELV1.WAM";
    v.view = 3;
    EXPECT_EQ(debug_lines(v), (std::vector<std::string> {
        "QUELV1.WAM vue 3  chap 0  AngleWarpX 0  AngleWarpY 0  Wsprframe 0  ObjetEnMain 0" }));
    v.chapter = 22;
    v.flaggarde = 184;
    auto guards = debug_lines(v);
    // The second line depends on the chapter: 22 adds the guards' line, and chapter 1 the pot's
    // line further down.
    ASSERT_EQ(guards.size(), 2u);
    EXPECT_EQ(guards[1], "GARDES: time2 0  FlagGarde 184  => VOIE LIBRE: 182 > 183 > 185 > 186 vite");
    v.chapter = 1;
    v.view = 126;
    v.angle_x = 10;
    v.angle_y = 30;
    v.wsprframe = 20;
    v.object = 261;
    auto pot = debug_lines(v);
    ASSERT_EQ(pot.size(), 2u);
    EXPECT_EQ(pot[1], "POT: vue126 OK  X OK  Y OK  image OK  pot en main OK  => CLIQUE MAINTENANT");
    v.view = 125;
    // The conditions are judged one by one, and a single failed one, here the view, is enough to
    // change the verdict at the end of the line.
    EXPECT_EQ(debug_lines(v)[1], "POT: vue126 --  X OK  Y OK  image OK  pot en main OK  => pas encore");
    std::vector<std::uint16_t> frame(640 * 480, 0xFFFF);
    // The end row is not included: rows 4 to 19 are darkened. White in 5-6-5 bits is 31, 63, 31
    // and becomes 7, 15, 7, a quarter of each channel, which packs to 0x39E7.
    darken_rows(frame, 4, 20);
    EXPECT_EQ(frame[640 * 3], 0xFFFF);
    EXPECT_EQ(frame[640 * 4], 0x39E7);
    EXPECT_EQ(frame[640 * 20], 0xFFFF);
}

TEST(LoadList, OriginalOrderAndTheFix)
{
    for (bool fix : { false, true }) {
        Fixture f;
        f.sys->enhancements.fixes.set(BugFix::LoadOrder, fix);
        auto store = std::make_shared<MemStore>();
        for (int chapter : { 1, 2, 3, 4, 5, 6, 9, 11 })
            store->write(fmt::format("pa{}.gam", chapter), std::vector<std::uint8_t> { 1 });
        // This save belongs to another player, so chapter 3 must still appear only once in the
        // list for player 0, whose files begin with "pa".
        store->write("pb3.gam", std::vector<std::uint8_t> { 1 });
        f.engine.set_save_store(store);
        f.engine.ui().current_player = 0;
        // Without the fix, chapters 2 to 6 come out in reverse while 1, 9 and 11 keep their
        // places; with it, the list simply ascends.
        auto expected = fix ? std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 9, 11 } : std::vector<std::uint8_t> { 1, 6, 5, 4, 3, 2, 9, 11 };
        EXPECT_EQ(f.engine.player_checkpoints(), expected) << fix;
    }
}

} // namespace menus_test

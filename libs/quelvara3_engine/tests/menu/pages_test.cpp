// The load, save, tools, options and language pages of the menu engine:
// their entry steps from the configuration, the event lists of their
// buttons and sliders, the save numbers the load rows load (as sold and
// with `fix_load_rows`), and the save list's labels.
#include "menu_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace menu_pages_test {

namespace {

using namespace menu_test;
namespace px = quelvara3_engine::core::px;
using Lines = std::vector<std::string>;

// A slider of `n` sprites at (x, y) whose range is xmin 100 .. xmax 310: at
// width 1024 each step is 10 pixels from x = 100.
menu::Item slider_at(std::string name, std::int32_t x, std::int32_t y, std::uint32_t n)
{
    auto it = item_at("SLIDER", std::move(name), x, y, n);
    it.element.xmin = 100;
    it.element.xmax = 310;
    // Starting on the last sprite, step 20 of a 21-sprite slider, lets a test see that the entry
    // step really wrote a lower position such as 0, 6 or 19.
    it.sprite = static_cast<std::int32_t>(n) - 1;
    return it;
}

// The load page: SAVE1..SAVE6 at x = 40 (b - 1), BT_BACK at 280, the block
// slider below, and the six thumbnail items hidden.
menu::Page load_page(bool edition_2004 = false)
{
    std::vector<menu::Item> items;
    for (int b = 1; b <= 6; ++b)
        items.push_back(item_at("BT_ANIME", "SAVE" + std::to_string(b), 40 * (b - 1), 0, 4));
    items.push_back(item_at("BT_ANIME", "BT_BACK", 280, 0, 4));
    items.push_back(slider_at("SL_LOAD", 95, 200, 21));
    for (int b = 1; b <= 6; ++b) {
        // Zero sprites leave the item without a bank, and the cleared sprite name and display flag
        // below start the row as empty. A thumbnail that shows later can then only come from the
        // save list.
        auto it = item_at("IMG", "SPR_SAVE" + std::to_string(b), 0, 300, 0);
        it.element.nomspr.reset();
        it.element.displayed = false;
        items.push_back(std::move(it));
    }
    return page_of(std::move(items), edition_2004);
}

menu::Page save_page(bool edition_2004 = false)
{
    // The background click test counts these two items on top of the main page's draws, so a third
    // displayed item here would change its expected total.
    return page_of({ item_at("BT_ANIME", "BT_YES", 0, 0, 4), item_at("BT_ANIME", "BT_NO", 40, 0, 4) }, edition_2004);
}

// The tools page: the four sliders one under the other at x, BT_BACK on top.
menu::Page tools_page(std::int32_t x, bool edition_2004 = false)
{
    std::vector<menu::Item> items { item_at("BT_ANIME", "BT_BACK", 0, 0, 4) };
    std::int32_t y = 100;
    // The sliders lie at y = 100, 140, 180 and 220 and share one x. The caller chooses that x so
    // that the point it will drag to falls on the sprite.
    for (auto name : { "SL_MASTER", "SL_MUSIC", "SL_VOICE", "SL_SFX" }) {
        items.push_back(slider_at(name, x, y, 21));
        y += 40;
    }
    return page_of(std::move(items), edition_2004);
}

// The options page: its lock buttons of three sprites in a row, the size
// button cycling through three, and the language button.
inline std::vector<std::string> const kOptionButtons { "BT_SMOOTH", "BT_NOSMOOTH", "BT_16BITS", "BT_32BITS", "BT_TEXTURE", "BT_VISEUR",
    "BT_SOURIS", "BT_TITRE", "BT_LANGUE", "BT_BACK", "LED_text" };
menu::Page options_page(bool edition_2004 = false)
{
    std::vector<menu::Item> items;
    for (std::size_t k = 0; k < kOptionButtons.size(); ++k) {
        // The order of kOptionButtons matters twice: the first eight names become three-sprite
        // lock buttons here, and the language test expects BT_LANGUE at index 8.
        bool const lock = k < 8;
        items.push_back(item_at(lock ? "BT_LOCK" : "BT_ANIME", kOptionButtons[k], std::int32_t(40 * k), 0, lock ? 3 : 4));
    }
    // This button is not in kOptionButtons, so loops over that list pass it by and the tests check
    // it on its own. Its three sprites stand for widths 640, 800 and 1024.
    items.push_back(item_at("BT_LOCK1", "BT_RESOLUTION", 0, 100, 3));
    return page_of(std::move(items), edition_2004);
}

// The language page: LANGUE1 to LANGUE3 (English, French, German),
// SOUSTITRE1 and SOUSTITRE2, their arrows, the indicators and BT_BACK.
menu::Page language_page()
{
    std::vector<menu::Item> items;
    std::int32_t x = 0;
    auto add = [&](std::string type, std::string name, std::string bank) {
        auto it = item_at(std::move(type), std::move(name), x, 0, 4);
        // The bank name carries the language code and is independent of the item's number: a later
        // test renames LANGUE3 to LANGUE4, keeps lan_de_, and "de" still selects that item.
        if (!bank.empty())
            it.element.nomspr = std::move(bank);
        items.push_back(std::move(it));
        x += 40;
    };
    add("IMG", "LANGUE1", "lan_eng_");
    add("IMG", "LANGUE2", "lan_fr_");
    add("IMG", "LANGUE3", "lan_de_");
    add("IMG", "SOUSTITRE1", "st_eng_");
    add("IMG", "SOUSTITRE2", "st_fr_");
    for (auto name : { "BT_LG_UP", "BT_LG_DN", "BT_ST_UP", "BT_ST_DN", "BT_BACK" })
        add("BT_ANIME", name, "");
    add("IMG", "LED_LG", "");
    add("IMG", "LED_ST", "");
    return page_of(std::move(items));
}

// One menu with a fake host, its own configuration and a screen, driven a frame at a time. The
// helpers return the frame's events as text, so a test compares whole event lists in order.
struct PagesRun {
    menu::Menus menus;
    FakeHost host;
    quelvara3_data::cfg::Config config;
    menu::MenuInput input;
    px::Surface screen;

    // The height follows from the width at 4:3, so 640, 800 and 1024 give 480, 600 and 768. The
    // starting page is only set here; its entry step runs in the first frame.
    PagesRun(std::vector<std::pair<std::uint8_t, menu::Page>> pages, std::uint8_t page, std::int32_t w = 640, bool edition_2004 = false)
        : menus(menus_with(std::move(pages), w, w * 3 / 4))
        , screen(px::Surface::make(true, std::size_t(w) * std::size_t(w * 3 / 4)))
    {
        // The pages carry their own edition flag from the factories above. A 2004 run has to pass
        // true both there and here, or the pages and the menu disagree.
        menus.edition_2004 = edition_2004;
        menus.page = page;
        // The input points at this object's own config and host. A copied or moved run would still
        // point into the old one, so the tests build each run in place.
        input.config = &config;
        input.host.host = &host;
        // Slot 1 is why the save names in these tests start with game1_; it has to agree with the
        // names that saves() makes.
        input.game_slot = 1;
    }
    // Searches the current page only, so a name can no longer be looked up once a click has moved
    // to another page. The reference is to the live item, which lets tests plant a state before a
    // frame and read the result after it.
    menu::Item& item(std::string_view name)
    {
        menu::Page* p = menus.page_of(menus.page);
        auto const hit = p->find(name);
        EXPECT_TRUE(hit.found) << name;
        return p->items.at(hit.index);
    }
    // The click state goes in before the frame and is left as the frame leaves it. Tests read
    // menus.click afterwards: 0 means it was used up or dropped, while a drag leaves kHeldBit.
    Lines frame(std::uint16_t click, std::int32_t x, std::int32_t y)
    {
        menus.click = click;
        input.x = x;
        input.y = y;
        return described(menus.frame(input, screen));
    }
    // The page's entry step, pointer away from every item.
    Lines enter() { return frame(0, 1000, 1000); }
    // Clicks 5 pixels inside the item's top left corner. The entry step must have run first, since
    // a page that is still waiting for it ignores the click.
    Lines click(std::string_view name)
    {
        auto const& pos = item(name).element.pos;
        return frame(menu::kClickBit, pos[0] + 5, pos[1] + 5);
    }
    // Only y is taken from the item; x is a position on the screen and has to lie within the
    // slider's sprite, or the drag hits nothing.
    Lines drag_to(std::string_view name, std::int32_t x)
    {
        auto const& pos = item(name).element.pos;
        return frame(menu::kHeldBit, x, pos[1] + 5);
    }
    // Adds file names to the host's folder and nothing more. A test of the load rows must call
    // build_list afterwards, because the rows work from that list; the save page asks the host
    // directly.
    void saves(std::vector<int> numbers)
    {
        for (int k : numbers)
            host.names.push_back("game1_" + std::to_string(k) + ".sav");
    }
};

// ---- Load page --------------------------------------------------------------

TEST(MenuLoadPage, EntryStartsAtTheFirstBlockAndWaitsForTheLoadButton)
{
    PagesRun run({ { menu::Main, main_page() }, { menu::LoadPage, load_page() } }, menu::LoadPage);
    // The block and slider position are set to 3 so that the reset to 0 is visible, and so that a
    // reset made too early, while BT_LOAD is still running, would be noticed.
    run.menus.list_page = 3;
    run.item("SL_LOAD").sprite = 3;
    run.menus.page_of(menu::Main)->items[0].running = true; // BT_LOAD still animating
    // The point (5, 5) is on SAVE1. On a ready page this click would at least ask whether a save
    // exists, so the empty list shows that the waiting page takes no input.
    EXPECT_TRUE(run.frame(menu::kClickBit, 5, 5).empty());
    EXPECT_FALSE(run.menus.page_ready);
    EXPECT_FALSE(run.menus.page_of(menu::LoadPage)->open);
    EXPECT_EQ(run.menus.list_page, 3);

    run.menus.page_of(menu::Main)->items[0].running = false;
    // Cleared so that the comparison with slot_layout(640) below proves the entry step fills in
    // the layout.
    run.menus.slots_geometry = {};
    EXPECT_TRUE(run.enter().empty());
    EXPECT_TRUE(run.menus.page_ready);
    EXPECT_TRUE(run.menus.page_of(menu::LoadPage)->open);
    EXPECT_TRUE(run.menus.page_of(menu::Main)->open);
    EXPECT_EQ(run.menus.list_page, 0);
    EXPECT_EQ(run.item("SL_LOAD").sprite, 0);
    EXPECT_EQ(run.menus.click, 0);
    EXPECT_EQ(run.menus.slots_geometry, menu::slot_layout(640));
}

TEST(MenuLoadPage, TwelveSavesInBlocksOfSixMovingByFive)
{
    struct Case {
        bool edition_2004;
        int saves;
        std::int32_t block;
        std::array<int, 6> loads; // by button; 0 or less: missing
    };
    // Without the fix, button b asks for the number of saves, less 5 for each block, less b - 1.
    // With 12 saves in block 1, button 1 gives 12 - 5 = 7, which is also the last row of block 0,
    // so neighbouring blocks share a row. The 2004 page has four rows and its block 1 starts at 6
    // - 4 = 2.
    Case const cases[] = {
        { false, 12, 0, { 12, 11, 10, 9, 8, 7 } },
        { false, 12, 1, { 7, 6, 5, 4, 3, 2 } },
        { false, 12, 2, { 2, 1, 0, -1, -2, -3 } },
        { true, 6, 1, { 2, 1, 0, -1, 99, 99 } }, // 99: no such button in 2004
    };
    for (auto const& c : cases) {
        for (int b = 1; b <= 6; ++b) {
            PagesRun run({ { menu::LoadPage, load_page(c.edition_2004) } }, menu::LoadPage, 640, c.edition_2004);
            std::vector<int> all;
            for (int k = 1; k <= c.saves; ++k)
                all.push_back(k);
            run.saves(all);
            menu::Events ignored;
            // The row numbers come from the list built here, so it has to follow saves() and
            // precede the click. Its own events are not under test.
            run.menus.build_list(run.input, ignored);
            run.enter();
            // Set after enter(), because the entry step puts the block back to 0.
            run.menus.list_page = c.block;
            int const n = c.loads[std::size_t(b - 1)];
            std::string const file = "game1_" + std::to_string(n) + ".sav";
            // A save that exists is asked for, loaded, and then the game resumes. A missing one
            // ends after the question, and numbers of 0 or below are still turned into a name and
            // asked for, as in game1_0.sav.
            Lines expected;
            if (n == 99)
                expected = {};
            else if (n >= 1)
                expected = { "Exists " + file + " yes", "Load " + file, "BackToGame" };
            else
                expected = { "Exists " + file + " no" };
            EXPECT_EQ(run.click("SAVE" + std::to_string(b)), expected) << c.edition_2004 << " block " << c.block << " button " << b;
            // Only a successful load leaves the page. This run holds no main page, so just the
            // page number can be checked after that.
            EXPECT_EQ(run.menus.page, n >= 1 && n != 99 ? menu::Main : menu::LoadPage);
            EXPECT_EQ(run.menus.click, 0);
        }
    }
}

TEST(MenuLoadPage, RowsOverSavesWithGapsWithAndWithoutTheFix)
{
    // Saves 1, 2 and 4: the rows show 4, 2, 1.
    struct Case {
        bool fix;
        int button;
        Lines events;
    };
    // Three saves exist, so without the fix the rows ask for 3, 2, 1 and 0 by counting down. With
    // it they ask for the listed numbers 4, 2 and 1, and row 4, which has no save, sends no
    // question at all.
    Case const cases[] = {
        { false, 1, { "Exists game1_3.sav no" } },
        { false, 2, { "Exists game1_2.sav yes", "Load game1_2.sav", "BackToGame" } },
        { false, 3, { "Exists game1_1.sav yes", "Load game1_1.sav", "BackToGame" } },
        { false, 4, { "Exists game1_0.sav no" } },
        { true, 1, { "Exists game1_4.sav yes", "Load game1_4.sav", "BackToGame" } },
        { true, 2, { "Exists game1_2.sav yes", "Load game1_2.sav", "BackToGame" } },
        { true, 3, { "Exists game1_1.sav yes", "Load game1_1.sav", "BackToGame" } },
        { true, 4, {} },
    };
    for (auto const& c : cases) {
        PagesRun run({ { menu::LoadPage, load_page() } }, menu::LoadPage);
        run.input.fix_load_rows = c.fix;
        run.saves({ 1, 2, 4 });
        menu::Events ignored;
        run.menus.build_list(run.input, ignored);
        run.enter();
        EXPECT_EQ(run.click("SAVE" + std::to_string(c.button)), c.events) << c.fix << " " << c.button;
    }
}

TEST(MenuLoadPage, TheSliderChoosesTheBlockAndBackReturns)
{
    // Width 1024 is the one at which the slider's range is used unscaled, which keeps the pixel
    // sums in this test simple.
    PagesRun run({ { menu::Main, main_page() }, { menu::LoadPage, load_page() } }, menu::LoadPage, 1024);
    run.enter();
    // Step k of the slider lies at x = 100 + 10 k; its sprite spans 95 to 114.
    EXPECT_TRUE(run.drag_to("SL_LOAD", 112).empty());
    // The pointer at 112 gives (112 - 100) / 10 = 1.2, cut down to step 1, and the step is the
    // block number.
    EXPECT_EQ(run.menus.list_page, 1);
    EXPECT_EQ(run.menus.click, menu::kHeldBit); // a drag keeps the click state
    EXPECT_TRUE(run.click("BT_BACK").empty());
    EXPECT_EQ(run.menus.page, menu::Main);
    // Cleared on leaving, so that the main page goes through its own entry step in the next frame.
    EXPECT_FALSE(run.menus.page_ready);
}

TEST(MenuLoadPage, LabelsAreAlignedToTheBottomOfBoxesOneRowApart)
{
    PagesRun run({ { menu::LoadPage, load_page() } }, menu::LoadPage);
    run.saves({ 1, 2 });
    menu::Events ignored;
    run.menus.build_list(run.input, ignored);
    run.enter();
    // The first frame was spent on the entry step; the labels and thumbnails are read after this
    // second one.
    run.frame(0, 1000, 1000);
    std::vector<quelvara3_engine::text::TextBox> boxes;
    for (auto const& call : run.menus.text_calls)
        if (auto const* box = std::get_if<quelvara3_engine::text::TextBox>(&call))
            boxes.push_back(*box);
    // The six rows get a box each although only two saves exist, so an empty row still has a place
    // for its label.
    ASSERT_EQ(boxes.size(), 6u);
    // The values 272, 12 and the row distance 56 are those of slot_layout(640). The fourth number
    // falls from 325 in the first row to 325 - 5 * 56 = 45 in the sixth, while the thumbnails' y
    // grows by the same 56.
    for (std::int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(boxes[std::size_t(k)], (quelvara3_engine::text::TextBox { 272, 10, 12, 325 - 56 * k, 0, 1 })) << k;
    // Rows with a save show their thumbnail item; the others stay hidden.
    EXPECT_TRUE(run.item("SPR_SAVE1").element.displayed);
    // The highest number comes first, so row 1 shows save 2 and row 2 shows save 1.
    EXPECT_EQ(run.item("SPR_SAVE1").element.nomspr, "save\\game1_2.sav");
    EXPECT_EQ(run.item("SPR_SAVE2").element.pos[1], 125 + 56);
    EXPECT_FALSE(run.item("SPR_SAVE3").element.displayed);
}

// ---- Save page --------------------------------------------------------------

TEST(MenuSavePage, YesTakesTheFirstFreeNumber)
{
    struct Case {
        char const* button;
        std::vector<int> saves;
        Lines events;
        std::uint8_t page;
    };
    // The numbers are tried upwards from 1 until one is missing. With 1, 2 and 4 present the gap
    // at 3 is filled, not 5 appended. BT_NO asks nothing and saves nothing.
    Case const cases[] = {
        { "BT_YES", { 1, 2, 4 }, { "Exists game1_1.sav yes", "Exists game1_2.sav yes", "Exists game1_3.sav no", "Save game1_3.sav" },
            menu::Main },
        { "BT_YES", {}, { "Exists game1_1.sav no", "Save game1_1.sav" }, menu::Main },
        { "BT_NO", { 1 }, {}, menu::Main },
    };
    for (auto const& c : cases) {
        PagesRun run({ { menu::Main, main_page() }, { menu::SavePage, save_page() } }, menu::SavePage);
        run.saves(c.saves);
        EXPECT_TRUE(run.enter().empty());
        ASSERT_TRUE(run.menus.page_ready);
        // The reference is kept across the click so that the same item is compared before and
        // after: sprite 3 while the question is up, 0 once it is answered, and never marked as
        // displayed.
        auto& confirm = *run.menus.item();
        EXPECT_EQ(confirm.sprite, 3);
        EXPECT_FALSE(confirm.element.displayed);
        EXPECT_TRUE(run.menus.page_of(menu::SavePage)->open);
        // The main page is closed while the question is up and opened again by either answer.
        // Leaving it closed after BT_NO would differ from what the check after the click expects.
        EXPECT_FALSE(run.menus.page_of(menu::Main)->open);
        EXPECT_EQ(run.click(c.button), c.events) << c.button;
        EXPECT_EQ(run.menus.page, c.page);
        EXPECT_EQ(confirm.sprite, 0);
        EXPECT_FALSE(confirm.element.displayed);
        EXPECT_TRUE(run.menus.page_of(menu::Main)->open);
        EXPECT_EQ(run.menus.click, 0);
    }
}

TEST(MenuSavePage, ABackgroundClickStaysAndTheMainPageIsDrawnUnderneath)
{
    PagesRun run({ { menu::Main, main_page() }, { menu::SavePage, save_page() } }, menu::SavePage);
    run.enter();
    EXPECT_TRUE(run.frame(menu::kClickBit, 600, 400).empty());
    EXPECT_EQ(run.menus.page, menu::SavePage);
    // The click hit neither button, yet it is used up, so it cannot act again in a later frame.
    EXPECT_EQ(run.menus.click, 0);
    // The main page's items, then the save page's two.
    EXPECT_EQ(run.menus.draws.size(), run.menus.page_of(menu::Main)->items.size() + 2);
}

TEST(MenuSavePage, AFullSlotSavesNothing)
{
    PagesRun run({ { menu::SavePage, save_page() } }, menu::SavePage);
    std::vector<int> all;
    // Fills the numbers 1 to 256, the whole range that the save page tries.
    for (int k = 1; k <= menu::kSlotRows; ++k)
        all.push_back(k);
    run.saves(all);
    run.enter();
    auto const events = run.click("BT_YES");
    // One question per number and no Save at the end: the search stops at the limit instead of
    // going on to 257 or overwriting a save. The page still returns to the main page.
    EXPECT_EQ(events.size(), std::size_t(menu::kSlotRows));
    EXPECT_EQ(events.back(), "Exists game1_256.sav yes");
    EXPECT_EQ(run.menus.page, menu::Main);
}

// ---- Tools page -------------------------------------------------------------

TEST(MenuToolsPage, SlidersFollowTheVolumes)
{
    struct Case {
        bool edition_2004;
        std::int32_t entry_step;  // for VoicesVolume 99
        std::int32_t step;        // where the slider is dragged
        std::int32_t written;     // VoicesVolume then
    };
    // Game 3 uses steps of 5, so 99 / 5 gives step 19, step 19 writes 95, and step 20 would be 100
    // but is held at 99. The 2004 edition has its top at step 15: 99 * 15 / 100 is cut to 14, step
    // 14 writes 1400 / 15 = 93, and step 15 again writes 99.
    Case const cases[] = {
        { false, 19, 19, 95 },
        { false, 19, 20, 99 },
        { true, 14, 14, 93 },
        { true, 14, 15, 99 },
    };
    for (auto const& c : cases) {
        // The sliders are placed under the step to be dragged to. For step 19 they start at 95 +
        // 190 = 285 and the pointer is at 292, inside the sprite.
        PagesRun run({ { menu::Tools, tools_page(95 + 10 * c.step, c.edition_2004) } }, menu::Tools, 1024, c.edition_2004);
        run.config.voices_volume = 99;
        if (!c.edition_2004)
            EXPECT_TRUE(run.enter().empty());
        else
            EXPECT_TRUE(run.frame(0, 1000, 1000).empty()); // the 2004 page runs at once
        EXPECT_EQ(run.item("SL_VOICE").sprite, c.entry_step);
        EXPECT_TRUE(run.menus.page_ready);
        EXPECT_EQ(run.drag_to("SL_VOICE", 100 + 10 * c.step + 2), (Lines { "Volumes" }));
        EXPECT_EQ(run.item("SL_VOICE").sprite, c.step);
        EXPECT_EQ(run.config.voices_volume, c.written) << c.edition_2004 << " " << c.step;
        EXPECT_FALSE(run.item("SL_VOICE").pressed);
        EXPECT_EQ(run.menus.click, menu::kHeldBit);
    }
}

TEST(MenuToolsPage, MasterAndMusicSliders)
{
    // Game 3 writes the volume; 2004 reports the position to the game.
    PagesRun g3({ { menu::Tools, tools_page(195) } }, menu::Tools, 1024);
    g3.enter();
    EXPECT_EQ(g3.drag_to("SL_MASTER", 202), (Lines { "Volumes" }));
    EXPECT_EQ(g3.config.global_volume, 50);
    EXPECT_EQ(g3.drag_to("SL_MUSIC", 202), (Lines { "Volumes" }));
    EXPECT_EQ(g3.config.music_volume, 50);

    // The volumes 40 and 30 given to this run differ from the 50 that the same drags write in Game
    // 3, so a write to the configuration would show.
    PagesRun e04({ { menu::Tools, tools_page(195, true) } }, menu::Tools, 1024, true);
    e04.config.global_volume = 40;
    e04.config.music_volume = 30;
    e04.frame(0, 1000, 1000);
    // On the 2004 scale of 15 steps a volume of 40 is 40 * 15 / 100 = 6.
    EXPECT_EQ(e04.item("SL_MASTER").sprite, 6);
    // The pointer at 202 is step (202 - 100) / 10 = 10. The event carries that step, not a volume,
    // together with the slider it came from.
    EXPECT_EQ(e04.drag_to("SL_MASTER", 202), (Lines { "MusicVolume 10 master", "Volumes" }));
    EXPECT_EQ(e04.drag_to("SL_MUSIC", 202), (Lines { "MusicVolume 10 music", "Volumes" }));
    EXPECT_EQ(e04.config.global_volume, 40);
    EXPECT_EQ(e04.config.music_volume, 30);

    // A frame without a click clears the pressed flags and the click.
    g3.item("BT_BACK").pressed = true;
    // The click bit is set, but no item lies at (1000, 1000). Nothing takes the click, and the
    // frame clears it along with the flag planted above.
    EXPECT_TRUE(g3.frame(menu::kClickBit, 1000, 1000).empty());
    EXPECT_FALSE(g3.item("BT_BACK").pressed);
    EXPECT_EQ(g3.menus.click, 0);
    EXPECT_TRUE(g3.click("BT_BACK").empty());
    EXPECT_EQ(g3.menus.page, menu::Main);
}

// ---- Options page -----------------------------------------------------------

TEST(MenuOptionsPage, EntrySetsTheButtonsFromTheConfiguration)
{
    struct Case {
        bool smooth;
        quelvara3_data::cfg::PixelFormat format;
        std::int32_t width;
        std::string install;
        std::string chosen_smooth, chosen_depth;
        std::int32_t resolution;
    };
    using PF = quelvara3_data::cfg::PixelFormat;
    // Both 16-bit formats light the same BT_16BITS button, and the width picks the size button's
    // sprite: 640, 800 and 1024 give 0, 1 and 2.
    Case const cases[] = {
        { true, PF::X8R8G8B8, 640, "NORM", "BT_SMOOTH", "BT_32BITS", 0 },
        { false, PF::R5G6B5, 800, "NORM", "BT_NOSMOOTH", "BT_16BITS", 1 },
        { true, PF::R5G5B5, 1024, "CD", "BT_SMOOTH", "BT_16BITS", 2 },
    };
    for (auto const& c : cases) {
        PagesRun run({ { menu::OptionsPage, options_page() } }, menu::OptionsPage, c.width);
        run.config.smooth = c.smooth;
        run.config.pixel_format = c.format;
        run.config.install = c.install;
        run.config.cursor = true;
        run.config.invert_mouse_y = false;
        run.config.sub_title_on = true;
        // Starts at 1024 so that the CD case, which ends at 512, shows the entry step lowering it.
        run.config.warp_res = 1024;
        // A size choice and a display change left over from an earlier visit; the entry step must
        // drop both, or leaving the page would apply a choice not made this time.
        run.menus.resolution_choice = 1;
        run.menus.display_changed = true;
        EXPECT_TRUE(run.enter().empty());
        EXPECT_EQ(run.menus.resolution_choice, menu::kNoResolution);
        EXPECT_FALSE(run.menus.display_changed);
        for (auto const& name : kOptionButtons) {
            auto const& it = run.item(name);
            // In each exclusive pair the button in force rests on sprite 2 and takes no clicks, so
            // only its counterpart can be chosen.
            bool const chosen = name == c.chosen_smooth || name == c.chosen_depth;
            if (name == "BT_SMOOTH" || name == "BT_NOSMOOTH" || name == "BT_16BITS" || name == "BT_32BITS") {
                EXPECT_EQ(it.sprite, chosen ? 2 : 0) << name;
                EXPECT_EQ(it.element.clickable, !chosen) << name;
                EXPECT_EQ(it.element.selectable, !chosen) << name;
            }
        }
        EXPECT_EQ(run.item("BT_RESOLUTION").sprite, c.resolution);
        EXPECT_EQ(run.item("BT_VISEUR").sprite, 2);
        EXPECT_EQ(run.item("BT_SOURIS").sprite, 0);
        EXPECT_EQ(run.item("BT_TITRE").sprite, 2);
        bool const cd = c.install == "CD";
        // With a CD install the larger textures are not offered: the button shows off, it and its
        // LED_text label take no clicks, and warp_res is forced to 512.
        EXPECT_EQ(run.item("BT_TEXTURE").sprite, cd ? 0 : 2);
        EXPECT_EQ(run.item("BT_TEXTURE").element.clickable, !cd);
        EXPECT_EQ(run.item("LED_text").element.clickable, !cd);
        EXPECT_EQ(run.config.warp_res, cd ? 512 : 1024);
    }
}

TEST(MenuOptionsPage, ButtonsAndTheSizeGivenOnLeaving)
{
    struct Case {
        std::vector<std::string> clicks; // the last is BT_BACK
        Lines events;                    // of every click, in order
        bool edition_2004;
    };
    Case const cases[] = {
        // The size button steps 0 -> 1 (800 x 600).
        { { "BT_RESOLUTION", "BT_BACK" }, { "Resolution 800x600" }, false },
        // ... and back to the current width's state: nothing pending.
        { { "BT_RESOLUTION", "BT_RESOLUTION", "BT_RESOLUTION", "BT_BACK" }, {}, false },
        // The texture size: Options at once, the current size on leaving.
        { { "BT_TEXTURE", "BT_BACK" }, { "Options", "Resolution 640x480" }, false },
        { { "BT_16BITS", "BT_BACK" }, { "Resolution 640x480" }, false },
        { { "BT_TITRE", "BT_VISEUR", "BT_SOURIS", "BT_NOSMOOTH", "BT_BACK" }, { "Options", "Options", "Options", "Options" }, false },
        { { "BT_TEXTURE", "BT_RESOLUTION", "BT_BACK" }, {}, true },
        { { "BT_32BITS", "BT_BACK" }, { "Resolution 640x480" }, true },
        { { "BT_BACK" }, {}, false },
    };
    for (auto const& c : cases) {
        // The main page is needed here because the last click of each case returns to it.
        PagesRun run({ { menu::Main, main_page() }, { menu::OptionsPage, options_page(c.edition_2004) } }, menu::OptionsPage, 640,
            c.edition_2004);
        run.config.smooth = true;
        run.config.pixel_format = quelvara3_data::cfg::PixelFormat::X8R8G8B8;
        run.config.warp_res = 512;
        run.config.cursor = false;
        run.config.sub_title_on = false;
        // Has to come before the loop below, since the entry step sets the clickable flags itself
        // and would undo the change.
        run.enter();
        // The exclusive pair offers only its other button; make all clickable.
        for (auto& it : run.menus.page_of(menu::OptionsPage)->items)
            it.element.clickable = it.element.selectable = true;
        Lines events;
        for (auto const& name : c.clicks) {
            auto const got = run.click(name);
            // The events of successive clicks are joined, which shows whether something is sent at
            // once, like Options, or held back until BT_BACK, like Resolution.
            events.insert(events.end(), got.begin(), got.end());
        }
        EXPECT_EQ(events, c.events) << c.clicks.front() << " " << c.edition_2004;
        EXPECT_EQ(run.menus.page, menu::Main);
        EXPECT_EQ(run.menus.resolution_choice, menu::kNoResolution);
        // Only the 2004 edition asks for the view to be entered again, and only when a size was
        // really sent. Its texture and size buttons send nothing here, so that case leaves the
        // flag clear.
        EXPECT_EQ(run.menus.reenter_view, c.edition_2004 && !c.events.empty());
    }
    // The switches follow the clicked buttons' new states; smoothing toggles.
    PagesRun run({ { menu::OptionsPage, options_page() } }, menu::OptionsPage);
    run.config.smooth = true;
    run.config.sub_title_on = false;
    run.enter();
    run.click("BT_TITRE");
    EXPECT_TRUE(run.config.sub_title_on);
    run.click("BT_NOSMOOTH");
    EXPECT_FALSE(run.config.smooth);
    // Forced by hand, because the entry step ties this button to the install setting, which this
    // run leaves at its default.
    run.item("BT_TEXTURE").element.clickable = true;
    run.click("BT_TEXTURE");
    EXPECT_EQ(run.config.warp_res, 1024);
    EXPECT_EQ(run.config.screen_size, (std::array<std::int32_t, 2> { 800, 600 }));
    // Kept last: the run has no language page, so no item can be looked up once the page number
    // has changed.
    run.click("BT_LANGUE");
    EXPECT_EQ(run.menus.page, menu::Language);
}

// ---- Language page ----------------------------------------------------------

TEST(MenuLanguagePage, EntryShowsTheChoosersAndBackReturnsToOptions)
{
    PagesRun run({ { menu::OptionsPage, options_page() }, { menu::Language, language_page() } }, menu::Language);
    run.config.langue = "eng";
    run.config.sous_titre = "fr";
    auto& lead = run.menus.page_of(menu::OptionsPage)->items[8]; // BT_LANGUE
    ASSERT_EQ(lead.element.nomref, "BT_LANGUE");
    // While the button that led here is still animating, the entry step is put off, as with
    // BT_LOAD on the load page.
    lead.running = true;
    EXPECT_TRUE(run.enter().empty());
    EXPECT_FALSE(run.menus.page_ready);
    lead.running = false;
    EXPECT_TRUE(run.enter().empty());
    EXPECT_TRUE(run.menus.page_ready);
    // The chosen language gets sprite 0, the next one 1 and the previous one 2, wrapping round at
    // the ends. English is first, so French is next and German, the last, is previous.
    EXPECT_EQ(run.item("LANGUE1").sprite, 0);
    EXPECT_EQ(run.item("LANGUE2").sprite, 1);
    EXPECT_EQ(run.item("LANGUE3").sprite, 2);
    // Two subtitle languages, French chosen: its neighbour both ways is 1.
    EXPECT_EQ(run.item("SOUSTITRE2").sprite, 0);
    EXPECT_EQ(run.item("SOUSTITRE1").sprite, 1);

    run.item("LED_LG").sprite = 3;
    run.item("LED_ST").sprite = 3;
    EXPECT_TRUE(run.frame(0, 1000, 1000).empty());
    EXPECT_EQ(run.item("LED_LG").sprite, 0);
    EXPECT_EQ(run.item("LED_ST").sprite, 0);

    // The entry step of the options page would reset this to kNoResolution, so the value serves as
    // a marker that coming back from the languages does not run it.
    run.menus.resolution_choice = 1; // pending on the options page
    // No arrow was clicked, so the event is sent on leaving even when the languages are the same
    // as before.
    EXPECT_EQ(run.click("BT_BACK"), (Lines { "LanguageChanged" }));
    EXPECT_EQ(run.menus.page, menu::OptionsPage);
    EXPECT_TRUE(run.menus.page_ready);
    EXPECT_TRUE(run.frame(0, 1000, 1000).empty());
    EXPECT_EQ(run.menus.resolution_choice, 1u); // no entry step ran
}

TEST(MenuLanguagePage, OnlyConsecutiveNumbersCount)
{
    auto page = language_page();
    // Index 2 is the German item. Only its number changes; its bank lan_de_ stays, so "de" still
    // finds it.
    page.items[2].element.nomref = "LANGUE4"; // 1, 2 and 4
    PagesRun run({ { menu::Language, std::move(page) } }, menu::Language);
    run.config.langue = "de";
    run.config.sous_titre = "eng";
    // The value 7 is neither the 5 given to counted items nor a chooser position, so the 0
    // expected below must have been written by the entry step.
    run.item("LANGUE4").sprite = 7;
    run.enter();
    // Only LANGUE1 and LANGUE2 are counted and set to 5; German's item
    // LANGUE4 is the chosen one (0), and its next, past the count, wraps to
    // LANGUE1 (1).
    EXPECT_EQ(run.menus.language_count("LANGUE"), 2);
    EXPECT_EQ(run.item("LANGUE2").sprite, 5);
    EXPECT_EQ(run.item("LANGUE4").sprite, 0);
    EXPECT_EQ(run.item("LANGUE1").sprite, 1);
    // English subtitles on SOUSTITRE1: its neighbour both ways is SOUSTITRE2.
    EXPECT_EQ(run.item("SOUSTITRE1").sprite, 0);
    EXPECT_EQ(run.item("SOUSTITRE2").sprite, 1);
}

} // namespace

} // namespace menu_pages_test

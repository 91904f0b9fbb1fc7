// The menu engine frame and its start and main pages: the event lists of the
// game-slot buttons and of the main page, page switches, the copy into the
// screen and the resolution change.
#include "menu_fixtures.h"

#include "quelvara_data/files.h"

#include <gtest/gtest.h>

#include <vector>

namespace menu_frame_test {

namespace {

using namespace menu_test;
namespace px = quelvara3_engine::core::px;

// A page set, a fake host, a config and a screen wired together for one test. `input` holds the
// addresses of `config` and `host` in the same object, so a copied or moved MenuRun would still
// point into the old one. Assigning a new `menus`, as some tests do, leaves that wiring intact.
struct MenuRun {
    menu::Menus menus;
    FakeHost host;
    quelvara3_data::cfg::Config config;
    menu::MenuInput input;
    px::Surface screen = px::Surface::make(true, 640 * 480);

    explicit MenuRun(bool edition_2004 = false)
        : menus(menus_with({ { menu::Start, start_page(edition_2004) }, { menu::Main, main_page(edition_2004) } }))
    {
        // The edition is given twice: to the page builders above for the layout, and here to the
        // menus for their behaviour. A test that later replaces `menus` loses this flag.
        menus.edition_2004 = edition_2004;
        input.config = &config;
        input.host.host = &host;
    }
    // One frame with a click at (x, y).
    std::vector<std::string> click_at(std::int32_t x, std::int32_t y)
    {
        // The bit is set anew for every click because a frame may clear it; the slot tests below
        // expect 0 after a load.
        menus.click = menu::kClickBit;
        input.x = x;
        input.y = y;
        return described(menus.frame(input, screen));
    }
    // Looks the button up on the page now open, so set `menus.page` before calling. The click
    // lands 5 pixels right of and below the item's corner, and the position is read from the item,
    // so a moved button in the fixture needs no change here.
    std::vector<std::string> click_button(std::string_view name)
    {
        menu::Page const* p = menus.page_of(menus.page);
        auto const hit = p->find(name);
        auto const& pos = p->items.at(hit.index).element.pos;
        return click_at(pos[0] + 5, pos[1] + 5);
    }
};

using Lines = std::vector<std::string>;

TEST(MenuStartPage, SlotWithSavesLoadsTheLastBeforeTheFirstGap)
{
    MenuRun run;
    // Number 3 is missing on purpose. The saves are asked for in turn from 1, the first "no" ends
    // the search, and the one before it is loaded: 1 yes, 2 yes, 3 no, so game2_2.sav. The
    // existing game2_4.sav is never asked for.
    run.host.names = { "game2_1.sav", "game2_2.sav", "game2_4.sav" };
    EXPECT_EQ(run.click_button("BT_LOAD2"), (Lines { "GameSlot 2", "Exists game2_1.sav yes", "Exists game2_2.sav yes",
                                                "Exists game2_3.sav no", "Load game2_2.sav", "BackToGame" }));
    EXPECT_EQ(run.menus.page, menu::Main);
    EXPECT_FALSE(run.menus.page_ready);
    EXPECT_EQ(run.menus.click, 0);
    // After a load the main page must offer these three buttons, so both flags are checked on the
    // page itself, not through a click.
    for (auto name : { "BT_LOAD", "BT_SAVE", "BT_BACK" }) {
        auto const* it = run.menus.page_of(menu::Main)->items.data() + run.menus.page_of(menu::Main)->find(name).index;
        EXPECT_TRUE(it->element.selectable && it->element.clickable) << name;
    }
}

TEST(MenuStartPage, SlotWithoutSavesStartsANewGame)
{
    // `click_after` is the click bits left after the frame. The 2004 edition starts at a numbered
    // place, sends no BackToGame and leaves the click set; the other edition clears it.
    struct Case {
        bool edition_2004;
        Lines events;
        std::uint16_t click_after;
    };
    Case const cases[] = {
        { false, { "GameSlot 1", "Exists game1_1.sav no", "NewGame", "BackToGame" }, 0 },
        { true, { "GameSlot 1", "Exists game1_1.sav no", "NewGameAt 0" }, menu::kClickBit },
    };
    for (auto const& c : cases) {
        MenuRun run(c.edition_2004);
        EXPECT_EQ(run.click_button("BT_LOAD1"), c.events) << c.edition_2004;
        EXPECT_EQ(run.menus.page, menu::Start);
        EXPECT_EQ(run.menus.click, c.click_after);
    }
    // The starting place depends on the slot: slot 1 gives 0 in the case above, slot 3 gives 998.
    MenuRun run(true);
    EXPECT_EQ(run.click_button("BT_LOAD3").back(), "NewGameAt 998");
}

TEST(MenuStartPage, SuperCineSendsItsChapterWithoutAskingForSaves)
{
    for (bool e2004 : { false, true }) {
        MenuRun run(e2004);
        // Setting this after construction works because `input.config` is a pointer to this same
        // object.
        run.config.super_cine = true;
        EXPECT_EQ(run.click_button("BT_LOAD5"), (Lines { "GameSlot 5", "Command (chapter=666)", "BackToGame" }));
        // The event list alone could hide a question put to the host, so the host's own record is
        // checked too.
        EXPECT_TRUE(run.host.asked.empty());
        EXPECT_TRUE(run.menus.super_cine);
    }
}

TEST(MenuStartPage, QuitRollsTheCreditsAndReadyPageIgnoresClicks)
{
    MenuRun run;
    EXPECT_EQ(run.click_button("BT_QUIT"), (Lines { "Credits" }));
    MenuRun ready;
    // With `page_ready` set, the click still plays the button's sound but no longer acts: no
    // GameSlot event comes and the host is asked nothing. The sound is put on `items[1]`, which
    // has to be BT_LOAD2 for the expected command to appear.
    ready.menus.page_ready = true;
    ready.menus.page_of(menu::Start)->items[1].element.sound_on_click_up = "clic";
    EXPECT_EQ(ready.click_button("BT_LOAD2"), (Lines { "Command (PlaySound = clic)" }));
    EXPECT_TRUE(ready.host.asked.empty());
}

TEST(MenuMainPage, ButtonsAndTheirEvents)
{
    struct Case {
        char const* button;
        bool edition_2004;
        Lines events;
        std::uint8_t page;
    };
    // SaveConfig comes first in each case, even for DECOR, which changes no page. BT_BACK adds
    // ReenterView only outside the 2004 edition, and BT_QUIT leads back to the start page instead
    // of ending with the credits as it does there.
    Case const cases[] = {
        { "DECOR", false, { "SaveConfig" }, menu::Main },
        { "BT_BACK", false, { "SaveConfig", "BackToGame", "ReenterView" }, menu::Main },
        { "BT_BACK", true, { "SaveConfig", "BackToGame" }, menu::Main },
        { "BT_QUIT", false, { "SaveConfig", "LeaveGame" }, menu::Start },
        { "BT_OUTIL", false, { "SaveConfig" }, menu::Tools },
        { "BT_OPTION", true, { "SaveConfig" }, menu::OptionsPage },
        { "BT_SAVE", false, { "SaveConfig" }, menu::SavePage },
    };
    for (auto const& c : cases) {
        MenuRun run(c.edition_2004);
        // The page is opened directly, without going through the start page, and must be set
        // before `click_button`, which searches the open page.
        run.menus.page = menu::Main;
        EXPECT_EQ(run.click_button(c.button), c.events) << c.button;
        EXPECT_EQ(run.menus.page, c.page) << c.button;
    }
}

TEST(MenuMainPage, BackAfterA2004DisplayChangeReentersTheViewOnce)
{
    MenuRun run(true);
    run.menus.page = menu::Main;
    // A one-time request: the first BT_BACK reports ReenterView and uses the flag up, so the same
    // click again gives the plain 2004 list.
    run.menus.reenter_view = true;
    EXPECT_EQ(run.click_button("BT_BACK"), (Lines { "SaveConfig", "BackToGame", "ReenterView" }));
    EXPECT_EQ(run.click_button("BT_BACK"), (Lines { "SaveConfig", "BackToGame" }));
}

TEST(MenuMainPage, LoadBuildsTheSaveListNewestFirst)
{
    MenuRun run;
    run.menus.page = menu::Main;
    run.input.game_slot = 1;
    for (int k = 1; k <= 7; ++k)
        run.host.names.push_back("game1_" + std::to_string(k) + ".sav");
    auto const events = run.click_button("BT_LOAD");
    // One SaveConfig, then one question for each number from 256 down to 1, making 257 events.
    // Unlike the slot buttons, this search does not stop at a gap.
    EXPECT_EQ(events.size(), 1u + 256u);
    EXPECT_EQ(events.at(1), "Exists game1_256.sav no");
    EXPECT_EQ(events.back(), "Exists game1_1.sav yes");
    EXPECT_EQ(run.menus.page, menu::LoadPage);
    EXPECT_EQ(run.menus.slot_count, 7u);
    // Counting down puts the highest number first: with saves 1 to 7, entry 0 is game1_7.sav and
    // entry 6 is game1_1.sav. Entry 7, the first past `slot_count`, holds the "..." filler.
    EXPECT_EQ(run.menus.slot_names[0], "game1_7.sav");
    EXPECT_EQ(run.menus.slot_names[6], "game1_1.sav");
    EXPECT_EQ(run.menus.slot_labels[0], "date of game1_7.sav");
    EXPECT_EQ(run.menus.slot_names[7], "...");
}

TEST(MenuMainPage, SavePageWaitsForTheConfirmationAnimation)
{
    MenuRun run;
    run.menus.page = menu::Main;
    run.click_button("BT_SAVE");
    // The click on BT_SAVE has already moved the menus to the save page; the current item is now
    // the confirmation, whose animation has to finish before that page takes over.
    auto* confirm = run.menus.item();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->running);
    // While it runs, the main page is drawn without pointer handling.
    run.input.clock = 0.1;
    EXPECT_TRUE(run.click_at(5, 5).empty());
    EXPECT_FALSE(run.menus.page_ready);
    // The number of drawings shows which page was painted: still the main page, although
    // `menus.page` has moved on. The click stays pending because nothing handled it.
    EXPECT_EQ(run.menus.draws.size(), run.menus.page_of(menu::Main)->items.size());
    EXPECT_EQ(run.menus.click, menu::kClickBit);
}

TEST(MenuFrame, NoPagesNoEventsNoPicture)
{
    menu::Menus menus;
    menu::MenuInput input;
    auto screen = px::Surface::make(true, 4);
    (*screen.p32())[0] = 7;
    // A click is pending, so the empty event list comes from having no page and not from having no
    // input. The 7 in the first pixel would be overwritten by any copy into the screen.
    menus.click = menu::kClickBit;
    EXPECT_TRUE(menus.frame(input, screen).empty());
    EXPECT_EQ((*screen.p32())[0], 7u);
}

TEST(MenuFrame, TwoResolutionsApplyOnce)
{
    MenuRun run;
    run.menus.true_colour_choice = false;
    // Two requests in one list: the first, 800 x 600, must win and the second must leave no trace
    // in the sizes checked below.
    menu::Events const events { menu::ev::Resolution { 800, 600 }, menu::ev::Resolution { 1024, 768 } };
    EXPECT_TRUE(run.menus.apply_first_resolution(events, run.input));
    EXPECT_EQ(run.menus.width, 800u);
    EXPECT_EQ(run.menus.height, 600u);
    EXPECT_FALSE(run.menus.true_colour);
    // The true colour choice is off, so the new page picture is the 16-bit one with 480,000
    // pixels, and the 32-bit one is empty.
    EXPECT_EQ(run.menus.page16.size(), 800u * 600u);
    EXPECT_TRUE(run.menus.page32.empty());
    EXPECT_EQ(run.menus.slots_geometry, menu::slot_layout(800));
    // No game files and no host: every bank is dropped.
    EXPECT_EQ(run.menus.page_of(menu::Start)->items[0].bank, nullptr);
    // A list without a resolution event changes nothing and answers false.
    EXPECT_FALSE(run.menus.apply_first_resolution({ menu::ev::NewGame {} }, run.input));
}

TEST(MenuFrame, PageIsCopiedIntoScreensOfEitherDepth)
{
    for (bool true_colour : { true, false }) {
        for (bool screen32 : { true, false }) {
            MenuRun run;
            run.menus = menus_with({ { menu::Start, start_page() } }, 640, 480, true_colour);
            // The fixture's banks are made for true colour, so a 16-bit page needs its banks
            // replaced by 16-bit ones.
            if (!true_colour) {
                for (auto& it : run.menus.page_of(menu::Start)->items)
                    it.bank = bank_of(4, false);
            }
            run.screen = px::Surface::make(screen32, 640 * 480);
            run.click_at(300, 300);
            std::uint32_t const ink = inventory_test::palette32(10);
            // The page's own depth decides the colour first, the screen's depth second. A 32-bit
            // page is reduced to 565 for a 16-bit screen; a 16-bit page is widened for a 32-bit
            // one, so it shows the 565 colour expanded, not the palette's full colour.
            std::uint16_t const ink16 = true_colour ? menu::rgb565_from_argb(ink) : std::uint16_t(inventory_test::ink(*bank_of(4, false), 0));
            std::size_t const at = 5 * 640 + 5;
            if (screen32) {
                std::uint32_t const expected = true_colour ? ink : menu::x888_of(ink16);
                EXPECT_EQ((*run.screen.p32())[at], expected) << true_colour;
            } else {
                EXPECT_EQ((*run.screen.p16())[at], ink16) << true_colour;
            }
        }
    }
    // A screen of another size is left alone.
    MenuRun run;
    // Ten pixels cannot match the 640 x 480 page, so no copy is made and the first pixel keeps its
    // zero.
    run.screen = px::Surface::make(true, 10);
    run.click_at(300, 300);
    EXPECT_EQ((*run.screen.p32())[0], 0u);
}

TEST(MenuLoad, PagesFromTheGameFiles)
{
    auto files = std::make_shared<quelvara_data::MemFiles>();
    std::string const debut = "#ELEMENT\r\n{\r\n nomref SL\r\n type SLIDER\r\n nomspr bar\\s\r\n}\r\n"
                              "#ELEMENT\r\n{\r\n nomref LOCK\r\n type BT_LOCK\r\n nomspr bar\\s\r\n selectable off\r\n clickable off\r\n}\r\n"
                              "#ELEMENT\r\n{\r\n nomref NOBANK\r\n type BT_ANIME\r\n nomspr none\r\n}\r\n";
    files->insert("Datas/menu/desc/i_debut.qvl", std::vector<std::uint8_t>(debut.begin(), debut.end()));
    files->insert("Datas/menu/spr_800/32bits/bar/s.spr", bank_bytes(10));
    std::string const tips = "#ELEMENT LOCK\r\n{\r\nbulle Locked\r\n}\r\n";
    files->insert("Datas/loc/text/fr/i_debut.txt", std::vector<std::uint8_t>(tips.begin(), tips.end()));
    quelvara3_data::Q3Files q3(files);
    quelvara3_data::cfg::Config config;
    config.sous_titre = "fr";
    config.pixel_format = quelvara3_data::cfg::PixelFormat::X8R8G8B8;
    menu::Menus menus;
    menus.load(q3, 800, 600, config);
    // Only i_debut has a layout among these files, so one page is loaded and the others are simply
    // absent.
    ASSERT_EQ(menus.pages.size(), 1u);
    menu::Page const& p = menus.pages[0].second;
    EXPECT_EQ(menus.pages[0].first, menu::Start);
    EXPECT_TRUE(p.open);
    EXPECT_TRUE(menus.true_colour);
    EXPECT_EQ(menus.page32.size(), 800u * 600u);
    ASSERT_EQ(p.items.size(), 3u);
    // The slider and the lock start on sprite 9, the last of the ten in their bank. NOBANK names a
    // bank that is not there and is kept as an item with a null bank.
    EXPECT_EQ(p.items[0].sprite, 9);
    EXPECT_EQ(p.items[1].sprite, 9);
    ASSERT_NE(p.items[0].bank, nullptr);
    EXPECT_TRUE(p.items[0].bank->out32());
    EXPECT_EQ(p.items[2].bank, nullptr);
    EXPECT_EQ(p.items[1].element.bulle_text, "Locked");
    EXPECT_EQ(menus.slots_geometry, menu::slot_layout(800));
}

// A bank of one w × h sprite: solid palette colour 12, or shade runs.
std::shared_ptr<const menu::Bank> one_sprite(std::uint16_t w, std::uint16_t h, bool shade, bool out32)
{
    namespace spr_w = quelvara_test_support::q3spr;
    spr_w::BankSpec spec = spec_120();
    spr_w::Sprite sprite;
    sprite.width = w;
    std::vector<spr_w::Run> row;
    // A row is cut into runs of at most 8 pixels: a width of 20 gives runs of 8, 8 and 4.
    for (std::uint16_t x = 0; x < w; x += 8) {
        auto const n = std::min<std::uint16_t>(8, static_cast<std::uint16_t>(w - x));
        row.push_back(shade ? spr_w::shade(n, 9) : spr_w::colour(std::vector<std::uint32_t>(n, 12)));
    }
    for (std::uint16_t y = 0; y < h; ++y)
        sprite.rows.push_back(row);
    spec.sprites.push_back(sprite);
    return std::make_shared<const menu::Bank>(*menu::Bank::parse(spr_w::write_bank(spec), out32));
}

// Frames that draw the same page into the page picture again leave it as it
// is when a sprite fills it first, or when the last drawing changed no
// pixel of it; the screens are those of drawing every
// frame, with a filling background or without (a shade darkening the
// picture frame after frame), the pointer resting and moving, at both depths.
TEST(MenuFrame, AKeptPageShowsTheScreenOfDrawingItAgain)
{
    for (bool true_colour : { true, false }) {
        for (bool background : { true, false }) {
            SCOPED_TRACE(testing::Message() << (true_colour ? "32" : "16") << (background ? ", background" : ", none"));
            auto page = start_page();
            for (auto& it : page.items)
                it.bank = bank_of(4, true_colour);
            auto shade = item_at("IMG", "SHADE", 300, 40, 1, true_colour);
            shade.bank = one_sprite(20, 20, true, true_colour);
            // Items are drawn in order, so the shade goes in front of the buttons and the
            // background, inserted after it, ends up before the shade. The other way round, the
            // background would cover the shade.
            page.items.insert(page.items.begin(), shade);
            if (background) {
                auto fond = item_at("IMG", "FOND", 0, 0, 1, true_colour);
                fond.bank = one_sprite(640, 480, false, true_colour);
                page.items.insert(page.items.begin(), fond);
            }
            MenuRun kept, drawn;
            kept.menus = menus_with({ { menu::Start, page } }, 640, 480, true_colour);
            drawn.menus = menus_with({ { menu::Start, page } }, 640, 480, true_colour);
            struct Rest {
                std::int32_t x, y;
                int frames;
            };
            double clock = 0.0;
            int frame = 0;
            bool unchanged = false;
            std::vector<std::uint16_t> previous16;
            std::vector<std::uint32_t> previous32;
            // The pointer rests are counted in frames of 1/60 s. The 40-frame rest gives repeated
            // shading time to reach a picture that no longer changes.
            for (auto const& rest : { Rest { 5, 5, 5 }, Rest { 45, 5, 4 }, Rest { 300, 300, 3 }, Rest { 45, 5, 40 }, Rest { 5, 5, 2 } }) {
                for (int i = 0; i < rest.frames; ++i, ++frame) {
                    clock += 1.0 / 60.0;
                    for (auto* run : { &kept, &drawn }) {
                        run->input.x = rest.x;
                        run->input.y = rest.y;
                        run->input.clock = clock;
                    }
                    kept.menus.frame(kept.input, kept.screen);
                    // Forgetting the kept picture before each frame forces a full drawing, which
                    // makes this run the reference for the other.
                    drawn.menus.kept_picture.forget();
                    drawn.menus.frame(drawn.input, drawn.screen);
                    ASSERT_EQ(*kept.screen.p32(), *drawn.screen.p32()) << frame;
                    ASSERT_EQ(kept.menus.page16, drawn.menus.page16) << frame;
                    // A drawing that left the page as it was is kept too.
                    unchanged = drawn.menus.page16 == previous16 && drawn.menus.page32 == previous32;
                    previous16 = drawn.menus.page16;
                    previous32 = drawn.menus.page32;
                    // Over the black page the shade changes nothing until
                    // the pointer lights a button under it.
                    ASSERT_EQ(kept.menus.kept_picture.settled, background || unchanged) << frame;
                }
            }
            EXPECT_EQ(kept.menus.kept_picture.settled, background || unchanged);
        }
    }
}

// A page said to stand still after a frame without events draws the same
// screen and gives no event in the frames after it, with no input; a page
// that animates (a looping picture, a hovered animated button, a bubble
// waiting out its delay) is not said to, and one whose animation ends or
// whose bubble shows is said to afterwards. Each case adds one item to the
// start page and rests the pointer on it or beside it for two seconds.
TEST(MenuFrame, APageSaidToStandStillDrawsTheSameScreenWithoutInput)
{
    struct Case {
        char const* what;
        menu::Item item;
        std::int32_t x, y; // the resting pointer
        bool still_early; // after the second frame (the first draws the page)
        bool still_at_last;  // after two seconds
    };
    auto const made = [](char const* type, auto&& change) {
        auto it = item_at(type, "ITEM", 300, 300, 4);
        change(it);
        return it;
    };
    auto const as_is = [](menu::Item&) { };
    std::vector<Case> const cases {
        { "a still picture", made("IMG_ANIME", as_is), 5, 400, true, true },
        { "a looping picture", made("IMG_ANIME", [](menu::Item& it) { it.element.loop = true; }), 5, 400, false, false },
        { "a picture played once", made("IMG_ANIME", [](menu::Item& it) {
              it.running = true;
              // The animation lasts 4/15 s, about 0.27 s, so it still runs at the second frame and
              // is over well before the two seconds end.
              it.anim_start = 10.0; // the first frame's time: four frames of 1/15 s
          }), 5, 400, false, true },
        { "a looping button", made("BT_IMG_ANIME", [](menu::Item& it) { it.element.loop = true; }), 5, 400, false, false },
        { "an animated button beside the pointer", made("BT_ANIME2", as_is), 5, 400, true, true },
        { "an animated button under the pointer", made("BT_ANIME2", as_is), 305, 305, false, false },
        { "a third kind of button under the pointer", made("BT_ANIME3", as_is), 305, 305, false, false },
        { "a plain button under the pointer", made("BT_ANIME", as_is), 305, 305, true, true },
        { "a bubble under the pointer", made("BT_ANIME", [](menu::Item& it) {
              it.element.bulle = true;
              it.element.bulle_text = "Hello";
          }),
            305, 305, false, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = start_page();
        page.items.push_back(c.item);
        MenuRun run;
        run.menus = menus_with({ { menu::Start, page } });
        run.input.x = c.x;
        run.input.y = c.y;
        bool claimed = false;
        std::vector<std::uint32_t> before;
        for (int frame = 0; frame < 120; ++frame) {
            run.input.clock = 10.0 + frame / 60.0;
            auto const events = run.menus.frame(run.input, run.screen);
            // The claim was made after the previous frame and is tested on this one. While claims
            // follow one another, each screen is compared with the one before it, so the picture
            // stays the same over the whole stretch.
            if (claimed) {
                ASSERT_TRUE(events.empty()) << frame;
                ASSERT_EQ(*run.screen.p32(), before) << frame;
            }
            claimed = events.empty() && run.menus.stands_still(run.input.clock);
            before = *run.screen.p32();
            // Frame 1 is the second frame, at 10.017 s: too early for the single play or the
            // bubble's delay to be over.
            if (frame == 1) {
                EXPECT_EQ(claimed, c.still_early);
            }
        }
        EXPECT_EQ(claimed, c.still_at_last);
    }
}

} // namespace

} // namespace menu_frame_test

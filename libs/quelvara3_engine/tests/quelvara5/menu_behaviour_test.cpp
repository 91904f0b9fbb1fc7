// Game 5's menu behaviour: queued pages, activations and their effects,
// volume and option steps, the examine page's scroll, button presses, the
// credits roll, and the play loop's step performing saves, loads and the
// rescue-save bookkeeping in a save folder.
#include "menu_fixture.h"

#include "quelvara5_script/saves.h"
#include "quelvara_base/file_notice.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/time.h>

namespace quelvara5_menu_behaviour_test {

namespace {

using namespace q5menu;
using menu::Effect;
using menu::MenuOptions;
using menu::Menus;
using menu::MenuStep;
namespace effect = menu::effect;

// Menus over an in-memory set of files, stepped directly and without a driver, so effects pile up
// in the menus for a test to read instead of being carried out. The fonts and the menus are both
// built from `files`, and members are initialised in declaration order, so `files` has to stay the
// first member.
struct World {
    MenuFiles files;
    Fonts fonts;
    Menus menus;
    MenuOptions options;

    World()
        : files(made())
        , fonts(files.fonts())
        , menus(files.menus())
    {
    }
    // Builds the file set for the first member, before the rest of the object exists. Being
    // static, it cannot reach the members that are still to be constructed.
    static MenuFiles made()
    {
        MenuFiles f;
        f.texts();
        // The last argument is the number of frames. The three frames here set how long the
        // credits page's button stays pressed: at 15 frames a second, 3 / 15 = 0.2 s, which the
        // button press test relies on.
        f.add("datas/sprites2d/menu/credits/button_click.spr", solid_bank(40, 40, 0x00FF00, 3));
        f.add("datas/sprites2d/menu/examine/down_button.spr", solid_bank(40, 40, 0x00FF00, 2));
        f.add("datas/sprites2d/menu/examine/up_button.spr", solid_bank(40, 40, 0x00FF00, 2));
        return f;
    }
    // With the default of 0 a step handles requests, the cursor and clicks while no time passes,
    // so presses and the credits roll stay where they are.
    bool step(double dt = 0.0) { return menus.step(fonts, options, dt); }
    // Expects no page to be open and no other request to be queued, since the step takes the front
    // of the queue and the page number is checked afterwards. It returns void because the ASSERT
    // macros need that; a failed one leaves this helper, not the test that called it.
    void open(std::uint32_t page)
    {
        menus.request(page);
        step();
        ASSERT_NE(menus.menu(), nullptr);
        ASSERT_EQ(menus.menu()->page, page);
        step(); // heights measured
    }
    // The free function has to be named with its namespace: inside the struct the plain name finds
    // this member, which takes other arguments.
    void click(std::string_view name) { q5menu::click(menus, fonts, options, name); }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; within a
// helper it would leave the helper and the test would run on. It comes first in a test, before any
// page is laid out.
#define NEEDS_FONTS()                                                 \
    if (!have_fonts())                                                \
        GTEST_SKIP() << "fonts-liberation2 is not installed"

// Goes through the driver to see what the host is told. The step that removes a closed page
// doesn't open the next one: it returns NextPage with no menu, and the following step opens the
// page.
TEST(Q5MenuBehaviour, TwoQueuedPagesOpenOneAfterTheOther)
{
    NEEDS_FONTS();
    World w;
    auto saves = std::make_shared<MemSaves>();
    w.menus.set_saves(saves);
    FakeHost host(saves);
    menu::MenuDriver driver;
    w.menus.request(menu::kEnter);
    w.menus.request(menu::kMain);
    EXPECT_EQ(driver.step(w.menus, host, w.fonts, w.options, 0.0), MenuStep::Open);
    EXPECT_EQ(w.menus.menu()->page, menu::kEnter);
    w.menus.menu()->closing = true;
    EXPECT_EQ(driver.step(w.menus, host, w.fonts, w.options, 0.0), MenuStep::NextPage);
    EXPECT_EQ(w.menus.menu(), nullptr);
    EXPECT_EQ(driver.step(w.menus, host, w.fonts, w.options, 0.0), MenuStep::Open);
    EXPECT_EQ(w.menus.menu()->page, menu::kMain);
    w.menus.menu()->closing = true;
    EXPECT_EQ(driver.step(w.menus, host, w.fonts, w.options, 0.0), MenuStep::Idle);
    // One hold and one release for two pages: the host is held at the first opening, hears nothing
    // at the change of page, and is released when the last page closes with an empty queue.
    EXPECT_EQ(host.log, (std::vector<std::string> { "hold true", "release", "menu_closed" }));
    // Idle with nothing queued: nothing more happens.
    EXPECT_EQ(driver.step(w.menus, host, w.fonts, w.options, 0.0), MenuStep::Open);
    EXPECT_EQ(host.log.size(), 3u);
}

// Neither number has a page. The two requests are used up over separate steps, whose results are
// false, then true, then false once nothing is left, and the count of opened pages stays at 0.
TEST(Q5MenuBehaviour, UnknownPagesAreDropped)
{
    World w;
    w.menus.request(8);
    w.menus.request(12);
    EXPECT_FALSE(w.step());
    EXPECT_TRUE(w.step());
    EXPECT_FALSE(w.step());
    EXPECT_EQ(w.menus.opened(), 0u);
}

TEST(Q5MenuBehaviour, TakeNextOnlyFromTheFrontWithNoPageOpen)
{
    World w;
    w.menus.request(menu::kPoker);
    w.menus.request(menu::kEnter);
    // kEnter is queued, but behind kPoker, so it is refused and the queue is left as it was.
    // Taking kPoker then removes it, which is why asking for it a second time fails.
    EXPECT_FALSE(w.menus.take_next(menu::kEnter));
    EXPECT_TRUE(w.menus.take_next(menu::kPoker));
    EXPECT_FALSE(w.menus.take_next(menu::kPoker));
    // Opens kEnter, the one request left. kInventory is then alone at the front of the queue, so
    // its refusal can only come from the open page.
    w.step();
    w.menus.request(menu::kInventory);
    EXPECT_FALSE(w.menus.take_next(menu::kInventory)); // a page is open
}

TEST(Q5MenuBehaviour, VolumeSteps)
{
    NEEDS_FONTS();
    World w;
    w.open(menu::kOptionSound);
    std::vector<std::string> shown;
    // Eleven presses for ten steps of 10%: the eleventh finds the level at 0 and has to leave it
    // there, so the list ends in "0%" twice.
    for (int i = 0; i < 11; ++i) {
        w.menus.handle(*w.menus.menu(), "music_sub", w.options, w.fonts);
        shown.push_back(text_of(w.menus, "music_level"));
    }
    EXPECT_EQ(shown, (std::vector<std::string> { "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%", "10%", "0%", "0%" }));
    // Compared exactly, so a small remainder or a value below zero left by repeated subtraction
    // would fail even though the label might still read "0%".
    EXPECT_EQ(w.options.music_vol, 0.0f);
    EXPECT_EQ(w.options.master_vol, 1.0f);
    // Drops the effects of the presses above, so that the check below sees those of "fx_add"
    // alone.
    w.menus.take_effects();
    // The effects volume is already full. The press leaves it at 1.0 but still reports
    // OptionsChanged, so a report does not prove that a value moved.
    w.menus.handle(*w.menus.menu(), "fx_add", w.options, w.fonts);
    EXPECT_EQ(text_of(w.menus, "fx_level"), "100%");
    EXPECT_EQ(w.options.fx_vol, 1.0f);
    EXPECT_EQ(w.menus.take_effects(), (std::vector<Effect> { effect::OptionsChanged {} }));
    // Through the pointer: a click on "+" of the master row.
    w.options.master_vol = 0.5f;
    w.click("master_add");
    // The step is given by its bits because it isn't 0.1f, whose bits are 0x3DCCCCCD: it lies 16
    // units in the last place higher. Adding 0.1f to 0.5f rounds to a different float, and this
    // comparison is exact.
    EXPECT_EQ(w.options.master_vol, 0.5f + std::bit_cast<float>(std::uint32_t(0x3DCCCCDD)));
    EXPECT_EQ(text_of(w.menus, "master_level"), "60%");
}

TEST(Q5MenuBehaviour, GraphicQualityAndControlToggles)
{
    NEEDS_FONTS();
    World w;
    // Starts above the two values that the entry switches between: the first press brings 2 down
    // to 1, and from there it alternates between 0 and 1.
    w.options.graphic_quality = 2;
    w.open(menu::kOptionGraphic);
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        w.menus.handle(*w.menus.menu(), "depth", w.options, w.fonts);
        seen.push_back(w.options.graphic_quality);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 0, 1 }));
    EXPECT_EQ(text_of(w.menus, "depth"), "Quality : high");
    w.menus.take_effects();
    // This entry has a handler call but no result: nothing may be queued for it. The effects of
    // the quality presses were taken just before, so the list starts empty.
    w.menus.handle(*w.menus.menu(), "screen_size", w.options, w.fonts);
    EXPECT_TRUE(w.menus.take_effects().empty());

    // A page marked as closing is removed by the next step. Without both lines the graphics page
    // would still be open when the next one is requested, and the page check in open() would fail.
    w.menus.menu()->closing = true;
    w.step();
    w.open(menu::kOptionControl);
    w.click("subtitle");
    EXPECT_EQ(w.options.display_subtitle, 1);
    EXPECT_EQ(text_of(w.menus, "subtitle"), "Subtitles : Yes");
    w.click("crosshair");
    EXPECT_EQ(w.options.display_crosshair, 0);
    EXPECT_EQ(text_of(w.menus, "crosshair"), "Crosshair : No");
    w.click("back");
    EXPECT_TRUE(w.menus.menu()->closing);
    // "back" does two things: it marks the page as closing and queues the page to return to. The
    // request is still waiting here because no step has run since the click.
    EXPECT_EQ(w.menus.requests(), (std::deque<std::uint32_t> { menu::kMain }));
}

TEST(Q5MenuBehaviour, DescriptionScrollsByLinesAndStops)
{
    NEEDS_FONTS();
    World w;
    std::string text;
    // The first line gets no newline before it, so the text has exactly 50 lines.
    for (int i = 0; i < 50; ++i)
        text += i ? "\nline" : "line";
    w.open(menu::kExamine);
    w.menus.menu()->set_text("description", text);
    // Looks the element up afresh on each call, so the value is the current one. std::get throws
    // if the element ever holds something other than text.
    auto scroll = [&] { return std::get<menu::TextElement>(w.menus.menu()->find("description")->content).scroll; };
    std::vector<std::int32_t> seen;
    // Each press moves the text by 20: press 1 gives 20, press 2 gives 40, and press 32 (index 31)
    // gives 32 * 20 = 640, the end of the text. Two more presses check that it stays there.
    for (int i = 0; i < 34; ++i) {
        w.menus.handle(*w.menus.menu(), "down", w.options, w.fonts);
        seen.push_back(scroll());
    }
    EXPECT_EQ(seen.front(), 20);
    EXPECT_EQ(seen[1], 40);
    EXPECT_EQ(seen[31], 640);
    EXPECT_EQ(seen.back(), 640);
    // From 640 it takes 32 presses to reach the top; the other 8 check that the scroll does not go
    // below 0.
    for (int i = 0; i < 40; ++i)
        w.menus.handle(*w.menus.menu(), "up", w.options, w.fonts);
    EXPECT_EQ(scroll(), 0);
    // A text that fits does not move.
    w.menus.menu()->set_text("description", "short");
    w.menus.handle(*w.menus.menu(), "down", w.options, w.fonts);
    EXPECT_EQ(scroll(), 0);
}

TEST(Q5MenuBehaviour, ExaminePageClosesOnAMissedClick)
{
    NEEDS_FONTS();
    World w;
    // The same missed click on two pages: the examine page must close and the in-game menu must
    // stay open.
    for (std::uint32_t page : { menu::kExamine, menu::kMain }) {
        w.open(page);
        // The cursor is moved and stepped before the click is added, so the click arrives when the
        // menus already know what lies under the cursor.
        w.menus.set_cursor(1000, 10);
        w.step();
        w.menus.add_clicks(1);
        w.step();
        EXPECT_EQ(w.menus.menu() && w.menus.menu()->closing, page == menu::kExamine) << page;
        // The in-game menu is still open after the miss, so it is closed by hand; the step then
        // removes it.
        if (w.menus.menu())
            w.menus.menu()->closing = true;
        w.step();
    }
}

TEST(Q5MenuBehaviour, ButtonPressedAndLeftIsActivatedOnce)
{
    NEEDS_FONTS();
    World w;
    w.open(menu::kCredits);
    // Drops the music effects queued when the credits page opened, leaving only what the button
    // and the closing cause for the last check.
    w.menus.take_effects();
    w.menus.set_cursor(930, 480);
    w.step();
    // The values followed here are 0 with the cursor away, 1 with it over the button and 2 while
    // the button is pressed.
    auto mode = [&] { return std::get<menu::SpriteElement>(w.menus.menu()->find("back")->content).mode; };
    EXPECT_EQ(mode(), 1);
    w.menus.add_clicks(1);
    // The press is timed by adding up the steps: 0.05 s now, 0.15 s after the next step, still
    // under the 0.2 s of the three frames, then 0.25 s, when the button fires although the cursor
    // has left it.
    w.step(0.05);
    EXPECT_EQ(mode(), 2);
    w.menus.set_cursor(10, 10); // left during the press
    w.step(0.1);
    EXPECT_EQ(mode(), 2);
    EXPECT_FALSE(w.menus.menu()->closing);
    w.step(0.1); // 0.25 s > 3 frames / 15
    EXPECT_EQ(mode(), 0);
    EXPECT_TRUE(w.menus.menu()->closing);
    EXPECT_EQ(w.menus.requests(), (std::deque<std::uint32_t> { menu::kEnter }));
    // Removes the closing page, which is what queues the one-second music stop. A second
    // activation would have shown up as another request in the check above.
    w.step();
    EXPECT_EQ(w.menus.take_effects(), (std::vector<Effect> { effect::StopMusic { 1.0f } }));
}

TEST(Q5MenuBehaviour, CreditsRollTurnsEveryFourSeconds)
{
    NEEDS_FONTS();
    World w;
    w.menus.request(menu::kCredits);
    w.step();
    EXPECT_EQ(w.menus.take_effects(), (std::vector<Effect> { effect::StopMusic { 0.0f }, effect::PlayMusic { "credits", 4 } }));
    EXPECT_EQ(text_of(w.menus, "title"), "Title");
    EXPECT_EQ(text_of(w.menus, "names"), "One\nTwo");
    // m = (576 - 48) / 2 = 264; the title 32 high above it.
    EXPECT_EQ(w.menus.menu()->find("names")->y, 264);
    EXPECT_EQ(w.menus.menu()->find("title")->y, 264 - 32 - 20);
    // 3.9 s is short of the four seconds for one card; the next 0.2 s brings the total to 4.1 s
    // and turns it.
    w.step(3.9);
    EXPECT_EQ(text_of(w.menus, "title"), "Title");
    w.step(0.2);
    EXPECT_EQ(*w.menus.menu()->credits, 1u);
    EXPECT_EQ(text_of(w.menus, "title"), "Second");
    EXPECT_EQ(text_of(w.menus, "names"), ""); // a missing key
    // Each step is a little longer than four seconds and so turns one card. From card 1, 29 turns
    // lead to 1 + 29 = 30, which wraps to 0: the roll has 30 cards. The page is not opened again
    // for the new round, so the count of opened pages stays at 1.
    for (int i = 0; i < 29; ++i)
        w.step(4.01);
    EXPECT_EQ(*w.menus.menu()->credits, 0u);
    EXPECT_EQ(w.menus.opened(), 1u);
}

TEST(Q5MenuBehaviour, TitlePageActivations)
{
    NEEDS_FONTS();
    struct Case {
        std::string_view name;
        std::vector<Effect> effects;
        std::deque<std::uint32_t> requests;
        bool closing;
    };
    Case const cases[] = {
        { "new_game", { effect::NewGame {} }, {}, true },
        { "load_game", {}, { menu::kLoad }, true },
        { "credits", {}, { menu::kCredits }, true },
        { "quit_game", { effect::ManagerState { 8 } }, {}, true },
        { "rescue_game", { effect::LoadSave { "autoslot" } }, {}, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own menus, because an activation closes the page and may leave
        // requests behind.
        World w;
        auto saves = std::make_shared<MemSaves>();
        // Written before the page opens, since the page decides then whether to show the rescue
        // entry; otherwise the last case would have nothing to click.
        saves->write("autoslot", bytes_of("saved"));
        w.menus.set_saves(saves);
        w.open(menu::kEnter);
        w.click(c.name);
        // No driver runs here, so these effects are only queued: nothing has been loaded or ended
        // yet.
        EXPECT_EQ(w.menus.take_effects(), c.effects);
        EXPECT_EQ(w.menus.requests(), c.requests);
        EXPECT_EQ(w.menus.menu()->closing, c.closing);
    }
}

TEST(Q5MenuBehaviour, InGameMenuExitAsksFirst)
{
    NEEDS_FONTS();
    World w;
    w.open(menu::kMain);
    auto visible = [&](std::string_view name) { return w.menus.menu()->find(name)->visible; };
    EXPECT_FALSE(visible("exit_yes"));
    // The first click on "exit" only swaps the ordinary entries for the question. "exit_no" swaps
    // them back, and leaving takes the second click on "exit_yes".
    w.click("exit");
    EXPECT_FALSE(visible("exit"));
    EXPECT_FALSE(visible("resume"));
    EXPECT_TRUE(visible("confirm_exit_title"));
    EXPECT_TRUE(visible("exit_yes"));
    w.click("exit_no");
    EXPECT_TRUE(visible("exit"));
    EXPECT_FALSE(visible("exit_no"));
    w.click("exit");
    w.click("exit_yes");
    // The order counts, as the list is compared as a whole: the autosave is removed first, then
    // the game ends, then the manager changes state.
    EXPECT_EQ(w.menus.take_effects(),
        (std::vector<Effect> { effect::RemoveSave { "autoslot" }, effect::EndGame {}, effect::ManagerState { 3 } }));
    EXPECT_EQ(w.menus.requests(), (std::deque<std::uint32_t> { menu::kEnter }));
    EXPECT_TRUE(w.menus.menu()->closing);
}

// ---------------------------------------------------------------------------
// The play loop's step over a save folder

struct SaveFolder {
    quelvara_testing::TempDir dir;
    std::shared_ptr<quelvara5_script::saves::DirSaves> saves
        = std::make_shared<quelvara5_script::saves::DirSaves>(dir / "quelvara5" / "saves");
    World w;
    FakeHost host { saves };
    menu::MenuDriver driver;

    SaveFolder() { w.menus.set_saves(saves); }
    std::string read(std::string_view name)
    {
        auto bytes = saves->read(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }
    // Writes straight to the folder and not through the host, so it adds nothing to the host's
    // log.
    void put(std::string_view name, std::string_view text) { ASSERT_TRUE(saves->write(name, bytes_of(text))); }
    MenuStep step() { return driver.step(w.menus, host, w.fonts, w.options, 0.0); }
    // The first step opens the page and the second lets it measure itself, as in World::open. It
    // does not check which page came up, and a page still open has to be closed and stepped away
    // beforehand.
    void open(std::uint32_t page)
    {
        w.menus.request(page);
        step();
        step();
    }
    // Steps the driver instead of the menus alone, so the effects of the click have been carried
    // out on the folder when this returns. The cursor goes one pixel inside the element's corner,
    // and a step registers it there before the click is added.
    void click(std::string_view name)
    {
        if (!w.menus.menu()) {
            ADD_FAILURE() << "no page to click " << name << " on";
            return;
        }
        std::size_t const i = index_of(w.menus, name);
        auto const [x, y] = w.menus.menu()->abs(i);
        w.menus.set_cursor(x + 1, y + 1);
        step();
        w.menus.add_clicks(1);
        step();
    }
};

TEST(Q5MenuDriver, SavingASlotKeepsItsRescueSave)
{
    NEEDS_FONTS();
    SaveFolder f;
    // The two texts differ so that the later reads can tell which file ended up in autoslot_2: the
    // current autosave has to replace the older copy.
    f.put("autoslot", "saved autoslot now");
    f.put("autoslot_2", "saved autoslot old");
    f.open(menu::kSave);
    EXPECT_EQ(text_of(f.w.menus, "save_2"), "Slot 2 : empty");
    f.click("save_2");
    EXPECT_EQ(f.read("slot_2"), "saved slot_2");
    EXPECT_EQ(f.read("autoslot_2"), "saved autoslot now");
    EXPECT_EQ(f.read("autoslot"), "saved autoslot now");
    ASSERT_NE(f.w.menus.menu(), nullptr); // the page stays
    // One more step before the label is read. The file was written just now, so its date can't be
    // known in advance; only the prefix and the change from "empty" are checked.
    f.step();
    EXPECT_TRUE(text_of(f.w.menus, "save_2").starts_with("Slot 2 : ")) << text_of(f.w.menus, "save_2");
    EXPECT_NE(text_of(f.w.menus, "save_2"), "Slot 2 : empty");
}

TEST(Q5MenuDriver, SlotDateFromTheFileInTheSaveFolder)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.put("slot_5", "saved slot_5");
    // Access and modification time, in that order, both the last second of 29 February 2000 in
    // UTC. A leap day at 23:59:59 makes any offset to the east change the day and the month as
    // well.
    struct timeval const times[2] = { { 951868799, 0 }, { 951868799, 0 } };
    ASSERT_EQ(::utimes((f.saves->folder() / "slot_5").c_str(), times), 0);
    f.open(menu::kLoad);
    EXPECT_EQ(text_of(f.w.menus, "save_5"), "Slot 5 : 29/02/2000 (23:59:59)");
    EXPECT_EQ(text_of(f.w.menus, "save_4"), "Slot 4 : empty");
    // Half an hour east of UTC, as the host rounds it.
    f.w.menus.set_utc_offset(1800);
    // The page is closed and opened again so that its labels are made with the new offset:
    // 23:59:59 plus 1800 s is 00:29:59 on 1 March.
    f.w.menus.menu()->closing = true;
    f.step();
    f.open(menu::kLoad);
    EXPECT_EQ(text_of(f.w.menus, "save_5"), "Slot 5 : 01/03/2000 (00:29:59)");
}

TEST(Q5MenuDriver, AFailedSaveTouchesNoRescueSave)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.put("autoslot", "saved autoslot now");
    f.put("autoslot_2", "saved autoslot old");
    // Makes the host's own writes fail. The slot then stays empty, and autoslot_2 must keep its
    // old text: the autosave is copied only after the slot itself was written.
    f.host.writes_fail = true;
    f.open(menu::kSave);
    f.click("save_2");
    EXPECT_EQ(f.read("slot_2"), "<none>");
    EXPECT_EQ(f.read("autoslot_2"), "saved autoslot old");
}

TEST(Q5MenuDriver, LoadingASlotRestoresItsRescueSave)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.put("slot_1", "saved slot_1");
    f.put("autoslot", "saved autoslot of another game");
    f.put("autoslot_1", "saved autoslot_1");
    f.open(menu::kLoad);
    // The log checked at the end holds a single load, so this click did not reach the host.
    f.click("save_0"); // empty: nothing
    EXPECT_FALSE(f.w.menus.menu()->closing);
    f.click("save_1");
    // A successful load brings back the autosave that belongs to the slot, replacing that of the
    // other game. Otherwise the rescue entry would lead into a different game from the one loaded.
    EXPECT_EQ(f.read("autoslot"), "saved autoslot_1");
    EXPECT_TRUE(f.w.menus.menu()->closing);
    EXPECT_EQ(f.step(), MenuStep::Idle);
    EXPECT_EQ(f.host.log, (std::vector<std::string> { "hold true", "load slot_1 ok", "release", "menu_closed" }));
}

TEST(Q5MenuDriver, AFailedLoadKeepsTheRescueSaveAndReopensItsPage)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.put("slot_1", "broken");
    f.put("autoslot", "saved autoslot of the game");
    f.put("autoslot_1", "saved autoslot_1");
    f.open(menu::kLoad);
    // Notices outlive the object that caused them, so any left from before are dropped;
    // take_notice() must return the one from this load.
    quelvara_base::clear_notices();
    f.click("save_1");
    // The player is told, rather than seeing an empty slot without a word.
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "saves/slot_1: not valid data (not a save of the game). The save was kept aside as \"saves/slot_1.damaged\".");
    EXPECT_EQ(f.read("autoslot"), "saved autoslot of the game");
    EXPECT_EQ(f.read("autoslot_1"), "saved autoslot_1");
    // The failed load queues its own page again, so the player comes back to the list, and the two
    // steps below show it being closed and reopened.
    EXPECT_EQ(f.w.menus.requests(), (std::deque<std::uint32_t> { menu::kLoad }));
    EXPECT_EQ(f.step(), MenuStep::NextPage);
    EXPECT_EQ(f.step(), MenuStep::Open);
    EXPECT_EQ(f.w.menus.menu()->page, menu::kLoad);
    // The damaged save is kept aside, out of its slot.
    EXPECT_EQ(f.read("slot_1"), "<none>");
    EXPECT_EQ(f.read("slot_1.damaged"), "broken");
}

// Each way the autosave may be damaged, loaded from the title page's rescue
// entry: the load fails, the file is kept aside, and the next autosave
// leaves it whole. A save that reads as one stays where it is (the game's
// own files failed, not the save).
TEST(Q5MenuDriver, ADamagedAutosaveSurvivesTheNextAutosave)
{
    NEEDS_FONTS();
    struct Damage {
        char const* label;
        std::string bytes;
        bool kept_aside;
    } const damages[] = {
        { "random bytes", std::string("\x9A\x01\xFE\x00\x33", 5), true },
        { "cut", "<QVL_FILE><LUA_D", true },
        { "no game data", "<QVL_FILE></QVL_FILE>", true },
        { "a whole save the game fails on", "<QVL_FILE><LUA_DB></LUA_DB></QVL_FILE>", false },
    };
    for (auto const& d : damages) {
        SCOPED_TRACE(d.label);
        SaveFolder f;
        f.put("autoslot", d.bytes);
        f.open(menu::kEnter);
        quelvara_base::clear_notices();
        std::string logged = quelvara_testing::warnings_while([&] { f.click("rescue_game"); });
        auto const notice = quelvara_base::take_notice();
        EXPECT_EQ(notice.has_value(), d.kept_aside);
        if (notice) {
            EXPECT_EQ(notice->file, "saves/autoslot");
            EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
            EXPECT_EQ(notice->kept_as, "saves/autoslot.damaged");
        }
        // The host tried and failed in each of the cases; whether the file is then moved depends
        // on its content alone.
        EXPECT_NE(std::ranges::find(f.host.log, "load autoslot failed"), f.host.log.end());
        if (d.kept_aside) {
            EXPECT_EQ(f.read("autoslot"), "<none>");
            EXPECT_EQ(f.read("autoslot.damaged"), d.bytes);
            EXPECT_NE(logged.find("saves/autoslot: not a save of the game; kept as saves/autoslot.damaged"), std::string::npos) << logged;
            // A new autosave takes the freed name. The copy set aside has to keep its bytes, or
            // the player's damaged save would be lost at the next autosave.
            ASSERT_TRUE(f.host.write_save("autoslot"));
            EXPECT_EQ(f.read("autoslot.damaged"), d.bytes);
        } else {
            EXPECT_EQ(f.read("autoslot"), d.bytes);
            EXPECT_EQ(f.read("autoslot.damaged"), "<none>");
        }
    }
}

// An autosave that cannot be read at all (too large, a FIFO, a folder, a
// link to a device) is offered by the title page, and its load tells the
// player the file and the true reason and moves it aside whole, so that the
// next autosave is written beside it.
TEST(Q5MenuDriver, AnUnreadableAutosaveIsOfferedToldAndKeptAside)
{
    NEEDS_FONTS();
    namespace fs = std::filesystem;
    struct Case {
        char const* label;
        // Creates the item at the given path directly, since most of these cannot be made by
        // writing a save.
        std::function<void(fs::path const&)> make;
        quelvara_base::Trouble trouble;
        char const* reason;
    } const cases[] = {
        { "2 GiB", [](fs::path const& p) {
              quelvara_testing::write_file(p, "saved autoslot");
              // Extends the short file to 2 GiB without writing the bytes; where the file system
              // supports sparse files, this takes hardly any disk space.
              fs::resize_file(p, std::uintmax_t(2) << 30);
          }, quelvara_base::Trouble::TooLarge, "too large" },
        { "FIFO", [](fs::path const& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, quelvara_base::Trouble::NotRegularFile,
            "not a regular file" },
        { "folder", [](fs::path const& p) { fs::create_directory(p); }, quelvara_base::Trouble::NotRegularFile, "not a regular file" },
        { "link to /dev/zero", [](fs::path const& p) { fs::create_symlink("/dev/zero", p); }, quelvara_base::Trouble::NotRegularFile,
            "not a regular file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        SaveFolder f;
        auto const folder = f.dir / "quelvara5" / "saves";
        // The items are made without the save object, so the folder has to exist first.
        fs::create_directories(folder);
        c.make(folder / "autoslot");
        // An ASSERT inside the lambda only leaves the lambda, so its failure has to be picked up
        // here to stop the test.
        ASSERT_FALSE(HasFatalFailure());
        // symlink_status does not follow links, so the link counts as a link and not as the device
        // behind it. Comparing this type after the load shows that the item itself was moved, not
        // its contents copied.
        auto const type = fs::symlink_status(folder / "autoslot").type();
        f.open(menu::kEnter);
        ASSERT_TRUE(f.w.menus.menu()->find("rescue_game")->visible) << "the autosave is not offered";
        quelvara_base::clear_notices();
        // Reading the FIFO would wait for a writer, and reading /dev/zero would never end, so the
        // load also has to come back without trying either.
        std::string const logged = quelvara_testing::warnings_while([&] { f.click("rescue_game"); });
        EXPECT_NE(logged.find(fmt::format("saves/autoslot: {}; kept as saves/autoslot.damaged", c.reason)), std::string::npos) << logged;
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->file, "saves/autoslot");
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->kept_as, "saves/autoslot.damaged");
        EXPECT_EQ(notice->text(), fmt::format("saves/autoslot: {}. The save was kept aside as \"saves/autoslot.damaged\".", c.reason));
        EXPECT_FALSE(quelvara_base::take_notice().has_value()) << "told once";
        EXPECT_EQ(fs::symlink_status(folder / "autoslot.damaged").type(), type) << "kept aside whole";
        EXPECT_FALSE(f.saves->exists("autoslot"));
        ASSERT_TRUE(f.host.write_save("autoslot"));
        EXPECT_EQ(f.read("autoslot"), "saved autoslot");
        EXPECT_EQ(fs::symlink_status(folder / "autoslot.damaged").type(), type);
    }
}

TEST(Q5MenuDriver, RescueEntryFollowsTheAutosave)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.open(menu::kEnter);
    EXPECT_FALSE(f.w.menus.menu()->find("rescue_game")->visible);
    // Calls the handler directly because a hidden entry can't be clicked. With no autosave the
    // handler must do nothing by itself, not just rely on the entry being hidden.
    f.w.menus.handle(*f.w.menus.menu(), "rescue_game", f.w.options, f.w.fonts);
    EXPECT_TRUE(f.w.menus.effects().empty());
    f.put("autoslot", "saved autoslot");
    // The page settled the entry's visibility when it opened, so it has to be closed and opened
    // again to show the new autosave.
    f.w.menus.menu()->closing = true;
    f.step();
    f.open(menu::kEnter);
    EXPECT_TRUE(f.w.menus.menu()->find("rescue_game")->visible);
    f.click("rescue_game");
    EXPECT_EQ(f.host.log.back(), "load autoslot ok");
}

TEST(Q5MenuDriver, LeavingTheGameResetsTheOptions)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.put("autoslot", "saved autoslot");
    // The values differ from the ones expected after leaving, so a reset that skipped one of them
    // would be noticed.
    f.w.options.music_vol = 0.2f;
    f.w.options.invert_mouse = 1;
    f.w.options.display_subtitle = 1;
    f.w.options.graphic_quality = 0;
    f.open(menu::kMain);
    f.click("exit");
    f.click("exit_yes");
    EXPECT_FALSE(f.saves->exists("autoslot"));
    EXPECT_EQ(f.w.options.music_vol, 1.0f);
    EXPECT_EQ(f.w.options.invert_mouse, 0);
    EXPECT_EQ(f.w.options.display_subtitle, 0);
    EXPECT_EQ(f.w.options.display_crosshair, 1);
    EXPECT_EQ(f.w.options.graphic_quality, 0); // not a sound option
    EXPECT_EQ(f.step(), MenuStep::NextPage);
    EXPECT_EQ(f.step(), MenuStep::Open);
    EXPECT_EQ(f.w.menus.menu()->page, menu::kEnter);
    // There is no "release": the title page is already queued when the menu closes, so the host
    // stays held from one page to the next.
    EXPECT_EQ(f.host.log, (std::vector<std::string> { "hold true", "end_game", "state 3" }));
}

TEST(Q5MenuDriver, MusicOfTheCreditsAndDeathPages)
{
    NEEDS_FONTS();
    SaveFolder f;
    f.w.menus.request(menu::kDeath);
    f.step();
    // Five channels, 0 to 4, are stopped before the theme starts on channel 4. In the opposite
    // order the stop would also hit the theme.
    EXPECT_EQ(f.host.log, (std::vector<std::string> { "hold true", "stop 0 0.5", "stop 1 0.5", "stop 2 0.5", "stop 3 0.5",
                              "stop 4 0.5", "play 4 death_theme" }));
    // Pages over the game keep its sounds.
    SaveFolder g;
    g.w.menus.request(menu::kExamine);
    g.step();
    // Not even "hold true" is logged, unlike for the in-game menu or the save and load pages, so
    // the examine page leaves the host alone when it opens.
    EXPECT_TRUE(g.host.log.empty());
}

} // namespace

} // namespace quelvara5_menu_behaviour_test

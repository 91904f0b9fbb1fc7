// The game-2 engine driving its menu: Escape by mode, the page openers, the
// pointer and the click in menu mode, the menu loop's view sizes, the
// frame of menu mode in 640×480 and centred in 800×600, and the engine's
// answers to the menu's host operations.
#include "quelvara2_engine/engine/engine.h"

#include "../menu/menu_fixture.h"
#include "quelvara2_data/tga.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace engine_menus_test {

namespace {

using namespace quelvara2_engine::engine;
using namespace q2menu_test;
using quelvara_testing::warnings_while;

// Builds an engine over in-memory files, 640 by 480 unless the caller asks for another size. The
// engine is made inside the callable because warnings_while hands back the log, so the pointer has
// to live outside it; the log itself is dropped here.
std::unique_ptr<Engine> engine_over(std::uint32_t width = 640, std::uint32_t height = 480,
    std::map<std::string, fx::Bytes> const& files = menu_files())
{
    std::unique_ptr<Engine> e;
    warnings_while([&] { e = Engine::blank(q2files(files), 0, width, height, 1); });
    return e;
}

// Runs one pass and returns the picture. The buffer is sized from the engine's screen before the
// pass starts, so a pass that changes the screen size still draws at the old one. It starts as
// 0xFFFF, so a pixel that reads 0 afterwards was painted black and not merely left alone.
std::vector<std::uint16_t> pass(Engine& e)
{
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(e.screen_w() * e.screen_h()), 0xFFFF);
    e.pass(std::span<std::uint16_t>(frame));
    return frame;
}

TEST(Q2EngineMenus, EscapeOpensTheMainPageAndASecondEscapeClosesIt)
{
    auto e = engine_over();
    pass(*e);
    // The closing Escape below must lead back to this mode, so the rest means nothing if the
    // engine does not start in it.
    ASSERT_EQ(e->mode(), LoopType::Warp);
    e->escape();
    EXPECT_EQ(e->mode(), LoopType::Menu);
    EXPECT_EQ(e->menu_page(), PageKind::Main);
    EXPECT_TRUE(e->interface().cursor.shown);
    EXPECT_EQ(e->interface().cursor.bank, 3);
    EXPECT_TRUE(e->menus().menu->input().escape_closes);
    EXPECT_TRUE(e->menus().menu->input().own_pointer);
    pass(*e);
    e->escape();
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_FALSE(e->menu_page());
    EXPECT_TRUE(e->menus().menu); // kept for the next time
}

// The host hands the pointer's moves over the menu to the engine: they
// point at buttons, and the view behind the menu stays where it was.
TEST(Q2EngineMenus, PointerMovesOverTheMenuLeaveTheViewWhereItWas)
{
    // Plays the same eight moves with or without the menu open and returns the view angles before
    // and after. Both runs start from a fresh engine, so only the menu differs between them.
    auto moved = [](bool through_menu) {
        auto e = engine_over();
        pass(*e);
        auto const before = e->angles_deg();
        if (through_menu) {
            e->escape();
            pass(*e);
        }
        for (int k = 0; k < 8; ++k) {
            e->pointer_moved(40, 12);
            pass(*e);
        }
        if (through_menu) {
            // The speeds are checked before the menu closes: a speed left here would turn the view
            // only later, once the mode is Warp again.
            EXPECT_EQ(e->look().yaw_speed, 0.0f);
            EXPECT_EQ(e->look().pitch_speed, 0.0f);
            e->escape();
            EXPECT_EQ(e->mode(), LoopType::Warp);
        }
        // Eight more passes in the view's own mode give any move that was stored under the menu
        // the time to show up as a turn.
        for (int k = 0; k < 8; ++k)
            pass(*e);
        return std::pair { before, e->angles_deg() };
    };
    auto const [still_before, still_after] = moved(true);
    EXPECT_EQ(still_after, still_before);
    // The same moves without the menu turn the view.
    auto const [turned_before, turned_after] = moved(false);
    // This is the control for the check above it: if pointer_moved did nothing at all, the still
    // view would prove nothing.
    EXPECT_NE(turned_after, turned_before);
}

TEST(Q2EngineMenus, ThePlayerPageAndTheCreditsStayOnEscape)
{
    auto e = engine_over();
    // Escape closes the main page, but here it must leave the page as it is. The credits are then
    // opened straight over the player page, without closing it first.
    e->open_player_menu();
    e->escape();
    EXPECT_EQ(e->menu_page(), PageKind::Player);
    e->open_credits();
    EXPECT_FALSE(e->menus().menu->input().own_pointer);
    EXPECT_EQ(e->menus().menu->run_state(), state::CreditsAfterQuit);
    e->escape();
    EXPECT_EQ(e->menu_page(), PageKind::Credits);
    EXPECT_EQ(e->mode(), LoopType::Menu);
}

TEST(Q2EngineMenus, OpenMenuPageBuildsTheMainPageThenTheAskedOne)
{
    auto e = engine_over();
    e->open_menu_page(1, 0);
    EXPECT_EQ(e->menu_page(), PageKind::Main);
    // The second argument picks the disc: 2 gives the widget with b_cd2.spr. A disc page opened
    // this way closes on Escape, unlike the one a missing disc opens, which waits for its disc.
    e->open_menu_page(5, 2);
    EXPECT_EQ(e->menu_page(), PageKind::Cd);
    EXPECT_NE(e->menus().menu->page()->widgets.front().name.find("b_cd2.spr"), std::string::npos);
    EXPECT_EQ(e->menus().menu->page()->widgets.front().text, "CDMenu 1");
    // The mode before the menu is the view's, not the menu's.
    e->escape();
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

// A click is kept as pending until something uses it, and opening or closing the menu moves it
// between the view's input and the menu's. No pass runs in between, so nothing uses it up and it
// can be followed both ways.
TEST(Q2EngineMenus, AClickBeforeThePageOpensGoesToTheMenu)
{
    auto e = engine_over();
    e->click(1.0);
    e->release();
    // The release does not take the pending click away; it only ends the press.
    ASSERT_TRUE(e->input().click_pending);
    e->open_main_menu();
    EXPECT_FALSE(e->input().click_pending);
    EXPECT_TRUE(e->menus().menu->input().click);
    // Closing hands it back to the view.
    e->escape();
    EXPECT_TRUE(e->input().click_pending);
}

TEST(Q2EngineMenus, AClickOnTheQuitButtonAsksTheQuestionIn640x480)
{
    auto e = engine_over();
    e->open_main_menu();
    // This point lies on the button drawn from a_exit.spr in menu coordinates. In a 640 by 480
    // frame there is no border, so frame and menu coordinates are the same.
    e->pointer(600, 440);
    e->click(1.0);
    // The click is only recorded by click(); the menu acts on it in the next pass, so the state
    // must be read after this.
    pass(*e);
    EXPECT_EQ(e->menus().menu->run_state(), state::QuitQuestion);
    e->release();
    EXPECT_FALSE(e->menus().menu->input().button_down);
}

// The border is (800 - 640) / 2 = 80 columns at each side and (600 - 480) / 2 = 60 rows above and
// below, so the menu covers columns 80 to 719 and rows 60 to 539. Pixels are addressed as x + 800
// * y.
TEST(Q2EngineMenus, In800x600TheMenuIsCentredAndClicksHitWhatIsDrawn)
{
    auto e = engine_over(800, 600);
    pass(*e);
    e->open_main_menu();
    auto frame = pass(*e);
    ASSERT_EQ(frame.size(), 800u * 600u);
    EXPECT_EQ(frame[0], 0);
    // Column 79 is the last one of the left border. The buffer started as 0xFFFF, so a 0 here
    // shows that the pass blackens the border itself.
    EXPECT_EQ(frame[79 + 800 * 300], 0);
    // One pixel stands for the whole background picture, which works only while the fixture's
    // picture has the same colour at the points compared below.
    std::uint16_t const background = quelvara2_data::tga::Tga::parse(menu_files().at("spr/menu/f_main.tga"))->pixels[0];
    EXPECT_EQ(frame[(80 + 30) + 800 * (60 + 30)], background); // (0, 0) is under the menu's pointer
    // The last pixel of the menu, (639, 479) in its own coordinates. Together with columns 79 and
    // 720 and row 540, which must be black, it pins down the edges exactly.
    EXPECT_EQ(frame[719 + 800 * 539], background);
    EXPECT_EQ(frame[(80 + 600) + 800 * (60 + 440)], ink(colour_of("a_exit.spr", 0)));
    EXPECT_EQ(frame[(80 + 320) + 800 * (60 + 240)], ink(colour_of("c_load.spr", 0)));
    EXPECT_EQ(frame[(80 + 640) + 800 * 300], 0);
    EXPECT_EQ(frame[400 + 800 * 540], 0);
    // The corner of the frame is the corner of the menu.
    e->pointer(799, 599);
    // The engine keeps the pointer in frame coordinates while the menu gets its own: 799 - 80 =
    // 719 is past the menu's last column and is held at 639, and 599 - 60 = 539 is held at 479.
    EXPECT_EQ(e->input().pointer_x, 799);
    EXPECT_EQ(e->menus().menu->input().x, 639);
    EXPECT_EQ(e->menus().menu->input().y, 479);
    // Negative positions are held at 0 in the frame first; less the border that gives -80, which
    // the menu holds at 0 again.
    e->pointer(-5, -5);
    EXPECT_EQ(e->input().pointer_x, 0);
    EXPECT_EQ(e->menus().menu->input().x, 0);
    // The quit button drawn at (680, 500) of the frame takes the click there.
    e->pointer(80 + 600, 60 + 440);
    EXPECT_EQ(e->menus().menu->input().x, 600);
    EXPECT_EQ(e->menus().menu->input().y, 440);
    e->click(2.0);
    pass(*e);
    EXPECT_EQ(e->menus().menu->run_state(), state::QuitQuestion);
}

// menu_point takes half of the surplus size off each coordinate and holds the result within 0 to
// 639 and 0 to 479. For example (719, 539) in 800 by 600 gives (639, 479), and (50, 50) gives -30
// and -10, held at (0, 0). In a 320 by 240 frame there is no border to take off: a border of (320
// - 640) / 2 = -160 would move 100 to 260, yet the point must stay (100, 100).
TEST(Q2EngineMenus, MenuPointsTakeTheBorderOff)
{
    struct Case {
        std::int32_t x, y;
        // The sizes are unsigned, so taking 640 from a smaller width would wrap to a huge number;
        // the 320 by 240 case covers that.
        std::uint64_t w, h;
        std::pair<std::int32_t, std::int32_t> point;
    };
    std::vector<Case> const cases = {
        { 100, 100, 640, 480, { 100, 100 } },
        { 700, 500, 640, 480, { 639, 479 } },
        { 80, 60, 800, 600, { 0, 0 } },
        { 719, 539, 800, 600, { 639, 479 } },
        { 50, 50, 800, 600, { 0, 0 } },
        { 100, 100, 320, 240, { 100, 100 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(menu_point(c.x, c.y, c.w, c.h), c.point) << c.x << "," << c.y << " in " << c.w;
}

TEST(Q2EngineMenus, AFrameSmallerThanTheMenuIsRefused)
{
    auto e = engine_over(320, 240);
    // Opening the page is allowed at this size; it is the drawing that is refused, with a warning
    // and no change to the frame.
    e->open_main_menu();
    std::vector<std::uint16_t> frame(320 * 240, 0x1234);
    auto const log = warnings_while([&] { e->pass(std::span<std::uint16_t>(frame)); });
    EXPECT_NE(log.find("a 320 x 240 frame is smaller than the menu: not drawn"), std::string::npos) << log;
    // The marker value survives, so the refusal comes before the first pixel is written.
    EXPECT_EQ(frame[0], 0x1234);
}

TEST(Q2EngineMenus, TheMenuLoopGivesA640x480ViewIn800x600UntilTheViewComesBack)
{
    auto e = engine_over(800, 600);
    pass(*e);
    EXPECT_EQ(e->camera().cx, 400.0f);
    e->open_main_menu();
    // No pass runs between opening the page and this check: the view size changes with the mode at
    // once, and the camera centre is half of it, 640 / 2 and 480 / 2.
    EXPECT_EQ(e->camera().cx, 320.0f);
    EXPECT_EQ(e->camera().cy, 240.0f);
    e->escape();
    EXPECT_EQ(e->camera().cx, 400.0f);
    EXPECT_EQ(e->camera().cy, 300.0f);
}

TEST(Q2EngineMenus, TheOptionsPageChangesTheEnginesOptions)
{
    auto e = engine_over();
    e->open_menu_page(2, 0);
    ASSERT_EQ(e->menu_page(), PageKind::Options);
    // The starting value is read and not assumed, so the check below is about the toggle alone.
    bool const cross = e->options().cross_hair;
    e->pointer(300, 300);
    e->click(1.0);
    pass(*e);
    EXPECT_EQ(e->options().cross_hair, !cross);
    // The button is let go before the next press, so that the second click is a press of its own.
    e->release();
    e->pointer(430, 205);
    e->click(2.0);
    pass(*e);
    // The click changes the kept settings first. The running screen size follows only in the next
    // pass, so a frame already being drawn keeps its size.
    EXPECT_EQ(e->kept_cfg().screen_width, 800u);
    pass(*e); // the new screen size is taken
    EXPECT_EQ(e->screen_w(), 800u);
    EXPECT_EQ(e->menus().menu->page()->find("b_rezo.spr")->text, "OptionsMenu 8");
}

TEST(Q2EngineMenus, QuittingThroughTheCreditsRaisesTheQuitRequest)
{
    auto e = engine_over();
    e->open_credits();
    e->pointer(10, 10);
    pass(*e);
    // Showing the credits and moving the pointer must not quit; it takes a click and the pass that
    // handles it.
    EXPECT_FALSE(e->quit_requested());
    e->click(1.0);
    pass(*e);
    // The engine only raises a request here and goes on existing; ending the program is left to
    // whoever reads the flag.
    EXPECT_TRUE(e->quit_requested());
}

TEST(Q2EngineMenus, ThePlayerPageStartsANewGameWhenThePlayerHasNoSave)
{
    auto e = engine_over();
    e->open_player_menu();
    // This point is on player 3, as the player number below shows. No store is given, so there is
    // no save to load.
    e->pointer(453, 138);
    e->click(1.0);
    std::string log;
    log = warnings_while([&] {
        pass(*e);
        pass(*e);
    });
    EXPECT_EQ(e->player_number(), 3);
    EXPECT_FALSE(e->menu_page());
    EXPECT_EQ(e->mode(), LoopType::Warp);
}

TEST(Q2EngineMenus, TheLoadPageListsTheReadableSavesOfThePlayerBelowSlot99)
{
    namespace save = quelvara2_data::save;
    auto store = std::make_shared<quelvara_engine::MemStore>();
    // Makes a record that holds nothing but a time. The records differ only in the year, so the
    // year alone decides which is the newest.
    auto record = [](std::uint16_t year) {
        save::SaveData data;
        data.set_time({ year, 1, 0, 1, 0, 0, 0, 0 });
        return data;
    };
    // Only slots 0 and 5 of player 2 may be listed. The others would each break a careless choice:
    // slot 99 is newer (2002), slot 7 is 40 bytes that are no record, and player 1's save is the
    // newest of all (2003). Slot 5 is written from bytes() and slot 0 from write_save, so both
    // forms must be readable.
    store->write("save/" + save::save_file_name(2, 0), save::write_save(record(2000)));
    store->write("save/" + save::save_file_name(2, 5), record(2001).bytes());
    store->write("save/" + save::save_file_name(2, 99), save::write_save(record(2002)));
    store->write("save/" + save::save_file_name(2, 7), std::vector<std::uint8_t>(40, 1));
    store->write("save/" + save::save_file_name(1, 3), save::write_save(record(2003)));
    auto e = engine_over();
    e->set_store(store);
    e->open_player_menu();
    e->pointer(395, 129); // player 2
    e->click(1.0);
    auto const warnings = warnings_while([&] {
        pass(*e);
        pass(*e);
    });
    // The newest of slots 0 and 5 is loaded; its empty record names no
    // world, so the load is refused and told.
    EXPECT_EQ(e->player_number(), 2);
    EXPECT_NE(warnings.find("QvlSaveGame_Load(5): "), std::string::npos) << warnings;
    e->open_menu_page(4, 0);
    ASSERT_EQ(e->menu_page(), PageKind::Load);
    // The widget is found by name and std::get throws if it is not a list, so a changed page fails
    // here instead of reading the wrong kind. The reference points into the open page and lasts
    // only as long as that page.
    auto const& box = std::get<widget::List>(e->menus().menu->page()->find("Listbox")->kind).box;
    // The size must stop the test when it is wrong, because the two indexes below are not checked.
    ASSERT_EQ(box.entries.size(), 2u);
    EXPECT_EQ(box.entries[0].slot, 5);
    EXPECT_EQ(box.entries[1].slot, 0);
}

// The player's latest save damaged (cut short, random bytes, empty): the
// player page keeps it aside and tells it, and the game goes on to the
// player's new game rather than to a black screen.
TEST(Q2EngineMenus, ThePlayerPageKeepsADamagedLatestSaveAsideTellsItAndGoesOn)
{
    namespace save = quelvara2_data::save;
    save::SaveData data;
    data.set_time({ 2010, 1, 0, 1, 0, 0, 0, 0 });
    // A valid record is written first, so that the first case is damaged by its length alone.
    auto const whole = save::write_save(data);
    struct Case {
        char const* label;
        std::vector<std::uint8_t> bytes;
        quelvara_base::Trouble trouble;
    };
    Case const cases[] = {
        { "cut to a third", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)),
            quelvara_base::Trouble::NotValid },
        { "random bytes", { 0x9A, 0x01, 0xFE, 0x00, 0x33, 0x71 }, quelvara_base::Trouble::NotValid },
        { "empty", {}, quelvara_base::Trouble::Empty },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // Notices are shared by the whole process. Without this a notice left by an earlier test
        // could be the one taken below.
        quelvara_base::clear_notices();
        // Every case needs its own store and engine, because the page renames the damaged save and
        // the player number stays chosen.
        auto store = std::make_shared<quelvara_engine::MemStore>();
        store->write("save/" + save::save_file_name(2, 4), c.bytes);
        auto e = engine_over();
        e->set_store(store);
        e->open_player_menu();
        e->pointer(395, 129); // player 2
        e->click(1.0);
        warnings_while([&] {
            pass(*e);
            pass(*e);
        });
        EXPECT_EQ(e->player_number(), 2);
        EXPECT_FALSE(e->menu_page());
        EXPECT_EQ(e->mode(), LoopType::Warp);
        // Kept whole under another name, so that no save replaces it.
        EXPECT_FALSE(store->read("save/" + save::save_file_name(2, 4)));
        // The copy must match byte for byte. For the empty save this still proves that a file was
        // kept, as a missing one would read as no value and not as zero bytes.
        EXPECT_EQ(store->read("save/qvl02_04.sav.damaged"), c.bytes);
        auto notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "save/QVL02_04.SAV");
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "save/qvl02_04.sav.damaged");
        // Taking a notice removes it, so an empty answer now means that the damage was told
        // exactly once.
        EXPECT_FALSE(quelvara_base::take_notice());
    }
    quelvara_base::clear_notices();
}

} // namespace

} // namespace engine_menus_test

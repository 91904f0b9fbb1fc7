// Game 5's play loop in the menu state over the generated game: the stage's
// requests to the menus, the inventory opened by a right click and closed
// by a click outside it, the subject menu from its request to its closing,
// the poker table's request, an empty menu state, a new game started from
// the title page, and a damaged autosave loaded from its rescue entry or by
// a script.
#include "menu_fixture.h"
#include "play_fixture.h"

#include "quelvara_base/file_notice.h"

#include <gtest/gtest.h>

#include <random>

namespace quelvara5_play_menu_test {

namespace {

using namespace q5play;
namespace c = quelvara5_script::engine::calls;

TEST(Q5PlayMenu, DeathAndExamineRequestsQueueTheirPagesInOrder)
{
    Loop loop;
    loop.stage().call(c::GameOver { "drowned" });
    loop.stage().call(c::ExamineItem { "lantern" });
    loop.p().take_menu_requests();
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 10, 11 }));
    EXPECT_EQ(loop.p().menus->examine_item(), "lantern");
    EXPECT_TRUE(loop.stage().menu_requests().empty());
}

TEST(Q5PlayMenu, APlainPressOutsideKeepsTheInventoryAndARightHeldOneClosesIt)
{
    Loop loop;
    loop.to_play();
    loop.play->right_press();
    ASSERT_TRUE(loop.stage().inventory().has_value());
    loop.play->update(kFrame); // the frame of the right click
    loop.play->mouse_at(5, 5);
    loop.play->left_press();
    loop.play->update(kFrame);
    EXPECT_TRUE(loop.stage().inventory().has_value());
    EXPECT_EQ(loop.play->state(), kStateMenu);
    loop.play->set_buttons(false, true);
    loop.play->left_press();
    loop.play->update(kFrame);
    EXPECT_FALSE(loop.stage().inventory().has_value());
    EXPECT_EQ(loop.play->state(), kStatePlaying); // the manager heard of the close
}

TEST(Q5PlayMenu, TheInventoryItemsGetTheirDescriptions)
{
    Loop loop;
    loop.to_play();
    EXPECT_EQ(loop.p().item_description("lantern"), "Description introuvable : _item_lantern");
    loop.game().script().set_handled_item("lantern");
    loop.stage().inventory_open(0, {}, "");
    loop.p().inventory_hand_name();
    EXPECT_EQ(loop.stage().inventory()->held_text, "Description introuvable : _item_lantern");
}

TEST(Q5PlayMenu, TheSubjectMenuRunsFromItsRequestToItsClose)
{
    Loop loop;
    loop.to_play();
    ASSERT_NE(loop.stage().add_sprite("guard", "Stand", PlayMode::Loop, 3, false), nullptr);
    SubjectMenu menu;
    menu.character = "guard";
    loop.stage().subject_menu() = menu;
    loop.game().open_menu();
    loop.play->mouse_at(40, 40);
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.stage().subject_menu().has_value());
    EXPECT_GE(loop.stage().subject_menu()->state, 1);
    EXPECT_EQ(loop.stage().music().level.ducks, 1u);
    EXPECT_EQ(loop.stage().find_sprite("guard")->animation, "facing");
    // The guard faces the player; the script has no subjects for him.
    for (int i = 0; i < 60 && loop.stage().subject_menu()->state != 2; ++i)
        loop.play->update(kFrame);
    ASSERT_EQ(loop.stage().subject_menu()->state, 2);
    EXPECT_TRUE(loop.stage().subject_menu()->subjects.empty());
    // A press on no subject closes the menu within the next frame.
    loop.play->left_press();
    loop.play->update(kFrame);
    loop.play->update(kFrame);
    EXPECT_FALSE(loop.stage().subject_menu().has_value());
    EXPECT_EQ(loop.stage().music().level.ducks, 0u);
    EXPECT_EQ(loop.play->state(), kStatePlaying);
}

TEST(Q5PlayMenu, APokerRequestOpensTheTableBeforeTheQueuedInventory)
{
    Loop loop;
    loop.to_play();
    loop.stage().call(c::PuzzlePokerStart {});
    loop.p().menus->set_cursor(100, 100);
    loop.game().open_menu();
    loop.play->update(kFrame);
    loop.p().menus->request(8);
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.p().poker.has_value());
    EXPECT_FALSE(loop.stage().inventory().has_value());
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 8 }));
    // The table shows the menus' arrow (white inside, g5menus.py) where its
    // pointer is.
    auto const [cx, cy] = loop.p().menus->cursor();
    auto const pointer = loop.p().poker->pointer().value_or(quelvara3_engine::quelvara5_poker::Point { cx, cy });
    auto const picture = loop.picture();
    EXPECT_EQ(at(picture, pointer.x + 1, pointer.y + 3), 0xFFFFFFu);
}

TEST(Q5PlayMenu, AnEmptyMenuStateIsLeftAtOnce)
{
    Loop loop;
    loop.to_play();
    loop.game().open_menu();
    ASSERT_EQ(loop.play->state(), kStateMenu);
    loop.play->update(kFrame);
    EXPECT_EQ(loop.play->state(), kStatePlaying);
}

TEST(Q5PlayMenu, ANewGameStartsFromTheTitlePage)
{
    if (!q5menu::have_fonts())
        GTEST_SKIP() << "no Liberation fonts";
    Loop loop(nullptr, "de");
    loop.play->boot();
    for (int i = 0; i < 5; ++i)
        loop.play->update(kFrame);
    auto* page = loop.p().menus->menu();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->page, 0u);
    auto const i = q5menu::index_of(*loop.p().menus, "new_game");
    auto const [x, y] = page->abs(i);
    loop.play->mouse_at(x + 2, y + 2);
    loop.play->update(kFrame);
    loop.play->left_press();
    for (int n = 0; n < 600 && !loop.play->idle_in_play(); ++n)
        loop.play->update(kFrame);
    ASSERT_TRUE(loop.play->idle_in_play());
    EXPECT_EQ(loop.play->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }));
}

// Moves the menu cursor onto a title-page entry and presses it.
void press_entry(Loop& loop, std::string_view name)
{
    auto* page = loop.p().menus->menu();
    ASSERT_NE(page, nullptr) << name;
    auto const [x, y] = page->abs(q5menu::index_of(*loop.p().menus, name));
    loop.play->mouse_at(x + 2, y + 2);
    loop.play->update(kFrame);
    loop.play->left_press();
}

// Random bytes of `size` from `seed`, after `head`.
std::vector<std::uint8_t> random_save(std::string_view head, std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(random()));
    return bytes;
}

// An autosave of random bytes (what a disk fault leaves), loaded from the
// title page's rescue entry in the whole play loop over a save folder: the
// load fails, the file is kept aside, the title page comes back without
// its rescue entry, and a new game then starts from it as usual.
TEST(Q5PlayMenu, ARandomBytesAutosaveFromTheRescueEntryLeavesTheTitlePageUsable)
{
    if (!q5menu::have_fonts())
        GTEST_SKIP() << "no Liberation fonts";
    struct Damage {
        char const* label;
        std::vector<std::uint8_t> bytes;
    } const damages[] = {
        { "a few random bytes", random_save("", 5, 1) },
        { "64 KiB of random bytes", random_save("", 65536, 2) },
        { "a save's start, then random bytes", random_save("<QVL_FILE type=\"quelvara_5_save\"><LUA_DB>", 4096, 3) },
        { "random bytes in a save's frame", [] {
             auto bytes = random_save("<QVL_FILE><LUA_DB><N v=\"", 512, 4);
             std::string_view const tail = "\"/></LUA_DB></QVL_FILE>";
             bytes.insert(bytes.end(), tail.begin(), tail.end());
             return bytes;
         }() },
    };
    for (auto const& d : damages) {
        SCOPED_TRACE(d.label);
        quelvara_testing::TempDir dir;
        auto const folder = dir / "saves";
        quelvara_testing::write_file(folder / "autoslot", d.bytes);
        Loop loop(nullptr, "de");
        loop.play->set_save_dir(folder);
        loop.play->boot();
        for (int i = 0; i < 5; ++i)
            loop.play->update(kFrame);
        auto* page = loop.p().menus->menu();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->page, 0u);
        ASSERT_TRUE(page->find("rescue_game")->visible);
        std::string const logged = quelvara_testing::warnings_while([&] {
            press_entry(loop, "rescue_game");
            for (int n = 0; n < 30; ++n)
                loop.play->update(kFrame);
        });
        EXPECT_NE(logged.find("saves/autoslot: not a save of the game; kept as saves/autoslot.damaged"), std::string::npos)
            << logged;
        EXPECT_FALSE(std::filesystem::exists(folder / "autoslot"));
        EXPECT_EQ(quelvara_testing::read_file(folder / "autoslot.damaged"), d.bytes);
        EXPECT_EQ(loop.play->state(), kStateMenu);
        page = loop.p().menus->menu();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->page, 0u);
        EXPECT_FALSE(page->find("rescue_game")->visible);
        (void)loop.picture();

        press_entry(loop, "new_game");
        for (int n = 0; n < 600 && !loop.play->idle_in_play(); ++n)
            loop.play->update(kFrame);
        ASSERT_TRUE(loop.play->idle_in_play());
        EXPECT_EQ(loop.play->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }));
    }
}

// A script's Qvl_Load of a damaged autosave: kept aside and told as from
// the rescue entry, whether it is no save (the game plays on unchanged) or
// a save whose values the script side refuses (the game ends on the title
// page).
TEST(Q5PlayMenu, AScriptsLoadOfADamagedAutosaveKeepsItAside)
{
    struct Case {
        char const* label;
        std::vector<std::uint8_t> bytes;
        std::string reason; // the notice's detail
    };
    std::string const nan_key = "<QVL_FILE type=\"quelvara_5_save\"><LUA_DB><T sk=\"zones\"><N v=\"1\" ik=\"nan\"/></T></LUA_DB></QVL_FILE>";
    Case const cases[] = {
        { "random bytes", random_save("", 4096, 7), "not a save of the game" },
        { "a key of NaN", std::vector<std::uint8_t>(nan_key.begin(), nan_key.end()),
            "its values cannot be restored: table index is NaN" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        quelvara_testing::TempDir dir;
        auto const folder = dir / "saves";
        Loop loop;
        loop.play->set_save_dir(folder);
        loop.to_play();
        quelvara_testing::write_file(folder / "autoslot", c.bytes);
        quelvara_base::clear_notices();
        ASSERT_TRUE(loop.game().run_one_shot("Qvl_Load()", std::nullopt));
        for (int n = 0; n < 10; ++n)
            loop.play->update(kFrame);
        EXPECT_FALSE(std::filesystem::exists(folder / "autoslot"));
        EXPECT_EQ(quelvara_testing::read_file(folder / "autoslot.damaged"), c.bytes);
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "saves/autoslot");
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "saves/autoslot.damaged");
        EXPECT_EQ(notice->detail, c.reason);
        EXPECT_FALSE(quelvara_base::take_notice());
    }
}

} // namespace

namespace {

TEST(Q5PlayMenu, ARightPressOnAnItemWithADetailedPictureExaminesIt)
{
    Loop loop;
    loop.to_play();
    loop.eval("qvl.hero.inventory.items[1] = 'lantern' qvl.hero.inventory.items[2] = 'pebble' qvl.hero.inventory.nb_items = 2 qvl.hero.inventory.size = 12 return 0");
    loop.play->right_press();
    ASSERT_TRUE(loop.stage().inventory().has_value());
    loop.play->update(kFrame);
    auto const l = Stage::inventory_layout(*loop.stage().inventory());
    // The second slot's item has no detailed picture: nothing happens.
    loop.play->mouse_at(l[0] + 3 + kSlotStep + 1, l[1] + 5);
    loop.play->right_press();
    EXPECT_TRUE(loop.p().menus->requests().empty());
    EXPECT_FALSE(loop.stage().inventory()->outside_click);
    // The lantern's is there: its page, then the inventory again.
    loop.play->mouse_at(l[0] + 4, l[1] + 5);
    loop.play->right_press();
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 11, 8 }));
    EXPECT_EQ(loop.p().menus->examine_item(), "lantern");
    EXPECT_TRUE(loop.stage().inventory()->outside_click);
}

} // namespace

} // namespace quelvara5_play_menu_test

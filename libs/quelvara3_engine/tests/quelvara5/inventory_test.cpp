// Game 5's inventory bar and subject menu: the layout of an 860 × 100 bar,
// slot and button hit tests (edges included or not), scrolling, the
// buttons' focus and press animation, refreshing, drawing, the subject
// layout and menu steps, and missing or unsafe files.
#include "g5world_fixture.h"
#include "menu_fixture.h"

#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvara5_inventory_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace engine = quelvara5_script::engine;

using q5menu::solid_bank;

// Each picture gets a colour of its own, so a single pixel tells which one was drawn there.
constexpr std::uint32_t kBack = 0x102030, kLeft = 0x400000, kLeftFocus = 0x800000, kRight = 0x004000,
                        kRightFocus = 0x008000, kIcon = 0x0000F0, kProxy = 0x0000A0, kBubble = 0x505050,
                        kSubject = 0xF0F000;

// Collects files for a Stage; add returns the object so that calls can be chained. A copy shares
// the same MemFiles, so adding through either one changes both.
struct Files {
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    Files& add(std::string const& path, std::vector<std::uint8_t> bytes)
    {
        mem->insert(path, std::move(bytes));
        return *this;
    }
};

// The bar of the examples: 860 × 100, buttons 30 × 40 with 6 frames.
Files bar_files()
{
    Files f;
    std::string const bar = "datas/sprites2d/menu/inventory/";
    // The left button has 6 frames and the right 3, which gives their press animations different
    // lengths. No icon for "thing" is included, so that name falls back to the proxy.
    f.add(bar + "background.spr", solid_bank(860, 100, kBack))
        .add(bar + "button_left.spr", solid_bank(30, 40, kLeft, 6))
        .add(bar + "button_left_focus.spr", solid_bank(30, 40, kLeftFocus, 6))
        .add(bar + "button_right.spr", solid_bank(30, 40, kRight, 3))
        .add(bar + "button_right_focus.spr", solid_bank(30, 40, kRightFocus, 3))
        .add("datas/sprites2d/objects_icon/key.spr", solid_bank(64, 64, kIcon))
        .add("datas/sprites2d/objects_icon/proxy_object.spr", solid_bank(64, 64, kProxy));
    return f;
}

std::vector<std::optional<std::string>> slots(std::size_t n)
{
    std::vector<std::optional<std::string>> out;
    // The pattern repeats by threes: slot 0 is "key", slots 2, 5, 8 and 11 are empty, and the
    // others are "thing".
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(k % 3 == 2 ? std::nullopt : std::optional<std::string>(k == 0 ? "key" : "thing"));
    return out;
}

// The bar is centred with its bottom at 566: x is (1024 - 860) / 2 = 82 and y is 566 - 100 = 466.
// The buttons stand outside it on the same bottom line, at 82 - 30 = 52 and 82 + 860 = 942, with y
// at 566 - 40 = 526.
TEST(Q5Inventory, LayoutOfAWideBar)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(14, slots(14), "");
    ASSERT_TRUE(stage.inventory());
    EXPECT_EQ(Stage::inventory_layout(*stage.inventory()), (InventoryLayout { 82, 466, 52, 526, 942, 526 }));
    // An empty record: every picture absent counts as 0 × 0.
    EXPECT_EQ(Stage::inventory_layout(InventoryMenu {}), (InventoryLayout { 512, 566, 512, 566, 512, 566 }));
    // Opening the bar moves the pointer to the middle of the picture.
    EXPECT_EQ(stage.pointer(), (std::array<std::int32_t, 2> { 512, 288 }));
    // The streamed text is only evaluated when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(stage.warnings().empty()) << stage.warnings().front();
}

// Slots start 3 right of and 4 below the bar's corner, at (85, 470). They are 64 wide and 80
// apart, so the tenth starts at 85 + 720. Slot edges at the far side are outside, while button
// edges there still hit.
TEST(Q5Inventory, HitTests)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(14, slots(14), "");
    struct Case {
        std::int32_t x, y;
        std::size_t scroll;
        // For a slot the index is that of the list, not of the place on the bar: the third place
        // scrolled by 3 gives 5. That slot is empty in slots(14) and is hit all the same.
        InventoryHit hit;
    };
    Case const cases[] = {
        { 85, 470, 0, { InventoryHit::Slot, 0 } },
        { 148, 533, 0, { InventoryHit::Slot, 0 } },
        { 149, 500, 0, {} },  // a slot's right edge is outside
        { 100, 534, 0, {} },  // and its bottom edge
        { 84, 500, 0, {} },
        { 85 + 160 + 10, 480, 3, { InventoryHit::Slot, 5 } }, // third slot, scrolled by 3
        { 85 + 720, 480, 0, { InventoryHit::Slot, 9 } },
        { 52, 526, 0, { InventoryHit::Left, 0 } },
        { 82, 566, 0, { InventoryHit::Left, 0 } },  // right and bottom edges of a button hit
        { 83, 566, 0, {} },
        { 942, 526, 0, { InventoryHit::Right, 0 } },
        { 972, 566, 0, { InventoryHit::Right, 0 } },
        { 973, 540, 0, {} },
        { 512, 288, 0, {} },
    };
    for (auto const& c : cases) {
        stage.inventory()->scroll = c.scroll;
        stage.pointer() = { c.x, c.y };
        EXPECT_EQ(stage.inventory_hit(), c.hit) << c.x << "," << c.y;
    }
    stage.inventory_close();
    // This point hit slot 0 while the bar was open; once closed it has to give nothing.
    stage.pointer() = { 85, 470 };
    EXPECT_EQ(stage.inventory_hit(), InventoryHit {});
}

// A name without its own icon gets the proxy and no warning, for the held object as for the slots.
// An empty slot gets no icon at all.
TEST(Q5Inventory, IconsFallBackToTheProxy)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(3, slots(3), "thing");
    auto const& inv = *stage.inventory();
    ASSERT_EQ(inv.icons.size(), 3u);
    ASSERT_TRUE(inv.icons[0] && inv.icons[1] && inv.held_icon);
    EXPECT_FALSE(inv.icons[2]); // an empty slot
    // The solid banks keep their colour in palette entry 1, so the entry shows which file an icon
    // came from.
    EXPECT_EQ(inv.icons[0]->palette()[1], kIcon);
    EXPECT_EQ(inv.icons[1]->palette()[1], kProxy);
    EXPECT_EQ(inv.held_icon->palette()[1], kProxy);
    EXPECT_TRUE(stage.warnings().empty());
}

TEST(Q5Inventory, MissingOrUnsafeFilesWarnWithoutCrashing)
{
    Files f;
    // Two bytes are too few for a sprite bank: the file is found but cannot be read, and the
    // warning gives a reason other than "not found".
    f.add("datas/sprites2d/menu/inventory/background.spr", { 'x', 'y' });
    Stage stage(f.mem);
    stage.inventory_open(2, { std::string("../../etc/passwd"), std::string("/abs") }, "a\\..\\..\\b");
    auto const& inv = *stage.inventory();
    EXPECT_FALSE(inv.background);
    EXPECT_FALSE(inv.left);
    EXPECT_FALSE(inv.icons[0]);
    EXPECT_FALSE(inv.icons[1]);
    EXPECT_FALSE(inv.held_icon);
    auto has = [&](std::string const& text) {
        return std::any_of(stage.warnings().begin(), stage.warnings().end(),
            [&](std::string const& w) { return w.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("datas/sprites2d/menu/inventory/background.spr: "));
    EXPECT_TRUE(has("datas/sprites2d/menu/inventory/button_left.spr: not found"));
    EXPECT_TRUE(has("datas/sprites2d/objects_icon/proxy_object.spr: not found"));
    // Nothing to hit but the slots; nothing to draw.
    stage.pointer() = { 512, 566 };
    // With no pictures the layout puts bar and buttons at (512, 566). As button edges count as
    // inside, an absent button of size 0 would be hit at this very point if it were not ruled out
    // first.
    EXPECT_EQ(stage.inventory_hit(), InventoryHit {});
    // The slots keep their place without a background: (512 + 3, 566 + 4) is the first one's
    // corner.
    stage.pointer() = { 515, 570 };
    EXPECT_EQ(stage.inventory_hit(), (InventoryHit { InventoryHit::Slot, 0 }));
    std::vector<std::uint32_t> picture(kWidth * kHeight, 7);
    stage.draw_inventory_over_cursor(picture);
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint32_t p) { return p == 7; }));
    // Scrolled far past the slots, the step and the drawing stay safe.
    stage.inventory()->scroll = 1000;
    EXPECT_TRUE(stage.inventory_buttons_step(0.1).empty());
    stage.inventory_refresh(0, {}, "");
    // A refresh does not pull the scroll back, even with no slots left, so code that reads slots
    // by scroll has to check the range itself.
    EXPECT_EQ(stage.inventory()->scroll, 1000u);
}

// The states used here are 0 for idle, 1 for focused and 2 for pressed. Hovering moves a button
// between 0 and 1, but never out of 2.
TEST(Q5Inventory, FocusFollowsThePointer)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(14, slots(14), "");
    // A reference to the live record, so the changes made below are what the stage sees.
    auto& inv = *stage.inventory();
    stage.pointer() = { 60, 540 };
    EXPECT_EQ(stage.inventory_buttons_hover(false).kind, InventoryHit::Left);
    EXPECT_EQ(inv.left_state, 1);
    EXPECT_EQ(inv.right_state, 0);
    // Same position, not forced: nothing changes even if the state did.
    inv.left_state = 0;
    // The last position is remembered and an unforced call at the same place returns early. Code
    // that sets a state by hand has to force the next hover for it to be worked out again.
    stage.inventory_buttons_hover(false);
    EXPECT_EQ(inv.left_state, 0);
    stage.inventory_buttons_hover(true);
    EXPECT_EQ(inv.left_state, 1);
    stage.pointer() = { 950, 540 };
    stage.inventory_buttons_hover(false);
    EXPECT_EQ(inv.left_state, 0);
    EXPECT_EQ(inv.right_state, 1);
    // A pressed button is not changed by hovering.
    inv.right_state = 2;
    stage.pointer() = { 500, 100 };
    stage.inventory_buttons_hover(false);
    EXPECT_EQ(inv.right_state, 2);
}

// A press runs for its picture's frames, then gives one event and lets the button go. The event is
// 0 for left and 1 for right.
TEST(Q5Inventory, PressAnimationGivesItsEventOnce)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(14, slots(14), "");
    auto& inv = *stage.inventory();
    stage.pointer() = { 60, 540 };
    stage.inventory_buttons_hover(true);
    inv.left_state = 2;
    inv.left_timer = 0;
    // Six frames: the event comes in the first step past 0.4 s.
    std::vector<int> when;
    // Eight steps of 0.05 s make 0.4 s and the event has to come after that, so the ninth gives
    // it. The three further steps show that it does not come again.
    for (int n = 1; n <= 12; ++n)
        for (auto e : stage.inventory_buttons_step(0.05)) {
            EXPECT_EQ(e, 0);
            when.push_back(n);
        }
    EXPECT_EQ(when, (std::vector<int> { 9 }));
    EXPECT_EQ(inv.left_state, 1); // still under the pointer
    // The right button (3 frames) pressed, then left by the pointer.
    inv.right_state = 2;
    inv.right_timer = 0;
    // The pointer leaves the button during the press. The event still comes, but the button ends
    // idle and not focused.
    stage.pointer() = { 300, 100 };
    std::vector<std::uint8_t> events;
    for (int n = 0; n < 20; ++n)
        for (auto e : stage.inventory_buttons_step(0.05))
            events.push_back(e);
    EXPECT_EQ(events, (std::vector<std::uint8_t> { 1 }));
    EXPECT_EQ(inv.right_state, 0);
    stage.inventory_close();
    // A closed bar gives no events, however long the step.
    EXPECT_TRUE(stage.inventory_buttons_step(1.0).empty());
}

// A refresh replaces slots, names and icons but keeps what belongs to the player's handling:
// scroll, button states, timers and the pointer's last place. The hovered text is cleared, as it
// may name an object that is gone.
TEST(Q5Inventory, RefreshKeepsScrollAndButtons)
{
    Stage stage(bar_files().mem);
    stage.inventory_refresh(3, slots(3), ""); // closed: dropped
    EXPECT_FALSE(stage.inventory());
    stage.inventory_open(14, slots(14), "");
    stage.pointer() = { 60, 540 };
    stage.inventory_buttons_hover(true);
    stage.inventory()->scroll = 4;
    stage.inventory()->left_timer = 0.2;
    stage.inventory()->hovered_text = "old";
    stage.inventory_refresh(5, slots(5), "key");
    auto const& inv = *stage.inventory();
    EXPECT_EQ(inv.scroll, 4u);
    EXPECT_EQ(inv.slot_count, 5u);
    EXPECT_EQ(inv.names.size(), 5u);
    EXPECT_EQ(inv.left_state, 1);
    EXPECT_DOUBLE_EQ(inv.left_timer, 0.2);
    EXPECT_TRUE(inv.hover_valid);
    EXPECT_EQ(inv.hover_x, 60);
    EXPECT_TRUE(inv.hovered_text.empty());
    ASSERT_TRUE(inv.held_icon);
    EXPECT_EQ(inv.held_icon->palette()[1], kIcon);
}

// The held icon's corner lies 5 right of and 30 below the pointer. For (100, 100) it covers x from
// 105 to 168 and y from 130 to 193.
TEST(Q5Inventory, HeldIconNearThePointer)
{
    Stage stage(bar_files().mem);
    stage.inventory_open(14, slots(14), "key");
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0);
    auto at = [&](std::int32_t x, std::int32_t y) { return picture[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF; };
    stage.pointer() = { 100, 100 };
    stage.draw_inventory_over_cursor(picture);
    EXPECT_EQ(at(105, 130), kIcon);
    EXPECT_EQ(at(168, 193), kIcon);
    EXPECT_EQ(at(104, 130), 0u);
}

// The generated village view under the bar and the subject files.
void add_view(Files& f)
{
    auto const& tree = g5world::generated();
    // A failed ASSERT only leaves this helper, not the test that called it. Its callers assert
    // load_view next, which stops them if the files are absent.
    ASSERT_TRUE(tree.ok) << tree.output;
    for (char const* path : { "datas/scenes/village.wam", "datas/warps/village_0.jp6" })
        f.add(path, quelvara_testing::read_file(tree.folder / path));
}

// Checks single pixels of a full render, with the bar first and the subject menu after it, over a
// real view.
TEST(Q5Inventory, RenderedOverTheView)
{
    Files f = bar_files();
    add_view(f);
    f.add("datas/sprites2d/dialog/subjects/boat.spr", solid_bank(64, 64, kSubject))
        .add("datas/sprites2d/dialog/subject_bubble_2.spr", solid_bank(200, 100, kBubble));
    Stage stage(f.mem);
    ASSERT_TRUE(stage.load_view("village", 0));
    stage.inventory_open(14, slots(14), "");
    stage.inventory()->scroll = 1;
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0);
    auto at = [&](std::int32_t x, std::int32_t y) { return picture[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF; };
    // With false the stage draws the view without the bar, though the bar is open.
    stage.render_with(picture, false);
    EXPECT_NE(at(300, 500), kBack);
    stage.render_with(picture, true);
    EXPECT_EQ(at(82, 466), kBack);
    // The last pixel of the bar: 82 + 859 and 466 + 99.
    EXPECT_EQ(at(941, 565), kBack);
    EXPECT_EQ(at(52, 526), kLeft);
    EXPECT_EQ(at(942, 526), kRight);
    // Slot 0 shown is slot 1 (a proxy), slot 1 shown is slot 2 (empty).
    EXPECT_EQ(at(85, 470), kProxy);
    EXPECT_EQ(at(148, 533), kProxy);
    // One pixel past the slot's 64 the background shows again, in the gap before the next slot at
    // 165.
    EXPECT_EQ(at(149, 533), kBack);
    EXPECT_EQ(at(165, 470), kBack);
    // Focus shows the focus picture.
    stage.pointer() = { 60, 540 };
    stage.inventory_buttons_hover(true);
    stage.render_with(picture, true);
    EXPECT_EQ(at(52, 526), kLeftFocus);
    // The subject menu is drawn only while shown: opaque and translucent.
    stage.request(engine::Request { engine::requests::SubjectMenu { "ann" } });
    // The same subject is given twice, so the flag alone makes the difference: true is drawn
    // opaque, false blended with the bubble.
    stage.menu_set_subjects({ { "boat", true }, { "boat", false } });
    stage.render_with(picture, true);
    EXPECT_EQ(at(614, 192), kBubble);
    // The bubble's corner is (614, 192) and the first icon lies at (19, 7) in it, which gives
    // (633, 199). The second, at (99, 7), starts at 713.
    EXPECT_EQ(at(633, 199), kSubject);
    std::uint32_t const faint = at(713, 199);
    EXPECT_NE(faint, kSubject);
    EXPECT_NE(faint, kBubble);
    // State 4 is the ended menu: the record is still there but no longer drawn.
    stage.subject_menu()->state = 4;
    stage.render_with(picture, true);
    EXPECT_NE(at(633, 199), kSubject);
}

// Places inside the bubble, 80 apart across and 77 down. They run round its edge and not row by
// row: with four subjects the third stands under the second and the fourth under the first. Counts
// above 8 give the same places as 8.
TEST(Q5Subject, LayoutByCount)
{
    using P = std::array<std::int32_t, 2>;
    EXPECT_TRUE(subject_layout(0).empty());
    EXPECT_EQ(subject_layout(1), (std::vector<P> { { 19, 7 } }));
    EXPECT_EQ(subject_layout(4), (std::vector<P> { { 19, 7 }, { 99, 7 }, { 99, 84 }, { 19, 84 } }));
    EXPECT_EQ(subject_layout(5), (std::vector<P> { { 19, 7 }, { 99, 7 }, { 179, 7 }, { 179, 84 }, { 99, 84 } }));
    EXPECT_EQ(subject_layout(12), subject_layout(8));
    EXPECT_EQ(subject_layout(8).size(), 8u);
    EXPECT_EQ(subject_layout(8).back(), (P { 19, 238 }));
}

// Only the bubbles for four and eight subjects exist, in colours one apart so that a test can tell
// which was chosen.
Files subject_files()
{
    Files f;
    f.add("datas/sprites2d/dialog/subjects/boat.spr", solid_bank(64, 64, kSubject))
        .add("datas/sprites2d/dialog/proxy_subject.spr", solid_bank(64, 64, kProxy))
        .add("datas/sprites2d/dialog/subject_bubble_4.spr", solid_bank(200, 160, kBubble))
        .add("datas/sprites2d/dialog/subject_bubble_8.spr", solid_bank(200, 320, kBubble + 1));
    return f;
}

// Takes the menu through its states: 0 requested, 1 waiting for the subjects, 2 shown, 3 a subject
// chosen, 4 ended. Subjects are asked for in states 1 and 3 alone, and giving them leads to 2.
TEST(Q5Subject, RequestWaitShowChooseAndTerminate)
{
    Stage stage(subject_files().mem);
    stage.menu_set_subjects({ { "boat", true } }); // no menu: dropped
    EXPECT_FALSE(stage.subject_menu());
    EXPECT_TRUE(stage.request(engine::Request { engine::requests::SubjectMenu { "ann" } }));
    ASSERT_TRUE(stage.subject_menu());
    EXPECT_EQ(stage.subject_menu()->state, 0);
    EXPECT_EQ(stage.menu_wants_subjects(), std::nullopt);
    // No sprite of the character: answered at once.
    stage.subject_menu()->state = 1;
    EXPECT_EQ(stage.menu_wants_subjects(), std::optional<std::string>("ann"));
    stage.menu_set_subjects({ { "boat", true }, { "rope", false }, { "boat", false }, { "sea", true } });
    auto const& menu = *stage.subject_menu();
    EXPECT_EQ(menu.state, 2);
    ASSERT_TRUE(menu.bubble);
    EXPECT_EQ(menu.bubble->palette()[1], kBubble);
    ASSERT_EQ(menu.icons.size(), 4u);
    EXPECT_EQ(menu.icons[0]->palette()[1], kSubject);
    EXPECT_EQ(menu.icons[1]->palette()[1], kProxy);
    // The four icons at (633, 199), (713, 199), (713, 276), (633, 276).
    struct Case {
        std::int32_t x, y;
        bool hit;
        std::size_t index;
    };
    // An icon covers 64 pixels, so 633 to 696 hits and 697 does not; likewise the lower row ends
    // at 339. A miss also carries index 0, so the first value has to be read before the index.
    for (auto c : { Case { 633, 199, true, 0 }, Case { 696, 262, true, 0 }, Case { 697, 199, false, 0 },
             Case { 713, 199, true, 1 }, Case { 713, 276, true, 2 }, Case { 633, 276, true, 3 }, Case { 633, 340, false, 0 } })
        EXPECT_EQ(stage.menu_subject_at(c.x, c.y), (std::pair<bool, std::size_t> { c.hit, c.index })) << c.x << "," << c.y;
    // Chosen: fetched again, and the pointer goes back to the click.
    stage.subject_menu()->state = 3;
    // While a subject is being answered the pointer may be elsewhere; handing over the new
    // subjects puts it back to this click.
    stage.subject_menu()->click = { 700, 250 };
    EXPECT_EQ(stage.menu_wants_subjects(), std::optional<std::string>("ann"));
    stage.menu_set_subjects({ { "boat", true } });
    EXPECT_EQ(stage.pointer(), (std::array<std::int32_t, 2> { 700, 250 }));
    EXPECT_EQ(stage.subject_menu()->state, 2);
    // An absent bubble file does not stop the menu: it still goes to state 2.
    EXPECT_FALSE(stage.subject_menu()->bubble); // no one-subject bubble
    EXPECT_EQ(stage.call(engine::Call { engine::calls::TerminateDialog {} }).kind, engine::Answer::Kind::Nothing);
    // TerminateDialog marks the menu as ended and keeps the record; here it is end_game that
    // removes it.
    EXPECT_EQ(stage.subject_menu()->state, 4);
    EXPECT_EQ(stage.menu_wants_subjects(), std::nullopt);
    stage.end_game();
    EXPECT_FALSE(stage.subject_menu());
    // Without a menu the call changes nothing.
    stage.call(engine::Call { engine::calls::TerminateDialog {} });
    EXPECT_FALSE(stage.subject_menu());
}

// A ninth subject stays in the menu's list, but the layout gives it no place, so it can be neither
// drawn nor hit.
TEST(Q5Subject, NineSubjectsShowEight)
{
    Stage stage(subject_files().mem);
    stage.request(engine::Request { engine::requests::SubjectMenu { "ann" } });
    std::vector<std::pair<std::string, bool>> nine(9, { "boat", true });
    stage.menu_set_subjects(nine);
    auto const& menu = *stage.subject_menu();
    ASSERT_TRUE(menu.bubble);
    EXPECT_EQ(menu.bubble->palette()[1], kBubble + 1);
    EXPECT_EQ(subject_layout(menu.subjects.size()).size(), 8u);
    // The eighth stands at (633, 430); nothing answers for a ninth.
    EXPECT_EQ(stage.menu_subject_at(633, 430), (std::pair<bool, std::size_t> { true, 7 }));
    // Scans from the bubble's corner to the picture's far edges. The step of 8 cannot pass over a
    // 64 pixel icon.
    for (std::int32_t y = 192; y < 576; y += 8)
        for (std::int32_t x = 614; x < 1024; x += 8)
            EXPECT_LT(stage.menu_subject_at(x, y).second, 8u);
}

// In state 1 the menu holds back its request while the character's "facing" sprite is still
// running, so the subjects do not appear before the turn is done.
TEST(Q5Subject, WaitsForTheFacingAnimation)
{
    Files f = subject_files();
    add_view(f);
    Stage stage(f.mem);
    ASSERT_TRUE(stage.load_view("village", 0));
    stage.insert_sprite("ann", "facing", quelvara3_data::spr::Bank::parse(solid_bank(8, 8, 1, 4), true).value(), PlayMode::Stay, 3, false);
    stage.request(engine::Request { engine::requests::SubjectMenu { "ann" } });
    stage.subject_menu()->state = 1;
    EXPECT_EQ(stage.menu_wants_subjects(), std::nullopt);
    stage.sprites_step(0.1);
    EXPECT_EQ(stage.menu_wants_subjects(), std::nullopt); // 3 frames last 0.2 s
    // The two steps add up to 0.25 s, past the animation's 0.2 s, so the next question gets the
    // character's name.
    stage.sprites_step(0.15);
    EXPECT_EQ(stage.menu_wants_subjects(), std::optional<std::string>("ann"));
    // The facing sprite is replaced by "listen", here missing: a warning.
    EXPECT_TRUE(std::none_of(stage.sprites().begin(), stage.sprites().end(),
        [](Sprite const& s) { return s.animation == "facing"; }));
    // An ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(stage.warnings().empty());
    EXPECT_NE(stage.warnings().back().find("(ann)_(listen)"), std::string::npos) << stage.warnings().back();
}

} // namespace

} // namespace quelvara5_inventory_test

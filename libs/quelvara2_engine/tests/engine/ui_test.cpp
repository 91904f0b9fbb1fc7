// The interface over the game-2 view: the cursor's loops, the dowsing rod,
// the object overlays and their closing, the inventory bar (scrolling,
// labels, taking objects), the subject icons and their choice, messages on
// screen and the big picture.
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;
using quelvara_testing::warnings_while;

// Object ids (the interpreter tests' five, then these).
constexpr std::int32_t kKey = 1;
// The ids 5 to 10 follow the order in which UiGame appends its six object definitions, after the
// five that are already there. Inserting or reordering a definition shifts them, and the tests
// would then take the wrong object.
constexpr std::int32_t kRod = 5;
constexpr std::int32_t kForm = 6;
constexpr std::int32_t kFan = 7;
constexpr std::int32_t kRing = 8;
constexpr std::int32_t kBall = 9;
constexpr std::int32_t kStrayBall = 10;
constexpr std::int32_t kHero = 1;
// Bag entries carry this world number, and ready() makes it the current one. An entry with another
// number is left out of the bar.
constexpr std::int32_t kWorld = 1;

// Builds n square sprites whose third field is 10 + k, so that neighbours differ. The field is a
// byte: past 246 sprites the value would wrap round to 0.
std::vector<fx::BankSprite> squares(std::size_t n, std::uint16_t side = 8)
{
    std::vector<fx::BankSprite> out;
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(fx::BankSprite { side, side, static_cast<std::uint8_t>(10 + k), 0, 0 });
    return out;
}

// View 1: one click zone "ORBE" that holds every direction.
struct UiGame : Installation {
    UiGame()
    {
        // The append order below fixes the object ids kRod to kStrayBall. In the two ball entries
        // the third field names the sprite bank and the fourth the zone over which the ball turns.
        auto defs = quelvara2_engine::script::testing::definitions(false);
        for (auto o : { "BATON_SOURCE,3", "FORMULAIRE_2,4", "EVENTAIL,5", "ANNEAU_GRAVE,6", "BOULE_SHAMAN,2,boule.spr,ORBE",
                 "BOULE_SHAMAN_IR,2,../spr/boule.spr) x,ORBE" })
            defs.objects.emplace_back(o);
        // The tests reach these by name through set_var and var: the attempts drawn on the form,
        // the solution of the fan, and the flag that is 1 while the rod is held.
        for (auto v : { "essai_laby1", "essai_laby2", "essai_laby3", "soluce_laby", "SOURCIER" })
            defs.variables.emplace_back(v);
        install["scenar/defnames.con"] = defs.bytes();
        // The INIT part loads the place and enters view 1, so a started engine already stands in
        // the view with the ORBE zone. Section 1 is left empty, so that no script command
        // interferes with what a test sets up.
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT", "/1" });
        // The bank sizes matter to the expected values. The interface bank has 41 frames because
        // the cursor goes up to frame 40, and the subject bank has 12 sprites of 20 pixels, so
        // that frame 12 is the first one refused and centring shifts by 10.
        install["spr/interfac.spr"] = fx::spr_bank_bytes(squares(41));
        install["spr/objeire.spr"] = fx::spr_bank_bytes(squares(12, 40));
        install["spr/baton.spr"] = fx::spr_bank_bytes(squares(6));
        install["spr/form.spr"] = fx::spr_bank_bytes(squares(8));
        install["spr/anneau.spr"] = fx::spr_bank_bytes(squares(1));
        install["spr/boule.spr"] = fx::spr_bank_bytes(squares(3, 10));
        install["spr/sujeire.spr"] = fx::spr_bank_bytes(squares(12, 20));
        // KEY is the one object given a display name here, which lets the label test compare a
        // named slot with a nameless one. MSG_A is the message whose text gets drawn on screen.
        install["loc/Messages.txt"] = fx::bytes_of("[ObjectNameList]\r\nKEY A key\r\n[EndObjectNameList]\r\nMSG_A=Hello there\r\n");
        install["loc/Font.txt"] = fx::bytes_of("[CharacterSet] SBCS\r\n[Font]\r\nNameID QvlFT_Default\r\nName none.ttf\r\nType TrueType\r\n"
                                               "Height 14\r\nWidth 0\r\n[EndFont]\r\n");
        // The zone's name is the one the ball definitions refer to. As it covers every direction,
        // a click that leaks through the interface would hit it, and tests rely on that when they
        // check that no ZoneClicked event came.
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 1, "ORBE", {} } } });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
    }

    // Starts the engine and sets the world both by command and as the script's key, since the bar
    // filters the script's bag by world. Each call gives a fresh engine, so tests can change bag
    // and variables freely.
    std::unique_ptr<Engine> ready() const
    {
        auto e = started();
        e->run_command("(MONDE=1)");
        e->script_mut()->set_key(quelvara2_engine::script::key::Monde, kWorld);
        return e;
    }
};

// Picks the sprites of one bank from the current draw list, in drawing order, so an index in the
// result tells what lies beneath what. The result is a copy and survives the next pass.
std::vector<UiSprite> sprites(Engine const& e, std::uint8_t selector)
{
    std::vector<UiSprite> out;
    for (auto const& d : e.ui().draws)
        if (auto const* s = std::get_if<UiSprite>(&d); s && s->bank == selector)
            out.push_back(*s);
    return out;
}

// The same for the texts in the draw list: a shadow drawn first comes before the text that covers
// it.
std::vector<quelvara2_engine::subtitle::TextOut> texts(Engine const& e)
{
    std::vector<quelvara2_engine::subtitle::TextOut> out;
    for (auto const& d : e.ui().draws)
        if (auto const* t = std::get_if<quelvara2_engine::subtitle::TextOut>(&d))
            out.push_back(*t);
    return out;
}

// Appends entries whose sprite number equals their index, so the frame seen in a slot tells which
// entry it holds. The first entry is the key, which has a display name; the others get ids without
// one. Three items give the ids 1, 101 and 102 with the frames 0, 1 and 2.
void fill_bag(Engine& e, std::int32_t items)
{
    for (std::int32_t k = 0; k < items; ++k)
        e.script_mut()->bag.push_back({ k == 0 ? kKey : 100 + k, kWorld, static_cast<std::uint8_t>(k) });
}

// Puts the object in the bag, opens the bar and clicks its slot.
void take(Engine& e, std::int32_t object, double& now)
{
    // An open overlay keeps the bag shut: the player's click closes it first.
    if (e.ui().overlays.any_shown()) {
        // The time is the caller's variable and moves on with each click, so that several takes in
        // one test happen at rising times.
        now += 1.0;
        e.set_clock(now);
        e.click(now);
        e.release();
        e.pass(std::nullopt);
    }
    // With the bag emptied first, the object is certain to lie in slot 0, the one clicked below.
    // An earlier object would otherwise take that place.
    auto& bag = e.script_mut()->bag;
    bag.clear();
    bag.push_back({ object, kWorld, 3 });
    if (!e.input().bag_open)
        e.right_click();
    // Slots are 80 pixels wide, so x = 40 is the middle of slot 0. The click takes effect in the
    // pass at the end, not at once.
    e.pointer(40, 450);
    now += 1.0;
    e.set_clock(now);
    e.click(now);
    e.release();
    e.pass(std::nullopt);
}

// ---- The cursor ----

TEST(Q2Ui, CursorLoops)
{
    // One call of choose: the three inputs, then the loop, frame and visibility expected after it.
    // The steps of a case share one cursor, so each expected frame builds on the step before.
    struct Step {
        std::int32_t code;
        std::int32_t hold;
        bool step;
        std::int32_t start, end, frame;
        bool shown;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // The loop's end is exclusive, and entering another loop sets the frame to its start. With the
    // same loop the frame advances at each call, also when step is false: the first case ends on
    // 27 that way. Hold 1 swaps 13..25 and 25..40, so its frame goes 13, 25, 13.
    Case const cases[] = {
        { "a click zone moves to 25..40 once, then keeps it",
            { { 5, 0, true, 25, 40, 25, true }, { 5, 0, true, 25, 40, 26, true }, { 5, 0, false, 25, 40, 27, true } } },
        { "a move zone moves to 1..13 and keeps it", { { 1, 0, true, 1, 13, 1, true }, { 1, 0, true, 1, 13, 2, true }, { 2, 0, false, 1, 13, 3, true } } },
        { "hold 1 alternates for a click zone",
            { { 3, 1, false, 13, 25, 13, true }, { 3, 1, false, 25, 40, 25, true }, { 3, 1, false, 13, 25, 13, true } } },
        { "hold 2, the web's prey", { { 99, 2, true, 25, 40, 25, true }, { 99, 2, false, 25, 40, 26, true } } },
        { "a disabled zone hides it", { { 88891, 0, false, 25, 40, 25, false } } },
    };
    for (auto const& c : cases) {
        Cursor cursor;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto const& s = c.steps[i];
            // choose takes the flag by reference and leaves it false, hence a local copy of the
            // constant row.
            bool step = s.step;
            cursor.choose(s.code, s.hold, step);
            EXPECT_FALSE(step) << c.name;
            EXPECT_EQ(cursor.loop_start, s.start) << c.name << " step " << i;
            EXPECT_EQ(cursor.loop_end, s.end) << c.name << " step " << i;
            EXPECT_EQ(cursor.frame, s.frame) << c.name << " step " << i;
            EXPECT_EQ(cursor.shown, s.shown) << c.name << " step " << i;
            EXPECT_EQ(cursor.bank, 0) << c.name;
        }
    }
    // The frames wrap from the loop end back to its start.
    Cursor cursor;
    // Fourteen calls in the loop 1..13 show the wrap: frame 12 is followed by 1, and 13 is not
    // reached.
    std::vector<std::int32_t> frames;
    for (int i = 0; i < 14; ++i) {
        bool step = true;
        cursor.choose(1, 0, step);
        frames.push_back(cursor.frame);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2 }));
}

TEST(Q2Ui, TheHoveredZoneChoosesTheCursorLoop)
{
    UiGame g;
    auto e = g.ready();
    e->pass(std::nullopt);
    EXPECT_TRUE(e->interface().cursor.shown);
    EXPECT_EQ(e->interface().cursor_loop_start, 25);
    EXPECT_EQ(e->interface().cursor.frame, 25);
    // One tick followed by two passes moves the frame once, from 25 to 26. The speed of the
    // animation therefore depends on the clock and not on how often a frame is drawn.
    e->tick();
    e->pass(std::nullopt);
    e->pass(std::nullopt);
    EXPECT_EQ(e->interface().cursor.frame, 26) << "one step a tick";
}

// ---- The rod ----

TEST(Q2Ui, TheRodSwingsBetweenItsEndFrames)
{
    // The variable NEARW77 gives the number of frames in the swing. With 4 the rod runs from 0 to
    // 3 and back and shows each end frame twice; with 1 it stays on frame 0.
    struct Case {
        std::int32_t near;
        std::vector<std::int32_t> frames;
    };
    Case const cases[] = {
        { 4, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1 } },
        { 1, { 0, 0, 0 } },
        { 2, { 0, 1, 1, 0, 0, 1 } },
    };
    for (auto const& c : cases) {
        UiGame g;
        auto e = g.ready();
        double now = 0;
        take(*e, kRod, now);
        ASSERT_TRUE(e->ui().rod_in_hand) << c.near;
        EXPECT_EQ(e->copies().objetenmain, 0) << "the rod is no object in hand";
        EXPECT_EQ(e->script()->var("SOURCIER"), 1);
        // This is set after the rod is taken and before the next pass, because a pass that finds
        // the value 0 puts the rod away.
        e->script_mut()->set_var("NEARW77", c.near);
        std::vector<std::int32_t> frames;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            e->pass(std::nullopt);
            auto rod = sprites(*e, bank::kRod);
            ASSERT_EQ(rod.size(), 1u) << c.near;
            // The position is the middle of a 640 by 480 screen as it stands, without the shift by
            // half a sprite that the ball gets.
            EXPECT_EQ(rod[0].x, 320);
            EXPECT_EQ(rod[0].y, 240);
            frames.push_back(rod[0].frame);
        }
        EXPECT_EQ(frames, c.frames) << c.near;
    }
}

TEST(Q2Ui, TheRodIsPutAwayAwayFromTheSpringOrWhenTheBarOpens)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    take(*e, kRod, now);
    // With 0 the next pass puts the rod away by itself. The script's side has to follow: its flag
    // goes back to 0 and its hand slot to -1.
    e->script_mut()->set_var("NEARW77", 0);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->ui().rod_in_hand);
    EXPECT_TRUE(sprites(*e, bank::kRod).empty());
    EXPECT_EQ(e->script()->var("SOURCIER"), 0);
    EXPECT_EQ(e->script()->hand_slot, -1);

    take(*e, kRod, now);
    // A value other than 0 rules out the first reason for putting the rod away, so the opening of
    // the bar must be the cause here.
    e->script_mut()->set_var("NEARW77", 3);
    e->right_click();
    e->pass(std::nullopt);
    EXPECT_FALSE(e->ui().rod_in_hand);
    EXPECT_EQ(e->script()->var("SOURCIER"), 0);
}

// ---- The inventory bar ----

TEST(Q2Ui, NineItemsInEightSlotsScrollAtTheEdges)
{
    UiGame g;
    auto e = g.ready();
    fill_bag(*e, 9);
    e->right_click();
    ASSERT_TRUE(e->input().bag_open);

    // The steps run in order on one engine, since both the first visible entry and the time of the
    // last scroll carry over from row to row.
    struct Step {
        double clock;
        std::int32_t x;
        std::int32_t first;
    };
    // With nine entries and eight slots the first visible entry can be 0 or 1. The attempt at 0.40
    // moves nothing but still restarts the 0.1 s wait: at 0.45 the last real scroll is 0.30 s old,
    // and yet the left edge does not scroll.
    Step const steps[] = {
        { 0.05, 320, 0 },  // the middle: no scrolling
        { 0.08, 635, 0 },  // the right edge, but 0.1 s have not passed since 0
        { 0.15, 635, 1 },  // one entry
        { 0.20, 635, 1 },  // not yet again
        { 0.40, 635, 1 },  // the last entry is in view: no further
        { 0.45, 2, 1 },    // the left edge, 0.05 s later
        { 0.60, 2, 0 },
        { 0.80, 2, 0 },
    };
    for (auto const& s : steps) {
        e->set_clock(s.clock);
        e->pointer(s.x, 470);
        e->pass(std::nullopt);
        EXPECT_EQ(e->ui().bag.first, s.first) << s.clock;
        EXPECT_EQ(e->ui().bag.count, 9);
        EXPECT_EQ(e->ui().bag.slots, 8);
        EXPECT_EQ(e->ui().bag.slot_items.size(), 8u);
        auto objects = sprites(*e, bank::kObjects);
        ASSERT_EQ(objects.size(), 8u) << s.clock;
        for (std::size_t k = 0; k < 8; ++k) {
            // Entry k has sprite k, so slot k must show k + first. After one scroll, slot 0 shows
            // frame 1 and slot 7 shows frame 8.
            EXPECT_EQ(objects[k].frame, static_cast<std::int32_t>(k) + s.first);
            EXPECT_EQ(objects[k].x, 40 + 80 * static_cast<std::int32_t>(k));
            EXPECT_EQ(objects[k].y, 440);
        }
        auto background = sprites(*e, bank::kInterface);
        // Other sprites of the interface bank may be in the list too, so the test asks for at
        // least one and compares the first, which is drawn beneath the rest.
        ASSERT_GE(background.size(), 1u);
        EXPECT_EQ(background[0], (UiSprite { 0, 320, 441, bank::kInterface, false }));
    }
    // Entries of another world and hidden ones are not shown.
    e->script_mut()->bag.push_back({ 200, 2, 1 });
    // The entry before this one differs by its world, 2. This one is of the right world and is
    // hidden by its sprite number 99. Neither may raise the count.
    e->script_mut()->bag.push_back({ 201, kWorld, 99 });
    e->pass(std::nullopt);
    EXPECT_EQ(e->ui().bag.count, 9);
}

TEST(Q2Ui, WithoutAScriptTheEnginesOwnBagIsShown)
{
    UiGame g;
    auto e = Engine::blank(g.files(), 0, 640, 480, kWorld);
    e->load_place("chine.wam");
    ASSERT_TRUE(e->enter_view(1, 0.0f, 0.0f));
    // The ids are 100 to 108 and the sprites 0 to 8. Taking the ninth scrolls the bar to 9 - 8 =
    // 1, while the bar is still closed.
    for (std::int32_t k = 0; k < 9; ++k)
        e->take_into_own_bag(100 + k, k);
    e->take_into_own_bag(100, 5); // already there
    EXPECT_EQ(e->ui().bag.own.size(), 9u);
    EXPECT_EQ(e->ui().bag.count, 9);
    EXPECT_EQ(e->ui().bag.first, 1) << "the last item comes into view";
    e->right_click();
    e->pointer(100, 450);
    e->pass(std::nullopt);
    auto objects = sprites(*e, bank::kObjects);
    ASSERT_EQ(objects.size(), 8u);
    EXPECT_EQ(objects[0].frame, 1);
    e->click(1.0);
    e->pass(std::nullopt);
    // The pointer at x = 100 is in slot 100 / 80 = 1. With the first visible entry at 1 this is
    // entry 2, whose id is 102, so the scroll offset must be counted in the choice.
    EXPECT_EQ(e->copies().objetenmain, 102);
    EXPECT_FALSE(e->input().bag_open);
}

TEST(Q2Ui, AnEightHundredWideBarHoldsTenSlotsOnTwoBackgrounds)
{
    UiGame g;
    auto e = g.ready();
    fill_bag(*e, 12);
    e->set_screen_800(true);
    e->pass(std::nullopt);
    e->right_click();
    e->pass(std::nullopt);
    // 800 / 80 gives ten slots. The second background stands 160 pixels further right to cover the
    // added width, and y = 561 keeps the 39 pixels from the bottom that 441 has on a screen of
    // 480.
    EXPECT_EQ(e->ui().bag.slots, 10);
    EXPECT_EQ(sprites(*e, bank::kObjects).size(), 10u);
    auto background = sprites(*e, bank::kInterface);
    ASSERT_GE(background.size(), 2u);
    EXPECT_EQ(background[0].x, 320);
    EXPECT_EQ(background[1].x, 480);
    EXPECT_EQ(background[0].y, 561);
}

TEST(Q2Ui, TheHoveredSlotShowsTheObjectsNameInsideTheDrawing)
{
    UiGame g;
    auto e = g.ready();
    fill_bag(*e, 3);
    e->right_click();
    e->pointer(15, 450); // the first slot: KEY, "A key"
    e->pass(std::nullopt);
    auto labels = texts(*e);
    // Each label is two texts: a black one, shifted a pixel to the right and drawn first, then the
    // white one over it. The pointer is near the left edge so that the check on x can show the
    // label kept inside the screen.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].bytes, "A key");
    EXPECT_EQ(labels[0].colour, 0x000000u);
    EXPECT_EQ(labels[1].colour, 0xFFFFFFu);
    EXPECT_EQ(labels[0].x, labels[1].x + 1);
    EXPECT_EQ(labels[1].y, 410);
    EXPECT_GE(labels[1].x, 0);
    // A slot without a display name gets an empty label.
    e->pointer(95, 450);
    e->pass(std::nullopt);
    // Slot 1 holds object 101, which has no line in the message file. Both texts are still drawn,
    // only empty.
    labels = texts(*e);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].bytes, "");
}

TEST(Q2Ui, TakingAnObjectPutsItInTheHandAndClosesTheBar)
{
    UiGame g;
    auto e = g.ready();
    fill_bag(*e, 3);
    e->right_click();
    e->pointer(100, 450); // slot 1
    e->set_clock(1.0);
    e->click(1.0);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->input().bag_open);
    // The bar has to use up the click entirely. If the pending click stayed, the next view pass
    // would also click the ORBE zone behind the bar.
    EXPECT_FALSE(e->input().clicked);
    EXPECT_FALSE(e->input().click_pending) << "the click is not also a click on the view";
    // The engine's copy and the script's key both hold the object in hand and must agree after the
    // take.
    EXPECT_EQ(e->copies().objetenmain, 101);
    EXPECT_EQ(e->script()->key_value(quelvara2_engine::script::key::ObjetEnMain), 101);
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.frame, 1);
    EXPECT_TRUE(e->events().end() == std::find_if(e->events().begin(), e->events().end(), [](Event const& ev) {
        return std::holds_alternative<event::ZoneClicked>(ev);
    }));
}

// ---- Overlays ----

TEST(Q2Ui, ObjectsOpenTheirOverlays)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    // The form draws the two attempt values and the fan uses the solution number. They are set
    // before any overlay opens, as the first drawing pass already reads them.
    e->script_mut()->set_var("essai_laby1", 1);
    e->script_mut()->set_var("essai_laby2", 36);
    e->script_mut()->set_var("soluce_laby", 2);

    take(*e, kFan, now);
    EXPECT_TRUE(e->ui().overlays.fan_shown);
    EXPECT_TRUE(e->ui().overlays.pointer_hold);
    e->pass(std::nullopt);
    // Frame 7, then the three solution frames table[table[k + 4..6]], k = 6.
    EXPECT_EQ(sprites(*e, bank::kForm), (std::vector<UiSprite> { { 7, 320, 240, bank::kForm, false }, { 3, 190, 190, bank::kForm, false },
                                            { 6, 320, 140, bank::kForm, false }, { 2, 450, 190, bank::kForm, false } }));
    // Frame 40 lies just past the loop 25..40, whose end is exclusive, so it is a fixed pointer
    // for the overlay and no step of the animation.
    EXPECT_EQ(e->interface().cursor.frame, 40);

    // The form after the fan: its number (2) shows two attempts.
    take(*e, kForm, now);
    // The fan is gone because take clicks once to close an open overlay before it opens the bag.
    // Without that click the bag would stay shut and the form could not be taken.
    EXPECT_TRUE(e->ui().overlays.form_shown);
    EXPECT_FALSE(e->ui().overlays.fan_shown);
    e->pass(std::nullopt);
    EXPECT_EQ(sprites(*e, bank::kForm), (std::vector<UiSprite> { { 0, 320, 240, bank::kForm, false }, { 4, 320, 120, bank::kForm, false },
                                            { 5, 320, 240, bank::kForm, false } }));

    // The ring after the form.
    take(*e, kRing, now);
    EXPECT_TRUE(e->ui().overlays.ring_shown);
    EXPECT_FALSE(e->ui().overlays.form_shown);
    EXPECT_FALSE(e->ui().overlays.fan_shown);
    e->pass(std::nullopt);
    EXPECT_EQ(sprites(*e, bank::kRing).size(), 1u);
    EXPECT_TRUE(sprites(*e, bank::kForm).empty());
}

TEST(Q2Ui, LabyrinthValuesOutsideTheTableStopTheAttempts)
{
    struct Case {
        std::int32_t first;
        std::int32_t second;
        std::size_t attempts;
        std::string warning;
    };
    // Values from 0 to 36 are accepted. The first bad value stops the drawing, so -1 followed by a
    // valid 3 shows no attempt, while 2 followed by 37 shows one. The value close to the 32-bit
    // minimum must be refused like any other negative one.
    Case const cases[] = {
        { 0, 36, 2, "" },
        { -1, 3, 0, "BigObj_Gestion: value -1 outside the frame table" },
        { -2147483647, 3, 0, "value -2147483647 outside" },
        { 2, 37, 1, "BigObj_Gestion: value 37 outside the frame table" },
    };
    for (auto const& c : cases) {
        UiGame g;
        auto e = g.ready();
        double now = 0;
        e->script_mut()->set_var("essai_laby1", c.first);
        e->script_mut()->set_var("essai_laby2", c.second);
        take(*e, kForm, now);
        auto warnings = warnings_while([&] { e->pass(std::nullopt); });
        // The form's own sheet is one sprite of the same bank, hence the 1 added to the attempts.
        EXPECT_EQ(sprites(*e, bank::kForm).size(), 1 + c.attempts) << c.first;
        if (c.warning.empty())
            EXPECT_EQ(warnings.find("BigObj_Gestion"), std::string::npos) << warnings;
        else
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
}

TEST(Q2Ui, ASolutionOutsideOneToTenBecomesOne)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    take(*e, kFan, now);
    // The variable was never set and is still 0. The pass inside take opens the fan but does not
    // yet correct the number; this pass does, and it writes 1 back to the script as well as
    // warning.
    auto warnings = warnings_while([&] { e->pass(std::nullopt); });
    EXPECT_NE(warnings.find("BigObj_Gestion() : soluce=0!!"), std::string::npos) << warnings;
    EXPECT_EQ(e->script()->var("soluce_laby"), 1);
}

TEST(Q2Ui, AClickGivesTheHandBackAndClosesTheOverlay)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    take(*e, kRing, now);
    ASSERT_TRUE(e->ui().overlays.ring_shown);
    EXPECT_EQ(e->copies().objetenmain, 0);
    // While the overlay is up the hand is empty and the object is kept in the saved record. The
    // closing click restores it from there, so losing the record would lose the object.
    EXPECT_EQ(e->ui().overlays.saved.object, kRing);
    now += 1;
    e->set_clock(now);
    e->click(now);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->ui().overlays.any_shown());
    EXPECT_FALSE(e->ui().overlays.pointer_hold);
    EXPECT_EQ(e->copies().objetenmain, kRing);
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.object, kRing);
    EXPECT_TRUE(quelvara2_engine::engine::testing::events_of<event::ZoneClicked>(*e).empty());
}

TEST(Q2Ui, ARightClickOverAnOverlayOnlyEmptiesTheHand)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    take(*e, kRing, now);
    ASSERT_TRUE(e->ui().overlays.ring_shown);
    // A right click normally opens the bag. Here it empties the hand and hides the cursor, but the
    // overlay and its saved ring stay, which is why the left click further down can still give the
    // ring back.
    e->right_click();
    EXPECT_FALSE(e->input().bag_open) << "the bag does not open under the overlay";
    EXPECT_EQ(e->input().right_state, 0u) << "the overlay keeps waiting for its click";
    EXPECT_FALSE(e->interface().cursor.shown);
    EXPECT_EQ(e->copies().objetenmain, 0);
    EXPECT_EQ(e->script()->key_value(quelvara2_engine::script::key::ObjetEnMain), 0);
    e->pass(std::nullopt);
    EXPECT_TRUE(e->ui().overlays.ring_shown);
    // The left click still closes it and gives the ring back.
    now += 1;
    e->set_clock(now);
    e->click(now);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->ui().overlays.any_shown());
    EXPECT_EQ(e->copies().objetenmain, kRing);
}

TEST(Q2Ui, ClosingOverlays)
{
    UiGame g;
    auto e = g.ready();
    // None shown: the pending click stays.
    e->click(0.5);
    // Dropping the click belongs to the closing of an overlay. With none shown the call must leave
    // the click for the view.
    e->close_overlays();
    EXPECT_TRUE(e->input().click_pending);
    // Only the form: closed without any script command, the click dropped.
    double now = 1;
    take(*e, kForm, now);
    e->click(now + 0.5);
    e->close_overlays();
    EXPECT_FALSE(e->ui().overlays.form_shown);
    EXPECT_FALSE(e->ui().overlays.form_bank.has_value());
    EXPECT_FALSE(e->input().click_pending);
}

TEST(Q2Ui, TheBallOverlayTakesItsBankFromTheDefinitions)
{
    UiGame g;
    auto e = g.ready();
    double now = 0;
    take(*e, kBall, now);
    auto const& o = e->ui().overlays;
    ASSERT_TRUE(o.ball_shown);
    EXPECT_TRUE(o.ball_bank.has_value());
    // Three is the number of sprites in the installed bank, not a number from the definition.
    EXPECT_EQ(o.ball_frames, 3);
    EXPECT_EQ(o.ball_zone, "ORBE");
    // Over its hotspot the frame advances and wraps.
    std::vector<std::int32_t> frames;
    // The pointer is over ORBE in every direction, so each pass advances the ball before drawing
    // it: 1, 2, then back to 0. Its sprites are 10 pixels wide, so centring puts them at 315, 235.
    for (int i = 0; i < 4; ++i) {
        e->pass(std::nullopt);
        auto ball = sprites(*e, bank::kBall);
        ASSERT_EQ(ball.size(), 1u);
        EXPECT_EQ(ball[0].x, 320 - 5);
        EXPECT_EQ(ball[0].y, 240 - 5);
        frames.push_back(ball[0].frame);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t> { 1, 2, 0, 1 }));

    // A bank name from the definitions that would leave the sprite folder
    // reaches no file.
    UiGame hostile;
    hostile.install["spr/../spr/boule.spr"] = fx::spr_bank_bytes(squares(3, 10));
    auto h = hostile.ready();
    // The file reader does find a file under this path. The warning about the folder further down
    // then shows that the name itself was refused.
    ASSERT_TRUE(h->files().read(quelvara2_data::Folder::Spr, "../spr/boule.spr"));
    now = 0;
    auto warnings = warnings_while([&] { take(*h, kStrayBall, now); });
    // The overlay still opens without a bank and counts 0 frames, so code that advances the ball
    // must cope with a count of zero.
    EXPECT_TRUE(h->ui().overlays.ball_shown);
    EXPECT_FALSE(h->ui().overlays.ball_bank.has_value());
    EXPECT_EQ(h->ui().overlays.ball_frames, 0);
    EXPECT_NE(warnings.find("QvlSpr_GetNbSprBank, bank=NULL"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("a name that leaves its folder"), std::string::npos) << warnings;
}

// ---- Subjects ----

void give_subjects(Engine& e, std::int32_t count)
{
    auto& table = e.script_mut()->subjects;
    table.set_count(kHero, count);
    // Entry i gets icon i + 1, because frame 0 of the bank is the surrounding frame. The second
    // subject is made disabled, so a count of 1 has no disabled one.
    for (std::int32_t i = 0; i < count; ++i)
        table.set_entry(kHero, static_cast<std::uint32_t>(i), { i + 1, 11, static_cast<std::uint8_t>(i == 1 ? 0 : 1) });
    e.open_subjects(kHero);
}

TEST(Q2Ui, SubjectIconsStandInColumnsOfFour)
{
    struct Case {
        std::int32_t count;
        std::vector<std::pair<std::int32_t, std::int32_t>> frames; // centres of the frames
    };
    // Icons are 62 pixels apart. Up to four stand in one column that ends at y = 366: for one
    // subject the top is 366 - 62 = 304 and the centre 304 + 31 = 335. From five on, the top is
    // fixed at 180, the first centre is 211, and each further column is 62 pixels to the right.
    Case const cases[] = {
        { 4, { { 481, 149 }, { 481, 211 }, { 481, 273 }, { 481, 335 } } },
        { 1, { { 481, 335 } } },
        { 6, { { 481, 211 }, { 481, 273 }, { 481, 335 }, { 481, 397 }, { 543, 211 }, { 543, 273 } } },
        { 9, { { 481, 211 }, { 481, 273 }, { 481, 335 }, { 481, 397 }, { 543, 211 }, { 543, 273 }, { 543, 335 }, { 543, 397 }, { 605, 211 } } },
    };
    for (auto const& c : cases) {
        UiGame g;
        auto e = g.ready();
        give_subjects(*e, c.count);
        e->pass(std::nullopt);
        auto icons = sprites(*e, bank::kSubjects);
        // Each subject adds two sprites, the icon and then its frame, so subject i is found at 2i
        // and 2i + 1.
        ASSERT_EQ(icons.size(), 2 * c.frames.size()) << c.count;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            auto const& icon = icons[2 * i];
            auto const& frame = icons[2 * i + 1];
            // Sprites of 20 pixels: centred 10 pixels up and left.
            EXPECT_EQ(frame.frame, 0);
            EXPECT_EQ(frame.x + 10, c.frames[i].first) << c.count << " subject " << i;
            EXPECT_EQ(frame.y + 10, c.frames[i].second) << c.count << " subject " << i;
            EXPECT_EQ(icon.frame, static_cast<std::int32_t>(i) + 1);
            EXPECT_EQ(icon.x + 10, c.frames[i].first - 6);
            EXPECT_EQ(icon.y + 10, c.frames[i].second - 6);
            EXPECT_EQ(icon.second, i == 1) << "a disabled subject is darkened";
        }
        EXPECT_EQ(e->ui().subjects.y, c.count < 5 ? 366 - 62 * c.count : 180);
    }
}

TEST(Q2Ui, ChoosingASubject)
{
    struct Case {
        std::string name;
        std::int32_t count;
        std::int32_t x, y;
        std::int32_t sujet; // SUJET after the click; -2 cancelled
    };
    // The points are centres from the layout above. The sixth subject is the second row of the
    // second column, 4 + 2. For four subjects the column ends at 366, so y = 400 misses it and
    // cancels.
    Case const cases[] = {
        { "the first of four", 4, 481, 149, 1 },
        { "the last of four", 4, 481, 335, 4 },
        { "the sixth, second column", 6, 543, 273, 6 },
        { "the ninth, in the third column", 9, 605, 211, 9 },
        { "beside the icons", 4, 300, 200, -2 },
        { "below the column", 4, 481, 400, -2 },
    };
    for (auto const& c : cases) {
        UiGame g;
        auto e = g.ready();
        give_subjects(*e, c.count);
        e->pass(std::nullopt);
        e->pointer(c.x, c.y);
        e->click(1.0);
        e->pass(std::nullopt);
        EXPECT_FALSE(e->input().subject_request) << c.name;
        EXPECT_FALSE(e->input().clicked) << c.name;
        EXPECT_EQ(e->script()->key_value(quelvara2_engine::script::key::Sujet), c.sujet == -2 ? -2 : c.sujet) << c.name;
        // A cancelled choice also clears the clicked character and hides the cursor, besides
        // setting SUJET to -2.
        if (c.sujet == -2) {
            EXPECT_EQ(e->script()->key_value(quelvara2_engine::script::key::ClicPerso), 0) << c.name;
            EXPECT_FALSE(e->interface().cursor.shown) << c.name;
        }
    }
}

// ---- Messages ----

TEST(Q2Ui, AMessageShowsForTwoSecondsOrUntilAClick)
{
    UiGame g;
    auto e = g.ready();
    e->pass(std::nullopt);
    // The line break ends the id, so the closing bracket does not become part of it. Further down,
    // a command without a break keeps the bracket in its id.
    e->run_command("(MESSAGE_CLIC=MSG_A\nmore)");
    ASSERT_EQ(e->mode(), LoopType::Message);
    ASSERT_TRUE(e->ui().message.id.has_value());
    EXPECT_EQ(std::string(e->ui().message.id->begin(), e->ui().message.id->end()), "MSG_A");
    EXPECT_EQ(e->ui().message.end_tick, e->clock().tick_count + 30);
    // The text is drawn over the scene, around the middle rows.
    std::vector<std::uint16_t> plain(640 * 480), with_text(640 * 480);
    e->render(plain);
    e->pass(with_text);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == with_text[i])
            continue;
        ++changed;
        // The index divided by 640 is the row. Changed pixels may lie in rows 201 to 279 only,
        // around the middle row 240, so anything else drawn over the scene would fail here.
        EXPECT_GT(i / 640, 200u);
        EXPECT_LT(i / 640, 280u);
    }
    EXPECT_GT(changed, 20u);

    // Thirty ticks keep it; the next ends it.
    for (int i = 0; i < 30; ++i)
        e->tick();
    // After thirty ticks the clock equals the end tick and the message is still up. It ends once
    // the clock has gone past that tick.
    e->pass(std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Message);
    e->tick();
    e->pass(std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_FALSE(e->ui().message.id.has_value());

    // A second message while one is up shows nothing new; a click ends it.
    e->run_command("(MESSAGE_CLIC=NOT_THERE)");
    // An id that is not in the message file still enters the message mode, so it too needs a click
    // or the time limit to end.
    ASSERT_EQ(e->mode(), LoopType::Message);
    e->click(2.0);
    e->run_command("(MESSAGE_CLIC=OTHER)");
    // The id runs to the line's end; the lookup takes its leading identifier.
    EXPECT_EQ(std::string(e->ui().message.id->begin(), e->ui().message.id->end()), "NOT_THERE)");
    e->pass(std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    // The click that ends the message uses up the mode's click only: the
    // view's pending click goes on to the next view pass, which takes it.
    EXPECT_FALSE(e->input().clicked);
    EXPECT_TRUE(e->input().click_pending);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->input().click_pending);
    // During a big picture a message does nothing.
    e->view_big_sprite("none.spr");
    // The picture mode holds although this bank is not among those the fixture adds. The message
    // must not replace it.
    e->message_clic("MSG_A");
    EXPECT_EQ(e->mode(), LoopType::Picture);
}

// ---- The big picture ----

TEST(Q2Ui, TheBigPictureShowsUntilAClick)
{
    UiGame g;
    g.install["spr/pic.spr"] = fx::spr_bank_bytes(squares(1, 30));
    auto e = g.ready();
    e->set_screen_800(true);
    e->pass(std::nullopt);
    e->run_command("(ViewBigSpr=pic.spr)");
    EXPECT_EQ(e->mode(), LoopType::Picture);
    EXPECT_TRUE(e->big_sprite().has_value());
    // The buffer has to match the screen size set above, 800 by 600.
    std::vector<std::uint16_t> frame(800 * 600);
    e->pass(frame);
    EXPECT_EQ(e->mode(), LoopType::Picture);
    e->click(1.0);
    e->pass(std::nullopt);
    EXPECT_EQ(e->mode(), LoopType::Warp);
    EXPECT_FALSE(e->big_sprite().has_value());
    // As with a message, the view's pending click stays for the view pass.
    EXPECT_FALSE(e->input().clicked);
    EXPECT_TRUE(e->input().click_pending);
    e->pass(std::nullopt);
    EXPECT_FALSE(e->input().click_pending);

    // A hostile name shows the picture mode without a bank.
    e->run_command("(ViewBigSpr=..\\spr\\pic.spr)");
    EXPECT_EQ(e->mode(), LoopType::Picture);
    EXPECT_FALSE(e->big_sprite().has_value());
}

// ---- The hand ----

TEST(Q2Ui, HandOperationsKeepTheScriptsHandRecord)
{
    UiGame g;
    auto e = g.ready();
    e->set_objetenmain(kKey);
    EXPECT_EQ(e->copies().objetenmain, kKey);
    EXPECT_EQ(e->script()->key_value(quelvara2_engine::script::key::ObjetEnMain), kKey);
    // Setting the object in hand changes the number in both places but does not show the hand.
    // That takes set_hand_pair.
    EXPECT_FALSE(e->interface().hand.shown);

    e->set_hand_pair(4, true);
    EXPECT_TRUE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.object, kKey);
    EXPECT_EQ(e->interface().hand.frame, 4);
    // Both hands get the frame, but only the first is shown.
    EXPECT_FALSE(e->interface().second_hand.shown);
    EXPECT_EQ(e->interface().second_hand.frame, 4);
    EXPECT_TRUE(e->script()->hand_changed);
    EXPECT_EQ(e->script()->hand_sprite, 4);

    // A shown hand follows the object in hand.
    e->set_objetenmain(kRing);
    EXPECT_EQ(e->interface().hand.object, kRing);

    // This hides the hand and resets its frame and the script's record of it, so the script does
    // not go on with sprite 4.
    e->set_hand_pair_bank();
    EXPECT_FALSE(e->interface().hand.shown);
    EXPECT_EQ(e->interface().hand.frame, 0);
    EXPECT_FALSE(e->script()->hand_changed);
    EXPECT_EQ(e->script()->hand_sprite, 0);
}

// ---- Centred sprites ----

TEST(Q2Ui, CentredSpritesRefuseFramesOutsideTheBank)
{
    UiGame g;
    auto e = g.ready();
    auto warnings = warnings_while([&] { e->centred(-1, 100, 100, 0); });
    EXPECT_NE(warnings.find("QvlSpr_Aff_centre:num spr incorrect : -1"), std::string::npos) << warnings;
    // The bank has 12 sprites, numbered 0 to 11, so 12 is the first number past the end.
    warnings = warnings_while([&] { e->centred(12, 100, 100, 0); });
    EXPECT_NE(warnings.find("QvlSpr_Aff_centre:num spr incorrect : 12"), std::string::npos) << warnings;
    e->centred(3, 100, 100, 1);
    // One entry in the list shows that the two refused calls drew nothing. The accepted sprite is
    // 20 pixels wide, so the centre 100 becomes the corner 90, and the last argument 1 sets the
    // darkened flag.
    ASSERT_EQ(e->ui().draws.size(), 1u);
    EXPECT_EQ(std::get<UiSprite>(e->ui().draws[0]), (UiSprite { 3, 90, 90, bank::kSubjects, true }));
}

} // namespace

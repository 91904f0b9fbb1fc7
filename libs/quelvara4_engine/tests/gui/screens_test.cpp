// The in-game screens: loading, slot counting, sprites and pictures; the hit
// test and what releases ask for; the notification banner's phases; the
// frame key.
#include "screens_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace gui_screens_test {

namespace {

namespace fx = q4_screens_fixtures;
namespace screens = quelvara4_engine::screens;
namespace action = screens::action;
using screens::Action;
using screens::HudTarget;
using screens::Tree;
using Kind = HudTarget::Kind;
using fx::kHeight;
using fx::kWidth;

// Turns actions into text so that the tables below can list them as strings and a failed
// comparison is readable. Order is kept, since a sound is expected before the action it belongs
// to.
std::vector<std::string> described(std::vector<Action> const& actions)
{
    std::vector<std::string> out;
    for (auto const& a : actions)
        out.push_back(screens::describe(a));
    return out;
}

// ---------------------------------------------------------------------------
// Model and loading

TEST(Q4ScreensModel, SlotCountsStopAtTheFirstMissingPage)
{
    // Each case lists node names and the slot count expected per page. Counting stops at the first
    // gap on both levels: page2 is not reached without page1, and page0Slot2 does not count
    // without page0Slot1, which gives { 1, 1 } in the fourth case.
    struct Case {
        char const* name;
        std::vector<char const*> nodes;
        std::vector<std::size_t> counts;
    } const cases[] = {
        { "page 1 missing", { "page0", "page0Slot0", "page0Slot1", "page2", "page2Slot0" }, { 2 } },
        { "a page without slots", { "page0" }, { 0 } },
        { "no pages", { "page0Slot0" }, {} },
        { "a gap among slots", { "page0", "page0Slot0", "page0Slot2", "page1", "page1Slot0" }, { 1, 1 } },
        { "signs and spaces are other names", { "page+0", "page 0", "page00" }, {} },
    };
    for (auto const& c : cases) {
        fx::Folder f;
        std::string script;
        for (auto name : c.nodes)
            script += std::string("TeLayout({ name = \"") + name + "\" })\n";
        // The same script goes under both paths, because the inventory and the documents browser
        // have to count by the same rule.
        f.put("Inventory/Inventory.lua", script);
        f.put("DocumentsBrowser/DocumentsBrowser.lua", script);
        auto s = f.load();
        EXPECT_EQ(s.slots(Tree::Inventory), c.counts) << c.name;
        EXPECT_EQ(s.slots(Tree::Documents), c.counts) << c.name;
    }
}

TEST(Q4ScreensModel, BagObjectScriptGivesThresholdAndClickSound)
{
    auto with = fx::Folder::full(true).load();
    // The value comes back untruncated; the cut to 12 shows up only in how drags behave.
    EXPECT_EQ(with.drag_threshold(), 12.9);
    EXPECT_EQ(with.object_click_sound(), "Sounds/object.wav");
    auto without = fx::Folder::full(false).load();
    // The default threshold when the object script is missing.
    EXPECT_EQ(without.drag_threshold(), 25.0);
    EXPECT_EQ(without.object_click_sound(), std::nullopt);
}

TEST(Q4ScreensModel, LoadingHidesNodesAndAimsTheFades)
{
    auto s = fx::Folder::full().load();
    // Dereferences the result of find() unchecked, so it may be used only with names that the
    // fixture scripts define.
    auto hidden = [&](Tree t, char const* name) { return !s.tree(t).node(*s.tree(t).find(name)).visible; };
    // None of the fixture scripts sets a visibility, so these three nodes are hidden by loading
    // itself. The banner's root stays hidden until next_notification() shows it.
    EXPECT_TRUE(hidden(Tree::Hud, "video"));
    EXPECT_TRUE(hidden(Tree::Inventory, "selectionSprite"));
    EXPECT_TRUE(hidden(Tree::Notify, "notify"));
    // The script names "notify" as the layout of all three animations, yet after loading they must
    // point to its child "sprite".
    auto const& notify = s.tree(Tree::Notify);
    for (char const* name : { "fadeIn", "visible", "fadeOut" })
        EXPECT_EQ(notify.node(*notify.find(name)).target, notify.find("sprite")) << name;
    EXPECT_EQ(s.text_format(), "%s");
    for (Tree t : { Tree::Hud, Tree::Inventory, Tree::Menu, Tree::Documents, Tree::Notify, Tree::Diary })
        EXPECT_TRUE(s.tree(t).find(screens::root_of(t))) << screens::script_of(t);
}

TEST(Q4ScreensModel, MissingScriptsGiveEmptyTreesThatNothingHits)
{
    // No files at all: loading must still succeed and give six empty trees, and layout and hit
    // tests must cope with them.
    fx::Folder f;
    auto s = f.load();
    auto bag = fx::bag_with({ "shell" });
    for (Tree t : { Tree::Hud, Tree::Inventory, Tree::Menu, Tree::Documents, Tree::Notify, Tree::Diary })
        EXPECT_TRUE(s.tree(t).nodes().empty());
    s.layout(kWidth, kHeight);
    EXPECT_EQ(s.target(bag, false, false, kWidth, kHeight, 20, 20), std::nullopt);
    // The open flag alone decides here. Even with no diary nodes the point goes to the diary's
    // background and does not fall through to what lies below.
    s.flags().diary_open = true;
    EXPECT_EQ(s.target(bag, false, false, kWidth, kHeight, 20, 20), (HudTarget { Kind::DiaryBackground }));
    EXPECT_TRUE(s.slot_rects_laid(Tree::Inventory, 0, kWidth, kHeight).empty());
}

TEST(Q4ScreensModel, SlotRectanglesOfAPage)
{
    auto s = fx::Folder::full().load();
    // The rectangles come from the laid out tree, so layout comes before they are asked for.
    s.layout(kWidth, kHeight);
    using R = fx::Rect;
    // For the first slot, centred at (-60, 20) and 20 wide: x = 100 - 60 - 10 = 30 and y = 50 + 20
    // - 10 = 60.
    EXPECT_EQ(s.slot_rects_laid(Tree::Inventory, 0, kWidth, kHeight),
        (std::vector<R> { { 30, 60, 20, 20 }, { 60, 60, 20, 20 }, { 90, 60, 20, 20 } }));
    EXPECT_EQ(s.slot_rects_laid(Tree::Inventory, 1, kWidth, kHeight), (std::vector<R> { { 30, 60, 20, 20 } }));
    // The set has two pages, so index 2 is past the end and gives an empty list instead of an
    // error.
    EXPECT_TRUE(s.slot_rects_laid(Tree::Inventory, 2, kWidth, kHeight).empty());
}

// Counts the size queries of paths holding a word: a missing file is looked
// for through size queries only.
struct Counting final : quelvara_data::FileSource {
    std::shared_ptr<quelvara_data::MemFiles> inner = std::make_shared<quelvara_data::MemFiles>();
    // Set before loading; paths that contain it are counted, the rest pass through uncounted.
    std::string word;
    // Mutable because size() is const in the interface, and atomic so the count stays right even
    // if queries come from more than one thread.
    mutable std::atomic<int> asked { 0 };
    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        if (path.find(word) != std::string_view::npos)
            ++asked;
        return inner->size(path);
    }
    // Reads are forwarded without counting, since a file that is missing shows up in size queries
    // alone.
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        return inner->read_at(path, offset, length);
    }
    bool has_dir(std::string_view path) const override { return inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return inner->list(dir); }
};

TEST(Q4ScreensModel, AMissingPictureIsLookedForOnce)
{
    auto source = std::make_shared<Counting>();
    source->word = "nowhere";
    source->inner->insert("GUI/here.png", fx::solid_png(2, 2, 0x123456));
    auto s = screens::Screens::load(quelvara4_data::files::Q4Files(source), "en");
    EXPECT_EQ(s.picture("GUI/nowhere.png"), nullptr);
    // How many queries one failed search takes is not fixed by the test, which only needs at least
    // one and then no more on the second ask.
    int const first = source->asked;
    EXPECT_GT(first, 0);
    EXPECT_EQ(s.picture("GUI/nowhere.png"), nullptr);
    // An unchanged count shows that the failure itself was remembered and the source was not asked
    // again.
    EXPECT_EQ(source->asked, first);
    ASSERT_NE(s.picture("GUI/here.png"), nullptr);
    EXPECT_EQ(s.picture("GUI/here.png")->width, 2u);
    // One entry for the picture that was found and one for the failed name, so misses sit in the
    // same map as hits.
    EXPECT_EQ(s.pictures().size(), 2u);
    // Names from scripts never leave the folder.
    EXPECT_EQ(s.picture("../GUI/here.png"), nullptr);
}

TEST(Q4ScreensModel, SpritesLoadUnloadAndLayOut)
{
    auto sprite = fx::at("TeSpriteLayout", "inGameSprite", 10, 0, 20, 10);
    // Runs once against the whole window and once with the "inGameSprites" area, which the second
    // script adds to the HUD.
    for (bool area : { false, true }) {
        auto f = fx::Folder::full();
        f.put("GUI/InGame.lua", fx::hud_script(area));
        f.put("Sprites/Gull.lua", sprite);
        f.put("Sprites/Bare.lua", "TeLayout({ name = \"other\" })");
        auto s = f.load();
        // Loading does not merge or reject anything: the repeated Gull script gives two entries,
        // and a script without an "inGameSprite" node and a missing file give one each, four in
        // total.
        s.load_sprite("Sprites/Gull.lua");
        s.load_sprite("Sprites/Bare.lua");
        s.load_sprite("Sprites/Gull.lua");
        s.load_sprite("Sprites/Missing.lua");
        ASSERT_EQ(s.sprites().size(), 4u);
        s.layout(kWidth, kHeight);
        // Refers into the sprite list, so it must not be used once unload_sprite() has changed
        // that list.
        auto const& gull = s.sprites()[0].second;
        // Against the whole window, or against "inGameSprites" centred at (50, 25).
        auto const expected = area ? fx::Rect { 50 + 10 + 100 - 10, 25 + 50 - 5, 20, 10 } : fx::Rect { 100, 45, 20, 10 };
        // `laid_out_centre` is measured from the window's centre, hence the added half window and
        // subtracted half sprite. With the area, x is 100 + (50 + 10) - 10 = 150; without it, 100
        // + 10 - 10 = 100.
        auto const& n = gull.node(*gull.find("inGameSprite"));
        EXPECT_EQ(kWidth / 2.0 + n.laid_out_centre[0] - 10, expected.x) << area;
        EXPECT_EQ(kHeight / 2.0 + n.laid_out_centre[1] - 5, expected.y) << area;
        // Removes both entries of that path, leaving two, and the remaining ones keep their order.
        s.unload_sprite("Sprites/Gull.lua");
        ASSERT_EQ(s.sprites().size(), 2u);
        EXPECT_EQ(s.sprites()[0].first, "Sprites/Bare.lua");
        EXPECT_EQ(s.sprites()[1].first, "Sprites/Missing.lua");
        // A path that was never loaded changes nothing.
        s.unload_sprite("Sprites/None.lua");
        EXPECT_EQ(s.sprites().size(), 2u);
    }
}

// ---------------------------------------------------------------------------
// Hit testing

struct State {
    // `document` and `film` are not flags of Screens. The tests hand them to target(), press() and
    // release() as arguments, while prepared() applies the other five.
    bool diary = false, menu = false, bag = false, help = false, document = false, film = false, banner = false;
};

// Gives a freshly loaded and laid out set in the wanted state, so no case sees a press or a flag
// left by another.
screens::Screens prepared(State const& st)
{
    auto s = fx::Folder::full().load();
    s.flags().diary_open = st.diary;
    s.flags().menu_open = st.menu;
    s.flags().inventory_open = st.bag;
    s.flags().help_shown = st.help;
    // Pushing only queues the text. The banner becomes visible, and thus hittable, when
    // next_notification() takes it from the queue.
    if (st.banner) {
        s.push_notification("Shell");
        s.next_notification(0);
    }
    s.layout(kWidth, kHeight);
    return s;
}

TEST(Q4ScreensHit, TargetsByState)
{
    auto bag = fx::bag_with({ "shell", "key" }); // page 0 slots 0 and 1
    // The rows fix the order of the layers: the banner lies over the document, a film leaves those
    // two reachable but hides the HUD, and an open diary covers the HUD. A menu button wins over
    // the bag, a miss in the menu falls through to the bag or the HUD, and the bag stops
    // everything below it.
    struct Case {
        char const* name;
        State st;
        double x, y;
        std::optional<HudTarget> expected;
    } const cases[] = {
        { "HUD inventory button", {}, 20, 20, HudTarget { Kind::HudInventoryButton } },
        { "help hidden", {}, 50, 20, std::nullopt },
        { "help shown", { .help = true }, 50, 20, HudTarget { Kind::HudHelp } },
        { "arrow up", {}, 100, 10, HudTarget { Kind::HudArrow } },
        { "arrow left", {}, 10, 50, HudTarget { Kind::HudArrow } },
        { "right edge excluded", {}, 30, 20, std::nullopt },
        { "nothing", {}, 150, 50, std::nullopt },
        { "banner", { .banner = true }, 100, 80, HudTarget { Kind::Notification } },
        { "banner over document", { .document = true, .banner = true }, 100, 80, HudTarget { Kind::Notification } },
        { "document anywhere", { .document = true }, 20, 20, HudTarget { Kind::ZoomedDocument } },
        { "film hides HUD", { .film = true }, 20, 20, std::nullopt },
        { "film keeps banner", { .film = true, .banner = true }, 100, 80, HudTarget { Kind::Notification } },
        { "film keeps document", { .document = true, .film = true }, 20, 20, HudTarget { Kind::ZoomedDocument } },
        { "diary quit", { .diary = true }, 180, 20, HudTarget { Kind::DiaryQuit } },
        { "diary next by its zone", { .diary = true }, 165, 65, HudTarget { Kind::DiaryTurn, {}, 1 } },
        { "diary previous", { .diary = true }, 20, 80, HudTarget { Kind::DiaryTurn, {}, -1 } },
        { "diary background, not HUD", { .diary = true }, 20, 20, HudTarget { Kind::DiaryBackground } },
        { "menu main menu", { .menu = true, .bag = true }, 50, 10, HudTarget { Kind::MenuMainMenu } },
        { "menu inventory", { .menu = true, .bag = true }, 80, 10, HudTarget { Kind::MenuInventory } },
        { "menu documents", { .menu = true, .bag = true }, 110, 10, HudTarget { Kind::MenuDocuments } },
        { "menu diary", { .menu = true, .bag = true }, 140, 10, HudTarget { Kind::MenuDiary } },
        { "menu quit", { .menu = true, .bag = true }, 170, 10, HudTarget { Kind::MenuQuit } },
        { "menu miss goes to the bag", { .menu = true, .bag = true }, 40, 70, HudTarget { Kind::InventorySlot, { 0, 0 } } },
        { "menu alone passes", { .menu = true }, 20, 20, HudTarget { Kind::HudInventoryButton } },
        { "bag exit", { .bag = true }, 185, 25, HudTarget { Kind::InventoryExit } },
        { "bag second slot", { .bag = true }, 70, 70, HudTarget { Kind::InventorySlot, { 0, 1 } } },
        { "bag empty slot", { .bag = true }, 100, 70, HudTarget { Kind::InventoryBackground } },
        { "bag background", { .bag = true }, 20, 20, HudTarget { Kind::InventoryBackground } },
    };
    // Two edge cases are easy to break here. Rectangles exclude their right edge, so x = 30 misses
    // the button at 10..30. Slot 2 of page 0 is laid out at 90..110 but holds no object, so (100,
    // 70) counts as bag background and not as a slot.
    for (auto const& c : cases) {
        auto s = prepared(c.st);
        EXPECT_EQ(s.target(bag, c.st.document, c.st.film, kWidth, kHeight, c.x, c.y), c.expected) << c.name;
    }
}

TEST(Q4ScreensHit, NotificationHitOnlyWhileShown)
{
    // The same point (100, 80) is tried before and after the banner is shown, so the change comes
    // from its visibility; (100, 60) then lies above the banner's 70..90.
    auto s = prepared({});
    EXPECT_FALSE(s.notify_hit(kWidth, kHeight, 100, 80));
    s.push_notification("Shell");
    s.next_notification(0);
    EXPECT_TRUE(s.notify_hit(kWidth, kHeight, 100, 80));
    EXPECT_FALSE(s.notify_hit(kWidth, kHeight, 100, 60));
}

TEST(Q4ScreensHit, ReleaseActions)
{
    auto bag = fx::bag_with({ "shell", "key" });
    // (px, py) is where the pointer goes down and (rx, ry) where it comes up. `taken` tells
    // whether the screens used up the release: it is true even without an action once something
    // was pressed, and false when nothing was, so that the click can go on to the scene.
    struct Case {
        char const* name;
        State st;
        double px, py, rx, ry;
        std::vector<std::string> actions;
        bool taken;
    } const cases[] = {
        { "inventory button", {}, 20, 20, 22, 22, { "Sound(\"Sounds/SFX/ChoixMenu.wav\")", "OpenMenu" }, true },
        { "help", { .help = true }, 50, 20, 50, 20, { "Sound(\"Sounds/SFX/Clic_prec-suiv.wav\")", "ShowMarkers" }, true },
        { "pressed, released off", {}, 20, 20, 150, 50, {}, true },
        { "arrow", {}, 100, 10, 100, 10, {}, true },
        { "nothing pressed, scene clicks pass", {}, 150, 50, 150, 50, {}, false },
        { "next page", { .diary = true }, 180, 80, 180, 80, { "Sound(\"Sounds/next.wav\")", "DiaryPage(1)" }, true },
        { "previous page", { .diary = true }, 20, 80, 20, 80, { "Sound(\"Sounds/previous.wav\")", "DiaryPage(-1)" }, true },
        { "next then previous", { .diary = true }, 180, 80, 20, 80, {}, true },
        { "diary quit", { .diary = true }, 180, 20, 180, 20, { "Sound(\"Sounds/diaryquit.wav\")", "HideDiary" }, true },
        { "diary background", { .diary = true }, 100, 50, 100, 50, {}, true },
        { "menu quit", { .menu = true, .bag = true }, 170, 10, 170, 10, { "Sound(\"Sounds/quit.wav\")", "CloseMenu" }, true },
        { "menu main menu", { .menu = true, .bag = true }, 50, 10, 50, 10, { "Sound(\"Sounds/main.wav\")", "MainMenu" }, true },
        { "menu inventory", { .menu = true, .bag = true }, 80, 10, 80, 10, { "InventoryTab" }, true },
        { "menu documents", { .menu = true, .bag = true }, 110, 10, 110, 10, { "DocumentsTab" }, true },
        { "menu diary", { .menu = true, .bag = true }, 140, 10, 140, 10, { "ShowDiary" }, true },
        { "slot click", { .bag = true }, 40, 70, 41, 71, { "Sound(\"Sounds/object.wav\")", "ObjectClicked((0, 0))" }, true },
        { "slot to other slot unmoved", { .bag = true }, 40, 70, 70, 70, {}, true },
        { "bag exit", { .bag = true }, 185, 25, 185, 25, { "HideInventory" }, true },
        { "bag background", { .bag = true }, 20, 20, 20, 20, {}, true },
        { "document", { .document = true }, 5, 5, 150, 90, { "Sound(\"Sounds/zoom.wav\")", "ZoomedClicked" }, true },
        { "banner", { .banner = true }, 100, 80, 100, 80, {}, true },
    };
    // An action needs the same target under press and release. Pressing "next page" and releasing
    // on "previous page" hits DiaryTurn twice but with steps 1 and -1, so nothing happens. The
    // document fills the window, so (5, 5) and (150, 90) are the same target.
    for (auto const& c : cases) {
        auto s = prepared(c.st);
        s.press(bag, c.st.document, c.st.film, kWidth, kHeight, c.px, c.py);
        // No motion() comes between the two calls, so a release over another slot is not a drop:
        // the record is still Pressed and not Dragging.
        auto r = s.release(bag, c.st.document, c.st.film, kWidth, kHeight, c.rx, c.ry);
        EXPECT_EQ(described(r.actions), c.actions) << c.name;
        EXPECT_EQ(r.taken, c.taken) << c.name;
        // A release must clear both the pressed target and the press record whatever the outcome,
        // or the next click would start from old state.
        EXPECT_EQ(s.pressed(), std::nullopt) << c.name;
        EXPECT_EQ(s.press_record().state, screens::DragState::None) << c.name;
    }
}

TEST(Q4ScreensHit, ReleaseWithNothingPressedFollowsTheSceneClicksFlag)
{
    auto bag = fx::bag_with({});
    auto s = prepared({});
    // With this flag off, a release over nothing is reported as taken, unlike the matching row of
    // the table above, and the press is taken too.
    s.flags().scene_clicks_pass = false;
    auto r = s.release(bag, false, false, kWidth, kHeight, 150, 50);
    EXPECT_TRUE(r.actions.empty());
    EXPECT_TRUE(r.taken);
    EXPECT_TRUE(s.press(bag, false, false, kWidth, kHeight, 150, 50));
}

TEST(Q4ScreensHit, DragsPastTheTruncatedThreshold)
{
    auto bag = fx::bag_with({ "shell", "key" });
    // Every press is at (40, 70) on slot (0, 0), so a move to x = 65 covers 25 and one to x = 65.5
    // covers 25.5. The distance must exceed the threshold: 12.5 drags because it is compared with
    // 12, and would not if 12.9 were used.
    struct Case {
        char const* name;
        bool object_script; // threshold 12.9 (counted as 12), else 25
        double mx, my;      // where the pointer moves
        double rx, ry;      // where it is released
        std::vector<std::string> actions;
    } const cases[] = {
        { "default 25: 25 is not beyond", false, 65, 70, 100, 70, {} },
        { "default 25: 25.5 drags onto the empty slot", false, 65.5, 70, 100, 70, { "Dropped((0, 0), (0, 2))" } },
        { "12.9 counts as 12: 12.5 drags", true, 52.5, 70, 70, 70, { "Dropped((0, 0), (0, 1))" } },
        { "12.9 counts as 12: 12 does not", true, 52, 70, 70, 70, {} },
        { "dropped outside every slot", true, 40, 20, 150, 20, {} },
    };
    for (auto const& c : cases) {
        auto s = fx::Folder::full(c.object_script).load();
        s.flags().inventory_open = true;
        // No layout() call comes first; press() is given the window size and has to find the slot
        // from that.
        ASSERT_TRUE(s.press(bag, false, false, kWidth, kHeight, 40, 70)) << c.name;
        EXPECT_EQ(s.press_record().state, screens::DragState::Pressed) << c.name;
        // The drag begins here and not at the release. In the first row the release is 60 away
        // from the press, but the last motion was 25, so nothing is dropped.
        s.motion(c.mx, c.my);
        auto r = s.release(bag, false, false, kWidth, kHeight, c.rx, c.ry);
        EXPECT_EQ(described(r.actions), c.actions) << c.name;
        EXPECT_TRUE(r.taken) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Notifications

TEST(Q4ScreensNotify, PhasesAndTheTwoTextQueue)
{
    auto s = fx::Folder::full().load();
    s.push_notification("Shell");
    s.push_notification("Key");
    // Takes "Shell" from the queue and starts phase 0 at time 1000, which leaves "Key" as the one
    // waiting text.
    s.next_notification(1000);
    auto const& notify = s.tree(Tree::Notify);
    // Both lambdas look the node up again on each call, so they report the tree's current state
    // after every update.
    auto text = [&] { return notify.node(*notify.find("text")).text; };
    auto banner_shown = [&] { return notify.node(*notify.find("notify")).visible; };
    EXPECT_EQ(s.notification_phase(), 0u);
    EXPECT_EQ(text(), std::string(screens::kNotifyPrefix) + "Shell");
    // Pins the prefix length; the prefix stands before each shown text and the comparisons here
    // include it.
    EXPECT_EQ(screens::kNotifyPrefix.size(), 95u);
    EXPECT_TRUE(banner_shown());
    EXPECT_EQ(s.queue().size(), 1u);
    // Another ask while one is shown changes nothing.
    s.next_notification(1010);
    EXPECT_EQ(text(), std::string(screens::kNotifyPrefix) + "Shell");

    // Each animation lasts 100, so phases change at 1100, 1200 and 1300, and a phase is over at
    // exactly its end time. The second text starts at 1300 and ends at 1600.
    struct Step {
        double now;
        std::optional<std::size_t> phase;
        char const* text;
    } const steps[] = {
        { 1050, 0, "Shell" }, // fading in
        { 1100, 1, "Shell" }, // the fade-in ends: visible
        { 1150, 1, "Shell" },
        { 1200, 2, "Shell" }, // fading out
        { 1300, 0, "Key" },   // the fade-out ends and the next text follows in the same update
        { 1400, 1, "Key" },
        { 1500, 2, "Key" },
        { 1600, std::nullopt, "Key" },
    };
    for (auto const& st : steps) {
        s.update(st.now);
        EXPECT_EQ(s.notification_phase(), st.phase) << st.now;
        EXPECT_EQ(text(), std::string(screens::kNotifyPrefix) + st.text) << st.now;
    }
    // After the last phase the banner is hidden but its text node keeps "Key"; visibility, not an
    // empty text, marks the end.
    EXPECT_FALSE(banner_shown());
    EXPECT_TRUE(s.queue().empty());
}

TEST(Q4ScreensNotify, WithoutFadeOutTheBannerHidesOneUpdateLater)
{
    auto f = fx::Folder::full();
    f.put("GUI/Notify.lua", fx::notify_script(false));
    auto s = f.load();
    s.push_notification("Shell");
    s.next_notification(0);
    // The first two phases still run their full 100 each, as their animations are present.
    s.update(100);
    EXPECT_EQ(s.notification_phase(), 1u);
    // Phase 2 is entered although no "fadeOut" node exists. With nothing to wait for it ends at
    // the next update, here after a single time unit.
    s.update(200);
    EXPECT_EQ(s.notification_phase(), 2u);
    s.update(201);
    EXPECT_EQ(s.notification_phase(), std::nullopt);
}

TEST(Q4ScreensNotify, APhaseNodeWithoutAnimationDoesNotHoldTheBanner)
{
    auto f = fx::Folder::full();
    // "visible" is a plain layout here: it never finishes.
    auto script = fx::notify_script(false) + "TeLayout({ name = \"fadeOut\" })\n";
    auto at = script.find("TeColorLinearAnimation({ name = \"visible\"");
    // Stops the test if the wording of the fixture script has changed; replace() with npos would
    // throw.
    ASSERT_NE(at, std::string::npos);
    // Swaps just the class name, so the node keeps its name "visible" and its place and is found
    // for phase 1, but it is no animation.
    script.replace(at, std::string_view("TeColorLinearAnimation").size(), "TeLayout");
    f.put("GUI/Notify.lua", script);
    auto s = f.load();
    s.push_notification("a");
    s.push_notification("b");
    s.next_notification(0);
    s.update(100); // the fade-in ends
    EXPECT_EQ(s.notification_phase(), 1u);
    // One unit later is enough to leave phase 1: a node that cannot finish is treated as done,
    // else the banner would stay up forever and "b" would never be shown.
    s.update(101);
    EXPECT_EQ(s.notification_phase(), 2u);
    s.update(102);
    EXPECT_EQ(s.notification_phase(), 0u);
    EXPECT_TRUE(s.queue().empty());
}

TEST(Q4ScreensNotify, EmptyTreePassesThreePhasesInThreeUpdates)
{
    fx::Folder f;
    auto s = f.load();
    s.push_notification("a");
    s.push_notification("b");
    s.next_notification(0);
    std::vector<std::optional<std::size_t>> phases;
    // Time moves by 1 per round, far less than any fade, so progress here comes from the number of
    // updates and not from the clock.
    for (int i = 1; i <= 7; ++i) {
        s.update(i);
        phases.push_back(s.notification_phase());
    }
    using P = std::optional<std::size_t>;
    // "a" starts in phase 0 before the loop and gives 1 and 2; the third update ends it and starts
    // "b" at 0. After its 1 and 2 the banner is gone, and a further update leaves it so.
    EXPECT_EQ(phases, (std::vector<P> { 1, 2, 0, 1, 2, P {}, P {} }));
}

TEST(Q4ScreensNotify, TextBecomesWindows1252)
{
    auto s = fx::Folder::full().load();
    s.push_notification("Caf\xC3\xA9 \xE2\x80\x99"); // "Café ’" in UTF-8
    s.next_notification(0);
    auto const& notify = s.tree(Tree::Notify);
    // The two-byte é becomes the single byte E9 and the three-byte apostrophe becomes 92.
    EXPECT_EQ(notify.node(*notify.find("text")).text, std::string(screens::kNotifyPrefix) + "Caf\xE9 \x92");
}

TEST(Q4ScreensNotify, AThousandQueuedLinesPassInOrder)
{
    fx::Folder f;
    auto s = f.load();
    for (int i = 0; i < 1000; ++i)
        s.push_notification(std::to_string(i));
    s.next_notification(0);
    int updates = 0;
    // The queue is already empty while the last text is shown, so checking it alone would stop at
    // 2997 updates. The cap of 4000 turns a banner that never ends into a failed test instead of
    // an endless loop.
    while ((s.notification_phase() || !s.queue().empty()) && updates < 4000)
        s.update(++updates);
    // With no animations each text takes three updates, and the next one starts in the update that
    // ends the last: 1000 × 3 = 3000.
    EXPECT_EQ(updates, 3000);
}

// ---------------------------------------------------------------------------
// The frame key

std::uint64_t key_of(screens::Screens const& s)
{
    // A new hasher per call, so a key depends on the state of `s` and not on keys taken earlier.
    auto h = quelvara_base::SipHasher::frame_key();
    s.key(h);
    return h.finish();
}

TEST(Q4ScreensKey, EqualStatesEqualKeysAndEachFieldCounts)
{
    auto base = [] { return fx::Folder::full().load(); };
    auto const reference = key_of(base());
    // Two separately loaded sets must agree, so nothing that differs between loads, such as an
    // address, may enter the key.
    EXPECT_EQ(key_of(base()), reference);
    struct Case {
        char const* name;
        // A plain function pointer is enough because the lambdas capture nothing. Several of them
        // write through the references that accessors like pressed() and diary_page() return.
        void (*change)(screens::Screens&);
    } const cases[] = {
        { "menu", [](screens::Screens& s) { s.flags().menu_open = true; } },
        { "bag", [](screens::Screens& s) { s.flags().inventory_open = true; } },
        { "diary", [](screens::Screens& s) { s.flags().diary_open = true; } },
        { "sprite", [](screens::Screens& s) { s.load_sprite("Sprites/None.lua"); } },
        { "banner", [](screens::Screens& s) { s.push_notification("x"); s.next_notification(0); } },
        { "document", [](screens::Screens& s) { s.shown_document() = "Documents/a.png"; } },
        { "diary page", [](screens::Screens& s) { s.diary_page() = "Diary/1.png"; } },
        { "pressed", [](screens::Screens& s) { s.pressed() = HudTarget { Kind::HudArrow }; } },
        { "dragging", [](screens::Screens& s) { s.press_record() = { { 0, 1 }, 3, 4, screens::DragState::Dragging }; } },
    };
    // Each change is made alone on a fresh set, so a field missing from the key shows up under its
    // own name. The sprite case names a file that does not exist; the added entry still has to
    // change the key.
    for (auto const& c : cases) {
        auto s = base();
        c.change(s);
        EXPECT_NE(key_of(s), reference) << c.name;
    }
    // A press record that is only pressed is not visible.
    auto s = base();
    // Same slot and position as in the "dragging" case, so the state is the sole difference
    // between a record that counts and one that does not.
    s.press_record() = { { 0, 1 }, 3, 4, screens::DragState::Pressed };
    EXPECT_EQ(key_of(s), reference);
}

} // namespace

} // namespace gui_screens_test

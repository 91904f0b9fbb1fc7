// The game as its scripts see it: the bindings' effects and replies (their
// odd arguments in tables), LookAt's turn and the field of view, the engine
// operations (resolve, enter_scene, take_callbacks, the event log), a
// script's save names, and the generated game driven by real Lua: a script
// puts objects, starts an animation, sets a marker and changes the warp,
// the save it leaves is compared with a golden file and loaded back.
#include "quelvara4_engine/game/game.h"

#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/testing/quelvara_testing.h"

#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/g4_world.h"

#include "game_fixture.h"

#include "quelvara4_script/tolua.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace game_game_engine_test {

namespace {

namespace game = quelvara4_engine::game;
namespace engine = quelvara4_script::engine;
namespace runtime = quelvara4_script::runtime;
namespace canvas = quelvara4_engine::canvas;
using quelvara4_data::files::Q4Files;
using quelvara4_script::tolua::Binding;
using engine::Arg;
using engine::Reply;

// Matches the target text the log writes in each header exactly. game_records_while filters on it
// and rec puts it into the expected records, so a different spelling would leave every expected
// log empty.
constexpr std::string_view kTarget = "quelvara4_engine::game";

using q4_game_fixture::bare_folder;
using q4_game_fixture::bare_mem;

// A text that is there, even when empty. An absent text is another argument, written
// Arg::of_text(std::nullopt) in the tables, and some cases try both to show that they are treated
// alike.
Arg text(std::string t) { return Arg::of_text(std::move(t)); }
Arg number(double n) { return Arg::of_number(n); }
Arg flag(bool b) { return Arg::of_flag(b); }

// Hands the call straight to the game, with no Lua state between. Such a test therefore sees the
// binding's reply and its direct effect, but not what a script side would do with the reply: a
// warp reply, for example, enters nothing here.
Reply call(game::Game& g, Binding binding, std::vector<Arg> args = {})
{
    return g.call(engine::Call { binding, std::move(args) });
}

// One record of the log: level, target and message.
struct Record {
    std::string level;
    std::string target;
    std::string message;
    // Member by member, so EXPECT_EQ can compare whole logs as vectors, with their order and
    // length, and std::ranges::find can look for one exact record.
    friend bool operator==(Record const&, Record const&) = default;
};

// Used by the test library to print records when a comparison fails, and streamed by hand in some
// messages. It has to stay beside Record, since it is found through the argument's namespace.
std::ostream& operator<<(std::ostream& out, Record const& r)
{
    return out << r.level << " " << r.target << ": " << r.message;
}

// The records an operation logs at debug level and above.
template<class F>
std::vector<Record> records_while(F&& operation)
{
    // Debug is needed because some expected records, such as "callback OnDocumentClosed", are
    // logged at that level. The test library allows one capture of stderr at a time, so an
    // operation passed in here must not call this helper or game_records_while itself.
    quelvara_base::log::install_stderr("debug");
    testing::internal::CaptureStderr();
    operation();
    auto const out = testing::internal::GetCapturedStderr();
    // The level is set to "warn" whatever it was before the call, so a test that needs more than
    // warnings after this point has to ask for them again.
    quelvara_base::log::install_stderr("warn");
    std::vector<Record> records;
    std::size_t start = 0;
    // Goes line by line and also takes a last line with no newline: for "ab\ncd" the second search
    // finds nothing, end becomes 5 and start 6, which ends the loop. Further lines of a message
    // that spans several lines are dropped, unless they look like a header themselves.
    while (start < out.size()) {
        auto end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        // The views point into out, which outlives the loop. What is kept is copied into strings
        // when the record is pushed.
        std::string_view line(out.data() + start, end - start);
        start = end + 1;
        // "[stamp LEVEL target] message"
        if (!line.starts_with('['))
            continue;
        // The first "] " closes the header, so a message with brackets of its own stays whole, as
        // in "[TeLuaScript::Execute] La fonction : ...".
        auto const close = line.find("] ");
        if (close == std::string_view::npos)
            continue;
        // For "[T WARN x] m" close is 9, so the header is the 8 characters "T WARN x". The spaces
        // found in it are at 1 and 6, which gives the level "WARN", the target "x" and, from close
        // + 2, the message "m".
        std::string_view header = line.substr(1, close - 1);
        auto const first_space = header.find(' ');
        auto const last_space = header.rfind(' ');
        // A header needs at least two spaces to hold a stamp, a level and a target. With one space
        // or none the line is taken for some other output and skipped.
        if (first_space == std::string_view::npos || last_space == first_space)
            continue;
        auto level = header.substr(first_space + 1, last_space - first_space - 1);
        // The target is cut at the last space, so a level padded to a fixed width keeps its
        // padding up to here. Without the trim "WARN " would not equal the "WARN" of the tables.
        while (level.ends_with(' '))
            level.remove_suffix(1);
        records.push_back({ std::string(level), std::string(header.substr(last_space + 1)), std::string(line.substr(close + 2)) });
    }
    return records;
}

// The game's own records (target "quelvara4_engine::game").
template<class F>
std::vector<Record> game_records_while(F&& operation)
{
    // Records of other targets are left out, so a library that logs during the operation does not
    // disturb an exact comparison. The order of the remaining records is kept.
    std::vector<Record> mine;
    for (auto& r : records_while(std::forward<F>(operation)))
        if (r.target == kTarget)
            mine.push_back(std::move(r));
    return mine;
}

Record rec(std::string level, std::string message) { return { std::move(level), std::string(kTarget), std::move(message) }; }

// ---------------------------------------------------------------------------
// The generated game

// The generated game, entered.
struct World : q4_game_fixture::ClockedGame {
    explicit World(g4_world::Generated const& world) : World(world, world.folder) { }
    // The base builds the game first, then the body enters it. No warp is entered yet: tests that
    // need one call enter_scene or start a script. The folder is given apart from the world so
    // that a test can run on its own altered copy.
    World(g4_world::Generated const& world, std::filesystem::path const& folder) : ClockedGame(world, folder) { game->enter_game(); }
};

// ---------------------------------------------------------------------------
// The bag's bindings

// A save whose bag holds an object known by its id and one known by its
// contentID, in the generated game's first two slots.
constexpr std::string_view kTwoObjects = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                         "<Inventory><Page><Slot><Object id=\"rope\" /></Slot>"
                                         "<Slot><Object id=\"shell\" contentID=\"pearl\" /></Slot></Page></Inventory>\n";

// Puts the bag in place the way a load does: the file goes into the backup folder, open_save reads
// it and restore_save applies it, in that order. The checks at the end make sure the slot { 0, 0 }
// that the tests click exists. The helper returns void because the ASSERT macros need that.
void bag_of_two(game::Game& g)
{
    ASSERT_TRUE(g.backup().write("bag.xml", kTwoObjects));
    g.open_save("bag.xml");
    g.restore_save();
    ASSERT_FALSE(g.inventory().pages().empty());
    ASSERT_GE(g.inventory().pages()[0].size(), 2u);
}

// One question to the bag with its expected reply. The name becomes part of the test's name, so it
// has to be unique in the table and made of letters, digits and underscores; the same holds for
// the other case tables.
struct BagCase {
    std::string name;
    Binding binding;
    std::vector<Arg> args;
    bool select_first; // the first slot (rope) selected
    Reply reply;
};

class Q4GameBindingsBag : public ::testing::TestWithParam<BagCase> { };

TEST_P(Q4GameBindingsBag, RepliesFromTheWholeBag)
{
    // Puts the generated world into scope as world, or skips the test when there is none. It has
    // to come before the first use of world.
    G4_WORLD_OR_SKIP();
    auto const& c = GetParam();
    World w(world);
    bag_of_two(*w.game);
    if (c.select_first) {
        // The click must succeed, or the cases that expect a selection would compare replies for
        // an unselected bag.
        ASSERT_TRUE(w.game->inventory().click({ 0, 0 }, 0.0));
    }
    EXPECT_EQ(call(*w.game, c.binding, c.args), c.reply);
}

// Selected with an empty or absent text asks whether nothing is selected. The limit is cut toward
// zero and reached when the count is at least as large: 1.9 becomes 1 and one rope reaches it, NaN
// becomes 0 and no object at all reaches it. An object with a contentID is counted under that
// alone, so the second object answers to "pearl" and not to "shell".
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsBag,
    ::testing::Values(
        BagCase { "SelectedEmptyTextWithNothingSelected", Binding::Selected, { text("") }, false, Reply::of_bool(true) },
        BagCase { "SelectedAbsentTextWithNothingSelected", Binding::Selected, { Arg::of_text(std::nullopt) }, false, Reply::of_bool(true) },
        BagCase { "SelectedNameWithNothingSelected", Binding::Selected, { text("rope") }, false, Reply::of_bool(false) },
        BagCase { "SelectedTheSelectedKey", Binding::Selected, { text("rope") }, true, Reply::of_bool(true) },
        BagCase { "SelectedEmptyWithASelection", Binding::Selected, { text("") }, true, Reply::of_bool(false) },
        BagCase { "LimitMinusThreeIsAlwaysReached", Binding::TestObjectLimit, { text("nothing"), number(-3) }, false, Reply::of_bool(true) },
        BagCase { "LimitTwoWithOneObject", Binding::TestObjectLimit, { text("rope"), number(2) }, false, Reply::of_bool(false) },
        BagCase { "LimitOneWithOneObject", Binding::TestObjectLimit, { text("rope"), number(1.9) }, false, Reply::of_bool(true) },
        BagCase { "LimitNaNIsZero", Binding::TestObjectLimit, { text("none"), number(std::nan("")) }, false, Reply::of_bool(true) },
        BagCase { "LimitHugeIsNeverReached", Binding::TestObjectLimit, { text("rope"), number(1e30) }, false, Reply::of_bool(false) },
        BagCase { "CountById", Binding::ObjectCount, { text("rope") }, false, Reply::of_number(1) },
        BagCase { "CountByContentId", Binding::ObjectCount, { text("pearl") }, false, Reply::of_number(1) },
        BagCase { "IdBehindAContentIdIsNotCounted", Binding::ObjectCount, { text("shell") }, false, Reply::of_number(0) },
        BagCase { "CountOfAWrongKindIsOfTheEmptyKey", Binding::ObjectCount, { number(5) }, false, Reply::of_number(0) }),
    [](auto const& info) { return info.param.name; });

// Four removals leave three records, because the first one finds the pearl and says nothing. The
// second finds none, the third has no selection, and the fourth takes the rope selected just
// before it.
TEST(Q4GameBindings, RemoveFromBagByNameAndTheSelection)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    bag_of_two(*w.game);
    auto const log = game_records_while([&] {
        call(*w.game, Binding::RemoveFromBag, { text("pearl") });
        call(*w.game, Binding::RemoveFromBag, { text("pearl") });
        call(*w.game, Binding::RemoveSelectedFromBag);
        // An ASSERT inside the lambda leaves only the lambda. The comparison of the log below
        // still runs and would then miss the last record.
        ASSERT_TRUE(w.game->inventory().click({ 0, 0 }, 0.0));
        call(*w.game, Binding::RemoveSelectedFromBag);
    });
    EXPECT_EQ(log,
        (std::vector<Record> { rec("INFO", "RemoveFromBag(pearl): not in the bag"), rec("INFO", "RemoveFromBag(): None"),
            rec("INFO", "RemoveFromBag(): Some(\"rope\")") }));
    // Asked from the bag itself, to show that the selected object is gone and not merely named in
    // the log.
    EXPECT_EQ(call(*w.game, Binding::ObjectCount, { text("rope") }), Reply::of_number(0));
}

TEST(Q4GameBindings, AddToBagWithoutNotificationCountsOnce)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    call(*w.game, Binding::AddToBagWithoutNotification, { text("key") });
    EXPECT_EQ(call(*w.game, Binding::ObjectCount, { text("key") }), Reply::of_number(1));
    EXPECT_EQ(call(*w.game, Binding::TestObjectLimit, { text("key"), number(1) }), Reply::of_bool(true));
}

// ---------------------------------------------------------------------------
// LookAt, the field of view and the view's rooms

struct LookCase {
    std::string name;
    double x;
    double y;
    float yaw;
    float pitch;
};

class Q4GameBindingsLookAt : public ::testing::TestWithParam<LookCase> { };

// The warp is entered first because an entry sets the view's rooms again, so the case starts from
// known limits. The angles are compared exactly, which works because the expected values are whole
// numbers that a float holds without rounding.
TEST_P(Q4GameBindingsLookAt, TurnsTheViewToTheScriptsAngles)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    EXPECT_EQ(call(g, Binding::LookAt, { number(c.x), number(c.y) }), Reply::none());
    EXPECT_EQ(g.view().yaw, c.yaw);
    EXPECT_EQ(g.view().pitch, c.pitch);
}

// The arguments are cut toward zero, then the yaw is 180 - x and the pitch is -y, both reduced by
// full turns. So 89.9 gives 180 - 89 = 91, y 350 gives -350 and then 10, and x 540 gives -360 and
// then 0. The pitch stops at 45 up and 55 down: y 300 asks for 60 and gets 45, y 89 asks for -89
// and gets -55.
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsLookAt,
    ::testing::Values(LookCase { "Front", 0, 0, 180.0f, 0.0f }, LookCase { "UpBelowAFullTurn", 0, 350, 180.0f, 10.0f },
        LookCase { "Down", 0, 10, 180.0f, -10.0f }, LookCase { "RightQuarter", 90, 0, 90.0f, 0.0f },
        LookCase { "FractionsGoTowardZero", 89.9, -10.9, 91.0f, 10.0f },
        LookCase { "FullTurnIsReduced", 540, 0, 0.0f, 0.0f }, LookCase { "PitchBeyondTheCeilingStopsAtItsRoom", 0, 300, 180.0f, 45.0f },
        LookCase { "PitchBelowTheFloorStopsAtItsRoom", 0, 89, 180.0f, -55.0f },
        LookCase { "NotANumberIsZero", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), 180.0f, 0.0f }),
    [](auto const& info) { return info.param.name; });

// Only bounds are checked here, since no particular angle is expected from such values. An
// infinity must not reach the view, where the yaw would no longer be a finite number; the pitch
// keeps the same limits as in the table above.
TEST(Q4GameBindings, LookAtHugeAnglesStaysBounded)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    for (double v : { 1e30, -1e30, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        call(g, Binding::LookAt, { number(v), number(v) });
        EXPECT_TRUE(std::isfinite(g.view().yaw)) << v;
        EXPECT_LE(std::fabs(g.view().yaw), 360.0f) << v;
        EXPECT_GE(g.view().pitch, -55.0f) << v;
        EXPECT_LE(g.view().pitch, 45.0f) << v;
    }
}

// SetFov takes degrees and fov() gives radians. The value set by a script is lost at the next
// enter_scene, which puts back the angle that belongs to the reference height.
TEST(Q4GameBindings, FieldOfViewLastsUntilTheNextWarpEntry)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    auto const entered = g.fov();
    EXPECT_EQ(entered, static_cast<float>(std::numbers::pi / 3));
    call(g, Binding::SetFov, { number(90) });
    EXPECT_EQ(g.fov(), 1.5707964f);
    call(g, Binding::SetFov, { number(45) });
    // The long constant is pi rounded to a float and then written as a double. The product is made
    // in double and narrowed once at the end; another pi or another order could differ in the last
    // bit, which EXPECT_EQ would report.
    EXPECT_EQ(g.fov(), static_cast<float>(45.0 * 3.1415927410125732 / 180.0));
    g.enter_scene("Nowhere/There");
    EXPECT_EQ(g.fov(), entered);
    // The height shows in the angle of the next entry, pi / 4 in place of pi / 3. A script's 90
    // degrees is set in between, so that the entry has something to overwrite.
    g.set_reference_height(400);
    call(g, Binding::SetFov, { number(90) });
    g.enter_scene("Nowhere/Here");
    EXPECT_EQ(g.fov(), static_cast<float>(std::numbers::pi / 4));
}

// With no room on either side neither a drag nor LookAt moves the yaw. The same drag of 40 is
// repeated after the next entry and then turns it to -20, which shows that the limits held it the
// first time and that an entry lifts them.
TEST(Q4GameBindings, NoSidewaysRoomHoldsTheYawUntilTheNextWarp)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    call(g, Binding::SetViewAngleXLimits, { number(0), number(0) });
    g.view().drag(false, 40.0f, 0.0f);
    call(g, Binding::LookAt, { number(90), number(10) });
    EXPECT_EQ(g.view().yaw, 0.0f);
    EXPECT_EQ(g.view().pitch, -10.0f); // the pitch still turns
    g.enter_scene("Nowhere/There");
    g.view().drag(false, 40.0f, 0.0f);
    EXPECT_EQ(g.view().yaw, -20.0f);
}

TEST(Q4GameBindings, RoomsAreSetAsGiven)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    // The two bindings order their limits differently: the X limits come as up, then down, and the
    // Y limits as down, then up. Unequal numbers are used so that a swap would show.
    call(g, Binding::SetViewAngleXLimits, { number(30), number(4.5) });
    call(g, Binding::SetViewAngleYLimits, { number(12), number(7) });
    EXPECT_EQ(g.view().yaw_room_up, 30.0f);
    EXPECT_EQ(g.view().yaw_room_down, 4.5f);
    EXPECT_EQ(g.view().pitch_room_down, 12.0f);
    EXPECT_EQ(g.view().pitch_room_up, 7.0f);
    // A small room: LookAt stops where it is used up.
    call(g, Binding::LookAt, { number(180), number(20) }); // pitch −20 asked, 12 allowed
    // A room is what is left to turn, not a fixed bound. Going down by 12 uses up the 12 below and
    // adds them to the 7 above, which makes 19.
    EXPECT_EQ(g.view().pitch, -12.0f);
    EXPECT_EQ(g.view().pitch_room_down, 0.0f);
    EXPECT_EQ(g.view().pitch_room_up, 19.0f);
}

// ---------------------------------------------------------------------------
// Warps

TEST(Q4GameBindings, ChangeWarpRepliesWarpWhateverItsPath)
{
    // The binding only replies that a warp is wanted, for an absent, empty or wrongly typed path
    // too. It enters nothing itself, so the path is judged later, when enter_scene is called with
    // it.
    game::Game g(bare_folder(), 768);
    for (auto const& args : std::vector<std::vector<Arg>> { {}, { text("") }, { Arg::of_text(std::nullopt) }, { text("3D\\A\\B.wp") }, { number(3) } }) {
        EXPECT_EQ(call(g, Binding::ChangeWarp, args), Reply::warp());
        EXPECT_FALSE(g.has_scene());
    }
}

struct EnterCase {
    std::string name;
    std::string path;
    // The start of the expected warning. The reason that follows the colon may come from the
    // reading of the folder and is not fixed here.
    std::string warning;
};

class Q4GameEngineEnter : public ::testing::TestWithParam<EnterCase> { };

// A failed entry still records the name that was asked for, but has no scene and leaves the
// generation as it was. Code that watches the generation is therefore not told of a failure by it.
TEST_P(Q4GameEngineEnter, FailureLeavesNoWarpAndKeepsTheName)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    g.enter_game();
    std::vector<Record> log;
    auto const generation = g.scene_generation();
    log = game_records_while([&] { g.enter_scene(c.path); });
    EXPECT_FALSE(g.has_scene());
    EXPECT_EQ(g.scene(), nullptr);
    EXPECT_EQ(g.scene_name(), c.path);
    EXPECT_EQ(g.scene_generation(), generation);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, "WARN");
    // rfind from position 0 can match only at the start of the message, so this is a test for a
    // prefix.
    EXPECT_EQ(log[0].message.rfind(c.warning, 0), 0u) << log[0];
}

// A path names a node with two pieces, or with three when the "3D" folder is given. One piece,
// four pieces or an empty path are refused as "not a node". The last two cases have an acceptable
// number of pieces and fail only when the node is looked for.
INSTANTIATE_TEST_SUITE_P(Q4GameEngine, Q4GameEngineEnter,
    ::testing::Values(EnterCase { "Empty", "", "ChangeWarp(): not a node" },
        EnterCase { "OnePiece", "Nothing", "ChangeWarp(Nothing): not a node" },
        EnterCase { "FourPieces", "3D/A/B/C.wp", "ChangeWarp(3D/A/B/C.wp): not a node" },
        EnterCase { "MissingNode", "3D/Nowhere/Here.wp", "ChangeWarp(3D/Nowhere/Here.wp): " },
        EnterCase { "LeavingTheFolder", "../../etc", "ChangeWarp(../../etc): " }),
    [](auto const& info) { return info.param.name; });

// The earlier warp must not stay on show under the new name. The generation does not change
// although the scene is gone, so has_scene() has to be asked as well. The first path uses
// backslashes, the form the game's scripts use, and is accepted.
TEST(Q4GameEngine, FailedEntryDropsTheWarpEnteredBefore)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game->enter_scene("3D\\Harbour\\Pier.wp");
    ASSERT_TRUE(w.game->has_scene());
    auto const generation = w.game->scene_generation();
    w.game->enter_scene("Harbour/Nowhere");
    EXPECT_FALSE(w.game->has_scene());
    EXPECT_EQ(w.game->scene_name(), "Harbour/Nowhere");
    EXPECT_EQ(w.game->scene_generation(), generation);
    // The frame of a game without a warp is black.
    std::vector<std::uint32_t> pixels(32 * 24, 0x123456);
    canvas::CpuCache cache;
    auto c = canvas::CpuCanvas::create(pixels, 32, 24, cache);
    ASSERT_TRUE(c);
    w.game->draw_on(*c, std::nullopt);
    // The buffer was filled with 0x123456, so a pixel that the drawing left alone would fail as
    // well. ASSERT stops at the first wrong pixel instead of reporting up to 768 of them.
    for (auto p : pixels)
        ASSERT_EQ(p, 0u);
}

// Five calls give four warnings: RemoveObject without a warp says nothing, because there is
// nothing to remove.
TEST(Q4GameBindings, WarpBindingsWithoutAWarpOnlyWarn)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    auto const log = game_records_while([&] {
        call(g, Binding::PutObject, { text("crate"), flag(true) });
        call(g, Binding::StartAnimationPart, { text("gull"), number(0), number(3), number(-1), flag(false) });
        call(g, Binding::StartAnimation, { text("gull"), number(-1), flag(false) });
        call(g, Binding::SetMarker, { text("gull"), number(1), number(0) });
        call(g, Binding::RemoveObject, { text("crate") });
    });
    EXPECT_EQ(log,
        (std::vector<Record> { rec("WARN", "PutObject: no node"), rec("WARN", "StartAnimationPart: no node"),
            rec("WARN", "StartAnimation: no node"), rec("WARN", "SetMarker: no node") }));
}

struct RepeatsCase {
    std::string name;
    double repeats;
    // The count as the animation holds it: the 32 bits of the signed number, read as unsigned.
    std::uint32_t handed_on;
};

class Q4GameBindingsRepeats : public ::testing::TestWithParam<RepeatsCase> { };

// Follows the repeat count from the script's number to the animation that plays, so the conversion
// is checked where it has its effect and not only in the reply.
TEST_P(Q4GameBindingsRepeats, StartAnimationHandsOnTheSameBits)
{
    G4_WORLD_OR_SKIP();
    auto const& c = GetParam();
    World w(world);
    w.game->enter_scene("Harbour/Pier");
    ASSERT_TRUE(w.game->has_scene());
    call(*w.game, Binding::StartAnimation, { text("gull"), number(c.repeats), flag(true) });
    auto const& animations = w.game->scene()->animations();
    // Looks the animation up by its name through a projection on the member. The result is
    // compared with end() before it is used, as a world without a gull would give no element to
    // read.
    auto const gull = std::ranges::find(animations, std::string("gull"), &quelvara4_engine::warp::Animation::name);
    ASSERT_NE(gull, animations.end());
    EXPECT_EQ(gull->playing, c.handed_on != 0); // no passes: over at once
    EXPECT_TRUE(gull->pickable);
    EXPECT_EQ(gull->play.repeats, c.handed_on);
}

// The number is first brought into the range of a signed 32-bit integer, then its bits are kept.
// So -1 becomes 4294967295 and -2 becomes 4294967294, 1e30 stops at 2147483647, and -1e30 stops at
// -2147483648, whose bits read 2147483648. NaN becomes 0, which means no pass at all.
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsRepeats,
    ::testing::Values(RepeatsCase { "DefaultMinusOneIsForEver", -1, 4294967295u }, RepeatsCase { "Three", 3, 3 },
        RepeatsCase { "MinusTwo", -2, 4294967294u }, RepeatsCase { "HugeSaturatesAtTheLargestI32", 1e30, 2147483647u },
        RepeatsCase { "HugeNegativeSaturatesAtTheSmallestI32", -1e30, 2147483648u }, RepeatsCase { "NaNIsZero", std::nan(""), 0 }),
    [](auto const& info) { return info.param.name; });

// The gull is started before it is removed, so the removal has a running animation to stop. The
// checks after it then show both that it no longer plays and that its package is gone.
TEST(Q4GameBindings, WarpBindingsActOnTheEnteredWarp)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game->enter_scene("Harbour/Pier");
    ASSERT_TRUE(w.game->has_scene());
    auto const log = game_records_while([&] {
        call(*w.game, Binding::PutObject, { text("lantern"), flag(false) });
        call(*w.game, Binding::SetMarker, { text("lantern"), number(1), number(0) });
        call(*w.game, Binding::StartAnimationPart, { text("gull"), number(1), number(-1), number(2), flag(false) });
        call(*w.game, Binding::RemoveObject, { text("gull") });
    });
    // Only warnings are ruled out, because the bindings may log at other levels without this being
    // a failure.
    for (auto const& r : log)
        EXPECT_NE(r.level, "WARN") << r;
    auto const& animations = w.game->scene()->animations();
    auto const lantern = std::ranges::find(animations, std::string("lantern"), &quelvara4_engine::warp::Animation::name);
    ASSERT_NE(lantern, animations.end());
    EXPECT_TRUE(lantern->package.has_value());
    ASSERT_FALSE(lantern->markers.empty());
    // An animation holds indices into the scene's list of markers, not the markers themselves. The
    // list must not be empty before its first index is used.
    EXPECT_TRUE(w.game->scene()->markers()[lantern->markers[0]].shown);
    auto const gull = std::ranges::find(animations, std::string("gull"), &quelvara4_engine::warp::Animation::name);
    ASSERT_NE(gull, animations.end());
    EXPECT_FALSE(gull->playing);
    EXPECT_FALSE(gull->package.has_value());
}

// A field of view of nothing, or of no number, draws and picks without a
// fault.
class Q4GameBindingsFov : public ::testing::TestWithParam<double> { };

TEST_P(Q4GameBindingsFov, OddFieldOfViewDrawsAndPicks)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game->enter_scene("Harbour/Pier");
    ASSERT_TRUE(w.game->has_scene());
    call(*w.game, Binding::SetFov, { number(GetParam()) });
    std::vector<std::uint32_t> pixels(64 * 48, 0x123456);
    canvas::CpuCache cache;
    auto c = canvas::CpuCanvas::create(pixels, 64, 48, cache);
    ASSERT_TRUE(c);
    w.game->draw_on(*c, std::array<double, 2> { 32.0, 24.0 });
    // The centre and two opposite corners of the 64 by 48 picture. 63 and 47 are the last valid
    // column and row.
    for (auto [x, y] : { std::pair { 32, 24 }, std::pair { 0, 0 }, std::pair { 63, 47 } })
        (void)w.game->click(64, 48, x, y);
    (void)w.game->frame_key(64, 48, std::nullopt);
    // Reaching this point is the result. No pixel and no pick is compared, since such angles have
    // no right picture.
    SUCCEED();
}

// Half of the angle has a tangent of zero at 0 and 360 degrees and no finite one at 180. NaN, a
// negative angle and infinity are tried too. 1e30 still fits in a float, while 1e300 is a finite
// double beyond a float's range.
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsFov,
    ::testing::Values(0.0, std::numeric_limits<double>::quiet_NaN(), -90.0, 180.0, 360.0, 1e30, 1e300,
        std::numeric_limits<double>::infinity()));

// ---------------------------------------------------------------------------
// The bindings that only log, and the interface's bindings

struct NotDoneCase {
    Binding binding;
    std::string name;
};

class Q4GameBindingsNotDone : public ::testing::TestWithParam<NotDoneCase> { };

// The record names the binding and its first argument only; the numbers 2 and 3 do not appear. No
// callback may be queued either, or a script would be told of something that did not happen.
TEST_P(Q4GameBindingsNotDone, OnlyLogsTheBindingsOwnName)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    g.enter_game();
    Reply reply;
    // The reply leaves the lambda through a captured variable, because the helper returns the log.
    auto const log = game_records_while([&] { reply = call(g, c.binding, { text("arg"), number(2), number(3) }); });
    EXPECT_EQ(reply, Reply::none());
    EXPECT_EQ(log, (std::vector<Record> { rec("INFO", c.name + "(arg): not done in the warp view yet") }));
    EXPECT_TRUE(g.take_callbacks().empty());
}

// The name serves twice, as the test's name and as the text expected in the log, so it must be
// spelt exactly as the game logs the binding.
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsNotDone,
    ::testing::Values(NotDoneCase { Binding::SetCondition, "SetCondition" }, NotDoneCase { Binding::UnsetCondition, "UnsetCondition" },
        NotDoneCase { Binding::TakeObject, "TakeObject" }, NotDoneCase { Binding::AnimationSetToEnd, "AnimationSetToEnd" },
        NotDoneCase { Binding::AnimationSetToStart, "AnimationSetToStart" }, NotDoneCase { Binding::SaveGame, "SaveGame" },
        NotDoneCase { Binding::Wait, "Wait" }, NotDoneCase { Binding::ShowPuzzle, "ShowPuzzle" },
        NotDoneCase { Binding::ShowPuzzle3, "ShowPuzzle3" }, NotDoneCase { Binding::PushAnswerObject, "PushAnswerObject" },
        NotDoneCase { Binding::AddRandomSound, "AddRandomSound" }, NotDoneCase { Binding::PlayRandomSound, "PlayRandomSound" },
        NotDoneCase { Binding::OpenUrl, "OpenUrl" }, NotDoneCase { Binding::PuzzleTimerSetDifficulty, "PuzzleTimerSetDifficulty" },
        NotDoneCase { Binding::PuzzleTimerExit, "PuzzleTimerExit" }, NotDoneCase { Binding::SetDrunkFactor, "SetDrunkFactor" }),
    [](auto const& info) { return info.param.name; });

struct LogCase {
    std::string name;
    Binding binding;
    std::vector<Arg> args;
    std::vector<Record> log;
};

class Q4GameBindingsLog : public ::testing::TestWithParam<LogCase> { };

TEST_P(Q4GameBindingsLog, LogsExactly)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    g.enter_game();
    // The check inside the lambda does not spoil the captured log: the test library writes its
    // failures to stdout, and only stderr is captured.
    auto const log = game_records_while([&] { EXPECT_EQ(call(g, c.binding, c.args), Reply::none()); });
    EXPECT_EQ(log, c.log);
}

// The braces in "hello {} there" must come out as they went in, which shows that a script's text
// is not used as a format string. An empty list means that the game logs nothing at all, not even
// at debug level. In the bare folder the documents have no places, so AddDocument finds no slot
// and drops the letter.
INSTANTIATE_TEST_SUITE_P(Q4GameBindings, Q4GameBindingsLog,
    ::testing::Values(LogCase { "PrintDebugMessage", Binding::PrintDebugMessage, { text("hello {} there") },
                          { rec("INFO", "PrintDebugMessage: hello {} there") } },
        LogCase { "PrintDebugMessageOfNothing", Binding::PrintDebugMessage, {}, { rec("INFO", "PrintDebugMessage: ") } },
        LogCase { "SetInventoryAvatar", Binding::SetInventoryAvatar, { text("Kael") }, { rec("INFO", "SetInventoryAvatar(Kael)") } },
        LogCase { "AddDocumentWithoutPlaces", Binding::AddDocument, { text("Letter") },
            { rec("WARN", "AddDocument(Letter): no free slot, dropped") } },
        LogCase { "ClearImportantDocumentsSaysNothing", Binding::ClearImportantDocuments, {}, {} },
        LogCase { "SetImportantDocumentSaysNothing", Binding::SetImportantDocument, { text("Letter") }, {} },
        LogCase { "HideDialogWithoutOne", Binding::HideDialog, {}, {} },
        LogCase { "HideAnswersWithoutAny", Binding::HideAnswers, {}, {} },
        LogCase { "StopSoundNotPlaying", Binding::StopSound, { text("Sounds/Click.wav") }, {} }),
    [](auto const& info) { return info.param.name; });

// No document is open, so the callback carries an empty text as its name. The second take shows
// that it is delivered once.
TEST(Q4GameBindings, HideDocumentQueuesTheClosedCallbackEvenWithNone)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    call(g, Binding::HideDocument);
    auto const taken = g.take_callbacks();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].name, "OnDocumentClosed");
    EXPECT_EQ(taken[0].args, (std::vector<engine::Value> { engine::Value::of_text("") }));
    EXPECT_TRUE(g.take_callbacks().empty());
}

TEST(Q4GameBindings, DiaryPagesFromScriptsAreBounded)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    call(g, Binding::SetDiaryPage, { number(3), text("Storm") });
    EXPECT_EQ(g.diary().pages(), (std::vector<std::string> { "EmptyLeft", "EmptyRight", "EmptyLeft", "Storm" }));
    EXPECT_EQ(g.diary_page(), 3u);
    call(g, Binding::SetDiaryPage, { number(-5), text("Cove") }); // page 0
    EXPECT_EQ(g.diary().pages()[0], "Cove");
    EXPECT_EQ(g.diary_page(), 0u);
    call(g, Binding::SetDiaryPage, { number(1e30), text("Far") }); // refused by the diary
    EXPECT_EQ(g.diary().pages().size(), 4u);
    call(g, Binding::ShowDiaryPage, { number(2.7) });
    EXPECT_EQ(g.diary_page(), 2u);
}

TEST(Q4GameBindings, WrongKindsOfArgumentsAreNeutral)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    // Every binding with arguments of the wrong kinds (and with none): no
    // fault, and the neutral reply where one is expected.
    for (std::size_t i = 0; i < quelvara4_script::tolua::kBindingCount; ++i) {
        auto const binding = static_cast<Binding>(i);
        if (binding == Binding::FinishGame || binding == Binding::PlayMovie)
            continue; // they start the ending or a film: tried elsewhere
        // Each place holds a kind that few bindings expect there: an object where a key usually
        // stands, a flag where a number does. An object is read as the empty text and a flag as
        // the number 0, which the expected replies rest on. The same game goes through the whole
        // loop, so effects of earlier bindings are still there for later ones.
        auto const odd = call(g, binding, { Arg::object(), flag(true), text("x"), Arg::of_text(std::nullopt), number(7) });
        auto const none = call(g, binding);
        if (binding == Binding::Selected) {
            EXPECT_EQ(odd, Reply::of_bool(true)); // the empty text, nothing selected
        } else if (binding == Binding::TestObjectLimit) {
            EXPECT_EQ(odd, Reply::of_bool(true)); // limit 0
            EXPECT_EQ(none, Reply::of_bool(true));
        } else if (binding == Binding::ObjectCount) {
            EXPECT_EQ(odd, Reply::of_number(0));
        } else if (binding == Binding::ChangeWarp) {
            EXPECT_EQ(odd, Reply::warp());
        } else {
            EXPECT_EQ(odd, Reply::none()) << i;
            EXPECT_EQ(none, Reply::none()) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Engine operations

struct ResolveCase {
    std::string name;
    std::string path;
    std::string resolved;
};

class Q4GameEngineResolve : public ::testing::TestWithParam<ResolveCase> { };

TEST_P(Q4GameEngineResolve, TextsFolderIsLookedForInAnyCase)
{
    auto const& c = GetParam();
    auto mem = bare_mem();
    // Menu.lua lies in all three places, Only.lua in two fewer, so the order of the search shows
    // in the answer. "Textsx" and "MyTexts" are near misses that must not be taken for the folder.
    for (auto const* file : { "Texts/Full/Menu.lua", "Texts/PC/Menu.lua", "Texts/Menu.lua", "Texts/PC/Only.lua",
             "Texts/Plain.lua", "Textsx/a.lua", "MyTexts/a.lua" })
        mem->insert(file, quelvara_data::ByteVec { 'x' });
    game::Game g(Q4Files(mem), 768);
    EXPECT_EQ(g.resolve(c.path), c.resolved);
}

// Only a first folder that equals "Texts", in any case and followed by a slash, is looked up, in
// the order Full, PC, plain. "texts/Only.lua" has no Full file and so becomes "Texts/PC/Only.lua".
// When no file is found the path comes back exactly as it was given, with its own case.
INSTANTIATE_TEST_SUITE_P(Q4GameEngine, Q4GameEngineResolve,
    ::testing::Values(ResolveCase { "UpperCaseFullFirst", "TEXTS/Menu.lua", "Texts/Full/Menu.lua" },
        ResolveCase { "MixedCase", "tExTs/Menu.lua", "Texts/Full/Menu.lua" },
        ResolveCase { "PcSecond", "texts/Only.lua", "Texts/PC/Only.lua" },
        ResolveCase { "PlainLast", "Texts/Plain.lua", "Texts/Plain.lua" },
        ResolveCase { "NoCandidateIsUnchanged", "texts/Missing.lua", "texts/Missing.lua" },
        ResolveCase { "LongerFolderIsUnchanged", "Textsx/a.lua", "Textsx/a.lua" },
        ResolveCase { "FolderEndingInTextsIsUnchanged", "MyTexts/a.lua", "MyTexts/a.lua" },
        ResolveCase { "NoSlash", "Texts", "Texts" }, ResolveCase { "Empty", "", "" },
        ResolveCase { "BackslashIsNoFolder", "texts\\Menu.lua", "texts\\Menu.lua" },
        ResolveCase { "EmptyRestFindsNoFile", "texts/", "texts/" }),
    [](auto const& info) { return info.param.name; });

// The last path would lead to a file that exists if the ".." were followed. It gives nothing, as a
// missing file does, so a script's path cannot climb out of the folder.
TEST(Q4GameEngine, ReadScriptGivesTheFilesBytesOrNone)
{
    auto mem = bare_mem();
    mem->insert("3D/OnGameEnter.lua", quelvara_data::ByteVec { 'a', '=', '1' });
    game::Game g(Q4Files(mem), 768);
    EXPECT_EQ(g.read_script("3D/OnGameEnter.lua"), std::optional<engine::Bytes>("a=1"));
    EXPECT_EQ(g.read_script("3D/Missing.lua"), std::nullopt);
    EXPECT_EQ(g.read_script("../3D/OnGameEnter.lua"), std::nullopt);
}

// These are called on a game that was neither entered nor given a warp. They must do nothing, and
// the layout handle is then 0.
TEST(Q4GameEngine, NeutralOperations)
{
    game::Game g(bare_folder(), 768);
    EXPECT_FALSE(g.has_scene());
    g.leave_scene();
    g.load_scene_xml("3D/A/B.xml");
    EXPECT_EQ(g.gui_layout("TeLayout", std::nullopt), 0u);
    EXPECT_TRUE(g.take_callbacks().empty());
}

TEST(Q4GameEngine, SecondTakeOfTheCallbacksIsEmpty)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    call(g, Binding::HideDocument);
    g.document_closed("Map");
    auto const first = g.take_callbacks();
    // The callbacks come in the order they were queued: first the one of HideDocument with its
    // empty name, then the one that names the map.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].args, (std::vector<engine::Value> { engine::Value::of_text("Map") }));
    EXPECT_TRUE(g.take_callbacks().empty());
    EXPECT_TRUE(g.gui_callbacks().empty());
}

// Each reason to refuse is switched on by itself and taken away again before the next one, so
// every answer can be put down to a single cause. The planks come last because nothing here takes
// them away.
TEST(Q4GameEngine, LookIsAllowedUnlessTheInterfaceOrThePlanksHoldThePointer)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    EXPECT_TRUE(g.look_allowed()); // no screens yet
    g.gui().flags().scene_clicks_pass = false;
    EXPECT_FALSE(g.look_allowed());
    g.gui().flags().scene_clicks_pass = true;
    EXPECT_TRUE(g.look_allowed());
    // The shown document is set directly, so no picture file and no click on a document is needed.
    // HideDocument then clears it the way a script would.
    g.documents().shown() = quelvara4_engine::documents::Shown { std::nullopt, "Map", "Map.png", 0, 0 };
    EXPECT_FALSE(g.look_allowed());
    call(g, Binding::HideDocument);
    EXPECT_TRUE(g.look_allowed());
    call(g, Binding::FinishGame);
    ASSERT_NE(g.planks(), nullptr);
    EXPECT_FALSE(g.look_allowed());
}

// A load makes a new script state that has to hold the game, and this needs the cell that
// Game::share sets up. A game on the stack has none, so the load gives an error and does not go
// on.
TEST(Q4GameEngine, LoadingAGameThatIsNotSharedIsAnError)
{
    game::Game g(bare_folder(), 768);
    auto loaded = g.load_from(runtime::ErrorMode::Report, 0, "save.xml");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), runtime::ScriptError::state("the game is not shared with a script side"));
}

TEST(Q4GameEngine, SharedCellReachesTheGameAndOutlivesNoGame)
{
    auto shared = std::make_shared<game::Game>(bare_folder(), 768);
    auto cell = game::Game::share(shared);
    EXPECT_EQ(cell.borrow()->resolve("Textsx/a.lua"), "Textsx/a.lua");
    EXPECT_EQ(cell.borrow()->call(engine::Call { Binding::ChangeWarp, {} }), Reply::warp());
    // A load over the cell makes a new script state on the same game.
    auto loaded = shared->load_from(runtime::ErrorMode::Report, 0, "missing.xml");
    // A save that is not there is no error at this level: load_from still gives a script state.
    ASSERT_TRUE(loaded) << loaded.error().display();
    // The game is cast to its engine base before the addresses are compared, as the base need not
    // lie at the same address as the whole object.
    EXPECT_EQ(&*loaded->engine().borrow(), static_cast<engine::Engine*>(shared.get()));
}

// One notice with the log it should leave and what the player is told. The later fields have
// defaults, so a case that only logs stops after its records.
struct EventCase {
    std::string name;
    engine::Notice notice;
    std::vector<Record> log;
    // What the player is told of the script file; nothing for no notice.
    std::optional<quelvara_base::Trouble> told = std::nullopt;
    // The file and the detail told, when they are not the notice's name and
    // message.
    std::string told_file = {};
    std::string told_detail = {};
};

// A callback that raised, made by a function of that file.
engine::Notice callback_failed_in(std::string file)
{
    // The file is set after the notice is made. It is this field that decides whether a failed
    // callback is told to the player, as the two CallbackFailed cases show.
    auto notice = engine::Notice::of(engine::NoticeKind::CallbackFailed, "OnChestClicked", "[string \"3D/Test/Hall.lua\"]:2: stuck");
    notice.file = std::move(file);
    return notice;
}

class Q4GameEngineEvent : public ::testing::TestWithParam<EventCase> { };

TEST_P(Q4GameEngineEvent, LogsTheNoticeAndTellsAFileThatFailed)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    // The notices are kept outside the game and outlast it. One left over from an earlier test
    // would otherwise be taken for this one's.
    quelvara_base::clear_notices();
    auto const log = game_records_while([&] { g.event(c.notice); });
    EXPECT_EQ(log, c.log);
    auto const notice = quelvara_base::take_notice();
    ASSERT_EQ(notice.has_value(), c.told.has_value()) << (notice ? notice->text() : "no notice");
    // One event gives one notice at most, so nothing may be left after the first take.
    EXPECT_FALSE(quelvara_base::notice_waiting());
    if (!notice)
        return;
    // Most cases leave told_file and told_detail empty and then expect the notice's own name and
    // message. Only a callback's failure differs, because its name is a function and not a file.
    EXPECT_EQ(notice->file, c.told_file.empty() ? c.notice.name : c.told_file);
    EXPECT_EQ(notice->trouble, *c.told);
    EXPECT_EQ(notice->detail, c.told_detail.empty() ? c.notice.message : c.told_detail);
    EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
}

using engine::Notice;
using engine::NoticeKind;

// A load error whose message names '<eof>' means the text ended too early and counts as Cut; any
// other load error is NotValid. An error while running is NotValid whatever its words are. A
// missing script and a callback with no known file are logged but not told.
INSTANTIATE_TEST_SUITE_P(Q4GameEngine, Q4GameEngineEvent,
    ::testing::Values(
        EventCase { "LoadFailed", Notice::of(NoticeKind::LoadFailed, "3D/A.lua", "3D/A.lua:1: '=' expected"),
            { rec("WARN", "Lua error in 3D/A.lua: 3D/A.lua:1: '=' expected") }, quelvara_base::Trouble::NotValid },
        EventCase { "LoadFailedCut", Notice::of(NoticeKind::LoadFailed, "3D/A.lua", "3D/A.lua:4: 'end' expected near '<eof>'"),
            { rec("WARN", "Lua error in 3D/A.lua: 3D/A.lua:4: 'end' expected near '<eof>'") }, quelvara_base::Trouble::Cut },
        EventCase { "FileFailed", Notice::of(NoticeKind::FileFailed, "3D/A.lua", "boom"), { rec("WARN", "Lua error in 3D/A.lua: boom") },
            quelvara_base::Trouble::NotValid },
        // A script that compiled raised while it ran: even an "<eof>" in
        // its error's words does not make the file cut.
        EventCase { "FileFailedNamingEof", Notice::of(NoticeKind::FileFailed, "3D/B.lua", "3D/B.lua:2: no '<eof>' here"),
            { rec("WARN", "Lua error in 3D/B.lua: 3D/B.lua:2: no '<eof>' here") }, quelvara_base::Trouble::NotValid },
        EventCase { "CallbackFailed", Notice::of(NoticeKind::CallbackFailed, "OnWarpEnter", "x"),
            { rec("WARN", "Lua error in OnWarpEnter: x") } },
        // A click handler, a timer or an entry function of a node script
        // that raises later in play: its file is told with the Lua error.
        EventCase { "CallbackFailedOfAFile", callback_failed_in("3D/Test/Hall.lua"),
            { rec("WARN", "Lua error in OnChestClicked: [string \"3D/Test/Hall.lua\"]:2: stuck") }, quelvara_base::Trouble::NotValid,
            "3D/Test/Hall.lua", "OnChestClicked stopped: [string \"3D/Test/Hall.lua\"]:2: stuck" },
        EventCase { "EngineReport", Notice::of(NoticeKind::EngineReport, "f", "m"), { rec("WARN", "Lua error in f: m") } },
        EventCase { "FileMissing", Notice::of(NoticeKind::FileMissing, "Diary/Diary.lua"), { rec("WARN", "missing script Diary/Diary.lua") } },
        EventCase { "CallbackStarted", Notice::callback_started("OnDocumentClosed", { engine::Value::of_text("Map") }),
            { rec("DEBUG", "callback OnDocumentClosed") } },
        EventCase { "FunctionMissing", Notice::of(NoticeKind::FunctionMissing, "OnWarpEnter"),
            { rec("DEBUG", "[TeLuaScript::Execute] La fonction : \"OnWarpEnter\" n'existe pas.") } },
        EventCase { "EnteringWarp", Notice::of(NoticeKind::EnteringWarp, "3D/Harbour/Quay.wp"), { rec("INFO", "entering 3D/Harbour/Quay.wp") } },
        EventCase { "FileStarted", Notice::of(NoticeKind::FileStarted, "3D/A.lua"), {} },
        EventCase { "GameStarting", Notice::of(NoticeKind::GameStarting), {} },
        EventCase { "BootValueRead", Notice::boot_value("firstWarpPath", engine::BootValue::of_text("A/B")), {} }),
    [](auto const& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A script's save names

struct SaveNameCase {
    std::string name;
    std::string save;
};

class Q4GameEngineSaveName : public ::testing::TestWithParam<SaveNameCase> { };

TEST_P(Q4GameEngineSaveName, NameLeavingTheFolderIsRefusedAndNothingWritten)
{
    auto const& c = GetParam();
    quelvara_testing::TempDir dir;
    // The folder lies two levels below the temporary one, so a name that climbs one or two levels
    // would still land where the count below looks.
    auto const folder = dir / "home" / "Backup";
    game::Game g(bare_folder(), 768);
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(folder);
    g.enter_game();
    // Without an entry the game would leave the save out in silence, and the warning would not
    // come.
    g.enter_scene("Nowhere/Here");
    auto const log = game_records_while([&] { g.save_game(c.save, { { "a", engine::SavedValue::of_number(1) } }); });
    EXPECT_EQ(log, (std::vector<Record> { rec("WARN", "SaveGame(" + c.save + "): the name leaves the backup folder, nothing written") }));
    std::size_t files = 0;
    // Directories are counted as well as files. A count of 0 therefore also says that the backup
    // folder itself was not created for a refused name.
    for ([[maybe_unused]] auto const& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 0u);
}

// Both kinds of slash separate folders, on any platform, and a drive letter is refused even
// without a slash. A sub-folder is refused too, although "a/b.xml" would stay inside: apart from a
// leading "Backup" the name has to be a plain file name.
INSTANTIATE_TEST_SUITE_P(Q4GameEngine, Q4GameEngineSaveName,
    ::testing::Values(SaveNameCase { "DotDot", "../x.xml" }, SaveNameCase { "DotDotAfterBackup", "Backup/../x.xml" },
        SaveNameCase { "BackslashDotDot", "..\\x.xml" }, SaveNameCase { "BackslashesEscaping", "Backup\\..\\..\\x.xml" },
        SaveNameCase { "OnlyDotDot", ".." }, SaveNameCase { "Absolute", "/tmp/x.xml" },
        SaveNameCase { "AbsoluteBackslash", "\\tmp\\x.xml" }, SaveNameCase { "DriveLetter", "C:x.xml" },
        SaveNameCase { "DriveLetterRoot", "C:\\x.xml" }, SaveNameCase { "SubFolder", "a/b.xml" },
        SaveNameCase { "Empty", "" }),
    [](auto const& info) { return info.param.name; });

// A scene's script that is there but that the reader refuses is told with
// the reader's reason; one that is not there is left out without a word,
// as scenes without a script are.
TEST(Q4GameEngine, AScriptThatCannotBeReadIsToldAndAMissingOneIsNot)
{
    for (auto const& damage : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(damage.label);
        quelvara_testing::TempDir dir;
        std::filesystem::create_directories(dir / "3D/Test");
        damage.make(dir / "3D/Test/Hall.lua");
        game::Game g(quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::StdDir>(dir.path())), 768);
        // Cleared after the game is built, so that only the two reads below can leave a notice.
        quelvara_base::clear_notices();
        EXPECT_FALSE(g.read_script("3D/Test/Hall.lua"));
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "3D/Test/Hall.lua");
        EXPECT_NE(notice->text().find(damage.reason), std::string::npos) << notice->text();
        EXPECT_FALSE(g.read_script("3D/Test/Yard.lua"));
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
}

// An emptied script runs as the nothing it holds. The entered place's own
// script may be empty in the game's copy (a place with nothing to do), so
// it is not told; the game's entry script, or a place's script read while
// another place is entered, is.
TEST(Q4GameEngine, AnEmptiedScriptRunsAsNothingAndIsToldButForThePlacesOwn)
{
    // The place is given without its extension, as a script's path would be compared:
    // "3D/Test/Hall" owns "3D/Test/Hall.lua" and no other file.
    struct Case {
        char const* entered; // the place entered first, or none
        char const* script;
        bool told;
    };
    Case const cases[] = {
        { nullptr, "3D/Test/Hall.lua", true },
        { nullptr, "3D/OnGameEnter.lua", true },
        { "3D/Test/Hall", "3D/Test/Hall.lua", false },
        { "3D/Test/Hall", "3D/OnGameEnter.lua", true },
        { "3D/Test/Yard", "3D/Test/Hall.lua", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.entered ? c.entered : "(none)") + " " + c.script);
        quelvara_testing::TempDir dir;
        std::filesystem::create_directories(dir / "3D/Test");
        quelvara_testing::write_file(dir / c.script, std::string());
        game::Game g(quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::StdDir>(dir.path())), 768);
        // The entry comes before the notices are cleared, because entering a place that has no
        // files may itself leave some.
        if (c.entered) {
            g.enter_game();
            g.enter_scene(c.entered);
        }
        quelvara_base::clear_notices();
        // An empty file gives an empty text, not the nullopt of a missing one, so the caller runs
        // it instead of treating it as absent.
        EXPECT_EQ(g.read_script(c.script), std::optional<engine::Bytes>(""));
        if (!c.told) {
            EXPECT_FALSE(quelvara_base::notice_waiting());
            continue;
        }
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, c.script);
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Empty);
        EXPECT_EQ(notice->detail, "it does not run");
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
}

// The pointer's picture there but not one that can be shown is told, with
// the reader's reason or as not valid; a missing one is left out unsaid.
TEST(Q4GameEngine, APictureThatCannotBeShownIsToldAndAMissingOneIsNot)
{
    struct Case {
        std::string label;
        std::function<void(std::filesystem::path const&)> make;
        std::string told;
    };
    // The second picture has the beginning of a PNG signature and nothing that can be decoded
    // after it. It shows that a file which is neither empty nor unreadable is still told when its
    // data cannot become a picture.
    std::vector<Case> cases {
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, ""); }, "empty" },
        { "not a picture", [](auto const& p) { quelvara_testing::write_file(p, "\x89PNG but no more"); }, "not valid data" },
    };
    for (auto const& damage : quelvara_test_support::file_damages())
        cases.push_back({ std::string(damage.label), damage.make, std::string(damage.reason) });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        quelvara_testing::TempDir dir;
        std::filesystem::create_directories(dir / "2D");
        c.make(dir / std::string(game::kArrow));
        game::Game g(quelvara4_data::files::Q4Files(std::make_shared<quelvara_data::StdDir>(dir.path())), 768);
        quelvara_base::clear_notices();
        g.load_sprite(game::kArrow);
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, game::kArrow);
        EXPECT_NE(notice->text().find(c.told), std::string::npos) << notice->text();
        // The notice of the first picture was already taken, so anything waiting now would come
        // from the missing one.
        g.load_sprite("2D/none.png");
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
}

// A leading "Backup" is dropped from the name, so both saves land side by side in the folder. The
// files are looked for without waiting first, which means that saves of these names must be on the
// disk when save_game returns.
TEST(Q4GameEngine, ScriptSaveWritesIntoTheBackupFolder)
{
    quelvara_testing::TempDir dir;
    game::Game g(bare_folder(), 768);
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(dir.path());
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    auto const log = game_records_while([&] {
        g.save_game("Backup\\3.xml", {});
        g.save_game("4.xml", {});
    });
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "3.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "4.xml"));
    EXPECT_TRUE(log.empty()) << log.size();
}

// A plain file stands where the folder should be, so the write fails whatever rights the user has.
// The failure is logged as an error, and the call returns normally.
TEST(Q4GameEngine, FailedScriptSaveIsAnError)
{
    quelvara_testing::TempDir dir;
    // The backup folder is a file: nothing can be written under it.
    quelvara_testing::write_file(dir / "Backup", std::string_view("not a folder"));
    game::Game g(bare_folder(), 768);
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(dir / "Backup");
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    auto const log = game_records_while([&] { g.save_game("save.xml", {}); });
    EXPECT_EQ(log, (std::vector<Record> { rec("ERROR", "SaveGame(save.xml): the save was not written") }));
}

// The autosave goes to the disk in the background: its failure is told to
// the player (the folder's report) at the game's next step, not before.
TEST(Q4GameEngine, AFailedAutosaveInTheBackgroundIsReportedAtTheNextStep)
{
    quelvara_testing::TempDir dir;
    // A folder takes the save's place: the rename fails.
    quelvara_testing::write_file(dir / "Backup" / "save.xml" / "in the way", std::string_view("x"));
    game::Game g(bare_folder(), 768);
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(dir / "Backup");
    std::vector<std::string> reported;
    // The callback refers to a local vector, so that vector has to live as long as the game can
    // still report.
    g.backup().report_failures([&](std::filesystem::path const& file, std::string_view) { reported.push_back(file.string()); });
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    (void)game_records_while([&] { g.save_game("save.xml", {}); });
    // Nothing may be reported from the background itself: the report is handed over by update, on
    // the thread that runs the game.
    EXPECT_TRUE(reported.empty());
    // Waits up to 10000 steps of at least a millisecond, about ten seconds, and stops as soon as
    // no write is pending. It relies on the write staying pending until update has reported it;
    // otherwise the loop could end before the report came.
    for (int i = 0; i < 10000 && g.backup().write_pending(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)game_records_while([&] { (void)g.update(16.0 * i); });
    }
    EXPECT_EQ(reported, std::vector<std::string> { (dir / "Backup" / "save.xml").string() });
}

// With no warp entered there is no place to save, so the call does nothing and logs nothing, in
// contrast to a refused name.
TEST(Q4GameEngine, ScriptSaveBeforeAnyWarpIsNoError)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    auto const log = game_records_while([&] { g.save_game("save.xml", {}); });
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(g.backup().exists("save.xml"));
}

// ---------------------------------------------------------------------------
// Real scripts on the generated game

std::string lua_of(std::string_view text) { return std::string(text); }

// The generated folder with our own script for the Pier: its first entry
// enters it again, the second puts and starts its objects.
std::filesystem::path scripted_copy(g4_world::Generated const& world, quelvara_testing::TempDir const& dir)
{
    // A copy, because the generated world is shared with other tests and the script written below
    // would change it for them.
    auto const folder = dir / "game";
    std::filesystem::copy(world.folder, folder, std::filesystem::copy_options::recursive);
    // pier_visits is a Lua global, so it outlives the warp change and the save. On any later visit
    // neither branch is taken, and a load does not add a second key or turn the view again. The
    // path's backslashes are doubled twice, once for C++ and once for Lua.
    quelvara_testing::write_file(folder / "3D" / "Harbour" / "Pier.lua",
        lua_of("function OnWarpEnter()\n"
               "  pier_visits = (pier_visits or 0) + 1\n"
               "  if pier_visits == 1 then\n"
               "    ChangeWarp(\"3D\\\\Harbour\\\\Pier.wp\")\n"
               "  elseif pier_visits == 2 then\n"
               "    PutObject(\"lantern\")\n"
               "    StartAnimation(\"gull\")\n"
               "    SetMarker(\"lantern\", 1)\n"
               "    AddToBagWithoutNotification(\"key\")\n"
               "    LookAt(90, 350)\n"
               "    has_key = TestObjectLimit(\"key\", 1)\n"
               "    keys = ObjectCount(\"key\")\n"
               "  end\n"
               "end\n"));
    return folder;
}

std::string read_golden_text(std::string const& name, std::string const& actual)
{
    auto const path = quelvara_testing::source_dir() / "libs/quelvara4_engine/tests/goldens" / name;
    // Only the value "1" rewrites the golden file. The text is written first and then read back,
    // so the comparison passes in that run and the changed file has to be looked at by hand.
    if (char const* update = std::getenv("QUELVARA_UPDATE_GOLDENS"); update && std::string(update) == "1")
        quelvara_testing::write_file(path, actual);
    return quelvara_testing::read_text(path);
}

std::optional<engine::SavedValue> global_of(runtime::Script& script, std::string_view name)
{
    auto globals = script.globals();
    EXPECT_TRUE(globals);
    // A helper that returns a value cannot use ASSERT, so the failure is noted above and an empty
    // result is returned. An empty result never equals an expected value, so a global that is not
    // there fails the caller's comparison too.
    if (!globals)
        return std::nullopt;
    for (auto const& g : *globals)
        if (g.name == name)
            return g.value;
    return std::nullopt;
}

TEST(Q4GameBindingsScript, ScriptDrivenWarpSavesAndLoadsBack)
{
    G4_WORLD_OR_SKIP();
    QUELVARA_REQUIRE_TOOL("xmllint");
    quelvara_testing::TempDir dir;
    World w(world, scripted_copy(world, dir));
    auto& g = *w.game;
    // Set before the script starts, because the first entry already changes the warp and so writes
    // an autosave.
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(dir / "saves");
    auto cell = game::Game::share(w.game);

    auto script = runtime::new_game(cell, runtime::ErrorMode::Report, 0, "3D\\Harbour\\Pier.wp");
    ASSERT_TRUE(script) << script.error().display();
    ASSERT_TRUE(g.has_scene());
    EXPECT_EQ(g.scene_name(), "3D/Harbour/Pier.wp");
    // The script's first entry changed the warp again, which wrote the
    // autosave (in the background).
    EXPECT_TRUE(g.backup().settle());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "saves" / "save.xml"));

    auto const& animations = g.scene()->animations();
    auto const find = [&](std::string const& name) {
        return std::ranges::find(animations, name, &quelvara4_engine::warp::Animation::name);
    };
    ASSERT_NE(find("lantern"), animations.end());
    EXPECT_TRUE(find("lantern")->package.has_value());
    ASSERT_FALSE(find("lantern")->markers.empty());
    EXPECT_TRUE(g.scene()->markers()[find("lantern")->markers[0]].shown);
    ASSERT_NE(find("gull"), animations.end());
    EXPECT_TRUE(find("gull")->playing);
    // The script gives no count, so the default of -1 applies, which is 4294967295 in unsigned
    // bits.
    EXPECT_EQ(find("gull")->play.repeats, 4294967295u);
    EXPECT_EQ(g.view().yaw, 90.0f);
    EXPECT_EQ(g.view().pitch, 10.0f);
    EXPECT_EQ(global_of(*script, "has_key"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(global_of(*script, "keys"), engine::SavedValue::of_number(1));
    // Set from outside, not by the Pier's script, so that after the load its value can only have
    // come from the save.
    ASSERT_TRUE(script->set_global("token", engine::LoadedValue::of_text("from the save")));

    *w.us += 3'500'000;
    auto const bag = g.inventory().to_xml();
    quelvara4_engine::game_saves::GameSaves store(w.game);
    auto const saved = store.save(*script, "save.xml");
    // The text after << is evaluated only when the comparison fails, and then saved does hold a
    // message.
    EXPECT_EQ(saved, std::nullopt) << *saved;

    auto const file = dir / "saves" / "save.xml";
    auto const saved_text = quelvara_testing::read_text(file);
    EXPECT_EQ(saved_text, read_golden_text("script_save.xml", saved_text));
    // The save has several elements at its top level, which an XML checker does not accept as a
    // document. They are put into one <Save> element, placed after the declaration because that
    // must stay first. The offset 4 is the length of "?>" with its carriage return and newline.
    auto const declaration_end = saved_text.find("?>\r\n");
    ASSERT_NE(declaration_end, std::string::npos);
    auto const wrapped = dir / "wrapped.xml";
    quelvara_testing::write_file(wrapped,
        saved_text.substr(0, declaration_end + 4) + "<Save>\r\n" + saved_text.substr(declaration_end + 4) + "</Save>\r\n");
    auto lint = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(wrapped.string()) + " 2>&1");
    EXPECT_EQ(lint.exit_code, 0) << lint.out;

    // Something else happens before the load.
    g.view().turn(-10.0, -20.0);
    call(g, Binding::RemoveFromBag, { text("key") });
    *w.us += 1'000'000;

    auto loaded = store.load("save.xml");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(g.inventory().to_xml(), bag);
    EXPECT_EQ(g.view().yaw, 90.0f);
    EXPECT_EQ(g.view().pitch, 10.0f);
    // The clock went on by 3500000 microseconds before the save and by 1000000 after it. The
    // loaded game knows 3.5 seconds, not 4.5, because the time after the save is not part of it.
    EXPECT_EQ(g.played_before(), 3.5);
    ASSERT_TRUE(g.has_scene());
    EXPECT_EQ(g.scene_name(), "3D/Harbour/Pier.wp");
    EXPECT_EQ(global_of(*loaded, "token"), engine::SavedValue::of_text("from the save"));
    EXPECT_EQ(global_of(*loaded, "gameEntered"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(global_of(*loaded, "pier_visits"), engine::SavedValue::of_number(3)); // 2 from the save, then entered
    EXPECT_EQ(global_of(*loaded, "keys"), engine::SavedValue::of_number(1));
}

TEST(Q4GameBindingsScript, HostileValuesFromAScriptAreLoggedAndBounded)
{
    G4_WORLD_OR_SKIP();
    quelvara_testing::TempDir dir;
    World w(world, scripted_copy(world, dir));
    auto& g = *w.game;
    auto cell = game::Game::share(w.game);
    auto script = runtime::new_game(cell, runtime::ErrorMode::Report, 0, "3D\\Harbour\\Pier.wp");
    ASSERT_TRUE(script) << script.error().display();
    ASSERT_TRUE(g.has_scene());
    // Written after the game has started, which works because the script is read from the folder
    // when it is run. In Lua 0/0 is not a number. The last line shows that the script goes on
    // after ChangeWarp and after the odd values.
    quelvara_testing::write_file(dir / "game" / "3D" / "Odd.lua",
        lua_of("LookAt(1e30, 0/0)\n"
               "SetFOV(0/0)\n"
               "limit = TestObjectLimit(\"nothing\", -3)\n"
               "count = ObjectCount(\"nothing\")\n"
               "ChangeWarp(nil)\n"
               "after = true\n"));
    std::vector<Record> log;
    log = game_records_while([&] { script->run_file("3D/Odd.lua"); });
    EXPECT_EQ(global_of(*script, "limit"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(global_of(*script, "count"), engine::SavedValue::of_number(0));
    EXPECT_EQ(global_of(*script, "after"), engine::SavedValue::of_bool(true));
    EXPECT_TRUE(std::isfinite(g.view().yaw));
    EXPECT_LE(std::fabs(g.view().yaw), 360.0f);
    // The pitch that is not a number counts as 0, so the view is level.
    EXPECT_EQ(g.view().pitch, 0.0f);
    EXPECT_EQ(g.fov(), static_cast<float>(std::numbers::pi / 3)); // the entry below set it again
    // ChangeWarp to nothing: the autosave of the Pier, then no warp.
    EXPECT_FALSE(g.has_scene());
    EXPECT_EQ(g.scene_name(), "");
    // Looked for among the others, since the autosave and the warp change may leave records of
    // their own.
    EXPECT_NE(std::ranges::find(log, rec("WARN", "ChangeWarp(): not a node")), log.end());
    // The frame without a warp and its key.
    std::vector<std::uint32_t> pixels(32 * 24, 0x123456);
    canvas::CpuCache cache;
    auto c = canvas::CpuCanvas::create(pixels, 32, 24, cache);
    ASSERT_TRUE(c);
    g.draw_on(*c, std::nullopt);
    (void)g.frame_key(32, 24, std::nullopt);
}

TEST(Q4GameBindingsScript, ScriptSaveNameLeavingTheFolderWritesNothing)
{
    G4_WORLD_OR_SKIP();
    quelvara_testing::TempDir dir;
    World w(world, scripted_copy(world, dir));
    auto& g = *w.game;
    // Two levels deep, so that the name with two ".." would end in the temporary folder, where it
    // can be checked for. The check one level up covers a name of which only one step was
    // followed.
    g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(dir / "saves" / "Backup");
    auto cell = game::Game::share(w.game);
    auto script = runtime::new_game(cell, runtime::ErrorMode::Report, 0, "3D\\Harbour\\Pier.wp");
    ASSERT_TRUE(script) << script.error().display();
    // From a script SaveGame does write, although the binding called directly only logs that it is
    // not done: the script side carries it out through save_game. The second save shows that a
    // refused name does not stop the script.
    quelvara_testing::write_file(dir / "game" / "3D" / "Evil.lua", lua_of("SaveGame(\"..\\\\..\\\\escaped.xml\")\nSaveGame(\"Backup\\\\1.xml\")\n"));
    std::vector<Record> log;
    log = game_records_while([&] { script->run_file("3D/Evil.lua"); });
    EXPECT_FALSE(std::filesystem::exists(dir / "saves" / "escaped.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "saves" / "Backup" / "1.xml"));
    EXPECT_NE(std::ranges::find(log, rec("WARN", "SaveGame(..\\..\\escaped.xml): the name leaves the backup folder, nothing written")),
        log.end());
}

} // namespace

} // namespace game_game_engine_test

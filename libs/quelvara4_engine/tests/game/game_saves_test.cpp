// The game object's saves: where the backup folder goes, saving before and
// after the first warp, the autosave when leaving, opening and restoring a
// save (its odd values in a table), a save of the generated game written to
// disk, checked by xmllint and read back, and a write that fails.
#include "quelvara4_engine/game/game.h"

#include "quelvara_data/files.h"

#include "quelvara_base/log.h"
#include "quelvara_base/testing/quelvara_testing.h"

#include "quelvara_test_support/g4_world.h"

#include "game_fixture.h"

#include <gtest/gtest.h>


#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game_game_saves_test {

namespace {

namespace game = quelvara4_engine::game;
namespace engine = quelvara4_script::engine;
namespace runtime = quelvara4_script::runtime;
using engine::SaveOpening;
using quelvara4_data::files::Q4Files;

using q4_game_fixture::bare_folder;

// What an operation logs at information level and above.
template<class F>
std::string log_while(F&& operation)
{
    // The level drops to "info" before the capture starts, so information messages reach stderr at
    // all. Going back to "warn" after the capture keeps the tests that follow quiet.
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    operation();
    // Ends the capture as well as reading it, so a second capture can start later.
    auto out = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    return out;
}

// A game whose clock the test moves, in microseconds.
struct Clocked {
    // Shared with the clock function below, so a test moves the game's time by writing through
    // this pointer. It starts at 0 here.
    std::shared_ptr<std::uint64_t> us = std::make_shared<std::uint64_t>(0);
    game::Game game;

    explicit Clocked(Q4Files files) : game(std::move(files), 768)
    {
        // The lambda copies the shared pointer instead of holding `this`, so the clock doesn't
        // depend on where this struct lives.
        game.set_clock([us = us] { return *us; });
    }
};

// Puts the XML declaration before `body` and adds no root element: a save's elements stand side by
// side at the top level. Lines end in "\n" here while the game writes "\r\n", so these tests also
// rely on reading accepting the plain form.
std::string save_with(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + std::string(body);
}

// ---------------------------------------------------------------------------
// Restoring odd saves

struct RestoreCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores.
    std::string name;
    std::string body;
    // The path `restore_save` must return; empty when the save names no warp.
    std::string warp;
    // The view expected after restoring, in degrees, starting from the untouched view of a new
    // game.
    float yaw;
    float pitch;
    // Seconds taken over from the save; 0 when the element is absent or its value is refused.
    double played_before;
};

class Q4GameSavesRestore : public ::testing::TestWithParam<RestoreCase> { };

// Runs the two steps of loading for one row. `open_save` parses the file and leaves it pending;
// `restore_save` applies it, returns the warp path and clears the pending state.
TEST_P(Q4GameSavesRestore, RestoresWhatTheSaveHolds)
{
    auto const& c = GetParam();
    game::Game g(bare_folder(), 768);
    g.enter_game();
    ASSERT_TRUE(g.backup().write("1.xml", save_with(c.body)));
    auto opened = g.open_save("1.xml");
    // The rows hold no script globals, yet the kind is still Globals: an empty list counts as a
    // save that opened.
    EXPECT_EQ(opened.kind, SaveOpening::Kind::Globals);
    EXPECT_TRUE(g.has_pending_save());
    EXPECT_EQ(g.restore_save(), c.warp);
    EXPECT_FALSE(g.has_pending_save());
    // Exact float comparison works because the expected angles are whole numbers, which a float
    // holds without rounding.
    EXPECT_EQ(g.view().yaw, c.yaw);
    EXPECT_EQ(g.view().pitch, c.pitch);
    EXPECT_EQ(g.played_before(), c.played_before);
}

// The rows pin the ranges. Pitch is clamped to -55..45, so 50 gives 45 and -80 gives -55. Yaw
// isn't clamped: 400 gives 0, not 40 or 360. Values that are no finite number, such as "nan",
// "inf" or "-1e999", give 0 and not the nearest limit, and so does 1e300, which a double holds but
// a float can't. A negative time also counts as 0.
INSTANTIATE_TEST_SUITE_P(Q4GameSaves, Q4GameSavesRestore,
    ::testing::Values(
        RestoreCase { "Plain", "<WarpName name=\"Harbour/Pier\" />\n<Orientation x=\"30\" y=\"-10\" />\n<PlayedTime value=\"12.5\" />\n",
            "Harbour/Pier", 30.0f, -10.0f, 12.5 },
        RestoreCase { "BeyondAFullTurnIsZero", "<WarpName name=\"A/B\" />\n<Orientation x=\"400\" y=\"50\" />\n", "A/B", 0.0f, 45.0f, 0 },
        RestoreCase { "PitchBelowTheFloorIsClamped", "<Orientation x=\"-360\" y=\"-80\" />\n", "", -360.0f + 360.0f, -55.0f, 0 },
        RestoreCase { "NoWarpNameIsAnEmptyPath", "<PlayedTime value=\"100\" />\n", "", 0.0f, 0.0f, 100 },
        RestoreCase { "WarpWithoutName", "<WarpName />\n", "", 0.0f, 0.0f, 0 },
        RestoreCase { "NotNumbers", "<Orientation x=\"nan\" y=\"inf\" />\n<PlayedTime value=\"soon\" />\n", "", 0.0f, 0.0f, 0 },
        RestoreCase { "HugeValues", "<Orientation x=\"1e300\" y=\"-1e999\" />\n<PlayedTime value=\"1e999\" />\n", "", 0.0f, 0.0f, 0 },
        RestoreCase { "NegativeTime", "<PlayedTime value=\"-5\" />\n", "", 0.0f, 0.0f, 0 },
        RestoreCase { "WarpLeavingTheGameIsOnlyAPath", "<WarpName name=\"../../etc\" />\n", "../../etc", 0.0f, 0.0f, 0 },
        RestoreCase { "FirstElementOfItsNameCounts",
            "<WarpName name=\"A/First\" />\n<WarpName name=\"A/Second\" />\n<PlayedTime value=\"7\" />\n<PlayedTime value=\"9\" />\n",
            "A/First", 0.0f, 0.0f, 7 }),
    [](auto const& info) { return info.param.name; });

// Checks that a saved orientation is a target and not an offset. From yaw 100 a saved 15 must end
// at 15, not 115, and from pitch 20 a saved 50 ends at the upper limit of 45.
TEST(Q4GameSaves, OrientationTurnsFromTheCurrentView)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.view().turn(-100.0, 20.0); // yaw 100, pitch 20
    ASSERT_TRUE(g.backup().write("1.xml", save_with("<Orientation x=\"15\" y=\"50\" />\n")));
    g.open_save("1.xml");
    g.restore_save();
    EXPECT_EQ(g.view().yaw, 15.0f);
    EXPECT_EQ(g.view().pitch, 45.0f);
}

TEST(Q4GameSaves, PlayedTimeRunsOnFromTheLoadedSave)
{
    Clocked c(bare_folder());
    *c.us = 5'000'000;
    // The clock stands still at 5 s through entering, opening and restoring, so the elapsed part
    // is exactly what is added afterwards.
    c.game.enter_game();
    c.game.enter_scene("Nowhere/Here");
    ASSERT_TRUE(c.game.backup().write("1.xml", save_with("<PlayedTime value=\"100\" />\n")));
    c.game.open_save("1.xml");
    c.game.restore_save();
    *c.us += 2'500'000;
    // 100 s from the save plus 2.5 s on the clock. 102.5 has an exact binary form, so plain
    // equality holds; 102.500001 has none, hence the tolerant comparison for the next check.
    EXPECT_EQ(c.game.save_parts().played_time, 102.5);
    *c.us += 1; // a microsecond is the step
    EXPECT_DOUBLE_EQ(c.game.save_parts().played_time, 102.500001);
}

TEST(Q4GameSaves, MissingSaveGivesMissingAndLogsNothing)
{
    game::Game g(bare_folder(), 768);
    SaveOpening opened;
    // `log_while` listens from information level up, so even a harmless message about the absent
    // file would fail the test.
    auto log = log_while([&] { opened = g.open_save("7.xml"); });
    EXPECT_EQ(opened.kind, SaveOpening::Kind::Missing);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(g.has_pending_save());
}

TEST(Q4GameSaves, NonXmlSaveIsUnreadableAndWarned)
{
    game::Game g(bare_folder(), 768);
    // An unclosed tag, written without `save_with`, so the parser fails inside the first element.
    ASSERT_TRUE(g.backup().write("2.xml", "<Inventory"));
    SaveOpening opened;
    auto log = quelvara_testing::warnings_while([&] { opened = g.open_save("2.xml"); });
    EXPECT_EQ(opened.kind, SaveOpening::Kind::Unreadable);
    // The text stops before the byte offset, which leaves the parser free to report another
    // position.
    EXPECT_NE(log.find("Failed to load file \"Backup/2.xml\" (XML error at byte"), std::string::npos) << log;
    EXPECT_FALSE(g.has_pending_save());
    // Kept aside, so that no later save replaces it.
    EXPECT_FALSE(g.backup().exists("2.xml"));
    EXPECT_EQ(g.backup().read("2.xml.damaged"), "<Inventory");
    EXPECT_NE(log.find("kept as 2.xml.damaged"), std::string::npos) << log;
}

// Each way a save on disk may be damaged, or be no save at all: the save
// cannot be opened, is kept aside under a name of its own with the reason
// in the log, and the save the game then writes leaves it whole.
TEST(Q4GameSaves, ADamagedSaveOnDiskSurvivesTheNextSave)
{
    quelvara_testing::TempDir dir;
    // Serves twice: cut short it makes the first kind of damage, and whole it is the later save
    // that must not touch the file set aside.
    auto const whole = save_with("<Number name=\"b\" value=\"2\" />\n<Boolean name=\"a\" value=\"1\" />\n");
    struct Damage {
        char const* label;
        std::function<void(std::filesystem::path const&)> make;
        // A piece of the log line expected for this damage; `trouble` is the same finding as the
        // game hands it to its caller.
        char const* reason;
        quelvara_base::Trouble trouble;
    } const damages[] = {
        { "cut to a third", [&](auto const& p) { quelvara_testing::write_file(p, whole.substr(0, whole.size() / 3)); }, "XML error", quelvara_base::Trouble::NotValid },
        { "random bytes", [](auto const& p) { quelvara_testing::write_file(p, std::string("\x01\xFE<\x00\x9A", 5)); }, "XML error", quelvara_base::Trouble::NotValid },
        { "a folder", [](auto const& p) { std::filesystem::create_directories(p / "inside"); }, "not a regular file", quelvara_base::Trouble::NotRegularFile },
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, std::string()); }, "(empty)", quelvara_base::Trouble::Empty },
        { "a declaration alone", [](auto const& p) { quelvara_testing::write_file(p, save_with("\n")); }, "(not a save: it holds no element)",
            quelvara_base::Trouble::NotValid },
        { "another root element", [](auto const& p) { quelvara_testing::write_file(p, save_with("<Settings><WarpName name=\"A/B\" /></Settings>\n")); },
            "(not a save: its root element is <Settings>)", quelvara_base::Trouble::NotValid },
        { "2 GiB", [](auto const& p) {
             // One byte is written and the file is then stretched, so its length is 2 GiB without
             // that much data being written. The cast comes before the shift because 2 << 30 is
             // 2147483648, one more than a 32-bit int can hold.
             quelvara_testing::write_file(p, "<");
             std::filesystem::resize_file(p, std::uint64_t(2) << 30);
         }, "too large", quelvara_base::Trouble::TooLarge },
    };
    for (auto const& d : damages) {
        // A folder for each damage, so the ".damaged" names of one round can't affect the
        // numbering in the next.
        auto const folder = dir / d.label;
        std::filesystem::create_directories(folder);
        d.make(folder / "save.xml");
        game::Game g(bare_folder(), 768);
        // Replaces the game's backup folder directly, without `configure_saves`, so that it opens
        // the very file damaged above.
        g.backup() = quelvara4_engine::saves::BackupFolder::on_disk(folder);
        SaveOpening opened;
        auto log = quelvara_testing::warnings_while([&] { opened = g.open_save("save.xml"); });
        EXPECT_EQ(opened.kind, SaveOpening::Kind::Unreadable) << d.label;
        EXPECT_NE(log.find(d.reason), std::string::npos) << d.label << ": " << log;
        EXPECT_NE(log.find("kept as"), std::string::npos) << d.label << ": " << log;
        // What the game keeps for its caller about the refused save: the kind of trouble and the
        // name it was kept under.
        auto const told = g.take_unloadable_save();
        // Fatal, because `told` is dereferenced right after; a failure here also ends the
        // remaining rounds.
        ASSERT_TRUE(told) << d.label;
        EXPECT_EQ(told->trouble, d.trouble) << d.label;
        EXPECT_EQ(told->kept_as, "save.xml.damaged") << d.label;
        // The file was moved, not copied: the old name is free for the next save. This holds for
        // the damage that is a folder too.
        EXPECT_FALSE(std::filesystem::exists(folder / "save.xml")) << d.label;
        EXPECT_TRUE(std::filesystem::exists(folder / "save.xml.damaged")) << d.label;
        // The next save is written beside it.
        ASSERT_TRUE(g.backup().write("save.xml", whole)) << d.label;
        EXPECT_TRUE(std::filesystem::exists(folder / "save.xml.damaged")) << d.label;
        // A second damaged save is kept under the next name.
        std::filesystem::remove(folder / "save.xml");
        // "save.xml.damaged" is still taken from the first round, so this one must go to
        // "save.xml.damaged-2" and not overwrite it.
        quelvara_testing::write_file(folder / "save.xml", "<cut");
        quelvara_testing::warnings_while([&] { opened = g.open_save("save.xml"); });
        EXPECT_TRUE(std::filesystem::exists(folder / "save.xml.damaged-2")) << d.label;
    }
}

TEST(Q4GameSaves, OpeningGivesTheGlobalsInFileOrder)
{
    game::Game g(bare_folder(), 768);
    // "b" stands before "a" on purpose: a reader that sorted the globals by name would swap them
    // and fail.
    ASSERT_TRUE(g.backup().write("3.xml", save_with("<Number name=\"b\" value=\"2\" />\n<Boolean name=\"a\" value=\"1\" />\n")));
    auto opened = g.open_save("3.xml");
    ASSERT_EQ(opened.kind, SaveOpening::Kind::Globals);
    // Fatal, since the checks below index both entries.
    ASSERT_EQ(opened.globals.size(), 2u);
    EXPECT_EQ(opened.globals[0].first, "b");
    EXPECT_EQ(opened.globals[0].second, engine::LoadedValue::of_number(2));
    EXPECT_EQ(opened.globals[1].first, "a");
    // The element's name decides the type: value "1" in a Boolean becomes true, not the number 1.
    EXPECT_EQ(opened.globals[1].second, engine::LoadedValue::of_bool(true));
}

// Restoring uses up the opened save. `enter_game` sets the 40 s back to 0 in between, so a second
// restore that still held the save would show as 40 again.
TEST(Q4GameSaves, SecondRestoreWithoutOpeningRestoresNothing)
{
    game::Game g(bare_folder(), 768);
    ASSERT_TRUE(g.backup().write("1.xml", save_with("<WarpName name=\"A/B\" />\n<PlayedTime value=\"40\" />\n")));
    g.open_save("1.xml");
    EXPECT_EQ(g.restore_save(), "A/B");
    g.enter_game(); // played_before back to 0
    EXPECT_EQ(g.restore_save(), "");
    EXPECT_EQ(g.played_before(), 0);
}

// `leave_game` must discard a save that was opened but not restored, or its warp and times could
// leak into the next game.
TEST(Q4GameSaves, LeavingDropsTheOpenedSave)
{
    game::Game g(bare_folder(), 768);
    ASSERT_TRUE(g.backup().write("1.xml", save_with("<WarpName name=\"A/B\" />\n")));
    g.open_save("1.xml");
    g.leave_game();
    EXPECT_FALSE(g.has_pending_save());
    EXPECT_EQ(g.restore_save(), "");
}

TEST(Q4GameSaves, SaveBeforeTheFirstWarpWritesNothing)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    // Starts as true, so the false checked below can come only from `save_to`.
    bool written = true;
    auto log = log_while([&] { written = g.save_to("0.xml", {}); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(g.backup().exists("0.xml"));
    EXPECT_NE(log.find("SaveGame(0.xml): no node yet, nothing written"), std::string::npos) << log;
}

// Makes a script on an engine of its own with one number global, visits = 4, for the autosave to
// pick up. The checks are EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value.
runtime::Script script_with_a_global()
{
    auto script = runtime::Script::create(engine::EngineHandle(std::make_shared<engine::Engine>()), runtime::ErrorMode::Report, 0);
    EXPECT_TRUE(script);
    EXPECT_TRUE(script->set_global("visits", engine::LoadedValue::of_number(4)));
    // `*script` is an lvalue, so without the move this would ask for a copy.
    return std::move(*script);
}

// Contrast with `save_to`, which logs "no node yet" in the same state: `leave` must skip the
// autosave without a word, since the player asked for no save.
TEST(Q4GameSaves, LeavingBeforeTheFirstWarpWritesNoAutosaveAndSaysNothing)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    auto script = script_with_a_global();
    auto log = log_while([&] { g.leave(&script); });
    EXPECT_FALSE(g.backup().exists("save.xml"));
    EXPECT_EQ(log.find("SaveGame"), std::string::npos) << log;
    EXPECT_EQ(log.find("autosave"), std::string::npos) << log;
}

TEST(Q4GameSaves, LeavingAWarpAutosavesTheGlobalsThenLeaves)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    // The bare folder has no such scene, but the name is still taken as the current warp, which is
    // enough to allow saving.
    g.enter_scene("Nowhere/Here");
    auto script = script_with_a_global();
    auto log = log_while([&] { g.leave(&script); });
    // The autosave has the fixed name "save.xml". Finding the warp in it while `scene_name` is
    // empty afterwards shows the order: save first, then leave.
    auto bytes = g.backup().read("save.xml");
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("<WarpName name=\"Nowhere/Here\" />\r\n"), std::string::npos) << *bytes;
    // No closing quote after the 4, so the check accepts whatever decimals the number is printed
    // with.
    EXPECT_NE(bytes->find("<Number name=\"visits\" value=\"4"), std::string::npos) << *bytes;
    EXPECT_NE(log.find("SaveGame(save.xml): "), std::string::npos) << log;
    // The line break right after "globals" tells success from failure, where the same line goes on
    // with ", not written".
    EXPECT_NE(log.find(" globals\n"), std::string::npos) << log; // written
    EXPECT_EQ(g.scene_name(), "");
}

// The globals come from the script, so with a null one `leave` writes no autosave, even though a
// warp has been entered.
TEST(Q4GameSaves, LeavingWithoutAScriptOnlyLeaves)
{
    game::Game g(bare_folder(), 768);
    g.enter_game();
    g.enter_scene("Nowhere/Here");
    g.leave(nullptr);
    EXPECT_FALSE(g.backup().exists("save.xml"));
    EXPECT_EQ(g.scene_name(), "");
}

// ---------------------------------------------------------------------------
// Where the saves go

engine::BootValue text(std::string t) { return engine::BootValue::of_text(std::move(t)); }

// Follows the template step by step: $(CSIDL_PERSONAL) becomes "Documents" under the given home,
// $(APPNAME) becomes the application title, and the backslashes become folder separators.
// `start_loaded_game` then hands back the first warp from the boot values.
TEST(Q4GameSaves, BackupFolderFollowsTheTemplateUnderTheHome)
{
    quelvara_testing::TempDir dir;
    game::Game g(bare_folder(), 768);
    runtime::BootVars boot;
    boot.application_title = text("Quest");
    boot.backup_path_template = text("$(CSIDL_PERSONAL)\\$(APPNAME)\\Backup");
    boot.first_warp_path = text("Harbour/Pier");
    g.configure_saves(boot, dir.path());
    EXPECT_EQ(g.first_warp(), "Harbour/Pier");
    // Fatal, because the folder is dereferenced on the next line.
    ASSERT_TRUE(g.backup().is_disk());
    EXPECT_EQ(*g.backup().folder(), dir / "Documents" / "Quest" / "Backup");
    EXPECT_EQ(g.start_loaded_game(), "Harbour/Pier");
}

TEST(Q4GameSaves, WithoutATemplateSavesStillGoToDisk)
{
    quelvara_testing::TempDir dir;
    game::Game g(bare_folder(), 768);
    runtime::BootVars boot;
    boot.application_title = text("Quest");
    // A number where text is expected counts as no template, which is why the log says "template
    // None". The saves then fall back to "saves" directly under the home.
    boot.backup_path_template = engine::BootValue::of_number(3);
    std::string log = quelvara_testing::warnings_while([&] { g.configure_saves(boot, dir.path()); });
    EXPECT_NE(log.find("no backup folder (template None, name Some(\"Quest\")): saves in "), std::string::npos) << log;
    ASSERT_TRUE(g.backup().is_disk());
    EXPECT_EQ(*g.backup().folder(), dir / "saves");
    EXPECT_EQ(g.first_warp(), "");
}

// The template is valid, but without a home there is nothing to put it under, so no disk folder is
// chosen.
TEST(Q4GameSaves, WithoutAHomeSavesStayInMemory)
{
    game::Game g(bare_folder(), 768);
    runtime::BootVars boot;
    boot.application_title = text("Quest");
    boot.backup_path_template = text("$(CSIDL_PERSONAL)\\$(APPNAME)");
    g.configure_saves(boot, std::nullopt);
    EXPECT_FALSE(g.backup().is_disk());
}

// ---------------------------------------------------------------------------
// A write that fails

TEST(Q4GameSaves, FailedWriteIsReportedAndKeepsTheOldSave)
{
    quelvara_testing::TempDir dir;
    game::Game g(bare_folder(), 768);
    runtime::BootVars boot;
    boot.application_title = text("Quest");
    boot.backup_path_template = text("$(CSIDL_PERSONAL)\\$(APPNAME)");
    g.configure_saves(boot, dir.path());
    g.enter_game();
    g.enter_scene("Old/Place");
    // This save must succeed: its bytes are the ones the failing write has to leave alone.
    ASSERT_TRUE(g.save_to("1.xml", {}));
    auto const file = dir / "Documents" / "Quest" / "1.xml";
    auto const old = quelvara_testing::read_text(file);
    ASSERT_NE(old.find("Old/Place"), std::string::npos);

    // Another place than the first save, so old and new contents can't be mistaken for each other.
    g.enter_scene("New/Place");
    // Larger than the limit; the captured log stays below it.
    std::vector<engine::SavedGlobal> const globals { { "long", engine::SavedValue::of_text(std::string(64 * 1024, 'x')) } };
    bool written = true;
    std::string log;
    {
        // The text alone is 65536 bytes against a limit of 16384, so the write must fail partway.
        // The inner block lifts the limit before the files are read and the results reported.
        quelvara_testing::FileSizeLimit limit(16 * 1024);
        log = log_while([&] { written = g.save_to("1.xml", globals); });
    }
    EXPECT_FALSE(written);
    EXPECT_NE(log.find("SaveGame(1.xml): "), std::string::npos) << log;
    EXPECT_NE(log.find(" globals, not written"), std::string::npos) << log;
    EXPECT_NE(log.find("ActionManager::Save: error"), std::string::npos) << log;
    // The whole file is compared, so a truncated or partly overwritten save would fail as well.
    EXPECT_EQ(quelvara_testing::read_text(file), old);
    std::size_t files = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(file.parent_path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

// ---------------------------------------------------------------------------
// The generated game

struct World {
    // The same clock arrangement as in `Clocked`, but starting at 1 s, so the played time has to
    // be a difference and not the raw clock value.
    std::shared_ptr<std::uint64_t> us = std::make_shared<std::uint64_t>(1'000'000);
    game::Game game;
    explicit World(g4_world::Generated const& world) : game(q4_game_fixture::generated_files(world), 768, world.table())
    {
        game.set_clock([us = us] { return *us; });
    }
};

TEST(Q4GameSaves, SaveOfTheGeneratedGameIsWellFormedAndComesBack)
{
    // Brings `world` into scope, or skips the test when the generated game isn't available.
    G4_WORLD_OR_SKIP();
    QUELVARA_REQUIRE_TOOL("xmllint");
    quelvara_testing::TempDir dir;
    World w(world);
    runtime::BootVars boot;
    boot.application_title = text("Quest");
    boot.backup_path_template = text("$(CSIDL_APPDATA)\\$(APPNAME)\\Backup");
    w.game.configure_saves(boot, dir.path());
    w.game.enter_game();
    w.game.enter_scene("Harbour/Pier");
    // Unlike with the bare folder, this scene exists and must really load.
    ASSERT_NE(w.game.scene(), nullptr);

    // Something in every model.
    w.game.add_to_bag("key", false);
    // A world without document pages has nothing to add and passes; one with pages must accept
    // "Letter".
    ASSERT_TRUE(w.game.documents().add("Letter") || w.game.documents().pages().empty());
    ASSERT_TRUE(w.game.diary().set_page(2, "Storm"));
    w.game.puzzle_timer() = quelvara4_engine::documents::PuzzleTimer { 0, 90 };
    w.game.view().turn(-33.0, 12.0);
    *w.us += 4'250'000;

    // Snapshots of the state before saving, compared with the restored state at the end.
    auto const inventory_xml = w.game.inventory().to_xml();
    std::string bag;
    inventory_xml.print_bytes(0, bag);
    // Makes sure the key is really in the bag; otherwise the later comparison could pass with two
    // empty inventories.
    ASSERT_NE(bag.find("\"key\""), std::string::npos) << bag;
    auto const documents_xml = w.game.documents().to_xml();
    auto const diary = w.game.diary();
    auto const yaw = w.game.view().yaw;
    auto const pitch = w.game.view().pitch;
    // The ampersand and the quotes must be escaped in the file and come back unescaped after
    // loading.
    std::vector<engine::SavedGlobal> globals { { "door_open", engine::SavedValue::of_bool(true) },
        { "name", engine::SavedValue::of_text("Ann & \"Bo\"") } };
    ASSERT_TRUE(w.game.save_to("0.xml", globals));

    auto const file = dir / "AppData" / "Quest" / "Backup" / "0.xml";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    auto const saved = quelvara_testing::read_text(file);
    // The game's save holds several top-level elements after its
    // declaration: xmllint reads them wrapped in one root.
    auto const declaration_end = saved.find("?>\r\n");
    // `rfind` with position 0 matches only at the very start, so nothing may come before the
    // declaration.
    ASSERT_EQ(saved.rfind("<?xml ", 0), 0u) << saved;
    // Checked before the + 4 below, which skips the four characters of "?>\r\n".
    ASSERT_NE(declaration_end, std::string::npos);
    auto const wrapped = dir / "wrapped.xml";
    quelvara_testing::write_file(wrapped,
        saved.substr(0, declaration_end + 4) + "<Save>\r\n" + saved.substr(declaration_end + 4) + "</Save>\r\n");
    // "2>&1" puts xmllint's error messages into the captured output, so a failure shows them.
    auto lint = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(wrapped.string()) + " 2>&1");
    EXPECT_EQ(lint.exit_code, 0) << lint.out;
    // The clock moved 4250000 microseconds since the game was entered, which is 4.25 s, written
    // with six decimals.
    EXPECT_NE(saved.find("<PlayedTime value=\"4.250000\" />\r\n"), std::string::npos) << saved;

    // A new game, then the save loaded into it.
    w.game.leave_game();
    // Leaving must really clear the models; if the old state survived, the comparisons after
    // loading would prove nothing.
    EXPECT_NE(w.game.inventory().to_xml(), inventory_xml);
    EXPECT_EQ(w.game.puzzle_timer(), (quelvara4_engine::documents::PuzzleTimer {}));
    // The loading sequence: start the game, open the file, take its globals, restore the models,
    // then enter the returned warp.
    w.game.start_loaded_game();
    auto opened = w.game.open_save("0.xml");
    ASSERT_EQ(opened.kind, SaveOpening::Kind::Globals);
    ASSERT_EQ(opened.globals.size(), 2u);
    EXPECT_EQ(opened.globals[1].second, engine::LoadedValue::of_text("Ann & \"Bo\""));
    auto const warp = w.game.restore_save();
    EXPECT_EQ(warp, "Harbour/Pier");
    EXPECT_EQ(w.game.inventory().to_xml(), inventory_xml);
    EXPECT_EQ(w.game.documents().to_xml(), documents_xml);
    EXPECT_EQ(w.game.diary(), diary);
    EXPECT_EQ(w.game.puzzle_timer(), (quelvara4_engine::documents::PuzzleTimer { 0, 90 }));
    // Exact equality: the angles must come through the text form without losing a bit.
    EXPECT_EQ(w.game.view().yaw, yaw);
    EXPECT_EQ(w.game.view().pitch, pitch);
    EXPECT_EQ(w.game.played_before(), 4.25);
    // `restore_save` returns the path without entering it, so the caller makes the warp. The scene
    // must load again from the name in the save.
    w.game.enter_scene(warp);
    EXPECT_NE(w.game.scene(), nullptr);
}

} // namespace

} // namespace game_game_saves_test

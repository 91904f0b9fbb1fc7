// Boot values, new and loaded games, warp changes and the savable globals.
#include "fake_engine.h"

namespace quelvara4_script_test {
namespace {

using brinevm::Tag;
using brinevm::Val;
using engine::BootValue;
using runtime::ErrorMode;
using V = std::vector<std::string>;

// Each of the four boot files gets a different fate: text, a number, a name borrowed from another
// file, and a syntax error. The second file also sets leaked and the third copies it into
// versionString, so an empty versionString shows that no global crosses from one file's state to
// the next.
TEST(Q4ScriptWarp, BootValuesEachInTheirOwnState)
{
    Rig rig;
    rig.fake->scripts["Texts/ApplicationTitle.lua"] = "applicationTitle = 'Tidefall'";
    rig.fake->scripts["Texts/BackupPathTemplate.lua"] = "backupPathTemplate = 42 leaked = 1";
    rig.fake->scripts["Texts/Version.lua"] = "versionString = leaked";
    rig.fake->scripts["Texts/FirstWarpPath.lua"] = "x = = 1";
    auto vars = runtime::read_boot_vars(rig.handle, 0);
    ASSERT_TRUE(vars);
    EXPECT_EQ(vars->application_title, BootValue::of_text("Tidefall"));
    EXPECT_EQ(vars->backup_path_template, BootValue::of_number(42));
    EXPECT_EQ(vars->version_string, std::nullopt);
    EXPECT_EQ(vars->first_warp_path, std::nullopt);
    auto log = rig.take();
    // A file that loads logs FileStarted and BootValueRead, so four files give eight entries; the
    // syntax error in the last one adds a LoadFailed between its two, at index 7.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], "FileStarted(\"Texts/ApplicationTitle.lua\")");
    EXPECT_EQ(log[1], "BootValueRead(\"applicationTitle\", Some(Text(\"Tidefall\")))");
    EXPECT_EQ(log[2], "FileStarted(\"Texts/BackupPathTemplate.lua\")");
    EXPECT_EQ(log[5], "BootValueRead(\"versionString\", None)");
    EXPECT_TRUE(log[7].starts_with("LoadFailed(\"Texts/FirstWarpPath.lua\"")) << log[7];
}

TEST(Q4ScriptWarp, NewGameOrder)
{
    Rig rig;
    rig.fake->scripts["3D/OnGameEnter.lua"] = "started = true";
    rig.fake->scripts["Zone/First.lua"] = "function OnWarpEnter() here = warpName end";
    // The literal holds two backslashes in a row; the path is normalised before use, so the
    // engine, the log and warpName all get Zone/First.
    auto s = runtime::new_game(rig.handle, ErrorMode::Report, 0, "Zone\\\\First");
    ASSERT_TRUE(s);
    // Neither OnWarpLeave nor a save appears, because the engine has no scene before the first
    // warp. A missing file is logged and the start goes on.
    EXPECT_EQ(rig.take(), (V {
        "GameStarting",
        "FileStarted(\"3D/OnGameEnter.lua\")",
        "FileStarted(\"Diary/Diary.lua\")", "FileMissing(\"Diary/Diary.lua\")",
        "FileStarted(\"Inventory/InventoryScripts.lua\")", "FileMissing(\"Inventory/InventoryScripts.lua\")",
        "EnteringWarp(\"Zone/First\")",
        "enter_scene Zone/First",
        "load_scene_xml Zone/First.xml",
        "FileStarted(\"Zone/First.lua\")",
        "CallbackStarted(\"OnWarpEnter\", [])",
    }));
    // Holds only if warpName is set before OnWarpEnter runs.
    EXPECT_EQ(global_text(s->lua(), "here"), "Zone/First");
}

// Pins the full order of a change between two warps. Moving the queued callbacks after the
// clearing, or the save before OnWarpLeave, breaks it.
TEST(Q4ScriptWarp, SecondWarpLeavesAndAutosaves)
{
    Rig rig;
    rig.fake->scripts["Z/A.lua"] = "function OnWarpLeave() left = true end function OnPuzzleWon() end";
    auto s = runtime::new_game(rig.handle, ErrorMode::Report, 0, "Z/A");
    ASSERT_TRUE(s);
    // Drops the entries of the new game, so the list below covers the second change alone.
    rig.take();
    // A callback still waiting when the warp changes must reach the handler in Z/A.lua, the warp
    // being left.
    rig.fake->queued.push_back({ "OnPuzzleWon", {} });
    auto changed = runtime::change_warp(s->lua(), rig.handle, "Z//B", ErrorMode::Report);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.take(), (V {
        "EnteringWarp(\"Z/B\")",
        "CallbackStarted(\"OnWarpLeave\", [])",
        "leave_scene",
        "save_game save.xml",
        "enter_scene Z/B",
        "CallbackStarted(\"OnPuzzleWon\", [])",
        "load_scene_xml Z/B.xml",
        "FileStarted(\"Z/B.lua\")", "FileMissing(\"Z/B.lua\")",
        "FunctionMissing(\"OnWarpEnter\")",
    }));
    // The autosave holds the globals as OnWarpLeave left them.
    bool left = false;
    // Index 0 is the save made by this change; entering Z/A wrote none, as there was no scene to
    // leave.
    for (auto const& g : rig.fake->saves.at(0))
        left = left || (g.name == "left" && g.value == engine::SavedValue::of_bool(true));
    EXPECT_TRUE(left);
    // The previous warp's handlers are cleared.
    EXPECT_EQ(global_text(s->lua(), "OnWarpLeave"), "nil");
    // Z/B.lua does not exist, so nothing could define the handler again after the clearing.
    EXPECT_EQ(global_text(s->lua(), "OnPuzzleWon"), "nil");
}

// The restored globals must be in place before the diary script runs, and the warp must come from
// restore_save, not from the Z/First argument.
TEST(Q4ScriptWarp, LoadGameWithGlobals)
{
    Rig rig;
    rig.fake->scripts["Diary/Diary.lua"] = "diary_saw = score";
    rig.fake->opening.kind = engine::SaveOpening::Kind::Globals;
    // A nil entry is applied like the others: it removes _VERSION, which a fresh Lua state does
    // have.
    rig.fake->opening.globals = { { "score", engine::LoadedValue::of_number(5) }, { "_VERSION", engine::LoadedValue::nil() } };
    auto s = runtime::load_game(rig.handle, ErrorMode::Report, 0, "1.xml", "Z/First");
    ASSERT_TRUE(s);
    EXPECT_EQ(rig.take(), (V {
        "GameStarting",
        "FileStarted(\"3D/OnGameEnter.lua\")", "FileMissing(\"3D/OnGameEnter.lua\")",
        "open_save 1.xml",
        "restore_save",
        "FileStarted(\"Diary/Diary.lua\")",
        "FileStarted(\"Inventory/InventoryScripts.lua\")", "FileMissing(\"Inventory/InventoryScripts.lua\")",
        "EnteringWarp(\"Zone/Saved\")",
        "enter_scene Zone/Saved",
        "load_scene_xml Zone/Saved.xml",
        "FileStarted(\"Zone/Saved.lua\")", "FileMissing(\"Zone/Saved.lua\")",
        "FunctionMissing(\"OnWarpEnter\")",
    }));
    // The diary script copied score while loading, so 5 here proves that the save's globals came
    // first.
    EXPECT_EQ(global_text(s->lua(), "diary_saw"), "5");
    EXPECT_EQ(global_text(s->lua(), "_VERSION"), "nil");
}

// Two saves that cannot be restored end differently: a missing one starts the game at the first
// warp, an unreadable one gives a script that has entered no warp.
TEST(Q4ScriptWarp, LoadGameMissingAndUnreadable)
{
    {
        Rig rig;
        rig.fake->opening.kind = engine::SaveOpening::Kind::Missing;
        auto s = runtime::load_game(rig.handle, ErrorMode::Report, 0, "9.xml", "Z/First");
        ASSERT_TRUE(s);
        auto log = rig.take();
        ASSERT_GE(log.size(), 6u);
        EXPECT_EQ(log[3], "open_save 9.xml");
        // The diary follows the opening directly, so restore_save was not called.
        EXPECT_EQ(log[4], "FileStarted(\"Diary/Diary.lua\")");
        EXPECT_NE(std::find(log.begin(), log.end(), "enter_scene Z/First"), log.end());
    }
    {
        Rig rig;
        rig.fake->opening.kind = engine::SaveOpening::Kind::Unreadable;
        auto s = runtime::load_game(rig.handle, ErrorMode::Report, 0, "9.xml", "Z/First");
        ASSERT_TRUE(s);
        // The log stops at open_save: no diary, no inventory, no warp, yet the call still
        // succeeds.
        EXPECT_EQ(rig.take(), (V { "GameStarting", "FileStarted(\"3D/OnGameEnter.lua\")", "FileMissing(\"3D/OnGameEnter.lua\")", "open_save 9.xml" }));
    }
}

// One failing handler under both modes: ReportAndReturn passes the error up to the caller of
// new_game, while Report lets the new game succeed.
TEST(Q4ScriptWarp, FailingWarpEnterInModeOneEndsTheNewGame)
{
    Rig rig;
    rig.fake->scripts["Z/A.lua"] = "function OnWarpEnter() error('broken', 0) end";
    auto s = runtime::new_game(rig.handle, ErrorMode::ReportAndReturn, 0, "Z/A");
    ASSERT_FALSE(s);
    // Level 0 in Lua's error adds no file position, so the message is exactly "broken".
    EXPECT_EQ(s.error(), runtime::ScriptError::script("OnWarpEnter", "broken"));
    Rig quiet;
    quiet.fake->scripts["Z/A.lua"] = "function OnWarpEnter() error('broken', 0) end";
    EXPECT_TRUE(runtime::new_game(quiet.handle, ErrorMode::Report, 0, "Z/A"));
}

TEST(Q4ScriptWarp, SaveWalkKeepsPlainValuesUnderNames)
{
    Rig rig;
    auto s = rig.script();
    // Three values that can be saved, then a table, a function and a value under a number key,
    // which the walk must leave out.
    rig.run(s.lua(), "flag = true n = 2.5 text = 'hi' tbl = {} fn = function() end _G[7] = 'seven'");
    auto walk = runtime::save_walk(s.lua());
    ASSERT_TRUE(walk);
    std::map<std::string, engine::SavedValue> by_name;
    for (auto const& g : *walk)
        by_name[g.name] = g.value;
    EXPECT_EQ(by_name.at("flag"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(by_name.at("n"), engine::SavedValue::of_number(2.5));
    EXPECT_EQ(by_name.at("text"), engine::SavedValue::of_text("hi"));
    // The walk does not tell the scripts' globals from Lua's own, so this standard string is saved
    // too.
    EXPECT_EQ(by_name.at("_VERSION"), engine::SavedValue::of_text("Lua 5.1"));
    EXPECT_EQ(by_name.count("tbl"), 0u);
    EXPECT_EQ(by_name.count("fn"), 0u);
    EXPECT_EQ(by_name.count("7"), 0u);
    // The map would merge repeated names, so equal sizes mean that each name came out once.
    EXPECT_EQ(by_name.size(), walk->size());
}

} // namespace
} // namespace quelvara4_script_test

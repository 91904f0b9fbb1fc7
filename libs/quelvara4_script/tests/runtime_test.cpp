// The script runtime: files and chunks, calls by name in the three modes,
// the tolua stub table, paths, and the confinement of the game's libraries.
#include "fake_engine.h"

#include "brinevm/value.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <filesystem>

namespace quelvara4_script_test {
namespace {

using brinevm::Tag;
using brinevm::Val;
using runtime::ErrorMode;

TEST(Q4ScriptRuntime, ToluaFunctionsRaiseTheirName)
{
    Rig rig;
    auto s = rig.script();
    rig.run(s.lua(), "tolua.cast(1, 'x')");
    auto log = rig.take();
    // Running a chunk directly gives no FileStarted notice, so the failure stands alone.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("FileFailed(\"test.lua\", ")) << log[0];
    EXPECT_TRUE(log[0].ends_with("tolua.cast is not available\")")) << log[0];
}

TEST(Q4ScriptRuntime, MissingFileReportsStartThenMissing)
{
    Rig rig;
    auto s = rig.script();
    s.run_file("3D/Nowhere.lua");
    // The start is reported before the script is looked up, and a missing script is a notice of
    // its own, not a failure.
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "FileStarted(\"3D/Nowhere.lua\")", "FileMissing(\"3D/Nowhere.lua\")" }));
}

TEST(Q4ScriptRuntime, SyntaxErrorIsReportedAndTheNextFileRuns)
{
    Rig rig;
    rig.fake->scripts["a.lua"] = "x = = 1";
    rig.fake->scripts["b.lua"] = "ran = true";
    auto s = rig.script();
    s.run_file("a.lua");
    s.run_file("b.lua");
    auto log = rig.take();
    // A chunk that does not compile gives LoadFailed, where one that raises while running gives
    // FileFailed. The second file adds only its start, since success is not reported.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "FileStarted(\"a.lua\")");
    // The chunk name is the path itself, with no '@' or '=' before it.
    EXPECT_TRUE(log[1].starts_with("LoadFailed(\"a.lua\", \"[string \\\"a.lua\\\"]:1:")) << log[1];
    EXPECT_EQ(log[2], "FileStarted(\"b.lua\")");
    EXPECT_EQ(global_text(s.lua(), "ran"), "true");
}

TEST(Q4ScriptRuntime, ErrorValuesBecomeMessages)
{
    struct Case {
        char const* code;
        char const* message;
    };
    // Level 0 keeps Lua from putting the chunk name and line before the message, so the whole
    // notice can be compared. A table has no message of its own and gets the fixed text, while a
    // number is shown in its display form.
    Case const cases[] = {
        { "error({})", "(non-string error)" },
        { "error(42, 0)", "42" },
        { "error('plain', 0)", "plain" },
    };
    for (Case const& c : cases) {
        Rig rig;
        auto s = rig.script();
        rig.run(s.lua(), c.code);
        auto log = rig.take();
        ASSERT_EQ(log.size(), 1u) << c.code;
        EXPECT_EQ(log[0], std::string("FileFailed(\"test.lua\", \"") + c.message + "\")");
    }
}

TEST(Q4ScriptRuntime, ExecuteInTheThreeModes)
{
    Rig rig;
    auto s = rig.script();
    // `notfn` holds a number, which covers the case of a global that exists but is not a function.
    rig.run(s.lua(), "notfn = 3 function f(a, b) seen = tostring(a) .. tostring(b) end function bad() error('no', 0) end");
    rig.take();

    // This counts as success: the engine hears that the function is missing, and no
    // CallbackStarted is sent because nothing was called.
    EXPECT_TRUE(runtime::execute(s.lua(), rig.handle, "notfn", {}, ErrorMode::Report));
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "FunctionMissing(\"notfn\")" }));

    std::vector<engine::Value> args { engine::Value::of_text("x"), engine::Value::of_number(2.5) };
    EXPECT_TRUE(runtime::execute(s.lua(), rig.handle, "f", args, ErrorMode::Report));
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "CallbackStarted(\"f\", [Text(\"x\"), Number(2.5)])" }));
    EXPECT_EQ(global_text(s.lua(), "seen"), "x2.5");

    // In this mode the caller sees success even though the function raised; only the second notice
    // tells of the failure.
    EXPECT_TRUE(runtime::execute(s.lua(), rig.handle, "bad", {}, ErrorMode::Report));
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "CallbackStarted(\"bad\", [])", "CallbackFailed(\"bad\", \"no\")" }));

    // The same two notices are sent as in Report mode, but the caller now also gets the function's
    // name and message.
    auto returned = runtime::execute(s.lua(), rig.handle, "bad", {}, ErrorMode::ReportAndReturn);
    ASSERT_FALSE(returned);
    EXPECT_EQ(std::get<runtime::ScriptError>(returned.error()), runtime::ScriptError::script("bad", "no"));
    EXPECT_EQ(rig.take().size(), 2u);

    // Here the error stays a Lua error for the caller to raise further, and CallbackFailed is left
    // out.
    auto raised = runtime::execute(s.lua(), rig.handle, "bad", {}, ErrorMode::Raise);
    ASSERT_FALSE(raised);
    EXPECT_TRUE(std::holds_alternative<brinevm::LuaError>(raised.error()));
    EXPECT_EQ(rig.take(), (std::vector<std::string> { "CallbackStarted(\"bad\", [])" }));
    // A bare Lua error is success in mode 0 and a nameless script error otherwise.
    EXPECT_TRUE(runtime::stop_to_result(raised, ErrorMode::Report));
    // The raised error no longer knows which function it came from, so the name is empty and
    // display() has only the message to show.
    auto as_error = runtime::stop_to_result(raised, ErrorMode::ReportAndReturn);
    ASSERT_FALSE(as_error);
    EXPECT_EQ(as_error.error().name, "");
    EXPECT_EQ(as_error.error().display(), "Lua: no");
}

// A function that raises when the game calls it names the script file that
// made it, so that the player can be told which file; a host function and a
// chunk that came from no file name none.
TEST(Q4ScriptRuntime, AFailedCallbackNamesTheFileThatMadeTheFunction)
{
    struct Case {
        char const* name;
        char const* function;
        char const* file;        // what the notice names
        char const* message_end; // how the Lua error ends
    };
    // The wanted file is that of the function's own code. The inline chunk's name still appears in
    // the message although `file` is empty. The host function `error`, called without arguments,
    // raises nil, hence the text for values that are not strings.
    Case const cases[] = {
        { "from a scene's file", "OnChestClicked", "3D/Test/Hall.lua", "3D/Test/Hall.lua\"]:2: the lid is stuck" },
        { "from a page's file", "OnTimer", "GUI/InGame.lua", "GUI/InGame.lua\"]:1: attempt to call global 'nothing' (a nil value)" },
        { "from a chunk of no file", "Inline", "", "inline chunk\"]:1: inline" },
        { "a host function", "error", "", "(non-string error)" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.fake->scripts["3D/Test/Hall.lua"] = "function OnChestClicked()\n  error('the lid is stuck')\nend\n";
        rig.fake->scripts["GUI/InGame.lua"] = "function OnTimer() nothing() end";
        auto s = rig.script();
        // Both files are run in every case, so the file named cannot simply be the last one run:
        // OnChestClicked must give Hall.lua although InGame.lua ran after it.
        s.run_file("3D/Test/Hall.lua");
        s.run_file("GUI/InGame.lua");
        std::string const inline_code = "function Inline() error('inline') end";
        runtime::run_chunk(s.lua(), rig.handle, std::span(reinterpret_cast<std::uint8_t const*>(inline_code.data()), inline_code.size()),
            "inline chunk");
        // The notices are kept apart from the log, and take() would not empty them. Once they are
        // cleared, index 0 is the start of the callback and index 1 its failure.
        rig.fake->notices.clear();
        EXPECT_TRUE(runtime::execute(s.lua(), rig.handle, c.function, {}, ErrorMode::Report));
        ASSERT_EQ(rig.fake->notices.size(), 2u);
        auto const& failed = rig.fake->notices[1];
        EXPECT_EQ(failed.kind, engine::NoticeKind::CallbackFailed);
        EXPECT_EQ(failed.name, c.function);
        EXPECT_EQ(failed.file, c.file);
        EXPECT_TRUE(failed.message.ends_with(c.message_end)) << failed.message;
    }
}

TEST(Q4ScriptRuntime, StackIsBalancedAfterCalls)
{
    Rig rig;
    auto s = rig.script();
    rig.run(s.lua(), "function ok() end function bad() error('x') end");
    // The top is noted after the functions are defined, so only the calls can move it. With fifty
    // rounds of one success and one failure, a single slot left behind per round would shift it by
    // fifty.
    std::uint64_t top = s.lua().top;
    for (int i = 0; i < 50; ++i) {
        (void)runtime::execute(s.lua(), rig.handle, "ok", {}, ErrorMode::Report);
        (void)runtime::execute(s.lua(), rig.handle, "bad", {}, ErrorMode::Report);
    }
    EXPECT_EQ(s.lua().top, top);
}

TEST(Q4ScriptRuntime, Paths)
{
    // The literal stands for a\\b///c\d. Backslashes have to become slashes before runs are
    // shortened, or the first pair would leave two slashes in the result.
    EXPECT_EQ(runtime::normalise_path("a\\\\b///c\\d"), "a/b/c/d");
    EXPECT_EQ(runtime::with_extension("a/b.lua", "xml"), "a/b.xml");
    // A dot in a folder name does not begin an extension, so here `ext` is added at the end
    // instead of replacing anything. It is passed without its dot.
    EXPECT_EQ(runtime::with_extension("a.b/c", "lua"), "a.b/c.lua");
    EXPECT_EQ(runtime::with_extension("Warps/a.b/c", "xml"), "Warps/a.b/c.xml");
    EXPECT_EQ(runtime::with_extension("plain.x", "lua"), "plain.lua");
}

TEST(Q4ScriptRuntime, EngineLivesInTheRegistry)
{
    Rig rig;
    auto s = rig.script();
    auto handle = runtime::engine_of(s.lua());
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->reentries(), 0u);
    auto empty = brinevm::Lua::new_empty();
    // A state made without the runtime has nothing under the engine key, and the lookup then
    // returns an error instead of an empty handle.
    auto missing = runtime::engine_of(*empty);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fmt(), "no engine in this state");
}

// Game scripts come from game data: they may not run commands, end the
// program or reach files outside the edition's save folder.
TEST(Q4ScriptRuntime, LibrariesAreConfined)
{
    Rig rig;
    auto s = rig.script();
    // Each call runs as its own chunk, because an error ends the chunk it is raised in and would
    // hide the later refusals. If os.exit were to go through, it would end the test program
    // itself.
    rig.run(s.lua(), "os.execute('true')");
    rig.run(s.lua(), "os.exit(3)");
    rig.run(s.lua(), "io.popen('ls')");
    // The rig creates its state without a save folder, so the file is refused for that reason and
    // the message says so.
    rig.run(s.lua(), "io.open('/etc/passwd')");
    auto log = rig.take();
    char const* const refusals[] = { "os.execute is not available to game scripts", "os.exit is not available to game scripts",
        "io.popen is not available to game scripts", "cannot use file '/etc/passwd': game scripts have no save folder" };
    // The counts must agree before the loop, which uses the log's index to read `refusals`.
    ASSERT_EQ(log.size(), std::size(refusals)) << testing::PrintToString(log);
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(log[i].starts_with("FileFailed(\"test.lua\"")) << log[i];
        EXPECT_NE(log[i].find(refusals[i]), std::string::npos) << log[i];
    }
}

TEST(Q4ScriptRuntime, FilesOnlyInTheSaveFolder)
{
    // The process id in the name keeps test runs going on at the same time from sharing a folder.
    auto folder = std::filesystem::temp_directory_path() / ("q4script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Rig rig;
    runtime::FilePolicy policy { folder };
    auto s = runtime::Script::create(rig.handle, ErrorMode::Report, 0, policy);
    ASSERT_TRUE(s);
    // A plain name is taken relative to the save folder. The first file is written and closed
    // before the second open raises, so one chunk shows both the allowed and the refused case and
    // leaves a single notice.
    rig.run(s->lua(), "local f = io.open('note.txt', 'w') f:write('hi') f:close() io.open('../escape.txt', 'w')");
    auto log = rig.take();
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log[0].find("cannot use file '../escape.txt'"), std::string::npos) << log[0];
    EXPECT_TRUE(std::filesystem::exists(folder / "note.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.txt"));
    std::filesystem::remove_all(folder);
}

// Standard input is closed to the game state and the GUI state; the game
// state's temporary files are made in its save folder, and the GUI state,
// which has no files at all, is refused them.
TEST(Q4ScriptRuntime, StandardInputAndTemporaryFiles)
{
    quelvara_testing::TempDir tmp;
    Rig rig;
    // The folder is only named here and does not exist yet; the state can be created all the same.
    runtime::FilePolicy policy { tmp / "save" };
    auto game = runtime::Script::create(rig.handle, ErrorMode::Report, 0, policy);
    ASSERT_TRUE(game);
    auto gui = runtime::GuiState::create(rig.handle, 0);
    ASSERT_TRUE(gui);
    std::string const closed = "standard input is not available to game scripts";
    for (brinevm::LuaState* L : { &game->lua(), &gui->lua() }) {
        // These reach standard input in four ways: the default read, the default lines, the stdin
        // handle and the handle returned by io.input. All of them must be refused, in both states.
        for (char const* code : { "io.read()", "io.lines()", "io.stdin:read('*a')", "io.input():lines()" }) {
            rig.run(*L, code);
            auto log = rig.take();
            ASSERT_EQ(log.size(), 1u) << code;
            EXPECT_NE(log[0].find(closed), std::string::npos) << code << ": " << log[0];
        }
    }
    rig.run(gui->lua(), "io.tmpfile()");
    auto log = rig.take();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("cannot make a temporary file: game scripts have no save folder"), std::string::npos) << log[0];

    // Not made yet, the save folder cannot hold the file either.
    rig.run(game->lua(), "local h, e = io.tmpfile() result = tostring(h) .. ' ' .. e");
    EXPECT_EQ(global_text(game->lua(), "result"), "nil No such file or directory (os error 2)");
    std::filesystem::create_directories(tmp / "save");
    // The same state can use the folder as soon as it exists. Seeking back to the start is needed
    // because the write leaves the position at the end, where read('*a') would give an empty
    // string.
    rig.run(game->lua(), "local h = io.tmpfile() h:write('temporary') h:seek('set') result = h:read('*a') h:close()");
    EXPECT_TRUE(rig.take().empty());
    EXPECT_EQ(global_text(game->lua(), "result"), "temporary");
    // Nothing of the temporary file is left in the folder once the script has closed it.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "save"));
}

TEST(Q4ScriptRuntime, NoticeNumbersAndForms)
{
    // The number itself is pinned, so adding a kind before this one would be noticed here.
    EXPECT_EQ(static_cast<int>(engine::NoticeKind::BootValueRead), 10);
    EXPECT_EQ(engine::Notice::of(engine::NoticeKind::GameStarting).describe(), "GameStarting");
    // A boot value that was not set is written as None, without quotes.
    EXPECT_EQ(engine::Notice::boot_value("x", std::nullopt).describe(), "BootValueRead(\"x\", None)");
    // A whole number is written without a decimal part, and true takes the same form as the number
    // 1.
    EXPECT_EQ(engine::SavedValue::of_number(3).text_form(), "3");
    EXPECT_EQ(engine::SavedValue::of_number(0.5).text_form(), "0.5");
    EXPECT_EQ(engine::SavedValue::of_number(-2.25).text_form(), "-2.25");
    EXPECT_EQ(engine::SavedValue::of_bool(true).text_form(), "1");
}

} // namespace
} // namespace quelvara4_script_test

// Game files cut short, in every later edition, without a display: the
// windowless runs of games 2, 3, 2004 and 5 over copies of the generated
// games with one file cut to a third, removed or replaced by a FIFO (a
// table of edition × file × damage → exit code and the text on standard
// error; games 3's and 2004's panorama or world file that cannot be read is
// shown grey and the game goes on, as is game 5's panorama, first or later;
// game 2's world file and game 5's world file stop the game naming the
// file, a program or definitions file that
// cannot be read is named as the edition's own), and the window hosts' side
// of the same failures against fake windows: game 2's fatal error with its
// emergency save, game 5's stopped script, its world files, first or later,
// its grey panoramas and its autosave of damaged numbers (kept aside and
// told from the title page's rescue entry), the 3D edition's
// main menu that cannot be made, its scene whose background package is cut
// and its save cut short (kept aside, told, back to the main menu).
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game2/q2_host.h"
#include "quelvara_app/game2/q2_open.h"
#include "quelvara_app/game4/host.h"
#include "quelvara_app/game5/q5_host.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_engine/services/persist_dir.h"
#include "quelvara3_data/quelvara5/source.h"
#include "quelvara3_engine/quelvara5/play_impl.h"

#include "fake_window.h"
#include "program_run.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace damaged_game_files_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_window::FakeWindow;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Cuts a file to its first `keep` bytes (a third of them when none is
// given), as a copy stopped early leaves it.
void cut(fs::path const& file, std::optional<std::size_t> keep = std::nullopt)
{
    auto bytes = quelvara_testing::read_file(file);
    ASSERT_GT(bytes.size(), 3u) << file;
    bytes.resize(std::min(bytes.size(), keep.value_or(bytes.size() / 3)));
    fs::remove(file); // a link into the shared copy stays whole
    quelvara_testing::write_file(file, bytes);
}

// What befalls the damaged file: cut to a third, removed, or replaced by a
// FIFO (a file of that name that cannot be read).
enum class Damage { Cut, Removed, Fifo, Emptied };

// A copy of a generated game at dir/game with one file damaged.
fs::path damaged_copy(fs::path const& folder, TempDir const& dir, std::optional<fs::path> const& file, Damage damage = Damage::Cut)
{
    auto const copy = dir / "game";
    fs::copy(folder, copy, fs::copy_options::recursive);
    if (!file)
        return copy;
    switch (damage) {
    case Damage::Cut:
        cut(copy / *file);
        break;
    case Damage::Removed:
        fs::remove(copy / *file);
        break;
    case Damage::Fifo:
        fs::remove(copy / *file);
        EXPECT_EQ(::mkfifo((copy / *file).c_str(), 0644), 0) << *file;
        break;
    case Damage::Emptied:
        fs::remove(copy / *file);
        quelvara_testing::write_file(copy / *file, std::string());
        break;
    }
    return copy;
}

// The text every box and message of a damaged file ends with.
constexpr char kWhatToDo[] = "check the copy (copy the game's folder again from its discs or its download), or install the game again.";

// ---------------------------------------------------------------- the windowless runs

// One edition's windowless run over a copy of its generated game with a
// file cut: the exit code, and what standard error must hold (the log at
// warning level included).
struct HeadlessCase {
    char const* name;
    // The generated game (its folder) and the identification rows its
    // program needs (empty: none).
    std::function<std::pair<fs::path, fs::path>()> game;
    char const* file;      // the game file cut (or removed), from the game's folder; none: the game as it is
    std::vector<std::string> options; // after the folder
    bool quelvara5;        // "--quelvara5 <folder> --headless" rather than "--headless <folder>"
    int code;
    std::vector<std::string> told; // parts of standard error
    char const* kept = nullptr;    // a file the run leaves in its data folder (the emergency save)
    Damage damage = Damage::Cut;
};

constexpr auto game3 = &g3_world::walk_game;
constexpr auto game2004 = &g3_edition2004::shared_game;

std::pair<fs::path, fs::path> game5()
{
    static generated_folder::Folder const g("g5world/g5world.py");
    EXPECT_TRUE(g.ok) << g.output;
    return { g.folder, {} };
}

std::pair<fs::path, fs::path> game2() { return { g2_world::generated("normal").folder, g2_world::generated("normal").builds }; }

HeadlessCase const kHeadlessCases[] = {
    // Game 2's script meets a name its definitions lack once in play (as
    // with a damaged definitions file): the fatal error saves the game, as
    // player 9's first emergency slot, and ends the run with the text.
    { "Quelvara2InPlay", game2, nullptr, { "30", "--view", "1", "--command", "(sacados=NOSUCH)" }, false, 1,
        { "Quelvara II stopped on an error of its game files while its chapter script scenar\\chapi000.con ran: #OBJETS#: unknown name "
          "NOSUCH).",
            kWhatToDo, "The game was saved just before it stopped, as player 9's save QVL09_08.SAV." },
        "quelvara2/save/QVL09_08.SAV" },
    // Game 5's main script cut: the new game stops on it.
    { "HollowmereMainScript", game5, "datas/scripts/quelvara.lua", {}, true, 1,
        { "Hollowmere stopped: its file datas/scripts/quelvara.lua cannot be used (./datas/scripts/quelvara.lua:", kWhatToDo } },
    // Game 3's first panorama cut: a grey one stands in, the game goes on.
    { "Quelvara3Panorama", game3, "Datas/warp/Warp512/hoggar/hg0101.hnm", { "60", "--no-intro" }, false, 0,
        { "warp/Warp512/hoggar/hg0101.hnm: Truncated: the panorama cannot be decoded and is shown grey" } },
    // Game 3's first world file removed: a grey panorama shows before any
    // view, and the game goes on.
    { "Quelvara3World", game3, "Datas/wam/hoggar.wam", { "60", "--no-intro" }, false, 0,
        { "Can't load WAM hoggar.wam", "wam/hoggar.wam: no world to show: a grey panorama stands in" }, nullptr, Damage::Removed },
    { "Tidefall2004World", game2004, "cd0/datas/wam/hoggar.wam", { "60", "--no-intro" }, false, 0,
        { "Can't load WAM hoggar.wam", "wam/hoggar.wam: no world to show: a grey panorama stands in" }, nullptr, Damage::Removed },
    // The 2004 edition's panorama cut: the same.
    { "Tidefall2004Panorama", game2004, "cd1/datas/warp/view.jp6", { "60", "--no-intro" }, false, 0,
        { "warp/view.jp6: Truncated: the panorama cannot be decoded and is shown grey" } },
    // Game 2's world file cut (the first view is lost) or removed: the
    // game stops on it, named as the file, before any view; the cut is told
    // as soon as the world loads.
    { "Quelvara2WorldCut", game2, "wam/tibet.wam", { "30" }, false, 1,
        { "wam\\tibet.wam: cut short (shorter than its contents say: its last chunk ends past the end of the file).",
            "Quelvara II stopped: its file wam\\tibet.wam cannot be used (it has no view 1: it is cut short).\n\n", kWhatToDo } },
    // Game 2's player page without its picture, and a music track's marks
    // emptied: each is named as the game meets it, and the game goes on.
    { "Quelvara2PlayerPage", game2, "spr/menu/f_player.tga", { "30", "--menu", "player" }, false, 0,
        { "spr\\menu\\f_player.tga: empty. Check the game's disc or folder, or install the game again." }, nullptr, Damage::Emptied },
    { "Quelvara2MusicMarks", game2, "datas_q2/apc/music/muzik15.spp", { "300" }, false, 0,
        { "datas_q2\\apc\\music\\muzik15.spp: empty. Check the game's disc or folder, or install the game again." }, nullptr,
        Damage::Emptied },
    { "Quelvara2WorldRemoved", game2, "wam/tibet.wam", { "30" }, false, 1,
        { "Quelvara II stopped: its file wam\\tibet.wam cannot be used (missing or unreadable).\n\n", kWhatToDo }, nullptr,
        Damage::Removed },
    // A view the world lacks asked for on the command line names the world file.
    { "Quelvara2ViewAskedFor", game2, nullptr, { "30", "--view", "77" }, false, 1, { "wam\\tibet.wam has no view 77\n" } },
    // The editions' programs and game 3's definitions that cannot be read
    // are named, as the edition's own files.
    { "Quelvara2Program", game2, "quelvara2.exe", { "30" }, false, 1,
        { "quelvara2.exe: not a regular file: check the game's copy, or install it again" }, nullptr, Damage::Fifo },
    // Game 2's first chapter that cannot be read stops the boot on it.
    { "Quelvara2Chapter", game2, "scenar/chapi000.con", { "30" }, false, 1,
        { "Quelvara II stopped: its file scenar\\chapi000.con cannot be used (not a regular file).\n\n", kWhatToDo }, nullptr, Damage::Fifo },
    { "Quelvara3Program", game3, "Quelvara3.exe", { "30", "--no-intro" }, false, 1,
        { "game: Quelvara3.exe: not a regular file: check the game's copy, or install it again" }, nullptr, Damage::Fifo },
    { "Quelvara3Definitions", game3, "Datas/scenar/defnames.con", { "30", "--no-intro" }, false, 1,
        { "Datas\\scenar\\defnames.con: not a regular file: check the game's copy, or install it again" }, nullptr, Damage::Fifo },
    { "Tidefall2004Program", game2004, "Quelvara Tidefall.exe", { "30", "--no-intro" }, false, 1,
        { "game: Quelvara Tidefall.exe: not a regular file: check the game's copy, or install it again" }, nullptr, Damage::Fifo },
    // Game 5's first panorama cut or removed: shown grey, named, and the
    // game goes on; its first world file cut or removed: the game stops on
    // it, named, rather than leaving no view.
    { "HollowmerePanorama", game5, "datas/warps/village_0.jp6", {}, true, 0,
        { "datas/warps/village_0.jp6: Truncated: the panorama cannot be decoded and is shown grey" } },
    { "HollowmerePanoramaRemoved", game5, "datas/warps/village_0.jp6", {}, true, 0,
        { "datas/warps/village_0.jp6: not found: the panorama is missing and is shown grey" }, nullptr, Damage::Removed },
    { "HollowmereScene", game5, "datas/scenes/village.wam", {}, true, 1,
        { "Hollowmere stopped: its file datas/scenes/village.wam cannot be used (no view 0).\n\n", kWhatToDo } },
    { "HollowmereSceneRemoved", game5, "datas/scenes/village.wam", {}, true, 1,
        { "Hollowmere stopped: its file datas/scenes/village.wam cannot be used (not found).\n\n", kWhatToDo }, nullptr, Damage::Removed },
};

// A case is printed as its name in the tests' list.
void PrintTo(HeadlessCase const& c, std::ostream* out) { *out << c.name; }

class DamagedGameFilesHeadless : public testing::TestWithParam<HeadlessCase> { };

TEST_P(DamagedGameFilesHeadless, TheRunEndsAsTheTableSays)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const [folder, builds] = c.game();
    ASSERT_TRUE(fs::is_directory(folder));
    TempDir dir;
    auto const copy = damaged_copy(folder, dir, c.file ? std::optional<fs::path>(c.file) : std::nullopt, c.damage);
    if (HasFatalFailure())
        return;
    std::vector<std::string> args { "--data-dir=" + (dir / "data").string() };
    if (c.quelvara5) {
        args.insert(args.end(), { "--quelvara5", copy.string(), "--headless" });
    } else {
        args.insert(args.end(), { "--headless", copy.string() });
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string env = "QUELVARA_LOG=warn";
    if (!builds.empty())
        env += " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds.string());
    auto const run = program_run::run_program(args, env);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (auto const& part : c.told)
        EXPECT_TRUE(has(run.err, part)) << part << "\n" << run.err;
    if (c.kept) {
        EXPECT_TRUE(fs::is_regular_file(dir / "data" / c.kept)) << c.kept << "\n" << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, DamagedGameFilesHeadless, testing::ValuesIn(kHeadlessCases),
    [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- each file kind × each damage

// One of the later editions' files, damaged in every way a copy may leave
// it: the windowless run names the file with the true reason on standard
// error (the notice's line), never "not found" for a file that is there, and
// ends as a game that goes on (a picture or a world shown grey) or one that
// stops (the program, the definitions).
struct KindCase {
    char const* name;
    std::function<std::pair<fs::path, fs::path>()> game;
    char const* file;  // from the game's folder
    char const* shown; // the file as the line names it
    int code;
    // A world file cut short loses views: game 3's first one is lost, and
    // the boot stops on it, naming the file.
    int cut_code = code;
    // The damages told otherwise, by the tables above ("cut,empty").
    char const* skipped = "";
    bool quelvara5 = false;
    // The line: the file, then the reason.
    char const* form = "{}: {}";
};

KindCase const kKindCases[] = {
    { "Quelvara3Panorama", game3, "Datas/warp/Warp512/hoggar/hg0101.hnm", "Datas/warp/Warp512/hoggar/hg0101.hnm", 0 },
    { "Quelvara3World", game3, "Datas/wam/hoggar.wam", "Datas/wam/hoggar.wam", 0, 1 },
    // A cut program is named as cut short, with what it lacks.
    { "Quelvara3Program", game3, "Quelvara3.exe", "Quelvara3.exe", 1 },
    // The definitions cut are a script error that names them.
    { "Quelvara3Definitions", game3, "Datas/scenar/defnames.con", "Datas\\scenar\\defnames.con", 1, 1, "cut" },
    { "Tidefall2004Panorama", game2004, "cd1/datas/warp/view.jp6", "cd1/datas/warp/view.jp6", 0 },
    { "Tidefall2004World", game2004, "cd0/datas/wam/hoggar.wam", "cd0/datas/wam/hoggar.wam", 0 },
    { "HollowmerePanorama", game5, "datas/warps/village_0.jp6", "datas/warps/village_0.jp6", 0, 0, "", true },
    // Its world file stops the game, named in the box's words; cut or
    // emptied it loses its first view, as the table above tells.
    { "HollowmereWorld", game5, "datas/scenes/village.wam", "datas/scenes/village.wam", 1, 1, "cut,empty", true,
        "its file {} cannot be used ({}" },
    // The files it starts with and goes on without: the texts' fonts, a
    // cursor, the menu's pointer, the dialogues' and films' subtitles and
    // the menus' words.
    { "HollowmereFonts", game5, "datas/fonts/de/font.txt", "datas/fonts/de/font.txt", 0, 0, "", true },
    { "HollowmereCursor", game5, "datas/sprites2d/gui/cursor_aim.spr", "datas/sprites2d/gui/cursor_aim.spr", 0, 0, "", true },
    { "HollowmereMenuPointer", game5, "datas/sprites2d/menu/cursor.spr", "datas/sprites2d/menu/cursor.spr", 0, 0, "", true },
    { "HollowmereDialogues", game5, "datas/texts/dialog/de/dialogs.xml", "datas/texts/dialog/de/dialogs.xml", 0, 0, "", true },
    { "HollowmereMenuWords", game5, "datas/texts/menu/de/string_resources.xml", "datas/texts/menu/de/string_resources.xml", 0, 0, "",
        true },
    { "HollowmereFilmSubtitles", game5, "datas/texts/video/de/kinematic_subtitles.xml", "datas/texts/video/de/kinematic_subtitles.xml", 0,
        0, "", true },
};

// A damage and the reason the line gives for it.
struct KindDamage {
    std::string label;
    std::string reason;
    std::function<void(fs::path const&)> make;
};

std::vector<KindDamage> kind_damages()
{
    std::vector<KindDamage> out {
        { "cut", "cut short", [](fs::path const& p) { cut(p); } },
        { "empty", "empty", [](fs::path const& p) { quelvara_testing::write_file(p, std::string()); } },
    };
    for (auto const& d : quelvara_test_support::file_damages())
        out.push_back({ std::string(d.label), std::string(d.reason), d.make });
    return out;
}

void PrintTo(KindCase const& c, std::ostream* out) { *out << c.name; }

class DamagedGameFileKinds : public testing::TestWithParam<KindCase> { };

TEST_P(DamagedGameFileKinds, TheLineNamesTheFileWithItsTrueReason)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const [folder, builds] = c.game();
    ASSERT_TRUE(fs::is_directory(folder));
    for (auto const& damage : kind_damages()) {
        if (has(std::string(",") + c.skipped + ",", "," + damage.label + ","))
            continue;
        SCOPED_TRACE(damage.label);
        TempDir dir;
        auto const copy = damaged_copy(folder, dir, std::nullopt);
        fs::remove(copy / c.file);
        if (damage.label == "cut")
            fs::copy_file(folder / c.file, copy / c.file);
        damage.make(copy / c.file);
        std::vector<std::string> args { "--data-dir=" + (dir / "data").string() };
        if (c.quelvara5)
            args.insert(args.end(), { "--quelvara5", copy.string(), "--headless" });
        else
            args.insert(args.end(), { "--headless", copy.string(), "30", "--no-intro" });
        std::string env = "QUELVARA_LOG=warn";
        if (!builds.empty())
            env += " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds.string());
        auto const run = program_run::run_program(args, env);
        EXPECT_EQ(run.code, damage.label == "cut" ? c.cut_code : c.code) << run.err;
        std::string const line = fmt::format(fmt::runtime(c.form), c.shown, damage.reason);
        EXPECT_TRUE(has(run.err, line)) << line << "\n" << run.err;
        EXPECT_FALSE(has(run.err, std::string(c.shown) + ": not found")) << run.err;
        EXPECT_FALSE(has(run.err, "no Game.exe or Quelvara3.exe")) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, DamagedGameFileKinds, testing::ValuesIn(kKindCases),
    [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- game 2's host

// The generated game 2 booted in its first view, its data in a folder of
// the test, in the window host over a fake window.
struct Q2Run {
    TempDir data;
    FakeWindow window;
    std::unique_ptr<quelvara_app::q2::Q2App> app;

    Q2Run()
    {
        namespace q2 = quelvara_app::q2;
        auto const& g = g2_world::generated("normal");
        ::setenv(quelvara_app::extra_builds::kVariable, g.builds.string().c_str(), 1);
        quelvara_engine::set_data_dir_override(data.path());
        auto booted = q2::boot(g.folder, {}, {});
        ::unsetenv(quelvara_app::extra_builds::kVariable);
        EXPECT_TRUE(booted) << (booted ? "" : booted.error());
        if (!booted)
            return;
        q2::Q2Start start;
        start.view = q2::Q2Start::parse_view("1");
        auto begun = q2::begin_engine(start, *booted->engine, false);
        EXPECT_TRUE(begun) << (begun ? "" : begun.error());
        q2::Q2Setup setup;
        setup.engine = std::move(booted->engine);
        setup.information = booted->information;
        setup.settings_store = std::make_shared<quelvara_engine::MemStore>();
        app = std::make_unique<q2::Q2App>(std::move(setup), nullptr, quelvara_app::host::Clock::time_point {});
        app->resumed(window, {});
    }
};

TEST(DamagedGameFilesQ2Host, AFatalErrorEndsTheWindowWithItsTextAfterTheEmergencySave)
{
    Q2Run run;
    ASSERT_TRUE(run.app);
    run.app->redraw({});
    ASSERT_FALSE(run.app->ended());
    EXPECT_FALSE(run.app->fatal_text());
    // The script has recorded its view: the error saves the game as player
    // 9's first emergency slot, and the host ends with the player's text.
    run.app->engine().engine_fatal("QvlSpw_load(): a made-up error");
    run.app->redraw(quelvara_app::host::Clock::time_point {} + 1s);
    EXPECT_TRUE(run.app->ended());
    ASSERT_TRUE(run.app->fatal_text());
    auto const& text = *run.app->fatal_text();
    EXPECT_TRUE(text.starts_with("Quelvara II stopped on an error of its game files while its chapter script scenar\\chapi000.con ran: "
                                 "QvlSpw_load(): a made-up error.\n\n"))
        << text;
    EXPECT_TRUE(has(text, kWhatToDo)) << text;
    EXPECT_TRUE(text.ends_with("The game was saved just before it stopped, as player 9's save QVL09_08.SAV.")) << text;
    EXPECT_TRUE(fs::is_regular_file(run.data / "quelvara2" / "save" / "QVL09_08.SAV"));
    // The events are taken by the host: they do not pile up.
    EXPECT_TRUE(run.app->engine().events().empty());
}

TEST(DamagedGameFilesQ2Host, TheFatalTextNamesTheChapterAndTheSaveWhenThereIsOne)
{
    using quelvara2_engine::engine::event::Fatal;
    struct Case {
        Fatal fatal;
        std::int32_t chapter;
        std::string start;
        bool saved;
    };
    Case const cases[] = {
        { Fatal { "chapitre 3 introuvable", std::nullopt }, 2, "while its chapter script scenar\\chapi002.con ran: chapitre 3 introuvable.\n\n",
            false },
        { Fatal { "x", std::string("save/QVL09_09.SAV") }, 0, "while its chapter script scenar\\chapi000.con ran: x.\n\n", true },
        // A chapter out of the names' range is clamped.
        { Fatal { "y", std::nullopt }, 12345, "while its chapter script scenar\\chapi999.con ran: y.\n\n", false },
    };
    for (auto const& c : cases) {
        auto const text = quelvara_app::q2::fatal_text(c.fatal, c.chapter);
        EXPECT_TRUE(text.starts_with("Quelvara II stopped on an error of its game files " + c.start)) << text;
        EXPECT_TRUE(has(text, kWhatToDo)) << text;
        EXPECT_EQ(has(text, "QVL09_09.SAV"), c.saved) << text;
    }
    // A world file the script stopped on is named instead of the script's
    // words, which stay in the log.
    using quelvara2_engine::engine::event::FileFault;
    auto const text = quelvara_app::q2::fatal_text(
        Fatal { "QvlWam_SetCurrentVue NULL", std::string("save/QVL09_09.SAV"), FileFault { "wam\\tibet.wam", "it has no view 3" } }, 4);
    EXPECT_TRUE(text.starts_with("Quelvara II stopped: its file wam\\tibet.wam cannot be used (it has no view 3).\n\n")) << text;
    EXPECT_TRUE(has(text, kWhatToDo)) << text;
    EXPECT_FALSE(has(text, "QvlWam")) << text;
    EXPECT_FALSE(has(text, "chapi004")) << text;
    EXPECT_TRUE(text.ends_with("The game was saved just before it stopped, as player 9's save QVL09_09.SAV.")) << text;
}

// ---------------------------------------------------------------- game 5's host

// Starts game 5's window host on a copy, asks for a new game and gives the
// text the game stopped with (empty when it did not stop).
std::string new_game_stop_text(fs::path const& copy)
{
    namespace q5 = quelvara_app::q5;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(copy);
    EXPECT_TRUE(source);
    if (!source)
        return {};
    auto start = q5::start(*source, (*source)->language(std::nullopt));
    start.warm_thread.join();
    FakeWindow window;
    auto const t0 = q5::Clock::now();
    q5::Q5App app(std::move(start), {}, nullptr, q5::play_factory(), t0);
    app.resumed(window, t0);
    app.frame(t0);
    EXPECT_TRUE(app.has_play());
    if (!app.has_play())
        return {};
    app.play()->new_game();
    for (int i = 1; i <= 10 && !app.ended(); ++i)
        app.frame(t0 + i * 17ms);
    EXPECT_TRUE(app.ended());
    return app.exit_error().value_or(std::string());
}

// A settings.ini that is there but cannot be read, in every way a disk may
// leave it (game 2's; the first game's windowless run keeps its settings in
// memory): the windowless run names it with the true
// reason once, plays with the defaults, and leaves the player's file as it
// found it.
TEST(DamagedGameFilesSettings, AnUnreadableSettingsFileIsToldOnceAndKept)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* name;
        std::function<std::pair<fs::path, fs::path>()> game;
        char const* data; // the game's folder in the data folder
    };
    Case const cases[] = { { "Quelvara2", game2, "quelvara2" } };
    for (auto const& c : cases) {
        auto const [folder, builds] = c.game();
        for (auto const& damage : quelvara_test_support::file_damages()) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(damage.label));
            TempDir dir;
            auto const settings = dir / "data" / c.data / "settings.ini";
            fs::create_directories(settings.parent_path());
            damage.make(settings);
            std::error_code ec;
            auto const kind = fs::symlink_status(settings, ec).type();
            std::string env = "QUELVARA_LOG=off";
            if (!builds.empty())
                env += " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds.string());
            auto const run = program_run::run_program({ "--data-dir=" + (dir / "data").string(), "--headless", folder.string(), "30" }, env);
            std::string const line = settings.string() + ": " + std::string(damage.reason)
                + " (the default settings are used and the file is left as it is).";
            EXPECT_TRUE(has(run.err, line)) << line << "\n" << run.err;
            auto const first = run.err.find(settings.string());
            EXPECT_EQ(run.err.find(settings.string(), first + 1), std::string::npos) << "told once\n" << run.err;
            EXPECT_EQ(fs::symlink_status(settings, ec).type(), kind) << "the file is kept";
            if (kind == fs::file_type::regular) {
                EXPECT_EQ(fs::file_size(settings, ec), std::uint64_t(2) << 30);
            }
        }
    }
}

TEST(DamagedGameFilesQ5Host, ACutMainScriptStopsTheNewGameWithItsText)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const [folder, builds] = game5();
    TempDir dir;
    auto const copy = damaged_copy(folder, dir, "datas/scripts/quelvara.lua");
    ASSERT_FALSE(HasFatalFailure());
    auto const text = new_game_stop_text(copy);
    EXPECT_TRUE(text.starts_with("Hollowmere stopped: its file ")) << text;
    EXPECT_TRUE(has(text, "quelvara.lua cannot be used (")) << text;
    EXPECT_TRUE(has(text, kWhatToDo)) << text;
}

// The main script there but not a file the reader takes (a folder, a FIFO,
// a device, a loop, 2 GiB): the stop names it with the reader's reason,
// never as a script that is not found.
TEST(DamagedGameFilesQ5Host, AMainScriptThatCannotBeReadStopsWithItsReason)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const [folder, builds] = game5();
    for (auto const& damage : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(damage.label);
        TempDir dir;
        auto const copy = damaged_copy(folder, dir, std::nullopt);
        auto const script = copy / "datas/scripts/quelvara.lua";
        fs::remove(script);
        damage.make(script);
        auto const text = new_game_stop_text(copy);
        EXPECT_TRUE(has(text, fmt::format("quelvara.lua cannot be used ({})", damage.reason))) << text;
        EXPECT_FALSE(has(text, "not found")) << text;
    }
}

// Either script the new game starts with, emptied: the stop names it as
// empty, not what it then failed to define (the main script's
// "return InitChapter") nor a game without a view.
TEST(DamagedGameFilesQ5Host, AnEmptiedStartScriptStopsTheNewGameNamingIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const [folder, builds] = game5();
    for (char const* name : { "quelvara.lua", "on_new_game.lua" }) {
        SCOPED_TRACE(name);
        TempDir dir;
        auto const copy = damaged_copy(folder, dir, std::nullopt);
        quelvara_testing::write_file(copy / "datas/scripts" / name, std::string());
        auto const text = new_game_stop_text(copy);
        EXPECT_TRUE(text.starts_with(fmt::format("Hollowmere stopped: its file datas/scripts/{} cannot be used (empty).", name))) << text;
        EXPECT_TRUE(has(text, kWhatToDo)) << text;
    }
}

// The window host over game 5 with a world file cut or removed, the first
// view's or a later scene's the script goes to: the game stops naming the
// file; with a panorama cut or removed, the first or one the script goes
// to later, the view is shown grey and the game plays on.
TEST(DamagedGameFilesQ5Host, AWorldFileThatCannotBeReadStopsTheGameAndAPanoramaDoesNot)
{
    namespace q5 = quelvara_app::q5;
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* file;
        Damage damage;
        char const* scene;        // the scene and view the script goes to once in play; village 0: none
        std::int32_t view;
        char const* text;         // the box's text; none: the game goes on
        char const* told;         // the panorama's warning after its name
    };
    constexpr char kTruncated[] = ": Truncated: the panorama cannot be decoded and is shown grey";
    constexpr char kMissing[] = ": not found: the panorama is missing and is shown grey";
    Case const cases[] = {
        { "datas/scenes/village.wam", Damage::Cut, "village", 0,
            "Hollowmere stopped: its file datas/scenes/village.wam cannot be used (no view 0).", nullptr },
        { "datas/scenes/village.wam", Damage::Removed, "village", 0,
            "Hollowmere stopped: its file datas/scenes/village.wam cannot be used (not found).", nullptr },
        { "datas/scenes/harbour.wam", Damage::Cut, "harbour", 0,
            "Hollowmere stopped: its file datas/scenes/harbour.wam cannot be used (no view 0).", nullptr },
        { "datas/scenes/harbour.wam", Damage::Removed, "harbour", 0,
            "Hollowmere stopped: its file datas/scenes/harbour.wam cannot be used (not found).", nullptr },
        { "datas/warps/village_0.jp6", Damage::Cut, "village", 0, nullptr, kTruncated },
        { "datas/warps/village_0.jp6", Damage::Removed, "village", 0, nullptr, kMissing },
        { "datas/warps/village_1.jp6", Damage::Cut, "village", 1, nullptr, kTruncated },
        { "datas/warps/village_1.jp6", Damage::Removed, "village", 1, nullptr, kMissing },
    };
    auto const [folder, builds] = game5();
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << (c.damage == Damage::Cut ? " cut" : " removed"));
        TempDir dir;
        auto const copy = damaged_copy(folder, dir, c.file, c.damage);
        ASSERT_FALSE(HasFatalFailure());
        auto source = quelvara3_data::quelvara5::Quelvara5Source::open(copy);
        ASSERT_TRUE(source);
        auto start = q5::start(*source, (*source)->language(std::nullopt));
        start.warm_thread.join();
        FakeWindow window;
        auto const t0 = q5::Clock::now();
        q5::Q5App app(std::move(start), {}, nullptr, q5::play_factory(), t0);
        app.resumed(window, t0);
        app.frame(t0);
        ASSERT_TRUE(app.has_play());
        app.play()->new_game();
        int i = 1;
        for (; i <= 200 && !app.ended() && !app.play()->idle_in_play(); ++i)
            app.frame(t0 + i * 17ms);
        auto const there = std::optional<std::pair<std::string, std::int32_t>> { { c.scene, c.view } };
        if (there != std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }) {
            // The first view is whole; a script then goes to the later one.
            ASSERT_FALSE(app.ended());
            ASSERT_TRUE(app.play()->parts().manager().run_one_shot(fmt::format("Qvl_Address_Go('{}', {}, 'no_fx')", c.scene, c.view),
                std::nullopt));
        }
        for (int k = 0; k < 60 && !app.ended() && app.play()->address() != there; ++k, ++i)
            app.frame(t0 + i * 17ms);
        if (c.text) {
            EXPECT_TRUE(app.ended());
            ASSERT_TRUE(app.exit_error());
            EXPECT_TRUE(app.exit_error()->starts_with(c.text)) << *app.exit_error();
            EXPECT_TRUE(has(*app.exit_error(), kWhatToDo)) << *app.exit_error();
            continue;
        }
        EXPECT_FALSE(app.ended());
        EXPECT_FALSE(app.exit_error());
        EXPECT_EQ(app.play()->address(), there);
        auto const& warnings = app.play()->parts().stage_object->warnings();
        std::string const told = std::string(c.file) + c.told;
        EXPECT_TRUE(std::ranges::any_of(warnings, [&](std::string const& w) { return w.starts_with(told); })) << told;
    }
}

// The made-up game's autosave as the game writes it: a new game played to
// its first view, saved by the game manager into `saves`.
std::string game5_autosave(fs::path const& folder, fs::path const& saves)
{
    namespace q5 = quelvara_app::q5;
    namespace play5 = quelvara3_engine::quelvara5_play;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(folder);
    EXPECT_TRUE(source);
    if (!source)
        return {};
    auto play = q5::play_factory()(*source, (*source)->language(std::nullopt), std::nullopt);
    EXPECT_TRUE(play);
    if (!play)
        return {};
    (*play)->set_save_dir(saves);
    (*play)->new_game();
    for (int i = 0; i < 600 && !((*play)->state() == play5::kStatePlaying && (*play)->idle_in_play()); ++i)
        (*play)->update(1.0 / 30.0);
    EXPECT_TRUE((*play)->parts().manager().save_now("autoslot"));
    return quelvara_testing::read_text(saves / "autoslot");
}

// Every value of `pattern`'s first group in `text` replaced by `value`.
std::string with_values(std::string const& text, std::string const& pattern, std::string const& value)
{
    std::string out;
    std::regex const re(pattern);
    std::size_t done = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        auto const at = static_cast<std::size_t>(it->position(1));
        out += text.substr(done, at - done) + value;
        done = at + static_cast<std::size_t>(it->length(1));
    }
    return out + text.substr(done);
}

// The window host started as a player starts it, with the made-up game's
// autosave hand-edited in its save folder: the logo films end, the title
// page shows its rescue entry, and a click on it loads the autosave. Each
// damaged number (in the saved view alone, or in every number and numeric
// key of the game's values, or the saved place itself made a number that
// the game's main script then reads as a table) is the save's damage: the
// autosave is kept aside as "autoslot.damaged" and told, the title page
// comes back without its rescue entry, and a new game starts from it.
TEST(DamagedGameFilesQ5Host, AnAutosaveOfDamagedNumbersIsKeptAsideToldAndTheTitlePageGoesOn)
{
    namespace q5 = quelvara_app::q5;
    namespace play5 = quelvara3_engine::quelvara5_play;
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const [folder, builds] = game5();
    struct Case {
        char const* pattern; // what is replaced: the first group of every match
        char const* number;
        char const* reason;  // the notice's detail starts so
    };
    constexpr char kView[] = "<N v=\"([^\"]*)\" sk=\"view\"/>\\s*<S v=\"village\" sk=\"scene\"/>";
    constexpr char kEveryNumber[] = "<N v=\"([^\"]*)\"";
    constexpr char kPlace[] = "(<T sk=\"address\">[\\s\\S]*?</T>)";
    constexpr char kOutOfRange[] = "its place is out of the game's range";
    constexpr char kNotATable[] = "its place cannot be read: Qvl_Address_GetCurrent: ";
    Case const cases[] = {
        { kView, "nan", kOutOfRange },
        { kView, "inf", kOutOfRange },
        { kView, "-inf", kOutOfRange },
        { kView, "1e18", kOutOfRange },
        { kView, "-1e18", kOutOfRange },
        // A key of NaN is refused by the table it goes into, before the
        // place is asked for.
        { kEveryNumber, "nan", "its values cannot be restored: table index is NaN" },
        { kEveryNumber, "inf", kOutOfRange },
        { kEveryNumber, "-inf", kOutOfRange },
        { kEveryNumber, "1e18", kOutOfRange },
        { kPlace, "nan", kNotATable },
        { kPlace, "inf", kNotATable },
        { kPlace, "1e18", kNotATable },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.pattern == kView ? "the view" : c.pattern == kPlace ? "the place" : "every number") << " "
                                          << c.number);
        std::string const number = c.number;
        TempDir dir;
        auto const saves = dir / "saves";
        auto const written = game5_autosave(folder, saves);
        ASSERT_FALSE(written.empty());
        std::string const value = c.pattern == kPlace ? "<N v=\"" + number + "\" sk=\"address\"/>" : number;
        std::string damaged = with_values(written, c.pattern, value);
        if (c.pattern == kEveryNumber)
            damaged = with_values(damaged, " ik=\"([^\"]*)\"", number);
        ASSERT_NE(damaged, written);
        quelvara_testing::write_file(saves / "autoslot", damaged);
        quelvara_base::clear_notices();

        auto source = quelvara3_data::quelvara5::Quelvara5Source::open(folder);
        ASSERT_TRUE(source);
        auto start = q5::start(*source, (*source)->language(std::nullopt));
        FakeWindow window;
        auto const t0 = q5::Clock::now();
        q5::Q5Setup setup;
        setup.save_dir = saves;
        q5::Q5App app(std::move(start), setup, nullptr, q5::play_factory(), t0);
        app.resumed(window, t0);
        int frame = 1;
        auto title_page = [&]() -> quelvara3_engine::quelvara5_menu::Menu const* {
            if (!app.has_play() || app.play()->state() != play5::kStateMenu)
                return nullptr;
            auto const* page = app.play()->parts().menus->menu();
            return page && page->page == 0 ? page : nullptr;
        };
        for (; frame < 600 && !app.ended() && !title_page(); ++frame)
            app.frame(t0 + frame * 17ms);
        auto const* page = title_page();
        ASSERT_NE(page, nullptr);
        auto press = [&](std::string_view name) {
            auto const* element = page->find(name);
            ASSERT_NE(element, nullptr) << name;
            ASSERT_TRUE(element->visible) << name;
            auto const index = static_cast<std::size_t>(element - page->elements.data());
            auto const [x, y] = page->abs(index);
            app.play()->mouse_at(x + 2, y + 2);
            app.frame(t0 + frame++ * 17ms);
            app.play()->left_press();
        };
        std::string const logged = quelvara_testing::warnings_while([&] {
            press("rescue_game");
            for (int n = 0; n < 30 && !app.ended(); ++n)
                app.frame(t0 + frame++ * 17ms);
        });

        // Kept aside, whole, and told once: in the log, on standard
        // error and to the window.
        EXPECT_FALSE(fs::exists(saves / "autoslot"));
        EXPECT_EQ(quelvara_testing::read_text(saves / "autoslot.damaged"), damaged);
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "saves/autoslot");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "saves/autoslot.damaged");
        EXPECT_TRUE(notice->detail.starts_with(c.reason)) << notice->detail;
        EXPECT_FALSE(quelvara_base::take_notice());
        EXPECT_TRUE(has(logged, notice->text())) << logged;

        // The game goes on: the title page again, without its rescue
        // entry, from which a new game plays its first view.
        ASSERT_FALSE(app.ended()) << (app.exit_error() ? *app.exit_error() : std::string());
        page = title_page();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->find("rescue_game")->visible);
        press("new_game");
        for (int n = 0; n < 600 && !app.ended() && !app.play()->idle_in_play(); ++n)
            app.frame(t0 + frame++ * 17ms);
        ASSERT_FALSE(app.ended());
        EXPECT_EQ(app.play()->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }));
    }
}

TEST(DamagedGameFilesQ5Host, TheMenusQuitIsNoError)
{
    namespace q5 = quelvara_app::q5;
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const [folder, builds] = game5();
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(folder);
    ASSERT_TRUE(source);
    auto play = q5::play_factory()(*source, (*source)->language(std::nullopt), std::nullopt);
    ASSERT_TRUE(play);
    (*play)->new_game();
    for (int i = 0; i < 5; ++i)
        (*play)->update(1.0 / 30.0);
    EXPECT_FALSE((*play)->stop_fault());
    // The manager's stop asked by the menu's "quit" is no fault.
    (*play)->parts().manager().queue_request(quelvara3_engine::quelvara5_play::kStateStopped);
    (*play)->parts().manager().next_request();
    EXPECT_EQ((*play)->state(), quelvara3_engine::quelvara5_play::kStateStopped);
    EXPECT_FALSE((*play)->stop_fault());
}

// ---------------------------------------------------------------- the 3D edition's host

namespace q4 = quelvara_app::q4;

// A copy of the generated 3D edition with one file cut, opened in the
// viewer over a fake window.
struct Q4Run {
    g4_world::Generated world; // a copy of its own, which may be cut
    TempDir home;
    FakeWindow window;
    std::unique_ptr<q4::Viewer> viewer;
    q4::Clock::time_point now;

    // `file` empty: no game file cut. `before` prepares the host's folder,
    // `damage` the game's copy.
    Q4Run(fs::path const& file, q4::Start start, std::function<void(fs::path const& home)> const& before = {},
        std::function<void(fs::path const& game)> const& damage = {})
    {
        if (!world.ok)
            return;
        if (!file.empty())
            cut(world.folder / file);
        if (damage)
            damage(world.folder);
        if (before)
            before(home.path());
        q4::ViewerSetup setup;
        setup.start = std::move(start);
        setup.audio = false;
        setup.home = home.path();
        q4::Builds builds;
        builds.three_d = world.table();
        auto opened = q4::open_viewer(world.folder, std::move(setup), builds);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened)
            return;
        viewer = std::move(*opened);
        window.width = 320;
        window.height = 240;
        now = viewer->next_frame();
        viewer->attach(window, nullptr, now);
    }

    // Steps of `later` each until the viewer ends, at most `steps` of them.
    void pass(int steps, std::chrono::nanoseconds later)
    {
        for (int i = 0; i < steps && !viewer->ended(); ++i) {
            now += later;
            viewer->about_to_wait(now);
            if (viewer->take_redraw())
                viewer->redraw();
        }
    }
};

#define Q4_TOOLS_OR_SKIP()                                                                 \
    if (!quelvara_testing::have_tool("ffmpeg") || !quelvara_testing::have_tool("oggenc")) \
    GTEST_SKIP() << "ffmpeg or oggenc missing"

TEST(DamagedGameFilesQ4Host, ACutMainMenuEndsTheRunWithItsText)
{
    Q4_TOOLS_OR_SKIP();
    Q4Run run("GUI/MainMenu.lua", q4::Start::menus());
    ASSERT_TRUE(run.world.ok) << run.world.output;
    ASSERT_TRUE(run.viewer);
    // The splash screens pass, then the main menu cannot be made.
    run.pass(200, 100ms);
    EXPECT_TRUE(run.viewer->ended());
    ASSERT_TRUE(run.viewer->exit_error());
    EXPECT_TRUE(run.viewer->exit_error()->starts_with("Quelvara Tidefall stopped: its file GUI/MainMenu.lua cannot be used ("))
        << *run.viewer->exit_error();
    EXPECT_TRUE(has(*run.viewer->exit_error(), kWhatToDo)) << *run.viewer->exit_error();
}

TEST(DamagedGameFilesQ4Host, ACutBackgroundIsToldAndTheMainMenuComes)
{
    Q4_TOOLS_OR_SKIP();
    std::unique_ptr<Q4Run> run;
    quelvara_base::clear_notices();
    auto const logged = quelvara_testing::warnings_while([&] {
        run = std::make_unique<Q4Run>("3D/Harbour/Pier/PC-MacOSX/background.wpa", q4::Start::node("Harbour/Pier"));
    });
    ASSERT_TRUE(run->world.ok) << run->world.output;
    ASSERT_TRUE(run->viewer);
    EXPECT_TRUE(has(logged, "3D/Harbour/Pier/PC-MacOSX/background.wpa")) << logged;
    // The node shows nothing: the player is told of the package with the
    // reader's reason, and the main menu comes rather than a black window;
    // the run goes on.
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "3D/Harbour/Pier/PC-MacOSX/background.wpa");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut) << notice->text();
    EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
    run->pass(30, q4::kStepPeriod);
    EXPECT_FALSE(run->viewer->ended());
    EXPECT_FALSE(run->viewer->exit_error());
    EXPECT_NE(run->viewer->front().main_menu(), nullptr);
    EXPECT_FALSE(quelvara_base::notice_waiting());
}

// A save given at the start that is damaged, empty or no save at all: kept
// aside and told with its true reason, never a new game without a word.
TEST(DamagedGameFilesQ4Host, ADamagedSaveGivenAtTheStartIsKeptAsideAndTold)
{
    Q4_TOOLS_OR_SKIP();
    struct Case {
        char const* label;
        std::function<void(fs::path const&)> damage;
        quelvara_base::Trouble trouble;
        char const* detail; // its start
    } const cases[] = {
        { "cut to a third", [](fs::path const& p) { cut(p); }, quelvara_base::Trouble::NotValid, "XML error at byte " },
        { "empty", [](fs::path const& p) { fs::resize_file(p, 0); }, quelvara_base::Trouble::Empty, "" },
        { "another root element", [](fs::path const& p) {
             fs::remove(p);
             quelvara_testing::write_file(p, std::string("<?xml version=\"1.0\"?>\n<Settings volume=\"3\" />\n"));
         }, quelvara_base::Trouble::NotValid, "not a save: its root element is <Settings>" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path backup;
        quelvara_base::clear_notices();
        auto run = std::make_unique<Q4Run>(fs::path(), q4::Start::save("save.xml"), [&](fs::path const& home) {
            fs::copy(g4_world::shared().dir / "game.home", home, fs::copy_options::recursive);
            backup = home / "Documents" / "Quelvara Tidefall" / "Backup";
            c.damage(backup / "save.xml");
        });
        ASSERT_TRUE(run->world.ok) << run->world.output;
        ASSERT_TRUE(run->viewer);
        EXPECT_FALSE(fs::exists(backup / "save.xml"));
        EXPECT_TRUE(fs::exists(backup / "save.xml.damaged"));
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, (backup / "save.xml").string());
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, (backup / "save.xml.damaged").string());
        if (*c.detail == '\0') {
            EXPECT_EQ(notice->detail, "");
        } else {
            EXPECT_TRUE(notice->detail.starts_with(c.detail)) << notice->detail;
        }
        // Told once, and the main menu comes instead of a new game at the
        // first warp.
        for (int i = 0; i < 300 && run->viewer->front().state() != quelvara4_engine::menus::FrontState::MainMenu; ++i)
            run->pass(1, 50ms);
        EXPECT_EQ(run->viewer->front().state(), quelvara4_engine::menus::FrontState::MainMenu);
        EXPECT_FALSE(quelvara_base::notice_waiting());
        EXPECT_FALSE(run->viewer->ended());
    }
}

TEST(DamagedGameFilesQ4Host, ACutSaveIsKeptAsideToldAndTheMainMenuComesBack)
{
    Q4_TOOLS_OR_SKIP();
    fs::path backup;
    std::unique_ptr<Q4Run> run;
    run = std::make_unique<Q4Run>(fs::path(), q4::Start::menus(), [&](fs::path const& home) {
        // The player's saves, save.xml cut to a third as a copy stopped
        // early leaves it.
        fs::copy(g4_world::shared().dir / "game.home", home, fs::copy_options::recursive);
        backup = home / "Documents" / "Quelvara Tidefall" / "Backup";
        cut(backup / "save.xml");
    });
    ASSERT_TRUE(run->world.ok) << run->world.output;
    ASSERT_TRUE(run->viewer);
    auto const cut_bytes = quelvara_testing::read_file(backup / "save.xml");
    // Without a display the box's text goes to standard error alone.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // "Continue": the front end starts the game from save.xml.
    auto const told = quelvara_testing::warnings_while([&] { run->viewer->act(quelvara4_engine::menus::FrontAction::start_game("save.xml")); });
    EXPECT_TRUE(has(told, "Quelvara Tidefall could not load the save save.xml (XML error at byte ")) << told;
    EXPECT_TRUE(has(told, "It was kept as save.xml.damaged, so that no later save replaces it.")) << told;
    // Kept whole under its new name; none of save.xml's name is left to
    // overwrite.
    EXPECT_FALSE(fs::exists(backup / "save.xml"));
    EXPECT_EQ(quelvara_testing::read_file(backup / "save.xml.damaged"), cut_bytes);
    // The game goes back to its main menu, where "Continue" has nothing to
    // load, and writes no save over the kept one.
    for (int i = 0; i < 300 && run->viewer->front().state() != quelvara4_engine::menus::FrontState::MainMenu; ++i)
        run->pass(1, 50ms);
    EXPECT_EQ(run->viewer->front().state(), quelvara4_engine::menus::FrontState::MainMenu);
    EXPECT_FALSE(run->viewer->ended());
    EXPECT_FALSE(fs::exists(backup / "save.xml"));
    EXPECT_EQ(quelvara_testing::read_file(backup / "save.xml.damaged"), cut_bytes);
}

// The Hall's script with its second half overwritten by a line that
// raises: it still compiles, and fails only while its top level runs.
void raising_hall_script(fs::path const& game)
{
    auto const path = game / "3D/Test/Hall.lua";
    auto text = quelvara_testing::read_text(path);
    auto const first_end = text.find("\nend\n");
    ASSERT_NE(first_end, std::string::npos) << text;
    text.resize(first_end + 5);
    text += "hallDoor.open = true\n";
    fs::remove(path);
    quelvara_testing::write_file(path, text);
}

TEST(DamagedGameFilesQ4Host, ANodeScriptThatRaisesIsToldAndTheGameGoesOn)
{
    Q4_TOOLS_OR_SKIP();
    quelvara_base::clear_notices();
    std::unique_ptr<Q4Run> run;
    auto const logged = quelvara_testing::warnings_while(
        [&] { run = std::make_unique<Q4Run>(fs::path(), q4::Start::node("Test/Hall"), nullptr, raising_hall_script); });
    ASSERT_TRUE(run->world.ok) << run->world.output;
    ASSERT_TRUE(run->viewer);
    run->pass(30, q4::kStepPeriod);
    // Told once, with the Lua error, in the log and for the window.
    std::string const error = "attempt to index global 'hallDoor' (a nil value)";
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice) << logged;
    EXPECT_EQ(notice->file, "3D/Test/Hall.lua");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
    EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
    EXPECT_TRUE(has(notice->detail, error)) << notice->detail;
    EXPECT_TRUE(has(logged, "3D/Test/Hall.lua: not valid data (")) << logged;
    EXPECT_FALSE(quelvara_base::notice_waiting());
    // The node stays on screen, and the player can still leave it.
    EXPECT_FALSE(run->viewer->ended());
    EXPECT_FALSE(run->viewer->exit_error());
    run->viewer->close_requested();
    run->pass(30, q4::kStepPeriod);
    EXPECT_TRUE(run->viewer->ended());
    EXPECT_FALSE(run->viewer->exit_error()) << *run->viewer->exit_error();
}

} // namespace

} // namespace damaged_game_files_test

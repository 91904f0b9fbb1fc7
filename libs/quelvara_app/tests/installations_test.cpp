// The search for installed games over folder trees made for each case, the
// library rows' texts, and the game list of the real program.
#include "quelvara_app/library/installations.h"
#include "quelvara_app/library/library.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/setup.h"
#include "quelvara_base/folder.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace installations_test {

using namespace quelvara_app;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
using setup::GameKind;
namespace fs = std::filesystem;

namespace {

using Paths = std::vector<fs::path>;

// A generated game-1 installation that opens; generated once, then copied.
void install_game1(fs::path const& folder)
{
    // Function-local statics last until the test program ends, so the Python generator succeeds
    // once and later calls just copy its folder. Tests may change their copy, because the
    // generated source is not handed out.
    static TempDir generated;
    static bool made = false;
    auto source = generated / "game";
    if (!made) {
        auto tool = quelvara_testing::source_dir() / "tools/g1fixture/g1fixture.py";
        auto r = quelvara_testing::run("python3 " + shell_quote(tool.string()) + " install --build quelvara-cd-en-687104 --out "
            + shell_quote(source.string()) + " >/dev/null");
        // A fatal assertion returns from this helper alone, which is why it must return void; the
        // calling test goes on. `made` is still false then, so the next call runs the generator
        // again.
        ASSERT_EQ(r.exit_code, 0);
        made = true;
    }
    // With the target folder already there, the recursive copy puts the contents of `source`
    // directly into it. No overwrite option is given, so a file of the same name already in
    // `folder` makes the copy throw.
    fs::create_directories(folder);
    fs::copy(source, folder, fs::copy_options::recursive);
}

// A generated game-1 DVD build installed in a DVD language folder, with its
// side's shared folders; generated once, then copied.
void install_dvd_language(fs::path const& root, std::string const& language)
{
    // These statics are separate from the ones in install_game1, since the two helpers generate
    // different builds and must not share a source folder.
    static TempDir generated;
    static bool made = false;
    auto source = generated / "game";
    if (!made) {
        auto tool = quelvara_testing::source_dir() / "tools/g1fixture/g1fixture.py";
        auto r = quelvara_testing::run("python3 " + shell_quote(tool.string()) + " install --build quelvara-dvd-en-695296 --out "
            + shell_quote(source.string()) + " >/dev/null");
        ASSERT_EQ(r.exit_code, 0);
        made = true;
    }
    fs::create_directories(root / language);
    fs::copy(source, root / language, fs::copy_options::recursive);
    // The shared folders belong beside the language folder, not in it: for language `FACE_B/ITA`
    // the side is `root/FACE_B`, which then holds `ITA`, `CYCLO`, `DIALOG` and the rest.
    auto side = (root / language).parent_path();
    for (auto const* shared : { "CYCLO", "DIALOG", "PUZZLES", "UBB_VUE", "WAM" })
        fs::create_directories(side / shared);
}

// The label goes with the build that install_dvd_language copies, not with the folder name: an
// installation put in `FACE_B/ITA` is still expected to read as English.
constexpr char kDvdLabel[] = "Quelvara: Driftlore, DVD, English (1998 build)";

constexpr char kGame1Label[] = "Quelvara: Driftlore, CD, English (US, Lumenforge, August 1997 build)";

// A game-1 DVD copied as folders, holding the given sides' shared folders
// and an executable per language folder.
void make_dvd(fs::path const& root, std::vector<std::string> const& languages, std::vector<std::string> const& sides)
{
    // Sides are given apart from languages, so a case can make a DVD with one side missing, as
    // DescribeTexts does.
    for (auto const& side : sides) {
        for (auto const* shared : { "CYCLO", "DIALOG", "PUZZLES", "UBB_VUE", "WAM" })
            fs::create_directories(root / side / shared);
    }
    // One letter is enough where a folder is recognised by its file names. Such an executable does
    // not open, so tests that need an opened game use the install helpers instead.
    for (auto const& l : languages)
        write_file(root / l / "QUELVARA.EXE", "x");
}

} // namespace

// Paths are compared as ordered lists, so these cases fix the order of the folders as well as
// their presence. Without a home folder or a user name, just the system-wide places remain.
TEST(Installations, CandidateAndVolumeFolders)
{
#ifndef __APPLE__
    EXPECT_EQ(setup::candidate_bases(std::nullopt), Paths { "/opt" });
    EXPECT_EQ(setup::candidate_bases(fs::path("/home/ann")),
        (Paths { "/opt", "/home/ann", "/home/ann/Games", "/home/ann/.wine/drive_c/Program Files", "/home/ann/.wine/drive_c/Program Files (x86)" }));
    EXPECT_EQ(setup::volume_folders(std::nullopt), Paths { "/mnt" });
    EXPECT_EQ(setup::volume_folders(std::string("ann")), (Paths { "/media/ann", "/run/media/ann", "/mnt" }));
    // A name such as `..` or `a/b` would lead to a folder that is not directly below `/media`, so
    // no per-user folder may be built from it.
    for (auto const* odd : { "", "..", "a/b" })
        EXPECT_EQ(setup::volume_folders(std::string(odd)), Paths { "/mnt" }) << odd;
#else
    EXPECT_EQ(setup::candidate_bases(std::nullopt), Paths { "/Applications" });
    EXPECT_EQ(setup::candidate_bases(fs::path("/Users/ann")), (Paths { "/Applications", "/Users/ann/Applications", "/Users/ann/Shelfmark Games" }));
    EXPECT_EQ(setup::volume_folders(std::nullopt), Paths { "/Volumes" });
#endif
    TempDir dir;
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "a");
    write_file(dir / "file", "x");
    Paths all;
    setup::push_all(all, dir.path());
    // Directory iteration has no promised order, so the result is sorted before it is compared.
    // The plain file made above must not appear in it.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Paths { dir / "a", dir / "b" }));
    // A folder that cannot be listed because it is missing adds nothing, throws nothing and leaves
    // the earlier entries in place.
    setup::push_all(all, dir / "missing");
    EXPECT_EQ(all.size(), 2u);
}

TEST(Installations, SameFolder)
{
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // Folders that exist are compared by where they lead, so a link equals its target. Paths that
    // do not exist are compared as text once trailing slashes and backslashes are dropped:
    // `/gone/x//` equals `/gone/x\`, but `/gone/./x` stays different from `/gone/x`.
    struct Row {
        fs::path a, b;
        bool same;
    } const rows[] = {
        { "/gone/x/", "/gone/x", true },
        { "/gone/x//", "/gone/x\\", true },
        { "/gone/x", "/gone/./x", false },
        { "/", "///", true },
        { dir / "real", dir / "link", true },
        { dir / "real", dir / "link/../real", true },
        { dir / "real", dir.path(), false },
    };
    for (auto const& r : rows)
        EXPECT_EQ(library::same_folder(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST(Installations, GameFoldersInKindOrderOnceEach)
{
    TempDir dir;
    auto root = dir / "root";
    // Game 2 sits in `a`, which sorts before `b` and `c`, yet it is expected after both game 1
    // folders: the kind of game decides the order ahead of the name.
    write_file(root / "quelvara-set/b/one/quelvara.exe", "x");
    write_file(root / "quelvara-set/a/Quelvara2.exe", "x");
    write_file(root / "quelvara-set/c/quelvara.exe", "x"); // a second game 1: listed beside the first
    write_file(dir / "volume/game/quelvara.exe", "x");
    write_file(dir / "volume/deep/deeper/quelvara.exe", "x"); // below the volume's depth
    // The languages are given with side B first, while the expected list has side A first, so the
    // order does not come from the order of creation.
    make_dvd(dir / "dvd", { "FACE_B/ESP", "FACE_A/ENG" }, { "FACE_A", "FACE_B" });
    fs::create_directory_symlink(root / "quelvara-set/a", dir / "link");

    // The arguments are roots, volumes and extra folders, and the result keeps that order. `link`
    // leads to `quelvara-set/a`, already listed, so it is dropped. `extra` does not exist but is
    // still listed: this step gathers candidates, and find_installations_in is what leaves out
    // those that do not open.
    auto found = desktop::game_folders_in({ root / "quelvara-set" }, { dir / "volume", dir / "dvd" }, { dir / "link", dir / "extra" });
    EXPECT_EQ(found,
        (Paths { root / "quelvara-set/b/one", root / "quelvara-set/c", root / "quelvara-set/a", dir / "volume/game", dir / "dvd/FACE_A/ENG",
            dir / "dvd/FACE_B/ESP", dir / "extra" }));

    // A DVD language found below a root stands for every language of its DVD.
    make_dvd(dir / "root2/disc", { "FACE_A/ENG", "FACE_A/all", "FACE_B/ITA" }, { "FACE_A", "FACE_B" });
    // Just the Italian folder is given, yet the languages of both sides come back. The folder made
    // as `FACE_A/all` is returned as `FACE_A/ALL`, in the upper-case spelling and not the one used
    // to make it.
    found = desktop::game_folders_in({ dir / "root2/disc/FACE_B/ITA" }, {}, {});
    EXPECT_EQ(found, (Paths { dir / "root2/disc/FACE_A/ALL", dir / "root2/disc/FACE_A/ENG", dir / "root2/disc/FACE_B/ITA" }));

    // Roots and volumes that do not exist give an empty list and no error, as with a drive that is
    // not plugged in.
    EXPECT_EQ(desktop::game_folders_in({ dir / "missing" }, { dir / "missing2" }, {}), Paths {});
}

TEST(Installations, ACrowdedFolderIsReadOnceByTheWholeSearch)
{
    // Every game's check of a folder of 2,000 files and 10 subfolders (and
    // of each subfolder) shares one reading of it.
    TempDir dir;
    auto const folder = dir / "Quelvara downloads";
    fs::create_directories(folder);
    for (int i = 0; i < 2000; ++i)
        std::ofstream(folder / fmt::format("file{}.dat", i));
    for (int d = 0; d < 10; ++d) {
        fs::create_directories(folder / fmt::format("Folder {}", d));
        std::ofstream(folder / fmt::format("Folder {}", d) / "part.txt");
    }
    // The scan is not passed to the search, which shares its readings through it all the same. It
    // must therefore be made before the call and stay alive until the count is read.
    quelvara_base::FolderScan scan;
    EXPECT_TRUE(desktop::find_installations_in({ folder }, {}, {}).empty());
    // One reading of the crowded folder and one of each of its 10 subfolders make 11. A higher
    // count means some game's check read a folder again, which is slow with 2,000 files.
    EXPECT_EQ(scan.readings(), 11u);
}

TEST(Installations, DvdLocations)
{
    TempDir dir;
    auto dvd = dir / "above/dvd";
    make_dvd(dvd, { "FACE_B/SUE", "FACE_A/HOL", "FACE_A/ENG", "FACE_B/ESP" }, { "FACE_A", "FACE_B" });
    // The order is side A before side B, then by name within a side, whatever order the folders
    // were made in.
    Paths all { dvd / "FACE_A/ENG", dvd / "FACE_A/HOL", dvd / "FACE_B/ESP", dvd / "FACE_B/SUE" };
    EXPECT_EQ(desktop::dvd_languages_at(dvd), all);

    // The choice may be a language folder, a side, the DVD itself or the folder directly above it,
    // and the result narrows to match. `face_b` in lower case still gives paths spelled `FACE_B`,
    // and a trailing slash makes no difference.
    struct Row {
        fs::path chosen;
        Paths locations;
    } const rows[] = {
        { dvd / "FACE_A/HOL", { dvd / "FACE_A/HOL" } },
        { dvd / "face_b", { dvd / "FACE_B/ESP", dvd / "FACE_B/SUE" } },
        { dvd / "FACE_A/", { dvd / "FACE_A/ENG", dvd / "FACE_A/HOL" } },
        { dvd, all },
        { dir / "above", all },
        { dir / "missing", {} },
        { dir.path(), {} }, // two levels above: not searched
    };
    for (auto const& r : rows)
        EXPECT_EQ(desktop::dvd_locations(r.chosen), r.locations) << r.chosen;

    // A side folder whose languages are not on the DVD gives nothing, even
    // though the folder above holds others.
    TempDir half;
    make_dvd(half.path(), { "FACE_A/ENG" }, { "FACE_A" });
    fs::create_directories(half / "FACE_B");
    EXPECT_EQ(desktop::dvd_locations(half / "FACE_B"), Paths {});
}

TEST(Installations, FindKeepsTheFoldersThatOpen)
{
    TempDir dir;
    auto root = dir / "home";
    install_game1(root / "Quelvara Driftlore");
    write_file(root / "quelvara-broken/quelvara.exe", "not a program");
    install_game1(dir / "data/game-files");
    // Both `quelvara-broken` and the missing `nothing` are candidates here, and they drop out
    // because opening them fails. The survivors keep the order of the search, with the extra
    // folder last.
    auto found = desktop::find_installations_in({ root / "Quelvara Driftlore", root / "quelvara-broken" }, {}, { dir / "data/game-files", dir / "nothing" });
    EXPECT_EQ(found, (Paths { root / "Quelvara Driftlore", dir / "data/game-files" }));

    // The first start's search: every folder that opens, each once, the
    // one that does not open left out without stopping the search.
    auto every = desktop::every_game_in(
        { root / "quelvara-broken", root / "Quelvara Driftlore", dir / "data/game-files", root / "Quelvara Driftlore/" });
    // Four folders go in and two come out: one does not open, and the last is the second one again
    // with a trailing slash. The first spelling is the one kept. The size is asserted because the
    // next lines index the list.
    ASSERT_EQ(every.size(), 2u);
    EXPECT_EQ(every[0].first, root / "Quelvara Driftlore");
    EXPECT_EQ(every[0].second.kind(), GameKind::Driftlore);
    EXPECT_EQ(every[0].second.label(), kGame1Label);
    EXPECT_EQ(every[1].first, dir / "data/game-files");
    EXPECT_EQ(every[1].second.label(), kGame1Label);
}

TEST(Installations, OpenAnyTexts)
{
    TempDir dir;
    install_game1(dir / "g1");
    auto opened = desktop::open_any(dir / "g1");
    ASSERT_TRUE(opened.has_value()) << desktop::message(opened.error());
    EXPECT_EQ(opened->label(), kGame1Label);

    // The names of these two files are enough to take the folder for game 4; their content then
    // fails to open. The error therefore carries game 4's kind and its own error type, not game
    // 1's.
    write_file(dir / "g4/Quelvara Tidefall.exe", "x");
    write_file(dir / "g4/3D/OnGameEnter.lua", "x");
    auto g4 = desktop::open_any(dir / "g4");
    ASSERT_FALSE(g4);
    EXPECT_EQ(g4.error().kind, GameKind::Quelvara4);
    EXPECT_TRUE(std::holds_alternative<quelvara4_data::files::OpenError>(g4.error().reason));
    EXPECT_EQ(desktop::message(g4.error()), "the game's executable is not a Windows executable");

    // Game 4's data without its program.
    write_file(dir / "g4data/3D/OnGameEnter.lua", "x");
    fs::create_directories(dir / "g4data/Texts");
    auto data = desktop::open_any(dir / "g4data");
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind, GameKind::Quelvara4);
    EXPECT_EQ(std::get<quelvara4_data::files::OpenError>(data.error().reason),
        quelvara4_data::files::OpenError { quelvara4_data::files::OpenErrorKind::NoExe });
    EXPECT_EQ(desktop::message(data.error()), "no Quelvara Tidefall.exe in the folder");

    // This folder is not created. When nothing points to another game, the error falls back to
    // game 1's, with the message about its missing program. open_game, by contrast, reports a
    // missing folder as such.
    auto empty = desktop::open_any(dir / "empty");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, GameKind::Driftlore);
    // `reason` is a variant holding a different error type for different games, and get_if gives
    // null when another type is held. The assertion below must come before the pointer is used.
    auto const* game1 = std::get_if<quelvara_data::GameError>(&empty.error().reason);
    ASSERT_NE(game1, nullptr);
    EXPECT_EQ(game1->kind, quelvara_data::GameError::Kind::ExeNotFound);
    EXPECT_EQ(desktop::message(empty.error()), "quelvara.exe not found in the game directory");

    // An Opened can be built straight from one game's alternative, with no files. Its kind follows
    // from which alternative it holds, and its label is the text given.
    desktop::Opened q3 { desktop::Opened::Quelvara3 { "Quelvara III, some edition" } };
    EXPECT_EQ(q3.kind(), GameKind::Quelvara3);
    EXPECT_EQ(q3.label(), "Quelvara III, some edition");
}

TEST(Installations, DescribeTexts)
{
    TempDir dir;
    install_game1(dir / "g1");
    fs::create_directories(dir / "empty");
    write_file(dir / "g2/Quelvara2.exe", "not a program");
    write_file(dir / "g3/Game.exe", "not a program");
    write_file(dir / "g3/Datas/scenar/defnames.con", "x");
    write_file(dir / "g4/Quelvara Tidefall.exe", "x");
    write_file(dir / "g4/3D/OnGameEnter.lua", "x");
    // Game 4's data without its program, in either edition's layout.
    write_file(dir / "g4data/3D/OnGameEnter.lua", "x");
    fs::create_directories(dir / "g4data/TEXTS");
    fs::create_directories(dir / "g4cds/cd0/datas/scenar");
    fs::create_directories(dir / "g4cds/cd1/datas");
    // Only side B's data: the English folder of side A is on the other side.
    make_dvd(dir / "dvd", { "FACE_B/ESP" }, { "FACE_B" });

    // `kind` and `found` are independent: a folder that cannot be played may still be known to
    // belong to a game. For `gone/FACE_A/ENG` nothing exists on disk, so the kind comes from the
    // shape of the path alone, while `unplugged` has no such shape and no kind. The text about the
    // other side needs the DVD to be there, as `dvd` is with its side B.
    struct Row {
        fs::path folder;
        std::string label;
        bool found;
        std::optional<GameKind> kind;
    } const rows[] = {
        { dir / "g1", kGame1Label, true, GameKind::Driftlore },
        { dir / "empty", "Not found: this folder no longer holds the game", false, std::nullopt },
        { dir / "unplugged", "Not found: the folder was moved, renamed, or is on a drive not plugged in", false, std::nullopt },
        { dir / "dvd/FACE_A/ENG", "Not found: English is on the other side of the DVD (turn it over: side A)", false, GameKind::Driftlore },
        { dir / "dvd/FACE_A/FRA", "Not found: French is on the other side of the DVD (turn it over: side A)", false, GameKind::Driftlore },
        { dir / "gone/FACE_A/ENG", "Not found: the folder was moved, renamed, or is on a drive not plugged in", false, GameKind::Driftlore },
        { dir / "g2", "Not found: an edition of Quelvara II not supported yet", false, GameKind::Quelvara2 },
        { dir / "g3", "Not found: an edition of Quelvara III not supported yet", false, GameKind::Quelvara3 },
        { dir / "g4", "Not found: an edition of Quelvara Tidefall not supported yet", false, GameKind::Quelvara4 },
        { dir / "g4data", "Not found: this folder no longer holds the game", false, GameKind::Quelvara4 },
        { dir / "g4cds", "Not found: this folder no longer holds the game", false, GameKind::Quelvara4 },
    };
    for (auto const& r : rows) {
        auto entry = desktop::describe(r.folder);
        // The entry keeps the folder as it was given, even when it is not found, so a library row
        // can still be matched to its path.
        EXPECT_EQ(entry.folder, r.folder);
        EXPECT_EQ(entry.label, r.label) << r.folder;
        EXPECT_EQ(entry.found, r.found) << r.folder;
        EXPECT_FALSE(entry.copyable) << r.folder;
        EXPECT_EQ(entry.kind, r.kind) << r.folder;
    }
}

TEST(Installations, ListGamesOfTheRealProgram)
{
    TempDir dir;
    install_game1(dir / "home/quelvara-driftlore");
    write_file(dir / "home/Games/Quelvara II/Quelvara2.exe", "not a program"); // found, but does not open
    install_game1(dir / "data/game-files");
    // The command changes into the temporary folder, so the relative `out.txt` and `err.txt` land
    // there. Removing the display variables shows that the list needs no window system, and HOME
    // points the program at the made-up home folder.
    std::string command = "cd " + shell_quote(dir.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u USER QUELVARA_LOG=off HOME="
        + shell_quote((dir / "home").string()) + " " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir " + shell_quote((dir / "data").string())
        + " --list-games >out.txt 2>err.txt";
    auto r = quelvara_testing::run(command);
    EXPECT_EQ(r.exit_code, 0);
    auto out = quelvara_testing::read_text(dir / "out.txt");
    // Whatever else this computer holds, the home folder comes first and the
    // data folder's copy last.
    auto first = std::string(kGame1Label) + ": " + (dir / "home/quelvara-driftlore").string() + "\n";
    auto last = std::string(kGame1Label) + ": " + (dir / "data/game-files").string() + "\n";
    EXPECT_TRUE(out.starts_with(first)) << out;
    EXPECT_TRUE(out.ends_with(last)) << out;
    // The text is looked for in the whole output, so it rules out the label and the path
    // `Games/Quelvara II` alike. A candidate that does not open is passed over in silence: the
    // exit code stays 0 and the error output stays empty.
    EXPECT_EQ(out.find("Quelvara II"), std::string::npos) << out;
    EXPECT_EQ(quelvara_testing::read_text(dir / "err.txt"), "");
}

// The six made-up games generated into one collection folder (a folder
// named for the game, where the search looks) and the list of the real
// program over it: one row a game, the two editions of game 4 side by side,
// and a second build of game 1 a seventh row beside the first, each row's
// label telling it from the other installation of its game.
TEST(Installations, ListGamesOfACollectionOfTheMadeUpGames)
{
    QUELVARA_REQUIRE_TOOL("ffmpeg");
    QUELVARA_REQUIRE_TOOL("oggenc");
    auto const& world = g4_world::shared();
    ASSERT_TRUE(world.ok) << world.output;
    TempDir dir;
    auto const collection = dir / "my quelvara games";
    auto const tools = quelvara_testing::source_dir() / "tools";
    // A failed assertion leaves just this lambda, and the test continues to the later checks.
    // Error output is merged into the normal output so that the failure message shows what the
    // script printed.
    auto generate = [&](std::string const& script, std::string const& options) {
        auto r = quelvara_testing::run("/usr/bin/python3 " + shell_quote((tools / script).string()) + " " + options + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << script << " " << options << "\n" << r.out;
    };
    auto out_in = [&](std::string const& name) { return "--out " + shell_quote((collection / name).string()); };
    // The text begins with a space because it is appended directly to the `--out` option. The
    // builds file stands beside the game's folder, such as `q2.builds` next to `q2`, and not
    // inside it.
    auto builds_of = [&](std::string const& name) { return " --builds " + shell_quote((collection / (name + ".builds")).string()); };
    generate("g1world/g1world.py", "--build quelvara-cd-en-687104 " + out_in("q1"));
    generate("g2world/g2world.py", out_in("q2") + builds_of("q2"));
    generate("g3world/g3world.py", out_in("q3") + builds_of("q3"));
    generate("g3world/g3world.py", out_in("q4-2004") + builds_of("q4-2004") + " --edition 2004");
    generate("g5world/g5world.py", out_in("q5"));
    // The 3D edition's generator is slow: its folder, made once for the
    // test program, stands in the collection as a link.
    fs::create_directory_symlink(world.folder, collection / "q4");
    fs::create_directories(dir / "home");

    // Several builds files are passed in one variable, joined by colons. They describe generated
    // executables, so the program can be told of builds made for this run.
    std::string const builds = (collection / "q2.builds").string() + ":" + (collection / "q3.builds").string() + ":" + world.builds.string();
    // Unlike the test above, this one sets the search roots to the temporary folder, so the rows
    // can be counted exactly. Error output is merged in, and a stray message there fails below as
    // a line that is not a row.
    auto list = [&] {
        auto r = quelvara_testing::run("cd " + shell_quote(dir.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u USER QUELVARA_LOG=off HOME="
            + shell_quote((dir / "home").string()) + " QUELVARA_BRISEL_SEARCH_ROOTS=" + shell_quote(dir.path().string())
            + " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(builds) + " " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir "
            + shell_quote((dir / "data").string()) + " --list-games 2>&1");
        // This is a non-fatal check because the lambda returns a value, and Google Test's fatal
        // assertions work only in functions returning void.
        EXPECT_EQ(r.exit_code, 0) << r.out;
        std::vector<std::pair<std::string, fs::path>> rows;
        std::size_t at = 0;
        while (at < r.out.size()) {
            // Without a final newline, find gives npos and min turns that into the end of the
            // text. For the output `ab`, `end` is 2 and `at` becomes 3, which ends the loop.
            auto end = std::min(r.out.find('\n', at), r.out.size());
            auto line = r.out.substr(at, end - at);
            at = end + 1;
            // Labels can hold a colon and a space themselves, so the split is at the last colon
            // followed by an absolute path. In `A: B, CD: /t/q1` it is found at 8: the label is
            // `A: B, CD`, and the path starts at 10 with its slash kept.
            auto colon = line.rfind(": /");
            if (colon == std::string::npos) {
                ADD_FAILURE() << "not a row: " << line;
                continue;
            }
            rows.emplace_back(line.substr(0, colon), fs::path(line.substr(colon + 2)));
        }
        return rows;
    };
    auto titled = [](std::string const& label, std::string_view title) { return label.starts_with(title); };

    auto rows = list();
    // The count must be asserted, since the loop below uses the row number to index `six` and
    // `titles`, which have six entries.
    ASSERT_EQ(rows.size(), 6u) << ::testing::PrintToString(rows);
    // The linked 3D edition is expected under `collection/q4`, the path where it was found, and
    // not under the folder the link leads to.
    Paths const six { collection / "q1", collection / "q2", collection / "q3", collection / "q4", collection / "q4-2004", collection / "q5" };
    // The comma in `Quelvara II, ` keeps it from matching a `Quelvara III` label. `Quelvara
    // Tidefall ` with its space would also match the 2004 edition's label, which is why the two
    // labels are compared with each other after the loop.
    std::string_view const titles[] = { "Quelvara: Driftlore, ", "Quelvara II, ", "Quelvara III, ", "Quelvara Tidefall ", "Quelvara Tidefall (2004)",
        "Hollowmere" };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].second, six[i]) << i;
        EXPECT_TRUE(titled(rows[i].first, titles[i])) << rows[i].first;
    }
    EXPECT_NE(rows[3].first, rows[4].first) << "the editions of game 4 are told apart";

    generate("g1world/g1world.py", "--build quelvara-cd-fr-687104 " + out_in("q1 fr"));
    auto seven = list();
    ASSERT_EQ(seven.size(), 7u) << ::testing::PrintToString(seven);
    EXPECT_EQ(seven[0], rows[0]);
    EXPECT_EQ(seven[1].second, collection / "q1 fr");
    EXPECT_EQ(seven[1].first, "Quelvara: Driftlore, CD, French (August 1997 build)");
    EXPECT_NE(seven[0].first, seven[1].first) << "the builds of game 1 are told apart";
    // The new build takes index 1, so later rows move down by one and must otherwise be unchanged:
    // `seven[2]` is the old `rows[1]`, and `seven[6]` the old `rows[5]`.
    for (std::size_t i = 2; i < seven.size(); ++i)
        EXPECT_EQ(seven[i], rows[i - 1]) << i;
}

TEST(Installations, OpenGameNamesTheLanguagesOfADvd)
{
    TempDir dir;
    make_dvd(dir / "dvd", { "FACE_A/ENG", "FACE_B/ESP" }, { "FACE_A", "FACE_B" });
    auto opened = desktop::open_game(dir / "dvd");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().error, desktop::Error::WholeDvd);
    // The message lists the language folders one to a line, side A first, ready to be given back
    // as the folder to open.
    EXPECT_EQ(desktop::text(opened.error()), fmt::format("{} holds Zelk's DVD: give the folder of one of its languages:\n  {}\n  {}", (dir / "dvd").string(),
                                  (dir / "dvd/FACE_A/ENG").string(), (dir / "dvd/FACE_B/ESP").string()));
    // The language folder fails too, as its executable is a single letter, so there is an error to
    // read. It must be a different one, since a single language was given.
    EXPECT_NE(desktop::open_game(dir / "dvd/FACE_A/ENG").error().error, desktop::Error::WholeDvd);
    auto none = desktop::open_game(dir / "none");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().error, desktop::Error::NotGame1);
    EXPECT_EQ(desktop::text(none.error()), (dir / "none").string() + ": no such folder");
    // A folder that is there but holds no game names every game's program.
    fs::create_directories(dir / "nogame");
    auto nogame = desktop::open_game(dir / "nogame");
    ASSERT_FALSE(nogame.has_value());
    EXPECT_EQ(desktop::text(nogame.error()), (dir / "nogame").string() + ": " + std::string(desktop::kNoGameText));

    // A language path counts only with a DVD folder above its side. `FACE_A/ENG` alone has none,
    // whereas `d/face_a/eng/` matches despite its case and trailing slash and gives `d` as the
    // DVD's folder.
    EXPECT_FALSE(desktop::dvd_language_of("FACE_A/ENG"));
    ASSERT_TRUE(desktop::dvd_language_of("d/face_a/eng/"));
    EXPECT_EQ(desktop::dvd_language_of("d/face_a/eng/")->second, fs::path("d"));
}

TEST(Installations, EveryLanguageOfAFoundDvd)
{
    TempDir dir;
    auto dvd = dir / "root/quelvara-dvd";
    install_dvd_language(dvd, "FACE_B/ITA");
    install_dvd_language(dvd, "FACE_A/ENG");
    write_file(dvd / "FACE_A/FRA/QUELVARA.EXE", "not a program"); // listed, does not open

    auto found = desktop::find_installations_in({ dir / "root/quelvara-dvd" }, {}, {});
    EXPECT_EQ(found, (Paths { dvd / "FACE_A/ENG", dvd / "FACE_B/ITA" }));

    // Both languages that open are found; widened, each is given once.
    auto first = desktop::every_game_in({ dir / "root" });
    // Just the folder above the DVD was given, and the languages were found through it. The French
    // folder is missing because its program does not open.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].first, dvd / "FACE_A/ENG");
    EXPECT_EQ(first[1].first, dvd / "FACE_B/ITA");
    // The list is moved in, so `first` must not be used afterwards. Both languages that open are
    // already in it, so widening adds nothing and must not repeat them.
    auto every = desktop::with_every_dvd_language(std::move(first));
    ASSERT_EQ(every.size(), 2u);
    EXPECT_EQ(every[0].first, dvd / "FACE_A/ENG");
    EXPECT_EQ(every[1].first, dvd / "FACE_B/ITA");
    EXPECT_EQ(every[1].second.label(), kDvdLabel);

    // dvd_locations gives three folders, ENG, FRA and ITA, and the failure of FRA does not stop
    // ITA from opening. In these pairs the folder is the second member, the reverse of what
    // every_game_in returns.
    auto opened = desktop::open_dvd_languages(desktop::dvd_locations(dvd));
    ASSERT_EQ(opened.opened.size(), 2u);
    EXPECT_EQ(opened.opened[0].second, dvd / "FACE_A/ENG");
    EXPECT_EQ(opened.opened[1].second, dvd / "FACE_B/ITA");
    ASSERT_TRUE(opened.first_failure.has_value());
    EXPECT_EQ(opened.first_failure->first, dvd / "FACE_A/FRA");
    // The size in the message is that of the text written as the French program: `not a program`
    // is 13 characters.
    EXPECT_EQ(quelvara_data::message(opened.first_failure->second), "quelvara.exe (13 bytes) is not a known build");
}

TEST(Installations, DvdLanguagesInImages)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    TempDir dir;
    make_dvd(dir / "tree", { "FACE_B/JAP", "FACE_A/ALL" }, { "FACE_A", "FACE_B" });
    fs::create_directories(dir / "images");
    auto r = quelvara_testing::run("genisoimage -quiet -o " + shell_quote((dir / "images/dvd.iso").string()) + " "
        + shell_quote((dir / "tree").string()) + " 2>/dev/null");
    ASSERT_EQ(r.exit_code, 0);
    // These folders do not exist on disk. A language inside an image is named as if the image were
    // unpacked into the folder that holds it.
    Paths locations { dir / "images/FACE_A/ALL", dir / "images/FACE_B/JAP" };
    EXPECT_EQ(desktop::dvd_languages_at(dir / "images"), locations);
    // A folder with an image that is no other game's disc is game 1's, so the
    // volume itself comes before its languages.
    EXPECT_EQ(desktop::game_folders_in({}, { dir / "images" }, {}), (Paths { dir / "images", locations[0], locations[1] }));
    // Both `images` and `tree` lie directly below this folder with the same DVD, yet the languages
    // of `images` alone are expected.
    EXPECT_EQ(desktop::dvd_locations(dir.path()), locations);
}

TEST(Installations, Game5RowsFromWhatTheOpenerGave)
{
    using desktop::Quelvara5Edition;
    using setup::Quelvara5Refusal;
    // The rows hold the opener's result itself, either an edition or a refusal, so no disc or game
    // files are needed and `/games/h` need not exist.
    struct Row {
        char const* what;
        std::expected<Quelvara5Edition, Quelvara5Refusal> opened;
        std::string label;
        bool found, copyable;
    } const rows[] = {
        { "a copy", Quelvara5Edition { "Hollowmere : Braisevow, French DVD", false }, "Hollowmere : Braisevow, French DVD", true, false },
        { "a disc", Quelvara5Edition { "Hollowmere : Braisevow, French DVD", true }, "Hollowmere : Braisevow, French DVD", true, true },
        { "one CD of three", std::unexpected(Quelvara5Refusal { std::vector<std::string> { "CD 1", "CD 3" }, "missing" }),
            "Hollowmere (2007), a CD: copy the three CDs to play (CD 1, CD 3 still needed)", true, true },
        { "gone", std::unexpected(Quelvara5Refusal { std::nullopt, "no data of Hollowmere here" }), "Not found: this folder no longer holds the game",
            false, false },
    };
    for (auto const& r : rows) {
        // An edition's flag decides whether it can be copied. A refusal with a list of CDs still
        // counts as found and copyable, and its label joins the names, as in `CD 1, CD 3 still
        // needed`. A refusal without a list is not found, and its own text does not reach the
        // label.
        auto entry = desktop::describe_quelvara5("/games/h", r.opened);
        EXPECT_EQ(entry.folder, fs::path("/games/h")) << r.what;
        EXPECT_EQ(entry.label, r.label) << r.what;
        EXPECT_EQ(entry.found, r.found) << r.what;
        EXPECT_EQ(entry.copyable, r.copyable) << r.what;
        EXPECT_EQ(entry.kind, GameKind::Quelvara5) << r.what;
    }
}

} // namespace installations_test

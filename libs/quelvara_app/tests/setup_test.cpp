// Which game a folder holds, and the folder walks of the search.
#include "quelvara_app/setup.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace setup_test {

using namespace quelvara_app::setup;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
namespace fs = std::filesystem;

namespace {

// Missing parents are made too, which nested entries such as "cd0/datas/scenar" rely on, and a
// folder that already exists is no error.
void make_dir(fs::path const& p) { fs::create_directories(p); }

} // namespace

TEST(Setup, KindOfFolders)
{
    // One made-up folder: `files` are written first, then `dirs` are made, and an entry may hold
    // slashes to reach into subfolders. `what` only labels a failure.
    struct Row {
        char const* what;
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        // An empty optional means that the folder holds no game, which is a normal answer and not
        // an error.
        std::optional<GameKind> kind;
    } const rows[] = {
        { "empty", {}, {}, std::nullopt },
        { "game-1 program in upper case", { "QUELVARA.EXE" }, {}, GameKind::Driftlore },
        { "a folder named like the program", {}, { "quelvara.exe" }, std::nullopt },
        { "a longer name", { "quelvara.exe.bak" }, {}, std::nullopt },
        { "game-1 disc copies with the program", { "BIGCD1.BIG", "BIGCD2.BIG", "quelvara.exe" }, {}, GameKind::Driftlore },
        { "game-1 disc copies alone", { "BIGCD1.BIG", "BIGCD2.BIG" }, {}, std::nullopt },
        { "3D edition files", { "Quelvara Tidefall.exe", "3D/OnGameEnter.lua" }, {}, GameKind::Quelvara4 },
        { "3D scripts beside Texts", { "3d/ongameenter.lua" }, { "TEXTS" }, GameKind::Quelvara4 },
        { "2004 CD folders", {}, { "cd0/datas/scenar", "cd1/datas" }, GameKind::Quelvara4 },
        { "installed 2004 edition", { "Quelvara Tidefall.exe" }, { "CD0/Datas/Scenar" }, GameKind::Quelvara4 },
        { "game 4 wins over game 1", { "quelvara.exe", "Quelvara Tidefall.exe" }, { "cd0/datas/scenar" }, GameKind::Quelvara4 },
        { "an image that cannot be opened", { "disc.ISO" }, {}, GameKind::Driftlore },
        { "game 3 before game 2", { "Game.exe", "Datas/scenar/defnames.con", "quelvara2.exe" }, {}, GameKind::Quelvara3 },
        { "game 2's program", { "Quelvara2.exe" }, {}, GameKind::Quelvara2 },
        { "2004 installer disc files are no game", { "Quelvara Tidefall.msi", "Data1.cab" }, {}, std::nullopt },
        { "a folder named like an image", {}, { "disc.iso" }, GameKind::Driftlore },
    };
    // A new TempDir for each row keeps the rows apart; a program file left over from one row would
    // change the kind found in the next.
    for (auto const& r : rows) {
        TempDir dir;
        // Each file holds the single byte "x", so these answers rest on names and on whether an
        // entry is a file or a folder. That is also why "disc.ISO" cannot be opened as an image
        // and still counts as game 1.
        for (auto const& f : r.files)
            write_file(dir / f, "x");
        for (auto const& d : r.dirs)
            make_dir(dir / d);
        EXPECT_EQ(kind_of(dir.path()), r.kind) << r.what;
    }
    // A folder that does not exist gives the same empty answer as one without a game, so callers
    // need not check for it first.
    EXPECT_EQ(kind_of("/nonexistent/folder"), std::nullopt);
}

TEST(Setup, FileInAndNames)
{
    TempDir dir;
    // A folder carrying a disc copy's name is the trap here: discs 2 and 3 exist as files, while
    // disc 1 exists only as this folder and must count as missing.
    make_dir(dir / "BIGCD1.BIG");
    write_file(dir / "bigcd2.big", "x");
    write_file(dir / "bigcd3.BIG", "x");
    write_file(dir / "Quelvara.exe", "x");
    // The lookup ignores case but answers with the spelling on disk: asked for "BIGCD2.BIG", it
    // gives "bigcd2.big", a path that also opens on a case-sensitive file system.
    EXPECT_EQ(file_in(dir.path(), "BIGCD2.BIG"), dir / "bigcd2.big");
    EXPECT_FALSE(file_in(dir.path(), "BIGCD1.BIG")); // a folder is passed over
    // Discs 2 and 3 are both present as files, and 2 is the answer.
    EXPECT_EQ(disc_number(dir.path()), 2);
    // Of the discs 1 to 4, only 2 and 3 are there as files, which leaves 1 and 4. The second half
    // of the pair is false here, with the program in the folder.
    EXPECT_EQ(still_needed(dir.path()), (std::pair { std::vector { 1, 4 }, false }));
    // Names come back in lower case and, unlike in file_in, the folder "BIGCD1.BIG" is among them.
    // A directory is listed in no fixed order, hence the sort before comparing.
    auto names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "bigcd1.big", "bigcd2.big", "bigcd3.big", "quelvara.exe" }));
    EXPECT_TRUE(names_in(dir / "missing").empty());
}

TEST(Setup, PushMatchingSortsByBytes)
{
    // Byte order puts capitals first: 'Z' is 0x5A and 'a' is 0x61, so "Z QUELVARA" comes before
    // "a-Quelvara". The match itself ignores case.
    TempDir dir;
    for (auto d : { "b-quelvara", "Z QUELVARA", "a-Quelvara", "other" })
        make_dir(dir / d);
    // The name matches but it is a file, and only folders are pushed.
    write_file(dir / "quelvara-file", "x");
    // An entry already in the list must survive, since matches are added to the caller's vector
    // and do not replace it.
    std::vector<fs::path> out { "/kept" };
    push_matching(out, dir.path());
    EXPECT_EQ(out, (std::vector<fs::path> { "/kept", dir / "Z QUELVARA", dir / "a-Quelvara", dir / "b-quelvara" }));
}

TEST(Setup, FindRootsListsEveryInstallationInKindOrderThenByPath)
{
    TempDir dir;
    write_file(dir / "a" / "quelvara.exe", "x");
    write_file(dir / "B" / "quelvara.exe", "x");
    // A folder holding a game hides its subfolders.
    write_file(dir / "B" / "inner" / "Quelvara Tidefall.exe", "x");
    // With these folders "inner" would be a game 4 installation of its own, so its absence from
    // the results shows that the walk stops at "B".
    make_dir(dir / "B" / "inner" / "cd0" / "datas" / "scenar");
    // Depth counts from the folder searched: "deep" is level 1 and the folder "3" is level 4, so a
    // walk of 3 levels ends just above it and one of 4 levels reaches it.
    make_dir(dir / "deep" / "1" / "2" / "3" / "cd0" / "datas" / "scenar");
    make_dir(dir / "deep" / "1" / "2" / "3" / "cd1" / "datas");
    auto found = find_roots(dir.path(), 3);
    // Both builds of game 1, in byte order.
    EXPECT_EQ(found, (std::vector<Found> { { dir / "B", GameKind::Driftlore }, { dir / "a", GameKind::Driftlore } }));
    // One level deeper, game 4 is found too.
    found = find_roots(dir.path(), 4);
    EXPECT_EQ(found,
        (std::vector<Found> { { dir / "B", GameKind::Driftlore }, { dir / "a", GameKind::Driftlore },
            { dir / "deep" / "1" / "2" / "3", GameKind::Quelvara4 } }));

    // One level is enough to see "B" and "a", and the first in byte order is returned.
    EXPECT_EQ(find_root(dir.path(), 1, std::nullopt), (Found { dir / "B", GameKind::Driftlore }));
    // Asking for a kind filters the result: the game 4 folder lies at level 4, out of reach of
    // this walk, and the game 1 folders do not stand in for it.
    EXPECT_EQ(find_root(dir.path(), 1, GameKind::Quelvara4), std::nullopt);
    // At depth 0 no subfolder is entered, and the searched folder itself holds no game.
    EXPECT_EQ(find_root(dir.path(), 0, std::nullopt), std::nullopt);
}

// Both editions of game 4 and two copies of game 2 side by side, each found
// on its own; kind order comes before the order of the folders.
TEST(Setup, FindRootsKeepsBothEditionsOfGameFourAndEveryCopy)
{
    TempDir dir;
    // The extra level matters for the depth: "c/II" and "d/II copy" lie three levels below the
    // searched folder, within the four allowed.
    auto const collection = dir / "quelvara collection";
    write_file(collection / "a 3D" / "Quelvara Tidefall.exe", "x");
    write_file(collection / "a 3D" / "3D" / "OnGameEnter.lua", "x");
    write_file(collection / "b 2004" / "Quelvara Tidefall.exe", "x");
    make_dir(collection / "b 2004" / "CD0" / "Datas" / "Scenar");
    write_file(collection / "c" / "II" / "quelvara2.exe", "x");
    write_file(collection / "d" / "II copy" / "Quelvara2.exe", "x");
    write_file(collection / "e" / "quelvara.exe", "x");
    // "e" is last by name yet comes first because its kind does; within one kind the paths decide,
    // so "c/II" precedes "d/II copy" and "a 3D" precedes "b 2004".
    EXPECT_EQ(find_roots(dir.path(), 4),
        (std::vector<Found> {
            { collection / "e", GameKind::Driftlore },
            { collection / "c" / "II", GameKind::Quelvara2 },
            { collection / "d" / "II copy", GameKind::Quelvara2 },
            { collection / "a 3D", GameKind::Quelvara4 },
            { collection / "b 2004", GameKind::Quelvara4 },
        }));
}

// The bound of the walk stays: of a folder's subfolders only the first 200
// listed are looked at, however many hold a game.
TEST(Setup, FindRootsLooksAtTwoHundredSubfoldersOfAFolder)
{
    TempDir dir;
    // The number is padded to three digits so that byte order and number order agree.
    for (int i = 0; i < 250; ++i)
        write_file(dir / fmt::format("game {:03}", i) / "quelvara.exe", "x");
    auto found = find_roots(dir.path(), 1);
    // Which folders make up the 200 depends on the order in which the file system lists them, so
    // the test checks their number, order and kind but never their names.
    EXPECT_EQ(found.size(), kMaxSubfolders);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](Found const& a, Found const& b) { return a.first < b.first; }));
    EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](Found const& f) { return f.second == GameKind::Driftlore; }));
}

TEST(Setup, SystemFoldersAreLookedAtButNeverWalked)
{
    // The rows show that a trailing slash and ".." are resolved before the check, that
    // "/usr/local/games" is exempt although it lies under "/usr", and that "/var" is a system
    // folder while "/var/games" is not.
    struct Case {
        char const* path;
        bool system;
    } const cases[] = {
        { "/", true }, { "/usr", true }, { "/usr/", true }, { "/usr/share", true }, { "/usr/lib/x86_64-linux-gnu", true },
        { "/proc", true }, { "/sys", true }, { "/dev", true }, { "/etc", true }, { "/var", true }, { "/bin", true },
        { "/usr/local/games", false }, { "/opt", false }, { "/home", false }, { "/mnt", false }, { "/media", false },
        { "/etc/../usr/bin", true }, { "/var/games", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_system_folder(c.path), c.system) << c.path;
    TempDir dir;
    EXPECT_FALSE(is_system_folder(dir.path()));
    // A link to a system folder is one too.
    std::filesystem::create_directory_symlink("/usr", dir / "link");
    // Judged by its text the path lies in the temporary folder, so the answer has to come from the
    // link's target.
    EXPECT_TRUE(is_system_folder(dir / "link"));
    // The root is looked at, not walked: no game lies there.
    EXPECT_TRUE(find_roots("/", 4).empty());
    EXPECT_TRUE(find_roots("/usr", 4).empty());
}

TEST(Setup, AStoppedWalkEndsWithWhatItFound)
{
    TempDir dir;
    write_file(dir / "a" / "quelvara.exe", "x");
    std::stop_source stop;
    // The stop is requested before the walk begins, so even the game one level down goes unfound.
    // The second call, without a token, shows that it was there to find.
    stop.request_stop();
    EXPECT_TRUE(find_roots(dir.path(), 4, stop.get_token()).empty());
    EXPECT_EQ(find_roots(dir.path(), 4).size(), 1u);
}

TEST(Setup, AnImageThatOpensAndIsNoOtherGamesDiscIsGameOne)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    TempDir dir;
    write_file(dir / "tree" / "README.TXT", "hello");
    // Each image gets a folder to itself so that kind_of judges one image at a time. These folders
    // must exist first, because genisoimage does not make the folder of its output file.
    std::filesystem::create_directories(dir / "games");
    std::filesystem::create_directories(dir / "other");
    // The -J option adds Joliet names, which keep a long mixed-case name with a space, such as the
    // installer's below. Error output is merged into the normal output so that a failure message
    // can show it.
    auto made = quelvara_testing::run("genisoimage -quiet -J -o " + quelvara_testing::shell_quote((dir / "games" / "cd1.iso").string()) + " "
        + quelvara_testing::shell_quote((dir / "tree").string()) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    EXPECT_EQ(kind_of(dir / "games"), GameKind::Driftlore);

    // The same image holding the 2004 edition's first installer disc is no game.
    write_file(dir / "tree2" / "Quelvara Tidefall.msi", "m");
    write_file(dir / "tree2" / "Data1.cab", "c");
    made = quelvara_testing::run("genisoimage -quiet -J -o " + quelvara_testing::shell_quote((dir / "other" / "inst.iso").string()) + " "
        + quelvara_testing::shell_quote((dir / "tree2").string()) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    // By its file name alone this image would count as game 1, as "disc.ISO" does above, so an
    // empty answer shows that the image's contents were read.
    EXPECT_EQ(kind_of(dir / "other"), std::nullopt);
}

} // namespace setup_test

// Opening generated game-1 installations and DVD languages; edition texts
// and the opener's errors.
#include "quelvara_data/game.h"

#include "quelvara_data/dvd.h"

#include "g1_fixture.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace game_tests_file {

using namespace quelvara_data;

namespace {

namespace fs = std::filesystem;

std::expected<Game, GameError> open_folder(fs::path const& folder) { return Game::open_folder(folder); }

std::string text(std::optional<ByteVec> const& b) { return b ? std::string(b->begin(), b->end()) : std::string("<none>"); }

} // namespace

// Opens a complete four-disc installation, the plain case against which the missing, damaged and
// unpacked installations of the later tests can be read.
TEST(Game, OpensAGeneratedInstallation)
{
    quelvara_testing::TempDir dir;
    // The helper only records a failure when the generator exits non-zero and still returns the
    // path. It is the assertion on the opened game that stops the test then.
    auto folder = g1_fixture::install(dir.path(), "game", "quelvara-cd-en-687104");
    auto game = open_folder(folder);
    ASSERT_TRUE(game) << message(game.error());
    EXPECT_EQ(game->build().number, 7);
    EXPECT_EQ(game->edition().text(), "CD, English (US, Lumenforge, August 1997 build)");
    EXPECT_FALSE(game->unpacked());
    EXPECT_FALSE(game->archives().loose_files());
    EXPECT_EQ(game->archives().archives().size(), 4u);
    // This path is lower case with a forward slash, while the next lookup is upper case with a
    // backslash. Both must resolve, because callers may spell a member's path either way.
    EXPECT_EQ(text(game->archives().read("sprlist/selemenu.txt")), "<>,140>NEW PLAYER\r\n");
    EXPECT_EQ(game->archives().discs_of("SPRLIST\\CREDITS.TXT"), (std::vector<std::uint8_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(game->archives().member_count(), 9u);
    EXPECT_FALSE(game->icon());
}

TEST(Game, IconOfTheProgram)
{
    QUELVARA_REQUIRE_TOOL("convert");
    quelvara_testing::TempDir dir;
    auto ico = dir / "icon.ico";
    // Draws a plain orange square for the generator to embed. Each pixel's red byte is 255, which
    // is what the last check looks for at the start of the RGBA data.
    ASSERT_EQ(quelvara_testing::run("convert -size 32x32 xc:orange " + quelvara_testing::shell_quote(ico.string())).exit_code, 0);
    auto folder = g1_fixture::install(dir.path(), "game", "quelvara-cd-en-714240", "--icon " + quelvara_testing::shell_quote(ico.string()));
    auto game = open_folder(folder);
    ASSERT_TRUE(game);
    ASSERT_TRUE(game->icon());
    EXPECT_EQ(game->icon()->width, 32u);
    EXPECT_EQ(game->icon()->rgba[0], 255);
}

// Builds one installation per table row, damages it where the row asks for it, and compares both
// the error value and the message shown to the user. The value covers the kind and its details
// such as sizes and disc numbers; the text is compared separately because it is made from them.
TEST(Game, OpenErrors)
{
    quelvara_testing::TempDir dir;
    struct Case {
        char const* what;
        std::string build;
        std::string args;
        // Null where the generator's arguments already produce the faulty installation; the loop
        // tests for that before calling it.
        std::function<void(fs::path const&)> change;
        GameError error;
        std::string message;
    };
    // The returned lambda keeps only the pointer, which is enough because the callers pass string
    // literals. The removal is recursive, so the same helper takes away a single file
    // (QUELVARA.EXE) or a folder (UBB_VUE).
    auto remove = [](char const* name) { return [name](fs::path const& f) { fs::remove_all(f / name); }; };
    // The sizes follow from the changes: one byte appended to a program of 687104 gives 687105,
    // and 64ull << 30 gives 68719476736. The second needs more than 32 bits, and its low 32 bits
    // are all zero, so a size narrowed on the way to the message would show up as 0.
    Case const cases[] = {
        { "no program", "quelvara-cd-en-687104", "", remove("QUELVARA.EXE"), GameError::of(GameError::Kind::ExeNotFound),
            "quelvara.exe not found in the game directory" },
        { "unknown build", "quelvara-cd-en-687104", "",
            [](fs::path const& f) { std::ofstream(f / "QUELVARA.EXE", std::ios::app) << "x"; },
            GameError::unknown_build(687105), "quelvara.exe (687105 bytes) is not a known build" },
        { "a program larger than any build", "quelvara-cd-en-687104", "",
            [](fs::path const& f) { fs::resize_file(f / "QUELVARA.EXE", 64ull << 30); },
            GameError::unknown_build(64ull << 30), "quelvara.exe (68719476736 bytes) is not a known build" },
        { "no archives", "quelvara-cd-en-687104", "--discs ''", nullptr, GameError::of(GameError::Kind::NoArchives),
            "BIGCD1.BIG not found and no unpacked game files" },
        { "discs 2 and 4 missing", "quelvara-cd-en-687104", "--discs 1,3", nullptr, GameError::missing_discs({ 2, 4 }),
            "BIGCD2.BIG, BIGCD4.BIG not found" },
        { "a DVD language without UBB_VUE", "quelvara-dvd-fr-695296", "--discs ''", remove("UBB_VUE"),
            GameError::of(GameError::Kind::SideIncomplete),
            "a language of the DVD without the side's CYCLO, DIALOG, PUZZLES, UBB_VUE and WAM" },
        { "archives that are not BIG", "quelvara-cd-en-687104", "--discs 1,2,3",
            [](fs::path const& f) { quelvara_testing::write_file(f / "BIGCD4.BIG", std::string_view("BigFile 2.00 and more bytes to fill the header")); },
            GameError::unreadable("BIGCD4.BIG", "not a BIG archive"), "BIGCD4.BIG: not a BIG archive" },
        { "an archive cut in half", "quelvara-cd-en-687104", "",
            [](fs::path const& f) { fs::resize_file(f / "BIGCD2.BIG", fs::file_size(f / "BIGCD2.BIG") / 2); },
            GameError::damaged_archive("BIGCD2.BIG"), "BIGCD2.BIG is damaged: its member table points past the end of the file" },
    };
    // Installing through the batch only queues a command and returns the path the folder will
    // have. Nothing exists on disk until the batch is made, so the changes to the files have to
    // wait for the second loop.
    g1_fixture::Batch batch(dir.path());
    std::vector<fs::path> folders;
    // The name takes the number of folders collected so far (case0, case1 and so on), so each row
    // gets a folder of its own and the order matches the table.
    for (auto const& c : cases)
        folders.push_back(batch.install("case" + std::to_string(folders.size()), c.build, c.args));
    // The assertion inside this call returns from the call alone, not from the test. After a
    // failed run the test goes on, and the cases below fail as well.
    batch.make();
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = folders[n++];
        if (c.change)
            c.change(folder);
        auto game = open_folder(folder);
        ASSERT_FALSE(game);
        EXPECT_EQ(game.error(), c.error);
        EXPECT_EQ(message(game.error()), c.message);
    }
    // Only the wording is checked here; no folder in the table leads to this error.
    EXPECT_EQ(message(GameError::other_side('B')), "this version is on the other side of the DVD (side B)");
}

TEST(Game, FilesThatMayNotBeReadAreToldSoNotMissing)
{
    // Mode 000: the files are there, the system refuses them. The opener
    // runs as another user when this one is the superuser, who reads all.
    quelvara_testing::TempDir dir;
    g1_fixture::Batch batch(dir.path());
    auto exe = batch.install("exe", "quelvara-cd-en-687104", "");
    auto big = batch.install("big", "quelvara-cd-en-687104", "");
    batch.make();
    // The mode is taken away after the batch has run, since the generator has to write these files
    // first.
    ASSERT_EQ(::chmod((exe / "QUELVARA.EXE").c_str(), 0), 0);
    ASSERT_EQ(::chmod((big / "BIGCD3.BIG").c_str(), 0), 0);
    // Read before the fork, so the child knows whether it has privileges to give up.
    bool const root = ::geteuid() == 0;
    struct Case {
        fs::path folder;
        GameError error;
        std::string message;
    } const cases[] = {
        { exe, GameError::unreadable("QUELVARA.EXE"), "QUELVARA.EXE: permission denied" },
        { big, GameError::unreadable("BIGCD3.BIG"), "BIGCD3.BIG: permission denied" },
    };
    for (auto const& c : cases) {
        // The child can send back only text, not an error object. Checking here that the expected
        // error yields the expected message lets the text comparison at the end stand for the
        // error too.
        EXPECT_EQ(message(c.error), c.message);
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        // The user is changed in a child process because giving up superuser rights cannot be
        // undone; the test process still needs its own for the remaining case and the tests after
        // it.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first: once the user id is no longer the superuser's, the
            // process may not change its group. Exit status 99 makes the parent's status check
            // fail instead of comparing a message that was never sent.
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
            // The child leaves through _exit on each path, so it runs neither the destructors of
            // the test objects it copied nor the exit handlers of the test program. An unexpected
            // success is sent as "opened", which matches no expected message.
            auto game = open_folder(c.folder);
            auto said = game ? std::string("opened") : message(game.error());
            (void)!::write(pipe_fds[1], said.data(), said.size());
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        // The parent has closed its copy of the write end by now. With that copy open, the loop
        // below would never see the end of the pipe, even after the child had exited.
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        ::close(pipe_fds[0]);
        int status = 0;
        // Waiting comes after the pipe is drained, so a child with more to say than the pipe holds
        // cannot block while the parent waits for it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become another user";
        EXPECT_EQ(said, c.message) << c.folder;
    }
}

// An archive or the program damaged in every way a copy may leave it: the
// opener names the file with what is wrong with it, never "not found".
TEST(Game, DamagedArchivesAndProgramsAreToldWithTheirReason)
{
    quelvara_testing::TempDir dir;
    auto const damages = quelvara_test_support::file_damages();
    g1_fixture::Batch batch(dir.path());
    std::vector<fs::path> folders;
    // Two files, each with every listed damage plus the emptied case. With five damages that makes
    // 2 * (5 + 1) = 12 folders: 0 to 5 for the archive and 6 to 11 for the program.
    for (std::size_t i = 0; i < 2 * (damages.size() + 1); ++i)
        folders.push_back(batch.install("case" + std::to_string(i), "quelvara-cd-en-687104", ""));
    batch.make();
    // Runs on across both files and is not reset between them, so each case opens a fresh
    // installation with exactly one thing wrong.
    std::size_t n = 0;
    for (std::string_view file : { "BIGCD2.BIG", "QUELVARA.EXE" }) {
        bool const program = file == "QUELVARA.EXE";
        for (auto const& damage : damages) {
            SCOPED_TRACE(::testing::Message() << file << " " << damage.label);
            auto const folder = folders[n++];
            // The original goes first, so the damage is made at a free path and nothing of the
            // generated file is left underneath.
            fs::remove(folder / file);
            damage.make(folder / file);
            auto game = open_folder(folder);
            ASSERT_FALSE(game);
            auto const said = message(game.error());
            EXPECT_EQ(said.find("not found"), std::string::npos) << said;
            // A program of 2 GiB is longer than any build: an unknown one.
            if (program && damage.label == "2 GiB") {
                EXPECT_EQ(game.error().kind, GameError::Kind::UnknownBuild) << said;
            } else {
                // The reason comes from the shared damage list, so the archive and the program
                // must word the same damage alike, behind their own file name.
                EXPECT_EQ(said, std::string(file) + ": " + std::string(damage.reason));
            }
        }
        SCOPED_TRACE(::testing::Message() << file << " emptied");
        auto const folder = folders[n++];
        quelvara_testing::write_file(folder / file, std::string());
        auto game = open_folder(folder);
        ASSERT_FALSE(game);
        EXPECT_EQ(message(game.error()).find("not found"), std::string::npos) << message(game.error());
        // An emptied program is no unknown edition to report either.
        EXPECT_EQ(game.error(), GameError::unreadable(std::string(file), "empty"));
    }
}

// A program cut short (a copy that stopped) is told as such, with what it
// lacks, rather than as an edition the program does not know.
TEST(Game, ACutProgramIsToldAsCutShort)
{
    quelvara_testing::TempDir dir;
    auto folder = g1_fixture::install(dir.path(), "game", "quelvara-cd-en-687104", "");
    // 4096 bytes is no more a known size than the 687105 of the unknown build in OpenErrors, yet
    // the expected kind differs. The check for a cut file therefore has to win over the verdict
    // that the size is unknown.
    fs::resize_file(folder / "QUELVARA.EXE", 4096);
    auto game = open_folder(folder);
    ASSERT_FALSE(game);
    EXPECT_EQ(game.error().kind, GameError::Kind::Unreadable);
    EXPECT_EQ(game.error().file, "QUELVARA.EXE");
    // Only the two ends of the reason are compared; the length in between depends on the generated
    // program.
    EXPECT_TRUE(game.error().reason.starts_with("cut short: its sections need ")) << game.error().reason;
    EXPECT_TRUE(game.error().reason.ends_with(", the file has 4096")) << game.error().reason;
}

TEST(Game, UnpackedFilesStandInForMissingDiscs)
{
    quelvara_testing::TempDir dir;
    // Discs 1 and 3 alone give the missing-discs error in OpenErrors. What makes this installation
    // open is the loose scenario files added by --scenar.
    auto folder = g1_fixture::install(dir.path(), "game", "quelvara-cd-en-687104", "--discs 1,3 --scenar");
    auto game = open_folder(folder);
    ASSERT_TRUE(game) << message(game.error());
    EXPECT_TRUE(game->unpacked());
    EXPECT_TRUE(game->archives().loose_files());
    // Loose files and archive members are read through the same call, so a caller need not know
    // where a file lies. The two archives present are still opened beside the loose files.
    EXPECT_EQ(text(game->archives().read("scenar\\prologue.scn")), "loose scenario");
    EXPECT_EQ(text(game->archives().read("HNM\\DISC3.HNM")), "film of disc 3");
    EXPECT_EQ(game->archives().archives().size(), 2u);
}

TEST(Game, CzechMenuTurnsRow3IntoTheCzechBuild)
{
    quelvara_testing::TempDir dir;
    g1_fixture::Batch batch(dir.path());
    // The first two installations differ only in --czech, so the menu alone must account for the
    // different build. The third has the Czech menu in a build where it must have no effect.
    auto cs = batch.install("cs", "quelvara-patch-fr-714240", "--czech --menu-word NOUVEAU");
    auto fr = batch.install("fr", "quelvara-patch-fr-714240", "--menu-word NOUVEAU");
    auto en = batch.install("en", "quelvara-cd-en-714240", "--czech");
    batch.make();
    auto czech = open_folder(cs);
    ASSERT_TRUE(czech);
    EXPECT_EQ(czech->build().id, "quelvara-cd-cs-714240");
    // Only the reported build changes. The tables still belong to the patch build that the program
    // was recognised as, so code that needs both must not take one id for the other.
    EXPECT_EQ(czech->tables().build.id, "quelvara-patch-fr-714240");
    EXPECT_EQ(czech->edition().text(), "CD, Czech (Marrowgate, 1999 build)");

    auto french = open_folder(fr);
    ASSERT_TRUE(french);
    EXPECT_EQ(french->edition().text(), "CD, patch 1.01, French (1999 build)");
    // The Czech menu in another build changes nothing.
    auto other = open_folder(en);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->build().id, "quelvara-cd-en-714240");
}

TEST(Game, OpensADvdLanguage)
{
    quelvara_testing::TempDir dir;
    auto root = dir / "dvd";
    // The shared folders lie directly under the side, next to the language folder ALL, and each
    // gets one small file so that the side counts as complete.
    for (auto shared : kSharedSideFolders)
        quelvara_testing::write_file(root / "FACE_A" / std::string(shared) / "x.dat", std::string_view("x"));
    auto exe = g1_fixture::exe(dir.path(), "quelvara-dvd-de-695296", "--menu-word 'NEUE SPIELER'");
    quelvara_testing::write_file(root / "FACE_A" / "ALL" / "QUELVARA.EXE", exe);
    quelvara_testing::write_file(root / "FACE_A" / "ALL" / "SCENAR" / "START.SCN", std::string_view("start"));
    auto german = DvdFiles::open(std::make_shared<StdDir>(root), *DvdLanguage::of("FACE_A", "ALL"));
    ASSERT_TRUE(german);
    auto game = Game::open(std::make_shared<DvdFiles>(std::move(*german)));
    ASSERT_TRUE(game) << message(game.error());
    EXPECT_EQ(game->build().number, 18);
    EXPECT_EQ(game->edition().text(), "DVD, German (1998 build)");
    EXPECT_TRUE(game->unpacked());
    // This file lies in the language's own folder and the next one in a shared folder of the side.
    // Both are found by paths without FACE_A or ALL, so the opened language presents the two
    // levels as one tree.
    EXPECT_EQ(text(game->archives().read("scenar\\start.scn")), "start");
    EXPECT_EQ(text(game->archives().read("WAM\\X.DAT")), "x");
}

TEST(Edition, Texts)
{
    auto const& table = BuildTable::shipped();
    // The word is the menu text that tells the language. Case does not matter ("new") and one
    // leading # is tolerated ("#Nouveau"), but "##NEW" and the shortened "NE" leave the language
    // out. Some builds settle it themselves: the Japanese one stays Japanese with "NEW".
    struct Case {
        char const* id;
        char const* word;
        char const* text;
    } const cases[] = {
        { "quelvara-cd-en-687104", "NEW", "CD, English (US, Lumenforge, August 1997 build)" },
        { "quelvara-cd-fr-687104", "#Nouveau", "CD, French (August 1997 build)" },
        { "quelvara-cd-en-687104", "NE", "CD (US, Lumenforge, August 1997 build)" },
        { "quelvara-shelfmark-714752", "new", "Shelfmark Store, English (1999 build)" },
        { "quelvara-dvd-sv-695808", "Ny spelare", "DVD, Swedish (1998 build)" },
        { "quelvara-dvd-es-695296", "JUGADOR", "DVD, Spanish (1998 build)" },
        { "quelvara-dvd-es-695296", "NUEVO", "DVD, Spanish (1998 build)" },
        { "quelvara-dvd-it-695296", "NUOVO", "DVD, Italian (1998 build)" },
        { "quelvara-cd-nl-688128", "NIEUWE", "CD, Dutch (June 1997 build)" },
        { "quelvara-pe-2018-695296", "NEW", "Gilded Edition, English (1998 build)" },
        { "quelvara-cd-pt-692736", "NOVO JOGADOR", "CD, Brazilian Portuguese (KVX, December 1997 build)" },
        { "quelvara-cd-zh-tw-696832", "NEW", "CD, Traditional Chinese (1998 build)" },
        { "quelvara-cd-zh-cn-692736", "", "CD, Simplified Chinese (1999 build)" },
        { "quelvara-dvd-ja-696832", "NEW", "DVD, Japanese (1998 build)" },
        { "quelvara-cd-en-714240", "##NEW", "CD (2001 build)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(edition_of(*table.find(c.id), c.word).text(), c.text) << c.id << " " << c.word;
}

// The generated program of each language's build carries its language's
// menu word, so a generated French game is labelled French.
TEST(Edition, GeneratedBuildsCarryTheirLanguage)
{
    quelvara_testing::TempDir dir;
    struct Case {
        char const* id;
        char const* text;
    } const cases[] = {
        { "quelvara-cd-fr-687104", "CD, French (August 1997 build)" },
        { "quelvara-cd-de-687104", "CD, German (August 1997 build)" },
        { "quelvara-cd-en-687104", "CD, English (US, Lumenforge, August 1997 build)" },
        { "quelvara-cd-sv-688128", "CD, Swedish (June 1997 build)" },
    };
    g1_fixture::Batch batch(dir.path());
    std::vector<fs::path> folders;
    for (auto const& c : cases)
        folders.push_back(batch.install(c.id, c.id, ""));
    batch.make();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto game = open_folder(folders[i]);
        ASSERT_TRUE(game) << cases[i].id;
        EXPECT_EQ(game->edition().text(), cases[i].text) << cases[i].id;
    }
}

} // namespace game_tests_file

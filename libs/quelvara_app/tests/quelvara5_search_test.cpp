// Tests of game 5 in the identification of folders and the search for
// installed games and discs, over generated game-5 places.

#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/library/installations.h"
#include "quelvara_app/setup.h"

#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace quelvara5_search_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using q5_media::language_cabinets;
using q5_media::write_dvd;
using q5_media::write_installer;
using q5_media::write_tree;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
using setup::GameKind;

// One CD of the three: the header and the first volume only, alone in its
// parent folder so that no sibling completes the set.
fs::path first_cd_alone(fs::path const& dir)
{
    // The whole set is generated first and then cut down: only data1.hdr and data1.cab are carried
    // over, so data2.cab and data3.cab are the names the tests below expect as still needed.
    write_installer(dir / "set", { .languages = { "english" } });
    auto cd = dir / "drive/CD1";
    // copy_file does not create parent folders, so the CD folder has to exist before the two
    // copies.
    fs::create_directories(cd);
    fs::copy_file(dir / "set/data1.hdr", cd / "data1.hdr");
    fs::copy_file(dir / "set/data1.cab", cd / "data1.cab");
    // The set is the source of both copies, so it goes last. What remains is dir/drive/CD1, and
    // drive holds nothing besides CD1.
    fs::remove_all(dir / "set");
    return cd;
}

} // namespace

TEST(Quelvara5Identification, FoldersOfGame5)
{
    TempDir dir;
    // The folder named as one installer writes it: "Datas".
    write_tree(dir / "installed", { .languages = { "english" }, .datas = "Datas" });
    // Two languages give the DVD a cabinet per language, so the table below can try both the
    // disc's folder and one cabinet file inside it.
    write_dvd(dir / "dvd", { .language_cabinets = language_cabinets({ "french", "english" }) });
    auto cd = first_cd_alone(dir / "cds");
    // Game 5 comes before game 1's program, the only program there.
    write_tree(dir / "with_exe", { .languages = { "french" }, .program_name = "" });
    write_file(dir / "with_exe/QUELVARA.EXE", "MZ");
    // The name begins like a game-5 cabinet but the extension and content do not fit; the expected
    // answer is no kind at all.
    write_file(dir / "not_game/DATAS.txt", "not a cabinet");
    fs::create_directories(dir / "empty");

    // A kind of nullopt means that no game was recognised. The table mixes folders, one cabinet
    // file and a path that does not exist; the last must also answer nullopt rather than throw, as
    // an exception would fail the test.
    struct Case {
        fs::path folder;
        std::optional<GameKind> kind;
    } const cases[] = {
        { dir / "installed", GameKind::Quelvara5 },
        { dir / "installed/Datas", GameKind::Quelvara5 },
        { dir / "dvd", GameKind::Quelvara5 },
        { dir / "dvd/DATAS_english.cab", GameKind::Quelvara5 },
        { cd, GameKind::Quelvara5 }, // incomplete, but game 5
        { dir / "with_exe", GameKind::Quelvara5 },
        { dir / "not_game", std::nullopt },
        { dir / "empty", std::nullopt },
        { dir / "missing", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(setup::kind_of(c.folder), c.kind) << c.folder;

    // The walks find game 5 below a folder, and a game-5 folder hides what
    // its subfolders hold.
    write_tree(dir / "tree/b/Hollowmere", { .languages = { "english" } });
    // Folder a holds no game and sorts before b, so the walk has to pass over it and still report
    // b/Hollowmere as its one result.
    write_file(dir / "tree/a/notes.txt", "");
    EXPECT_EQ(setup::find_roots(dir / "tree", 4), (std::vector<setup::Found> { { dir / "tree/b/Hollowmere", GameKind::Quelvara5 } }));
    EXPECT_EQ(setup::find_root(dir / "tree", 2, GameKind::Quelvara5), (setup::Found { dir / "tree/b/Hollowmere", GameKind::Quelvara5 }));
    // The kind asked for filters the walk: the same tree that gives a game-5 root gives nothing
    // when game 2 is wanted.
    EXPECT_FALSE(setup::find_root(dir / "tree", 2, GameKind::Quelvara2));
}

TEST(Quelvara5Identification, LanguagePlacesAndTheirLanguage)
{
    TempDir dir;
    write_dvd(dir / "dvd", { .language_cabinets = language_cabinets({ "french", "english" }) });
    write_dvd(dir / "one", { .language_cabinets = language_cabinets({ "french" }) });
    // English first (installer order), although French sorts first by name.
    EXPECT_EQ(setup::quelvara5_language_places(dir / "dvd"),
        (std::vector<fs::path> { dir / "dvd/DATAS_english.cab", dir / "dvd/DATAS_french.cab" }));
    // One language leaves nothing to choose, so the list is empty instead of holding a single
    // place.
    EXPECT_TRUE(setup::quelvara5_language_places(dir / "one").empty());
    // A cabinet path is already the place of one language and is not split further.
    EXPECT_TRUE(setup::quelvara5_language_places(dir / "dvd/DATAS_english.cab").empty());
    EXPECT_EQ(setup::quelvara5_place_language(dir / "dvd/DATAS_french.cab"), "french");
    // The disc's folder holds two languages and stands for neither, hence nullopt; the cabinet
    // path above names exactly one.
    EXPECT_EQ(setup::quelvara5_place_language(dir / "dvd"), std::nullopt);
}

TEST(Quelvara5Identification, TheOpenersErrorsAsRefusals)
{
    using quelvara3_data::quelvara5::OpenError;
    // The missing names travel twice: as a list in still_needed, which code can use without
    // parsing, and inside the text shown to the player.
    auto cds = setup::refusal_of(OpenError::missing_cds({ "data2.cab", "data3.cab" }));
    EXPECT_EQ(cds.still_needed, (std::vector<std::string> { "data2.cab", "data3.cab" }));
    EXPECT_EQ(cds.text, "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together");
    auto none = setup::refusal_of(OpenError::no_data());
    // still_needed is left unset here, not set to an empty list, so a place without data can be
    // told from an incomplete set of CDs.
    EXPECT_FALSE(none.still_needed);
    EXPECT_EQ(none.text, "no data of Hollowmere here (DATAS.cab, a disc image, or a Datas folder)");

    TempDir dir;
    // The errors above were built by hand; this one comes from the real opener on a single CD and
    // must lead to the same list of names.
    auto cd = first_cd_alone(dir.path());
    auto opened = quelvara3_data::quelvara5::Quelvara5Source::open(cd);
    // error() may be read only when opening failed, so the test stops here otherwise.
    ASSERT_FALSE(opened);
    auto refusal = setup::refusal_of(opened.error());
    EXPECT_EQ(refusal.still_needed, (std::vector<std::string> { "data2.cab", "data3.cab" }));
    // The longer explanation starts with the folder's own path and takes the names in brackets
    // from the refusal, so both arguments show up in the result.
    EXPECT_EQ(setup::explain_quelvara5(cd, refusal),
        cd.string()
            + " holds one of the three CDs of Hollowmere (2007), whose files are spread over the three discs (data2.cab, data3.cab still needed).\n\n"
              "Choose a folder holding a copy of each CD (one folder per disc, side by side, or the three discs' files copied together), or the "
              "folder holding the three CD images; or add this drive to the game library and choose Copy to this computer, then insert each "
              "disc when asked.");
}

TEST(Quelvara5Search, AFoundGameFiveFolderIsOneGameWhateverItsLanguages)
{
    TempDir dir;
    write_dvd(dir / "apps/Quelvara Hollowmere", { .language_cabinets = language_cabinets({ "french", "english" }) });
    // The game sits one level below the application folder, so the search has to return the Game
    // subfolder and not "Quelvara Five" itself.
    write_tree(dir / "apps/Quelvara Five/Game", { .languages = { "english" } });
    write_dvd(dir / "volumes/DVD", { .language_cabinets = language_cabinets({ "french", "english" }) });
    // "Quelvara Five/Game" is reached twice, by looking inside the first list's "Quelvara Five"
    // and directly through the third list. The expected order is the application folders as given,
    // then the volume.
    auto found = desktop::game_folders_in({ dir / "apps/Quelvara Hollowmere", dir / "apps/Quelvara Five" }, { dir / "volumes/DVD" },
        { dir / "apps/Quelvara Five/Game" });
    // The folders themselves: the language is chosen when the game starts.
    EXPECT_EQ(found,
        (std::vector<fs::path> {
            dir / "apps/Quelvara Hollowmere",
            dir / "apps/Quelvara Five/Game", // listed once
            dir / "volumes/DVD",
        }));
}

TEST(Quelvara5Rows, RowsAndOpeningOfGame5Places)
{
    TempDir dir;
    write_tree(dir / "installed", { .languages = { "french" } });
    write_dvd(dir / "dvd", { .language_cabinets = language_cabinets({ "french", "english" }) });
    auto cd = first_cd_alone(dir / "cds");
    // The file has a game-5 cabinet's name but no cabinet inside, which gives a row that is not
    // found although the folder exists.
    write_file(dir / "gone/DATAS.cab", "damaged");
    // found and copyable vary separately: the installed game is found but not copyable, while the
    // lone CD is both, even though it cannot be played as it is.
    struct Case {
        fs::path folder;
        std::string label;
        bool found, copyable;
    } const cases[] = {
        { dir / "installed", "Hollowmere : Braisevow (2006), DVD, installed, French", true, false },
        { dir / "dvd/DATAS_french.cab", "Hollowmere: Embervow (2006), DVD, French", true, true },
        { cd, "Hollowmere (2007), a CD: copy the three CDs to play (data2.cab, data3.cab still needed)", true, true },
        { dir / "gone", "Not found: this folder no longer holds the game", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto row = desktop::describe(c.folder);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.found, c.found);
        EXPECT_EQ(row.copyable, c.copyable);
        // This holds for the damaged folder too: its row keeps the game-5 kind while found is
        // false.
        EXPECT_EQ(row.kind, GameKind::Quelvara5);
    }

    // Opening for play gives the label, or the opener's text.
    auto dvd = desktop::open_any(dir / "dvd/DATAS_english.cab");
    // The result is dereferenced below, so a failed opening must end the test here.
    ASSERT_TRUE(dvd);
    EXPECT_EQ(dvd->kind(), GameKind::Quelvara5);
    EXPECT_EQ(dvd->label(), "Hollowmere: Embervow (2006), DVD, English");
    // The CD that describe() reports as found is still refused for play: a row in the list does
    // not promise that the place opens.
    auto one_cd = desktop::open_any(cd);
    ASSERT_FALSE(one_cd);
    EXPECT_EQ(desktop::message(one_cd.error()), "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together");

    // A place of a language the DVD does not hold is left out of the places.
    auto places = desktop::quelvara5_places({ dir / "dvd/DATAS_german.cab", dir / "dvd/DATAS_english.cab" });
    // An ASSERT, because places[0] is read next and would be out of range in an empty list.
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].second, dir / "dvd/DATAS_english.cab");
    EXPECT_EQ(places[0].first.label(), "Hollowmere: Embervow (2006), DVD, English");
}

} // namespace quelvara5_search_test

// Tests of game 5 in the folder dialogue and the first start, with the
// message boxes and the CD copy faked, over generated game-5 places.
#include "fake_dialogs.h"

#include "quelvara_app/library/disc_copy_dialog.h"
#include "quelvara_app/library/first_start.h"

#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quelvara5_folder_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using namespace quelvara_app::desktop;
using quelvara_app_test::FakeDialogs;
using q5_media::language_cabinets;
using q5_media::write_dvd;
using q5_media::write_installer;
using q5_media::write_tree;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

// Flattens a pick so that it can be compared in one go. No pick and a pick without games both give
// an empty list, so a test that must tell them apart also checks the optional itself.
std::vector<std::pair<std::string, fs::path>> labels(std::optional<Candidates> const& picked)
{
    std::vector<std::pair<std::string, fs::path>> out;
    if (picked)
        for (auto const& [opened, folder] : *picked)
            out.emplace_back(opened.label(), folder);
    return out;
}

// A copy that never runs: the dialogue must not reach it.
Quelvara5CdCopy no_copy()
{
    // Only the copy callback fails the test. The others return harmless values, so that a dialogue
    // which did get this far would report the copy itself instead of crashing on an empty
    // function.
    Quelvara5CdCopy c;
    c.destination = "/nowhere";
    c.copy = [](fs::path const& p) -> std::expected<void, Quelvara5CopyStop> {
        ADD_FAILURE() << "copy from " << p;
        return std::unexpected(Quelvara5CopyStop { std::nullopt, "no" });
    };
    c.edition = [](fs::path const&) -> std::expected<Quelvara5Edition, setup::Quelvara5Refusal> { return Quelvara5Edition {}; };
    c.plan_files = [](fs::path const&) { return std::optional<std::vector<std::string>> {}; };
    c.volumes = [] { return std::vector<fs::path> {}; };
    return c;
}

} // namespace

// Choosing a game folder gives one game without any box, even when it holds two languages.
// Choosing the folder above gives all three games after a single box.
TEST(Quelvara5Folder, AGameFiveFolderIsOneGameWhateverItsLanguages)
{
    TempDir dir;
    write_tree(dir / "installed", { .languages = { "english" } });
    write_dvd(dir / "dvd", { .language_cabinets = language_cabinets({ "french", "english" }) });
    write_dvd(dir / "french_dvd", { .language_cabinets = language_cabinets({ "french" }) });
    struct Case {
        fs::path chosen;
        std::vector<std::pair<std::string, fs::path>> games;
    } const cases[] = {
        { dir / "installed", { { "Hollowmere: Embervow (2006), DVD, installed, English", dir / "installed" } } },
        // Two languages: one game, the folder itself (its label names the
        // language it starts in, the system's or the first).
        { dir / "dvd", { { "Hollowmere: Embervow (2006), DVD, ", dir / "dvd" } } },
        { dir / "french_dvd", { { "Hollowmere : Braisevow (2006), DVD, French", dir / "french_dvd" } } },
    };
    auto copy = no_copy();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        FakeDialogs dialogs;
        dialogs.folders = { c.chosen };
        auto picked = pick_game_folder(dialogs, "Cancel", &copy);
        auto const got = labels(picked);
        ASSERT_EQ(got.size(), c.games.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Only the start is compared, because the label of the two-language DVD ends with a
            // language that depends on the system. Its expected text therefore stops after "DVD,
            // ".
            EXPECT_TRUE(got[i].first.starts_with(c.games[i].first)) << got[i].first;
            EXPECT_EQ(got[i].second, c.games[i].second);
        }
        ASSERT_TRUE(picked);
        for (auto const& [opened, folder] : *picked)
            EXPECT_EQ(opened.kind(), setup::GameKind::Quelvara5);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(dialogs.pickers, 1);
    }

    // A folder above the games: every game-5 folder, in byte order, offered
    // in one box to be added together.
    FakeDialogs dialogs;
    // The parent of the three folders made above, so this part relies on nothing else having been
    // written to the directory.
    dialogs.folders = { dir.path() };
    dialogs.answers = { 0 };
    auto picked = pick_game_folder(dialogs, "Cancel", &copy);
    auto const got = labels(picked);
    // The folders were created in another order, but "dvd" sorts before "french_dvd" and that
    // before "installed", so the list also checks the sorting.
    std::vector<std::pair<std::string, fs::path>> const games { { "Hollowmere: Embervow (2006), DVD, ", dir / "dvd" },
        { "Hollowmere : Braisevow (2006), DVD, French", dir / "french_dvd" },
        { "Hollowmere: Embervow (2006), DVD, installed, English", dir / "installed" } };
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(got.size(), games.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].first.starts_with(games[i].first)) << got[i].first;
        EXPECT_EQ(got[i].second, games[i].second);
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.starts_with("These games are in this folder:\n\n")) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.pickers, 1);
}

// A folder with only the first CD's files must lead to an offer to copy the set, not to a plain
// refusal. The cases go through the three buttons, then through a copy that fails, after which the
// folder is asked for again.
TEST(Quelvara5Folder, OneCdOfThreeOffersTheCopy)
{
    TempDir dir;
    // The complete set is generated in a folder of its own, and only data1.hdr and data1.cab go to
    // the CD folder. That leaves data2.cab and data3.cab as the missing files named in the box.
    write_installer(dir / "set", { .languages = { "english" } });
    auto cd = dir / "drive/CD1";
    fs::create_directories(cd);
    fs::copy_file(dir / "set/data1.hdr", cd / "data1.hdr");
    fs::copy_file(dir / "set/data1.cab", cd / "data1.cab");
    // Built with the library's own function, so this test fixes the offer added at the end and not
    // the wording of the explanation before it.
    auto explained = setup::explain_quelvara5(cd,
        setup::Quelvara5Refusal { std::vector<std::string> { "data2.cab", "data3.cab" },
            "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together" });
    auto offer = explained
        + "\n\nCopy the three CDs to this computer now (about 1.5 GB; each disc takes a few minutes, the next message appears when it is done)?";

    struct Case {
        char const* name;
        // Button numbers, in the order of the box: 0 copies the CDs, 1 chooses another folder, 2
        // cancels.
        std::vector<int> answers;
        bool copy_works;
        // How often the folder picker opened. One folder is scripted, so in the cases with 2 the
        // second picker has nothing to return and the pick ends empty.
        int pickers;
        std::vector<std::pair<std::string, fs::path>> games;
        std::vector<std::string> errors;
    } const cases[] = {
        { "cancel", { 2 }, true, 1, {}, {} },
        { "choose another folder", { 1 }, true, 2, {}, {} },
        { "copy the CDs", { 0 }, true, 1, { { "Hollowmere (2007), CDs, copied to this computer, English", "/data/quelvara5/cds" } }, {} },
        { "the copy fails", { 0 }, false, 2, {},
            { fmt::format("The copy from {} failed:\n\nnot enough room: 700 MB needed, 12 MB free\n\nCheck that the disc is clean and that there is "
                          "room on the computer, then try again.",
                cd.string()) } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> copied;
        Quelvara5CdCopy copy;
        copy.destination = "/data/quelvara5/cds";
        copy.copy = [&](fs::path const& source) -> std::expected<void, Quelvara5CopyStop> {
            // Noted before the result is decided, so a failed copy is seen as well. The check at
            // the end then shows one attempt from the CD and no silent retry.
            copied.push_back(source);
            if (!c.copy_works)
                return std::unexpected(Quelvara5CopyStop { std::nullopt, "not enough room: 700 MB needed, 12 MB free" });
            return {};
        };
        copy.edition = [](fs::path const&) -> std::expected<Quelvara5Edition, setup::Quelvara5Refusal> {
            return Quelvara5Edition { "Hollowmere (2007), CDs, copied to this computer, English", false };
        };
        copy.plan_files = [](fs::path const&) { return std::optional<std::vector<std::string>> {}; };
        copy.volumes = [] { return std::vector<fs::path> {}; };
        FakeDialogs dialogs;
        dialogs.folders = { cd };
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        auto picked = pick_game_folder(dialogs, "Cancel", &copy);
        // Checked apart from the labels, because labels() would give the same empty list for a
        // pick that holds no games.
        EXPECT_EQ(picked.has_value(), !c.games.empty());
        EXPECT_EQ(labels(picked), c.games);
        ASSERT_GE(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, offer);
        EXPECT_EQ(dialogs.boxes[0].buttons, (std::vector<std::string> { "Copy the CDs", "Choose another folder", "Cancel" }));
        EXPECT_EQ(dialogs.pickers, c.pickers);
        EXPECT_EQ(dialogs.errors, c.errors);
        EXPECT_EQ(copied, c.answers[0] == 0 ? std::vector<fs::path> { cd } : std::vector<fs::path> {});
    }
}

TEST(Quelvara5Folder, AGame5FolderThatDoesNotOpenIsExplained)
{
    TempDir dir;
    // The name is that of a game file but the content is not a cabinet, so the folder is taken for
    // game 5 and then fails to open. The box has to explain this instead of treating the folder as
    // one without a game.
    write_file(dir / "damaged/DATAS.cab", "not a cabinet");
    auto copy = no_copy();
    // Answer 0 opens the picker again, 1 opens the guide and then the picker, and 2 ends at once.
    // Help must not end the dialogue, which is why its case expects two pickers as well as the
    // address.
    struct Case {
        int answer;
        int pickers;
        std::vector<std::string> urls;
    } const cases[] = {
        { 0, 2, {} },
        { 1, 2, { std::string(kGuideGetGameUrl) } },
        { 2, 1, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeDialogs dialogs;
        dialogs.folders = { dir / "damaged" };
        dialogs.answers = { c.answer };
        EXPECT_FALSE(pick_game_folder(dialogs, "Cancel", &copy));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        auto const& box = dialogs.boxes[0];
        // Only the start and the end are compared. The reason between them comes from reading the
        // damaged cabinet and is not fixed here.
        EXPECT_TRUE(box.text.starts_with((dir / "damaged").string() + " does not hold Hollowmere in a form Quelvara Brisel reads (DATAS.cab: "))
            << box.text;
        EXPECT_TRUE(box.text.ends_with("the Italian Quelvara Collection DVD's game is read from its install only).")) << box.text;
        EXPECT_EQ(box.buttons, (std::vector<std::string> { "Choose another folder", "Help", "Cancel" }));
        EXPECT_EQ(dialogs.pickers, c.pickers);
        EXPECT_EQ(dialogs.urls, c.urls);
    }
}

// Two language cabinets in one folder must give one offer with one path. The outcome has to name
// the folder itself and not a cabinet inside it, as the exact comparison of play->folder shows.
TEST(Quelvara5FirstStart, AFoundDvdIsOfferedAsOneGameInItsOwnFolder)
{
    TempDir dir;
    auto const folder = dir / "apps/Quelvara Hollowmere";
    write_dvd(folder, { .language_cabinets = language_cabinets({ "french", "english" }) });
    FakeDialogs dialogs;
    dialogs.answers = { 0 };
    auto outcome = first_start(dialogs, { folder });
    auto const* play = std::get_if<FirstStartOutcome::Play>(&outcome.value);
    // get_if returns null when the outcome is of another kind, so the test has to stop here before
    // play is used.
    ASSERT_TRUE(play);
    EXPECT_EQ(play->folder, folder);
    EXPECT_EQ(play->opened.kind(), setup::GameKind::Quelvara5);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
        fmt::format("Hollowmere : Braisevow was found on this computer:\n\n{}\n\nPlay it from this folder?", folder.string()));
}

// Runs the real copy over generated files, where the other copy tests script its results. Only the
// drives and the message boxes are faked, so the test also shows that files from three places form
// a set that opens.
TEST(Quelvara5CdCopyOfDiscs, TheThreeCdsOneAfterTheOther)
{
    // Each CD alone in a drive of its own; the copy asks for the next one
    // until the copy folder opens.
    TempDir dir;
    write_installer(dir / "set", { .languages = { "english" } });
    // Each CD has a parent folder of its own, so the next one cannot be found beside the last
    // source and has to come from the list of drives.
    auto cd1 = dir / "drive1/CD", cd2 = dir / "drive2/CD", cd3 = dir / "drive3/CD";
    for (auto const& [cd, files] : std::vector<std::pair<fs::path, std::vector<std::string>>> {
             { cd1, { "data1.hdr", "data1.cab" } }, { cd2, { "data2.cab" } }, { cd3, { "data3.cab" } } }) {
        fs::create_directories(cd);
        for (auto const& f : files)
            fs::copy_file(dir / "set" / f, cd / f);
    }
    auto d = dir / "data/quelvara5/cds";
    // Supplies the working callbacks for copying, planning and opening. Only volumes is replaced
    // below, as the drives of the machine running the test must not matter.
    auto copier = Quelvara5CdCopy::system(d);
    // The drives at each "Copy": none, then CD 3 and CD 2, then CD 2 alone.
    std::vector<std::vector<fs::path>> mounted { {}, { cd3, cd2 }, { cd2 } };
    std::size_t search = 0;
    // Each search takes the next list: calls 0, 1 and 2 read entries 0, 1 and 2. The std::min
    // keeps later calls on the last entry, so one search too many shows in the checks instead of
    // throwing from at(). The lambda returns a copy of the list and refers to the counter, which
    // must outlive the copier's calls.
    copier.volumes = [&] { return mounted.at(std::min(search++, mounted.size() - 1)); };
    FakeDialogs dialogs;
    // Three clicks for two further CDs, because the first finds no drive. The second copies CD 3
    // and the third CD 2, so the set is also completed out of order.
    dialogs.answers = { 0, 0, 0 };
    auto opened = copy_quelvara5_cds(dialogs, cd1, copier);
    ASSERT_TRUE(opened) << (dialogs.errors.empty() ? "" : dialogs.errors[0]);
    EXPECT_EQ(opened->second, d);
    EXPECT_EQ(opened->first.label(), "Hollowmere (2007), 3 CDs, English");
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    auto asked = [&](std::string_view still) {
        return fmt::format("This CD is copied.\n\nInsert the next CD of Hollowmere, then click Copy (still needed: {}).\n\nThe files go to {}.", still,
            d.string());
    };
    EXPECT_EQ(dialogs.boxes[0].text, asked("data2.cab, data3.cab")); // no drive: asked again
    EXPECT_EQ(dialogs.boxes[1].text, asked("data2.cab, data3.cab")); // then CD 3, the first drive with a needed file
    EXPECT_EQ(dialogs.boxes[2].text, asked("data2.cab"));             // then CD 2
    // All four files must be in the destination, including those of the first CD, so a later copy
    // may not replace what an earlier one brought.
    for (auto const& f : { "data1.hdr", "data1.cab", "data2.cab", "data3.cab" })
        EXPECT_TRUE(fs::is_regular_file(d / f)) << f;
}

} // namespace quelvara5_folder_test

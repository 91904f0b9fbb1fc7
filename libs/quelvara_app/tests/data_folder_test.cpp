// A data folder that cannot be written: found at the start, and failed
// saves told to the player rather than only logged.
#include "quelvara_app/desktop.h"
#include "quelvara_app/reported_store.h"
#include "program_run.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace data_folder_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::TempDir;

// A data folder that cannot be made: its parent is a file. (Permissions
// would not stop the tests' root user.)
fs::path below_a_file(TempDir const& dir)
{
    quelvara_testing::write_file(dir / "file", "x");
    return dir / "file" / "data";
}

TEST(DataFolder, TheProbeTellsWhyAFolderCannotBeWritten)
{
    TempDir dir;
    EXPECT_EQ(quelvara_app::desktop::unwritable_reason(below_a_file(dir)), std::optional<std::string>("Not a directory"));

    // A writable folder: no reason, and no probe file left behind.
    EXPECT_EQ(quelvara_app::desktop::unwritable_reason(dir / "data"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_TRUE(fs::is_empty(dir / "data"));
}

TEST(DataFolder, ANearlyFullFolderIsToldSoAndStillTakesSmallFiles)
{
    TempDir dir;
    auto const folder = dir / "data";
    fs::create_directories(folder);
    {
        // Files may grow to 4 KB: the probe of a few blocks is refused, a
        // save's few bytes are not.
        quelvara_testing::FileSizeLimit full(4096);
        EXPECT_TRUE(quelvara_app::desktop::unwritable_reason(folder).has_value());
        EXPECT_TRUE(quelvara_app::desktop::takes_small_files(folder));
        EXPECT_TRUE(quelvara_app::desktop::check_data_folder(folder));
    }
    EXPECT_TRUE(fs::is_empty(folder));
    // A folder that takes nothing is not nearly full.
    EXPECT_FALSE(quelvara_app::desktop::takes_small_files(below_a_file(dir)));
    auto const text = quelvara_app::desktop::nearly_full_data_folder_text("/srv/data", "No space left on device");
    EXPECT_EQ(text.rfind("The data folder /srv/data is nearly full (No space left on device): small files are still written", 0), 0u)
        << text;
    EXPECT_EQ(text.find("will not be kept"), std::string::npos) << text;
}

TEST(DataFolder, TheTextsNameTheFolderAndTheReason)
{
    auto start = quelvara_app::desktop::unwritable_data_folder_text("/srv/data", "Read-only file system");
    EXPECT_EQ(start.rfind("The data folder /srv/data cannot be written (Read-only file system), so players, saved games, settings", 0), 0u)
        << start;
    EXPECT_NE(start.find("--data-dir <folder>"), std::string::npos) << start;
    auto later = quelvara_app::desktop::save_failure_text("/srv/data/players.qvl", "No space left on device");
    EXPECT_EQ(later.rfind("Quelvara Brisel could not save /srv/data/players.qvl (No space left on device).", 0), 0u) << later;
}

TEST(DataFolder, TheGameStoreReportsEachFailedWriteWithItsReason)
{
    TempDir dir;
    std::vector<std::pair<fs::path, std::string>> reported;
    auto report = [&](fs::path const& file, std::string_view reason) { reported.emplace_back(file, std::string(reason)); };

    quelvara_app::desktop::ReportedStore good(dir / "saves", report);
    EXPECT_TRUE(good.write_text("players.qvl", "ok"));
    EXPECT_EQ(good.read("players.qvl"), quelvara_engine::ByteVec({ 'o', 'k' }));
    EXPECT_TRUE(reported.empty());

    auto folder = below_a_file(dir);
    quelvara_app::desktop::ReportedStore bad(folder, report);
    EXPECT_FALSE(bad.write_text("players.qvl", "lost"));
    EXPECT_FALSE(bad.write_text("settings.ini", "lost"));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, folder / "players.qvl");
    EXPECT_EQ(reported[0].second, "Not a directory");
    EXPECT_EQ(reported[1].first, folder / "settings.ini");
}

// Told once a run on standard error (no box here), and not again after the
// start's check has told the folder cannot be written.
TEST(DataFolder, AFailedSaveIsToldOnceARun)
{
    TempDir dir;
    quelvara_app::desktop::tell_save_failures_in_box(false);
    testing::internal::CaptureStderr();
    quelvara_app::desktop::save_failed(dir / "a", "Permission denied");
    quelvara_app::desktop::save_failed(dir / "b", "Permission denied");
    auto told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("could not save " + (dir / "a").string() + " (Permission denied)"), std::string::npos) << told;
    EXPECT_EQ(told.find((dir / "b").string()), std::string::npos) << told;
}

TEST(DataFolder, TheStartCheckTellsAnUnwritableFolderAndSilencesLaterFailures)
{
    TempDir dir;
    quelvara_app::desktop::tell_save_failures_in_box(false);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(quelvara_app::desktop::check_data_folder(dir / "data"));
    EXPECT_FALSE(quelvara_app::desktop::check_data_folder(below_a_file(dir)));
    quelvara_app::desktop::save_failed(dir / "a", "Permission denied");
    auto told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("The data folder " + below_a_file(dir).string() + " cannot be written (Not a directory)"), std::string::npos) << told;
    EXPECT_EQ(told.find("could not save"), std::string::npos) << told;
}

// The one-shot modes start games too: the start's check runs before them.
// The probe's name is taken by a folder that is not empty, so nothing can
// be written in its place (permissions would not stop the tests' root user).
TEST(DataFolder, TheOneShotModesTellAnUnwritableFolder)
{
    TempDir data;
    quelvara_testing::write_file(data / "quelvara-brisel.write-test" / "x", "x");
    auto const missing = (data / "no such game").string();
    std::vector<std::string> const modes[] = {
        { "--quelvara5", missing, "--headless" },
        { "--tidefall2004", missing },
        { "--quelvara4-view", missing },
    };
    for (auto const& mode : modes) {
        std::vector<std::string> args { "--data-dir=" + data.path().string() };
        args.insert(args.end(), mode.begin(), mode.end());
        auto o = program_run::run_program(args);
        EXPECT_NE(o.err.find("The data folder " + data.path().string() + " cannot be written ("), std::string::npos) << mode[0] << ": " << o.err;
        EXPECT_NE(o.code, 0) << mode[0];
    }
}

} // namespace

} // namespace data_folder_test

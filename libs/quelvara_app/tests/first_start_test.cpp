// Tests of the first start, the folder dialogue and the game-1 CD copy
// dialogue, with the message boxes, the folder picker and the drive faked
// and generated game-1 folders.
#include "quelvara_app/library/disc_copy_dialog.h"
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/library/first_start.h"

#include "fake_dialogs.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <deque>

namespace first_start_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using namespace quelvara_app::desktop;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

using quelvara_app_test::FakeDialogs;

void make_game1(fs::path const& out, std::string const& build = "quelvara-cd-en-687104")
{
    auto made = quelvara_testing::run("python3 " + shell_quote((quelvara_testing::source_dir() / "tools/g1world/g1world.py").string())
        + " --build " + build + " --out " + shell_quote(out.string()) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
}

} // namespace

// The folder prompt (the picker's title and the typed field's heading) and
// the box for a folder that holds no game name the same files: each
// edition's program, or Hollowmere's data.
TEST(FirstStartTexts, ThePromptAndTheNotAGameBoxNameEveryEditionsProgramOrData)
{
    TempDir dir;
    auto const box = setup::explain(dir / "empty", quelvara_data::GameError::of(quelvara_data::GameError::Kind::ExeNotFound));
    ASSERT_TRUE(box.starts_with("The folder " + (dir / "empty").string() + " does not hold any of the games")) << box;
    for (auto const* name : { "quelvara.exe", "quelvara2.exe", "Game.exe", "Quelvara3.exe", "Farshore 2.exe", "Quelvara Tidefall.exe", "DATAS.cab" }) {
        EXPECT_NE(kPickerTitle.find(name), std::string_view::npos) << name;
        EXPECT_NE(box.find(name), std::string::npos) << name;
    }
}

TEST(FirstStart, NothingFoundGreetsAndAsks)
{
    TempDir dir;
    FakeDialogs d;
    d.answers = { 1, 2 }; // "How to get the game", then "Quit"
    auto out = first_start(d, { dir / "none" });
    EXPECT_TRUE(std::holds_alternative<FirstStartOutcome::Quit>(out.value));
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_EQ(d.boxes[0].text, welcome_text());
    EXPECT_EQ(d.boxes[1].text, welcome_text());
    EXPECT_EQ(d.boxes[0].buttons, (std::vector<std::string> { "Choose the game folder", "How to get the game", "Quit" }));
    EXPECT_EQ(d.urls, (std::vector<std::string> { std::string(kGuideGetGameUrl) }));
    EXPECT_TRUE(welcome_text().ends_with("never changes them."));

    // "Choose the game folder", then the picker cancelled: Quit.
    FakeDialogs c;
    c.answers = { 0 };
    EXPECT_TRUE(std::holds_alternative<FirstStartOutcome::Quit>(first_start(c, { dir / "none" }).value));
    EXPECT_EQ(c.pickers, 1);
}

TEST(FirstStart, OneGameFoundIsOffered)
{
    TempDir dir;
    make_game1(dir / "root/Quelvara Driftlore");
    for (int answer : { 0, 1, 2 }) {
        FakeDialogs d;
        d.answers = { answer };
        auto out = first_start(d, { dir / "root/Quelvara Driftlore" });
        ASSERT_FALSE(d.boxes.empty());
        EXPECT_EQ(d.boxes[0].text, "Quelvara: Driftlore was found on this computer:\n\n" + (dir / "root/Quelvara Driftlore").string()
                + "\n\nPlay it from this folder?");
        if (answer == 0) {
            auto* play = std::get_if<FirstStartOutcome::Play>(&out.value);
            ASSERT_TRUE(play);
            EXPECT_EQ(play->folder, dir / "root/Quelvara Driftlore");
            EXPECT_EQ(play->opened.kind(), setup::GameKind::Driftlore);
        } else {
            EXPECT_TRUE(std::holds_alternative<FirstStartOutcome::Quit>(out.value));
            EXPECT_EQ(d.pickers, answer == 1 ? 1 : 0);
        }
    }
}

TEST(FolderDialogue, Game4DataWithoutItsProgramIsExplained)
{
    TempDir dir;
    write_file(dir / "g4/3D/OnGameEnter.lua", "x");
    fs::create_directories(dir / "g4/Texts");
    FakeDialogs d;
    d.folders = { dir / "g4" };
    d.answers = { 1 }; // "Help": the guide, then the picker again, cancelled
    EXPECT_FALSE(pick_game_folder(d, "Cancel"));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, (dir / "g4").string()
            + " holds Quelvara Tidefall's data but not its program, Quelvara Tidefall.exe: choose the folder where the game is installed, the "
              "one with Quelvara Tidefall.exe and 3D (Shelfmark Store's) or Quelvara Tidefall.exe and cd0 to cd4 (the 2004 CD's).");
    EXPECT_EQ(d.boxes[0].buttons, (std::vector<std::string> { "Choose another folder", "Help", "Cancel" }));
    EXPECT_EQ(d.urls, (std::vector<std::string> { std::string(kGuideGame4Url) }));
    EXPECT_EQ(d.pickers, 2);
}

TEST(FolderDialogue, WrongFolderIsExplainedUntilOneOpens)
{
    TempDir dir;
    make_game1(dir / "game");
    write_file(dir / "empty/readme.txt", "nothing here");
    FakeDialogs d;
    d.folders = { dir / "empty", dir / "empty", dir / "game" };
    d.answers = { 1, 0 }; // "Help", then "Choose another folder"
    auto picked = pick_game_folder(d, "Cancel");
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->size(), 1u);
    EXPECT_EQ((*picked)[0].second, dir / "game");
    EXPECT_EQ((*picked)[0].first.kind(), setup::GameKind::Driftlore);
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_NE(d.boxes[0].text.find((dir / "empty").string()), std::string::npos) << d.boxes[0].text;
    EXPECT_EQ(d.boxes[0].buttons, (std::vector<std::string> { "Choose another folder", "Help", "Cancel" }));
    EXPECT_EQ(d.urls, (std::vector<std::string> { std::string(kGuideGetGameUrl) }));

    FakeDialogs giving_up;
    giving_up.folders = { dir / "empty" };
    giving_up.answers = { 2 };
    EXPECT_FALSE(pick_game_folder(giving_up, "Quit"));
    EXPECT_EQ(giving_up.boxes.at(0).buttons.back(), "Quit");
}

// A chosen folder holding several installations (here two builds of game
// 1, and a third folder that does not open) offers every one that opens,
// told apart by its label; "Add them" gives them all, "Choose another
// folder" opens the picker again. The first start lists them both as well.
TEST(FolderDialogue, EveryInstallationInTheChosenFolderIsOffered)
{
    TempDir dir;
    auto const chosen = dir / "quelvara";
    make_game1(chosen / "english");
    make_game1(chosen / "french", "quelvara-cd-fr-687104");
    write_file(chosen / "broken/quelvara.exe", "not a program");
    std::string const english = "Quelvara: Driftlore, CD, English (US, Lumenforge, August 1997 build)";
    std::string const french = "Quelvara: Driftlore, CD, French (August 1997 build)";
    std::string const text = "These games are in this folder:\n\n\u2022 " + english + "\n   " + (chosen / "english").string() + "\n\u2022 "
        + french + "\n   " + (chosen / "french").string() + "\n\nAdd them to the game library, to choose the one to play?";

    FakeDialogs d;
    d.folders = { chosen };
    d.answers = { 0 };
    auto picked = pick_game_folder(d, "Cancel");
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->size(), 2u);
    EXPECT_EQ((*picked)[0].second, chosen / "english");
    EXPECT_EQ((*picked)[0].first.label(), english);
    EXPECT_EQ((*picked)[1].second, chosen / "french");
    EXPECT_EQ((*picked)[1].first.label(), french);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, text);
    EXPECT_EQ(d.boxes[0].buttons, (std::vector<std::string> { "Add them", "Choose another folder", "Cancel" }));

    FakeDialogs again;
    again.folders = { chosen };
    again.answers = { 1 }; // "Choose another folder", then the picker cancelled
    EXPECT_FALSE(pick_game_folder(again, "Cancel"));
    EXPECT_EQ(again.pickers, 2);

    FakeDialogs giving_up;
    giving_up.folders = { chosen };
    giving_up.answers = { 2 };
    EXPECT_FALSE(pick_game_folder(giving_up, "Quit"));
    EXPECT_EQ(giving_up.pickers, 1);

    // The first start's search lists both builds too.
    FakeDialogs start;
    start.answers = { 0 };
    auto outcome = first_start(start, { chosen });
    auto* all = std::get_if<FirstStartOutcome::AddAll>(&outcome.value);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->folders, (std::vector<fs::path> { chosen / "english", chosen / "french" }));
    ASSERT_EQ(start.boxes.size(), 1u);
    EXPECT_EQ(start.boxes[0].text, "These games were found on this computer:\n\n\u2022 " + english + "\n   " + (chosen / "english").string()
            + "\n\u2022 " + french + "\n   " + (chosen / "french").string() + "\n\nAdd them to the game library, to choose the one to play?");

    // With one of them left that opens, it is taken as the only one.
    fs::remove_all(chosen / "french");
    FakeDialogs one;
    one.folders = { chosen };
    auto single = pick_game_folder(one, "Cancel");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ((*single)[0].second, chosen / "english");
    EXPECT_TRUE(one.boxes.empty());
}

TEST(DiscCopyDialogue, CopiesDiscByDiscAndOpensTheCopy)
{
    TempDir dir;
    make_game1(dir / "whole");
    // The four CDs: the program and the first archive on disc 1.
    for (int n = 1; n <= 4; ++n) {
        auto cd = dir / ("cd" + std::to_string(n));
        fs::create_directories(cd);
        fs::copy_file(dir / "whole" / ("BIGCD" + std::to_string(n) + ".BIG"), cd / ("BIGCD" + std::to_string(n) + ".BIG"));
        if (n == 1)
            fs::copy_file(dir / "whole/QUELVARA.EXE", cd / "QUELVARA.EXE");
    }
    // What the drive holds each time the dialogue looks: disc 2, disc 2
    // again, nothing, then discs 1, 3 and 4.
    std::deque<std::optional<int>> drive { 2, 2, std::nullopt, 1, 3, 4 };
    DiscCopyPlace place { dir / "data/game-files", [&]() -> std::optional<std::pair<fs::path, int>> {
                             if (drive.empty())
                                 return std::nullopt;
                             auto n = drive.front();
                             drive.pop_front();
                             if (!n)
                                 return std::nullopt;
                             return std::pair { dir / ("cd" + std::to_string(*n)), *n };
                         } };
    FakeDialogs d;
    d.answers = { 0, 0, 0 }; // "Copy from the discs", then "Copy" twice
    auto copied = offer_disc_copy(d, dir / "cd2", 2, place);
    ASSERT_TRUE(copied) << (d.errors.empty() ? "" : d.errors[0]);
    EXPECT_EQ(copied->second, dir / "data/game-files");
    EXPECT_EQ(copied->first.kind(), setup::GameKind::Driftlore);
    ASSERT_EQ(d.boxes.size(), 3u);
    EXPECT_TRUE(d.boxes[0].text.starts_with("Disc 2 of Quelvara: Driftlore is in " + (dir / "cd2").string() + ".\n\n"));
    std::string const ask_disc1 = "Insert disc 1 of Quelvara: Driftlore, then click Copy.\n\nStill to copy: disc 1, 3, 4. Each disc takes a "
                                  "minute or two: the next message appears when it is done.\n\nThe files go to "
        + (dir / "data/game-files").string() + ".";
    EXPECT_EQ(d.boxes[1].text, "Disc 2 is copied already.\n\n" + ask_disc1);
    EXPECT_EQ(d.boxes[2].text, "Disc 2 is copied already.\n\n" + ask_disc1); // kept with no disc in the drive
    EXPECT_EQ(d.boxes[1].buttons, (std::vector<std::string> { "Copy", "Cancel" }));

    // Declined at once: nothing copied.
    FakeDialogs no;
    no.answers = { 1 };
    EXPECT_FALSE(offer_disc_copy(no, dir / "cd1", 1, DiscCopyPlace { dir / "other", [] { return std::nullopt; } }));
    EXPECT_FALSE(fs::exists(dir / "other"));
}

} // namespace first_start_test

// Tests of the library session: rows from the library, and what each of the
// screen's actions does to the library file and the message line, with the
// describing, opening, picking and searching faked.
#include "quelvara_app/library/session.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <map>

namespace session_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using quelvara_testing::read_text;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
using Kind = launcher::Action::Kind;

// Builds an opened game from a label alone, so the tests need no game data on disk.
desktop::Opened game2(std::string label) { return desktop::Opened { desktop::Opened::Quelvara2 { std::move(label) } }; }

// Fakes of the program's services, with what they were asked.
struct Fakes {
    std::map<fs::path, std::string> labels;    // folders that open, with their labels
    std::vector<fs::path> described;           // every folder described
    std::vector<std::vector<fs::path>> picked; // what each pick gives (folders that open)
    std::vector<fs::path> installed;           // what the search finds
    std::vector<std::string> urls;

    // The functions capture this, so the Fakes object must outlive every session using them. They
    // read the members at call time, which lets a test change labels, picked or installed between
    // two actions.
    session::Services services()
    {
        session::Services s;
        s.describe = [this](fs::path const& folder) {
            // Recorded before the lookup, so folders that do not open are counted too.
            described.push_back(folder);
            auto it = labels.find(folder);
            bool found = it != labels.end();
            return desktop::LauncherEntry { folder, found ? it->second : "Not found", found, false, setup::GameKind::Quelvara2 };
        };
        s.open_any = [this](fs::path const& folder) -> std::expected<desktop::Opened, desktop::AnyOpenError> {
            auto it = labels.find(folder);
            // A folder without a label is one that does not open. Removing its label later is how
            // a test makes a listed game disappear.
            if (it == labels.end())
                return std::unexpected(desktop::AnyOpenError { setup::GameKind::Quelvara2, {} });
            return game2(it->second);
        };
        s.pick_game_folder = [this](std::string_view giving_up) -> std::optional<session::Candidates> {
            EXPECT_EQ(giving_up, "Cancel");
            // Each call uses up one prepared pick; with none left, the answer is nullopt, which
            // stands for a cancelled dialog.
            if (picked.empty())
                return std::nullopt;
            auto folders = picked.front();
            picked.erase(picked.begin());
            session::Candidates out;
            // at() throws for a folder without a label, so a prepared pick may hold only folders
            // registered as opening.
            for (auto const& f : folders)
                out.emplace_back(game2(labels.at(f)), f);
            return out;
        };
        s.find_installations = [this] { return installed; };
        s.open_url = [this](std::string_view url) { urls.emplace_back(url); };
        return s;
    }
};

class Session : public ::testing::Test {
protected:
    // Gives a path and, if it is to open, registers a label for it; no folder is created on disk.
    // With opens false the path stays unknown to the fakes and is described as not found.
    fs::path folder(std::string const& name, bool opens = true)
    {
        auto f = dir / name;
        if (opens)
            fakes.labels[f] = "Quelvara II, " + name;
        return f;
    }
    std::string games_txt() { return read_text(dir / "data/games.txt"); }

    TempDir dir;
    Fakes fakes;
};

} // namespace

TEST(SessionTexts, Installations)
{
    // Only 1 takes the singular; zero is a plural.
    EXPECT_EQ(session::installations(0), "0 installations");
    EXPECT_EQ(session::installations(1), "1 installation");
    EXPECT_EQ(session::installations(7), "7 installations");
}

TEST_F(Session, RefreshDescribesOnlyRowsNotFound)
{
    auto a = folder("a"), b = folder("b", false);
    write_file(dir / "data/games.txt", a.string() + "\n" + b.string() + "\n");
    session::Session s(dir / "data", fakes.services());
    s.refresh(0);
    s.refresh(1);
    // The first refresh describes a and b. The second asks again about b, which was not found, and
    // keeps the entry of a, so a appears once and b twice.
    EXPECT_EQ(fakes.described, (std::vector<fs::path> { a, b, b }));
    ASSERT_EQ(s.screen().entries().size(), 2u);
    EXPECT_EQ(s.screen().focus(), 1u);
    EXPECT_EQ(s.screen().entries()[0].label, "Quelvara II, a");
    EXPECT_FALSE(s.screen().entries()[1].found);
    EXPECT_FALSE(s.screen().first_played) << "a library whose games were only added marks none as last played";

    // Ten games focused on the last show rows 4 to 9.
    std::string ten;
    for (char c = '0'; c <= '9'; ++c) {
        ten.append(folder(std::string("g") + c).string());
        ten.push_back('\n');
    }
    // A separate data folder keeps these ten games apart from the two-row library above.
    write_file(dir / "data10/games.txt", ten);
    session::Session big(dir / "data10", fakes.services());
    big.refresh(9);
    // Rows 4 to 9 are six rows, so focus 9 scrolls until it is the last one shown: 9 - 5 = 4.
    EXPECT_EQ(big.screen().first(), 4u);
    // Moving the focus back to the top must scroll the list back with it.
    big.refresh(0);
    EXPECT_EQ(big.screen().first(), 0u);
}

TEST_F(Session, PlayOpensAndRecordsOrExplains)
{
    auto a = folder("a"), b = folder("b");
    write_file(dir / "data/games.txt", a.string() + "\n" + b.string() + "\n");
    session::Session s(dir / "data", fakes.services());
    s.refresh(0);
    auto out = s.run({ Kind::Play, 1 });
    ASSERT_EQ(out.kind, session::Outcome::Kind::Play);
    ASSERT_TRUE(out.chosen);
    EXPECT_EQ(out.chosen->folder, b);
    EXPECT_EQ(out.chosen->opened.label(), "Quelvara II, b");
    // Playing moves the game to the front of the file: a, b becomes b, a.
    EXPECT_EQ(games_txt(), b.string() + "\n" + a.string() + "\n");
    // A row past the end is ignored instead of being read from the list.
    EXPECT_EQ(s.run({ Kind::Play, 5 }).kind, session::Outcome::Kind::Stay); // past the end
    s.refresh(0);
    EXPECT_TRUE(s.screen().first_played) << "the game just played is marked";

    // After the play above, b is row 0 and a is row 1. The label goes only after the refresh, so
    // the row still looks playable and the failure appears on opening it.
    fakes.labels.erase(a); // the folder moved away
    EXPECT_EQ(s.run({ Kind::Play, 1 }).kind, session::Outcome::Kind::Stay);
    EXPECT_EQ(s.screen().status, "This folder no longer opens: locate it or remove it");
    // The focus rests on the row that failed, where the message's advice to locate or remove
    // applies.
    EXPECT_EQ(s.screen().focus(), 1u);
}

// Several languages of game 1's DVD picked at once are told as the DVD's
// editions; several games of other kinds as games.
TEST_F(Session, SeveralFoldersPickedAtOnceAreToldByWhatTheyAre)
{
    auto english = folder("dvd/FACE_A/ENG"), spanish = folder("dvd/FACE_B/ESP"), other = folder("other");
    session::Session s(dir / "data", fakes.services());
    s.refresh(0);
    // The fakes open all three folders as game 2, so the "editions" wording has to come from the
    // FACE_A/ENG and FACE_B/ESP paths and not from the kind. In the second pick english is already
    // listed, which leaves one new game.
    fakes.picked = { { english, spanish }, { other, english } };
    s.run({ Kind::AddFolder });
    EXPECT_EQ(s.screen().status, "Added 2 editions of the DVD: choose the language to play");
    s.run({ Kind::AddFolder });
    // The message counts what was added, not what was picked: two folders were chosen, but one is
    // new, so it is named on its own.
    EXPECT_EQ(s.screen().status, "Added: Quelvara II, other");
    EXPECT_EQ(games_txt(), english.string() + "\n" + spanish.string() + "\n" + other.string() + "\n");
}

TEST_F(Session, AddLocateSearchRemove)
{
    auto a = folder("a"), b = folder("b"), c = folder("c"), d = folder("d");
    session::Session s(dir / "data", fakes.services());
    s.refresh(0);

    // Four picks for five AddFolder actions: one new game, the same game again, three new ones,
    // two known ones, and then an empty queue that acts as a cancelled dialog.
    fakes.picked = { { a }, { a }, { b, c, d }, { b, c } };
    s.run({ Kind::AddFolder });
    EXPECT_EQ(s.screen().status, "Added: Quelvara II, a");
    s.run({ Kind::AddFolder });
    EXPECT_EQ(s.screen().status, "This game is in the list already");
    s.run({ Kind::AddFolder });
    EXPECT_EQ(s.screen().status, "Added 3 games: choose the one to play");
    // The focus goes to the first of the added games: a is row 0, so b is row 1.
    EXPECT_EQ(s.screen().focus(), 1u);
    s.run({ Kind::AddFolder });
    EXPECT_EQ(s.screen().status, "These games are in the list already");
    s.run({ Kind::AddFolder }); // cancelled: nothing changes
    EXPECT_EQ(s.screen().status, "These games are in the list already");
    EXPECT_EQ(games_txt(), a.string() + "\n" + b.string() + "\n" + c.string() + "\n" + d.string() + "\n");

    auto moved = folder("moved");
    fakes.picked = { { moved } };
    // Row 2 is c. Locating replaces its folder in place, giving a, b, moved, d, so the row keeps
    // its position.
    s.run({ Kind::Locate, 2 });
    EXPECT_EQ(s.screen().status, "Found again: Quelvara II, moved");
    EXPECT_EQ(s.library().folders()[2], moved);
    EXPECT_EQ(s.screen().focus(), 2u);

    auto e = folder("e");
    fakes.installed = {};
    s.run({ Kind::FindInstallations });
    EXPECT_EQ(s.screen().status, "No installation found: use Add a game folder to choose yours");
    fakes.installed = { a };
    s.run({ Kind::FindInstallations });
    EXPECT_EQ(s.screen().status, "1 installation found, all in the list already");
    // a is known and e is new, so two are found and one is added. e goes to the end, after four
    // rows, which puts it and the focus at row 4.
    fakes.installed = { a, e };
    s.run({ Kind::FindInstallations });
    EXPECT_EQ(s.screen().status, "2 installations found, 1 added to the list");
    EXPECT_EQ(s.screen().focus(), 4u);

    // Five rows become four and b moves up to the front; both the library and the screen's entries
    // must reflect it.
    s.run({ Kind::Remove, 0 });
    EXPECT_EQ(s.screen().status, "Removed from the list (no file was deleted)");
    EXPECT_EQ(s.library().folders().front(), b);
    EXPECT_EQ(s.screen().entries().size(), 4u);
    s.run({ Kind::Remove, 9 }); // no such row: nothing happens
    EXPECT_EQ(s.library().folders().size(), 4u);
}

TEST_F(Session, QuitAndSupport)
{
    auto a = folder("a");
    write_file(dir / "data/games.txt", a.string() + "\n");
    session::Session s(dir / "data", fakes.services());
    s.refresh(0);
    EXPECT_EQ(s.run({ Kind::Quit }).kind, session::Outcome::Kind::Quit);
    EXPECT_EQ(s.run({ Kind::Support }).kind, session::Outcome::Kind::Stay);
    // The list holds a single address after both Quit and Support have run, so quitting opens no
    // page and Support opens exactly one.
    EXPECT_EQ(fakes.urls, (std::vector<std::string> { std::string(support::kDonationUrl) }));
    EXPECT_EQ(s.run({ Kind::None }).kind, session::Outcome::Kind::Stay);
}

} // namespace session_test

// Tests of game 5's CD copy dialogue and of the library's game-5 copy, with
// the message boxes, the copy, the opener and the drives faked.
#include "fake_dialogs.h"

#include "quelvara_app/library/disc_copy_dialog.h"
#include "quelvara_app/library/session.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace quelvara5_dialogs_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using namespace quelvara_app::desktop;
using quelvara_app_test::FakeDialogs;

// The tail of a failure box when a copy stops without naming a next CD. It begins with a blank
// line because it is appended straight to the reason, and the boxes are compared whole, so each
// character counts. A finished copy that does not open is explained in other words and does not
// carry it.
constexpr char kCheck[] = "\n\nCheck that the disc is clean and that there is room on the computer, then try again.";

// The whole expected text of the "insert the next CD" box. The caller passes the needed files
// already joined, as "data2.cab, data3.cab", so the separator is checked along with the rest.
std::string next_cd_box(std::string_view still, fs::path const& d)
{
    return fmt::format("This CD is copied.\n\nInsert the next CD of Hollowmere, then click Copy (still needed: {}).\n\nThe files go to {}.",
        still, d.string());
}

// A faked game-5 copy: each copy takes the next scripted stop (or success),
// plans are given per place, the drives are a list.
struct FakeCopy {
    // copier() copies this value, so a test that wants another destination has to set it first.
    // The other fields are read through the captured pointer at each call and may still be changed
    // after copier().
    fs::path destination = "/data/quelvara5/cds";
    // One entry is used up per copy, from the front. An empty optional inside the queue is a
    // successful copy, while an empty queue means that the test expected no further copy.
    std::deque<std::optional<Quelvara5CopyStop>> stops; // none: the copy completes the set
    std::map<fs::path, std::vector<std::string>> plans;
    std::vector<fs::path> drives;
    std::optional<setup::Quelvara5Refusal> refused; // the finished copy does not open
    std::vector<fs::path> copied_from;

    // The callbacks capture this object's address, so the FakeCopy must stay where it is and
    // outlive the copier it returns.
    Quelvara5CdCopy copier()
    {
        Quelvara5CdCopy c;
        c.destination = destination;
        c.copy = [this](fs::path const& source) -> std::expected<void, Quelvara5CopyStop> {
            // Recorded before the script is consulted, so a copy that was not expected also shows
            // in copied_from.
            copied_from.push_back(source);
            // Calling front() on an empty deque is undefined, hence this check first. ADD_FAILURE
            // marks the test as failed and goes on, which a lambda that returns a value needs, and
            // the stop returned then reads as an ordinary failed copy.
            if (stops.empty()) {
                ADD_FAILURE() << "no copy scripted from " << source;
                return std::unexpected(Quelvara5CopyStop { std::nullopt, "unscripted" });
            }
            // Taken by value, since pop_front destroys the queued entry before the stop is
            // returned.
            auto stop = stops.front();
            stops.pop_front();
            if (stop)
                return std::unexpected(*stop);
            return {};
        };
        c.edition = [this](fs::path const& place) -> std::expected<Quelvara5Edition, setup::Quelvara5Refusal> {
            // The folder to open after a copy is the destination, not the CD the files came from,
            // so a wrong place fails here whatever the test then checks.
            EXPECT_EQ(place, destination);
            if (refused)
                return std::unexpected(*refused);
            return Quelvara5Edition { "Hollowmere (2007), CDs, copied to this computer, English", false };
        };
        // A place without a plan gives std::nullopt, which is not the same as a plan with an empty
        // list of files. Tests can leave a source out of the map when nothing more is to be found
        // there.
        c.plan_files = [this](fs::path const& place) -> std::optional<std::vector<std::string>> {
            auto it = plans.find(place);
            if (it == plans.end())
                return std::nullopt;
            return it->second;
        };
        c.volumes = [this] { return drives; };
        return c;
    }
};

// Builds the stop of a copy that worked but needs another CD: the file names as a list, and the
// same names in a sentence. For data2.cab and data3.cab the sentence ends "(still needed:
// data2.cab, data3.cab)". The loop has to finish before names is moved into the result, as the
// moved vector can no longer be relied on.
Quelvara5CopyStop next_cd(std::vector<std::string> names)
{
    std::string text = "this CD is copied; insert the next one (still needed: ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return Quelvara5CopyStop { std::move(names), text + ")" };
}

// A faked copy job: its status, whether it was cancelled, and the scripted
// polls (none: still running).
struct FakeJob final : session::CopyJob {
    // Kept outside the job because the session owns the job and destroys it when the copy ends.
    // The test can then still read the cancel flag and the count of live jobs.
    struct State {
        bool cancelled = false;
        // An empty queue and an empty optional at its front both report a running copy, but the
        // optional is used up by the poll. So { std::nullopt, end } is one poll still running,
        // then the end.
        std::deque<std::optional<session::CopyEnd>> polls;
        // Raised by the constructor and lowered by the destructor. Zero after a copy shows that
        // the session has let go of its job.
        int alive = 0;
    };
    explicit FakeJob(State& s)
        : state(s)
    {
        ++state.alive;
    }
    ~FakeJob() override { --state.alive; }
    std::string status() const override
    {
        // The progress is fixed and only the cancel flag changes the text, so a test can compare
        // the status exactly after any number of polls.
        return state.cancelled ? "Cancelling the copy\u2026" : "Copying to this computer: 50% (300 of 600 MB) \u00b7 Esc cancels";
    }
    // A request only: the job goes on until a poll hands out an end, so a test of cancelling has
    // to queue a Cancelled end itself.
    void cancel() override { state.cancelled = true; }
    std::optional<session::CopyEnd> result() override
    {
        if (state.polls.empty())
            return std::nullopt;
        auto r = state.polls.front();
        state.polls.pop_front();
        return r;
    }
    // A reference, so the State must outlive the job. In the fixture it lives in the fakes member,
    // while the sessions that own jobs are locals of the test body and go first.
    State& state;
};

// The session's services for a library of game-5 places: each place opens
// or is refused as the map says; copies are faked jobs.
struct Q5Fakes {
    // Looked up with at(), which throws for an unknown folder. A test therefore has to register
    // each folder that the session will describe or open, including the target of a copy that
    // moves an entry.
    std::map<fs::path, std::expected<std::string, setup::Quelvara5Refusal>> places;
    FakeJob::State job;
    std::optional<std::string> start_refusal;
    std::vector<std::pair<fs::path, fs::path>> started, moved;
    std::size_t moved_focus = 0;
    std::vector<std::optional<session::Candidates>> picks;

    session::Services services()
    {
        session::Services s;
        s.describe = [this](fs::path const& folder) {
            auto const& p = places.at(folder);
            if (p)
                return LauncherEntry { folder, *p, true, true, setup::GameKind::Quelvara5 };
            return LauncherEntry { folder, "Not found", false, false, setup::GameKind::Quelvara5 };
        };
        s.open_any = [this](fs::path const& folder) -> std::expected<Opened, AnyOpenError> {
            auto const& p = places.at(folder);
            if (!p)
                return std::unexpected(AnyOpenError { setup::GameKind::Quelvara5, p.error() });
            return Opened { Opened::Quelvara5 { *p } };
        };
        s.pick_game_folder = [this](std::string_view) -> std::optional<session::Candidates> {
            if (picks.empty())
                return std::nullopt;
            // Both an empty queue and a queued std::nullopt return no pick. Queued candidates are
            // moved out before the entry is erased, because erasing destroys it.
            std::optional<session::Candidates> p;
            if (picks.front())
                p.emplace(std::move(*picks.front()));
            picks.erase(picks.begin());
            return p;
        };
        s.find_installations = [] { return std::vector<fs::path> {}; };
        s.open_url = [](std::string_view) { };
        s.copy_dir_for = [](fs::path const&) { return fs::path("/data/quelvara5/cds"); };
        s.start_copy = [this](fs::path const& source, fs::path const& target) -> std::expected<std::unique_ptr<session::CopyJob>, std::string> {
            // Noted before the refusal is looked at, so started counts the attempts and not only
            // the jobs that ran.
            started.emplace_back(source, target);
            if (start_refusal)
                return std::unexpected(*start_refusal);
            // Each job is given the same State, so the flags and polls describe one copy at a
            // time.
            return std::make_unique<FakeJob>(job);
        };
        s.move_entries_to_copy = [this](library::Library& library, fs::path const& source, fs::path const& target) {
            moved.emplace_back(source, target);
            // Changes the real library, so that the tests can check the folders and the saved list
            // afterwards. The position is dereferenced unchecked: the source must be an entry of
            // the library.
            library.relocate(*library.position(source), target);
            return moved_focus;
        };
        return s;
    }
};

} // namespace

// Follows a whole set through the loop of copying, asking and searching. After /cd1 the files
// data2.cab and data3.cab are needed: /Volumes/CD1 holds neither and is passed over, and
// /Volumes/CD2 is copied. Then only data3.cab is missing, and /Volumes/CD3 completes the set. Each
// answer 0 clicks Copy.
TEST(Quelvara5CdCopy, OneCdAfterTheOtherThenTheCopyOpens)
{
    FakeCopy fake;
    fake.stops = { next_cd({ "data2.cab", "data3.cab" }), next_cd({ "data3.cab" }), std::nullopt };
    // The first drive holds another copy of the first CD: not the next one.
    fake.drives = { "/Volumes/CD1", "/Volumes/CD2", "/Volumes/CD3" };
    fake.plans["/cd1"] = { "data1.hdr", "data1.cab", "bin/Hollowmere.exe" };
    fake.plans["/Volumes/CD1"] = { "data1.hdr", "data1.cab" };
    // In capitals while the stop asks for data2.cab, so the match has to ignore case.
    fake.plans["/Volumes/CD2"] = { "DATA2.CAB" };
    fake.plans["/Volumes/CD3"] = { "data3.cab" };
    FakeDialogs dialogs;
    dialogs.answers = { 0, 0 };
    auto copier = fake.copier();
    auto opened = copy_quelvara5_cds(dialogs, "/cd1", copier);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->second, fake.destination);
    EXPECT_EQ(opened->first.kind(), setup::GameKind::Quelvara5);
    EXPECT_EQ(opened->first.label(), "Hollowmere (2007), CDs, copied to this computer, English");
    EXPECT_EQ(fake.copied_from, (std::vector<fs::path> { "/cd1", "/Volumes/CD2", "/Volumes/CD3" }));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, next_cd_box("data2.cab, data3.cab", fake.destination));
    EXPECT_EQ(dialogs.boxes[0].buttons, (std::vector<std::string> { "Copy", "Cancel" }));
    EXPECT_EQ(dialogs.boxes[1].text, next_cd_box("data3.cab", fake.destination));
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST(Quelvara5CdCopy, CopyWithoutTheNextCdAsksAgainAndCancelGivesUp)
{
    FakeCopy fake;
    fake.stops = { next_cd({ "data1.hdr" }) };
    fake.drives = { "/Volumes/CD2" };
    fake.plans["/Volumes/CD2"] = { "data2.cab" }; // mounted, but not a needed CD
    FakeDialogs dialogs;
    // Copy, Copy, Cancel. The drive offers data2.cab while data1.hdr is needed, so neither Copy
    // click may start a copy. With a single stop scripted, a second copy would also fail in the
    // fake.
    dialogs.answers = { 0, 0, 1 };
    auto copier = fake.copier();
    EXPECT_FALSE(copy_quelvara5_cds(dialogs, "/cd2", copier));
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    for (auto const& box : dialogs.boxes)
        EXPECT_EQ(box.text, next_cd_box("data1.hdr", fake.destination));
    EXPECT_EQ(fake.copied_from, (std::vector<fs::path> { "/cd2" }));
    EXPECT_TRUE(dialogs.errors.empty());
}

// The first two cases fail in the copy itself, with a stop that names no files. In the third the
// copy succeeds and the finished folder is refused on opening. Each must give exactly one error
// box and never ask for another CD.
TEST(Quelvara5CdCopy, FailuresShowTheirBox)
{
    struct Case {
        char const* name;
        std::optional<Quelvara5CopyStop> stop;
        std::optional<setup::Quelvara5Refusal> refused;
        std::string error;
    };
    fs::path d = "/data/quelvara5/cds";
    Case const cases[] = {
        { "no disc", Quelvara5CopyStop { std::nullopt, "this is neither the DVD nor one of the CDs, nor an image of them" }, std::nullopt,
            std::string("The copy from /somewhere failed:\n\nthis is neither the DVD nor one of the CDs, nor an image of them") + kCheck },
        { "no room", Quelvara5CopyStop { std::nullopt, "not enough room: 700 MB needed, 12 MB free" }, std::nullopt,
            std::string("The copy from /somewhere failed:\n\nnot enough room: 700 MB needed, 12 MB free") + kCheck },
        { "copy does not open", std::nullopt, setup::Quelvara5Refusal { std::nullopt, "no language's data (DATAS_<language>.cab)" },
            setup::explain_quelvara5(d, setup::Quelvara5Refusal { std::nullopt, "no language's data (DATAS_<language>.cab)" }) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCopy fake;
        // A queue of one entry in each case, even when c.stop is empty. For "copy does not open"
        // that entry is a successful copy, which lets the dialogue go on to the refusal.
        fake.stops = { c.stop };
        fake.refused = c.refused;
        FakeDialogs dialogs;
        auto copier = fake.copier();
        EXPECT_FALSE(copy_quelvara5_cds(dialogs, "/somewhere", copier));
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(dialogs.errors, (std::vector<std::string> { c.error }));
    }
}

TEST(Quelvara5CdCopy, TheNextCdIsLookedForInTheSameFolderFirst)
{
    // Copies of the three CDs side by side in one folder: the folder is the
    // next source again.
    FakeCopy fake;
    // Both the folder and the drive hold data2.cab, so the second /copies in copied_from shows
    // that the last source is searched before the drives. That its plan also lists data1.hdr does
    // not matter: one needed file is enough.
    fake.stops = { next_cd({ "data2.cab" }), std::nullopt };
    fake.drives = { "/Volumes/CD2" };
    fake.plans["/copies"] = { "data1.hdr", "Data2.cab" };
    fake.plans["/Volumes/CD2"] = { "data2.cab" };
    FakeDialogs dialogs;
    dialogs.answers = { 0 };
    auto copier = fake.copier();
    EXPECT_TRUE(copy_quelvara5_cds(dialogs, "/copies", copier));
    EXPECT_EQ(fake.copied_from, (std::vector<fs::path> { "/copies", "/copies" }));
}

// ---------------------------------------------------------------- the library's copy

class Quelvara5Library : public ::testing::Test {
protected:
    using Kind = launcher::Action::Kind;

    // Writes the saved list, one folder per line, before the Session is built over it. The order
    // is kept, so the index in an action such as { Kind::Copy, 1 } is the position in folders.
    session::Session make(std::vector<fs::path> const& folders)
    {
        std::string text;
        for (auto const& f : folders)
            text += f.string() + "\n";
        quelvara_testing::write_file(dir / "data/games.txt", text);
        session::Session s(dir / "data", fakes.services());
        s.refresh(0);
        return s;
    }

    quelvara_testing::TempDir dir;
    // The services point into this member, so it has to outlive each session made from it. A loop
    // that resets it with fakes = {} does so only once the session of the previous round is gone.
    Q5Fakes fakes;
};

TEST_F(Quelvara5Library, CopyKeyStartsTheJobAndEscapeCancelsIt)
{
    fakes.places["/Volumes/CD1"] = "Hollowmere (2007), 3 CDs, English";
    auto s = make({ "/Volumes/CD1" });
    auto& screen = s.screen();
    ASSERT_TRUE(screen.copy_rect());
    // Focus and hover are set beforehand so that the checks below show the copy clearing them, and
    // not merely that they were empty.
    screen.focused_button = launcher::Button::Find;
    screen.hover = launcher::Button::Quit;
    auto action = screen.key('c');
    EXPECT_EQ(action, (launcher::Action { Kind::Copy, 0 }));
    s.run(action);
    EXPECT_EQ(fakes.started, (std::vector<std::pair<fs::path, fs::path>> { { "/Volumes/CD1", "/data/quelvara5/cds" } }));
    EXPECT_TRUE(s.copying());
    EXPECT_TRUE(screen.copying);
    EXPECT_FALSE(screen.hover);
    EXPECT_FALSE(screen.focused_button);
    EXPECT_EQ(screen.status, "Copying to this computer: 50% (300 of 600 MB) \u00b7 Esc cancels");

    // Modal: clicks and other keys do nothing, a second copy never starts.
    EXPECT_EQ(screen.key('c'), launcher::Action {});
    EXPECT_EQ(screen.click(100, 130, 0), launcher::Action {});
    // Given to the session directly, past the screen that already ignores the key. The session
    // must refuse a second copy by itself.
    s.run({ Kind::Copy, 0 });
    EXPECT_EQ(fakes.started.size(), 1u);

    s.poll_copy(); // still running
    EXPECT_EQ(screen.status, "Copying to this computer: 50% (300 of 600 MB) \u00b7 Esc cancels");
    action = screen.key(launcher::code(launcher::Key::Escape));
    EXPECT_EQ(action, launcher::Action { Kind::CancelCopy });
    s.run(action);
    // The cancel has reached the job, but the copy is not over: the screen shows the job's new
    // status until a poll returns the Cancelled end queued below.
    EXPECT_TRUE(fakes.job.cancelled);
    EXPECT_EQ(screen.status, "Cancelling the copy\u2026");

    fakes.job.polls = { session::CopyEnd { session::CopyEnd::Kind::Cancelled, {}, {} } };
    s.poll_copy();
    EXPECT_FALSE(s.copying());
    EXPECT_FALSE(screen.copying);
    EXPECT_EQ(fakes.job.alive, 0);
    EXPECT_EQ(screen.status, "Copy cancelled (the files copied whole are kept for the next try)");
    EXPECT_EQ(screen.key('c'), (launcher::Action { Kind::Copy, 0 }));
}

// Of these three ends only Copied moves the entry to the copy's folder. After NextCd or Failed the
// library must still point at the disc, since the copy cannot be played yet.
TEST_F(Quelvara5Library, HowACopyEndsIsShown)
{
    using End = session::CopyEnd;
    struct Case {
        char const* name;
        End end;
        std::string status;
        bool moved;
    };
    Case const cases[] = {
        { "copied", End { End::Kind::Copied, {}, {} }, "Copied: the game now plays from this computer, without the disc", true },
        { "next CD", End { End::Kind::NextCd, { "data2.cab", "data3.cab" }, {} },
            "CD copied. Insert the next CD of Hollowmere, then choose Copy to this computer again (still needed: data2.cab, data3.cab)", false },
        { "failed", End { End::Kind::Failed, {}, "data2.cab: the disc cannot be read at byte 8388608" },
            "The copy failed: data2.cab: the disc cannot be read at byte 8388608", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the starts, moves and polls of the previous case, which would otherwise add up.
        fakes = {};
        fakes.places["/games/other"] = "Hollowmere (2007), CD images, English";
        fakes.places["/Volumes/CD1"] = "Hollowmere (2007), 3 CDs, English";
        fakes.places["/data/quelvara5/cds"] = "Hollowmere (2007), CDs, copied to this computer, English";
        fakes.moved_focus = 1;
        // The disc is the second entry, so that a move or a focus that wrongly falls on index 0
        // shows up. The copy has to take over place 1, both on the screen and in games.txt.
        auto s = make({ "/games/other", "/Volumes/CD1" });
        s.run({ Kind::Copy, 1 });
        ASSERT_TRUE(s.copying());
        fakes.job.polls = { std::nullopt, c.end };
        s.poll_copy();
        EXPECT_TRUE(s.copying());
        s.poll_copy();
        EXPECT_FALSE(s.copying());
        EXPECT_FALSE(s.screen().copying);
        EXPECT_EQ(s.screen().status, c.status);
        if (c.moved) {
            EXPECT_EQ(fakes.moved, (std::vector<std::pair<fs::path, fs::path>> { { "/Volumes/CD1", "/data/quelvara5/cds" } }));
            EXPECT_EQ(s.library().folders(), (std::vector<fs::path> { "/games/other", "/data/quelvara5/cds" }));
            EXPECT_EQ(s.screen().entries().at(1).folder, "/data/quelvara5/cds");
            EXPECT_EQ(s.screen().focus(), 1u);
            EXPECT_EQ(quelvara_testing::read_text(dir / "data/games.txt"), "/games/other\n/data/quelvara5/cds\n");
        } else {
            EXPECT_TRUE(fakes.moved.empty());
            EXPECT_EQ(s.library().folders(), (std::vector<fs::path> { "/games/other", "/Volumes/CD1" }));
        }
    }
}

TEST_F(Quelvara5Library, ACopyThatCannotStartSaysWhy)
{
    fakes.places["/games/installed"] = "Hollowmere (2007), CDs, installed, English";
    fakes.start_refusal = "this is neither the DVD nor one of the CDs, nor an image of them";
    auto s = make({ "/games/installed" });
    s.run({ Kind::Copy, 0 });
    EXPECT_FALSE(s.copying());
    EXPECT_FALSE(s.screen().copying);
    EXPECT_EQ(s.screen().status, "The copy cannot start: this is neither the DVD nor one of the CDs, nor an image of them");
    s.run({ Kind::Copy, 5 }); // past the library's end
    // Still the one refused start: index 5 in a library of one entry must not reach start_copy.
    EXPECT_EQ(fakes.started.size(), 1u);
    s.run({ Kind::CancelCopy }); // no copy: nothing
    EXPECT_EQ(s.screen().status, "The copy cannot start: this is neither the DVD nor one of the CDs, nor an image of them");
}

// A refusal that lists missing files leads to the advice to copy the CDs, and one with
// std::nullopt to the advice to locate or remove the folder. Either way the session stays in the
// library.
TEST_F(Quelvara5Library, PlayingOneCdOfThreeSaysToCopyThem)
{
    struct Case {
        char const* name;
        setup::Quelvara5Refusal refusal;
        std::string status;
    };
    Case const cases[] = {
        { "one CD", { std::vector<std::string> { "data2.cab", "data3.cab" }, "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together" },
            "This is one of the three CDs: choose Copy to this computer to copy them, one after the other" },
        { "gone", { std::nullopt, "no data of Hollowmere here (DATAS.cab, a disc image, or a Datas folder)" },
            "This folder no longer opens: locate it or remove it" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fakes = {};
        // operator[] first creates an entry that holds an empty label, and the assignment then
        // turns it into the refusal.
        fakes.places["/Volumes/CD2"] = std::unexpected(c.refusal);
        auto s = make({ "/Volumes/CD2" });
        auto outcome = s.run({ Kind::Play, 0 });
        EXPECT_EQ(outcome.kind, session::Outcome::Kind::Stay);
        EXPECT_EQ(s.screen().status, c.status);
    }
}

// The old place no longer opens, so only its file name still tells the language. The English
// candidate comes first in the pick and must not win by its order. Only the new French place is
// registered, so describing the English one would throw.
TEST_F(Quelvara5Library, LocateTakesThePlaceOfTheSameLanguage)
{
    fakes.places["/old/DATAS_french.cab"] = std::unexpected(setup::Quelvara5Refusal { std::nullopt, "gone" });
    fakes.places["/new/DATAS_french.cab"] = "Hollowmere: Embervow (2006), DVD, French";
    session::Candidates picked;
    picked.emplace_back(Opened { Opened::Quelvara5 { "Hollowmere: Embervow (2006), DVD, English" } }, "/new/DATAS_english.cab");
    picked.emplace_back(Opened { Opened::Quelvara5 { "Hollowmere: Embervow (2006), DVD, French" } }, "/new/DATAS_french.cab");
    fakes.picks.push_back(std::move(picked));
    auto s = make({ "/old/DATAS_french.cab" });
    s.run({ Kind::Locate, 0 });
    EXPECT_EQ(s.library().folders(), (std::vector<fs::path> { "/new/DATAS_french.cab" }));
    EXPECT_EQ(s.screen().status, "Found again: Hollowmere: Embervow (2006), DVD, French");
}

} // namespace quelvara5_dialogs_test

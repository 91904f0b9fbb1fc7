// Explanations of folders that hold another game's discs, and game-1 CD copies.
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/setup.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <map>

namespace disc_help_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app::setup;
using quelvara_data::GameError;
using quelvara_testing::read_text;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;
using Names = std::vector<std::string>;

// `-J` adds Joliet names, so long and mixed-case file names survive in the image. `2>&1` folds the
// tool's error output into `made.out`, which the assertion prints. A failed ASSERT returns from
// this helper only: the calling test runs on without its image.
void make_iso(fs::path const& tree, fs::path const& image)
{
    fs::create_directories(image.parent_path());
    auto made = quelvara_testing::run("genisoimage -quiet -J -o " + shell_quote(image.string()) + " " + shell_quote(tree.string()) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
}

TEST(DiscHelp, ExplainsOtherGamesDiscs)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    TempDir dir;
    // The same error goes into each call below, so the differing texts come from what the folders
    // hold.
    auto none = GameError::of(GameError::Kind::ExeNotFound);
    // The 2004 edition's first installer CD as a folder, and its third as an image.
    write_file(dir / "cd1/Quelvara Tidefall.msi", "m");
    write_file(dir / "cd1/Data1.cab", "c");
    // No .msi on this disc: the image has to be recognised without the installer file that cd1
    // has.
    write_file(dir / "tree3/Data3.cab", "c");
    write_file(dir / "tree3/Data21.cab", "c");
    make_iso(dir / "tree3", dir / "images3/disc3.iso");
    for (auto const& folder : { dir / "cd1", dir / "images3" }) {
        auto text = explain(folder, none);
        // Only the first paragraph is compared. Without a blank line `find` gives npos and the
        // whole text is compared.
        EXPECT_EQ(text.substr(0, text.find("\n\n")), folder.string() + " holds the CDs of Quelvara Tidefall (2004), not the installed game.");
    }

    // Images of a game-2 CD: the game-2 text; a folder with nothing known: the guide's.
    write_file(dir / "q2tree/datas_q2/spf/cerceris.spr", "x");
    make_iso(dir / "q2tree", dir / "q2images/q2cd2.iso");
    EXPECT_TRUE(explain(dir / "q2images", none).starts_with((dir / "q2images").string() + " holds the discs of Quelvara II, not the installed game.\n\n"));
    write_file(dir / "plain/notes.zip", "z");
    EXPECT_TRUE(explain(dir / "plain", none).starts_with("The folder " + (dir / "plain").string() + " holds archives (zip, 7z, rar)."));
    EXPECT_TRUE(explain(dir / "missing", none).starts_with("The folder " + (dir / "missing").string() + " does not hold any of the games Quelvara Brisel plays."));
}

TEST(DiscHelp, CopiesWhatTheDestinationLacks)
{
    TempDir dir;
    // 70,000 bytes, where the other files hold a few, so that the size comparison below would show
    // a large copy cut short.
    write_file(dir / "cd2/BIGCD2.BIG", std::string(70'000, 'b'));
    write_file(dir / "cd2/QUELVARA.EXE", "exe bytes");
    write_file(dir / "cd3/bigcd3.big", "three");
    write_file(dir / "cd12/BIGCD1.BIG", "one");
    write_file(dir / "cd12/BIGCD2.BIG", "two");
    // `copied` is compared as a list, so its order counts, and it holds the names as spelled in
    // the destination: QUELVARA.EXE arrives as quelvara.exe, bigcd3.big as BIGCD3.BIG.
    struct Case {
        char const* name;
        fs::path source;
        Names already; // files the destination holds before
        Names copied;
    };
    // With both archives in cd12, only BIGCD1.BIG is copied. A source that does not exist is no
    // error: the copy succeeds with an empty list.
    Case const cases[] = {
        { "empty_destination", dir / "cd2", {}, { "BIGCD2.BIG", "quelvara.exe" } },
        { "holds_disc_and_exe", dir / "cd2", { "BIGCD2.BIG", "quelvara.exe" }, {} },
        { "holds_exe", dir / "cd2", { "quelvara.exe" }, { "BIGCD2.BIG" } },
        { "lower_case_archive", dir / "cd3", { "quelvara.exe" }, { "BIGCD3.BIG" } },
        { "two_archives_is_disc_one", dir / "cd12", { "quelvara.exe" }, { "BIGCD1.BIG" } },
        { "not_a_cd", dir / "nowhere", {}, {} },
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, numbered in table order. It does not exist yet unless
        // `already` puts files there, so the copy has to make it. The check after the loop reads
        // out0, so the first case must stay first.
        auto destination = dir / ("out" + std::to_string(n++)) / "game-files";
        for (auto const& name : c.already)
            write_file(destination / name, "kept");
        auto copied = copy_disc(c.source, destination);
        ASSERT_TRUE(copied) << message(copied.error());
        EXPECT_EQ(*copied, c.copied);
        for (auto const& name : c.copied) {
            // `file_in` has to find the source under its own spelling, such as bigcd3.big for
            // BIGCD3.BIG; its result is dereferenced unchecked.
            EXPECT_EQ(fs::file_size(destination / name), fs::file_size(*quelvara_app::setup::file_in(c.source, name)));
            EXPECT_FALSE(fs::exists(destination / (name + ".part")));
        }
        // "kept" differs from the sources' contents, so an overwritten file would show here.
        for (auto const& name : c.already)
            EXPECT_EQ(read_text(destination / name), "kept");
    }
    EXPECT_EQ(read_text(dir / "out0/game-files/quelvara.exe"), "exe bytes");
}

TEST(DiscHelp, CopyErrorsSayWhichFileAndStep)
{
    TempDir dir;
    write_file(dir / "cd1/BIGCD1.BIG", "one");
    write_file(dir / "file", "x");
    // The destination's parent is a plain file, so the folder cannot be made. That fails before
    // any file's turn, hence the empty `file`.
    auto blocked = copy_disc(dir / "cd1", dir / "file/sub");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().file.empty());
    // A folder standing where the copy must land: the rename fails; the
    // archive's ".part" file is left for the next copy to overwrite.
    fs::create_directories(dir / "dest/BIGCD1.BIG/inside");
    auto renamed = copy_disc(dir / "cd1", dir / "dest");
    // The destination counts BIGCD1.BIG as present only when it is a file.
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().file, "BIGCD1.BIG");
    // All bytes were written and only the rename failed, so the copy does not count as incomplete.
    EXPECT_FALSE(renamed.error().incomplete);
    EXPECT_EQ(read_text(dir / "dest/BIGCD1.BIG.part"), "one");
    // With `incomplete` set, the message leaves out the error code's own text.
    EXPECT_EQ(message(CopyError { std::make_error_code(std::errc::io_error), "BIGCD3.BIG", true }), "BIGCD3.BIG: copy incomplete");
}

TEST(DiscHelp, ExplainsWhatGame5Needs)
{
    // When the missing discs are known, the text lists them and drops the reason; without them, as
    // in the second call, the reason stands in brackets.
    auto cd = explain_quelvara5("/media/cd", { Names { "CD 2", "CD 3" }, "the other CDs' files are missing" });
    EXPECT_EQ(cd, "/media/cd holds one of the three CDs of Hollowmere (2007), whose files are spread over the three discs (CD 2, CD 3 "
                  "still needed).\n\nChoose a folder holding a copy of each CD (one folder per disc, side by side, or the three discs' "
                  "files copied together), or the folder holding the three CD images; or add this drive to the game library and choose "
                  "Copy to this computer, then insert each disc when asked.");
    auto other = explain_quelvara5("/x", { std::nullopt, "a reason" });
    EXPECT_TRUE(other.starts_with("/x does not hold Hollowmere in a form Quelvara Brisel reads (a reason).\n\nChoose the DVD's drive"))
        << other;
    EXPECT_TRUE(other.ends_with("(the one with Datas; the Italian Quelvara Collection DVD's game is read from its install only).")) << other;
}

// Places are asked in order, the chosen folder first, and the search stops at the first match.
// Names match whatever their case, and one wanted file is enough.
TEST(DiscHelp, NextGame5CdIsTheFirstPlaceWhosePlanListsAWantedFile)
{
    std::map<fs::path, Names> const plans {
        { "/chosen", { "data1.cab" } },
        { "/vol/other", { "readme.txt" } },
        { "/vol/cd2", { "setup.exe", "DATA2.CAB" } },
        { "/vol/cd2b", { "data2.cab" } },
    };
    // Records each place asked, to show where the search stops.
    std::vector<fs::path> asked;
    auto plan_files = [&](fs::path const& place) -> std::optional<Names> {
        asked.push_back(place);
        auto it = plans.find(place);
        if (it == plans.end())
            return std::nullopt; // no game-5 disc there
        return it->second;
    };
    std::vector<fs::path> const volumes { "/vol/empty", "/vol/other", "/vol/cd2", "/vol/cd2b" };
    // /chosen lists only data1.cab, /vol/empty has no plan and /vol/other lists nothing wanted;
    // DATA2.CAB in /vol/cd2 matches Data2.cab, so /vol/cd2b is not asked.
    EXPECT_EQ(next_quelvara5_cd("/chosen", { "Data2.cab", "data3.cab" }, volumes, plan_files), fs::path("/vol/cd2"));
    // `asked` is never cleared, so this must come before the further calls.
    EXPECT_EQ(asked, (std::vector<fs::path> { "/chosen", "/vol/empty", "/vol/other", "/vol/cd2" }));
    // The chosen folder comes first when it still holds a wanted file.
    EXPECT_EQ(next_quelvara5_cd("/chosen", { "DATA1.CAB" }, volumes, plan_files), fs::path("/chosen"));
    EXPECT_FALSE(next_quelvara5_cd("/chosen", { "data4.cab" }, volumes, plan_files));
    // With nothing wanted no place is given, not even the chosen folder.
    EXPECT_FALSE(next_quelvara5_cd("/chosen", {}, volumes, plan_files));
}

} // namespace

} // namespace disc_help_test

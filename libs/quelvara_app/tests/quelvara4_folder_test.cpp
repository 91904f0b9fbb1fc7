// Game-4 folders in the game library: the labels of both editions, the
// second-disc check of the 2004 edition, the library rows, and the folder
// dialogue's game-4 pass with the message boxes faked. The programs are
// generated and added to copies of the shipped build tables.
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/game4/q4_label.h"
#include "quelvara_app/extra_builds.h"

#include "quelvara_test_support/pe_programs.h"
#include "fake_dialogs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>

namespace quelvara4_folder_test {

namespace {

namespace fs = std::filesystem;
namespace files = quelvara4_data::files;
namespace tidefall = quelvara3_data::tidefall2004;
using namespace quelvara_app;
using quelvara_data::ByteVec;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

// Generated programs of the shipped sizes and time stamps: the 3D edition's,
// the English 2004 CD's and the localised 2004 program; and the tables that
// know them under the shipped ids.
struct Programs {
    // The size and time stamp are the shipped ones, while the fill text varies the contents, so
    // the MD5 of a generated program differs from the one in the shipped tables until the
    // constructor enters it there.
    ByteVec three_d = pe_programs::build({ .size = 2'363'910, .timestamp = 0x50b768fc, .fill = "three d" });
    ByteVec english = pe_programs::build({ .size = 3'022'848, .timestamp = 0x415917E6, .fill = "english" });
    ByteVec localised = pe_programs::build({ .size = 3'022'848, .timestamp = 0x41654813, .fill = "localised" });
    // Shares size and time stamp with the English program and differs in its fill. A lookup that
    // stopped at those two values would take it for the English CD, so the tests using it show
    // that the MD5 counts as well.
    ByteVec unknown = pe_programs::build({ .size = 3'022'848, .timestamp = 0x415917E6, .fill = "unknown" });
    // Starts as the default tables and is changed by the constructor. It is declared after the
    // programs, though the order matters little, since the constructor's body runs once every
    // member is built.
    q4::Builds builds;

    // Each step copies a shipped row, swaps in the MD5 of the generated program and adds the row
    // back. Id, label data, size and time stamp stay as shipped, so the expected labels are those
    // of the real editions.
    Programs()
    {
        auto row = builds.three_d.rows()[0];
        row.md5 = quelvara_formats::md5::digest(three_d);
        builds.three_d.add(row);
        // The lookup is dereferenced without a check, so this id has to exist in the shipped
        // table. Renaming it there means renaming it here too.
        auto en = *builds.tidefall_2004.find("quelvara4-cd-en-3022848");
        en.md5 = quelvara_formats::md5::digest(english);
        builds.tidefall_2004.add(en);
        // The row of the localised program has the collection's id, but the tests give that same
        // program to two releases: with Czech text files it is labelled as the Tierline DVD, with
        // Italian video files as the Quelvara Collection.
        auto it = *builds.tidefall_2004.find(tidefall::kCollectionId);
        it.md5 = quelvara_formats::md5::digest(localised);
        builds.tidefall_2004.add(it);
    }
};

// Hands out one shared, constant set, so that a test cannot alter the tables another test relies
// on.
Programs const& programs()
{
    // Built on the first call and kept until the process ends, so generating and hashing the
    // programs is done once for all tests. References into it, as the tests take, stay valid
    // throughout.
    static Programs const p;
    return p;
}

// Lays out an installed 3D edition. Each language code becomes one file under Texts, and an empty
// list leaves that folder out. The settings text goes to lang.ini unchanged, and an empty one
// writes no file.
void three_d_folder(fs::path const& folder, std::vector<std::string> const& languages, std::string_view lang_ini = {})
{
    write_file(folder / "Quelvara Tidefall.exe", programs().three_d);
    write_file(folder / "3D/OnGameEnter.lua", "-- entry");
    for (auto const& code : languages)
        write_file(folder / fmt::format("Texts/{}.xml", code), "<texts/>");
    if (!lang_ini.empty())
        write_file(folder / "lang.ini", lang_ini);
}

// An installed 2004 edition; the disc-2 folders named are left out.
void tidefall_folder(fs::path const& folder, ByteVec const& program, std::vector<std::string_view> const& without = {},
    std::vector<std::string> const& extra = {})
{
    write_file(folder / "Quelvara Tidefall.exe", program);
    write_file(folder / "cd0/datas/scenar/info.txt", "info");
    for (auto name : tidefall::kDisc2Folders) {
        // A disc-2 folder exists here through the one file written into it, so skipping the file
        // leaves the whole folder missing, which is what the second-disc check looks for. Leaving
        // out "map" drops cd2/datas/map and keeps the others.
        if (std::find(without.begin(), without.end(), name) == without.end())
            write_file(folder / fmt::format("cd2/datas/{}/f", name), "x");
    }
    // Extra paths are relative to the game folder. They add the language files by which the
    // localised program's release is told.
    for (auto const& f : extra)
        write_file(folder / f, "x");
}

// Rebuilds the refusal text from the program's own size and MD5. The time stamp is written out as
// a constant, so this fits only programs generated with 0x415917E6, such as the unknown one.
std::string unknown_build_text(ByteVec const& program, std::string_view game)
{
    return fmt::format("the game's executable is not a known build of {} ({} bytes, PE timestamp 0x415917e6, MD5 {})", game, program.size(),
        quelvara_formats::md5::hex(quelvara_formats::md5::digest(program)));
}

// Codes match exactly and in lower case: "en" has a name, while "EN", "eng" and the empty code
// have none. A code without a name gives an empty result, which the labels below turn into a label
// with no language.
TEST(Quelvara4Label, LanguageNames)
{
    struct Case {
        char const* code;
        std::optional<std::string_view> name;
    };
    Case const cases[] = {
        { "de", "German" }, { "en", "English" }, { "es", "Spanish" }, { "fr", "French" }, { "it", "Italian" }, { "ru", "Russian" },
        { "pt", std::nullopt }, { "EN", std::nullopt }, { "eng", std::nullopt }, { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(q4::language_name(c.code), c.name) << c.code;
}

// The folder's layout picks the edition before the program is judged. With a 3D folder the program
// must be in the 3D table; with cd0 an unknown program is still accepted. The same unknown program
// therefore gets a label in "unknown" and an error in "unknown3d".
TEST(Quelvara4Label, Labels)
{
    auto const& p = programs();
    TempDir dir;
    three_d_folder(dir / "en", { "en", "fr" });
    // The settings choose pt, which has no name, so the label ends at the store even though
    // English texts are there too. The first folder has English and French texts but no settings,
    // and is labelled English.
    three_d_folder(dir / "pt", { "pt", "en" }, "lang=pt\r\n");
    // Key and value in capitals with spaces around the sign, a form of the settings that must
    // still end in the label French.
    three_d_folder(dir / "fr", { "fr" }, "LANG = FR");
    three_d_folder(dir / "notexts", {});
    tidefall_folder(dir / "cd", p.english);
    // The Czech text file is what makes this the Tierline DVD.
    tidefall_folder(dir / "cs", p.localised, {}, { "cd0/datas/loc/text/tch/t.txt" });
    write_file(dir / "no3d/Quelvara Tidefall.exe", p.three_d);
    write_file(dir / "no3d/Texts/en.xml", "x");
    write_file(dir / "noexe/3D/OnGameEnter.lua", "x");
    // Disc folders alone do not make a game: with cd0 and cd1 but no program the answer is the
    // missing program, not the missing 3D folder.
    write_file(dir / "cds/cd0/datas/scenar/x", "x");
    write_file(dir / "cds/cd1/datas/x", "x");
    // A hundred plain bytes in a complete 2004 layout. Accepting unknown builds does not extend to
    // a file that is no Windows executable.
    tidefall_folder(dir / "notpe", ByteVec(100, 'x'));
    tidefall_folder(dir / "unknown", p.unknown);
    write_file(dir / "unknown3d/Quelvara Tidefall.exe", p.unknown);
    write_file(dir / "unknown3d/3D/OnGameEnter.lua", "x");

    using Kind = files::OpenErrorKind;
    // Either the label is set, and error and text are not read, or the label is empty and the
    // error must be set, because the loop dereferences it.
    struct Case {
        char const* folder;
        std::optional<std::string> label;
        std::optional<Kind> error;
        std::string text;
    };
    Case const cases[] = {
        { "en", "Quelvara Tidefall, Shelfmark Store, English", {}, {} },
        { "pt", "Quelvara Tidefall, Shelfmark Store", {}, {} },
        { "fr", "Quelvara Tidefall, Shelfmark Store, French", {}, {} },
        { "notexts", "Quelvara Tidefall, Shelfmark Store", {}, {} },
        { "cd", "Quelvara Tidefall (2004), CD, English", {}, {} },
        { "cs", "Quelvara Tidefall (2004), Tierline DVD (VIDORA), Czech", {}, {} },
        { "no3d", {}, Kind::NoThreeD, "no 3D folder in the folder" },
        { "noexe", {}, Kind::NoExe, "no Quelvara Tidefall.exe in the folder" },
        { "cds", {}, Kind::NoExe, "no Quelvara Tidefall.exe in the folder" },
        { "notpe", {}, Kind::Exe, "the game's executable is not a Windows executable" },
        { "unknown", "Quelvara Tidefall (2004), unknown build", {}, {} },
        { "unknown3d", {}, Kind::Exe, unknown_build_text(p.unknown, "Quelvara Tidefall") },
    };
    for (auto const& c : cases) {
        auto label = q4::label(dir / c.folder, p.builds);
        if (c.label) {
            ASSERT_TRUE(label) << c.folder << ": " << files::message(label.error());
            EXPECT_EQ(*label, *c.label) << c.folder;
        } else {
            ASSERT_FALSE(label) << c.folder;
            EXPECT_EQ(label.error().kind, *c.error) << c.folder;
            EXPECT_EQ(files::message(label.error()), c.text) << c.folder;
        }
    }
    // The shipped tables know none of the generated programs: the 3D
    // edition's is refused, the 2004 edition's plays as an unknown build.
    EXPECT_FALSE(q4::label(dir / "en"));
    EXPECT_EQ(q4::label(dir / "cd"), std::string("Quelvara Tidefall (2004), unknown build"));
}

// The check speaks up only for a build it knows. The unknown program also lacks "map" and yet
// gives no complaint, and neither does a folder that does not exist.
TEST(Quelvara4Label, TidefallIncomplete)
{
    auto const& p = programs();
    TempDir dir;
    tidefall_folder(dir / "complete", p.english);
    tidefall_folder(dir / "nomap", p.english, { "map" });
    // The order of the names matters, as the expected message below lists them in the same order
    // and is compared as a whole.
    tidefall_folder(dir / "collection", p.localised, { "spw", "warp", "binkdial", "bink", "music", "binktraj", "spf", "map" },
        { "cd2/datas/loc/bink/ita/x.bik" });
    tidefall_folder(dir / "unknown", p.unknown, { "map" });

    // The folder is passed twice, once as a directory to read and once as the path that opens the
    // message.
    auto check = [&](std::string_view name) {
        return q3::tidefall_2004_incomplete_in(quelvara_data::StdDir(dir / name), dir / name, p.builds.tidefall_2004);
    };
    EXPECT_EQ(check("complete"), std::nullopt);
    EXPECT_EQ(check("unknown"), std::nullopt);
    EXPECT_EQ(check("nowhere"), std::nullopt);
    EXPECT_EQ(check("nomap"),
        (dir / "nomap").string() + ": " + tidefall::message(tidefall::MissingDisc2 { "Quelvara Tidefall (2004), CD, English", { "map" }, false }));
    auto collection = check("collection");
    ASSERT_TRUE(collection);
    EXPECT_EQ(*collection,
        (dir / "collection").string() + ": "
            + tidefall::message(tidefall::MissingDisc2 { "Quelvara Tidefall (2004), Quelvara Collection, Italian",
                { "spw", "warp", "binkdial", "bink", "music", "binktraj", "spf", "map" }, true }));
    // The comparison above builds its expected text with the same message function, so it would
    // not notice a lost sentence. This one looks for the wording itself.
    EXPECT_NE(collection->find("The Italian Quelvara Collection DVD's installer does not install them."), std::string::npos);
}

// Describing a folder gives a row even when the game cannot be opened, with the reason in the
// label and found set to false. Opening the same folder gives an error instead.
TEST(Quelvara4Label, LibraryRows)
{
    auto const& p = programs();
    TempDir dir;
    three_d_folder(dir / "en", { "en" });
    tidefall_folder(dir / "cd", p.english);
    write_file(dir / "noexe/3D/OnGameEnter.lua", "x");
    tidefall_folder(dir / "unknown", p.unknown);
    write_file(dir / "unknown3d/Quelvara Tidefall.exe", p.unknown);
    write_file(dir / "unknown3d/3D/OnGameEnter.lua", "-- entry");
    write_file(dir / "emptied3d/Quelvara Tidefall.exe", "");
    write_file(dir / "emptied3d/3D/OnGameEnter.lua", "-- entry");
    // Makes a directory with the program's name, so the name exists but cannot be read as a file.
    // It has to be reported like the empty program above, not as a game that is gone.
    std::filesystem::create_directories(dir / "folder3d/Quelvara Tidefall.exe/inside");
    write_file(dir / "folder3d/3D/OnGameEnter.lua", "-- entry");
    struct Case {
        char const* folder;
        char const* label;
        bool found;
    };
    Case const cases[] = {
        { "en", "Quelvara Tidefall, Shelfmark Store, English", true },
        { "cd", "Quelvara Tidefall (2004), CD, English", true },
        { "noexe", "Not found: this folder no longer holds the game", false },
        // A 2004 installation of no known build plays, as it does when started directly.
        { "unknown", "Quelvara Tidefall (2004), unknown build", true },
        { "unknown3d", "Not found: an edition of Quelvara Tidefall not supported yet", false },
        // A program there but damaged is neither gone nor another edition.
        { "emptied3d", "Not found: Quelvara Tidefall's program Quelvara Tidefall.exe cannot be used", false },
        { "folder3d", "Not found: Quelvara Tidefall's program Quelvara Tidefall.exe cannot be used", false },
    };
    for (auto const& c : cases) {
        auto entry = desktop::describe_quelvara4(dir / c.folder, p.builds);
        EXPECT_EQ(entry.label, c.label) << c.folder;
        EXPECT_EQ(entry.found, c.found) << c.folder;
        EXPECT_EQ(entry.kind, setup::GameKind::Quelvara4) << c.folder;
        EXPECT_FALSE(entry.copyable);
    }
    auto opened = desktop::open_quelvara4(dir / "cd", p.builds);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind(), setup::GameKind::Quelvara4);
    EXPECT_EQ(opened->label(), "Quelvara Tidefall (2004), CD, English");
    auto refused = desktop::open_quelvara4(dir / "noexe", p.builds);
    ASSERT_FALSE(refused);
    // Opening directly gives the bare reason. The folder's path and the advice on what to choose
    // are added by the dialogue tested below.
    EXPECT_EQ(desktop::message(refused.error()), "no Quelvara Tidefall.exe in the folder");
}

using quelvara_app_test::FakeDialogs;

TEST(Quelvara4FolderDialogue, OpensOrExplains)
{
    auto const& p = programs();
    TempDir dir;
    three_d_folder(dir / "en", { "en" });
    tidefall_folder(dir / "cd", p.english);
    tidefall_folder(dir / "nomap", p.english, { "map" });
    write_file(dir / "noexe/3D/OnGameEnter.lua", "x");
    write_file(dir / "no3d/Quelvara Tidefall.exe", p.three_d);
    tidefall_folder(dir / "unknown", p.unknown);
    write_file(dir / "unknown3d/Quelvara Tidefall.exe", p.unknown);
    write_file(dir / "unknown3d/3D/OnGameEnter.lua", "-- entry");
    write_file(dir / "emptied3d/Quelvara Tidefall.exe", "");
    write_file(dir / "emptied3d/3D/OnGameEnter.lua", "-- entry");

    // Folders that open give their label, without a box.
    for (auto [name, label] : { std::pair { "en", "Quelvara Tidefall, Shelfmark Store, English" },
             std::pair { "cd", "Quelvara Tidefall (2004), CD, English" }, std::pair { "unknown", "Quelvara Tidefall (2004), unknown build" } }) {
        // A fresh fake for each folder, so boxes and errors recorded for one cannot count for the
        // next.
        FakeDialogs dialogs;
        auto result = desktop::open_quelvara4_chosen(dialogs, dir / name, "Cancel", p.builds);
        // The result holds either the games found or the pass to take next. A null pointer here
        // means that the folder was refused.
        auto const* games = std::get_if<desktop::Candidates>(&result);
        ASSERT_NE(games, nullptr) << name;
        ASSERT_EQ(games->size(), 1u);
        EXPECT_EQ((*games)[0].first.label(), label);
        EXPECT_EQ((*games)[0].first.kind(), setup::GameKind::Quelvara4);
        EXPECT_EQ((*games)[0].second, dir / name);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_TRUE(dialogs.errors.empty());
    }

    auto const supported = std::string(
        "Supported: Shelfmark Store's release (English, French, German, Italian, Spanish), the 2004 CD (Wayfarer House, English) and the "
        "Italian Quelvara Collection DVD (2014, installed). Other editions are unknown to the project: ");
    struct Case {
        char const* folder;
        std::string text; // the box's text, or its beginning for the unknown program
        // Index into the box's buttons: 0 chooses another folder, 1 is Help and 2 is Cancel. So 0
        // and 1 both end in Again, Help also opening the guide, and 2 ends in GiveUp.
        int answer;
        desktop::Pass pass;
        bool help;
    };
    Case const cases[] = {
        { "nomap",
            (dir / "nomap").string() + ": "
                + tidefall::message(tidefall::MissingDisc2 { "Quelvara Tidefall (2004), CD, English", { "map" }, false }),
            0, desktop::Pass::Again, false },
        { "noexe",
            (dir / "noexe").string()
                + " holds Quelvara Tidefall's data but not its program, Quelvara Tidefall.exe: choose the folder where the game is installed, "
                  "the one with Quelvara Tidefall.exe and 3D (Shelfmark Store's) or Quelvara Tidefall.exe and cd0 to cd4 (the 2004 CD's).",
            1, desktop::Pass::Again, true },
        { "no3d",
            (dir / "no3d").string()
                + " does not hold Quelvara Tidefall (no 3D folder in the folder): choose the folder where the game is installed, the one "
                  "with Quelvara Tidefall.exe and 3D.",
            2, desktop::Pass::GiveUp, false },
        { "unknown3d",
            (dir / "unknown3d").string() + " holds an Quelvara Tidefall program that Quelvara Brisel does not know ("
                + unknown_build_text(p.unknown, "Quelvara Tidefall")
                + "): an edition of the game that is not supported yet.\n\n" + supported,
            0, desktop::Pass::Again, false },
        // A program there but damaged is named with what is wrong with it.
        { "emptied3d",
            (dir / "emptied3d/Quelvara Tidefall.exe").string() + ": empty. Check the game's disc or folder, or install the game again.", 0,
            desktop::Pass::Again, false },
    };
    for (auto const& c : cases) {
        FakeDialogs dialogs;
        // One answer is queued because one box is expected. Help does not show the box a second
        // time within the call; it returns Again.
        dialogs.answers = { c.answer };
        auto result = desktop::open_quelvara4_chosen(dialogs, dir / c.folder, "Cancel", p.builds);
        auto const* pass = std::get_if<desktop::Pass>(&result);
        ASSERT_NE(pass, nullptr) << c.folder;
        EXPECT_EQ(*pass, c.pass) << c.folder;
        // Stops the test before the first box is read if none was shown.
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.folder;
        auto const& box = dialogs.boxes[0];
        if (std::string_view(c.folder) == "unknown3d") {
            EXPECT_TRUE(box.text.starts_with(c.text)) << box.text;
            // The text goes on after the expected beginning, so the size must be greater; a
            // message cut off at that point would pass the line above.
            EXPECT_GT(box.text.size(), c.text.size());
        } else {
            EXPECT_EQ(box.text, c.text) << c.folder;
        }
        // The last button carries the caption passed in the call above, while the first two come
        // from the dialogue itself.
        EXPECT_EQ(box.buttons, (std::vector<std::string> { "Choose another folder", "Help", "Cancel" })) << c.folder;
        if (c.help)
            EXPECT_EQ(dialogs.urls, std::vector<std::string> { std::string(desktop::kGuideGame4Url) });
        else
            EXPECT_TRUE(dialogs.urls.empty()) << c.folder;
    }
}

// The extra builds file adds the 3D edition's rows with their colour
// tables; a colour table that does not read leaves its row without one.
TEST(Quelvara4Label, ExtraBuildRowsCarryTheirColourTable)
{
    TempDir dir;
    write_file(dir / "colours", std::string(3072, '\x01'));
    auto const& program = programs().unknown;
    auto digest = quelvara_formats::md5::hex(quelvara_formats::md5::digest(program));
    // One row per line, its fields separated by tabs. Both rows carry the same MD5 but differ in
    // id, size and time stamp, and the second names a colour table file that does not exist.
    std::string rows = "quelvara4-build\tid=made-up-a\tlabel=A\tsize=" + std::to_string(program.size()) + "\ttimestamp=0x1\tmd5=" + digest
        + "\tcolour_table=" + (dir / "colours").string() + "\n" + "quelvara4-build\tid=made-up-b\tlabel=B\tsize=1\ttimestamp=0x2\tmd5=" + digest
        + "\tcolour_table=" + (dir / "missing").string() + "\n";
    write_file(dir / "builds", rows);
    ::setenv(quelvara_app::extra_builds::kVariable, (dir / "builds").string().c_str(), 1);
    // The variable has to be set during this call, as it names the file to read, and it is cleared
    // straight afterwards so that later calls see the shipped rows alone.
    auto table = quelvara_app::extra_builds::quelvara4_builds();
    ::unsetenv(quelvara_app::extra_builds::kVariable);
    auto const shipped = quelvara4_data::exe::BuildTable::shipped().rows().size();
    // Also guards the indexing below: the two extra rows follow the shipped ones in file order, at
    // shipped and shipped + 1.
    ASSERT_EQ(table.rows().size(), shipped + 2);
    EXPECT_EQ(table.rows()[shipped].id, "made-up-a");
    EXPECT_EQ(table.rows()[shipped].colour_table.size(), 3072u);
    // The missing file costs the row its colours, not its place in the table.
    EXPECT_TRUE(table.rows()[shipped + 1].colour_table.empty());
    // With the variable cleared the count falls back to the shipped one, so the extra rows are not
    // kept from one call to the next.
    EXPECT_EQ(quelvara_app::extra_builds::quelvara4_builds().rows().size(), shipped);
}

} // namespace

} // namespace quelvara4_folder_test

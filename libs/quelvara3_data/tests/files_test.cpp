// Game-3 file access over synthetic installations: build errors in order,
// CDs as images and copied folders, disc changes, merged listings.
#include "quelvara3_data/files.h"
#include "quelvara3_data/install.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace files_test {

namespace {

using namespace quelvara3_data;
using quelvara_data::ByteVec;
using quelvara_data::MemFiles;
using quelvara_testing::TempDir;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// An installation folder with a generated executable known to `builds`.
struct Installation {
    TempDir dir;
    exe::BuildTable builds = exe::BuildTable::shipped();
    ByteVec exe;

    // The row starts as a copy of a shipped one, and only its id, kind, MD5 and size are rewritten
    // to match the generated program. Other fields, such as pe_timestamp, come from the copied
    // row, which is why tests that start from a different row set the timestamp themselves.
    explicit Installation(std::uint8_t kind = 0, std::string exe_name = "Quelvara3.exe")
    {
        exe = pe_programs::build({ .size = 8192, .timestamp = 0x3b9e70e9, .fill = "game three" });
        exe::Build row = exe::BuildTable::shipped().rows()[1];
        row.id = "test-cd";
        row.kind = kind;
        row.md5 = quelvara_formats::md5::digest(exe);
        row.exe_size = exe.size();
        builds.add(row);
        quelvara_testing::write_file(dir / exe_name, exe);
        quelvara_testing::write_file(dir / "Datas/scenar/defnames.con", "names");
    }
    fs::path path() const { return dir.path(); }
};

// Each number in `markers` becomes an empty Quelvara3.cdN file, so one folder can claim several
// discs. `content` goes into film.bik and tells the discs apart when read back; b.bik is the same
// on every disc, and outside.txt lies beside Datas to show what must not be served.
void copied_cd(fs::path const& folder, std::vector<int> markers, std::string_view content)
{
    for (int n : markers)
        quelvara_testing::write_file(folder / fmt::format("Quelvara3.cd{}", n), "");
    quelvara_testing::write_file(folder / "Datas/video/film.bik", content);
    quelvara_testing::write_file(folder / "Datas/video/b.bik", "b");
    quelvara_testing::write_file(folder / "outside.txt", "outside");
}

// ASSERT_EQ needs a function returning void, and its failure leaves only this helper, so the
// calling test still runs on. The tree is temporary: the image must be complete before the
// function returns.
void cd_image(fs::path const& image, int n, std::string_view content)
{
    TempDir tree;
    copied_cd(tree.path(), { n }, content);
    fs::create_directories(image.parent_path());
    // The error stream is folded into the output so that a failed run shows its own message in the
    // assertion.
    auto cmd = fmt::format("genisoimage -quiet -J -o {} {} 2>&1", quelvara_testing::shell_quote(image.string()),
        quelvara_testing::shell_quote(tree.path().string()));
    auto result = quelvara_testing::run(cmd);
    ASSERT_EQ(result.exit_code, 0) << result.out;
}

TEST(Q3Open, HoldsQuelvara3)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "Farshore 2.exe", "x");
    // A program alone does not make the folder game 3's; the definitions file must be there too,
    // and it is found whatever the case of its path. Removing the program turns the answer back.
    EXPECT_FALSE(holds_quelvara3(dir.path()));
    quelvara_testing::write_file(dir / "DATAS/Scenar/DefNames.con", "x");
    EXPECT_TRUE(holds_quelvara3(dir.path()));
    fs::remove(dir / "Farshore 2.exe");
    EXPECT_FALSE(holds_quelvara3(dir.path()));
}

// A game-3 program or definitions file that is there but cannot be read:
// the folder is still game 3's, and the message names the program and why.
TEST(Q3Open, AnUnreadableProgramIsNamed)
{
    for (auto const& d : quelvara_test_support::file_damages()) {
        TempDir dir;
        quelvara_testing::write_file(dir / "Datas/scenar/defnames.con", "x");
        d.make(dir / "Quelvara3.exe");
        EXPECT_TRUE(holds_quelvara3(dir.path())) << d.label;
        auto error = Q3Files::open_dir(dir.path()).error();
        EXPECT_EQ(error.kind, OpenErrorKind::Unreadable) << d.label;
        EXPECT_EQ(message(error), fmt::format("Quelvara3.exe: {}: check the game's copy, or install it again", d.reason)) << d.label;
        // The definitions file too: the folder stays game 3's.
        TempDir other;
        quelvara_testing::write_file(other / "Quelvara3.exe", "x");
        // The damage is made at the file's own path, so its parent folders have to exist first.
        fs::create_directories(other / "Datas/scenar");
        d.make(other / "Datas/scenar/defnames.con");
        EXPECT_TRUE(holds_quelvara3(other.path())) << d.label;
    }
}

// A file under Datas that is there but that the reader refuses is told
// once with the reader's reason, as the player finds it in the folder; a
// missing one and a quiet read tell nothing.
TEST(Q3Open, ARefusedReadIsToldOnceWithItsReason)
{
    for (auto const& d : quelvara_test_support::file_damages()) {
        SCOPED_TRACE(d.label);
        // Notices are shared state outside the installation, so each round starts by dropping
        // whatever an earlier one left.
        quelvara_base::clear_notices();
        Installation installation;
        fs::create_directories(installation.dir / "Datas/wam");
        d.make(installation.dir / "Datas/wam/place.wam");
        auto files = Q3Files::open_dir(installation.path(), installation.builds);
        ASSERT_TRUE(files) << message(files.error());
        // The quiet and the missing read come before the refused one: a notice waiting at either
        // check could then come only from them. After that, two refused reads must leave a single
        // notice, so the second take_notice finds nothing.
        EXPECT_FALSE(files->read_quietly("wam/place.wam"));
        EXPECT_FALSE(quelvara_base::notice_waiting());
        EXPECT_FALSE(files->read("wam/missing.wam"));
        EXPECT_FALSE(quelvara_base::notice_waiting());
        EXPECT_FALSE(files->read("wam/place.wam"));
        EXPECT_FALSE(files->read("wam/place.wam"));
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        // The file was asked for as wam/place.wam, but the notice adds the Datas folder, giving
        // the path as seen from the installation folder.
        EXPECT_EQ(notice->text(), fmt::format("Datas/wam/place.wam: {}. Check the game's disc or folder, or install the game again.", d.reason));
        EXPECT_FALSE(quelvara_base::take_notice());
    }
    quelvara_base::clear_notices();
}

TEST(Q3Open, ErrorsInOrder)
{
    TempDir dir;
    // Two things are wrong at once here, a missing Datas and a bad program, and the message shows
    // that Datas is checked first.
    quelvara_testing::write_file(dir / "Game.exe", "not a program");
    EXPECT_EQ(message(Q3Files::open_dir(dir.path()).error()), "no Datas folder in the folder");
    fs::remove(dir / "Game.exe");
    fs::create_directories(dir / "Datas");
    EXPECT_EQ(message(Q3Files::open_dir(dir.path()).error()), "no Game.exe or Quelvara3.exe in the folder");
    quelvara_testing::write_file(dir / "Game.exe", "not a program");
    auto unknown = pe_programs::build({ .size = 4096, .timestamp = 0x3ea7b362 });
    // Quelvara3.exe is a real Windows executable, yet the error is NotPe: Game.exe is judged first
    // and its failure ends the search. Only once Game.exe is removed does the unknown build get
    // reported, with its size in decimal and its timestamp in hexadecimal.
    quelvara_testing::write_file(dir / "Quelvara3.exe", unknown);
    EXPECT_EQ(Q3Files::open_dir(dir.path()).error(), OpenError { OpenErrorKind::NotPe });
    EXPECT_EQ(message(Q3Files::open_dir(dir.path()).error()), "the game's executable is not a Windows executable");
    fs::remove(dir / "Game.exe");
    EXPECT_EQ(message(Q3Files::open_dir(dir.path()).error()),
        "the game's executable is not a known build of Quelvara III (4096 bytes, PE timestamp 0x3ea7b362, MD5 " + quelvara_formats::md5::hex(quelvara_formats::md5::digest(unknown)) + ")");
}

TEST(Q3Open, LauncherSizedGameExeIsPassedOver)
{
    Installation inst;
    // A Game.exe of 19,968 bytes does not end the search as an unknown build would; Quelvara3.exe
    // beside it is identified instead.
    quelvara_testing::write_file(inst.dir / "Game.exe", pe_programs::build({ .size = 19'968 }));
    auto files = Q3Files::open_dir(inst.path(), inst.builds);
    ASSERT_TRUE(files) << message(files.error());
    EXPECT_EQ(files->build()->id, "test-cd");
}

TEST(Q3Open, CdsAsImagesAndFolders)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    Installation inst;
    quelvara_testing::write_file(inst.dir / "Datas/video/film.bik", "installed");
    quelvara_testing::write_file(inst.dir / "Datas/video/A.BIK", "installed a");
    // File names run against disc numbers: x.iso is disc 2 and y.iso disc 1, so the order 1, 2
    // below can only come from the markers. z.iso and the folder with both markers repeat numbers
    // already taken and add no entries.
    cd_image(inst.dir / "cds" / "x.iso", 2, "disc two");
    cd_image(inst.dir / "cds" / "y.iso", 1, "disc one");
    cd_image(inst.dir / "cds" / "z.iso", 1, "disc one again");
    copied_cd(inst.dir / "both", { 1, 2 }, "both markers");
    // These two copies are the only ones marked as disc 3, one three levels down and one inside
    // Datas. The absence of 3 from disc_numbers shows that neither place is searched.
    copied_cd(inst.dir / "deep" / "deeper" / "cd3", { 3 }, "too deep");
    copied_cd(inst.dir / "Datas" / "cd3", { 3 }, "inside Datas");

    auto files = Q3Files::open_dir(inst.path(), inst.builds);
    ASSERT_TRUE(files) << message(files.error());
    auto cd = files->cd_source();
    ASSERT_TRUE(cd);
    EXPECT_THAT(cd->disc_numbers(), ElementsAre(1, 2));
    EXPECT_THAT(cd->discs()[0].label, ::testing::EndsWith("y.iso"));
    // No disc is current until one is asked for, yet the reads below already find b.bik, which the
    // installation lacks.
    EXPECT_EQ(cd->current_disc(), 0);
    // The installation wins; discs serve only "Datas".
    EXPECT_EQ(files->read("video/film.bik"), bytes_of("installed"));
    EXPECT_EQ(files->read("video/b.bik"), bytes_of("b"));
    EXPECT_FALSE(files->source()->read("outside.txt"));
    EXPECT_FALSE(files->source()->size("Quelvara3.cd1"));
    EXPECT_TRUE(files->has_dir("video"));
    // film.bik is in the installation and on the discs but is listed once, and A.BIK keeps its
    // spelling from the folder.
    EXPECT_THAT(files->source()->list("Datas/video"), ElementsAre("A.BIK", "b.bik", "film.bik"));

    // The argument is a set of acceptable discs, bit 0 standing for disc 1, and the result is the
    // disc then current. 6 is binary 110, discs 2 or 3, so disc 2 is taken; 3 allows discs 1 or 2,
    // so disc 2 stays. 0 asks for none and changes nothing.
    EXPECT_EQ(cd->change_cd(0), 0);
    EXPECT_EQ(cd->change_cd(1), 1);
    EXPECT_EQ(cd->change_cd(6), 2);
    EXPECT_EQ(cd->change_cd(3), 2);
    EXPECT_EQ(cd->change_cd(4), 2); // no disc 3: the disc stays
    EXPECT_EQ(cd->change_cd(33), 1); // bit positions wrap at 32
    // The change made through `files` shows in `cd`, because both work on the same disc state.
    files->change_cd(2);
    EXPECT_EQ(cd->current_disc(), 2);
    // Both discs hold b.bik, so the current disc decides which one is named.
    EXPECT_EQ(cd->disc_of("Datas/video/b.bik")->number, 2);
}

TEST(Q3Open, ExtraFoldersAndDiscChanges)
{
    Installation inst;
    TempDir extra;
    copied_cd(extra / "three", { 3 }, "disc three");
    TempDir another;
    copied_cd(another.path(), { 2 }, "disc two");
    // The first folder holds its disc in a subfolder, while the second is itself the disc. They
    // are given as 3 then 2 but come out sorted by number.
    auto files = Q3Files::with_discs(std::make_shared<quelvara_data::StdDir>(inst.path()), inst.path(), { extra.path(), another.path() }, inst.builds);
    auto cd = files.cd_source();
    ASSERT_TRUE(cd);
    EXPECT_THAT(cd->disc_numbers(), ElementsAre(2, 3));
    // The installation has no film.bik, so this comes from a disc; with none current yet, disc 2
    // answers before disc 3. After change_cd(4), bit 2 alone, the same path gives disc 3's film.
    EXPECT_EQ(files.read("video/film.bik"), bytes_of("disc two"));
    EXPECT_EQ(cd->change_cd(6), 2);
    EXPECT_EQ(cd->change_cd(4), 3);
    EXPECT_EQ(files.read("video/film.bik"), bytes_of("disc three"));
}

TEST(Q3Open, StoreBuildsHaveNoCds)
{
    Installation inst(exe::kStoreBuild, "Game.exe");
    // This copy lies where a CD build would find it; the store kind of the build row is what keeps
    // it out, so its film cannot be read either.
    copied_cd(inst.dir / "cd1", { 1 }, "disc one");
    auto files = Q3Files::open_dir(inst.path(), inst.builds);
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->cd_source());
    EXPECT_FALSE(files->read("video/film.bik"));
    // With no CD source there is no disc to change, and the call must simply return.
    files->change_cd(1);

    auto tidefall = std::make_shared<tidefall2004::Tidefall2004Source>(files->source());
    // The disc is set once before a Tidefall source is attached and once after. The first call
    // must cope with having none, and the second must reach the attached source.
    files->set_disc(2);
    files->set_tidefall_source(tidefall);
    files->set_disc(2);
    EXPECT_EQ(tidefall->current_disc(), 2u);
}

TEST(Q3Open, CollectionAndLabels)
{
    Installation inst(exe::kStoreBuild, "Game.exe");
    // The collection: the 2018 store build beside its own launcher.
    auto builds = exe::BuildTable::shipped();
    // This test uses its own table, not the one in `inst`: a shipped store row is rewritten to
    // describe the generated program, so the label comes from that row.
    auto row = exe::BuildTable::shipped().rows()[2];
    row.md5 = quelvara_formats::md5::digest(inst.exe);
    row.exe_size = inst.exe.size();
    row.pe_timestamp = 0x3b9e70e9;
    builds.add(row);
    auto launcher = pe_programs::build({ .size = exe::kCollectionLauncherSize, .fill = "launcher" });
    quelvara_testing::write_file(inst.dir / "Quelvara3.exe", launcher);
    quelvara_testing::write_file(inst.dir / "Datas/loc/text/fra/menu.txt", "x");
    auto files = Q3Files::open_dir(inst.path(), builds);
    ASSERT_TRUE(files);
    // The launcher is present with the right name and size, but its MD5 is not in the table yet,
    // so the folder is still a plain store edition. Adding the digest and opening again makes it
    // the collection.
    EXPECT_FALSE(files->is_collection());
    EXPECT_EQ(files->edition_label(), "Quelvara III, Shelfmark Store (2015 / 2018 build), French");
    builds.add_collection_launcher(quelvara_formats::md5::digest(launcher));
    auto collection = Q3Files::open_dir(inst.path(), builds);
    EXPECT_TRUE(collection->is_collection());
    EXPECT_EQ(collection->edition_label(), "Quelvara III, Quelvara Collection, French");

    // An English code refined by the Big5 fonts.
    fs::rename(inst.dir / "Datas/loc/text/fra", inst.dir / "Datas/loc/text/usa");
    quelvara_testing::write_file(inst.dir / "Datas/font/font.txt", "QvlFont_Default MingLiU 16 8 FW_NORMAL false CHINESEBIG5_CHARSET\n");
    // `collection` was opened before the rename and the font file, so the label's language is
    // worked out from the folder at each call and not kept from opening.
    EXPECT_EQ(collection->edition_label(), "Quelvara III, Quelvara Collection, Traditional Chinese");

    TempDir empty;
    // Building Q3Files directly skips the checks of open_dir, so the missing Datas folder shows up
    // only when the label is asked for.
    EXPECT_EQ(Q3Files(std::make_shared<quelvara_data::StdDir>(empty.path())).edition_label().error().kind, OpenErrorKind::NoDatas);
}

TEST(Q3Open, SimplifiedChineseByItsTexts)
{
    Installation inst;
    auto builds = exe::BuildTable::shipped();
    auto row = exe::BuildTable::shipped().rows()[6];
    row.md5 = quelvara_formats::md5::digest(inst.exe);
    row.exe_size = inst.exe.size();
    row.pe_timestamp = 0x3b9e70e9;
    builds.add(row);
    quelvara_testing::write_file(inst.dir / "Datas/loc/text/gbr/menu.txt", "x");
    auto files = Q3Files::open_dir(inst.path(), builds);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->edition_label(), "Quelvara III, CD, English (February 2002 build)");
    // This one file, beside Datas and not inside it, changes both the edition and the language of
    // the label, although the gbr texts are still there.
    quelvara_testing::write_file(inst.dir / "REraAPI.res", "x");
    EXPECT_TRUE(install::has_rera_texts(*files));
    EXPECT_EQ(files->edition_label(), "Quelvara III, Chinese CD, Simplified Chinese (2002)");
}

TEST(Q3Discs, InDatas)
{
    // Case and the kind of slash do not matter, but a separator must follow the name: "datas/" is
    // inside, while bare "Datas" is not. A leading slash also rules a path out.
    for (auto [path, inside] : std::initializer_list<std::pair<char const*, bool>> {
             { "Datas/x", true }, { "DATAS\\x", true }, { "datas/", true }, { "/Datas/x", false }, { "Datas", false }, { "Data/x", false } })
        EXPECT_EQ(in_datas(path), inside) << path;
}

TEST(Q3Discs, Tidefall2004)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "Quelvara Tidefall.exe", "x");
    EXPECT_FALSE(tidefall2004::holds_tidefall_2004(dir.path()));
    // The program alone is not enough; the Scenar folder under CD0 settles it, even while empty.
    fs::create_directories(dir / "CD0/Datas/Scenar");
    EXPECT_TRUE(tidefall2004::holds_tidefall_2004(dir.path()));
}

} // namespace

} // namespace files_test

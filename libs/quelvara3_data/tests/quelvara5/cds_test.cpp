// Tests of game 5's CD volumes, CD set assembly, what a disc copy takes and
// the disc root of game places.
#include "quelvara3_data/quelvara5/cds.h"

#include "quelvara_test_support/q5_media.h"

#include "quelvara_data/disc_image.h"

#include <gtest/gtest.h>

namespace quelvara5_cds_test {

namespace {

using namespace quelvara3_data::quelvara5;
using namespace q5_media;
using quelvara_data::StdDir;

// Runs game 5's disc finders on small discs written into temporary folders, and on ISO images made
// from them. File names and volume order come first, then the joining of CDs into a layered set,
// then the files a disc copy takes and the root a path leads to. write_cds fills its three folders
// with CD 1, 2 and 3 in argument order, and CD 1 carries the header and the program; many
// expectations follow from that. prefixes() and roots() reduce a set to its layer order, which is
// what the set tests compare.
std::vector<std::string> prefixes(SharedLayered const& set)
{
    std::vector<std::string> out;
    for (auto const& layer : set->layers())
        out.push_back(layer.prefix);
    return out;
}

// A layer whose source is not a plain folder gives "?" instead of being skipped, so positions and
// count still match the layers. The set must not be null.
std::vector<fs::path> roots(SharedLayered const& set)
{
    std::vector<fs::path> out;
    for (auto const& layer : set->layers()) {
        auto dir = std::dynamic_pointer_cast<const StdDir>(layer.source);
        out.push_back(dir ? dir->root() : fs::path("?"));
    }
    return out;
}

TEST(Quelvara5CdNames, VolumeFileNames)
{
    // Case is ignored and a number must follow "data", leading zeros allowed. The header counts
    // only as number 1, so data2.hdr is refused, and nothing may follow the extension.
    std::vector<std::pair<std::string, bool>> cases {
        { "data1.hdr", true }, { "DATA1.HDR", true }, { "data1.cab", true }, { "Data12.CAB", true }, { "data01.cab", true },
        { "data2.hdr", false }, { "data.cab", false }, { "datax.cab", false }, { "data1a.cab", false }, { "data1.cab.bak", false },
        { "DATAS.cab", false }, { "xdata1.cab", false }, { "", false },
    };
    for (auto const& [name, expected] : cases)
        EXPECT_EQ(is_cd_volume_name(name), expected) << name;
}

TEST(Quelvara5CdFiles, ListsTheRootInVolumeOrder)
{
    TempDir dir;
    // Signature plus 80 zero bytes makes 84 bytes, which is enough for the file to be taken as a
    // volume.
    auto volume = [&](std::string const& name) { quelvara_testing::write_file(dir / name, std::string("ISc(") + std::string(80, '\0')); };
    volume("data10.cab");
    volume("data1.cab");
    volume("data01.cab");
    volume("Data2.cab");
    volume("data99999999999.cab"); // past 32 bits
    // As long as a good volume, so that only the missing signature can rule it out.
    quelvara_testing::write_file(dir / "DATA3.CAB", std::string(84, 'x')); // no signature
    quelvara_testing::write_file(dir / "data4.cab", "ISc");               // too short to hold one
    // The header is listed by name alone here; its contents are not a real header.
    quelvara_testing::write_file(dir / "DATA1.HDR", "header");
    quelvara_testing::write_file(dir / "BIN" / "hollowmere.EXE", "program");
    quelvara_testing::write_file(dir / "DATAS.cab", "x");
    StdDir source(dir.path());
    // Cabinets sort by number, not by text, so 10 comes after 2; data01 and data1 tie on 1 and
    // follow by name. Cabinets keep their spelling on disk, while the header and the program come
    // back in fixed spellings: DATA1.HDR is listed as data1.hdr.
    EXPECT_EQ(cd_files(source),
        (std::vector<std::string> { "data1.hdr", "data01.cab", "data1.cab", "Data2.cab", "data10.cab", "bin/Hollowmere.exe" }));
    EXPECT_TRUE(holds_cd_volumes(source));

    TempDir program_only;
    quelvara_testing::write_file(program_only / "bin" / "Hollowmere.exe", "program");
    StdDir only(program_only.path());
    EXPECT_EQ(cd_files(only), (std::vector<std::string> { "bin/Hollowmere.exe" }));
    // The program alone is worth copying but does not make a folder a CD.
    EXPECT_FALSE(holds_cd_volumes(only));
}

TEST(Quelvara5CdSet, SubfoldersInTheOrderOfTheirLowerCaseNames)
{
    TempDir dir;
    write_cds(dir / "Disc1", dir / "disc2", dir / "DISC3");
    // A subfolder without volumes must not become a layer.
    quelvara_testing::write_file(dir / "extras" / "readme.txt", "x");
    auto set = cd_set(std::make_shared<const StdDir>(dir.path()));
    ASSERT_TRUE(set);
    // Plain byte order would put "DISC3" first, as capitals sort before small letters; comparing
    // lower-case names gives 1, 2, 3.
    EXPECT_EQ(prefixes(set), (std::vector<std::string> { "Disc1/", "disc2/", "DISC3/" }));
    auto installer = cds_header(set);
    ASSERT_TRUE(installer);
    // All three CDs are in the set, so the header finds every volume it asks for.
    EXPECT_TRUE((*installer)->set()->missing_volumes().empty());

    // The header's CD need not sort first: it is stacked first all the same.
    TempDir other;
    write_cds(other / "c", other / "a", other / "b");
    auto moved = cd_set(std::make_shared<const StdDir>(other.path()));
    ASSERT_TRUE(moved);
    // CD 1 is in c; the two others then follow by name.
    EXPECT_EQ(prefixes(moved), (std::vector<std::string> { "c/", "a/", "b/" }));

    TempDir none;
    quelvara_testing::write_file(none / "a" / "b.txt", "x");
    EXPECT_FALSE(cd_set(std::make_shared<const StdDir>(none.path())));
}

TEST(Quelvara5CdSet, SiblingOfAnotherBuildIsLeftOut)
{
    TempDir dir;
    write_cds(dir / "cd1", dir / "cd2", dir / "cd3");
    // Another build's CDs beside them, sorting before ours.
    TempDir spare;
    // The other build's CD 1, with its header, goes to a separate folder, so only its volumes 2
    // and 3 lie beside ours.
    write_cds(spare / "x1", dir / "a_other2", dir / "a_other3", { .other_build = true });
    auto set = cd_set_around(dir / "cd1", false);
    ASSERT_TRUE(set);
    // The a_other folders sort first and hold volumes with the same numbers, yet neither is
    // stacked: being a neighbour is not enough to join the set.
    EXPECT_EQ(roots(set), (std::vector<fs::path> { dir / "cd1", dir / "cd2", dir / "cd3" }));
    // Opening CD 1 alone brings in its siblings, and a path with forward slashes finds the file
    // that is listed with backslashes.
    auto source = Quelvara5Source::open(dir / "cd1");
    ASSERT_TRUE(source) << message(source.error());
    EXPECT_EQ((*source)->read("datas/texts/menu/french/string_resources.xml"),
        bytes_of(installed_content("datas\\texts\\menu\\french\\string_resources.xml")));

    // Started from a CD without the header, that CD stays first.
    auto from_third = cd_set_around(dir / "cd3", false);
    ASSERT_TRUE(from_third);
    // The header's CD goes on top, then the CD that was asked for, then the remaining one, which
    // is why cd3 comes before cd2.
    EXPECT_EQ(roots(from_third), (std::vector<fs::path> { dir / "cd1", dir / "cd3", dir / "cd2" }));
    // From the other build's CD, whose header is nowhere, ours are refused.
    auto from_other = cd_set_around(dir / "a_other2", false);
    EXPECT_FALSE(from_other && roots(from_other).front() == dir / "cd1" && roots(from_other).size() > 1 && roots(from_other)[1] == dir / "a_other2");
}

TEST(Quelvara5CdSet, CopyFoldersAreStackedWhenAsked)
{
    TempDir dir;
    // CDs 1 and 2 share one folder, and CD 3 sits alone under drive, where no sibling can supply
    // the header.
    write_cds(dir / "copy", dir / "copy", dir / "drive" / "mounted");
    // This list is shared by the whole process. It names a folder that does not exist, which must
    // be passed over, and the mounted CD itself, which must not be stacked twice.
    set_cd_copy_dirs({ dir / "copy", dir / "drive" / "mounted", dir / "missing" });
    auto with = cd_set_around(dir / "drive" / "mounted", true);
    auto without = cd_set_around(dir / "drive" / "mounted", false);
    // Cleared before the first ASSERT, which would leave the test at once and hand the list on to
    // later tests. The last check below also needs it empty.
    set_cd_copy_dirs({});
    ASSERT_TRUE(with);
    EXPECT_EQ(roots(with), (std::vector<fs::path> { dir / "copy", dir / "drive" / "mounted" }));
    // Without the copies there is only CD 3 and no header, so there is no set.
    EXPECT_FALSE(without);
    EXPECT_FALSE(cd_set_around(dir / "drive" / "mounted", true));
}

TEST(Quelvara5CdSet, LayerWithoutAnyGoodHeader)
{
    TempDir dir;
    write_installer(dir / "a", { .game = false });
    write_cds(dir / "b", dir / "c", dir / "d");
    std::vector<CdVolume> volumes;
    // c holds CD 2 of the game, whose own header is in b and is left out of the list.
    for (auto const* name : { "a", "c" })
        volumes.emplace_back(std::make_shared<const StdDir>(dir / name), "");
    // The other program's header is the only one: all volumes, unchecked.
    auto set = layer_cds(volumes);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->layers().size(), 2u);
    EXPECT_FALSE(layer_cds({}));
    // CDs 2 and 3 without any header cannot be layered, just as an empty list cannot.
    EXPECT_FALSE(layer_cds({ { std::make_shared<const StdDir>(dir / "c"), "" }, { std::make_shared<const StdDir>(dir / "d"), "" } }));
}

// ---------------------------------------------------------------------------
// Disc copies and disc roots

TEST(Quelvara5DiscFiles, DvdAndCdLists)
{
    TempDir dvd;
    write_dvd(dvd.path(), { .language_cabinets = { { "DATAS_french.cab", "french" }, { "Datas_English.cab", "english" } } });
    // The main cabinet comes first, then the language cabinets by lower-case name, so English
    // precedes French although it was written second, and the program last.
    EXPECT_EQ(disc_files(StdDir(dvd.path())), (std::vector<std::string> { "DATAS.cab", "Datas_English.cab", "DATAS_french.cab", "hollowmere.exe" }));
    fs::remove(dvd / "DATAS.cab");
    fs::remove(dvd / "hollowmere.exe");
    // With both files removed, DATAS.cab is still listed but the program is not. A caller must be
    // ready for a listed main cabinet that is not on the disc.
    EXPECT_EQ(disc_files(StdDir(dvd.path())), (std::vector<std::string> { "DATAS.cab", "Datas_English.cab", "DATAS_french.cab" }));

    TempDir cds;
    write_cds(cds / "cd1", cds / "cd2", cds / "cd3");
    EXPECT_EQ(disc_files(StdDir(cds / "cd1")), (std::vector<std::string> { "data1.hdr", "data1.cab", "bin/Hollowmere.exe" }));
    // Only the disc's own files are listed, not those of its siblings.
    EXPECT_EQ(disc_files(StdDir(cds / "cd3")), (std::vector<std::string> { "data3.cab" }));
}

// Tells three outcomes apart: nullopt for no root, the folder for a plain one, and "?" for a set
// or an image, which then fails a comparison with a real path.
std::optional<fs::path> root_folder(std::optional<quelvara_data::SharedSource> const& root)
{
    if (!root)
        return std::nullopt;
    if (auto dir = std::dynamic_pointer_cast<const StdDir>(*root))
        return dir->root();
    return fs::path("?");
}

TEST(Quelvara5DiscRoot, FoldersAndPlaces)
{
    TempDir dir;
    write_dvd(dir / "dvd");
    write_tree(dir / "installed");
    write_cds(dir / "cds" / "cd1", dir / "cds" / "cd2", dir / "cds" / "cd3");
    write_cds(dir / "sub" / "Disc1", dir / "sub" / "Disc2", dir / "sub" / "Disc3");
    fs::create_directories(dir / "empty");

    EXPECT_EQ(root_folder(Quelvara5Source::disc_root(dir / "dvd")), dir / "dvd");
    // The path of a language cabinet leads to the folder that holds it.
    EXPECT_EQ(root_folder(Quelvara5Source::disc_root(dir / "dvd" / "DATAS_French.cab")), dir / "dvd");
    // An installed game is no disc, and neither is its datas folder.
    EXPECT_EQ(Quelvara5Source::disc_root(dir / "installed"), std::nullopt);
    EXPECT_EQ(Quelvara5Source::disc_root(dir / "installed" / "datas"), std::nullopt);
    EXPECT_EQ(Quelvara5Source::disc_root(dir / "empty"), std::nullopt);

    // A CD among its siblings: the set around it.
    auto cd2 = Quelvara5Source::disc_root(dir / "cds" / "cd2");
    // CD 2 has no header of its own, so this root exists only because its siblings were looked at.
    ASSERT_TRUE(cd2);
    auto around = std::dynamic_pointer_cast<const Layered>(*cd2);
    ASSERT_TRUE(around);
    EXPECT_EQ(roots(around), (std::vector<fs::path> { dir / "cds" / "cd1", dir / "cds" / "cd2", dir / "cds" / "cd3" }));
    // A folder of CD folders: its own set.
    auto sub = Quelvara5Source::disc_root(dir / "sub");
    ASSERT_TRUE(sub);
    auto set = std::dynamic_pointer_cast<const Layered>(*sub);
    ASSERT_TRUE(set);
    EXPECT_EQ(prefixes(set), (std::vector<std::string> { "Disc1/", "Disc2/", "Disc3/" }));

    // A lone CD without its companions is its own root.
    TempDir lone;
    TempDir spare;
    write_cds(lone / "cd1", spare / "cd2", spare / "cd3");
    auto alone = Quelvara5Source::disc_root(lone / "cd1");
    ASSERT_TRUE(alone);
    // CD 1 has the header, so even alone it forms a layered set. CD 3 below has CD 2 beside it but
    // no header, and comes back as a plain folder.
    EXPECT_TRUE(std::dynamic_pointer_cast<const Layered>(*alone));
    EXPECT_EQ(root_folder(Quelvara5Source::disc_root(spare / "cd3")), spare / "cd3");
}

TEST(Quelvara5DiscRoot, Images)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    TempDir dir;
    write_cds(dir / "cds" / "cd1", dir / "cds" / "cd2", dir / "cds" / "cd3");
    // One image per CD, all in one folder, so that the folder itself can be opened as a set.
    for (auto const* cd : { "cd1", "cd2", "cd3" })
        make_iso(dir / "cds" / cd, dir / "images" / fmt::format("{}.iso", cd));
    write_dvd(dir / "dvd");
    make_iso(dir / "dvd", dir / "dvd.iso");
    quelvara_testing::write_file(dir / "plain" / "readme.txt", "x");
    make_iso(dir / "plain", dir / "plain.iso");

    auto images = Quelvara5Source::disc_root(dir / "images");
    ASSERT_TRUE(images);
    // A folder of images becomes a DiscSet, not the Layered that folders of files give; a single
    // DVD image below becomes a DiscImage.
    auto set = std::dynamic_pointer_cast<const quelvara_data::DiscSet>(*images);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->images().size(), 3u);
    auto dvd = Quelvara5Source::disc_root(dir / "dvd.iso");
    ASSERT_TRUE(dvd);
    EXPECT_TRUE(std::dynamic_pointer_cast<const quelvara_data::DiscImage>(*dvd));
    EXPECT_TRUE(Quelvara5Source::disc_root(dir / "images" / "cd2.iso"));
    // A readable image without game files and an image that does not exist give the same answer,
    // nullopt.
    EXPECT_EQ(Quelvara5Source::disc_root(dir / "plain.iso"), std::nullopt);
    EXPECT_EQ(Quelvara5Source::disc_root(dir / "none.iso"), std::nullopt);
}

} // namespace

} // namespace quelvara5_cds_test

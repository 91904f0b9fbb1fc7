// Tests of game 5's source over each of its forms: DVD folders and images,
// language places, CD sets and images, installed trees and the "datas"
// folder, with the exact error of each form that does not open.
#include "quelvara3_data/quelvara5/cds.h"
#include "quelvara3_data/quelvara5/source.h"

#include "quelvara_test_support/q5_media.h"

#include <gtest/gtest.h>

namespace quelvara5_source_test {

namespace {

using namespace quelvara3_data::quelvara5;
using namespace q5_media;

std::string text_of(std::optional<quelvara_data::ByteVec> const& bytes)
{
    if (!bytes)
        return "<none>";
    return std::string(bytes->begin(), bytes->end());
}

// A failed open is recorded here with its message and gives null, because a fatal ASSERT cannot be
// used in a function that returns a value. Callers therefore need ASSERT_TRUE on the result before
// they dereference it. Tests that must recognise a generated program pass their own table in place
// of the shipped one.
SharedQuelvara5Source open_ok(fs::path const& path, BuildTable const& builds = BuildTable::shipped())
{
    auto source = Quelvara5Source::open(path, builds);
    if (!source) {
        ADD_FAILURE() << "open " << path << ": " << message(source.error());
        return nullptr;
    }
    return *source;
}

// On an unexpected success the failure is recorded before the default error is returned, so the
// test fails even if that default happened to equal the expected error.
OpenError open_error(fs::path const& path)
{
    auto source = Quelvara5Source::open(path);
    if (source) {
        ADD_FAILURE() << "open " << path << " succeeded";
        return {};
    }
    return source.error();
}

// Clears the CD copy folders when a test that set them ends.
struct CopyDirsReset {
    // A destructor also runs when a failed ASSERT returns early from the test body. Without it the
    // folders would stay registered for later tests in the same process.
    ~CopyDirsReset() { set_cd_copy_dirs({}); }
};

// ---------------------------------------------------------------------------
// Errors

TEST(Quelvara5OpenError, Texts)
{
    // The texts are matched in full, since file names and reasons are put into them: "german"
    // appears both as the language and inside DATAS_german.cab, and several missing files are
    // joined with ", ".
    std::vector<std::pair<OpenError, std::string>> cases {
        { OpenError::no_data(), "no data of Hollowmere here (DATAS.cab, a disc image, or a Datas folder)" },
        { OpenError::bad_cabinet("not a Microsoft cabinet"), "DATAS.cab: not a Microsoft cabinet" },
        { OpenError::no_language(), "no language's data (DATAS_<language>.cab)" },
        { OpenError::missing_language("german"), "no german data here (DATAS_german.cab)" },
        { OpenError::missing_cds({ "data2.cab", "data3.cab" }),
            "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together" },
        { OpenError::bad_installer("the InstallShield header is truncated"), "data1.hdr: the InstallShield header is truncated" },
        { OpenError::damaged_cds({ "data1.cab" }), "data1.cab: damaged, not the whole file of the CD: copy it again from its CD" },
    };
    for (auto const& [error, text] : cases)
        EXPECT_EQ(message(error), text);
    EXPECT_EQ(name(Form::DiscImage), "DiscImage");
    EXPECT_EQ(name(Release::Collection), "Collection");
}

// ---------------------------------------------------------------------------
// The DVD

TEST(Quelvara5Dvd, OpensFolderWithLanguageCabinets)
{
    TempDir dir;
    // The program's bytes are kept because the end of the test needs their size and MD5 digest to
    // register exactly this program in a table.
    auto const exe = program(4096, 0x451d292a);
    write_dvd(dir.path(), { .program = exe });
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->form(), Form::DiscFolder);
    EXPECT_EQ(source->release(), Release::Dvd);
    EXPECT_EQ(source->prefix(), "datas/");
    EXPECT_EQ(source->languages(), (std::vector<std::string> { "english", "french" }));
    EXPECT_EQ(source->chosen_language(), std::nullopt);
    // A locale code is matched to a language of the medium, "fr_FR" to "french". With no wish at
    // all the answer here is "english".
    EXPECT_EQ(source->language("fr_FR"), "french");
    EXPECT_EQ(source->language(std::nullopt), "english");
    ASSERT_TRUE(source->cabinets());
    // Three cabinets are open: the main one and one for each of the two languages.
    EXPECT_EQ(source->cabinets()->cabinets().size(), 3u);
    EXPECT_FALSE(source->installer_files());
    EXPECT_EQ(source->exe_name(), "hollowmere.exe");
    ASSERT_TRUE(source->exe());

    // Lookups ignore case and take either separator. The expected text must use the stored
    // spelling, because content() writes the name it is given into the text.
    EXPECT_EQ(text_of(source->read("Datas\\Scenes\\hall\\HALL.jp6")), content("datas\\scenes\\hall\\hall.jp6"));
    EXPECT_EQ(text_of(source->read("datas/sounds/french/hello.ogg")), content("datas\\sounds\\french\\hello.ogg"));
    EXPECT_EQ(source->size("datas/warps/hall.wrp"), content("datas\\warps\\hall.wrp").size());
    EXPECT_EQ(source->read("datas/missing.txt"), std::nullopt);
    EXPECT_TRUE(source->has_dir("DATAS/texts/menu"));
    auto menu = source->list("datas/texts/menu");
    // The order of a listing is not part of what is checked, so it is sorted before the
    // comparison.
    std::ranges::sort(menu);
    EXPECT_EQ(menu, (std::vector<std::string> { "english", "french" }));

    // The generated program is a PE file of no known build.
    auto build = source->build();
    // The result has two levels. An empty outer value means there is no program to identify; a
    // filled one holds either the known build or the reason it was not recognised. Both levels
    // must be checked before error() is read.
    ASSERT_TRUE(build.has_value());
    ASSERT_FALSE(build->has_value());
    EXPECT_EQ(build->error().kind, ExeErrorKind::NotKnown);
    EXPECT_EQ(build->error().program_size, 4096u);

    // A table holding it names it.
    BuildTable table;
    // The entry has to agree with the program in size, digest and stamp, here the same 0x451d292a
    // that was passed to program(). The table is handed over at open, so the folder is opened a
    // second time to use it.
    table.add({ "test-dvd", "Test DVD", exe.size(), quelvara_formats::md5::digest(exe), 0x451d292a });
    auto known = open_ok(dir.path(), table);
    ASSERT_TRUE(known && known->build() && known->build()->has_value());
    EXPECT_EQ((*known->build())->id, "test-dvd");
}

TEST(Quelvara5Dvd, WarmProgressOnlyForCabinetPaths)
{
    TempDir dir;
    write_dvd(dir.path());
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    // 4 << 20 is 4194304. A path inside a cabinet gives a pair, and its first number must have
    // reached the second without any read before it. A path the cabinets do not hold gives
    // nullopt, and so does an existing file of a plain tree, as checked below.
    auto progress = source->warm_progress("datas/videos/intro.bik", 4 << 20);
    ASSERT_TRUE(progress);
    EXPECT_GE(progress->first, progress->second);
    EXPECT_EQ(source->warm_progress("datas/videos/none.bik", 4 << 20), std::nullopt);

    TempDir tree;
    write_tree(tree.path());
    auto installed = open_ok(tree.path());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->warm_progress("datas/videos/intro.bik", 4 << 20), std::nullopt);
}

TEST(Quelvara5Dvd, ProgramIsOptional)
{
    TempDir dir;
    write_dvd(dir.path(), { .program = std::nullopt });
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->exe());
    // This is the empty outer level: no program means no build result at all, not a NotKnown
    // error.
    EXPECT_FALSE(source->build().has_value());
}

TEST(Quelvara5Dvd, LanguagesInTheMainCabinet)
{
    TempDir dir;
    // The empty list removes the default language cabinets, so the only string table lies in
    // DATAS.cab. Its folder is spelled "German", yet the language is reported in lower case.
    write_dvd(dir.path(), { .main_languages = { "German" }, .language_cabinets = {} });
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->languages(), (std::vector<std::string> { "german" }));
    // English is not on this medium, so the request falls back to the one language there is.
    EXPECT_EQ(source->language("en"), "german");
}

TEST(Quelvara5Dvd, ErrorsOfItsCabinets)
{
    // Each row makes its own damage in a fresh folder, so no row sees the files of another; `what`
    // names the row when a check fails.
    struct Case {
        std::string what;
        std::function<void(fs::path const&)> make;
        OpenError error;
    };
    std::vector<Case> cases {
        { "main cabinet of other bytes",
            [](fs::path const& d) {
                write_dvd(d);
                // Only the main cabinet is replaced. The language cabinets beside it stay whole,
                // which shows that they cannot make up for a bad DATAS.cab.
                quelvara_testing::write_file(d / "DATAS.cab", std::string(200, 'x'));
            },
            OpenError::bad_cabinet("not a Microsoft cabinet") },
        { "main cabinet cut short",
            [](fs::path const& d) {
                write_dvd(d);
                auto bytes = quelvara_testing::read_file(d / "DATAS.cab");
                // The first 40 bytes still carry the cabinet signature, so the file is recognised
                // as a cabinet and reported as truncated. The 200 'x' bytes of the row above fail
                // at the signature instead.
                bytes.resize(40);
                quelvara_testing::write_file(d / "DATAS.cab", bytes);
            },
            OpenError::bad_cabinet("the cabinet is truncated") },
        { "no string table anywhere", [](fs::path const& d) { write_dvd(d, { .language_cabinets = {} }); }, OpenError::no_language() },
        { "only a damaged language cabinet",
            [](fs::path const& d) {
                write_dvd(d, { .language_cabinets = {} });
                // A damaged language cabinet is passed over, not reported by name, so the outcome
                // equals that of a folder with no language at all. Only damage to the main cabinet
                // gives bad_cabinet in these rows.
                quelvara_testing::write_file(d / "DATAS_english.cab", std::string(100, 'x'));
            },
            OpenError::no_language() },
    };
    for (auto const& c : cases) {
        TempDir dir;
        c.make(dir.path());
        EXPECT_EQ(open_error(dir.path()), c.error) << c.what;
        // Recognising a medium is separate from opening it: a folder with damaged cabinets still
        // counts as the game's, although open returns an error.
        EXPECT_TRUE(holds_quelvara5(dir.path())) << c.what;
    }
}

TEST(Quelvara5Dvd, DamagedLanguageCabinetIsLeftOut)
{
    TempDir dir;
    write_dvd(dir.path());
    // The file name alone does not add a language. "german" must be missing from the list and the
    // cabinet count must stay at three.
    quelvara_testing::write_file(dir / "DATAS_german.cab", std::string(100, 'x'));
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->languages(), (std::vector<std::string> { "english", "french" }));
    EXPECT_EQ(source->cabinets()->cabinets().size(), 3u);
}

TEST(Quelvara5Dvd, NothingHere)
{
    TempDir dir;
    fs::create_directories(dir / "empty");
    quelvara_testing::write_file(dir / "notes.txt", "x");
    // An empty folder, a path that does not exist and a plain file of another kind all end in the
    // same error, and none of them is taken for the game.
    for (auto const& path : { dir / "empty", dir / "missing", dir / "notes.txt" }) {
        EXPECT_EQ(open_error(path), OpenError::no_data()) << path;
        EXPECT_FALSE(holds_quelvara5(path)) << path;
    }
}

TEST(Quelvara5Dvd, ImageAndFolderOfImages)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    TempDir dir;
    write_dvd(dir / "tree");
    make_iso(dir / "tree", dir / "images" / "dvd.iso");
    // The image itself and the folder that holds it must open alike. The form is DiscImage in both
    // cases, even though the second path is a folder.
    for (auto const& path : { dir / "images" / "dvd.iso", dir / "images" }) {
        auto source = open_ok(path);
        ASSERT_TRUE(source) << path;
        EXPECT_EQ(source->form(), Form::DiscImage);
        EXPECT_EQ(source->release(), Release::Dvd);
        EXPECT_EQ(source->languages(), (std::vector<std::string> { "english", "french" }));
        EXPECT_TRUE(source->exe());
        EXPECT_EQ(text_of(source->read("datas/scripts/main.lua")), content("datas\\scripts\\main.lua"));
    }
}

// ---------------------------------------------------------------------------
// Language places

TEST(Quelvara5Place, OpensTheFolderInThatLanguage)
{
    TempDir dir;
    write_dvd(dir.path());
    // A language place is a path of the form DATAS_<language>.cab. Its name is read in any case,
    // and the folder around it is opened with that language chosen.
    auto source = open_ok(dir / "DATAS_French.CAB");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->chosen_language(), "french");
    // The language of the place wins over the request: asking for "en" still gives "french".
    EXPECT_EQ(source->language("en"), "french");

    // No such cabinet exists, but the folder around it holds the game. The error can therefore
    // name the missing language, where the same kind of path in an empty folder gives no_data.
    auto error = open_error(dir / "DATAS_German.cab");
    EXPECT_EQ(error, OpenError::missing_language("german"));
    EXPECT_EQ(message(error), "no german data here (DATAS_german.cab)");
    EXPECT_TRUE(holds_quelvara5(dir / "DATAS_German.cab"));

    // Beside no game the place is nothing.
    TempDir empty;
    EXPECT_EQ(open_error(empty / "DATAS_french.cab"), OpenError::no_data());
}

TEST(Quelvara5Place, PlacesOfAFolderInInstallerOrder)
{
    TempDir dir;
    // English data lies in the main cabinet, French in its own: the
    // French cabinet is the only language cabinet, English still comes first.
    write_dvd(dir.path(), { .main_languages = { "english" }, .language_cabinets = { { "DATAS_French.cab", "french" } } });
    auto places = language_places(dir.path());
    // The first path is made up from the language found in the main cabinet, and no file of that
    // name was written. The second keeps the spelling it has on disk, with its capital F.
    ASSERT_EQ(places, (std::vector<fs::path> { dir / "DATAS_english.cab", dir / "DATAS_French.cab" }));
    // The made-up place must open like a real one, since its language is found in DATAS.cab.
    auto english = open_ok(places[0]);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->chosen_language(), "english");

    // A place already stands for one language, so it is not split into places again.
    EXPECT_TRUE(language_places(places[1]).empty());

    TempDir one;
    write_dvd(one.path(), { .language_cabinets = { { "DATAS_french.cab", "french" } } });
    // With a single language there is nothing to choose between, so the list is empty, as it is
    // for a folder that does not exist.
    EXPECT_TRUE(language_places(one.path()).empty());
    EXPECT_TRUE(language_places(one / "nothing").empty());
}

// ---------------------------------------------------------------------------
// Installed trees and the "datas" folder

TEST(Quelvara5Tree, FormsOfInstalledTrees)
{
    auto exe = program(8192, 0x453f5758, "collection");
    BuildTable table;
    // The Collection is told by the id of the recognised build, so the table has to list this very
    // program under kCollectionBuild.
    table.add({ std::string(kCollectionBuild), "Collection", exe.size(), quelvara_formats::md5::digest(exe), 0x453f5758 });
    // The first three fields describe the tree to write, the last three what the source must
    // report about it.
    struct Case {
        std::string program_name;
        bool cd_logo;
        quelvara_data::ByteVec program_bytes;
        std::string exe_name;
        bool has_exe;
        Release release;
    };
    // A recognised Collection program decides the release even when the CD logo film is present.
    // Otherwise the film means Cd and its absence Dvd. The name in the root is reported in lower
    // case however the file is spelled, and it is reported even when there is no program. Bytes
    // that are no program still count as a present file but name no release.
    std::vector<Case> cases {
        { "hollowmere.exe", false, program(), "hollowmere.exe", true, Release::Dvd },
        { "Hollowmere.EXE", true, program(), "hollowmere.exe", true, Release::Cd },
        { "bin/Hollowmere.exe", true, program(), "bin/Hollowmere.exe", true, Release::Cd },
        { "", false, {}, "hollowmere.exe", false, Release::Dvd },
        { "hollowmere.exe", false, exe, "hollowmere.exe", true, Release::Collection },
        { "hollowmere.exe", true, exe, "hollowmere.exe", true, Release::Collection },
        { "hollowmere.exe", false, bytes_of("not a program"), "hollowmere.exe", true, Release::Dvd },
    };
    for (auto const& c : cases) {
        TempDir dir;
        write_tree(dir.path(), { .cd_logo = c.cd_logo, .program_name = c.program_name, .program = c.program_bytes });
        auto source = open_ok(dir.path(), table);
        ASSERT_TRUE(source) << c.program_name;
        EXPECT_EQ(source->form(), Form::Tree);
        EXPECT_EQ(source->prefix(), "datas/");
        EXPECT_EQ(source->exe_name(), c.exe_name) << c.program_name;
        EXPECT_EQ(static_cast<bool>(source->exe()), c.has_exe) << c.program_name;
        EXPECT_EQ(source->release(), c.release) << c.program_name << " " << c.cd_logo;
        EXPECT_EQ(text_of(source->read("datas/warps/hall.wrp")), content("datas\\warps\\hall.wrp"));
    }
}

TEST(Quelvara5Tree, DatasFolderItself)
{
    for (bool cd_logo : { false, true }) {
        TempDir dir;
        write_tree(dir.path(), { .cd_logo = cd_logo });
        quelvara_testing::write_file(dir / "datas" / "beside.txt", "beside");
        auto source = open_ok(dir / "datas");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->form(), Form::Tree);
        // The opened folder is already "datas", so the prefix is empty, and neither a program nor
        // a build is found from it.
        EXPECT_EQ(source->prefix(), "");
        EXPECT_FALSE(source->exe());
        EXPECT_FALSE(source->build().has_value());
        EXPECT_EQ(source->release(), cd_logo ? Release::Cd : Release::Dvd);
        EXPECT_EQ(text_of(source->read("datas/scenes/hall/hall.jp6")), content("datas\\scenes\\hall\\hall.jp6"));
        // Game paths keep their leading "datas" although the opened folder has none inside it, so
        // the bare name must stand for the folder itself.
        EXPECT_TRUE(source->has_dir("datas"));
        auto top = source->list("datas");
        EXPECT_TRUE(std::ranges::find(top, "scenes") != top.end());
        // Reads beside the medium take the path as it is.
        EXPECT_EQ(text_of(source->read_beside("beside.txt")), "beside");
        // Nothing is stripped here, so this path asks for a second "datas" folder inside the
        // first. read() does map the prefix away and reaches the same file as
        // read_beside("beside.txt").
        EXPECT_EQ(source->read_beside("datas/beside.txt"), std::nullopt);
        EXPECT_EQ(source->read("datas/beside.txt"), source->read_beside("beside.txt"));
    }
}

TEST(Quelvara5Tree, MapsGamePaths)
{
    TempDir dir;
    write_tree(dir.path());
    auto tree = open_ok(dir.path());
    auto datas = open_ok(dir / "datas");
    ASSERT_TRUE(tree && datas);
    // The columns are the path asked for, its mapping in the tree and its mapping in the bare
    // "datas" folder. Empty pieces and "." are dropped, so "//datas//a/./b" becomes "datas/a/b",
    // and then "a/b" without the prefix. Only a whole first piece counts as the prefix, which
    // leaves "datasx/a" alone. The prefix becomes lower case, while later pieces such as "Scenes"
    // keep theirs.
    std::vector<std::tuple<std::string, std::string, std::string>> cases {
        { "Datas\\Scenes\\.\\x.jp6", "datas/Scenes/x.jp6", "Scenes/x.jp6" },
        { "datas", "datas", "" },
        { "DATAS/", "datas", "" },
        { "bin/Hollowmere.exe", "bin/Hollowmere.exe", "bin/Hollowmere.exe" },
        { "//datas//a/./b", "datas/a/b", "a/b" },
        { "datasx/a", "datasx/a", "datasx/a" },
        { "datas/../x", "datas/../x", "../x" },
        { "", "", "" },
    };
    for (auto const& [path, with_prefix, without] : cases) {
        EXPECT_EQ(tree->map(path), with_prefix) << path;
        EXPECT_EQ(datas->map(path), without) << path;
    }
    // ".." stays a piece, so it never climbs out of the folder.
    EXPECT_EQ(tree->read("datas/../hollowmere.exe"), std::nullopt);
}

TEST(Quelvara5Tree, IncompleteTreeIsNothing)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "datas" / "scenes" / "a.jp6", "x");
    EXPECT_EQ(open_error(dir.path()), OpenError::no_data());
    // Scenes alone do not make a game folder. With warps beside them the tree is recognised, and
    // the error moves on to the missing language.
    quelvara_testing::write_file(dir / "datas" / "warps" / "a.wrp", "x");
    EXPECT_EQ(open_error(dir.path()), OpenError::no_language());
}

// ---------------------------------------------------------------------------
// CD sets

TEST(Quelvara5Cds, SubfoldersOfOneFolderInAnyCase)
{
    TempDir dir;
    // The three names differ in case, so the set is found only if the folder names are compared
    // without regard to it.
    write_cds(dir / "Disc1", dir / "disc2", dir / "DISC3", { .program = cd_program(8192) });
    auto source = open_ok(dir.path());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->form(), Form::DiscFolder);
    EXPECT_EQ(source->release(), Release::Cd);
    EXPECT_EQ(source->exe_name(), "bin/Hollowmere.exe");
    EXPECT_TRUE(source->exe());
    EXPECT_TRUE(source->installer_files());
    EXPECT_FALSE(source->cabinets());
    EXPECT_EQ(source->languages(), (std::vector<std::string> { "english", "french" }));
    // Files of each volume.
    EXPECT_EQ(text_of(source->read("datas/scenes/hall/hall.jp6")), installed_content("datas\\scenes\\hall\\hall.jp6"));
    EXPECT_EQ(text_of(source->read("datas/videos/Logo_QZM.bik")), installed_content("datas\\videos\\Logo_QZM.bik"));
    EXPECT_EQ(text_of(source->read("datas/scripts/main.lua")), installed_content("datas\\scripts\\main.lua"));
    auto build = source->build();
    ASSERT_TRUE(build);
    // The program is found but matches no shipped build; the error carries its size, the 8192
    // bytes asked for above.
    EXPECT_EQ(build->error().program_size, 8192u);
}

TEST(Quelvara5Cds, SiblingFoldersAndImages)
{
    TempDir dir;
    write_cds(dir / "cds" / "cd1", dir / "cds" / "cd2", dir / "cds" / "cd3");
    for (auto const* cd : { "cd1", "cd2", "cd3" }) {
        // Any one of the three folders leads to the whole set, including the second and third,
        // which hold no header themselves.
        auto source = open_ok(dir / "cds" / cd);
        ASSERT_TRUE(source) << cd;
        EXPECT_EQ(source->form(), Form::DiscFolder);
        EXPECT_EQ(source->release(), Release::Cd);
        EXPECT_EQ(text_of(source->read("datas/scripts/main.lua")), installed_content("datas\\scripts\\main.lua")) << cd;
        // The program of the first CD is found through the set.
        EXPECT_TRUE(source->exe()) << cd;
    }

    // The folder checks above have already run. The skip leaves out only the images, and an
    // earlier failure still counts.
    if (!quelvara_testing::have_tool("genisoimage"))
        GTEST_SKIP() << "genisoimage is not installed";
    for (auto const* cd : { "cd1", "cd2", "cd3" })
        make_iso(dir / "cds" / cd, dir / "images" / fmt::format("{}.iso", cd));
    // Three images in one folder are joined into one set, just as the three sibling folders were.
    auto images = open_ok(dir / "images");
    ASSERT_TRUE(images);
    EXPECT_EQ(images->form(), Form::DiscImage);
    EXPECT_EQ(images->release(), Release::Cd);
    EXPECT_EQ(text_of(images->read("datas/scripts/main.lua")), installed_content("datas\\scripts\\main.lua"));

    // One CD image alone is not completed from the others.
    auto one = open_error(dir / "images" / "cd1.iso");
    EXPECT_EQ(one, OpenError::missing_cds({ "data2.cab", "data3.cab" }));
    EXPECT_EQ(open_error(dir / "images" / "cd2.iso"), OpenError::no_data());
}

TEST(Quelvara5Cds, FirstCdAloneMissesTheOthers)
{
    TempDir dir;
    TempDir spare;
    // The later CDs go to another temporary folder, so the search beside cd1 cannot find them.
    write_cds(dir / "cd1", spare / "cd2", spare / "cd3");
    auto error = open_error(dir / "cd1");
    EXPECT_EQ(error, OpenError::missing_cds({ "data2.cab", "data3.cab" }));
    EXPECT_EQ(message(error), "the other CDs' files are missing (data2.cab, data3.cab): the three CDs are needed together");
    EXPECT_TRUE(holds_quelvara5(dir / "cd1"));
    // A later CD alone holds no header: nothing here.
    EXPECT_EQ(open_error(spare / "cd2"), OpenError::no_data());
}

TEST(Quelvara5Cds, CopyFolderCompletesAMountedCd)
{
    CopyDirsReset reset;
    TempDir dir;
    // The first two CDs share one folder. The third lies a level deeper, under "drive", so that
    // "copy" is not its sibling and only the registration can join them.
    write_cds(dir / "copy", dir / "copy", dir / "drive" / "mounted");
    // Without the copy folder registered the mounted CD is alone.
    EXPECT_EQ(open_error(dir / "drive" / "mounted"), OpenError::no_data());
    set_cd_copy_dirs({ dir / "copy" });
    auto source = open_ok(dir / "drive" / "mounted");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->release(), Release::Cd);
    EXPECT_EQ(text_of(source->read("datas/scripts/main.lua")), installed_content("datas\\scripts\\main.lua"));
    auto set = cd_set_around(dir / "drive" / "mounted", true);
    ASSERT_TRUE(set);
    // Two layers for three CDs, because the first two were written to one folder. The copy folder
    // comes before the mounted CD, which the root of the first layer confirms.
    ASSERT_EQ(set->layers().size(), 2u);
    auto first = std::dynamic_pointer_cast<const quelvara_data::StdDir>(set->layers()[0].source);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->root(), dir / "copy");
}

TEST(Quelvara5Cds, ErrorsOfTheHeader)
{
    struct Case {
        std::string what;
        std::function<void(fs::path const&)> make;
        OpenError error;
    };
    std::vector<Case> cases {
        { "header cut short",
            [](fs::path const& d) {
                write_cds(d / "cd1", d / "cd2", d / "cd3");
                auto bytes = quelvara_testing::read_file(d / "cd1" / "data1.hdr");
                // 0x210 is 528 bytes. The start of the header survives, so it is recognised and
                // found too short. The 600 'x' bytes used below are longer but fail as no
                // InstallShield file at all.
                bytes.resize(0x210);
                quelvara_testing::write_file(d / "cd1" / "data1.hdr", bytes);
            },
            OpenError::bad_installer("the InstallShield header is truncated") },
        { "the set of another program", [](fs::path const& d) { write_installer(d / "cd1", { .game = false }); }, OpenError::no_data() },
        // Damaged files of a complete set are told as damaged, never as CDs
        // still to insert.
        { "a header of other bytes",
            [](fs::path const& d) {
                write_cds(d / "cd1", d / "cd2", d / "cd3");
                // The other files of the set are in place, so the bad header is reported as such.
                // The same 600 bytes with nothing around them give no_data in the last row.
                quelvara_testing::write_file(d / "cd1" / "data1.hdr", std::string(600, 'x'));
            },
            OpenError::bad_installer("not an InstallShield cabinet") },
        { "a first cabinet of other bytes",
            [](fs::path const& d) {
                write_cds(d / "cd1", d / "cd2", d / "cd3");
                quelvara_testing::write_file(d / "cd1" / "data1.cab", std::string(600, 'x'));
            },
            OpenError::damaged_cds({ "data1.cab" }) },
        { "a header of other bytes alone", [](fs::path const& d) { quelvara_testing::write_file(d / "cd1" / "data1.hdr", std::string(600, 'x')); },
            OpenError::no_data() },
    };
    for (auto const& c : cases) {
        TempDir dir;
        c.make(dir.path());
        // The open starts at cd1, so rows that wrote cd2 and cd3 beside it are judged as complete
        // sets.
        EXPECT_EQ(open_error(dir / "cd1"), c.error) << c.what;
    }
}

TEST(Quelvara5Cds, DvdWinsOverCdVolumes)
{
    TempDir dir;
    write_dvd(dir / "both");
    TempDir spare;
    // The folder gets the DVD files and the first CD, while the other two CDs stay out of reach.
    // Taken as a CD set it would lack two volumes, so a successful open shows that the DVD is
    // preferred.
    write_cds(dir / "both", spare / "cd2", spare / "cd3");
    auto source = open_ok(dir / "both");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->release(), Release::Dvd);
    EXPECT_TRUE(source->cabinets());
    EXPECT_FALSE(source->installer_files());
}

} // namespace

} // namespace quelvara5_source_test

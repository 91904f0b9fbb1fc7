// The DVD layout: language rows, side checks and the mapped file source.
#include "quelvara_data/dvd.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace dvd_tests_file {

using namespace quelvara_data;

namespace {

ByteVec bytes(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// Both sides get one file in each shared folder, except that false leaves UBB_VUE off FACE_B. The
// Spanish files are there either way, so the flag exercises the side check apart from the language
// check.
std::shared_ptr<MemFiles> dvd(bool side_b_complete)
{
    auto files = std::make_shared<MemFiles>();
    for (auto side : { "FACE_A", "FACE_B" }) {
        for (auto shared : kSharedSideFolders) {
            // side is a char pointer, so without the string_view the == would compare addresses
            // instead of text.
            if (!side_b_complete && std::string_view(side) == "FACE_B" && shared == "UBB_VUE")
                continue;
            files->insert(fmt::format("{}/{}/x.dat", side, shared), bytes(shared));
        }
    }
    files->insert("FACE_A/ENG/QUELVARA.EXE", bytes("eng"));
    files->insert("FACE_A/HOL/QUELVARA.EXE", bytes("hol"));
    // A language folder without QUELVARA.EXE, which must not count as a language.
    files->insert("FACE_A/FRA/readme.txt", bytes("no exe"));
    files->insert("FACE_B/ESP/QUELVARA.EXE", bytes("esp"));
    files->insert("FACE_B/ESP/SCENAR/a.scn", bytes("scenar esp"));
    files->insert("FACE_B/dialog/line.txt", bytes("dialog b"));
    return files;
}

} // namespace

TEST(DvdLanguage, RowsBySideAndFolder)
{
    EXPECT_FALSE(DvdLanguage::of("face_b", "eng"));
    auto dutch = DvdLanguage::of("FACE_A", "Hol");
    ASSERT_TRUE(dutch);
    EXPECT_EQ(dutch->language, "Dutch");
    EXPECT_EQ(DvdLanguage::of("Face_B", "jap")->language, "Japanese");
    EXPECT_FALSE(DvdLanguage::of("FACE_C", "ENG"));
    // This name and ENGL below are valid ones plus one letter, so a prefix match is not enough.
    EXPECT_FALSE(DvdLanguage::of("FACE_AA", "ENG"));
    EXPECT_FALSE(DvdLanguage::of("FACE_A", "ENGL"));
    EXPECT_FALSE(DvdLanguage::of("DISC_A", "ENG"));
    EXPECT_EQ(dvd_languages().size(), 8u);
}

TEST(DvdLanguage, LanguagesOfCompleteSides)
{
    auto files = dvd(false);
    EXPECT_TRUE(has_side(*files, DvdSide::A));
    EXPECT_FALSE(has_side(*files, DvdSide::B));
    auto langs = languages_in(*files);
    ASSERT_EQ(langs.size(), 2u);
    EXPECT_EQ(langs[0].folder, "ENG");
    EXPECT_EQ(langs[1].folder, "HOL");
    // ENG and HOL from side A plus ESP, now that side B is whole; FRA still fails for want of its
    // exe.
    EXPECT_EQ(languages_in(*dvd(true)).size(), 3u);
}

TEST(DvdFiles, OpensOnlyCompleteLanguages)
{
    EXPECT_FALSE(DvdFiles::open(dvd(false), *DvdLanguage::of("FACE_B", "ESP")));
    EXPECT_TRUE(DvdFiles::open(dvd(true), *DvdLanguage::of("FACE_B", "ESP")));
    EXPECT_FALSE(DvdFiles::open(dvd(true), *DvdLanguage::of("FACE_A", "FRA")));
}

TEST(DvdFiles, MapsSharedAndLanguageFolders)
{
    auto spanish = DvdFiles::open(dvd(true), *DvdLanguage::of("FACE_B", "ESP"));
    ASSERT_TRUE(spanish);
    // A marker text stands for a missing file, which keeps it apart from an empty one.
    auto read = [&](std::string_view p) {
        auto b = spanish->read(p);
        return b ? std::string(b->begin(), b->end()) : std::string("<none>");
    };
    EXPECT_EQ(read("dialog\\line.txt"), "dialog b");
    EXPECT_EQ(read("SCENAR\\A.SCN"), "scenar esp");
    EXPECT_EQ(read("quelvara.exe"), "esp");
    EXPECT_TRUE(spanish->has_dir("scenar"));
    EXPECT_TRUE(spanish->has_dir("UBB_VUE"));
    // The root lists the language folder alone, in lower case, though has_dir finds the shared
    // UBB_VUE just above.
    EXPECT_EQ(spanish->list(""), (std::vector<std::string> { "quelvara.exe", "scenar" }));

    auto english = DvdFiles::open(dvd(true), *DvdLanguage::of("FACE_A", "ENG"));
    EXPECT_EQ(english->map("Wam\\place.wam"), "FACE_A/Wam/place.wam");
    EXPECT_EQ(english->map("quelvara.exe"), "FACE_A/ENG/quelvara.exe");
    EXPECT_EQ(english->map("/"), "FACE_A/ENG");
    // The whole first piece decides: wamx is not the shared wam, so the path falls to the language
    // folder.
    EXPECT_EQ(english->map("\\wamx\\a"), "FACE_A/ENG/wamx/a");
    EXPECT_EQ(english->map("puzzles"), "FACE_A/puzzles");
}

TEST(DvdFiles, DotPiecesNeverLeaveTheLanguage)
{
    auto english = DvdFiles::open(dvd(true), *DvdLanguage::of("FACE_A", "ENG"));
    EXPECT_FALSE(english->map("..\\HOL\\QUELVARA.EXE"));
    EXPECT_FALSE(english->read("../HOL/QUELVARA.EXE"));
    // This one starts in a shared folder: the first pair of dots climbs to FACE_A, the second to
    // the disc root.
    EXPECT_FALSE(english->map("wam/../../FACE_B/ESP/QUELVARA.EXE"));
}

} // namespace dvd_tests_file

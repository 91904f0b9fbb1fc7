// Game 5's edition labels, titles and years, and the description the game
// library shows for DVD, image, CD and installed places.
#include "quelvara_app/game5/q5.h"

#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace q5 = quelvara_app::q5;
using quelvara3_data::quelvara5::Form;
using quelvara3_data::quelvara5::OpenErrorKind;
using quelvara3_data::quelvara5::Quelvara5Source;
using quelvara3_data::quelvara5::Release;
using quelvara_testing::TempDir;

// Checks the labels, titles and description strings as exact text, so a change of wording or
// punctuation in the q5 functions fails here. The first three tests call pure lookups with values
// written in place and need no game files. The later ones open real fixture places, which the
// suite setup builds under one shared folder, and check the finished description, where title,
// year, label and languages are joined by commas. The last tests cover a copied CD set and a
// folder that fails to open.
TEST(Q5Edition, LabelTable)
{
    struct Case {
        Release release;
        Form form;
        // Changes the label only for a DVD or CD disc folder: an image or an installed tree reads
        // the same with either value.
        bool copy;
        std::string_view label;
    };
    std::vector<Case> cases {
        { Release::Collection, Form::Tree, false, "Quelvara Collection, installed" },
        { Release::Collection, Form::DiscFolder, true, "Quelvara Collection, installed" },
        { Release::Dvd, Form::DiscFolder, false, "DVD" },
        { Release::Dvd, Form::DiscFolder, true, "DVD, copied to this computer" },
        { Release::Cd, Form::DiscFolder, false, "3 CDs" },
        { Release::Cd, Form::DiscFolder, true, "CDs, copied to this computer" },
        { Release::Dvd, Form::DiscImage, false, "DVD image" },
        { Release::Dvd, Form::DiscImage, true, "DVD image" },
        { Release::Cd, Form::DiscImage, false, "CD images" },
        { Release::Cd, Form::DiscImage, true, "CD images" },
        { Release::Dvd, Form::Tree, false, "DVD, installed" },
        { Release::Cd, Form::Tree, true, "CDs, installed" },
    };
    // A scoped enum has no stream output, so a failing row is identified by the numbers of its
    // release and form and by the copy flag.
    for (auto const& c : cases)
        EXPECT_EQ(q5::edition_label(c.release, c.form, c.copy), c.label) << static_cast<int>(c.release) << " " << static_cast<int>(c.form) << " " << c.copy;
}

TEST(Q5Edition, TitlesAndYears)
{
    std::vector<std::string> french { "french" };
    std::vector<std::string> both { "english", "french" };
    std::vector<std::string> none;
    // The French title needs a DVD without English: french alone or an empty list gives Braisevow,
    // while english with french gives Embervow. The CD and Collection titles carry no subtitle.
    EXPECT_EQ(q5::game_title(Release::Dvd, french), "Hollowmere : Braisevow");
    EXPECT_EQ(q5::game_title(Release::Dvd, none), "Hollowmere : Braisevow");
    EXPECT_EQ(q5::game_title(Release::Dvd, both), "Hollowmere: Embervow");
    EXPECT_EQ(q5::game_title(Release::Cd, french), "Hollowmere");
    EXPECT_EQ(q5::game_title(Release::Collection, both), "Hollowmere");
    EXPECT_EQ(q5::release_year(Release::Dvd), 2006);
    EXPECT_EQ(q5::release_year(Release::Cd), 2007);
    EXPECT_EQ(q5::release_year(Release::Collection), 2014);
}

TEST(Q5Edition, FoldersInTheDataFolder)
{
    EXPECT_EQ(q5::saves_dir("/data"), fs::path("/data/quelvara5/saves"));
    EXPECT_EQ(q5::cab_index_dir("/data"), fs::path("/data/quelvara5/cabinets"));
}

// One fixture of each form, made once for the suite: the languages each
// holds are those the descriptions name.
class Q5EditionPlaces : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = quelvara_testing::made_once("Q5EditionPlaces", [](fs::path const& dir) {
            q5_media::write_dvd(dir / "french", { .language_cabinets = q5_media::language_cabinets({ "french" }) });
            q5_media::write_dvd(dir / "dvd", { .language_cabinets = q5_media::language_cabinets({ "english", "french" }) });
            // The image is made from the french folder, so it must come after the write_dvd call
            // that fills that folder.
            q5_media::make_iso(dir / "french", dir / "french.iso");
            q5_media::write_cds(dir / "cds/cd1", dir / "cds/cd2", dir / "cds/cd3", { .languages = { "english" } });
            q5_media::write_tree(dir / "tree", { .languages = { "english" }, .program_name = "" });
        });
    }
    // Static because SetUpTestSuite runs without a fixture object and each test gets a new one;
    // the tests only read below it.
    static inline fs::path s_dir;
};

TEST_F(Q5EditionPlaces, DescriptionsOfDiscsAndImages)
{
    struct Case {
        fs::path path;
        std::string description;
        bool can_copy;
    };
    // A place may be given as a folder, an image or a single cabinet. Picking DATAS_french.cab on
    // the two-language DVD names only French, yet the title stays Embervow because the disc also
    // holds English.
    std::vector<Case> cases {
        { s_dir / "french", "Hollowmere : Braisevow (2006), DVD, French", true },
        { s_dir / "french.iso", "Hollowmere : Braisevow (2006), DVD image, French", true },
        { s_dir / "dvd/DATAS_french.cab", "Hollowmere: Embervow (2006), DVD, French", true },
        { s_dir / "dvd/DATAS_english.cab", "Hollowmere: Embervow (2006), DVD, English", true },
        { s_dir / "cds/cd1", "Hollowmere (2007), 3 CDs, English", true },
        { s_dir / "tree", "Hollowmere: Embervow (2006), DVD, installed, English", false },
    };
    for (auto const& c : cases) {
        auto edition = q5::edition(c.path);
        // Stops before the result is dereferenced; the error is read only when opening failed.
        ASSERT_TRUE(edition) << c.path << ": " << quelvara3_data::quelvara5::message(edition.error());
        EXPECT_EQ(edition->description, c.description) << c.path;
        EXPECT_EQ(edition->can_copy, c.can_copy) << c.path;
    }
}

TEST_F(Q5EditionPlaces, ACopiedCdSetCannotBeCopiedAgain)
{
    auto source = Quelvara5Source::open(s_dir / "cds/cd1");
    ASSERT_TRUE(source);
    // The same cd1 gives "3 CDs" and can be copied when opened as a plain place; passing true
    // changes the label and clears can_copy. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(q5::edition_of(**source, true, std::nullopt), (q5::Edition { "Hollowmere (2007), CDs, copied to this computer, English", false }));
}

TEST_F(Q5EditionPlaces, AFolderWithoutTheGameGivesTheOpenError)
{
    TempDir empty;
    auto edition = q5::edition(empty.path());
    ASSERT_FALSE(edition);
    EXPECT_EQ(edition.error().kind, OpenErrorKind::NoData);
}

} // namespace

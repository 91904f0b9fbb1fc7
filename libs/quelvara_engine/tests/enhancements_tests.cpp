// The fix catalogue, the switches and the fixes that apply to generated
// installations of several builds.
#include "quelvara_engine/services/enhancements.h"

#include "g1_installs.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace enhancements_tests_file {

using namespace quelvara_engine;
using quelvara_testing::run;
using quelvara_testing::shell_quote;

namespace {

namespace fs = std::filesystem;

// Checks which fixes the catalogue lists, how the switches are stored and merged, and which fixes
// apply to generated installations. The first tests work on the bit set alone. The FixesOfGame
// tests queue installations in a batch, make them on disk, open them and compare the fixes found
// with those expected for the build and its data. This helper builds such an expected list: fixes
// 0 to 11, then the extra ones of the build, then the file notices. Lists are compared with their
// order, so the extra numbers must be given in rising order.
std::vector<BugFix> common_and(std::initializer_list<int> more)
{
    std::vector<BugFix> out;
    for (int i = 0; i <= 11; ++i)
        out.push_back(BugFix(i));
    for (int i : more)
        out.push_back(BugFix(i));
    // The file notices apply to every build.
    out.push_back(BugFix::FileNotices);
    return out;
}

} // namespace

TEST(BugFixCatalogue, KeysInBitOrder)
{
    auto cat = bug_fix_catalogue();
    // A fix's number is also its place in the catalogue, so a new entry has to be put at the index
    // of its enum value; otherwise looking it up by index would give the wrong texts.
    for (std::size_t i = 0; i < cat.size(); ++i)
        EXPECT_EQ(std::size_t(cat[i].fix), i);
    EXPECT_EQ(cat[0].key, "fix_music_loop");
    EXPECT_EQ(cat[10].key, "fix_any_disc");
    EXPECT_EQ(cat[20].key, "fix_startup_logos");
    EXPECT_EQ(cat[20].description[1], "DVD does not hold: the original shows two \"file not");
    EXPECT_EQ(cat[21].key, "fix_file_notices");
    EXPECT_EQ(bug_fix_from_key("fix_file_notices"), BugFix::FileNotices);
    EXPECT_EQ(bug_fix_from_key("fix_load_order"), BugFix::LoadOrder);
    // Keys match exactly, capitals included. An unknown key gives an empty result and not some
    // default fix.
    EXPECT_FALSE(bug_fix_from_key("FIX_LOAD_ORDER"));
    EXPECT_EQ(bug_fix_info(BugFix::SharpS).title, "German: the sharp s in the LOAD list");
}

TEST(BugFixes, Text)
{
    EXPECT_EQ(BugFixes::all().text(), "BugFixes(all)");
    EXPECT_EQ(BugFixes::none().text(), "BugFixes(none)");
    BugFixes some = BugFixes::all();
    // Load order is switched off first, yet the text names fix_any_disc first: the list does not
    // follow the order of the calls.
    some.set(BugFix::LoadOrder, false);
    some.set(BugFix::AnyDisc, false);
    EXPECT_EQ(some.text(), "BugFixes(all but fix_any_disc, fix_load_order)");
}

TEST(Enhancements, DefaultsAndBits)
{
    Enhancements e;
    // 22 ones, for bits 0 to 21. This number has to grow with the catalogue.
    EXPECT_EQ(e.fixes.bits, 0x3fffffu);
    EXPECT_FALSE(e.restored_content);
    EXPECT_FALSE(e.ui_ux);
    EXPECT_TRUE(e.arrow_keys);
    EXPECT_TRUE(e.background_run);
    e.fixes.set(BugFix::BarSlideOut, false);
    EXPECT_FALSE(e.fix(3));
    // Numbers wrap at 32: 35 reads the same bit as 3, which was just switched off, and 36 reads
    // bit 4, which is still on.
    EXPECT_FALSE(e.fix(35));
    EXPECT_TRUE(e.fix(36));
    EXPECT_EQ(Enhancements::original().fixes.bits, 0u);
    EXPECT_FALSE(Enhancements::original().arrow_keys);
}

TEST(Enhancements, WithChangesTakesOnlyEditedValues)
{
    Enhancements current;
    current.ui_ux = true;
    Enhancements before;
    Enhancements after;
    // Before and after are equal here, so nothing was edited and the current true stays, even
    // though both of them hold false.
    EXPECT_TRUE(Enhancements::with_changes(current, before, after).ui_ux);
    after.ui_ux = true;
    current.ui_ux = false;
    // Now the edit changed the value from false to true, and that wins over the current false.
    EXPECT_TRUE(Enhancements::with_changes(current, before, after).ui_ux);

    // A fix the edit turned off goes off; a fix the current value has off
    // and the edit did not touch stays off.
    current = Enhancements {};
    current.fixes.set(BugFix::CinemaSound, false);
    before = Enhancements {};
    after = before;
    after.fixes.set(BugFix::MusicLoop, false);
    // The fixes are merged bit by bit. Taking the edited set whole would switch CinemaSound back
    // on, as the edit began from a set that had it on.
    auto merged = Enhancements::with_changes(current, before, after);
    EXPECT_FALSE(merged.fix(BugFix::MusicLoop));
    EXPECT_FALSE(merged.fix(BugFix::CinemaSound));
    EXPECT_TRUE(merged.fix(BugFix::HeadOverlay));
    EXPECT_TRUE(merged.arrow_keys);
}

TEST(FixesOfGame, PerBuild)
{
    quelvara_testing::TempDir dir;
    struct Case {
        char const* build;
        std::vector<BugFix> fixes;
    } const cases[] = {
        { "quelvara-cd-en-714240", common_and({}) },
        { "quelvara-cd-en-687104", common_and({ 12 }) },
        { "quelvara-cd-fr-688640", common_and({ 12, 13 }) },
        { "quelvara-cd-it-687104", common_and({ 12, 16 }) },
        { "quelvara-cd-zh-tw-696832", common_and({ 12, 18 }) },
        { "quelvara-cd-zh-cn-692736", common_and({ 12, 17, 18 }) },
        { "quelvara-dvd-nl-695808", common_and({ 12, 19 }) },
        { "quelvara-dvd-it-695296", common_and({ 12, 16 }) },
        { "quelvara-dvd-ja-696832", common_and({ 12, 20 }) },
    };
    // The folders do not exist until make has run, so all of them are added first and opened only
    // in the second loop.
    g1_installs::Batch batch(dir.path());
    for (auto const& c : cases)
        batch.add(c.build, c.build);
    batch.make();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.build);
        auto game = g1_installs::open(dir / c.build);
        EXPECT_EQ(fixes_of_game(game), c.fixes);
        // Freshly generated data shows none of the differences looked for in the files, so the
        // fixes above follow from the build alone.
        EXPECT_EQ(FixData::of(game), FixData {});
    }
}

TEST(FixesOfGame, CreditsOfAnotherRevision)
{
    quelvara_testing::TempDir dir;
    g1_installs::Batch batch(dir.path());
    // Row 10 reads its credits per disc: one differing byte on disc 2.
    auto revised = batch.add("revised", "quelvara-cd-fr-688640", "--credits-revision");
    auto same = batch.add("same", "quelvara-cd-fr-688640");
    // Row 7 does not read its credits per disc; a differing font does count.
    auto credits_only = batch.add("credits", "quelvara-cd-en-687104", "--credits-revision");
    // The 3 is the disc that gets the other font file. A difference on one disc is enough to
    // count.
    auto fonts = batch.add("fonts", "quelvara-cd-en-687104", "", { { 3, "'SPRITE\\2D\\FONTMIN.SPR=other'" } });
    batch.make();
    EXPECT_EQ(fixes_of_game(g1_installs::open(revised)), common_and({ 12, 13, 15 }));
    EXPECT_EQ(fixes_of_game(g1_installs::open(same)), common_and({ 12, 13 }));
    // The credits do differ on this install, but its build does not read them per disc, so the
    // difference must not be reported.
    EXPECT_FALSE(FixData::of(g1_installs::open(credits_only)).disc_revision);
    EXPECT_TRUE(FixData::of(g1_installs::open(fonts)).disc_revision);
}

TEST(FixesOfGame, MembersReadForTheDataChecks)
{
    quelvara_testing::TempDir dir;
    g1_installs::Batch batch(dir.path());
    auto folder = batch.add("g", "quelvara-cd-fr-688640", "--scenar");
    batch.make();
    // Loose files in the folder count too. The text file is expected in the list, with its name in
    // capitals and a backslash, while the sprite file beside it must be left out because only
    // texts are listed from there.
    quelvara_testing::write_file(folder / "sprlist" / "extra.txt", std::string_view("loose"));
    quelvara_testing::write_file(folder / "sprlist" / "image.spr", std::string_view("not a text"));
    auto game = g1_installs::open(folder);
    using Pair = std::pair<std::string, std::optional<std::uint8_t>>;
    // Entries without a disc come first, in name order. The font is then listed for disc 1 and the
    // credits for each of the four discs, as this build reads them per disc. The order is part of
    // the comparison.
    std::vector<Pair> want {
        { "SPRLIST\\CREDITS.TXT", std::nullopt },
        { "SPRLIST\\EXTRA.TXT", std::nullopt },
        { "SPRLIST\\SELEMENU.TXT", std::nullopt },
        { "SPRLIST\\WAIT.TXT", std::nullopt },
        { "SPRITE\\2D\\FONTMIN.SPR", 1 },
        { "SPRLIST\\CREDITS.TXT", 1 },
        { "SPRLIST\\CREDITS.TXT", 2 },
        { "SPRLIST\\CREDITS.TXT", 3 },
        { "SPRLIST\\CREDITS.TXT", 4 },
    };
    EXPECT_EQ(FixData::members(game), want);
}

TEST(FixesOfGame, SharpS)
{
    quelvara_testing::TempDir dir;
    struct Case {
        char const* build;
        char const* member;
        bool sharp_s;
    } const cases[] = {
        { "quelvara-cd-de-687104", "SPRLIST\\WAIT.TXT", true },
        { "quelvara-cd-de-687104", "SPRLIST\\SELEMENU.TXT", true },
        { "quelvara-cd-de-687104", "SPRLIST\\ERROR2.TXT", true },
        { "quelvara-cd-de-687104", "SPRLIST\\EPI.TXT", true },
        { "quelvara-cd-de-687104", "SPRLIST\\OTHER.TXT", false },
        // Setting 21 on (Italian): only the credits and the intro text count.
        { "quelvara-cd-it-687104", "SPRLIST\\WAIT.TXT", false },
        { "quelvara-cd-it-687104", "SPRLIST\\GAMEMENU.TXT", false },
        { "quelvara-cd-it-687104", "SPRLIST\\CREDITS.TXT", true },
        { "quelvara-cd-it-687104", "SPRLIST\\EPI.TXT", true },
        // The builds with the extra blocks have their own intro text.
        { "quelvara-cd-zh-cn-692736", "SPRLIST\\EPI.TXT", false },
        { "quelvara-cd-zh-cn-692736", "SPRLIST\\WAIT.TXT", true },
        // The Portuguese build has its own font advances.
        { "quelvara-cd-pt-692736", "SPRLIST\\CREDITS.TXT", false },
    };
    g1_installs::Batch batch(dir.path());
    std::vector<std::filesystem::path> folders;
    for (auto const& c : cases) {
        // The backslash is doubled so that the four characters \xe1 reach the generator, which
        // makes the byte from them. The quoting keeps the shell from changing them on the way.
        auto member = quelvara_testing::shell_quote(std::string(c.member) + "=STRA\\xe1E");
        // The running number serves as the folder name because several cases share a build and
        // would otherwise land in the same folder.
        folders.push_back(batch.add(std::to_string(folders.size()), c.build, "", { { 1, member + " 'SPRLIST\\SELEMENU.TXT=<>,140>NEU'" } }));
    }
    // The Czech build never gets it; the patch build it is told from does.
    std::string const disc1 = R"('SPRLIST\SELEMENU.TXT=<>,140>ZVOLTE JM\xc9NO HR\xc1\xc8E' 'SPRLIST\WAIT.TXT=STRA\xe1E')";
    // Both folders are made from the same patch build and carry the same text in WAIT.TXT. Only
    // the menu text on disc 1 differs, and by it the first is recognised as Czech.
    auto czech_folder = batch.add("cs", "quelvara-patch-fr-714240", "", { { 1, disc1 } });
    auto patch_folder = batch.add("fr", "quelvara-patch-fr-714240", "", { { 1, R"('SPRLIST\WAIT.TXT=STRA\xe1E')" } });
    batch.make();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto const& c = cases[i];
        SCOPED_TRACE(std::string(c.build) + " " + c.member);
        auto fixes = fixes_of_game(g1_installs::open(folders[i]));
        // Searches the list instead of comparing it whole, since the other fixes vary from build
        // to build and are not the point here.
        EXPECT_EQ(std::find(fixes.begin(), fixes.end(), BugFix::SharpS) != fixes.end(), c.sharp_s);
    }
    auto czech = g1_installs::open(czech_folder);
    // Checked first, and as a hard stop: without the Czech id, the false below would say nothing
    // about the Czech rule.
    ASSERT_EQ(czech.build().id, "quelvara-cd-cs-714240");
    EXPECT_FALSE(FixData::of(czech).sharp_s);
    auto patch = g1_installs::open(patch_folder);
    ASSERT_EQ(patch.build().id, "quelvara-patch-fr-714240");
    EXPECT_TRUE(FixData::of(patch).sharp_s);
}

} // namespace enhancements_tests_file

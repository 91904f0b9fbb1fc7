// Game-2 file access over synthetic installations and discs: numbering,
// current-disc reads, aliases, installer languages and opening errors.
#include "quelvara2_data/files.h"

#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <atomic>

#include <sys/stat.h>

namespace files_test {

namespace {

using namespace quelvara2_data;
using quelvara_data::MemFiles;
using quelvara_testing::TempDir;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// The terminating zero is left out, so a file's size equals the length of its text; the size
// checks below count on that.
ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// A disc in memory: the markers of the given discs and some files.
std::shared_ptr<MemFiles> mem_disc(std::vector<std::uint8_t> markers, std::vector<std::pair<std::string, std::string>> files = {})
{
    // The shared pointer lets a test keep the disc it made and later compare it with the source
    // that the file access hands back.
    auto disc = std::make_shared<MemFiles>();
    // The marker has some content on purpose: an empty marker does not make a source a disc, as
    // the Numbers test checks with disc 1.
    for (auto n : markers)
        disc->insert(disc_marker(n), bytes_of("marker"));
    for (auto const& [path, text] : files)
        disc->insert(path, bytes_of(text));
    return disc;
}

// A source that counts its folder listings.
class CountingSource final : public FileSource {
public:
    // Wraps another source and passes calls on unchanged, so the counter is the sole difference a
    // reader of the disc could meet.
    explicit CountingSource(SharedSource inner)
        : m_inner(std::move(inner))
    {
    }
    std::optional<std::uint64_t> size(std::string_view p) const override { return m_inner->size(p); }
    std::optional<ByteVec> read_at(std::string_view p, std::uint64_t o, std::uint64_t n) const override { return m_inner->read_at(p, o, n); }
    bool has_dir(std::string_view p) const override { return m_inner->has_dir(p); }
    std::vector<std::string> list(std::string_view d) const override
    {
        // The count goes up before the call is passed on, so a listing that finds nothing counts
        // as well.
        ++lists;
        return m_inner->list(d);
    }
    // Mutable because list is const in the interface. A test reads it before and after a read to
    // tell a remembered answer from a new listing.
    mutable std::atomic<int> lists { 0 };

private:
    SharedSource m_inner;
};

TEST(Q2Names, FolderPaths)
{
    // A backslash in the given name becomes a slash, while the case of the name stays as given:
    // Menu.txt keeps its capital. The loc folder stands at the top, not below datas_q2.
    EXPECT_EQ(folder_path(Folder::Hnm, "intro\\a.hnm"), "datas_q2/hnm/intro/a.hnm");
    EXPECT_EQ(folder_path(Folder::Loc, "Menu.txt"), "loc/Menu.txt");
    EXPECT_EQ(folder_path(Folder::ThreeDDial, "x"), "datas_q2/3d/dial/x");
    // Builds the mask from the predicate, one bit for each folder value from 0 to 14 (value 3
    // would set bit 3, which is 8), and compares it with the constant, so the two cannot drift
    // apart. A folder added after 14 needs a higher bound here, or it goes unchecked.
    std::uint32_t mask = 0;
    for (int k = 0; k <= 14; ++k)
        mask |= is_per_disc(static_cast<Folder>(k)) ? 1u << k : 0;
    EXPECT_EQ(mask, kPerDiscKinds);
}

TEST(Q2Names, IsoLevel1Names)
{
    // The last dot parts the name from its extension, and an earlier dot turns into an underscore:
    // a.b.c gives A_B.C. The name is cut to 8 characters and the extension to 3. An accented
    // letter counts as one character although it takes two bytes in UTF-8, so the e with its
    // accent leaves one underscore in RIVI_RE_, which is exactly 8 long. A leading dot means an
    // empty name, and no dot means no extension.
    for (auto [name, short_name] : std::initializer_list<std::pair<char const*, char const*>> {
             { "a.b.c", "A_B.C" }, { "noext", "NOEXT" }, { ".hidden", ".HID" }, { "rivi\u00E8re_longue.wav", "RIVI_RE_.WAV" },
             { "longfilename.text", "LONGFILE.TEX" }, { "x-y z.a", "X_Y_Z.A" }, { "", "" } })
        EXPECT_EQ(iso_level1_name(name), short_name) << name;
}

TEST(Q2Names, Aliases)
{
    // Folding drops the accent and the case together, so capital and small accented letters end up
    // as the same plain letter.
    EXPECT_EQ(fold_name("\u00C0\u00E7\u00C8\u00EF\u00D1\u00F6\u00DC\u00FD\u00FFAZ"), "aceinouyyaz");
    // These letters come through unchanged, not spelled out as two letters. The Aetna checks below
    // depend on it.
    EXPECT_EQ(fold_name("\u00C6\u00D8\u00DF\u00D0"), "\u00C6\u00D8\u00DF\u00D0");
    // Two of these entries fold to riviere.wav. The first in list order is the answer, and it
    // comes back in the spelling of the list, which is the one that opens the file.
    std::vector<std::string> listed { "other.wav", "RIVIERE.WAV", "Rivi\u00C8re.wav" };
    EXPECT_EQ(alias_of("rivi\u00E8re.wav", listed), "RIVIERE.WAV");
    // Folding finds nothing here, but the ISO level 1 name of the wanted file, RIVI_RE_.WAV,
    // matches the entry when case is ignored.
    EXPECT_EQ(alias_of("rivi\u00E8re_longue.wav", { "a", "rivi_re_.wav" }), "rivi_re_.wav");
    // The ligature does not fold to two letters, so aetna.wav is no match. Its short name puts an
    // underscore in that place, and so the next check does find _TNA.WAV.
    EXPECT_EQ(alias_of("\u00C6tna.wav", { "aetna.wav" }), std::nullopt);
    EXPECT_EQ(alias_of("\u00C6tna.wav", { "_TNA.WAV" }), "_TNA.WAV");
}

TEST(Q2Discs, Numbers)
{
    // With several markers the highest number stands for the source, and 0 means that it is no
    // disc.
    EXPECT_EQ(disc_number(*mem_disc({ 2, 3 })), 3);
    EXPECT_EQ(disc_number(*mem_disc({})), 0);
    // A source counts as several discs when it has all four markers. An incomplete set, such as 1
    // and 4, counts as its highest number alone.
    EXPECT_THAT(disc_numbers_of(*mem_disc({ 1, 2, 3, 4 })), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(disc_numbers_of(*mem_disc({ 1, 4 })), ElementsAre(4));
    EXPECT_THAT(disc_numbers_of(*mem_disc({})), ::testing::IsEmpty());
    // A marker file that exists but is empty is treated like a missing one.
    MemFiles empty_marker;
    empty_marker.insert(disc_marker(1), {});
    EXPECT_EQ(disc_number(empty_marker), 0);
}

TEST(Q2Discs, InstallerLanguage)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint16_t> language;
    };
    // Values are hexadecimal, with or without 0x or a plus sign, and key case and surrounding
    // spaces do not matter. A later valid line replaces an earlier one: 0x9 and then +c give 0xC.
    // 10000 does not fit in 16 bits and is passed over, so the 1D after it counts. An empty value
    // or a second equals sign gives no language.
    for (auto [text, language] : std::initializer_list<Case> {
             { "[Languages]\r\nDefault = 0x9\r\n DEFAULT=+c \r\n", 0xC },
             { "default=404", 0x404 },
             { "Default=10000\nDefault=1D", 0x1D },
             { "Default=\nOther=9", std::nullopt },
             { "Default = 9 = 1", std::nullopt },
             { "", std::nullopt } }) {
        MemFiles disc;
        disc.insert("setup.lid", bytes_of(text));
        EXPECT_EQ(installer_language(disc), language) << text;
    }
    // A disc without the file gives the same answer as a file without a usable line: no language.
    EXPECT_EQ(installer_language(MemFiles {}), std::nullopt);
}

// ---------------------------------------------------------------------------
// File access over memory sources

class Q2Memory : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files put in here do not reach the next
    // test. It may stay empty: the constructor used below takes sources directly and asks for no
    // executable.
    std::shared_ptr<MemFiles> m_install = std::make_shared<MemFiles>();
};

TEST_F(Q2Memory, ReadsFollowTheCurrentDisc)
{
    // Both discs hold both.hnm with different text, so the bytes read tell which disc answered.
    // The other film names exist on one disc each.
    auto disc2 = mem_disc({ 2 }, { { "datas_q2/hnm/two.hnm", "on two" }, { "datas_q2/hnm/both.hnm", "both, two" } });
    auto disc3 = mem_disc({ 3 }, { { "datas_q2/hnm/three.hnm", "on three" }, { "datas_q2/hnm/both.hnm", "both, three" }, { "scenar/x.txt", "no" } });
    m_install->insert("scenar/main.scr", bytes_of("script"));
    // The discs are handed over as 3, then 2. The numbers still come out in ascending order, and
    // the lowest becomes the current disc.
    Q2Files files(m_install, { { "three", disc3 }, { "two", disc2 } });
    EXPECT_THAT(files.disc_numbers(), ElementsAre(2, 3));
    EXPECT_EQ(files.current_disc(), 2);
    // A plain read tries the current disc, 2, and then goes on to the others. read_current stops
    // at the current disc as long as that disc is registered, hence the miss on the next line.
    EXPECT_EQ(files.read(Folder::Hnm, "three.hnm"), bytes_of("on three"));
    EXPECT_FALSE(files.read_current(Folder::Hnm, "three.hnm"));
    EXPECT_EQ(files.read_current(Folder::Hnm, "two.hnm"), bytes_of("on two"));
    EXPECT_EQ(files.read(Folder::Hnm, "both.hnm"), bytes_of("both, two"));
    auto with_disc = files.read_with_disc(Folder::Hnm, "three.hnm");
    ASSERT_TRUE(with_disc);
    // The second value names the disc that supplied the bytes, which need not be the current one.
    // For a file of the installation it is 0, as checked below.
    EXPECT_EQ(with_disc->second, 3);
    EXPECT_EQ(files.read(Folder::Scenar, "main.scr"), bytes_of("script"));
    EXPECT_EQ(files.read_with_disc(Folder::Scenar, "main.scr")->second, 0);
    // Installed kinds never come from a disc.
    EXPECT_FALSE(files.read(Folder::Scenar, "x.txt"));
    // The text "both, three" has 11 characters. The size is asked of the named disc without a
    // fallback: disc 2 lacks three.hnm, and disc 4 is not registered, so both give nothing.
    EXPECT_EQ(files.size_on_disc(3, Folder::Hnm, "both.hnm"), 11u);
    EXPECT_FALSE(files.size_on_disc(2, Folder::Hnm, "three.hnm"));
    EXPECT_FALSE(files.size_on_disc(4, Folder::Hnm, "both.hnm"));
    auto shared = files.locate_shared(Folder::Hnm, "three.hnm");
    ASSERT_TRUE(shared);
    // This compares pointers: the caller gets the very source that was registered, not a copy of
    // it.
    EXPECT_EQ(shared->second, disc3);

    // Changing the current disc changes the search order, so the same name now gives the text of
    // disc 3.
    files.set_disc(3);
    EXPECT_EQ(files.read(Folder::Hnm, "both.hnm"), bytes_of("both, three"));
    // No disc 1 registered: read_current falls back to every disc.
    files.set_disc(1);
    EXPECT_EQ(files.read_current(Folder::Hnm, "three.hnm"), bytes_of("on three"));
    EXPECT_FALSE(files.read(Folder::Hnm, "missing.hnm"));
}

TEST_F(Q2Memory, WorldsChooseDiscs)
{
    // Disc 1 is the one registered here, yet set_monde also answers 2 and 4 below: the number
    // follows from the world, not from the discs at hand.
    Q2Files files(m_install, { { "one", mem_disc({ 1 }) } });
    struct Step {
        std::int32_t world;
        std::uint8_t disc;
    };
    // The steps share one object, so their order matters: each starts from the disc that the step
    // before left. World 0 gives 4 right after world 5 gave 4, and world -3 gives 1 right after
    // world 1 gave 1. Keep such a world behind a step whose disc you know.
    for (auto [world, disc] : std::initializer_list<Step> { { 2, 2 }, { 6, 4 }, { 5, 4 }, { 0, 4 }, { 1, 1 }, { -3, 1 }, { 4, 4 } })
        EXPECT_EQ(files.set_monde(world), disc) << world;
    EXPECT_EQ(files.current_disc(), 4);
}

TEST_F(Q2Memory, ShortNamesOfCopiedDiscsAreCachedOnce)
{
    // The disc holds intro_long.hnm under its ISO level 1 name, INTRO_LO.HNM, and the second film
    // without its accent, so neither can be found by the exact name asked for.
    auto inner = mem_disc({ 1 }, { { "datas_q2/hnm/INTRO_LO.HNM", "short" }, { "datas_q2/apc/riviere.apc", "folded" } });
    auto disc = std::make_shared<CountingSource>(inner);
    Q2Files files(m_install, { { "one", disc } });
    EXPECT_EQ(files.read(Folder::Hnm, "intro_long.hnm"), bytes_of("short"));
    // One listing of the folder is enough to find the short name. The second read must leave this
    // number as it is, which shows that the alias was remembered.
    int after_first = disc->lists;
    EXPECT_EQ(after_first, 1);
    EXPECT_EQ(files.read(Folder::Hnm, "intro_long.hnm"), bytes_of("short"));
    EXPECT_EQ(disc->lists, after_first);
    // The other kind of alias, by folded letters. It lies in another folder, so the number of
    // listings is left open here.
    EXPECT_EQ(files.read(Folder::Apc, "Rivi\u00E8re.apc"), bytes_of("folded"));
    // A miss is remembered too.
    EXPECT_FALSE(files.read(Folder::Hnm, "absent.hnm"));
    // Taken after the first miss, because that one may still need a listing; it is the second miss
    // that must not cause another.
    int after_miss = disc->lists;
    EXPECT_FALSE(files.read(Folder::Hnm, "absent.hnm"));
    EXPECT_EQ(disc->lists, after_miss);
}

TEST_F(Q2Memory, WholeGameFolderIsEveryDisc)
{
    // One source with all four markers is registered four times, once for each number, and all the
    // entries share the same pointer.
    auto all = mem_disc({ 1, 2, 3, 4 });
    Q2Files files(m_install, { { "store", all } });
    EXPECT_THAT(files.disc_numbers(), ElementsAre(1, 2, 3, 4));
    for (auto const& d : files.discs())
        EXPECT_EQ(d.source, all);
    EXPECT_EQ(files.current_disc(), 1);
    // With no discs at all the current disc is 0, the same number that read_with_disc gives for
    // the installation.
    Q2Files none(m_install, {});
    EXPECT_EQ(none.current_disc(), 0);
    EXPECT_TRUE(none.disc_numbers().empty());
}

TEST_F(Q2Memory, InstallerLanguageChoosesAmongCopiesOfADisc)
{
    // The language is found through size and MD5 of the installed menu file. The row is therefore
    // made from these very bytes, and changing the text needs no other change.
    auto menu = bytes_of("Menu of a test edition\r\n");
    m_install->insert("loc/menu.txt", menu);
    Editions editions;
    editions.menus.add({ menu.size(), quelvara_formats::md5::digest(menu), 1 }); // French: installer 0xC
    // Both copies claim to be disc 2 and differ in the installer language, 9 against C, and in the
    // film text that shows which was kept.
    auto english = mem_disc({ 2 }, { { "setup.lid", "Default=9" }, { "datas_q2/hnm/a.hnm", "english" } });
    auto french = mem_disc({ 2 }, { { "setup.lid", "Default=C" }, { "datas_q2/hnm/a.hnm", "french" } });
    // The English copy comes first, so order alone would choose it. The menu gives language 1,
    // which goes with installer language 0xC, and so the French copy takes the place of disc 2 and
    // the other is dropped.
    Q2Files files(m_install, { { "en", english }, { "fr", french } }, editions);
    EXPECT_EQ(files.language(), 1);
    ASSERT_EQ(files.discs().size(), 1u);
    EXPECT_EQ(files.discs()[0].label, "fr");
    EXPECT_EQ(files.read(Folder::Hnm, "a.hnm"), bytes_of("french"));
    EXPECT_EQ(files.label(), "Quelvara II, French CD (1999)");
    EXPECT_EQ(files.text_code_page(), quelvara_data::TextCodePage::Windows1252);

    // Without a known language the first copy stays.
    Q2Files unknown(std::make_shared<MemFiles>(), { { "en", english }, { "fr", french } });
    EXPECT_EQ(unknown.language(), kNoLanguage);
    EXPECT_EQ(unknown.discs()[0].label, "en");
    // Even without an executable there is a build to ask for, so callers get a row and not an
    // empty answer.
    EXPECT_EQ(unknown.build().id, "quelvara2-cd-fr-2199552");
}

// ---------------------------------------------------------------------------
// Installations on disk

// An installation folder with a generated executable known to `editions`.
struct Installation {
    TempDir dir;
    Editions editions;
    // The program is kept in memory and not written to the folder: each test decides under which
    // name it goes there, or whether it goes there at all.
    ByteVec exe;

    Installation()
    {
        exe = pe_programs::build({ .size = 8192, .timestamp = 0x38328ed1, .fill = "installed" });
        // Starts from a shipped row so that the remaining fields hold usable values, then replaces
        // what identifies the file. Size and MD5 come from the generated bytes, so they stay right
        // if the program is built differently. It needs at least three shipped rows.
        Build row = BuildTable::shipped().rows()[2];
        row.id = "test-store";
        row.md5 = quelvara_formats::md5::digest(exe);
        row.exe_size = exe.size();
        // The row lives in this object's editions, so a test has to pass them to open_dir;
        // otherwise the generated program is an unknown build.
        editions.builds.add(row);
    }
    fs::path path() const { return dir.path(); }
};

// Writes the least that makes a folder a disc: its marker and one film. The film has the same name
// on every disc made here, and its content tells them apart.
void copied_disc(fs::path const& folder, std::uint8_t n, std::string_view content)
{
    quelvara_testing::write_file(folder / std::string(disc_marker(n)), "marker");
    quelvara_testing::write_file(folder / "datas_q2/hnm/film.hnm", content);
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this helper but not the
// calling test, which goes on without the image.
void disc_image(fs::path const& image, std::uint8_t n, std::string_view content)
{
    TempDir tree;
    copied_disc(tree.path(), n, content);
    // The option -J adds Joliet names, which keep long names and their case. Error output is
    // joined to the normal output so that a failure can show it.
    auto cmd = fmt::format("genisoimage -quiet -J -o {} {} 2>&1", quelvara_testing::shell_quote(image.string()),
        quelvara_testing::shell_quote(tree.path().string()));
    // The image may be meant for a folder that does not exist yet, such as images, so that folder
    // is made before the tool writes there.
    fs::create_directories(image.parent_path());
    auto result = quelvara_testing::run(cmd);
    ASSERT_EQ(result.exit_code, 0) << result.out;
}

TEST(Q2Open, HoldsQuelvara2)
{
    TempDir dir;
    EXPECT_FALSE(holds_quelvara2(dir.path()));
    // Game.exe with a wam folder is not enough to call the folder game 2's. Once a Scenar folder
    // stands beside them it is, even an empty one.
    quelvara_testing::write_file(dir / "Game.exe", "x");
    quelvara_testing::write_file(dir / "wam/a.wam", "x");
    EXPECT_FALSE(holds_quelvara2(dir.path()));
    fs::create_directories(dir / "Scenar");
    EXPECT_TRUE(holds_quelvara2(dir.path()));
    // A new folder, so that the program's own name has to be enough by itself, here in capitals.
    TempDir only;
    quelvara_testing::write_file(only / "QUELVARA2.EXE", "x");
    EXPECT_TRUE(holds_quelvara2(only.path()));
}

// A game-2 program that is there but cannot be read: the folder is still
// game 2's, and the message names that program and why.
TEST(Q2Open, AnUnreadableProgramIsNamed)
{
    for (auto const& d : quelvara_test_support::file_damages()) {
        // A new installation for each kind of damage, so that what one leaves in the folder cannot
        // affect the next.
        Installation inst;
        d.make(inst.dir / "quelvara2.exe");
        EXPECT_TRUE(holds_quelvara2(inst.path())) << d.label;
        auto opened = Q2Files::open_dir(inst.path(), {}, inst.editions);
        ASSERT_FALSE(opened) << d.label;
        EXPECT_EQ(opened.error().kind, OpenErrorKind::Unreadable) << d.label;
        EXPECT_EQ(message(opened.error()), fmt::format("quelvara2.exe: {}: check the game's copy, or install it again", d.reason)) << d.label;
    }
}

TEST(Q2Open, ErrorsInOrder)
{
    // One folder is changed step by step through this test, and each error appears once the cause
    // of the one before is gone. The steps cannot be reordered.
    Installation inst;
    auto none = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, OpenErrorKind::NoExe);
    EXPECT_EQ(message(none.error()), "quelvara2.exe (or Shelfmark's Game.exe) not found in the game folder");

    // A sound program that no row knows: it has the timestamp of the known one but another size
    // and MD5. The message gives all three, so that a user can report the build.
    auto unknown = pe_programs::build({ .size = 4096, .timestamp = 0x38328ed1 });
    quelvara_testing::write_file(inst.dir / "quelvara2.exe", unknown);
    // A second candidate that is no program at all. The error still speaks of quelvara2.exe.
    quelvara_testing::write_file(inst.dir / "Game.exe", "not a program");
    auto bad = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, OpenErrorKind::Exe);
    EXPECT_EQ(message(bad.error()), "quelvara2.exe: the game's executable is not a known build of Quelvara II (4096 bytes, PE timestamp 0x38328ed1, MD5 "
            + quelvara_formats::md5::hex(quelvara_formats::md5::digest(unknown)) + ")");

    // A program emptied or cut short is told as such, not as a build of its own.
    auto const cut = std::vector<std::uint8_t>(unknown.begin(), unknown.begin() + 1000);
    for (auto const& [bytes, text] : { std::pair { std::vector<std::uint8_t> {}, std::string("quelvara2.exe: empty: check the game's copy, or install it again") },
             std::pair { cut, std::string("quelvara2.exe: cut short (its sections need 4096 bytes, the file has 1000): check the game's copy, or install it again") } }) {
        quelvara_testing::write_file(inst.dir / "quelvara2.exe", bytes);
        auto damaged = Q2Files::open_dir(inst.path(), {}, inst.editions);
        ASSERT_FALSE(damaged);
        EXPECT_EQ(damaged.error().kind, bytes.empty() ? OpenErrorKind::Empty : OpenErrorKind::Cut);
        EXPECT_EQ(message(damaged.error()), text);
    }

    // A launcher of 20992 bytes is passed over.
    quelvara_testing::write_file(inst.dir / "quelvara2.exe", pe_programs::build({ .size = 20992 }));
    // Game.exe has to go, or it would be the next candidate. With the launcher passed over and
    // nothing else left, the result is the same as for an empty folder.
    fs::remove(inst.dir / "Game.exe");
    EXPECT_EQ(Q2Files::open_dir(inst.path(), {}, inst.editions).error().kind, OpenErrorKind::NoExe);
    // The launcher still lies there as quelvara2.exe, so the known build is reached through
    // Game.exe. Opening now gets as far as the search for discs.
    quelvara_testing::write_file(inst.dir / "Game.exe", inst.exe);
    auto no_disc = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_FALSE(no_disc);
    EXPECT_EQ(no_disc.error().kind, OpenErrorKind::NoDisc);
    EXPECT_THAT(message(no_disc.error()), ::testing::StartsWith("no Quelvara II disc found: "));

    copied_disc(inst.dir / "cd1", 1, "one");
    auto opened = Q2Files::open_dir(inst.path(), {}, inst.editions);
    // The streamed message is evaluated on failure alone, so error() is not asked of a result that
    // opened.
    ASSERT_TRUE(opened) << message(opened.error());
    EXPECT_EQ(opened->exe_name(), "Game.exe");
    EXPECT_EQ(opened->build().id, "test-store");
    EXPECT_EQ(opened->read_exe(), inst.exe);
}

TEST(Q2Open, SpecialFilesWithImageNamesNeverBlock)
{
    // FIFOs without a writer named like disc images, in the folder and one
    // level down: opening one the plain way would wait for ever.
    Installation inst;
    quelvara_testing::write_file(inst.dir / "quelvara2.exe", inst.exe);
    copied_disc(inst.dir / "cd1", 1, "one");
    fs::create_directories(inst.dir / "images");
    // If one of these were opened in the ordinary way, the test would hang rather than fail.
    ASSERT_EQ(::mkfifo((inst.dir / "Disc2.iso").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((inst.dir / "images" / "disc3.bin").c_str(), 0600), 0);
    auto files = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_TRUE(files) << message(files.error());
    // The two FIFOs are left out without an error, and the copied disc beside them is still found.
    EXPECT_THAT(files->disc_numbers(), ElementsAre(1));
}

TEST(Q2Open, DiscsInTheFolderAndOneLevelDown)
{
    QUELVARA_REQUIRE_TOOL("genisoimage");
    Installation inst;
    quelvara_testing::write_file(inst.dir / "quelvara2.exe", inst.exe);
    // Disc 2 exists twice, in the folder itself and one level down; the first must win. The copies
    // of disc 4 lie where the search does not go: in the game's own data folder, whatever its
    // case, and two levels down.
    disc_image(inst.dir / "images" / "b.iso", 1, "image one");
    disc_image(inst.dir / "Disc2.ISO", 2, "image two");
    disc_image(inst.dir / "images" / "a.iso", 2, "image two again");
    copied_disc(inst.dir / "copy3", 3, "copied three");
    disc_image(inst.dir / "DATAS_Q2" / "four.iso", 4, "never");
    disc_image(inst.dir / "x" / "y" / "four.iso", 4, "never");
    // A file with an image name but no image inside must be skipped without making the opening
    // fail.
    quelvara_testing::write_file(inst.dir / "broken.img", "not an image");
    TempDir extra;
    // Disc 4 in a folder outside the installation, found once that folder is passed to open_dir.
    disc_image(extra / "four.nrg", 4, "extra four");

    auto files = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_TRUE(files) << message(files.error());
    EXPECT_THAT(files->disc_numbers(), ElementsAre(1, 2, 3));
    EXPECT_EQ(files->current_disc(), 1);
    EXPECT_EQ(files->read(Folder::Hnm, "film.hnm"), bytes_of("image one"));
    files->set_disc(2);
    // The film was written in small letters, so this also checks that case does not matter inside
    // an image.
    EXPECT_EQ(files->read_current(Folder::Hnm, "FILM.HNM"), bytes_of("image two"));
    EXPECT_THAT(files->discs()[1].label, ::testing::EndsWith("Disc2.ISO"));
    files->set_disc(3);
    EXPECT_EQ(files->read(Folder::Hnm, "film.hnm"), bytes_of("copied three"));
    // Nothing changed since the opening, so the refresh reports no new disc.
    EXPECT_FALSE(files->refresh_discs());

    auto with_extra = Q2Files::open_dir(inst.path(), { extra.path() }, inst.editions);
    ASSERT_TRUE(with_extra);
    EXPECT_THAT(with_extra->disc_numbers(), ElementsAre(1, 2, 3, 4));
    // World 6 belongs to disc 4, which only the extra folder supplies, so the read below has to
    // come from there.
    with_extra->set_monde(6);
    EXPECT_EQ(with_extra->read_current(Folder::Hnm, "film.hnm"), bytes_of("extra four"));
}

TEST(Q2Open, RefreshFindsDiscsInsertedLater)
{
    Installation inst;
    quelvara_testing::write_file(inst.dir / "quelvara2.exe", inst.exe);
    copied_disc(inst.dir / "cd2", 2, "two");
    auto files = Q2Files::open_dir(inst.path(), {}, inst.editions);
    ASSERT_TRUE(files);
    // Asked before the new disc arrives, so the refresh has to work on an object that has already
    // searched and missed.
    EXPECT_FALSE(files->read(Folder::Hnm, "other.hnm"));
    copied_disc(inst.dir / "cd1", 1, "one");
    EXPECT_TRUE(files->refresh_discs());
    EXPECT_THAT(files->disc_numbers(), ElementsAre(1, 2));
    // Disc 1 is now the lowest number, but the refresh leaves the current disc where it was.
    EXPECT_EQ(files->current_disc(), 2);
}

} // namespace

} // namespace files_test

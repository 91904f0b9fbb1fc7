// Game 3's saves: the date and camera fields of the save text, a parsed save
// as the script restores it, the save store in memory and in a folder (a
// disk that refuses writes among them), the rows of the load list, and the
// game's saves, loads and quick saves on the generated walk.
#include "quelvara3_engine/menu/saves.h"

#include "quelvara3_engine/core/game.h"

#include "../core/game_world.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace menu_saves_test {

namespace {

using namespace quelvara3_engine;
using quelvara_testing::FileSizeLimit;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;
namespace qsave = quelvara3_data::save;

// The span only borrows the text, so the string must outlive its use. A temporary as in
// parse(bytes_of(save.write())) lives until the whole expression ends, which is long enough. A
// literal gives its characters without the closing zero: "one" is 3 bytes.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }
std::string text_of(std::optional<std::vector<std::uint8_t>> const& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

TEST(SaveDate, CivilDatesAsDateSaysThem)
{
    QUELVARA_REQUIRE_TOOL("date");
    struct Case {
        std::int64_t local;
        char const* text;
    };
    // The dates sit on the edges of the calendar arithmetic: 86399 is 24 * 3600 - 1, a negative
    // count has to round down to the day before, and 2000 is a leap year although it is a century.
    Case const cases[] = {
        { 0, "01/01/70 00:00:00" },
        { 86399, "01/01/70 23:59:59" }, // one second before midnight
        { 86400, "01/02/70 00:00:00" }, // and the next day
        { -1, "12/31/69 23:59:59" },    // a negative offset before the epoch
        { 951782400, "02/29/00 00:00:00" },
        { 1797379199, "12/15/26 23:59:59" },
        { 4102444800, "01/01/00 00:00:00" }, // 2100: years modulo 100
    };
    for (auto const& c : cases) {
        EXPECT_EQ(menu::save_date(c.local), c.text) << c.local;
        // With -u the tool takes the seconds as they stand and the machine's own time zone plays
        // no part, just as save_date is given a local time already shifted. The tool ends its line
        // with a newline, hence the one added to the expected text.
        auto const oracle = quelvara_testing::run(fmt::format("date -u -d @{} '+%m/%d/%y %H:%M:%S'", c.local));
        EXPECT_EQ(oracle.out, std::string(c.text) + "\n") << c.local;
    }
    // The system clock is read in whole seconds after 1970.
    EXPECT_GT(menu::system_unix_time(), 1700000000);
}

TEST(SaveText, CameraQuaternionAndRestoredFields)
{
    // No yaw and no pitch give the identity, ordered x, y, z, w. The comparison does not check the
    // sign of the third zero, since -0.0f equals 0.0f.
    auto const straight = menu::camera_quaternion(0.0f, 0.0f);
    EXPECT_EQ(straight, (std::array { 0.0f, 0.0f, -0.0f, 1.0f }));
    // A quaternion holds half the angle: a yaw of pi gives sin(pi/2) = 1 in y and cos(pi/2) = 0 in
    // w, and a pitch of 1 radian gives sin(0.5) = 0.4794255 in x and cos(0.5) = 0.8775826 in w.
    // Float rounding of pi calls for the tolerance.
    auto const turned = menu::camera_quaternion(3.14159265f, 0.0f); // half a turn of yaw
    EXPECT_NEAR(turned[1], 1.0f, 1e-6f);
    EXPECT_NEAR(turned[3], 0.0f, 1e-6f);
    auto const up = menu::camera_quaternion(0.0f, 1.0f);
    EXPECT_NEAR(up[0], 0.4794255f, 1e-6f);
    EXPECT_NEAR(up[3], 0.8775826f, 1e-6f);

    qsave::SaveGame save;
    // In UTF-8 0xE9 opens a three-byte sequence, and '1' cannot continue it. The save keeps raw
    // bytes; load_data puts U+FFFD in place of the stray byte and keeps the '1' after it.
    save.wam = { 'w', 0xE9, '1' }; // an invalid UTF-8 byte
    save.monde = 2;
    save.vue = 7;
    save.chapitre = 3;
    save.current_cd = 1;
    save.flags = { { 5, 3 }, { 2047, -1 } };
    // The second object has an empty name. It has to come back as an empty string in its place,
    // not be dropped, or the objects after such an entry would move up.
    save.objects = { { 'C', 'L', 'E' }, {} };
    // Each subject is written here as id, sprite number and enabled, and the 9 after the list is
    // the character. So { 11, 4, true } must come out below with key 4 and value 11.
    save.persos = { { { { 11, 4, true }, { 12, 5, false } }, 9 } };
    save.quaternion = { 0.5f, 0.5f, 0.5f, 0.5f };
    // The save goes through its text form and back before load_data sees it, so a field lost by
    // either the writer or the parser shows up in the checks below as well.
    auto const parsed = qsave::SaveGame::parse(bytes_of(save.write()));
    auto const data = menu::load_data(parsed);
    EXPECT_EQ(data.wam, "w\uFFFD1");
    EXPECT_EQ(data.monde, 2);
    EXPECT_EQ(data.vue, 7);
    EXPECT_EQ(data.chapitre, 3);
    EXPECT_EQ(data.current_cd, 1);
    EXPECT_EQ(data.flags, (std::vector<std::pair<std::uint32_t, std::int32_t>> { { 5, 3 }, { 2047, -1 } }));
    EXPECT_EQ(data.objects, (std::vector<std::string> { "CLE", "" }));
    ASSERT_EQ(data.dialogs.size(), 1u);
    EXPECT_EQ(data.dialogs[0].character, 9u);
    ASSERT_EQ(data.dialogs[0].subjects.size(), 2u);
    // The subject's sprite number is its key, its id the value.
    EXPECT_EQ(data.dialogs[0].subjects[0].key, 4);
    EXPECT_EQ(data.dialogs[0].subjects[0].value, 11);
    EXPECT_TRUE(data.dialogs[0].subjects[0].enabled);
    EXPECT_FALSE(data.dialogs[0].subjects[1].enabled);
    ASSERT_TRUE(data.quaternion);
    EXPECT_EQ(*data.quaternion, (std::array { 0.5f, 0.5f, 0.5f, 0.5f }));
    // Three components are not a camera.
    auto partial = parsed;
    // A parsed save holds each component as an optional of its own. With the fourth one gone the
    // whole quaternion is left out, rather than filled up with a default.
    partial.quaternion[3].reset();
    EXPECT_FALSE(menu::load_data(partial).quaternion);
}

TEST(Saves, InMemoryWithoutAFolder)
{
    // An empty path means no folder, and the saves live in the map alone. The map is declared
    // before the Saves built on it, so it is destroyed after it.
    menu::SaveMap map;
    fs::path const none;
    menu::Saves saves(map, none);
    EXPECT_FALSE(saves.exists("game1_1.sav"));
    ASSERT_TRUE(saves.store("game1_1.sav", bytes_of("one")));
    // Thumbnails go through the same store as saves, under a name made from the screen width.
    // thumbnail() has to build the same name to find them; a width that was not stored gives
    // nothing, not the picture of another width.
    ASSERT_TRUE(saves.store(menu::thumbnail_name(800, "game1_1.sav"), bytes_of("thumb")));
    EXPECT_TRUE(saves.exists("game1_1.sav"));
    EXPECT_EQ(text_of(saves.read("game1_1.sav")), "one");
    EXPECT_EQ(text_of(saves.thumbnail(800, "game1_1.sav")), "thumb");
    EXPECT_EQ(text_of(saves.thumbnail(640, "game1_1.sav")), "<none>");
    EXPECT_EQ(menu::thumbnail_name(1024, "game2_3.sav"), "spr_1024/game2_3.sav.spr");
}

TEST(Saves, FilesInTheSaveFolderWithThumbnailsBelow)
{
    TempDir dir;
    // Neither "data" nor "save" exists yet, so the first store has to make both levels, and the
    // thumbnail's store the level below.
    fs::path const folder = dir / "data" / "save";
    menu::SaveMap map;
    menu::Saves saves(map, folder);
    ASSERT_TRUE(saves.store("game1_2.sav", bytes_of("two")));
    ASSERT_TRUE(saves.store("spr_640/game1_2.sav.spr", bytes_of("small")));
    EXPECT_EQ(quelvara_testing::read_text(folder / "game1_2.sav"), "two");
    EXPECT_EQ(quelvara_testing::read_text(folder / "spr_640" / "game1_2.sav.spr"), "small");
    // Folders are made with 0755, less the process's mask.
    auto const mask = ::umask(0);
    ::umask(mask);
    // The process's mask can be read only by setting another, so it is set to 0 and put back at
    // once. With a mask of 022 the folders come out as 0755, with 077 as 0700; the & 0777 drops
    // the file type bits from st_mode.
    for (fs::path const& made : { dir / "data", folder, folder / "spr_640" }) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask) << made;
    }
    // A later run finds them on disk.
    menu::SaveMap fresh;
    // The new map is empty, so whatever this store answers can come only from the folder.
    menu::Saves later(fresh, folder);
    EXPECT_TRUE(later.exists("game1_2.sav"));
    EXPECT_FALSE(later.exists("game1_3.sav"));
    EXPECT_EQ(text_of(later.read("game1_2.sav")), "two");
    EXPECT_EQ(text_of(later.thumbnail(640, "game1_2.sav")), "small");
    // A folder under a save's name is no save.
    fs::create_directories(folder / "game1_9.sav");
    // A check for mere existence would take the folder for a save, so the store has to look at the
    // kind of entry too.
    EXPECT_FALSE(later.exists("game1_9.sav"));
    EXPECT_EQ(text_of(later.read("game1_9.sav")), "<none>");
}

TEST(Saves, NamesThatWouldLeaveTheFolderHaveNoFile)
{
    TempDir dir;
    fs::path const folder = dir / "save";
    quelvara_testing::write_file(dir / "outside.sav", "secret");
    menu::SaveMap map;
    menu::Saves saves(map, folder);
    // The names break the rule in different ways: climbing out, an spr_ folder with letters, no
    // digits or seven digits, a second level below it, an absolute path, an empty name, ".." and a
    // backslash. An absolute path matters because joining it to a folder with fs::path's / drops
    // the folder.
    for (char const* name : { "../outside.sav", "spr_800/../../outside.sav", "spr_x/a.spr", "spr_/a.spr", "spr_800/a/b.spr",
             "/etc/passwd", "", "..", "spr_1234567/a.spr", "a\\b" }) {
        auto const stored = saves.store(name, bytes_of("x"));
        ASSERT_FALSE(stored) << name;
        EXPECT_FALSE(saves.exists(name)) << name;
        EXPECT_EQ(text_of(saves.read(name)), "<none>") << name;
    }
    EXPECT_EQ(quelvara_testing::read_text(dir / "outside.sav"), "secret");
    // A refused name must be turned down before folders are made for it, or the attempt would
    // leave an empty spr_x behind.
    EXPECT_FALSE(fs::exists(dir / "save" / "spr_x"));
}

TEST(Saves, DiskRefusingWritesKeepsTheOldSave)
{
    TempDir dir;
    fs::path const folder = dir / "save";
    menu::SaveMap map;
    menu::Saves saves(map, folder);
    ASSERT_TRUE(saves.store("game1_1.sav", bytes_of("old")));
    map.clear(); // a later run: only the file is left
    {
        // Both texts below are longer than 8 bytes, so neither can be written whole. The limit
        // lives only in this block, and the reads after it run without it.
        FileSizeLimit full(8);
        auto const stored = saves.store("game1_1.sav", bytes_of("a save far longer than the disk takes"));
        ASSERT_FALSE(stored);
        EXPECT_NE(stored.error().message().find("game1_1"), std::string::npos) << stored.error().message();
        auto const fresh = saves.store("game1_2.sav", bytes_of("another long save that does not fit"));
        EXPECT_FALSE(fresh);
    }
    EXPECT_EQ(text_of(saves.read("game1_1.sav")), "old");
    EXPECT_FALSE(saves.exists("game1_2.sav")); // not listed
    // A failed store must not leave its bytes in memory either. Otherwise the run would list and
    // load a save that is gone at the next start.
    EXPECT_TRUE(map.empty());
    // The old save can survive a failed write only if the new bytes do not go straight over it,
    // and a half-written file beside it must not stay in the folder.
    for (auto const& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(LoadRows, TheRowsOwnSaveOrTheCountedNumber)
{
    // Saves 1, 2 and 4 of slot 3: listed highest first.
    std::vector<std::string> names(256, "...");
    // Number 3 is missing, so the count (3) and the highest number (4) differ. Rows without a save
    // hold "...", up to the list's 256 entries.
    names[0] = "game3_4.sav";
    names[1] = "game3_2.sav";
    names[2] = "game3_1.sav";
    struct Case {
        std::int32_t page, button;
        bool edition_2004, fix;
        std::optional<std::string> file;
    };
    // With the switch on, the row's place in the list is 5 * page + button - 1, so button 2 of
    // page 0 is names[1]. With it off, the number is count - 5 * page - button + 1: button 1 gives
    // 3 - 0 - 1 + 1 = 3, and page 1 gives 3 - 5 - 1 + 1 = -2, which goes into the name as it is.
    // The 2004 edition steps by 4 in place of 5, and its page 1 starts at names[4], still "...".
    Case const cases[] = {
        { 0, 1, false, true, "game3_4.sav" },
        { 0, 2, false, true, "game3_2.sav" },
        { 0, 3, false, true, "game3_1.sav" },
        { 0, 4, false, true, std::nullopt },   // past the list
        { 0, 1, false, false, "game3_3.sav" }, // as sold: the count, a save that is not there
        { 0, 2, false, false, "game3_2.sav" },
        { 0, 3, false, false, "game3_1.sav" },
        { 1, 1, false, false, "game3_-2.sav" },
        { 0, 1, true, false, "game3_3.sav" },
        { 0, 3, true, true, "game3_1.sav" },
        { 1, 1, true, true, std::nullopt },
    };
    for (auto const& c : cases) {
        // The 3 inside the row is the count of saves; the 3 passed after it is the slot that goes
        // into the file name.
        menu::LoadRow const row { 3, c.page, c.button };
        EXPECT_EQ(menu::load_row_file(row, 3, c.edition_2004, names, c.fix), c.file) << c.page << " " << c.button << " " << c.fix;
    }
    // Twelve saves: game 3 moves five rows a block, the 2004 edition four.
    std::vector<std::string> twelve;
    for (int k = 12; k >= 1; --k)
        twelve.push_back(qsave::game_save_name(1, k));
    twelve.resize(256, "...");
    for (std::int32_t page = 0; page < 3; ++page) {
        // Six buttons on steps of five overlap: button 6 of page 0 and button 1 of page 1 both
        // give save 7 (12 - 0 - 6 + 1 and 12 - 5 - 1 + 1). On page 2 the numbers reach 0 at button
        // 3 and -3 at button 6, where the counted name still comes out but the list has no save.
        for (std::int32_t b = 1; b <= 6; ++b) {
            menu::LoadRow const row { 12, page, b };
            auto const counted = menu::load_row_file(row, 1, false, twelve, false);
            auto const own = menu::load_row_file(row, 1, false, twelve, true);
            std::int32_t const number = 12 - 5 * page - b + 1;
            EXPECT_EQ(counted, qsave::game_save_name(1, number));
            if (number >= 1)
                EXPECT_EQ(own, counted) << page << " " << b; // without gaps both agree
            else
                EXPECT_EQ(own, std::nullopt);
        }
    }
    // Save numbers up to 256 and a lying count.
    std::vector<std::string> many;
    // All 256 entries are filled here, so no "..." marks the end and the lookup has to stop at the
    // list's size.
    for (int k = 256; k >= 1; --k)
        many.push_back(qsave::game_save_name(5, k));
    EXPECT_EQ(menu::load_row_file({ 256, 0, 1 }, 5, false, many, true), "game5_256.sav");
    // 5 * 51 + 1 - 1 = 255 is the last entry. The next button gives 256, one past the end, and
    // must yield nothing instead of reading there.
    EXPECT_EQ(menu::load_row_file({ 256, 51, 1 }, 5, false, many, true), "game5_1.sav");
    EXPECT_EQ(menu::load_row_file({ 256, 51, 2 }, 5, false, many, true), std::nullopt);
    // With the switch on the count plays no part: even the largest one still finds the first row
    // through the list. A negative page gives a negative place, which is refused before it can
    // serve as an index.
    EXPECT_EQ(menu::load_row_file({ UINT64_MAX, 0, 1 }, 5, false, many, true), "game5_256.sav");
    EXPECT_EQ(menu::load_row_file({ 256, -1, 1 }, 5, false, many, true), std::nullopt);
}

TEST(Fixes, LoadRowsSwitchReadFromSettingsOnly)
{
    // This switch is not part of the packed set: turning it off leaves packed() at kAllFixes, and
    // unpacking 0 still gives it as on. Code that carries the fixes in packed form therefore loses
    // the setting.
    auto const off = core::Fixes::parse("fix_load_rows = 0\n");
    EXPECT_EQ(off.load_rows, 0);
    EXPECT_EQ(off.packed(), core::kAllFixes);
    EXPECT_EQ(core::Fixes::unpack(0).load_rows, 1);
}

// ---- The game's saves on the generated walk ----

struct GameSaves : ::testing::Test {
    // The world is generated once and shared by the tests of this suite. Without Python it stays
    // null, and playing() dereferences it, so each test has to ask for the tool before its first
    // call to playing().
    static void SetUpTestSuite()
    {
        if (quelvara_testing::have_tool("/usr/bin/python3"))
            world = std::make_unique<core::test_world::World>("--variant walk");
    }
    static void TearDownTestSuite() { world.reset(); }
    static inline std::unique_ptr<core::test_world::World> world;

    // Each call gives a separate game, already started, with a fixed clock and an offset of one
    // hour so that the date in a save is known. The start is checked with EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    static core::Game playing()
    {
        auto g = world->game();
        g.save_state().clock = [] { return std::int64_t { 1797379199 }; };
        g.save_state().local_offset = [] { return std::int64_t { 3600 }; };
        EXPECT_TRUE(g.new_game());
        return g;
    }
    // Needs a started game, since script() is dereferenced; a flag number outside the table throws
    // through at() instead of reading past it.
    static std::int32_t flag(core::Game const& g, std::size_t n) { return g.script()->flags.at(n); }
};

TEST_F(GameSaves, SaveWrittenInAFolderLoadsBackEqual)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    g.run_command("(Flag146=1)");
    g.run_command("(Flag5=7)");
    g.run_command("(SACADOS=CLE)");
    // save_text is handed a copy of the script's state, so the running script stays as it is
    // whatever happens to the argument.
    auto const text = [&] {
        auto s = *g.script();
        return g.save_text(s);
    }();
    auto const parsed = qsave::SaveGame::parse(bytes_of(text));
    // The fixed clock stands at 23:59:59 on 15 December and the offset adds 3600 seconds, so the
    // local time has passed midnight. The offset has to be added before the day is worked out.
    EXPECT_EQ(std::string(parsed.date_and_time.begin(), parsed.date_and_time.end()), "12/16/26 00:59:59");
    EXPECT_EQ(parsed.objects, (std::vector<quelvara3_data::tokens::ByteString> { { 'C', 'L', 'E' } }));
    EXPECT_EQ(parsed.write(), text); // written as the format writes it
    ASSERT_TRUE(g.store_save("game1_1.sav", bytes_of(text)));
    EXPECT_EQ(quelvara_testing::read_text(dir / "save" / "game1_1.sav"), text);

    // Another game of the same folder loads it.
    auto other = playing();
    // Flag 146 is still 0 in this game, so the values found after the load come from the file and
    // not from anything the two games share.
    other.set_save_folder(dir / "save");
    EXPECT_EQ(flag(other, 146), 0);
    ASSERT_TRUE(other.load_named("game1_1.sav"));
    EXPECT_EQ(flag(other, 146), 1);
    EXPECT_EQ(flag(other, 5), 7);
    ASSERT_EQ(other.script()->bag.size(), 1u);
    EXPECT_EQ(other.object_name(other.script()->bag[0].object), "CLE");
    // The texts can match to the byte only because both games have the same fixed clock; with a
    // running one the date field would differ.
    auto const again = [&] {
        auto s = *other.script();
        return other.save_text(s);
    }();
    EXPECT_EQ(again, text);
    // A save that is not there changes nothing.
    EXPECT_FALSE(other.load_named("game1_2.sav"));
    EXPECT_EQ(flag(other, 146), 1);
}

TEST_F(GameSaves, ADamagedSaveIsNamedToThePlayerAndNotLoaded)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(); // no folder: the run's memory only
    // The slot goes into the name of a quick save: with slot 1, (LOAD=4) looks for quick1_4.sav,
    // the name stored in the loop below.
    g.save_state().slot = 1;
    g.run_command("(Flag7=3)");
    std::string text;
    {
        auto s = *g.script();
        text = g.save_text(s);
    }
    auto const wam = text.find("Wam = ");
    ASSERT_NE(wam, std::string::npos) << text;
    auto const wam_end = text.find('\n', wam);
    // The tail starts at the newline that ends the old line, so a replacement is given without
    // one.
    auto const with_world = [&](std::string const& line) { return text.substr(0, wam) + line + text.substr(wam_end); };
    // Each save as a damaged file leaves it: the world's line garbled,
    // unsafe or naming no world of the game, or the file cut. A save that
    // does not read whole is kept aside under another name; one that names
    // a world the game lacks is left where it is.
    struct Case {
        char const* name;
        std::string bytes;
        char const* damage; // none: read whole, its world missing
    };
    // An empty file counts as cut short and is kept aside like the others, not taken for a missing
    // save.
    Case const cases[] = {
        { "garbled", with_world(std::string("Wam = \x01\xfe\xff\x7fq", 11)), "a field of the save holds a value the game never writes" },
        { "no_such_world", with_world("Wam = nowhere.wam"), nullptr },
        { "unsafe_world", with_world("Wam = ../../escape.wam"), "the save names a file outside the game's data" },
        { "cut_before_the_world", text.substr(0, wam / 2), "the save is cut short" },
        { "empty", std::string(), "the save is cut short" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes go under two names so that both ways in are tried: load_named() called
        // directly, and the script's LOAD command on a quick save.
        ASSERT_TRUE(g.store_save("game1_3.sav", bytes_of(c.bytes)));
        ASSERT_TRUE(g.store_save("quick1_4.sav", bytes_of(c.bytes)));
        // The saved text holds 3 for this flag. That it is still 9 after both loads shows that
        // nothing of the damaged save reached the script.
        g.run_command("(Flag7=9)");
        EXPECT_FALSE(g.load_named("game1_3.sav"));
        g.run_command("(LOAD=4)");
        EXPECT_EQ(flag(g, 7), 9);
        // gtest evaluates the streamed part only when the check fails, so the error is
        // dereferenced only when there is one.
        EXPECT_FALSE(g.script()->error) << *g.script()->error;
        auto const told = g.take_player_messages();
        if (c.damage) {
            EXPECT_EQ(told,
                (std::vector<std::string> {
                    fmt::format("The save game1_3.sav is damaged ({}) and cannot be loaded; it is kept as game1_3.sav.damaged.", c.damage),
                    fmt::format("The save quick1_4.sav is damaged ({}) and cannot be loaded; it is kept as quick1_4.sav.damaged.", c.damage) }));
            // The log is not emptied between the cases, and the last two share one reason, so the
            // same line is there twice by the end. An exact count of 1 would fail.
            EXPECT_GE(std::ranges::count(g.events(),
                          core::Logged { quelvara_base::log::Level::Warn,
                              fmt::format("Load: the save game1_3.sav is damaged ({}); not loaded, kept as game1_3.sav.damaged", c.damage) }),
                1);
            EXPECT_FALSE(g.read_save("game1_3.sav"));
            EXPECT_EQ(g.read_save("game1_3.sav.damaged"), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
            EXPECT_EQ(g.read_save("quick1_4.sav.damaged"), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
            // The copies kept aside are dropped so that the next case gets the plain ".damaged"
            // name again; with one still there, the next would be numbered.
            g.save_state().map.erase("game1_3.sav.damaged");
            g.save_state().map.erase("quick1_4.sav.damaged");
        } else {
            EXPECT_EQ(told, (std::vector<std::string> { "The save game1_3.sav is damaged and cannot be loaded.",
                                "The save quick1_4.sav is damaged and cannot be loaded." }));
            EXPECT_GE(std::ranges::count(g.events(),
                          core::Logged { quelvara_base::log::Level::Warn,
                              "Load: the save game1_3.sav is damaged: its world file is not one of the game's; not loaded" }),
                1);
            EXPECT_TRUE(g.read_save("game1_3.sav"));
        }
        for (auto const& logged : g.events())
            EXPECT_EQ(logged.text.find("introuvable"), std::string::npos) << logged.text;
    }
    // The whole save still loads.
    ASSERT_TRUE(g.store_save("game1_3.sav", bytes_of(text)));
    EXPECT_TRUE(g.load_named("game1_3.sav"));
    EXPECT_EQ(flag(g, 7), 3);
}

TEST_F(GameSaves, ADamagedSaveInTheFolderIsKeptAsideBesideTheOthers)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    std::string text;
    {
        auto s = *g.script();
        text = g.save_text(s);
    }
    // Only the last three bytes are missing. Nearly the whole save is there, and it must still be
    // refused as cut.
    auto const cut = text.substr(0, text.size() - 3);
    ASSERT_TRUE(g.store_save("game1_1.sav", bytes_of(text)));
    // The same save is damaged twice. The second copy must get a new name, "-2" at its end, or it
    // would replace the first one kept.
    for (char const* aside : { "game1_2.sav.damaged", "game1_2.sav.damaged-2" }) {
        ASSERT_TRUE(g.store_save("game1_2.sav", bytes_of(cut)));
        EXPECT_FALSE(g.load_named("game1_2.sav"));
        EXPECT_EQ(g.take_player_messages(),
            (std::vector<std::string> {
                fmt::format("The save game1_2.sav is damaged (the save is cut short) and cannot be loaded; it is kept as {}.", aside) }));
        // The save is moved, not copied: the old name is gone from the folder, and read_save()
        // below must not find it in memory either.
        EXPECT_FALSE(fs::exists(dir / "save" / "game1_2.sav"));
        EXPECT_EQ(quelvara_testing::read_text(dir / "save" / aside), cut);
        EXPECT_FALSE(g.read_save("game1_2.sav"));
    }
    // Another game of the folder finds it aside too; the whole save loads.
    auto other = playing();
    other.set_save_folder(dir / "save");
    EXPECT_EQ(other.read_save("game1_2.sav.damaged"), std::vector<std::uint8_t>(cut.begin(), cut.end()));
    EXPECT_TRUE(other.load_named("game1_1.sav"));
    EXPECT_TRUE(other.take_player_messages().empty());
}

TEST_F(GameSaves, ASaveWhosePlaceIsOutOfRangeIsKeptAsideAndTold)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    std::string text;
    {
        auto s = *g.script();
        text = g.save_text(s);
    }
    auto const whole = qsave::SaveGame::parse(bytes_of(text));
    struct Case {
        char const* field;
        // A pointer to the member lets one loop spoil a single field of an otherwise whole save,
        // so a refusal can come only from that field.
        std::int32_t qsave::SaveGame::*member;
        std::int32_t value;
    };
    Case const cases[] = {
        { "Monde", &qsave::SaveGame::monde, 2147483647 },
        { "Monde", &qsave::SaveGame::monde, 256 },
        { "Vue", &qsave::SaveGame::vue, 2147483647 },
        { "Vue", &qsave::SaveGame::vue, -5 },
        { "Chapitre", &qsave::SaveGame::chapitre, 2147483647 },
        { "Chapitre", &qsave::SaveGame::chapitre, -1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.field << " " << c.value);
        // Notices are kept for the whole process, not per game, so one left by an earlier case or
        // test would be taken for this one's.
        quelvara_base::clear_notices();
        auto save = whole;
        save.*c.member = c.value;
        auto const bytes = save.write();
        ASSERT_TRUE(g.store_save("game1_5.sav", bytes_of(bytes)));
        g.run_command("(Flag5=4)");
        EXPECT_FALSE(g.load_named("game1_5.sav"));
        // Nothing of it was given to the script.
        EXPECT_EQ(flag(g, 5), 4);
        EXPECT_EQ(g.take_player_messages(),
            (std::vector<std::string> { "The save game1_5.sav is damaged (a field of the save holds a value the game never writes) and "
                                        "cannot be loaded; it is kept as game1_5.sav.damaged." }));
        EXPECT_FALSE(fs::exists(dir / "save" / "game1_5.sav"));
        EXPECT_EQ(quelvara_testing::read_text(dir / "save" / "game1_5.sav.damaged"), bytes);
        // The player is told in the run's notices, with the file kept aside.
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        // The notice gives the full path where the save was, but only the bare name of the file it
        // was moved to.
        EXPECT_EQ(notice->file, (dir / "save" / "game1_5.sav").string());
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "game1_5.sav.damaged");
        // Both the file and its entry in memory go, so that the next case is kept under the plain
        // name again.
        fs::remove(dir / "save" / "game1_5.sav.damaged");
        g.save_state().map.erase("game1_5.sav.damaged");
    }
    // The save as written loads.
    quelvara_base::clear_notices();
    ASSERT_TRUE(g.store_save("game1_5.sav", bytes_of(whole.write())));
    EXPECT_TRUE(g.load_named("game1_5.sav"));
    EXPECT_FALSE(quelvara_base::notice_waiting());
}

TEST_F(GameSaves, ASaveThatCannotBeWrittenIsTold)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    // The save folder's place is a file: nothing can be written below it.
    quelvara_testing::write_file(dir / "save", std::string("x"));
    // A folder cannot be made below a regular file, whatever rights the user has. Taking away
    // write permission would not stop a test run as root.
    g.set_save_folder(dir / "save");
    quelvara_base::clear_notices();
    EXPECT_FALSE(g.store_save("game1_1.sav", bytes_of(std::string("text\n"))));
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotWritten);
    EXPECT_EQ(notice->remedy, quelvara_base::Remedy::FreeSpace);
    EXPECT_TRUE(notice->file.starts_with((dir / "save").string())) << notice->file;
}

TEST_F(GameSaves, QuickSaveAndQuickLoadRoundTrip)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto g = playing(); // no folder: the run's memory only
    // The slot makes up the first number of the name, the SAVE command the second: slot 2 and
    // (SAVE=4) give quick2_4.sav.
    g.save_state().slot = 2;
    g.run_command("(Flag7=3)");
    g.run_command("(SAVE=4)");
    EXPECT_TRUE(g.saves().exists("quick2_4.sav"));
    g.run_command("(Flag7=9)");
    g.run_command("(LOAD=4)");
    EXPECT_EQ(flag(g, 7), 3);
    // One that was never made: logged, nothing changes.
    g.run_command("(Flag7=9)");
    g.run_command("(LOAD=5)");
    EXPECT_EQ(flag(g, 7), 9);
    EXPECT_EQ(std::ranges::count(g.events(), core::Logged { quelvara_base::log::Level::Warn, "Load: quick2_5.sav not found" }), 1);
}

// A quick save the script loads that is there but is no save to read: each
// is told once with its file and the true reason, and kept aside as
// "<name>.damaged"; only a quick save that is not there is "not found".
TEST_F(GameSaves, AQuickSaveThatCannotBeReadIsToldWithItsReasonAndKeptAside)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    std::string text;
    {
        auto s = *g.script();
        text = g.save_text(s);
    }
    // The test lays the files itself and nothing was stored through the game before, so the folder
    // has to be made here.
    fs::create_directories(dir / "save");
    // The slot is not set in this test, and the name shows it as 0.
    auto const quick = dir / "save" / "quick0_1.sav";
    struct Case {
        char const* name;
        // An ASSERT inside such a function returns only from that function, not from the test.
        // This is why the loop checks again that something was laid.
        std::function<void()> lay;
        quelvara_base::Trouble trouble;
        char const* why;
    };
    // Each entry fails differently if simply opened: a fifo with no writer blocks a plain open for
    // reading, a folder opens but cannot be read as a file, and a link to itself cannot be
    // resolved.
    Case const cases[] = {
        { "fifo", [&] { ASSERT_EQ(::mkfifo(quick.c_str(), 0600), 0); }, quelvara_base::Trouble::NotRegularFile, "not a regular file" },
        { "folder", [&] { fs::create_directories(quick); }, quelvara_base::Trouble::NotRegularFile, "not a regular file" },
        { "link loop", [&] { fs::create_symlink("quick0_1.sav", quick); }, quelvara_base::Trouble::NotRegularFile, "not a regular file" },
        { "too large",
            [&] {
                quelvara_testing::write_file(quick, text);
                // One byte over the limit is enough to be refused. The save's text is still at the
                // start of the file, so the size alone decides.
                fs::resize_file(quick, qsave::kMaxSaveBytes + 1);
            },
            quelvara_base::Trouble::TooLarge, "too large" },
        { "cut short", [&] { quelvara_testing::write_file(quick, text.substr(0, text.size() / 2)); }, quelvara_base::Trouble::Cut,
            "the save is cut short" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        quelvara_base::clear_notices();
        c.lay();
        std::error_code ec;
        // symlink_status looks at the link itself. Following the looped link would fail and make
        // it seem that nothing is there.
        ASSERT_TRUE(fs::exists(fs::symlink_status(quick, ec)));
        g.run_command("(Flag7=9)");
        g.run_command("(LOAD=1)");
        EXPECT_EQ(flag(g, 7), 9);
        EXPECT_EQ(g.take_player_messages(),
            (std::vector<std::string> {
                fmt::format("The save quick0_1.sav is damaged ({}) and cannot be loaded; it is kept as quick0_1.sav.damaged.", c.why) }));
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, quick.string());
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::SaveKeptAside);
        EXPECT_EQ(notice->kept_as, "quick0_1.sav.damaged");
        EXPECT_FALSE(quelvara_base::notice_waiting());
        EXPECT_FALSE(fs::exists(fs::symlink_status(quick, ec)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "save" / "quick0_1.sav.damaged", ec)));
        EXPECT_EQ(std::ranges::count(g.events(), core::Logged { quelvara_base::log::Level::Warn, "Load: quick0_1.sav not found" }), 0);
        // remove_all takes away the folder of the second case as well as the plain entries, and
        // removes a link without following it.
        fs::remove_all(dir / "save" / "quick0_1.sav.damaged");
        g.save_state().map.erase("quick0_1.sav.damaged");
    }
    // Nothing there: "not found" in the log, and nothing told.
    quelvara_base::clear_notices();
    g.run_command("(LOAD=1)");
    EXPECT_EQ(std::ranges::count(g.events(), core::Logged { quelvara_base::log::Level::Warn, "Load: quick0_1.sav not found" }), 1);
    EXPECT_TRUE(g.take_player_messages().empty());
    EXPECT_FALSE(quelvara_base::notice_waiting());
}

TEST_F(GameSaves, DiskRefusingTheSaveTellsThePlayer)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    TempDir dir;
    auto g = playing();
    g.set_save_folder(dir / "save");
    ASSERT_TRUE(g.store_save("game1_1.sav", bytes_of("old")));
    EXPECT_TRUE(g.take_player_messages().empty());
    std::string text;
    {
        auto s = *g.script();
        text = g.save_text(s);
    }
    {
        FileSizeLimit full(8);
        EXPECT_FALSE(g.store_save("game1_1.sav", bytes_of(text)));
        // One refused write goes over an existing save and one would make a new file. The first
        // must leave the old bytes on disk and in memory, the second must leave no save at all.
        EXPECT_FALSE(g.store_save("game1_2.sav", bytes_of(text)));
    }
    EXPECT_EQ(quelvara_testing::read_text(dir / "save" / "game1_1.sav"), "old");
    EXPECT_EQ(text_of(g.read_save("game1_1.sav")), "old");
    EXPECT_FALSE(g.saves().exists("game1_2.sav"));
    auto const told = g.take_player_messages();
    // Each refused store gives one message of its own. Taking the messages empties the list, so
    // the second call further down finds none.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("could not be saved"), std::string::npos) << told[0];
    EXPECT_TRUE(g.take_player_messages().empty());
}

} // namespace

} // namespace menu_saves_test

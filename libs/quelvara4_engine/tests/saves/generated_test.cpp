// The files tools/g4world/g4saves.py writes (as the game and the host would,
// and hostile ones after a crash or a hand edit) read with their values.
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/saves/game_saves.h"
#include "quelvara4_engine/saves/options.h"
#include "quelvara4_engine/saves/saves.h"
#include "quelvara4_engine/saves/settings.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <gtest/gtest.h>

#include <memory>

namespace saves_generated_test {

namespace {

namespace fs = std::filesystem;
namespace xml = quelvara4_data::xml;
using quelvara4_script::engine::LoadedValue;

// The constructor records the script's outcome in ok and output instead of asserting, since a
// fatal gtest assertion cannot be used in a constructor; generated() does the check.
struct Generated {
    quelvara_testing::TempDir dir;
    bool ok = false;
    std::string output;
    Generated()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g4world" / "g4saves.py";
        // The command is one shell string, so both paths are quoted: a source folder with a space
        // in its name would otherwise split into two arguments. "2>&1" folds Python's error text
        // into the output, which generated() prints on failure.
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
            + quelvara_testing::shell_quote(dir.path().string()) + " 2>&1");
        ok = result.exit_code == 0;
        output = result.out;
    }
    // The game's own files lie below "home"; the folders "hostile", "host" and "game" are its
    // siblings, directly under dir.
    fs::path app() const { return dir / "home" / "Documents" / "Quelvara Tidefall"; }
};

// The tests share one result, so the script runs once per test process, on the first call. They
// read the same files and must leave them unchanged for one another.
Generated const& generated()
{
    static auto const g = std::make_unique<Generated>();
    // Checked on each call and not just on the first, so that when the script fails each test that
    // needs its files fails with the script's output.
    EXPECT_TRUE(g->ok) << g->output;
    return *g;
}

std::vector<xml::Element> parsed(fs::path const& path)
{
    auto bytes = quelvara_testing::read_file(path);
    auto elements = xml::parse(bytes);
    // A non-fatal check, because ASSERT_TRUE cannot be used in a function that returns a value. On
    // a parse error the caller goes on with an empty list, and the line below does not dereference
    // a missing result.
    EXPECT_TRUE(elements) << path;
    return elements ? *elements : std::vector<xml::Element> {};
}

TEST(Q4SavesGenerated, TheGamesOptionsAreRead)
{
    auto const& g = generated();
    auto const bytes = quelvara_testing::read_file(g.app() / "options.xml");
    auto s = quelvara4_engine::options::Settings::read(bytes);
    EXPECT_FALSE(s.permanent_help);
    EXPECT_TRUE(s.inverse_look);
    EXPECT_EQ(s.volume("sfx"), 0.5f);
    // Exact equality holds for 0.7, which has no exact binary form, as long as the text converts
    // to the same float as the literal.
    EXPECT_EQ(s.volume("music"), 0.7f);
    EXPECT_EQ(s.volume("video"), 0.25f);
    EXPECT_EQ(s.debug_resolution, (quelvara4_engine::options::Resolution { 1024, 768 }));
    EXPECT_EQ(s.debug_language, "fr");
    // The file the game wrote is the file written back.
    EXPECT_EQ(s.write(), std::string(bytes.begin(), bytes.end()));
}

TEST(Q4SavesGenerated, JunkOptionsReadAsZeroAndNotXmlAsTheDefaults)
{
    auto const& g = generated();
    auto s = quelvara4_engine::options::Settings::read(quelvara_testing::read_file(g.dir / "hostile" / "options_junk.xml"));
    EXPECT_FALSE(s.permanent_help);
    EXPECT_FALSE(s.inverse_look);
    // The whole list is compared: a channel whose volume cannot be read is still listed, with 0,
    // and differs from a channel that is not listed, whose volume() is 1.
    EXPECT_EQ(s.volumes, (std::vector<std::pair<std::string, float>> { { "sfx", 0.0f }, { "music", 0.0f } }));
    // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit in an
    // int, so its negation would have a wider type.
    EXPECT_EQ(s.debug_resolution, (quelvara4_engine::options::Resolution { -2147483647 - 1, 0 }));
    EXPECT_EQ(s.debug_full_screen, 2147483647);
    EXPECT_EQ(s.activity_tracking, (quelvara4_engine::options::ActivityTracking { 0, "../../log" }));
    std::string warnings = quelvara_testing::warnings_while([&] {
        // s still holds the junk values at this point, so the comparison with the defaults below
        // also shows that nothing of the earlier read survives.
        s = quelvara4_engine::options::Settings::read(quelvara_testing::read_file(g.dir / "hostile" / "options_not_xml.xml"));
    });
    EXPECT_EQ(s, quelvara4_engine::options::Settings {});
    EXPECT_NE(warnings.find("options.xml: not XML"), std::string::npos);
}

// The game object's side over the generated backup folder.
class FolderGame final : public quelvara4_engine::game_saves::SaveGame {
public:
    // The parameter hides the member of the same name: inside the initializer, folder is the path,
    // and the member is built from it.
    explicit FolderGame(fs::path folder) : folder(quelvara4_engine::saves::BackupFolder::on_disk(std::move(folder))) { }
    quelvara4_engine::saves::BackupFolder folder;
    quelvara4_engine::saves::BackupFolder const& backup_folder() const override { return folder; }
    quelvara4_engine::saves::BackupFolder& backup_folder() override { return folder; }
    // Saving and loading both fail here, so the store's answers in the test come from the files
    // that the script wrote.
    bool save_to(std::string_view, std::vector<quelvara4_script::engine::SavedGlobal> const&) override { return false; }
    std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> load_from(
        quelvara4_script::runtime::ErrorMode, std::uint32_t, std::string_view) override
    {
        return std::unexpected(quelvara4_script::runtime::ScriptError::state("no game"));
    }
};

TEST(Q4SavesGenerated, TheSlotsAreListedByPlayedTime)
{
    auto const& g = generated();
    quelvara4_engine::game_saves::GameSaves store(std::make_shared<FolderGame>(g.app() / "Backup"));
    EXPECT_EQ(store.played_time("0.xml"), 300.0);
    EXPECT_EQ(store.played_time("1.xml"), 120.25);
    EXPECT_EQ(store.played_time("Backup\\1.xml"), std::nullopt); // "Backup/Backup/1.xml" leaves the folder
    EXPECT_EQ(store.played_time("3.xml"), std::nullopt);
    // A slot can exist and still have no played time: 3.xml is there, but the line above gets none
    // from it.
    EXPECT_TRUE(store.exists("3.xml"));
    EXPECT_FALSE(store.exists("2.xml"));
    // Slot 1 with 120.25 comes before slot 0 with 300. Slot 2 is missing and slot 3 has no time,
    // so they follow, together with the missing slot 4, in index order.
    EXPECT_EQ(quelvara4_engine::saves::chapter_order(store, 5), (std::vector<std::size_t> { 1, 0, 2, 3, 4 }));
}

TEST(Q4SavesGenerated, ASavesGlobalsAndBagAreRestored)
{
    auto const& g = generated();
    auto const elements = parsed(g.app() / "Backup" / "save.xml");
    // \xE9 is a single byte, so the text comes through in its one-byte encoding. The description
    // checked further down holds the three UTF-8 bytes of a curly apostrophe instead.
    std::vector<std::pair<std::string, LoadedValue>> const expected = {
        { "gameEntered", LoadedValue::of_bool(true) },
        { "visits", LoadedValue::of_number(3) },
        { "tide", LoadedValue::of_number(0.5) },
        { "lastWord", LoadedValue::of_text("caf\xE9 \"au lait\"") },
    };
    // The same elements hold the Inventory used below, so this comparison also shows that it adds
    // no global.
    EXPECT_EQ(quelvara4_engine::saves::globals(elements), expected);

    // Three slots on page 0 and one on page 1, which makes { 0, 2 } the last slot of the first
    // page.
    std::vector<std::size_t> const counts { 3, 1 };
    quelvara4_engine::inventory::Inventory bag(counts);
    bag.read_names(quelvara_testing::read_file(g.dir / "game" / "Inventory" / "Objects" / "Standard" / "Objects.xml"));
    for (auto const& e : elements)
        if (e.name == "Inventory")
            bag.load_xml(e);
    ASSERT_TRUE(bag.click({ 0, 2 }, 0));
    EXPECT_EQ(bag.description("%s - %s"), "Torn map - Half of the harbour\xE2\x80\x99s map");
    // The map is still found in the slot that was clicked, so the click did not take it out.
    EXPECT_EQ(bag.remove_named("map_torn"), (quelvara4_engine::inventory::SlotRef { 0, 2 }));
    // The rope goes to slot 1 although slot 2 has just been emptied: the earlier free slot is
    // taken.
    EXPECT_EQ(bag.add("rope"), (quelvara4_engine::inventory::SlotRef { 0, 1 }));
}

TEST(Q4SavesGenerated, AJunkSaveGivesTheMessagesAndNeverStops)
{
    auto const& g = generated();
    auto const elements = parsed(g.dir / "hostile" / "save_junk.xml");
    std::vector<std::pair<std::string, LoadedValue>> got;
    std::string warnings = quelvara_testing::warnings_while([&] { got = quelvara4_engine::saves::globals(elements); });
    std::vector<std::pair<std::string, LoadedValue>> const expected = {
        { "flag", LoadedValue::of_bool(true) },
        { "junkFlag", LoadedValue::of_bool(false) },
        { "count", LoadedValue::of_number(7) },
        { "junkCount", LoadedValue::of_number(0) },
        { "cleared", LoadedValue::nil() },
    };
    EXPECT_EQ(got, expected);
    EXPECT_NE(warnings.find("save: a Number element without name, left out"), std::string::npos) << warnings;

    // With two slots on a page the valid indexes are 0 and 1, so slots 2 and 4 on page 1 each give
    // a message.
    std::vector<std::size_t> const counts { 2, 2 };
    quelvara4_engine::inventory::Inventory bag(counts);
    warnings = quelvara_testing::warnings_while([&] {
        for (auto const& e : elements)
            if (e.name == "Inventory")
                bag.load_xml(e);
    });
    EXPECT_NE(warnings.find("save: no slot 2 on page 1"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("save: no slot 4 on page 1"), std::string::npos) << warnings;
    // The bad slots do not stop the loading: the first slot of page 0 still gets its two entries.
    EXPECT_EQ(bag.pages()[0][0].size(), 2u);
    auto bytes = quelvara_testing::read_file(g.dir / "hostile" / "save_junk.xml");
    EXPECT_EQ(quelvara4_engine::saves::played_time_of(bytes), std::nullopt);
}

TEST(Q4SavesGenerated, TheHostsSettingsAreReadAndKept)
{
    auto const& g = generated();
    auto const path = g.dir / "host" / "settings.ini";
    // Kept for the comparison after loading, because load_settings can write to the file it reads.
    auto const before = quelvara_testing::read_text(path);
    auto s = quelvara4_engine::settings::load_settings(path);
    EXPECT_EQ(s.language, "fr");
    EXPECT_EQ(s.renderer, quelvara4_engine::settings::Renderer::Cpu);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.fixes.skip_films);
    EXPECT_EQ(quelvara_testing::read_text(path), before); // it has the fix line: not rewritten

    quelvara_testing::TempDir dir;
    // The junk file is copied first, so that a rewrite by load_settings would change this copy and
    // not the shared folder.
    fs::copy_file(g.dir / "hostile" / "settings_junk.ini", dir / "settings.ini");
    std::string warnings = quelvara_testing::warnings_while([&] { s = quelvara4_engine::settings::load_settings(dir / "settings.ini"); });
    // s came in with the values of the first file, "fr" among them, so equality shows that the
    // junk lines leave the defaults and not the previous settings.
    EXPECT_EQ(s, quelvara4_engine::settings::Q4Settings {});
    // The quotes belong to the search: "'fullscreen'" with its closing quote cannot match the
    // message for "'fullscreen = 2'", so the bare key needs a message of its own.
    for (std::string_view line : { "'language = pt'", "'renderer = auto'", "'fullscreen = 2'", "'fullscreen'", "'fix_skip_films = maybe'" })
        EXPECT_NE(warnings.find(std::string("settings.ini: ") + std::string(line) + " not understood"), std::string::npos) << line << warnings;
    // It names the fix key, so it stays as the player left it.
    EXPECT_EQ(quelvara_testing::read_file(dir / "settings.ini"), quelvara_testing::read_file(g.dir / "hostile" / "settings_junk.ini"));
}

} // namespace

} // namespace saves_generated_test

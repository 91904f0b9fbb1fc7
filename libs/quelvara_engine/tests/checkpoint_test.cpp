// The engine's saves: players file, taking over the game folder's saves,
// writing and loading checkpoints, and the volumes they carry.
#include "engine_fixture.h"

#include "quelvara_engine/services/saves.h"
#include "quelvara_engine/game1/script_state.h"
#include "quelvara_testing.h"

#include <algorithm>

namespace checkpoint_test {

using namespace engine_fixture;
namespace saves = quelvara_engine::saves;
using saves::Checkpoint;
using saves::Players;

namespace {

void drive_void(sys::SharedSys const& sys, Task<void> task, int max_frames = 100)
{
    bool done = false;
    auto wrapper = [&](Task<void> inner) -> Task<void> {
        co_await std::move(inner);
        done = true;
    };
    sys::Runner r(sys, wrapper(std::move(task)));
    for (int i = 0; i < max_frames && r.step(sys->time + 16);) { ++i; }
    EXPECT_TRUE(done);
}

std::string placeholder() { return std::string(saves::kNameMax, '.'); }

ByteVec players_bytes(std::vector<std::string> names)
{
    Players p = Players::fresh(placeholder());
    for (auto const& n : names)
        p.store_in_last_row(n);
    return p.to_bytes();
}

ByteVec checkpoint_bytes(std::uint8_t chapter, std::string_view wam = "wam\\quelv1.wam")
{
    Checkpoint c;
    c.set_wam_path(wam);
    c.chapter = chapter;
    c.disc = 1;
    c.volumes = kDefaultVolumeWord;
    return c.to_bytes();
}

void fs_write(std::filesystem::path const& path, ByteVec const& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    quelvara_testing::write_file(path, std::span<const std::uint8_t>(bytes));
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A store whose writes of checkpoints fail.
class RefusingStore final : public SaveStore {
public:
    std::optional<ByteVec> read(std::string_view name) const override { return m_inner.read(name); }
    Written write(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        writes.emplace_back(name);
        if (name.ends_with(".gam"))
            return std::unexpected(WriteError { std::string(name), "Permission denied" });
        return m_inner.write(name, bytes);
    }
    void remove(std::string_view name) override { m_inner.remove(name); }
    std::vector<std::string> list() const override { return m_inner.list(); }
    std::vector<std::string> writes;

private:
    MemStore m_inner;
};

} // namespace

// ---------------------------------------------------------------- players file

TEST(EnginePlayers, NoPlayersFileAnywhereGivesANewOneWrittenOnSave)
{
    Fixture f;
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players, Players::fresh(placeholder()));
    EXPECT_FALSE(f.engine.save_store().read("players.qvl"));
    EXPECT_TRUE(f.engine.save_players());
    EXPECT_EQ(f.engine.save_store().read("players.qvl"), Players::fresh(placeholder()).to_bytes());
}

TEST(EnginePlayers, GameFolderSavesAreTakenOverOnce)
{
    for (bool damaged : { false, true }) {
        SCOPED_TRACE(damaged);
        auto files = synthetic_files();
        files->insert("PLAYERS.QVL", players_bytes({ "Alice", "Bob" }));
        for (int ch = 1; ch <= 5; ++ch)
            files->insert("PA" + std::to_string(ch) + ".GAM", checkpoint_bytes(static_cast<std::uint8_t>(ch)));
        if (damaged)
            files->insert("PA3.GAM", ByteVec(100, 0));
        Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
        f.engine.load_players();
        EXPECT_EQ(f.engine.ui().players.player_count(), 2u);
        EXPECT_EQ(f.engine.ui().players.name(1), "Bob");
        std::vector<std::string> expected { "pa1.gam", "pa2.gam", "pa3.gam", "pa4.gam", "pa5.gam", "players.qvl" };
        if (damaged)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(sorted(f.engine.save_store().list()), expected);
        EXPECT_EQ(f.engine.save_store().read("pa4.gam"), checkpoint_bytes(4));
    }
}

TEST(EnginePlayers, AStoredPlayersFileIsNeverReplacedByTheGameFolders)
{
    auto files = synthetic_files();
    files->insert("players.qvl", players_bytes({ "Folder" }));
    files->insert("pa1.gam", checkpoint_bytes(1));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    ByteVec mine = players_bytes({ "Mine", "Other" });
    ASSERT_TRUE(f.engine.save_store().write("players.qvl", mine));
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players.name(0), "Mine");
    EXPECT_EQ(f.engine.save_store().read("players.qvl"), mine);
    EXPECT_FALSE(f.engine.save_store().read("pa1.gam"));
}

TEST(EnginePlayers, AnUnreadableGameFolderFileLeavesTheNewOneUnwritten)
{
    auto files = synthetic_files();
    files->insert("players.qvl", ByteVec(50, 'x'));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players, Players::fresh(placeholder()));
    EXPECT_TRUE(f.engine.save_store().list().empty());
}

// A stored players file that does not read, or a name the folder cannot
// read at all, is kept aside: neither the game folder's file taken over nor
// the next new player replaces it.
TEST(EnginePlayers, ADamagedStoredPlayersFileIsKeptAside)
{
    for (bool folder_has_one : { false, true }) {
        SCOPED_TRACE(folder_has_one);
        auto files = synthetic_files();
        if (folder_has_one)
            files->insert("players.qvl", players_bytes({ "Folder" }));
        Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
        ByteVec const damaged(50, 'x');
        ASSERT_TRUE(f.engine.save_store().write("players.qvl", damaged));
        f.engine.load_players();
        EXPECT_EQ(f.engine.ui().players.name(0), folder_has_one ? "Folder" : placeholder());
        ASSERT_TRUE(f.engine.save_players());
        EXPECT_EQ(f.engine.save_store().read("players.qvl.damaged"), damaged);
    }
}

// The players file of the save store lost, the game folder's is taken over
// but its checkpoints never replace the store's own.
TEST(EnginePlayers, TheTakeOverKeepsTheStoresCheckpoints)
{
    auto files = synthetic_files();
    files->insert("players.qvl", players_bytes({ "Folder" }));
    files->insert("pa1.gam", checkpoint_bytes(1));
    files->insert("pa2.gam", checkpoint_bytes(2));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    ByteVec const mine = checkpoint_bytes(2, "wam\\mine.wam");
    ASSERT_TRUE(f.engine.save_store().write("pa2.gam", mine));
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players.name(0), "Folder");
    EXPECT_EQ(f.engine.save_store().read("pa1.gam"), checkpoint_bytes(1));
    EXPECT_EQ(f.engine.save_store().read("pa2.gam"), mine);
}

TEST(EnginePlayers, AnUnreadableStoredPlayersFileIsNotWrittenOver)
{
    quelvara_testing::TempDir dir;
    auto files = synthetic_files();
    files->insert("players.qvl", players_bytes({ "Folder" }));
    Fixture f(std::make_shared<LooseGame>(files, BuildFacts {}));
    auto store = std::make_shared<DirStore>(dir.path());
    f.engine.set_save_store(store);
    // More than any save holds (a sparse file): the store does not read it.
    auto const huge = quelvara_base::max_bytes(quelvara_base::FileKind::Save) + 1;
    fs_write(dir.path() / "players.qvl", {});
    std::filesystem::resize_file(dir.path() / "players.qvl", huge);
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players.name(0), "Folder");
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "players.qvl.damaged"), huge);
    EXPECT_EQ(store->read("players.qvl"), players_bytes({ "Folder" }));
}

TEST(EnginePlayers, TheEditionDecidesTheFiveEntryLayout)
{
    ByteVec file = players_bytes({ "Alice" });
    file.erase(file.begin() + 90); // sixth number
    file.pop_back();               // sixth letter
    ASSERT_EQ(file.size(), saves::kPlayersSmall);
    for (bool five : { true, false }) {
        BuildFacts build;
        build.five_player_entries = five;
        Fixture f(std::make_shared<LooseGame>(synthetic_files(), build));
        ASSERT_TRUE(f.engine.save_store().write("players.qvl", file));
        f.engine.load_players();
        ASSERT_TRUE(f.engine.save_players());
        auto written = f.engine.save_store().read("players.qvl");
        ASSERT_TRUE(written);
        EXPECT_EQ(written->size(), five ? saves::kPlayersSmall : saves::kPlayersSmall + 2);
        if (five) {
            EXPECT_EQ(*written, file);
        }
    }
    // A new players file of a five-entry edition is written in that layout.
    BuildFacts build;
    build.five_player_entries = true;
    Fixture f(std::make_shared<LooseGame>(synthetic_files(), build));
    f.engine.load_players();
    ASSERT_TRUE(f.engine.save_players());
    EXPECT_EQ(f.engine.save_store().read("players.qvl")->size(), saves::kPlayersSmall);
}

TEST(EnginePlayers, TakeOverFromARealGameFolderIntoAFolderStore)
{
    quelvara_testing::TempDir dir;
    fs_write(dir.path() / "game" / "PLAYERS.QVL", players_bytes({ "Alice" }));
    fs_write(dir.path() / "game" / "PA1.GAM", checkpoint_bytes(1));
    fs_write(dir.path() / "game" / "pa2.gam", checkpoint_bytes(2));
    auto source = std::make_shared<quelvara_data::StdDir>(dir.path() / "game");
    Fixture f(std::make_shared<LooseGame>(source, BuildFacts {}));
    auto store = std::make_shared<DirStore>(dir.path() / "saves");
    f.engine.set_save_store(store);
    f.engine.load_players();
    EXPECT_EQ(f.engine.ui().players.name(0), "Alice");
    EXPECT_EQ(sorted(store->list()), (std::vector<std::string> { "pa1.gam", "pa2.gam", "players.qvl" }));
    EXPECT_EQ(quelvara_testing::read_file(dir.path() / "saves" / "pa1.gam"), checkpoint_bytes(1));
}

// ---------------------------------------------------------------- writing

TEST(EngineCheckpoint, WriteRecordsTheChapterForTheSlot)
{
    Fixture f;
    f.engine.load_players();
    f.engine.ui().current_player = 2;
    f.engine.story().chapter = 12;
    f.engine.set_wam_path("QUELV1.WAM");
    scripts::ScriptState script;
    script.counters = { 1, 2, 3 };
    script.values = { 7, 6, 5, 4, 3, 2, 1 };
    script.perso_counter = 44;
    EXPECT_TRUE(f.engine.write_checkpoint(script));
    EXPECT_EQ(f.engine.ui().players.numbers[2], 12);
    ASSERT_EQ(texts(*f.events), (std::vector<std::string> { R"(CheckpointWritten("pc12.gam"))" }));
    auto stored = Players::read_rows(*f.engine.save_store().read("players.qvl"), placeholder(), false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->numbers[2], 12);
    auto c = f.engine.player_checkpoint();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->chapter, 12);
    EXPECT_EQ(c->wam_name(), "QUELV1.WAM");
    EXPECT_EQ(c->perso_counter, 44);
    EXPECT_EQ(c->counters[2], 3);
    EXPECT_EQ(c->counters[3], 0);
    EXPECT_EQ(c->values, script.values);
    EXPECT_EQ(c->volumes, kDefaultVolumeWord);
}

TEST(EngineCheckpoint, SixthPlayerUsesTheFifthSlot)
{
    Fixture f;
    f.engine.load_players();
    f.engine.ui().current_player = 5;
    f.engine.story().chapter = 2;
    EXPECT_TRUE(f.engine.write_checkpoint({}));
    EXPECT_TRUE(f.engine.save_store().read("pe2.gam"));
    EXPECT_EQ(f.engine.ui().players.numbers[4], 2);
    EXPECT_EQ(f.engine.ui().players.numbers[5], 0);
    EXPECT_TRUE(f.engine.player_checkpoint());
}

TEST(EngineCheckpoint, ListsBeyondTheirMaximumKeepTheFirstEntries)
{
    Fixture f;
    f.engine.load_players();
    f.engine.story().chapter = 1;
    for (int i = 0; i < 40; ++i)
        f.engine.bar().inventory.push_back(1000 + i);
    for (int i = 0; i < 300; ++i)
        f.engine.bar().hidden_characters.push_back(i);
    f.engine.bar().guests.count = 6;
    for (int i = 0; i < 6; ++i) {
        f.engine.bar().guests.ids[static_cast<std::size_t>(i)] = 50 + i;
        f.engine.bar().guests.sprites[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    f.engine.bar().icon_overrides = { std::nullopt, 9 };
    ASSERT_TRUE(f.engine.write_checkpoint({}));
    auto c = f.engine.player_checkpoint();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->inventory.size(), 30u);
    EXPECT_EQ(c->inventory[29].object, 1029u);
    EXPECT_EQ(c->inventory[1].icon, 9);
    EXPECT_EQ(c->inventory[0].state, 1u);
    ASSERT_EQ(c->hidden.size(), 256u);
    EXPECT_EQ(c->hidden[255], 255);
    EXPECT_EQ(c->guest_count, 6);
    EXPECT_EQ(c->guests[3].id, 53);
}

TEST(EngineCheckpoint, AFailedWriteIsNeverReportedAsSaved)
{
    auto store = std::make_shared<RefusingStore>();
    Fixture f;
    f.engine.set_save_store(store);
    f.engine.load_players();
    f.engine.story().chapter = 4;
    EXPECT_FALSE(f.engine.write_checkpoint({}));
    EXPECT_TRUE(f.events->empty());
    EXPECT_EQ(store->writes, (std::vector<std::string> { "pa4.gam", "players.qvl" }));
    EXPECT_TRUE(store->read("players.qvl"));
}

TEST(EngineCheckpoint, DamagedCheckpointReadsAsNone)
{
    Fixture f;
    f.engine.load_players();
    f.engine.ui().players.numbers[0] = 3;
    ASSERT_TRUE(f.engine.save_store().write("pa3.gam", ByteVec(saves::kCheckpointSize - 1, 0)));
    EXPECT_FALSE(f.engine.player_checkpoint());
    // Kept aside: the new game's checkpoint of chapter 3 does not replace it.
    EXPECT_FALSE(f.engine.save_store().read("pa3.gam"));
    EXPECT_EQ(f.engine.save_store().read("pa3.gam.damaged"), ByteVec(saves::kCheckpointSize - 1, 0));
}

// ---------------------------------------------------------------- loading

TEST(EngineCheckpoint, LoadRestoresTheGame)
{
    Fixture f;
    f.engine.load_players();
    f.engine.ui().current_player = 0;
    f.engine.ui().players.numbers[0] = 3;
    Checkpoint c;
    c.set_wam_path("wam\\quelv1.wam");
    c.chapter = 3;
    c.flag = 6;
    c.current_place = c.current_place_again = 2;
    c.kept_place = 70000;
    c.inventory = { { 257, 1, 4 }, { 300, 1, 0 } };
    c.guest_count = 9;
    for (std::int32_t g = 0; g < 4; ++g)
        c.guests[static_cast<std::size_t>(g)] = { 10 + g, static_cast<std::uint8_t>(g) };
    c.hidden = { 5, -2 };
    c.subtitles = 0;
    c.panorama_mode = 3;
    c.volumes = 0xFF80407F; // voices and effects above 127
    c.disc = 0;
    ASSERT_TRUE(f.engine.save_store().write("pa3.gam", c.to_bytes()));
    f.engine.story().vars.set("objetenmain", 9);
    f.engine.bar().bar_state.scroll = 3;

    drive_void(f.sys, f.engine.load_checkpoint(f.scripts, false));

    EXPECT_EQ(f.engine.world().wam_name, "QUELV1.WAM");
    EXPECT_EQ(f.engine.wam_path(), "wam\\quelv1.wam");
    EXPECT_EQ(f.engine.story().chapter, 3u);
    EXPECT_EQ(f.engine.story().checkpoint_flag, 6);
    EXPECT_EQ(f.engine.location().departure_view, 65535);
    EXPECT_EQ(f.engine.location().pending, std::optional<std::uint16_t>(2));
    EXPECT_TRUE(f.engine.location().arrival_from_departure);
    EXPECT_FALSE(f.engine.story().checkpoint_hold);
    EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 257, 300 }));
    EXPECT_EQ(f.engine.bar().icon_overrides.at(0), std::optional<std::uint8_t>(4));
    EXPECT_EQ(f.engine.bar().bar_state.scroll, 0u);
    ASSERT_EQ(f.engine.bar().guests.count, 4u);
    EXPECT_EQ(f.engine.bar().guests.ids[3], 13);
    EXPECT_EQ(f.engine.bar().guests.sprites[3], 3);
    EXPECT_EQ(f.engine.bar().hidden_characters, (std::vector<std::int32_t> { 5, -2 }));
    EXPECT_FALSE(f.engine.settings().subtitles);
    EXPECT_TRUE(f.engine.settings().orvi3d_mode2);
    EXPECT_EQ(f.engine.settings().volume_word, 0x7F7F407Fu);
    EXPECT_EQ(f.engine.settings().voices_volume, 127);
    EXPECT_EQ(f.engine.settings().effects_volume, 127);
    EXPECT_EQ(f.engine.settings().music_full_level, 0x40);
    EXPECT_EQ(f.engine.world().current_disc, 1);
    EXPECT_EQ(f.engine.story().vars.get("objetenmain"), 0);
    auto events = texts(*f.events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), R"(CheckpointLoaded("pa3.gam"))");
}

TEST(EngineCheckpoint, MissingDamagedOrEscapingCheckpointStartsANewGame)
{
    struct Case {
        char const* what;
        std::optional<ByteVec> entry;
    };
    std::vector<Case> cases {
        { "missing", std::nullopt },
        { "damaged", ByteVec(saves::kCheckpointSize + 1, 0) },
        { "missing world", checkpoint_bytes(3, "wam\\nowhere.wam") },
        { "parent folder", checkpoint_bytes(3, "wam\\..") },
        { "empty path", checkpoint_bytes(3, "") },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.engine.load_players();
        f.engine.ui().players.numbers[0] = 3;
        if (c.entry) {
            ASSERT_TRUE(f.engine.save_store().write("pa3.gam", *c.entry));
        }
        drive_void(f.sys, f.engine.load_checkpoint(f.scripts, false));
        EXPECT_EQ(f.engine.story().chapter, 1u);
        EXPECT_EQ(f.engine.world().wam_name, "QUELV1.WAM");
        EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 257 }));
        for (auto const& e : texts(*f.events))
            EXPECT_EQ(e.find("CheckpointLoaded"), std::string::npos) << e;
    }
}

TEST(EngineCheckpoint, WrittenCheckpointLoadsBack)
{
    quelvara_testing::TempDir dir;
    Fixture f;
    f.engine.set_save_store(std::make_shared<DirStore>(dir.path() / "saves"));
    f.engine.load_players();
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    f.engine.set_wam_path("quelv1.wam");
    f.engine.story().chapter = 2;
    f.engine.location().index = 1;
    f.engine.bar().inventory = { 257, 260 };
    f.engine.settings().volume_word = 0x10203040;
    ASSERT_TRUE(f.engine.write_checkpoint({}));
    f.engine.story().chapter = 9;
    f.engine.bar().inventory.clear();
    drive_void(f.sys, f.engine.load_checkpoint(f.scripts, false));
    EXPECT_EQ(f.engine.story().chapter, 2u);
    EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 257, 260 }));
    EXPECT_EQ(f.engine.location().pending, std::optional<std::uint16_t>(2)); // place index 1 is place 2
    EXPECT_EQ(f.engine.settings().volume_word, 0x10203040u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "saves" / "pa2.gam"));
}

} // namespace checkpoint_test
